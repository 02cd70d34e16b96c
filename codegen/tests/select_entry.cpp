// Procedure entry and exit: prologues and epilogues as palvin -l lists
// them.  Every expected line is worked out by hand from the entry and exit
// sequences (offsets from the top of the save area downward, masks with
// bit n for register n) and the listing's formats.
#include "select_support.h"

#include <sstream>

#include "entry_exit.h"

namespace select_test {
namespace {

using ::testing::ExitedWithCode;

// Splits at newlines and drops them. A newline at the very end adds no empty last element, so
// expected lists need no trailing "".
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The listing lines strictly between the first line starting with `from`
// and the next line starting with `to`.
std::vector<std::string> between(const std::string &text, const std::string &from,
                                 const std::string &to) {
  std::vector<std::string> all = lines_of(text), out;
  // The line that matches the opening prefix is skipped by the continue and the closing one
  // returns before being stored, so neither border is in the result.
  bool in = false;
  for (const std::string &l : all) {
    if (!in) {
      in = l.rfind(from, 0) == 0;
      continue;
    }
    if (l.rfind(to, 0) == 0) return out;
    out.push_back(l);
  }
  // Reached when the closing line was not found after the opening one, or when the opening one is
  // missing too. The lines collected so far are dropped for this message, so the comparison fails
  // with a reason instead of passing by chance on an empty list.
  return {"<no line starting with " + to + ">"};
}

// The lines after the first one starting with `from`.
std::vector<std::string> after(const std::string &text, const std::string &from) {
  std::vector<std::string> all = lines_of(text), out;
  // If no line starts with the prefix the result is empty. Callers compare it with non-empty
  // lists, so a missing border still fails.
  bool in = false;
  for (const std::string &l : all) {
    if (in) out.push_back(l);
    else in = l.rfind(from, 0) == 0;
  }
  return out;
}

using Lines = std::vector<std::string>;

class Entry : public SelectTest {
 protected:
  // Only adds to the set. A test that runs several cases has to clear saved_regs itself, or
  // registers of an earlier case would be saved again.
  static void save(std::initializer_list<unsigned> rs) {
    for (unsigned r : rs) reg_set_add(saved_regs, r);
  }
  // The main entry of procedure f40 at line 5 of file 1.
  static void entry(int32_t fsize, int32_t locals, int32_t temps, int32_t save_size,
                    bool stack_check = false, bool load_limit = false, bool no_epilogue = false,
                    int32_t tail = -1) {
    // The helper's flags are in a different order from the callee's: no_epilogue comes first here
    // but last in the helper's parameters. A tail of -1 means no tail call, so the epilogue ends
    // with the return.
    gen_entry_exit(kF40, true, 1, fsize, locals, kFile, 5, no_epilogue, stack_check, load_limit,
                   temps, true, save_size, tail);
  }
};

TEST_F(Entry, LeafProcedureWithFrameZero) {
  // A global leaf procedure: the prefix holds the entry directives and the
  // .frame; the body ends with the return; no .mask or .fmask.
  eval(chain({ent(kLeaf), loc(kFile, 7), end(kLeaf)}), xnoreg);
  // This test goes through eval, not the entry helper, so it also covers the .livereg and .end
  // lines around the return. A frame of 0 gives neither a subu nor an addu of $sp.
  EXPECT_EQ(listing(),
            "\t.text\t\n"
            "\t.align\t2\n"
            "\t.globl\tleaf\n"
            "\t.loc\t1 7\n"
            "\t.ent\tleaf 1\n"
            "leaf:\n"
            "\t.option\tO1\n"
            "\t.frame\t$sp, 0, $31\n"
            "\t.livereg\t0x2000FF0E,0x00000FFF\n"
            "\tj\t$31\n"
            "\t.end\tleaf\n");
}

TEST_F(Entry, FrameOf40SavingReturnAddressAndRegister16) {
  save({31, 16});
  entry(40, 8, 0, 16);
  // The 8 bytes of locals lie at the top of the frame, so the save area ends at 40 - 8 = 32: $31
  // goes to 28 and $16 to 24. The mask has bits 31 and 16, and its offset is that of the highest
  // save seen from the old $sp, 28 - 40 = -12. The epilogue restores in the opposite order.
  EXPECT_EQ(listing(),
            "\t.text\t\n"
            "\t.align\t2\n"
            "\t.globl\tf40\n"
            "\t.loc\t1 5\n"
            "\t.ent\tf40 1\n"
            "f40:\n"
            "\t.option\tO1\n"
            "\tsubu\t$sp, 40\n"
            "\tsw\t$31, 28($sp)\n"
            "\tsw\t$16, 24($sp)\n"
            "\t.mask\t0x80010000, -12\n"
            "\t.frame\t$sp, 40, $31\n"
            "\tlw\t$16, 24($sp)\n"
            "\tlw\t$31, 28($sp)\n"
            "\taddu\t$sp, 40\n"
            "\tj\t$31\n");
}

// A frame of at least max_stack bytes is allocated through the limit function, a smaller one
// directly with a store of $0 at the new $sp as probe, and max_stack -1 turns both off. For the
// call, $24 carries the frame size and $25 keeps the return address, which jal overwrites. The
// .livereg word counts registers from its high bit, so 0xC0 is 24 and 25, unlike .mask, where bit
// n is register n.
TEST_F(Entry, StackLimitCallOrProbe) {
  struct Case {
    int32_t max, fsize;
    bool reversed;
    Lines prologue;
  } cases[] = {
      {4096, 8192, false,
       {"\tmove\t$25, $31", "\tli\t$24, 8192", "\t.livereg\t0x000000C0,0x00000000", "\tjal\tlimit_fn",
        "\tsubu\t$sp, $sp, $24", "\tmove\t$31, $25"}},
      // A frame exactly as large as the limit calls too.
      {4096, 4096, false,
       {"\tmove\t$25, $31", "\tli\t$24, 4096", "\t.livereg\t0x000000C0,0x00000000", "\tjal\tlimit_fn",
        "\tsubu\t$sp, $sp, $24", "\tmove\t$31, $25"}},
      {4096, 64, false, {"\tsubu\t$sp, 64", "\tsw\t$0, 0($sp)"}},
      {-1, 64, false, {"\tsubu\t$sp, 64"}},
      {-1, 64, true, {"\taddu\t$sp, 64"}},
      // The stack grows upward in every allocation form.
      {4096, 64, true, {"\taddu\t$sp, 64", "\tsw\t$0, 0($sp)"}},
      {16, 64, true,
       {"\tmove\t$25, $31", "\tli\t$24, 64", "\t.livereg\t0x000000C0,0x00000000", "\tjal\tlimit_fn",
        "\taddu\t$sp, $sp, $24", "\tmove\t$31, $25"}},
      // No frame: nothing to allocate, check or call.
      {4096, 0, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("max_stack " + std::to_string(c.max) + " frame " + std::to_string(c.fsize) +
                 (c.reversed ? " reversed" : ""));
    // Each case needs an empty record buffer and a fresh register pool, otherwise listing lines
    // and register use from the case before would show up in this one.
    clear_ibuffer();
    init_regs();
    max_stack = c.max;
    reversed_stack = c.reversed;
    stack_limit_bn = kLimitFn;
    entry(c.fsize, 0, 0, 0);
    std::string text = listing();
    EXPECT_EQ(between(text, "\t.option", "\t.frame"), c.prologue);
    // Register 24 served the call and is free again.
    EXPECT_EQ(usage_count(24), 0u);
    // The call sequence must leave no register claimed, since the body's code selection starts
    // from this pool.
    EXPECT_TRUE(list_is_empty(gp_regs_used));
    // The release is the opposite of the allocation: a stack that grows upward is released with
    // subu.
    std::string release = c.reversed ? "\tsubu\t$sp, " : "\taddu\t$sp, ";
    Lines epilogue = {"\tj\t$31"};
    // With no frame there is nothing to release and only the return is left.
    if (c.fsize != 0) epilogue.insert(epilogue.begin(), release + std::to_string(c.fsize));
    EXPECT_EQ(after(text, "\t.frame"), epilogue);
  }
}

// Instruction set 1 tests with a single conditional trap, while 0 and 2 branch around a break;
// both carry code 9. The trap fires when $sp is below the limit, or above it on a reversed stack,
// which is why the operands of tltu swap and bgeu becomes bleu.
TEST_F(Entry, StackCheckTrapFormByInstructionSet) {
  struct Case {
    int32_t isa;
    bool reversed, load;
    Lines prologue;
  } cases[] = {
      {1, false, false, {"\tsubu\t$sp, 16", "\ttltu\t$sp, $23, 9"}},
      {0, false, false, {"\tsubu\t$sp, 16", "\tbgeu\t$sp, $23, $32", "\tbreak\t9", "$32:"}},
      {2, false, false, {"\tsubu\t$sp, 16", "\tbgeu\t$sp, $23, $32", "\tbreak\t9", "$32:"}},
      {1, true, false, {"\taddu\t$sp, 16", "\ttltu\t$23, $sp, 9"}},
      {0, true, false, {"\taddu\t$sp, 16", "\tbleu\t$sp, $23, $32", "\tbreak\t9", "$32:"}},
      // The limit loaded at the entry lives in register 8 until the saves
      // are done, then moves to 23.
      {1, false, true,
       {"\tsubu\t$sp, 16", "\tlw\t$8, limit_var", "\ttltu\t$sp, $8, 9", "\tsw\t$23, 12($sp)",
        "\t.mask\t0x00800000, -4", "\tmove\t$23, $8"}},
      {0, false, true,
       {"\tsubu\t$sp, 16", "\tlw\t$8, limit_var", "\tbgeu\t$sp, $8, $32", "\tbreak\t9", "$32:",
        "\tsw\t$23, 12($sp)", "\t.mask\t0x00800000, -4", "\tmove\t$23, $8"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("isa " + std::to_string(c.isa) + (c.reversed ? " reversed" : "") +
                 (c.load ? " loaded" : ""));
    clear_ibuffer();
    // Every branching form expects label $32, so the label numbering has to start over before each
    // case.
    initialize_tree();
    reg_set_clear(saved_regs);
    isa = c.isa;
    reversed_stack = c.reversed;
    stack_limit_bn = kLimitVar;
    // Register 23 is overwritten with the loaded limit, so the caller's value must be in the save
    // set. Its slot is the top word of the 16-byte frame, at 12, and the move into 23 has to come
    // after that store.
    if (c.load) save({23});
    entry(16, 0, 0, c.load ? 8 : 0, true, c.load);
    EXPECT_EQ(between(listing(), "\t.option", "\t.frame"), c.prologue);
  }
}

TEST_F(Entry, StackCheckNeedsAFrame) {
  isa = 1;
  // The check is requested and the instruction set has the trap, yet a frame of 0 leaves the
  // prologue empty.
  entry(0, 0, 0, 0, true);
  EXPECT_EQ(between(listing(), "\t.option", "\t.frame"), Lines{});
}

TEST_F(Entry, LoadedStackLimitWithoutItsSymbolIsAnInternalError) {
  stack_limit_bn = 0;
  // The load flag is on while stack_limit_bn is 0, so there is no symbol to load from. The entry
  // stops with an internal error instead of writing the load.
  EXPECT_EXIT(entry(16, 0, 0, 8, false, true), ExitedWithCode(1),
              ::testing::Eq(report("entry_exit", 139, "stack limit block number not found")));
}

// One register holds the fill value and another walks the frame 8 bytes at a time, so a frame of
// 16 takes two passes. Going down, the pointer starts at the old $sp and is lowered before the two
// stores; going up, it stores first and is raised afterwards. Both loops end when the pointer
// equals the new $sp, which needs a frame size that is a multiple of 8.
TEST_F(Entry, FrameFillWithThePattern) {
  init_dynmem = true;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "downward");
    clear_ibuffer();
    initialize_tree();
    init_regs();
    reversed_stack = reversed;
    entry(16, 0, 0, 0);
    Lines want = reversed ? Lines{"\tli\t$14, -370086", "\tmove\t$15, $sp", "\taddu\t$sp, 16", "$32:",
                                  "\tsw\t$14, 0($15)", "\tsw\t$14, 4($15)", "\taddu\t$15, 8",
                                  "\tbne\t$15, $sp, $32"}
                          : Lines{"\tli\t$14, -370086", "\tmove\t$15, $sp", "\tsubu\t$sp, 16", "$32:",
                                  "\tsubu\t$15, 8", "\tsw\t$14, 0($15)", "\tsw\t$14, 4($15)",
                                  "\tbne\t$15, $sp, $32"};
    EXPECT_EQ(between(listing(), "\t.option", "\t.frame"), want);
    // The value and pointer registers are scratch and must be back in the pool once the fill is
    // done.
    EXPECT_TRUE(list_is_empty(gp_regs_used));
  }
}

TEST_F(Entry, FrameFillKeepsClearOfTheRegistersTheEntryUses) {
  // The free list starts 24, 25, 8, ...: the fill must not take the
  // registers of the stack-limit call (24, 25) or of the loaded limit (8).
  init_dynmem = true;
  max_stack = 16;
  stack_limit_bn = kLimitFn;
  init_regs();
  // Claiming and freeing 14 and 15 moves them to the back of the free list, so 24 becomes its
  // head, as the assertion below confirms. Without this step the fill would take 14 and 15 and the
  // conflict would not be tried.
  unsigned a = get_free_reg(nullptr, 1), b = get_free_reg(nullptr, 1);
  ASSERT_EQ(a, 14u);
  ASSERT_EQ(b, 15u);
  free_reg(a);
  free_reg(b);
  ASSERT_EQ(gp_regs_free.head, 24);
  entry(32, 0, 0, 0);
  // A frame of 32 against a limit of 16 forces the call, so 24 and 25 are passed over and the fill
  // takes 8 and 9. Register 8 may be used because no limit is loaded here. The pointer copies $sp
  // before the call, since the old value is gone once the frame is allocated, and the loop waits
  // until after it.
  EXPECT_EQ(between(listing(), "\t.option", "\t.frame"),
            (Lines{"\tli\t$8, -370086", "\tmove\t$9, $sp", "\tmove\t$25, $31", "\tli\t$24, 32",
                   "\t.livereg\t0x000000C0,0x00000000", "\tjal\tlimit_fn", "\tsubu\t$sp, $sp, $24",
                   "\tmove\t$31, $25", "$32:", "\tsubu\t$9, 8", "\tsw\t$8, 0($9)", "\tsw\t$8, 4($9)",
                   "\tbne\t$9, $sp, $32"}));
}

TEST_F(Entry, SavesRestoresAndMasks) {
  // The order in saved does not matter because it goes into a set. Stores run from the top of the
  // area downward: 31, then 30, then the callee-saved registers and the doubles, each from the
  // highest number down. Register 52 is $f20 and takes two mask bits, 20 and 21. In the first case
  // $31 is at 44 and the double needs a multiple of 8, so it goes to 32 and leaves 40 to 43
  // unused; the .fmask offset is 32 - 48 = -16.
  struct Case {
    const char *what;
    std::vector<unsigned> saved;
    int32_t fsize, locals, temps, save_size;
    bool basic, reversed;
    unsigned fp;
    Lines prologue, epilogue;
  } cases[] = {
      {"a gap of 4 before the first double",
       {31, 52}, 48, 0, 0, 16, true, false, 29,
       {"\tsubu\t$sp, 48", "\tsw\t$31, 44($sp)", "\ts.d\t$f20, 32($sp)", "\t.mask\t0x80000000, -4",
        "\t.fmask\t0x00300000, -16"},
       {"\tl.d\t$f20, 32($sp)", "\tlw\t$31, 44($sp)", "\taddu\t$sp, 48", "\tj\t$31"}},
      {"31, 30, a callee-saved register and two doubles below locals and temporaries",
       {31, 30, 16, 52, 56}, 64, 8, 8, 32, true, false, 29,
       {"\tsubu\t$sp, 64", "\tsw\t$31, 44($sp)", "\tsw\t$30, 40($sp)", "\tsw\t$16, 36($sp)",
        "\ts.d\t$f24, 24($sp)", "\ts.d\t$f20, 16($sp)", "\t.mask\t0xC0010000, -20",
        "\t.fmask\t0x03300000, -40"},
       {"\tl.d\t$f20, 16($sp)", "\tl.d\t$f24, 24($sp)", "\tlw\t$16, 36($sp)", "\tlw\t$31, 44($sp)",
        "\tlw\t$30, 40($sp)", "\taddu\t$sp, 64", "\tj\t$31"}},
      {"the frame pointer in register 30",
       {31, 30}, 40, 8, 0, 16, true, false, 30,
       {"\tsubu\t$sp, 40", "\tsw\t$31, 28($sp)", "\tsw\t$30, 24($sp)", "\tmove\t$30, $sp",
        "\t.mask\t0xC0000000, -12"},
       {"\tmove\t$sp, $30", "\tlw\t$31, 28($30)", "\tlw\t$30, 24($30)", "\taddu\t$sp, 40", "\tj\t$31"}},
      {"64-bit saves",
       {31, 16, 17}, 48, 0, 0, 24, false, false, 29,
       {"\tsubu\t$sp, 48", "\tsd\t$31, 40($sp)", "\tsd\t$17, 32($sp)", "\tsd\t$16, 24($sp)",
        "\t.mask\t0x80030000, -4"},
       {"\tld\t$16, 24($sp)", "\tld\t$17, 32($sp)", "\tld\t$31, 40($sp)", "\taddu\t$sp, 48", "\tj\t$31"}},
      {"a reversed stack",
       {31, 16}, 40, 8, 0, 16, true, true, 29,
       {"\taddu\t$sp, 40", "\tsw\t$31, -20($sp)", "\tsw\t$16, -24($sp)", "\t.mask\t0x80010000, 20"},
       {"\tlw\t$16, -24($sp)", "\tlw\t$31, -20($sp)", "\tsubu\t$sp, 40", "\tj\t$31"}},
      {"a reversed stack saving 31 and 30",
       {31, 30}, 32, 0, 0, 16, true, true, 29,
       {"\taddu\t$sp, 32", "\tsw\t$31, -20($sp)", "\tsw\t$30, -24($sp)", "\t.mask\t0xC0000000, 12"},
       {"\tlw\t$31, -20($sp)", "\tlw\t$30, -24($sp)", "\tsubu\t$sp, 32", "\tj\t$31"}},
      {"a reversed stack with a frame pointer: it gets $sp after the saves too",
       {31, 30}, 32, 0, 0, 16, true, true, 30,
       {"\taddu\t$sp, 32", "\tsw\t$31, -20($sp)", "\tsw\t$30, -24($sp)", "\tmove\t$30, $sp",
        "\t.mask\t0xC0000000, 12"},
       {"\tmove\t$sp, $30", "\tlw\t$31, -20($30)", "\tlw\t$30, -24($30)", "\tsubu\t$sp, 32",
        "\tj\t$31"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear_ibuffer();
    // Clearing the set and then assigning every setting from the case keeps the cases independent
    // of their order in the table.
    reg_set_clear(saved_regs);
    for (unsigned r : c.saved) reg_set_add(saved_regs, r);
    // Decides the width of general register saves: sw and lw in 4-byte slots when true, sd and ld
    // in 8-byte slots when false.
    basicint = c.basic;
    reversed_stack = c.reversed;
    // Register 29 is $sp itself. With 30, the saves are addressed from $sp before 30 is set, and
    // the epilogue first copies 30 back to $sp and then restores through $30, reloading 30 last
    // because it is the base of those loads.
    frame_pointer = uint8_t(c.fp);
    entry(c.fsize, c.locals, c.temps, c.save_size);
    std::string text = listing();
    EXPECT_EQ(between(text, "\t.option", "\t.frame"), c.prologue);
    EXPECT_EQ(after(text, "\t.frame"), c.epilogue);
    // The closing border of between is the .frame line itself, so its frame register and size are
    // checked separately here.
    EXPECT_NE(text.find("\t.frame\t" + std::string(c.fp == 30 ? "$30" : "$sp") + ", " +
                        std::to_string(c.fsize) + ", $31\n"),
              std::string::npos);
  }
}

// Homes lie in the caller's frame, just past this one of 24 bytes: $4 goes to 24 and $6 to 32.
// Registers 44 to 47 are $f12 to $f15. An even register with its odd partner in the set is stored
// as one double, and alone as a single, so 44, 45 and 46 give s.d $f12 and s.s $f14. On the
// reversed stack the homes have negative offsets, -28 for $4, and the pair is written as two
// singles.
TEST_F(Entry, ParameterRegistersGoHomeToTheCallersArea) {
  struct Case {
    const char *what;
    std::vector<unsigned> saved;
    bool reversed;
    Lines prologue;
  } cases[] = {
      {"words, a double and a single",
       {4, 6, 44, 45, 46}, false,
       {"\tsubu\t$sp, 24", "\tsw\t$4, 24($sp)", "\tsw\t$6, 32($sp)", "\ts.d\t$f12, 24($sp)",
        "\ts.s\t$f14, 32($sp)"}},
      {"a single, then a double at the next 8-byte home",
       {44, 46, 47}, false,
       {"\tsubu\t$sp, 24", "\ts.s\t$f12, 24($sp)", "\ts.d\t$f14, 32($sp)"}},
      {"a double after a register that is not homed keeps its own home",
       {46, 47}, false, {"\tsubu\t$sp, 24", "\ts.d\t$f14, 32($sp)"}},
      {"a reversed stack",
       {4, 5, 44, 45}, true,
       {"\taddu\t$sp, 24", "\tsw\t$4, -28($sp)", "\tsw\t$5, -32($sp)", "\ts.s\t$f12, -28($sp)",
        "\ts.s\t$f13, -32($sp)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear_ibuffer();
    reg_set_clear(saved_regs);
    for (unsigned r : c.saved) reg_set_add(saved_regs, r);
    reversed_stack = c.reversed;
    // The save area size is 0 although registers are in the set: parameter registers take no room
    // in it and no .mask line appears.
    entry(24, 0, 0, 0);
    EXPECT_EQ(between(listing(), "\t.option", "\t.frame"), c.prologue);
  }
}

TEST_F(Entry, ExceptionsNoEpilogueAndTailCalls) {
  excpt = true;
  save({31});
  entry(16, 0, 0, 16);
  std::string text = listing();
  // .prologue follows .frame; the epilogue's release gets a label.
  EXPECT_EQ(after(text, "\t.mask"),
            (Lines{"\t.frame\t$sp, 16, $31", "\t.prologue\t1", "\tlw\t$31, 12($sp)", "$32:",
                   "\taddu\t$sp, 16", "\tj\t$31"}));

  excpt = false;
  clear_ibuffer();
  entry(16, 0, 0, 16, false, false, true);
  // Without an epilogue the release of the frame is left out, but the saved return address is
  // still loaded and the return still written. Register 31 is still in the set from the top of the
  // test, because clear_ibuffer does not touch it.
  EXPECT_EQ(after(listing(), "\t.frame"), (Lines{"\tlw\t$31, 12($sp)", "\tj\t$31"}));

  clear_ibuffer();
  entry(16, 0, 0, 16, false, false, false, kCallee);
  // For a tail call the frame is released but no jump follows, so the listing ends with the addu;
  // the return to $31 must not appear.
  EXPECT_EQ(after(listing(), "\t.frame"), (Lines{"\tlw\t$31, 12($sp)", "\taddu\t$sp, 16"}));
}

TEST_F(Entry, AlternateEntryAllocatesAndSavesInTheBody) {
  save({31, 16, 4});
  frame_pointer = 30;
  gen_entry(kAlt, 1, 40, 8, 0, 16);
  // An alternate entry writes everything into the body, because it stands in the middle of a
  // procedure whose prefix belongs to the main entry. Register 4 is in the set only to show that
  // it is not homed here.
  EXPECT_TRUE(prefix().empty());
  // No homing, no masks, no stack check; the frame register last.
  EXPECT_EQ(listing(),
            "\t.globl\talt_entry\n"
            "\t.aent\talt_entry 1\n"
            "alt_entry:\n"
            "\tsubu\t$sp, 40\n"
            "\tsw\t$31, 28($sp)\n"
            "\tsw\t$16, 24($sp)\n"
            "\tmove\t$30, $sp\n");

  clear_ibuffer();
  frame_pointer = 29;
  reversed_stack = true;
  init_dynmem = true;
  // A fresh pool makes the fill take 14 and 15, and initialize_tree makes its label $32. The saved
  // registers carry over from the first half, so 31 and 16 are stored again, now at negative
  // offsets and after the fill loop, which would otherwise overwrite them.
  init_regs();
  initialize_tree();
  gen_entry(kAlt, 1, 40, 8, 0, 16);
  EXPECT_EQ(listing(),
            "\t.globl\talt_entry\n"
            "\t.aent\talt_entry 1\n"
            "alt_entry:\n"
            "\tli\t$14, -370086\n"
            "\tmove\t$15, $sp\n"
            "\taddu\t$sp, 40\n"
            "$32:\n"
            "\tsw\t$14, 0($15)\n"
            "\tsw\t$14, 4($15)\n"
            "\taddu\t$15, 8\n"
            "\tbne\t$15, $sp, $32\n"
            "\tsw\t$31, -20($sp)\n"
            "\tsw\t$16, -24($sp)\n");
}

TEST_F(Entry, FileRecords) {
  // The flag picks the destination: false appends to the body, true to the prefix. The listing
  // shows the prefix first, so sel.c comes out ahead although it was emitted second.
  emit_file(kOther, false);
  emit_file(kFile, true);
  std::vector<binasm_rec> b = body(), p = prefix();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].itype(), unsigned(ifile));
  EXPECT_EQ(b[0].symno(), kOther);
  // A file takes two records: the first holds the symbol and the length of the name, 7 for
  // "other.c" and 5 for "sel.c", and the second holds the name itself, blank-padded to 16 bytes.
  EXPECT_EQ(b[0].value1(), 7);
  EXPECT_EQ(b[0].value2(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(b[1].bytes), 16), "other.c         ");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].symno(), kFile);
  EXPECT_EQ(p[0].value1(), 5);
  EXPECT_EQ(listing(), "\t.file\t1 \"sel.c\"\n\t.file\t2 \"other.c\"\n");
}

TEST_F(Entry, FileNumberZeroIsWarnedAboutAndWritesNothing) {
  testing::internal::CaptureStderr();
  emit_file(0, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            report("entry_exit", 1260, "file number missing", "warning   "));
  // The body index starts at 1 and the prefix index d_ptr at ibuffer_size, so these values show
  // that neither end of the buffer received a record.
  EXPECT_EQ(i_ptr, 1);
  EXPECT_EQ(errors[err_warning], 1);

  print_warnings = false;
  testing::internal::CaptureStderr();
  emit_file(0, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Turning the printing off does not stop the counting, so the second call raises the count to 2.
  EXPECT_EQ(errors[err_warning], 2);
  EXPECT_EQ(d_ptr, ibuffer_size);
}

TEST_F(Entry, MaskAndFrameRecords) {
  // A zero mask writes no record, which is why entries that save nothing list no .mask or .fmask.
  demit_mask(imask, 0, -4);
  EXPECT_TRUE(prefix().empty());
  demit_mask(ifmask, 0x00300000, -16);
  demit_frame(40, 30, 31);
  emit_optimize_level(2);
  std::vector<binasm_rec> p = prefix();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].itype(), unsigned(ifmask));
  EXPECT_EQ(uint32_t(p[0].value1()), 0x00300000u);
  EXPECT_EQ(p[0].value2(), -16);
  EXPECT_EQ(p[1].itype(), unsigned(iframe));
  EXPECT_EQ(p[1].value1(), 40);
  // Both registers share one word: the frame register starts at bit 25 and the return register at
  // bit 18. For 30 and 31 that is 0x3C000000 | 0x007C0000 = 0x3C7C0000.
  EXPECT_EQ(uint32_t(p[1].value2()), (30u << 25) | (31u << 18));
  EXPECT_EQ(p[2].itype(), unsigned(ioption));
  EXPECT_EQ(p[2].option_type(), unsigned(option_O));
  EXPECT_EQ(p[2].value2(), 2);
}

TEST_F(Entry, SavesThatOutgrowTheirAreaAreAnInternalError) {
  // Three registers need 12 bytes but the area is given as 8. The entry must stop here, since
  // storing the third would write below the area into other parts of the frame.
  save({31, 16, 17});
  EXPECT_EXIT(entry(16, 0, 0, 8), ExitedWithCode(1),
              ::testing::Eq(report("entry_exit", 190,
                                   "register save area too small for the saved registers")));
}

}  // namespace
}  // namespace select_test
