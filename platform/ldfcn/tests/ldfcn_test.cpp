// The object-reading routines on real archives, COFF and ELF files, on a
// COFF object with line numbers, and on damaged copies of them.  Expected
// values come from the GNU tools (ar, nm, readelf, objdump) or from the
// layout the test writer documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ldfcn.h"
#include "testutil.h"

namespace {

using ldfcn_test::kFx;
using ldfcn_test::run;
using ldfcn_test::lines_of;

// Opens object files and archives through the ldfcn calls and compares what comes back with text
// scraped from binutils output, or with fixed numbers for objects that MKCOFF builds on the spot.
// The small parsers ahead of the tests turn tool output and raw archive bytes into expected
// values, so none of those values pass through the routines under test. The prebuilt inputs under
// kFx are only read. Generated objects and cut copies go into the current directory under fixed
// names such as farpd.o and cut.bin, so two runs sharing a directory would overwrite each other's
// files. The order tests at the end need no files and work on headers filled in by hand.
std::vector<unsigned char> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Truncating first means the file holds exactly n bytes whatever it held before; n = 0 leaves an
// empty file, which the truncation test relies on for its first length.
void write_file(const std::string &path, const unsigned char *p, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(p), std::streamsize(n));
}

// readelf -SW: name -> (addr, offset, size, type) of each section.
struct ElfSection {
  // The number readelf prints in brackets, kept because the position in the vector differs from
  // it: the null section is not collected.
  int index;
  std::string name, type;
  uint32_t addr, off, size;
  bool alloc;
};
// Picks section rows out of the table by pattern, so titles, column headings and the flag key drop
// out. Section 0 drops out too: it has no name, so its columns shift left and a six-digit field
// lands where eight hex digits are required. The flags column may be blank, which is why its group
// can match nothing.
std::vector<ElfSection> readelf_sections(const std::string &file) {
  std::vector<ElfSection> v;
  static const std::regex re(
      R"(^\s*\[\s*(\d+)\]\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{6,})\s+([0-9a-f]{6,})\s+\S+\s+(\S*)\s+\d+\s+\d+\s+\d+\s*$)");
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -SW " + file))) {
    std::smatch m;
    if (!std::regex_match(l, m, re)) continue;
    v.push_back({std::stoi(m[1]), m[2], m[3], uint32_t(std::stoul(m[4], nullptr, 16)),
                 uint32_t(std::stoul(m[5], nullptr, 16)), uint32_t(std::stoul(m[6], nullptr, 16)),
                 m[7].str().find('A') != std::string::npos});
  }
  return v;
}

// Gives the object names in archive order. The trailing slash that some archives store after a
// name is removed, so the result can be compared directly with ar_name.
std::vector<std::string> archive_members(const std::string &ar) {
  std::vector<std::string> v;
  for (std::string l : lines_of(run("mips-linux-gnu-ar t " + ar))) {
    // In an ECOFF archive the table of contents is itself a member under such a name; dropping it
    // leaves the same two objects for both kinds of archive.
    if (l.rfind("__________E", 0) == 0) continue;
    if (!l.empty() && l.back() == '/') l.pop_back();
    v.push_back(l);
  }
  return v;
}

// ---- Archives -------------------------------------------------------------

class Archives : public ::testing::TestWithParam<const char *> {};

