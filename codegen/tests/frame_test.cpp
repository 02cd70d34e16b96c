// Frame offsets and the parameter-register mapping, on hand-built parameter
// lists and calls.
#include <gtest/gtest.h>

#include <vector>

#include "frame.h"
#include "globals.h"
#include "report.h"
#include "tree.h"

namespace {

// Checks which registers parameters and call arguments are assigned, and how an argument word is
// stored to memory when an argument expression reads it. Tests build nodes, link them with chain,
// run a mapping over the list, then read the answer from u.offset2 and, for calls, from the global
// pars. Tests that read pars first run map_pars_to_regs or fill pars by hand. Settings are globals
// that tests change freely, so SetUp resets them each time; nodes live on tree_heap and go
// together when TearDown releases the mark.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    initialize_tree();
    mark_ = alloc_mark(&tree_heap);
    ASSERT_NE(mark_, nullptr);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  static tree_node *node(Uopcode opc, Datatype dt, int32_t offset, int32_t length = 4) {
    tree_node *n = build_op(opc);
    n->u.Dtype = dt;
    n->u.offset = offset;
    n->u.Length = length;
    // -1 means no register. Starting from it lets a test tell a node the mapping passed over from
    // one it assigned, since register 0 would otherwise look like an answer.
    n->u.offset2 = -1;
    return n;
  }

  // Links the nodes through next and prior; answers the first.
  static tree_node *chain(std::vector<tree_node *> nodes) {
    // Writing the bound as i + 1 keeps the unsigned arithmetic from wrapping on an empty list, but
    // front() below still needs at least one node.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
      nodes[i]->next = nodes[i + 1];
      nodes[i + 1]->prior = nodes[i];
    }
    return nodes.front();
  }

  // A load from the outgoing argument area (Amt). Its offset is in bytes, so with 4-byte words
  // offset 12 is argument word 3.
  static tree_node *arg_load(int32_t offset) {
    tree_node *l = node(Ulod, Adt, offset);
    l->u.Mtype = Amt;
    return l;
  }

  void *mark_ = nullptr;
};

TEST_F(FrameTest, FrameOffsets) {
  frame_size = 64;
  tree_node *n = node(Ulod, Jdt, 8);
  EXPECT_EQ(frame_offset(n), 72);
  EXPECT_EQ(frame_offset1(-16), 48);
  // The frame size is now subtracted instead of added: 8 - 64 = -56 and -16 - 64 = -80.
  reversed_stack = true;
  EXPECT_EQ(frame_offset(n), -56);
  EXPECT_EQ(frame_offset1(-16), -80);
}

TEST_F(FrameTest, GeneralParametersByDistance) {
  tree_node *a = node(Updef, Jdt, 0);
  tree_node *b = node(Updef, Jdt, 8);
  tree_node *c = node(Updef, Jdt, 12);
  tree_node *d = node(Updef, Jdt, 16);
  // The register follows from the byte distance and not from the position in the list: b is second
  // but lies 8 bytes in, so it gets register 4 + 8/4 = 6. offset2 holds 4 times the register,
  // hence 24.
  map_pdefs_to_regs(chain({a, b, c, d}), -1);
  EXPECT_EQ(a->u.offset2, 16);
  EXPECT_EQ(b->u.offset2, 24);  // register 6
  EXPECT_EQ(c->u.offset2, 28);
  EXPECT_EQ(d->u.offset2, -1);  // beyond the four argument registers
  EXPECT_EQ(parm_reg(b), 6u);
  EXPECT_EQ(parm_reg(d), xnoreg);
  EXPECT_TRUE(pass_in_reg(b));
  EXPECT_FALSE(pass_in_reg(d));
}

TEST_F(FrameTest, ReversedStackMeasuresFromTheFirstParameter) {
  reversed_stack = true;
  // Offsets fall as parameters advance here. The distance of b is -4 - (-12) = 8, which gives
  // register 6 as on an ordinary stack.
  first_pmt_offset = -4;
  tree_node *a = node(Updef, Jdt, -4);
  tree_node *b = node(Updef, Jdt, -12);
  map_pdefs_to_regs(chain({a, b}), -1);
  EXPECT_EQ(a->u.offset2, 16);
  EXPECT_EQ(b->u.offset2, 24);
}

