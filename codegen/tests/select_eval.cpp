// Code selection: the operand protocol, the statement loop and its
// dispatch, the operators that shape a procedure, the exit masks, the
// second generation of a procedure that spilled, the parameter and
// save-area bookkeeping of the entry, and the reload of spilled values.
// Expected registers, records and listing lines are worked out by hand from
// the rules (pool order 14, 15, 24, 25, 8-13; $f4, $f6, ...).
#include "select_support.h"

#include <algorithm>
#include <vector>

#include "entry_exit.h"
#include "eval_ops.h"
#include "eval_proc.h"
#include "frame.h"
#include "parms.h"
#include "restore.h"

namespace select_test {
namespace {

using ::testing::ExitedWithCode;

constexpr Uopcode kTestOp = Uopcode(200);  // no operator has this number

tree_node *value(Datatype t, uint16_t refs = 1) {
  tree_node *n = build_op(Uadd);
  n->u.Dtype = t;
  n->ref_count = refs;
  return n;
}

// A handler stood in for an operator for the length of a test.
class Stand {
 public:
  Stand(unsigned opc, eval_handler h) : opc_(opc), old_(replace_eval_handler(opc, h)) {}
  ~Stand() { replace_eval_handler(opc_, old_); }

 private:
  unsigned opc_;
  eval_handler old_;
};

class Eval : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    init_regs();
  }
};

// ---------------------------------------------------------------------------
// Operands

TEST_F(Eval, RegConsumesOneUse) {
  tree_node *n = value(Jdt, 2);
  EXPECT_EQ(get_dest(n, xnoreg), 14u);
  EXPECT_EQ(usage_count(14), 2u);
  EXPECT_EQ(reg(n), 14u);
  EXPECT_EQ(usage_count(14), 1u);
  EXPECT_EQ(gp_regs_used.head, 14);
  EXPECT_EQ(reg(n), 14u);
  EXPECT_TRUE(list_is_empty(gp_regs_used));
}

TEST_F(Eval, RegOfANodeNotEvaluatedIsAnInternalError) {
  EXPECT_EXIT(reg(value(Jdt)), ExitedWithCode(1),
              ::testing::Eq(report("eval", 1292, "tree node not evaluated")));
}

TEST_F(Eval, GetDestByTarget) {
  tree_node *a = value(Jdt, 3), *d = value(Qdt, 2), *f = value(Rdt), *p = value(Jdt);
  EXPECT_EQ(get_dest(a, xnoreg), 14u);
  EXPECT_EQ(usage_count(14), 3u);
  EXPECT_EQ(get_dest(d, xnoreg), 36u);  // $f4
  EXPECT_EQ(kind_of_register(36), d_reg);
  EXPECT_EQ(usage_count(36), 2u);
  EXPECT_EQ(get_dest(f, 44), 44u);       // a named fp register: one use
  EXPECT_EQ(kind_of_register(44), f_reg);
  EXPECT_EQ(usage_count(44), 1u);
  EXPECT_EQ(get_dest(p, 4), 4u);
  EXPECT_EQ(content_of(4), p);
  EXPECT_EQ(a->reg, 14);
  EXPECT_EQ(d->reg, 36);
  // A comparison's value is an integer whatever its operands' type.
  tree_node *c = value(Qdt);
  c->u.Opc = Ugrt;
  EXPECT_EQ(get_dest(c, xnoreg), 15u);
}

TEST_F(Eval, FltRegMovesAGeneralRegisterOver) {
  // A double held in a general register moves to $f4 for good.
  tree_node *d = value(Qdt, 2);
  d->reg = uint8_t(get_reg(2, d, 2));
  EXPECT_EQ(flt_reg(d), 36u);
  EXPECT_EQ(d->reg, 36);
  EXPECT_EQ(usage_count(36), 1u);
  EXPECT_EQ(usage_count(2), 0u);
  // An integer only passes through $f6 for this one use.
  tree_node *i = value(Jdt, 2);
  i->reg = uint8_t(get_dest(i, xnoreg));
  EXPECT_EQ(flt_reg(i), 38u);
  EXPECT_EQ(i->reg, 14);
  EXPECT_EQ(usage_count(14), 1u);
  EXPECT_EQ(usage_count(38), 0u);
  // One already in a floating-point register stays.
  EXPECT_EQ(flt_reg(d), 36u);
  std::vector<binasm_rec> b = body();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].opcode(), unsigned(zmtc1_d));
  EXPECT_EQ(b[0].reg1(), 2u);
  EXPECT_EQ(b[0].reg2(), 36u);
  EXPECT_EQ(b[1].opcode(), unsigned(zmtc1));
  EXPECT_EQ(b[1].reg1(), 14u);
  EXPECT_EQ(b[1].reg2(), 38u);
}

TEST_F(Eval, MoveToDestByRegisterClass) {
  move_to_dest(5, 5, Jdt);
  EXPECT_EQ(i_ptr, 1);
  move_to_dest(36, 4, Rdt);
  move_to_dest(36, 4, Qdt);
  move_to_dest(2, 36, Rdt);
  move_to_dest(2, 36, Qdt);
  move_to_dest(38, 36, Rdt);
  move_to_dest(38, 36, Qdt);
  move_to_dest(8, 9, Jdt);
  EXPECT_EQ(listing(),
            "\tmtc1\t$4, $f4\n"
            "\tmtc1.d\t$4, $f4\n"
            "\tmfc1\t$2, $f4\n"
            "\tmfc1.d\t$2, $f4\n"
            "\tmov.s\t$f6, $f4\n"
            "\tmov.d\t$f6, $f4\n"
            "\tmove\t$8, $9\n");
  EXPECT_EXIT(move_to_dest(xnoreg, 4, Jdt), ExitedWithCode(1),
              ::testing::Eq(report("eval", 1414, "unknown register type")));
}