TEST_P(Archives, WalkEveryMember) {
  const std::string path = kFx + "/" + GetParam();
  const std::vector<std::string> want = archive_members(path);
  ASSERT_EQ(want.size(), 2u) << "ar must be installed";
  LDFILE *h = ldopen(path.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TYPE(h), ARTYPE);
  // Opened from the first handle but with a position of its own: its member header is read before
  // the walk, and closing h again and again must not disturb it.
  LDFILE *second = ldaopen(path.c_str(), h);
  ASSERT_NE(second, nullptr);
  ARCHDR a{}, b{};
  ASSERT_EQ(ldahread(second, &b), LD_SUCCESS);
  std::vector<std::string> got;
  int rc;
  // On an archive ldclose doubles as the step to the next member: 0 means h now stands on another
  // member and stays usable, 1 means that was the last and h is gone. The body therefore runs
  // before the first ldclose, and afterwards only the second handle is left to close.
  do {
    ASSERT_EQ(ldahread(h, &a), LD_SUCCESS);
    got.push_back(a.ar_name);
    EXPECT_EQ(HEADER(h).f_magic, MIPSEBMAGIC);
    // Each member reads as the object it was made from.
    scnhdr sh{};
    // Section numbers start at 1. The search also stops when ldshread runs out of sections, and
    // the name check that follows then catches an object without .text.
    unsigned i = 1;
    while (ldshread(h, i, &sh) == LD_SUCCESS && std::strncmp(sh.s_name, ".text", 8) != 0) ++i;
    // s_name has eight bytes and no terminator when the name fills them, hence the bounded length.
    ASSERT_EQ(std::string(sh.s_name, strnlen(sh.s_name, 8)), ".text");
    for (const ElfSection &s : readelf_sections(kFx + "/" + got.back()))
      if (s.name == ".text") {
        EXPECT_EQ(uint32_t(sh.s_size), s.size) << got.back();
      }
    rc = ldclose(h);
  } while (rc == 0);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(got, want);
  EXPECT_STREQ(b.ar_name, want[0].c_str());  // the second handle stood on the first member
  EXPECT_EQ(ldaclose(second), LD_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Archives, ::testing::Values("libfx.a", "libfx_ecoff.a"));

// The offset of each member's header, by name, read from the archive itself.
std::map<std::string, long> member_offsets(const std::vector<unsigned char> &d) {
  std::map<std::string, long> m;
  // The first member header follows the 8-byte archive magic.
  size_t off = 8;
  while (off + 60 <= d.size()) {
    std::string name(reinterpret_cast<const char *>(&d[off]), 16);
    // The search starts at character 1 so that a member named "/" keeps its name instead of
    // becoming empty; "fx1.o/" padded with blanks becomes "fx1.o".
    name = name.substr(0, name.find_first_of(" /", 1));
    const long size = std::stol(std::string(reinterpret_cast<const char *>(&d[off + 48]), 10));
    m[name] = long(off);
    // Members start on even offsets, so an odd size carries one pad byte: a size of 13 moves on by
    // 60 + 13 + 1 = 74.
    off += 60 + size_t(size) + (size & 1);
  }
  return m;
}

TEST(Ranlib, TableOfContentsLookUp) {
  const std::string path = kFx + "/libfx_ecoff.a";
  LDFILE *h = ldopen(path.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ARCHDR a{};
  // Besides filling the header, this leaves the stream at the first byte of the table's contents,
  // which the fread below depends on.
  ASSERT_EQ(ldarsymread(h, &a), LD_SUCCESS);
  ASSERT_EQ(std::strncmp(a.ar_name, "__________EBEB", 14), 0) << a.ar_name;
  // The member: slot count, slots, string size, strings (big-endian: 'B').
  std::vector<unsigned char> toc(size_t(a.ar_size));
  ASSERT_EQ(std::fread(toc.data(), 1, toc.size(), IOPTR(h)), toc.size());
  const uint32_t n = plat::ub32(toc.data());
  // With n = 16 the slots take bytes 4 to 131, the string size sits at 132 and the strings begin
  // at 136. The sum is done in 64 bits so that a huge count cannot wrap and slip past the check
  // before the slots are read.
  ASSERT_LE(8 + 8 * uint64_t(n), toc.size());
  std::vector<ranlib> slots(n);
  for (uint32_t i = 0; i < n; ++i) slots[i].read(toc.data() + 4 + 8 * i, plat::kBigCodec);
  const uint32_t ssize = plat::ub32(toc.data() + 4 + 8 * n);
  const char *names = reinterpret_cast<const char *>(toc.data() + 8 + 8 * n);
  ASSERT_LE(8 + 8 * uint64_t(n) + ssize, toc.size());
  ASSERT_EQ(ranhashinit(slots.data(), names, long(n), ssize), 0);

  const auto offsets = member_offsets(read_file(path));
  // Who defines what, as nm sees the objects.
  for (const char *obj : {"fx1.o", "fx2.o"})
    for (const std::string &l : lines_of(run("mips-linux-gnu-nm --defined-only -g " + kFx + "/" + obj))) {
      // The name is the last word of an nm line, after the address and the type letter.
      const std::string sym = l.substr(l.rfind(' ') + 1);
      const ranlib *r = ranlookup(sym.c_str());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->ran_off, offsets.at(obj)) << sym;
    }
  // A miss gives a record with offset 0, not a null pointer. No member can start there, since the
  // archive magic occupies the first 8 bytes.
  EXPECT_EQ(ranlookup("no_such_symbol")->ran_off, 0);
  // A used slot whose name would lie outside the strings is refused.
  EXPECT_NE(ranhashinit(slots.data(), names, long(n), 2), 0);
  ldaclose(h);
}

// ---- COFF -------------------------------------------------------------------

TEST(Coff, SectionHeadersAgreeWithObjdump) {
  const std::string path = kFx + "/static.coff";
  // Captures name, size, VMA, LMA and file offset. The line of flags that objdump prints under
  // each section does not match and is passed over.
  static const std::regex re(R"(^\s*\d+\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s+2\*\*\d+\s*$)");
  std::vector<std::smatch> want;
  std::vector<std::string> lines = lines_of(run("objdump -h " + path));
  LDFILE *h = ldopen(path.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HEADER(h).f_magic, MIPSEBMAGIC);
  EXPECT_FALSE(LDSWAP(h));
  unsigned index = 0;
  for (const std::string &l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, re)) continue;
    scnhdr sh{};
    // The increment comes first because section numbers start at 1; index ends as the number of
    // rows matched, so an objdump that printed nothing shows up as a count mismatch below.
    ASSERT_EQ(ldshread(h, ++index, &sh), LD_SUCCESS) << l;
    EXPECT_EQ(std::string(sh.s_name, strnlen(sh.s_name, 8)), m[1].str());
    EXPECT_EQ(uint32_t(sh.s_size), std::stoul(m[2], nullptr, 16)) << l;
    EXPECT_EQ(uint32_t(sh.s_vaddr), std::stoul(m[3], nullptr, 16)) << l;
    EXPECT_EQ(uint32_t(sh.s_paddr), std::stoul(m[4], nullptr, 16)) << l;
    EXPECT_EQ(uint32_t(sh.s_scnptr), std::stoul(m[5], nullptr, 16)) << l;
  }
  EXPECT_EQ(index, HEADER(h).f_nscns) << "binutils-multiarch objdump must be installed";
  scnhdr sh{};
  EXPECT_EQ(ldshread(h, index + 1, &sh), LD_FAILURE);
  EXPECT_EQ(ldshread(h, 0, &sh), LD_FAILURE);
  // The stream at .text reads the program's first word.
  ASSERT_EQ(ldnsseek(h, ".text"), LD_SUCCESS);
  unsigned char w[4];
  ASSERT_EQ(ldfread(w, 4, 1, h), 1u);
  // The stop address limits the disassembly to the one word at 0x400110; the ELF build supplies
  // the text that the COFF file's first word must match.
  const std::string first = run("mips-linux-gnu-objdump -d --stop-address=0x400114 " + kFx + "/static_exe");
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", plat::ub32(w));
  EXPECT_NE(first.find(std::string("400110:\t") + hex), std::string::npos) << first;
  // Reads stop at the object's end; seeks outside it fail.
  ASSERT_EQ(ldfseek(h, -2, SEEK_END), 0);
  EXPECT_EQ(ldfread(w, 4, 1, h), 0u);
  EXPECT_NE(ldfseek(h, 1, SEEK_END), 0);
  EXPECT_NE(ldfseek(h, -1, SEEK_SET), 0);
  // A plain object has no next member, so the first ldclose already returns 1.
  EXPECT_EQ(ldclose(h), 1);
}

