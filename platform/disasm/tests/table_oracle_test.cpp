// Every opcode and every function field, reserved values included, with a
// spread of operand fields, decoded at each ISA level and in both register
// styles, against GNU objdump's reading of the same words.
#include <gtest/gtest.h>

#include <random>

#include "testsupport/oracle.h"
#include "platform/mipsinsn.h"

namespace {

using namespace mips;

// Words that reach every row of the table and every reserved slot beside
// them: each field that selects an instruction takes all its values, and the
// other fields take values that satisfy or break the zero-field rules.
std::vector<uint32_t> table_words() {
  std::vector<uint32_t> w;
  std::mt19937 rng(20240607);
  auto rnd = [&](uint32_t mask) { return uint32_t(rng()) & mask; };
  const uint32_t kRegs[][4] = {{0, 0, 0, 0}, {4, 5, 6, 0}, {0, 5, 6, 7}, {4, 5, 6, 7}, {4, 0, 0, 0},
                               {4, 0, 31, 0}, {0, 0, 0, 1}, {0, 0, 0, 3}, {31, 31, 31, 31}};
  // Primary opcodes.
  for (uint32_t o = 0; o < 64; ++o) {
    for (uint32_t imm : {0x0000u, 0x1234u, 0xfff0u, 0x8000u}) {
      w.push_back(OP(o) | RS(4) | RT(5) | imm);
      w.push_back(OP(o) | RS(0) | RT(5) | imm);
      w.push_back(OP(o) | RS(4) | RT(0) | imm);
    }
    for (int i = 0; i < 6; ++i) w.push_back(OP(o) | rnd(0x03ffffff));
  }
  // SPECIAL functions.
  for (uint32_t f = 0; f < 64; ++f) {
    for (auto &r : kRegs) w.push_back(RS(r[0]) | RT(r[1]) | RD(r[2]) | SA(r[3]) | FN(f));
    for (int i = 0; i < 4; ++i) w.push_back(rnd(0x03ffffc0) | FN(f));
    w.push_back(FN(f) | (7u << 18) | (1u << 16) | RS(4) | RD(6));  // movf/movt condition codes
    w.push_back(FN(f) | (2u << 16) | RS(4) | RD(6));
  }
  // REGIMM rt values.
  for (uint32_t t = 0; t < 32; ++t)
    for (uint32_t s : {0u, 4u, 31u})
      for (uint32_t imm : {0x0010u, 0xfff0u}) w.push_back(OP(kRegimm) | RS(s) | RT(t) | imm);
  // Coprocessors: every rs, moves with and without the low bits, branches
  // with every rt, and every function of the operation half.
  for (uint32_t z = 0; z < 4; ++z) {
    const uint32_t base = OP(kCop0 + z);
    for (uint32_t s = 0; s < 32; ++s) {
      w.push_back(base | RS(s) | RT(5) | RD(6));
      w.push_back(base | RS(s) | RT(5) | RD(31) | 0x1);
      w.push_back(base | RS(s) | RT(0) | RD(0) | 0x18);
      for (uint32_t t = 0; t < 32; t += 1) w.push_back(base | RS(s) | RT(t) | 0x0008);
    }
    for (uint32_t f = 0; f < 64; ++f) {
      w.push_back(base | (1u << 25) | FN(f));
      w.push_back(base | (1u << 25) | RT(3) | FN(f));
      w.push_back(base | (1u << 25) | rnd(0x01ffffc0) | FN(f));
    }
  }
  // Floating-point operations: every format and function with registers in
  // each field, and with the fields some forms require to be zero.
  for (uint32_t fm = 16; fm < 32; ++fm)
    for (uint32_t f = 0; f < 64; ++f) {
      const uint32_t base = OP(kCop1) | RS(fm) | FN(f);
      w.push_back(base | RT(4) | RD(2) | SA(6));
      w.push_back(base | RT(0) | RD(2) | SA(6));
      w.push_back(base | RT(4) | RD(2) | SA(0));
      w.push_back(base | RT(4) | RD(2) | SA(8));   // compare: condition code 2
      w.push_back(base | RT(5) | RD(2) | SA(6));   // movf/movt: tf and cc bits
      w.push_back(base | RT(0x1d) | RD(2) | SA(6));
      w.push_back(base | rnd(0x001fffc0));
    }
  // COP1X functions.
  for (uint32_t f = 0; f < 64; ++f) {
    const uint32_t base = OP(kCop1x) | FN(f);
    for (auto &r : kRegs) w.push_back(base | RS(r[0]) | RT(r[1]) | RD(r[2]) | SA(r[3]));
    for (int i = 0; i < 3; ++i) w.push_back(base | rnd(0x03ffffc0));
  }
  // And plain random words.
  for (int i = 0; i < 6000; ++i) {
    uint32_t x = uint32_t(rng());
    switch (i % 5) {
      case 0: x &= ~0x7ffu; break;
      case 1: x &= ~0x7c0u; break;
      case 2: x &= 0xffe0003fu; break;
      default: break;
    }
    w.push_back(x);
  }
  return w;
}

class TableOracle : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TableOracle, MatchesObjdump) {
  const int isa = std::get<0>(GetParam());
  const bool numeric = std::get<1>(GetParam());
  const std::vector<uint32_t> words = table_words();
  bool ok = false;
  std::string base = "tab" + std::to_string(isa) + (numeric ? "n" : "s");
  auto lines = oracle::objdump_of(base, oracle::words_body(words), isa, numeric, false, ok);
  ASSERT_TRUE(ok) << "the GNU cross tools must be installed (scripts/setup.sh)";
  ASSERT_GE(lines.size(), words.size());
  int bad = 0;
  char text[kInsnTextMax];
  for (size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(lines[i].word, words[i]);
    format_insn(text, words[i], lines[i].address, isa, numeric ? kGprNumeric : kGprNames, nullptr,
                true);
    if (lines[i].text != text && ++bad <= 25)
      ADD_FAILURE() << std::hex << words[i] << " at " << lines[i].address << ": objdump \""
                    << lines[i].text << "\", ours \"" << text << "\"";
  }
  EXPECT_EQ(bad, 0) << "of " << words.size() << " words";
}

INSTANTIATE_TEST_SUITE_P(Levels, TableOracle,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Bool()));

}  // namespace