TEST_F(FrameTest, LeadingDoubleTakesAFloatingRegister) {
  tree_node *x = node(Updef, Qdt, 0, 8);
  tree_node *i = node(Updef, Jdt, 8);
  map_pdefs_to_regs(chain({x, i}), -1);
  // Floating registers are numbered after the general ones: $f12 is register 44, and 44 * 4 = 176.
  EXPECT_EQ(x->u.offset2, 176);  // $f12
  EXPECT_EQ(parm_reg(x), 44u);
  EXPECT_EQ(i->u.offset2, 24);   // register 6
}

TEST_F(FrameTest, OnlyLeadingFloatingParametersUseFloatingRegisters) {
  tree_node *i = node(Updef, Jdt, 0);
  tree_node *x = node(Updef, Rdt, 4);
  map_pdefs_to_regs(chain({i, x}), -1);
  EXPECT_EQ(i->u.offset2, 16);
  // A floating parameter after a general one is mapped by distance like an integer: 4 bytes in is
  // register 5, so 20.
  EXPECT_EQ(x->u.offset2, 20);
  // The limit ends the floating phase: a variable-argument procedure whose
  // fixed part is 8 bytes keeps its second double in general registers.
  tree_node *y = node(Updef, Qdt, 0, 8);
  tree_node *z = node(Updef, Qdt, 8, 8);
  map_pdefs_to_regs(chain({y, z}), 8);
  EXPECT_EQ(y->u.offset2, 176);
  EXPECT_EQ(z->u.offset2, 24);
}

TEST_F(FrameTest, SixtyFourBitDataMapsFloatingParametersToTheirRegisters) {
  // With basicint off an argument slot is 8 bytes and offset2 holds 8 times the register, so i at
  // 16 gets register 4 + 16/8 = 6, and j at 32 would need register 8, past the last one.
  basicint = false;
  tree_node *x = node(Updef, Qdt, 0, 8);
  tree_node *y = node(Updef, Rdt, 8, 4);
  tree_node *i = node(Updef, Jdt, 16, 8);
  tree_node *j = node(Updef, Jdt, 32, 8);
  map_pdefs_to_regs(chain({x, y, i, j}), -1);
  EXPECT_EQ(parm_reg(x), 44u);  // $f12
  EXPECT_EQ(parm_reg(y), 46u);  // $f14
  EXPECT_EQ(i->u.offset2, 48);  // register 6 as 8r
  EXPECT_EQ(parm_reg(i), 6u);
  EXPECT_EQ(j->u.offset2, -1);
}

TEST_F(FrameTest, CallWithThreeDoubles) {
  tree_node *mst = node(Umst, Adt, 0);
  tree_node *p1 = node(Upar, Qdt, 0, 8);
  tree_node *p2 = node(Upar, Qdt, 8, 8);
  tree_node *p3 = node(Upar, Qdt, 16, 8);
  tree_node *call = node(Ucup, Adt, 0);
  // A nonzero start value shows that the mapping itself writes I1, clearing it for a callee
  // without attribute 8.
  mst->u.I1 = 7;
  chain({mst, p1, p2, p3, call});
  map_pars_to_regs(mst, -1);
  EXPECT_EQ(mst->u.I1, 0);
  EXPECT_EQ(p1->u.offset2, 176);  // $f12
  EXPECT_EQ(p2->u.offset2, 184);  // $f14
  EXPECT_EQ(p3->u.offset2, -1);   // the general phase: word 4 is in memory
  // pars is indexed by argument word, not by argument. A double at offset 8 sits in words 2 and 3
  // and is recorded at word 2 only, so words 1 and 3 stay -1.
  EXPECT_EQ(pars[0], 176);
  EXPECT_EQ(pars[1], -1);
  EXPECT_EQ(pars[2], 184);
  EXPECT_EQ(pars[3], -1);
}

