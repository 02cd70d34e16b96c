// The expression operators on hand-built trees: opcode choice, the records
// each handler emits, and (through the record interpreter) what the
// sequences compute.
#include <climits>
#include <functional>

#include "ops.h"
#include "ops_support.h"

namespace ops_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;

// ---------------------------------------------------------------------------
// Opcode tables

struct choice_case {
  Uopcode opc;
  Datatype type;
  // The value 2 asks for an overflow check: Uadd of Jdt changes from addu to the trapping add, and
  // of Ldt to addou.
  uint8_t lexlev;
  // With 0 a 64-bit type gets the word opcode, Idt add being addu; with 1 it gets the doubleword
  // form, daddu.
  int32_t arch;
  unsigned expected;
};

// Some entries name a test rather than the operation. Umax of Ldt is bgeu, the branch that keeps
// the first operand, and floating Ugeq is c.le, which is right only with the operands exchanged.
TEST_F(OpsTest, OpcodeFollowsTypeCheckAndRegisterModel) {
  const choice_case cases[] = {
      {Uadd, Jdt, 0, 0, zaddu},    {Uadd, Jdt, 2, 0, zadd},     {Uadd, Ldt, 2, 0, zaddou},
      {Uadd, Adt, 0, 0, zaddu},    {Uadd, Idt, 2, 0, zadd},     {Uadd, Kdt, 2, 0, zaddou},
      {Uadd, Idt, 0, 1, zdaddu},   {Uadd, Idt, 2, 1, zdadd},    {Uadd, Kdt, 2, 1, zdaddou},
      {Usub, Ldt, 2, 0, zsubou},   {Usub, Kdt, 2, 1, zdsubou},  {Umpy, Jdt, 0, 0, zmul},
      {Umpy, Ldt, 0, 0, zmul},     {Umpy, Jdt, 2, 0, zmulo},    {Umpy, Ldt, 2, 0, zmulou},
      {Udiv, Ldt, 0, 0, zdivu},    {Udiv, Kdt, 0, 1, zddivu},   {Urem, Idt, 0, 1, zdrem},
      {Umod, Jdt, 0, 0, zrem},     {Umod, Ldt, 0, 0, zremu},    {Umod, Kdt, 0, 1, zdremu},
      {Ushr, Jdt, 0, 0, zsra},     {Ushr, Ldt, 0, 0, zsrl},     {Ushr, Kdt, 0, 1, zdsrl},
      {Ushl, Idt, 0, 1, zdsll},    {Uneg, Jdt, 0, 0, znegu},    {Uneg, Jdt, 2, 0, zneg},
      {Uneg, Ldt, 2, 0, zneg},     {Uabs, Idt, 0, 1, zdabs},    {Unot, Ldt, 0, 0, znot},
      {Ulnot, Ldt, 0, 0, zseq},    {Ulnot, Ldt, 2, 0, zseq},    {Uequ, Jdt, 0, 0, zseq},
      {Ugeq, Jdt, 0, 0, zsge},     {Ugeq, Ldt, 0, 0, zsgeu},    {Ugrt, Adt, 0, 0, zsgtu},
      {Ules, Idt, 0, 1, zslt},     {Umax, Ldt, 0, 0, zbgeu},    {Umin, Jdt, 0, 0, zble},
      {Uchkh, Ldt, 0, 0, zbleu},   {Uchkl, Jdt, 0, 0, zbge},    {Uand, Jdt, 0, 0, zand},
      {Uxor, Kdt, 0, 1, zxor},     {Uadd, Rdt, 0, 0, zadd_s},   {Uadd, Qdt, 2, 0, zadd_d},
      {Ugeq, Qdt, 0, 0, zc_le_d},  {Ugrt, Rdt, 0, 0, zc_lt_s},  {Umax, Rdt, 0, 0, zc_lt_s},
      {Umin, Qdt, 0, 0, zc_le_d},  {Usqrt, Qdt, 0, 0, zsqrt_d}, {Uneg, Rdt, 0, 0, zneg_s},
  };
  for (const choice_case &c : cases) {
    opcode_arch = c.arch;
    tree_node *n = build_op(c.opc);
    n->u.Dtype = c.type;
    n->u.Lexlev = c.lexlev;
    EXPECT_EQ(uop_to_asm(n), c.expected)
        << opc_name[c.opc] << " type " << int(c.type) << " lexlev " << int(c.lexlev) << " arch "
        << c.arch;
  }
  // Floating compares exist here as equal, less and less-or-equal. Greater-or-equal reuses c.le,
  // and not-equal reuses c.eq with the sense of the branch reversed.
  EXPECT_EQ(fop(Utpge, Rdt), unsigned(zc_le_s));
  EXPECT_EQ(fop(Utpne, Qdt), unsigned(zc_eq_d));
  EXPECT_EQ(fop(Utplt, Qdt), unsigned(zc_lt_d));
}

