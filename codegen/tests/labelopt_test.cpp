// Label optimisation: threading, inversion, dead code and labels, the flow
// graph, block moving, unreachable blocks and the dumps.
#include "flow_support.h"
#include "labelopt.h"

namespace {

using namespace flowtest;

// Each test builds a small statement list by hand, runs the label optimiser on it and compares
// what is left: the listing, the jump targets, the reference marks and the flow edges. A test
// either goes through run, which takes the list through the whole of labelopt, or calls the phases
// itself, in the order start_label_pass, localopt, build_flow_graph, move_blocks,
// delete_dead_blocks, stopping where the state in between matters. Statements are changed in place
// and a removed one turns into Unop, which listing leaves out. That is why the tests can keep
// pointers to nodes and look at them after a phase.
class LabeloptTest : public FlowTest {
 protected:
  // Runs labelopt without dumps.
  static void run(tree_node *head, bool cross = false) {
    // The third argument turns the dumps off, the fourth asks for cross jumping.
    labelopt(head, rt::err(), false, cross);
  }

  static tree_node *konst(int32_t v) { return ivalue(Jdt, v); }
};

TEST_F(LabeloptTest, ConditionalJumpOverUnconditionalIsInverted) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  // The true jump to L1 only skips the ujp to L2, so it becomes a false jump straight to L2. The
  // likelihood 1 turns into 2 along with it, because it now speaks of the opposite outcome.
  tree_node *t = c.add(jump(Utjp, l1, lod(0), 1));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(8, konst(5)));
  c.add(l2);
  c.add(str(12, konst(6)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  EXPECT_EQ(listing(c.head),
            "ent\n"
            "fjp L2 lexlev=2\n"
            "lab 1\n"
            "str 8\n"
            "lab 2\n"
            "str 12\n"
            "end\n");
  EXPECT_EQ(t->op2, l2);
  // The marks follow the new target at once, although lab 1 itself is still in the list after
  // localopt.
  EXPECT_TRUE(has_reference_mark(l2));
  EXPECT_FALSE(has_reference_mark(l1));

  // The whole pass then drops the label nothing refers to.
  run(c.head);
  EXPECT_EQ(listing(c.head), "ent\nfjp L2 lexlev=2\nstr 8\nlab 2\nstr 12\nend\n");
}

TEST_F(LabeloptTest, LikelihoodValuesAreExchangedOnInversion) {
  // 0 stays 0, and 1 and 2 change places. 3 also comes out as 1, so after an inversion it can't be
  // told from 2.
  for (auto [before, after] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 1}}) {
    Chain c;
    tree_node *l1 = label(1);
    tree_node *l2 = label(2);
    c.add(op(Uent));
    // The nodes are built anew on each turn because localopt rewrites the jump in place.
    tree_node *t = c.add(jump(Ufjp, l1, lod(0), uint8_t(before)));
    c.add(jump(Uujp, l2));
    c.add(l1);
    c.add(str(8, konst(5)));
    c.add(l2);
    c.add(op(Uend));
    start_label_pass();
    localopt(c.head);
    EXPECT_EQ(t->u.Opc, Utjp);
    EXPECT_EQ(t->u.Lexlev, after) << "from " << before;
  }
}

