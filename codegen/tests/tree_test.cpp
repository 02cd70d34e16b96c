// Expression trees: numbering, builders, sharing and release, constant
// tests and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "globals.h"
#include "report.h"
#include "tree.h"

namespace {

// Exercises the tree builders, reference counts, constant tests and dump printers on small
// hand-made trees, comparing exact counts and exact text. SetUp resets settings, errors and tree
// counters before it marks the arena, so a test sees node numbers start at 1 and label ids at 32.
// The expected dumps rely on that: creating one more node early in a test renumbers those built
// after it. TearDown releases the arena back to the mark.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    initialize_tree();
    mark_ = alloc_mark(&tree_heap);
    ASSERT_NE(mark_, nullptr);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  static Bcrec instr(Uopcode opc, Datatype dtype = Adt, Memtype mtype = Zmt) {
    Bcrec u;
    u.Opc = opc;
    u.Dtype = dtype;
    u.Mtype = mtype;
    return u;
  }

  // Runs a dump into a file and returns what it wrote.
  template <typename F>
  static std::string dump(F &&print) {
    std::string path = ::testing::TempDir() + "tree_dump.txt";
    rt::Text f;
    rt::rewrite(f, path);
    // The callback gets an open file and must leave it open, because the close below belongs to
    // this helper.
    print(f);
    rt::close(f);
    // Binary mode keeps tabs and line ends exactly as written, which the exact comparisons need.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path.c_str());
    return ss.str();
  }

  void *mark_ = nullptr;
};

TEST_F(TreeTest, NumbersRunOnAndStartAtOneAndThirtyTwo) {
  tree_node *a = new_tree();
  tree_node *b = build_op(Uadd);
  EXPECT_EQ(a->number, 1u);
  EXPECT_EQ(b->number, 2u);
  EXPECT_EQ(gen_label_id(), 32);
  EXPECT_EQ(gen_label_id(), 33);
  // A new procedure: the arena is released, the counters are not.
  alloc_release(&tree_heap, mark_);
  // TearDown releases mark_ once more, so it has to hold a mark taken after the release above.
  mark_ = alloc_mark(&tree_heap);
  // Nodes 1 and 2 are gone, yet the count goes on to 3, so a number is not reused across
  // procedures.
  EXPECT_EQ(new_tree()->number, 3u);
  EXPECT_EQ(gen_label_id(), 34);
}

TEST_F(TreeTest, NewNodeDefaults) {
  // A new node takes the current mark without advancing it, so it equals the value returned here.
  uint8_t m = next_mark();
  tree_node *n = new_tree();
  EXPECT_EQ(n->op1, nullptr);
  EXPECT_EQ(n->op2, nullptr);
  EXPECT_EQ(n->next, nullptr);
  EXPECT_EQ(n->prior, nullptr);
  // The count starts at one for whoever receives the new node.
  EXPECT_EQ(n->ref_count, 1);
  EXPECT_EQ(n->regs, 0);
  EXPECT_EQ(n->mark, m);
  EXPECT_EQ(n->temp, 0);
  EXPECT_EQ(n->reg, 64);
  EXPECT_FALSE(n->visited);
  EXPECT_EQ(n->ref_count2, 0);
  EXPECT_EQ(n->u.Opc, Unop);
  EXPECT_EQ(n->u.Lexlev, 0);
}

TEST_F(TreeTest, MarksWrapModulo256) {
  uint8_t first = next_mark();
  EXPECT_EQ(first, 1);
  // The 255 calls return 2 to 255 and then 0, so the following call gives 1 again. Marks taken 256
  // steps apart therefore cannot be told apart.
  for (int k = 0; k < 255; ++k) next_mark();
  EXPECT_EQ(next_mark(), 1);  // 256 steps later
}

