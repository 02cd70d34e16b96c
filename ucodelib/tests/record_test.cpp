// Binary ucode records: byte images worked out by hand from the record
// layout, a write-and-read round trip of every opcode, and corrupt or cut
// streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/ucode_image.h"
#include "ucode.h"

using ucode::Status;
using ucode_test::Image;

namespace {

// Checks the record writer and reader against each other and against images whose bytes were fixed
// beforehand. encode runs one record through encode_record, and read_all runs an image through
// read_record until some status other than ok stops it, so most tests build a Bcrec or an Image
// and compare the two forms. Words are stored with the high byte first, and the operand table utab
// tells how many of them a record has. The fixture runs uini once, before the first test, because
// the tests themselves look into that table. Characters are never owned by a record: Chars points
// into a buffer the test must keep alive.
class RecordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uini(); }
};

std::vector<uint8_t> encode(const Bcrec &r) {
  std::vector<unsigned char> v;
  ucode::encode_record(r, v);
  return std::vector<uint8_t>(v.begin(), v.end());
}

// Reads every record of an image; the status of the last read is returned.
Status read_all(const Image &img, std::vector<Bcrec> &out, std::vector<std::string> *texts = nullptr) {
  ucode::WordInput in;
  in.set_memory(img.bytes().data(), img.size());
  for (;;) {
    Bcrec r;
    // This buffer lasts for one turn of the loop, so the Chars pointers of the records stored in
    // out must not be followed afterwards. A caller that wants the characters passes texts, which
    // gets a copy while buf is still alive.
    char buf[kStringtextLen];
    Status s = ucode::read_record(in, r, buf);
    // A clean end and a failure leave by the same way; records read before it stay in out.
    if (s != Status::ok) return s;
    if (texts) {
      const Valu &v = ucode::char_valu(r);
      // A record without characters adds an empty string, so an index means the same record in
      // texts and out as long as both started empty. Neither vector is cleared here.
      texts->push_back(ucode::carries_chars(r) ? std::string(v.Chars, size_t(v.Ival)) : std::string());
    }
    out.push_back(r);
  }
}

// ---- byte images ----

TEST_F(RecordTest, LdcOfAnIntegerIsThreeWordsAndTheConstant) {
  Bcrec r;
  r.Opc = Uldc;
  r.Dtype = Jdt;
  r.Length = 32;
  r.Constval.Ival = -5;
  Image want;
  // Opcode 55 is 0x37 and Jdt is 4; I1 is zero, Length 32 is 0x20, and -5 is 0xfffffffb in two's
  // complement. An integer constant is the bare word, with no count of further words behind it.
  want.raw({0x37, 0x04, 0x00, 0x00}).raw({0, 0, 0, 0}).raw({0, 0, 0, 0x20}).raw({0xff, 0xff, 0xff, 0xfb});
  EXPECT_EQ(encode(r), want.bytes());

  std::vector<Bcrec> got;
  EXPECT_EQ(read_all(want, got), Status::eof);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Opc, Uldc);
  EXPECT_EQ(got[0].Dtype, Jdt);
  EXPECT_EQ(got[0].Length, 32);
  EXPECT_EQ(got[0].Constval.Ival, -5);
}

TEST_F(RecordTest, LdcOfAStringCarriesCountAndCharacters) {
  char text[] = "hello";
  Bcrec r;
  r.Opc = Uldc;
  r.Dtype = Mdt;
  r.Mtype = Smt;
  // Eight bits for each of the 5 characters, which appears as 0x28 in the image.
  r.Length = 40;
  r.Constval.Ival = 5;
  r.Constval.Chars = text;
  // 55, Mdt 6, Smt 4; I1 0; Length 40; 5 characters; 2 words; "hell" "o\0\0\0".
  Image want;
  want.raw({0x37, 0x06, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x28, 0, 0, 0, 5, 0, 0, 0, 2})
      .raw({'h', 'e', 'l', 'l', 'o', 0, 0, 0});
  EXPECT_EQ(encode(r), want.bytes());

  std::vector<Bcrec> got;
  std::vector<std::string> texts;
  EXPECT_EQ(read_all(want, got, &texts), Status::eof);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(texts[0], "hello");
}