TEST_F(OpsTest, OperatorWithoutInstructionForItsTypeIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each pair is an operator with a type it has no opcode for. The name is the text that must
  // close the message.
  struct {
    unsigned opc, type;
    const char *name;
  } cases[] = {{Uand, Rdt, "AND"}, {Usqrt, Jdt, "SQRT"}, {Ucvt, Jdt, "CVT"}};
  uini();  // the message names the operator from the opcode table, as a run fills it
  for (const auto &c : cases) {
    tree_node *n = build_op(Uopcode(c.opc));
    n->u.Dtype = Datatype(c.type);
    EXPECT_EXIT(uop_to_asm(n), ExitedWithCode(1),
                std::string("eval, line 760\n +no instruction for operator ") + c.name);
  }
}

// Two different refusals: Xdt is a floating type of unsupported size, while Jdt is no floating
// type at all.
TEST_F(OpsTest, FloatingOpcodeOfOtherPrecisionsIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fop(Uadd, Xdt), ExitedWithCode(1),
              "eval, line 749\n +extended floating point not yet supported");
  EXPECT_EXIT(fop(Uadd, Jdt), ExitedWithCode(1), "eval, line 755\n +illegal data type");
}

// ---------------------------------------------------------------------------
// Two-operand operators

TEST_F(OpsTest, AddOfAConstantIsOneInstructionWithTheImmediate) {
  eval(str(op2(Uadd, lod(20), ldc(5)), 21), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "addu $15,$14,5", "sw $15,s21"));
}

// Lexlev 2 selects add, which traps on overflow, in place of addu. The constant stays a negative
// immediate and is not turned into a subtraction.
TEST_F(OpsTest, NegativeConstantAndOverflowCheck) {
  tree_node *sum = op2(Uadd, lod(20), ldc(-5));
  sum->u.Lexlev = 2;
  eval(str(sum, 21), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "add $15,$14,-5", "sw $15,s21"));
}

// A word shift uses its count modulo 32, so 33 becomes 1 and 35 becomes 3. The Ldt shift is
// logical, srl, because the type is unsigned.
TEST_F(OpsTest, ConstantShiftCountsModulo32) {
  eval(str(op2(Ushl, lod(20), ldc(33)), 21), xnoreg);
  eval(str(op2(Ushr, lod(22, Ldt), ldc(35), Ldt), 23, Ldt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "sll $15,$14,1", "sw $15,s21", "lw $24,s22",
                                  "srl $25,$24,3", "sw $25,s23"));
}

// The product needs two registers and the plain load one, so the product goes first and then holds
// a single register. The order of evaluation must not change the operands of subu: $25 is s20 and
// $24 is the product.
TEST_F(OpsTest, OperandNeedingMoreRegistersIsEvaluatedFirst) {
  tree_node *deep = op2(Umpy, lod(21), lod(22));
  eval(str(op2(Usub, lod(20), deep), 23), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s21", "lw $15,s22", "mul $24,$14,$15", "lw $25,s20",
                                  "subu $8,$25,$24", "sw $8,s23"));
}

// With opt_cse at 2, an or used once under a not becomes a single nor. The flag that links the two
// handlers must be down again afterwards.
TEST_F(OpsTest, NotOfSingleUseOrFusesIntoNor) {
  opt_cse = 2;
  eval(str(op1(Unot, op2(Uior, lod(20), lod(21))), 22), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "lw $15,s21", "nor $24,$14,$15", "sw $24,s22"));
  EXPECT_FALSE(nor_flag);
}

TEST_F(OpsTest, NorFusionLeavesTheTreeForASecondGeneration) {
  // not (x or y) used twice: the or is evaluated with the not's two uses,
  // then has its own single use back, so a procedure generated again (after
  // a spill) fuses the same way and leaves no register in use.
  opt_cse = 2;
  tree_node *ior = op2(Uior, lod(20), lod(21));
  tree_node *n = op1(Unot, ior);
  n->ref_count = 2;
  tree_node *first = str(n, 22), *second = str(n, 23);
  for (int generation = 0; generation < 2; ++generation) {
    SCOPED_TRACE(generation);
    // Remembers where this generation begins, since the second one appends to the same buffer.
    int32_t start = i_ptr;
    eval(first, xnoreg);
    eval(second, xnoreg);
    // The or must have its own count of 1 back; were the not's 2 left in it, the second round
    // would no longer see a single use.
    EXPECT_EQ(ior->ref_count, 1);
    EXPECT_TRUE(list_is_empty(gp_regs_used));
    std::vector<std::string> all = body();
    // Record positions start at 1 and the vector at 0, hence start - 1.
    std::vector<std::string> now(all.begin() + (start - 1), all.end());
    // The registers differ (the pool starts as the first generation left
    // it); the instructions do not.
    using ::testing::StartsWith;
    EXPECT_THAT(now, ElementsAre(StartsWith("lw "), StartsWith("lw "), StartsWith("nor "),
                                 StartsWith("sw "), StartsWith("sw ")));
    // Clears what evaluation left in the trees, so that the next round generates them anew instead
    // of finding their values ready.
    clean_tree(first);
    clean_tree(second);
  }
}

