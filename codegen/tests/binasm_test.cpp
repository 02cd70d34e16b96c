// The binasm record layout and its name tables, checked against byte images
// and names worked out by hand from the record format.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "binasm.h"

namespace {

// Holds the binasm record layout and its name tables to literal values, so a field or a name that
// moves fails even when writers and readers still agree with each other. Tests of reading start
// from from_bytes, which copies sixteen bytes in as they stand; tests of writing clear a record,
// call setters and look at the raw bytes. Words are written most significant byte first in the
// images, so 00 00 01 2C must read as 300. The table tests look names up by number and pin
// enumerators to literals, which makes an inserted or dropped entry show as a shift.
binasm_rec from_bytes(const std::array<unsigned char, 16> &b) {
  binasm_rec r;
  std::memcpy(r.bytes, b.data(), 16);
  return r;
}

TEST(BinasmRecord, DecodesCodeRecordFields) {
  // lw $2, x+8($sp), tag 12 with x = symbol 300:
  //   symno 0x12C; kind 23; opcode 42 in halfword bits 1-9 = 0x0054;
  //   reg1 2 << 25 | reg2 29 << 18 | form 0 << 14 | tag 12 = 0x0474000C.
  binasm_rec r = from_bytes({0x00, 0x00, 0x01, 0x2C, 0x00, 0x17, 0x00, 0x54,
                             0x04, 0x74, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x08});
  EXPECT_EQ(r.symno(), 300);
  EXPECT_EQ(r.itype(), icode);
  EXPECT_EQ(r.opcode(), zlw);
  EXPECT_EQ(r.reg1(), 2u);
  EXPECT_EQ(r.reg2(), 29u);
  EXPECT_EQ(r.form(), frob);
  EXPECT_EQ(r.mem_tag(), 12u);
  // The offset sits in a word of its own, bytes 12-15, apart from the symbol number in bytes 0-3.
  EXPECT_EQ(r.immediate(), 8);
}

// Both words are signed: 0xFFFFFFFB must come back as -5, not as a large unsigned number. value2
// reads the same last word as immediate, so one image serves both checks.
TEST(BinasmRecord, NegativeSymnoAndImmediate) {
  binasm_rec r = from_bytes({0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFC});
  EXPECT_EQ(r.symno(), -5);
  EXPECT_EQ(r.immediate(), -4);
  EXPECT_EQ(r.value2(), -4);
}

TEST(BinasmRecord, UnusedBitsAroundFieldsAreIgnoredAndKept) {
  // Every unused bit set: byte 4, byte 5 bits 6-7, halfword 6 bits 0 and
  // 10-15.  The kind and opcode read through them.
  binasm_rec r = from_bytes({0, 0, 0, 0, 0xFF, 0xC0 | 23, 0xFC, 0x55,
                             0, 0, 0, 0, 0, 0, 0, 0});
  // 0xC0 | 23 is 0xD7; keeping the low six bits gives 23 again.
  EXPECT_EQ(r.itype(), 23u);
  EXPECT_EQ(r.opcode(), 42u);  // (0xFC55 >> 1) & 0x1FF
  // Writing a field leaves the neighbouring bits alone.
  r.set_opcode(zsw);
  // The opcode's low seven bits lie in byte 7 and its top two in byte 6. 87 fits in seven bits, so
  // byte 6 keeps its value, while byte 7 becomes 0xAE with the unused bit 0 still set, 0xAF.
  EXPECT_EQ(r.bytes[6], 0xFC);
  EXPECT_EQ(r.bytes[7], uint8_t((zsw << 1) | 1));
  r.set_itype(iword);
  EXPECT_EQ(r.bytes[5], 0xC0 | 22);
  EXPECT_EQ(r.bytes[4], 0xFF);
}

TEST(BinasmRecord, RegisterWordFieldsDoNotSpill) {
  binasm_rec r;
  r.clear();
  r.set_reg2(0x7F);
  // reg2 is bits 18-24. It is written alone into a cleared record, so a stray bit in reg1 above it
  // or in the form below it would show.
  EXPECT_EQ(plat::ub32(r.bytes + 8), 0x7Fu << 18);
  r.set_reg1(0xFF);  // cut to 7 bits
  r.set_form(0x1F);  // cut to 4 bits
  r.set_reg3(0x7F);
  // reg1, reg2, form and reg3 together cover bits 7-31 without a gap, so full fields leave just
  // the low seven bits zero.
  EXPECT_EQ(plat::ub32(r.bytes + 8), 0xFFFFFF80u);
  EXPECT_EQ(r.reg1(), 0x7Fu);
  EXPECT_EQ(r.form(), 0xFu);
  // Clearing reg3 first proves that the 0x7F read below comes from the tag: 16383 >> 7 is 127.
  r.set_reg3(0);
  r.set_mem_tag(16383);  // the largest tag fills bits 0-13
  EXPECT_EQ(plat::ub32(r.bytes + 8) & 0x3FFF, 0x3FFFu);
  EXPECT_EQ(r.form(), 0xFu);
  EXPECT_EQ(r.reg3(), 0x7Fu);  // bits 7-13 overlap the tag
}

TEST(BinasmRecord, HalfwordSixOverlays) {
  binasm_rec r;
  r.clear();
  r.set_alias_reg1(4);
  r.set_alias_reg2(5);
  EXPECT_EQ(r.bytes[6], 0x08);  // 4 << 9 | 5 << 2 = 0x0814
  EXPECT_EQ(r.bytes[7], 0x14);
  // The option type lives in the same halfword as the alias registers, so their bits must go
  // before whole bytes are compared.
  r.clear();
  r.set_option_type(option_O);
  EXPECT_EQ(r.bytes[6], 0x40);
  EXPECT_EQ(r.bytes[7], 0x00);
  // Written over the earlier option on purpose: the setter must replace the field, since merely
  // or-ing 2 onto 1 would give 0xC0.
  r.set_option_type(option_other);
  EXPECT_EQ(r.bytes[6], 0x80);
}

TEST(BinasmRecord, TextContinuation) {
  // The count is the length divided by 16, rounded up: 16 characters still fit one record, 17 need
  // a second, and an empty text needs none.
  EXPECT_EQ(binasm_text_records(0), 0u);
  EXPECT_EQ(binasm_text_records(1), 1u);
  EXPECT_EQ(binasm_text_records(16), 1u);
  EXPECT_EQ(binasm_text_records(17), 2u);
  EXPECT_EQ(binasm_text_records(32), 2u);
  binasm_rec r;
  binasm_put_text(r, "abc");
  // A short text is filled up with blanks, not zeros. The string is built with an explicit length
  // because a full record has no terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.bytes), 16), "abc             ");
  binasm_put_text(r, "0123456789abcdef");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.bytes), 16), "0123456789abcdef");
}