TEST_F(LabeloptTest, JumpToTheNextStatementGoes) {
  Chain c;
  tree_node *l1 = label(1);
  c.add(op(Uent));
  c.add(jump(Uujp, l1));
  // Neither the comm nor the loc keeps the ujp from counting as a jump to the next statement. The
  // comm survives, unlike the loc.
  c.add(op(Ucomm));
  tree_node *loc = c.add(op(Uloc));
  c.add(l1);
  c.add(str(8, konst(5)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  // The line number after the jump is dead code and goes with it.
  EXPECT_EQ(loc->u.Opc, Unop);
  EXPECT_EQ(listing(c.head), "ent\ncomm\nlab 1\nstr 8\nend\n");
  run(c.head);
  EXPECT_EQ(listing(c.head), "ent\ncomm\nstr 8\nend\n");
}

TEST_F(LabeloptTest, JumpToARunOfLabelsTakesTheLast) {
  for (uint8_t second : {0, 1}) {
    Chain c;
    tree_node *l1 = label(1);
    // The second argument of label is its Lexlev: with 0 the fjp moves on from L1 to L2, with 1 it
    // stays at L1.
    tree_node *l2 = label(2, second);
    c.add(op(Uent));
    tree_node *f = c.add(jump(Ufjp, l1, lod(0)));
    c.add(str(8, konst(5)));
    c.add(l1);
    c.add(l2);
    c.add(str(12, konst(6)));
    c.add(op(Uend));
    start_label_pass();
    localopt(c.head);
    // A label with a nonzero Lexlev stops the threading.
    EXPECT_EQ(f->op2, second == 0 ? l2 : l1) << int(second);
  }
}

TEST_F(LabeloptTest, JumpToAJumpIsRetargeted) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l3 = label(3);
  tree_node *l4 = label(4);
  c.add(op(Uent));
  c.add(jump(Ufjp, l1, lod(0)));
  c.add(str(8, konst(5)));
  // This jump closes the block before L1, so the fjp is the only way to L1. Once the fjp goes to
  // L3 directly, nothing reaches L1 any more.
  c.add(jump(Uujp, l4));
  c.add(l1);
  c.add(jump(Uujp, l3));
  c.add(l4);
  c.add(str(16, konst(6)));
  c.add(l3);
  c.add(str(12, konst(7)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  // localopt alone only changes the target of the fjp; lab 1 and the ujp behind it are still
  // listed.
  EXPECT_EQ(listing(c.head),
            "ent\nfjp L3\nstr 8\nujp L4\nlab 1\nujp L3\nlab 4\nstr 16\nlab 3\nstr 12\nend\n");

  // L1 goes with the jump behind it (nothing falls into it); in the second
  // pass the jump to L4 is a jump to the next statement.
  run(c.head);
  EXPECT_EQ(listing(c.head), "ent\nfjp L3\nstr 8\nstr 16\nlab 3\nstr 12\nend\n");
  EXPECT_TRUE(links_consistent(c.head));
}

TEST_F(LabeloptTest, UnreferencedLabelGoesWithTheDeadCodeAfterIt) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  c.add(jump(Uujp, l2));
  c.add(l1);
  tree_node *dead = c.add(str(8, konst(5)));
  c.add(l2);
  c.add(str(12, konst(6)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  // No call of delete_dead_blocks is needed here: the label and the store behind it are already
  // Unop when the graph has been built.
  build_flow_graph(c.head);
  EXPECT_EQ(l1->u.Opc, Unop);
  EXPECT_EQ(dead->u.Opc, Unop);
  // With the dead store out of the way the ujp leads to the next statement, so it goes too, and L2
  // after it.
  run(c.head);
  EXPECT_EQ(listing(c.head), "ent\nstr 12\nend\n");
}

TEST_F(LabeloptTest, LabelVariableStaysAndIsReachable) {
  Chain c;
  // No jump names L1. Its nonzero Lexlev alone keeps it in the list.
  tree_node *l1 = label(1, 4);
  tree_node *l2 = label(2);
  tree_node *e = c.add(op(Uent));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(str(8, konst(5)));
  c.add(l2);
  c.add(str(12, konst(6)));
  c.add(op(Uend));

  run(c.head);
  EXPECT_EQ(listing(c.head), "ent\nujp L2\nlab 1\nstr 8\nlab 2\nstr 12\nend\n");
  EXPECT_TRUE(has_reference_mark(l1));
  // no_edge being false means there is an edge. It runs from the entry to L1 and keeps the block
  // reachable, since the ujp before it lets nothing fall in.
  EXPECT_FALSE(no_edge(e, l1));
}

TEST_F(LabeloptTest, BlockReachableOnlyFromItselfGoes) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  c.add(op(Uent));
  c.add(jump(Uujp, l2));
  c.add(l1);
  c.add(op(Ubgnb));
  c.add(str(8, konst(5)));
  c.add(op(Udef));
  c.add(op(Ulex));
  c.add(op(Uoptn));
  c.add(op(Uendb));
  // This jump back gives L1 a reference, so a check for unreferenced labels would keep the block.
  // Only the lack of a path from the entry shows that it is dead.
  c.add(jump(Uujp, l1));
  c.add(l2);
  c.add(str(12, konst(6)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  build_flow_graph(c.head);
  move_blocks(c.head);  // the loop is its own jump's target: it stays put
  delete_dead_blocks(c.head);
  // Of the dead block, the label, the store and the jump go, while bgnb, def, lex, optn and endb
  // stay. The ujp L2 is still there because localopt has not run again.
  EXPECT_EQ(listing(c.head), "ent\nujp L2\nbgnb\ndef\nlex\noptn\nendb\nlab 2\nstr 12\nend\n");
  run(c.head);
  // The statements left between the ujp and lab 2 don't count as code to be skipped, so the ujp is
  // dropped as a jump to the next statement.
  EXPECT_EQ(listing(c.head), "ent\nbgnb\ndef\nlex\noptn\nendb\nstr 12\nend\n");
  EXPECT_TRUE(links_consistent(c.head));
}

TEST_F(LabeloptTest, BlockMovesUpBehindTheJumpToIt) {
  Chain c;
  tree_node *l2 = label(2);
  tree_node *l3 = label(3);
  tree_node *l4 = label(4);
  c.add(op(Uent));
  c.add(str(4, konst(1)));
  c.add(jump(Uujp, l3));
  c.add(l2);
  c.add(str(8, konst(2)));
  c.add(jump(Uujp, l4));
  c.add(l3);
  c.add(str(12, konst(3)));
  c.add(jump(Uujp, l2));
  c.add(l4);
  c.add(str(16, konst(4)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  build_flow_graph(c.head);
  // The blocks headed by ent, L2, L3, L4 end up as ent, L3, L2, L4, so that each of the three
  // jumps stands right before its label.
  move_blocks(c.head);
  EXPECT_EQ(listing(c.head),
            "ent\nstr 4\nujp L3\nlab 3\nstr 12\nujp L2\nlab 2\nstr 8\nujp L4\nlab 4\nstr 16\nend\n");
  EXPECT_TRUE(links_consistent(c.head));

  // The second pass then drops the jumps to the next statement and their
  // labels.
  tree_node *head = c.head;
  delete_dead_blocks(head);
  start_label_pass();
  localopt(head);
  build_flow_graph(head);
  delete_dead_blocks(head);
  EXPECT_EQ(listing(head), "ent\nstr 4\nstr 12\nstr 8\nstr 16\nend\n");
}

TEST_F(LabeloptTest, CaseEntriesAreThreaded) {
  Chain c;
  tree_node *table = build_op(Uclab);
  table->u.I1 = 5;
  // Length is the number of entries: two ujp statements follow, up to the closing clab with the
  // same I1.
  table->u.Length = 2;
  tree_node *l6 = label(6);
  tree_node *l7 = label(7);
  tree_node *l8 = label(8, 4);
  tree_node *l9 = label(9);
  tree_node *l10 = label(10);
  c.add(op(Uent));
  tree_node *x = c.add(jump(Uxjp, table, lod(0)));
  // Control never falls through the xjp, so this store is dead.
  tree_node *dead = c.add(str(99, konst(1)));
  c.add(table);
  tree_node *e1 = c.add(jump(Uujp, l6));
  tree_node *e2 = c.add(jump(Uujp, l7));
  tree_node *close = build_op(Uclab);
  close->u.I1 = 5;
  c.add(close);
  c.add(l6);
  // Entry 1 was the only reference to L6, so L6 drops out of the final listing once the entry
  // names L8.
  c.add(l8);
  c.add(str(8, konst(2)));
  c.add(l7);
  c.add(l9);
  c.add(jump(Uujp, l10));
  c.add(l10);
  c.add(str(12, konst(3)));
  c.add(op(Uend));

  start_label_pass();
  localopt(c.head);
  EXPECT_EQ(dead->u.Opc, Unop);
  // Entry 1 takes the label with a nonzero Lexlev behind its own; entry 2
  // passes the plain label and follows the jump it reaches.
  EXPECT_EQ(e1->op2, l8);
  // The path is L7, L9, ujp L10, and so L10.
  EXPECT_EQ(e2->op2, l10);
  EXPECT_TRUE(has_reference_mark(l10));

  run(c.head);
  EXPECT_EQ(listing(c.head),
            "ent\nxjp\nclab\nujp L8\nujp L10\nclab\nlab 8\nstr 8\nlab 10\nstr 12\nend\n");
  // Edges start at block heads. The xjp belongs to the block of the ent before it, so the edge to
  // the table leaves from there, and the table, a head itself, has the edges to the targets.
  EXPECT_FALSE(no_edge(x->prior, table));
  EXPECT_FALSE(no_edge(table, l8));
  EXPECT_FALSE(no_edge(table, l10));
}

TEST_F(LabeloptTest, IndirectJumpTargetsStay) {
  Chain c;
  tree_node *l1 = label(1);
  tree_node *l2 = label(2);
  // The targets of an ijp hang on a list of their own: Unop nodes linked through next, each with
  // its label in op1. They are not statements of the chain.
  tree_node *t1 = build_op(Unop);
  t1->op1 = l1;
  tree_node *t2 = build_op(Unop);
  t2->op1 = l2;
  t1->next = t2;
  tree_node *e = c.add(op(Uent));
  c.add(jump(Uijp, t1, lod(0)));
  c.add(l1);
  c.add(str(8, konst(1)));
  c.add(l2);
  c.add(str(12, konst(2)));
  c.add(op(Uend));
  run(c.head);
  EXPECT_EQ(listing(c.head), "ent\nijp\nlab 1\nstr 8\nlab 2\nstr 12\nend\n");
  // Both edges come from the entry, the head of the block that the ijp ends. L2 needs its own even
  // though the code behind L1 falls into it.
  EXPECT_FALSE(no_edge(e, l1));
  EXPECT_FALSE(no_edge(e, l2));
}

TEST_F(LabeloptTest, EdgeLineFormat) {
  // Nodes 1-4: three labels and a fourth head.
  tree_node *a = label(1);
  tree_node *b = label(2);
  tree_node *x = label(3);
  tree_node *y = label(4);
  start_label_pass();
  localopt(nullptr);  // a fresh graph
  add_edge(a, b);
  add_edge(x, b);
  add_edge(a, b);  // once per pair
  add_edge(b, y);
  std::string out = capture([&](rt::Text &f) {
    set_flow_dump(&f, true);
    print_edges(b);
    print_edges(a);
    print_edges(y);
  });
  // Otherwise the dump would stay on and keep pointing at the text of this capture.
  set_flow_dump(nullptr, false);
  // The edge added last is printed first, so L3 comes before L1. An empty side prints its heading
  // only.
  EXPECT_EQ(out,
            "L2 IN: L3 L1 OUT: L4\n"
            "L1 IN: OUT: L2\n"
            "L4 IN: L2 OUT:\n");
}

// The dumps of a whole pass: the phases' trees and, in each block-deleting
// phase, one edge line per block head.
TEST_F(LabeloptTest, DumpsOfTheWholePass) {
  Chain c;
  // The dumps name nodes by number, counted in order of creation. The nodes are therefore made
  // first, in a fixed order, and only then put into statement order; making one earlier or later
  // changes the expected text.
  tree_node *ent = op(Uent);              // 1
  tree_node *cond = lod(0);               // 2
  tree_node *l1 = label(1);               // 3
  tree_node *l2 = label(2);               // 4
  tree_node *t = jump(Utjp, l1, cond, 1);  // 5
  tree_node *u = jump(Uujp, l2);          // 6
  tree_node *s1 = str(8, konst(5));       // 7 (constant), 8
  tree_node *s2 = str(12, konst(6));      // 9, 10
  tree_node *end = op(Uend);              // 11
  for (tree_node *s : {ent, t, u, l1, s1, l2, s2, end}) c.add(s);

  // The jump already has op2=4, the node of L2, instead of 3. Nodes 6 and 3, the old ujp and L1,
  // are nops but still linked.
  std::string tree =
      "     1\t  ent dtype=A lexlev=0 blockno=0 push=0 pop=0 external=0 Not visited next=5\n"
      "     5\t  fjp i1=1 Not visited op1=2 op2=4 next=6 prior=1\n"
      "     2\t   lod dtype=J mtype=M lexlev=0 blockno=1 length=4 offset=0 Not visited\n"
      "     6\t  nop Not visited next=3 prior=5\n"
      "     3\t  nop Not visited next=8 prior=6\n"
      "     8\t  str dtype=J mtype=M lexlev=0 blockno=1 length=4 offset=8 Not visited op1=7 "
      "next=4 prior=3\n"
      "     7\t   ldc dtype=J length=0 ival=5 Not visited\n"
      "     4\t  lab lexlev=0 i1=2 length=0 Not visited next=10 prior=8\n"
      "    10\t  str dtype=J mtype=M lexlev=0 blockno=1 length=4 offset=12 Not visited op1=9 "
      "next=11 prior=4\n"
      "     9\t   ldc dtype=J length=0 ival=6 Not visited\n"
      "    11\t  end Not visited prior=10\n";
  // The numbers here are node numbers, not label numbers: L1 is the ent and L4 is label 2. The
  // jump and the fall through both lead from the ent to L4 but give one edge.
  std::string edges = "L1 IN: OUT: L4\nL4 IN: L1 OUT:\n";
  std::string out = capture([&](rt::Text &f) { labelopt(c.head, f, true, false); });
  // One tree text serves all three dumps because the later phases find nothing more to change. The
  // last dump has no edge lines after it.
  EXPECT_EQ(out, "Tree dump after 1st localopt:\n\n" + tree + "\n" + edges +
                     "Tree dump after 1st label phase:\n\n" + tree + "\n" + edges +
                     "Tree dump after 2nd label phase:\n\n" + tree + "\n");
}

TEST_F(LabeloptTest, CrossJumpingDumpComesBetweenThePasses) {
  Chain c;
  c.add(op(Uent));
  c.add(str(8, konst(5)));
  c.add(op(Uend));
  std::string out = capture([&](rt::Text &f) { labelopt(c.head, f, true, true); });
  auto first = out.find("Tree dump after 1st label phase:\n\n");
  // This heading has no colon, unlike the other two.
  auto cross = out.find("Tree dump after cross jumping\n\n");
  auto second = out.find("Tree dump after 2nd label phase:\n\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(cross, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, cross);
  EXPECT_LT(cross, second);
  // Without the flag there is no such dump.
  std::string plain = capture([&](rt::Text &f) { labelopt(c.head, f, true, false); });
  EXPECT_EQ(plain.find("cross jumping"), std::string::npos);
}

TEST_F(LabeloptTest, MissingPriorLinksAreRepaired) {
  // Tree building splices the entry's lists in through next only.
  Chain c;
  tree_node *l1 = label(1);
  tree_node *e = c.add(op(Uent));
  tree_node *d = op(Udef);
  tree_node *s = c.add(jump(Uujp, l1));
  c.add(l1);
  c.add(op(Uend));
  // The def is reachable through next alone. A removal of the ujp that trusted s->prior would link
  // the entry past the def and lose it.
  e->next = d;
  d->next = s;  // s->prior still names the entry
  run(c.head);
  EXPECT_TRUE(links_consistent(c.head));
  EXPECT_EQ(listing(c.head), "ent\ndef\nend\n");
}

}  // namespace
