// The object writer: headers, layout and file offsets worked out by hand
// from the record sizes, local resolution, relocation entries and the
// overflow entry, gp tables, and what GNU objdump reads in the objects.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "libobj/obj.h"
#include "libobj/records.h"
#include "libobj/symnav.h"
#include "libobj/symrec.h"
#include "objwriter.h"
#include "opcodes.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "state.h"
#include "stglue.h"
#include "symbols.h"
#include "testsupport/oracle.h"
#include "writeback.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<unsigned char> file_bytes(const char *name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The statement reader's nop: a real instruction that no scheduler moves
// or drops, unlike the placeholders the encoders make.
void user_nop() {
  emitnop(1);
  pinstruction(bbindex).op_movable = false;
  pinstruction(bbindex).movable = false;
}

void start(const char *name) {
  reset_assembler();
  reorderflag = false;
  st_cuinit();
  st_asinit("unit.s", 0);
  ASSERT_TRUE(prepare_gp_table());
  std::snprintf(outname, sizeof outname, "%s", name);
  std::remove(name);
  init_inst_heap();
}

filehdr file_header(const std::vector<unsigned char> &f) {
  filehdr h{};
  h.read(f.data(), plat::kBigCodec);
  return h;
}
scnhdr section(const std::vector<unsigned char> &f, int i) {
  scnhdr h{};
  h.read(f.data() + 76 + 40 * i, plat::kBigCodec);
  return h;
}
reloc reloc_at(const std::vector<unsigned char> &f, size_t off) {
  reloc r{};
  r.read(f.data() + off, plat::kBigCodec);
  return r;
}

// A data word in a segment with a relocation of a kind against a symbol.
void data_word(int seg, uint32_t value, int32_t symbol, uint8_t kind) {
  append_rld(uint32_t(seg_ic[seg]), symbol, uint8_t(seg), kind);
  byte_at_a_time(seg, value, seg_ic[seg], 4);
  seg_ic[seg] += 4;
}

bool leftovers(const char *prefix) {
  DIR *d = opendir(".");
  bool found = false;
  while (dirent *e = readdir(d))
    if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) found = true;
  closedir(d);
  return found;
}

TEST(ObjectWriter, EmptyUnit) {
  start("empty.o");
  traverse_bb();
  wrcoffobj();
  const auto f = file_bytes("empty.o");
  ASSERT_GE(f.size(), 76u + 96u);
  const filehdr h = file_header(f);
  EXPECT_EQ(h.f_magic, 0x160);
  EXPECT_EQ(h.f_nscns, 0);
  EXPECT_EQ(h.f_symptr, 76);
  EXPECT_EQ(h.f_nsyms, 96);
  EXPECT_EQ(h.f_opthdr, 56);
  aouthdr a{};
  a.read(f.data() + 20, plat::kBigCodec);
  EXPECT_EQ(a.magic, 0x107);
  EXPECT_EQ(a.vstamp, 0x300);
  EXPECT_EQ(a.gp_value, 32752);
  EXPECT_EQ(plat::ub16(f.data() + 76), 0x7009);  // the symbolic header follows
  EXPECT_FALSE(leftovers("empty.o."));
}

TEST(ObjectWriter, SingleInstruction) {
  start("one.o");
  emitalu3(maddu, 2, 3, 4);
  traverse_bb();
  gprmask = 1u << 2;
  wrcoffobj();
  const auto f = file_bytes("one.o");
  const filehdr h = file_header(f);
  EXPECT_EQ(h.f_nscns, 1);
  EXPECT_EQ(h.f_symptr, 132);
  const scnhdr t = section(f, 0);
  EXPECT_EQ(std::memcmp(t.s_name, ".text\0  ", 8), 0);
  EXPECT_EQ(t.s_size, 16);
  EXPECT_EQ(t.s_scnptr, 116);
  EXPECT_EQ(t.s_relptr, 0);
  EXPECT_EQ(t.s_flags, 0x20u);
  EXPECT_EQ(plat::ub32(f.data() + 116), 0x00641021u);
  for (int i = 120; i < 132; ++i) EXPECT_EQ(f[size_t(i)], 0) << i;
  aouthdr a{};
  a.read(f.data() + 20, plat::kBigCodec);
  EXPECT_EQ(a.tsize, 16);
  EXPECT_EQ(a.data_start, 16);
  EXPECT_EQ(a.gprmask, 1u << 2);
}