TEST_F(TreeTest, BuildersTakeTypeAndLengthFromTheOperand) {
  Bcrec cmp = instr(Uiles, Jdt);
  cmp.Length = 4;
  tree_node *c = build_u(cmp);
  // The result type comes from the opcode here, Ldt in place of the operand's Jdt, while the
  // length 4 is still copied from the operand.
  tree_node *lnot = build_1op(Ulnot, c);
  EXPECT_EQ(lnot->u.Dtype, Ldt);
  EXPECT_EQ(lnot->op1, c);
  EXPECT_EQ(lnot->u.Length, 4);

  // The operand is deliberately typed Jdt, to show that Uilod yields Adt whatever its operand
  // says.
  tree_node *a = build_u(instr(Ulda, Jdt, Mmt));
  EXPECT_EQ(build_1op(Uilod, a)->u.Dtype, Adt);

  Bcrec load = instr(Ulod, Hdt, Mmt);
  load.Length = 2;
  tree_node *x = build_u(load);
  // The second operand differs in type and length, so Hdt and 2 in the sum can have come from the
  // first operand alone.
  tree_node *y = ivalue(Jdt, 3);
  tree_node *add = build_2op(Uadd, x, y);
  EXPECT_EQ(add->u.Dtype, Hdt);
  EXPECT_EQ(add->u.Length, 2);
  EXPECT_EQ(add->op2, y);

  // A jump carries only its links.
  tree_node *j = build_2op(Uujp, x, y);
  EXPECT_EQ(j->op1, x);
  EXPECT_EQ(j->op2, y);
  EXPECT_EQ(j->u.Dtype, Adt);
  EXPECT_EQ(j->u.Length, 0);

  // With a full record, the fields are taken from the record and not derived from the operands.
  Bcrec u = instr(Ustr, Jdt, Smt);
  u.I1 = 7;
  u.offset = -12;
  tree_node *s = build_u2(u, x, y);
  EXPECT_EQ(s->u.Opc, Ustr);
  EXPECT_EQ(s->u.offset, -12);
  EXPECT_EQ(s->u.I1, 7);
  EXPECT_EQ(s->op1, x);
  EXPECT_EQ(s->op2, y);
}

TEST_F(TreeTest, Constants) {
  tree_node *i = ivalue(Ldt, -7);
  EXPECT_EQ(i->u.Opc, Uldc);
  EXPECT_EQ(i->u.Dtype, Ldt);
  EXPECT_EQ(i->u.Constval.Ival, -7);
  EXPECT_EQ(i->u.Length, 0);

  std::string text = "4294967296.0";
  // The blanks pad the text to 32 characters. The stored length is 12, so trailing blanks are not
  // counted.
  text.resize(32, ' ');
  tree_node *r = rvalue(Qdt, text);
  EXPECT_EQ(r->u.Opc, Uldc);
  EXPECT_EQ(r->u.Length, 8);
  EXPECT_EQ(r->u.Constval.Ival, 12);
  ASSERT_NE(r->u.Constval.Chars, nullptr);
  // The explicit length avoids relying on a terminator after the characters.
  EXPECT_EQ(std::string(r->u.Constval.Chars, 12), "4294967296.0");
  EXPECT_EQ(rvalue(Rdt, "1.5")->u.Length, 4);
  EXPECT_EQ(rvalue(Rdt, std::string(40, '9'))->u.Constval.Ival, 32);  // at most 32

  struct Case {
    Datatype dtype;
    bool constant;
  };
  // The value is 0 in every row, so the data type alone decides the result.
  static const Case cases[] = {{Adt, true},  {Hdt, true},  {Jdt, true},  {Ldt, true},
                               {Idt, true},  {Kdt, true},  {Qdt, false}, {Rdt, false},
                               {Xdt, false}, {Sdt, false}, {Mdt, false}, {Fdt, false}};
  for (const Case &c : cases) EXPECT_EQ(is_constant(ivalue(c.dtype, 0)), c.constant) << c.dtype;
  // An integer type is not enough: the node must also be a constant.
  EXPECT_FALSE(is_constant(build_u(instr(Ulod, Jdt))));

  // A zero of type Qdt passes here although is_constant rejects that type, so the two tests are
  // not interchangeable.
  EXPECT_TRUE(is_zero(ivalue(Qdt, 0)));  // any type
  EXPECT_FALSE(is_zero(ivalue(Jdt, 1)));
  EXPECT_FALSE(is_zero(build_u(instr(Ulod, Jdt))));

  // Both bounds belong to the range. It also needs signed comparison: read as unsigned, -5 would
  // be 4294967291, above the upper bound 5, and no value could match.
  EXPECT_TRUE(is_ivalue(ivalue(Jdt, -5), -5, 5));
  EXPECT_TRUE(is_ivalue(ivalue(Jdt, 5), -5, 5));
  EXPECT_FALSE(is_ivalue(ivalue(Jdt, 6), -5, 5));
  EXPECT_FALSE(is_ivalue(ivalue(Ldt, -1), 0, 100));  // signed comparison
  // The value 1 lies within the range, so it is the type Rdt that makes this fail.
  EXPECT_FALSE(is_ivalue(ivalue(Rdt, 1), 0, 100));
}

