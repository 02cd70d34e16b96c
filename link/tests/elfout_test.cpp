// ELF outputs of whole links of cross-compiled objects, read back by GNU
// readelf and objdump (which must not complain), and the ELF relocation
// entries and symbol types of a relocatable output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "elfhdr.h"
#include "globals.h"
#include "libobj/symrec.h"
#include "objfile.h"
#include "output.h"
#include "p1util.h"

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
uint32_t hex(const std::string &s) { return uint32_t(std::stoul(s, nullptr, 16)); }
uint32_t r16(uint32_t v) { return (v + 15) & ~15u; }

// A section's size in an input as GNU objdump reports it.
uint32_t input_size(const std::string &obj, const std::string &name) {
  std::istringstream in(command_output("mips-linux-gnu-objdump -h " + obj));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string idx, n, size;
    if (f >> idx >> n >> size && n == name) return hex(size);
  }
  return 0;
}

struct Sec {
  int index;
  std::string name, type;
  uint32_t addr, off, size, es;
  std::string flags;
  uint32_t link, info, align;
};
struct Seg {
  std::string type;
  uint32_t off, vaddr, filesz, memsz;
  std::string flags;
  uint32_t align;
};
struct Elf {
  std::string header;
  std::vector<Sec> secs;
  std::map<std::string, Sec> by_name;
  std::vector<Seg> segs;
};

// The output as readelf -W shows it.
Elf read_elf(const std::string &path) {
  Elf e;
  e.header = command_output("mips-linux-gnu-readelf -W -h " + path);
  std::istringstream s(command_output("mips-linux-gnu-readelf -W -S " + path));
  std::string line;
  while (std::getline(s, line)) {
    const size_t lb = line.find('['), rb = line.find(']');
    if (lb == std::string::npos || rb == std::string::npos || line.find("Nr]") != std::string::npos)
      continue;
    Sec x;
    x.index = std::stoi(line.substr(lb + 1, rb - lb - 1));
    std::istringstream f(line.substr(rb + 1));
    std::vector<std::string> w;
    std::string t;
    while (f >> t) w.push_back(t);
    if (x.index == 0) w.insert(w.begin(), "");
    // Flags may be empty: the fields are name type addr off size es [flg] lk inf al.
    if (w.size() == 9) w.insert(w.begin() + 6, "");
    if (w.size() != 10) continue;
    x.name = w[0];
    x.type = w[1];
    x.addr = hex(w[2]);
    x.off = hex(w[3]);
    x.size = hex(w[4]);
    x.es = hex(w[5]);
    x.flags = w[6];
    x.link = uint32_t(std::stoul(w[7]));
    x.info = uint32_t(std::stoul(w[8]));
    x.align = uint32_t(std::stoul(w[9]));
    e.secs.push_back(x);
    e.by_name[x.name] = x;
  }
  std::istringstream p(command_output("mips-linux-gnu-readelf -W -l " + path));
  while (std::getline(p, line)) {
    std::istringstream f(line);
    Seg g;
    std::string off, va, pa, fs, ms;
    if (!(f >> g.type >> off) || off.rfind("0x", 0) != 0) continue;
    f >> va >> pa >> fs >> ms;
    std::string rest, w;
    std::vector<std::string> tail;
    while (f >> w) tail.push_back(w);
    if (tail.empty()) continue;
    g.align = hex(tail.back());
    tail.pop_back();
    for (auto &t : tail) g.flags += t;
    g.off = hex(off);
    g.vaddr = hex(va);
    g.filesz = hex(fs);
    g.memsz = hex(ms);
    e.segs.push_back(g);
  }
  return e;
}

// Neither binutils reader has a word to say about the file.
void tools_read_quietly(const std::string &path) {
  EXPECT_EQ(command_output("mips-linux-gnu-readelf -a " + path + " 2>&1 >/dev/null"), "");
  EXPECT_EQ(command_output("mips-linux-gnu-objdump -x -d " + path + " 2>&1 >/dev/null"), "");
}

class ElfLink : public LinkDir {};

