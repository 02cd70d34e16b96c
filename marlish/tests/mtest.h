// Helpers of marlish's end-to-end tests: running the programs and the
// reference tools, building small MIPS libraries with the cross compiler,
// and reading readelf's output.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runcmd.h"

namespace mt {

using namespace runcmd;

inline std::string fixture(const std::string &name) { return std::string(FIXTURE_DIR) + "/" + name; }
inline std::string src(const std::string &name) { return std::string(MARLISH_TEST_SRC) + "/" + name; }

// Any failure of stat counts as absent, and since stat follows links, so does a symbolic link
// whose target is gone.
inline bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A path a test expects a run not to create, removed from earlier runs.
inline std::string fresh(const std::string &path) {
  // The result is ignored because the file is usually not there; unlink does not remove a
  // directory.
  unlink(path.c_str());
  return path;
}

inline Result run(const std::string &cmd) { return run_in(tmp(), cmd); }

// A tool whose output a test reads: it must succeed.
inline std::string tool(const std::string &cmd) {
  Result r = run(cmd);
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
  // caller still gets whatever was printed, perhaps nothing.
  EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
  return r.out;
}

// -W keeps each entry on one line, which the readers below rely on because they match line by
// line.
inline std::string readelf(const std::string &opts, const std::string &file) {
  return tool("mips-linux-gnu-readelf -W " + opts + " " + quote(file));
}

// marlish itself, or with its default library directories moved; a
// sanitizer report fails the test whatever the status.
inline Result marlish_in(const std::string &dir, const std::string &args, const std::string &env = "") {
  // env is put in front of the command as shell assignments, such as _RLD_ROOT=dir. env and args
  // go in unquoted, so the caller quotes any word that needs it.
  Result r = run_in(dir, env + " " + quote(MARLISH_BIN) + " " + args);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  return r;
}
inline Result marlish(const std::string &args, const std::string &env = "") { return marlish_in(tmp(), args, env); }
inline Result marlish_dirs(const std::string &dir, const std::string &usrlib, const std::string &cmplrs,
                           const std::string &args, const std::string &env = "") {
  // This program takes the two library directories as its first two arguments, ahead of the
  // ordinary ones.
  Result r = run_in(dir, env + " " + quote(MARLISH_DIRS_BIN) + " " + quote(usrlib) + " " + quote(cmplrs) + " " + args);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  return r;
}

// Changes the file in place. Going through tool makes a failed patch fail the test instead of
// leaving it to run on an unpatched file.
inline void elfpatch(const std::string &file, const std::string &args) {
  tool(quote(ELFPATCH_BIN) + " " + quote(file) + " " + args);
}

inline void copy(const std::string &from, const std::string &to) {
  spit(to, slurp(from));
  chmod(to.c_str(), 0755);
}

// A shared object from test sources, linked without the C library so that
// everything it needs is in the test's own tree.  `deps` are -l:NAME
// arguments found in `libdir`.
inline std::string build_lib(const std::string &out, const std::string &soname,
                             const std::vector<std::string> &sources, const std::string &libdir = "",
                             const std::vector<std::string> &deps = {}, const std::string &extra = "") {
  std::string cmd = "mips-linux-gnu-gcc -shared -nostdlib -fPIC -Wl,--hash-style=sysv -Wl,-soname," + soname;
  for (const std::string &s : sources) cmd += " " + quote(src(s));
  if (!libdir.empty()) cmd += " -L" + quote(libdir);
  // extra stands before the libraries so that an option such as -Wl,--no-as-needed applies to
  // them. The libraries follow the sources because the linker decides from what came earlier
  // whether a library is needed.
  cmd += " " + extra;
  for (const std::string &d : deps) cmd += " -l:" + d;
  cmd += " -o " + quote(out);
  tool(cmd);
  return out;
}

// Takes digits with or without 0x, so "1234" gives 4660. Text that does not start with a hex
// number makes stoul throw.
inline uint32_t hex(const std::string &s) { return uint32_t(std::stoul(s, nullptr, 16)); }

// ------------------------------------------------------ readelf readers ----
struct DynEntry {
  // The type has lost its parentheses, and the value is still readelf's text, such as "Shared
  // library: [liba.so]".
  uint32_t tag;
  std::string type, value;
};
inline std::vector<DynEntry> dynamic_entries(const std::string &file) {
  std::vector<DynEntry> v;
  static const std::regex re(R"(^\s*0x([0-9a-f]+)\s+\((\S+)\)\s+(.*)$)");
  for (const std::string &l : lines(readelf("-d", file))) {
    std::smatch m;
    if (std::regex_search(l, m, re)) v.push_back({hex(m[1]), m[2], m[3]});
  }
  return v;
}
inline std::string dyn_value(const std::string &file, const std::string &type) {
  // The first entry of the type wins. An absent tag gives an empty string, on which a caller's
  // std::stoul would throw.
  for (const DynEntry &e : dynamic_entries(file))
    if (e.type == type) return e.value;
  return "";
}
inline std::vector<std::string> needed(const std::string &file) {
  std::vector<std::string> v;
  static const std::regex re(R"(Shared library: \[(.*)\])");
  // File order is kept, since tests compare the whole list and a new DT_NEEDED is expected in a
  // definite place.
  for (const DynEntry &e : dynamic_entries(file)) {
    std::smatch m;
    if (e.type == "NEEDED" && std::regex_search(e.value, m, re)) v.push_back(m[1]);
  }
  return v;
}

struct Sym {
  // num is the index in the dynamic symbol table, the number a relocation's info carries above its
  // low 8 bits. ndx stays text because it may be "UND" as well as a section number.
  int num;
  uint32_t value;
  std::string type, bind, ndx, name;
};
inline std::vector<Sym> dynsyms(const std::string &file) {
  std::vector<Sym> v;
  static const std::regex re(R"(^\s*(\d+):\s+([0-9a-f]+)\s+\d+\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s*(\S*))");
  for (const std::string &l : lines(readelf("--dyn-syms", file))) {
    std::smatch m;
    if (!std::regex_search(l, m, re)) continue;
    std::string name = m[6];
    // Cuts a version suffix, so name@VERS compares equal to the plain name.
    if (size_t at = name.find('@'); at != std::string::npos) name.resize(at);
    v.push_back({std::stoi(m[1]), hex(m[2]), m[3], m[4], m[5], name});
  }
  return v;
}

// The global GOT entries in order: (initial value, symbol name).
inline std::vector<std::pair<uint32_t, std::string>> global_got(const std::string &file) {
  std::vector<std::pair<uint32_t, std::string>> v;
  static const std::regex re(R"(^\s+[0-9a-f]{8}\s+-?\d+\(gp\)\s+([0-9a-f]{8})\s+[0-9a-f]{8}\s+\S+\s+\S+\s+(\S+))");
  bool in = false;
  for (const std::string &l : lines(readelf("-A", file))) {
    // Rows of other GOT tables look much alike, so rows count only from this heading to the next
    // blank line.
    if (l.find("Global entries:") != std::string::npos) in = true;
    else if (in && l.empty()) in = false;
    std::smatch m;
    if (in && std::regex_search(l, m, re)) {
      std::string name = m[2];
      if (size_t at = name.find('@'); at != std::string::npos) name.resize(at);
      v.push_back({hex(m[1]), name});
    }
  }
  return v;
}

// Dynamic relocations: (offset, info).
inline std::vector<std::pair<uint32_t, uint32_t>> dynrels(const std::string &file) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  // The second word is the info field: 0x00000503 is symbol 5 with type 3. Headings do not match,
  // as a row must begin with eight hex digits.
  static const std::regex re(R"(^([0-9a-f]{8})\s+([0-9a-f]{8})\s+R_)");
  for (const std::string &l : lines(readelf("-r", file))) {
    std::smatch m;
    if (std::regex_search(l, m, re)) v.push_back({hex(m[1]), hex(m[2])});
  }
  return v;
}