TEST_F(TreeTest, DupCopiesIntegerConstantsAndSharesTheRest) {
  tree_node *k = ivalue(Jdt, 42);
  // An integer constant gets a node of its own, so changing one copy leaves the other alone and
  // both counts stay at 1. Other nodes come back as the same pointer with a higher count, and a
  // change to them is seen by every holder.
  tree_node *d = dup(k);
  EXPECT_NE(d, k);
  EXPECT_EQ(d->u.Dtype, Jdt);
  EXPECT_EQ(d->u.Constval.Ival, 42);
  EXPECT_EQ(k->ref_count, 1);
  EXPECT_EQ(d->ref_count, 1);

  tree_node *r = rvalue(Rdt, "2.5");
  EXPECT_EQ(dup(r), r);
  EXPECT_EQ(r->ref_count, 2);

  tree_node *l = build_u(instr(Ulod, Jdt, Mmt));
  EXPECT_EQ(dup(l), l);
  EXPECT_EQ(l->ref_count, 2);
}

TEST_F(TreeTest, DupAtTheLimitIsAnInternalError) {
  tree_node *l = build_u(instr(Ulod, Jdt, Mmt));
  // Set directly to reach the limit quickly. One dup brings the count to 65535, the largest 16-bit
  // value, and the next has no room left.
  l->ref_count = 65534;
  dup(l);
  EXPECT_EQ(l->ref_count, 65535);
  current_line = 12;
  // The failing call runs in a child process, so the exit does not end the test run. Both the exit
  // code and the entire error output must match.
  EXPECT_EXIT(dup(l), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("palvin: internal  : line 12 : tree_utils, line 266\n"
                                        "                ref_count overflow\n")));
}

TEST_F(TreeTest, FreeTreeFollowsOperandsAndTheChain) {
  // x is shared by two statements; y belongs to the first only.
  tree_node *x = build_u(instr(Ulod, Jdt, Mmt));
  tree_node *y = build_u(instr(Ulod, Jdt, Mmt));
  // Building does not raise the operands' counts: the new node takes over the reference the caller
  // held. A second user of the same node must therefore go through dup, as s2 does with x.
  tree_node *add = build_2op(Uadd, x, y);
  tree_node *s1 = build_u1(instr(Ustr, Jdt, Mmt), add);
  tree_node *s2 = build_u1(instr(Ustr, Jdt, Mmt), dup(x));
  tree_node *s3 = build_u(instr(Uret));
  s1->next = s2;
  s2->next = s3;
  s3->ref_count = 2;  // still referred to from elsewhere
  // Releasing s1 takes add to 0, which takes y to 0 and x from 2 to 1. The walk then follows next
  // to s2, which takes x to 0, and reaches s3, whose count drops from 2 to 1 and ends the walk.
  free_tree(s1);
  EXPECT_EQ(s1->ref_count, 0);
  EXPECT_EQ(add->ref_count, 0);
  EXPECT_EQ(y->ref_count, 0);
  EXPECT_EQ(x->ref_count, 0);  // both references gone
  EXPECT_EQ(s2->ref_count, 0);
  EXPECT_EQ(s3->ref_count, 1);  // the walk stopped here
  // Releasing a released node again does not wrap its count.
  free_tree(y);
  EXPECT_EQ(y->ref_count, 0);
}

