// The instruction buffer and the record builders.  Byte images are worked
// out by hand from the record layout: symno at 0, kind in byte 5, opcode in
// bits 1-9 of halfword 6, then the register word (reg1 bits 25-31, reg2
// 18-24, form 14-17, reg3 7-13 / tag 0-13) and the immediate, big-endian.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "emit.h"
#include "report.h"

namespace {

using Image = std::array<unsigned char, 16>;

// Copies the 16 raw bytes into an array, which gtest can compare by value and print byte by byte
// on a mismatch.
Image image(const binasm_rec &r) {
  Image b;
  std::memcpy(b.data(), r.bytes, 16);
  return b;
}

// The length is given explicitly because a text record fills its 16 bytes and carries no
// terminator; padding blanks stay in the result.
std::string text_of(const binasm_rec &r) {
  return std::string(reinterpret_cast<const char *>(r.bytes), 16);
}

// The records in the order the file writer puts them out: the prefix from
// the top slot down, then the body.
std::vector<binasm_rec> file_order() {
  std::vector<binasm_rec> out;
  // Slots are numbered from 1 to ibuffer_size. d_ptr and i_ptr each name the next free slot of
  // their area, so d_ptr itself is left out here and i_ptr below.
  for (int32_t i = ibuffer_size; i > d_ptr; --i) out.push_back(ibuffer_slot(i));
  for (int32_t i = 1; i < i_ptr; ++i) out.push_back(ibuffer_slot(i));
  return out;
}

class EmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_errors();
    init_ibuffer();
  }
  // Fills every slot with a pattern so that builders are seen to clear
  // what they do not set.
  void dirty_buffer() {
    // Relies on a record being 16 bytes. The cast to void * marks the raw overwrite of class
    // objects as intended.
    std::memset(static_cast<void *>(ibuffer), 0xA5, std::size_t(ibuffer_size) * 16);
  }
  const binasm_rec &body(int32_t i) { return ibuffer_slot(i); }
  // Counts from the top slot down: prefix(0) is the first prefix record made, prefix(1) the
  // second.
  const binasm_rec &prefix(int32_t k) { return ibuffer_slot(ibuffer_size - k); }
};

TEST_F(EmitTest, LoadByteImages) {
  dirty_buffer();
  // Register word: 2 << 25 = 0x04000000 and 29 << 18 = 0x00740000 give 0x04740000; form and tag
  // add nothing.
  emit_rob(zlw, 2, 8, 29);                // lw $2, 8($sp)
  // Same word with tag 12 in its low bits; symbol 300 = 0x12C goes into symno.
  emit_rab(zlw, 2, 8, 300, 29, 12);       // lw $2, x+8($sp), 12
  // A local label is stored as a negative symno, so $5 becomes -5 = 0xFFFFFFFB, while the offset
  // -4 goes into the immediate.
  emit_rllb(zlw, 4, -4, 5, 30);           // lw $4, $5-4($30)
  EXPECT_EQ(image(body(1)), (Image{0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x54,
                                   0x04, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08}));
  EXPECT_EQ(image(body(2)), (Image{0x00, 0x00, 0x01, 0x2C, 0x00, 0x17, 0x00, 0x54,
                                   0x04, 0x74, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x08}));
  // reg1 4 << 25 = 0x08000000, reg2 30 << 18 = 0x00780000.
  EXPECT_EQ(image(body(3)), (Image{0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x17, 0x00, 0x54,
                                   0x08, 0x78, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFC}));
  // Three body records move i_ptr from 1 to 4, and the prefix end must not have moved.
  EXPECT_EQ(i_ptr, 4);
  EXPECT_EQ(d_ptr, ibuffer_size);
}

