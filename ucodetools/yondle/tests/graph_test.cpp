// yondle's first pass and decisions on small programs: which reference
// parameters stay promotable, the block-limit formula, and the calls the
// knapsack chooses, each against values worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ucode.h"
#include "yondle.h"

namespace {

using namespace yondle;

std::string env(const char *n) {
  const char *v = std::getenv(n);
  return v ? v : "";
}

class Graph : public ::testing::Test {
 protected:
  void SetUp() override { reset_globals(); }
  void TearDown() override { reset_globals(); }

  // Assembles the text, reads it as yondle's input and runs the first pass
  // and the promotion fixpoint.
  void load(const std::string &text, const std::string &name) {
    std::ofstream(name + ".u") << text;
    std::string cmd = env("MIPS_BIN_DIR") + "/testsupport/ucode/ucasm " + name + ".u " + name + ".F";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    path_ = name + ".F";
    g.infile = path_.c_str();
    get_ufile(&g.ucode, &g.ucode_end);
    uini();
    check_records();
    init_output();
    build_call_graph();
    process_parm_parm_tab();
  }
  parm_rec *formal(int32_t key, int n = 0) {
    parm_rec *f = search_procedure(key)->formals;
    while (f && n--) f = f->next;
    return f;
  }
  edge_rec *edge(int32_t caller, int32_t callee) {
    for (edge_rec *e = search_procedure(caller)->callees; e; e = e->caller_next)
      if (e->callee->key == callee) return e;
    return nullptr;
  }
  std::string path_;
};

// 10 (not external) takes one reference parameter; 11 calls it.  The
// language option is 2, under which reference parameters may be promoted.
std::string callee_with(const std::string &body) {
  return " BGN  0 3 0\n OPTN 0 2\n ENT  J 1 10 0 1 0\n PDEF A P 10 0 4 1\n DEF  P 4\n" + body +
         " STR  J R 0 8 4\n RET \n END  10\n";
}

TEST_F(Graph, PromotionOfIndirectLoads) {
  struct Case {
    const char *what;
    std::string body;
    int promotable;
    int ref_size;
  };
  const std::string ld = " LOD  A P 10 0 4\n";
  const Case cases[] = {
      {"one indirect load of 4", ld + " ILOD J 0 0 4 0\n", 1, 4},
      {"loads of 4 then 8", ld + " ILOD J 0 0 4 0\n" + ld + " ILOD J 0 0 8 0\n ADD  J\n", 0, 4},
      {"two loads of 4", ld + " ILOD J 0 0 4 0\n" + ld + " ILOD J 0 0 4 0\n ADD  J\n", 1, 4},
      {"an indirect load at an offset", ld + " ILOD J 4 0 4 0\n", 0, 0},
      {"a plain use of the address", ld + " LDC  J 4 1\n ADD  J\n", 0, 0},
      {"a store to the formal", " LDC  A 4 0\n STR  A P 10 0 4\n" + ld + " ILOD J 0 0 4 0\n", 0, 0},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    load(callee_with(c.body) + " STP  0\n", "promo" + std::to_string(n++));
    parm_rec *f = formal(10);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->promotable, c.promotable);
    if (c.ref_size) {
      EXPECT_EQ(f->ref_size, c.ref_size);
    }
  }
}

TEST_F(Graph, PromotionAcrossCalls) {
  // 11 passes its own formal on to 10's promotable formal: it stays
  // promotable and takes 10's size.  12 passes its formal to an indirect
  // call: the pass is bad.
  const std::string text = callee_with(" LOD  A P 10 0 4\n ILOD J 0 0 4 0\n") +
                           " ENT  J 1 11 0 1 0\n PDEF A P 11 0 4 1\n DEF  P 4\n MST  0\n"
                           " LOD  A P 11 0 4\n PAR  A Z 0 0 4\n CUP  J 1 10 1 1 0\n STR  J R 0 8 4\n RET \n END  11\n"
                           " ENT  J 1 12 0 1 0\n PDEF A P 12 0 4 1\n DEF  P 4\n MST  0\n"
                           " LOD  A P 12 0 4\n PAR  A Z 0 0 4\n LDA  M 12 0 4 0\n ICUF J 1 1 0\n"
                           " STR  J R 0 8 4\n RET \n END  12\n STP  0\n";
  load(text, "across");
  EXPECT_EQ(formal(10)->promotable, 1);
  EXPECT_EQ(formal(11)->promotable, 1);
  EXPECT_EQ(formal(11)->ref_size, 4);
  EXPECT_EQ(formal(12)->promotable, 0);

  reset_globals();
  g.do_promotion = 0;
  load(text, "across_off");
  EXPECT_EQ(formal(10)->promotable, 0);
  EXPECT_EQ(formal(11)->promotable, 0);
}