TEST_F(TreeTest, FreeTreeNeverFollowsLinksThatAreNotOperands) {
  tree_node *label = build_u(instr(Ulab));
  tree_node *bucket = build_u(instr(Ulab));
  label->op1 = bucket;
  // The second operand of a jump is its target and holds no counted reference, so freeing the jump
  // must leave the label's count alone. A null first operand is accepted.
  tree_node *jump = build_2op(Uujp, nullptr, label);
  label->ref_count = 1;
  free_tree(jump);
  EXPECT_EQ(jump->ref_count, 0);
  EXPECT_EQ(label->ref_count, 1);

  tree_node *cond = build_u(instr(Ulod, Ldt, Mmt));
  // A conditional jump mixes both kinds: op1 is a value to release, op2 a target to leave alone.
  tree_node *fjp = build_u2(instr(Ufjp), cond, label);
  free_tree(fjp);
  EXPECT_EQ(cond->ref_count, 0);  // the tested value is an operand
  EXPECT_EQ(label->ref_count, 1);

  free_tree(label);
  EXPECT_EQ(label->ref_count, 0);
  EXPECT_EQ(bucket->ref_count, 1);  // the bucket chain is not an operand
}

TEST_F(TreeTest, DeleteStatement) {
  tree_node *label = build_u(instr(Ulab));
  tree_node *other = build_u(instr(Ulab));
  label->op1 = other;
  // The bucket link is cleared without being released, so the other label keeps its count of 1.
  delete_statement(label);
  EXPECT_EQ(label->op1, nullptr);
  EXPECT_EQ(label->u.Opc, Unop);
  EXPECT_EQ(other->ref_count, 1);

  tree_node *v = build_u(instr(Ulod, Jdt, Mmt));
  tree_node *s = build_u1(instr(Ustr, Jdt, Mmt), v);
  tree_node *prev = build_u(instr(Uloc));
  tree_node *after = build_u(instr(Uret));
  prev->next = s;
  s->prior = prev;
  s->next = after;
  after->prior = s;
  // The statement turns into a Unop in place and releases its operand. Its neighbours' links stay
  // valid, so a caller walking the chain can carry on from it.
  delete_statement(s);
  EXPECT_EQ(s->u.Opc, Unop);
  EXPECT_EQ(s->op1, nullptr);
  EXPECT_EQ(v->ref_count, 0);
  EXPECT_EQ(prev->next, s);  // stays on the chain
  EXPECT_EQ(s->next, after);
  EXPECT_EQ(after->ref_count, 1);
}

TEST_F(TreeTest, SwapHelpers) {
  tree_node *a = new_tree();
  tree_node *b = new_tree();
  tree_node *p = a, *q = b;
  // The pointers are exchanged, not the contents of the nodes, so a and b still name their
  // original nodes.
  swap_tree(p, q);
  EXPECT_EQ(p, b);
  EXPECT_EQ(q, a);
  int32_t i = 1, j = -2;
  swap_int(i, j);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(j, 1);
}

TEST_F(TreeTest, OpcodeNames) {
  // Names shorter than four characters are padded with blanks, and comparisons must include the
  // padding.
  EXPECT_EQ(opc_name[Uabs], "abs ");
  EXPECT_EQ(opc_name[Uchkh], "chkh");
  EXPECT_EQ(opc_name[Ucg1], "cond");
  EXPECT_EQ(opc_name[Ucg2], "lvar");
  EXPECT_EQ(opc_name[Uildv], "foo ");
  EXPECT_EQ(opc_name[Ustep], "foo ");
  EXPECT_EQ(opc_name[Ulnot], "lnot");
  EXPECT_EQ(opc_name[Uhsym], "hsym");
  EXPECT_EQ(opc_name[Unop], "nop ");
  int foo = 0;
  for (std::string_view name : opc_name) {
    EXPECT_EQ(name.size(), 4u);
    // The comparison adds 1 for each opcode named "foo ", so giving one of them a real name
    // changes the total expected below.
    foo += name == "foo ";
  }
  EXPECT_EQ(foo, 24);
}

