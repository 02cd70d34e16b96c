// Tree building in-process: the fixtures of build_fixtures/ (text ucode,
// assembled by ucasm) are built procedure by procedure as the driver does,
// and their "Tree dump after Build" dumps compared with the dumps worked
// out by hand beside them; the per-procedure and per-file state that the
// dumps do not show; malformed input.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_tree.h"
#include "globals.h"
#include "phases.h"
#include "report.h"
#include "symbols.h"
#include "tree.h"
#include "ucode.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Binary ucode from text ucode, through the test assembler.
std::string assemble_file(const std::string &source, const std::string &name) {
  std::string out = name + ".F";
  std::string cmd = std::string(UCASM_PATH) + " '" + source + "' '" + out + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "ucasm failed on " << source;
  return out;
}

std::string assemble_text(const std::string &text, const std::string &name) {
  std::string src = name + ".u";
  std::ofstream(src) << text;
  return assemble_file(src, name);
}

// The settings of the command line that tree building reads.
void apply_args(const std::string &args) {
  std::istringstream in(args);
  std::string a;
  while (in >> a) {
    if (a.size() == 3 && a.compare(0, 2, "-O") == 0) olevel = a[2] - '0';
    else if (a.size() == 3 && a.compare(0, 2, "-g") == 0) glevel = a[2] - '0';
    else if (a == "-nooffsetopt") nooffsetopt = true;
    else if (a == "-EL") lsb_first = true;
    else if (a == "-dwopcode") opcode_arch = 1;
    else ADD_FAILURE() << "option not known to the test: " << a;
  }
  // The flags the driver chooses for the level (levels 2 and above keep
  // the parameters where the optimizer put them).
  opt_parms = olevel < 2;
  ignore_vreg = olevel >= 2;
}

void start_run(const std::string &binary, const std::string &args = "") {
  reset_settings();
  reset_errors();
  apply_args(args);
  initialize_tree();
  uini();
  initur(binary.c_str());
  clear_sym_tab();
}

