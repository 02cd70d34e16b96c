// Parameter words, parameter definitions and virtual registers, and the
// small services of tree building, on nodes made by hand.
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "build_tree.h"
#include "globals.h"
#include "overlap.h"
#include "tree.h"

namespace {

class BuildUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    initialize_tree();
    reset_build_tree();
    mark_ = alloc_mark(&tree_heap);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  static tree_node *node(Uopcode opc, Datatype dt, Memtype mt, int32_t offset, int32_t length,
                         int32_t offset2 = -1, uint8_t lexlev = 0, int32_t block = 2) {
    Bcrec u{};
    u.Opc = opc;
    u.Dtype = dt;
    u.Mtype = mt;
    u.offset = offset;
    u.Length = length;
    u.offset2 = offset2;
    u.Lexlev = lexlev;
    u.I1 = block;
    return build_u(u);
  }
  static tree_node *pdef(Datatype dt, int32_t offset, int32_t length, int32_t offset2 = -1,
                         uint8_t lexlev = 1) {
    return node(Updef, dt, Pmt, offset, length, offset2, lexlev);
  }
  static std::vector<int32_t> offsets(const tree_node *list) {
    std::vector<int32_t> v;
    for (; list != nullptr; list = list->next) v.push_back(list->u.offset);
    return v;
  }

  void *mark_ = nullptr;
};