TEST_F(Eval, CopyOfABaseRegister) {
  // Free and in the pool: claimed as it is.
  EXPECT_EQ(copy(8), 8u);
  EXPECT_EQ(usage_count(8), 1u);
  EXPECT_EQ(i_ptr, 1);
  // In use: a fresh register gets a copy.
  EXPECT_EQ(copy(8), 14u);
  // Outside the pool (an argument register): copied too.
  EXPECT_EQ(copy(4), 15u);
  EXPECT_EQ(listing(), "\tmove\t$14, $8\n\tmove\t$15, $4\n");
}

TEST_F(Eval, ResultTypes) {
  struct Case {
    Uopcode opc;
    Datatype dtype, want;
  } cases[] = {
      {Uequ, Qdt, Ldt}, {Ugeq, Jdt, Ldt}, {Ugrt, Rdt, Ldt}, {Uiequ, Mdt, Ldt}, {Uigeq, Mdt, Ldt},
      {Uigrt, Mdt, Ldt}, {Uileq, Mdt, Ldt}, {Uiles, Mdt, Ldt}, {Uineq, Mdt, Ldt}, {Uinn, Sdt, Ldt},
      {Uleq, Kdt, Ldt}, {Ules, Idt, Ldt}, {Ulnot, Jdt, Ldt}, {Uneq, Qdt, Ldt}, {Uodd, Jdt, Ldt},
      {Ulca, Mdt, Adt}, {Ulda, Jdt, Adt}, {Uldsp, Jdt, Adt},
      {Uadd, Qdt, Qdt}, {Ulod, Idt, Idt}, {Ucvt, Rdt, Rdt},
  };
  for (const Case &c : cases) {
    tree_node *n = build_op(c.opc);
    n->u.Dtype = c.dtype;
    EXPECT_EQ(result_type(n), c.want) << uopcode_name(c.opc);
  }
}

TEST_F(Eval, RegisterClasses) {
  EXPECT_FALSE(is_parm_reg(3));
  EXPECT_TRUE(is_parm_reg(4));
  EXPECT_TRUE(is_parm_reg(7));
  EXPECT_FALSE(is_parm_reg(8));
  EXPECT_FALSE(is_parm_reg(43));
  EXPECT_TRUE(is_parm_reg(44));
  EXPECT_TRUE(is_parm_reg(46));
  EXPECT_FALSE(is_parm_reg(47));
  EXPECT_FALSE(is_saved_reg(15));
  EXPECT_TRUE(is_saved_reg(16));
  EXPECT_TRUE(is_saved_reg(23));
  EXPECT_FALSE(is_saved_reg(24));
  EXPECT_TRUE(is_saved_reg(30));
  EXPECT_TRUE(is_saved_reg(31));
  EXPECT_FALSE(is_saved_reg(51));
  EXPECT_TRUE(is_saved_reg(52));
  EXPECT_TRUE(is_saved_reg(62));
  EXPECT_FALSE(is_saved_reg(63));
  n_parm_regs = 2;
  n_saved_regs = 4;
  EXPECT_FALSE(is_parm_reg(6));
  EXPECT_FALSE(is_saved_reg(20));
  EXPECT_TRUE(is_fp_reg(32));
  EXPECT_TRUE(is_fp_reg(63));
  EXPECT_FALSE(is_fp_reg(31));
  EXPECT_FALSE(is_fp_reg(64));
}

TEST_F(Eval, CleanTreeSkipsLabelsAndJumpTargets) {
  tree_node *leaf = value(Jdt), *lab = build_op(Ulab), *inner = value(Jdt);
  tree_node *ujp = build_op(Uujp), *add = build_2op(Uadd, leaf, inner);
  ujp->op2 = lab;
  lab->op1 = value(Jdt);  // a label's op1 chains the label table
  tree_node *s = chain({add, ujp, lab});
  for (tree_node *n : {leaf, lab, inner, ujp, add, lab->op1}) {
    n->reg = 9;
    n->temp = 2;
  }
  clean_tree(s);
  for (tree_node *n : {leaf, lab, inner, ujp, add}) {
    EXPECT_EQ(n->reg, xnoreg);
    EXPECT_EQ(n->temp, 0);
  }
  EXPECT_EQ(lab->op1->reg, 9);
}

// 64 sums each adding the one before to itself: 2^64 paths down as a tree.
// Every node is still reset, the statement after the sums too.
TEST_F(Eval, CleanTreeOfSharedSumsVisitsEachNodeOnce) {
  std::vector<tree_node *> nodes = {value(Jdt)};
  for (int k = 0; k < 64; ++k) nodes.push_back(build_2op(Uadd, nodes.back(), nodes.back()));
  tree_node *after = value(Jdt);
  nodes.push_back(after);
  for (tree_node *n : nodes) {
    n->reg = 9;
    n->temp = 2;
  }
  clean_tree(chain({nodes[64], after}));
  for (tree_node *n : nodes) {
    EXPECT_EQ(n->reg, xnoreg);
    EXPECT_EQ(n->temp, 0);
  }
}

