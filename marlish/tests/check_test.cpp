// marlish -c: the messages are derived here from what readelf prints about
// the same object, with the checking rules applied to readelf's values.
#include <set>

#include "mtest.h"

namespace {

using mt::Result;

// The tags the rewriting layer refreshes or leaves alone; it reports every
// other tag as it writes the object.
const std::set<uint32_t> kHandled = {
    0,          1,          3,          4,          5,          6,          10,         11,
    12,         13,         14,         15,         17,         18,         19,         0x70000001,
    0x70000002, 0x70000003, 0x70000004, 0x70000005, 0x70000006, 0x70000007, 0x70000008, 0x70000009,
    0x7000000a, 0x7000000b, 0x70000010, 0x70000011, 0x70000012, 0x70000013, 0x70000014, 0x70000016};

std::string not_handled(const std::string &file) {
  std::string s;
  for (const mt::DynEntry &e : mt::dynamic_entries(file))
    if (!kHandled.count(e.tag)) s += mt::fmt("DT(0x%x) not handled\n", e.tag);
  return s;
}

unsigned section_index(const std::string &ndx) {
  if (ndx == "UND") return 0;
  if (ndx == "COM") return 0xfff2;
  if (ndx == "ABS") return 0xfff1;
  if (ndx == "ANSI_COM" || ndx == "ACOM") return 0xff00;
  if (ndx.rfind("PRC[0x", 0) == 0 || ndx.rfind("OS[0x", 0) == 0) return mt::hex(ndx.substr(ndx.find("0x") + 2));
  return unsigned(std::stoul(ndx));
}

struct Expected {
  std::string out, err;
  int status = 0;
};

// The checking rules over readelf's view of the object.
Expected derive(const std::string &file, bool verbose) {
  Expected e;
  uint32_t rld = 0, gotsym = 0, flags_quickstart = 0, symcount = 0;
  for (const mt::DynEntry &d : mt::dynamic_entries(file)) {
    if (d.type == "MIPS_RLD_VERSION") rld = uint32_t(std::stoul(d.value));
    if (d.type == "MIPS_GOTSYM") gotsym = uint32_t(std::stoul(d.value, nullptr, 0));
    if (d.type == "MIPS_SYMTABNO") symcount = uint32_t(std::stoul(d.value));
    if (d.type == "MIPS_FLAGS" && d.value.find("QUICKSTART") != std::string::npos) flags_quickstart = 1;
  }
  std::vector<mt::Sym> syms = mt::dynsyms(file);
  auto got = mt::global_got(file);
  if (verbose) e.out += mt::fmt("rld version %u checking symbols (%u to %u):\n", rld, gotsym, symcount);
  auto error = [&](const std::string &m) {
    e.err += "check: Error: " + m;
    e.status = 1;
  };
  uint32_t prev = 0;
  for (uint32_t i = gotsym; i < symcount && i < syms.size(); ++i) {
    const mt::Sym &s = syms[i];
    EXPECT_LT(i - gotsym, got.size());
    EXPECT_EQ(got[i - gotsym].second, s.name);  // the GOT lists the same symbols
    uint32_t g = got[i - gotsym].first, v = s.value;
    unsigned ndx = section_index(s.ndx);
    const char *n = s.name.c_str();
    if (rld == 1 && s.bind == "LOCAL") error(mt::fmt("local symbol gotsym area of dynsyms: %s\n", n));
    if (v < prev) error(mt::fmt("value out of order for symbol %s\n", n));
    prev = v;
    if (ndx == 0 && s.type == "FUNC") {
      if (flags_quickstart && g == v)
        e.err += mt::fmt("check: Warning: STT_FUNC SHN_UNDEF symbol %s's got value (%x) equals it's st_value (%x)\n",
                         n, g, v);
      continue;
    }
    if (ndx == 0xfff2) {
      if (v > 0x10000) error(mt::fmt("SHN_COMMON symbol %s's alignment value (%x) greater than max\n", n, v));
      if (g == v)
        e.err += mt::fmt("check: Warning: SHN_COMMON symbol %s's got value (%x) equals it's st_value (%x)\n", n, g, v);
    } else if (ndx == 0xff00) {
      if (g != v) error(mt::fmt("SHN_ACOMMON symbol %s's got value (%x) not equal to it's st_value (%x)\n", n, g, v));
    } else if (v != 0 && g == 0) {
      error(mt::fmt("symbol %s's got value is 0 and st_value = (%x)\n", n, v));
    }
  }
  uint32_t prev_sym = 0, bad = 0;
  int count = 0, index = 0;
  for (auto [off, info] : mt::dynrels(file)) {
    // The entry of zeros every MIPS .rel.dyn begins with is no relocation.
    if (index == 0 && off == 0 && info == 0) {
      ++index;
      continue;
    }
    uint32_t sym = info >> 8, type = info & 0xff;
    if (sym < prev_sym) error(mt::fmt("relocations out of order at index %d\n", index));
    prev_sym = sym;
    // Every file here is ELF: R_MIPS_REL32 is the expected type.
    if (type != 3) {
      e.status = 1;
      if (type == bad) ++count;
      else if (count == 0) {
        error(mt::fmt("unexpect relocation type %u at relocation index %d\n", type, index));
        bad = type;
      } else {
        error(mt::fmt("got %d of the previous bad type relocations\n", count + 1));
        count = 0;
      }
    }
    ++index;
  }
  if (count) error(mt::fmt("got %d of the previous bad type relocations\n", count));
  e.out += not_handled(file);
  return e;
}

void expect_check(const std::string &file, bool verbose = false) {
  SCOPED_TRACE(file);
  Expected want = derive(file, verbose);
  Result r = mt::marlish(std::string(verbose ? "-v " : "") + "-c -o checked.out " + mt::quote(file));
  std::string out = r.out;
  if (verbose) {
    ASSERT_EQ(out.rfind("verbose: initialize object\n", 0), 0u) << out;
    out = out.substr(std::string("verbose: initialize object\n").size());
  }
  EXPECT_EQ(out, want.out);
  EXPECT_EQ(r.err, want.err);
  EXPECT_EQ(r.status, want.status);
  // The output is written whatever the checks found.
  EXPECT_EQ(mt::readelf("--dyn-syms", mt::tmp() + "/checked.out"), mt::readelf("--dyn-syms", file));
}

// A small tree of libraries, built once.
struct Tree {
  std::string dir = mt::tmp() + "/checktree";
  Tree() {
    mkdir(dir.c_str(), 0755);
    mt::build_lib(dir + "/libc_t.so", "libc_t.so", {"c.c"});
    mt::build_lib(dir + "/libb.so", "libb.so", {"b.c"}, dir, {"libc_t.so"});
    mt::build_lib(dir + "/liba.so", "liba.so", {"a.c"}, dir, {"libb.so"});
  }
  std::string operator[](const std::string &n) const { return dir + "/" + n; }
};
const Tree &tree() {
  static Tree t;
  return t;
}

TEST(Check, FixturesBuiltByGcc) {
  expect_check(mt::fixture("libx.so"));
  expect_check(mt::fixture("dyn_exe"));
  expect_check(mt::fixture("dyn_exe"), true);
}

TEST(Check, LibrariesBuiltWithoutTheCLibrary) {
  expect_check(tree()["libb.so"]);
  expect_check(tree()["liba.so"], true);
}

TEST(Check, ConsistentObjectGivesNoMessage) {
  // One exported function and no relocations: nothing to report, and every
  // dynamic tag of the file is one the writer knows.
  std::string f = tree()["libc_t.so"];
  Result r = mt::marlish("-c -o clean.out " + mt::quote(f));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  expect_check(f);
}

// Symbols changed by hand to reach the other rules: the quickstart flag
// (the undefined function's GOT entry equals its value), a local symbol in
// the GOT area, a common symbol with a large alignment, and one whose GOT
// entry was cleared.
TEST(Check, PatchedSymbolsReachEveryRule) {
  std::string a = mt::tmp() + "/a_quick.so";
  mt::copy(tree()["liba.so"], a);
  mt::elfpatch(a, "set-tag 0x70000005 3");  // QUICKSTART | NOTPOT
  expect_check(a);
  EXPECT_NE(mt::marlish("-c -o q.out " + a).err.find("check: Warning: STT_FUNC SHN_UNDEF symbol b_fn"),
            std::string::npos);

  // libb.so: symbols 2 b_ptr (data), 3 b_fn, 4 c_fn; GOT area from 4 on.
  std::string b = mt::tmp() + "/b_patched.so";
  mt::copy(tree()["libb.so"], b);
  uint32_t dynsym = mt::section(b, ".dynsym").addr;
  auto syms = mt::dynsyms(b);
  ASSERT_EQ(syms.size(), 5u);
  ASSERT_EQ(syms[4].name, "c_fn");
  // c_fn becomes a local common symbol of value 0x20000.
  mt::elfpatch(b, mt::fmt("set-word 0x%x 0x20000", dynsym + 16 * 4 + 4));
  mt::elfpatch(b, mt::fmt("set-word 0x%x 0x0100fff2", dynsym + 16 * 4 + 12));
  expect_check(b);
  Result r = mt::marlish("-c -o p.out " + b);
  EXPECT_NE(r.err.find("local symbol gotsym area of dynsyms: c_fn"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("SHN_COMMON symbol c_fn's alignment value (20000) greater than max"), std::string::npos);

  // A global data symbol with a value and a zero GOT entry.
  mt::elfpatch(b, mt::fmt("set-word 0x%x 0x11000001", dynsym + 16 * 4 + 12));  // OBJECT GLOBAL, section 1
  expect_check(b);
  EXPECT_NE(mt::marlish("-c -o p.out " + b).err.find("symbol c_fn's got value is 0 and st_value = (20000)"),
            std::string::npos);
}

// GNU ld's shared object and program begin their .rel.dyn with the entry
// of zeros and otherwise hold R_MIPS_REL32 only: nothing to report.
TEST(Check, LeadingNullEntryIsNoRelocation) {
  for (const char *name : {"libx.so", "dyn_exe"}) {
    SCOPED_TRACE(name);
    const std::string f = mt::fixture(name);
    auto rels = mt::dynrels(f);
    ASSERT_GE(rels.size(), 2u);
    EXPECT_EQ(rels[0], (std::pair<uint32_t, uint32_t>{0, 0}));
    for (size_t i = 1; i < rels.size(); ++i) EXPECT_EQ(rels[i].second & 0xff, 3u);
    Result r = mt::marlish("-c -o null.out " + mt::quote(f));
    EXPECT_EQ(r.err.find("relocation"), std::string::npos) << r.err;
  }
  // Zeros later on are a relocation of type 0 like any other.
  std::string f = mt::tmp() + "/latenull.so";
  mt::copy(mt::fixture("libx.so"), f);
  uint32_t rel = mt::section(f, ".rel.dyn").addr;
  mt::elfpatch(f, mt::fmt("set-word 0x%x 0", rel + 8));
  mt::elfpatch(f, mt::fmt("set-word 0x%x 0", rel + 12));
  Result r = mt::marlish("-c -o null.out " + f);
  EXPECT_NE(r.err.find("check: Error: got 1 of the previous bad type relocations\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1);
}

// Relocation types and order: the remembered bad type starts as 0, so an
// R_MIPS_NONE after the leading entry is counted at once.
TEST(Check, RelocationRuns) {
  std::string f = mt::tmp() + "/relrun.so";
  mt::copy(mt::fixture("libx.so"), f);
  uint32_t rel = mt::section(f, ".rel.dyn").addr;
  struct {
    uint32_t infos[4];
  } cases[] = {
      {{0x0003, 0x0003, 0x0008, 0x0008}},
      {{0x0008, 0x0103, 0x0103, 0x0008}},
      {{0x0008, 0x0203, 0x0105, 0x0008}},  // symbol index going down
      {{0x0000, 0x0000, 0x0003, 0x0005}},
  };
  for (auto &c : cases) {
    for (int i = 0; i < 4; ++i) mt::elfpatch(f, mt::fmt("set-word 0x%x 0x%x", rel + 8 * i + 4, c.infos[i]));
    expect_check(f);
  }
  // Two consecutive relocations of type 8 (the COFF outputs' type) in an
  // ELF file: one report of the type, then a count of one at the end.
  for (int i = 0; i < 4; ++i)
    mt::elfpatch(f, mt::fmt("set-word 0x%x 0x%x", rel + 8 * i + 4, i == 1 || i == 2 ? 8 : 3));
  Result r = mt::marlish("-c -o rel.out " + f);
  EXPECT_NE(r.err.find("check: Error: unexpect relocation type 8 at relocation index 1\n"
                       "check: Error: got 1 of the previous bad type relocations\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
