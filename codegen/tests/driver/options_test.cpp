// The driver's command line: matching rules, messages, numbers, register
// counts, set_opts and the derived file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "globals.h"
#include "report.h"

namespace {

// What one run of the parser left behind: its result, the error text and the options. Many
// settings go to globals instead, which the tests read directly after the call.
struct Parsed {
  bool ok;
  std::string err;
  DriverOptions o;
};

// capture: take the error stream (death tests take it themselves).
Parsed parse(std::vector<std::string> args, bool capture = true) {
  // The parser writes to globals, so each call starts from the defaults. A second parse() in a
  // test therefore also wipes what the first one set.
  reset_settings();
  reset_errors();
  // The program name takes argv[0]. It goes in before the pointers are collected, because
  // inserting moves the strings.
  args.insert(args.begin(), "palvin");
  std::vector<char *> argv;
  // The pointers refer to the by-value copy of the arguments, which is writable and lives until
  // parse() returns.
  for (auto &a : args) argv.push_back(a.data());
  Parsed p;
  if (capture) ::testing::internal::CaptureStderr();
  p.ok = parse_options(int(argv.size()), argv.data(), p.o);
  if (capture) p.err = ::testing::internal::GetCapturedStderr();
  return p;
}

TEST(DriverOptions, ArgumentsThatAreWrittenBackAsNotUnderstood) {
  // Each of these is reported and parsing goes on to the input name.
  for (const char *arg : {"-O7", "-g9", "-G16", "-p", "-align24", "-EX", "-FX", "-ux", "-tx", "-ex",
                          "-mips4", "-x", "-", "-Ox", "-Lx", "-vv", "-o2", "-checkstackx"}) {
    // The input name after each argument shows that nothing following it was consumed:
    // -checkstackx, for one, is not read as -checkstack with f.F for its count.
    Parsed p = parse({arg, "f.F"});
    EXPECT_TRUE(p.ok) << arg;
    EXPECT_EQ(p.err, std::string(arg) + " not understood\n") << arg;
    EXPECT_EQ(p.o.input, "f.F") << arg;
  }
}

TEST(DriverOptions, TrailingBlanksOfAnArgumentDoNotCount) {
  // Blanks are dropped before matching, and the message as well as the stored input name show the
  // shortened form.
  Parsed p = parse({"-O7   ", "f.F  "});
  EXPECT_EQ(p.err, "-O7 not understood\n");
  EXPECT_EQ(p.o.input, "f.F");
}

TEST(DriverOptions, LevelOptionsWithoutADigitAskForOneAndParsingGoesOn) {
  // Neither option takes the next argument for its level: -g follows -O and is still recognised,
  // and f.F is still the input. The levels end at 1 for -O and 0 for -g.
  Parsed p = parse({"-O", "-g", "f.F"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err, "numeric argument required for -O\nnumeric argument required for -g\n");
  EXPECT_EQ(p.o.olevel, 1);
  EXPECT_EQ(p.o.glevel, 0);
  EXPECT_EQ(p.o.input, "f.F");
}

TEST(DriverOptions, LevelOptionsLookOnlyAtTheirThirdCharacter) {
  // In -g12 the third character is 1, so the level is 1 and the 2 is ignored.
  Parsed p = parse({"-O3", "-g12", "f.F"});
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.o.olevel, 3);
  EXPECT_EQ(p.o.glevel, 1);
  p = parse({"-ELfoo", "-FPx"});
  EXPECT_TRUE(lsb_first);
  EXPECT_TRUE(use_real_fp_for_all);
  // Of two byte-order options the later one wins.
  p = parse({"-EL", "-EB"});
  EXPECT_FALSE(lsb_first);
}

TEST(DriverOptions, FileNamesTakeTheNextArgumentAndTheLastInputWins) {
  // Some names also switch something on: -l the listing, -e dumping, and -temp the keeping of the
  // temporary file. The plain arguments a.F and b.F both count as input, and b.F remains.
  Parsed p = parse({"a.F", "-o", "out.G", "-u", "d.U", "-l", "l.lst", "-t", "s.T", "-e", "dump",
                    "-temp", "t.tmp", "b.F"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.o.input, "b.F");
  EXPECT_EQ(p.o.binasm, "out.G");
  EXPECT_EQ(p.o.udump, "d.U");
  EXPECT_EQ(p.o.listing, "l.lst");
  EXPECT_TRUE(ascii_out);
  EXPECT_EQ(p.o.symtab, "s.T");
  EXPECT_EQ(p.o.dumpfile, "dump");
  EXPECT_TRUE(p.o.dumping);
  EXPECT_EQ(p.o.temp, "t.tmp");
  EXPECT_TRUE(p.o.keep_temp);
}

TEST(DriverOptions, OptionsLackingTheirFileNameEndTheRun) {
  for (const char *opt : {"-o", "-u", "-l", "-temp", "-t", "-e"}) {
    // The option is the last argument, so there is no name left to take.
    Parsed p = parse({"f.F", opt});
    EXPECT_FALSE(p.ok) << opt;
    EXPECT_EQ(p.err, std::string("filename required after ") + opt + "\n");
  }
  // -temp matches as a prefix; the message names the option itself.
  Parsed p = parse({"f.F", "-tempname"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "filename required after -temp\n");
}

TEST(DriverOptions, NumbersAfterGAndChecksack) {
  Parsed p = parse({"-G", "16", "-checkstack", "4096", "f.F"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(sdata_max, 16);
  EXPECT_EQ(max_stack, 4096);

  // Digits up to the first blank; an empty value is 0.
  p = parse({"-G", "12 and more"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(sdata_max, 12);
  p = parse({"-G", ""});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(sdata_max, 0);

  for (const char *opt : {"-G", "-checkstack"}) {
    p = parse({"f.F", opt});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.err, std::string("numeric argument required for ") + opt + "\n");
    // A value with a character other than a digit, or one too large for
    // the setting, is refused the same way instead of being misread.
    for (const char *bad : {"1x", "-4", "0x10", "2147483648", "99999999999999999999"}) {
      // 2147483648 is one more than a 32-bit signed setting can hold, and the longest value
      // exceeds 64 bits too, so the range has to be checked while the digits are read.
      p = parse({opt, bad, "f.F"});
      EXPECT_FALSE(p.ok) << opt << " " << bad;
      EXPECT_EQ(p.err, std::string("numeric argument required for ") + opt + "\n");
    }
  }
  // The largest value that is still accepted.
  p = parse({"-G", "2147483647"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(sdata_max, 2147483647);
}

TEST(DriverOptions, SettingsOfTheSimpleOptions) {
  // The X at the end of several arguments shows which options match as prefixes. The same letter
  // after -u or -t alone is not understood, as tested above.
  Parsed p = parse({"-ufsa", "-ufsmX", "-trapuvX", "-excpt", "-L", "-FP", "-v", "-nooffsetopt",
                    "-notailopt", "-apcX", "-align32X", "-align8", "-align16", "-align64", "f.F"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(ufsa);
  EXPECT_TRUE(ufsm);
  EXPECT_TRUE(init_dynmem);
  EXPECT_TRUE(excpt);
  EXPECT_TRUE(p.o.cross_jump);
  EXPECT_TRUE(use_real_fp_for_all);
  EXPECT_TRUE(p.o.verbose);
  EXPECT_TRUE(nooffsetopt);
  EXPECT_FALSE(tail_call_opt);
  EXPECT_TRUE(apc);
  EXPECT_TRUE(align32);

  struct {
    const char *arg;
    int32_t isa, opcode_arch;
    bool basicint;
  } isa_cases[] = {{"-mips1", 0, 0, true}, {"-mips2", 1, 0, true}, {"-mips3", 2, 0, true},
                   {"-dwopcode", 2, 1, true}, {"-64data", 2, 1, false}};
  // The stored isa is one less than the number in -mips1 to -mips3. Both -dwopcode and -64data
  // raise isa to 2 and opcode_arch to 1, but only -64data clears basicint.
  for (auto &c : isa_cases) {
    p = parse({c.arg});
    EXPECT_EQ(isa, c.isa) << c.arg;
    EXPECT_EQ(opcode_arch, c.opcode_arch) << c.arg;
    EXPECT_EQ(basicint, c.basicint) << c.arg;
  }

  // -dwopcode is tried first; any other -d form turns dumping on.
  p = parse({"-dwopcode"});
  EXPECT_FALSE(p.o.dumping);
  EXPECT_FALSE(debug_palvin);
  // -dwopcode has to match in full: with one more letter it falls through to the general -d form
  // and turns dumping on.
  for (const char *d : {"-d", "-dx", "-dwopcodes"}) {
    p = parse({d});
    EXPECT_TRUE(p.o.dumping) << d;
    EXPECT_TRUE(debug_palvin) << d;
    EXPECT_EQ(p.err, "") << d;
  }
}

TEST(DriverOptions, WarningLevels) {
  struct {
    const char *arg;
    int level;
    bool print;
  } cases[] = {{"-w", 0, false}, {"-w1", 1, false}, {"-w2", 2, true},
               {"-w3", 3, false}, {"-w0", 0, false}, {"-wx", 0, false}};
  for (auto &c : cases) {
    Parsed p = parse({c.arg});
    EXPECT_EQ(p.o.warn_level, c.level) << c.arg;
    // Warnings are printed at level 2 alone, so the higher -w3 has them off again. A character
    // that is no digit, as in -wx, counts as level 0 without a message.
    EXPECT_EQ(print_warnings, c.print) << c.arg;
    EXPECT_EQ(p.err, "") << c.arg;
  }
}

TEST(DriverOptions, RegisterOptions) {
  // The letter picks the group: a for parameter, e for saved, r for unsaved and g for
  // code-generation registers. The -freg forms below do the same for the floating-point counts.
  Parsed p = parse({"-rega", "5", "-rege", "7", "-regr", "3", "-regg", "4"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(n_parm_regs, 5);
  EXPECT_EQ(n_saved_regs, 7);
  EXPECT_EQ(n_unsaved_regs, 3);
  EXPECT_EQ(n_cg_regs, 4);

  p = parse({"-frega", "1", "-frege", "3", "-fregr", "1", "-fregg", "3"});
  EXPECT_EQ(n_fp_parm_regs, 1);
  EXPECT_EQ(n_saved_fp_regs, 3);
  EXPECT_EQ(n_unsaved_fp_regs, 1);
  EXPECT_EQ(n_fp_cg_regs, 3);

  // -freg alone: no parameter, saved or unsaved registers, count - 1
  // code-generation registers.
  p = parse({"-freg", "6"});
  EXPECT_EQ(n_fp_parm_regs, 0);
  EXPECT_EQ(n_saved_fp_regs, 0);
  EXPECT_EQ(n_unsaved_fp_regs, 0);
  EXPECT_EQ(n_fp_cg_regs, 5);

  // A missing count reads as 0; -reg without a letter changes nothing.
  p = parse({"-reg", "9"});
  // 4 and 8 are the defaults that parse() has just restored.
  EXPECT_EQ(n_parm_regs, 4);
  EXPECT_EQ(n_saved_regs, 8);
  // Unlike -G and -checkstack, a register option at the end of the line is no error.
  p = parse({"-rega"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(n_parm_regs, 0);

  // A count that is present but not a number is refused, although a missing one is accepted.
  p = parse({"-rega", "x5"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "numeric argument required for -rega\n");
}

// Builds the whole text of an internal error raised by the driver, where line is the number
// printed after "palvin, line".
std::string internal(int line, const char *msg) {
  return "palvin: internal  : line 0 : palvin, line " + std::to_string(line) +
         "\n                " + msg + "\n";
}

TEST(DriverOptions, RegisterErrorsAreInternalErrors) {
  struct {
    std::vector<std::string> args;
    int line;
    const char *msg;
  } cases[] = {
      {{"-regg", "3"}, 103, "insufficient code generator registers"},
      {{"-regx", "5"}, 119, "illegal register type"},
      {{"-fregg", "1"}, 131, "insufficient code generator fp registers"},
      {{"-freg", "1"}, 147, "insufficient code generator fp registers"},
      {{"-fregq", "2"}, 158, "illegal register type"},
  };
  for (auto &c : cases) {
    // Accepted counts in the test above mark the other side of these limits: 4 passes for -regg
    // where 3 fails, and 3 passes for -fregg where 1 fails. -freg 1 fails because count - 1 leaves
    // no code-generation register.
    EXPECT_EXIT(parse(c.args, false), ::testing::ExitedWithCode(1),
                ::testing::Eq(internal(c.line, c.msg)));
  }
}

TEST(DriverOptions, NamesTooLongAreRefused) {
  std::string name1024(1024, 'a'), name1025(1025, 'a');
  Parsed p = parse({name1024});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.o.input, name1024);
  p = parse({name1025});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "file name too long: " + name1025 + "\n");
  // The limit of 1024 characters holds for the output name as well as for the input.
  p = parse({"-o", name1025});
  EXPECT_FALSE(p.ok);

  // The symbol table name has its own, smaller limit of 127 characters and its own message.
  std::string st127(127, 's'), st128(128, 's');
  p = parse({"-t", st127});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.o.symtab, st127);
  p = parse({"-t", st128});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "symbol table file name too long: " + st128 + "\n");
}

TEST(DriverOptions, SetOpts) {
  // With optimisation on, g chooses cse and labels: 0 and 3 give 2 and true, 1 and 2 give 1 and
  // false. From level 2 up, parms turns false and ignore true unless g is 2.
  struct {
    int32_t o, g;
    bool tail_before;
    int32_t cse;
    bool labels, parms, ignore, tail;
  } cases[] = {
      {0, 0, true, 1, false, true, false, false},
      {1, 0, true, 2, true, true, false, false},
      {1, 1, true, 1, false, true, false, false},
      {1, 3, true, 2, true, true, false, false},
      {2, 0, true, 2, true, false, true, false},
      {2, 1, true, 1, false, false, true, false},
      {2, 2, true, 1, false, true, false, false},  // -g2 keeps level 1's flags
      {3, 2, true, 1, false, true, false, false},
      {3, 0, true, 2, true, false, true, true},
      {3, 0, false, 2, true, false, true, false},  // -notailopt stays
      {4, 3, true, 2, true, false, true, true},
      {4, 1, true, 1, false, false, true, true},
  };
  for (auto &c : cases) {
    reset_settings();
    // set_opts can clear this flag but does not set it, so the starting value is part of each
    // case. It survives only from level 3 up and without -g2: {3, 0} keeps true, {2, 0} and {3, 2}
    // lose it.
    tail_call_opt = c.tail_before;
    set_opts(c.o, c.g);
    // The levels are stored as given, even where -g2 holds the flags at those of level 1.
    EXPECT_EQ(olevel, c.o);
    EXPECT_EQ(glevel, c.g);
    EXPECT_EQ(opt_cse, c.cse) << c.o << "," << c.g;
    EXPECT_EQ(opt_labels, c.labels) << c.o << "," << c.g;
    EXPECT_EQ(opt_parms, c.parms) << c.o << "," << c.g;
    EXPECT_EQ(ignore_vreg, c.ignore) << c.o << "," << c.g;
    EXPECT_EQ(tail_call_opt, c.tail) << c.o << "," << c.g;
  }
}

TEST(DriverOptions, DerivedNamesReplaceTheLastCharacter) {
  // The last character goes whether or not a dot stands before it, so prog becomes proG. A name of
  // one character is replaced entirely.
  EXPECT_EQ(derive_name("prog", 'G'), "proG");
  EXPECT_EQ(derive_name("prog", 'T'), "proT");
  EXPECT_EQ(derive_name("dir.x/f.F", 'G'), "dir.x/f.G");
  EXPECT_EQ(derive_name("F", 'T'), "T");
}

}  // namespace