// ---------------------------------------------------------------------------
// The statement loop

TEST_F(Eval, SharedValueIsOnlyTouchedAgain) {
  // A value evaluated before is not computed again: its register becomes
  // the last candidate for spilling.
  tree_node *a = value(Jdt, 2), *b = value(Jdt);
  get_dest(a, xnoreg);
  get_dest(b, xnoreg);
  eval(a, xnoreg);
  EXPECT_EQ(gp_regs_used.head, 15);
  EXPECT_EQ(gp_regs_used.tail, 14);
  EXPECT_EQ(i_ptr, 1);
}

TEST_F(Eval, SpilledSharedValueIsReloaded) {
  tree_node *a = value(Jdt, 2);
  get_dest(a, xnoreg);
  spill_to_temp(14, 4);  // into temporary 1 at offset 0
  force_free_reg(14);    // the register went to another value, since freed
  eval(a, xnoreg);
  EXPECT_EQ(a->reg, 15);
  EXPECT_EQ(a->temp, 0);
  EXPECT_EQ(usage_count(15), 2u);
  EXPECT_EQ(listing(), "\tsw\t$14, 0($sp)\n\tlw\t$15, 0($sp)\n");
  EXPECT_EQ(lookup_temp(1), nullptr);  // released
}

TEST_F(Eval, ReloadNeverOverwritesAnOperandTakenBefore) {
  // b is claimed first, a second, then eight more values fill the pool and
  // an eleventh spills b.  An instruction reading a and b takes a (15, now
  // the only free register) and then b, which must be reloaded elsewhere.
  tree_node *b = value(Jdt), *a = value(Jdt);
  EXPECT_EQ(get_dest(b, xnoreg), 14u);
  EXPECT_EQ(get_dest(a, xnoreg), 15u);
  for (int i = 0; i < 8; ++i) get_dest(value(Jdt), xnoreg);
  get_dest(value(Jdt), xnoreg);  // b goes to temporary 1 at offset 0
  EXPECT_EQ(b->temp, 1);
  unsigned r1 = reg(a);
  unsigned r2 = reg(b);
  EXPECT_EQ(r1, 15u);
  EXPECT_NE(r2, r1);
  // The oldest value not being read (in 24) makes room: stored to a second
  // temporary, then b loaded into 24.
  EXPECT_EQ(listing(), "\tsw\t$14, 0($sp)\n\tsw\t$24, 4($sp)\n\tlw\t$24, 0($sp)\n");
}

eval_flow take_operand(tree_node *&node, unsigned) {
  eval(node->op1, xnoreg);
  unsigned r = reg(node->op1);
  EXPECT_TRUE(is_held(r));  // read by the instruction this handler builds
  return eval_flow::go_on;
}

TEST_F(Eval, OperandsAreHeldUntilTheirNodeIsDone) {
  Stand s(kTestOp, take_operand);
  tree_node *n = build_op(kTestOp);
  n->op1 = value(Jdt);
  Stand v(Uadd, [](tree_node *&node, unsigned target) {
    get_dest(node, target);
    return eval_flow::go_on;
  });
  eval(n, xnoreg);
  for (unsigned r = 0; r < xnoreg; ++r) EXPECT_FALSE(is_held(r)) << r;
}

unsigned seen_target;
eval_flow record_target(tree_node *&, unsigned target) {
  seen_target = target;
  return eval_flow::go_on;
}

TEST_F(Eval, SharedValueIgnoresTheCallersTarget) {
  Stand s(kTestOp, record_target);
  tree_node *n = build_op(kTestOp);
  eval(n, 4);
  EXPECT_EQ(seen_target, 4u);
  n->ref_count = 2;
  eval(n, 4);
  EXPECT_EQ(seen_target, xnoreg);
}

TEST_F(Eval, OperatorsNoHandlerTakes) {
  const Uopcode unexpected[] = {
      Uadj, Ucsym, Udec, Udif, Udup, Ueof, Uesym, Ufill, Ugsym, Uidx, Uilda, Uildv, Uinc,
      Uinit, Uinn, Uint, Uistv, Uixa, Ubsub, Ulex, Ulsym, Umus, Uopar, Uodd, Upop, Uret,
      Urlod, Urstr, Usdef, Usgs, Usqr, Uswp, Uuni, Ulbgn, Ultrm, Ulend, Uclbd, Ucubd, Ulbd,
      Uubd, Umovv, Updef, Urldc, Urlda, Uasym, Uldap, Uldef, Ufsym, Uctrl, Ustep, Uhsym};
  ASSERT_EQ(std::size(unexpected), 51u);
  std::vector<unsigned> values(std::begin(unexpected), std::end(unexpected));
  for (unsigned v : {141u, 200u, 255u}) values.push_back(v);
  for (unsigned opc = 0; opc < 256; ++opc) {
    bool is_unexpected = std::find(values.begin(), values.end(), opc) != values.end();
    EXPECT_EQ(eval_handler_of(opc) == eval_unexpected, is_unexpected || opc > 140) << opc;
  }
  for (unsigned opc : values) {
    SCOPED_TRACE(opc);
    tree_node *n = build_op(Uopcode(opc));
    EXPECT_EXIT(eval(n, xnoreg), ExitedWithCode(1),
                ::testing::Eq(report("eval", 5756, "unexpected u-code")));
  }
}

