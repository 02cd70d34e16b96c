// The reorganizer over blocks GNU as assembles, with schedules worked out by
// hand from the timing model, and the rescheduling of converted text: gp
// entry sequences, branches, cfc1 pairs, the no-gain rule, programs that
// still run under qemu, and a hazard check of the output by GNU as.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compact.h"
#include "conv_asm.h"
#include "conv_decode.h"
#include "conv_map.h"
#include "conv_post.h"
#include "conv_process.h"
#include "conv_reorg.h"
#include "conv_resched.h"
#include "objfile.h"
#include "platform/mipsinsn.h"
#include "testsupport/oracle.h"
#include "mips_run.h"
#include "tt.h"

namespace {

// GNU as's word of each line.  Lines that stand alone (no label) are
// assembled once per run, all missing ones of a call in one run of the tool.
std::vector<uint32_t> as1(const std::vector<std::string> &lines) {
  static std::map<std::string, uint32_t> known;
  std::vector<std::string> missing;
  for (const std::string &l : lines) {
    if (l.find(':') != std::string::npos || l.find("1f") != std::string::npos) return conv_assemble(lines);
    if (!known.count(l) && std::find(missing.begin(), missing.end(), l) == missing.end()) missing.push_back(l);
  }
  if (!missing.empty()) {
    std::vector<uint32_t> w = conv_assemble(missing);
    for (size_t k = 0; k < missing.size() && k < w.size(); ++k) known[missing[k]] = w[k];
  }
  std::vector<uint32_t> out;
  for (const std::string &l : lines) out.push_back(known[l]);
  return out;
}

int hazard_words_added(const std::vector<uint32_t> &words);

std::string hexword(uint32_t w) {
  char b[24];
  std::snprintf(b, sizeof b, ".word 0x%08x", w);
  return b;
}

struct Sched : ::testing::Test {
  int saved_keep = 0;
  void SetUp() override {
    fresh();
    reorganize_init();
    do_init_noalias();
  }
  void TearDown() override { reset_globals(); }
  // Schedules the block; the output words, and the map through *map.
  std::vector<uint32_t> run(const std::vector<uint32_t> &in, std::vector<int32_t> *map = nullptr,
                            int32_t base = 100) {
    std::vector<uint32_t> out(6 * in.size() + 8, 0xdeadbeef);
    std::vector<int32_t> m(in.size(), -1);
    int n = reorganize_bb(out.data(), in.data(), int(in.size()), 0x1000, m.data(), base);
    out.resize(size_t(n));
    if (map) *map = m;
    return out;
  }
};

TEST_F(Sched, LoadUseHazards) {
  // Nothing can fill: a nop.
  EXPECT_EQ(run(as1({"lw $4,0($5)", "addu $2,$4,$4"})), as1({"lw $4,0($5)", "nop", "addu $2,$4,$4"}));
  // An independent word fills the delay.
  EXPECT_EQ(run(as1({"lw $4,0($5)", "addu $2,$4,$4", "addiu $6,$6,1"})),
            as1({"lw $4,0($5)", "addiu $6,$6,1", "addu $2,$4,$4"}));
  // mult at least three slots after mfhi.
  EXPECT_EQ(run(as1({"mfhi $2", "addu $3,$4,$4", "mult $5,$6"})),
            as1({"mfhi $2", "addu $3,$4,$4", "nop", "mult $5,$6"}));
  // A load last in the block leaves its delay slot to the block.
  EXPECT_EQ(run(as1({"addu $3,$4,$4", "lw $4,0($5)"})), as1({"addu $3,$4,$4", "lw $4,0($5)", "nop"}));
}

TEST_F(Sched, BaseIncrementMovesAheadOfALoad) {
  keep1order = 0;
  // The increment feeds the longer chain and goes first; the load reads 4.
  EXPECT_EQ(run(as1({"lw $4,8($5)", "addiu $5,$5,4", "lw $6,0($5)", "addu $7,$6,$6"})),
            as1({"addiu $5,$5,4", "lw $4,4($5)", "lw $6,0($5)", "nop", "addu $7,$6,$6"}));
  // Through $sp the order stays.
  EXPECT_EQ(run(as1({"lw $4,8($29)", "addiu $29,$29,4", "lw $6,0($29)", "addu $7,$6,$6"})),
            as1({"lw $4,8($29)", "addiu $29,$29,4", "lw $6,0($29)", "nop", "addu $7,$6,$6"}));
}

TEST_F(Sched, MemoryDependences) {
  keep1order = 0;
  // A store through $sp and a load through $gp are independent: the load,
  // which feeds the add, goes first.
  EXPECT_EQ(run(as1({"sw $4,0($29)", "lw $5,0($28)", "addu $6,$5,$5"})),
            as1({"lw $5,0($28)", "sw $4,0($29)", "addu $6,$5,$5"}));
  // Through $4 and $5 they may overlap: the store stays first.
  EXPECT_EQ(run(as1({"sw $6,0($4)", "lw $7,0($5)", "addu $8,$7,$7"})),
            as1({"sw $6,0($4)", "lw $7,0($5)", "nop", "addu $8,$7,$7"}));
  // A base register given a new value between two accesses: they may alias.
  EXPECT_EQ(run(as1({"sw $6,0($4)", "addu $4,$9,$10", "lw $7,4($4)", "addu $8,$7,$7"})),
            as1({"sw $6,0($4)", "addu $4,$9,$10", "lw $7,4($4)", "nop", "addu $8,$7,$7"}));
}

TEST_F(Sched, BranchesAndDelaySlots) {
  // Ordinary: the branch is placed with one word left, which fills its slot.
  EXPECT_EQ(run(as1({"addu $2,$3,$4", "addu $5,$6,$7", "beq $8,$0,.+8"})),
            as1({"addu $2,$3,$4", "beq $8,$0,.+8", "addu $5,$6,$7"}));
  // Nothing to fill: a nop.
  EXPECT_EQ(run(as1({"addu $2,$3,$4", "beq $8,$0,.+8"})), as1({"addu $2,$3,$4", "beq $8,$0,.+8", "nop"}));
  // Likely: everything before, and no word after.
  std::vector<uint32_t> likely = conv_assemble({"addu $2,$3,$4", "addu $5,$6,$7", "beql $8,$0,.+8"}, 2);
  EXPECT_EQ(run(likely), likely);
  // A load never goes into the slot.
  EXPECT_EQ(run(as1({"addu $2,$3,$4", "lw $5,0($6)", "jr $31"})),
            as1({"addu $2,$3,$4", "lw $5,0($6)", "jr $31", "nop"}));
}

TEST_F(Sched, NopsDroppedWithoutMapEntries) {
  std::vector<int32_t> map;
  EXPECT_EQ(run(as1({"addu $2,$3,$4", "nop", "addu $5,$6,$7"}), &map),
            as1({"addu $2,$3,$4", "addu $5,$6,$7"}));
  EXPECT_EQ(map, (std::vector<int32_t>{100, -1, 101}));
  // A leading nop is copied first under keep1order.
  EXPECT_EQ(run(as1({"nop", "lw $4,0($5)", "addu $2,$4,$4", "addiu $6,$6,1"}), &map),
            as1({"nop", "lw $4,0($5)", "addiu $6,$6,1", "addu $2,$4,$4"}));
  EXPECT_EQ(map, (std::vector<int32_t>{100, 101, 103, 102}));
}

TEST_F(Sched, FloatingPoint) {
  keep1order = 0;
  // The second multiply waits four cycles: the adds go between.
  EXPECT_EQ(run(as1({"mul.s $f0,$f2,$f4", "mul.s $f6,$f8,$f10", "addu $2,$3,$4", "addu $5,$6,$7"})),
            as1({"mul.s $f0,$f2,$f4", "addu $2,$3,$4", "addu $5,$6,$7", "mul.s $f6,$f8,$f10"}));
  keep1order = 1;
  // A divide after another floating operation, or first in the block.
  EXPECT_EQ(run(as1({"add.s $f0,$f2,$f4", "div.s $f6,$f8,$f10"})),
            as1({"add.s $f0,$f2,$f4", "nop", "div.s $f6,$f8,$f10"}));
  EXPECT_EQ(run(as1({"div.s $f6,$f8,$f10"})), as1({"nop", "div.s $f6,$f8,$f10"}));
  // cfc1 is emitted twice, and its result waits.
  EXPECT_EQ(run(as1({"cfc1 $2,$31", "nop", "addu $3,$2,$2"})),
            as1({"cfc1 $2,$31", "cfc1 $2,$31", "nop", "addu $3,$2,$2"}));
}

TEST_F(Sched, NothingCrossesSyscallOrBreak) {
  keep1order = 0;
  EXPECT_EQ(run(as1({"sw $4,0($29)", "syscall", "lw $5,0($28)", "addu $6,$5,$5"})),
            as1({"sw $4,0($29)", "syscall", "lw $5,0($28)", "nop", "addu $6,$5,$5"}));
  EXPECT_EQ(run(as1({"addu $7,$8,$9", "break 3", "lw $5,0($28)", "addu $6,$5,$5"})),
            as1({"addu $7,$8,$9", "break 3", "lw $5,0($28)", "nop", "addu $6,$5,$5"}));
}

TEST_F(Sched, UnknownWordsAndInternalFailures) {
  keep1order = 0;
  // Opcode 28 is no MIPS I/II instruction: reported, and nothing crosses it.
  std::vector<uint32_t> in = as1({"sw $4,0($29)", "lw $5,0($28)", "addu $6,$5,$5"});
  in.insert(in.begin() + 1, 0x70000000u);
  ::testing::internal::CaptureStderr();
  std::vector<uint32_t> out = run(in);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("reorganize: internal: unexpected opcode "), std::string::npos) << err;
  EXPECT_EQ(out, (std::vector<uint32_t>{in[0], in[1], in[2], 0, in[3]}));
  // Two branches in one block end the program with status 255.
  std::vector<uint32_t> two = as1({"jr $31", "jr $25"});
  EXPECT_EXIT(run(two), ::testing::ExitedWithCode(255), "");
}