TEST(ObjectWriter, DataGpTableMovesToData) {
  start("gp.o");
  traverse_bb();
  defineasym(entersym(5, "d1") ? 5 : 5, 2);
  definealabel(2, 4);
  data_word(2, 7, 0, 0);
  seg_ic[2] = 4;
  wrcoffobj();
  const auto f = file_bytes("gp.o");
  const filehdr h = file_header(f);
  ASSERT_EQ(h.f_nscns, 1);
  const scnhdr d = section(f, 0);
  EXPECT_EQ(std::memcmp(d.s_name, ".data\0  ", 8), 0);
  EXPECT_EQ(d.s_size, 16);
  EXPECT_GT(d.s_nlnno, 0);
  EXPECT_EQ(d.s_lnnoptr, 116 + 16);
  EXPECT_EQ(h.f_symptr, 132 + 8 * d.s_nlnno);
}

TEST(ObjectWriter, ResolutionAndEntries) {
  start("res.o");
  const int32_t L = entersym(-1, "L");
  const int32_t ext = entersym(7, "ext");       // never defined: external
  const int32_t glob = entersym(8, "glob");     // global and defined here
  // jal L with L two bytes past a word boundary.
  const int32_t k = append_rld(0, 0, 0, kJmpRld);
  appendtextword(op_template[mjal], k, L, 0, -1);
  byte_at_a_time(0, 0, 4, 2);
  seg_ic[0] = 6;
  aligning = false;
  defineasym(-1, 0);
  definealabel(0, 1);
  aligning = true;
  byte_at_a_time(0, 0, 6, 2);
  seg_ic[0] = 8;
  defineasym(8, 2);
  sym(glob).kind = 'D';
  sym(glob).external = true;
  definealabel(2, 4);
  data_word(2, 8, ext, kDataRld);   // keeps its addend
  data_word(2, 4, glob, kDataRld);  // global: left to the link editor
  data_word(2, 2, L, kDataRld);     // local: resolved
  CaptureStderr();
  wrcoffobj();
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 0: Jump target not on word boundary: L\n");
  const auto f = file_bytes("res.o");
  ASSERT_EQ(file_header(f).f_nscns, 2);
  const scnhdr t = section(f, 0), d = section(f, 1);
  EXPECT_EQ(plat::ub32(f.data() + t.s_scnptr), 0x0c000001u);  // 6 / 4
  EXPECT_EQ(plat::ub32(f.data() + d.s_scnptr), 8u);
  EXPECT_EQ(plat::ub32(f.data() + d.s_scnptr + 4), 4u);
  EXPECT_EQ(plat::ub32(f.data() + d.s_scnptr + 8), 8u);  // 2 + L's address 6
  EXPECT_EQ(t.s_nreloc, 1);
  EXPECT_EQ(d.s_nreloc, 3);
  const reloc j = reloc_at(f, size_t(t.s_relptr));
  EXPECT_EQ(j.r_vaddr, 0);
  EXPECT_EQ(j.r_type, 3u);
  EXPECT_EQ(j.r_extern, 0u);
  EXPECT_EQ(j.r_symndx, 1u);
  const reloc e = reloc_at(f, size_t(d.s_relptr));
  EXPECT_EQ(e.r_vaddr, 16);  // .data follows 16 bytes of text
  EXPECT_EQ(e.r_type, 2u);
  EXPECT_EQ(e.r_extern, 1u);
  EXPECT_EQ(e.r_symndx, uint32_t(sym(ext).st_index));
  const reloc g = reloc_at(f, size_t(d.s_relptr) + 8);
  EXPECT_EQ(g.r_extern, 1u);
  EXPECT_EQ(g.r_symndx, uint32_t(sym(glob).st_index));
  const reloc l = reloc_at(f, size_t(d.s_relptr) + 16);
  EXPECT_EQ(l.r_extern, 0u);
  EXPECT_EQ(l.r_symndx, 1u);  // L lies in the text
  EXPECT_EQ(severity, kError);

  // GNU objdump reads the sections and relocations the same way.
  const std::string dump = oracle::run("mips-linux-gnu-objdump -b ecoff-bigmips -h -r res.o 2>&1");
  EXPECT_NE(dump.find(".text         00000010  00000000  00000000  0000009c"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find(".data         00000010  00000010  00000010  000000ac"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("REFWORD"), std::string::npos) << dump;
  EXPECT_NE(dump.find("JMPADDR"), std::string::npos) << dump;
}

TEST(ObjectWriter, RelocationOverflowEntry) {
  start("many.o");
  const int32_t L = entersym(-1, "L");
  defineasym(-1, 2);
  definealabel(2, 4);
  for (int i = 0; i < 70000; ++i) data_word(2, 0, L, kDataRld);
  wrcoffobj();
  const auto f = file_bytes("many.o");
  const scnhdr d = section(f, 0);
  EXPECT_EQ(d.s_nreloc, 65535);
  EXPECT_EQ(d.s_flags, 0x40u | 0x20000000u);
  EXPECT_EQ(reloc_at(f, size_t(d.s_relptr)).r_vaddr, 70001);
  EXPECT_EQ(reloc_at(f, size_t(d.s_relptr) + 8).r_vaddr, 0);
  EXPECT_EQ(reloc_at(f, size_t(d.s_relptr) + 16).r_vaddr, 4);
  EXPECT_EQ(file_header(f).f_symptr, 76 + 40 + 280000 + 8 * 70001 + 8 * d.s_nlnno);
}

TEST(ObjectWriter, NoFileAfterGpOverflow) {
  start("big.o");
  seg_ic[1] = 40000;
  seg_ic[3] = 30000;
  CaptureStderr();
  wrcoffobj();
  EXPECT_EQ(GetCapturedStderr(), "ostrel: Error: , line 0: gp-relative segments together exceed 64k bytes\n");
  EXPECT_FALSE(leftovers("big.o"));
}

TEST(ObjectWriterDeath, NoFileAfterAFatalSymbolicTableReport) {
  EXPECT_EXIT(
      {
        start("fatal.o");
        const int32_t s = entersym(3, "odd");
        sym(s).kind = 'Q';
        sym(s).defined = true;
        wrcoffobj();
      },
      ::testing::ExitedWithCode(1), "bad class character Q");
  EXPECT_FALSE(leftovers("fatal.o"));
}

}  // namespace

namespace {

// Instruction lines of a kestin listing and of objdump's as "address word
// text", branch targets normalised.
const std::string kNorm = "sed -E 's/([0-9a-f]+) <[^>]*>/0x\\1/g'";
std::string kestin_lines(const std::string &cmd) {
  return oracle::run(cmd + " | awk -F'\\t' "
      "'/^  (\\[[^]]*\\] )?0x[0-9a-f]+:\\t/ { a = $1; sub(/^.*0x/, \"\", a); sub(/:$/, \"\", a); "
      "t = $3; for (i = 4; i <= NF; i++) t = t \"\\t\" $i; print a \" \" $2 \" \" t }' | " + kNorm);
}
std::string objdump_lines(const std::string &cmd) {
  return oracle::run(cmd + " | awk -F'\\t' "
      "'/^ *[0-9a-f]+:\\t[0-9a-f]+ \\t/ { a = $1; sub(/^ */, \"\", a); sub(/:$/, \"\", a); w = $2; "
      "sub(/ $/, \"\", w); t = $3; for (i = 4; i <= NF; i++) t = t \"\\t\" $i; print a \" \" w \" \" t }' | " +
      kNorm);
}

// kestin opens our object through libobj and lists its text as objdump does.
TEST(ObjectWriter, KestinListsTheTextAsObjdump) {
  start("kst.o");
  emitalui(maddiu, 29, 29, -24);
  emitloadstore(msw, 31, 20, 29);
  emitalu3(maddu, 2, 4, 5);
  emitloadstore(mlw, 31, 20, 29);
  user_nop();
  emitreg2(mjr, 31, 64);
  emitalui(maddiu, 29, 29, 24);
  traverse_bb();
  const int32_t f = entersym(1, "f");
  sym(f).kind = 'T', sym(f).seg = 0, sym(f).defined = true, sym(f).value = 0;
  sym(f).has_frame = true, sym(f).frame_size = 24, sym(f).frame_reg = 29, sym(f).return_reg = 31;
  wrcoffobj();
  const char *bin = std::getenv("MIPS_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string k = kestin_lines(std::string(bin) + "/objtools/kestin/kestin kst.o");
  const std::string o = objdump_lines("mips-linux-gnu-objdump -d -z -b ecoff-bigmips -m mips:3000 kst.o");
  EXPECT_NE(k.find("27bdffe8"), std::string::npos) << k;
  EXPECT_EQ(k, o);
}

}  // namespace

namespace {

// A procedure that loads a word of .data through lui/lw and one of .sdata
// through $gp, calls a local procedure and a C one; linked with a C driver
// by the cross compiler and run under qemu.
void run_under_qemu(bool little) {
  start("run.o");
  if (little) {
    bigendian = false;
    sexchange = true;
    set_target_order();
  }
  const int32_t f = entersym(1, "f");
  sym(f).kind = 'U';  // declared global
  sym(f).external = true;
  sym(f).has_frame = true, sym(f).frame_size = 24, sym(f).frame_reg = 29, sym(f).return_reg = 31;
  const int32_t dval = entersym(10, "dval"), sval = entersym(11, "sval");
  const int32_t cfun = entersym(12, "cfun");
  const int32_t g = enterlabel(-1);

  fill_pseudo(24, 1, 0, 0, nullptr, nullptr);  // f:
  emitalui(maddiu, 29, 29, -24);
  emitloadstore(msw, 31, 20, 29);
  emitalui(mlui, 8, 0, 0);
  setrld(dval, kHiRld, bbindex);
  emitloadstore(mlw, 2, 0, 8);
  setrld(dval, kLoRld, bbindex);
  emitloadstore(mlw, 9, 0, 28);
  setrld(sval, kGpRld, bbindex);
  user_nop();
  emitalu3(maddu, 2, 2, 9);
  emitjump(mjal, g, 0);
  setrld(g, kJmpRld, bbindex);
  user_nop();
  emitalu3(maddu, 4, 2, 3);
  emitjump(mjal, cfun, 0);
  setrld(cfun, kJmpRld, bbindex);
  user_nop();
  emitloadstore(mlw, 31, 20, 29);
  user_nop();
  emitreg2(mjr, 31, 64);
  emitalui(maddiu, 29, 29, 24);
  bbindex = 0;  // a label begins a block, as the statement reader makes it
  init_inst_heap();
  fill_pseudo(24, -1, 0, 0, nullptr, nullptr);  // g:
  emitalui(maddiu, 3, 0, 100);
  emitreg2(mjr, 31, 64);
  user_nop();
  traverse_bb();
  EXPECT_EQ(sym(g).kind, 't');
  EXPECT_EQ(sym(f).kind, 'T');

  defineasym(10, 2);
  definealabel(2, 4);
  byte_at_a_time(2, 1000, seg_ic[2], 4);
  seg_ic[2] += 4;
  defineasym(11, 1);
  definealabel(1, 4);
  byte_at_a_time(1, 20, seg_ic[1], 4);
  seg_ic[1] += 4;
  wrcoffobj();
  ASSERT_EQ(severity, kNoSeverity);

  {
    std::ofstream d("driver.c");
    d << "#include <stdio.h>\nextern int f(void);\nint cfun(int x) { return 2 * x; }\n"
         "int main(void) { printf(\"%d\\n\", f()); return 0; }\n";
  }
  { std::ofstream("expected.txt") << "2240\n"; }  // 1000 + 20 + 100, doubled by the C procedure
  const char *bin = std::getenv("MIPS_BIN_DIR");
  const char *src = std::getenv("MIPS_SRC_DIR");
  ASSERT_TRUE(bin && src);
  if (little) {
    EXPECT_EQ(oracle::run(std::string(bin) + "/testsupport/ecoffel/ecoffel run.o runel.o 2>&1"), "");
    const std::string h = oracle::run("mips-linux-gnu-objdump -b ecoff-littlemips -h -r runel.o 2>&1");
    EXPECT_NE(h.find("REFHI"), std::string::npos) << h;
    EXPECT_NE(h.find("GPREL"), std::string::npos) << h;
    // libobj reads the object as written (big-endian headers, little-endian
    // magic); kestin lists its text as objdump lists the converted one.
    const std::string k = kestin_lines(std::string(bin) + "/objtools/kestin/kestin run.o");
    EXPECT_NE(k.find("27bdffe8"), std::string::npos) << k;
    EXPECT_EQ(k, objdump_lines("mips-linux-gnu-objdump -d -z -b ecoff-littlemips -m mips:3000 runel.o"));
  }
  // Linked with the driver and run under qemu by the harness.
  int st = -1;
  const std::string out = oracle::run("bash " + std::string(src) + "/testsupport/binasm/binasm_run.sh " +
                                      (little ? "-EL " : "") + "-k work run.o driver.c expected.txt 2>&1",
                                      &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_EQ(out, little ? "binasm_run: ok (EL)\n" : "binasm_run: ok (EB)\n");
}

TEST(ObjectWriter, LinksAndRunsUnderQemuBigEndian) { run_under_qemu(false); }
TEST(ObjectWriter, LinksAndRunsUnderQemuLittleEndian) { run_under_qemu(true); }

}  // namespace

namespace {

// Code-generator input: the table comes from a .T (made by mksymt); the
// assembler fixes addresses and classes, adds the procedure's address and
// its lines, and names the external it calls.
TEST(ObjectWriter, SymbolsOfARecordedTable) {
  const char *bin = std::getenv("MIPS_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  {
    std::ofstream d("m.txt");
    d << "file 1 \"m.c\"\nproc 2 main line=1\nendproc\nglobal 3 counter\nextern 4 printf proc\nendfile\n";
  }
  ASSERT_EQ(oracle::run(std::string(bin) + "/testsupport/symtab/mksymt m.txt m.T 2>&1"), "");
  reset_assembler();
  reorderflag = false;
  ASSERT_NE(st_readbinary("m.T", 'a'), -2);
  st_asinit("", 0);
  ASSERT_TRUE(prepare_gp_table());
  std::snprintf(outname, sizeof outname, "m.o");
  init_inst_heap();
  currentfile = 1;
  const int32_t main_sym = enterstp(2), counter = enterstp(3), printf_sym = enterstp(4);
  EXPECT_STREQ(sym(main_sym).name, "main");
  sym(main_sym).kind = 'U';  // .globl main
  sym(main_sym).external = true;
  fill_pseudo(1, 2, 1, 0, nullptr, nullptr);   // .ent main
  fill_pseudo(24, 2, 0, 0, nullptr, nullptr);  // main:
  currentline = 2;
  emitjump(mjal, printf_sym, 0);
  setrld(printf_sym, kJmpRld, bbindex);
  user_nop();
  currentline = 3;
  emitreg2(mjr, 31, 64);
  user_nop();
  traverse_bb();
  sym(counter).kind = 'U';
  sym(counter).external = true;
  defineasym(3, 2);
  definealabel(2, 4);
  byte_at_a_time(2, 0, 0, 4);
  seg_ic[2] = 4;
  wrcoffobj();
  ASSERT_EQ(severity, kNoSeverity);
  const std::string t = oracle::run("mips-linux-gnu-objdump -b ecoff-bigmips -t -r m.o 2>&1");
  EXPECT_NE(t.find("e 00000000 st 6 sc 1 indx"), std::string::npos) << t;   // main: proc, text
  EXPECT_NE(t.find("e 00000010 st 1 sc 2 indx fffff     counter"), std::string::npos) << t;
  EXPECT_NE(t.find("sc 6 indx"), std::string::npos) << t;                   // printf: undefined
  EXPECT_NE(t.find("00000000 JMPADDR           printf"), std::string::npos) << t;
  // The procedure got its address and lines.
  CFDR *f = st_pcfd_ifd(0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->pd.size(), 1u);
  EXPECT_EQ(f->pd[0].adr, 0u);
  EXPECT_EQ(f->pd[0].lnLow, 1);
  EXPECT_EQ(f->pd[0].lnHigh, 3);
  EXPECT_EQ(f->line.size(), 4u);

  // The object read back through libobj's navigation: one file, one
  // procedure with its lines, the local symbols mksymt wrote and the three
  // externals in the order of the description.
  obj o{};
  ASSERT_NE(obj_open(&o, "m.o"), nullptr);
  EXPECT_STREQ(file_name(&o, 0), "m.c");
  EXPECT_EQ(file_name(&o, 1), nullptr);
  EXPECT_EQ(procedure_address(&o, 0), 0);
  EXPECT_EQ(procedure_address(&o, 1), -1);
  const long ps = procedure_symbol(&o, 0);
  EXPECT_STREQ(symbol_name(&o, ps), "main");
  EXPECT_EQ(symbol_type(&o, ps), 6);
  EXPECT_EQ(symbol_class(&o, ps), 1);
  EXPECT_EQ(symbol_value(&o, ps), 0);
  EXPECT_EQ(address_to_procedure(&o, 12), 0);
  EXPECT_EQ(address_to_file(&o, 12), 0);
  EXPECT_EQ(procedure_lnLow(&o, 0), 1);   // the .ent line
  EXPECT_EQ(procedure_lnHigh(&o, 0), 3);
  EXPECT_EQ(procedure_iline(&o, 0), 0);
  // One line per instruction word: jal and its nop on line 2, jr and its
  // nop on line 3, the packed stream counted from lnLow.
  EXPECT_EQ(file_cline(&o, 0), 4);
  FDR fd{};
  ASSERT_NE(file_pfd(&o, 0), nullptr);
  fd.read(file_pfd(&o, 0), obj_codec(&o));
  const long off = procedure_cbLineOffset(&o, 0);
  ASSERT_GE(off, 0);
  HDRR h{};
  h.read(o.o_phdrr, obj_codec(&o));
  const long end = long(fd.cbLineOffset) + fd.cbLine;  // the file's stream ends here
  ASSERT_TRUE(off >= fd.cbLineOffset && off < end && end <= h.cbLine);
  symrec::LineReader lines(o.o_pline + off, size_t(end - off), 1);
  std::vector<int32_t> got;
  for (int32_t ln; got.size() < 8 && lines.next(ln);) got.push_back(ln);
  EXPECT_EQ(got, (std::vector<int32_t>{2, 2, 3, 3}));
  // Local symbols: the file, main, main's end, the file's end.
  const long first = file_symbol(&o, 0);
  EXPECT_EQ(file_symbol_count(&o, 0), 4);
  EXPECT_EQ(ps, first + 1);
  EXPECT_EQ(symbol_type(&o, first), 11);
  EXPECT_EQ(symbol_type(&o, first + 2), 8);
  EXPECT_EQ(symbol_type(&o, first + 3), 8);
  // Externals: main (its search finds the procedure), counter at 16 in
  // .data after the 16 bytes of text, printf undefined.
  const long e = o.o_extern_base;
  EXPECT_STREQ(symbol_name(&o, e), "main");
  EXPECT_STREQ(symbol_name(&o, e + 1), "counter");
  EXPECT_STREQ(symbol_name(&o, e + 2), "printf");
  EXPECT_EQ(symbol_name(&o, e + 3), nullptr);
  EXPECT_EQ(search_externals(&o, "main", 1), ps);
  EXPECT_EQ(search_externals(&o, "counter", 1), e + 1);
  EXPECT_EQ(symbol_type(&o, e + 1), 1);
  EXPECT_EQ(symbol_class(&o, e + 1), 2);
  EXPECT_EQ(symbol_value(&o, e + 1), 16);
  EXPECT_EQ(symbol_class(&o, e + 2), 6);
  EXPECT_EQ(search_externals(&o, "printf", 1), -1);  // undefined: not a definition
  obj_close(&o);
}

}  // namespace

namespace {

// ecoffel converts auxiliary entries by their kind: the little-endian copy
// of an -EL object whose symbols carry types reads under objdump with the
// types built by hand.
TEST(ObjectWriter, EcoffelConvertsAuxiliaryEntries) {
  const char *bin = std::getenv("MIPS_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  {
    std::ofstream d("aux.txt");
    d << "file 1 \"aux.c\"\nproc 2 main line=1\nendproc\n"
         "symbol 3 arr type=Static class=Data index=2\n"
         "symbol 4 sp type=Static class=Data index=9\n"
         "symbol 5 bits type=Static class=Data index=11\nendfile\n";
  }
  ASSERT_EQ(oracle::run(std::string(bin) + "/testsupport/symtab/mksymt aux.txt aux.T 2>&1"), "");
  reset_assembler();
  ASSERT_NE(st_readbinary("aux.T", 'a'), -2);
  st_asinit("", 0);
  bigendian = false;  // an -EL object: ecoffel's input
  sexchange = true;
  set_target_order();
  ASSERT_TRUE(prepare_gp_table());
  std::snprintf(outname, sizeof outname, "aux.o");
  init_inst_heap();
  CFDR *f = st_pcfd_ifd(0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->aux.size(), 2u);  // main's end+1 and its return type
  auto ti = [](uint32_t bt, uint32_t tq0, uint32_t tq1, bool bits) {
    TIR t{};
    t.bt = bt, t.tq0 = tq0, t.tq1 = tq1, t.fBitfield = bits;
    AUXU a{};
    a.set_ti(t);
    return a;
  };
  auto rx = [](uint32_t rfd, uint32_t index) {
    RNDXR r{};
    r.rfd = rfd, r.index = index;
    AUXU a{};
    a.set_rndx(r);
    return a;
  };
  auto word = [](int32_t v) {
    AUXU a{};
    a.set_value(v);
    return a;
  };
  // arr: int [0..9] of 32-bit elements, its index type (through the file
  // escape) an int at 8; sp: a pointer to the struct named by local symbol
  // 1; bits: a 5-bit unsigned int.
  for (const AUXU &a : {ti(6, 3, 0, false), rx(0xfff, 8), word(0), word(0), word(9), word(32),
                        ti(6, 0, 0, false), ti(12, 1, 0, false), rx(0, 1), ti(7, 0, 0, true),
                        word(5)})
    f->aux.push_back(a);
  f->fd.caux = int32_t(f->aux.size());
  wrcoffobj();
  ASSERT_EQ(severity, kNoSeverity);
  ASSERT_EQ(oracle::run(std::string(bin) + "/testsupport/ecoffel/ecoffel aux.o auxel.o 2>&1"), "");
  // The types as built above, read in the little-endian copy.
  const std::string t = oracle::run("mips-linux-gnu-objdump -b ecoff-littlemips -t auxel.o 2>&1");
  EXPECT_NE(t.find("arr\n      Type: array [10 {32 bits}] of int\n"), std::string::npos) << t;
  // objdump numbers local symbols after the file's one external: local 1
  // (main) shows as 2.
  EXPECT_NE(t.find("sp\n      Type: ptr to struct main { ifd = 0, index = 2 }\n"), std::string::npos) << t;
  EXPECT_NE(t.find("bits\n      Type: unsigned int : 5\n"), std::string::npos) << t;
  // main's first entry: its end symbol (local 2) plus one, shown as 4.
  EXPECT_NE(t.find("main\n      End+1 symbol: 4 "), std::string::npos) << t;
}

}  // namespace