TEST(BinasmTables, OpcodeNames) {
  // The first and last name of every row of ten, and the odd ones.
  struct Row { unsigned n; const char *name; };
  // The index is kept beside each name, so the rows need not be in order and the odd ones can
  // follow at the end.
  static const Row rows[] = {
      {0, "abs"}, {9, "bc2f"}, {10, "bc2t"}, {19, "bgtz"}, {20, "ble"}, {29, "c1"},
      {30, "c2"}, {39, "lh"}, {40, "lhu"}, {49, "move"}, {50, "z50"}, {59, "mult"},
      {60, "multu"}, {69, "ror"}, {70, "sb"}, {79, "sll"}, {80, "slt"}, {89, "xor"},
      {90, "not"}, {99, "mfc3"}, {100, "mtc0"}, {109, "sd"}, {110, "z110"}, {119, "l.d"},
      {120, "l.e"}, {129, "sub.e"}, {130, "mul.s"}, {139, "mov.s"}, {140, "mov.d"},
      {149, "cvt.d.e"}, {150, "cvt.d.w"}, {159, "c.f.e"}, {160, "c.un.s"}, {169, "c.olt.s"},
      {170, "c.olt.d"}, {179, "c.ule.d"}, {180, "c.ule.e"}, {189, "c.seq.e"},
      {190, "c.ngl.s"}, {199, "c.le.s"}, {200, "c.le.d"}, {209, "usw"}, {210, "ush"},
      {219, "negu"}, {220, "beqz"}, {229, "bltzal"}, {230, "mtc1.d"}, {239, "subou"},
      {240, "truncu.w.s"}, {249, "ctc0"}, {250, "ctc2"}, {259, "teq"}, {260, "tne"},
      {269, "floor.w.s"}, {270, "floor.w.d"}, {279, "blel"}, {280, "bleul"}, {289, "bgel"},
      {290, "bgeul"}, {299, "bc3fl"}, {300, "bc3tl"}, {309, "daddiu"}, {310, "dadd"},
      {319, "dsrav"}, {320, "dmult"}, {329, "dmfc0"}, {330, "dmtc2"}, {339, "trunc.l.d"},
      {340, "zround.l.d"}, {349, "cvt.l.e"}, {350, "cvt.l.w"}, {359, "dabs"}, {360, "dneg"},
      {369, "daddou"}, {370, "dsubou"}, {371, "bad"}, {372, "bad"},
      {43, "z43"}, {114, "z114"}, {218, "z218"}, {252, "li.s"}, {253, "li.d"},
      {282, "zbgtl"}, {336, "zround.l.s"}, {356, "cia"}, {62, "nop"}};
  for (const Row &row : rows) EXPECT_EQ(opcode_tab[row.n], row.name) << row.n;
  // Ten characters is the longest a name may be; truncu.w.s and zround.l.d use all of them.
  for (std::string_view name : opcode_tab) EXPECT_LE(name.size(), 10u) << name;
  EXPECT_EQ(std::size(opcode_tab), 373u);
}