TEST_F(RecordTest, CommentOfAnyTypeCarriesItsText) {
  Image img;
  // On an ldc, Jdt means a bare integer constant. On a comment the text follows all the same, so a
  // reader has to look at the opcode and not at the type alone.
  img.w0(Ucomm, Jdt, 0, 0).w(7).w(0).w(3).chars("abc");
  ucode::WordInput in;
  in.set_memory(img.bytes().data(), img.size());
  Bcrec r;
  char buf[kStringtextLen];
  ASSERT_EQ(ucode::read_record(in, r, buf), Status::ok);
  EXPECT_EQ(r.Opc, Ucomm);
  EXPECT_EQ(r.I1, 7);
  EXPECT_EQ(r.Constval.Ival, 3);
  // The record borrows the caller's buffer, so the encode call below works only while buf still
  // holds the text.
  EXPECT_EQ(r.Constval.Chars, buf);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(encode(r), img.bytes());
}

TEST_F(RecordTest, InitOfInfinityBecomesAnOverflowingDecimal) {
  Image img;
  // 43 Rdt Smt level 0; I1 9; Length 64; offset 16; offset2 -2; aryoff 3;
  // initval 9 characters in 3 words.
  img.w0(Uinit, Rdt, Smt, 0).w(9).w(64).w(16).w(uint32_t(-2)).w(3).w(9).chars("-Infinity");
  ucode::WordInput in;
  in.set_memory(img.bytes().data(), img.size());
  Bcrec r;
  char marker[] = "untouched";
  // The characters of an init belong to initval. The marker proves that the reader leaves the
  // pointer of the other constant, Constval, as it found it.
  r.Constval.Chars = marker;
  char buf[kStringtextLen];
  ASSERT_EQ(ucode::read_record(in, r, buf), Status::ok);
  EXPECT_EQ(r.Opc, Uinit);
  EXPECT_EQ(r.offset, 16);
  EXPECT_EQ(r.offset2, -2);
  EXPECT_EQ(r.aryoff, 3);
  EXPECT_EQ(r.initval.Ival, 9);
  EXPECT_EQ(r.initval.Chars, buf);
  EXPECT_EQ(r.Constval.Chars, marker);
  // The replacement is as long as the original, 9 characters, so the count and the number of
  // character words stay valid.
  EXPECT_EQ(std::string(buf, 9), "-99.9e999");
}

TEST_F(RecordTest, CallViewsPackWordTwo) {
  Bcrec r;
  r.Opc = Ucup;
  r.Dtype = Jdt;
  r.Lexlev = 2;
  r.I1 = 300;
  r.Pop = 3;
  r.Push = 0x41;
  r.Extrnal = 0x12;
  Image want;
  // Word 1 is 300 = 0x12c. Word 2 holds Pop, Push and Extrnal in its first three bytes, 03 41 12,
  // and its last byte stays zero.
  want.raw({0x0c, 0x04, 0x00, 0x02, 0x00, 0x00, 0x01, 0x2c, 0x03, 0x41, 0x12, 0x00});
  EXPECT_EQ(encode(r), want.bytes());

  // A label's third operand byte is the flag byte other programs test.
  Image lab;
  lab.w0(Ulab, 0, 0, 0).w(12).w(0x00000804);
  std::vector<Bcrec> got;
  read_all(lab, got);
  ASSERT_EQ(got.size(), 1u);
  // Length and the call bytes are two views of one word: 0x00000804 is the bytes 00 00 08 04, so
  // Length reads 2052 while Extrnal reads the third byte, 8.
  EXPECT_EQ(got[0].Length, 0x804);
  EXPECT_EQ(got[0].Extrnal, 8);
  EXPECT_EQ(encode(got[0]), lab.bytes());
}

TEST_F(RecordTest, CaseJumpWritesLabel2) {
  Bcrec r;
  r.Opc = Uxjp;
  r.Dtype = Jdt;
  r.I1 = 5;
  r.Label2 = 0x80000007u;
  r.offset = -1;
  r.Length = 10;
  Image want;
  // The words follow the record layout and not the order of the assignments: I1, Length, offset,
  // Label2. The label has its top bit set, which must survive although the neighbouring operands
  // are signed.
  want.w0(Uxjp, Jdt, 0, 0).w(5).w(10).w(0xffffffffu).w(0x80000007u);
  EXPECT_EQ(encode(r), want.bytes());
}