TEST_F(TreeTest, IndentTree) {
  EXPECT_EQ(dump([](rt::Text &f) { indent_tree(f, 0); }), " ");
  EXPECT_EQ(dump([](rt::Text &f) { indent_tree(f, 2); }), "  ");
  EXPECT_EQ(dump([](rt::Text &f) { indent_tree(f, 8); }), "\t ");
  // In these cases every full eight columns become a tab and the remainder becomes blanks, with
  // one blank when nothing remains: 10 gives a tab and two blanks, 16 gives two tabs and one
  // blank.
  EXPECT_EQ(dump([](rt::Text &f) { indent_tree(f, 10); }), "\t  ");
  EXPECT_EQ(dump([](rt::Text &f) { indent_tree(f, 16); }), "\t\t ");
}

TEST_F(TreeTest, PrintUcodeFields) {
  // The opcode decides which fields are printed and under what label: I1 appears as blockno for
  // cup, ent and lda but as i1 for ujp, and cg1 prints its name alone. The order is fixed too,
  // with push before pop.
  Bcrec cup = instr(Ucup, Jdt);
  cup.Lexlev = 1;
  cup.I1 = 301;
  cup.Push = 1;
  cup.Pop = 2;
  Bcrec cvt = instr(Ucvt, Rdt);
  cvt.Dtype2 = Jdt;
  Bcrec ent = instr(Uent, Idt);
  ent.I1 = 9;
  ent.Pop = 3;
  ent.Push = 1;
  ent.Extrnal = 1;
  Bcrec lda = instr(Ulda, Adt, Pmt);
  lda.I1 = 4;
  lda.offset = 16;
  lda.offset2 = -1;
  lda.Length = 4;
  Bcrec ujp = instr(Uujp);
  ujp.I1 = 40;
  Bcrec cg1 = instr(Ucg1);
  Bcrec cia = instr(Ucia, Mdt);
  cia.Length = 3;
  cia.Lexlev = 0;
  cia.Constval.Ival = 6;
  EXPECT_EQ(dump([&](rt::Text &f) {
              for (const Bcrec *u : {&cup, &cvt, &ent, &lda, &ujp, &cg1, &cia}) {
                print_ucode(f, *u);
                // The bar separates the records, because print_ucode adds no line end of its own.
                rt::write_string(f, "|");
              }
            }),
            " cup dtype=J lexlev=1 blockno=301 push=1 pop=2|"
            " cvt dtype=R dtype2=J|"
            " ent dtype=I lexlev=0 blockno=9 push=1 pop=3 external=1|"
            " lda mtype=P blockno=4 length=4 offset=16 offset2=-1|"
            " ujp i1=40|"
            " cond|"
            " cia dtype=M lexlev=0 length=3 ival=6|");
}

TEST_F(TreeTest, PrintTreeShowsOperandsIndentedAndLinksByNumber) {
  Bcrec load = instr(Ulod, Jdt, Mmt);
  load.I1 = 3;
  load.offset = -8;
  load.Length = 4;
  tree_node *a = build_u(load);               // 1
  tree_node *c = ivalue(Jdt, 5);              // 2
  tree_node *add = build_2op(Uadd, a, c);     // 3
  Bcrec store = load;
  store.Opc = Ustr;
  store.offset = -12;
  tree_node *s = build_u1(store, add);        // 4
  Bcrec lab = instr(Ulab);
  lab.I1 = 32;
  tree_node *l = build_u(lab);                // 5
  l->op1 = a;                                 // a bucket link: not shown below
  s->next = l;
  l->prior = s;
  // Only this node is marked as visited, so its line alone lacks "Not visited".
  s->visited = true;
  // The count is printed because it differs from 1; nodes with the usual count omit it. Likewise
  // ref_count2 shows up for c, where it is not zero.
  add->ref_count = 2;
  add->regs = 1;
  c->ref_count2 = 3;
  std::string out = dump([&](rt::Text &f) { print_tree(f, s, 2147483647, 2147483647); });
  EXPECT_EQ(out,
            "     4\t  str dtype=J mtype=M lexlev=0 blockno=3 length=4 offset=-12 op1=3 next=5\n"
            "     3\t   add dtype=J ref_count=2 Not visited regs=1 op1=1 op2=2\n"
            "     1\t     lod dtype=J mtype=M lexlev=0 blockno=3 length=4 offset=-8 Not visited\n"
            "     2\t     ldc dtype=J length=0 ival=5 ref_count2=3 Not visited\n"
            "     5\t  lab lexlev=0 i1=32 length=0 Not visited op1=1 prior=4\n");
}