// Each enumerator is an index into opcode_tab, so these numbers and the names tested above must
// move together: zlw is 42, znop is 62 where the table says nop.
TEST(BinasmTables, OpcodeEnumerators) {
  EXPECT_EQ(zaddu, 2u);
  EXPECT_EQ(zbeq, 13u);
  EXPECT_EQ(zj, 34u);
  EXPECT_EQ(zjal, 35u);
  EXPECT_EQ(zlw, 42u);
  EXPECT_EQ(zmul, 56u);
  EXPECT_EQ(znop, 62u);
  EXPECT_EQ(zsw, 87u);
  EXPECT_EQ(zlui, 205u);
  EXPECT_EQ(zaddi, 211u);
  EXPECT_EQ(zaddiu, 212u);
  EXPECT_EQ(zli_s, 252u);
  EXPECT_EQ(zli_d, 253u);
  EXPECT_EQ(ztgeu, 258u);
  EXPECT_EQ(zbgtl, 282u);
  EXPECT_EQ(zcia, 356u);
  EXPECT_EQ(zdsubou, 370u);
  // The first of the two entries named bad, 371 and 372.
  EXPECT_EQ(zbad, 371u);
}

TEST(BinasmTables, KindNames) {
  // The position in this list is the kind. The name .comm stands at 8, 50, 51, 52 and 59, so a
  // kind cannot be found from its name alone.
  static const char *const names[62] = {
      "label", "sym", ".globl", ".abort", ".align", ".ascii", ".asciiz", ".byte", ".comm",
      ".lcomm", ".data", ".double", ".file", ".float", ".half", ".line", ".dead", ".nop",
      ".weakext", ".loopno", ".space", ".text", ".word", "code", ".end", ".sdata", ".rdata",
      ".ent", ".loc", ".bgnb", ".endb", ".asm0", ".set", ".org", ".rep", ".endrep", ".lab",
      ".vreg", ".mask", ".fmask", ".err", ".globabs", ".verstamp", ".frame", ".extended",
      ".extern", ".aent", ".option", ".noalias", ".alias", ".comm", ".comm", ".comm",
      ".livereg", ".gjaldef", ".gjallive", ".gjrlive", ".shift_addr", ".restext", ".comm",
      ".prologue", ".edata"};
  for (unsigned k = 0; k < 62; ++k) EXPECT_EQ(itype_tab[k], names[k]) << k;
  EXPECT_EQ(icode, 23u);
  EXPECT_EQ(iset, 32u);
  EXPECT_EQ(iverstamp, 42u);
  EXPECT_EQ(ilivereg, 53u);
  EXPECT_EQ(iedata, 61u);
}

TEST(BinasmTables, FormsSetCodesAndRegisters) {
  EXPECT_EQ(frob, 0u);
  EXPECT_EQ(frrl, 8u);
  EXPECT_EQ(fi, 13u);
  EXPECT_EQ(iopt_tab[set_at], "at");
  EXPECT_EQ(iopt_tab[6], "noat");
  EXPECT_EQ(iopt_tab[11], "volatile");
  EXPECT_EQ(iopt_tab[12], "novolatile");
  EXPECT_EQ(iopt_tab[0], "undefined");
  EXPECT_EQ(ioption_type_tab[1], "O");
  EXPECT_EQ(ioption_type_tab[2], "other");
  EXPECT_EQ(reg_name_tab[0], "$0");
  EXPECT_EQ(reg_name_tab[27], "$27");
  EXPECT_EQ(reg_name_tab[28], "$gp");
  EXPECT_EQ(reg_name_tab[29], "$sp");
  EXPECT_EQ(reg_name_tab[31], "$31");
  EXPECT_EQ(reg_name_tab[32], "$f0");
  EXPECT_EQ(reg_name_tab[63], "$f31");
  // xnoreg has a printable name too, the same as register 0, so the text does not tell the two
  // apart.
  EXPECT_EQ(reg_name_tab[xnoreg], "$0");
}

}  // namespace