// ---- ELF through COFF ------------------------------------------------------

struct ElfCase {
  const char *file;
  uint16_t magic;
  // Whether LDSWAP must be set, as it is here for the little-endian files.
  bool swapped;
  // Decides whether .text must have relocations at all; executables must have none.
  bool relocatable;
};

class ElfObjects : public ::testing::TestWithParam<ElfCase> {};

TEST_P(ElfObjects, SectionsRelocationsAndSymbols) {
  const std::string path = kFx + "/" + GetParam().file;
  LDFILE *h = ldopen(path.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(HEADER(h).f_magic, GetParam().magic);
  EXPECT_EQ(LDSWAP(h), GetParam().swapped);
  // The allocated sections, in order, under their ELF names.
  std::vector<ElfSection> alloc;
  for (const ElfSection &s : readelf_sections(path))
    if (s.alloc) alloc.push_back(s);
  ASSERT_FALSE(alloc.empty());
  ASSERT_EQ(HEADER(h).f_nscns, alloc.size());
  for (unsigned i = 0; i < alloc.size(); ++i) {
    scnhdr sh{};
    ASSERT_EQ(ldshread(h, i + 1, &sh), LD_SUCCESS);
    // COFF names hold eight characters, so a longer ELF name is compared by its first eight:
    // ".MIPS.abiflags" would appear as ".MIPS.ab".
    EXPECT_EQ(std::string(sh.s_name, strnlen(sh.s_name, 8)), alloc[i].name.substr(0, 8));
    EXPECT_EQ(uint32_t(sh.s_size), alloc[i].size);
    EXPECT_EQ(uint32_t(sh.s_vaddr), alloc[i].addr);
  }
  // .text's relocations: readelf's entries, converted.
  struct Rel {
    uint32_t off;
    std::string type, sym;
  };
  std::vector<Rel> want;
  // readelf lists relocations section by section; the flag follows the latest heading, so entries
  // of other sections are ignored.
  bool in_text = false;
  for (const std::string &l : lines_of(run("mips-linux-gnu-readelf -rW " + path))) {
    if (l.rfind("Relocation section", 0) == 0) in_text = l.find("'.rel.text'") != std::string::npos;
    std::istringstream in(l);
    std::string off, info, type, value, sym;
    if (in_text && (in >> off >> info >> type >> value >> sym) && type.rfind("R_MIPS_", 0) == 0)
      want.push_back({uint32_t(std::stoul(off, nullptr, 16)), type, sym});
  }
  scnhdr text{};
  ASSERT_EQ(ldnshread(h, ".text", &text), LD_SUCCESS);
  unsigned char img[SCNHSZ];
  // ldnshread leaves the fields in the file's byte order, whereas ldshread has already turned
  // them. ldnreloc wants host order, so the header goes out to bytes unchanged, is swapped if the
  // file's order differs, and is read back. Without this the counts of little-endian files would
  // be misread.
  text.write(img, plat::codec(gethostsex()));  // file order, as stored
  if (LDSWAP(h)) swap_scnhdr(img);
  text.read(img, plat::codec(gethostsex()));
  ASSERT_EQ(ldnreloc(h, &text), long(want.size()));
  ASSERT_EQ(want.empty(), !GetParam().relocatable);
  if (!want.empty()) {
    ASSERT_EQ(ldnrseek(h, ".text"), LD_SUCCESS);
  }
  // ldtbread numbers local symbols first and externals after them, so external k is symbol isymMax
  // + k.
  const long nloc = SYMTAB(h)->hdr.isymMax;
  for (const Rel &w : want) {
    unsigned char raw[RELSZ];
    ASSERT_EQ(ldfread(raw, RELSZ, 1, h), 1u);
    // ldfread returns raw bytes, so each relocation has to be swapped before it is decoded.
    if (LDSWAP(h)) swap_reloc(raw, 1, gethostsex());
    reloc r;
    r.read(raw, plat::codec(gethostsex()));
    EXPECT_EQ(uint32_t(r.r_vaddr), w.off);
    // 99 stands for a type whose COFF number is not checked here; its offset and symbol still are.
    const uint32_t type = w.type == "R_MIPS_26" ? 3 : w.type == "R_MIPS_HI16" ? 4 : w.type == "R_MIPS_LO16" ? 5 : 99;
    if (type != 99) {
      EXPECT_EQ(r.r_type, type) << w.type;
    }
    // A leading dot marks a section symbol. Such relocations are not external, and r_symndx is
    // then no index into the external symbols.
    if (w.sym[0] == '.') {
      EXPECT_EQ(r.r_extern, 0u) << w.sym;
    } else {
      ASSERT_EQ(r.r_extern, 1u) << w.sym;
      SYMR y;
      ASSERT_EQ(ldtbread(h, nloc + long(r.r_symndx), &y), LD_SUCCESS);
      EXPECT_STREQ(ldgetname(h, &y), w.sym.c_str());
    }
  }
  // Procedures: names and addresses as nm has them.
  std::map<std::string, uint32_t> nm;
  for (const std::string &l : lines_of(run("mips-linux-gnu-nm " + path))) {
    std::istringstream in(l);
    std::string a, t, n;
    // Undefined symbols have no address column, so they yield only two words and the third
    // extraction fails.
    if ((in >> a >> t >> n) && (t == "T" || t == "t")) nm[n] = uint32_t(std::stoul(a, nullptr, 16));
  }
  ASSERT_TRUE(SYMTAB(h));
  ASSERT_GT(SYMTAB(h)->hdr.ipdMax, 0);
  for (long i = 0; i < SYMTAB(h)->hdr.ipdMax; ++i) {
    PDR pd;
    SYMR y;
    ASSERT_EQ(ldgetpd(h, i, &pd), LD_SUCCESS);
    // ldgetpd has already added the file's symbol base to isym, so it can go straight to ldtbread.
    ASSERT_EQ(ldtbread(h, pd.isym, &y), LD_SUCCESS);
    const char *name = ldgetname(h, &y);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(nm.count(name)) << name;
    EXPECT_EQ(pd.adr, nm[name]) << name;
    EXPECT_GE(ld_ifd_symnum(h, pd.isym), 0);
  }
  SYMR past;
  EXPECT_EQ(ldtbread(h, nloc + SYMTAB(h)->hdr.iextMax, &past), LD_FAILURE);
  ldaclose(h);
}

INSTANTIATE_TEST_SUITE_P(Files, ElfObjects,
                         ::testing::Values(ElfCase{"fx1.o", MIPSEBMAGIC, false, true},
                                           ElfCase{"fx1_le.o", MIPSELMAGIC, true, true},
                                           ElfCase{"joined_r.o", MIPSEBMAGIC, false, true},
                                           ElfCase{"static_exe", MIPSEBMAGIC, false, false},
                                           ElfCase{"static_le_exe", MIPSELMAGIC, true, false}));

// Calls the ELF-to-COFF header conversion directly on an obj, without an LDFILE, and checks that
// the file pointers it makes up are the real offsets readelf reports.
TEST(ElfSpoof, LinkEditorRoutines) {
  const std::string path = kFx + "/fx1.o";
  obj o{};
  ASSERT_NE(obj_open(&o, path.c_str()), nullptr);
  filehdr fh{};
  aouthdr ah{};
  scnhdr sh[kSpoofSections]{};
  const int n = elf_spoof_coffhdrs(&o, &fh, &ah, sh);
  ASSERT_GT(n, 0);
  EXPECT_EQ(fh.f_nscns, n);
  EXPECT_EQ(fh.f_magic, MIPSEBMAGIC);
  const std::vector<ElfSection> secs = readelf_sections(path);
  std::map<std::string, ElfSection> by;
  std::map<std::string, int> index;
  for (const ElfSection &e : secs) {
    by[e.name] = e;
    index[e.name] = e.index;
  }
  const scnhdr *text = nullptr;
  for (int i = 0; i < n; ++i)
    if (sh[i].s_flags == STYP_TEXT) text = &sh[i];
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(uint32_t(text->s_size), by[".text"].size);
  EXPECT_EQ(uint32_t(text->s_scnptr), by[".text"].off);
  EXPECT_EQ(uint32_t(text->s_relptr), by[".rel.text"].off);
  EXPECT_EQ(uint32_t(fh.f_symptr), by[".mdebug"].off);
  // An ELF32 REL entry is 8 bytes, so the section size over 8 is the entry count.
  EXPECT_EQ(elf_nreloc(&o, STYP_TEXT), long(by[".rel.text"].size / 8));
  // The result points into the loaded image itself, at the section's file offset. Sections without
  // bytes in the file, such as .bss, and unknown names give null.
  EXPECT_EQ(obj_raw_bits(&o, ".text"), o.o_praw + by[".text"].off);
  EXPECT_EQ(obj_raw_bits(&o, ".bss"), nullptr);
  EXPECT_EQ(obj_raw_bits(&o, ".nosuch"), nullptr);
  // Takes the ELF section number, not the COFF one. Sections with no COFF counterpart, like
  // .mdebug, and numbers past the table must give 0.
  EXPECT_EQ(obj_section_reloc_type(&o, index[".text"]), 1);
  EXPECT_EQ(obj_section_reloc_type(&o, index[".rodata"]), 2);
  EXPECT_EQ(obj_section_reloc_type(&o, index[".data"]), 3);
  EXPECT_EQ(obj_section_reloc_type(&o, index[".bss"]), 6);
  EXPECT_EQ(obj_section_reloc_type(&o, index[".mdebug"]), 0);
  EXPECT_EQ(obj_section_reloc_type(&o, 1000), 0);
  obj_close(&o);
}

// ---- A COFF object with line numbers ---------------------------------------

class LineObject : public ::testing::TestWithParam<const char *> {};

TEST_P(LineObject, SymbolsProceduresAndLines) {
  std::string file = std::string("lines_") + GetParam() + ".o";
  // The parameter may hold two words, which MKCOFF needs as separate arguments, but the file name
  // must reach the shell as one: "le ovfl" gives lines_le_ovfl.o.
  std::replace(file.begin(), file.end(), ' ', '_');
  ASSERT_EQ(std::system((std::string(MKCOFF) + " " + file + " " + GetParam()).c_str()), 0);
  LDFILE *h = ldopen(file.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  const bool le = std::strstr(GetParam(), "le") != nullptr;
  EXPECT_EQ(LDSWAP(h), le);
  EXPECT_EQ(HEADER(h).f_magic, le ? MIPSELMAGIC : MIPSEBMAGIC);
  const CHDRR *st = SYMTAB(h);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->hdr.ilineMax, 8);
  // One entry per 4-byte instruction: entries 0 to 3 belong to alpha, 4 to 7 to beta. Hence beta's
  // iline of 4 and its address of 4 * 4 = 0x10.
  const int32_t lines[] = {12, 13, 13, 14, 20, 21, 22, 22};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(st->pline[i], lines[i]) << i;
  PDR pd;
  ASSERT_EQ(ldgetpd(h, 1, &pd), LD_SUCCESS);
  EXPECT_EQ(pd.adr, 0x10u);
  EXPECT_EQ(pd.isym, 3);
  EXPECT_EQ(pd.iline, 4);
  EXPECT_EQ(ldgetpd(h, 2, &pd), LD_FAILURE);
  SYMR y;
  ASSERT_EQ(ldtbread(h, 3, &y), LD_SUCCESS);
  EXPECT_STREQ(ldgetname(h, &y), "beta");
  ASSERT_EQ(ldtbread(h, 6 + 1, &y), LD_SUCCESS);  // the second external
  EXPECT_STREQ(ldgetname(h, &y), "gamma");
  // Only iss changes and the other fields are still gamma's, so the name must be found from iss
  // alone. rss is relative to the file's strings, so issBase is added first.
  y.iss = st->pfd[0].issBase + st->pfd[0].rss;
  EXPECT_STREQ(ldgetname(h, &y), "lines.c");
  // The six local symbols, 0 to 5, belong to file 0; symbol 6 is the first external and has no
  // file.
  EXPECT_EQ(ld_ifd_symnum(h, 3), 0);
  EXPECT_EQ(ld_ifd_symnum(h, 6), -1);
  EXPECT_EQ(ldgetrfd(h, 0), -1);
  // Line entries of alpha (symbol 1): the first line not below the asked.
  LINENO e{};
  ASSERT_EQ(ldlinit(h, 1), LD_SUCCESS);
  ASSERT_EQ(ldlitem(h, 0, &e), LD_SUCCESS);
  EXPECT_EQ(e.l_lnno, 12u);
  EXPECT_EQ(e.l_paddr, 0x0u);
  ASSERT_EQ(ldlitem(h, 13, &e), LD_SUCCESS);
  EXPECT_EQ(e.l_paddr, 0x4u);
  ASSERT_EQ(ldlitem(h, 14, &e), LD_SUCCESS);
  EXPECT_EQ(e.l_paddr, 0xcu);
  EXPECT_EQ(ldlitem(h, 15, &e), LD_FAILURE);
  ASSERT_EQ(ldlread(h, 3, 21, &e), LD_SUCCESS);
  EXPECT_EQ(e.l_lnno, 21u);
  EXPECT_EQ(e.l_paddr, 0x14u);
  EXPECT_EQ(ldlinit(h, 2), LD_FAILURE);  // an end symbol, no procedure
  // Relocation counts, overflowed or not.
  scnhdr text{};
  ASSERT_EQ(ldshread(h, 1, &text), LD_SUCCESS);
  const bool ovfl = std::strstr(GetParam(), "ovfl") != nullptr;
  EXPECT_EQ(ldnreloc(h, &text), ovfl ? 3 : 2);
  EXPECT_EQ(bool(text.s_flags & S_NRELOC_OVFL), ovfl);
  ldaclose(h);
}

INSTANTIATE_TEST_SUITE_P(Forms, LineObject, ::testing::Values("be", "le", "ovfl", "le ovfl"));

// ---- Damaged inputs --------------------------------------------------------

// A procedure's symbol and line indices are relative to its file; a file base
// plus an index past 2^31 names nothing rather than overflowing.
TEST(DamagedProcedure, IndicesPastAnyTableNameNothing) {
  ASSERT_EQ(std::system((std::string(MKCOFF) + " farpd.o be").c_str()), 0);
  std::vector<unsigned char> d = read_file("farpd.o");
  LDFILE *h = ldopen("farpd.o", nullptr);
  ASSERT_NE(h, nullptr);
  const CHDRR *st = SYMTAB(h);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->hdr.ifdMax, 1);
  // Offsets and counts are copied out because st is reached through the handle, which is closed
  // before the bytes are patched.
  const size_t fd = size_t(st->hdr.cbFdOffset), pd = size_t(st->hdr.cbPdOffset);
  const int32_t csym = st->pfd[0].csym, cline = st->pfd[0].cline;
  ldaclose(h);
  // Stores big-endian, matching the "be" form the object was built in.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  // The file's symbols and lines start one in (still inside the tables);
  // procedure 1 claims symbol and line 2^31-1 of its file.
  put(fd + 16, 1), put(fd + 20, uint32_t(csym - 1));
  // Each base goes up by one and its count down by one, so base plus count still ends where it did
  // and the file should open.
  put(fd + 24, 1), put(fd + 28, uint32_t(cline - 1));
  // Procedure records are 52 bytes, so this is the second one, with isym at 4 and iline at 8. Base
  // 1 plus 0x7fffffff is 2^31, one more than a signed 32-bit index can hold.
  put(pd + 52 + 4, 0x7fffffff), put(pd + 52 + 8, 0x7fffffff);
  write_file("farpd.o", d.data(), d.size());
  h = ldopen("farpd.o", nullptr);
  ASSERT_NE(h, nullptr);
  PDR p;
  ASSERT_EQ(ldgetpd(h, 1, &p), LD_SUCCESS);
  EXPECT_EQ(p.isym, -1);
  EXPECT_EQ(p.iline, -1);
  // Procedure 0 is untouched: its indices move by the file's new bases.
  ASSERT_EQ(ldgetpd(h, 0, &p), LD_SUCCESS);
  // The stored indices are 1 and 0; with both bases now 1 they become 2 and 1.
  EXPECT_EQ(p.isym, 2);
  EXPECT_EQ(p.iline, 1);
  ldaclose(h);
}


