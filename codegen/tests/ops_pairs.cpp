// Register pairs: the moves between pairs and 64-bit registers, the join
// of a value arriving in the pair 2, 3, and the single-instruction path of
// the double-word dispatch.
#include "dwemit.h"
#include "pairmove.h"
#include "ops_support.h"

namespace ops_test {
namespace {

using ::testing::ElementsAre;

constexpr uint32_t kHigh = 0x80000001u;
constexpr uint32_t kLow = 0x12345678u;

int64_t sext(uint32_t w) { return int64_t(int32_t(w)); }

TEST_F(OpsTest, SplittingA64BitRegisterPutsTheLowerAddressWordFirst) {
  const std::pair<unsigned, unsigned> cases[] = {{4, 8}, {4, 4}, {4, 5}, {6, 2}, {2, 3}};
  for (bool little : {false, true}) {
    for (auto [dest, src] : cases) {
      SetUp();
      opcode_arch = 1;
      lsb_first = little;
      move_dreg_to_regs(dest, src);
      Machine cpu;
      cpu.reg[src] = int64_t((uint64_t(kHigh) << 32) | kLow);
      ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
      int64_t first = little ? sext(kLow) : sext(kHigh);
      int64_t second = little ? sext(kHigh) : sext(kLow);
      EXPECT_EQ(cpu.reg[dest], first) << "dest " << dest << " src " << src << " little " << little;
      EXPECT_EQ(cpu.reg[dest + 1], second) << "dest " << dest << " src " << src << " little " << little;
      TearDown();
    }
  }
  SetUp();
}

TEST_F(OpsTest, JoiningThePairOfAReturnedValueKeepsTheWholeLowWord) {
  for (bool little : {false, true}) {
    SetUp();
    opcode_arch = 1;
    lsb_first = little;
    tree_node *v = lod(0, Idt, 8, 8, Rmt);
    eval(v, xnoreg);
    EXPECT_EQ(v->reg, 2);
    Machine cpu;
    // The pair as a call leaves it: each word sign-extended, the lower
    // address word in register 2.
    uint32_t low = 0x9abcdef0u, high = 0x12345678u;
    cpu.reg[2] = sext(little ? low : high);
    cpu.reg[3] = sext(little ? high : low);
    ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
    EXPECT_EQ(uint64_t(cpu.reg[2]), 0x123456789abcdef0u) << "little " << little;
    TearDown();
  }
  SetUp();
}

TEST_F(OpsTest, MovingPairs) {
  move_two_regs(4, 8);
  move_two_regs(8, 8);
  move_two_regs(4, 44);
  move_two_regs(44, 6);
  move_two_regs(36, 44);
  lsb_first = true;
  move_two_regs(4, 44);
  EXPECT_THAT(body(), ElementsAre("move $4,$8", "move $5,$9", "mfc1 $4,$f13", "mfc1 $5,$f12",
                                  "mtc1 $6,$f13", "mtc1 $7,$f12", "mov.d $f4,$f12", "mfc1 $4,$f12",
                                  "mfc1 $5,$f13"));
}

TEST_F(OpsTest, StoreOfA64BitValueIntoTheReturnPair) {
  // 32-bit registers: the pair is copied; 64-bit registers: split.
  tree_node *value = op2(Uadd, lod(20, Idt, 8), lod(21, Idt, 8), Idt);
  value->ref_count = 2;
  opcode_arch = 1;
  eval(value, xnoreg);
  unsigned r = value->reg;
  eval(str(value, 0, Idt, 8, 8, Rmt), xnoreg);
  std::vector<std::string> b = body();
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(b[b.size() - 2], "addu $3," + reg_text(r) + ",$0");
  EXPECT_EQ(b[b.size() - 1], "dsra $2," + reg_text(r) + ",32");
}

TEST_F(OpsTest, DoubleWordDispatchOfSingleRegisters) {
  tree_node *word = build_op(Uadd);
  word->u.Dtype = Jdt;
  tree_node *dword = build_op(Uadd);
  dword->u.Dtype = Idt;
  dw_emit_rrr(zaddu, 2, 3, 4, word);
  dw_emit_rri(zaddu, 2, 3, -1, -5, word);
  dw_emit_rr(znegu, 2, 3, word);
  dw_emit_rrr(zand, 2, 3, 4, nullptr);
  opcode_arch = 1;
  dw_emit_rrr(zdaddu, 2, 3, 4, dword);
  EXPECT_FALSE(dw_is_pair_op(dword));
  opcode_arch = 0;
  EXPECT_TRUE(dw_is_pair_op(dword));
  EXPECT_FALSE(dw_is_pair_op(word));
  EXPECT_THAT(body(), ElementsAre("addu $2,$3,$4", "addu $2,$3,-5", "negu $2,$3", "and $2,$3,$4",
                                  "daddu $2,$3,$4"));
}

// A constant under a 64-bit operator stands for its Ival widened by its
// own type: tree building drops the conversion between Idt and Kdt (and a
// pending constant becomes a Jdt one), so a Kdt add may carry an Idt -598,
// whose high word is all ones.  Each result is run and compared with the
// host's 64-bit arithmetic.
TEST_F(OpsTest, ConstantOperandOf64BitOperationWidensByItsOwnType) {
  struct Case {
    Uopcode opc;
    Datatype op_type, const_type;
    int32_t k;
  };
  const Case cases[] = {
      {Uadd, Kdt, Idt, -598}, {Usub, Kdt, Idt, -598}, {Uior, Kdt, Idt, -598},
      {Uxor, Kdt, Idt, -598}, {Uand, Kdt, Idt, -598}, {Uadd, Kdt, Jdt, -5},
      {Usub, Kdt, Jdt, -5},   {Uadd, Idt, Kdt, -1},   {Uxor, Idt, Kdt, -1},
      {Uior, Idt, Ldt, -16},  {Uadd, Kdt, Kdt, -1},   {Usub, Idt, Idt, -3},
  };
  const uint64_t xs[] = {0, 0x0000000100000005ull, 0xfffffffffffffda9ull, 0x80000000ffffffffull};
  for (const Case &c : cases) {
    bool sign_extends = c.const_type == Idt || c.const_type == Jdt;
    uint64_t k = sign_extends ? uint64_t(int64_t(c.k)) : uint64_t(uint32_t(c.k));
    for (uint64_t x : xs) {
      SetUp();
      tree_node *n = op2(c.opc, lod(20, c.op_type, 8), ldc(c.k, c.const_type), c.op_type);
      eval(str(n, 21, c.op_type, 8), xnoreg);
      Machine cpu;
      cpu.set_word(20, 0, uint32_t(x >> 32));
      cpu.set_word(20, 4, uint32_t(x));
      ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
      uint64_t want = c.opc == Uadd   ? x + k
                      : c.opc == Usub ? x - k
                      : c.opc == Uior ? (x | k)
                      : c.opc == Uxor ? (x ^ k)
                                      : (x & k);
      uint64_t got = uint64_t(cpu.word(21, 0)) << 32 | cpu.word(21, 4);
      EXPECT_EQ(got, want) << opc_name[c.opc] << " of type " << int(c.op_type) << " with "
                           << c.k << " of type " << int(c.const_type) << ", x " << std::hex << x;
      TearDown();
    }
  }
  SetUp();
}

}  // namespace
}  // namespace ops_test
