// Branches, traps and checks, the compare-and-branch expansions and the
// conversion tables, on hand-built trees and registers: the records each
// operation writes into the instruction buffer.  What the code computes is
// tested by running it (branch_fixtures/branch_seq.sh, branch_qemu.sh).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch.h"
#include "cmpbranch.h"
#include "convert.h"
#include "dwpairs.h"
#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "temps.h"
#include "tree.h"

namespace {

// A record as the tests compare it.
struct rec {
  unsigned kind;  // icode or ilabel
  unsigned op;
  unsigned r1, r2;
  int32_t imm;    // immediate, or reg3 for frrr
  int32_t sym;    // label (negative) or symbol
  bool operator==(const rec &o) const {
    return kind == o.kind && op == o.op && r1 == o.r1 && r2 == o.r2 && imm == o.imm && sym == o.sym;
  }
};

std::ostream &operator<<(std::ostream &os, const rec &r) {
  if (r.kind == ilabel) return os << "label " << r.sym;
  return os << opcode_tab[r.op] << " r1=" << r.r1 << " r2=" << r.r2 << " imm=" << r.imm
            << " sym=" << r.sym;
}

// Code records name their registers; xnoreg where the form has none.
rec code(unsigned op, unsigned r1, unsigned r2, int32_t imm, int32_t sym = 0) {
  return {icode, op, r1, r2, imm, sym};
}
rec label(int32_t lab) { return {ilabel, 0, 0, 0, 0, -lab}; }

class Branches : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    reset_regs();
    reset_temps();
    init_ibuffer();
    initialize_tree();
    init_eval();
    init_regs();
    init_temps();
    frame_size = 0;
    frame_pointer = 29;
    start_ = i_ptr;
  }

  // The records emitted since the test began (or since mark()).
  std::vector<rec> emitted() const {
    std::vector<rec> out;
    for (int32_t i = start_; i < i_ptr; ++i) {
      const binasm_rec &b = ibuffer_slot(i);
      if (b.itype() == ilabel) {
        out.push_back({ilabel, 0, 0, 0, 0, b.symno()});
        continue;
      }
      if (b.itype() != icode) continue;
      int32_t imm = b.form() == frrr ? int32_t(b.reg3()) : b.immediate();
      out.push_back({icode, b.opcode(), b.reg1(), b.reg2(), imm, b.symno()});
    }
    return out;
  }
  void mark() { start_ = i_ptr; }

  // A node whose value is already in register r (claimed for its uses).
  tree_node *in_register(Datatype t, unsigned r, uint16_t uses = 1) {
    tree_node *n = build_op(Ulod);
    n->u.Dtype = t;
    n->ref_count = uses;
    n->reg = uint8_t(get_reg(r, n, uses));
    return n;
  }
  tree_node *compare(Uopcode opc, Datatype t, tree_node *a, tree_node *b) {
    tree_node *n = build_2op(opc, a, b);
    n->u.Dtype = t;
    return n;
  }

  int32_t start_ = 1;
};

// The next label gen_label_id will hand out.
int32_t next_label() {
  int32_t l = gen_label_id();
  return l + 1;
}

// ---------------------------------------------------------------------------
// Tables

