// The pair lists, the scalar dependence pairs, invariance and is_assigned,
// the last two over definition vectors that bb_main built.
#include <vector>

#include "bbdefs.h"
#include "ddscalar.h"
#include "ddstore.h"
#include "globals.h"
#include "loops.h"
#include "phases.h"
#include "support.h"
#include "uctree.h"
#include "ucutil.h"

using namespace lt;

namespace {

constexpr int32_t kBlock = 9;

struct Pair {
  int level, distance;
  bool operator==(const Pair &) const = default;
};

std::vector<Pair> pairs(dd_edge_type_ptr l) {
  std::vector<Pair> out;
  for (; l; l = l->next) out.push_back({l->level, l->distance});
  return out;
}

class Scalar : public LoopoptTest {
 protected:
  dd_edge_type_ptr forward = nullptr, backward = nullptr;
  void TearDown() override {
    release_edges(&forward);
    release_edges(&backward);
    if (symbol_def_bits) {
      bb_free_symbols();
      st_killattrib(&symbol_def_bits);
    }
    LoopoptTest::TearDown();
  }
  // Statements 0 .. n-1 numbered 1 .. n.
  void number(int32_t n) {
    for (int32_t i = 0; i < n; i++) dd_stmt_array[i].stmt_no = i + 1;
  }
  // Reads one procedure and runs the data-flow step over it.
  void flow(const std::vector<Bcrec> &body) {
    std::vector<Bcrec> in = {ent(kBlock)};
    in.insert(in.end(), body.begin(), body.end());
    in.push_back(op(Uret));
    in.push_back(end(kBlock));
    open_input(in);
    get_all_stmts();
    st_attrib(&symbol_def_bits, int32_t(sizeof(*symbol_def_bits)));
    dd_bldinfo();
    uc_build_branch_info();
    bb_main();
  }
  sym_loc var(int32_t offset) { return st_add_sym(Jdt, Mmt, kBlock, offset, -1, 4); }
};

TEST_F(Scalar, EdgeListReadsNewestFirstWithBackLinks) {
  add_to_edge_list(&forward, 1, 0);
  add_to_edge_list(&forward, 2, 3);
  add_to_edge_list(&forward, 10, -1);
  EXPECT_EQ(pairs(forward), (std::vector<Pair>{{10, -1}, {2, 3}, {1, 0}}));
  EXPECT_EQ(forward->prev, nullptr);
  EXPECT_EQ(forward->next->prev, forward);
  EXPECT_EQ(forward->next->next->prev, forward->next);
  release_edges(&forward);
  EXPECT_EQ(forward, nullptr);
}

TEST_F(Scalar, EveryCommonLevelBothWaysAndTheTextualOrder) {
  struct Case {
    const char *what;
    int32_t first, last, common, nest_level;
    std::vector<Pair> forward, backward;
  };
  const Case cases[] = {
      // [L0] against [L0], the first statement earlier.
      {"one loop", 1, 3, 1, 1, {{10, 0}, {1, 0}}, {{1, 0}}},
      // [L0, L1] against [L0, L2]: one common loop.
      {"sibling inner loops", 1, 3, 1, 1, {{10, 0}, {1, 0}}, {{1, 0}}},
      // The read first, the store after it: the independent pair runs back.
      {"second statement first", 4, 2, 1, 1, {{1, 0}}, {{10, 0}, {1, 0}}},
      // One statement in a double nest against itself.
      {"same statement", 2, 2, 2, 1, {{2, 0}, {1, 0}}, {{2, 0}, {1, 0}}},
      // A nest whose outermost tested loop is at level 2 of three.
      {"inner nest", 1, 2, 3, 2, {{10, 0}, {3, 0}, {2, 0}}, {{3, 0}, {2, 0}}},
  };
  number(5);
  for (const Case &c : cases) {
    dd_find_scalar_depend(c.first, c.last, c.common, &forward, &backward, c.nest_level);
    EXPECT_EQ(pairs(forward), c.forward) << c.what;
    EXPECT_EQ(pairs(backward), c.backward) << c.what;
    release_edges(&forward);
    release_edges(&backward);
  }
}

TEST_F(Scalar, InvarianceOverTheDefinitionsOfBbMain) {
  // ENT(1)  N = 1 (2)  X = N (3)  N = 2 (4)  Y = 0 (5)  RET (6)
  flow({ldc(1), str(Jdt, Mmt, kBlock, -4, 4), lod(Jdt, Mmt, kBlock, -4, 4), str(Jdt, Mmt, kBlock, -8, 4),
        ldc(2), str(Jdt, Mmt, kBlock, -4, 4), ldc(0), str(Jdt, Mmt, kBlock, -12, 4)});
  sym_loc n = var(-4), j = var(-16), a = st_add_sym(Jdt, Mmt, kBlock, -80, -1, 40);
  ASSERT_NE(symbol_def_bits[n], nullptr);
  EXPECT_EQ(symbol_def_bits[n][0], (1u << 2) | (1u << 4));
  tree_node_ptr n1 = gn_add_node(Jdt, gn_symbol_lod_node(n), gn_int_const_node(1));
  EXPECT_EQ(dd_invariant(n1, 3, 5), 0);  // N = 2 between
  EXPECT_EQ(dd_invariant(n1, 5, 6), 1);
  tree_node_ptr five = gn_int_const_node(5);
  EXPECT_EQ(dd_invariant(five, 1, 6), 1);
  // A(J): an indirect load whose address reads J, never stored.
  tree_node_ptr base = uc_get_tree_node();
  base->ucode.Opc = Ulda;
  base->symbol = a;
  tree_node_ptr elem = uc_get_tree_node();
  elem->ucode.Opc = Uilod;
  elem->ucode.Dtype = Jdt;
  elem->symbol = a;
  elem->mchild = gn_add_node(Adt, base, gn_mpy_node(Jdt, gn_symbol_lod_node(j), gn_int_const_node(4)));
  EXPECT_EQ(dd_invariant(elem, 1, 6), 1);
  EXPECT_EQ(dd_invariant(nullptr, 1, 6), 1);
  // An equivalenced symbol is never invariant.
  symtab[j].equivalenced = 1;
  EXPECT_EQ(dd_invariant(elem, 1, 6), 0);
  uc_release(n1);
  uc_release(five);
  uc_release(elem);
}

TEST_F(Scalar, IsAssignedScansAcrossWords) {
  st_attrib(&symbol_def_bits, int32_t(sizeof(*symbol_def_bits)));
  sym_loc n = var(-4), m = var(-8);
  bb_num_words = 8;  // 64 statement numbers
  static uint32_t bits[2] = {0, 1u << (40 - 32)};
  symbol_def_bits[n] = bits;
  struct Case {
    int32_t first, last, want;
  };
  for (Case c : {Case{30, 45, 1}, Case{30, 40, 1}, Case{30, 39, 0}, Case{41, 63, 0}, Case{40, 40, 1},
                 Case{45, 41, 0},   // above last in one word: bit 45 alone
                 Case{40, 10, 1},   // first's word after last's: to the end
                 Case{33, 10, 1}, Case{64, 70, 0}, Case{-1, 5, 0}}) {
    EXPECT_EQ(is_assigned(n, c.first, c.last), c.want) << c.first << " " << c.last;
  }
  EXPECT_EQ(is_assigned(m, 0, 63), 0);  // no vector
  symbol_def_bits[n] = nullptr;
  st_killattrib(&symbol_def_bits);
}

}  // namespace