TEST_F(TreeTest, PrintTreeStopsAtNodesAlreadyPrinted) {
  // Both statements use this node without dup, so its count stays 1 and no ref_count is printed.
  // Its own line appears under the first user, and the second refers to it by number.
  tree_node *shared = build_u(instr(Ulod, Jdt, Mmt));  // 1
  tree_node *s1 = build_u1(instr(Upop, Jdt), shared);  // 2
  tree_node *s2 = build_u1(instr(Upop, Jdt), shared);  // 3
  s1->next = s2;
  // The walk ends because node 2 has already been printed; its number still shows as the next link
  // of node 3.
  s2->next = s1;  // the chain comes back to a node already printed
  std::string out = dump([&](rt::Text &f) { print_tree(f, s1, 2147483647, 2147483647); });
  EXPECT_EQ(out,
            "     2\t  pop dtype=J Not visited op1=1 next=3\n"
            "     1\t   lod dtype=J mtype=M lexlev=0 blockno=0 length=0 offset=0 Not visited\n"
            "     3\t  pop dtype=J Not visited op1=1 next=2\n");
}

TEST_F(TreeTest, PrintTreeLimitsAndExcludedLinks) {
  tree_node *v = build_u(instr(Ulod, Jdt, Mmt));      // 1
  tree_node *s1 = build_u1(instr(Upop, Jdt), v);      // 2
  tree_node *target = build_u(instr(Ulab));           // 3
  tree_node *j = build_2op(Uujp, nullptr, target);    // 4
  tree_node *addr = build_u(instr(Ulod, Adt, Mmt));   // 5
  tree_node *ijp = build_u(instr(Uijp));              // 6
  ijp->op2 = addr;                                    // shown by the dump
  s1->next = j;
  j->next = ijp;
  // The label is put last on the chain, so its line comes from the statement walk and not from the
  // jump, which shows it just as op2=3.
  ijp->next = target;
  // Depth 0: no operands; count 1: the root and one more statement.
  std::string out = dump([&](rt::Text &f) { print_tree(f, s1, 0, 1); });
  EXPECT_EQ(out,
            "     2\t  pop dtype=J Not visited op1=1 next=4\n"
            "     4\t  ujp i1=0 Not visited op2=3 next=6\n");
  // Node 2 is printed again, so the record of printed nodes does not carry over between calls. The
  // lines still say "Not visited", so dumping does not set the visited flag either.
  out = dump([&](rt::Text &f) { print_tree(f, s1, 2147483647, 2147483647); });
  EXPECT_EQ(out,
            "     2\t  pop dtype=J Not visited op1=1 next=4\n"
            "     1\t   lod dtype=J mtype=M lexlev=0 blockno=0 length=0 offset=0 Not visited\n"
            "     4\t  ujp i1=0 Not visited op2=3 next=6\n"
            "     6\t  ijp Not visited op2=5 next=3\n"
            "     5\t   lod dtype=A mtype=M lexlev=0 blockno=0 length=0 offset=0 Not visited\n"
            "     3\t  lab lexlev=0 i1=0 length=0 Not visited\n");
}

}  // namespace