TEST_F(ElfLink, StaticExecutableHeadersAndSections) {
  const std::string start = layfx("start.o"), main = layfx("lmain.o");
  RunResult r = link({"-elf", "-non_shared", "-e", "__start", "-o", "p", start, main});
  ASSERT_EQ(r.status, 0) << r.err;
  tools_read_quietly("p");
  Elf e = read_elf("p");
  EXPECT_NE(e.header.find("big endian"), std::string::npos);
  EXPECT_NE(e.header.find("EXEC (Executable file)"), std::string::npos);
  EXPECT_NE(e.header.find("MIPS R3000"), std::string::npos);
  // The header flags are GNU ld's for the same objects (MIPS I, o32,
  // noreorder: the kernel and qemu read the NaN encoding and the CPU there).
  command_output("mips-linux-gnu-ld -e __start -o gnu_p " + start + " " + main);
  auto flags_line = [](const std::string &header) {
    const size_t at = header.find("Flags:");
    return at == std::string::npos ? std::string() : header.substr(at, header.find('\n', at) - at);
  };
  const std::string gnu_flags = flags_line(read_elf("gnu_p").header);
  EXPECT_NE(gnu_flags, "");
  EXPECT_EQ(flags_line(e.header), gnu_flags);

  // -non_shared: no PT_PHDR, no PT_INTERP; .reginfo right after the four
  // program headers, on a 16-byte boundary, and the ABI flags right after
  // its 24 bytes.
  ASSERT_EQ(e.segs.size(), 4u);
  const uint32_t reginfo = r16(52 + 4 * 32);
  EXPECT_EQ(e.segs[0].type, "REGINFO");
  EXPECT_EQ(e.segs[0].off, reginfo);
  EXPECT_EQ(e.segs[0].vaddr, 0x400000u + reginfo);
  EXPECT_EQ(e.segs[0].filesz, 24u);
  EXPECT_EQ(e.segs[1].type, "ABIFLAGS");
  EXPECT_EQ(e.segs[1].off, reginfo + 24);
  EXPECT_EQ(e.segs[1].vaddr, 0x400000u + reginfo + 24);
  EXPECT_EQ(e.segs[1].filesz, 24u);
  EXPECT_EQ(e.segs[2].type, "LOAD");
  EXPECT_EQ(e.segs[2].off, 0u);
  EXPECT_EQ(e.segs[2].vaddr, 0x400000u);
  EXPECT_EQ(e.segs[2].flags, "RE");
  EXPECT_EQ(e.segs[2].align, 0x1000u);
  EXPECT_EQ(e.segs[3].type, "LOAD");
  EXPECT_EQ(e.segs[3].vaddr, 0x10000000u);
  EXPECT_EQ(e.segs[3].off, e.segs[2].off + e.segs[2].filesz);
  EXPECT_EQ(e.segs[3].flags, "RWE");
  EXPECT_EQ(e.segs[3].align, 0x10000u);

  const std::vector<std::string> order = {"",       ".reginfo", ".MIPS.abiflags", ".rodata", ".text",   ".data",
                                          ".bss",   ".mdebug",  ".strtab",        ".symtab", ".shstrtab"};
  ASSERT_EQ(e.secs.size(), order.size());
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(e.secs[k].name, order[k]);
  // The first section follows the headers: the ELF header and four
  // program headers, .reginfo's and the ABI flags' 48 bytes and the
  // interpreter path's room.
  const uint32_t first =
      r16(84 + 32 + 32 + 16 + r16(uint32_t(std::string("/usr/lib/libc.so.1").size()) + 1) + 64);
  const Sec &ri = e.by_name[".reginfo"];
  EXPECT_EQ(ri.type, "MIPS_REGINFO");
  EXPECT_EQ(ri.off, reginfo);
  EXPECT_EQ(ri.size, 24u);
  EXPECT_EQ(ri.es, 24u);
  const Sec &ro = e.by_name[".rodata"], &tx = e.by_name[".text"];
  EXPECT_EQ(ro.off, first);
  EXPECT_EQ(ro.addr, 0x400000u + first);
  EXPECT_EQ(ro.size, r16(input_size(main, ".rodata")));
  EXPECT_EQ(tx.off, first + ro.size);
  EXPECT_EQ(tx.addr, ro.addr + ro.size);
  EXPECT_EQ(tx.flags, "AX");
  EXPECT_EQ(tx.size, r16(input_size(start, ".text")) + r16(input_size(main, ".text")));
  EXPECT_NE(e.header.find("Entry point address:               0x" + [&] {
    char b[16];
    std::snprintf(b, sizeof b, "%x", tx.addr);  // __start opens the first object's text
    return std::string(b);
  }()), std::string::npos) << e.header;
  EXPECT_EQ(e.by_name[".data"].addr, 0x10000000u);
  EXPECT_EQ(e.by_name[".data"].off, 0x1000u);
  EXPECT_EQ(e.by_name[".data"].flags, "WA");
  EXPECT_EQ(e.by_name[".bss"].type, "NOBITS");
  EXPECT_EQ(e.by_name[".bss"].addr, 0x10000000u + e.by_name[".data"].size);

  // The symbolic tables start after the data page; .strtab and .symtab
  // follow them on 16-byte boundaries.  Externals: __start and _gp, main,
  // counter and table (31 bytes of names); before them lmain.o's own local
  // symbols, its file (named as it names none) and msg (12 bytes more).
  const Sec &md = e.by_name[".mdebug"], &st = e.by_name[".strtab"], &sy = e.by_name[".symtab"];
  EXPECT_EQ(md.type, "MIPS_DEBUG");
  EXPECT_EQ(md.off, 0x2000u);
  EXPECT_EQ(md.align, 4u);
  EXPECT_EQ(st.off, r16(md.off + md.size));
  EXPECT_EQ(st.size, 32u + 12);
  EXPECT_EQ(sy.type, "SYMTAB");
  EXPECT_EQ(sy.off, r16(st.off + st.size));
  EXPECT_EQ(sy.size, 16u * (6 + 2));
  EXPECT_EQ(sy.es, 16u);
  EXPECT_EQ(sy.link, uint32_t(st.index));
  EXPECT_EQ(sy.info, 3u);  // the null symbol and the two locals
  const std::string syms = command_output("mips-linux-gnu-readelf -W -s p");
  EXPECT_NE(syms.find("1: 00000000     0 FILE    LOCAL  DEFAULT  ABS lmain.o"), std::string::npos) << syms;
  // msg opens lmain.o's .rodata, the output's first section.
  char msg_at[64];
  std::snprintf(msg_at, sizeof msg_at, "2: %08x    16 OBJECT  LOCAL  DEFAULT    %d msg", ro.addr, ro.index);
  EXPECT_NE(syms.find(msg_at), std::string::npos) << syms;
  Bytes raw = read_file("p");
  ASSERT_GE(raw.size(), size_t(sy.off + sy.size));
  EXPECT_EQ(raw[st.off], 0);
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(raw[sy.off + k], 0) << k;
  // The symbolic header: its magic and one external more than merged.
  EXPECT_EQ(raw[md.off], 0x70);
  EXPECT_EQ(raw[md.off + 1], 0x09);
  const uint32_t iext = uint32_t(raw[md.off + 0x58]) << 24 | uint32_t(raw[md.off + 0x59]) << 16 |
                        uint32_t(raw[md.off + 0x5a]) << 8 | raw[md.off + 0x5b];
  EXPECT_EQ(iext, 6u);
  const Sec &sh = e.by_name[".shstrtab"];
  EXPECT_EQ(sh.off, r16(sy.off + sy.size));
  EXPECT_EQ(raw.size(), size_t(r16(sh.off + sh.size) + 40 * e.secs.size()));
}

