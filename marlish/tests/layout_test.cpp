// Rewritten executables and shared objects still load: every rewriting path
// (an unchanged copy through obj_rewrite, the time stamp, the interface
// version in place and grown, in place over the input) keeps each loadable
// segment at a file offset congruent with its address, keeps the dynamic
// tables but for the intended change, and the programs run under qemu with
// the same output and status as before.  A layout that cannot keep the rule
// is refused without an output.
#include <set>

#include "libobj/obj.h"
#include "mtest.h"

namespace {

using mt::Result;

struct Input {
  const char *file;    // in the fixtures
  bool dynamic;        // has a dynamic section
  bool program;        // runs
  bool little;         // qemu-mipsel
  const char *libdir;  // where its shared object lives, under the fixtures
};

const Input kInputs[] = {
    {"dynpad", true, true, false, ""},      {"dynpad_le", true, true, true, "le"},
    {"dyn_exe", true, true, false, ""},     {"libx.so", true, false, false, ""},
    {"le/libx.so", true, false, true, ""},  {"static_exe", false, true, false, ""},
    {"static_le_exe", false, true, true, ""},
};

std::string fx(const std::string &f) { return mt::fixture(f); }

void expect_congruent(const std::string &file) {
  auto loads = mt::loads(file);
  ASSERT_FALSE(loads.empty()) << file;
  for (const mt::Segment &s : loads) {
    ASSERT_GT(s.align, 0u);
    EXPECT_EQ(s.off % s.align, s.vaddr % s.align)
        << file << ": LOAD at 0x" << std::hex << s.vaddr << " offset 0x" << s.off << " align 0x" << s.align;
  }
}

Result run_program(const Input &in, const std::string &file) {
  std::string lib = std::string(FIXTURE_DIR) + (in.libdir[0] ? std::string("/") + in.libdir : "");
  std::string qemu = in.little ? "qemu-mipsel" : "qemu-mips";
  std::string sys = in.little ? "/usr/mipsel-linux-gnu" : "/usr/mips-linux-gnu";
  return mt::run(qemu + " -L " + sys + " -E LD_LIBRARY_PATH=" + mt::quote(lib) + " " + mt::quote(file));
}

// The output agrees with its input: dynamic entries (but for the types
// named), dynamic symbols, and what the program does.
void expect_same(const Input &in, const std::string &before, const std::string &after,
                 const std::set<std::string> &changed) {
  expect_congruent(after);
  if (in.dynamic) {
    auto a = mt::dynamic_entries(before), b = mt::dynamic_entries(after);
    ASSERT_EQ(a.size(), b.size()) << after;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].type, b[i].type) << after;
      if (!changed.count(a[i].type)) {
        EXPECT_EQ(a[i].value, b[i].value) << after << " " << a[i].type;
      }
    }
    EXPECT_EQ(mt::readelf("--dyn-syms", after), mt::readelf("--dyn-syms", before)) << after;
  }
  if (in.program) {
    Result want = run_program(in, before), got = run_program(in, after);
    EXPECT_FALSE(want.out.empty() && want.status == 0) << before;
    EXPECT_EQ(got.out, want.out) << after << "\n" << got.err;
    EXPECT_EQ(got.status, want.status) << after << "\n" << got.err;
  }
}

std::string work(const Input &in, const std::string &what) {
  std::string name = in.file;
  for (char &ch : name)
    if (ch == '/') ch = '_';
  return mt::tmp() + "/" + name + "." + what;
}

// The fixture that exposed the fault: data starts past the end of the text
// at another offset than the text's end.
TEST(Layout, FixtureDataStartsPastTheText) {
  for (const char *f : {"dynpad", "dynpad_le"}) {
    auto l = mt::loads(fx(f));
    ASSERT_EQ(l.size(), 2u) << f;
    EXPECT_NE(l[1].off, l[0].off + l[0].filesz) << f;
    EXPECT_EQ(l[1].off % l[1].align, l[1].vaddr % l[1].align) << f;
  }
}

TEST(Layout, UnchangedRewrite) {
  for (const Input &in : kInputs) {
    SCOPED_TRACE(in.file);
    const std::string out = work(in, "copy");
    obj o{}, n{};
    ASSERT_NE(obj_open(&o, fx(in.file).c_str()), nullptr);
    ASSERT_NE(obj_rewrite(&n, &o, out.c_str()), nullptr);
    EXPECT_EQ(obj_close(&n), 0);
    obj_close(&o);
    expect_same(in, fx(in.file), out, {});
  }
}