TEST_F(Branches, ComparisonAndInversionTables) {
  struct row {
    Uopcode opc;
    unsigned br, ubr, trapop, utrapop;
  };
  const row rows[] = {
      {Uequ, zbeq, zbeq, zteq, zteq},   {Uneq, zbne, zbne, ztne, ztne},
      {Ugeq, zbge, zbgeu, ztge, ztgeu}, {Ugrt, zbgt, zbgtu, zbad2, zbad2},
      {Uleq, zble, zbleu, zbad2, zbad2}, {Ules, zblt, zbltu, ztlt, ztltu},
  };
  for (const row &r : rows) {
    EXPECT_EQ(br[r.opc], r.br) << r.opc;
    EXPECT_EQ(ubr[r.opc], r.ubr) << r.opc;
    EXPECT_EQ(trapop[r.opc], r.trapop) << r.opc;
    EXPECT_EQ(utrapop[r.opc], r.utrapop) << r.opc;
  }
  EXPECT_EQ(br[Uadd], zbad2);
  EXPECT_EQ(utrapop[Ulnot], zbad2);

  const unsigned pairs[][2] = {{zbeq, zbne}, {zbge, zblt}, {zbgeu, zbltu}, {zbgt, zble},
                               {zbgtu, zbleu}, {ztge, ztlt}, {ztgeu, ztltu}, {zteq, ztne}};
  unsigned paired = 0;
  for (const auto &p : pairs) {
    EXPECT_EQ(inv[p[0]], p[1]);
    EXPECT_EQ(inv[p[1]], p[0]);
    paired += 2;
  }
  unsigned others = 0;
  for (unsigned op = 0; op < kInvSize; ++op) others += inv[op] == zbad2;
  EXPECT_EQ(others, kInvSize - paired);
}

TEST_F(Branches, ConversionTables) {
  // cvt_tab by its rows: word, 64-bit, single and double sources.
  for (Datatype w : {Adt, Hdt, Jdt, Ldt}) {
    for (Datatype to : {Adt, Hdt, Jdt, Ldt, Idt, Kdt}) EXPECT_EQ(cvt_tab(w, to), znop);
    EXPECT_EQ(cvt_tab(w, Rdt), zcvt_s_w);
    EXPECT_EQ(cvt_tab(w, Qdt), zcvt_d_w);
    EXPECT_EQ(cvt_tab(Rdt, w), ztrunc_w_s);
    EXPECT_EQ(cvt_tab(Qdt, w), ztrunc_w_d);
  }
  EXPECT_EQ(cvt_tab(Idt, Rdt), zcvt_s_l);
  EXPECT_EQ(cvt_tab(Kdt, Qdt), zcvt_d_l);
  EXPECT_EQ(cvt_tab(Rdt, Idt), ztrunc_l_s);
  EXPECT_EQ(cvt_tab(Rdt, Kdt), ztrunc_l_s);
  EXPECT_EQ(cvt_tab(Qdt, Idt), ztrunc_l_d);
  EXPECT_EQ(cvt_tab(Qdt, Kdt), ztrunc_w_d);
  EXPECT_EQ(cvt_tab(Rdt, Qdt), zcvt_d_s);
  EXPECT_EQ(cvt_tab(Qdt, Rdt), zcvt_s_d);
  EXPECT_EQ(cvt_tab(Qdt, Qdt), znop);
  EXPECT_EQ(cvt_tab(Xdt, Qdt), znop);
  EXPECT_EQ(cvt_tab(Sdt, Rdt), znop);

  EXPECT_EQ(rnd_tab(Rdt, Ldt), zroundu_w_s);
  EXPECT_EQ(rnd_tab(Rdt, Adt), zroundu_w_s);
  EXPECT_EQ(rnd_tab(Rdt, Jdt), zround_w_s);
  EXPECT_EQ(rnd_tab(Qdt, Hdt), zroundu_w_d);
  EXPECT_EQ(rnd_tab(Qdt, Jdt), zround_w_d);
  EXPECT_EQ(rnd_tab(Rdt, Idt), 336u);
  EXPECT_EQ(rnd_tab(Qdt, Kdt), 340u);
  EXPECT_EQ(rnd_tab(Jdt, Jdt), znop);
}

TEST_F(Branches, ShiftCountMask) {
  EXPECT_EQ(shift_count_mask(Jdt), 31);
  EXPECT_EQ(shift_count_mask(Ldt), 31);
  EXPECT_EQ(shift_count_mask(Idt), 63);
  EXPECT_EQ(shift_count_mask(Kdt), 63);
}

// ---------------------------------------------------------------------------
// Compare-and-branch and compare-and-trap

