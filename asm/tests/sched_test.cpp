// The dependence graph and the list scheduler: blocks built through the
// encoders, their graphs checked arc by arc and their schedules word by word
// against orders worked out by hand from the timing model, with the platform's
// hazard test as an independent judge of the MIPS I delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "depgraph.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/disasm.h"
#include "platform/mipsinsn.h"
#include "scheduler.h"
#include "state.h"
#include "swpipe.h"
#include "symregs.h"
#include "symbols.h"
#include "timing.h"
#include "writeback.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

void start(int level = 1) {
  reset_assembler();
  reset_timing();
  reset_sched();
  if (level == 2) reorganize_mips2();
  bigendian = true;
  sexchange = false;
  set_target_order();
  reorderflag = true;
  peep_opt = symregs_opt = false;  // no flow graph: a block's first word stays in it
  init_inst_heap();
}

void next_block() {
  bbindex = 0;
  init_inst_heap();
}

void label(int32_t n) { fill_pseudo(24, n, 0, 0, nullptr, nullptr); }

// The assembler's own traversal: reorder-mode blocks go to the list
// scheduler, the others are written as they stand.
void schedule_all() { traverse_bb(); }

std::vector<uint32_t> text_words() {
  std::vector<uint32_t> w;
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) w.push_back(target_codec().r32(memory[0].bytes + at));
  return w;
}

std::string listing(const std::vector<uint32_t> &words) {
  std::string s;
  char text[mips::kInsnTextMax];
  uint32_t at = 0;
  for (uint32_t w : words) {
    mips::format_insn(text, w, at, mips::kMaxIsa, mips::kGprNumeric, nullptr, true);
    at += 4;
    s += text;
    s += '\n';
  }
  return s;
}

// No MIPS I hazard inside the straight-line words (the platform's own test).
void expect_no_hazard(const std::vector<uint32_t> &w) {
  for (size_t i = 1; i < w.size(); ++i)
    EXPECT_EQ(need_nop(i >= 2 ? w[i - 2] : 0, w[i - 1], w[i]), 0) << "before word " << i << "\n" << listing(w);
}

// Builds the graph of the current (only) block as the scheduler would.
int32_t graph() {
  set_closing_record_count(cur_pinst - pinst_first);
  const int32_t n = bbindex;
  allocate_alias_table(n);
  for (int32_t i = 1; i <= n; ++i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) {
      if (r.pseudo_kind() == 26 || r.pseudo_kind() == 27) reorg_noalias(r.pseudo_kind() - 26, r.rld_index, r.immediate);
    } else {
      update_alias_table(i);
    }
  }
  reorganize_init();
  return build_dag(n);
}

struct ArcSeen {
  bool found;
  int latency, distance;
};

// The arc from the node of record `from` to the node of record `to`.
ArcSeen arc_between(int32_t nodes, int32_t from, int32_t to, bool increment = false) {
  int32_t nf = -1, nt = -1;
  for (int32_t i = 0; i < nodes; ++i) {
    if (bbnode[i].position == from) nf = i;
    if (bbnode[i].position == to) nt = i;
  }
  if (nf < 0 || nt < 0) return {false, 0, 0};
  for (int32_t a = bbnode[nf].afternodes; a != kNone; a = dag_arcs[a].next)
    if (dag_arcs[a].target == nt && (dag_arcs[a].latency == kIncrement) == increment)
      return {true, dag_arcs[a].latency, dag_arcs[a].distance};
  return {false, 0, 0};
}

int32_t node_of(int32_t nodes, int32_t position) {
  for (int32_t i = 0; i < nodes; ++i)
    if (bbnode[i].position == position) return i;
  return -1;
}

// Record index of the last instruction made.
int32_t last_record() { return bbindex; }

// ---- The dependence graph ----

TEST(DepGraph, LoadUseLatencyAndDistanceByModel) {
  for (int level : {1, 2}) {
    start(level);
    emitloadstore(mlw, 8, 0, 4);
    const int32_t load = last_record();
    emitalu3(maddu, 9, 8, 10);
    const int32_t add = last_record();
    const int32_t n = graph();
    ASSERT_EQ(n, 2);
    const ArcSeen a = arc_between(n, load, add);
    ASSERT_TRUE(a.found) << level;
    // MIPS I: value after 2 cycles, one word between; MIPS II: interlocked.
    EXPECT_EQ(a.latency, level == 1 ? 2 : 3);
    EXPECT_EQ(a.distance, level == 1 ? 2 : 1);
    deallocate_dag(n);
  }
}

TEST(DepGraph, MfloThenMultKeepsThreeSlots) {
  start();
  emitreg2(mmflo, 8, 64);
  const int32_t mf = last_record();
  emitalu3(mmult, 0, 9, 10);
  const int32_t mul = last_record();
  const int32_t n = graph();
  const ArcSeen a = arc_between(n, mf, mul);
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.latency, 3);
  EXPECT_EQ(a.distance, 3);
  deallocate_dag(n);
}

TEST(DepGraph, MemoryDisambiguation) {
  struct Case {
    unsigned base1, base2;
    int32_t off1, off2;
    bool declare_apart;
    bool arc;
  };
  const Case cases[] = {
      {29, 29, 4, 8, false, false},  // same base, no overlap
      {29, 29, 4, 6, false, true},   // word at 4 overlaps word at 6
      {4, 5, 4, 8, false, true},     // unknown bases may alias
      {4, 5, 4, 8, true, false},     // declared apart
      {28, 29, 0, 0, false, false},  // $gp and $sp never overlap
  };
  for (const Case &c : cases) {
    start();
    if (c.declare_apart) reorg_noalias(1, int32_t(c.base1), int32_t(c.base2));
    emitloadstore(msw, 8, c.off1, c.base1);
    const int32_t st = last_record();
    emitloadstore(mlw, 9, c.off2, c.base2);
    const int32_t ld = last_record();
    const int32_t n = graph();
    EXPECT_EQ(arc_between(n, st, ld).found, c.arc) << c.base1 << " " << c.off1 << " " << c.base2 << " " << c.off2;
    deallocate_dag(n);
    do_init_noalias();
  }
}

TEST(DepGraph, IncrementMovesTheLoadOffset) {
  start();
  emitalui(maddiu, 4, 4, 8);
  const int32_t inc = last_record();
  emitloadstore(mlw, 8, 0, 4);
  const int32_t ld = last_record();
  const int32_t n = graph();
  const ArcSeen a = arc_between(n, inc, ld, true);
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.distance, 0);
  EXPECT_FALSE(arc_between(n, inc, ld).found);
  const DagNode &load = bbnode[node_of(n, ld)];
  EXPECT_EQ(mem_offset(load.word), 8);
  EXPECT_EQ(load.before, 0);  // neither waits for the other
  EXPECT_EQ(bbnode[node_of(n, inc)].before, 0);
  deallocate_dag(n);
  // A load into the base register itself is not corrected.
  start();
  emitalui(maddiu, 4, 4, 8);
  emitloadstore(mlw, 4, 0, 4);
  const int32_t m = graph();
  EXPECT_TRUE(arc_between(m, 1, 2).found);
  EXPECT_EQ(mem_offset(bbnode[node_of(m, 2)].word), 0);
  deallocate_dag(m);
}