// Every procedure of the input built and dumped as the driver's -e dump
// does for the phase "Build".
std::string build_all(const std::string &dump_name, bool verbose = false) {
  rt::Text f;
  rt::rewrite(f, dump_name);
  for (;;) {
    void *mark = alloc_mark(&tree_heap);
    tree_node *chain = build_tree(verbose);
    if (chain == nullptr) {
      alloc_release(&tree_heap, mark);
      break;
    }
    rt::write_string(f, "Tree dump after Build");
    rt::writeln(f);
    rt::writeln(f);
    print_tree(f, chain, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
    rt::writeln(f);
    alloc_release(&tree_heap, mark);
  }
  rt::close(f);
  return read_file(dump_name);
}

// The first procedure of a text, kept (its arena is not released).
tree_node *build_first(const std::string &text, const std::string &name,
                       const std::string &args = "") {
  start_run(assemble_text(text, name), args);
  alloc_mark(&tree_heap);
  return build_tree(false);
}

const std::string kFixtures = BUILD_FIXTURE_DIR;

class Fixture : public ::testing::TestWithParam<const char *> {};

TEST_P(Fixture, BuildDumpMatches) {
  std::string name = GetParam();
  std::string args;
  if (exists(kFixtures + "/" + name + ".args")) {
    args = read_file(kFixtures + "/" + name + ".args");
  }
  start_run(assemble_file(kFixtures + "/" + name + ".u", name), args);
  std::string got = build_all(name + ".dump");
  std::string want = read_file(kFixtures + "/" + name + ".dump");
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Build, Fixture,
                         ::testing::Values("disp", "jumps", "case_mask", "case_const",
                                           "case_store", "procs", "fold", "homes", "o0",
                                           "nooffset"));

const char kHead[] = " BGN  0 3 0\n ENT  J 1 2 0 0 1\n";
const char kTail[] = " RET \n END  2\n STP  0\n";

std::string proc(const std::string &body) { return kHead + body + kTail; }

// ---- state the dumps do not show ----

TEST(BuildState, FileOptions) {
  build_first(" BGN  0 3 0\n ENT  J 1 2 0 0 1\n OPTN 0 4\n OPTN 2 9\n OPTN 4 0\n OPTN 5 0\n"
              " OPTN 7 0\n OPTN 1 8\n" + std::string(kTail),
              "options", "-g1");
  EXPECT_EQ(source_language, 4);
  EXPECT_EQ(stack_limit_bn, 9);
  EXPECT_TRUE(reversed_stack);
  EXPECT_EQ(first_pmt_offset, -4);
  EXPECT_TRUE(resident_text);
  EXPECT_TRUE(has_cia_in_file);
  EXPECT_EQ(bproc.vararg, 8);
  // Without REGS the procedure's end lets the parameters into registers
  // again, whatever the language option chose.
  EXPECT_TRUE(opt_parms);

  // BGN starts a file afresh (the language stays).
  start_run(assemble_text(" BGN  0 3 0\n OPTN 4 0\n OPTN 5 0\n OPTN 7 0\n BGN  0 3 0\n STP  0\n",
                          "options2"));
  alloc_mark(&tree_heap);
  EXPECT_EQ(build_tree(false), nullptr);
  EXPECT_FALSE(reversed_stack);
  EXPECT_EQ(first_pmt_offset, 0);
  EXPECT_FALSE(resident_text);
  EXPECT_FALSE(has_cia_in_file);
}

TEST(BuildState, RegsKeepsParametersInMemory) {
  build_first(proc(" REGS 0 2 0 0\n"), "regs");
  EXPECT_FALSE(opt_parms);
  EXPECT_TRUE(ignore_vreg);
  EXPECT_TRUE(bproc.registers_declared);
}

TEST(BuildState, CallsAndLeaves) {
  build_first(proc(""), "leaf");
  EXPECT_TRUE(pseudo_leaf);
  EXPECT_FALSE(use_fp);
  EXPECT_EQ(bproc.call_count, 0);

  // A call whose Extrnal has the value 2 keeps the procedure a leaf.
  build_first(proc(" MST  0\n CUP  J 1 9 0 0 2\n"), "leafcall");
  EXPECT_TRUE(pseudo_leaf);
  EXPECT_EQ(bproc.call_count, 1);

  build_first(proc(" MST  0\n LOD  A M 2 -4 4\n ICUF J 0 0 0\n"), "icuf");
  EXPECT_FALSE(pseudo_leaf);

  // Inline code counts as a call once parameters were passed.
  build_first(proc(" CIA  M 3 0 0 0 'nop'\n"), "cia");
  EXPECT_TRUE(pseudo_leaf);
  EXPECT_TRUE(bproc.inline_call);
  build_first(proc(" LDC  J 32 1\n PAR  J A 2 0 4\n CIA  M 3 0 0 0 'nop'\n"), "ciapar");
  EXPECT_FALSE(pseudo_leaf);
  EXPECT_EQ(bproc.call_count, 1);

  build_first(proc(" LDC  J 32 8\n STSP\n"), "stsp");
  EXPECT_TRUE(use_fp);
}

TEST(BuildState, CiaKeepsTextAndOffset) {
  tree_node *c = build_first(proc(" CIA  M 3 0 0 0 'nop'\n LOC  1 7\n"), "ciatext");
  while (c != nullptr && c->u.Opc != Ucia) c = c->next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->u.offset, 3);
  ASSERT_NE(c->u.initval.Chars, nullptr);
  EXPECT_EQ(std::string(c->u.initval.Chars, 3), "nop");
  EXPECT_EQ(current_line, 7);
}

TEST(BuildState, LoopBodyNumbered) {
  tree_node *c = build_first(proc(" LBGN 6\n LBDY 0\n LTRM\n LEND\n"), "loop");
  while (c != nullptr && c->u.Opc != Ulbdy) c = c->next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->u.I1, 6);
}

