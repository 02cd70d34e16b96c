// yondle's record walking against the ucode library's own reader, the
// record-length rule on hand-built records, and the output buffer's
// copying and growth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "ucode.h"
#include "yondle.h"

namespace {

using namespace yondle;

std::string env(const char *n) {
  const char *v = std::getenv(n);
  return v ? v : "";
}

std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void set_input(const std::vector<unsigned char> &bytes) {
  reset_globals();
  g.ucode = static_cast<unsigned char *>(std::malloc(bytes.size() + 1));
  std::memcpy(g.ucode, bytes.data(), bytes.size());
  g.ucode_end = g.ucode + bytes.size();
  g.infile = "test";
  uini();
}

std::vector<unsigned char> words(std::initializer_list<uint32_t> ws) {
  std::vector<unsigned char> out(ws.size() * 4);
  size_t i = 0;
  for (uint32_t w : ws) plat::pb32(out.data() + 4 * i++, w);
  return out;
}

// Record lengths as the ucode library's reader finds them.
std::vector<int64_t> reader_lengths(const std::vector<unsigned char> &bytes) {
  ucode::WordInput in;
  in.set_memory(bytes.data(), bytes.size());
  std::vector<int64_t> out;
  static Stringtext chars;
  for (;;) {
    Bcrec rec;
    ucode::Status s = ucode::read_record(in, rec, chars);
    if (s != ucode::Status::ok) {
      EXPECT_EQ(s, ucode::Status::eof);
      break;
    }
    std::vector<unsigned char> enc;
    ucode::encode_record(rec, enc);
    out.push_back(int64_t(enc.size()));
  }
  return out;
}

std::vector<int64_t> walk_lengths(const std::vector<unsigned char> &bytes) {
  set_input(bytes);
  std::vector<int64_t> out;
  for (upos p = 0; p < upos(bytes.size()); p = next_u(p)) out.push_back(ulen(p));
  return out;
}

std::vector<unsigned char> assemble(const std::string &text, const std::string &name) {
  std::ofstream(name + ".u") << text;
  std::string cmd = env("MIPS_BIN_DIR") + "/testsupport/ucode/ucasm " + name + ".u " + name + ".F";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
  return slurp(name + ".F");
}

std::string file_text(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(RecordWalk, StopsWhereTheReaderStops) {
  std::string progs = env("MIPS_SRC_DIR") + "/codegen/tests/programs/";
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const char *n : {"arrays", "cases", "floats", "sets", "sort", "strings"})
    inputs.emplace_back(n, file_text(progs + n + ".u"));
  std::string calls = file_text(env("MIPS_SRC_DIR") + "/codegen/tests/calls_fixtures/calls.u");
  for (auto [from, to] : {std::pair{"@C0@", "3"}, {"@S1@", "6"}, {"@C2@", "11"}, {"@S3@", "14"}})
    for (size_t at; (at = calls.find(from)) != std::string::npos;) calls.replace(at, 4, to);
  inputs.emplace_back("calls", calls);
  for (auto &[name, text] : inputs) {
    auto bytes = assemble(text, name);
    ASSERT_GT(bytes.size(), 100u) << name;
    auto want = reader_lengths(bytes);
    EXPECT_EQ(walk_lengths(bytes), want) << name;
  }
}

// Every opcode, with a plain and a character constant where it has one.
TEST(RecordWalk, EveryOpcode) {
  uini();
  std::vector<unsigned char> bytes;
  static char text[] = "hello";
  int records = 0;
  for (unsigned opc = 0; opc < kUopcodeCount; opc++) {
    if (opc == Ueof) continue;
    for (Datatype dt : {Jdt, Mdt, Sdt}) {
      if (!utab[opc].hasconst && dt != Jdt) continue;
      Bcrec r;
      r.Opc = Uopcode(opc);
      r.Dtype = dt;
      r.I1 = int32_t(opc);
      r.Constval.Ival = is_chartype(dt) || opc == Ucomm ? 5 : 77;
      r.Constval.Chars = text;
      r.initval = r.Constval;
      ucode::encode_record(r, bytes);
      records++;
    }
  }
  auto want = reader_lengths(bytes);
  EXPECT_EQ(int(want.size()), records);
  EXPECT_EQ(walk_lengths(bytes), want);
}

TEST(RecordLength, HandBuiltRecords) {
  // A comment of 5 characters: 3 words, the count of characters, the count
  // of words (2), two words of text: 7 words.
  set_input(words({uint32_t(Ucomm) << 24, 0, 0, 5, 2, 0x68656c6c, 0x6f000000}));
  EXPECT_EQ(ulen(0), 28);
  // An Mdt constant of no characters: LDC's 3 words, the constant, a count
  // of 0: L + 2 words.
  set_input(words({uint32_t(Uldc) << 24 | uint32_t(Mdt) << 16, 0, 0, 0, 0}));
  EXPECT_EQ(ulen(0), 20);
  // A plain constant has no count word.
  set_input(words({uint32_t(Uldc) << 24 | uint32_t(Jdt) << 16, 0, 4, 9}));
  EXPECT_EQ(ulen(0), 16);
  EXPECT_EQ(next_u(0), 16);
}

TEST(ChangeToNops, StoreBecomesFourNops) {
  auto rec = words({uint32_t(Ustr) << 24 | 0x040302u, 11, 4, 16, uint32_t(Ustp) << 24, 0});
  set_input(rec);
  init_output();
  g.copy_start = 0;
  copy_to(24);
  upos p = kInBuffer;
  EXPECT_EQ(change_to_nops(p), p + 16);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(at(p + 4 * i)[0], Unop);
    EXPECT_EQ(next_u(p + 4 * i), p + 4 * (i + 1));
  }
  // The other three bytes of each word stay.
  EXPECT_EQ(word_at(p, 0), uint32_t(Unop) << 24 | 0x040302u);
  EXPECT_EQ(word_at(p, 1), uint32_t(Unop) << 24 | 11u);
  // The ucode converter reads them as four no-ops.
  std::ofstream("nops.F", std::ios::binary).write(reinterpret_cast<char *>(at(p)), 24);
  std::string cmd = env("MIPS_BIN_DIR") + "/kimber/kimber -n nops.F nops.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::istringstream lines(file_text("nops.txt"));
  std::string line;
  int nops = 0;
  while (std::getline(lines, line)) {
    if (line.rfind(" NOP", 0) == 0) nops++;
  }
  EXPECT_EQ(nops, 4);
}