TEST_F(FrameTest, CallArgumentsGeneralPhase) {
  tree_node *mst = node(Umst, Adt, 0);
  tree_node *p1 = node(Upar, Jdt, 0);
  tree_node *comment = node(Ucomm, Adt, 0);
  // A block of 8 bytes covering words 1 and 2. It gets no register itself, yet p2 behind it still
  // lands in register 7, because its register comes from its own offset 12.
  tree_node *pm = node(Upmov, Mdt, 4, 8);
  tree_node *p2 = node(Upar, Rdt, 12);  // not leading: general register 7
  tree_node *p3 = node(Upar, Jdt, 16);
  tree_node *call = node(Ucup, Adt, 0);
  tree_node *after = node(Upar, Jdt, 0);  // past the call: untouched
  call->u.Extrnal = 8;
  chain({mst, p1, comment, pm, p2, p3, call, after});
  map_pars_to_regs(mst, -1);
  EXPECT_EQ(p1->u.offset2, 16);
  EXPECT_EQ(pm->u.offset2, -1);
  EXPECT_EQ(p2->u.offset2, 28);
  EXPECT_EQ(p3->u.offset2, -1);
  EXPECT_EQ(after->u.offset2, -1);
  EXPECT_EQ(pars[0], 16);
  EXPECT_EQ(pars[1], -1);
  EXPECT_EQ(pars[3], 28);
  EXPECT_EQ(mst->u.I1, 1);  // the callee's attribute 8: lower the stack first

  // The floating phase ends at the limit: with limit 1 the first double
  // goes to the general phase.
  tree_node *m2 = node(Umst, Adt, 0);
  tree_node *d = node(Upar, Qdt, 0, 8);
  tree_node *c2 = node(Ucia, Adt, 0);
  chain({m2, d, c2});
  map_pars_to_regs(m2, 1);
  EXPECT_EQ(d->u.offset2, 16);
  EXPECT_EQ(m2->u.I1, 0);
}

TEST_F(FrameTest, SixtyFourBitDataCallArguments) {
  basicint = false;
  tree_node *mst = node(Umst, Adt, 0);
  tree_node *p1 = node(Upar, Qdt, 0, 8);
  tree_node *p2 = node(Upar, Jdt, 8, 8);
  tree_node *call = node(Uicuf, Adt, 0);
  chain({mst, p1, p2, call});
  map_pars_to_regs(mst, -1);
  EXPECT_EQ(parm_reg(p1), 44u);
  EXPECT_EQ(parm_reg(p2), 5u);
  // pars keeps the 8-fold scale of this model: 44 * 8 = 352 and 5 * 8 = 40. It is indexed by
  // 8-byte slot here, so offset 8 is entry 1.
  EXPECT_EQ(pars[0], 352);
  EXPECT_EQ(pars[1], 40);
  // check_amt answers register memory, 4 times the register, in either model.
  EXPECT_EQ(check_amt(arg_load(0)), 176);
  EXPECT_EQ(check_amt(arg_load(8)), 20);
  EXPECT_EQ(check_amt(arg_load(16)), -1);
}

TEST_F(FrameTest, CheckAmt) {
  // Filled by hand, so this tests the lookup apart from the mapping. Entry 2 imitates a double in
  // $f14, and -1 marks a word that is not in a register.
  pars[0] = 16;
  pars[1] = -1;
  pars[2] = 184;
  pars[3] = 28;
  EXPECT_EQ(check_amt(arg_load(0)), 16);
  EXPECT_EQ(check_amt(arg_load(4)), -1);
  EXPECT_EQ(check_amt(arg_load(8)), 184);
  EXPECT_EQ(check_amt(arg_load(12)), 28);
  EXPECT_EQ(check_amt(arg_load(16)), -1);
  // Without floating argument registers the general words still count.
  n_fp_parm_regs = 0;
  EXPECT_EQ(check_amt(arg_load(12)), 28);
  // The exit happens in a child process, so the test process carries on after the assertion.
  EXPECT_EXIT(check_amt(arg_load(-4)), ::testing::ExitedWithCode(1), "Assertion failed");
}

TEST_F(FrameTest, ArgumentReadingItsOwnCallsWordIsStoredFirst) {
  tree_node *mst = node(Umst, Adt, 0);
  // f(a, b) where a is computed from argument word 1 of this very call.
  tree_node *sum = build_2op(Uadd, node(Ulod, Jdt, 0), arg_load(4));
  // An ordinary memory load at offset 0. It must not be taken for argument word 0, which the check
  // that fix_amt[0] is false confirms.
  sum->op1->u.Mtype = Mmt;
  tree_node *p1 = node(Upar, Jdt, 0);
  p1->op1 = sum;
  tree_node *p2 = node(Upar, Jdt, 4);
  p2->op1 = node(Uldc, Jdt, 0);
  tree_node *call = node(Ucup, Adt, 0);
  chain({mst, p1, p2, call});
  map_pars_to_regs(mst, -1);
  EXPECT_EQ(pars[1], 20);
  fix_amt_ref(mst);
  // Once the word is stored in memory its register entry is dropped, so later lookups no longer
  // answer register 5.
  EXPECT_EQ(pars[1], -1);
  EXPECT_TRUE(fix_amt[1]);
  EXPECT_FALSE(fix_amt[0]);

  tree_node *store = mst->next;
  ASSERT_NE(store, p1);
  EXPECT_EQ(store->u.Opc, Ustr);
  EXPECT_EQ(store->u.Mtype, Amt);
  EXPECT_EQ(store->u.offset, 4);
  EXPECT_EQ(store->u.Length, 4);
  EXPECT_EQ(store->u.Dtype, Adt);
  EXPECT_EQ(store->u.Lexlev, 0);
  EXPECT_EQ(store->prior, mst);
  EXPECT_EQ(store->next, p1);
  EXPECT_EQ(p1->prior, store);
  // The stored value is read from the word's own argument register: offset 4 gives 16 + 4 = 20 in
  // register memory.
  tree_node *reg = store->op1;
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->u.Opc, Ulod);
  EXPECT_EQ(reg->u.Mtype, Rmt);
  EXPECT_EQ(reg->u.offset, 20);  // register 5
  EXPECT_EQ(reg->u.Length, 4);
  EXPECT_EQ(reg->u.Dtype, Adt);
}