TEST_F(Sched, DumpLines) {
  reorganize_dump = 1;
  ::testing::internal::CaptureStdout();
  run(as1({"lw $4,0($5)", "addu $2,$4,$4"}));
  std::string out = ::testing::internal::GetCapturedStdout();
  // Node 1 is the load (node 0 the block's last word): delay 2, hazard 2.
  EXPECT_NE(out.find("Node   1: inst 8ca40000\n\tbefore 0, aftercycles 2, maxhazard 2\n\tafternodes: 0/2/2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Initial nodes: 1\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Picking node 1\n"), std::string::npos) << out;
}

TEST(Reorganizer, TimingTables) {
  EXPECT_EQ(r2010_latency[2][0], 4);
  EXPECT_EQ(r2010_latency[2][1], 5);
  EXPECT_EQ(r2010_latency[3][1], 19);
  EXPECT_EQ(r2010_latency[32][4], 3);
  EXPECT_EQ(r2010_latency[33][0], 1);
  EXPECT_EQ(r2010_latency[36][1], 2);
  EXPECT_EQ(r2010_latency[63][1], 1);
  EXPECT_EQ(r2010_latency[4][0], 0);
  EXPECT_EQ(_refsize[39 - 32], 8);
  EXPECT_EQ(_refsize[44 - 32], 4);
  EXPECT_EQ(_refsize[49 - 32], 4);
  EXPECT_EQ(_refsize[53 - 32], 8);
}

