// The dependence graph store (growth, shared and separate statement-edge
// records, chain order, moving and unlinking edges, renumbering, release of
// subscripts) and the edge listings.
#include <string>
#include <vector>

#include "dddump.h"
#include "ddstore.h"
#include "globals.h"
#include "support.h"
#include "ucutil.h"

using namespace lt;

namespace {

// Fills the dependence graph tables through dd_add_edge and checks how edges are stored, found,
// moved, deleted and listed. An edge is a slot in dd_node_edges, numbered in the order of adding,
// and lies on two chains at once: one from its source statement's record, one from the record of
// its sink statement and node. Tests look a record up with dd_find_source or dd_find_sink, then
// walk its chain and compare edge numbers. The later tests capture the printed listings and pick
// them apart by line and word.
class Graph : public LoopoptTest {
 protected:
  void SetUp() override {
    LoopoptTest::SetUp();
    for (int32_t i = 0; i < 8; i++) uc_init_stmt(i);
    dd_next_stmt = 8;
    // All six hold the constant 0, so tests that tell them apart depend on the node's address, not
    // its value.
    for (tree_node_ptr &n : nodes) n = gn_int_const_node(0);
  }
  tree_node_ptr nodes[6] = {};
  // Takes indices into nodes, then statement numbers; level 1 and threshold 0 are fixed, as these
  // tests do not vary them.
  void add(int32_t src_node, int32_t sink_node, int32_t src, int32_t sink, DEP_KIND kind = dd_TRUE) {
    dd_add_edge(nodes[src_node], nodes[sink_node], kind, 1, src, sink, 0, 0, 1);
  }
  // Edge indices along a source record's chain.
  std::vector<int32_t> src_chain(int32_t rec) {
    std::vector<int32_t> out;
    for (int32_t e = dd_stmt_edges[rec].first_edge; e != -1; e = dd_node_edges[e].next_src_edge) out.push_back(e);
    return out;
  }
  // What the caller of dd_move_edge does first: the last edge of a source
  // record taken off its chain (the count is dd_move_edge's to change).
  void unlink_last(int32_t rec) {
    dd_stmt_edges_struct &r = dd_stmt_edges[rec];
    int32_t prev = -1;
    // Stops with prev on the edge before the last. For the chain 0, 1 prev ends as 0; for a single
    // edge the body never runs and prev stays -1, which empties the record.
    for (int32_t e = r.first_edge; e != r.last_edge; e = dd_node_edges[e].next_src_edge) prev = e;
    if (prev == -1)
      r.first_edge = -1;
    else
      dd_node_edges[prev].next_src_edge = -1;
    r.last_edge = prev;
  }
  // The same walk over the other link. A sink record must be followed by next_sink_edge, since
  // next_src_edge would lead off along the source statement's chain.
  std::vector<int32_t> sink_chain(int32_t rec) {
    std::vector<int32_t> out;
    for (int32_t e = dd_stmt_edges[rec].first_edge; e != -1; e = dd_node_edges[e].next_sink_edge) out.push_back(e);
    return out;
  }
};

TEST_F(Graph, TablesGrowBySteps) {
  add(0, 1, 0, 1);
  EXPECT_EQ(max_no_of_node_edges, 200);
  // The step is the size of the next growth, not of the one just made.
  EXPECT_EQ(node_step_size, 300);
  EXPECT_EQ(max_no_of_stmt_edges, 300);
  // 199 more make 200, which fills the table exactly and must not grow it yet.
  for (int k = 1; k < 200; k++) add(0, 1, 0, 1);
  EXPECT_EQ(max_no_of_node_edges, 200);
  add(0, 1, 0, 1);  // the 201st
  EXPECT_EQ(curr_no_of_node_edges, 201);
  // 200 + 300 = 500, and the step itself rises by 100 for the next time.
  EXPECT_EQ(max_no_of_node_edges, 500);
  EXPECT_EQ(node_step_size, 400);
  // Every edge in one chain, in order.
  std::vector<int32_t> chain = src_chain(dd_find_source(0));
  // The chain crosses the old end of the table, so growing must have kept the earlier edges and
  // their links.
  ASSERT_EQ(chain.size(), 201u);
  for (int32_t k = 0; k < 201; k++) EXPECT_EQ(chain[size_t(k)], k);
  // One source and one sink record serve all 201 edges, as statements and nodes are the same
  // throughout.
  EXPECT_EQ(curr_no_of_stmt_edges, 2);
}

TEST_F(Graph, SourceRecordSharedSinkRecordsPerNode) {
  add(0, 2, 0, 1);
  add(1, 3, 0, 1);
  int32_t src = dd_find_source(0);
  ASSERT_NE(src, -1);
  EXPECT_EQ(dd_stmt_edges[src].next_stmt_edge, -1);
  // The record keeps the node of the first edge, though the second edge leaves from another.
  EXPECT_EQ(dd_stmt_edges[src].node, nodes[0]);
  EXPECT_EQ(dd_stmt_edges[src].no_of_edges, 2);
  EXPECT_EQ(src_chain(src), (std::vector<int32_t>{0, 1}));
  // The node is part of the search because a statement can have several sink records.
  int32_t s2 = dd_find_sink(1, nodes[2]);
  int32_t s3 = dd_find_sink(1, nodes[3]);
  ASSERT_NE(s2, -1);
  ASSERT_NE(s3, -1);
  EXPECT_NE(s2, s3);
  EXPECT_EQ(sink_chain(s2), (std::vector<int32_t>{0}));
  EXPECT_EQ(sink_chain(s3), (std::vector<int32_t>{1}));
  // The newer sink record stands first in the statement's list.
  EXPECT_EQ(dd_stmt_array[1].sink_edges, s3);
  EXPECT_EQ(dd_stmt_edges[s3].next_stmt_edge, s2);
  EXPECT_EQ(dd_find_sink(1, nodes[4]), -1);
}

TEST_F(Graph, TwoEdgesSameNodesKeptInOrder) {
  add(0, 1, 0, 1, dd_TRUE);
  add(0, 1, 0, 1, dd_ANTI);
  // A second dependence between the same nodes is a new edge; it is not merged with the first.
  EXPECT_EQ(curr_no_of_node_edges, 2);
  EXPECT_EQ(src_chain(dd_find_source(0)), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(sink_chain(dd_find_sink(1, nodes[1])), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(dd_node_edges[0].kind_of_dep, dd_TRUE);
  EXPECT_EQ(dd_node_edges[1].kind_of_dep, dd_ANTI);
}

TEST_F(Graph, MoveEdgeToStatementWithoutSourceRecord) {
  add(0, 1, 0, 1);
  add(0, 2, 0, 1);
  int32_t old_rec = dd_find_source(0);
  // Must precede the move: dd_move_edge links the edge into its new chain and corrects the counts,
  // but expects it to be off the old chain already.
  unlink_last(old_rec);
  dd_move_edge(3, 1, old_rec);
  int32_t rec = dd_find_source(3);
  ASSERT_NE(rec, -1);
  // Statement 3 had no source record, so one is made, taking its node from the old record.
  EXPECT_EQ(dd_stmt_edges[rec].node, nodes[0]);
  EXPECT_EQ(dd_stmt_edges[rec].source, 3);
  EXPECT_EQ(src_chain(rec), (std::vector<int32_t>{1}));
  EXPECT_EQ(dd_stmt_edges[rec].no_of_edges, 1);
  // Down from 2 to 1 by dd_move_edge; unlink_last leaves the count alone.
  EXPECT_EQ(dd_stmt_edges[old_rec].no_of_edges, 1);
  EXPECT_EQ(src_chain(old_rec), (std::vector<int32_t>{0}));
  EXPECT_EQ(dd_node_edges[1].src, 3);
}

TEST_F(Graph, MoveEdgeToRecordOfAnotherNodeChangesNothing) {
  add(0, 1, 0, 1);
  add(4, 5, 3, 1);  // statement 3's source record is for node 4
  int32_t old_rec = dd_find_source(0);
  unlink_last(old_rec);
  int32_t other = dd_find_source(3);
  dd_move_edge(3, 0, old_rec);
  EXPECT_EQ(dd_stmt_edges[other].no_of_edges, 1);
  EXPECT_EQ(src_chain(other), (std::vector<int32_t>{1}));
  EXPECT_EQ(dd_stmt_edges[old_rec].no_of_edges, 1);  // no count changes
  // The nodes differ, 0 against 4, so the edge is not taken over and still names statement 0 as
  // its source.
  EXPECT_EQ(dd_node_edges[0].src, 0);
}

TEST_F(Graph, MoveEdgeAppendsToMatchingRecord) {
  add(0, 1, 0, 1);
  add(2, 1, 3, 1);
  add(2, 1, 4, 1);  // to be moved to statement 3, whose record is for node 2
  int32_t old_rec = dd_find_source(4);
  unlink_last(old_rec);
  dd_move_edge(3, 2, old_rec);
  int32_t rec = dd_find_source(3);
  // Edge 2 goes behind edge 1, so a chain keeps its order when an edge joins it.
  EXPECT_EQ(src_chain(rec), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(dd_stmt_edges[rec].no_of_edges, 2);
  // The record of statement 4 stays in place, empty, after losing its only edge.
  EXPECT_EQ(dd_stmt_edges[old_rec].no_of_edges, 0);
  EXPECT_EQ(dd_node_edges[2].src, 3);
}

TEST_F(Graph, DeletingTheOnlyEdgeEmptiesBothRecords) {
  add(0, 1, 0, 1);
  int32_t src = dd_find_source(0);
  int32_t sink = dd_find_sink(1, nodes[1]);
  // The last argument goes with the record passed: 1 with a source record, 0 with a sink record.
  // Either way the edge must leave both chains.
  dd_delete_edge(0, src, 1);
  for (int32_t r : {src, sink}) {
    EXPECT_EQ(dd_stmt_edges[r].first_edge, -1);
    EXPECT_EQ(dd_stmt_edges[r].last_edge, -1);
    EXPECT_EQ(dd_stmt_edges[r].no_of_edges, 0);
  }
}

TEST_F(Graph, DeletingTheMiddleEdgeRelinks) {
  add(0, 1, 0, 1);
  add(0, 1, 0, 1);
  add(0, 1, 0, 1);
  int32_t sink = dd_find_sink(1, nodes[1]);
  dd_delete_edge(1, sink, 0);
  EXPECT_EQ(src_chain(dd_find_source(0)), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(sink_chain(sink), (std::vector<int32_t>{0, 2}));
  dd_delete_edge(2, sink, 0);
  // Edge 2 was the tail of both chains, so both last_edge fields must step back to edge 0, or a
  // later edge would be linked behind a deleted one.
  EXPECT_EQ(dd_stmt_edges[sink].last_edge, 0);
  EXPECT_EQ(dd_stmt_edges[dd_find_source(0)].last_edge, 0);
}

TEST_F(Graph, StatementNumbersFollowTheList) {
  // The list runs 0, 5, 2. Numbers follow that order, not the table index, and statement 1, which
  // is not on the list, keeps -1.
  dd_stmt_array[0].next_stmt = 5;
  dd_stmt_array[5].next_stmt = 2;
  dd_last_stmt = 2;
  dd_set_stmtnos();
  EXPECT_EQ(dd_stmt_array[0].stmt_no, 1);
  EXPECT_EQ(dd_stmt_array[5].stmt_no, 2);
  EXPECT_EQ(dd_stmt_array[2].stmt_no, 3);
  EXPECT_EQ(dd_stmt_array[1].stmt_no, -1);
}

TEST_F(Graph, ReleaseCoeffReleasesTheFirstNum) {
  dd_subscript s[kCoeffSlots] = {};
  size_t base = uc_nodes_live();
  for (int k = 0; k < 3; k++) {
    s[k].sub_node = gn_int_const_node(k);
    s[k].sym_middle = gn_int_const_node(k);
    // Each record uses a different slot, so a release that looked at one fixed slot would leave
    // nodes behind and show in the count.
    s[k].coeffs[k + 1].sym_coeff = gn_int_const_node(k);
  }
  EXPECT_EQ(uc_nodes_live(), base + 9);
  // Counts of -1 and 0 release nothing; a last index of -1 plus one gives just such a 0.
  dd_release_coeff(s, -1);
  dd_release_coeff(s, 0);
  EXPECT_EQ(uc_nodes_live(), base + 9);
  // Two records of three nodes each go, 9 - 6 = 3; the third record is untouched.
  dd_release_coeff(s, 2);
  EXPECT_EQ(uc_nodes_live(), base + 3);
  // Released pointers are also cleared, so the record does not keep pointing at a node that is
  // gone.
  EXPECT_EQ(s[0].sub_node, nullptr);
  EXPECT_EQ(s[1].coeffs[2].sym_coeff, nullptr);
  EXPECT_NE(s[2].sub_node, nullptr);
  // Passing the address of the third record releases it alone, so the test leaves no node of its
  // own live.
  dd_release_coeff(s + 2, 1);
}

TEST_F(Graph, UnknownTableType) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(dd_alloc(64, dd_LOOP_STRUCT), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : dd_alloc called with unknown type of struct.\n");
  testing::internal::CaptureStdout();
  // Both calls run under one capture, so the two messages are expected joined together.
  EXPECT_THROW(dd_find_source(-1), dd_abandon);
  EXPECT_THROW(dd_find_sink(-1, nullptr), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR : dd_find_source called with illegal source\nERROR : dd_find_sink called with illegal sink.\n");
  EXPECT_EQ(get_loop_bound(3), nullptr);
}

// The lines of a text.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    // A last line without a newline still counts. Empty lines are kept too, which matters to tests
    // that work with line positions.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The words of a line.
std::vector<std::string> words(const std::string &l) {
  std::vector<std::string> w;
  size_t p = 0;
  while (p < l.size()) {
    size_t q = l.find(' ', p);
    if (q == std::string::npos) q = l.size();
    // Runs of blanks used for padding give empty pieces, which are dropped, so words are numbered
    // alike whatever the column widths. Tabs do not separate words.
    if (q > p) w.push_back(l.substr(p, q - p));
    p = q + 1;
  }
  return w;
}

// Positions of the lines equal to the given one as a whole; the distance between two headers then
// gives the number of rows.
std::vector<size_t> where(const std::vector<std::string> &out, const std::string &line) {
  std::vector<size_t> at;
  for (size_t k = 0; k < out.size(); k++)
    if (out[k] == line) at.push_back(k);
  return at;
}

TEST_F(Graph, TableDumpHeadersEvery32Records) {
  // One source record and 32 sink records (one per sink node): 33
  // statement-edge records; 33 edges.
  std::vector<tree_node_ptr> sinks;
  // A separate node for each edge forces a separate sink record, although all the edges enter
  // statement 1.
  for (int k = 0; k < 32; k++) sinks.push_back(gn_int_const_node(k));
  dd_add_edge(nodes[0], sinks[0], dd_INPUT, 1, 0, 1, 0, 0, 1);
  dd_add_edge(nodes[0], sinks[1], dd_LOOP_INDEPENDENT, 10, 0, 1, 0, 0, 1);
  for (int k = 2; k < 32; k++) dd_add_edge(nodes[0], sinks[size_t(k)], dd_TRUE, 1, 0, 1, 0, 0, 1);
  // Goes back to the first sink node, so it adds a 33rd edge but no record, and gives that record
  // a chain of two, edges 0 and 32.
  dd_add_edge(nodes[0], sinks[0], dd_ANTI, 1, 0, 1, 0, 0, 1);
  ASSERT_EQ(curr_no_of_stmt_edges, 33);
  ASSERT_EQ(curr_no_of_node_edges, 33);
  testing::internal::CaptureStdout();
  dd_dump_edges();
  std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "dd_stmt_edges dump:");
  std::vector<size_t> at = where(out, " # src  node     # edge 1st_e  last_e nextSt symbol");
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0], 1u);
  EXPECT_EQ(at[1], 34u);  // header, records 0 to 31, header, record 32
  at = where(out, " # src_node snk_node src  sink dep_tp level thrhld dltbl regalc nxtsrc nxtsnk");
  ASSERT_EQ(at.size(), 2u);
  // One header and 32 rows.
  EXPECT_EQ(at[1] - at[0], 33u);
  // Edge 0: statement 0 to statement 1, INPUT, next source edge 1, next
  // sink edge 32 (the last edge enters the same node); edge 1 of kind 0.
  std::vector<std::string> w0 = words(out[at[0] + 1]), w1 = words(out[at[0] + 2]);
  // Words: "0.", the two node numbers, src, sink, kind, level, threshold,
  // deletable, regallocatable, next source edge, next sink edge.
  ASSERT_EQ(w0.size(), 12u);
  EXPECT_EQ(w0[0], "0.");
  EXPECT_EQ(w0[3], "0");
  EXPECT_EQ(w0[4], "1");
  EXPECT_EQ(w0[5], "INPUT");
  EXPECT_EQ(w0[6], "1");
  EXPECT_EQ(w0[10], "1");
  EXPECT_EQ(w0[11], "32");
  ASSERT_EQ(w1.size(), 12u);
  // This table has a name for the loop-independent kind, while the loop listing prints UNKN? for
  // it.
  EXPECT_EQ(w1[5], "LINDEP");
  EXPECT_EQ(w1[6], "10");
  // The source record: statement 0, 33 edges from 0 to 32.
  std::vector<std::string> r0 = words(out[2]);
  ASSERT_EQ(r0.size(), 7u);
  // Record number and statement are printed with no blank between them, so they form one word and
  // the later columns sit one place lower than the header suggests.
  EXPECT_EQ(r0[0], "0.0");
  EXPECT_EQ(r0[2], "33");
  EXPECT_EQ(r0[3], "0");
  EXPECT_EQ(r0[4], "32");
}

TEST_F(Graph, LoopListingNamesKinds) {
  // Loop 0 over statements 0 (the body) and 1 (its LTRM).
  int32_t k = dd_get_a_loop();
  dd_loop_struct &l = dd_loop_array[k];
  // The statements from do_index to br_index bound the loop, and the listing covers the edges
  // inside it.
  l.do_index = 0;
  l.br_index = 1;
  l.symbol = st_add_sym(Jdt, Mmt, 9, -4, -1, 4);
  dd_stmt_array[0].next_stmt = 1;
  dd_stmt_array[0].stmt_no = 7;
  dd_stmt_array[1].stmt_no = 8;
  // Both ends are statement 0, listed by its stmt_no 7 and not by its index. The 3 after the
  // statements is the threshold.
  dd_add_edge(nodes[0], nodes[1], dd_INPUT, 1, 0, 0, 3, 0, 1);
  dd_add_edge(nodes[0], nodes[1], dd_LOOP_INDEPENDENT, 10, 0, 0, 0, 0, 1);
  testing::internal::CaptureStdout();
  dd_dump_graph(k);
  std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "Loop Information for loop 0 : ");
  std::vector<size_t> at = where(out, "EDGE_NO FROM\tTO\tDEP\tLEVEL THRESHOLD EXPRFROM\tEXPRTO");
  ASSERT_EQ(at.size(), 1u);
  // The two edges are the last lines, with one line between them and the heading.
  ASSERT_EQ(out.size(), at[0] + 4);
  // rfind with position 0 tests the start of the line only, as the two expressions follow the part
  // compared.
  EXPECT_EQ(out[at[0] + 2].rfind("0   7\t7\tINPUT\t1\t3\t", 0), 0u) << out[at[0] + 2];
  EXPECT_EQ(out[at[0] + 3].rfind("1   7\t7\tUNKN?\t10\t0\t", 0), 0u) << out[at[0] + 3];
}

TEST_F(Graph, KindNames) {
  testing::internal::CaptureStdout();
  // Runs one past the named kinds at both ends: 0 and 6 print the same fallback. The bar after
  // each name keeps the names apart in the captured text.
  for (int k = 0; k <= 6; k++) {
    dd_dump_dep_kind(k);
    std::printf("|");
  }
  for (int k = 0; k <= 5; k++) {
    dd_dump_class(k);
    std::printf("|");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "UNKN?|TRUE|ANTI|CONTROL|OUTPUT|INPUT|UNKN?|"
            "LINEAR|SYMBOLIC ADD|SYMBOLIC MUL|SYMBOLIC|NON_LINEAR|ILLEGAL|");
}

TEST_F(Graph, LoopListingWithConstantBounds) {
  int32_t k = dd_get_a_loop();
  dd_loop_struct &l = dd_loop_array[k];
  l.symbol = st_add_sym(Jdt, Mmt, 9, -4, -1, 4);
  l.lower_bnd = 2;
  l.upper_bnd = 30;
  l.step = 4;
  uc_init_stmt(0);
  uc_init_stmt(1);
  dd_stmt_array[0].next_stmt = 1;
  tree_node_ptr trm = uc_get_tree_node();
  // The loop's end is recognised by this statement, so it needs a tree of its own; statement 0 is
  // left without one and accounts for no text of a body.
  trm->ucode.Opc = Ultrm;
  dd_stmt_array[1].statement = trm;
  l.do_index = 0;
  l.br_index = 1;
  testing::internal::CaptureStdout();
  dd_dump_loop(k, 1);
  std::string out = testing::internal::GetCapturedStdout();
  std::string name = symtab[l.symbol].var_name;
  EXPECT_EQ(out, "\tDO " + name + " = 2, 30, 4\n\n\tENDDO\n");
  // An index of -1 stands for no loop and is handed straight back.
  EXPECT_EQ(dd_dump_loop(-1, 0), -1);
}

}  // namespace