TEST(BuildState, ParameterAreaExtent) {
  // The area of outgoing arguments covers the farthest argument.
  tree_node *c = build_first(proc(" MST  0\n LDC  J 32 1\n PAR  J A 2 20 4\n"
                                  " OPAR J A 2 40 8\n CUP  J 1 9 0 0 0\n"),
                             "extent");
  while (c != nullptr && !(c->u.Opc == Udef && c->u.Mtype == Tmt)) c = c->next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->u.Length, 48);
}

TEST(BuildState, StringConstantsKeepTheirText) {
  tree_node *c = build_first(proc(" LCA  M 5 0 'hello'\n STR  A M 2 -4 4\n"
                                  " LDC  M 32 'abcd'\n STR  M M 2 -8 4\n"),
                             "texts");
  std::vector<std::string> texts;
  for (; c != nullptr; c = c->next)
    if (c->u.Opc == Ustr) texts.emplace_back(c->op1->u.Constval.Chars, c->op1->u.Constval.Ival);
  EXPECT_EQ(texts, (std::vector<std::string>{"hello", "abcd"}));
}

TEST(BuildState, VerboseEchoesCommentAfterEntry) {
  std::string text = " BGN  0 3 0\n COMM before\n ENT  J 1 2 0 0 1\n COMM my_proc   \n"
                     " COMM later\n RET \n END  2\n STP  0\n";
  start_run(assemble_text(text, "verbose"));
  testing::internal::CaptureStderr();
  build_all("verbose.dump", true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " my_proc");
}

// ---- malformed input: an internal error of module "build", status 1 ----

struct Malformed {
  const char *name;
  std::string text;
  const char *message;
};

std::string repeat(const std::string &line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

void PrintTo(const Malformed &m, std::ostream *os) { *os << m.name; }

class Bad : public ::testing::TestWithParam<Malformed> {};

TEST_P(Bad, EndsWithInternalError) {
  const Malformed &m = GetParam();
  std::string binary = assemble_text(m.text, m.name);
  std::string pattern = std::string("palvin: internal  : line [0-9]+ : build, line [0-9]+\n {16}") +
                        m.message + "\n";
  EXPECT_EXIT(
      {
        start_run(binary);
        build_all(std::string(m.name) + ".dump");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), pattern);
}

const char kTable2[] = "L10 CLAB 2\n UJP  L11\n UJP  L12\nL11 LAB  0 0\nL12 LAB  0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Build, Bad,
    ::testing::Values(
        Malformed{"overflow", proc(repeat(" LDC  J 32 1\n", 15001)), "u-code stack overflow"},
        Malformed{"underflow", proc(" LDC  J 32 1\n ADD  J\n"), "u-code stack underflow"},
        Malformed{"too_deep", proc(" LOD  J M 2 -4 4\n" + repeat(" NEG  J\n", 5000) +
                                   " STR  J M 2 -8 4\n"),
                  "expression too deep"},
        Malformed{"underflow_istr", proc(" LDC  J 32 1\n ISTR J 0 0 4 1\n"),
                  "u-code stack underflow"},
        Malformed{"underflow_idx", proc(" LDC  J 32 1\n LDC  J 32 1\n IDX  J\n"),
                  "u-code stack underflow"},
        Malformed{"underflow_str", proc(" STR  J M 2 -4 4\n"), "u-code stack underflow"},
        Malformed{"not_empty", proc(" LDC  J 32 1\nL5 LAB  0 0\n"), "u-code stack not empty"},
        Malformed{"not_empty_xjp",
                  proc(" LDC  J 32 1\n LOD  J M 2 -4 4\n XJP  J L10 L11 0 1\n"),
                  "u-code stack not empty"},
        Malformed{"before_entry", " BGN  0 3 0\n LDC  J 32 1\n STR  J M 2 -4 4\n STP  0\n",
                  "u-code outside a procedure"},
        Malformed{"end_without_entry", " BGN  0 3 0\n LOC  1 1\n END  2\n STP  0\n",
                  "u-code outside a procedure"},
        Malformed{"ret_without_entry", " BGN  0 3 0\n LOC  1 1\n RET \n STP  0\n",
                  "u-code outside a procedure"},
        Malformed{"short_table", proc(" UJP  L13\n" + std::string(kTable2) +
                                      "L13 LAB  0 0\n LDC  J 32 3\n XJP  J L10 L12 0 5\n"),
                  "XJP selector beyond jump table"},
        Malformed{"short_def", proc(" LDA  M 2 -24 4 -24\n STR  A M 2 -28 4\n DEF  M 16\n"),
                  "DEF shorter than its local variables"},
        Malformed{"short_def_reversed",
                  proc(" OPTN 4 0\n LDA  M 2 24 4 24\n STR  A M 2 28 4\n DEF  M 20\n"),
                  "DEF shorter than its local variables"},
        Malformed{"ldef", proc("L9 LDEF 0 4\n"), "LDEF before LAB"},
        Malformed{"non_ujp", proc(" LOD  J M 2 -4 4\n XJP  J L10 L11 0 1\nL10 CLAB 2\n"
                                  " UJP  L11\nL11 LAB  0 0\n"),
                  "non UJP u-code in jump table"},
        Malformed{"table_at_eof", " BGN  0 3 0\n ENT  J 1 2 0 0 1\nL10 CLAB 2\n UJP  L11\n",
                  "non UJP u-code in jump table"},
        Malformed{"label_twice", proc("L5 LAB  0 0\nL5 LAB  0 0\n"), "label defined twice"},
        Malformed{"table_label_twice", proc("L5 LAB  0 0\nL5 CLAB 0\n"), "label defined twice"},
        Malformed{"stp_in_proc", " BGN  0 3 0\n ENT  J 1 2 0 0 1\n STP  0\n", "STP before END"},
        Malformed{"no_stp", proc("").substr(0, proc("").size() - 8), "unexpected u-code"},
        Malformed{"cg1", proc(" CG1 \n"), "unexpected u-code"},
        Malformed{"fill", proc(" LDC  J 32 1\n LDC  J 32 1\n FILL J 0 4\n"),
                  "unexpected u-code"}),
    [](const ::testing::TestParamInfo<Malformed> &p) { return std::string(p.param.name); });