// ---- rescheduling of converted text ----

struct Resched : ::testing::Test {
  obj_file o{};
  scnhdr hdr{};
  conv_section s{};
  std::vector<unsigned char> bytes;
  std::vector<uint32_t> in;

  void SetUp() override {
    fresh();
    reset_conversion();
    reset_process();
    reorganize_init();
    do_init_noalias();
    o = obj_file{};
    s = conv_section{};
    hdr = scnhdr{};
    cur_obj = &o;
    o.name = const_cast<char *>("t.o");
    gp_value = 0x10008000;
    total_extra = 16;
    stubs_pobjfile = &other;  // an earlier object's text holds the stub room
  }
  obj_file other{};
  void TearDown() override {
    if (s.raw != bytes.data()) std::free(s.raw);
    s.raw = bytes.data();
    release_conv_section(&s);
    std::free(o.proc_table);
    o.proc_table = nullptr;
    reset_post();
    reset_compact();
    reset_conversion();
    reset_process();
    cur_obj = nullptr;
    reset_globals();
  }
  void load_words(const std::vector<uint32_t> &w) {
    in = w;
    bytes.assign(4 * in.size(), 0);
    for (size_t i = 0; i < in.size(); ++i) plat::pb32(&bytes[4 * i], in[i]);
    hdr.s_size = int32_t(bytes.size());
    hdr.s_paddr = 0x400000;
    s.p_scnhdr = &hdr;
    s.raw = bytes.data();
    s.type = R_SN_TEXT;
    setup_conv_section(&s);
    start_proc_table(&o);
  }
  void load(const std::vector<std::string> &lines) { load_words(as1(lines)); }
  std::vector<uint32_t> convert(const std::vector<int> &entries = {}) {
    for (int e : entries) {
      set_chg_proc_start(&s.change[e], 1);
      set_chg_addr_taken(&s.change[e], 1);
    }
    process_instructions(&s);
    out_words = 0;
    ::testing::internal::CaptureStdout();
    post_process_instructions(&s);
    stdout_text = ::testing::internal::GetCapturedStdout();
    int n = s.newmap ? resched_words() : (hdr.s_size + s.extra) / 4;
    std::vector<uint32_t> v;
    for (int k = 0; k < n; ++k) v.push_back(plat::ub32(s.raw + 4 * k));
    return v;
  }
  // Words of the rescheduled text: its last newmap entry + 1.
  int resched_words() const {
    int n = (hdr.s_size + s.extra) / 4, last = -1;
    auto *m = reinterpret_cast<const int32_t *>(s.newmap);
    for (int k = 0; k < n; ++k) last = std::max(last, m[k]);
    return last + 1;
  }
  int out_words = 0;
  std::string stdout_text;
};

TEST_F(Resched, NoGainLeavesTheTextAlone) {
  reorginfo = vflag = 1;
  load({"addu $2,$4,$5", "jr $31", "addu $3,$2,$2"});
  std::vector<uint32_t> t = convert();
  EXPECT_EQ(t, in);
  EXPECT_EQ(s.newmap, nullptr);
  EXPECT_NE(stdout_text.find("no gain from reorg, leaving text alone\n"), std::string::npos) << stdout_text;
  EXPECT_EQ(totalout, 3u);
}