TEST_F(FrameTest, SeveralWordsAreStoredInOrder) {
  tree_node *mst = node(Umst, Adt, 0);
  tree_node *p1 = node(Upar, Jdt, 0);
  // One load is a direct operand and the other sits under a Uneg, so the search has to descend
  // through the whole expression.
  p1->op1 = build_2op(Uadd, arg_load(12), build_1op(Uneg, arg_load(0)));
  tree_node *call = node(Ucup, Adt, 0);
  chain({mst, p1, call});
  // No mapping has run on this call: the registers follow from the word offsets alone, 16 + 12 =
  // 28 and 16 + 0 = 16.
  fix_amt_ref(mst);
  // Each new store goes directly after the Umst: word 3, then word 0.
  tree_node *s1 = mst->next;
  tree_node *s2 = s1->next;
  EXPECT_EQ(s1->u.offset, 12);
  EXPECT_EQ(s1->op1->u.offset, 28);
  EXPECT_EQ(s2->u.offset, 0);
  EXPECT_EQ(s2->op1->u.offset, 16);
  EXPECT_EQ(s2->next, p1);
}

TEST_F(FrameTest, MoreRegisterSlotsThanArgumentWordsStayInBounds) {
  n_parm_regs = 8;
  n_fp_parm_regs = 6;
  std::vector<tree_node *> list{node(Umst, Adt, 0)};
  for (int k = 0; k < 8; ++k) list.push_back(node(Upar, Jdt, 4 * k));
  list.push_back(node(Ucup, Adt, 0));
  chain(list);
  map_pars_to_regs(list[0], -1);
  // list[0] is the Umst, so list[8] is the argument at offset 28: register 4 + 7 = 11, times 4.
  // The node gets a register even though pars has no entry for its word.
  EXPECT_EQ(list[8]->u.offset2, 44);  // register 11
  EXPECT_EQ(pars[3], 28);
  EXPECT_EQ(check_amt(arg_load(28)), -1);  // no slot for word 7
  tree_node *p = node(Upar, Jdt, 0);
  p->op1 = arg_load(24);
  tree_node *m = node(Umst, Adt, 0);
  chain({m, p, node(Ucup, Adt, 0)});
  fix_amt_ref(m);
  // A read of word 6, which also lies beyond pars, adds no store, so the argument still follows
  // the Umst directly.
  EXPECT_EQ(m->next, p);
}

TEST_F(FrameTest, WrongOperatorsStopTheRun) {
  EXPECT_EXIT(pass_in_reg(node(Ulod, Jdt, 0)), ::testing::ExitedWithCode(1), "Assertion failed");
  EXPECT_EXIT(parm_reg(node(Ustr, Jdt, 0)), ::testing::ExitedWithCode(1), "Assertion failed");
  EXPECT_EXIT(map_pars_to_regs(node(Upar, Jdt, 0), -1), ::testing::ExitedWithCode(1),
              "Assertion failed");
  EXPECT_EXIT(map_pdefs_to_regs(node(Upar, Jdt, 0), -1), ::testing::ExitedWithCode(1),
              "Assertion failed");
  // parm_reg also accepts Uvreg and Urpar: offset2 of 40 is register 10, and the -1 left by node
  // becomes xnoreg.
  tree_node *v = node(Uvreg, Jdt, 0);
  v->u.offset2 = 40;
  EXPECT_EQ(parm_reg(v), 10u);
  tree_node *r = node(Urpar, Jdt, 0);
  EXPECT_EQ(parm_reg(r), xnoreg);
}

}  // namespace