TEST_F(Branches, OrdinaryValuesGetOneInstruction) {
  tree_node *word = build_op(Ulod);
  word->u.Dtype = Jdt;
  emit_branch_rrll(zbgt, 8, 9, 5, word);
  emit_branch_rill(zbltu, 8, -1, 7, 5, word);
  emit_trap_rri(ztge, 8, 9, 6, word);
  emit_trap_ri(ztltu, 8, -1, 7, word);
  std::vector<rec> want = {code(zbgt, 8, 9, 0, -5), code(zbltu, 8, xnoreg, 7, -5),
                           code(ztge, 8, 9, 6), code(ztltu, 8, xnoreg, 7)};
  EXPECT_EQ(emitted(), want);
}

TEST_F(Branches, PairComparedWithAnImmediateLittleEndian) {
  lsb_first = true;
  tree_node *pair = build_op(Ulod);
  pair->u.Dtype = Idt;
  int32_t s = next_label();
  emit_branch_rill(zbgt, 8, 0, 5, 3, pair);
  // The high word (register 9) against 0 first, the low word (8) against
  // 5 second, unsigned; one new label after the last instruction.
  std::vector<rec> want = {code(zbgt, 9, xnoreg, 0, -3), code(zblt, 9, xnoreg, 0, -s),
                           code(zbgtu, 8, xnoreg, 5, -3), label(s)};
  EXPECT_EQ(emitted(), want);
}

TEST_F(Branches, PairSequencesAndTheirLabels) {
  tree_node *pair = build_op(Ulod);
  pair->u.Dtype = Kdt;
  // bne: two branches, no label.
  emit_branch_rrll(zbne, 8, 10, 4, pair);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbne, 8, 10, 0, -4), code(zbne, 9, 11, 0, -4)}));
  mark();
  int32_t s = next_label();
  emit_branch_rrll(zbeq, 8, 10, 4, pair);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbne, 8, 10, 0, -s), code(zbeq, 9, 11, 0, -4),
                                         label(s)}));
  mark();
  // Big-endian: register 8 holds the high word.
  s = next_label();
  emit_branch_rrll(zbleu, 8, 10, 4, pair);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbltu, 8, 10, 0, -4), code(zbgtu, 8, 10, 0, -s),
                                         code(zbleu, 9, 11, 0, -4), label(s)}));
  mark();
  // A sign test looks at one register, as it stands.
  emit_branch_rrll(zbgez, 8, xnoreg, 4, pair);
  EXPECT_EQ(emitted().size(), 1u);
  mark();
  // tne: two traps, no label; tge exchanges the high words.
  emit_trap_rri(ztne, 8, 10, 6, pair);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(ztne, 8, 10, 6), code(ztne, 9, 11, 6)}));
  mark();
  s = next_label();
  emit_trap_rri(ztgeu, 8, 10, 6, pair);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(ztltu, 10, 8, 6), code(zbltu, 8, 10, 0, -s),
                                         code(ztgeu, 9, 11, 6), label(s)}));
  mark();
  s = next_label();
  emit_trap_ri(ztge, 8, -1, 5, pair);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zblt, 8, xnoreg, -1, -s), code(ztne, 8, xnoreg, -1),
                                         code(ztgeu, 9, xnoreg, 5), label(s)}));
}

TEST_F(Branches, RegisterZeroIsTheZeroPair) {
  tree_node *pair = build_op(Ulod);
  pair->u.Dtype = Idt;
  emit_branch_rrll(zbne, 8, 0, 4, pair);
  emit_trap_rri(ztne, 8, 0, 6, pair);
  // Never register 1 as the second half of register 0.
  std::vector<rec> want = {code(zbne, 8, 0, 0, -4), code(zbne, 9, 0, 0, -4), code(ztne, 8, 0, 6),
                           code(ztne, 9, 0, 6)};
  EXPECT_EQ(emitted(), want);
}

// ---------------------------------------------------------------------------
// jump and trap