TEST(DepGraph, LoadBeforeCallStaysOutOfTheSlotOnMipsOne) {
  for (int level : {1, 2}) {
    start(level);
    const int32_t f = enterlabel(-1);
    emitloadstore(mlw, 16, 0, 29);
    const int32_t ld = last_record();
    emitalu3(maddu, 17, 18, 19);
    const int32_t add = last_record();
    emitjump(mjal, f, 0);
    const int32_t call = last_record();
    const int32_t n = graph();
    EXPECT_EQ(arc_between(n, ld, call).found, level == 1) << level;
    EXPECT_FALSE(arc_between(n, add, call).found);
    EXPECT_EQ(branch_node, node_of(n, call));
    deallocate_dag(n);
  }
}

TEST(DepGraph, FloatingMultipliesFourCyclesApart) {
  start();
  emitfpop(mmul_s, 32, 34, 36);
  const int32_t m1 = last_record();
  emitfpop(mmul_s, 38, 40, 42);
  const int32_t m2 = last_record();
  const int32_t n = graph();
  const ArcSeen a = arc_between(n, m1, m2);
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.latency, 4);
  deallocate_dag(n);
}

TEST(DepGraph, OptimisationLevelZeroIsAChain) {
  start();
  optflag = 0;
  emitalu3(maddu, 8, 9, 10);
  emitalu3(maddu, 11, 12, 13);
  emitalu3(maddu, 14, 15, 16);
  const int32_t n = graph();
  ASSERT_EQ(n, 3);
  EXPECT_TRUE(arc_between(n, 1, 2).found);
  EXPECT_TRUE(arc_between(n, 2, 3).found);
  EXPECT_EQ(arc_between(n, 1, 2).latency, 1);
  deallocate_dag(n);
}

TEST(DepGraph, TraceFormat) {
  start();
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 9, 8, 10);
  const int32_t n = graph();
  CaptureStdout();
  print_dag(n);
  const std::string out = GetCapturedStdout();
  deallocate_dag(n);
  EXPECT_EQ(out,
            "Node   1: inst 8c880000, relocation 0, lineno 0\n"
            "\tbefore 0, aftercycles 2, maxhazard 2\n"
            "\tafternodes: 0/2/2\n"
            "Node   0: inst 010a4821, relocation 0, lineno 0\n"
            "\tbefore 1, aftercycles 0, maxhazard 0\n"
            "\tafternodes:\n"
            "Initial nodes: 1\n\n");
}

// ---- The scheduler ----

TEST(Scheduler, LoadsAndAddsInterleaveOnMipsOne) {
  start();
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 10, 8, 2);
  emitloadstore(mlw, 9, 0, 5);
  emitalu3(maddu, 11, 9, 3);
  schedule_all();
  const std::vector<uint32_t> w = text_words();
  EXPECT_EQ(w.size(), 4u) << listing(w);
  expect_no_hazard(w);
  EXPECT_EQ(std::count(w.begin(), w.end(), 0u), 0);
}

TEST(Scheduler, LevelZeroKeepsSourceOrderWithNops) {
  start();
  optflag = 0;
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 10, 8, 2);
  emitloadstore(mlw, 9, 0, 5);
  emitalu3(maddu, 11, 9, 3);
  schedule_all();
  const std::vector<uint32_t> w = text_words();
  EXPECT_EQ(listing(w),
            "lw\t$8,0($4)\nnop\naddu\t$10,$8,$2\nlw\t$9,0($5)\nnop\naddu\t$11,$9,$3\n");
}

TEST(Scheduler, IndependentInstructionFillsTheBranchSlot) {
  start();
  const int32_t l = enterlabel(-1);
  emitalu3(maddu, 8, 9, 10);
  emitbene(mbne, 4, 5, l, 0);
  next_block();
  label(-1);
  emitalu3(maddu, 2, 3, 3);
  schedule_all();
  EXPECT_EQ(listing(text_words()), "bne\t$4,$5,0x8\naddu\t$8,$9,$10\naddu\t$2,$3,$3\n");
}

TEST(Scheduler, DependentInstructionLeavesANopInTheSlot) {
  start();
  const int32_t l = enterlabel(-1);
  emitalu3(maddu, 4, 9, 10);
  emitbene(mbne, 4, 5, l, 0);
  next_block();
  label(-1);
  emitalu3(maddu, 2, 3, 3);
  schedule_all();
  EXPECT_EQ(listing(text_words()), "addu\t$4,$9,$10\nbne\t$4,$5,0xc\nnop\naddu\t$2,$3,$3\n");
}

TEST(Scheduler, BlockFinalLoadIsFollowedByANop) {
  for (int level : {1, 2}) {
    start(level);
    emitloadstore(mlw, 8, 0, 4);
    next_block();
    emitalu3(maddu, 9, 8, 8);
    schedule_all();
    EXPECT_EQ(listing(text_words()), level == 1 ? "lw\t$8,0($4)\nnop\naddu\t$9,$8,$8\n"
                                                : "lw\t$8,0($4)\naddu\t$9,$8,$8\n");
  }
}

TEST(Scheduler, SyscallIsLast) {
  start();
  emitalui(maddiu, 2, 0, 4001);
  emitspec(msyscall, 0);
  emitalu3(maddu, 8, 9, 10);
  schedule_all();
  const std::vector<uint32_t> w = text_words();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), 0x0000000cu) << listing(w);
}

TEST(Scheduler, FloatingDivideAfterAddGetsANop) {
  start();
  emitfpop(madd_s, 32, 34, 36);
  emitfpop(mdiv_s, 38, 32, 40);
  schedule_all();
  const std::vector<uint32_t> w = text_words();
  EXPECT_EQ(listing(std::vector<uint32_t>(w.begin(), w.begin() + 3)),
            "add.s\t$f0,$f2,$f4\nnop\ndiv.s\t$f6,$f0,$f8\n");
}

TEST(Scheduler, Cfc1IsWrittenTwice) {
  start();
  emitmvcoproc(mcfc1, 8, 31 + 32);
  schedule_all();
  const std::vector<uint32_t> w = text_words();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], 0x4448f800u) << listing(w);
  EXPECT_EQ(w[1], 0x4448f800u);
  // After a processor option the workaround is off.
  start(2);
  fp_hack_flag = 0;
  emitmvcoproc(mcfc1, 8, 31 + 32);
  schedule_all();
  const std::vector<uint32_t> once = text_words();
  ASSERT_EQ(once.size(), 2u);  // the move's own hazard still ends the block
  EXPECT_EQ(once[1], 0u);
}

TEST(Scheduler, BranchLikelyKeepsItsSlot) {
  start();
  const int32_t l = enterlabel(-1);
  emitalu3(maddu, 8, 9, 10);
  emitbene(mbeql, 4, 5, l, 0);
  emitalu3(maddu, 11, 12, 13);
  next_block();
  label(-1);
  emitalu3(maddu, 2, 3, 3);
  schedule_all();
  EXPECT_EQ(listing(text_words()), "addu\t$8,$9,$10\nbeql\t$4,$5,0xc\naddu\t$11,$12,$13\naddu\t$2,$3,$3\n");
}