// The first procedure loses two nops; the second one's gp set-up moves 8
// bytes earlier and its displacement, whose low half was 0x7ffc, grows by 8
// with the high half corrected.
TEST_F(Resched, GpSequenceReSplitAndBranchesKept) {
  // Entry of the second procedure: converted word 8 at 0 + 16 + 32; the
  // original displacement gp - 48 - 0x400000 is 0x10007ffc.
  gp_value = 0x10007ffc + 48 + 0x400000;
  const std::vector<std::string> src = {
      "addu $2,$4,$5", "nop", "nop", "beq $2,$0,1f", "nop", "addu $3,$6,$7", "1: jr $31", "nop",
      "lw $9,0($28)", "jr $31", "nop"};
  {
    reorg_flag = 0;
    load(src);
    std::vector<uint32_t> t = convert({8});
    ASSERT_EQ(t.size(), 14u);
    EXPECT_EQ(t[8], as1({"lui $28,0x1000"})[0]);
    EXPECT_EQ(t[9], as1({"addiu $28,$28,0x7ffc"})[0]);
    TearDown();
    SetUp();
    gp_value = 0x10007ffc + 48 + 0x400000;
  }
  load(src);
  std::vector<uint32_t> t = convert({8});
  ASSERT_NE(s.newmap, nullptr);
  // 0x10008004: low half -32764, high half 0x1001.
  std::vector<uint32_t> want = as1({"addu $2,$4,$5", "beq $2,$0,1f", "nop", "addu $3,$6,$7", "1: jr $31", "nop",
                                    "lui $28,0x1001", "addiu $28,$28,-32764", "addu $28,$28,$25",
                                    "lw $9,0($28)", "jr $31", "nop"});
  EXPECT_EQ(t, want);
  auto *nm = reinterpret_cast<const int32_t *>(s.newmap);
  EXPECT_EQ(nm[1], -1);
  EXPECT_EQ(nm[2], -1);
  EXPECT_EQ(nm[3], 1);
  EXPECT_EQ(nm[8], 6);
  // The map follows the words.
  adjustmap(s.map, 16, hdr.s_size, nm);
  EXPECT_EQ(s.map[3], 16u + 4);
  EXPECT_EQ(s.map[6], 16u + 16);
  EXPECT_EQ(s.map[8], 16u + 24);
}

// Branches to nop words (gcc -O0 writes them for empty blocks and labels at
// a procedure's end; a loop may start with two): the target nop stays and
// the branch lands on it, whichever way it points.
TEST_F(Resched, BranchesToNopsKeepTheirTargets) {
  struct Case {
    std::vector<std::string> src;
    int branch, target;  // input word indices
  };
  const std::vector<Case> cases = {
      {{"addiu $2,$0,3", "1: nop", "nop", "bne $4,$0,1b", "addiu $4,$4,-1", "jr $31", "nop"}, 3, 1},
      {{"addiu $2,$0,3", "1: nop", "bne $4,$0,1b", "addiu $4,$4,-1", "jr $31", "nop"}, 2, 1},
      {{"addu $2,$4,$5", "beq $2,$0,1f", "nop", "addu $3,$6,$7", "nop", "nop", "addu $3,$3,$3", "1: nop",
        "jr $31", "nop"}, 1, 7},
      {{"addu $2,$4,$5", "bne $2,$0,1f", "lw $3,0($4)", "addu $5,$6,$7", "1: nop", "addu $5,$3,$3", "jr $31",
        "nop"}, 1, 4}};
  for (Case c : cases) {
    SCOPED_TRACE(c.src[size_t(c.branch)]);
    // Two nops in front that go, so that the text shrinks and is taken.
    c.src.insert(c.src.begin(), {"addu $8,$9,$10", "nop", "nop"});
    c.branch += 3;
    c.target += 3;
    load(c.src);
    std::vector<uint32_t> t = convert();
    ASSERT_NE(s.newmap, nullptr);
    auto *nm = reinterpret_cast<const int32_t *>(s.newmap);
    int b = nm[c.branch], p = nm[c.target];
    ASSERT_GE(b, 0);
    ASSERT_GE(p, 0);
    EXPECT_EQ(t[size_t(b)], (in[size_t(c.branch)] & 0xffff0000u) | (uint32_t(p - b - 1) & 0xffff));
    EXPECT_EQ(t[size_t(p)], 0u);
    EXPECT_EQ(hazard_words_added(t), 0);
    TearDown();
    SetUp();
  }
}

// ---- branches the growth puts out of reach ----

