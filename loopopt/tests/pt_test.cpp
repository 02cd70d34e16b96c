// Pi-blocks over dependence edges made by hand (kinds, deletable edges,
// member slots and their growth), the removal of empty loops with the final
// values it keeps, the register budget and the removal of copies between
// temporaries.
#include <tuple>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "pt.h"
#include "ptunroll.h"
#include "symdefs.h"
#include "support.h"
#include "ucutil.h"

using namespace lt;

namespace {

class Pt : public LoopoptTest {
 protected:
  void SetUp() override {
    LoopoptTest::SetUp();
    dd_initSpace(1, 1);
    pb_next_member = 0;
    pt_empty_reset();
    pb_resize(pb_stmt_array, pb_stmt_count, dd_num_stmts + 1);
    pb_resize(pb_member_array, pb_member_count, 4);  // grows as members come
  }
  // Appends a statement whose root has opcode opc; its index.
  int32_t stmt(Uopcode opc, Datatype dt = Jdt) {
    int32_t i = dd_next_stmt++;
    uc_init_stmt(i);
    tree_node_ptr t = uc_get_tree_node();
    t->ucode.Opc = opc;
    t->ucode.Dtype = dt;
    dd_stmt_array[i].statement = t;
    if (dd_last_stmt != -1) {
      dd_stmt_array[dd_last_stmt].next_stmt = i;
      dd_stmt_array[i].prev_stmt = dd_last_stmt;
    }
    dd_last_stmt = i;
    return i;
  }
  // A loop around the statements that body() appends: Ulbgn, Ulbdy, a label,
  // the body, Ultrm, Ulend.
  template <class F>
  int32_t loop(int level, F body) {
    int32_t k = dd_get_a_loop();
    int32_t b = stmt(Ulbgn);
    dd_stmt_array[b].do_stmt_index = int16_t(k);
    int32_t y = stmt(Ulbdy);
    int32_t l = stmt(Ulab);
    body();
    int32_t t = stmt(Ultrm);
    int32_t e = stmt(Ulend);
    for (int32_t i = l; i != t; i = dd_stmt_array[i].next_stmt)
      if (dd_stmt_array[i].nlevel == 0) dd_stmt_array[i].nlevel = int16_t(level);
    dd_loop_struct &lp = dd_loop_array[k];
    lp.loop_begin = b;
    lp.body = y;
    lp.do_index = l;
    lp.loop_trm = lp.br_index = t;
    lp.loop_end = e;
    lp.nlevel = uint8_t(level);
    lp.num_stmts = t - l + 1;
    lp.iterations = 4;
    return k;
  }
  tree_node_ptr node(int32_t s) { return dd_stmt_array[s].statement; }
  void edge(int32_t src, int32_t sink, int32_t level, DEP_KIND kind = dd_TRUE) {
    dd_add_edge(node(src), node(sink), kind, level, src, sink, 1, 0, 1);
  }
  std::vector<int32_t> members(int32_t pib) {
    std::vector<int32_t> v;
    const piblock_struct &b = dd_piblock_array[pib];
    for (int32_t m = 0; m < b.no_members; m++) v.push_back(pb_member_array[b.first_member + m].cur_stmt);
    return v;
  }
};

TEST_F(Pt, KindsAndMembers) {
  int32_t s1 = -1, s2 = -1, s3 = -1, s4 = -1;
  int32_t k = loop(1, [&] {
    s1 = stmt(Uistr);
    s2 = stmt(Ustr);
    s3 = stmt(Uistr);
    stmt(Uloc);  // never a member
    s4 = stmt(Uistr);
  });
  edge(s1, s1, 1);  // carried by the nest's loop
  edge(s3, s4, 1);
  edge(s4, s3, 10, dd_ANTI);  // s3 and s4: one component through both
  pt_build_piblocks(k);
  ASSERT_EQ(pb_next_piblock, 2);
  const piblock_struct &p1 = dd_piblock_array[dd_stmt_array[s1].piblock];
  EXPECT_EQ(p1.kind, pt_REGISTER);
  EXPECT_EQ(p1.no_members, 1);
  EXPECT_EQ(p1.min_parallel_level, 1);
  const piblock_struct &p2 = dd_piblock_array[dd_stmt_array[s2].piblock];
  EXPECT_EQ(p2.kind, pt_PARALLEL);
  EXPECT_EQ(p2.min_parallel_level, 10);
  EXPECT_EQ(p2.level, 1);
  EXPECT_EQ(p2.loop_no, -1);
  int32_t p34 = dd_stmt_array[s3].piblock;
  EXPECT_EQ(dd_stmt_array[s4].piblock, p34);
  // Popped from the stack: the later statement first, in consecutive slots
  // (the table of four slots grew on the way).
  EXPECT_EQ(members(p34), (std::vector<int32_t>{s4, s3}));
  EXPECT_EQ(dd_piblock_array[p34].kind, pt_REGISTER);
  EXPECT_EQ(pb_next_member, 4);
  EXPECT_GE(pb_member_count, 4);
}

TEST_F(Pt, EdgeBelowTheNestLevelIsDeletable) {
  int32_t s1 = -1, s2 = -1;
  int32_t k = loop(2, [&] {
    s1 = stmt(Uistr);
    s2 = stmt(Ustr);
  });
  edge(s1, s2, 1);
  edge(s1, s2, 2, dd_OUTPUT);
  pt_build_piblocks(k);
  EXPECT_EQ(dd_node_edges[0].deletable, 1);
  EXPECT_EQ(dd_node_edges[1].deletable, 0);
  EXPECT_EQ(dd_stmt_array[s1].piblock, dd_stmt_array[s2].piblock);
  // Without the level-2 edge the two fall apart.
  dd_node_edges[1].level = 1;
  int32_t before = pb_next_piblock;
  pt_build_piblocks(k);
  EXPECT_EQ(pb_next_piblock, before + 2);
  EXPECT_NE(dd_stmt_array[s1].piblock, dd_stmt_array[s2].piblock);
  EXPECT_EQ(dd_piblock_array[dd_stmt_array[s1].piblock].kind, pt_PARALLEL);
}

TEST_F(Pt, InnerHeadersAndTrailersAreNoMembers) {
  int32_t inner_store = -1, header_store = -1;
  int32_t k = loop(1, [&] {
    loop(2, [&] { inner_store = stmt(Uistr); });
  });
  // A store in the inner header: between its Ulbgn and Ulbdy.
  int32_t inner = k + 1;
  header_store = dd_next_stmt;
  int32_t s = stmt(Ustr);
  uc_move_stmt(dd_loop_array[inner].loop_begin, s);
  pt_build_piblocks(k);
  EXPECT_NE(dd_stmt_array[inner_store].piblock, -1);
  EXPECT_EQ(dd_stmt_array[header_store].piblock, -1);
}

TEST_F(Pt, EmptyLoopsGoWithTheirHeaders) {
  int32_t outer = loop(1, [&] {
    loop(2, [&] { stmt(Uloc); });
  });
  int32_t inner = outer + 1;
  dd_loop_array[outer].child = int16_t(inner);
  int32_t after = stmt(Uret);
  EXPECT_EQ(pt_remove_empty_loops(outer), -1);
  EXPECT_TRUE(dd_loop_array[outer].ignore_loop);
  EXPECT_TRUE(dd_loop_array[inner].ignore_loop);
  EXPECT_EQ(dd_loop_array[outer].child, -1);
  for (int32_t i = 0; i < after; i++) EXPECT_EQ(dd_stmt_array[i].statement, nullptr) << i;
  EXPECT_NE(dd_stmt_array[after].statement, nullptr);
}

TEST_F(Pt, FinalValueStoreOfAnEmptiedInnerLoop) {
  // After the inner loop's end: its source index's final store (mark 1).
  int32_t final_store = -1;
  int32_t outer = loop(1, [&] {
    loop(2, [&] {});
    final_store = stmt(Ustr);
    dd_stmt_array[final_store].gen_kind = 1;
  });
  int32_t inner = outer + 1;
  dd_loop_array[outer].child = int16_t(inner);
  int32_t sibling = loop(1, [&] { stmt(Uistr); });
  dd_loop_array[outer].sibling = int16_t(sibling);
  // A constant count above 0: the store survives, right after the end.
  EXPECT_EQ(pt_remove_empty_loops(outer), sibling);
  ASSERT_NE(dd_stmt_array[final_store].statement, nullptr);
  EXPECT_EQ(dd_stmt_array[dd_loop_array[outer].loop_end].next_stmt, final_store);
  EXPECT_EQ(dd_stmt_array[final_store].next_stmt, dd_loop_array[sibling].loop_begin);
  EXPECT_FALSE(dd_loop_array[sibling].ignore_loop);
}

TEST_F(Pt, FinalValueKeepsALoopOfUnknownCount) {
  int32_t outer = loop(1, [&] {
    loop(2, [&] {});
    dd_stmt_array[stmt(Ustr)].gen_kind = 1;
  });
  dd_loop_array[outer].child = int16_t(outer + 1);
  dd_loop_array[outer].sym_iter = gn_int_const_node(4);
  EXPECT_EQ(pt_remove_empty_loops(outer), outer);
  EXPECT_FALSE(dd_loop_array[outer].ignore_loop);
  EXPECT_TRUE(dd_loop_array[outer + 1].ignore_loop);
  EXPECT_EQ(dd_loop_array[outer].child, -1);
}

TEST_F(Pt, LoopNeverNormalisedStaysEvenWhenEmpty) {
  int32_t a = loop(1, [&] {});
  dd_loop_array[a].ignore_loop = 1;  // its trailer steps the index itself
  EXPECT_EQ(pt_remove_empty_loops(a), a);
  EXPECT_NE(dd_stmt_array[dd_loop_array[a].loop_trm].statement, nullptr);
  // One this module took out keeps its place no more on a second call.
  int32_t b = loop(1, [&] {});
  dd_loop_array[b].sibling = int16_t(a);
  EXPECT_EQ(pt_remove_empty_loops(b), a);
  EXPECT_EQ(pt_remove_empty_loops(b), a);
}

TEST_F(Pt, UnrolledLoopStaysAndStopsTheWalk) {
  int32_t a = loop(1, [&] {});
  int32_t b = loop(1, [&] {});
  dd_loop_array[a].sibling = int16_t(b);
  dd_loop_array[a].unrolled = 1;
  EXPECT_EQ(pt_remove_empty_loops(a), a);
  EXPECT_FALSE(dd_loop_array[b].ignore_loop);
}

TEST_F(Pt, RegisterBudgetCountsScalarStoresOfTheInnermostLoop) {
  int32_t s = -1;
  int32_t k = loop(1, [&] {
    s = stmt(Uistr);
    stmt(Ustr, Jdt);
    stmt(Ustr, Rdt);
    stmt(Ustr, Qdt);
    stmt(Ustr, Adt);
  });
  auto *e = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
  e->key = k;
  dd_stmt_array[s].loops.head = dd_stmt_array[s].loops.tail = e;
  pt_find_num_regs(s);
  EXPECT_EQ(pt_num_ints, 1);
  EXPECT_EQ(pt_num_floats, 2);
  pt_num_ints = 7;
  pt_find_num_regs(s);  // counted already
  EXPECT_EQ(pt_num_ints, 7);
  EXPECT_EQ(do_regalloc(k), 0);
  dd_loop_array[k].do_index = -1;
  EXPECT_EQ(do_regalloc(k), 1);
}

// The budget counts loads and stores of integer and floating data only:
// a grant while the counter is below 33 (integers) or 17 (floating), each
// grant raising it.
TEST_F(Pt, RegisterBudgetGrantsBelowItsLimits) {
  struct Case {
    Uopcode opc;
    Datatype dt;
    int32_t ints, floats;  // counters before
    int32_t refused, ints_after, floats_after;
  };
  const Case cases[] = {
      {Uilod, Jdt, 32, 0, 0, 33, 0}, {Uilod, Jdt, 33, 0, 1, 33, 0}, {Ustr, Jdt, 40, 0, 1, 40, 0},
      {Uistr, Rdt, 33, 16, 0, 33, 17}, {Ulod, Qdt, 0, 17, 1, 0, 17}, {Uilod, Adt, 33, 17, 0, 33, 17},
      {Uilod, Ldt, 0, 0, 0, 0, 0},     {Uadd, Jdt, 33, 0, 0, 33, 0},
  };
  for (const Case &c : cases) {
    int32_t a = stmt(c.opc, c.dt), b = stmt(Uistr);
    edge(a, b, 1);
    pt_num_ints = c.ints;
    pt_num_floats = c.floats;
    EXPECT_EQ(pt_check_regs(curr_no_of_node_edges - 1), c.refused) << c.opc << " " << c.dt;
    EXPECT_EQ(pt_num_ints, c.ints_after);
    EXPECT_EQ(pt_num_floats, c.floats_after);
  }
}

// A statement that neither stores an element nor a scalar is never a
// source: the mask stays 0.
TEST_F(Pt, CallsAndJumpsAreNoSources) {
  for (Uopcode o : {Ucup, Ufjp, Uujp}) {
    int32_t a = stmt(o), b = stmt(Uistr);
    edge(a, b, 1);
    dd_stmt_array[a].nlevel = dd_stmt_array[b].nlevel = 1;
    EXPECT_EQ(pt_regalloc(a), 0);
  }
}

// Two copies X = Y and Z = Y made by the allocators: a load of Z in a
// statement added after the copy to Z reads X; a statement read from the
// input (a smaller index) keeps Z, and so do the copies themselves.
TEST_F(Pt, ShuffleRemovalRedirectsOnlyLaterStatements) {
  sym_loc x = st_add_sym(Jdt, Mmt, 9, -4, -1, 4), y = st_add_sym(Jdt, Mmt, 9, -8, -1, 4);
  sym_loc z = st_add_sym(Jdt, Mmt, 9, -12, -1, 4), w = st_add_sym(Jdt, Mmt, 9, -16, -1, 4);
  auto copy = [&](sym_loc to, sym_loc from, uint8_t kind) {
    int32_t s = stmt(Unop);
    dd_stmt_array[s].statement = gn_symbol_str_node(to, gn_symbol_lod_node(from));
    dd_stmt_array[s].gen_kind = kind;
    dd_stmt_array[s].reg_added = kind >= 2 && kind <= 4;
    return s;
  };
  int32_t early = -1, cx = -1, cz = -1, late = -1, other = -1;
  int32_t k = loop(1, [&] {
    early = copy(w, z, 0);
    cx = copy(x, y, 4);
    cz = copy(z, y, 2);
    late = copy(w, z, 0);
    other = copy(w, z, 1);  // a mark no allocator writes: no copy, but its load is redirected
  });
  pt_remove_reg_shuffle(k);
  auto loaded = [&](int32_t s) { return node(s)->mchild->symbol; };
  EXPECT_EQ(loaded(early), z);
  EXPECT_EQ(loaded(cx), y);
  EXPECT_EQ(loaded(cz), y);
  EXPECT_EQ(loaded(late), x);
  EXPECT_EQ(loaded(other), x);
  // A loop left alone keeps its loads.
  int32_t k2 = loop(1, [&] {
    copy(x, y, 4);
    copy(z, y, 2);
    late = copy(w, z, 0);
  });
  dd_loop_array[k2].ignore_loop = 1;
  pt_remove_reg_shuffle(k2);
  EXPECT_EQ(loaded(late), z);
}

// Hoisting a temporary's one assignment: from the statement given back to
// the nearest body marker, over statements without a tree and stores of
// other symbols, into the end of that loop's header; the old statement is
// left without a tree.
TEST_F(Pt, FindAndMoveHoistsTheOneAssignment) {
  sym_loc t = st_add_sym(Jdt, Mmt, 9, -4, -1, 4), u = st_add_sym(Jdt, Mmt, 9, -8, -1, 4);
  auto store = [&](sym_loc to, int32_t value) {
    int32_t s = stmt(Unop);
    dd_stmt_array[s].statement = gn_symbol_str_node(to, gn_int_const_node(value));
    return s;
  };
  int32_t outer_assign = -1, assign = -1, bare = -1, other = -1, cur = -1;
  loop(1, [&] {
    outer_assign = store(t, 1);  // beyond the nearest body marker
    loop(2, [&] {
      assign = store(t, 2);
      bare = stmt(Unop);
      dd_stmt_array[bare].statement = nullptr;
      other = store(u, 3);
      cur = stmt(Unop);
    });
  });
  tree_node_ptr moved = node(assign);
  int32_t body = dd_stmt_array[dd_stmt_array[assign].prev_stmt].prev_stmt;
  ASSERT_EQ(node(body)->ucode.Opc, Ulbdy);
  int32_t header_end = dd_stmt_array[body].prev_stmt;
  int32_t before = dd_next_stmt;
  pt_find_and_move_stmt(t, cur);
  ASSERT_EQ(dd_next_stmt, before + 1);
  int32_t added = dd_stmt_array[header_end].next_stmt;
  EXPECT_EQ(added, before);
  EXPECT_EQ(node(added), moved);
  EXPECT_EQ(dd_stmt_array[added].next_stmt, body);
  EXPECT_EQ(node(assign), nullptr);
  EXPECT_NE(node(outer_assign), nullptr);
  EXPECT_NE(node(other), nullptr);
  EXPECT_EQ(node(other)->symbol, u);
}

// Nothing moves without an assignment or without a body marker before the
// statement; a second assignment abandons the procedure with its message.
TEST_F(Pt, FindAndMoveLeavesOrRefuses) {
  sym_loc t = st_add_sym(Jdt, Mmt, 9, -4, -1, 4);
  auto store = [&](int32_t value) {
    int32_t s = stmt(Unop);
    dd_stmt_array[s].statement = gn_symbol_str_node(t, gn_int_const_node(value));
    return s;
  };
  int32_t outside = store(1);
  int32_t cur = stmt(Unop);
  pt_find_and_move_stmt(t, cur);  // no body marker
  EXPECT_NE(node(outside), nullptr);
  int32_t plain = -1, twice = -1;
  loop(1, [&] { plain = stmt(Unop); });
  int32_t before = dd_next_stmt;
  pt_find_and_move_stmt(t, plain);  // no assignment
  EXPECT_EQ(dd_next_stmt, before);
  int32_t first = -1;
  loop(1, [&] {
    first = store(2);
    store(3);
    twice = stmt(Unop);
  });
  before = dd_next_stmt;
  testing::internal::CaptureStdout();
  EXPECT_THROW(pt_find_and_move_stmt(t, twice), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Too many assignments for symbol.\n");
  EXPECT_EQ(dd_next_stmt, before);
  EXPECT_NE(node(first), nullptr);
}

// A program statement that an input allocation marked 2 is no copy of
// the allocator's: Z = Y added after it stays the first copy of Y, and a
// later load of Z keeps Z.
TEST_F(Pt, ShuffleRemovalSkipsProgramStatements) {
  sym_loc x = st_add_sym(Jdt, Mmt, 9, -4, -1, 4), y = st_add_sym(Jdt, Mmt, 9, -8, -1, 4);
  sym_loc z = st_add_sym(Jdt, Mmt, 9, -12, -1, 4), w = st_add_sym(Jdt, Mmt, 9, -16, -1, 4);
  int32_t later = -1;
  int32_t k = loop(1, [&] {
    for (auto [to, from, added] : {std::tuple{x, y, 0}, std::tuple{z, y, 1}, std::tuple{w, z, 0}}) {
      int32_t s = stmt(Unop);
      dd_stmt_array[s].statement = gn_symbol_str_node(to, gn_symbol_lod_node(from));
      dd_stmt_array[s].gen_kind = to == w ? 0 : 2;
      dd_stmt_array[s].reg_added = uint8_t(added);
      later = s;
    }
  });
  pt_remove_reg_shuffle(k);
  EXPECT_EQ(node(later)->mchild->symbol, z);
}

// Undoing normalisation: a subscript marked as a substituted index
// expression, ((T - 1) x 2) + 1, becomes a load of T, in a tree and in the
// nodes an edge names; an unmarked subscript keeps its shape.
TEST_F(Pt, UndoNormalizationReplacesMarkedExpressions) {
  sym_loc t = st_add_sym(Jdt, Mmt, 9, -12, -1, 4);
  sym_loc a = st_add_sym(Adt, Pmt, 9, 0, -1, 4);
  auto element = [&](bool marked) {
    tree_node_ptr sub = gn_add_node(
        Jdt, gn_mpy_node(Jdt, gn_sub_node(Jdt, gn_symbol_lod_node(t), gn_int_const_node(1)), gn_int_const_node(2)),
        gn_int_const_node(1));
    if (marked) sub->symbol = kIndexExprMark;
    tree_node_ptr ixa = uc_get_tree_node();
    ixa->ucode.Opc = Uixa;
    ixa->ucode.Dtype = Adt;
    ixa->lchild = gn_symbol_lod_node(a);
    ixa->rchild = sub;
    tree_node_ptr ilod = uc_get_tree_node();
    ilod->ucode.Opc = Uilod;
    ilod->ucode.Dtype = Jdt;
    ilod->mchild = ixa;
    return ilod;
  };
  tree_node_ptr u = undo_normalization(element(true), t);
  ASSERT_EQ(u->ucode.Opc, Uilod);
  EXPECT_EQ(u->mchild->rchild->ucode.Opc, Ulod);
  EXPECT_EQ(u->mchild->rchild->symbol, t);
  tree_node_ptr plain = undo_normalization(element(false), t);
  EXPECT_NE(plain->mchild->rchild->ucode.Opc, Ulod);
  int32_t s1 = -1, s2 = -1;
  loop(1, [&] {
    s1 = stmt(Uistr);
    s2 = stmt(Uistr);
  });
  tree_node_ptr src = element(true), snk = element(true);
  dd_add_edge(src, snk, dd_TRUE, 1, s1, s2, 1, 0, 1);
  undo_edge_normalization(dd_stmt_array[s1].def_edges, t);
  const dd_node_edges_struct &e = dd_node_edges[curr_no_of_node_edges - 1];
  EXPECT_EQ(e.source_node->mchild->rchild->symbol, t);
  EXPECT_EQ(e.sink_node->mchild->rchild->ucode.Opc, Ulod);
  EXPECT_EQ(e.sink_node->mchild->rchild->symbol, t);
}

// The unrolling distance: the largest threshold of a true edge carried at
// exactly the level, from 2 on; input, anti and output edges, other levels
// and distances 0 and 1 do not count.
TEST_F(Pt, FindDistancesCountsTrueEdgesOfTheLevel) {
  int32_t a = -1, b = -1;
  int32_t k = loop(1, [&] {
    a = stmt(Uistr);
    b = stmt(Uistr);
  });
  auto add = [&](DEP_KIND kind, int32_t level, int32_t distance) {
    dd_add_edge(node(a), node(b), kind, level, a, b, distance, 0, 1);
  };
  int32_t max = -1;
  add(dd_TRUE, 1, 1);
  add(dd_TRUE, 1, 0);
  add(dd_INPUT, 1, 7);
  add(dd_ANTI, 1, 6);
  add(dd_OUTPUT, 1, 8);
  add(dd_TRUE, 2, 5);
  add(dd_TRUE, 10, 9);
  find_distances(k, 1, &max);
  EXPECT_EQ(max, 0);
  add(dd_TRUE, 1, 3);
  add(dd_TRUE, 1, 2);
  find_distances(k, 1, &max);
  EXPECT_EQ(max, 3);
}

// Carried true edges that change nothing: the source stores a scalar that
// is not a temporary; the two statements lie at different depths; the
// pair needed the Banerjee test (not register-allocatable), which the
// conflict test refuses before any allocator is called.
TEST_F(Pt, TrueEdgesThatChangeNothing) {
  struct Case {
    Uopcode src;
    int16_t sink_level;
    int32_t regallocatable;
    int32_t mask;
  };
  const Case cases[] = {{Ustr, 1, 1, 0x08}, {Uistr, 2, 1, 0x08}, {Uistr, 1, 0, 0}};
  for (const Case &c : cases) {
    int32_t a = -1, b = -1;
    loop(1, [&] {
      a = stmt(c.src);
      b = stmt(Uistr);
    });
    tree_node_ptr ta = node(a), tb = node(b);
    ta->rchild = uc_get_tree_node();
    ta->rchild->ucode.Opc = Uldc;
    dd_stmt_array[b].nlevel = c.sink_level;
    dd_add_edge(ta, tb, dd_TRUE, 1, a, b, 1, 0, c.regallocatable);
    int32_t stmts = dd_next_stmt;
    EXPECT_EQ(pt_regalloc(a), c.mask) << c.src;
    EXPECT_EQ(node(a), ta);
    EXPECT_EQ(node(b), tb);
    EXPECT_EQ(ta->rchild->ucode.Opc, Uldc);
    EXPECT_EQ(dd_next_stmt, stmts);
  }
}

}  // namespace