struct Section {
  std::string name;
  uint32_t addr, off, size;
};
inline std::vector<Section> sections(const std::string &file) {
  std::vector<Section> v;
  // The null section has no name and so does not match. Element 0 of the result is therefore
  // section 1, and positions here are not section indexes.
  static const std::regex re(R"(^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]{8})\s+([0-9a-f]{6,})\s+([0-9a-f]{6,}))");
  for (const std::string &l : lines(readelf("-S", file))) {
    std::smatch m;
    if (std::regex_search(l, m, re)) v.push_back({m[1], hex(m[2]), hex(m[3]), hex(m[4])});
  }
  return v;
}
inline Section section(const std::string &file, const std::string &name) {
  for (const Section &s : sections(file))
    if (s.name == name) return s;
  // A missing section fails the test, but the caller still gets a record with zero address, offset
  // and size.
  ADD_FAILURE() << "no section " << name << " in " << file;
  return {};
}

// Loadable segments: (offset, vaddr, filesz, memsz, flags).
struct Segment {
  uint32_t off, vaddr, filesz, memsz, align;
  std::string flags;
};
inline std::vector<Segment> loads(const std::string &file) {
  std::vector<Segment> v;
  // The physical address is matched but not kept. The flags group is lazy because flags may
  // contain a space, as in "R E".
  static const std::regex re(
      R"(LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.*?)\s+0x([0-9a-f]+))");
  for (const std::string &l : lines(readelf("-l", file))) {
    std::smatch m;
    // Group 6, the alignment, comes before group 5, the flags, to follow the order of Segment's
    // fields.
    if (std::regex_search(l, m, re)) v.push_back({hex(m[1]), hex(m[2]), hex(m[3]), hex(m[4]), hex(m[6]), m[5]});
  }
  return v;
}