TEST_F(EmitTest, VersionStampByteImage) {
  dirty_buffer();
  emit_vers();
  // The stamp is a prefix record, so it takes the top slot and moves d_ptr down by one.
  EXPECT_EQ(d_ptr, ibuffer_size - 1);
  EXPECT_EQ(image(prefix(0)), (Image{0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(EmitTest, TextRecordWithContinuations) {
  dirty_buffer();
  // li.d $f12, "2.718281828459045235": 20 characters take two more records.
  // opcode 253 << 1 = 0x01FA; reg1 44 << 25 = 0x58000000, reg2 64 << 18 =
  // 0x01000000, form fri 2 << 14 = 0x8000; immediate 20.
  emit_rfi(zli_d, binasm_fpreg(12), "2.718281828459045235");
  // One instruction record and two text records: i_ptr goes from 1 to 4. The last text record
  // holds 4 characters and 12 blanks.
  ASSERT_EQ(i_ptr, 4);
  EXPECT_EQ(image(body(1)), (Image{0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x01, 0xFA,
                                   0x59, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x14}));
  EXPECT_EQ(text_of(body(2)), "2.71828182845904");
  EXPECT_EQ(text_of(body(3)), "5235            ");

  // Exactly 16 characters: one continuation, no padding; 17: two; 0: none.
  emit_rfi(zcia, xnoreg, "0123456789abcdef");
  EXPECT_EQ(i_ptr, 6);
  EXPECT_EQ(body(4).immediate(), 16);
  EXPECT_EQ(body(4).opcode(), zcia);
  EXPECT_EQ(body(4).reg1(), xnoreg);
  EXPECT_EQ(text_of(body(5)), "0123456789abcdef");
  emit_rfi(zli_s, binasm_fpreg(0), "0123456789abcdefg");
  // 17 characters need the instruction and two text records, taking i_ptr from 6 to 9; the second
  // holds the one character left over.
  EXPECT_EQ(i_ptr, 9);
  EXPECT_EQ(text_of(body(8)), "g               ");
  emit_rfi(zcia, xnoreg, "");
  EXPECT_EQ(i_ptr, 10);
  EXPECT_EQ(body(9).immediate(), 0);
}

TEST_F(EmitTest, AppendedTextGoesToEitherArea) {
  binasm_rec r;
  r.clear();
  r.set_itype(iascii);
  // The text has 18 characters, so it splits into 16 and 2 and takes two records after this one.
  r.set_value1(18);
  append_d(r);
  append_text_d("hello, binasm text");
  append_i(r);
  append_text_i("hello, binasm text");
  std::vector<binasm_rec> out = file_order();
  // Three records per area: 0 to 2 come from the prefix, 3 to 5 from the body. The prefix is
  // filled downwards, yet its text still follows its header when read from the top.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].itype(), iascii);
  EXPECT_EQ(text_of(out[1]), "hello, binasm te");
  EXPECT_EQ(text_of(out[2]), "xt              ");
  EXPECT_EQ(image(out[3]), image(out[0]));
  EXPECT_EQ(text_of(out[5]), "xt              ");
}

TEST_F(EmitTest, OtherCodeBuilderImages) {
  dirty_buffer();
  emit_a(zjal, 300, 0);       // jal sym 300: reg word 64<<25 | 64<<18 | 6<<14
  emit_rrr(zaddu, 2, 4, 5);   // addu $2, $4, $5: 0x04000000 | 0x00100000 | 3<<14 | 5<<7
  // Register $0 is stored as 0, unlike a register that is absent, which is stored as 64. The label
  // goes into symno as -32 = 0xFFFFFFE0.
  emit_rrll(zbne, 2, 0, 32);  // bne $2, $0, $32: form frrl 8<<14 = 0x20000
  emit_rri(zaddiu, 29, 29, -32);
  EXPECT_EQ(image(body(1)), (Image{0x00, 0x00, 0x01, 0x2C, 0x00, 0x17, 0x00, 0x46,
                                   0x81, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(image(body(2)), (Image{0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x04,
                                   0x04, 0x10, 0xC2, 0x80, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(image(body(3)), (Image{0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x17, 0x00, 0x34,
                                   0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // addiu 212 << 1 = 0x01A8; 29 << 25 | 29 << 18 | 4 << 14 = 0x3A750000.
  EXPECT_EQ(image(body(4)), (Image{0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x01, 0xA8,
                                   0x3A, 0x75, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xE0}));
}

// Every instruction builder against its row: form, registers, symbol,
// immediate; the fields a row leaves out read as 0.
TEST_F(EmitTest, InstructionBuilderRows) {
  dirty_buffer();
  // One builder call and the fields it must leave. The lambdas capture nothing, so they convert to
  // plain function pointers; reg3_or_tag is read as a tag for form frob and as reg3 otherwise.
  struct Row {
    const char *name;
    void (*emit)();
    bool prefix;
    unsigned form, reg1, reg2, reg3_or_tag;
    int32_t symno, imm;
  };
  // An absent reg1 or reg2 is expected as 64, an absent reg3 as 0. Builders ending in ll or llb
  // negate the label: emit_rrl keeps 55 where emit_rrll stores -55. The tag 16383 fills all 14
  // bits of its field.
  static const Row rows[] = {
      {"emit_rob", [] { emit_rob(zsw, 3, -8, 29); }, false, frob, 3, 29, 0, 0, -8},
      {"demit_rob", [] { demit_rob(zsw, 31, 20, 29); }, true, frob, 31, 29, 0, 0, 20},
      {"emit_rab", [] { emit_rab(zlb, 5, 2, 77, 28, 16383); }, false, frob, 5, 28, 16383, 77, 2},
      {"emit_rllb", [] { emit_rllb(zla, 6, 4, 40, 64); }, false, frob, 6, 64, 0, -40, 4},
      {"emit_ra", [] { emit_ra(zla, 7, 12, 16); }, false, fra, 7, 64, 0, 12, 16},
      {"demit_ra", [] { demit_ra(zla, 28, 1, 0); }, true, fra, 28, 64, 0, 1, 0},
      {"emit_ri", [] { emit_ri(zli, 8, 123456); }, false, fri, 8, 64, 0, 0, 123456},
      {"demit_ri", [] { demit_ri(zli, 1, -1); }, true, fri, 1, 64, 0, 0, -1},
      {"emit_rrr", [] { emit_rrr(zsltu, 64, 2, 3); }, false, frrr, 64, 2, 3, 0, 0},
      {"demit_rrr", [] { demit_rrr(zaddu, 28, 28, 25); }, true, frrr, 28, 28, 25, 0, 0},
      {"emit_rri", [] { emit_rri(zsll, 9, 10, 31); }, false, frri, 9, 10, 0, 0, 31},
      {"demit_rri", [] { demit_rri(zaddiu, 29, 29, -24); }, true, frri, 29, 29, 0, 0, -24},
      {"emit_rr", [] { emit_rr(zmove, 11, 12); }, false, frr, 11, 12, 0, 0, 0},
      {"demit_rr", [] { demit_rr(zmove, 30, 29); }, true, frr, 30, 29, 0, 0, 0},
      {"emit_a", [] { emit_a(zj, 9, 4); }, false, fa, 64, 64, 0, 9, 4},
      {"demit_a", [] { demit_a(zjal, 10, 0); }, true, fa, 64, 64, 0, 10, 0},
      {"emit_r", [] { emit_r(zj, 31); }, false, fr, 31, 64, 0, 0, 0},
      {"emit_i", [] { emit_i(zbreak, 7); }, false, fi, 64, 64, 0, 0, 7},
      {"demit_i", [] { demit_i(zbreak, 0); }, true, fi, 64, 64, 0, 0, 0},
      {"emit_rrl", [] { emit_rrl(zbeq, 2, 3, 55); }, false, frrl, 2, 3, 0, 55, 0},
      {"emit_rrll", [] { emit_rrll(zbeq, 2, 3, 55); }, false, frrl, 2, 3, 0, -55, 0},
      {"demit_rrll", [] { demit_rrll(zbgeu, 4, 5, 33); }, true, frrl, 4, 5, 0, -33, 0},
      {"emit_rl", [] { emit_rl(zbeqz, 4, 66); }, false, frl, 4, 64, 0, 66, 0},
      {"emit_rll", [] { emit_rll(zbnez, 4, 66); }, false, frl, 4, 64, 0, -66, 0},
      {"emit_l", [] { emit_l(zb, 70); }, false, fl, 64, 64, 0, 70, 0},
      {"emit_ll", [] { emit_ll(zb, 70); }, false, fl, 64, 64, 0, -70, 0},
      {"emit_ril", [] { emit_ril(zbge, 2, 10, 71); }, false, fril, 2, 64, 0, 71, 10},
      {"emit_rill", [] { emit_rill(zblt, 2, -10, 71); }, false, fril, 2, 64, 0, -71, -10},
  };
  for (const Row &row : rows) {
    // Both positions start over, so the record of each row lands in body(1) or prefix(0).
    clear_ibuffer();
    row.emit();
    const binasm_rec &r = row.prefix ? prefix(0) : body(1);
    // The builder must add exactly one record, and to the area the row names.
    EXPECT_EQ(row.prefix ? ibuffer_size - d_ptr : i_ptr - 1, 1) << row.name;
    EXPECT_EQ(r.bytes[4], 0) << row.name;
    EXPECT_EQ(r.itype(), icode) << row.name;
    // The opcode covers bits 1-9 of the halfword, so the top six bits of byte 6 and the lowest bit
    // of byte 7 have to be clear.
    EXPECT_EQ(r.bytes[6] & 0xFC, 0) << row.name;
    EXPECT_EQ(r.bytes[7] & 0x01, 0) << row.name;
    EXPECT_EQ(r.form(), row.form) << row.name;
    EXPECT_EQ(r.reg1(), row.reg1) << row.name;
    EXPECT_EQ(r.reg2(), row.reg2) << row.name;
    // Outside frob, reg3 sits in bits 7-13. Comparing the whole 14-bit field with reg3 << 7 also
    // proves bits 0-6 clear: register 25 must read as 25 << 7 = 0xC80.
    if (row.form == frob)
      EXPECT_EQ(r.mem_tag(), row.reg3_or_tag) << row.name;
    else
      EXPECT_EQ(plat::ub32(r.bytes + 8) & 0x3FFF, row.reg3_or_tag << 7) << row.name;
    EXPECT_EQ(r.symno(), row.symno) << row.name;
    EXPECT_EQ(r.immediate(), row.imm) << row.name;
  }
}

TEST_F(EmitTest, DirectiveImages) {
  dirty_buffer();
  emit_dir0(iset, set_noat);     // .set noat: symno 0, value1 6
  // emit_dir0 places its argument by kind: the .set option above goes into value1, while the
  // symbol here goes into symno.
  emit_dir0(iglobal, 17);        // .globl with symno 17
  // 4 << 9 = 0x800 and 5 << 2 = 0x14 make halfword 6 equal to 0x0814.
  emit_alias(ialias, 4, 5);      // registers in halfword 6: 4 << 9 | 5 << 2
  // 16 << 25 = 0x20000000 goes into value1, the offset -8 into value2 and symbol 7 into symno.
  emit_vreg(16, -8, 7);          // register in bits 25-31 of value1
  emit_regmask(ilivereg, 0x20000000, 0xC0000000);
  // The label becomes symno -7, the addend 4 goes into value1 and the repeat count 1 into value2.
  emit_dir_ll(7, 4);             // .word $7+4, once
  define_label(9);
  emit_loopno(3, 1);
  EXPECT_EQ(image(body(1)), (Image{0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0}));
  EXPECT_EQ(image(body(2)), (Image{0, 0, 0, 17, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(image(body(3)), (Image{0, 0, 0, 0, 0, 0x31, 0x08, 0x14, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(image(body(4)),
            (Image{0, 0, 0, 7, 0, 0x25, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF8}));
  EXPECT_EQ(image(body(5)),
            (Image{0, 0, 0, 0, 0, 0x35, 0, 0, 0x20, 0, 0, 0, 0xC0, 0, 0, 0}));
  EXPECT_EQ(image(body(6)),
            (Image{0xFF, 0xFF, 0xFF, 0xF9, 0, 0x16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1}));
  EXPECT_EQ(image(body(7)),
            (Image{0xFF, 0xFF, 0xFF, 0xF7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(image(body(8)), (Image{0, 0, 0, 0, 0, 0x13, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1}));
}

TEST_F(EmitTest, DirectiveRows) {
  struct Row {
    const char *name;
    void (*emit)();
    bool prefix;
    unsigned kind;
    int32_t symno, value1, value2;
  };
  // ddefine_label negates its number, 33 to -33, but define_exception_label keeps 99 as it is. A
  // second symbol lands in value2 for demit_edata and in value1 for demit_weakext.
  static const Row rows[] = {
      {"emit_dir0 .text", [] { emit_dir0(itext, 0); }, false, itext, 0, 0, 0},
      {"emit_dir0 .bgnb", [] { emit_dir0(ibgnb, 12); }, false, ibgnb, 12, 0, 0},
      {"demit_dir0", [] { demit_dir0(iextern, 44); }, true, iextern, 44, 0, 0},
      {"emit_dir1", [] { emit_dir1(iaent, 45, 3); }, false, iaent, 45, 3, 0},
      {"demit_dir1", [] { demit_dir1(ialign, 0, 3); }, true, ialign, 0, 3, 0},
      {"emit_dir2", [] { emit_dir2(iloc, 0, 2, 117); }, false, iloc, 0, 2, 117},
      {"demit_dir2", [] { demit_dir2(icomm, 8, 400, 1); }, true, icomm, 8, 400, 1},
      {"ddefine_label", [] { ddefine_label(33); }, true, ilabel, -33, 0, 0},
      {"define_exception_label", [] { define_exception_label(99); }, false, ilabel, 99, 0, 0},
      {"demit_regmask", [] { demit_regmask(ilivereg, 0x000000C0, 0); }, true, ilivereg, 0,
       0xC0, 0},
      {"demit_edata", [] { demit_edata(50, 1, 51); }, true, iedata, 50, 1, 51},
      {"demit_weakext", [] { demit_weakext(60, 61); }, true, iweakext, 60, 61, 0},
  };
  for (const Row &row : rows) {
    clear_ibuffer();
    // Dirties the slots again for each row, so a field the builder fails to clear cannot pass on a
    // zero left from before.
    dirty_buffer();
    row.emit();
    const binasm_rec &r = row.prefix ? prefix(0) : body(1);
    EXPECT_EQ(r.itype(), row.kind) << row.name;
    EXPECT_EQ(r.symno(), row.symno) << row.name;
    EXPECT_EQ(r.value1(), row.value1) << row.name;
    EXPECT_EQ(r.value2(), row.value2) << row.name;
    // The OR is 0 only if all three bytes are 0. emit_alias keeps registers in bytes 6 and 7 and
    // so would not fit this table.
    EXPECT_EQ(r.bytes[4] | r.bytes[6] | r.bytes[7], 0) << row.name;
  }
}

TEST_F(EmitTest, PrefixComesOutInEmissionOrder) {
  demit_dir0(itext, 0);
  emit_ri(zli, 2, 1);
  demit_dir1(ient, 5, 1);
  emit_r(zj, 31);
  demit_dir0(ilab, 5);
  // Prefix and body records were made in turn; the file has the three prefix records first, each
  // area in its own order.
  std::vector<binasm_rec> out = file_order();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].itype(), itext);
  EXPECT_EQ(out[1].itype(), ient);
  EXPECT_EQ(out[2].itype(), ilab);
  EXPECT_EQ(out[3].opcode(), zli);
  EXPECT_EQ(out[4].opcode(), zj);
}

// Fills the buffer so that the last free slot is taken by `last_in_body`'s
// side: growth must happen on that record and not before it.
void fill_to_the_brim(int32_t prefix_count, bool last_in_body) {
  // Prefix immediates count from 1000000 and body immediates from 0, so a record that ends up in
  // the wrong area or order shows by its value.
  for (int32_t k = 0; k < prefix_count; ++k) demit_ri(zli, 1, 1000000 + k);
  // Leaves one slot free. With 10 prefix records in a buffer of N, the body gets N - 11, and i_ptr
  // and d_ptr both come to N - 10, the same free slot.
  int32_t body_count = initial_ibuffer_size - prefix_count - 1;
  for (int32_t k = 0; k < body_count; ++k) emit_ri(zli, 2, k);
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(i_ptr, d_ptr);
  ASSERT_EQ(ibuffer_size, initial_ibuffer_size);
  if (last_in_body)
    emit_ri(zli, 2, body_count);
  else
    demit_ri(zli, 1, 1000000 + prefix_count);
}

TEST_F(EmitTest, GrowsWhenTheLastFreeSlotIsFilledFromTheBody) {
  fill_to_the_brim(10, true);
  EXPECT_EQ(ibuffer_size, 2 * initial_ibuffer_size);
  // The body holds N - 10 records, so its next free slot is N - 9. The prefix has moved to the top
  // of the doubled buffer, still 10 records long.
  EXPECT_EQ(i_ptr, initial_ibuffer_size - 10 + 1);
  EXPECT_EQ(d_ptr, ibuffer_size - 10);
  std::vector<binasm_rec> out = file_order();
  ASSERT_EQ(out.size(), std::size_t(initial_ibuffer_size));
  for (int32_t k = 0; k < 10; ++k) ASSERT_EQ(out[k].immediate(), 1000000 + k) << k;
  for (int32_t k = 0; k < initial_ibuffer_size - 10; ++k)
    ASSERT_EQ(out[10 + k].immediate(), k) << k;
  // Both areas go on growing into the new room.
  emit_ri(zli, 3, -1);
  demit_ri(zli, 3, -2);
  // Before the call d_ptr was ibuffer_size - 10, so that is the slot the new prefix record takes.
  EXPECT_EQ(ibuffer_slot(ibuffer_size - 10).immediate(), -2);
  EXPECT_EQ(ibuffer_slot(i_ptr - 1).immediate(), -1);
}

TEST_F(EmitTest, GrowsWhenTheLastFreeSlotIsFilledFromThePrefix) {
  fill_to_the_brim(3, false);
  EXPECT_EQ(ibuffer_size, 2 * initial_ibuffer_size);
  // Three prefix records from the fill and the one that set off the growth.
  EXPECT_EQ(d_ptr, ibuffer_size - 4);
  std::vector<binasm_rec> out = file_order();
  ASSERT_EQ(out.size(), std::size_t(initial_ibuffer_size));
  for (int32_t k = 0; k < 4; ++k) ASSERT_EQ(out[k].immediate(), 1000000 + k) << k;
  EXPECT_EQ(out[4].immediate(), 0);
  // The fill made N - 4 body records numbered from 0, so the last one carries N - 5.
  EXPECT_EQ(out.back().immediate(), initial_ibuffer_size - 5);
}

TEST_F(EmitTest, RestoreAfterGrowthReturnsToTheSavedPositions) {
  demit_dir0(itext, 0);
  demit_dir1(ient, 5, 1);
  emit_ri(zli, 2, 7);
  save_i_ptrs();
  int32_t saved_i = i_ptr;
  // Growth moves the prefix to a new top, so a slot number would go stale; the distance from the
  // end stays valid.
  int32_t saved_prefix = ibuffer_size - d_ptr;  // distance from the end
  // A first evaluation that overflows the buffer.
  for (int32_t k = 0; k < initial_ibuffer_size; ++k) emit_ri(zli, 2, k);
  demit_dir0(ilab, 5);
  // Shows that growth really took place between save and restore; without it the test would prove
  // nothing about moved records.
  ASSERT_EQ(ibuffer_size, 2 * initial_ibuffer_size);
  restore_i_ptrs();
  EXPECT_EQ(i_ptr, saved_i);
  EXPECT_EQ(ibuffer_size - d_ptr, saved_prefix);
  // The second evaluation starts from the records made before the save.
  demit_dir0(iend, 5);
  emit_r(zj, 31);
  std::vector<binasm_rec> out = file_order();
  // Two prefix records and one body record from before the save, plus one of each made after the
  // restore; ilab and the overflowing zli records are gone.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].itype(), itext);
  EXPECT_EQ(out[1].itype(), ient);
  EXPECT_EQ(out[2].itype(), iend);
  EXPECT_EQ(out[3].immediate(), 7);
  EXPECT_EQ(out[4].opcode(), zj);
}

TEST_F(EmitTest, ClearKeepsTheGrownSize) {
  // As many records as there are slots: the last one fills the buffer and makes it double.
  for (int32_t k = 0; k < initial_ibuffer_size; ++k) emit_ri(zli, 2, k);
  clear_ibuffer();
  EXPECT_EQ(ibuffer_size, 2 * initial_ibuffer_size);
  EXPECT_EQ(i_ptr, 1);
  EXPECT_EQ(d_ptr, ibuffer_size);
}

TEST_F(EmitTest, LocalLabels) {
  EXPECT_EQ(create_local_label(1), -1);
  // 2147483646 is the largest label number accepted; the next one up is refused below.
  EXPECT_EQ(create_local_label(2147483646), -2147483646);
  // Matched with Eq, so the whole of the error output has to be this text and no more.
  const char *out_of_range =
      "palvin: internal  : line 0 : emit, line 92\n"
      "                local label out of range\n";
  EXPECT_EXIT(create_local_label(2147483647), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string(out_of_range)));
  EXPECT_EXIT(create_local_label(0), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string(out_of_range)));
  // The smallest int is spelled as a difference because 2147483648 does not fit in an int.
  EXPECT_EXIT(create_local_label(-2147483647 - 1), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string(out_of_range)));
  // emit_ll puts its label through the same range check, so label 0 ends with the same message.
  EXPECT_EXIT(emit_ll(zb, 0), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string(out_of_range)));
}

}  // namespace