TEST_F(Eval, TraceLineAfterEachStatement) {
  debug_palvin = true;
  testing::internal::CaptureStderr();
  eval(chain({ent(kLeaf), loc(kFile, 7), end(kLeaf)}), xnoreg);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "current_line =            0 opc = uent reg = xnoreg ref_count =            1\n"
            "current_line =            7 opc = uloc reg = xnoreg ref_count =            1\n");
}

TEST_F(Eval, StopEndsTheLoop) {
  tree_node *s = chain({build_op(Ustp), build_op(Uadj)});
  eval(s, xnoreg);  // the Uadj after it is never reached
  SUCCEED();
}

// ---------------------------------------------------------------------------
// Locations, options, alias declarations, version

TEST_F(Eval, Locations) {
  ascii_out = true;
  eval(loc(kFile, 7), xnoreg);
  EXPECT_EQ(i_ptr, 1);  // the entry sequence carries the first location
  EXPECT_EQ(first_line_number, 7);
  EXPECT_EQ(first_file_number, kFile);
  EXPECT_EQ(current_line, 7);
  eval(loc(kFile, 9), xnoreg);
  eval(loc(kOther, 3), xnoreg);  // another file: .file first
  eval(loc(kOther, 5), xnoreg);
  eval(loc(kFile, 10), xnoreg);
  ascii_out = false;
  eval(loc(kOther, 4), xnoreg);  // no .file without a listing
  EXPECT_EQ(first_line_number, 7);
  EXPECT_EQ(current_line, 4);
  EXPECT_EQ(listing(),
            "\t.loc\t1 9\n"
            "\t.file\t2 \"other.c\"\n"
            "\t.loc\t2 3\n"
            "\t.loc\t2 5\n"
            "\t.file\t1 \"sel.c\"\n"
            "\t.loc\t1 10\n"
            "\t.loc\t2 4\n");
}

TEST_F(Eval, Options) {
  auto optn = [](int32_t kind, int32_t length) {
    tree_node *n = build_op(Uoptn);
    n->u.I1 = kind;
    n->u.Length = length;
    eval(n, xnoreg);
  };
  optn(1, 10);
  EXPECT_EQ(vararg_index, 2);
  optn(1, -6);
  EXPECT_EQ(vararg_index, -1);  // the quotient truncates toward zero
  optn(2, kLimitFn);
  EXPECT_EQ(stack_limit_bn, kLimitFn);
  optn(3, 99);
  EXPECT_EQ(vararg_index, -1);
  EXPECT_EQ(stack_limit_bn, kLimitFn);
  EXPECT_EQ(i_ptr, 1);
}

TEST_F(Eval, AliasDeclarations) {
  auto unal = [](unsigned a, unsigned b, uint8_t on) {
    tree_node *n = build_op(Uunal);
    n->u.Dtype = Datatype(a);
    n->u.Mtype = Memtype(b);
    n->u.Lexlev = on;
    eval(n, xnoreg);
  };
  unal(4, 6, 1);
  EXPECT_EQ(noalias_regs[4], 1u << 6);
  EXPECT_EQ(noalias_regs[6], 1u << 4);
  unal(6, 4, 0);
  EXPECT_EQ(noalias_regs[4], 0u);
  EXPECT_EQ(noalias_regs[6], 0u);
  unal(5, 7, 0);  // never declared: still written
  EXPECT_EQ(listing(), "\t.noalias\t$4,$6\n\t.alias\t$6,$4\n\t.alias\t$5,$7\n");
}

TEST_F(Eval, VersionGoesToThePrefix) {
  tree_node *n = build_op(Ubgn);
  n->u.Length = 3;
  n->u.offset = 0;
  eval(n, xnoreg);
  EXPECT_EQ(i_ptr, 1);
  EXPECT_EQ(listing(), "\t.verstamp\t3 0\n");
}

// ---------------------------------------------------------------------------
// Labels, case tables, directives, inline assembly

TEST_F(Eval, Labels) {
  frame_size = 24;
  auto lab = [](int32_t n, uint8_t lexlev, int32_t name = 0) {
    tree_node *l = build_op(Ulab);
    l->u.I1 = n;
    l->u.Lexlev = lexlev;
    l->u.Length = name;
    eval(l, xnoreg);
  };
  lab(40, 0);
  lab(41, 1);                 // no label: the frame register from $2
  lab(42, 3);                 // both
  lab(43, 2, kCallee);        // an exception label only with inline assembly
  has_cia_in_file = true;
  lab(44, 2, kCallee);
  EXPECT_EQ(listing(),
            "$40:\n"
            "\taddu\t$sp, $2, -24\n"
            "$42:\n"
            "\taddu\t$sp, $2, -24\n"
            "$43:\n"
            "\t.lab\tcallee\n"
            "$44:\n"
            "callee:\n"
            "\t.lab\tcallee\n");
  clear_ibuffer();
  reversed_stack = true;
  frame_pointer = 30;
  lab(45, 1);
  EXPECT_EQ(listing(), "\tsubu\t$30, $2, -24\n");
}

TEST_F(Eval, NoValueMayCrossALabel) {
  get_free_reg(value(Jdt), 1);
  tree_node *l = build_op(Ulab);
  l->u.I1 = 40;
  EXPECT_EXIT(eval(l, xnoreg), ExitedWithCode(1),
              ::testing::Eq("xr14\n" + report("reg_mgr", 889, "gp registers left in use at bb boundary")));
}

