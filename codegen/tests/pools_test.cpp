// Literal pools and the value writer: what add_to_pool answers and what
// output_pool writes into the prefix, worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_records.h"
#include "emit.h"
#include "globals.h"
#include "pools.h"
#include "report.h"

namespace {

using Recs = std::vector<Rec>;

// A constant record whose characters sit in the caller's buffer.
Bcrec constant(Uopcode opc, Datatype dt, char *chars) {
  // The record points into the caller's array, which must stay alive while the record is in use.
  // Ival carries the number of characters, without the terminating zero.
  Bcrec u;
  u.Opc = opc;
  u.Dtype = dt;
  u.Constval.Ival = int32_t(std::strlen(chars));
  u.Constval.Chars = chars;
  return u;
}

// Builds the full 16 characters of a continuation record. The argument must not be longer than 16,
// or the unsigned subtraction wraps to a huge count.
std::string padded(const std::string &s) { return s + std::string(16 - s.size(), ' '); }

class PoolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings, buffer and pools are globals shared by the tests, so each test starts by putting
    // them back; expected records can then be written out in full.
    reset_settings();
    reset_errors();
    init_ibuffer();
    reset_pool();
  }
};

TEST_F(PoolsTest, ValueTypes) {
  struct Case {
    Datatype dt;
    int32_t length;
    int vtype;
  };
  // For the integer types, length 1 gives a byte, 2 and the odd lengths 0 and -1 a halfword, 3 and
  // 4 a word, 5 and 8 a doubleword. Adt and Hdt give a word even at lengths 1 and 8.
  const Case cases[] = {
      {Jdt, 1, vt_byte},  {Ldt, 1, vt_byte},   {Idt, 1, vt_byte},    {Kdt, 1, vt_byte},
      {Jdt, 2, vt_half},  {Ldt, 0, vt_half},   {Jdt, -1, vt_half},   {Jdt, 3, vt_word},
      {Ldt, 4, vt_word},  {Idt, 5, vt_dword},  {Kdt, 8, vt_dword},   {Adt, 1, vt_word},
      {Hdt, 8, vt_word},  {Rdt, 4, vt_float},  {Qdt, 8, vt_double},  {Mdt, 3, vt_string},
      {Fdt, 2, vt_address}, {Ndt, 4, vt_address}, {Sdt, 4, vt_set},
  };
  for (const Case &c : cases)
    EXPECT_EQ(find_val_type(c.dt, c.length), c.vtype) << int(c.dt) << " length " << c.length;
  // The exit happens in a child process, so the test goes on afterwards and nothing the call
  // changed is visible here.
  EXPECT_EXIT(find_val_type(Xdt, 16), ::testing::ExitedWithCode(1),
              "val_util, line 199\n +extended floating point not yet supported");
  for (Datatype dt : {Udt, Pdt, Gdt, Cdt, Zdt})
    EXPECT_EXIT(find_val_type(dt, 4), ::testing::ExitedWithCode(1),
                "val_util, line 205\n +unknown data type");
}

TEST_F(PoolsTest, EqualFloatingLiteralsAndSetsShareALabel) {
  // Separate arrays hold the same text, so a match has to come from comparing characters and not
  // pointers. 2.50 equals 2.5 as a number but differs as text and keeps its own label.
  char d1[] = "2.5", d2[] = "2.5", d3[] = "2.5", other[] = "2.50";
  EXPECT_EQ(add_to_pool(constant(Uldc, Qdt, d1), 40), 40);
  EXPECT_EQ(add_to_pool(constant(Uldc, Qdt, d2), 41), 40);
  EXPECT_EQ(add_to_pool(constant(Uldc, Qdt, other), 42), 42);
  // By now 2.50 is the newest entry, so this match shows that the search goes on past it.
  EXPECT_EQ(add_to_pool(constant(Uldc, Qdt, d3), 43), 40);
  // A float of the same text is another pool.
  char f1[] = "2.5";
  EXPECT_EQ(add_to_pool(constant(Uldc, Rdt, f1), 44), 44);
  char s1[] = "0F01", s2[] = "0F01";
  EXPECT_EQ(add_to_pool(constant(Uldc, Sdt, s1), 45), 45);
  EXPECT_EQ(add_to_pool(constant(Uldc, Sdt, s2), 46), 45);
  // The pools come out as floats, doubles, sets, and within the doubles the newest entry is first:
  // label 42 before 40. The shared labels 41, 43 and 46 do not appear. The set 0F01 becomes the
  // bytes 15 and 1.
  output_pool();
  EXPECT_EQ(prefix_records(),
            (Recs{R(isdata), R(ialign, 0, 2), R(ilabel, -44), R(ifloat, 0, 3, 1), T(padded("2.5")),
                  R(isdata), R(ialign, 0, 3), R(ilabel, -42), R(idouble, 0, 4, 1),
                  T(padded("2.50")), R(ilabel, -40), R(idouble, 0, 3, 1), T(padded("2.5")),
                  R(isdata), R(ialign, 0, 2), R(ilabel, -45), R(ibyte, 0, 15, 1),
                  R(ibyte, 0, 1, 1)}));
}