// A demand-paged COFF executable: each section with contents keeps a file
// offset congruent with its address modulo the page, as objdump -h shows.
TEST(Layout, CoffExecutableRewrite) {
  const std::string in = fx("static.coff"), out = mt::tmp() + "/static_copy.coff";
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, in.c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, out.c_str()), nullptr);
  EXPECT_EQ(obj_close(&n), 0);
  obj_close(&o);
  static const std::regex row(R"(^\s*\d+\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s+[0-9a-f]{8}\s+([0-9a-f]{8}))");
  auto scan = [&](const std::string &f) {
    std::map<std::string, std::pair<uint32_t, uint32_t>> m;  // name -> (vma, offset) of loaded contents
    std::string prev;
    for (const std::string &l : mt::lines(mt::tool("objdump -h " + mt::quote(f)))) {
      std::smatch x;
      if (std::regex_search(l, x, row)) {
        prev = x[1];
        m[prev] = {mt::hex(x[3]), mt::hex(x[4])};
      } else if (!prev.empty() && l.find("ALLOC, LOAD") == std::string::npos) {
        m.erase(prev);
        prev.clear();
      } else {
        prev.clear();
      }
    }
    return m;
  };
  auto before = scan(in), after = scan(out);
  ASSERT_TRUE(after.count(".text"));
  ASSERT_TRUE(after.count(".data"));
  for (const auto &[name, v] : after) {
    EXPECT_EQ(v.second % 4096, v.first % 4096) << name;
    ASSERT_TRUE(before.count(name)) << name;
    EXPECT_EQ(v.first, before[name].first) << name;
  }
  // The contents are the input's.
  auto contents = [](const std::string &f) {
    std::string s = mt::tool("objdump -s -j .text -j .data " + mt::quote(f));
    return s.substr(std::min(s.size(), s.find("Contents of section")));
  };
  EXPECT_EQ(contents(out), contents(in));
}

TEST(Layout, TimeStamp) {
  for (const Input &in : kInputs) {
    if (!in.dynamic) continue;
    SCOPED_TRACE(in.file);
    const std::string src = work(in, "stamped"), out = work(in, "stamp_out");
    mt::copy(fx(in.file), src);
    mt::elfpatch(src, "set-tag 0x70000002 0");
    Result r = mt::marlish("-t 1234abcd -o " + mt::quote(out) + " " + mt::quote(src));
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same(in, src, out, {"MIPS_TIME_STAMP"});
    EXPECT_NE(mt::dyn_value(out, "MIPS_TIME_STAMP"), mt::dyn_value(src, "MIPS_TIME_STAMP"));
  }
}

// The programs with a run path entry turned into an interface version: a
// shorter version is written in place, a longer one grows the text; the
// last run rewrites the input itself.
TEST(Layout, InterfaceVersion) {
  for (const Input &in : kInputs) {
    if (std::string(in.file).rfind("dynpad", 0) != 0) continue;
    SCOPED_TRACE(in.file);
    const std::string src = work(in, "versioned");
    mt::copy(fx(in.file), src);
    mt::elfpatch(src, "retag 15 0x70000004");
    for (const char *v : {"v2", "a-much-longer-interface-version-string"}) {
      SCOPED_TRACE(v);
      const std::string out = work(in, std::string("iv_") + (v[1] == '2' ? "short" : "long"));
      Result r = mt::marlish("-i " + std::string(v) + " -o " + mt::quote(out) + " " + mt::quote(src));
      EXPECT_EQ(r.status, 0) << r.err;
      expect_same(in, src, out, {"MIPS_IVERSION", "STRTAB", "STRSZ"});
    }
    const std::string in_place = work(in, "in_place");
    mt::copy(src, in_place);
    Result r = mt::marlish("-i a-much-longer-interface-version-string " + mt::quote(in_place));
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same(in, src, in_place, {"MIPS_IVERSION", "STRTAB", "STRSZ"});
  }
}

// A text segment whose offset and address disagree modulo its alignment
// cannot be written loadable: refused, status 1, no output.
TEST(Layout, IncongruentLayoutIsRefused) {
  const Input &in = kInputs[0];
  const std::string src = work(in, "bad_align"), out = work(in, "bad_out");
  mt::copy(fx(in.file), src);
  mt::elfpatch(src, "set-tag 0x70000002 0");
  auto l = mt::loads(src);
  ASSERT_EQ(l[0].off, 0u);
  ASSERT_NE(l[0].vaddr % 0x300000, 0u);
  // The program header index of the first LOAD, counting readelf's rows.
  static const std::regex row(R"(^\s+([A-Z_]+)\s+0x[0-9a-f]+\s+0x)");
  int idx = 0, text = -1;
  for (const std::string &line : mt::lines(mt::readelf("-l", src))) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    if (m[1] == "LOAD" && text < 0) text = idx;
    ++idx;
  }
  ASSERT_GE(text, 0);
  mt::elfpatch(src, "set-align " + std::to_string(text) + " 0x300000");
  Result r = mt::marlish("-t 1234abcd -o " + mt::quote(out) + " " + mt::quote(src));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("congruent"), std::string::npos) << r.err;
  EXPECT_FALSE(mt::exists(out));
}

}  // namespace