TEST(BuildState, WellFormedCountsGiveNoError) {
  // 15000 entries fit; a DEF as long as the deepest local is enough; a
  // tree of 5000 levels is built.
  std::string text = proc(repeat(" LDC  J 32 1\n", 15000) + repeat(" POP  J\n", 15000) +
                          " LDA  M 2 -24 4 -24\n STR  A M 2 -28 4\n DEF  M 24\n" +
                          " LOD  J M 2 -4 4\n" + repeat(" NEG  J\n", 4999) +
                          " STR  J M 2 -8 4\n");
  tree_node *c = build_first(text, "fits");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(errors[err_internal], 0);
}

TEST(BuildState, ConstantSelectorBeforeTableIsAnOrdinaryJump) {
  // The table label is known from an earlier case jump but the table is
  // not read yet: the constant selector becomes a checked case jump.
  std::string text = proc(" LOD  J M 2 -4 4\n XJP  J L10 L11 0 1\n LDC  J 32 1\n"
                          " XJP  J L10 L11 0 1\n" + std::string(kTable2));
  tree_node *c = build_first(text, "early");
  int xjps = 0;
  for (; c != nullptr; c = c->next) xjps += c->u.Opc == Uxjp;
  EXPECT_EQ(xjps, 2);
}

}  // namespace