TEST_F(Eval, CaseTableConsumesItsEntries) {
  auto target = [](int32_t n) {
    tree_node *l = build_op(Ulab);
    l->u.I1 = n;
    tree_node *j = build_op(Uujp);
    j->op2 = l;
    return j;
  };
  tree_node *open = build_op(Uclab), *close = build_op(Uclab);
  open->u.I1 = 50;
  open->u.Length = 2;
  close->u.I1 = 50;
  // The Uujp entries would end the run if the loop dispatched them.
  eval(chain({open, target(41), target(42), close, build_op(Ucomm)}), xnoreg);
  EXPECT_EQ(listing(), "\t.rdata\t\n$50:\n\t.word\t$41\n\t.word\t$42\n\t.text\t\n");

  tree_node *short_table = build_op(Uclab);
  short_table->u.I1 = 51;
  short_table->u.Length = 3;
  EXPECT_EXIT(eval(chain({short_table, target(41)}), xnoreg), ExitedWithCode(1),
              ::testing::Eq(report("eval", 5801, "case table shorter than its length")));
}

TEST_F(Eval, BlocksLoopsAndInlineAssembly) {
  tree_node *b = build_op(Ubgnb), *e = build_op(Uendb), *l = build_op(Ulbdy);
  b->u.I1 = 3;
  e->u.I1 = 3;
  l->u.I1 = 7;
  l->u.Lexlev = 1;
  eval(chain({b, l, cia("li $2, 42"), build_op(Ucomm), build_op(Unop), e}), xnoreg);
  EXPECT_TRUE(is_empty_saved_regs());
  eval(cia("jal callee", 1), xnoreg);  // calls out: the return address is saved
  EXPECT_TRUE(reg_set_has(saved_regs, 31));
  EXPECT_EQ(listing(),
            "\t.bgnb\t3\n"
            "\t.loopno\t7 1\n"
            "\tli $2, 42\n"
            "\t.endb\t3\n"
            "\tjal callee\n");
}

TEST_F(Eval, NoValueMayCrossInlineAssembly) {
  get_free_reg(value(Jdt), 1);
  EXPECT_EXIT(eval(cia("nop"), xnoreg), ExitedWithCode(1),
              ::testing::HasSubstr("gp registers left in use at bb boundary"));
}

// ---------------------------------------------------------------------------
// Entry and definitions

TEST_F(Eval, EntryResetsTheProcedure) {
  reg_set_add(saved_regs, 17);
  noalias_regs[3] = 9;
  tree_node *e = ent(kProc, Rdt, 0x01 | 0x04 | 0x08 | 0x20, 2);
  tree_node *s = chain({e, end(kProc)});
  eval_uent(s, xnoreg);
  EXPECT_TRUE(is_empty_saved_regs());
  EXPECT_EQ(noalias_regs[3], 0u);
  EXPECT_EQ(frame_pointer, 29);
  EXPECT_EQ(frame_size, 0);
  EXPECT_EQ(curlev, 2);
  EXPECT_EQ(entry_point_index, kProc);
  EXPECT_EQ(proc_result_type, Rdt);
  EXPECT_TRUE(proc_stack_check);
  EXPECT_FALSE(load_stack_limit);
  EXPECT_EQ(tail_call_symbol, -1);
  EXPECT_EQ(vararg_index, -1);
  EXPECT_TRUE(is_available(14));  // a fresh pool
  EXPECT_TRUE(reg_set_empty(palvin_fp_callee_saved));
}

TEST_F(Eval, EntryWithAFramePointer) {
  tree_node *e = ent(kProc, Jdt, 0x01 | 0x02);
  tree_node *s = chain({e, def(Tmt, 12), end(kProc)});
  eval_uent(s, xnoreg);
  EXPECT_EQ(frame_pointer, 13);
  EXPECT_FALSE(is_available(13));
  EXPECT_EQ(saved_regs_size, 16);  // the return address
  EXPECT_EQ(frame_size, 16);
  // The temporaries' definition moves it to 30, which is saved.
  tree_node *d = s->next;
  eval_udef(d, xnoreg);
  EXPECT_EQ(frame_pointer, 30);
  EXPECT_TRUE(is_available(13));
  EXPECT_TRUE(reg_set_has(saved_regs, 30));
  EXPECT_TRUE(reg_set_has(saved_regs, 31));
  EXPECT_EQ(saved_regs_size, 24);
  EXPECT_EQ(max_arg_build, 16);
  EXPECT_EQ(frame_size, 16 + 8 + 16);
}

TEST_F(Eval, EntryLoadingTheStackLimit) {
  stack_limit_bn = kLimitVar;
  tree_node *s = chain({ent(kProc, Jdt, 0x01 | 0x10), end(kProc)});
  eval_uent(s, xnoreg);
  EXPECT_TRUE(load_stack_limit);
  EXPECT_EQ(stack_limit_bn, 0);  // until the procedure's option names it
  EXPECT_TRUE(reg_set_has(saved_regs, 23));
  // Register 23's word, rounded to 8, belongs to the save area.
  EXPECT_EQ(frame_size, 8);
  EXPECT_EQ(saved_regs_size, 8);
}

TEST_F(Eval, ResidentTextOnTheFirstEntryOnly) {
  resident_text = true;
  ufsa = true;
  tree_node *s = chain({ent(kProc), end(kProc)});
  eval_uent(s, xnoreg);
  std::vector<binasm_rec> p = prefix();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].itype(), unsigned(irestext));
  for (unsigned r = 52; r <= 62; ++r) EXPECT_TRUE(reg_set_has(palvin_fp_callee_saved, r)) << r;
  EXPECT_FALSE(reg_set_has(palvin_fp_callee_saved, 63));
  eval_uent(s, xnoreg);
  EXPECT_EQ(prefix().size(), 1u);
}