TEST_F(Graph, ExternalProcedureFormalsAreNotPromoted) {
  load(" BGN  0 3 0\n OPTN 0 2\n ENT  J 1 10 0 1 1\n PDEF A P 10 0 4 1\n LOD  A P 10 0 4\n"
       " ILOD J 0 0 4 0\n STR  J R 0 8 4\n RET \n END  10\n STP  0\n",
       "external");
  EXPECT_EQ(formal(10)->promotable, 0);
  EXPECT_EQ(g.procedure_count, 2);
  EXPECT_EQ(g.edge_count, 1);
}

TEST_F(Graph, ProcedureAddressAfterItsEnt) {
  // 10 (not external) is defined first; 11 takes its address afterwards.
  load(callee_with(" LOD  A P 10 0 4\n ILOD J 0 0 4 0\n") +
           " ENT  J 1 11 0 0 1\n LDC  F 4 10\n STR  F M 11 0 4\n RET \n END  11\n STP  0\n",
       "address");
  procedure_rec *p = search_procedure(10);
  EXPECT_EQ(p->called_indirectly, 1);
  EXPECT_EQ(formal(10)->promotable, 0);
  EXPECT_EQ(edge(0, 10), nullptr);
  ASSERT_NE(g.indirect_procedures, nullptr);
  EXPECT_NE(edge(1, 10), nullptr);
  EXPECT_NE(edge(0, 1), nullptr);
}

TEST(Threshold, HandWorkedValues) {
  reset_globals();
  struct {
    uint32_t a, b, want;
  } cases[] = {{1, 1, 62}, {31, 31, 62}, {1, 4, 124}, {8, 2, 124}, {3, 7, 94},
               {1, 64, 496}, {1, 100, 500}, {1, 1000, 500}, {0, 5, 500}, {5, 0, 500}};
  for (auto c : cases) EXPECT_EQ(threshold(c.a, c.b), c.want) << c.a << ":" << c.b;
  g.olimit = 1000;
  EXPECT_EQ(threshold(1, 1), 125u);
  EXPECT_EQ(threshold(0, 0), 1000u);
  reset_globals();
}

// Two procedures of n blocks each: 10 calls 11 once.  11 has 19
// instructions, so it is no shrinking callee, but it has one caller.
std::string labels(int k) {
  std::string t;
  for (int i = 1; i <= k; i++) t += "L" + std::to_string(i) + " LAB  0 0\n";
  return t;
}

std::string blocks_program(int n) {
  std::string text = " BGN  0 3 0\n OPTN 0 2\n";
  // The callee's blocks: 1 at its ENT and one per label.
  text += " ENT  J 1 11 0 1 0\n" + labels(n - 1);
  for (int i = 0; i < 18; i++) text += " LDC  J 4 1\n";
  text += " RET \n END  11\n";
  // The caller's: 1, one for the call, one per label.
  text += " ENT  J 1 10 0 1 1\n" + labels(n - 2) + " CUP  J 1 11 0 1 0\n RET \n END  10\n STP  0\n";
  return text;
}

TEST_F(Graph, BlockTestAtTheLimit) {
  for (auto [n, chosen] : {std::pair{31, 1}, {32, 0}}) {
    SCOPED_TRACE(n);
    reset_globals();
    load(blocks_program(n), "blocks" + std::to_string(n));
    ASSERT_EQ(search_procedure(11)->blocks, n);
    ASSERT_EQ(search_procedure(10)->blocks, n);
    build_postorder();
    pack_knapsack();
    EXPECT_EQ(edge(10, 11)->inline_, chosen);
  }
}

TEST_F(Graph, MutualRecursionEnteredAtA) {
  // 10 (A, external) and 11 (B) call each other; the walk enters 10 first.
  load(" BGN  0 3 0\n OPTN 0 2\n"
       " ENT  J 1 10 0 1 1\n CUP  J 1 11 0 1 0\n RET \n END  10\n"
       " ENT  J 1 11 0 1 0\n CUP  J 1 10 0 1 0\n RET \n END  11\n STP  0\n",
       "mutual");
  build_postorder();
  pack_knapsack();
  EXPECT_EQ(search_procedure(10)->recursive, 1);
  EXPECT_EQ(search_procedure(11)->recursive, 0);
  EXPECT_EQ(edge(11, 10)->inline_, 0);
  EXPECT_EQ(edge(10, 11)->inline_, 1);
}

TEST_F(Graph, NoCalls) {
  load(" BGN  0 3 0\n ENT  J 1 10 0 1 1\n RET \n END  10\n STP  0\n", "nocalls");
  build_postorder();
  pack_knapsack();
  EXPECT_EQ(g.edge_count, 1);  // from the external pseudo-procedure
  EXPECT_EQ(g.edges[1]->inline_, 0);
}