TEST_F(PoolsTest, StringsAreNeverShared) {
  char a[] = "abc", b[] = "abc";
  // The same characters under two labels give two entries, unlike the floating literals and sets
  // above.
  EXPECT_EQ(add_to_pool(constant(Ulca, Mdt, a), 50), 50);
  EXPECT_EQ(add_to_pool(constant(Ulca, Mdt, b), 51), 51);
  output_pool();
  EXPECT_EQ(prefix_records(), (Recs{R(isdata), R(ilabel, -51), R(iascii, 0, 3, 1), T(padded("abc")),
                                    R(ilabel, -50), R(iascii, 0, 3, 1), T(padded("abc"))}));
}

TEST_F(PoolsTest, StringPoolByLength) {
  // Eight characters still go to the small data section; nine go to read-only data.
  char eight[] = "12345678", nine[] = "123456789";
  add_to_pool(constant(Ulca, Mdt, nine), 60);
  add_to_pool(constant(Ulca, Mdt, eight), 61);
  output_pool();
  EXPECT_EQ(prefix_records(),
            (Recs{R(isdata), R(ilabel, -61), R(iascii, 0, 8, 1), T(padded("12345678")),
                  R(irdata), R(ilabel, -60), R(iascii, 0, 9, 1), T(padded("123456789"))}));
}

TEST_F(PoolsTest, WithNoSmallDataFloatingPoolsGoToData) {
  // Set before the literals are added. With no room allowed for small data, the float and the
  // double both move to idata while their alignments stay the same.
  sdata_max = 0;
  char f[] = "1.0", d[] = "2.0";
  add_to_pool(constant(Uldc, Rdt, f), 70);
  add_to_pool(constant(Uldc, Qdt, d), 71);
  output_pool();
  EXPECT_EQ(prefix_records(),
            (Recs{R(idata), R(ialign, 0, 2), R(ilabel, -70), R(ifloat, 0, 3, 1), T(padded("1.0")),
                  R(idata), R(ialign, 0, 3), R(ilabel, -71), R(idouble, 0, 3, 1),
                  T(padded("2.0"))}));
}

TEST_F(PoolsTest, SetBytesFollowTheTargetOrder) {
  char s[] = "0F01";
  add_to_pool(constant(Uldc, Sdt, s), 80);
  output_pool();
  EXPECT_EQ(prefix_records(), (Recs{R(isdata), R(ialign, 0, 2), R(ilabel, -80), R(ibyte, 0, 15, 1),
                                    R(ibyte, 0, 1, 1)}));
  // Emptying the buffer leaves the pool alone, so the second output_pool writes the same literal
  // again, now under the other byte order.
  init_ibuffer();
  lsb_first = true;
  output_pool();
  EXPECT_EQ(prefix_records(), (Recs{R(isdata), R(ialign, 0, 2), R(ilabel, -80), R(ibyte, 0, 1, 1),
                                    R(ibyte, 0, 15, 1)}));
}

TEST_F(PoolsTest, SetDigitsAndRepeats) {
  // Lower and upper case digits; a character that is no digit counts 0.
  char s[] = "aBz7";
  Valu v;
  v.Ival = 4;
  v.Chars = s;
  // a and B make 0xab, z counts 0 and 7 stays, giving 0x07. The repeat count of 2 repeats the pair
  // of bytes as a sequence, not each byte in its own record.
  emit_val(0, vt_set, v, 2);
  EXPECT_EQ(prefix_records(), (Recs{R(ibyte, 0, 0xab, 1), R(ibyte, 0, 7, 1), R(ibyte, 0, 0xab, 1),
                                    R(ibyte, 0, 7, 1)}));
  char odd[] = "0F1";
  // Two digits make one byte, so three digits cannot be split and the run ends.
  EXPECT_EXIT(add_to_pool(constant(Uldc, Sdt, odd), 1), ::testing::ExitedWithCode(1),
              "set constant with an odd number of digits");
}