TEST_F(Eval, InlineAssemblyThatCallsOutMakesAFrame) {
  // Translation counts no call for inline assembly; the frame still gets
  // the return address's slot and the argument area.
  pseudo_leaf = true;
  tree_node *s = chain({ent(kProc), def(Tmt, 16), loc(kFile, 3), cia("jal callee", 1), end(kProc)});
  eval(s, xnoreg);
  EXPECT_EQ(saved_regs_size, 16);
  EXPECT_EQ(max_arg_build, 16);
  EXPECT_EQ(frame_size, 32);
  std::string text = listing();
  EXPECT_NE(text.find("\tsubu\t$sp, 32\n\tsw\t$31, 28($sp)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tlw\t$31, 28($sp)\n\taddu\t$sp, 32\n\tj\t$31\n"), std::string::npos) << text;
}

TEST_F(Eval, Definitions) {
  tree_node *m = def(Mmt, 12);
  eval(m, xnoreg);
  EXPECT_EQ(local_var_size, 16);
  EXPECT_EQ(frame_size, 16);
  generate_again = true;  // the frame is not grown twice
  eval(m, xnoreg);
  EXPECT_EQ(frame_size, 16);
  generate_again = false;

  pseudo_leaf = true;
  eval(def(Tmt, 20), xnoreg);
  EXPECT_EQ(max_arg_build, 0);
  EXPECT_TRUE(is_empty_saved_regs());
  pseudo_leaf = false;
  eval(def(Tmt, 20), xnoreg);
  EXPECT_EQ(max_arg_build, 24);
  EXPECT_EQ(frame_size, 40);
  EXPECT_TRUE(reg_set_has(saved_regs, 31));

  EXPECT_EXIT(eval(def(Rmt, 4), xnoreg), ExitedWithCode(1),
              ::testing::Eq(report("eval", 4125, "unknown memory type in DEF ucode")));
}

tree_node *pdef(Datatype t, int32_t offset2, int32_t length, uint8_t lexlev = 0) {
  tree_node *p = build_op(Updef);
  p->u.Dtype = t;
  p->u.offset2 = offset2;
  p->u.Length = length;
  p->u.Lexlev = lexlev;
  return p;
}

TEST_F(Eval, ParameterDefinitionsMarkHomes) {
  // int in $4, a 12-byte structure in $5-$7 and on into memory, then a
  // parameter in memory: the scan stops at the first word past $7.
  tree_node *d = def(Pmt, 32);
  d->op1 = SelectTest::chain({pdef(Jdt, 16, 4), pdef(Mdt, 20, 12), pdef(Jdt, -1, 4)});
  vararg_index = -1;
  eval(d, xnoreg);
  EXPECT_EQ(pdefs, d->op1);
  for (unsigned r : {4u, 5u, 6u, 7u}) EXPECT_TRUE(reg_set_has(saved_regs, r)) << r;

  reg_set_clear(saved_regs);
  pdefs = SelectTest::chain({pdef(Mdt, 24, 12), pdef(Jdt, 28, 4)});
  home_parms(-1);
  for (unsigned r : {6u, 7u, 8u}) EXPECT_TRUE(reg_set_has(saved_regs, r)) << r;
  EXPECT_FALSE(reg_set_has(saved_regs, 9));  // the scan stopped at 8

  // A double in $f12, a skipped parameter, variable arguments from word 1.
  reg_set_clear(saved_regs);
  pdefs = SelectTest::chain({pdef(Qdt, 176, 8), pdef(Jdt, 24, 4, 2), pdef(Rdt, 184, 4)});
  home_parms(1);
  for (unsigned r : {44u, 45u, 46u, 5u, 6u, 7u}) EXPECT_TRUE(reg_set_has(saved_regs, r)) << r;
  EXPECT_FALSE(reg_set_has(saved_regs, 47));
  EXPECT_FALSE(reg_set_has(saved_regs, 4));
  unhome_parms();
  for (unsigned r : {4u, 5u, 6u, 7u}) EXPECT_FALSE(reg_set_has(saved_regs, r)) << r;
  EXPECT_TRUE(reg_set_has(saved_regs, 44));
}

