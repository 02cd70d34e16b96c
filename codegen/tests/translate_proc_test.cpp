// Translation's procedure bookkeeping: virtual-register ranges, parameters
// kept in their registers, reuse regions, calls and their arguments, the
// stack-pointer operators and the tail-call test.  Expected values and
// dumps are worked out by hand.
#include <cstdint>
#include <vector>

#include "frame.h"
#include "translate_support.h"

namespace {

using TranslateProc = TranslateTest;

tree_node *pdef(Datatype dt, int32_t offset, int32_t length, int32_t offset2) {
  Bcrec u = TranslateTest::ins(Updef, dt, Pmt);
  u.I1 = 1;
  u.offset = offset;
  u.Length = length;
  u.offset2 = offset2;
  return build_u(u);
}

tree_node *param_def(std::initializer_list<tree_node *> pdefs) {
  tree_node *d = TranslateTest::def(Pmt, 16);
  tree_node *last = nullptr;
  for (tree_node *p : pdefs) {
    if (last == nullptr)
      d->op1 = p;
    else
      last->next = p;
    last = p;
  }
  return d;
}

TEST_F(TranslateProc, ALeafParameterKeepsItsArgumentRegister) {
  tree_node *ent = entry();                                   // 1
  tree_node *pd = pdef(Jdt, 4, 4, 20);                        // 2: arrives in register 5
  tree_node *d = def(Pmt, 8);                                 // 3
  d->op1 = pd;
  tree_node *v = vreg(Jdt, Pmt, 4, 4, 20);                    // 4
  tree_node *use = lod(Jdt, Pmt, 4, 4);                       // 5
  tree_node *s = str(Jdt, Mmt, -4, 4, use);                   // 6
  tree_node *end = stmt(Uend, 1);                             // 7
  tree_node *c = chain({ent, d, v, s, end});
  translate_tree(c);
  EXPECT_EQ(v->u.offset2, 20);
  // Register 5 is kept: virtual registers start above it and none is taken.
  EXPECT_EQ(vreg_offset, 24);
  EXPECT_EQ(vreg_count, 1);
  EXPECT_TRUE(pseudo_leaf);
  EXPECT_EQ(dump(c),
            "     1\t  ent dtype=J lexlev=0 blockno=1 push=0 pop=4 external=0 next=3\n"
            "     3\t  def mtype=P length=8 op1=2 next=4 prior=1\n"
            "     2\t   pdef dtype=J mtype=P blockno=1 length=4 offset=4 offset2=20 Not visited\n"
            "     4\t  vreg dtype=J mtype=P blockno=1 length=4 offset=4 offset2=20 ref_count2=1 "
            "next=6 prior=3\n"
            "     6\t  str dtype=J mtype=M lexlev=0 blockno=1 length=4 offset=-4 op1=5 next=7 "
            "prior=4\n"
            "     5\t   lod dtype=J mtype=R lexlev=0 blockno=1 length=4 offset=20\n"
            "     7\t  end prior=6\n");
}

TEST_F(TranslateProc, ParametersInRegistersMoveTheStartOfTheRanges) {
  begin_procedure();
  // A double in $f12 and an integer in register 6: virtual registers start
  // at register 7 and at $f14.
  translate(param_def({pdef(Rdt, 0, 8, 176), pdef(Jdt, 8, 4, 24), pdef(Jdt, 16, 4, -1)}));
  EXPECT_EQ(vreg_offset, 28);
  EXPECT_EQ(fp_vreg_offset, 184);
  // A floating parameter of a leaf keeps its argument register.
  tree_node *dv = vreg(Rdt, Pmt, 0, 8, 176);
  translate(dv);
  EXPECT_EQ(dv->u.offset2, 176);
  EXPECT_EQ(fp_vreg_offset, 184);
  // The walk ends at the first parameter passed in memory.
  begin_procedure();
  translate(param_def({pdef(Jdt, 0, 4, -1), pdef(Jdt, 4, 4, 20)}));
  EXPECT_EQ(vreg_offset, 16);
  // At most register 8.
  begin_procedure();
  translate(param_def({pdef(Mdt, 0, 40, 16)}));
  EXPECT_EQ(vreg_offset, 32);
  // Not with variable arguments.
  begin_procedure();
  Bcrec o = ins(Uoptn);
  o.I1 = 1;
  translate(build_u(o));
  EXPECT_TRUE(varargs);
  EXPECT_EQ(vreg_offset, 32);
  EXPECT_EQ(max_vreg_offset, 56);
  EXPECT_EQ(fp_vreg_offset, 192);
  EXPECT_EQ(max_fp_vreg_offset, 208);
  translate(param_def({pdef(Jdt, 0, 4, 16)}));
  EXPECT_EQ(vreg_offset, 32);
}

TEST_F(TranslateProc, RangesFollowTheRegisterCounts) {
  n_parm_regs = 2;
  n_unsaved_regs = 5;
  n_fp_parm_regs = 1;
  n_unsaved_fp_regs = 3;
  begin_procedure();
  EXPECT_EQ(vreg_offset, 32);
  EXPECT_EQ(max_vreg_offset, 52);
  EXPECT_EQ(fp_vreg_offset, 192);
  EXPECT_EQ(max_fp_vreg_offset, 216);
  EXPECT_TRUE(leaf);
}

TEST_F(TranslateProc, AProcedureThatCallsUsesCalleeSavedRegisters) {
  begin_procedure();
  translate(def(Mmt, 32));
  EXPECT_FALSE(leaf);
  EXPECT_FALSE(has_entry);
  EXPECT_EQ(vreg_offset, 64);
  EXPECT_EQ(max_vreg_offset, 96);
  EXPECT_EQ(fp_vreg_offset, 208);
  EXPECT_EQ(max_fp_vreg_offset, 256);
  // A parameter of a procedure that calls gets a saved register.
  tree_node *v = vreg(Jdt, Pmt, 0, 4, 16);
  translate(v);
  EXPECT_EQ(v->u.offset2, 64);

  // With alternate entries parameters keep their argument registers, and
  // register 13 is skipped.
  begin_procedure();
  translate(def(Mmt, 32, 1));
  EXPECT_TRUE(has_entry);
  tree_node *p = vreg(Jdt, Pmt, 0, 4, 16);
  translate(p);
  EXPECT_EQ(p->u.offset2, 16);
  vreg_offset = 48;
  tree_node *q = vreg(Jdt, Mmt, -4, 4);
  translate(q);
  EXPECT_EQ(q->u.offset2, 48);
  EXPECT_EQ(vreg_offset, 56);

  // A pseudo-leaf keeps the leaf ranges.
  pseudo_leaf = true;
  begin_procedure();
  translate(def(Mmt, 32));
  EXPECT_TRUE(leaf);
  EXPECT_EQ(vreg_offset, 16);
}

TEST_F(TranslateProc, VirtualRegistersBeforeTheFrameDefinitionAreAnInternalError) {
  begin_procedure();
  translate(vreg(Jdt, Mmt, -4, 4));
  EXPECT_EXIT(translate(def(Mmt, 32)), ::testing::ExitedWithCode(1),
              "virtual registers before the frame definition");
}

// ---- reuse regions ----

tree_node *x_plus_one() {
  return TranslateTest::bin(Uadd, Jdt, TranslateTest::lod(Jdt, Mmt, -8, 4), ivalue(Jdt, 1));
}

TEST_F(TranslateProc, SourceLinesEndRegions) {
  begin_procedure();
  opt_cse = 1;
  translate(x_plus_one());
  ASSERT_EQ(expr_count, 1);
  ASSERT_EQ(load_count, 1);
  translate(stmt(Uloc, 0, 17));
  EXPECT_EQ(expr_count, 0);
  EXPECT_EQ(load_count, 0);
  EXPECT_EQ(bb_size, 1);
  EXPECT_EQ(current_line, 17);

  // Otherwise the 76th line since the region began ends it.
  opt_cse = 2;
  translate(stmt(Ulab, 40));
  EXPECT_EQ(bb_size, 0);
  translate(x_plus_one());
  for (int line = 1; line <= 75; ++line) translate(stmt(Uloc, 0, line));
  EXPECT_EQ(bb_size, 75);
  EXPECT_EQ(expr_count, 1);
  EXPECT_EQ(load_count, 1);
  translate(stmt(Uloc, 0, 76));
  EXPECT_EQ(expr_count, 0);
  EXPECT_EQ(load_count, 0);
  EXPECT_EQ(bb_size, 1);
}

TEST_F(TranslateProc, LabelsCallsAndBlockOperationsEndRegions) {
  begin_procedure();
  Bcrec mov = ins(Umov, Adt);
  Bcrec cmp = ins(Uiequ, Ldt);
  Bcrec cup = ins(Ucup, Jdt);
  for (tree_node *ender : {stmt(Ulab, 41), stmt(Uaent, 2), build_u(cup),
                           build_u2(mov, lda(Mmt, -40), lda(Mmt, -80)),
                           build_u2(cmp, lda(Mmt, -40), lda(Mmt, -80))}) {
    SCOPED_TRACE(opc_name[ender->u.Opc]);
    translate(x_plus_one());
    ASSERT_GT(expr_count, 0);
    translate(ender);
    EXPECT_EQ(expr_count, 0);
    EXPECT_EQ(load_count, 0);
    EXPECT_EQ(bb_size, 0);
  }
}

// ---- calls ----

struct Call {
  tree_node *mst, *cup;
  std::vector<tree_node *> pars;
};

Call call_with(std::initializer_list<Datatype> args, uint8_t push = 0, uint8_t external = 0) {
  Call c;
  c.mst = build_u(TranslateTest::ins(Umst));
  tree_node *last = c.mst;
  int32_t offset = 0;
  for (Datatype dt : args) {
    Bcrec u = TranslateTest::ins(Upar, dt, Amt);
    int32_t size = dt == Rdt ? 8 : 4;
    offset = (offset + size - 1) / size * size;
    u.offset = offset;
    u.Length = size;
    offset += size;
    tree_node *p = build_u1(u, dt == Rdt ? rvalue(Rdt, "1.0") : ivalue(dt, 1));
    last->next = p;
    p->prior = last;
    last = p;
    c.pars.push_back(p);
  }
  Bcrec u = TranslateTest::ins(Ucup, Jdt);
  u.I1 = 7;
  u.Push = push;
  u.Extrnal = external;
  c.cup = build_u(u);
  last->next = c.cup;
  c.cup->prior = last;
  return c;
}

TEST_F(TranslateProc, CallsMapTheirArgumentsToRegistersAndAreCounted) {
  Call c = call_with({Rdt, Rdt, Jdt});
  tree_node *ent = entry();
  ent->next = c.mst;
  c.mst->prior = ent;
  translate_tree(ent);
  EXPECT_EQ(c.pars[0]->u.offset2, 176);  // $f12
  EXPECT_EQ(c.pars[1]->u.offset2, 184);  // $f14
  EXPECT_EQ(c.pars[2]->u.offset2, -1);   // word 4: beyond the argument registers
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(pseudo_leaf);  // left as tree building set it
  EXPECT_EQ(c.cup->u.Mtype, Zmt);

  // The call declares two argument registers (Push 64, the top three
  // bits): only the first double takes a floating one, the second goes by
  // the general phase (word 2, register 6).
  Call d = call_with({Rdt, Rdt}, 64);
  translate(entry());
  translate(d.mst);
  for (tree_node *p : d.pars) translate(p);
  translate(d.cup);
  EXPECT_EQ(d.pars[0]->u.offset2, 176);
  EXPECT_EQ(d.pars[1]->u.offset2, 24);
}

TEST_F(TranslateProc, AnArgumentReadingAnArgumentWordIsStoredFirst) {
  translate(entry());
  Call c = call_with({Jdt, Jdt});
  // The second argument reads argument word 0, which the call is about to
  // overwrite in register 4.
  c.pars[1]->op1 = lod(Jdt, Amt, 0, 4);
  translate(c.mst);
  for (tree_node *p : c.pars) translate(p);
  translate(c.cup);
  tree_node *fix = c.mst->next;
  ASSERT_EQ(fix->u.Opc, Ustr);
  EXPECT_EQ(fix->u.Mtype, Amt);
  EXPECT_EQ(fix->u.offset, 0);
  EXPECT_EQ(fix->op1->u.Mtype, Rmt);
  EXPECT_EQ(fix->op1->u.offset, 16);
}

TEST_F(TranslateProc, WhichCallsCount) {
  struct Case {
    uint8_t external;
    int counted;
    bool pseudo_after;
  };
  for (const Case &k : std::vector<Case>{{0, 1, false}, {2, 0, true}, {2 | 16, 1, false}}) {
    SCOPED_TRACE(int(k.external));
    // As tree building leaves it: a call without the value 2 is a call.
    pseudo_leaf = (k.external & 2) != 0;
    tree_node *ent = entry();
    Call c = call_with({}, 0, k.external);
    tail_call_opt = false;
    ent->next = c.mst;
    c.mst->prior = ent;
    translate_tree(ent);
    EXPECT_EQ(calls, k.counted);
    EXPECT_EQ(pseudo_leaf, k.pseudo_after);
  }
  // An indirect call counts.
  translate(entry());
  Bcrec u = ins(Uicuf, Jdt);
  tree_node *icuf = build_u1(u, lod(Adt, Mmt, -8, 4));
  translate(icuf);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(icuf->op1->visited);
}

TEST_F(TranslateProc, StackPointerOperators) {
  translate(entry());
  tree_node *ldsp = build_u(ins(Uldsp, Adt));
  translate(ldsp);
  EXPECT_EQ(ldsp->u.Opc, Ulod);
  EXPECT_EQ(ldsp->u.Mtype, Rmt);
  EXPECT_EQ(ldsp->u.offset, 116);
  EXPECT_EQ(ureg(ldsp->u), 29u);
  tree_node *stsp = build_u1(ins(Ustsp, Adt), lod(Adt, Mmt, -8, 4));
  translate(stsp);
  EXPECT_EQ(stsp->u.Opc, Ustr);
  EXPECT_EQ(stsp->u.offset, 116);
  EXPECT_TRUE(stsp->op1->visited);

  translate(def(Mmt, 16));  // no longer a leaf
  tree_node *ldsp2 = build_u(ins(Uldsp, Adt));
  translate(ldsp2);
  EXPECT_EQ(ldsp2->u.Opc, Uldsp);
  tree_node *ldap = build_u(ins(Uldap, Adt));
  translate(ldap);
  EXPECT_EQ(ldap->u.Opc, Ulod);
  EXPECT_EQ(ldap->u.offset, 116);
  tree_node *stsp2 = build_u1(ins(Ustsp, Adt), lod(Adt, Mmt, -8, 4));
  translate(stsp2);
  EXPECT_EQ(stsp2->u.Opc, Ustsp);
}

TEST_F(TranslateProc, RegisterOfAnOperand) {
  Bcrec u = ins(Ulod, Jdt, Rmt);
  u.offset = 8;
  EXPECT_EQ(ureg(u), 2u);
  u.offset = 128;
  EXPECT_EQ(ureg(u), 32u);
  u.Mtype = Mmt;
  EXPECT_EQ(ureg(u), 64u);
  u.Mtype = Rmt;
  u.offset = 256;
  EXPECT_EXIT(ureg(u), ::testing::ExitedWithCode(1), "register offset out of range");
}

// ---- tail calls ----

// A procedure returning f(1): entry, the call, the copy of the result
// register, the jump to the return label, the label, the end.
struct TailProc {
  tree_node *ent, *cup, *ujp, *ret, *end;
  Call call;
};

TailProc tail_proc(std::initializer_list<Datatype> args = {Jdt}, uint8_t external = 0) {
  TailProc t;
  t.ent = TranslateTest::entry();
  t.call = call_with(args, 0, external);
  t.cup = t.call.cup;
  tree_node *copy = TranslateTest::str(Jdt, Rmt, 8, 4, TranslateTest::lod(Jdt, Rmt, 8, 4));
  t.ret = TranslateTest::stmt(Ulab, 60);
  t.ujp = build_2op(Uujp, nullptr, t.ret);
  t.end = TranslateTest::stmt(Uend, 1);
  t.ent->next = t.call.mst;
  t.call.mst->prior = t.ent;
  t.cup->next = copy;
  copy->prior = t.cup;
  copy->next = t.ujp;
  t.ujp->prior = copy;
  t.ujp->next = t.ret;
  t.ret->prior = t.ujp;
  t.ret->next = t.end;
  t.end->prior = t.ret;
  return t;
}

TEST_F(TranslateProc, ACallThatEndsTheProcedureIsATailCall) {
  TailProc t = tail_proc();
  translate_tree(t.ent);
  EXPECT_EQ(t.cup->u.Mtype, tail_call_mark);
  EXPECT_EQ(calls, 0);  // a tail call is not counted
  EXPECT_TRUE(pseudo_leaf);
}

TEST_F(TranslateProc, CallsThatAreNotTailCalls) {
  struct Case {
    const char *why;
    void (*change)(TailProc &);
  };
  const std::vector<Case> cases = {
      {"-notailopt", [](TailProc &) { tail_call_opt = false; }},
      {"external 8", [](TailProc &t) { t.cup->u.Extrnal = 8; }},
      {"external 32", [](TailProc &t) { t.cup->u.Extrnal = 32; }},
      {"another result type", [](TailProc &t) { t.cup->u.Dtype = Rdt; }},
      {"another level", [](TailProc &t) { t.cup->u.Lexlev = 1; }},
      {"a store after the call",
       [](TailProc &t) {
         tree_node *s = TranslateTest::str(Jdt, Mmt, -4, 4, TranslateTest::lod(Jdt, Rmt, 8, 4));
         s->next = t.cup->next;
         t.cup->next->prior = s;
         t.cup->next = s;
         s->prior = t.cup;
       }},
      {"a copy from memory",
       [](TailProc &t) { t.cup->next->op1 = TranslateTest::lod(Jdt, Pmt, 8, 4); }},
      {"code after the return label",
       [](TailProc &t) {
         tree_node *s = TranslateTest::str(Jdt, Rmt, 16, 4, TranslateTest::lod(Jdt, Rmt, 64, 4));
         t.ret->next = s;
         s->prior = t.ret;
         s->next = t.end;
         t.end->prior = s;
       }},
      {"an argument in memory",
       [](TailProc &t) { t.call.pars[0]->u.offset = 16; }},
      {"another jump to the return label",
       [](TailProc &t) {
         tree_node *early = build_2op(Uujp, nullptr, t.ret);
         tree_node *l = TranslateTest::stmt(Ulab, 61);
         early->next = l;
         l->prior = early;
         l->next = t.ent->next;
         t.ent->next->prior = l;
         t.ent->next = early;
         early->prior = t.ent;
       }},
      {"a label variable at the end", [](TailProc &t) { t.ret->u.Lexlev = 4; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    reset_translate();
    tail_call_opt = true;
    TailProc t = tail_proc();
    c.change(t);
    translate_tree(t.ent);
    EXPECT_EQ(t.cup->u.Mtype, Zmt);
    EXPECT_EQ(calls, 1);
  }
}

// Arguments stored into the procedure's own parameter area (the form in
// which tail calls pass words beyond the argument registers).
TEST_F(TranslateProc, TailCallArgumentsInTheParameterArea) {
  auto proc = [](int pop, tree_node *arg) {
    TailProc t = tail_proc({});
    t.ent->u.Pop = uint8_t(pop);
    arg->prior = t.call.mst;
    arg->next = t.cup;
    t.call.mst->next = arg;
    t.cup->prior = arg;
    translate_tree(t.ent);
    return t.cup->u.Mtype == tail_call_mark;
  };
  // A fifth word fits a procedure with five argument words only.
  EXPECT_FALSE(proc(4, str(Jdt, Pmt, 16, 4, ivalue(Jdt, 3), 0)));
  reset_translate();
  EXPECT_TRUE(proc(5, str(Jdt, Pmt, 16, 4, ivalue(Jdt, 3), 0)));
  reset_translate();
  // A word computed from a parameter word already overwritten.
  EXPECT_FALSE(proc(4, str(Jdt, Pmt, 4, 4,
                           bin(Uadd, Jdt, ivalue(Jdt, 1), lod(Jdt, Pmt, 0, 4, 0)), 0)));
  reset_translate();
  EXPECT_TRUE(proc(4, str(Jdt, Pmt, 4, 4, lod(Jdt, Pmt, 8, 4, 0), 0)));
  reset_translate();
  // A word doubled 40 times over, each sum taking the one before twice:
  // 2^40 ways down to the parameter it reads, each node looked at once.
  tree_node *x = lod(Jdt, Pmt, 8, 4, 0);
  for (int k = 0; k < 40; ++k) x = bin(Uadd, Jdt, x, dup(x));
  EXPECT_TRUE(proc(4, str(Jdt, Pmt, 4, 4, x, 0)));
  reset_translate();
  x = lod(Jdt, Pmt, 0, 4, 0);
  for (int k = 0; k < 40; ++k) x = bin(Uadd, Jdt, x, dup(x));
  EXPECT_FALSE(proc(4, str(Jdt, Pmt, 4, 4, x, 0)));
}

}  // namespace