class Buffer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string progs = env("MIPS_SRC_DIR") + "/codegen/tests/programs/";
    input_ = assemble(file_text(progs + "sort.u"), "sortbuf");
    set_input(input_);
    init_output();
  }
  std::vector<unsigned char> bytes(upos p, int64_t n) { return {at(p), at(p) + n}; }
  std::vector<unsigned char> input_;
};

TEST_F(Buffer, StartsAtHalfAgainTheInput) {
  int64_t n = int64_t(input_.size());
  EXPECT_EQ(g.ubuffer_size, n + n / 2);
  EXPECT_EQ(g.ubuffer_end, kInBuffer + n + n / 2 - 64);
  EXPECT_EQ(g.nextu, kInBuffer);
}

TEST_F(Buffer, EmptyRangeCopiesNothing) {
  g.nextu = g.ubuffer_end;  // full: any copy would have to grow
  g.copy_start = 8;
  copy_to(8);
  EXPECT_EQ(g.nextu, g.ubuffer_end);
  EXPECT_EQ(g.grow_count, 0);
  g.u = kInBuffer + 4;
  g.copy_start = g.u;
  inline_copy_to(&g.u);
  EXPECT_EQ(g.nextu, g.ubuffer_end);
  EXPECT_EQ(g.grow_count, 0);
}

TEST_F(Buffer, LargeRangeGrowsAsOftenAsNeeded) {
  int64_t n = int64_t(input_.size());
  g.copy_start = 0;
  copy_to(n);
  copy_to(n);  // nothing pending
  EXPECT_EQ(bytes(kInBuffer, n), input_);
  // Almost full, then the whole program copied again out of the buffer,
  // as a callee's rewritten body is.
  g.nextu = g.ubuffer_end - 8;
  upos fill = g.nextu;
  g.copy_start = kInBuffer;
  upos end = kInBuffer + n;
  inline_copy_to(&end);
  EXPECT_GE(g.grow_count, 2);
  EXPECT_EQ(end, kInBuffer + n);
  EXPECT_EQ(bytes(fill, n), input_);
  EXPECT_EQ(g.nextu, fill + n);
  EXPECT_EQ(g.copy_start, end);
  EXPECT_LE(g.nextu, g.ubuffer_end);
}

TEST_F(Buffer, PositionsSurviveGrowthInModify) {
  int64_t n = int64_t(input_.size());
  g.copy_start = 0;
  copy_to(n);
  // Kept positions into the buffer and the input.
  upos third = next_u(next_u(kInBuffer));
  g.startu = kInBuffer;
  procedure_rec *proc = find_procedure(7);
  proc->start = next_u(kInBuffer);
  sym_rec *with_def = make<sym_rec>("test");
  with_def->def = third;
  sym_rec *without_def = make<sym_rec>("test");
  g.sym_hash[1] = with_def;
  with_def->next = without_def;
  init_node *init = make<init_node>("test");
  init->init = next_u(third);
  proc->static_inits = init;
  auto before = [&](upos p) { return bytes(p, ulen(p)); };
  auto s0 = before(g.startu), s1 = before(proc->start), s2 = before(with_def->def), s3 = before(init->init);
  // Modify the fourth record of the copy, with the buffer almost full.
  g.nextu = g.ubuffer_end - 4;
  g.copy_start = third;
  g.u = next_u(third);
  auto record = before(g.u);
  upos copy = modify(&g.u);
  EXPECT_GE(g.grow_count, 1);
  EXPECT_EQ(before(g.u), record);
  EXPECT_EQ(before(copy), record);
  EXPECT_EQ(g.copy_start, next_u(g.u));
  EXPECT_EQ(before(g.startu), s0);
  EXPECT_EQ(before(proc->start), s1);
  EXPECT_EQ(before(with_def->def), s2);
  EXPECT_EQ(before(init->init), s3);
  EXPECT_EQ(without_def->def, kNoPos);
  // A source in the input array is copied by the same rule.
  g.copy_start = 0;
  upos first = 0;
  copy = modify(&first);
  EXPECT_EQ(bytes(copy, ulen(0)), bytes(0, ulen(0)));
  // uoutput appends one whole record.
  upos out = uoutput(third);
  EXPECT_EQ(before(out), s2);
  EXPECT_EQ(g.nextu, out + ulen(third));
}

}  // namespace
