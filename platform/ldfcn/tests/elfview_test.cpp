// The COFF view of ELF objects: objects of other machines refused, a section
// whose relocations are split over two tables read in full, and an object
// without .mdebug keeping the globals of its relocations and the values of
// its symbols.  Expected values come from readelf, objdump -r and nm.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ldfcn.h"
#include "testutil.h"

namespace {

using ldfcn_test::kFx;
using ldfcn_test::run;
using ldfcn_test::lines_of;
using ldfcn_test::read_file;
using ldfcn_test::write_file;

std::string tmp(const std::string &name) {
  const char *t = getenv("TMPDIR");
  return std::string(t ? t : "/tmp") + "/" + name;
}

void sh(const std::string &cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// Warnings the library gives while a test runs.
std::vector<std::string> g_warnings;
void keep_warning(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_warnings.push_back(buf);
}
void keep_error(const char *, ...) {}
void keep_fatal(const char *, ...) {}

// A relocation as objdump -r or readelf -r shows it.
struct Rel {
  uint32_t off;
  std::string type, sym;
};
// objdump -r's entries of one section, in order.
std::vector<Rel> objdump_rels(const std::string &file, const std::string &section) {
  std::vector<Rel> v;
  bool in = false;
  for (const std::string &l : lines_of(run("mips-linux-gnu-objdump -r " + file + " 2>/dev/null"))) {
    if (l.rfind("RELOCATION RECORDS FOR [", 0) == 0) {
      in = l == "RELOCATION RECORDS FOR [" + section + "]:";
      continue;
    }
    std::istringstream s(l);
    std::string off, type, sym;
    if (in && (s >> off >> type >> sym) && type.rfind("R_MIPS_", 0) == 0)
      v.push_back({uint32_t(std::stoul(off, nullptr, 16)), type, sym});
  }
  return v;
}

// nm's symbols: name -> (value, type letter).
std::map<std::string, std::pair<uint32_t, char>> nm_symbols(const std::string &file) {
  std::map<std::string, std::pair<uint32_t, char>> m;
  for (const std::string &l : lines_of(run("mips-linux-gnu-nm " + file))) {
    std::istringstream s(l);
    std::string a, t, n;
    if (l.size() > 8 && l[0] == ' ') {
      if (s >> t >> n) m[n] = {0, t[0]};
    } else if (s >> a >> t >> n) {
      m[n] = {uint32_t(std::stoul(a, nullptr, 16)), t[0]};
    }
  }
  return m;
}

// Every relocation of the view's section `name` (8-character COFF name),
// read by count and pointer.
std::vector<reloc> view_relocations(LDFILE *h, const char *name) {
  std::vector<reloc> v;
  scnhdr s{};
  for (unsigned i = 1; ldshread(h, i, &s) == LD_SUCCESS; ++i) {
    if (std::strncmp(s.s_name, name, 8) != 0) continue;
    const long n = ldnreloc(h, &s);
    if (n <= 0) return v;
    if (ldrseek(h, i) != LD_SUCCESS) return v;
    for (long k = 0; k < n; ++k) {
      unsigned char raw[RELSZ];
      if (ldfread(raw, RELSZ, 1, h) != 1) break;
      if (LDSWAP(h)) swap_reloc(raw, 1, gethostsex());
      reloc r;
      r.read(raw, plat::codec(gethostsex()));
      v.push_back(r);
    }
    // S_NRELOC_OVFL puts the count in the first entry.
    if (s.s_flags & S_NRELOC_OVFL) v.erase(v.begin());
    return v;
  }
  return v;
}

// ---- Objects of other machines ------------------------------------------------

TEST(ElfView, OtherMachinesAreNoObjects) {
  const std::string x32 = tmp("x32.o"), m68k = tmp("m68k.o");
  sh("echo 'int f(int x) { return x + 1; }' > " + tmp("x32.c"));
  if (std::system(("gcc -m32 -c " + tmp("x32.c") + " -o " + x32 + " 2>/dev/null").c_str()) != 0) {
    sh("cp " + kFx + "/fx1_le.o " + x32);
    sh(std::string(ELFPATCH) + " " + x32 + " set-machine 3");
  }
  ASSERT_NE(run("readelf -h " + x32).find("Intel 80386"), std::string::npos);
  sh("cp " + kFx + "/fx1.o " + m68k);
  sh(std::string(ELFPATCH) + " " + m68k + " set-machine 4");
  for (const std::string &f : {x32, m68k}) {
    obj o{};
    EXPECT_EQ(obj_open(&o, f.c_str()), nullptr) << f;
    EXPECT_EQ(ldopen(f.c_str(), nullptr), nullptr) << f;
    unsigned char head[ELFHSZ];
    FILE *in = std::fopen(f.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fread(head, 1, sizeof head, in), sizeof head);
    std::fclose(in);
    EXPECT_TRUE(obj_elf_foreign(head, sizeof head)) << f;
  }
  // The MIPS original opens; its header is no foreign one.
  obj o{};
  ASSERT_NE(obj_open(&o, (kFx + "/fx1.o").c_str()), nullptr);
  EXPECT_FALSE(obj_elf_foreign(o.o_praw, o.o_size));
  obj_close(&o);
}

// A copy of fx1.o (big-endian) at path whose section header `index` has the
// word at byte `field` replaced by value.
void patch_fx1_section(const std::string &path, int index, int field, uint32_t value) {
  sh("cp " + kFx + "/fx1.o " + path);
  FILE *f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  unsigned char w[4];
  ASSERT_EQ(std::fseek(f, 32, SEEK_SET), 0);
  ASSERT_EQ(std::fread(w, 1, 4, f), 4u);
  const long shoff = long(plat::ub32(w));
  const unsigned char v[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  ASSERT_EQ(std::fseek(f, shoff + 40 * index + field, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(v, 1, 4, f), 4u);
  std::fclose(f);
}

// A section whose name lies outside the name table is shown without a
// name (no bytes are copied from nowhere).
TEST(ElfView, SectionWithoutAName) {
  const std::string path = tmp("noname.o");
  patch_fx1_section(path, 1, 0, 0xfffffff0u);  // .text's sh_name
  LDFILE *h = ldopen(path.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  scnhdr s{};
  ASSERT_EQ(ldshread(h, 1, &s), LD_SUCCESS);
  EXPECT_EQ(s.s_name[0], '\0');
  ldaclose(h);
}

// Section sizes that together pass 2^31 wrap in the header's 32-bit data
// size rather than overflowing (.data 0x7fffffff plus .rodata 0x20).
TEST(ElfView, DataSizesWrapInTheHeader) {
  const std::string path = tmp("bigdata.o");
  patch_fx1_section(path, 3, 20, 0x7fffffffu);  // .data's sh_size
  obj o{};
  ASSERT_NE(obj_open(&o, path.c_str()), nullptr);
  filehdr fh{};
  aouthdr ah{};
  scnhdr hs[kSpoofSections]{};
  ASSERT_GT(elf_spoof_coffhdrs(&o, &fh, &ah, hs), 0);
  EXPECT_EQ(uint32_t(ah.dsize), 0x7fffffffu + 0x20u);
  EXPECT_EQ(ah.tsize, 0x290);
  EXPECT_EQ(ah.bsize, 0x40);
  obj_close(&o);
}

// ---- One section, two relocation tables ----------------------------------------

class SplitRelocations : public ::testing::TestWithParam<bool> {};

TEST_P(SplitRelocations, CountAndPointerCoverEveryEntry) {
  const bool apart = GetParam();
  const std::string orig = kFx + "/fx1.o";
  const std::string split = tmp(apart ? "split_apart.o" : "split.o");
  sh("cp " + orig + " " + split);
  sh(std::string(ELFPATCH) + " " + split + " split-rel .rel.text 10" + (apart ? " apart" : ""));
  // readelf sees two tables now.
  int tables = 0;
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -rW " + split)))
    if (l.find("Relocation section '.rel.text'") != std::string::npos) ++tables;
  ASSERT_EQ(tables, 2);
  const std::vector<Rel> want = objdump_rels(orig, ".text");
  ASSERT_EQ(want.size(), 24u);

  // The object-reading routines: every entry, in order, by count and pointer.
  LDFILE *h = ldopen(split.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  const std::vector<reloc> got = view_relocations(h, ".text");
  ASSERT_EQ(got.size(), want.size());
  const long nloc = SYMTAB(h)->hdr.isymMax;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(uint32_t(got[k].r_vaddr), want[k].off) << k;
    if (want[k].sym[0] != '.') {
      ASSERT_EQ(got[k].r_extern, 1u) << k;
      SYMR y;
      ASSERT_EQ(ldtbread(h, nloc + long(got[k].r_symndx), &y), LD_SUCCESS);
      EXPECT_STREQ(ldgetname(h, &y), want[k].sym.c_str()) << k;
    }
  }
  ldaclose(h);

  // The link editor's routines: pointer and count describe the same
  // entries, tables apart laid out as one run past the file's end.
  obj o{};
  ASSERT_NE(obj_open(&o, split.c_str()), nullptr);
  g_warnings.clear();
  obj_set_message_hooks(keep_error, keep_warning, keep_fatal);
  filehdr fh{};
  aouthdr ah{};
  scnhdr hs[kSpoofSections]{};
  std::vector<unsigned char> tail;
  const int n = elf_spoof_coffhdrs(&o, &fh, &ah, hs, &tail);
  obj_set_message_hooks(nullptr, nullptr, nullptr);
  const scnhdr *text = nullptr;
  for (int i = 0; i < n; ++i)
    if (hs[i].s_flags == STYP_TEXT) text = &hs[i];
  ASSERT_NE(text, nullptr);
  const long count = elf_nreloc(&o, STYP_TEXT);
  EXPECT_EQ(long(text->s_nreloc), count);
  EXPECT_EQ(count, 24);
  // The entries at the pointer are objdump's.
  const plat::Codec &c = obj_codec(&o);
  const uint64_t tail_at = (o.o_size + 15) & ~size_t(15);
  const uint32_t at = uint32_t(text->s_relptr);
  const unsigned char *rel = at >= tail_at ? tail.data() + (at - tail_at) : o.o_praw + at;
  ASSERT_LE(at >= tail_at ? at - tail_at + 8 * count : at + 8 * count, at >= tail_at ? tail.size() : o.o_size);
  for (long k = 0; k < count; ++k) EXPECT_EQ(c.r32(rel + 8 * k), want[size_t(k)].off) << k;
  EXPECT_TRUE(g_warnings.empty());
  obj_close(&o);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SplitRelocations, ::testing::Values(false, true));

// ---- An object without .mdebug ----------------------------------------------------

TEST(ElfView, PlainSymbolsOfAnOptimisedObject) {
  const std::string path = kFx + "/fx1_O2.o";
  ASSERT_EQ(run("mips-linux-gnu-readelf -SW " + path).find(".mdebug "), std::string::npos);
  const auto nm = nm_symbols(path);
  LDFILE *h = ldopen(path.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ldreadst(h, -1), LD_SUCCESS);
  const CHDRR *st = SYMTAB(h);
  ASSERT_NE(st, nullptr);
  // Every symbol nm lists, locals and globals, with nm's value; the locals
  // make one file, named after .symtab's file symbol, which its end closes.
  std::map<std::string, uint32_t> seen;
  ASSERT_EQ(st->hdr.ifdMax, 1);
  for (long i = 0; i < st->hdr.isymMax + st->hdr.iextMax; ++i) {
    SYMR y;
    ASSERT_EQ(ldtbread(h, i, &y), LD_SUCCESS);
    if (i == 0) {
      EXPECT_EQ(y.st, stFile);
      EXPECT_STREQ(ldgetname(h, &y), "fx1.c");
      EXPECT_EQ(long(y.index), st->hdr.isymMax);
      continue;
    }
    if (i == st->hdr.isymMax - 1) {
      EXPECT_EQ(y.st, stEnd);
      EXPECT_EQ(y.index, 0u);
      continue;
    }
    const char *name = ldgetname(h, &y);
    ASSERT_NE(name, nullptr) << i;
    seen[name] = uint32_t(y.value);
    ASSERT_TRUE(nm.count(name)) << name;
    const bool global = std::isupper(static_cast<unsigned char>(nm.at(name).second));
    EXPECT_EQ(global, i >= st->hdr.isymMax) << name;
  }
  EXPECT_EQ(seen.size(), nm.size());
  for (const auto &[name, v] : nm) {
    ASSERT_TRUE(seen.count(name)) << name;
    EXPECT_EQ(seen[name], v.first) << name;
  }
  EXPECT_EQ(seen.at("$LC1"), 8u);  // a local away from its section's start
  // The relocations of .text and .text.startup name the globals objdump names.
  for (const char *sec : {".text", ".text.startup"}) {
    const std::vector<Rel> want = objdump_rels(path, sec);
    const std::vector<reloc> got = view_relocations(h, sec);
    ASSERT_FALSE(want.empty()) << sec;
    ASSERT_EQ(got.size(), want.size()) << sec;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(uint32_t(got[k].r_vaddr), want[k].off) << sec << " " << k;
      const bool global = std::isupper(static_cast<unsigned char>(nm.at(want[k].sym).second));
      ASSERT_EQ(got[k].r_extern, global ? 1u : 0u) << sec << " " << want[k].sym;
      if (!global) continue;
      SYMR y;
      ASSERT_EQ(ldtbread(h, st->hdr.isymMax + long(got[k].r_symndx), &y), LD_SUCCESS);
      EXPECT_STREQ(ldgetname(h, &y), want[k].sym.c_str()) << sec << " " << k;
    }
  }
  ldaclose(h);
}

// Without .mdebug, the symbols that are not global stand in files of their
// own, one per file symbol: a static procedure with the end symbol that
// gives its size (readelf's), statics and labels with their values (nm's),
// in .symtab's order; what lies before the first file symbol (an
// assembler file names none) makes a file without a name.
TEST(ElfView, PlainLocalsMakeFilesWithSizedProcedures) {
  const std::string a = tmp("plainloc_a.c"), b = tmp("plainloc_b.s"), ao = tmp("plainloc_a.o"),
                    bo = tmp("plainloc_b.o"), both = tmp("plainloc_ab.o");
  sh("printf 'static int tab[6]; static int bump(int x) { tab[x & 3] += x; return tab[1]; }\n"
     "int use(int x) { return bump(x) + bump(x + 1); }\n' > " + a);
  sh("printf '\\t.text\\n\\t.type lone,@function\\nlone:\\tjr $31\\n\\tnop\\n"
     "\\t.size lone,8\\nmark:\\tnop\\n\\t.globl g\\ng:\\tj lone\\n\\tnop\\n' > " + b);
  sh("mips-linux-gnu-gcc -O1 -fno-inline -mno-abicalls -fno-pic -c " + a + " -o " + ao);
  sh("mips-linux-gnu-as -o " + bo + " " + b);
  // GNU ld -r puts both in one object with a file symbol for each.
  sh("mips-linux-gnu-ld -r -o " + both + " " + ao + " " + bo);
  const auto nm = nm_symbols(both);
  std::map<std::string, uint32_t> sizes;
  for (const std::string &l : lines_of(run("mips-linux-gnu-nm -S " + both))) {
    std::istringstream in(l);
    std::string v, sz, t, n;
    if (in >> v >> sz >> t >> n) sizes[n] = uint32_t(std::stoul(sz, nullptr, 16));
  }
  ASSERT_TRUE(nm.count("bump") && nm.count("tab") && nm.count("lone") && nm.count("mark"));
  LDFILE *h = ldopen(both.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ldreadst(h, -1), LD_SUCCESS);
  const CHDRR *st = SYMTAB(h);
  ASSERT_NE(st, nullptr);
  std::vector<std::string> got;
  for (long i = 0; i < st->hdr.isymMax; ++i) {
    SYMR y;
    ASSERT_EQ(ldtbread(h, i, &y), LD_SUCCESS);
    const std::string name = ldgetname(h, &y) ? ldgetname(h, &y) : "";
    char line[96];
    std::snprintf(line, sizeof line, "%u %s", unsigned(y.st), name.c_str());
    got.push_back(line);
    if (y.st == stStaticProc) {
      EXPECT_EQ(uint32_t(y.value), nm.at(name).first) << name;
      SYMR e;
      ASSERT_EQ(ldtbread(h, i + 1, &e), LD_SUCCESS);
      EXPECT_EQ(e.st, stEnd) << name;
      EXPECT_EQ(uint32_t(e.value), sizes.at(name)) << name;
    } else if (y.st == stStatic || y.st == stLabel) {
      EXPECT_EQ(uint32_t(y.value), nm.at(name).first) << name;
    }
  }
  const std::vector<std::string> want = {"11 plainloc_a.c", "14 bump", "8 bump", "2 tab", "8 plainloc_a.c",
                                         "11 plainloc_b.o", "14 lone", "8 lone", "5 mark", "8 plainloc_b.o"};
  // (ld -r names the assembler file by its object.)
  EXPECT_EQ(got, want);
  EXPECT_EQ(st->hdr.ifdMax, 2);
  // A file that names none of its symbols has no name.
  ldaclose(h);
  h = ldopen(bo.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ldreadst(h, -1), LD_SUCCESS);
  st = SYMTAB(h);
  ASSERT_EQ(st->hdr.ifdMax, 1);
  ASSERT_EQ(st->hdr.isymMax, 5);
  SYMR f;
  ASSERT_EQ(ldtbread(h, 0, &f), LD_SUCCESS);
  EXPECT_EQ(f.st, stFile);
  EXPECT_STREQ(ldgetname(h, &f), "");
  ldaclose(h);
}

// The link editor's view of the same object joins .text and .text.startup
// (and .rodata with .rodata.cst8) into one section each, at the sections'
// alignments, with the entries of .text.startup moved along; sizes and
// places from readelf.
TEST(ElfView, SectionsOfAKindAreJoined) {
  const std::string path = kFx + "/fx1_O2.o";
  std::map<std::string, std::pair<uint32_t, uint32_t>> sec;  // size, alignment
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -SW " + path))) {
    std::istringstream in(l.substr(l.find(']') == std::string::npos ? 0 : l.find(']') + 1));
    std::string name, type, addr, off, size, es, flg, lk, inf, al;
    if (l.find(']') == std::string::npos || !(in >> name >> type >> addr >> off >> size >> es >> flg) ||
        name[0] != '.')
      continue;
    if (!(in >> lk >> inf >> al)) {  // no flags
      al = inf, inf = lk, lk = flg;
    }
    sec[name] = {uint32_t(std::stoul(size, nullptr, 16)), uint32_t(std::stoul(al))};
  }
  ASSERT_TRUE(sec.count(".text.startup") && sec.count(".text"));
  auto round = [](uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; };
  const uint32_t startup_at = round(sec[".text"].first, sec[".text.startup"].second);
  obj o{};
  ASSERT_NE(obj_open(&o, path.c_str()), nullptr);
  EXPECT_EQ(elf_unplaced_section(&o), nullptr);
  filehdr fh{};
  aouthdr ah{};
  scnhdr hs[kSpoofSections]{};
  std::vector<unsigned char> tail;
  const int n = elf_spoof_coffhdrs(&o, &fh, &ah, hs, &tail);
  int texts = 0;
  const scnhdr *text = nullptr;
  for (int i = 0; i < n; ++i)
    if (hs[i].s_flags == STYP_TEXT) text = &hs[i], ++texts;
  ASSERT_EQ(texts, 1);
  EXPECT_EQ(uint32_t(text->s_size), startup_at + sec[".text.startup"].first);
  // Entries: those of .text, then those of .text.startup moved by its place.
  std::vector<uint32_t> want;
  for (const Rel &r : objdump_rels(path, ".text")) want.push_back(r.off);
  for (const Rel &r : objdump_rels(path, ".text.startup")) want.push_back(r.off + startup_at);
  ASSERT_EQ(long(want.size()), elf_nreloc(&o, STYP_TEXT));
  const uint64_t tail_at = (o.o_size + 15) & ~size_t(15);
  ASSERT_GE(uint32_t(text->s_relptr), tail_at);
  const uint64_t rel = uint32_t(text->s_relptr) - tail_at;
  ASSERT_LE(rel + 8 * want.size(), tail.size());
  const plat::Codec &c = obj_codec(&o);
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(c.r32(tail.data() + rel + 8 * k), want[k]) << k;
  // The symbol-only tables follow, main at its place in the joined text.
  ASSERT_GE(uint32_t(fh.f_symptr), tail_at);
  obj_close(&o);
}

// A constructor's .init_array has no place: the view names it.
TEST(ElfView, InitArrayIsNamedUnplaceable) {
  const std::string src = tmp("ctor.c"), objf = tmp("ctor.o");
  sh("printf 'static int v; __attribute__((constructor)) static void f(void) { v = 1; } int g(void) { return v; }\n' > " + src);
  sh("mips-linux-gnu-gcc -O1 -mno-abicalls -fno-pic -c " + src + " -o " + objf);
  obj o{};
  ASSERT_NE(obj_open(&o, objf.c_str()), nullptr);
  const char *name = elf_unplaced_section(&o);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, ".init_array");
  obj_close(&o);
}

// readelf's sections of a relocatable object: for each section that REL
// tables apply to, by name, the number of their entries; and each
// section's index by name.
struct RelTargets {
  std::map<std::string, long> count;
  std::map<std::string, int> index;
};
RelTargets rel_targets(const std::string &file) {
  struct Row {
    std::string name, type;
    uint32_t size, info;
  };
  std::map<int, Row> rows;
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -SW " + file))) {
    const size_t open = l.find('['), close = l.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    int idx;
    try {
      idx = std::stoi(l.substr(open + 1, close - open - 1));
    } catch (...) {
      continue;
    }
    std::istringstream in(l.substr(close + 1));
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    // Name Type Addr Off Size ES [Flg] Lk Inf Al
    if (idx == 0 || f.size() < 9) continue;
    rows[idx] = {f[0], f[1], uint32_t(std::stoul(f[4], nullptr, 16)), uint32_t(std::stoul(f[f.size() - 2]))};
  }
  RelTargets t;
  for (const auto &[idx, r] : rows) {
    t.index[r.name] = idx;
    if (r.type == "REL" && rows.count(int(r.info))) t.count[rows[int(r.info)].name] += r.size / 8;
  }
  return t;
}

// gcc's per-function and per-datum sections take the storage class of the
// kind they join, whatever gas wrote in .mdebug; a section aligned beyond
// 16 is named with its alignment (readelf's) and only above a lower limit.
TEST(ElfView, SectionsOfAKindTakeItsStorageClass) {
  const std::string src = tmp("classes.c"), objf = tmp("classes.o");
  sh("printf 'int d = 1; int z[4]; const int r[2] = {1, 2}; int wide[16] __attribute__((aligned(64))) = {1};\n"
     "int f(void) { return d + z[1] + r[1] + wide[2]; } int main(void) { return f(); }\n' > " + src);
  sh("mips-linux-gnu-gcc -O2 -Wa,-mdebug -G0 -fno-common -mno-abicalls -fno-pic -ffunction-sections "
     "-fdata-sections -c " + src + " -o " + objf);
  const RelTargets t = rel_targets(objf);
  obj o{};
  ASSERT_NE(obj_open(&o, objf.c_str()), nullptr);
  const struct {
    const char *section;
    uint32_t sc;
  } kCases[] = {{".text.f", scText},  {".text.startup.main", scText}, {".data.d", scData},
                {".bss.z", scBss},    {".rodata.r", scRData},         {".data.wide", scData}};
  for (const auto &k : kCases) {
    ASSERT_TRUE(t.index.count(k.section)) << k.section;
    EXPECT_EQ(elf_section_storage_class(&o, t.index.at(k.section)), k.sc) << k.section;
  }
  EXPECT_EQ(elf_section_storage_class(&o, 0), uint32_t(scNil));
  EXPECT_EQ(elf_section_storage_class(&o, 10000), uint32_t(scNil));
  uint32_t align = 0;
  const char *wide = elf_overaligned_section(&o, 16, &align);
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(wide, ".data.wide");
  EXPECT_EQ(align, 64u);
  EXPECT_EQ(elf_overaligned_section(&o, 64, &align), nullptr);
  obj_close(&o);
}

// One descriptor read over with other objects, one of them of the same size
// (its image may stay at the same address): the view answers for the object
// the descriptor holds now, never from what it parsed of the one before.
TEST(ElfView, FollowsTheDescriptorToAnotherObject) {
  const std::string fx1 = kFx + "/fx1.o", joined = kFx + "/fx1_O2.o";
  // fx1.o with the entries of .text made those of .data.
  const RelTargets t1 = rel_targets(fx1);
  ASSERT_TRUE(t1.index.count(".rel.text") && t1.index.count(".data") && t1.count.count(".text"));
  std::vector<unsigned char> moved = read_file(fx1);
  ASSERT_GT(moved.size(), 52u);
  const plat::Codec &c = plat::codec(plat::kBig);
  const uint32_t shoff = c.r32(moved.data() + 32);
  const size_t info_at = shoff + size_t(t1.index.at(".rel.text")) * 40 + 28;
  ASSERT_LE(info_at + 4, moved.size());
  c.w32(moved.data() + info_at, uint32_t(t1.index.at(".data")));
  const std::string moved_path = tmp("fx1_moved.o");
  write_file(moved_path, moved.data(), moved.size());
  struct Step {
    std::string path;
    const char *section;  // one with a local relocation section of .text's
  } steps[] = {{fx1, ".text"}, {moved_path, ".text"}, {joined, ".text.startup"}, {fx1, ".text"}};
  obj *o = nullptr;
  for (const Step &s : steps) {
    const std::vector<unsigned char> img = read_file(s.path);
    obj *r = obj_read_from_memory(o, img.data(), img.size());
    ASSERT_NE(r, nullptr) << s.path;
    ASSERT_TRUE(o == nullptr || r == o);
    o = r;
    const RelTargets t = rel_targets(s.path);
    auto count = [&](const char *name) { return t.count.count(name) ? t.count.at(name) : 0L; };
    EXPECT_EQ(elf_nreloc(o, STYP_TEXT), count(".text") + count(".text.startup")) << s.path;
    EXPECT_EQ(elf_nreloc(o, STYP_DATA), count(".data")) << s.path;
    EXPECT_EQ(elf_nreloc(o, STYP_RDATA), count(".rodata") + count(".rodata.cst8")) << s.path;
    ASSERT_TRUE(t.index.count(s.section)) << s.path;
    EXPECT_EQ(obj_section_reloc_type(o, t.index.at(s.section)), 1) << s.path;
    const std::vector<uint32_t> places = elf_joined_places(o);
    ASSERT_EQ(places.size(), size_t(obj_nsections(o))) << s.path;
    const bool joined = std::string(s.section) == ".text.startup";
    EXPECT_EQ(places[size_t(t.index.at(s.section))] != 0, joined) << s.path;
  }
  obj_close(o);
}

}  // namespace