// A comparison of two pairs leaves one register: as an argument it may go
// to an odd register, and its pair operand is not built there.
TEST_F(OpsTest, ComparisonOfPairsInAnOddArgumentRegister) {
  for (Uopcode opc : {Uneq, Ules}) {
    SetUp();
    // The Idt on the comparison describes its operands. The result is a single truth value, so the
    // odd register 5 is acceptable although no pair can start there.
    tree_node *cmp = op2(opc, lod(20, Idt, 8), ldc(5, Idt), Idt);
    eval(cmp, 5);
    EXPECT_EQ(cmp->reg, 5);
    EXPECT_EQ(kind_of_register(5), i_reg);
    Machine cpu;
    cpu.set_word(20, 0, 0);
    // The low word of a doubleword is at offset 4 on big-endian, so the two words together hold 5.
    cpu.set_word(20, 4, 5);
    ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
    EXPECT_EQ(cpu.reg[5], 0) << opc_name[opc];  // 5 is neither unequal to 5 nor below it
    cpu = Machine();
    // With -1 both operators must give 1. Ules also has to treat the high word as signed, or -1
    // would compare as above 5.
    cpu.set_word(20, 0, 0xffffffffu);  // -1 with its high word all ones
    cpu.set_word(20, 4, 0xffffffffu);
    ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
    EXPECT_EQ(cpu.reg[5], 1) << opc_name[opc];
    // Takes the use that the comparison still has, so its register is released before the
    // teardown.
    reg(cmp);
    TearDown();
  }
  SetUp();
}

// A statement whose value is p op q while k values loaded in it are kept
// in registers for the next statement: q needs more registers than p, so
// it is evaluated first and, when the pool runs out, spilled.  The reload
// of q comes when p's register has just been taken by the same
// instruction, and must not land there.  The second statement sums the k
// kept values.  Both are run and compared with the host's arithmetic.
TEST_F(OpsTest, ReloadWhileSharedValuesFillThePool) {
  struct Case {
    // A tree of depth d loads 2^d symbols and needs d + 1 registers. The case {9, 2, 0} keeps nine
    // values live while q, with four loads, needs three registers.
    int k, q_depth, p_depth;
  };
  const Case cases[] = {{9, 2, 0}, {9, 3, 1}, {9, 3, 2}, {8, 2, 0}, {10, 3, 1}, {6, 4, 3}};
  // The multiplier is odd, so different symbols give different words modulo 2^32, and a value read
  // from the wrong register shows in the result.
  auto v = [](int32_t s) { return uint32_t(s) * 2654435761u; };
  for (const Case &c : cases) {
    for (Uopcode top : {Uxor, Usub}) {
      SetUp();
      // Leaves are numbered upward from 30, first those of p and then those of q. The largest case
      // uses 8 + 16 = 24 of them and stays clear of the kept symbols at 100 and above.
      int32_t sym = 30;
      uint32_t want_p = 0, want_q = 0;
      // A balanced difference of 2^depth loads, and its value.
      std::function<tree_node *(int, uint32_t &)> diff = [&](int depth, uint32_t &val) {
        if (depth == 0) {
          val = v(sym);
          return lod(sym++);
        }
        uint32_t va, vb;
        tree_node *a = diff(depth - 1, va);
        tree_node *b = diff(depth - 1, vb);
        val = va - vb;
        return op2(Usub, a, b);
      };
      std::vector<tree_node *> kept;
      uint32_t want_sum = 0;
      for (int i = 0; i < c.k; ++i) {
        kept.push_back(lod(100 + i));
        kept.back()->ref_count = 2;  // here and in the next statement
        want_sum += v(100 + i);
      }
      tree_node *p = diff(c.p_depth, want_p);
      // Puts the first use of each kept value inside p, so all of them still hold registers when p
      // and q are combined.
      for (tree_node *x : kept) {
        p = op2(Uadd, x, p);
        want_p += v(x->u.I1);
      }
      tree_node *q = diff(c.q_depth, want_q);
      eval(str(op2(top, p, q), 21), xnoreg);
      tree_node *sum = kept[0];
      // This is the second and last use of each kept value, which is why no general register may
      // be in use once the statement is evaluated.
      for (int i = 1; i < c.k; ++i) sum = op2(Uadd, sum, kept[i]);
      eval(str(sum, 22), xnoreg);
      EXPECT_TRUE(list_is_empty(gp_regs_used));

      Machine cpu;
      for (int32_t s2 = 30; s2 < sym; ++s2) cpu.set_word(s2, 0, v(s2));
      for (int i = 0; i < c.k; ++i) cpu.set_word(100 + i, 0, v(100 + i));
      ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
      std::string what = std::string(opc_name[top]) + " k " + std::to_string(c.k) + " depths " +
                         std::to_string(c.p_depth) + ", " + std::to_string(c.q_depth);
      // The host works in uint32_t, so its difference wraps modulo 2^32 as subu does.
      EXPECT_EQ(cpu.word(21, 0), top == Uxor ? want_p ^ want_q : want_p - want_q) << what;
      EXPECT_EQ(cpu.word(22, 0), want_sum) << what;
      TearDown();
    }
  }
  SetUp();
}