TEST_F(ElfLink, StrippedOutputHasOnlyHeadersAndContents) {
  RunResult r = link({"-elf", "-non_shared", "-s", "-o", "p", layfx("start.o"), layfx("lmain.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  tools_read_quietly("p");
  Elf e = read_elf("p");
  EXPECT_EQ(e.by_name.count(".mdebug"), 0u);
  EXPECT_EQ(e.by_name.count(".symtab"), 0u);
  EXPECT_EQ(e.by_name.count(".strtab"), 0u);
  EXPECT_EQ(e.by_name[".shstrtab"].off, 0x2000u);  // where the symbolic header would be
}

TEST_F(ElfLink, LittleEndianObjectsGiveALittleEndianFile) {
  RunResult r = link({"-elf", "-non_shared", "-o", "p", layfx("start_el.o"), layfx("lmain_el.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  tools_read_quietly("p");
  Elf e = read_elf("p");
  EXPECT_NE(e.header.find("little endian"), std::string::npos);
  ASSERT_EQ(e.segs.size(), 4u);
  EXPECT_EQ(e.segs[3].vaddr, 0x10000000u);
  EXPECT_EQ(e.by_name[".reginfo"].size, 24u);
  Bytes raw = read_file("p");
  const uint32_t md = e.by_name[".mdebug"].off;
  EXPECT_EQ(raw[md], 0x09);  // the symbolic header's magic, little-endian
  EXPECT_EQ(raw[md + 1], 0x70);
}

TEST_F(ElfLink, UnresolvedReferenceLeavesARelocatableFile) {
  RunResult r = link({"-elf", "-non_shared", "-o", "p", layfx("start.o"), layfx("undef.o")});
  EXPECT_EQ(r.status, 1);
  Elf e = read_elf("p");
  EXPECT_NE(e.header.find("REL (Relocatable file)"), std::string::npos) << e.header;
}

TEST_F(ElfLink, RelocatableOutputCarriesRelocationSectionsAndSectionSymbols) {
  RunResult r = link({"-elf", "-r", "-o", "p.o", layfx("start.o"), layfx("lmain.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  tools_read_quietly("p.o");
  Elf e = read_elf("p.o");
  // Nothing loads a relocatable file: no interpreter, no header segment.
  ASSERT_EQ(e.segs.size(), 3u);
  EXPECT_EQ(e.segs[0].type, "REGINFO");
  EXPECT_NE(e.header.find("REL (Relocatable file)"), std::string::npos) << e.header;
  const Sec &rt = e.by_name[".rel.text"];
  ASSERT_EQ(rt.type, "REL");
  EXPECT_EQ(rt.info, uint32_t(e.by_name[".text"].index));
  EXPECT_EQ(rt.link, uint32_t(e.by_name[".symtab"].index));
  EXPECT_EQ(rt.es, 8u);
  EXPECT_EQ(rt.size % 8, 0u);
  EXPECT_GT(rt.size, 0u);
  // The relocation area follows the contents; .mdebug follows it.
  EXPECT_EQ(rt.off % 16, 0u);
  EXPECT_GE(e.by_name[".mdebug"].off, rt.off + rt.size);
  // The null symbol, the section symbols of the four sections the output
  // has (.text, .rodata, .data, .bss), lmain.o's own local symbols (its
  // file, named as it names none, and msg), locals all, then five
  // externals; sh_info is the first global.
  EXPECT_EQ(e.by_name[".symtab"].size, 16u * (1 + 4 + 2 + 5));
  EXPECT_EQ(e.by_name[".symtab"].info, 7u);
  const std::string syms = command_output("mips-linux-gnu-readelf -W -s p.o");
  EXPECT_NE(syms.find("5: 00000000     0 FILE    LOCAL  DEFAULT  ABS lmain.o"), std::string::npos) << syms;
  // msg lies at the start of lmain.o's .rodata, the first of the output's.
  EXPECT_NE(syms.find("6: 00000000    16 OBJECT  LOCAL  DEFAULT    " + std::to_string(e.by_name[".rodata"].index) +
                      " msg"),
            std::string::npos)
      << syms;
  EXPECT_EQ(elf_section_sym[R_SN_TEXT] > 0, true);
  EXPECT_EQ(elf_section_sym[R_SN_INIT], 0);
}

TEST_F(ElfLink, SmallDataSectionsLinkToTheirGpTable) {
  RunResult r = link({"-elf", "-r", "-o", "p.o", layfx("start.o"), layfx("gp8.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  tools_read_quietly("p.o");
  Elf e = read_elf("p.o");
  const Sec &g = e.by_name[".gptab.sdata"];
  ASSERT_EQ(g.type, "MIPS_GPTAB");
  EXPECT_EQ(g.info, uint32_t(e.by_name[".sdata"].index));
  EXPECT_EQ(g.es, 8u);
  EXPECT_EQ(e.by_name[".sdata"].link, uint32_t(g.index));
  EXPECT_EQ(e.by_name[".data"].link, uint32_t(g.index));
  EXPECT_EQ(e.by_name[".sdata"].flags, "WAp");
  // The gp-table area follows the relocation area; the symbolic tables follow it.
  const Sec &rt = e.by_name[".rel.text"];
  EXPECT_EQ(g.off, rt.off + rt.size);
  EXPECT_EQ(e.by_name[".mdebug"].off, g.off + g.size);
}

// The dynamic sections of a shared object, from hand-made entries of the
// dynamic part: their types, links, addresses and offsets.
TEST(ElfDynamic, SectionsOfASharedObject) {
  reset_globals();
  char tmpl[] = "dynXXXXXX";
  const int out = ::mkstemp(tmpl);
  ASSERT_GE(out, 0);
  sharable = 2;
  sflag = 1;
  outmagic = 0x10b;
  headersex = targetsex = 0;
  abi_output = 0;
  nliblist = 2;
  struct {
    const char *name;
    int32_t size;
  } dyn[] = {{".dynamic", 0x80}, {".liblist", 40}, {".conflic", 8},
             {".hash", 0x40},    {".dynsym", 0x60}, {".dynstr", 0x30}};
  for (size_t k = 0; k < std::size(dyn); ++k) {
    scnhdr &d = dsoscn[k + 1];
    d = scnhdr{};
    std::memcpy(d.s_name, dyn[k].name, std::strlen(dyn[k].name) < 8 ? std::strlen(dyn[k].name) : 8);
    d.s_size = dyn[k].size;
    dsoscn_t_size += dyn[k].size;
  }
  dsoscn[0] = scnhdr{};
  dsoscn[0].s_size = 0x20;
  got_size = 0x20;
  dsoscn_base = 0x5ffe0000;
  t_size = 0x100;
  const int first = Elf_hdr_size();
  // PT_DYNAMIC, text, data; the ABI flags' header and its 24 bytes.
  EXPECT_EQ(first, int(r16(84 + 32 + 32 + 32 + 32 + 32 + 32 + 16)));
  z_tsize = 0x1000;
  z_dsize = 0x1000;
  data_base = 0x5fff0000;
  got_base = data_base;
  melf_hdr(first, 0, 0);
  for (OUTBUF *b = firstlink; b; b = b->next)
    ASSERT_EQ(::pwrite(out, b->data, size_t(b->nbytes), b->offset), b->nbytes);
  ::close(out);
  tools_read_quietly(tmpl);
  Elf e = read_elf(tmpl);
  EXPECT_NE(e.header.find("DYN (Shared object file)"), std::string::npos) << e.header;
  EXPECT_NE(e.header.find("0x2, pic"), std::string::npos) << e.header;
  const std::vector<std::string> order = {"",        ".reginfo", ".MIPS.abiflags", ".dynamic", ".liblist",
                                          ".conflict", ".hash",  ".dynsym",  ".dynstr",
                                          ".text",   ".got",     ".shstrtab"};
  ASSERT_EQ(e.secs.size(), order.size());
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(e.secs[k].name, order[k]);
  const uint32_t dynstr = uint32_t(e.by_name[".dynstr"].index);
  const uint32_t dynsym = uint32_t(e.by_name[".dynsym"].index);
  EXPECT_EQ(e.by_name[".dynamic"].type, "DYNAMIC");
  EXPECT_EQ(e.by_name[".dynamic"].link, dynstr);
  EXPECT_EQ(e.by_name[".dynsym"].link, dynstr);
  EXPECT_EQ(e.by_name[".liblist"].link, dynstr);
  EXPECT_EQ(e.by_name[".liblist"].info, 2u);
  EXPECT_EQ(e.by_name[".liblist"].es, 20u);
  EXPECT_EQ(e.by_name[".hash"].link, dynsym);
  EXPECT_EQ(e.by_name[".conflict"].link, dynsym);
  EXPECT_EQ(e.by_name[".dynsym"].type, "DYNSYM");
  EXPECT_EQ(e.by_name[".dynsym"].es, 16u);
  // Consecutive from the dynamic base and from the first offset.
  uint32_t addr = 0x5ffe0000, off = uint32_t(first);
  for (size_t k = 3; k <= 8; ++k) {
    EXPECT_EQ(e.secs[k].addr, addr) << e.secs[k].name;
    EXPECT_EQ(e.secs[k].off, off) << e.secs[k].name;
    addr += e.secs[k].size;
    off += e.secs[k].size;
  }
  EXPECT_EQ(e.by_name[".text"].off, off);
  EXPECT_EQ(uint32_t(dsoscn[1].s_scnptr), uint32_t(first));
  EXPECT_EQ(e.by_name[".got"].off, 0x1000u);  // the data sections start after the paged text
  EXPECT_EQ(e.by_name[".got"].addr, 0x5fff0000u);
  EXPECT_EQ(e.by_name[".got"].flags, "WAp");
  ASSERT_GE(e.segs.size(), 3u);
  EXPECT_EQ(e.segs[1].type, "ABIFLAGS");
  EXPECT_EQ(e.segs[2].type, "DYNAMIC");
  EXPECT_EQ(e.segs[2].vaddr, 0x5ffe0000u);
  EXPECT_EQ(e.segs[2].off, uint32_t(first));
  ::unlink(tmpl);
  reset_globals();
  reset_elfhdr();
}

TEST(ElfReloc, EntriesMapTypesAndSectionSymbols) {
  for (int k = 0; k < 13; ++k) elf_section_sym[k] = 20 + k;
  elf_symndx.assign(8, 0);
  elf_symndx[4] = 5;
  elf_symndx[7] = 8;
  const reloc in[] = {
      {0x100, 4, 0, R_REFWORD, 1},   // external 4 is .symtab entry 5
      {0x104, R_SN_TEXT, 0, R_JMPADDR, 0},
      {0x108, R_SN_DATA, 0, R_REFHI, 0},
      {0x10c, R_SN_DATA, 0, R_REFLO, 0},
      {0x110, R_SN_FINI, 0, R_REFWORD, 0},
      {0x114, 7, 0, R_GPREL, 1},
      {0x118, R_SN_LIT8, 0, R_LITERAL, 0},
  };
  Elf32_Rel out[std::size(in)];
  Elf_Reloc(in, int(std::size(in)), out);
  const uint32_t want[][2] = {{0x100, 5 * 256 + 2},          {0x104, 21 * 256 + 4},
                              {0x108, 23 * 256 + 5},         {0x10c, 23 * 256 + 6},
                              {0x110, 32 * 256 + 2},         {0x114, 8 * 256 + 7},
                              {0x118, 28 * 256 + 8}};
  for (size_t k = 0; k < std::size(in); ++k) {
    EXPECT_EQ(out[k].r_offset, want[k][0]) << k;
    EXPECT_EQ(out[k].r_info, want[k][1]) << k;
  }
  // Written for a little-endian header: each word in that order.
  headersex = 1;
  OUTBUF *buf = nullptr;
  mk_outbuf(&buf, 0);
  write_elf_relocs(buf, in, int(std::size(in)));
  ASSERT_EQ(buf->nbytes, int32_t(8 * std::size(in)));
  for (size_t k = 0; k < std::size(in); ++k) {
    const unsigned char *p = buf->data + 8 * k;
    EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24), want[k][0]);
    EXPECT_EQ(uint32_t(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24), want[k][1]);
  }
  reset_globals();
  reset_elfhdr();
}

// Class-1 messages end the run: the test's exit hook throws instead.
struct Ended {
  int status;
};

TEST(ElfReloc, RefusesTypesAndSectionsWithoutAnElfForm) {
  for (int k = 0; k < 13; ++k) elf_section_sym[k] = 20 + k;
  telmar_exit_fn = [](int status) { throw Ended{status}; };
  struct Case {
    reloc r;
    const char *message;
  } cases[] = {
      {{0, R_SN_TEXT, 0, R_PCREL16, 0}, "Unsupported relocation type 12"},
      {{0, R_SN_XDATA, 0, R_REFWORD, 0}, "Unsupported relocation index 10"},
      {{0, R_SN_PDATA, 0, R_REFWORD, 0}, "Unsupported relocation index 11"},
      {{0, 13, 0, R_REFWORD, 0}, "Unsupported relocation index 13"},
      {{0, 0, 0, R_REFWORD, 0}, "Unsupported relocation index 0"},
  };
  for (const Case &c : cases) {
    Elf32_Rel out;
    ::testing::internal::CaptureStderr();
    int status = 0;
    try {
      Elf_Reloc(&c.r, 1, &out);
    } catch (const Ended &e) {
      status = e.status;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  telmar_exit_fn = nullptr;
  reset_globals();
  reset_elfhdr();
}

TEST(ElfSymbolType, ByTypeAndClass) {
  struct Case {
    uint32_t st, sc;
    int type;
  } cases[] = {
      {stNil, scText, 0},     {stStatic, scData, 0},   {stLocal, scText, 0},
      {stStaticProc, scText, 0}, {stGlobal, scData, 1}, {stProc, scText, 2},
      {stLabel, scText, 2},   {stLabel, scData, 3},    {stLabel, scBss, 3},
      {stLabel, scAbs, 3},    {stLabel, scSData, 3},   {stLabel, scSBss, 3},
      {stLabel, scRData, 2},
  };
  for (const Case &c : cases) {
    MEXTR m{};
    m.ext.asym.st = c.st;
    m.ext.asym.sc = c.sc;
    EXPECT_EQ(elfsymbol_type(&m), c.type) << c.st << " " << c.sc;
  }
}

}  // namespace
