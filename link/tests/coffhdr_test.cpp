// Whole static links of cross-compiled objects: the COFF headers they get,
// read back field by field, through the platform's object readers and by
// the ECOFF-reading objdump; the undefined-symbol report and its effect on
// the output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "layout.h"
#include "libobj/obj.h"
#include "merge.h"
#include "p1util.h"
#include "platform/ldfcn.h"

namespace {

std::string layfx(const std::string &name) { return std::string(LAYFX_DIR) + "/" + name; }

std::string command_output(const std::string &cmd) {
  std::string out;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A section's size in an ELF input as GNU objdump reports it.
uint32_t elf_size(const std::string &obj, const std::string &name) {
  std::istringstream in(command_output("mips-linux-gnu-objdump -h " + obj));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string idx, n, size;
    if (f >> idx >> n >> size && n == name) return uint32_t(std::stoul(size, nullptr, 16));
  }
  return 0;
}
uint32_t r16(uint32_t v) { return (v + 15) & ~15u; }

struct Coff {
  Bytes raw;
  filehdr fh;
  aouthdr ah;
  std::map<std::string, scnhdr> scn;
  HDRR hdrr;
};

Coff read_coff(const std::string &path) {
  Coff c;
  c.raw = read_file(path);
  if (c.raw.size() < FILHSZ + AOUTHSZ) return c;
  c.fh.read(c.raw.data(), plat::kBigCodec);
  c.ah.read(c.raw.data() + FILHSZ, plat::kBigCodec);
  for (int k = 0; k < c.fh.f_nscns; ++k) {
    scnhdr s;
    s.read(c.raw.data() + FILHSZ + AOUTHSZ + SCNHSZ * size_t(k), plat::kBigCodec);
    c.scn[std::string(s.s_name, strnlen(s.s_name, 8))] = s;
  }
  if (c.fh.f_symptr > 0 && size_t(c.fh.f_symptr) + HDRR::kSize <= c.raw.size())
    c.hdrr.read(c.raw.data() + c.fh.f_symptr, plat::kBigCodec);
  return c;
}

// libobj's and the platform's readers open the output, and each section
// header they give matches the line GNU objdump prints for it.
void readers_agree_with_objdump(const char *path, int nscns) {
  std::string dump = command_output(std::string("objdump -b ecoff-bigmips -h ") + path + " 2>&1");
  LDFILE *ld = ldopen(path, nullptr);
  ASSERT_TRUE(ld);
  filehdr fh;
  ASSERT_EQ(ldfhread(ld, &fh), LD_SUCCESS);
  EXPECT_EQ(fh.f_nscns, nscns);
  for (unsigned k = 1; k <= fh.f_nscns; ++k) {
    scnhdr s;
    ASSERT_EQ(ldshread(ld, k, &s), LD_SUCCESS);
    std::string name(s.s_name, strnlen(s.s_name, 8));
    char line[128];
    std::snprintf(line, sizeof line, "%-13s %08x  %08x  %08x  %08x", name.c_str(),
                  uint32_t(s.s_size), uint32_t(s.s_vaddr), uint32_t(s.s_paddr),
                  uint32_t(s.s_scnptr));
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
  ldclose(ld);
  obj o{};
  ASSERT_TRUE(obj_open(&o, path));
  EXPECT_EQ(o.o_type, OT_COFF);
  EXPECT_EQ(o.o_text_start, 0x400000u);
  obj_close(&o);
}

class CoffLink : public LinkDir {};

TEST_F(CoffLink, StaticLinkOfGccObjects) {
  const std::string start = layfx("start.o"), main = layfx("lmain.o");
  RunResult r = link({"-non_shared", "-o", "p", start, main});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat st;
  ASSERT_EQ(::stat("p", &st), 0);
  EXPECT_NE(st.st_mode & 0111, 0u);

  Coff c = read_coff("p");
  EXPECT_EQ(c.fh.f_magic, 0x160);
  EXPECT_EQ(c.fh.f_flags, 0x8007);
  EXPECT_EQ(c.fh.f_opthdr, 56);
  EXPECT_EQ(c.fh.f_nscns, 5);  // .text .rdata .data .bss .comment
  EXPECT_EQ(c.ah.magic, 0x10b);
  EXPECT_EQ(uint32_t(c.ah.text_start), 0x400000u);
  const uint32_t text = r16(elf_size(start, ".text")) + r16(elf_size(main, ".text"));
  const uint32_t rdata = r16(elf_size(main, ".rodata"));
  const uint32_t data = r16(elf_size(main, ".data"));
  const uint32_t bss = r16(elf_size(main, ".bss"));
  ASSERT_EQ(c.scn.count(".rdata"), 1u);
  EXPECT_EQ(uint32_t(c.scn[".rdata"].s_vaddr), 0x400120u);  // round(76 + 40 * 5, 16) on
  EXPECT_EQ(uint32_t(c.scn[".rdata"].s_size), rdata);
  EXPECT_EQ(uint32_t(c.scn[".text"].s_vaddr), 0x400120u + rdata);
  EXPECT_EQ(uint32_t(c.scn[".text"].s_size), text);
  EXPECT_EQ(uint32_t(c.ah.entry), 0x400120u + rdata);  // __start of the first object
  EXPECT_EQ(uint32_t(c.scn[".data"].s_vaddr), 0x10000000u);
  EXPECT_EQ(uint32_t(c.scn[".data"].s_size), data);
  EXPECT_EQ(uint32_t(c.scn[".bss"].s_vaddr), 0x10000000u + data);
  EXPECT_EQ(uint32_t(c.scn[".bss"].s_size), bss);
  EXPECT_EQ(c.scn[".bss"].s_scnptr, 0);
  // Page-rounded sizes; the data starts on the page after the text.
  EXPECT_EQ(uint32_t(c.ah.tsize), 0x1000u);
  EXPECT_EQ(uint32_t(c.ah.dsize), 0x1000u);
  EXPECT_EQ(uint32_t(c.ah.data_start), 0x10000000u);
  EXPECT_EQ(uint32_t(c.ah.bss_start), 0x10001000u);
  EXPECT_EQ(c.scn[".data"].s_scnptr, 0x1000);
  // With its symbolic tables and .comment the output still opens.
  readers_agree_with_objdump("p", 5);
  // gp: no small data, so 0x7ff0 past the start of .sbss (the end of .data).
  EXPECT_EQ(uint32_t(c.ah.gp_value), 0x10000000u + data + 0x7ff0);
  // The symbolic header follows the raw data; .comment follows it.
  EXPECT_EQ(c.fh.f_symptr, 0x2000);
  EXPECT_EQ(c.fh.f_nsyms, 96);
  EXPECT_EQ(c.scn[".comment"].s_scnptr, 0x2000 + 96);
  EXPECT_EQ(c.scn[".comment"].s_flags, 0x2100000u);
  EXPECT_EQ(c.hdrr.magic, 0x7009);
  EXPECT_EQ(c.hdrr.ifdMax, 2);  // one source file each
  EXPECT_EQ(c.hdrr.ipdMax, 2);  // __start and main
  // Externals: __start and _gp (start.o), main, counter and table.
  EXPECT_EQ(c.hdrr.iextMax, 5);
  EXPECT_EQ(c.hdrr.issExtMax, 32);  // 8 + 4 + 5 + 8 + 6 = 31 bytes, rounded to 4
  EXPECT_EQ(c.hdrr.cbSsExtOffset + c.hdrr.issExtMax, c.hdrr.cbFdOffset);

  // GNU objdump reads the headers and the symbolic tables pass 2 wrote
  // without a word of complaint, and lists the externals.
  std::string err = command_output("objdump -b ecoff-bigmips -f -h -t p 2>&1 >/dev/null");
  EXPECT_EQ(err, "");
  std::string syms = command_output("objdump -b ecoff-bigmips -t p 2>/dev/null");
  for (const char *name : {"__start", "_gp", "main", "counter", "table"})
    EXPECT_NE(syms.find(std::string(" ") + name + "\n"), std::string::npos) << name << "\n" << syms;
  std::string dump = command_output("objdump -b ecoff-bigmips -f -h p 2>/dev/null");
  EXPECT_NE(dump.find("start address 0x" + [&] {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", uint32_t(c.ah.entry));
    return std::string(b);
  }()), std::string::npos);
}

TEST_F(CoffLink, StrippedOutputHasNoSymbolicInformation) {
  RunResult r = link({"-non_shared", "-s", "-o", "p", layfx("start.o"), layfx("lmain.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  Coff c = read_coff("p");
  EXPECT_EQ(c.fh.f_symptr, 0);
  EXPECT_EQ(c.fh.f_nsyms, 0);
  EXPECT_EQ(c.fh.f_nscns, 4);
  EXPECT_EQ(c.scn.count(".comment"), 0u);
  EXPECT_EQ(c.raw.size(), 0x2000u);  // text and data pages only
  EXPECT_EQ(command_output("objdump -b ecoff-bigmips -f -h -t p 2>&1 >/dev/null"), "");
  readers_agree_with_objdump("p", 4);
}

TEST_F(CoffLink, YMakesIdenticalLinksIdentical) {
  ASSERT_EQ(link({"-non_shared", "-Y", "-o", "p1", layfx("start.o"), layfx("lmain.o")}).status, 0);
  ASSERT_EQ(link({"-non_shared", "-Y", "-o", "p2", layfx("start.o"), layfx("lmain.o")}).status, 0);
  Bytes a = read_file("p1"), b = read_file("p2");
  EXPECT_EQ(a, b);
  EXPECT_EQ(read_coff("p1").fh.f_timdat, 0);
}

TEST_F(CoffLink, UndefinedSymbolsOfAStaticLink) {
  RunResult r = link({"-non_shared", "-o", "p", layfx("start.o"), layfx("undef.o")});
  EXPECT_EQ(r.status, 1);
  const std::string heading = "Error: Undefined:\n";
  ASSERT_NE(r.err.find(heading), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(heading), r.err.rfind(heading));
  EXPECT_NE(r.err.find("\nfoo\n"), std::string::npos);
  EXPECT_NE(r.err.find("\nbar\n"), std::string::npos);
  EXPECT_EQ(num_undefs, 2);
  Coff c = read_coff("p");
  EXPECT_EQ(c.fh.f_flags, 0x8000);
  EXPECT_EQ(c.ah.magic, 0x107);
  struct stat st;
  ASSERT_EQ(::stat("p", &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

// A weak undefined symbol is 0 in a static link, silently: the output is
// an executable (F_EXEC among the flags).
TEST_F(CoffLink, AWeakUndefinedSymbolIsZeroAndNotReported) {
  RunResult r = link({"-non_shared", "-o", "p", layfx("start.o"), layfx("weakref.o")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_coff("p").fh.f_flags, 0x8007);
}

TEST_F(CoffLink, RelocatableOutputCarriesTheSmallDataGpTableInData) {
  RunResult r = link({"-r", "-o", "p", layfx("start.o"), layfx("lmain.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  Coff c = read_coff("p");
  EXPECT_EQ(c.fh.f_flags, 0x8002);
  EXPECT_EQ(c.ah.magic, 0x107);
  EXPECT_EQ(c.scn.count(".sdata"), 0u);
  EXPECT_EQ(c.scn.count(".comment"), 0u);
  // OMAGIC raw data: headers of 4 sections, then .text, .rdata, .data.
  int64_t raw = int64_t((76 + 40 * 4 + 15) & ~15);
  for (const char *n : {".text", ".rdata", ".data"}) raw += c.scn[n].s_size;
  int64_t relocs = 0;
  for (auto &[name, s] : c.scn) relocs += s.s_nreloc;
  EXPECT_GT(relocs, 0);
  const scnhdr &d = c.scn[".data"];
  EXPECT_EQ(d.s_lnnoptr, raw + 8 * relocs);
  EXPECT_EQ(d.s_nlnno, 2);  // header and {0, .sdata bytes}
  // The small-bss table follows it, with .bss.
  EXPECT_EQ(c.scn[".bss"].s_lnnoptr, raw + 8 * relocs + 16);
  EXPECT_EQ(c.fh.f_symptr, raw + 8 * relocs + 32);
}

TEST_F(CoffLink, CollidingSegmentsEndTheLinkWithAnError) {
  // The text starts after 288 bytes of headers; the data is 1024 bytes long.
  RunResult r = link({"-non_shared", "-T", "10000000", "-D", "10000000", "-o", "p",
                      layfx("start.o"), layfx("bigdata.o")});
  EXPECT_EQ(r.status, 1);
  const std::string m = "Output sections overlap, check -T, -D and -B values\n";
  ASSERT_NE(r.err.find(m), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(m), r.err.rfind(m));
  struct stat st;
  ASSERT_EQ(::stat("p", &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(CoffLink, TextOriginIsRoundedToAPage) {
  RunResult r = link({"-non_shared", "-T", "400100", "-o", "p", layfx("start.o"),
                      layfx("lmain.o")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "telmar:\n-T value rounded to: 0x401000\n");
  EXPECT_EQ(uint32_t(read_coff("p").ah.text_start), 0x401000u);
}

TEST_F(CoffLink, EndAloneGetsTheEndOfBss) {
  RunResult r = link({"-non_shared", "-o", "p", layfx("start.o"), layfx("endref.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  MEXTR *end = slookup_mext("_end");
  ASSERT_TRUE(end);
  EXPECT_EQ(uint32_t(end->ext.asym.value), b_base + uint32_t(b_size));
  EXPECT_EQ(int(end->ext.asym.sc), scBss);
}

TEST_F(CoffLink, Std1LeavesTheShortNamesUndefined) {
  RunResult r = link({"-non_shared", "-std1", "-o", "p", layfx("start.o"), layfx("ansiref.o")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: Undefined:\n"), std::string::npos) << r.err;
  for (const char *n : {"\netext\n", "\nedata\n", "\nend\n"})
    EXPECT_NE(r.err.find(n), std::string::npos) << n;
  RunResult ok = link({"-non_shared", "-o", "p", layfx("start.o"), layfx("ansiref.o")});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(CoffLink, CommonsFromSeveralObjectsUnderG0) {
  RunResult r = link({"-non_shared", "-G", "0", "-o", "p", layfx("start.o"), layfx("com6.o"),
                      layfx("com8.o"), layfx("com1.o"), layfx("lmain.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  // lmain's 16 bytes of bss first, then c6 at 16, c8 at 24, c1 at 32.
  const struct {
    const char *name;
    uint32_t offset;
  } want[] = {{"c6", 16}, {"c8", 24}, {"c1", 32}};
  for (const auto &w : want) {
    MEXTR *m = slookup_mext(w.name);
    ASSERT_TRUE(m) << w.name;
    EXPECT_EQ(uint32_t(m->ext.asym.value), b_base + w.offset) << w.name;
    EXPECT_EQ(int(m->ext.asym.sc), scBss) << w.name;
  }
  EXPECT_EQ(uint32_t(read_coff("p").scn[".bss"].s_size), 48u);
}

}  // namespace