// Below level 2 of opt_cse the fusion is off, and the same tree as in the nor test gives an or
// followed by a not.
TEST_F(OpsTest, NotOfOrStaysTwoInstructionsWithoutFullCse) {
  opt_cse = 1;
  eval(str(op1(Unot, op2(Uior, lod(20), lod(21))), 22), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "lw $15,s21", "or $24,$14,$15", "not $25,$24",
                                  "sw $25,s22"));
}

// Logical not is a comparison with zero, seq, and gives 1 for 0 and 0 for anything else. Plain
// negation uses negu; the one with Lexlev 2 uses neg, which traps on the most negative word.
TEST_F(OpsTest, UnaryOperators) {
  eval(str(op1(Ulnot, lod(20)), 21), xnoreg);
  eval(str(op1(Uneg, lod(20)), 21), xnoreg);
  tree_node *neg = op1(Uneg, lod(20));
  neg->u.Lexlev = 2;
  eval(str(neg, 21), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "seq $15,$14,0", "sw $15,s21", "lw $24,s20",
                                  "negu $25,$24", "sw $25,s21", "lw $8,s20", "neg $9,$8",
                                  "sw $9,s21"));
}

TEST_F(OpsTest, FloatingUnaryAndSquareRoot) {
  eval(str(op1(Usqrt, op1(Uabs, lod(20, Rdt), Rdt), Rdt), 21, Rdt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("l.s $f4,s20", "abs.s $f6,$f4", "sqrt.s $f8,$f6", "s.s $f8,s21"));
}

TEST_F(OpsTest, FloatingComparisonAsValue) {
  // a >= b compares b <= a; a != b skips the 1 when the equality holds.
  eval(str(op2(Ugeq, lod(20, Qdt, 8), lod(21, Qdt, 8), Qdt), 22), xnoreg);
  eval(str(op2(Uneq, lod(20, Rdt), lod(21, Rdt), Rdt), 22), xnoreg);
  // The result is set to 0 first and the branch skips the li of 1. For >= that is bc1f, taken when
  // b <= a fails; for != it is bc1t, taken when the two are equal. The move between compare and
  // branch leaves the condition flag alone.
  EXPECT_THAT(body(), ElementsAre("l.d $f4,s20", "l.d $f6,s21", "c.le.d $f6,$f4", "move $14,$0",
                                  "bc1f L32", "li $14,1", "L32:", "sw $14,s22", "l.s $f8,s20",
                                  "l.s $f10,s21", "c.eq.s $f8,$f10", "move $15,$0", "bc1t L33",
                                  "li $15,1", "L33:", "sw $15,s22"));
}

// The result stays in $f4, the register of the first operand. With 2 and 5 the compare holds and 5
// is moved in; with 5 and 2 bc1f skips the move.
TEST_F(OpsTest, FloatingMaximumReusesItsFirstOperand) {
  eval(str(op2(Umax, lod(20, Rdt), lod(21, Rdt), Rdt), 22, Rdt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("l.s $f4,s20", "l.s $f6,s21", "c.lt.s $f4,$f6", "bc1f L32",
                                  "mov.s $f4,$f6", "L32:", "s.s $f4,s22"));
}

// ---------------------------------------------------------------------------
// Maximum and minimum, modulo

TEST_F(OpsTest, MaximumWithAConstant) {
  // The branch keeps the variable when it is already at least 7. A value of 3 falls through and is
  // replaced by 7; the comparison is unsigned because the type is Ldt.
  eval(str(op2(Umax, lod(20, Ldt), ldc(7, Ldt), Ldt), 21, Ldt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "bgeu $14,7,L32", "li $14,7", "L32:", "sw $14,s21"));
}

// $15 holds s20 and doubles as the result. With 4 and 9 the ble is taken and 4 stays; with 9 and 4
// the move puts 4 in its place.
TEST_F(OpsTest, MinimumOfTwoVariables) {
  eval(str(op2(Umin, lod(20), lod(21)), 22), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s21", "lw $15,s20", "ble $15,$14,L32", "move $15,$14",
                                  "L32:", "sw $15,s22"));
}

struct mod_case {
  // Bit patterns for either type: under Ldt, -1 stands for 4294967295 and INT_MIN for 2147483648.
  int32_t a, b;
  Datatype type;
};

// The remainder in C++ takes the sign of the dividend, so b is added when the signs differ and the
// remainder is not zero: -7 mod 3 gives -1, then 2; 7 mod -3 gives 1, then -2. The 64-bit dividend
// keeps INT_MIN % -1 defined.
int32_t host_mod(int32_t a, int32_t b, Datatype t) {
  if (t == Ldt) return int32_t(uint32_t(a) % uint32_t(b));
  int64_t m = int64_t(a) % b;
  if (m != 0 && ((m < 0) != (b < 0))) m += b;
  return int32_t(m);
}

TEST_F(OpsTest, ModuloTakesTheSignOfTheDivisor) {
  // Covers both signs on either side, a zero remainder and the extremes. INT_MAX mod INT_MIN must
  // give -1, while the unsigned 0xa0000000 mod 0x90000000 is 0x10000000 with no correction.
  const mod_case cases[] = {
      {-7, 3, Jdt},          {7, -3, Jdt},          {6, -3, Jdt},          {-6, 3, Jdt},
      {-7, -3, Jdt},         {7, 3, Jdt},           {0, -5, Jdt},          {INT_MIN, 7, Jdt},
      {INT_MAX, INT_MIN, Jdt}, {5, INT_MIN, Ldt},   {int32_t(0xa0000000), int32_t(0x90000000), Ldt},
      {-1, INT_MIN, Ldt},    {-1, 10, Ldt},         {7, 3, Ldt},           {0, int32_t(0xffffffff), Ldt},
  };
  for (const mod_case &c : cases) {
    // A constant and a variable divisor produce different instruction sequences, so each pair of
    // operands is run through both.
    for (bool constant : {true, false}) {
      SetUp();
      tree_node *m = op2(Umod, lod(20, c.type), constant ? ldc(c.b, c.type) : lod(21, c.type), c.type);
      eval(str(m, 22, c.type), xnoreg);
      Machine cpu;
      cpu.set_word(20, 0, uint32_t(c.a));
      cpu.set_word(21, 0, uint32_t(c.b));
      ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
      EXPECT_EQ(int32_t(cpu.word(22, 0)), host_mod(c.a, c.b, c.type))
          << c.a << " mod " << c.b << (c.type == Ldt ? " unsigned" : " signed")
          << (constant ? " (constant)" : " (variable)");
      TearDown();
    }
  }
  SetUp();
}

// The divisor 2^31 prints as -2147483648 because the immediate is shown signed; remu still treats
// it as unsigned.
TEST_F(OpsTest, UnsignedModuloIsTheRemainderAlone) {
  // A divisor of 2^31 or more has the sign bit set: no sign correction.
  eval(str(op2(Umod, lod(20, Ldt), ldc(INT_MIN, Ldt), Ldt), 22, Ldt), xnoreg);
  eval(str(op2(Umod, lod(20, Ldt), lod(21, Ldt), Ldt), 22, Ldt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "remu $15,$14,-2147483648", "sw $15,s22",
                                  "lw $24,s20", "lw $25,s21", "remu $8,$24,$25", "sw $8,s22"));
}

// With a known divisor of -3 one test is enough: 7 leaves 1, which is above 0, so -3 is added to
// give -2. With a variable divisor the xor shows by its sign bit whether the signs differ. The beq
// before it is needed for 6 mod -3, where the remainder 0 would otherwise also look different in
// sign and become -3.
TEST_F(OpsTest, SignedModuloSequences) {
  eval(str(op2(Umod, lod(20), ldc(-3)), 22), xnoreg);
  eval(str(op2(Umod, lod(20), lod(21)), 22), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "rem $15,$14,-3", "ble $15,0,L32",
                                  "add $15,$15,-3", "L32:", "sw $15,s22", "lw $24,s20",
                                  "lw $25,s21", "rem $8,$24,$25", "beq $8,$0,L33",
                                  "xor $9,$8,$25", "bge $9,$0,L33", "addu $8,$8,$25", "L33:",
                                  "sw $8,s22"));
}