TEST_F(Branches, FalseJumpOnLessThan) {
  tree_node *a = in_register(Jdt, 8), *b = in_register(Jdt, 9);
  jump(compare(Ules, Jdt, a, b), true, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbge, 8, 9, 0, -7)}));
  mark();
  a = in_register(Ldt, 8);
  b = in_register(Ldt, 9);
  jump(compare(Ules, Ldt, a, b), true, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbgeu, 8, 9, 0, -7)}));
  mark();
  // Kdt in one 64-bit register.
  opcode_arch = 1;
  a = in_register(Kdt, 8);
  b = in_register(Kdt, 9);
  jump(compare(Ules, Kdt, a, b), true, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbgeu, 8, 9, 0, -7)}));
}

TEST_F(Branches, NegationInvertsTheSense) {
  tree_node *x = in_register(Jdt, 8);
  tree_node *n = build_1op(Ulnot, x);
  n->u.Dtype = Jdt;
  jump(n, true, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbne, 8, 0, 0, -7)}));
}

TEST_F(Branches, SharedComparisonIsTestedAsAValue) {
  // A comparison of 64-bit values already evaluated: its value is a word.
  tree_node *a = build_op(Ulod), *b = build_op(Ulod);
  tree_node *c = compare(Ules, Idt, a, b);
  c->ref_count = 2;
  c->reg = uint8_t(get_reg(12, nullptr, 2));
  jump(c, false, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbne, 12, 0, 0, -7)}));
}

TEST_F(Branches, PairValueAgainstZeroTestsBothWords) {
  tree_node *v = in_register(Idt, 8);
  jump(v, false, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zbne, 8, 0, 0, -7), code(zbne, 9, 0, 0, -7)}));
}

TEST_F(Branches, PairAgainstANegativeConstantUsesItsSignExtension) {
  tree_node *a = in_register(Idt, 8);
  tree_node *k = ivalue(Idt, -3);
  int32_t s = next_label();
  jump(compare(Ules, Idt, a, k), false, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zblt, 8, xnoreg, -1, -7), code(zbgt, 8, xnoreg, -1, -s),
                                         code(zbltu, 9, xnoreg, -3, -7), label(s)}));
}

// Tree building drops a conversion between the two 64-bit types, so a
// constant compared with a pair may have either: its own type tells how it
// widens (an Idt -3 under a Kdt comparison is 0xfffffffffffffffd, a Kdt -1
// under an Idt one is 0x00000000ffffffff).
TEST_F(Branches, PairConstantWidensByItsOwnType) {
  struct Case {
    Datatype compared, constant;
    int32_t k, hi;
  };
  const Case cases[] = {
      {Kdt, Idt, -3, -1}, {Kdt, Kdt, -3, 0}, {Idt, Kdt, -1, 0},
      {Idt, Idt, -1, -1}, {Kdt, Jdt, -5, -1}, {Idt, Ldt, -5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.compared) << " " << int(c.constant) << " " << c.k);
    mark();
    tree_node *a = in_register(c.compared, 8);
    int32_t s = next_label();
    jump(compare(Ules, c.compared, a, ivalue(c.constant, c.k)), false, 7);
    unsigned lt = c.compared == Idt ? zblt : zbltu, gt = c.compared == Idt ? zbgt : zbgtu;
    EXPECT_EQ(emitted(), (std::vector<rec>{code(lt, 8, xnoreg, c.hi, -7), code(gt, 8, xnoreg, c.hi, -s),
                                           code(zbltu, 9, xnoreg, c.k, -7), label(s)}));
  }
}