// A procedure whose branch at word 1 (its delay slot at 2) reaches word
// T = 3 + N over N fillers; each filler is given one word after it, as a
// conversion's rewrite would, so that 8 N bytes stand between them: out of
// the branch's reach, while the input (4 N bytes) is within it.  Its last
// words: jr $31 and its slot.
struct FarBranch : Resched {
  static constexpr int N = 17000, T = 3 + N;
  std::vector<uint32_t> words(uint32_t first, uint32_t branch, const char *filler,
                              const char *last = "addu $2,$9,$0") {
    std::vector<uint32_t> w;
    w.push_back(first);
    w.push_back((branch & 0xffff0000u) | uint32_t(T - 2));
    w.push_back(as1({"addiu $4,$4,-1"})[0]);
    const uint32_t f = as1({filler})[0];
    for (int k = 0; k < N; ++k) w.push_back(f);
    for (uint32_t x : as1({"jr $31", last})) w.push_back(x);
    return w;
  }
  // Converts with the fillers grown; the words of the text.
  std::vector<uint32_t> grow_and_convert(const std::vector<uint32_t> &w, const char *grown = "addu $10,$10,$8") {
    load_words(w);
    process_instructions(&s);
    const uint32_t extra = as1({grown})[0];
    for (int k = 3; k < T; ++k) insert_after(&s.change[k], extra);
    post_process_instructions(&s);
    int n = s.newmap ? resched_words() : (hdr.s_size + s.extra) / 4;
    std::vector<uint32_t> v;
    for (int k = 0; k < n; ++k) v.push_back(plat::ub32(s.raw + 4 * k));
    return v;
  }
  // The output address of converted word k (the text starts 16 bytes into
  // the output's text, after an earlier object's stub room).
  static uint32_t out_addr(int k) { return 0x400000u + 16u + 4u * uint32_t(k); }
  // lui/addiu halves of a 32-bit constant.
  static uint32_t hi(uint32_t d) { return (d - uint32_t(int32_t(int16_t(d & 0xffff)))) >> 16; }
  static uint32_t lo(uint32_t d) { return d & 0xffff; }
  static uint32_t imm(uint32_t w, uint32_t v) { return (w & 0xffff0000u) | (v & 0xffff); }
};