// ---------------------------------------------------------------------------
// Constants

TEST_F(OpsTest, ZeroIsRegisterZero) {
  tree_node *z = ldc(0);
  eval(z, xnoreg);
  EXPECT_EQ(z->reg, 0);
  EXPECT_TRUE(body().empty());
  EXPECT_EQ(reg(z), 0u);
}

// Register 0 cannot stand for a doubleword zero in a pair, since its neighbour $1 is not a
// constant zero. Both halves are therefore loaded.
TEST_F(OpsTest, ZeroDoublewordLoadsBothHalvesUnderThe32BitModel) {
  opcode_arch = 0;
  eval(str(ldc(0, Idt), 20, Idt, 8), xnoreg);
  EXPECT_THAT(body(), ElementsAre("li $14,0", "li $15,0", "sw $14,s20", "sw $15,s20+4"));
}

// The high word follows the type of the constant: -5 has a high word of -1 as Idt and of 0 as Kdt.
// The byte order then decides which half goes into the first register.
TEST_F(OpsTest, DoublewordConstantPutsTheLowerAddressWordFirst) {
  for (bool little : {false, true}) {
    SetUp();
    lsb_first = little;
    eval(str(ldc(-5, Idt), 20, Idt, 8), xnoreg);
    eval(str(ldc(-5, Kdt), 21, Kdt, 8), xnoreg);
    if (little)
      EXPECT_THAT(body(), ElementsAre("li $14,-5", "li $15,-1", "sw $14,s20", "sw $15,s20+4",
                                      "li $24,-5", "li $25,0", "sw $24,s21", "sw $25,s21+4"));
    else
      EXPECT_THAT(body(), ElementsAre("li $14,-1", "li $15,-5", "sw $14,s20", "sw $15,s20+4",
                                      "li $24,0", "li $25,-5", "sw $24,s21", "sw $25,s21+4"));
    TearDown();
  }
  SetUp();
}

