// The test-only binasm reader and writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/binasm_io.h"

namespace {

using binasm_io::Item;
using binasm_io::Writer;

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
// function that returns one.
std::vector<Item> parse_ok(const Writer &w) {
  std::vector<unsigned char> b = w.bytes();
  std::vector<Item> items;
  std::string error;
  EXPECT_TRUE(binasm_io::parse(b.data(), b.size(), items, error)) << error;
  return items;
}

TEST(BinasmIo, TextContinuationRecordsAreTakenByCount) {
  Writer w;
  w.text_directive(iascii, "exactly sixteen!");  // one record, no padding
  w.text_directive(iascii, "seventeen chars!!");  // two, the second 1 + 15 blanks
  w.text_directive(iascii, "");                   // none
  w.directive(ilabel, -5);
  w.code(zli_s, fri, binasm_fpreg(0)).set_immediate(3);
  w.text("1.5");
  // The nine records are 0-1 for the first text, 2-4 for the second, 5 for the empty one, 6 for
  // the label and 7-8 for the number text. Record 4 therefore holds the seventeenth character and
  // the padding, and parsing folds the nine into five items.
  ASSERT_EQ(w.records().size(), 1u + 1 + 1 + 2 + 1 + 1 + 1 + 1);
  // The padding of the last continuation record is blanks.
  const binasm_rec &pad = w.records()[4];
  EXPECT_EQ(pad.bytes[0], '!');
  for (int i = 1; i < 16; ++i) EXPECT_EQ(pad.bytes[i], ' ');

  std::vector<Item> items = parse_ok(w);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].text, "exactly sixteen!");
  EXPECT_EQ(items[1].text, "seventeen chars!!");
  EXPECT_EQ(items[1].index, 2u);
  EXPECT_TRUE(items[2].has_text);
  EXPECT_EQ(items[2].text, "");
  EXPECT_EQ(items[3].rec.itype(), unsigned(ilabel));
  EXPECT_EQ(items[3].rec.symno(), -5);
  EXPECT_EQ(items[4].text, "1.5");
}

TEST(BinasmIo, LocalLabelIsANegativeBigEndianWord) {
  Writer w;
  w.directive(ilabel, -5);
  std::vector<unsigned char> b = w.bytes();
  // -5 is 0xFFFFFFFB in two's complement, stored with the highest byte first at the start of the
  // record.
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 6),
            (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFB, 0, 0}));
}

TEST(BinasmIo, DwordTakesOneContinuationRecord) {
  Writer w;
  w.directive(idword, 0, 0x01020304, 0);
  // Kind 0 does not matter here: parse copies the record after a .dword whole, without looking at
  // its kind.
  w.directive(0, 0, 0x05060708, 3);
  std::vector<Item> items = parse_ok(w);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].has_extra);
  EXPECT_EQ(items[0].extra.value1(), 0x05060708);
  EXPECT_EQ(items[0].extra.value2(), 3);
}

TEST(BinasmIo, DamagedFilesAreRefused) {
  std::vector<Item> items;
  std::string error;

  Writer ragged;
  ragged.directive(itext);
  std::vector<unsigned char> b = ragged.bytes();
  b.push_back(0);
  EXPECT_FALSE(binasm_io::parse(b.data(), b.size(), items, error));
  EXPECT_EQ(error, "file size 17 is not a whole number of 16-byte records");

  Writer text;
  // Seventeen characters need two continuation records, but the text below fills only one.
  text.directive(iascii, 0, 17);
  text.text("sixteen chars...");
  b = text.bytes();
  EXPECT_FALSE(binasm_io::parse(b.data(), b.size(), items, error));
  EXPECT_EQ(error, "record 0 announces 17 characters that run past the end of the file");

  Writer huge;  // a length near 2^32 must not wrap the check
  // As an unsigned length, -1 is 4294967295, which needs 268435456 records. Rounding up with a
  // 32-bit length + 15 would wrap to 14 and give 0 records, letting the file through.
  huge.code(zcia, fri).set_immediate(-1);
  b = huge.bytes();
  EXPECT_FALSE(binasm_io::parse(b.data(), b.size(), items, error));

  Writer dword;
  dword.directive(idword, 0, 1, 0);
  b = dword.bytes();
  EXPECT_FALSE(binasm_io::parse(b.data(), b.size(), items, error));
  EXPECT_EQ(error, "record 0: .dword without its continuation record");
}

}  // namespace