TEST_F(Graph, StaticInitialisationsMoveToTheirOnlyReader) {
  const std::string head = " BGN  0 3 0\n OPTN 0 2\n FSYM 5 0 4\n INIT J S 5 0 0 4 0 0 7\n";
  const std::string reader10 = " ENT  J 1 10 0 1 1\n LOD  J S 5 0 4\n STR  J R 0 8 4\n RET \n END  10\n";
  const std::string reader11 = " ENT  J 1 11 0 1 1\n LOD  J S 5 0 4\n STR  J R 0 8 4\n RET \n END  11\n";
  struct Case {
    const char *what;
    std::string text;
    int to_ass;
    int inits10, inits11;
  } cases[] = {
      {"one reader", head + reader10 + " STP  0\n", 1, 1, 0},
      {"one reader, -no_init_to_ass", head + reader10 + " STP  0\n", 0, 0, 0},
      // The owner is the last loader; the first would read the static
      // before its initial value was assigned.
      {"two readers", head + reader10 + reader11 + " STP  0\n", 1, 0, 0},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    g.do_init_to_ass = c.to_ass;
    load(c.text, "inits" + std::to_string(n++));
    delete_syms();
    auto count = [](procedure_rec *p) {
      int k = 0;
      for (init_node *i = p ? p->static_inits : nullptr; i; i = i->next) k++;
      return k;
    };
    EXPECT_EQ(count(search_procedure(10)), c.inits10);
    EXPECT_EQ(count(search_procedure(11)), c.inits11);
  }
}

TEST_F(Graph, ShrinkingCalleeChosenEverywhere) {
  // 12 has 3 instructions (size growth -1) and two callers.
  load(" BGN  0 3 0\n OPTN 0 2\n ENT  J 1 12 0 1 0\n LDC  J 4 1\n STR  J R 0 8 4\n RET \n END  12\n"
       " ENT  J 1 10 0 1 1\n CUP  J 1 12 0 1 0\n RET \n END  10\n"
       " ENT  J 1 11 0 1 1\n CUP  J 1 12 0 1 0\n RET \n END  11\n STP  0\n",
       "shrink");
  build_postorder();
  pack_knapsack();
  EXPECT_EQ(edge(10, 12)->size_growth, -1);
  EXPECT_EQ(edge(10, 12)->inline_, 1);
  EXPECT_EQ(edge(11, 12)->inline_, 1);
  EXPECT_EQ(search_procedure(12)->times_inlined, 2);
}

// 12 has 20 instructions and two callers, 10 and 11, each calling it inside
// a loop (count 10): cycles saved 40, growth 16, a ratio of 0.4.
std::string two_callers() {
  std::string t = " BGN  0 3 0\n OPTN 0 2\n ENT  J 1 12 0 1 0\n";
  for (int i = 0; i < 19; i++) t += " LDC  J 4 1\n";
  t += " RET \n END  12\n";
  for (int k : {10, 11})
    t += " ENT  J 1 " + std::to_string(k) + " 0 1 1\n LBDY 0\n CUP  J 1 12 0 1 0\n LEND\n RET \n END  " +
         std::to_string(k) + "\n";
  return t + " STP  0\n";
}

TEST_F(Graph, CostTestAndSpaceTime) {
  load(two_callers(), "cost");
  build_postorder();
  pack_knapsack();
  EXPECT_EQ(edge(10, 12)->cycles_saved, 40);
  EXPECT_EQ(edge(10, 12)->size_growth, 16);
  // The first accepted leaves one call of 12, which is taken too.
  EXPECT_EQ(edge(10, 12)->inline_, 1);
  EXPECT_EQ(edge(11, 12)->inline_, 1);

  reset_globals();
  g.space_time_tradeoff = 0.0f;
  load(two_callers(), "cost0");
  build_postorder();
  pack_knapsack();
  EXPECT_EQ(edge(10, 12)->inline_, 0);
  EXPECT_EQ(edge(11, 12)->inline_, 0);
}

TEST_F(Graph, CallerGrownToTheLimitRefusesItsNextCallee) {
  // -bmax 100: threshold(6, 6) = 12 lets 10 take one callee of 6 blocks;
  // at 12 blocks threshold(12, 6) = 16 is below 18 and the other is refused.
  std::string t = " BGN  0 3 0\n OPTN 0 2\n";
  for (int q : {11, 12}) {
    t += " ENT  J 1 " + std::to_string(q) + " 0 1 1\n" + labels(5);
    for (int i = 0; i < 19; i++) t += " LDC  J 4 1\n";
    t += " RET \n END  " + std::to_string(q) + "\n";
  }
  t += " ENT  J 1 10 0 1 1\n" + labels(3) +
       " LBDY 0\n CUP  J 1 11 0 1 0\n CUP  J 1 12 0 1 0\n LEND\n RET \n END  10\n STP  0\n";
  g.olimit = 100;
  load(t, "grown");
  ASSERT_EQ(search_procedure(10)->blocks, 6);
  ASSERT_EQ(search_procedure(11)->blocks, 6);
  build_postorder();
  pack_knapsack();
  // The walk meets 10's newest edge, to 12, first.
  EXPECT_EQ(edge(10, 12)->inline_, 1);
  EXPECT_EQ(edge(10, 11)->inline_, 0);
  EXPECT_EQ(search_procedure(10)->blocks, 12);
}

}  // namespace