TEST_F(PoolsTest, LongStringContinuation) {
  char s[] = "eighteen character";  // 18 characters
  add_to_pool(constant(Ulca, Mdt, s), 90);
  output_pool();
  // The iascii record carries the whole length, 18, and the text follows in pieces of 16 and 2
  // characters.
  EXPECT_EQ(prefix_records(), (Recs{R(irdata), R(ilabel, -90), R(iascii, 0, 18, 1),
                                    T("eighteen charact"), T(padded("er"))}));
  // The second continuation record: 2 characters and 14 blanks, byte for byte.
  const binasm_rec &last = ibuffer_slot(d_ptr + 1);
  // The prefix grows downwards and d_ptr is the free slot below it, so the record at d_ptr + 1 is
  // the one written last.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(last.bytes), 16),
            std::string("er") + std::string(14, ' '));
}

TEST_F(PoolsTest, EmptyPoolsWriteNothingAndResetEmpties) {
  output_pool();
  // d_ptr equal to ibuffer_size means an empty prefix: not even a section directive was written.
  EXPECT_EQ(d_ptr, ibuffer_size);
  char f[] = "1.5";
  add_to_pool(constant(Uldc, Rdt, f), 5);
  reset_pool();
  output_pool();
  EXPECT_EQ(d_ptr, ibuffer_size);
  // After the reset an equal literal takes its new label.
  EXPECT_EQ(add_to_pool(constant(Uldc, Rdt, f), 6), 6);
}

TEST_F(PoolsTest, PoolsKeepTheirOwnCopyOfTheCharacters) {
  char buf[] = "1.25";
  add_to_pool(constant(Uldc, Qdt, buf), 7);
  // Had the pool kept the pointer, its entry would now read 9.99, and the lookup below would
  // answer 8 instead of 7.
  std::memcpy(buf, "9.99", 4);  // the reader reuses its buffer
  char again[] = "1.25";
  EXPECT_EQ(add_to_pool(constant(Uldc, Qdt, again), 8), 7);
  output_pool();
  EXPECT_EQ(prefix_records(), (Recs{R(isdata), R(ialign, 0, 3), R(ilabel, -7), R(idouble, 0, 4, 1),
                                    T(padded("1.25"))}));
}

TEST_F(PoolsTest, IllegalPoolType) {
  char s[] = "1";
  // An integer type has no literal pool, so asking for one ends the run.
  EXPECT_EXIT(add_to_pool(constant(Uldc, Jdt, s), 1), ::testing::ExitedWithCode(1),
              "lit_mgr, line 186\n +illegal data type");
}

TEST_F(PoolsTest, ValueWriter) {
  Valu v;
  v.Ival = -5;
  // A label argument of 0 writes no label, while 12 and -3 each put one before the value. The
  // repeat count goes into the last field of the single record.
  emit_val(0, vt_byte, v, 3);
  emit_val(12, vt_half, v, 1);
  emit_val(-3, vt_word, v, 2);
  // This call adds nothing: in the expected list the word -5 is followed directly by the halfword
  // of the next call.
  emit_val(0, vt_address, v, 1);  // addresses are written by emit_label_val
  // The size picks the record, 2 a halfword and 4 a word; the label goes into the symbol field and
  // the 8 into the value.
  emit_label_val(14, 8, 2);
  emit_label_val(15, -8, 4);
  char text[] = "1.5e10";
  Valu t;
  t.Ival = 6;
  t.Chars = text;
  emit_val(0, vt_double, t, 4);
  // With the default settings the limit lies between these two sizes: 8 selects isdata and 9
  // idata.
  select_data_section(8);
  select_data_section(9);
  EXPECT_EQ(prefix_records(),
            (Recs{R(ibyte, 0, -5, 3), R(ilabel, 12), R(ihalf, 0, -5, 1), R(ilabel, -3),
                  R(iword, 0, -5, 2), R(ihalf, 14, 8, 1), R(iword, 15, -8, 1),
                  R(idouble, 0, 6, 4), T(padded("1.5e10")), R(isdata), R(idata)}));
  EXPECT_EXIT(emit_val(0, vt_null, v, 1), ::testing::ExitedWithCode(1),
              "val_util, line 107\n +null value");
}

TEST_F(PoolsTest, CompositeValueOfExactlySixteenCharacters) {
  char s[] = "0123456789abcdef";
  Valu v;
  // Sixteen characters fill one record exactly, so no blank record may follow. The second call,
  // with length 0, must add none, which leaves a count of 1.
  v.Ival = 16;
  v.Chars = s;
  emit_composite_val(v);
  v.Ival = 0;
  emit_composite_val(v);
  EXPECT_EQ(ibuffer_size - d_ptr, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(ibuffer_slot(ibuffer_size).bytes), 16), s);
}