// Objects whose joined sections a damaged header would have sized in
// gigabytes, or copied into from nowhere: the view refuses the ones whose
// tables the file does not hold, and every one is read without a sanitizer
// report.
TEST(ElfView, DamagedJoinedSections) {
  const struct {
    const char *file;
    bool refused;
  } cases[] = {
      {"rel_table_past_end", true},     {"joined_size_past_file", true},
      {"joined_align_past_file", true}, {"empty_piece_joined", false},
      {"fixes_in_empty_section", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(DAMAGED_DIR) + "/" + c.file;
    obj o{};
    ASSERT_NE(obj_open(&o, path.c_str()), nullptr);
    filehdr fh{};
    aouthdr ah{};
    scnhdr hs[kSpoofSections]{};
    const int n = elf_spoof_coffhdrs(&o, &fh, &ah, hs);
    if (c.refused)
      EXPECT_EQ(n, -1);
    else
      EXPECT_GT(n, 0);
    (void)elf_nreloc(&o, STYP_TEXT);
    obj_close(&o);
  }
}

// A COMDAT group's copy left out, as a link leaves out the copies after the
// first: the view shows none of its sections, entries or local symbols, and
// the globals it defines become references.  The sections, entries and
// groups expected are readelf's and objdump's.
TEST(ElfView, GroupCopyLeftOut) {
  const std::string src = tmp("group_copy.S"), path = tmp("group_copy.o");
  {
    const std::string text =
        "\t.section .text.pick,\"axG\",@progbits,pick,comdat\n"
        "\t.globl pick\n\t.type pick,@function\npick:\n"
        "\tlui $2,%hi(pick_word)\n\tlw $2,%lo(pick_word)($2)\n\tjr $31\n\tnop\n\t.size pick,.-pick\n"
        "\t.section .data.pick,\"awG\",@progbits,pick,comdat\npick_word:\t.word 1\n"
        "\t.section .text.solo,\"axG\",@progbits,solo\n\t.globl solo\nsolo:\tjr $31\n\tnop\n"
        "\t.text\n\t.globl caller\n\t.type caller,@function\ncaller:\n"
        "\tj pick\n\tnop\n\tjal solo\n\tnop\n\t.size caller,.-caller\n";
    write_file(src, reinterpret_cast<const unsigned char *>(text.data()), text.size());
  }
  sh("mips-linux-gnu-gcc -march=mips1 -mfp32 -mno-abicalls -fno-pic -c " + src + " -o " + path);
  // readelf's sections (name -> size, alignment) and groups (signature ->
  // members).
  std::map<std::string, std::pair<uint32_t, uint32_t>> sec;
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -SW " + path))) {
    const size_t e = l.find(']');
    if (e == std::string::npos || l.find("Nr]") != std::string::npos) continue;
    std::istringstream in(l.substr(e + 1));
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (f.size() >= 7 && f[0][0] == '.') sec[f[0]] = {uint32_t(std::stoul(f[4], nullptr, 16)), uint32_t(std::stoul(f.back()))};
  }
  std::map<std::string, std::vector<uint32_t>> want_groups;
  std::map<std::string, bool> comdat;
  std::string cur;
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -gW " + path))) {
    const size_t b = l.rfind('['), e = l.rfind(']');
    if (l.find("group section") != std::string::npos && b != std::string::npos) {
      cur = l.substr(b + 1, e - b - 1);
      comdat[cur] = l.rfind("COMDAT", 0) == 0;
      want_groups[cur];
    } else if (!cur.empty() && b != std::string::npos && l.find("Index") == std::string::npos) {
      want_groups[cur].push_back(uint32_t(std::stoul(l.substr(b + 1, e - b - 1))));
    }
  }
  ASSERT_EQ(want_groups.size(), 2u);
  ASSERT_TRUE(sec.count(".text.pick") && sec.count(".data.pick") && sec.count(".text"));
  const long text_rels = long(objdump_rels(path, ".text").size());
  const long pick_rels = long(objdump_rels(path, ".text.pick").size());
  ASSERT_GT(pick_rels, 0);

  obj o{};
  ASSERT_NE(obj_open(&o, path.c_str()), nullptr);
  const std::vector<elf_group> groups = elf_section_groups(&o);
  ASSERT_EQ(groups.size(), want_groups.size());
  for (const elf_group &g : groups) {
    SCOPED_TRACE(g.signature);
    ASSERT_TRUE(want_groups.count(g.signature));
    EXPECT_EQ(g.members, want_groups[g.signature]);
    EXPECT_EQ(g.comdat, comdat[g.signature]);
  }
  // The view of the whole object, then of the object without "pick".
  struct Seen {
    int32_t text_size = -1, data_size = 0;
    long text_rels = -1;
    std::map<std::string, std::pair<uint32_t, uint32_t>> ext;  // name -> (sc, value)
    std::vector<std::string> locals;
  };
  auto look = [&]() {
    Seen s;
    filehdr fh{};
    aouthdr ah{};
    scnhdr hs[kSpoofSections]{};
    std::vector<unsigned char> tail;
    const int n = elf_spoof_coffhdrs(&o, &fh, &ah, hs, &tail);
    EXPECT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
      if (hs[i].s_flags == STYP_TEXT) s.text_size = hs[i].s_size;
      if (hs[i].s_flags == STYP_DATA) s.data_size = hs[i].s_size;
    }
    s.text_rels = elf_nreloc(&o, STYP_TEXT);
    const uint64_t tail_at = (o.o_size + 15) & ~size_t(15);
    const plat::Codec &c = obj_codec(&o);
    EXPECT_GE(uint64_t(uint32_t(fh.f_symptr)), tail_at);
    if (uint64_t(uint32_t(fh.f_symptr)) < tail_at) return s;
    HDRR h;
    h.read(tail.data() + (uint32_t(fh.f_symptr) - tail_at), c);
    auto str = [&](int32_t base, int32_t iss) { return std::string(reinterpret_cast<const char *>(tail.data() + (uint32_t(base) - tail_at) + iss)); };
    for (int32_t k = 0; k < h.iextMax; ++k) {
      EXTR x;
      x.read(tail.data() + (uint32_t(h.cbExtOffset) - tail_at) + size_t(k) * cbEXTR, c);
      s.ext[str(h.cbSsExtOffset, x.asym.iss)] = {x.asym.sc, uint32_t(x.asym.value) | (x.weakext ? 0x80000000u : 0)};
    }
    for (int32_t k = 0; k < h.isymMax; ++k) {
      SYMR y;
      y.read(tail.data() + (uint32_t(h.cbSymOffset) - tail_at) + size_t(k) * cbSYMR, c);
      if (y.st == stStatic || y.st == stLabel || y.st == stStaticProc) s.locals.push_back(std::to_string(y.value));
    }
    return s;
  };
  const Seen whole = look();
  auto round = [](uint32_t v, uint32_t a) { return (v + a - 1) / a * a; };
  EXPECT_EQ(whole.text_rels, text_rels + pick_rels);
  EXPECT_GT(uint32_t(whole.text_size), sec[".text"].first + sec[".text.solo"].first);
  ASSERT_TRUE(whole.ext.count("pick"));
  EXPECT_EQ(whole.ext.at("pick").first, uint32_t(scText));
  EXPECT_EQ(whole.locals.size(), 1u);  // pick_word

  std::vector<bool> out(size_t(obj_nsections(&o)), false);
  for (const elf_group &g : groups)
    if (g.signature == "pick")
      for (uint32_t m : g.members) out[m] = true;
  obj_leave_out(&o, out);
  for (uint32_t i = 0; i < out.size(); ++i) EXPECT_EQ(elf_left_out(&o, i), bool(out[i])) << i;
  EXPECT_EQ(elf_unplaced_section(&o), nullptr);
  EXPECT_FALSE(elf_places_plain(&o));
  const Seen less = look();
  // Only .text and the other group's .text.solo are left of the code, .text
  // at its start; none of .text.pick's entries.
  EXPECT_EQ(less.text_rels, text_rels);
  EXPECT_EQ(uint32_t(less.text_size), round(sec[".text"].first, sec[".text.solo"].second) + sec[".text.solo"].first);
  EXPECT_EQ(less.data_size, int32_t(sec.count(".data") ? sec[".data"].first : 0));
  ASSERT_TRUE(less.ext.count("pick"));
  EXPECT_EQ(less.ext.at("pick").first, uint32_t(scUndefined));
  EXPECT_EQ(less.ext.at("pick").second, 0u);  // no value, not weak
  EXPECT_EQ(less.ext.at("solo").first, uint32_t(scText));
  EXPECT_EQ(less.ext.at("caller").first, uint32_t(scText));
  EXPECT_TRUE(less.locals.empty());
  for (const elf_joined_section &j : elf_joined_sections(&o)) EXPECT_FALSE(out[j.shndx]) << j.name;
  obj_close(&o);
}