TEST_F(RecordTest, WordViewsAgree) {
  Bcrec r;
  bcrec_set_word(r, 0, int32_t(0x0d040001));  // Ucvt Jdt level 1
  // Dtype2 is the top byte of word 2, and 9 is Rdt. Storing Qdt, 8, through the field below must
  // show up in the word as 0x08000000.
  bcrec_set_word(r, 2, int32_t(0x09000000));
  EXPECT_EQ(r.Opc, Ucvt);
  EXPECT_EQ(r.Dtype2, Rdt);
  EXPECT_EQ(bcrec_word(r, 2), 0x09000000);
  r.Dtype2 = Qdt;
  EXPECT_EQ(bcrec_word(r, 2), 0x08000000);
  Bcode c = to_bcode(r);
  Bcrec back = from_bcode(c);
  EXPECT_EQ(back.Dtype2, Qdt);
  EXPECT_EQ(back.Lexlev, 1);
}

// ---- every opcode through write and read ----

TEST_F(RecordTest, EveryOpcodeRoundTrips) {
  std::vector<std::string> keep;  // character buffers outlive the records
  // The reservation is needed for correctness: records point at the characters of these strings,
  // and a short string may keep them inside the string object, so a growing vector would move
  // them. The room for two strings per opcode exceeds what the loop pushes, since few opcodes have
  // a constant.
  keep.reserve(2 * kUopcodeCount);
  std::vector<Bcrec> recs;
  for (int op = 0; op < kUopcodeCount; op++) {
    if (op == Ueof) continue;
    for (Datatype dt : {Jdt, Mdt, Sdt}) {
      // The type matters only where a constant follows, as it decides between a bare integer and
      // text. Other opcodes get a single Jdt record.
      if (dt != Jdt && !utab[op].hasconst) continue;
      Bcrec r;
      bcrec_set_word(r, 0, int32_t((uint32_t(op) << 24) | (uint32_t(dt) << 16) | 0x0305));
      // Each word gets its own pattern, so swapped or shifted words cannot compare equal. For
      // opcode 55, word 2 becomes 0x02020202 + 0x37 = 0x02020239.
      for (int w = 1; w < 7; w++) bcrec_set_word(r, w, int32_t(0x01010101u * uint32_t(w) + uint32_t(op)));
      if (ucode::carries_chars(r)) {
        // Lengths run from 1 to 13, which covers full and partly filled last words. Opcode 55
        // gives 55 % 13 + 1 = 4 times the letter 'd'. A run of one letter can never be "Infinity",
        // which the reader would rewrite.
        keep.push_back(std::string(size_t(op % 13 + 1), char('a' + op % 26)));
        Valu &v = (op == Ucia || op == Uinit) ? r.initval : r.Constval;
        v.Ival = int32_t(keep.back().size());
        v.Chars = keep.back().data();
      }
      recs.push_back(r);
    }
  }
  std::vector<unsigned char> bytes;
  ucode::WordOutput out;
  out.set_vector(&bytes);
  size_t expect_words = 0;
  for (const Bcrec &r : recs) {
    ASSERT_EQ(ucode::write_record(out, r), Status::ok);
    const utabrec &t = utab[r.Opc];
    size_t words = t.instlength + t.hasconst;
    // Text adds a count word and the characters rounded up to whole words: 5 characters make 1 +
    // (5 + 3) / 4 = 3 words.
    if (ucode::carries_chars(r)) words += 1 + (size_t(ucode::char_valu(r).Ival) + 3) / 4;
    expect_words += words;
  }
  ASSERT_EQ(out.flush(), Status::ok);
  ASSERT_EQ(bytes.size(), expect_words * 4);

  ucode::WordInput in;
  in.set_memory(bytes.data(), bytes.size());
  for (const Bcrec &want : recs) {
    Bcrec got;
    char buf[kStringtextLen];
    ASSERT_EQ(ucode::read_record(in, got, buf), Status::ok);
    const utabrec &t = utab[want.Opc];
    // Words past this length are not in the stream, so the filler put there by the first loop is
    // not expected back.
    for (int w = 0; w < t.instlength + t.hasconst; w++)
      EXPECT_EQ(bcrec_word(got, w), bcrec_word(want, w)) << "opcode " << int(want.Opc) << " word " << w;
    if (ucode::carries_chars(want)) {
      const Valu &a = ucode::char_valu(want), &b = ucode::char_valu(got);
      EXPECT_EQ(b.Chars, buf);
      EXPECT_EQ(std::string(b.Chars, size_t(b.Ival)), std::string(a.Chars, size_t(a.Ival)));
    }
  }
  Bcrec last;
  char buf[kStringtextLen];
  EXPECT_EQ(ucode::read_record(in, last, buf), Status::eof);
  EXPECT_EQ(last.Opc, Ueof);
}