TEST_F(PoolsTest, SixtyFourBitValueFromTheValueWriter) {
  Valu v;
  v.Ival = -7;
  // A doubleword is written as two words, high word first in the default order, with -7
  // sign-extended to -1 and -7. The repetition writes the pair again, because a count on one word
  // record could not alternate the two.
  emit_val(3, vt_dword, v, 2);
  EXPECT_EQ(prefix_records(), (Recs{R(ilabel, 3), R(iword, 0, -1, 1), R(iword, 0, -7, 1),
                                    R(iword, 0, -1, 1), R(iword, 0, -7, 1)}));
}

// A repeated value longer than the buffer's free room: the fast copies stop
// where the two areas meet, the buffer grows there, and every element is
// still written in order, the label first.
TEST_F(PoolsTest, RepeatedValuesPastTheBufferEnd) {
  Valu v;
  v.Ival = 5;
  // Two records per element make initial_ibuffer_size + 2000 records, more than the whole buffer
  // holds at its initial size.
  const int32_t elements = initial_ibuffer_size / 2 + 1000;
  emit_val(7, vt_dword, v, elements);
  // The last argument repeats the value, which shows up as three separate word records. This call
  // and the set after it check that writing continues correctly once the buffer has grown.
  emit_label_val(9, 12, 4, 3);
  char set[] = "0F01";
  Valu sv;
  sv.Ival = 4;
  sv.Chars = set;
  emit_val(0, vt_set, sv, 2);
  EXPECT_GT(ibuffer_size, initial_ibuffer_size);
  Recs expected{R(ilabel, 7)};
  for (int32_t k = 0; k < elements; ++k) {
    expected.push_back(R(iword, 0, 0, 1));
    expected.push_back(R(iword, 0, 5, 1));
  }
  for (int k = 0; k < 3; ++k) expected.push_back(R(iword, 9, 12, 1));
  for (int k = 0; k < 2; ++k) {
    expected.push_back(R(ibyte, 0, 0x0f, 1));
    expected.push_back(R(ibyte, 0, 0x01, 1));
  }
  EXPECT_EQ(prefix_records(), expected);
}

// With a prefix writer the buffer never grows: each time the prefix fills,
// the writer takes it in emission order and the prefix starts again, so
// what the writer got plus what is left is the whole sequence.
Recs g_written;
void collect_prefix() {
  std::vector<binasm_rec> slots;
  // Walking down from the top slot gives emission order. The function copies without emptying the
  // prefix; restarting it is left to the caller.
  for (int32_t i = ibuffer_size; i > d_ptr; --i) slots.push_back(ibuffer_slot(i));
  for (const Rec &r : decode(slots)) g_written.push_back(r);
}

TEST_F(PoolsTest, PrefixWriterTakesAFullPrefixInsteadOfGrowing) {
  g_written.clear();
  // Installed after SetUp, because init_ibuffer clears the writer, as the end of this test checks.
  prefix_writer = collect_prefix;
  // Something in the body as well: it stays where it is.
  emit_i(zj, 4);
  lsb_first = true;
  Valu v;
  v.Ival = -3;
  const int32_t elements = initial_ibuffer_size + 17;  // two spills
  // With false the value is zero-extended: the high word is 0, where the sign-extended form would
  // have -1.
  emit_dword_val(2, v.Ival, false, elements);
  // A last directive of a different kind marks the end, so a lost or misplaced tail would show.
  demit_dir0(itext, 0);
  // What remains below the last spill has not gone to the writer and is fetched by hand.
  collect_prefix();
  lsb_first = false;
  EXPECT_EQ(ibuffer_size, initial_ibuffer_size);
  // One instruction in slot 1 puts i_ptr at 2, so the spills left the body untouched.
  EXPECT_EQ(i_ptr, 2);
  // Two words per element, plus the label in front and the itext at the end.
  ASSERT_EQ(g_written.size(), std::size_t(2) * elements + 2);
  EXPECT_EQ(g_written.front(), R(ilabel, 2));
  // Zero-extended, low word first.
  for (int32_t k = 0; k < elements; ++k) {
    ASSERT_EQ(g_written[1 + 2 * k], R(iword, 0, -3, 1)) << k;
    ASSERT_EQ(g_written[2 + 2 * k], R(iword, 0, 0, 1)) << k;
  }
  EXPECT_EQ(g_written.back(), R(itext));
  // A new run starts without the writer.
  init_ibuffer();
  EXPECT_EQ(prefix_writer, nullptr);
}

}  // namespace
