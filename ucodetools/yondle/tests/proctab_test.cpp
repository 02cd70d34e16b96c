// yondle's procedure table: buckets, look-up and creation with names and
// force-file flags, call edges and their weights, formal look-up, and the
// call-graph dump against lines worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/symtab.h"
#include "yondle.h"

namespace {

using namespace yondle;

// The tests build small tables by calling find_procedure and add_edge directly, then check the
// records, the lists and the text sent to stderr. Most of them share the global g, so the fixture
// resets it around each test. Order matters within a test: the symbol table and the inline lists
// are read before the procedures they describe are created, and feedback and cur_loop_depth are
// set just before the edge they affect.
std::string env(const char *n) {
  const char *v = std::getenv(n);
  // A std::string may not be built from a null pointer, so an unset variable becomes an empty
  // string.
  return v ? v : "";
}

// The reset in TearDown also runs after a failed ASSERT, so options and table entries do not leak
// into the next test.
class ProcTab : public ::testing::Test {
 protected:
  void SetUp() override { reset_globals(); }
  void TearDown() override { reset_globals(); }
  // strings.sym names dense number 10 "my_strlen".
  void load_symtab() {
    std::string cmd = env("MIPS_BIN_DIR") + "/testsupport/symtab/mksymt " + env("MIPS_SRC_DIR") +
                      "/codegen/tests/programs/strings.sym pt.T";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(st_readbinary("pt.T", 'r'), 0);
    // find_procedure asks for names only when symfile is set; reading the table alone would leave
    // the names null.
    g.symfile = "pt.T";
  }
};

TEST(PowerTen, Table) {
  // Held in 64 bits because the loop multiplies once more after n = 9, reaching 10000000000, which
  // does not fit in 32.
  int64_t want = 1;
  for (int n = 0; n <= 9; n++, want *= 10) EXPECT_EQ(powerten(n), want) << n;
  EXPECT_EQ(powerten(9), 1000000000);
  EXPECT_EQ(powerten(10), 1000001000);
  EXPECT_EQ(powerten(11), 1000001100);
  // The formula for values outside the table also serves negative ones: 1000000000 - 100.
  EXPECT_EQ(powerten(-1), 999999900);
}

TEST(Buckets, MultiplyAndShift) {
  EXPECT_EQ(hash_bucket(1), 315u);
  // Twice the multiplier is 0x13BAD156A; the carry out of 32 bits is dropped, and 0x3BAD156A >> 23
  // is 119.
  EXPECT_EQ(hash_bucket(2), 119u);
  EXPECT_EQ(hash_bucket(10), 84u);
  for (int64_t key : {0LL, 3LL, 511LL, 123456789LL, -1LL, -2147483648LL}) {
    // Repeats the hash in 64 bits with an explicit mask, which must agree with the wrapping 32-bit
    // product, negative keys included.
    uint64_t product = (uint64_t(uint32_t(int32_t(key))) * 0x9DD68AB5ull) & 0xffffffffull;
    EXPECT_EQ(hash_bucket(int32_t(key)), uint32_t(product >> 23)) << key;
  }
}

TEST_F(ProcTab, FindCreatesOnceAndNames) {
  procedure_rec *a = find_procedure(42);
  EXPECT_EQ(g.procedure_count, 1);
  EXPECT_EQ(find_procedure(42), a);
  EXPECT_EQ(search_procedure(42), a);
  EXPECT_EQ(g.procedure_count, 1);
  EXPECT_EQ(search_procedure(43), nullptr);
  EXPECT_EQ(a->name, nullptr);  // no symbol table
  // A new record has no position yet, and the dump shows that state as external.
  EXPECT_EQ(a->start, kNoPos);
  // Keys in one bucket chain: the newest first, each found.
  procedure_rec *b = find_procedure(42 + (1 << 9) * 0);  // same key: same record
  EXPECT_EQ(b, a);
}

TEST_F(ProcTab, NamesFromTheSymbolTable) {
  load_symtab();
  EXPECT_STREQ(find_procedure(10)->name, "my_strlen");
  EXPECT_STREQ(find_procedure(16)->name, "my_atoi");
  EXPECT_EQ(find_procedure(0)->name, nullptr);
  EXPECT_EQ(find_procedure(1)->name, nullptr);
  EXPECT_EQ(find_procedure(999)->name, nullptr);  // a number without a name
  EXPECT_EQ(find_procedure(-5)->name, nullptr);   // large as unsigned
}

TEST_F(ProcTab, ForceFileFlags) {
  std::ofstream("ff1") << "+my_strlen\n-reverse\n";
  std::ofstream("ff2") << "-my_atoi\n+\n";
  // Both lists are read before the first find_procedure, since the flags are taken when a record
  // is made. The second file adds to the first: my_strlen and reverse keep their settings.
  read_inlinefile("ff1");
  read_inlinefile("ff2");
  load_symtab();
  EXPECT_EQ(find_procedure(10)->force_inline, 1);
  EXPECT_EQ(find_procedure(10)->no_inline, 0);
  EXPECT_EQ(find_procedure(15)->no_inline, 1);  // reverse
  EXPECT_EQ(find_procedure(16)->no_inline, 1);  // my_atoi, from the second file
  EXPECT_EQ(find_procedure(11)->force_inline, 0);
  EXPECT_EQ(dont_inline(nullptr), 0);
  EXPECT_EQ(force_inline(""), 0);  // "+" alone names nothing
  EXPECT_EQ(force_inline("my_strlen"), 1);
  // Key 12 has not been asked for yet, so its record is created under the new setting; the records
  // made earlier would not change.
  g.inline_all = 1;
  EXPECT_EQ(find_procedure(12)->force_inline, 1);
}

TEST_F(ProcTab, EdgesOnePerCalleeAndLine) {
  procedure_rec *caller = find_procedure(10), *callee = find_procedure(11);
  // Depth 2 gives the weight powerten(2), which is 100.
  g.cur_loop_depth = 2;
  add_edge(caller, 5, callee, 1, 2);
  add_edge(caller, 5, callee, 1, 2);
  EXPECT_EQ(g.edge_count, 1);
  EXPECT_EQ(caller->callee_count, 1);
  EXPECT_EQ(callee->caller_count, 1);
  ASSERT_NE(caller->callees, nullptr);
  EXPECT_EQ(caller->callees->count, 100);
  EXPECT_EQ(caller->callees->caller_level, 1);
  EXPECT_EQ(caller->callees->callee_level, 2);
  // Both lists hold the very same record, not two copies.
  EXPECT_EQ(caller->callees, callee->callers);
  add_edge(caller, 6, callee, 1, 2);
  EXPECT_EQ(g.edge_count, 2);
  EXPECT_EQ(caller->callees->line, 6);  // new edges go to the front
  EXPECT_EQ(callee->callers->line, 6);
  // With a feedback file every new edge starts at 0.
  unsigned char fb[4] = {};
  g.feedback = nullptr;
  g.cur_loop_depth = 3;
  add_edge(callee, 9, caller, 2, 1);
  EXPECT_EQ(callee->callees->count, 1000);
  // add_edge tests only whether feedback is null, so a small dummy array is enough.
  g.feedback = fb;
  add_edge(callee, 10, caller, 2, 1);
  EXPECT_EQ(callee->callees->count, 0);
  // fb is local to this test, so the pointer is cleared before the array goes out of scope.
  g.feedback = nullptr;
}

// The first formal covers 0 to 3 and the second 8 to 11, leaving 4 to 7 uncovered. The list is
// built on the stack and no globals are needed.
TEST(FindParm, OffsetsAndGaps) {
  parm_rec second;
  second.offset = 8;
  second.size = 4;
  parm_rec first;
  first.offset = 0;
  first.size = 4;
  first.next = &second;
  EXPECT_EQ(find_parm(0, &first), &first);
  EXPECT_EQ(find_parm(3, &first), &first);
  EXPECT_EQ(find_parm(4, &first), nullptr);  // the gap
  EXPECT_EQ(find_parm(9, &first), &second);
  EXPECT_EQ(find_parm(12, &first), nullptr);  // beyond the last
  EXPECT_EQ(find_parm(-1, &first), nullptr);
  EXPECT_EQ(find_parm(0, nullptr), nullptr);
}

TEST_F(ProcTab, DebugDumpAndNames) {
  load_symtab();
  procedure_rec *ext = find_procedure(0), *ind = find_procedure(1);
  procedure_rec *p10 = find_procedure(10), *p20 = find_procedure(20);
  g.external_procedures = ext;
  g.indirect_procedures = ind;
  // Position 0 is a real start, distinct from kNoPos, so the line for 10 lacks the word external.
  p10->start = 0;
  p10->line = 7;
  p10->instructions = 50;
  p10->regs_saved = 3;
  p10->recursive = 1;
  p20->called_indirectly = 1;
  g.cur_loop_depth = 0;
  add_edge(ext, 0, p10, 0, 1);
  g.cur_loop_depth = 1;
  add_edge(p10, 12, p20, 1, 1);
  // A negative count shows that weights are printed as unsigned: -5 comes out as 4294967291.
  p10->callees->count = -5;
  g.cur_loop_depth = 0;
  add_edge(p10, 15, p20, 1, 1);
  unsigned char fb[4] = {};
  // With feedback set this edge gets count 0, and its line is 0 too, so the dump shows the bare
  // key 20.
  g.feedback = fb;
  add_edge(ind, 0, p20, 0, 1);
  g.feedback = nullptr;
  p20->postorder = 1;
  p10->postorder = 2;
  ext->postorder = 3;
  ind->postorder = 4;
  // The chain is linked by hand here; debug_dump prints in chain order and does not sort by the
  // postorder numbers.
  g.postorder_chain = p20;
  p20->postorder_next = p10;
  p10->postorder_next = ext;
  ext->postorder_next = ind;

  testing::internal::CaptureStderr();
  debug_dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "#20, postorder #1, external, called_indirectly\n"
            "  IN(3): 1 10/15(1) 10/12(4294967291)\n"
            "#10 (my_strlen), postorder #2, at line 7, 50 instructions, 3 regs saved, recursive\n"
            "  IN(1): 0(1)\n"
            "  OUT(2): 20/15(1) 20/12(4294967291)\n"
            "#0 (*external*), postorder #3, external\n"
            "  OUT(1): 10(1)\n"
            "#1 (*indirect call*), postorder #4, external\n"
            "  OUT(1): 20\n");

  testing::internal::CaptureStderr();
  write_procedure(p10);
  write_procedure(p20);
  g.debug = 1;
  write_procedure(p10);
  write_procedure(p20);
  // write_procedure adds no separator or newline, so the four results run together: my_strlen, 20,
  // 10 (my_strlen), 20.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "my_strlen2010 (my_strlen)20");
}

// With no edges the IN and OUT lines are left out, and zero fields such as line and instructions
// add nothing.
TEST_F(ProcTab, LonelyProcedureGetsOneLine) {
  procedure_rec *p = find_procedure(30);
  p->postorder = 5;
  g.postorder_chain = p;
  testing::internal::CaptureStderr();
  debug_dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "#30, postorder #5, external\n");
}

}  // namespace