TEST_F(RecordTest, EofRecordIsNeverWritten) {
  Bcrec r;
  r.Opc = Ueof;
  EXPECT_TRUE(encode(r).empty());
}

TEST_F(RecordTest, EofLeavesTheRestOfTheRecord) {
  Image img;
  img.w0(Ulod, Jdt, Mmt, 0).w(1).w(4).w(8);
  ucode::WordInput in;
  in.set_memory(img.bytes().data(), img.size());
  Bcrec r;
  char buf[kStringtextLen];
  ASSERT_EQ(ucode::read_record(in, r, buf), Status::ok);
  // Reaching the end changes the opcode to Ueof, while the type and offset of the load before it
  // stay readable.
  ASSERT_EQ(ucode::read_record(in, r, buf), Status::eof);
  EXPECT_EQ(r.Opc, Ueof);
  EXPECT_EQ(r.Dtype, Jdt);
  EXPECT_EQ(r.offset, 8);
}

TEST_F(RecordTest, EmptyStreamGivesEof) {
  ucode::WordInput in;
  in.set_memory("", 0);
  Bcrec r;
  char buf[kStringtextLen];
  EXPECT_EQ(ucode::read_record(in, r, buf), Status::eof);
  EXPECT_EQ(r.Opc, Ueof);
}

// ---- cut and corrupt streams ----

TEST_F(RecordTest, CorruptStreamsAreRefused) {
  Image good;
  // Seven words, 28 bytes: three instruction words, the character count 5, the word count 2 and
  // two words of text. The cuts below fall after 2, 3, 4 and 6 of them. Length 8 does not match 5
  // characters, and the reader accepts that.
  good.w0(Uldc, Mdt, 0, 0).w(0).w(8).w(5).chars("hello");
  struct Case {
    const char *what;
    Image img;
    Status want;
  };
  // Opcode 141 is the first past the table. Nine characters do not fit 2 words, which hold 8. The
  // word counts 257 and 0x7fffffff give bad_count and not truncated although no text follows, so
  // the count must be judged before the words are fetched.
  std::vector<Case> cases = {
      {"cut in the instruction words", good.truncated(8), Status::truncated},
      {"cut before the constant", good.truncated(12), Status::truncated},
      {"cut before the count", good.truncated(16), Status::truncated},
      {"cut in the characters", good.truncated(24), Status::truncated},
      {"opcode beyond the table", Image().w0(141, 0, 0, 0), Status::bad_opcode},
      {"count word above 256", Image().w0(Uldc, Mdt, 0, 0).w(0).w(8).w(4).w(257), Status::bad_count},
      {"characters beyond the words", Image().w0(Uldc, Mdt, 0, 0).w(0).w(8).w(9).w(2).w(0).w(0),
       Status::bad_count},
      {"negative character count", Image().w0(Ucomm, 0, 0, 0).w(0).w(0).w(uint32_t(-1)).w(0), Status::bad_count},
      {"huge count word", Image().w0(Ucomm, 0, 0, 0).w(0).w(0).w(4).w(0x7fffffff), Status::bad_count},
      {"count without its words", Image().w0(Ucomm, 0, 0, 0).w(0).w(0).w(4).w(1), Status::truncated},
  };
  for (const Case &c : cases) {
    std::vector<Bcrec> got;
    EXPECT_EQ(read_all(c.img, got), c.want) << c.what;
  }
  // Every prefix of a valid stream either reads whole records or is refused.
  Image two;
  two.append(good).w0(Uinit, Qdt, 0, 0).w(1).w(2).w(3).w(4).w(5).w(8).chars("Infinity");
  for (size_t n = 0; n <= two.size(); n++) {
    std::vector<Bcrec> got;
    Status s = read_all(two.truncated(n), got);
    size_t whole = n / 4 * 4;  // a partial word of memory input is never read
    // The records end at bytes 28 and 68. A cut at 30 still counts as 28 and gives eof; a cut at
    // 32 leaves one word of the second record and gives truncated.
    bool boundary = whole == 0 || whole == good.size() || whole == two.size();
    EXPECT_EQ(s, boundary ? Status::eof : Status::truncated) << n;
  }
}