// a > k traps as a >= k + 1 only when k + 1 is a constant of k's own type;
// a 64-bit comparison counts in 64 bits.
TEST_F(Branches, PairTrapOnGreaterThanAddsOneIn64Bits) {
  struct Case {
    Datatype constant;
    int32_t k;
    bool immediate;
    int32_t hi, lo;  // of k + 1
  };
  const Case cases[] = {
      {Idt, 5, true, 0, 6},
      {Idt, -2, true, -1, -1},          // 0xff..fe + 1 is all ones
      {Idt, -1, false, 0, 0},           // all ones: nothing above it
      {Idt, 2147483647, false, 0, 0},   // 0x80000000 is no Idt word
      {Kdt, 2147483647, true, 0, int32_t(0x80000000u)},
      {Kdt, -1, false, 0, 0},           // 0x1_00000000 is no Kdt word
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.constant) << " " << c.k);
    mark();
    tree_node *a = in_register(Kdt, 8);
    trap(8, compare(Ugrt, Kdt, a, ivalue(c.constant, c.k)), false);
    std::vector<rec> got = emitted();
    ASSERT_FALSE(got.empty());
    if (c.immediate) {
      // tgeu: bltu H(a), hi, S; tne H(a), hi; tgeu L(a), lo; S:
      ASSERT_EQ(got.size(), 4u);
      EXPECT_EQ(got[0], code(zbltu, 8, xnoreg, c.hi, got[0].sym));
      EXPECT_EQ(got[1], code(ztne, 8, xnoreg, c.hi));
      EXPECT_EQ(got[2], code(ztgeu, 9, xnoreg, c.lo));
    } else {
      // The operands exchanged: k < a with k in a register pair.
      for (const rec &r : got) EXPECT_NE(r.op, ztgeu);
      EXPECT_EQ(got.front().op, zli);
    }
  }
}

TEST_F(Branches, FloatingNotEqualOnTrue) {
  tree_node *a = build_op(Ulod), *b = build_op(Ulod);
  a->u.Dtype = b->u.Dtype = Qdt;
  a->reg = uint8_t(get_fp_reg(36, a, d_reg, 1));
  b->reg = uint8_t(get_fp_reg(38, b, d_reg, 1));
  jump(compare(Uneq, Qdt, a, b), false, 7);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zc_eq_d, 36, 38, 0), code(zbc1f, xnoreg, xnoreg, 0, -7)}));
}

TEST_F(Branches, TrapsRewriteGreaterThan) {
  // a > 5 with the immediate code 8: a >= 6.
  tree_node *a = in_register(Jdt, 8);
  trap(8, compare(Ugrt, Jdt, a, ivalue(Jdt, 5)), false);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(ztge, 8, xnoreg, 6)}));
  mark();
  // a > b: b < a.
  a = in_register(Jdt, 8);
  tree_node *b = in_register(Jdt, 9);
  trap(9, compare(Ugrt, Jdt, a, b), false);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(ztlt, 9, 8, 9)}));
  mark();
  // a > INT_MAX has no a >= k + 1: the operands are exchanged instead.
  a = in_register(Jdt, 8);
  trap(8, compare(Ugrt, Jdt, a, ivalue(Jdt, 2147483647)), false);
  std::vector<rec> got = emitted();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].op, zli);
  EXPECT_EQ(got[0].imm, 2147483647);
  EXPECT_EQ(got[1], code(ztlt, got[0].r1, 8, 8));
}

TEST_F(Branches, BoundsEveryValueMeetsEmitNothing) {
  auto check = [&](Uopcode opc, Datatype t, int32_t bound) {
    tree_node *v = in_register(t, 8);
    tree_node *n = build_1op(opc, v);
    n->u.Dtype = t;
    n->u.I1 = bound;
    eval_handler_of(opc)(n, xnoreg);
    EXPECT_EQ(n->reg, 8);
    std::vector<rec> got = emitted();
    mark();
    free_reg(8);
    return got;
  };
  EXPECT_TRUE(check(Uchkh, Jdt, 0x7fffffff).empty());
  EXPECT_TRUE(check(Uchkl, Ldt, 0).empty());
  EXPECT_EQ(check(Uchkh, Ldt, 10), (std::vector<rec>{code(ztgeu, 8, xnoreg, 11)}));
  EXPECT_EQ(check(Uchkl, Jdt, -5), (std::vector<rec>{code(ztlt, 8, xnoreg, -5)}));
}