// Every shorter copy of an object fails to open; a shorter archive opens only
// when it ends exactly between members.
class Truncated : public ::testing::TestWithParam<const char *> {};

TEST_P(Truncated, NeverOpensHalfAFile) {
  std::string path = GetParam();
  if (path == "mkcoff") {
    ASSERT_EQ(std::system((std::string(MKCOFF) + " cut_source.o").c_str()), 0);
    path = "cut_source.o";
  } else {
    path = kFx + "/" + path;
  }
  const std::vector<unsigned char> d = read_file(path);
  ASSERT_GT(d.size(), 100u);
  const bool archive = std::memcmp(d.data(), "!<arch>\n", 8) == 0;
  // An archive cut to its 8-byte magic is a valid empty archive and must open.
  std::vector<size_t> boundaries = {8};
  if (archive)
    for (const auto &m : member_offsets(d)) {
      const long size = std::stol(std::string(reinterpret_cast<const char *>(&d[size_t(m.second) + 48]), 10));
      // The end of a member includes its pad byte, so a cut just before the pad of an odd-sized
      // member counts as damaged.
      boundaries.push_back(size_t(m.second) + 60 + size_t(size) + (size & 1));
    }
  // Each length below 200 is tried, which covers the leading headers; beyond that, files over 4000
  // bytes are sampled every 7 bytes to limit the number of opens.
  const size_t step = d.size() > 4000 ? 7 : 1;
  for (size_t len = 0; len < d.size(); len += (len < 200 ? 1 : step)) {
    write_file("cut.bin", d.data(), len);
    LDFILE *h = ldopen("cut.bin", nullptr);
    const bool whole = archive && std::find(boundaries.begin(), boundaries.end(), len) != boundaries.end();
    if (whole) {
      EXPECT_NE(h, nullptr) << len;
    } else {
      EXPECT_EQ(h, nullptr) << path << " cut to " << len;
    }
    if (h) ldaclose(h);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Truncated,
                         ::testing::Values("fx1.o", "fx1_le.o", "static_exe", "static.coff", "libfx.a",
                                           "libfx_ecoff.a", "mkcoff"));

// ---- Order tests ------------------------------------------------------------

scnhdr section(int32_t scnptr, int32_t size, int32_t relptr = 0, uint16_t nreloc = 0) {
  scnhdr s{};
  s.s_scnptr = scnptr;
  s.s_size = size;
  s.s_relptr = relptr;
  s.s_nreloc = nreloc;
  return s;
}

TEST(OrderTests, BackToBack) {
  // lit8 ends at 100 + 16 = 116, where lit4 starts, so the result is the joint size 16 + 8 = 24.
  // Starting at 120 leaves a hole and gives -1. An all-zero header means an absent section and is
  // skipped.
  scnhdr lit8 = section(100, 16), lit4 = section(116, 8), gap = section(120, 8), none = section(0, 0);
  EXPECT_EQ(ldflitorder(&lit8, &lit4), 24);
  EXPECT_EQ(ldflitorder(&lit8, &gap), -1);
  EXPECT_EQ(ldflitorder(&none, &lit4), 8);
  scnhdr d{}, sd{}, sb{}, b{};
  // For these tables s_lnnoptr is the offset and s_nlnno the number of 8-byte entries: 200 + 2 * 8
  // = 216, 216 + 3 * 8 = 240, six entries in all, 48 bytes. The empty sb is passed over.
  d.s_lnnoptr = 200, d.s_nlnno = 2;
  sd.s_lnnoptr = 216, sd.s_nlnno = 3;
  b.s_lnnoptr = 240, b.s_nlnno = 1;
  EXPECT_EQ(ldfgptorder(&d, &sd, &sb, &b), 48);
  b.s_lnnoptr = 248;
  EXPECT_EQ(ldfgptorder(&d, &sd, &sb, &b), -1);
  // Contents run 0x100, 0x140, 0x150 and end at 0x190, where the relocations start: two of 8 bytes
  // for text, then data's at 0x1a0. Moving data's to 0x1a8 leaves a hole, and the answer becomes
  // 0.
  scnhdr text = section(0x100, 0x40, 0x190, 2), data = section(0x140, 0x10, 0x1a0, 1),
         sdata = section(0x150, 0x40);
  EXPECT_EQ(ldfscnorder(&text, &none, &none, &none, &none, &none, &data, &none, &none, &sdata, &none), 1);
  data.s_relptr = 0x1a8;
  EXPECT_EQ(ldfscnorder(&text, &none, &none, &none, &none, &none, &data, &none, &none, &sdata, &none), 0);
  HDRR h{};
  h.cbLineOffset = 96 + 1000, h.cbLine = 8;
  h.cbPdOffset = 1104, h.ipdMax = 1;
  h.cbSymOffset = 1156, h.isymMax = 2;
  h.cbSsOffset = 1180, h.issMax = 20;
  h.cbSsExtOffset = 1200, h.issExtMax = 12;
  h.cbFdOffset = 1212, h.ifdMax = 1;
  h.cbExtOffset = 1284, h.iextMax = 1;
  EXPECT_EQ(ldfsymorder(&h, 1000), 1);
  h.cbExtOffset = 1288;
  EXPECT_EQ(ldfsymorder(&h, 1000), 0);
}

}  // namespace