TEST_F(Eval, SaveAreaSize) {
  auto size_of = [](std::initializer_list<tree_node *> after_entry) {
    std::vector<tree_node *> v{build_op(Uent)};
    v.insert(v.end(), after_entry);
    tree_node *head = nullptr, *last = nullptr;
    for (tree_node *n : v) {
      if (last) last->next = n;
      else head = n;
      last = n;
    }
    return get_saved_regs_size(head);
  };
  auto vreg = [](unsigned r, Datatype t, int32_t length) {
    tree_node *v = build_op(Uvreg);
    v->u.offset2 = int32_t(4 * r);
    v->u.Dtype = t;
    v->u.Length = length;
    return v;
  };
  auto regs_decl = [](int32_t kind, int32_t length) {
    tree_node *r = build_op(Uregs);
    r->u.I1 = kind;
    r->u.Length = length;
    return r;
  };
  EXPECT_EQ(size_of({}), 0);
  EXPECT_EQ(size_of({def(Tmt, 16)}), 16);  // the return address: 8 + 8
  pseudo_leaf = true;
  EXPECT_EQ(size_of({def(Tmt, 16)}), 0);
  pseudo_leaf = false;
  // 8 + 4 + 8 + 8 = 28 -> 32; a variable in a register nobody saves and
  // one after the first load count nothing.
  EXPECT_EQ(size_of({def(Tmt, 16), vreg(16, Jdt, 4), vreg(52, Qdt, 8), vreg(9, Jdt, 4),
                     build_op(Ulod), vreg(17, Jdt, 4)}),
            32);
  EXPECT_EQ(size_of({regs_decl(2, 12)}), 24);  // 12 + 8 -> 24
  // Two double slots declared: 16, and with -ufsa the four left: 32 more.
  EXPECT_EQ(size_of({regs_decl(4, 16)}), 24);
  ufsa = true;
  EXPECT_EQ(size_of({regs_decl(4, 16)}), 56);
  EXPECT_EQ(size_of({}), 56);  // 6 slots of 8 + 8
  ufsa = false;
  // 64-bit saves: every general register takes 8 bytes.
  basicint = false;
  EXPECT_EQ(size_of({def(Tmt, 16), vreg(16, Jdt, 4), vreg(17, Jdt, 4), regs_decl(2, 8)}), 48);
}

// ---------------------------------------------------------------------------
// Procedure end