TEST_F(Branches, CheckedNarrowing) {
  tree_node *v = in_register(Jdt, 8);
  tree_node *n = build_1op(Ucvtl, v);
  n->u.Dtype = Jdt;
  n->u.I1 = 8;
  n->u.Lexlev = 2;
  eval_handler_of(Ucvtl)(n, xnoreg);
  unsigned r = n->reg;
  ASSERT_NE(r, 8u);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zsll, r, 8, 24), code(zsra, r, r, 24), code(ztne, r, 8, 6)}));
}

TEST_F(Branches, JumpToTheEndIsTheReturn) {
  tree_node *target = build_op(Ulab);
  target->u.I1 = 7;
  tree_node *loc = build_op(Uloc);
  tree_node *end = build_op(Uend);
  target->next = loc;
  loc->next = end;
  tree_node *ujp = build_op(Uujp);
  ujp->op2 = target;
  proc_result_type = Jdt;
  eval_handler_of(Uujp)(ujp, xnoreg);
  std::vector<rec> got = emitted();
  EXPECT_EQ(got, (std::vector<rec>{code(zj, 31, xnoreg, 0)}));
  EXPECT_EQ(ibuffer_slot(i_ptr - 2).itype(), unsigned(ilivereg));
  mark();
  // With a frame the epilogue is needed: a branch to the label.
  frame_size = 24;
  eval_handler_of(Uujp)(ujp, xnoreg);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zb, xnoreg, xnoreg, 0, -7)}));
}

TEST_F(Branches, IndirectAndCaseJumps) {
  tree_node *target = in_register(Adt, 8);
  tree_node *ijp = build_1op(Uijp, target);
  eval_handler_of(Uijp)(ijp, xnoreg);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zj, 8, xnoreg, 0)}));
  mark();

  // The selector's own register when nothing else holds it.
  tree_node *table = build_op(Uclab);
  table->u.I1 = 9;
  tree_node *sel = in_register(Ldt, 8);
  tree_node *xjp = build_2op(Uxjp, sel, table);
  eval_handler_of(Uxjp)(xjp, xnoreg);
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zsll, 8, 8, 2), code(zlw, 8, 8, 0, -9), code(zj, 8, xnoreg, 0)}));
  mark();
  // A selector in a register outside the pool (a register variable) is
  // not overwritten: the address is built in a scratch register.
  tree_node *var = build_op(Ulod);
  var->u.Dtype = Ldt;
  var->reg = uint8_t(get_reg1(16, var, 1));
  xjp = build_2op(Uxjp, var, table);
  eval_handler_of(Uxjp)(xjp, xnoreg);
  std::vector<rec> got = emitted();
  ASSERT_EQ(got.size(), 3u);
  unsigned t = got[0].r1;
  EXPECT_NE(t, 16u);
  EXPECT_EQ(got[0], code(zsll, t, 16, 2));
  EXPECT_EQ(got[1], code(zlw, t, t, 0, -9));
  EXPECT_EQ(got[2], code(zj, t, xnoreg, 0));
}

// Conversions that are not built end the run with an internal error.
using BranchesDeathTest = Branches;

TEST_F(BranchesDeathTest, ConversionsWithoutCode) {
  auto convert = [&](Datatype to, Datatype from) {
    tree_node *v = build_op(Ulod);
    v->u.Dtype = from;
    v->reg = uint8_t(from == Qdt ? get_fp_reg(36, v, d_reg, 1) : get_reg(8, v, 1));
    tree_node *n = build_1op(Ucvt, v);
    n->u.Dtype = to;
    n->u.Dtype2 = from;
    eval_handler_of(Ucvt)(n, xnoreg);
  };
  EXPECT_EXIT(convert(Idt, Qdt), testing::ExitedWithCode(1),
              "eval, line 5370\n {16}conversion of floating point to a 64-bit integer not "
              "supported with 32-bit registers\n");
  EXPECT_EXIT(convert(Jdt, Sdt), testing::ExitedWithCode(1),
              "eval, line 5368\n {16}illegal type conversions\n");
  EXPECT_EXIT(
      {
        opcode_arch = 1;
        convert(Qdt, Kdt);
      },
      testing::ExitedWithCode(1),
      "conversion between floating point and 64-bit integers not supported with 64-bit registers");
}