// The first word of a block moves into the nop slot of the forward branch
// before it when it cannot trap and is dead at the branch target.
TEST(Scheduler, FirstWordFillsThePreviousBranchSlot) {
  for (bool load : {false, true}) {
    start();
    peep_opt = true;  // the flow graph with liveness is built
    const int32_t l = enterlabel(-1);
    emitbene(mbeq, 8, 0, l, 0);
    next_block();
    if (load) emitloadstore(mlw, 9, 0, 29);
    else emitalui(maddiu, 9, 9, 1);
    emitloadstore(msw, 9, 0, 4);
    next_block();
    label(-1);
    emitalu3(maddu, 2, 3, 4);
    emitloadstore(msw, 2, 0, 5);
    schedule_all();
    if (load)
      EXPECT_EQ(listing(text_words()),
                "beqz\t$8,0x14\nnop\nlw\t$9,0($29)\nnop\nsw\t$9,0($4)\naddu\t$2,$3,$4\nsw\t$2,0($5)\n");
    else
      EXPECT_EQ(listing(text_words()),
                "beqz\t$8,0xc\naddiu\t$9,$9,1\nsw\t$9,0($4)\naddu\t$2,$3,$4\nsw\t$2,0($5)\n");
  }
}

TEST(Scheduler, MipsTwoFillsTheLoadLatencyWithIndependentWork) {
  start(2);
  emitloadstore(mlw, 8, 0, 4);
  emitalu3(maddu, 9, 8, 8);
  emitalu3(maddu, 10, 11, 12);
  emitalu3(maddu, 13, 14, 15);
  schedule_all();
  const std::vector<uint32_t> w = text_words();
  ASSERT_EQ(w.size(), 4u) << listing(w);
  EXPECT_EQ(w[0], 0x8c880000u) << listing(w);  // lw $8,0($4)
  EXPECT_EQ(w[3], 0x01084821u) << listing(w);  // addu $9,$8,$8
}

TEST(Scheduler, R4000DoubleDivideTakes36Cycles) {
  start();
  reorganize_r4000();
  emitfpop(mdiv_d, 32, 34, 36);
  const int32_t div = last_record();
  emitfpop(madd_d, 38, 32, 40);
  const int32_t add = last_record();
  const int32_t n = graph();
  const ArcSeen a = arc_between(n, div, add);
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.latency, 36);
  EXPECT_EQ(a.distance, 0);
  deallocate_dag(n);
}

TEST(Scheduler, UnknownOpcodeIsReportedAndKeptInPlace) {
  start();
  emitalu3(maddu, 8, 9, 10);
  pinstruction(last_record()).word = 0x0086400au;  // movz: not in the decoding
  emitalu3(maddu, 11, 12, 13);
  CaptureStderr();
  schedule_all();
  // The graph, the unit model and the block descriptor's register sets each
  // meet the word.
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(err.rfind("ostrel: internal: unexpected opcode movz\nunexpected opcode movz\n", 0), 0u) << err;
  const std::vector<uint32_t> w = text_words();
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x0086400au), 1);
}

// Blocks beyond the fixed sizes of the tables: more than 300 nodes and
// memory locations, and more than 600 output words.
TEST(Scheduler, LongBlocksGrowTheTables) {
  start();
  for (int i = 0; i < 350; ++i) emitloadstore(msw, 8, 4 * i, 4);
  schedule_all();
  std::vector<uint32_t> w = text_words();
  ASSERT_EQ(w.size(), 350u);
  std::set<uint32_t> offsets;
  for (uint32_t x : w) offsets.insert(x & 0xffff);
  EXPECT_EQ(offsets.size(), 350u);

  start();
  for (int i = 0; i < 250; ++i) {
    emitreg2(mmflo, 8, 64);
    emitalu3(mmult, 0, 8, 9);
  }
  schedule_all();
  w = text_words();
  EXPECT_GT(w.size(), 600u);
  expect_no_hazard(w);
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x00004012u), 250);  // mflo $8
}

// ---- Register sets of one word against the instruction table's flags ----

// The registers the table's row flags give for a word.
void flag_sets(const mips::Insn &in, uint32_t w, RegSet &defs, RegSet &uses) {
  defs = uses = RegSet{{0, 0}};
  const uint64_t f = in.flags;
  const bool pairs = f & mips::kReadFsPair;
  auto fp = [](RegSet &s, uint32_t r, bool pair) {
    addset(s, 32 + int(r));
    if (pair) addset(s, 32 + int(r | 1));
  };
  if (f & mips::kReadRs) addset(uses, int(mips::rs(w)));
  if (f & mips::kReadRt) addset(uses, int(mips::rt(w)));
  if (f & mips::kReadRd) addset(uses, int(mips::rd(w)));
  if (f & mips::kReadFs) fp(uses, mips::fs(w), pairs);
  if (f & mips::kReadFt) fp(uses, mips::ft(w), pairs);
  if (f & mips::kReadFr) fp(uses, mips::fr(w), pairs);
  if (f & mips::kReadFd) fp(uses, mips::fd(w), pairs);
  if (f & mips::kWriteRd) addset(defs, int(mips::rd(w)));
  if (f & mips::kWriteRt) addset(defs, int(mips::rt(w)));
  if (f & mips::kWriteRa) addset(defs, 31);
  if (f & mips::kWriteFd) fp(defs, mips::fd(w), f & mips::kWriteFdPair);
  if (f & mips::kWriteFt) fp(defs, mips::ft(w), f & mips::kWriteFtPair);
  if (f & mips::kWriteFs) fp(defs, mips::fs(w), false);
}

bool same(const RegSet &a, const RegSet &b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1]; }

// Where the scheduler's decoding and the table's flags differ, and why.
const std::map<std::string, const char *> kKnownDifferences = {
    {"movf", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movt", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movz", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movn", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movf.s", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movt.s", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movf.d", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movt.d", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movz.s", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movz.d", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movn.s", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"movn.d", "conditional moves are not in the scheduler's decoding: unknown opcode"},
    {"recip.s", "function 21 is not in the scheduler's decoding: unknown opcode"},
    {"recip.d", "function 21 is not in the scheduler's decoding: unknown opcode"},
    {"rsqrt.s", "function 22 is not in the scheduler's decoding: unknown opcode"},
    {"rsqrt.d", "function 22 is not in the scheduler's decoding: unknown opcode"},
    {"jalx", "major opcode 29 is unknown to the scheduler"},
    {"lwc0", "major 48 is decoded as ll, which writes rt"},
    {"ldc3", "major 55 is decoded as ld, which writes rt"},
    {"swc0", "major 56 is decoded as sc, which reads and writes rt"},
    {"sdc3", "major 63 is decoded as sd, which reads rt"},
    {"lwc3", "major 51 is unknown to the scheduler"},
    {"pref", "major 51 is unknown to the scheduler"},
    {"swc3", "major 59 is unknown to the scheduler"},
    {"sdc1", "a doubleword store reads the register pair"},
    {"lwxc1", "major 19 is decoded as coprocessor 3"},
    {"ldxc1", "major 19 is decoded as coprocessor 3"},
    {"swxc1", "major 19 is decoded as coprocessor 3"},
    {"sdxc1", "major 19 is decoded as coprocessor 3"},
    {"prefx", "major 19 is decoded as coprocessor 3"},
    {"madd.s", "major 19 is decoded as coprocessor 3"},
    {"madd.d", "major 19 is decoded as coprocessor 3"},
    {"msub.s", "major 19 is decoded as coprocessor 3"},
    {"msub.d", "major 19 is decoded as coprocessor 3"},
    {"nmadd.s", "major 19 is decoded as coprocessor 3"},
    {"nmadd.d", "major 19 is decoded as coprocessor 3"},
    {"nmsub.s", "major 19 is decoded as coprocessor 3"},
    {"nmsub.d", "major 19 is decoded as coprocessor 3"},
};