// Worked out by hand from the forms: the hop over the jump, the jump, the
// branch back to it with its slot; j's field, gp's and the bal's
// displacements from the host's arithmetic over the places.  In a shared
// object, what the procedure leaves alone its callers may keep there, and v0
// is its result: at (never kept across a call) and t0, which it changes and
// does not read after the target, are free.
TEST_F(FarBranch, FormsByOutputAndProcedure) {
  reorg_flag = 0;
  const uint32_t beq = as1({"beq $4,$0,.+8"})[0], b = as1({"b .+8"})[0];
  const uint32_t nop = 0, slot = as1({"addiu $4,$4,-1"})[0], first = as1({"addiu $8,$0,1"})[0];
  const uint32_t gp_read = as1({"lw $11,0($28)"})[0];
  auto j = [](int target) { return _j | ((out_addr(target) >> 2) & 0x03ffffff); };
  auto n = [](uint32_t v) { return std::to_string(v); };
  auto sn = [](uint32_t v) { return std::to_string(int16_t(v)); };
  struct Case {
    const char *what;
    int program;
    uint32_t first, branch;
    int added;  // words before the target that the rewriting adds
    int from;   // the first word compared
    std::function<std::vector<uint32_t>(int target)> want;
  };
  const std::vector<Case> cases = {
      {"a program: a conditional branch goes to a j over which the way on hops", 1, first, beq, 4, 0,
       [&](int t) { return std::vector<uint32_t>{first, b | 3, nop, j(t), nop, imm(beq, uint32_t(-3)), slot}; }},
      {"a program: an unconditional branch becomes a j where it stands", 1, first, b, 0, 0,
       [&](int t) { return std::vector<uint32_t>{first, j(t), slot}; }},
      {"no gp set up: the target less a bal's place, ra kept in t0", 0, first, beq, 10, 1,
       [&](int t) {
         const uint32_t d = 4u * uint32_t(t - 7);  // from the word the bal leaves in ra
         return as1({"b .+40", "nop", "lui $1," + n(hi(d)), "addu $8,$31,$0", "bal .+8", "addiu $1,$1," + sn(lo(d)),
                     "addu $1,$1,$31", "addu $31,$8,$0", "jr $1", "nop", "beq $4,$0,.-32", "addiu $4,$4,-1"});
       }},
      {"no gp set up: an unconditional branch, ra kept in t0, its slot after the jr", 0, first, b, 6, 1,
       [&](int t) {
         const uint32_t d = 4u * uint32_t(t - 5);
         return as1({"lui $1," + n(hi(d)), "addu $8,$31,$0", "bal .+8", "addiu $1,$1," + sn(lo(d)), "addu $1,$1,$31",
                     "addu $31,$8,$0", "jr $1", "addiu $4,$4,-1"});
       }},
      // (Its six-word gp set-up comes first.)
      {"gp set up (the procedure reads gp): the target less gp added to gp, in at", 0, gp_read, beq, 6 + 7, 6,
       [&](int t) {
         const uint32_t d = out_addr(t) - uint32_t(gp_value);
         return as1({"lw $11,0($28)", "b .+28", "nop", "lui $1," + n(hi(d)), "addiu $1,$1," + sn(lo(d)),
                     "addu $1,$1,$28", "jr $1", "nop", "beq $4,$0,.-20", "addiu $4,$4,-1"});
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    linking_main = c.program;
    std::vector<uint32_t> t = grow_and_convert(words(c.first, c.branch, "addu $9,$9,$8"));
    const int target = T + c.added + N;  // one word added per filler
    ASSERT_EQ(t[size_t(target)], as1({"jr $31"})[0]);
    const std::vector<uint32_t> want = c.want(target);
    EXPECT_EQ(std::vector<uint32_t>(t.begin() + c.from, t.begin() + c.from + long(want.size())), want);
    TearDown();
    SetUp();
    reorg_flag = 0;
  }
}

// Rescheduled, the words move (the nops the fillers were grown by go) and
// the constants follow: the jump still lands on jr $31.
TEST_F(FarBranch, ConstantsFollowTheRescheduledText) {
  linking_main = 0;
  std::vector<uint32_t> t = grow_and_convert(
      words(as1({"addiu $8,$0,1"})[0], as1({"bne $4,$0,.+8"})[0], "addu $9,$9,$8"), "nop");
  ASSERT_NE(s.newmap, nullptr);
  ASSERT_LT(t.size(), size_t(T + 20));
  // The bal of the jump: ra holds the place after its slot.
  const uint32_t bal = as1({"bal .+8"})[0];
  auto at = std::find(t.begin(), t.begin() + 16, bal);
  ASSERT_NE(at, t.begin() + 16);
  const int k = int(at - t.begin());
  ASSERT_EQ(mips::op(t[size_t(k - 2)]), 15u);  // lui
  const uint32_t d = (mips::imm16(t[size_t(k - 2)]) << 16) + uint32_t(mips::simm16(t[size_t(k + 1)]));
  const uint32_t dest = 4u * uint32_t(k + 2) + d;
  ASSERT_LT(dest / 4, t.size());
  EXPECT_EQ(t[dest / 4], as1({"jr $31"})[0]);
  // The branch lands on the lui, the hop on the branch.
  const uint32_t hop = t[size_t(k - 4)];
  EXPECT_EQ(hop, as1({"b .+40"})[0]);
  EXPECT_EQ(t[size_t(k + 6)], as1({"bne $4,$0,.-32"})[0]);
}

// Blocks the scheduler makes longer (with -noremove a floating divide after
// another floating operation gets a nop) between a branch and its target,
// which it reached by a word: the rescheduled text would carry the target
// out of reach, so the text stays as converted.
TEST_F(FarBranch, ReschedulingThatWouldPutABranchOutOfReachIsNotTaken) {
  remove_flag = 0;
  const int span = 32767;  // the branch's offset, the furthest it reaches
  std::vector<uint32_t> w = as1({"b .+8", "nop"});
  w[0] = (w[0] & 0xffff0000u) | uint32_t(span);
  const std::vector<uint32_t> fp = as1({"bne $5,$0,.+8", "nop", "add.s $f0,$f2,$f4", "div.s $f6,$f8,$f10",
                                        "bne $5,$0,.+8", "nop"});
  w.insert(w.end(), fp.begin(), fp.end());
  const uint32_t filler = as1({"addu $9,$9,$8"})[0];
  while (int(w.size()) < span + 1) w.push_back(filler);
  for (uint32_t x : as1({"jr $31", "nop", "nop", "nop", "nop", "nop"})) w.push_back(x);
  load_words(w);
  process_instructions(&s);
  post_process_instructions(&s);
  EXPECT_EQ(s.newmap, nullptr);
  EXPECT_EQ(plat::ub32(s.raw), w[0]);
  EXPECT_EQ(plat::ub32(s.raw + 4 * (span + 1)), as1({"jr $31"})[0]);
}

// No form: the procedure changes only a0, which the slot names (as the
// branch names at), keeps gp unset, and its callers may keep every other
// register.  The link ends, naming object and procedure.
TEST_F(FarBranch, NoRegisterFreeIsRefused) {
  linking_main = 0;
  const std::vector<uint32_t> w =
      words(as1({"addiu $4,$0,1"})[0], as1({"beq $1,$0,.+8"})[0], "addu $4,$4,$4", "nop");
  std::string err;
  ::testing::internal::CaptureStderr();
  int st = exit_status([&] { grow_and_convert(w); });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, 1);
  EXPECT_NE(err.find("a branch out of reach in object t.o, procedure at 0x0, cannot be rewritten: no register is "
                     "free for the jump to its target"),
            std::string::npos)
      << err;
}

// The first text holds the call-stub room: copied as it stands, no map.
TEST_F(Resched, StubRoomStaysInFront) {
  stubs_pobjfile = nullptr;
  num_undefined_text = 1;
  load({"addu $2,$4,$5", "nop", "nop", "jr $31", "nop"});
  std::vector<uint32_t> t = convert();
  ASSERT_NE(s.newmap, nullptr);
  std::vector<uint32_t> want(4, 0xffffffffu);
  for (uint32_t w : as1({"addu $2,$4,$5", "jr $31", "nop"})) want.push_back(w);
  EXPECT_EQ(t, want);
  auto *nm = reinterpret_cast<const int32_t *>(s.newmap);
  EXPECT_EQ(nm[0], -1);
  EXPECT_EQ(nm[4], 4);
  EXPECT_EQ(nm[7], 5);
}

TEST_F(Resched, CfcPairsScheduledOnceEmittedTwice) {
  load({"cfc1 $2,$31", "cfc1 $2,$31", "addu $4,$5,$6", "nop", "cfc1 $3,$31", "cfc1 $3,$31", "addu $7,$2,$3",
        "nop", "nop", "jr $31", "nop"});
  std::vector<uint32_t> t = convert();
  ASSERT_NE(s.newmap, nullptr);
  EXPECT_EQ(std::count(t.begin(), t.end(), as1({"cfc1 $2,$31"})[0]), 2);
  EXPECT_EQ(std::count(t.begin(), t.end(), as1({"cfc1 $3,$31"})[0]), 2);
  EXPECT_LT(t.size(), in.size());

  uint32_t block[4] = {in[0], in[1], in[2], in[0]};
  EXPECT_EQ(arch_analomy(block, 4), 1);
  EXPECT_EQ(block[1], 0u);
  undoarch_analomy(block, 4);
  EXPECT_EQ(block[1], in[0]);
}

TEST_F(Resched, NoroAndTheFileFlagKeepTheText) {
  list_add(&noreorg_obj, const_cast<char *>("t.o"), "noreorg", 1);
  load({"addu $2,$4,$5", "nop", "nop", "jr $31", "nop"});
  reorginfo = 1;
  std::vector<uint32_t> t = convert();
  EXPECT_EQ(t, in);
  EXPECT_NE(stdout_text.find("processing binary with no_reorder flag on\n"), std::string::npos);
  EXPECT_EQ(force_noreorg(&o), 1);
  o.name = const_cast<char *>("u.o");
  EXPECT_EQ(force_noreorg(&o), 0);
}

TEST(Rescheduling, BranchesAndJumpsClassified) {
  const std::vector<std::string> yes = {"j L0", "jal L0", "jr $31", "jalr $25", "syscall", "break",
                                        "beq $2,$3,.+8", "bgezal $4,.+8", "bc1t .+8"};
  const std::vector<std::string> no = {"addu $2,$3,$4", "lw $4,0($5)", "mfhi $2"};
  std::vector<std::string> all = yes;
  all.insert(all.end(), no.begin(), no.end());
  std::vector<uint32_t> w = as1(all);
  for (size_t k = 0; k < all.size(); ++k) EXPECT_EQ(is_br_or_jp(w[k]), k < yes.size()) << all[k];
}

// ---- converted programs: they run, and GNU as finds no hazard left ----

// Disassembles the words and assembles them again with GNU as reordering
// (branches and their delay slots kept as they stand): the words it adds
// are the hazards left in the text.
int hazard_words_added(const std::vector<uint32_t> &words) {
  static int serial = 0;
  std::string base = ::testing::TempDir() + "reorg_hz_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  bool ok = false;
  {
    std::ofstream f(base + "w.s");
    f << "\t.set noreorder\n\t.text\n" << oracle::words_body(words);
  }
  int st = 0;
  oracle::run("mips-linux-gnu-as -march=mips1 -mabi=32 -o " + base + "w.o " + base + "w.s", &st);
  EXPECT_EQ(st, 0);
  auto lines = oracle::parse_objdump(
      oracle::run("mips-linux-gnu-objdump -d -z -M gpr-names=numeric " + base + "w.o", &st));
  EXPECT_GE(lines.size(), words.size());
  if (lines.size() > words.size()) lines.resize(words.size());  // the section's padding
  std::string src = "\t.set noat\n\t.text\n\t.set reorder\n";
  for (size_t k = 0; k < lines.size(); ++k) {
    uint32_t w = lines[k].word;
    if (is_br_or_jp(w) && !(mips::op(w) == 0 && (mips::funct(w) == 12 || mips::funct(w) == 13))) {
      src += "\t.set noreorder\n\t" + hexword(w) + "\n";
      if (k + 1 < lines.size()) src += "\t" + hexword(lines[++k].word) + "\n";
      src += "\t.set reorder\n";
    } else {
      std::string text = lines[k].text;
      src += "\t" + (w == 0 ? std::string("nop") : text) + "\n";
    }
  }
  {
    std::ofstream f(base + "r.s");
    f << src;
  }
  std::string err = oracle::run("mips-linux-gnu-as -march=mips1 -mabi=32 -o " + base + "r.o " + base + "r.s 2>&1", &st);
  EXPECT_EQ(st, 0) << err << src;
  auto again = oracle::parse_objdump(oracle::run("mips-linux-gnu-objdump -d -z " + base + "r.o", &st));
  ok = true;
  (void)ok;
  // The section is padded to 16 bytes with zero words.
  size_t n = again.size();
  while (n > words.size() && again[n - 1].word == 0) --n;
  return int(n) - int(words.size());
}

// The check itself sees the hazards it is there to find.
TEST(HazardCheck, FindsLoadAndHiLoHazards) {
  EXPECT_EQ(hazard_words_added(as1({"lw $4,0($5)", "addu $2,$4,$4"})), 1);
  EXPECT_EQ(hazard_words_added(as1({"mflo $2", "mult $5,$6"})), 2);
  EXPECT_EQ(hazard_words_added(as1({"lw $4,0($5)", "nop", "addu $2,$4,$4"})), 0);
}

// A word that reads a register at two times needs it by the earlier one:
// lwl whose base is the register it merges into (gcc -O1's unaligned word,
// the address reloaded for lwr) stays a slot clear of the base's load, in
// either byte order's pairing of lwl and lwr.
TEST_F(Sched, PartialLoadThroughItsOwnTarget) {
  keep1order = 0;
  for (int order : {int(plat::kBig), int(plat::kLittle)}) {
    conv_order = order;
    const std::vector<std::vector<std::string>> blocks = {
        {"lw $3,64($29)", "nop", "lwl $3,3($3)", "lw $4,64($29)", "nop", "lwr $3,0($4)", "nop", "xor $2,$2,$3"},
        {"lw $3,64($29)", "nop", "lwr $3,0($3)", "lw $4,64($29)", "nop", "lwl $3,3($4)", "nop", "xor $2,$2,$3"},
        {"lw $5,0($6)", "nop", "lwl $5,0($5)", "lwr $5,3($5)", "addiu $7,$7,1"}};
    for (const auto &b : blocks) {
      std::vector<uint32_t> out = run(as1(b));
      EXPECT_EQ(hazard_words_added(out), 0) << b[2] << " order " << order;
      // Not right after the base's load.
      auto at = std::find(out.begin(), out.end(), as1({b[2]})[0]);
      ASSERT_NE(at, out.end());
      ASSERT_GE(at - out.begin(), 1);
      EXPECT_NE(at[-1], as1({b[0]})[0]);
    }
  }
  conv_order = 0;
}

TEST_F(Resched, ConvertedProgramsRunInEveryMode) {
  const std::vector<std::string> src = {
      "addiu $29,$29,-32", "sw $31,28($29)", "addiu $4,$0,5", "bal fact", "sw $4,16($29)",
      "addu $16,$2,$0", "addiu $4,$0,7", "bal big", "sw $4,16($29)", "addu $4,$16,$2",
      "addiu $2,$0,4001", "syscall", "nop",
      "big: lui $8,1", "ori $8,$8,0x20", "subu $29,$29,$8", "sw $31,16($29)", "lui $10,1",
      "ori $10,$10,0x20", "addu $9,$29,$10", "lw $2,16($9)", "lw $31,16($29)", "lui $8,1", "ori $8,$8,0x20",
      "jr $31", "addu $29,$29,$8",
      "fact: addiu $29,$29,-32", "sw $31,28($29)", "sw $16,24($29)", "addu $16,$4,$0",
      "slti $8,$4,2", "bne $8,$0,1f", "addiu $2,$0,1", "bal fact", "addiu $4,$4,-1", "mult $16,$2",
      "mflo $2", "nop", "nop", "1: lw $16,24($29)", "lw $31,28($29)", "nop", "jr $31", "addiu $29,$29,32"};
  struct Mode {
    const char *name;
    int reorg, remove;
  };
  const Mode modes[] = {{"reorg", 1, 1}, {"remove", 2, 1}, {"noremove", 1, 0}, {"noreorg", 0, 1}};
  size_t scheduled = 0, plain = 0;
  for (const Mode &m : modes) {
    SCOPED_TRACE(m.name);
    reorg_flag = m.reorg;
    remove_flag = m.remove;
    load(src);
    const int big = 13, fact = 26;
    set_chg_proc_start(&s.change[big], 1);
    std::vector<uint32_t> t = convert({fact});
    if (m.reorg == 1 && m.remove == 1) scheduled = t.size();
    if (m.reorg == 0) plain = t.size();
    EXPECT_EQ(m.reorg != 0, s.newmap != nullptr);
    std::string text;
    for (uint32_t w : t) text += "\t" + hexword(w) + "\n";
    EXPECT_EQ(run_program(m.name, text), 127);
    if (m.reorg) {
      EXPECT_EQ(hazard_words_added(t), 0);
    }
    TearDown();
    SetUp();
  }
  EXPECT_LT(scheduled, plain);
}

}  // namespace

// The map's entry after the last input word is the new text's last word,
// which ends the code of the section's last procedure.  Three input words
// at 16, 20, 24 became six words (the last one's four: 24..36); the
// rescheduler kept the first five in order and dropped the sixth, a nop.
// Worked by hand: the words kept lie at 16..32, the last at 32; the input
// words keep the places of their first words.
TEST(AdjustMap, EndEntryIsTheLastWordKept) {
  const int32_t newmap[6] = {0, 1, 2, 3, 4, -1};
  uint32_t map[4] = {16, 20, 24, 36};
  adjustmap(map, 16, 12, newmap, 6);
  EXPECT_EQ(map[0], 16u);
  EXPECT_EQ(map[1], 20u);
  EXPECT_EQ(map[2], 24u);
  EXPECT_EQ(map[3], 32u);
  // The last word moved up in its block (kept, but no longer last): the
  // entry is still the place of the word now last.
  const int32_t moved[6] = {0, 1, 2, 4, 5, 3};
  uint32_t map2[4] = {16, 20, 24, 36};
  adjustmap(map2, 16, 12, moved, 6);
  EXPECT_EQ(map2[2], 24u);
  EXPECT_EQ(map2[3], 36u);
}