TEST_F(OpsTest, DoublewordArgumentConstantInRegister4) {
  processing_args = true;
  for (bool little : {false, true}) {
    SetUp();
    processing_args = true;
    lsb_first = little;
    tree_node *c = ldc(-1, Idt);
    // The high word is loaded first in either byte order. What changes is its register: $4 on
    // big-endian and $5 on little-endian.
    eval(c, 4);
    tree_node *d = ldc(-5, Idt);
    eval(d, 6);
    if (little)
      EXPECT_THAT(body(), ElementsAre("li $5,-1", "li $4,-1", "li $7,-1", "li $6,-5"));
    else
      EXPECT_THAT(body(), ElementsAre("li $4,-1", "li $5,-1", "li $6,-1", "li $7,-5"));
    TearDown();
  }
  SetUp();
}

TEST_F(OpsTest, DoublewordArgumentConstantElsewhereKeepsItsHighWord) {
  // An argument bound for memory sits in any pair: both words are loaded.
  processing_args = true;
  tree_node *c = ldc(-5, Idt);
  eval(c, xnoreg);
  EXPECT_THAT(body(), ElementsAre("li $14,-1", "li $15,-5"));
}

// The literal takes two records: the instruction, whose operand 3 is the length of the text, and
// 16 bytes holding the text padded with blanks.
TEST_F(OpsTest, FloatingLiteralCarriesItsText) {
  tree_node *c = rvalue(Qdt, "2.5");
  eval(str(c, 20, Qdt, 8), xnoreg);
  std::vector<binasm_rec> recs = body_records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(text(recs[0]), "li.d $f4,3");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(recs[1].bytes), 16), "2.5             ");
  EXPECT_EQ(text(recs[2]), "s.d $f4,s20");
}

TEST_F(OpsTest, PooledConstantsAreAddressedByTheirLabels) {
  static char digits[] = "0123456789abcdef";
  static char hello[] = "hello";
  tree_node *set = build_op(Uldc);
  set->u.Dtype = Sdt;
  set->u.Length = 8;
  // Ival carries the length of the constant's text, here the 16 hexadecimal digits of an 8-byte
  // set. For the string below, 6 also counts the terminating zero.
  set->u.Constval.Ival = 16;
  set->u.Constval.Chars = digits;
  tree_node *text = build_op(Ulca);
  text->u.Dtype = Mdt;
  text->u.Length = 6;
  text->u.Constval.Ival = 6;
  text->u.Constval.Chars = hello;
  eval(set, xnoreg);
  eval(text, xnoreg);
  EXPECT_THAT(body(), ElementsAre("la $14,L32", "la $15,L33"));
  // The pool writes both constants under those labels (the scan also
  // meets the text of the string, which is no label).
  output_pool();
  std::vector<int32_t> labels;
  // The pool is scanned from the top end of the buffer down to d_ptr. Its labels carry negative
  // symbol numbers, so -32 is the L32 that the la instructions refer to.
  for (int32_t i = ibuffer_size; i > d_ptr; --i)
    if (ibuffer_slot(i).itype() == ilabel) labels.push_back(ibuffer_slot(i).symno());
  EXPECT_THAT(labels, ::testing::IsSupersetOf({-32, -33}));
}

// ---------------------------------------------------------------------------
// Addresses, label values, retyping, stack pointer

