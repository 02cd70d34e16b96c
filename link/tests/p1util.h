// Pieces shared by the pass-1 tests: a temporary work directory the driver
// runs in (its default library directories inside it), a run with standard
// output and error captured, a writer of archives with a table of contents
// of the test's choosing, and COFF object images.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coffimg.h"
#include "globals.h"
#include "platform/endian.h"
#include "telmar.h"
#include "tt.h"

using Bytes = std::vector<unsigned char>;

inline Bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void write_file(const std::string &path, const Bytes &b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}
inline std::string fx(const std::string &name) { return std::string(P1FX_DIR) + "/" + name; }

struct RunResult {
  int status;
  std::string out, err;
};

// A fresh directory per test; the driver's default directories point into it.
class Pass1Dir : public ::testing::Test {
 protected:
  std::string dir, old;
  // Pass 1's tests stop before the layout, which would report the symbols
  // they leave undefined on purpose.
  bool lay_out = false;
  void SetUp() override {
    char cwd[4096];
    old = ::getcwd(cwd, sizeof cwd);
    char tmpl[] = "p1XXXXXX";
    dir = old + "/" + ::mkdtemp(tmpl);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    reset_globals();  // frees what the last run's records hold
    if (::chdir(old.c_str()) != 0) return;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }
  void mkdirs(const std::string &rel) {
    std::string cmd = "mkdir -p '" + dir + "/" + rel + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void copy(const std::string &from, const std::string &to) { write_file(to, read_file(from)); }

  RunResult run(std::vector<std::string> args) {
    fresh();
    if (!lay_out) test_layout_hook = [] {};
    default_dir_ccs = dir + "/usr/ccs/lib/";
    default_dir_cmplrs = dir + "/usr/lib/cmplrs/cc";
    default_dir_lib = dir + "/usr/lib/";
    default_dir_local = dir + "/usr/local/lib/";
    static std::vector<std::string> keep;
    keep = std::move(args);
    static std::vector<char *> argv;
    argv.clear();
    for (auto &a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int st = exit_status([&] { telmar_main(int(argv.size()) - 1, argv.data()); });
    std::fflush(stdout);
    RunResult r;
    r.status = st;
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
  }
};

// Whole links run through the layout and the writers, the program name first.
class LinkDir : public Pass1Dir {
 protected:
  void SetUp() override {
    Pass1Dir::SetUp();
    lay_out = true;
  }
  RunResult link(std::vector<std::string> args) {
    args.insert(args.begin(), "telmar");
    return run(args);
  }
};

// ---- archives ----

struct ArMember {
  std::string name;
  Bytes data;
};

struct ArchiveSpec {
  std::vector<ArMember> members;
  std::vector<std::pair<std::string, int>> toc;  // symbol, member index
  bool gnu_front = false;  // "/" and "//" members ahead of the table
  bool with_toc = true;
  char order = 'B';        // character 11 of the table's name
  char kind = 'E';         // character 12 ('U': ucode archive)
  char stale = '_';        // character 14 ('X': out of date)
};

inline std::string ar_header(const std::string &name, size_t size) {
  char h[61];
  std::snprintf(h, sizeof h, "%-16.16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0", "0",
                "644", size);
  return std::string(h, 60);
}

inline Bytes build_archive(const ArchiveSpec &s) {
  std::string longnames;
  std::vector<std::string> fields;
  for (const auto &m : s.members) {
    if (s.gnu_front && m.name.size() > 15) {
      fields.push_back("/" + std::to_string(longnames.size()));
      longnames += m.name + "/\n";
    } else {
      fields.push_back(s.gnu_front ? m.name + "/" : m.name);
    }
  }
  std::string front;
  if (s.gnu_front) {
    front += ar_header("/", 4) + std::string(4, '\0');
    if (longnames.size() & 1) longnames += '\n';
    front += ar_header("//", longnames.size()) + longnames;
  }
  std::string names;
  std::vector<int32_t> strx;
  for (const auto &t : s.toc) {
    strx.push_back(int32_t(names.size()));
    names += t.first;
    names += '\0';
  }
  if (names.size() & 1) names += '\0';
  const size_t toc_size = 4 + 8 * s.toc.size() + 4 + names.size();
  size_t at = 8 + front.size() + (s.with_toc ? 60 + toc_size : 0);
  std::vector<size_t> offsets;
  for (const auto &m : s.members) {
    offsets.push_back(at);
    at += 60 + ((m.data.size() + 1) & ~size_t(1));
  }
  const int order = s.order == 'B' ? plat::kBig : plat::kLittle;
  std::string out = "!<arch>\n" + front;
  if (s.with_toc) {
    std::string name = "__________E";
    name += s.order;
    name += s.kind;
    name += s.order;
    name += s.stale;
    out += ar_header(name, toc_size);
    Bytes t(toc_size);
    plat::wr32(order, t.data(), uint32_t(s.toc.size()));
    for (size_t k = 0; k < s.toc.size(); ++k) {
      plat::wr32(order, t.data() + 4 + 8 * k, uint32_t(strx[k]));
      plat::wr32(order, t.data() + 8 + 8 * k, uint32_t(offsets[size_t(s.toc[k].second)]));
    }
    plat::wr32(order, t.data() + 4 + 8 * s.toc.size(), uint32_t(names.size()));
    std::memcpy(t.data() + 8 + 8 * s.toc.size(), names.data(), names.size());
    out.append(t.begin(), t.end());
  }
  for (size_t k = 0; k < s.members.size(); ++k) {
    out += ar_header(fields[k], s.members[k].data.size());
    out.append(s.members[k].data.begin(), s.members[k].data.end());
    if (s.members[k].data.size() & 1) out += '\n';
  }
  return Bytes(out.begin(), out.end());
}

// ---- COFF objects ----

// An object with a text section of `text` bytes and the given externals.
inline CoffImage coff_object(std::vector<ImgExternal> exts, int32_t text = 16) {
  CoffImage img;
  img.ah.magic = 0x107;
  img.ah.vstamp = 0x300;
  img.vstamp = 0x300;
  img.sections.push_back(sec(".text", 0x20, Bytes(size_t(text), 0)));
  img.files.push_back({"x.c"});
  img.externals = std::move(exts);
  return img;
}
inline void write_coff(const std::string &path, CoffImage img) { write_file(path, img.build()); }