TEST_F(RecordTest, CountLargerThanTheCallersBuffer) {
  Image img;
  img.w0(Ucomm, 0, 0, 0).w(0).w(0).w(12).chars("twelve chars");
  ucode::WordInput in;
  in.set_memory(img.bytes().data(), img.size());
  Bcrec r;
  char small[8];
  // Twelve characters in 3 words is a consistent record; it is refused because the size passed
  // last is only 8.
  EXPECT_EQ(ucode::read_record(in, r, small, sizeof small), Status::bad_count);
}

// ---- fix_infinity and ubytetobit ----

TEST_F(RecordTest, FixInfinity) {
  struct Case {
    const char *in;
    int32_t count;
    const char *out;
  } cases[] = {
      {"Infinity", 8, "99.9e999"},  {"-Infinity", 9, "-99.9e999"}, {"infinity", 8, "infinity"},
      {"Infinity", 9, "Infinity"},  {"+Infinity", 9, "+Infinity"}, {"1.5", 3, "1.5"},
  };
  for (const Case &c : cases) {
    // The zero fill ends the string for the comparison, since fix_infinity is given a count and no
    // terminator.
    char buf[16] = {};
    std::memcpy(buf, c.in, std::strlen(c.in));
    fix_infinity(buf, c.count);
    EXPECT_STREQ(buf, c.out) << c.in << " " << c.count;
  }
  // Real constants read through the reader get the same treatment.
  Image img;
  img.w0(Uldc, Qdt, 0, 0).w(0).w(8).w(8).chars("Infinity");
  std::vector<Bcrec> got;
  std::vector<std::string> texts;
  read_all(img, got, &texts);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "99.9e999");
  Image s;
  // The same characters under a string type are data, so they must come back unchanged.
  s.w0(Uldc, Sdt, 0, 0).w(0).w(8).w(8).chars("Infinity");
  texts.clear();
  read_all(s, got, &texts);
  EXPECT_EQ(texts[0], "Infinity");
}

TEST_F(RecordTest, ByteSizesBecomeBits) {
  auto rec = [](Uopcode op, int32_t i1) {
    Bcrec r;
    r.Opc = op;
    r.I1 = i1;
    r.Length = 2;
    r.offset = 3;
    r.offset2 = 5;
    r.aryoff = 7;
    return r;
  };
  // The inputs 1, 2, 3, 5 and 7 turn into 8, 16, 24, 40 and 56 where a field is scaled, so each
  // row shows which fields its opcode counts in bytes. For Uilod that is I1 and not offset; for
  // Uoptn, Length is scaled with I1 equal to 1 but not with 0.
  struct Case {
    Uopcode op;
    int32_t i1;
    int32_t I1, Length, offset, offset2, aryoff;
  } cases[] = {
      {Ulod, 1, 1, 16, 24, 5, 7},   {Uilod, 1, 8, 16, 3, 5, 7},  {Ulda, 1, 1, 16, 24, 40, 7},
      {Uixa, 1, 8, 2, 3, 5, 7},     {Uldc, 1, 1, 16, 3, 5, 7},   {Uinit, 1, 1, 16, 24, 40, 56},
      {Uoptn, 1, 1, 16, 3, 5, 7},   {Uoptn, 0, 0, 2, 3, 5, 7},   {Uadd, 1, 1, 2, 3, 5, 7},
  };
  for (const Case &c : cases) {
    Bcrec r = rec(c.op, c.i1);
    ubytetobit(r);
    EXPECT_EQ(r.I1, c.I1) << int(c.op);
    EXPECT_EQ(r.Length, c.Length) << int(c.op);
    EXPECT_EQ(r.offset, c.offset) << int(c.op);
    EXPECT_EQ(r.offset2, c.offset2) << int(c.op);
    EXPECT_EQ(r.aryoff, c.aryoff) << int(c.op);
  }
}

}  // namespace