// ---------------------------------------------------------------------------
// Double-word operations

TEST_F(Branches, UnknownPairOperationIsReported) {
  tree_node *pair = build_op(Uadd);
  pair->u.Dtype = Idt;
  testing::internal::CaptureStderr();
  dw_pair_rrr(zmulo, 8, 10, 12, pair);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zmulo: r,r,r operation not yet implemented.\n");
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zmulo, 8, 10, 12)}));
  mark();
  testing::internal::CaptureStderr();
  dw_pair_rri(zmulo, 8, 10, 0, 3, pair);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(emitted(), (std::vector<rec>{code(zmulo, 8, 10, 3)}));
}

TEST_F(Branches, ScratchRegistersAvoidReleasedOperands) {
  // Operands in registers the manager counts free: the borrow of a
  // subtraction goes to none of them.
  tree_node *pair = build_op(Usub);
  pair->u.Dtype = Idt;
  dw_pair_rrr(zsubu, 14, 24, 8, pair);
  std::vector<rec> got = emitted();
  ASSERT_FALSE(got.empty());
  unsigned t = got[0].r1;
  for (unsigned r : {14u, 15u, 24u, 25u, 8u, 9u}) EXPECT_NE(t, r);
  EXPECT_TRUE(list_is_empty(gp_regs_used));
}

}  // namespace