// The row a word decodes to at the lowest level that has it.
const mips::Insn *row_of(uint32_t w, uint8_t levels) {
  for (int l = 1; l <= mips::kMaxIsa; ++l)
    if (levels & mips::isa_bit(l))
      if (const mips::Insn *r = mips::decode(w, l)) return r;
  return nullptr;
}

void compare_sets(uint32_t w, const mips::Insn &row, std::set<std::string> &differing, int &checked) {
  RegSet d, u, fd, fu;
  defuse(w, d, u);
  flag_sets(row, w, fd, fu);
  ++checked;
  if (same(d, fd) && same(u, fu)) return;
  differing.insert(row.name);
  EXPECT_TRUE(kKnownDifferences.count(row.name))
      << row.name << " " << std::hex << w << ": defuse defs " << d.w[0] << " " << d.w[1] << " uses " << u.w[0]
      << " " << u.w[1] << "; flags defs " << fd.w[0] << " " << fd.w[1] << " uses " << fu.w[0] << " " << fu.w[1];
}

TEST(DefUse, AgreesWithTheInstructionTableFlags) {
  start();
  std::set<std::string> differing;
  int checked = 0;
  CaptureStderr();  // the unknown opcodes report themselves
  for (size_t i = 0; i < mips::kNumInsns; ++i) {
    const mips::Insn &in = mips::kInsns[i];
    if (!(in.isa & mips::kIsa1up)) continue;  // (rows no MIPS I-IV level decodes)
    // Distinct even registers in every free register field.
    uint32_t w = in.match;
    const uint32_t free = ~in.mask;
    if ((free & mips::kMaskRs) == mips::kMaskRs) w |= mips::RS(4);
    if ((free & mips::kMaskRt) == mips::kMaskRt) w |= mips::RT(6);
    if ((free & mips::kMaskRd) == mips::kMaskRd) w |= mips::RD(8);
    if ((free & mips::kMaskSa) == mips::kMaskSa) w |= mips::SA(10);
    const mips::Insn *row = row_of(w, in.isa);
    ASSERT_TRUE(row) << in.name;
    if (std::strcmp(row->name, in.name) != 0) continue;  // an alias row spells this word
    compare_sets(w, *row, differing, checked);
  }
  std::ifstream rows(INSN_ROWS);
  ASSERT_TRUE(rows) << INSN_ROWS;
  std::string line;
  while (std::getline(rows, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('|');
    const uint32_t w = uint32_t(std::stoul(line.substr(a + 1), nullptr, 16));
    const mips::Insn *row = mips::decode(w, mips::kMaxIsa);  // the rows are MIPS IV source
    ASSERT_TRUE(row) << line;
    compare_sets(w, *row, differing, checked);
  }
  const std::string err = GetCapturedStderr();
  EXPECT_GT(checked, 300);
  for (const auto &[name, reason] : kKnownDifferences)
    EXPECT_TRUE(differing.count(name)) << name << " no longer differs (" << reason << ")";
  EXPECT_NE(err.find("ostrel: internal: unexpected opcode movz\n"), std::string::npos);
}


TEST(Traversal, NoReorderBlockIsWrittenAsItStands) {
  // A load and its use: the list scheduler separates them on MIPS I; a block
  // inside .set noreorder goes to the classic reorganizer, which keeps the
  // words as written, even though the list scheduler is selected.
  for (bool reorder_mode : {true, false}) {
    start();
    reorderflag = reorder_mode;
    ASSERT_TRUE(newreorg);
    emitloadstore(mlw, 8, 0, 4);
    emitalu3(maddu, 2, 8, 8);
    schedule_all();
    EXPECT_EQ(listing(text_words()), reorder_mode ? "lw\t$8,0($4)\nnop\naddu\t$2,$8,$8\n"
                                                  : "lw\t$8,0($4)\naddu\t$2,$8,$8\n");
  }
}

// ---- Floating-point stalls and pipelined loops ----

TEST(Pipeliner, StallsCountOnlyForFloatingPointWork) {
  start();
  struct Case {
    uint32_t word;
    int32_t counted;
  } const cases[] = {
      {0x46222000, 3},  // add.d $f0,$f4,$f2 (COP1)
      {0xc4820000, 3},  // lwc1
      {0xd4820000, 3},  // ldc1
      {0xe4820000, 3},  // swc1
      {0xf4820000, 3},  // sdc1
      {0x00431021, 0},  // addu
      {0x8c820000, 0},  // lw
      {0x4a000000, 0},  // COP2
  };
  for (const Case &c : cases) {
    num_fp_stalls = 0;
    count_FP_stalls(3, c.word);
    EXPECT_EQ(num_fp_stalls, c.counted) << std::hex << c.word;
  }
}

TEST(Pipeliner, SchedulerReportsTheWaitOfADependentAdd) {
  // mul.d takes 5 cycles on the default model: issued at 0, its reader
  // waits from cycle 1 to cycle 5.
  for (bool symregs : {false, true}) {
    start();
    symregs_opt = symregs;
    emitfpop(mmul_d, 32, 34, 36);
    emitfpop(madd_d, 38, 32, 32);
    schedule_all();
    EXPECT_EQ(num_fp_stalls, symregs ? 4 : 0);
  }
}

// A single-block loop of records 1 label, 2 addiu $4,$4,4 (line 10),
// 3 addu $2,$2,$3 (line 20), 4 bne $4,$5 back (line 30), 5 nop, and a
// block after it that reads $5.
int32_t loop_blocks() {
  start();
  const int32_t l = enterlabel(-1);
  label(-1);
  currentline = 10;
  emitalui(maddiu, 4, 4, 4);
  currentline = 20;
  emitalu3(maddu, 2, 2, 3);
  currentline = 30;
  emitbene(mbne, 4, 5, l, 0);
  emitnop(1);
  next_block();
  emitalu3(maddu, 2, 2, 5);
  set_closing_record_count(cur_pinst - pinst_first);
  chain_bb(true);
  pinst_first = ppseudo_first = bb_nodes[0].first;
  bb_nodes[0].succ = 1;
  bb_nodes[1].live_in.add(5);
  index_reg = 4, limit_reg = 5, incr_inst = 2, incr_immed = 4;
  return l;
}

OutEntry entry(int32_t position) {
  const bb_inst &r = pinstruction(position);
  return {r.word, r.rld_index, r.symbol, r.line, r.file, position};
}

TEST(Pipeliner, MovedIncrementRunsOnceBeforeTheKernel) {
  const int32_t l = loop_blocks();
  const int32_t n = bb_nodes[0].n_records;
  ASSERT_EQ(n, 5);
  ASSERT_EQ(bb_nodes[0].br_j, 4);
  allocate_alias_table(n);
  reorganize_init();
  init_for_swpipe(0);
  // The body with the increment moved to its end.
  std::swap(pinstruction(2), pinstruction(3));
  inst_lookup[2] = 3, inst_lookup[3] = 2;
  current_state.moved_count = 1, current_state.moved[0] = 2, current_state.increment = 2;
  outbuf = {entry(2), entry(3), entry(4), {0, 0, 0, 30, 0, -1}};
  handle_prolog_and_epilog(n, 4, 0);
  free_alias_table(n);
  // Prolog: the increment and the test of a loop that runs once, to the
  // epilog; the kernel branches back to its own first word; the epilog
  // finishes the last iteration.  The limit is not touched: the increment
  // is moved.
  EXPECT_EQ(listing(text_words()),
            "addiu\t$4,$4,4\nbeq\t$4,$5,0x1c\nnop\n"
            "addu\t$2,$2,$3\naddiu\t$4,$4,4\nbne\t$4,$5,0xc\nnop\n"
            "addu\t$2,$2,$3\n");
  EXPECT_EQ(sym(l).value, 0) << "the loop's label binds at the prolog";
  EXPECT_EQ(p_head_inst_heap[bb_nodes[0].first + 2].opcode, maddiu) << "the block's own records are back";
}

TEST(Pipeliner, UnmovedIncrementStepsTheLimitAroundTheKernel) {
  loop_blocks();
  const int32_t n = bb_nodes[0].n_records;
  allocate_alias_table(n);
  reorganize_init();
  init_for_swpipe(0);
  current_state.moved_count = 1, current_state.moved[0] = 3, current_state.increment = 0;
  // Kernel: the increment, the branch, the next iteration's addu in its slot.
  outbuf = {entry(2), entry(4), entry(3)};
  reorder = true;
  swpipe_debug = 1;
  CaptureStdout();
  handle_prolog_and_epilog(n, 3, 0);
  const std::string trace = GetCapturedStdout();
  free_alias_table(n);
  // Prolog records: label, addu (moved), addiu $5,$5,-4, beq, nop.  The
  // limit step feeds the branch and goes first; the independent addu fills
  // the branch's slot.  The beq skips the 3 kernel words from its slot.
  // Epilog: the increment, then the limit restored because $5 is read after
  // the loop (by their lines).
  EXPECT_EQ(listing(text_words()),
            "addiu\t$5,$5,-4\nbeq\t$4,$5,0x18\naddu\t$2,$2,$3\n"
            "addiu\t$4,$4,4\nbne\t$4,$5,0xc\naddu\t$2,$2,$3\n"
            "addiu\t$4,$4,4\naddiu\t$5,$5,4\n");
  EXPECT_NE(trace.find("----- basic block PROLOG -----\n INST 1: "), std::string::npos) << trace;
  EXPECT_NE(trace.find("----- basic block EPILOG -----\n INST 1: "), std::string::npos) << trace;
}

// A single-block loop whose body `body` makes, closed by `op` $a,$b back
// to its label with a nop in the slot, then graphed and scheduled as the
// list scheduler would before asking whether to pipeline it.  Returns the
// graph's node count (the graph stays allocated).
template <class Body>
int32_t scheduled_loop(Body body, unsigned op = mbne, unsigned a = 4, unsigned b = 5) {
  start();
  const int32_t l = enterlabel(-1);
  label(-1);
  body();
  emitbene(op, a, b, l, 0);
  emitnop(1);
  next_block();
  emitalu3(maddu, 2, 2, 5);
  set_closing_record_count(cur_pinst - pinst_first);
  chain_bb(true);
  pinst_first = ppseudo_first = bb_nodes[0].first;
  bb_nodes[0].succ = 1;
  bb_nodes[0].succ2 = 0;
  bb_nodes[1].live_in.add(5);
  const int32_t n = bb_nodes[0].n_records;
  allocate_alias_table(n);
  for (int32_t i = 1; i <= n; ++i)
    if (!pinstruction(i).is_pseudo()) update_alias_table(i);
  reorganize_init();
  const int32_t nodes = build_dag(n);
  int32_t cycles = 0;
  schedule_dag(nodes, cycles);
  return nodes;
}

void finish_loop(int32_t nodes) {
  deallocate_dag(nodes);
  free_alias_table(bb_nodes[0].n_records);
  cleanup_after_swpipe();
}

TEST(Pipeliner, LoopShapesTakenAndRefused) {
  struct Case {
    const char *what;
    void (*body)();
    unsigned op, a, b;
    bool pipelinable;
    int32_t increment, moved;  // block index of the usable increment, moved count
  } const cases[] = {
      {"index stepped once", [] { emitalui(maddiu, 4, 4, 8); emitalu3(maddu, 2, 2, 3); }, mbne, 4, 5, true, 2, 1},
      {"index and limit swapped in the branch",
       [] { emitalui(maddiu, 4, 4, 8); emitalu3(maddu, 2, 2, 3); }, mbne, 5, 4, true, 2, 1},
      {"both compared registers written",
       [] { emitalui(maddiu, 4, 4, 8); emitalu3(maddu, 5, 5, 3); }, mbne, 4, 5, false, 0, 0},
      {"closed by beq", [] { emitalui(maddiu, 4, 4, 8); emitalu3(maddu, 2, 2, 3); }, mbeq, 4, 5, false, 0, 0},
      {"index written twice",
       [] { emitalui(maddiu, 4, 4, 8); emitalui(maddiu, 4, 4, 8); }, mbne, 4, 5, false, 0, 0},
      {"index written by addu", [] { emitalu3(maddu, 4, 4, 3); }, mbne, 4, 5, false, 0, 0},
      // The addu reads the index before the increment: an arc within the
      // iteration, so the increment is not usable and the limit steps.
      {"increment with a predecessor, limit unread",
       [] { emitalu3(maddu, 2, 2, 4); emitalui(maddiu, 4, 4, 8); }, mbne, 4, 5, true, 0, 0},
      {"increment with a predecessor, limit read",
       [] { emitalu3(maddu, 2, 4, 5); emitalui(maddiu, 4, 4, 8); }, mbne, 4, 5, false, 0, 0},
      {"increment with a predecessor, limit $0",
       [] { emitalu3(maddu, 2, 2, 4); emitalui(maddiu, 4, 4, 8); }, mbne, 4, 0, false, 0, 0},
  };
  for (const Case &c : cases) {
    const int32_t nodes = scheduled_loop(c.body, c.op, c.a, c.b);
    num_swp_loops = 0;
    current_state = SwpState{};
    EXPECT_EQ(sw_pipelinable(0, nodes), c.pipelinable) << c.what;
    if (c.pipelinable) {
      EXPECT_EQ(index_reg, 4) << c.what;
      EXPECT_EQ(limit_reg, 5) << c.what;
      EXPECT_EQ(incr_immed, 8) << c.what;
      EXPECT_EQ(current_state.increment, c.increment) << c.what;
      EXPECT_EQ(current_state.moved_count, c.moved) << c.what;
      if (c.moved) {
        EXPECT_EQ(current_state.moved[0], c.increment) << c.what;
      }
      EXPECT_EQ(num_swp_loops, 1) << c.what;
    } else {
      EXPECT_EQ(num_swp_loops, 0) << c.what;
    }
    finish_loop(nodes);
  }
}

TEST(Pipeliner, RelocatedOrFilledSlotRefusesTheLoop) {
  for (int variant = 0; variant < 2; ++variant) {
    int32_t nodes = scheduled_loop([] { emitalui(maddiu, 4, 4, 8); emitalu3(maddu, 2, 2, 3); });
    if (variant == 0) pinstruction(3).rld_index = 1;
    else pinstruction(5).word = 0x00431021;  // addu $2,$2,$3 in the slot
    swpipe_debug = 1;
    CaptureStdout();
    EXPECT_FALSE(sw_pipelinable(0, nodes)) << variant;
    const std::string trace = GetCapturedStdout();
    swpipe_debug = 0;
    EXPECT_EQ(trace, variant == 0 ? "INST 3 has relocation\n" : "") << variant;
    finish_loop(nodes);
  }
}

TEST(Pipeliner, MovedIncrementLowersTheDisplacementsBeforeIt) {
  // 2 lw $2,0($4)  3 lw $3,4($4)  4 addiu $4,$4,8  5 addu $6,$2,$3, bne, nop.
  const int32_t nodes = scheduled_loop([] {
    emitloadstore(mlw, 2, 0, 4);
    emitloadstore(mlw, 3, 4, 4);
    emitalui(maddiu, 4, 4, 8);
    emitalu3(maddu, 6, 2, 3);
  });
  ASSERT_TRUE(sw_pipelinable(0, nodes));
  ASSERT_EQ(current_state.increment, 4);
  init_for_swpipe(0);
  add_to_moved_insts(2);  // the first load as well, kept in ascending order
  EXPECT_EQ(current_state.moved_count, 2);
  EXPECT_EQ(current_state.moved[0], 2);
  EXPECT_EQ(current_state.moved[1], 4);
  rearrange_loopbb(0);
  // Body: label, lw $3 (4 - 8), addu, then the moved lw $2 and the addiu;
  // the moved load is after the addiu-free part it follows, its base not
  // stepped before it, so it keeps 0.
  std::vector<uint32_t> body;
  for (int32_t i = 2; i <= 5; ++i) body.push_back(pinstruction(i).word);
  EXPECT_EQ(listing(body), "lw\t$3,-4($4)\naddu\t$6,$2,$3\nlw\t$2,0($4)\naddiu\t$4,$4,8\n");
  const int32_t want_lookup[] = {0, 1, 3, 5, 2, 4, 6, 7};
  for (int32_t i = 0; i <= 7; ++i) EXPECT_EQ(inst_lookup[i], want_lookup[i]) << i;
  finish_loop(nodes);
}

TEST(Pipeliner, MovedAccessAddsTheStepsThatPrecededIt) {
  // 2 addiu $4,$4,8  3 lw $2,0($4)  4 addu $7,$7,$3  5 addu $6,$6,$2;
  // the load moved alone, the increment left in place.
  const int32_t nodes = scheduled_loop([] {
    emitalui(maddiu, 4, 4, 8);
    emitloadstore(mlw, 2, 0, 4);
    emitalu3(maddu, 7, 7, 3);
    emitalu3(maddu, 6, 6, 2);
  });
  init_for_swpipe(0);
  current_state = SwpState{};
  add_to_moved_insts(3);
  rearrange_loopbb(0);
  std::vector<uint32_t> body;
  for (int32_t i = 2; i <= 5; ++i) body.push_back(pinstruction(i).word);
  EXPECT_EQ(listing(body), "addiu\t$4,$4,8\naddu\t$7,$7,$3\naddu\t$6,$6,$2\nlw\t$2,8($4)\n");
  EXPECT_EQ(initial_record(3).word & 0xffff, 0u) << "the block's own record is untouched";
  finish_loop(nodes);
}

TEST(Pipeliner, PickTakesTheLargestScoreUpToTwentyFour) {
  const int32_t nodes = scheduled_loop([] {
    emitfpop(mmul_d, 32, 34, 36);
    emitfpop(madd_d, 38, 32, 40);
    emitalu3(maddu, 2, 2, 3);
    emitalui(maddiu, 4, 4, 8);
  });
  restore_dag(nodes);
  init_for_swpipe(0);
  current_state = SwpState{};
  // Records: 1 label, 2 mul.d, 3 and 4 the nops the reader keeps after a
  // MIPS I multiply, 5 add.d, 6 addu, 7 addiu, 8 bne, 9 nop.
  incr_inst = 7;
  // Nodes by the backward walk: 0 bne, 1 addiu, 2 addu, 3 add.d, 4 mul.d.
  // Without a predecessor: mul.d, whose 5-cycle result gives it
  // aftercycles of at least 5 (score >= 24), addu (0, score 2) and the
  // addiu feeding the branch (at least 1, score >= 5).
  swpipe_debug = 2;
  CaptureStdout();
  EXPECT_EQ(pick_inst_to_move(nodes), 1);
  EXPECT_EQ(GetCapturedStdout(), " picked INST 2 to move\n");
  swpipe_debug = 0;
  EXPECT_EQ(current_state.moved_count, 1);
  EXPECT_EQ(current_state.moved[0], 2);
  EXPECT_EQ(current_state.increment, 0);
  // Next the increment, which sets the state's increment.
  EXPECT_EQ(pick_inst_to_move(nodes), 1);
  EXPECT_EQ(current_state.moved_count, 2);
  EXPECT_EQ(current_state.moved[1], 7);
  EXPECT_EQ(current_state.increment, 7);
  // Full after 24 moves: nothing more is picked.
  current_state.moved_count = kMaxMoved;
  EXPECT_EQ(pick_inst_to_move(nodes), 0);
  EXPECT_EQ(current_state.moved_count, kMaxMoved);
  finish_loop(nodes);
}

TEST(Pipeliner, IncrementArcsRecordThePrologAndEpilogCorrections) {
  // 2 lw $2,0($4)  3 addiu $4,$4,8  4 addu $6,$6,$3: node 1 addu, 2 addiu,
  // 3 lw (node 0 the bne).
  const int32_t nodes = scheduled_loop([] {
    emitloadstore(mlw, 2, 0, 4);
    emitalui(maddiu, 4, 4, 8);
    emitalu3(maddu, 6, 6, 3);
  });
  const int32_t inc = node_of(nodes, 3), access = node_of(nodes, 2);
  ASSERT_GE(inc, 0);
  ASSERT_GE(access, 0);
  init_for_swpipe(0);
  // Nothing moved: no correction at all.
  current_state = SwpState{};
  adjust_prolog_epilog_offsets(inc, access);
  EXPECT_EQ(prolog_adjust[2], 0);
  EXPECT_EQ(epilog_adjust[2], 0);
  // The increment moved, the load not yet placed: the epilog runs without
  // the increment, so its copy of the load takes the 8 back.
  add_to_moved_insts(3);
  bbnode[access].min_address = 0;
  adjust_prolog_epilog_offsets(inc, access);
  EXPECT_EQ(epilog_adjust[2], 8);
  EXPECT_EQ(prolog_adjust[2], 0);
  // Another instruction moved, the increment not, the load already placed:
  // the prolog's copy loses the 8.
  current_state = SwpState{};
  add_to_moved_insts(4);
  bbnode[access].min_address = kPlaced;
  adjust_prolog_epilog_offsets(inc, access);
  EXPECT_EQ(prolog_adjust[2], -8);
  EXPECT_EQ(epilog_adjust[2], 8);
  finish_loop(nodes);
}

TEST(Pipeliner, SteadyStateTimeOfAnIntegerKernelIsItsLength) {
  // No unit is busy across iterations: the replay of the three words
  // (addiu, bne, the addu in its slot) takes three cycles, and nothing is
  // traced as changed.
  const int32_t nodes = scheduled_loop([] {
    emitalu3(maddu, 2, 2, 3);
    emitalui(maddiu, 4, 4, 8);
  });
  ASSERT_EQ(outbuf.size(), 3u);
  EXPECT_EQ(listing({outbuf[0].word, outbuf[1].word, outbuf[2].word}).substr(0, 17), "addiu\t$4,$4,8\nbne");
  swpipe_debug = 3;
  CaptureStdout();
  EXPECT_EQ(recompute_time(3, 3, outbuf, nodes), 3);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(recompute_time(3, 0, outbuf, nodes), 0) << "an empty schedule";
  // Asked from a time the kernel does not take, the change is traced.
  CaptureStdout();
  EXPECT_EQ(recompute_time(9, 3, outbuf, nodes), 3);
  EXPECT_EQ(GetCapturedStdout(), "TIME CHANGED, new time 3, old time 9\n");
  swpipe_debug = 0;
  finish_loop(nodes);
}

// ---- Symbolic floating-point registers ----

uint32_t fbit(int r) { return 1u << (31 - r); }

// A straight block made by `body`, with the floating-point registers of
// `in` live into it and those of `out` live out of it.
template <class Body>
int32_t fp_block(Body body, uint32_t in, uint32_t out) {
  start();
  body();
  set_closing_record_count(cur_pinst - pinst_first);
  chain_bb(true);
  pinst_first = ppseudo_first = bb_nodes[0].first;
  bb_nodes[0].live_in.w[1] = in;
  bb_nodes[0].live_out.w[1] = out;
  return bb_nodes[0].n_records;
}

// One schedule of block 0 with symbolic registers as set up; the words, or
// nothing when no order was found.
std::vector<uint32_t> symbolic_schedule(int32_t n, int32_t *cycles_out = nullptr) {
  use_symb_regs = true;
  allocate_alias_table(n);
  for (int32_t i = 1; i <= n; ++i)
    if (!pinstruction(i).is_pseudo()) update_alias_table(i);
  reorganize_init();
  const int32_t nodes = build_dag(n);
  int32_t cycles = 0, count = 0;
  if (update_live_ranges()) count = schedule_dag(nodes, cycles);
  else cycles = kRanOutOfRegs;
  deallocate_dag(nodes);
  free_live_ranges(live_range);
  free_alias_table(n);
  use_symb_regs = false;
  if (cycles_out) *cycles_out = cycles;
  std::vector<uint32_t> w;
  for (int32_t i = 0; i < count; ++i) w.push_back(outbuf[size_t(i)].word);
  return w;
}

// mul.d $f4,$f6,$f8; s.d $f4,0($4); add.d $f4,$f10,$f12; s.d $f4,8($4),
// the stores as the two swc1 of MIPS I.
void two_computations() {
  emitfpop(mmul_d, 32 + 4, 32 + 6, 32 + 8);
  emitloadstore(mswc1, 32 + 4, 0, 4);
  emitloadstore(mswc1, 32 + 5, 4, 4);
  emitfpop(madd_d, 32 + 4, 32 + 10, 32 + 12);
  emitloadstore(mswc1, 32 + 4, 8, 4);
  emitloadstore(mswc1, 32 + 5, 12, 4);
}
const uint32_t kSixToThirteen = 0x03fc0000u;

TEST(SymbolicRegisters, TwoComputationsThroughOneRegisterGetTwoPairs) {
  const int32_t n = fp_block(two_computations, kSixToThirteen, 0);
  init_symregs(0, 0);
  set_avail_regs();
  EXPECT_TRUE(is_symbolic(4) && is_symbolic(5));
  EXPECT_FALSE(is_symbolic(6)) << "read before written: live in";
  const std::vector<uint32_t> w = symbolic_schedule(n);
  ASSERT_EQ(w.size(), 6u) << listing(w);
  int mul = -1, add = -1;
  for (size_t i = 0; i < w.size(); ++i) {
    if (mips::op(w[i]) == 17 && mips::funct(w[i]) == 2) mul = int(i);
    if (mips::op(w[i]) == 17 && mips::funct(w[i]) == 0) add = int(i);
  }
  ASSERT_GE(mul, 0);
  ASSERT_GE(add, 0);
  const uint32_t a = mips::fd(w[size_t(mul)]), b = mips::fd(w[size_t(add)]);
  EXPECT_NE(a, b) << listing(w);
  EXPECT_EQ(a % 2, 0u);
  EXPECT_EQ(b % 2, 0u);
  // Each store reads the half of the pair its computation wrote.
  size_t first_store = w.size();
  for (size_t i = 0; i < w.size(); ++i) {
    if (mips::op(w[i]) != 57) continue;
    first_store = std::min(first_store, i);
    const int32_t off = mips::simm16(w[i]);
    const uint32_t want = (off < 8 ? a : b) + ((off / 4) % 2);
    EXPECT_EQ(mips::ft(w[i]), want) << "offset " << off << "\n" << listing(w);
  }
  EXPECT_LT(size_t(add), first_store) << "the second computation starts before the first store\n" << listing(w);
  expect_no_hazard(w);
}

TEST(SymbolicRegisters, WhichRegistersMayBeRenamed) {
  struct Case {
    const char *what;
    uint32_t in, out, fmask;
    int reg;
    bool symbolic;
  } const cases[] = {
      {"free $f4", 0, 0, 0, 4, true},
      {"$f5 of a pair whose $f4 is live out", 0, fbit(4), 0, 5, false},
      {"$f4 live out", 0, fbit(4), 0, 4, false},
      {"$f6 live in", fbit(6), 0, 0, 6, false},
      {"$f18 in any procedure", 0, 0, 0, 18, true},
      {"$f20 not saved", 0, 0, 0, 20, false},
      {"$f20 saved", 0, 0, 1u << 20 | 1u << 21, 20, true},
  };
  for (const Case &c : cases) {
    fp_block([] { emitfpop(madd_d, 32 + 4, 32 + 4, 32 + 4); }, c.in, c.out);
    init_symregs(0, c.fmask);
    set_avail_regs();
    EXPECT_EQ(is_symbolic(c.reg), c.symbolic) << c.what;
  }
}

// A double written to an odd register (a corrupt word, MIPS I pairs start
// even) names one register where the rewrite would count two: that register
// keeps its name, the block is scheduled all the same, and the even pair
// beside it is still renamed.
TEST(SymbolicRegisters, ADoubleInAnOddRegisterKeepsItsName) {
  const int32_t n = fp_block(
      [] {
        emitfpop(mmul_d, 32 + 4, 32 + 6, 32 + 6);
        emitloadstore(mswc1, 32 + 4, 0, 4);
        emitloadstore(mswc1, 32 + 5, 4, 4);
        emitfpop(mdiv_d, 32 + 19, 32 + 6, 32 + 10);
        emitloadstore(mswc1, 32 + 19, 8, 4);
      },
      fbit(6) | fbit(7) | fbit(10) | fbit(11), 0);
  init_symregs(0, 0);
  set_avail_regs();
  EXPECT_FALSE(is_symbolic(18) || is_symbolic(19));
  EXPECT_TRUE(is_symbolic(4) && is_symbolic(5));
  const std::vector<uint32_t> w = symbolic_schedule(n);
  ASSERT_EQ(w.size() - size_t(std::count(w.begin(), w.end(), 0u)), 5u) << listing(w);
  int div = -1;
  for (size_t i = 0; i < w.size(); ++i)
    if (mips::op(w[i]) == 17 && mips::funct(w[i]) == 3) div = int(i);
  ASSERT_GE(div, 0) << listing(w);
  EXPECT_EQ(mips::fd(w[size_t(div)]), 19u) << listing(w);
  expect_no_hazard(w);
}

TEST(SymbolicRegisters, APoolOfOnePairFailsTheAttempt) {
  // Two loaded values both live at the add: two pairs at once.
  const int32_t n = fp_block(
      [] {
        emitloadstore(mlwc1, 32 + 4, 0, 4);
        emitloadstore(mlwc1, 32 + 5, 4, 4);
        emitloadstore(mlwc1, 32 + 16, 8, 4);
        emitloadstore(mlwc1, 32 + 17, 12, 4);
        emitfpop(madd_d, 32 + 0, 32 + 4, 32 + 16);
      },
      0, fbit(0) | fbit(1));
  init_symregs(0, 0);
  set_avail_regs();
  ASSERT_GE(avail_reg_top, 2);
  avail_regs[0] = 4, avail_reg_top = max_avail_regs = 1;
  int32_t cycles = 0;
  EXPECT_TRUE(symbolic_schedule(n, &cycles).empty());
  EXPECT_EQ(cycles, kRanOutOfRegs);
  // With two pairs the same block schedules, each value in a pair of its own.
  avail_regs[0] = 4, avail_regs[1] = 16, avail_reg_top = max_avail_regs = 2;
  const std::vector<uint32_t> w = symbolic_schedule(n, &cycles);
  ASSERT_EQ(w.size(), 6u) << listing(w);  // the add waits a load delay
  EXPECT_NE(cycles, kRanOutOfRegs);
  EXPECT_NE(mips::fs(w.back()), mips::ft(w.back())) << listing(w);
}

TEST(SymbolicRegisters, RanOutOfRegistersKeepsThePlainSchedule) {
  // The first attempt stalls; the symbolic one runs out; the best (plain)
  // state is scheduled once more and kept.
  fp_block([] { emitfpop(madd_d, 32 + 4, 32 + 4, 32 + 4); }, 0, 0);
  init_symregs(0, 0);
  num_fp_stalls = 3;
  std::vector<OutEntry> none;
  EXPECT_EQ(analyze_schedule(10, 0, 0, false, none, 0), 0);
  EXPECT_TRUE(use_symb_regs) << "the second attempt renames";
  EXPECT_EQ(analyze_schedule(kRanOutOfRegs, 0, 0, true, none, 0), 0);
  EXPECT_FALSE(use_symb_regs);
  EXPECT_TRUE(final_schedule);
  EXPECT_EQ(analyze_schedule(10, 0, 0, false, none, 0), 1);
  use_symb_regs = false;
  // A block without floating-point stalls is kept after one attempt.
  init_symregs(0, 0);
  num_fp_stalls = 0;
  EXPECT_EQ(analyze_schedule(10, 0, 0, false, none, 0), 1);
}

TEST(SymbolicRegisters, TieGoesToTheHigherNodeNumber) {
  fp_block(
      [] {
        emitalu3(maddu, 2, 3, 4);
        emitalu3(maddu, 5, 6, 7);
      },
      0, 0);
  const int32_t nodes = graph();
  ASSERT_EQ(nodes, 2);
  ASSERT_EQ(bbnode[0].aftercycles, bbnode[1].aftercycles);
  max_avail_regs = 4;
  EXPECT_TRUE(is_node_better(1, 0, 1, 1, 4, 4));
  EXPECT_FALSE(is_node_better(0, 1, 1, 1, 4, 4));
  // A longer result latency outweighs the number (24 per cycle).
  EXPECT_TRUE(is_node_better(0, 1, 3, 1, 4, 4));
  deallocate_dag(nodes);
}

TEST(SymbolicRegisters, LatencyOfEachForm) {
  reorganize_init();
  struct Case {
    uint32_t word;
    int32_t latency;
  } const cases[] = {
      {0x44822000, mtf_hazard + 1},                          // mtc1
      {0x44022000, mtf_hazard + 1},                          // mfc1
      {0x44a22000, mtf_hazard + 1},                          // dmtc1
      {0x44c2f800, mtf_hazard + 2},                          // ctc1
      {0x45000001, 7},                                       // bc1f: the default
      {0x46262102, fp_table_latency(fp_latency, 2, 17)},     // mul.d
      {0xc4840000, fp_load_latency},                         // lwc1
      {0x00431021, 7},                                       // addu
  };
  for (const Case &c : cases) EXPECT_EQ(compute_latency(c.word, 7), c.latency) << std::hex << c.word;
}

TEST(SymbolicRegisters, UpdateDagCarriesAResultToTheNextIterationsReaders) {
  // mul.d $f4,$f12,$f6; two swc1 of $f4; add.d $f12,$f12,$f8 last: the
  // next iteration's mul.d reads what this iteration's add.d writes.
  const int32_t nodes = scheduled_loop([] {
    emitfpop(mmul_d, 32 + 4, 32 + 12, 32 + 6);
    emitloadstore(mswc1, 32 + 4, 0, 4);
    emitloadstore(mswc1, 32 + 5, 4, 4);
    emitfpop(madd_d, 32 + 12, 32 + 12, 32 + 8);
    emitalui(maddiu, 4, 4, 8);
  });
  swp_regs = 0;
  const int32_t mul = node_of(nodes, 2), add = node_of(nodes, 5);
  ASSERT_GE(mul, 0);
  ASSERT_GE(add, 0);
  ASSERT_EQ(bbnode[add].afternodes, kNone);
  update_dag(0, nodes);
  int32_t carried = 0;
  for (int32_t a = bbnode[add].carried; a != kNone; a = dag_arcs[a].next) {
    EXPECT_EQ(dag_arcs[a].target, mul);
    EXPECT_EQ(dag_arcs[a].latency, fp_table_latency(fp_latency, 0, 17));
    ++carried;
  }
  EXPECT_EQ(carried, 1);
  EXPECT_GE(int32_t(bbnode[add].aftercycles), fp_table_latency(fp_latency, 0, 17));
  finish_loop(nodes);
}

}  // namespace