TEST_F(Eval, ExitLiveRegistersByResultType) {
  struct Case {
    Datatype result;
    bool basic;
    const char *livereg;
  } cases[] = {
      {Jdt, true, "0x2000FF0E,0x00000FFF"},
      {Adt, true, "0x2000FF0E,0x00000FFF"},
      {Pdt, true, "0x0000FF0E,0x00000FFF"},
      {Idt, true, "0x3000FF0E,0x00000FFF"},
      {Kdt, false, "0x2000FF0E,0x00000FFF"},
      // A floating result: $f0 and its odd half.
      {Rdt, true, "0x0000FF0E,0xC0000FFF"},
      {Qdt, true, "0x0000FF0E,0xC0000FFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.livereg);
    clear_ibuffer();
    basicint = c.basic;
    eval(chain({ent(kProc, c.result), end(kProc)}), xnoreg);
    EXPECT_NE(listing().find(std::string("\t.livereg\t") + c.livereg + "\n"), std::string::npos);
  }
}

TEST_F(Eval, ExitLiveRegistersNameTheParameterRegisters) {
  // $4, the double in $f12/$f13 and $7 are live; the parameter of
  // lexical level 1 ($6) is not; the scan stops at the one in memory.
  tree_node *d = def(Pmt, 32);
  d->op1 = SelectTest::chain({pdef(Qdt, 176, 8), pdef(Jdt, 16, 4), pdef(Jdt, 24, 4, 1),
                              pdef(Jdt, 28, 4), pdef(Jdt, -1, 4), pdef(Jdt, 20, 4)});
  eval(chain({ent(kProc), d, end(kProc)}), xnoreg);
  EXPECT_NE(listing().find("\t.livereg\t0x2900FF0E,0x000C0FFF\n"), std::string::npos);
}

TEST_F(Eval, ExitLiveRegistersWithAnAlternateEntry) {
  tree_node *a = build_op(Uaent);
  a->u.I1 = kAlt;
  a->u.Lexlev = 1;
  eval(chain({ent(kProc, Pdt), a, end(kProc)}), xnoreg);
  EXPECT_EQ(listing(),
            "\t.text\t\n\t.align\t2\n\t.globl\tproc\n\t.loc\t0 0\n\t.ent\tproc 1\nproc:\n"
            "\t.option\tO1\n\t.frame\t$sp, 0, $31\n"
            "\t.globl\talt_entry\n\t.aent\talt_entry 1\nalt_entry:\n"
            "\t.livereg\t0x2000FF0E,0xF0000FFF\n\tj\t$31\n\t.end\tproc\n");
}

eval_flow tail_call(tree_node *&, unsigned) {
  tail_call_symbol = kCallee;
  return eval_flow::go_on;
}

TEST_F(Eval, TailCallEndsWithAJump) {
  Stand s(kTestOp, tail_call);
  eval(chain({ent(kProc), def(Tmt, 16), loc(kFile, 4), build_op(kTestOp), end(kProc)}), xnoreg);
  std::string text = listing();
  std::string tail = text.substr(text.find("\t.frame"));
  EXPECT_EQ(tail,
            "\t.frame\t$sp, 32, $31\n"
            "\tlw\t$31, 28($sp)\n"
            "\taddu\t$sp, 32\n"
            "\tj\tcallee\n"
            "\t.end\tproc\n");
}

// ---------------------------------------------------------------------------
// The second generation

struct generation {
  std::vector<unsigned> registers;
};
std::vector<generation> generations;

// Claims a register for each value hanging from op1 (eleven values for ten
// registers: the last spills the first), then releases them in order (the
// first is reloaded, spilling the second on the way, which is reloaded in
// turn).
eval_flow spilling(tree_node *&node, unsigned) {
  generation g;
  for (tree_node *v = node->op1; v != nullptr; v = v->next) g.registers.push_back(get_dest(v, xnoreg));
  for (tree_node *v = node->op1; v != nullptr; v = v->next) {
    g.registers.push_back(reg(v));
    clear_held_regs();  // each value read by an instruction of its own
  }
  generations.push_back(g);
  return eval_flow::go_on;
}

eval_flow quiet(tree_node *&, unsigned) {
  generations.push_back({});
  return eval_flow::go_on;
}

TEST_F(Eval, ProcedureWithoutTemporariesIsGeneratedOnce) {
  Stand s(kTestOp, quiet);
  generations.clear();
  eval(chain({ent(kProc), def(Mmt, 8), build_op(kTestOp), end(kProc)}), xnoreg);
  EXPECT_EQ(generations.size(), 1u);
  EXPECT_EQ(frame_size, 8);
  EXPECT_EQ(temp_size, 0);
}

TEST_F(Eval, ProcedureThatSpillsIsGeneratedAgainWithItsFrame) {
  Stand s(kTestOp, spilling);
  generations.clear();
  tree_node *work = build_op(kTestOp);
  std::vector<tree_node *> values;
  for (int i = 0; i < 11; ++i) values.push_back(value(Jdt));
  tree_node *head = nullptr, *last = nullptr;
  for (tree_node *v : values) {
    if (last) last->next = v;
    else head = v;
    last = v;
  }
  work->op1 = head;
  tree_node *bgnb = build_op(Ubgnb), *endb = build_op(Uendb);
  bgnb->u.I1 = 1;
  endb->u.I1 = 1;
  eval(chain({ent(kProc), def(Mmt, 8), loc(kFile, 7), loc(kFile, 8), bgnb, work, endb, end(kProc)}),
       xnoreg);

  ASSERT_EQ(generations.size(), 2u);
  // The second generation starts from the same register state and makes
  // the same choices.
  EXPECT_EQ(generations[0].registers, generations[1].registers);
  // Two temporaries of 4 bytes: 8 more bytes of frame, below the locals.
  EXPECT_EQ(temp_size, 8);
  EXPECT_EQ(frame_size, 16);
  // Only the second body remains; what preceded the restart statement
  // (the second .loc, .bgnb) stays once.
  std::string text = listing();
  EXPECT_EQ(text.substr(text.find("\t.option")),
            "\t.option\tO1\n"
            "\tsubu\t$sp, 16\n"
            "\t.frame\t$sp, 16, $31\n"
            "\t.loc\t1 8\n"
            "\t.bgnb\t1\n"
            "\tsw\t$14, 0($sp)\n"
            "\tsw\t$15, 4($sp)\n"
            "\tlw\t$15, 0($sp)\n"
            "\tlw\t$15, 4($sp)\n"
            "\t.endb\t1\n"
            "\t.livereg\t0x2000FF0E,0x00000FFF\n"
            "\taddu\t$sp, 16\n"
            "\tj\t$31\n"
            "\t.end\tproc\n");
  EXPECT_NE(text.find("\t.loc\t1 7\n"), std::string::npos);  // the entry's location
  EXPECT_FALSE(generate_again);
}

// ---------------------------------------------------------------------------
// Reloading a spilled value

TEST_F(Eval, ReloadFromATemporary) {
  struct Case {
    const char *what;
    Datatype type;
    int32_t size;
    int32_t arch;
    bool reversed;
    const char *want;
  } cases[] = {
      {"a word", Jdt, 4, 0, false, "\tlw\t$14, 8($sp)\n"},
      {"a pair", Idt, 8, 0, false, "\tlw\t$14, 8($sp)\n\tlw\t$15, 12($sp)\n"},
      {"a 64-bit register", Idt, 8, 1, false, "\tld\t$14, 8($sp)\n"},
      // A word stored from a 64-bit register (sd) is loaded whole.
      {"a word of a 64-bit register", Jdt, 8, 1, false, "\tld\t$14, 8($sp)\n"},
      {"a double", Qdt, 8, 0, false, "\tl.d\t$f4, 8($sp)\n"},
      {"a single", Rdt, 4, 0, false, "\tl.s\t$f4, 8($sp)\n"},
      // Addressed from its far end, as it was stored.
      {"a word, reversed", Jdt, 4, 0, true, "\tlw\t$14, -52($sp)\n"},
      {"a double, reversed", Qdt, 8, 0, true, "\tl.d\t$f4, -48($sp)\n"},
      {"a word of a 64-bit register, reversed", Jdt, 8, 1, true, "\tld\t$14, -48($sp)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear_ibuffer();
    init_regs();
    reset_temps();
    opcode_arch = c.arch;
    isa = c.arch == 1 ? 2 : 0;
    reversed_stack = c.reversed;
    frame_size = 32;
    set_temps_offset(-24);
    temp_rec *t = make_new_temp(c.size);
    t->usage = 2;
    tree_node *n = value(c.type, 2);
    n->temp = t->index;
    n->reg = 9;
    restore_from_temp(n);
    EXPECT_EQ(listing(), c.want);
    EXPECT_EQ(n->temp, 0);
    EXPECT_EQ(usage_count(n->reg), 2u);
    EXPECT_EQ(lookup_temp(t->index), nullptr);
  }
}

TEST_F(Eval, ReloadOfTypesWithoutATemporaryForm) {
  temp_rec *t = make_new_temp(16);
  tree_node *x = value(Xdt);
  x->temp = t->index;
  EXPECT_EXIT(restore_from_temp(x), ExitedWithCode(1),
              ::testing::Eq(report("eval", 1231, "extended floating point type not yet supported")));
  tree_node *p = value(Pdt);
  p->temp = t->index;
  EXPECT_EXIT(restore_from_temp(p), ExitedWithCode(1),
              ::testing::Eq(report("eval", 1253, "unknown temporary type")));
}

}  // namespace
}  // namespace select_test