TEST(Overlap, ByteRanges) {
  struct Case {
    int32_t o1, l1, o2, l2;
    bool want;
  };
  const Case cases[] = {
      {0, 4, 4, 4, false},  {0, 4, 3, 4, true},  {0, 4, -4, 4, false}, {0, 4, -3, 4, true},
      {0, 8, 2, 2, true},   {2, 2, 0, 8, true},  {0, 0, 0, 4, false},  {0, 4, 0, 0, false},
      // Ends beyond the 32-bit range still compare exactly.
      {INT_MAX - 1, 4, INT_MAX, 1, true},        {INT_MIN, 4, INT_MAX, 4, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(overlap(c.o1, c.l1, c.o2, c.l2), c.want)
        << c.o1 << "+" << c.l1 << " vs " << c.o2 << "+" << c.l2;
}

TEST_F(BuildUnit, PdefsSortedOnceByOffset) {
  tree_node *dup0 = pdef(Jdt, 0, 4);
  for (tree_node *p : {pdef(Jdt, 8, 4), pdef(Jdt, 0, 4), pdef(Jdt, 4, 4), dup0}) add_pdef(p);
  EXPECT_EQ(offsets(bproc.pdefs), (std::vector<int32_t>{0, 4, 8}));
  for (const tree_node *p = bproc.pdefs; p != nullptr; p = p->next) EXPECT_NE(p, dup0);
}

TEST_F(BuildUnit, PdefsDescendOnReversedStack) {
  reversed_stack = true;
  first_pmt_offset = -4;
  for (int32_t off : {-4, -12, -8}) add_pdef(pdef(Jdt, off, 4));
  EXPECT_EQ(offsets(bproc.pdefs), (std::vector<int32_t>{-4, -8, -12}));
}

TEST_F(BuildUnit, AddressTakenWordRefusesIntegerParameter) {
  note_pmt(node(Ulda, Adt, Pmt, 0, 4, 4));  // address of the parameter at 4
  EXPECT_EQ(bproc.words[1].kind, pw_address);
  EXPECT_EQ(bproc.words[1].dtype, Adt);
  EXPECT_EQ(bproc.words[0].kind, pw_unused);
  note_pmt(node(Ulod, Jdt, Pmt, 4, 4));
  EXPECT_EQ(bproc.words[1].kind, pw_address);
  EXPECT_FALSE(can_add_vreg(pdef(Jdt, 4, 4, 20)));
}

TEST_F(BuildUnit, WordsRecordWidenedUsesBigEndian) {
  note_pmt(node(Ulod, Jdt, Pmt, 0, 4));
  EXPECT_EQ(bproc.words[0].kind, pw_one_way);
  note_pmt(node(Ustr, Jdt, Pmt, 0, 4));  // the same use again
  EXPECT_EQ(bproc.words[0].kind, pw_one_way);
  // A halfword ending with the word: kept record, its type taken.
  note_pmt(node(Ulod, Hdt, Pmt, 2, 2));
  EXPECT_EQ(bproc.words[0].kind, pw_several);
  EXPECT_EQ(bproc.words[0].offset, 0);
  EXPECT_EQ(bproc.words[0].length, 4);
  EXPECT_EQ(bproc.words[0].dtype, Hdt);
  // A halfword ending before it: the record takes its place.
  note_pmt(node(Ulod, Jdt, Pmt, 0, 2));
  EXPECT_EQ(bproc.words[0].offset, 0);
  EXPECT_EQ(bproc.words[0].length, 2);
  EXPECT_EQ(bproc.words[0].dtype, Hdt);  // a Jdt use never sets the type
}

TEST_F(BuildUnit, WordsRecordWidenedUsesLittleEndian) {
  lsb_first = true;
  note_pmt(node(Ulod, Hdt, Pmt, 0, 2));
  note_pmt(node(Ulod, Jdt, Pmt, 0, 4));
  EXPECT_EQ(bproc.words[0].kind, pw_several);
  EXPECT_EQ(bproc.words[0].length, 4);
  EXPECT_EQ(bproc.words[0].offset, 0);
  EXPECT_EQ(bproc.words[0].dtype, Hdt);
}

TEST_F(BuildUnit, WordsClippedToTheFirstFour) {
  note_pmt(node(Ulod, Jdt, Pmt, 16, 4));
  note_pmt(node(Ulod, Qdt, Pmt, 12, 8));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bproc.words[k].kind, pw_unused);
  EXPECT_EQ(bproc.words[3].kind, pw_one_way);
  EXPECT_EQ(bproc.words[3].dtype, Qdt);
  // Offsets are distances from the first parameter.
  first_pmt_offset = -4;
  note_pmt(node(Ulod, Jdt, Pmt, -8, 4));
  EXPECT_EQ(bproc.words[1].kind, pw_one_way);
}

TEST_F(BuildUnit, FlaggedLabelBlocksParameters) {
  note_pmt(node(Ulod, Jdt, Pmt, 0, 4));
  EXPECT_FALSE(bproc.parameters_blocked);
  bproc.flagged_label = true;
  note_pmt(node(Ulod, Jdt, Pmt, 0, 4));
  EXPECT_TRUE(bproc.parameters_blocked);
}

TEST_F(BuildUnit, NarrowIntegerParameterTakesItsUse) {
  // A byte used at the end of its word (big-endian).
  note_pmt(node(Ulod, Jdt, Pmt, 3, 1));
  tree_node *p = pdef(Jdt, 0, 4, 16);
  EXPECT_TRUE(can_add_vreg(p));
  EXPECT_EQ(p->u.offset, 3);
  EXPECT_EQ(p->u.Length, 1);
}

TEST_F(BuildUnit, NarrowIntegerParameterLittleEndianNeedsSameStart) {
  lsb_first = true;
  note_pmt(node(Ulod, Jdt, Pmt, 3, 1));
  EXPECT_FALSE(can_add_vreg(pdef(Jdt, 0, 4, 16)));
  tree_node *p = pdef(Jdt, 3, 1, 16);
  EXPECT_TRUE(can_add_vreg(p));
  // With an inline call the parameter is taken as declared.
  reset_build_proc();
  note_pmt(node(Ulod, Jdt, Pmt, 0, 1));
  bproc.inline_call = true;
  tree_node *q = pdef(Jdt, 0, 4, 16);
  EXPECT_TRUE(can_add_vreg(q));
  EXPECT_EQ(q->u.Length, 4);
}

TEST_F(BuildUnit, UnusedIntegerParameterStaysInMemory) {
  EXPECT_FALSE(can_add_vreg(pdef(Jdt, 0, 4, 16)));
}

TEST_F(BuildUnit, DoubleParameterInFloatingRegister) {
  note_pmt(node(Ulod, Qdt, Pmt, 0, 8));
  EXPECT_TRUE(can_add_vreg(pdef(Qdt, 0, 8, 176)));  // $f12, register 44
  EXPECT_TRUE(can_add_vreg(pdef(Qdt, 0, 8, 184)));  // $f14, register 46
  EXPECT_FALSE(can_add_vreg(pdef(Qdt, 0, 8, -1)));  // in memory
  n_fp_parm_regs = 0;
  EXPECT_FALSE(can_add_vreg(pdef(Qdt, 0, 8, 176)));
}

TEST_F(BuildUnit, DoubleParameterUsedOtherwiseStaysInMemory) {
  note_pmt(node(Ulod, Qdt, Pmt, 0, 8));
  note_pmt(node(Ulod, Jdt, Pmt, 4, 4));  // its second word read as an integer
  EXPECT_EQ(bproc.words[1].kind, pw_several);
  EXPECT_FALSE(can_add_vreg(pdef(Qdt, 0, 8, 176)));
  // Not spanning two words.
  EXPECT_FALSE(can_add_vreg(pdef(Qdt, 0, 4, 176)));
}

TEST_F(BuildUnit, OtherTypesByTheirRecord) {
  note_pmt(node(Ulod, Adt, Pmt, 0, 4));
  note_pmt(node(Ulod, Rdt, Pmt, 4, 4));
  note_pmt(node(Ulod, Mdt, Pmt, 8, 4));
  note_pmt(node(Ulod, Mdt, Pmt, 12, 2));
  EXPECT_TRUE(can_add_vreg(pdef(Adt, 0, 4, 16)));
  EXPECT_FALSE(can_add_vreg(pdef(Hdt, 0, 4, 16)));  // record of another type
  EXPECT_TRUE(can_add_vreg(pdef(Rdt, 4, 4, 176)));
  EXPECT_FALSE(can_add_vreg(pdef(Rdt, 4, 4, 20)));  // a general register
  EXPECT_TRUE(can_add_vreg(pdef(Mdt, 8, 4, 24)));
  EXPECT_FALSE(can_add_vreg(pdef(Mdt, 12, 2, 28)));
  EXPECT_FALSE(can_add_vreg(pdef(Sdt, 8, 4, 24)));
  bproc.inline_call = true;
  EXPECT_TRUE(can_add_vreg(pdef(Mdt, 12, 2, 28)));
  EXPECT_TRUE(can_add_vreg(pdef(Hdt, 0, 4, 16)));
}

TEST_F(BuildUnit, VregsParametersFirstThenLocals) {
  for (tree_node *v : {node(Uvreg, Jdt, Mmt, -8, 4), node(Uvreg, Jdt, Mmt, -4, 4),
                       node(Uvreg, Jdt, Pmt, 4, 4), node(Uvreg, Jdt, Pmt, 0, 4),
                       node(Uvreg, Jdt, Mmt, -12, 4)})
    add_vreg(v);
  EXPECT_EQ(offsets(bproc.vregs), (std::vector<int32_t>{0, 4, -4, -8, -12}));
}

TEST_F(BuildUnit, VregsOrderReversedOnReversedStack) {
  reversed_stack = true;
  for (tree_node *v : {node(Uvreg, Jdt, Mmt, 8, 4), node(Uvreg, Jdt, Mmt, 4, 4),
                       node(Uvreg, Jdt, Pmt, -8, 4), node(Uvreg, Jdt, Pmt, -4, 4)})
    add_vreg(v);
  EXPECT_EQ(offsets(bproc.vregs), (std::vector<int32_t>{-4, -8, 4, 8}));
}

TEST_F(BuildUnit, VregsDroppedWhenAlreadyThere) {
  add_vreg(node(Uvreg, Jdt, Mmt, -4, 4, -1, 0, 2));
  add_vreg(node(Uvreg, Jdt, Mmt, -4, 4, -1, 0, 2));  // same offset and block
  add_vreg(node(Uvreg, Jdt, Mmt, -4, 4, -1, 0, 3));  // another block
  EXPECT_EQ(offsets(bproc.vregs), (std::vector<int32_t>{-4, -4}));
}

TEST_F(BuildUnit, ParameterVregTakesRegisterOfLaterParameter) {
  // A Uvreg of the parameter (no register home yet), then the parameter
  // accepted at the procedure's end.
  add_vreg(node(Uvreg, Jdt, Pmt, 0, 4, -1));
  note_pmt(node(Ulod, Jdt, Pmt, 0, 4));
  add_pdef(pdef(Jdt, 0, 4, 16));
  add_parm_vregs();
  ASSERT_NE(bproc.vregs, nullptr);
  EXPECT_EQ(bproc.vregs->next, nullptr);
  EXPECT_EQ(bproc.vregs->u.offset2, 16);
  // An overlapping one with a home keeps its own.
  add_vreg(node(Uvreg, Jdt, Pmt, 2, 2, 20));
  EXPECT_EQ(bproc.vregs->u.offset2, 16);
  EXPECT_EQ(bproc.vregs->next, nullptr);
}

TEST_F(BuildUnit, ParmVregsAreCopies) {
  note_pmt(node(Ulod, Jdt, Pmt, 0, 4));
  tree_node *p = pdef(Jdt, 0, 4, 16, 1);
  add_pdef(p);
  add_parm_vregs();
  ASSERT_NE(bproc.vregs, nullptr);
  EXPECT_NE(bproc.vregs, p);
  EXPECT_EQ(bproc.vregs->u.Opc, Uvreg);
  EXPECT_EQ(bproc.vregs->u.Lexlev, 0);
  EXPECT_EQ(bproc.vregs->u.offset2, 16);
  EXPECT_EQ(p->u.Opc, Updef);
}

class OutParms : public BuildUnit {
 protected:
  void SetUp() override {
    BuildUnit::SetUp();
    bproc.return_label = build_op(Ulab);
    end_ = build_op(Uend);
    bproc.return_label->next = end_;
    opt_parms = true;
  }
  // The reloads between the return label and the end, as (register offset,
  // parameter offset) pairs.
  std::vector<std::pair<int32_t, int32_t>> reloads() {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (tree_node *s = bproc.return_label->next; s != end_; s = s->next) {
      EXPECT_EQ(s->u.Opc, Ustr);
      EXPECT_EQ(s->u.Mtype, Rmt);
      EXPECT_EQ(s->op1->u.Opc, Ulod);
      EXPECT_EQ(s->op1->u.Mtype, Pmt);
      v.emplace_back(s->u.offset, s->op1->u.offset);
    }
    return v;
  }
  tree_node *end_ = nullptr;
};

TEST_F(OutParms, UpToFirstInMemory) {
  add_pdef(pdef(Jdt, 0, 4, 16, 0));
  add_pdef(pdef(Jdt, 4, 4, 20, 1));   // an in-parameter
  add_pdef(pdef(Jdt, 8, 4, 24, 0));
  add_pdef(pdef(Jdt, 12, 4, -1, 0));  // in memory: the walk ends
  add_pdef(pdef(Jdt, 16, 4, 32, 0));
  bproc.call_count = 1;
  process_out_parms();
  // Each reload goes right after the label.
  EXPECT_EQ(reloads(), (std::vector<std::pair<int32_t, int32_t>>{{24, 8}, {16, 0}}));
}

TEST_F(OutParms, VirtualRegisterNeedsNoReload) {
  add_pdef(pdef(Jdt, 0, 4, 16, 0));
  add_vreg(node(Uvreg, Jdt, Pmt, 0, 4, 16));
  bproc.call_count = 1;
  process_out_parms();
  EXPECT_TRUE(reloads().empty());
  // Without calls the reload is made all the same.
  bproc.call_count = 0;
  process_out_parms();
  EXPECT_EQ(reloads().size(), 1u);
}

TEST_F(OutParms, NothingWhenRegistersDeclared) {
  add_pdef(pdef(Jdt, 0, 4, 16, 0));
  bproc.registers_declared = true;
  process_out_parms();
  EXPECT_TRUE(reloads().empty());
}

TEST_F(BuildUnit, ForceAdd) {
  stack_entry c{nullptr, 7, 2};
  force_add(c);
  ASSERT_NE(c.tree, nullptr);
  EXPECT_EQ(c.tree->u.Opc, Uldc);
  EXPECT_EQ(c.tree->u.Dtype, Jdt);
  EXPECT_EQ(c.tree->u.Constval.Ival, 7);
  EXPECT_EQ(c.constant, 0);
  EXPECT_EQ(c.flags, 0);

  tree_node *t = node(Ulod, Jdt, Mmt, 0, 4);
  stack_entry same{t, 0, 2};
  force_add(same);
  EXPECT_EQ(same.tree, t);

  stack_entry sum{t, 5, 2};
  force_add(sum);
  ASSERT_EQ(sum.tree->u.Opc, Uadd);
  EXPECT_EQ(sum.tree->u.Lexlev, 2);
  EXPECT_EQ(sum.tree->op1, t);
  EXPECT_EQ(sum.tree->op2->u.Constval.Ival, 5);
  EXPECT_EQ(sum.flags, 0);
}

TEST_F(BuildUnit, SideEffectOfVolatileAccess) {
  EXPECT_FALSE(side_effect(nullptr));
  tree_node *plain = node(Ulod, Jdt, Mmt, 0, 4);
  tree_node *vol = node(Ulod, Jdt, Mmt, 0, 4, -1, 1);
  EXPECT_FALSE(side_effect(build_2op(Uadd, plain, ivalue(Jdt, 1))));
  EXPECT_TRUE(side_effect(build_2op(Uadd, build_1op(Uneg, vol), ivalue(Jdt, 1))));
  EXPECT_TRUE(side_effect(build_2op(Uadd, plain, vol)));
  // A label reached from a label value is no operand.
  tree_node *label = find_label(3);
  label->u.Lexlev = 1;
  EXPECT_FALSE(side_effect(build_1op(Ucg2, label)));
  // A long chain of first operands.
  tree_node *t = vol;
  for (int i = 0; i < 200000; ++i) t = build_1op(Uneg, t);
  EXPECT_TRUE(side_effect(t));
}

// Duplicated values share their trees: sums taking the one before twice,
// 64 levels deep, are a graph of 65 nodes, not a tree of 2^64.
TEST_F(BuildUnit, SideEffectOfSharedSumsVisitsEachNodeOnce) {
  tree_node *sum = node(Ulod, Jdt, Mmt, 0, 4);
  for (int k = 0; k < 64; ++k) sum = build_2op(Uadd, sum, sum);
  EXPECT_FALSE(side_effect(sum));
  // The volatile load is reached only after the shared sums are walked.
  tree_node *vol = node(Ulod, Jdt, Mmt, 0, 4, -1, 1);
  EXPECT_TRUE(side_effect(build_2op(Uadd, vol, sum)));
  tree_node *deep = vol;
  for (int k = 0; k < 64; ++k) deep = build_2op(Uadd, deep, deep);
  EXPECT_TRUE(side_effect(deep));
}

TEST_F(BuildUnit, LabelTableBuckets) {
  tree_node *a = find_label(5);
  EXPECT_EQ(find_label(5), a);
  EXPECT_EQ(search_label(5), a);
  EXPECT_EQ(search_label(6), nullptr);
  // 258 shares the bucket of 5 and goes to its head.
  tree_node *b = find_label(258);
  EXPECT_EQ(b->op1, a);
  EXPECT_EQ(search_label(5), a);
  // A negative number hashes as unsigned: 4294967295 mod 253 is 80.
  tree_node *m = find_label(-1);
  tree_node *n = find_label(80);
  EXPECT_EQ(n->op1, m);
  EXPECT_EQ(m->u.Opc, Ulab);
  EXPECT_EQ(m->u.I1, -1);
  EXPECT_EQ(m->next, nullptr);
}

TEST_F(BuildUnit, InsertListKeepsPriors) {
  tree_node *a = build_op(Uent);
  tree_node *z = build_op(Uend);
  append_statement(a);
  append_statement(z);
  tree_node *l1 = build_op(Uoptn);
  tree_node *l2 = build_op(Uoptn);
  l1->next = l2;
  insert_list(a, l1);
  EXPECT_EQ(a->next, l1);
  EXPECT_EQ(l2->next, z);
  EXPECT_EQ(z->prior, a);
  EXPECT_EQ(l1->prior, nullptr);
  insert_list(a, nullptr);
  EXPECT_EQ(a->next, l1);
}

}  // namespace