TEST_F(OpsTest, AddressesOfLocalsAndStatics) {
  // The local lies at 32 - 8 = 24 from $29 and takes an addu; the static variable has its offset
  // folded into the la.
  frame_size = 32;
  tree_node *local = build_op(Ulda);
  local->u.Mtype = Mmt;
  local->u.offset = -8;
  tree_node *global = build_op(Ulda);
  global->u.Mtype = Smt;
  global->u.I1 = 20;
  global->u.offset = 12;
  eval(str(local, 21, Adt), xnoreg);
  eval(str(global, 21, Adt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("addu $14,$29,24", "sw $14,s21", "la $15,s20+12", "sw $15,s21"));
}

TEST_F(OpsTest, AddressOfARegisterIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tree_node *n = build_op(Ulda);
  // A variable that lives in a register has no address, so the handler must stop rather than emit
  // one.
  n->u.Mtype = Rmt;
  EXPECT_EXIT(eval(n, xnoreg), ExitedWithCode(1), "eval, line 5105\n +Unknown memory type in LDA");
}

TEST_F(OpsTest, LabelValue) {
  tree_node *lab = build_op(Ulab);
  lab->u.I1 = 40;
  // The label's number is taken from I1 of the operand, giving L40. The label node itself emits
  // nothing here.
  tree_node *v = build_op(Ucg2);
  v->op1 = lab;
  v->u.Dtype = Gdt;
  eval(str(v, 20, Gdt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("la $14,L40", "sw $14,s20"));
}

// Retyping keeps the bits: mtc1 and mfc1 move the word between register classes without converting
// it. Between Jdt and Ldt the class is the same, so no instruction appears and the store uses the
// loaded register $24.
TEST_F(OpsTest, RetypingMovesBetweenRegisterClasses) {
  tree_node *to_float = op1(Utyp, lod(20), Rdt);
  to_float->u.Dtype2 = Jdt;
  eval(str(to_float, 21, Rdt), xnoreg);
  tree_node *to_int = op1(Utyp, lod(21, Rdt), Jdt);
  to_int->u.Dtype2 = Rdt;
  eval(str(to_int, 20), xnoreg);
  tree_node *same = op1(Utyp, lod(20), Ldt);
  same->u.Dtype2 = Jdt;
  eval(str(same, 22, Ldt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "mtc1 $14,$f4", "s.s $f4,s21", "l.s $f6,s21",
                                  "mfc1 $15,$f6", "sw $15,s20", "lw $24,s20", "sw $24,s22"));
}

// The retyped node lives on in its operand's register, which must then count the node's two uses.
// The first reg() leaves one of them, and the second must still find the same register.
TEST_F(OpsTest, SharedRetypingKeepsItsRegisterForEveryUse) {
  tree_node *same = op1(Utyp, lod(20), Ldt);
  same->u.Dtype2 = Jdt;
  same->ref_count = 2;
  eval(same, xnoreg);
  unsigned r = reg(same);
  EXPECT_EQ(usage_count(r), 1u);
  EXPECT_EQ(reg(same), r);
}

// A double has 8 bytes and cannot be retyped to a 4-byte Jdt by moving one word.
TEST_F(OpsTest, RetypingADoubleIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tree_node *n = op1(Utyp, lod(20, Qdt, 8), Jdt);
  n->u.Dtype2 = Qdt;
  EXPECT_EXIT(eval(n, xnoreg), ExitedWithCode(1), "eval, line 5395\n +illegal type retyping");
}

// The outgoing argument area of max_arg_build bytes sits at the bottom of the stack. The value
// read is $29 + 16, and setting the pointer takes the same 16 off again, so the two operators are
// inverses.
TEST_F(OpsTest, StackPointerOperators) {
  max_arg_build = 16;
  tree_node *sp = build_op(Uldsp);
  eval(str(sp, 20, Adt), xnoreg);
  tree_node *set = op1(Ustsp, lod(20, Adt), Adt);
  eval(set, xnoreg);
  EXPECT_THAT(body(), ElementsAre("addiu $14,$29,16", "sw $14,s20", "lw $15,s20", "subu $29,$15,16"));
}

TEST_F(OpsTest, StackAllocationWithoutALimit) {
  // A max_stack of -1 means that no limit is kept, so the pointer is moved with neither a touch
  // nor a call.
  max_stack = -1;
  eval(op1(Uaos, ldc(24), Adt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("subu $29,$29,24"));
}

// A small block is checked by storing a zero at the new $29, its lowest address. No call is made,
// so register 31 need not be saved.
TEST_F(OpsTest, SmallStackAllocationTouchesItsTop) {
  max_stack = 1000;
  eval(op1(Uaos, ldc(24), Adt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("subu $29,$29,24", "sw $0,0($29)"));
  EXPECT_FALSE(reg_set_has(saved_regs, 31));
}

// The size goes to the limit routine in $24, before the pointer is moved. The jal overwrites
// register 31, which must therefore join the saved registers, and the frame grows to 8 to hold it.
TEST_F(OpsTest, LargeStackAllocationCallsTheLimitRoutine) {
  max_stack = 1000;
  stack_limit_bn = 77;
  eval(op1(Uaos, ldc(992), Adt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("li $24,992", ".livereg 0xc0,0x0", "jal s77", "subu $29,$29,992"));
  EXPECT_TRUE(reg_set_has(saved_regs, 31));
  EXPECT_EQ(frame_size, 8);
}

// With isa 0 the check is a branch around break 9, taken while $29 is not below $23. With isa 1 a
// single tltu does the same. The second half drops the limit, so no jal appears, and
// reversed_stack makes the allocation an addu.
TEST_F(OpsTest, VariableStackAllocationWithAStackCheck) {
  max_stack = 1000;
  stack_limit_bn = 77;
  proc_stack_check = true;
  isa = 0;
  eval(op1(Uaos, lod(20), Adt), xnoreg);
  isa = 1;
  max_stack = -1;
  reversed_stack = true;
  eval(op1(Uaos, lod(20), Adt), xnoreg);
  // Clears the switch before the comparison, so that a mismatch cannot leave it set.
  proc_stack_check = false;
  EXPECT_THAT(body(), ElementsAre("lw $24,s20", ".livereg 0xc0,0x0", "jal s77", "subu $29,$29,$24",
                                  "bgeu $29,$23,L32", "break 9", "L32:", "lw $14,s20",
                                  "addu $29,$29,$14", "tltu $29,$23,9"));
}

// ---------------------------------------------------------------------------
// The conditional value

class Cg1Test : public OpsTest {
 protected:
  // A balanced sum of 2^depth loads of symbols 30, 31, ...: it needs
  // depth + 1 registers.
  tree_node *sum_tree(int depth, int32_t &sym) {
    // The counter is passed by reference, so the leaves take consecutive symbols from left to
    // right and the caller can tell from it how many were used.
    if (depth == 0) return lod(sym++);
    tree_node *a = sum_tree(depth - 1, sym);
    tree_node *b = sum_tree(depth - 1, sym);
    return op2(Uadd, a, b);
  }

  // Evaluates Ucg1(a, sum) into global 21 and runs it with a = first.
  void check(int32_t first, int depth) {
    int32_t sym = 30;
    tree_node *b = sum_tree(depth, sym);
    tree_node *c = op2(Ucg1, lod(20), b);
    eval(str(c, 21), xnoreg);
    spilled_ = false;
    // The result goes to a symbol, so a sw addressed through $29 can only be a spill. The rfind
    // call with position 0 tests for a prefix.
    for (const std::string &t : body())
      if (t.rfind("sw", 0) == 0 && t.find("($29)") != std::string::npos) spilled_ = true;
    Machine cpu;
    cpu.set_word(20, 0, uint32_t(first));
    int32_t expected = 0;
    for (int32_t s = 30; s < sym; ++s) {
      // Each symbol holds three times its number, so depth 1 sums 90 + 93 = 183.
      cpu.set_word(s, 0, uint32_t(s * 3));
      expected += s * 3;
    }
    ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
    // The conditional value is 0 when the first operand is 0, and otherwise the second operand.
    EXPECT_EQ(int32_t(cpu.word(21, 0)), first == 0 ? 0 : expected);
  }
  bool spilled_ = false;
};

TEST_F(Cg1Test, ValueOfEitherOperand) {
  check(0, 1);
  EXPECT_FALSE(spilled_);
  // Starts an empty buffer, so that the second run does not execute the records of the first.
  SetUp();
  check(9, 1);
}

// Equal low words, 5 and 5, make the condition 0 and the result 0; 5 against 6 makes it 1 and the
// result 77.
TEST_F(Cg1Test, ConditionComparingTwoPairs) {
  // The condition is a comparison of 64-bit values: a one-register truth
  // value, which the test against zero reads whole.
  for (uint32_t low : {5u, 6u}) {
    SetUp();
    tree_node *cond = op2(Uneq, lod(20, Idt, 8), lod(22, Idt, 8), Idt);
    eval(str(op2(Ucg1, cond, lod(21)), 23), xnoreg);
    Machine cpu;
    cpu.set_word(20, 4, 5);
    cpu.set_word(22, 4, low);
    cpu.set_word(21, 0, 77);
    ASSERT_TRUE(cpu.run(body_records())) << cpu.error;
    EXPECT_EQ(cpu.word(23, 0), low == 5 ? 0u : 77u);
    TearDown();
  }
  SetUp();
}

TEST_F(Cg1Test, ValueSpilledWhileTheSecondOperandIsEvaluated) {
  // Four registers: the second operand needs them all and takes the first
  // operand's register, whose value goes to a spill temporary on that path.
  for (int32_t first : {0, 9}) {
    SetUp();
    // Leaves four registers in the pool, exactly what a sum of depth 3 needs. init_regs must
    // follow, since it builds the pool from this count.
    n_unsaved_regs = 0;
    init_regs();
    check(first, 3);
    EXPECT_TRUE(spilled_);
    TearDown();
  }
  SetUp();
}

}  // namespace
}  // namespace ops_test