// The NUL-terminated string at a virtual address of the file, found
// through readelf's program headers.
inline std::string string_at(const std::string &file, uint32_t vaddr) {
  std::string img = slurp(file);
  for (const Segment &s : loads(file)) {
    // The first test keeps the subtraction from wrapping. filesz is the limit, not memsz, because
    // the zero-filled rest of a segment has no bytes in the file.
    if (vaddr < s.vaddr || vaddr - s.vaddr >= s.filesz) continue;
    // With a segment at offset 0x1000 and address 0x20000, address 0x20010 is found at offset
    // 0x1010.
    size_t at = size_t(s.off) + (vaddr - s.vaddr);
    if (at >= img.size()) break;
    return std::string(img.c_str() + at);
  }
  ADD_FAILURE() << "address 0x" << std::hex << vaddr << " not in " << file;
  return "";
}
inline uint32_t word_at(const std::string &file, uint32_t vaddr) {
  std::string img = slurp(file);
  for (const Segment &s : loads(file)) {
    if (vaddr < s.vaddr || vaddr - s.vaddr >= s.filesz) continue;
    size_t at = size_t(s.off) + (vaddr - s.vaddr);
    if (at + 4 > img.size()) break;
    auto b = reinterpret_cast<const unsigned char *>(img.data()) + at;
    // The word is put together as big-endian whatever the host's order: bytes 12 34 56 78 give
    // 0x12345678. Unsigned bytes avoid sign extension.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  }
  ADD_FAILURE() << "address 0x" << std::hex << vaddr << " not in " << file;
  return 0;
}

// Offsets of the strings of .dynstr, as readelf -p lists them.
inline std::map<std::string, uint32_t> dynstr_offsets(const std::string &file) {
  std::map<std::string, uint32_t> m;
  static const std::regex re(R"(^\s*\[\s*([0-9a-f]+)\]\s+(.*)$)");
  for (const std::string &l : lines(readelf("-p .dynstr", file))) {
    std::smatch s;
    // readelf prints these offsets in hex. A repeated string keeps its last offset, and a name
    // present only as the tail of a longer string gets no key.
    if (std::regex_search(l, s, re)) m[s[2]] = hex(s[1]);
  }
  return m;
}

// Declared separately because GCC does not accept the attribute after the declarator of a
// definition. It makes the compiler check arguments against the format.
inline std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char *f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  // Longer results are cut to 1023 characters and the closing NUL.
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

}  // namespace mt