namespace {

// Every register of the pool holds an operand: a leaf procedure's
// variables can take all the other caller-saved registers.  The sequences
// that need a scratch then lend one from outside the pool: its value goes
// to a spill temporary before the sequence and comes back after it.
TEST_F(Branches, ScratchIsLentWhenEveryPoolRegisterIsAnOperand) {
  struct pair_case {
    const char *what;
    unsigned op;
    int form;  // 0: rrr, 1: rri, 2: rr
    unsigned d;
  };
  const pair_case cases[] = {
      {"slt into a's high word", zslt, 0, 24},  {"sltu into a's low word", zsltu, 0, 25},
      {"sne into b", zsne, 0, 14},              {"addu over a", zaddu, 0, 24},
      {"subu over b", zsubu, 0, 14},            {"sll by a pair count", zsll, 0, 24},
      {"sra by a pair count", zsra, 0, 14},     {"sll by 40 over a", zsll, 1, 24},
      {"srl by 3 over a", zsrl, 1, 24},         {"negu over a", znegu, 2, 24},
      {"mul over a", zmul, 0, 24},              {"mul by 3 over a", zmul, 1, 24},
  };
  for (const pair_case &c : cases) {
    SetUp();
    reset_regs();
    n_unsaved_regs = 0;
    init_regs();
    tree_node *a = in_register(Idt, 24);
    tree_node *b = in_register(Idt, 14);
    tree_node *node = compare(Usub, Idt, a, b);
    node->u.Opc = Ushl;
    // The other pair is read by the same instruction (an operand of an
    // enclosing operation already taken): it cannot be spilled either.
    hold_reg(14);
    hold_reg(15);
    mark();
    if (c.form == 0)
      dw_pair_rrr(c.op, c.d, 24, 14, node);
    else if (c.form == 1)
      dw_pair_rri(c.op, c.d, 24, 0, c.op == zsll ? 40 : 3, node);
    else
      dw_pair_rr(c.op, c.d, 24, node);
    std::vector<rec> got = emitted();
    ASSERT_GE(got.size(), 3u) << c.what;
    const rec &save = got.front(), &back = got.back();
    EXPECT_EQ(save.op, unsigned(zsw)) << c.what;
    EXPECT_EQ(back.op, unsigned(zlw)) << c.what;
    EXPECT_EQ(save.r1, back.r1) << c.what;
    EXPECT_EQ(save.r2, 29u) << c.what;
    EXPECT_EQ(back.r2, 29u) << c.what;
    EXPECT_EQ(save.imm, back.imm) << c.what;
    for (unsigned r : {14u, 15u, 24u, 25u, 29u}) EXPECT_NE(save.r1, r) << c.what;
    // Nothing between the two touches the lent register's slot.
    for (std::size_t i = 1; i + 1 < got.size(); ++i)
      EXPECT_FALSE(got[i].r2 == 29u && got[i].imm == save.imm) << c.what << " record " << i;
    EXPECT_NE(get_temp_area_size(), 0) << c.what;
    TearDown();
  }
  SetUp();
}

// Four floating-point register variables of a leaf procedure take $f16 and
// $f18 out of the pool, leaving $f4-$f10, and $f4 holds a word that a store
// takes from it (a double converted at once), which cannot move.  An
// unsigned word to single then builds its double in the word's own copy
// and needs no more than is left; a 64-bit value to single needs one
// register more (two when the enclosing instruction holds $f10 as well),
// which is lent from outside the pool, $f0 first, then $f2: each stored as
// a double before the sequence and loaded back after it, the last lent
// first.
TEST_F(Branches, FloatingScratchIsLentWhenThePoolIsFull) {
  struct cvt_case {
    const char *what;
    Datatype from, to;
    bool hold_f10;
    std::vector<unsigned> lent;
  };
  const cvt_case cases[] = {
      {"unsigned word to single", Ldt, Rdt, false, {}},
      {"unsigned word to double", Ldt, Qdt, false, {}},
      {"signed pair to double", Idt, Qdt, false, {}},
      {"unsigned pair to double", Kdt, Qdt, false, {}},
      {"signed pair to single", Idt, Rdt, false, {32}},
      {"unsigned pair to single", Kdt, Rdt, false, {32}},
      {"unsigned pair to single, $f10 held", Kdt, Rdt, true, {32, 34}},
      {"single to unsigned word", Rdt, Ldt, false, {}},
      {"double to unsigned word", Qdt, Ldt, false, {}},
  };
  for (const cvt_case &c : cases) {
    SetUp();
    reset_regs();
    init_regs();
    remove_from_fp_free_list(48, d_reg);
    remove_from_fp_free_list(50, d_reg);
    unsigned kept = get_free_fp_reg(nullptr, d_reg, 1);
    ASSERT_EQ(kept, 36u) << c.what;
    bool from_fp = c.from == Rdt || c.from == Qdt;
    tree_node *v = build_op(Ulod);
    v->u.Dtype = c.from;
    v->reg = uint8_t(from_fp ? get_fp_reg(38, v, c.from == Qdt ? d_reg : f_reg, 1) : get_reg(8, v, 1));
    if (c.hold_f10) {
      tree_node *other = build_op(Ulod);
      other->u.Dtype = Qdt;
      other->reg = uint8_t(get_fp_reg(42, other, d_reg, 1));
      hold_reg(42);
    }
    tree_node *n = build_1op(Ucvt, v);
    n->u.Dtype = c.to;
    n->u.Dtype2 = c.from;
    mark();
    eval_handler_of(Ucvt)(n, xnoreg);
    std::vector<rec> got = emitted();
    std::vector<unsigned> lent;
    for (const rec &r : got)
      if (r.kind == icode && r.op == zs_d && r.r2 == 29u) lent.push_back(r.r1);
    EXPECT_EQ(lent, c.lent) << c.what;
    // Stores first, in lending order; loads last, the other way round, from
    // the same slots; nothing between touches a slot.
    for (std::size_t k = 0; k < lent.size() && k < c.lent.size(); ++k) {
      const rec &save = got[k], &back = got[got.size() - 1 - k];
      EXPECT_EQ(save, code(zs_d, c.lent[k], 29, save.imm)) << c.what;
      EXPECT_EQ(back, code(zl_d, c.lent[k], 29, save.imm)) << c.what;
      for (std::size_t i = lent.size(); i + lent.size() < got.size(); ++i)
        EXPECT_FALSE(got[i].r2 == 29u && got[i].imm == save.imm) << c.what << " record " << i;
    }
    EXPECT_NE(n->reg, kept) << c.what;
    TearDown();
  }
  SetUp();
}

}  // namespace