namespace {

// The value stored by the first STR to `offset` in a chain.
const tree_node *stored_at(tree_node *c, int32_t offset) {
  for (; c != nullptr; c = c->next)
    if (c->u.Opc == Ustr && c->u.offset == offset) return c->op1;
  return nullptr;
}

TEST(BuildState, ModKeepsPendingConstantUnlessWidthIsAMultiple) {
  // Trading x + 5 for x + 2 (or x for x - 3) under mod -3 changes the
  // result once the add wraps: for x = INT32_MIN + 1 the host gives
  // (x + 5) mod 3 == 1 in 32 bits while (x + 2) mod 3 == 0.
  int64_t x = int64_t(std::numeric_limits<int32_t>::min()) + 1;
  ASSERT_NE(((x + 5) % 3 + 3) % 3, (((x + 2 + 4294967296) % 3) + 3) % 3);
  std::string text = proc(" LOD  J M 2 -4 4\n LDC  J 32 5\n ADD  J\n LDC  J 32 -3\n MOD  J\n"
                          " STR  J M 2 -8 4\n"
                          " LOD  J M 2 -4 4\n LDC  J 32 -3\n MOD  J\n STR  J M 2 -12 4\n"
                          " LOD  J M 2 -4 4\n LDC  J 32 -8\n MOD  J\n STR  J M 2 -16 4\n"
                          " LOD  J M 2 -4 4\n LDC  J 32 11\n ADD  J\n LDC  J 32 -8\n MOD  J\n"
                          " STR  J M 2 -20 4\n");
  tree_node *c = build_first(text, "modfold");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(errors[err_internal], 0);

  // mod -3: the constant 5 stays as it was.
  const tree_node *m = stored_at(c, -8);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->u.Opc, Umod);
  ASSERT_EQ(m->op1->u.Opc, Uadd);
  ASSERT_EQ(m->op1->op2->u.Opc, Uldc);
  EXPECT_EQ(m->op1->op2->u.Constval.Ival, 5);

  // No pending constant: nothing is added.
  for (int32_t off : {-12, -16}) {
    m = stored_at(c, off);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->u.Opc, Umod);
    EXPECT_EQ(m->op1->u.Opc, Ulod) << "offset " << off;
  }

  // mod -8 divides 2^32, so 11 may become its class member in (-8, 0]:
  // 11 - 2 * 8 == -5.
  m = stored_at(c, -20);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->u.Opc, Umod);
  ASSERT_EQ(m->op1->u.Opc, Uadd);
  ASSERT_EQ(m->op1->op2->u.Opc, Uldc);
  EXPECT_EQ(m->op1->op2->u.Constval.Ival, 11 - 2 * 8);
}

TEST(BuildState, UnsignedModReadsItsDivisorUnsigned) {
  // An unsigned mod by -2 divides by 0xfffffffe: (x - 7) mod 0xfffffffe is
  // not (x - 1) mod 0xfffffffe (x = 0 gives 0xfffffff9 and 1), so the
  // pending -7 stays.  By 8 the pending constant is reduced as an unsigned
  // word: -7 is 0xfffffff9, 1 modulo 8.
  ASSERT_NE(0xfffffff9u % 0xfffffffeu, 0xffffffffu % 0xfffffffeu);
  ASSERT_EQ(0xfffffff9u % 8u, 1u);
  std::string text = proc(" LOD  J M 2 -4 4\n LDC  J 32 -7\n ADD  J\n LDC  L 32 -2\n MOD  L\n"
                          " STR  L M 2 -8 4\n"
                          " LOD  J M 2 -4 4\n LDC  J 32 -7\n ADD  J\n LDC  L 32 8\n MOD  L\n"
                          " STR  L M 2 -12 4\n");
  tree_node *c = build_first(text, "umodfold");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(errors[err_internal], 0);
  const struct {
    int32_t offset;
    int32_t pending;
  } cases[] = {{-8, -7}, {-12, 1}};
  for (const auto &k : cases) {
    const tree_node *m = stored_at(c, k.offset);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->u.Opc, Umod);
    ASSERT_EQ(m->op1->u.Opc, Uadd) << "offset " << k.offset;
    ASSERT_EQ(m->op1->op2->u.Opc, Uldc);
    EXPECT_EQ(m->op1->op2->u.Constval.Ival, k.pending) << "offset " << k.offset;
  }
}

}  // namespace
