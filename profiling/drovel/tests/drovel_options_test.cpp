// drovel's command line: the parameters each option and preset leaves, the
// latency-table edits, the bus masks, and the usage text, messages and exit
// statuses of the program itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drovel.h"

namespace {

using namespace drovel;

// Parses the words (after a program name) from a fresh default state.
void parse(std::vector<std::string> words) {
  // These are globals that outlive a parse, so every call puts them back first; without that, a
  // flag or file name set by one case would leak into the next.
  name = bbaddrs_name = bbcounts_name = nullptr;
  counts = 1, use_relocation = 0, disassemble = 0, dislimit = 0, summary = 0, bbend = 1;
  do_defaults();
  // Static storage keeps the words alive after parse returns, so a pointer into argv held by name,
  // bbcounts_name or bbaddrs_name can still be compared by the test. The next call replaces the
  // words, so such pointers must be checked before parsing again.
  static std::vector<std::string> keep;
  keep = words;
  keep.insert(keep.begin(), "drovel");
  std::vector<char *> argv;
  for (std::string &w : keep) argv.push_back(w.data());
  // As in a real main, argv ends in a null pointer that the count leaves out: {"prog"} gives a
  // count of 2 and three entries.
  argv.push_back(nullptr);
  command_line(int(keep.size()), argv.data());
}

TEST(DrovelOptions, DefaultsAndEveryFormSetsItsParameter) {
  parse({"prog"});
  EXPECT_STREQ(name, "prog");
  // The cycle time is held in seconds: 50e-9 is 50 ns, the 20 MHz clock.
  EXPECT_DOUBLE_EQ(cycle_time, 50e-9);
  EXPECT_EQ(load_latency, 2u);
  EXPECT_EQ(multiply_latency, 12u);
  EXPECT_EQ(divide_latency, 35u);
  EXPECT_EQ(fp_pipelining, 1u);
  EXPECT_EQ(fp_latency, r2010_latency);
  EXPECT_EQ(store_scache_time, 1u);
  // Each entry is a mask with one bit per cycle of data bus use, so 1 means a single cycle.
  for (uint32_t m : _data_bus_use) EXPECT_EQ(m, 1u);

  // One row per option that stores a plain number, with both its spellings. The -extra_store_issue
  // row repeats the long form because -xsi belongs to the variable-shift row.
  struct Case {
    const char *shortform, *longform;
    unsigned *var;
  } cases[] = {
      {"-min", "-minstall", &minstall},
      {"-iss", "-issue", &base_issue_cycles},
      {"-add", "-add_latency", &add_latency},
      {"-adr", "-add_repeat", &add_repeat},
      {"-lgl", "-logical_latency", &logical_latency},
      {"-lgr", "-logical_repeat", &logical_repeat},
      {"-shl", "-shift_latency", &shift_latency},
      {"-shr", "-shift_repeat", &shift_repeat},
      {"-ldl", "-load_latency", &load_latency},
      {"-fpl", "-fp_load_latency", &fp_load_latency},
      {"-brp", "-branch_penalty", &branch_penalty},
      {"-xsi", "-extra_shiftv_issue", &extra_shiftv_issue_cycles},
      {"-xli", "-extra_load_issue", &extra_load_issue_cycles},
      {"-extra_store_issue", "-extra_store_issue", &extra_store_issue_cycles},
      {"-stb", "-store_bus_time", &store_bus_time},
      {"-ldb", "-load_bus_time", &load_bus_time},
      {"-mul", "-multiply", &multiply_latency},
      {"-div", "-divide", &divide_latency},
  };
  // The short form comes before the program name and the long form after it, so both positions are
  // covered. The values differ, so a 7 left over from the first parse could not pass the second
  // check.
  for (const Case &c : cases) {
    parse({c.shortform, "7", "p"});
    EXPECT_EQ(*c.var, 7u) << c.shortform;
    parse({"p", c.longform, "9"});
    EXPECT_EQ(*c.var, 9u) << c.longform;
  }
  // -xsi is the variable-shift option, never the store one.
  parse({"-xsi", "3", "p"});
  EXPECT_EQ(extra_shiftv_issue_cycles, 3u);
  EXPECT_EQ(extra_store_issue_cycles, 0u);
  // Text that is no number gives 0.
  parse({"-issue", "abc", "p"});
  EXPECT_EQ(base_issue_cycles, 0u);

  parse({"-cyc", "20", "p"});
  // -cycle takes nanoseconds, so 20 becomes 20e-9 seconds.
  EXPECT_DOUBLE_EQ(cycle_time, 20e-9);
  parse({"-clock", "25", "p"});
  // -clock takes MHz and stores the period: 1e-6 / 25 is 40 ns.
  EXPECT_DOUBLE_EQ(cycle_time, 1e-6 / 25);
  parse({"-bbc", "c.f", "-bbaddrs", "a.f", "-sum", "-rel", "-nocounts", "-nob", "p"});
  EXPECT_STREQ(bbcounts_name, "c.f");
  EXPECT_STREQ(bbaddrs_name, "a.f");
  EXPECT_EQ(summary, 1);
  EXPECT_EQ(use_relocation, 1);
  // parse starts counts and bbend at 1, so the zeros here and below can only come from -nocounts
  // and -nob.
  EXPECT_EQ(counts, 0);
  EXPECT_EQ(bbend, 0);
  parse({"-dis", "p"});
  EXPECT_EQ(disassemble, 1);
  // Plain -dis turns the listing on and leaves the limit at 0.
  EXPECT_EQ(dislimit, 0.0);
  parse({"-dislimit", "1", "p"});
  EXPECT_EQ(disassemble, 1);
  // The limit is given in percent and kept as a fraction, so 1 becomes 0.01. -dislimit also turns
  // the listing on by itself, as the line above checks.
  EXPECT_DOUBLE_EQ(dislimit, 0.01);
  parse({"-fpf", "p"});
  // fp_pipelining is a mode number, not a count of cycles: 6 here, 7 for -parallel_fp_1end and 8
  // for -pipelined_fp.
  EXPECT_EQ(fp_pipelining, 6u);
  parse({"-parallel_fp_1end", "p"});
  EXPECT_EQ(fp_pipelining, 7u);
}

TEST(DrovelOptions, PipelinedFpTakesFourWords) {
  // The four words go in order to fp_repeat, fp_add_repeat, fp_mul_repeat and fp_div_repeat. The
  // fifth must be left over as the program name, which shows that the option takes no more than
  // four.
  parse({"-pipelined_fp", "1", "2", "3", "4", "p"});
  EXPECT_EQ(fp_pipelining, 8u);
  EXPECT_EQ(fp_repeat, 1u);
  EXPECT_EQ(fp_add_repeat, 2u);
  EXPECT_EQ(fp_mul_repeat, 3u);
  EXPECT_EQ(fp_div_repeat, 4u);
  EXPECT_STREQ(name, "p");
  // With exactly four words following, they are all arguments.
  parse({"p", "-pfp", "5", "6", "7", "8"});
  EXPECT_EQ(fp_div_repeat, 8u);
}

TEST(DrovelOptions, PresetsSetTheirWholeColumnWhenRead) {
  struct Col {
    const char *opt;
    double cycle;
    unsigned ld, bp, mul, div, xsv, pm, pd, fpld;
    unsigned *table;
    unsigned pipe;
  } cols[] = {
      {"-orion", 10e-9, 2, 0, 10, 42, 0, 1, 1, 2, orion_latency, 5},
      {"-r4000", 10e-9, 3, 2, 12, 76, 1, 1, 0, 3, r4010_latency, 3},
      {"-vrx", 12.5e-9, 2, 0, 12, 36, 0, 0, 0, 2, vrx_latency, 0},
  };
  for (const Col &c : cols) {
    // Set every parameter of the column first: the preset overrides them.
    parse({"-cycle", "99", "-ldl", "9", "-brp", "9", "-mul", "9", "-div", "9", "-xsi", "9",
           "-fpl", "9", "-pfp", "9", "9", "9", "9", c.opt, "p"});
    // The preset must replace what came before it. The 99 ns, the 9s and the mode 8 that -pfp
    // leaves match no expected value in cols, so a parameter the preset skipped would show up
    // here.
    EXPECT_DOUBLE_EQ(cycle_time, c.cycle) << c.opt;
    EXPECT_EQ(load_latency, c.ld) << c.opt;
    EXPECT_EQ(branch_penalty, c.bp) << c.opt;
    EXPECT_EQ(multiply_latency, c.mul) << c.opt;
    EXPECT_EQ(divide_latency, c.div) << c.opt;
    EXPECT_EQ(extra_shiftv_issue_cycles, c.xsv) << c.opt;
    EXPECT_EQ(parallel_mult, c.pm) << c.opt;
    EXPECT_EQ(parallel_div, c.pd) << c.opt;
    EXPECT_EQ(fp_load_latency, c.fpld) << c.opt;
    // This compares pointers: it checks which table is selected, not what the table holds.
    EXPECT_EQ(fp_latency, c.table) << c.opt;
    EXPECT_EQ(fp_pipelining, c.pipe) << c.opt;
  }
  // Options act as they are read, so the last one wins: -orion overwrites the 4 with its own 2,
  // while in the opposite order the 4 stays.
  parse({"-load_latency", "4", "-orion", "p"});
  EXPECT_EQ(load_latency, 2u);
  parse({"-orion", "-load_latency", "4", "p"});
  EXPECT_EQ(load_latency, 4u);
}

TEST(DrovelOptions, LatencyTablesAndTheirEdits) {
  parse({"p"});
  // Spot values of each table (add.s, mul.d, div.d, sqrt.d, cvt.s.w,
  // cvt.d.s, c.eq.d), S = format 16, D = 17, W = 20.
  struct Spot {
    unsigned *t;
    unsigned funct, fmt, want;
  } spots[] = {
      {r2010_latency, 0, 16, 2},   {r2010_latency, 2, 17, 5},   {r2010_latency, 3, 17, 19},
      {r2010_latency, 4, 17, 0},   {r2010_latency, 32, 20, 3},  {r2010_latency, 33, 16, 1},
      {r2010_latency, 50, 17, 1},  {r4010_latency, 0, 16, 4},   {r4010_latency, 2, 17, 8},
      {r4010_latency, 4, 17, 112}, {r4010_latency, 32, 16, 0},  {r4010_latency, 33, 20, 5},
      {r4010_latency, 12, 16, 4},  {r4010_latency, 63, 16, 3},  {vrx_latency, 2, 17, 20},
      {vrx_latency, 3, 17, 57},    {vrx_latency, 32, 20, 4},    {vrx_latency, 36, 16, 3},
      {orion_latency, 3, 17, 60},  {orion_latency, 4, 16, 30},  {orion_latency, 33, 20, 6},
      {orion_latency, 5, 16, 1},   {orion_latency, 7, 17, 1},   {orion_latency, 6, 17, 1},
  };
  // The lookup is by function code and operand format. The bare parse above matters because the
  // options edit these tables in place.
  for (const Spot &s : spots) EXPECT_EQ(fp_entry(s.t, s.funct, s.fmt), s.want) << s.funct;

  // -fadd before -r4000 edits the default table; the preset then selects its own.
  parse({"-fadd", "5", "-r4000", "p"});
  EXPECT_EQ(fp_entry(r2010_latency, 0, 16), 5u);
  // Function 1 is subtract: -fadd covers add and subtract, in both single and double format.
  EXPECT_EQ(fp_entry(r2010_latency, 1, 17), 5u);
  EXPECT_EQ(fp_entry(fp_latency, 0, 16), 4u);
  parse({"-r4000", "-fadd", "5", "p"});
  EXPECT_EQ(fp_latency, r4010_latency);
  EXPECT_EQ(fp_entry(r4010_latency, 0, 16), 5u);
  EXPECT_EQ(fp_entry(r4010_latency, 1, 17), 5u);
  // The edit reaches only formats 16 and 17, so the entry for format 20 keeps its 0.
  EXPECT_EQ(fp_entry(r4010_latency, 1, 20), 0u);
  // The 5 that the earlier parse wrote into this table is gone, because each parse starts again
  // from the default latencies.
  EXPECT_EQ(fp_entry(r2010_latency, 0, 16), 2u);

  parse({"-vrx", "-fmul", "6", "-fdiv", "7", "-fsqrt", "8", "-fcmp", "9", "p"});
  EXPECT_EQ(fp_entry(vrx_latency, 2, 16), 6u);
  EXPECT_EQ(fp_entry(vrx_latency, 2, 17), 6u);
  EXPECT_EQ(fp_entry(vrx_latency, 3, 17), 7u);
  EXPECT_EQ(fp_entry(vrx_latency, 4, 16), 8u);
  // Functions 48 to 63 are the sixteen compare conditions, and a single -fcmp must fill them all.
  for (unsigned f = 48; f < 64; f++) EXPECT_EQ(fp_entry(vrx_latency, f, 17), 9u) << f;
  EXPECT_EQ(fp_entry(vrx_latency, 36, 16), 3u);  // cvt.w untouched
}

TEST(DrovelOptions, BusTimeMasks) {
  // The three lists together hold each major opcode from 32 to 63 exactly once, so every entry of
  // the mask table is checked. An opcode's index is op - 32.
  const int loads[] = {32, 33, 34, 35, 36, 37, 38, 48, 49, 50, 51, 53, 54, 55};
  const int stores[] = {40, 41, 42, 43, 46, 56, 57, 58, 59, 61, 62, 63};
  const int untouched[] = {39, 44, 45, 47, 52, 60};
  parse({"-ldb", "3", "-stb", "0", "p"});
  EXPECT_EQ(load_bus_time, 3u);
  EXPECT_EQ(store_bus_time, 0u);
  // A time of N cycles becomes N low one bits: 3 gives binary 111, which is 7, and 0 gives an
  // empty mask.
  for (int op : loads) EXPECT_EQ(_data_bus_use[op - 32], 7u) << op;
  for (int op : stores) EXPECT_EQ(_data_bus_use[op - 32], 0u) << op;
  for (int op : untouched) EXPECT_EQ(_data_bus_use[op - 32], 1u) << op;
  parse({"-stb", "31", "-ldb", "40", "p"});
  // 31 is the largest time that still leaves a bit clear. The 40 on the next line is wider than
  // the 32-bit mask and must saturate to all ones.
  for (int op : stores) EXPECT_EQ(_data_bus_use[op - 32], 0x7fffffffu) << op;
  for (int op : loads) EXPECT_EQ(_data_bus_use[op - 32], 0xffffffffu) << op;
  // Neither bus option changes this mask.
  EXPECT_EQ(mtf_bus_use, 1u);
}

// ------------------------------------------------- the program itself ----

struct Result {
  int status = -1;
  std::string out, err;
};
// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
// The arguments go through the shell unquoted, so the shell splits them into words. Both output
// streams are caught in files in the current directory, which are removed once read.
Result run(const std::string &args) {
  static int serial = 0;
  std::string o = "drovel_out." + std::to_string(getpid()) + "." + std::to_string(serial);
  // Only this line advances the serial, so the two files of a run share a number; the process id
  // keeps test processes running side by side apart.
  std::string e = "drovel_err." + std::to_string(getpid()) + "." + std::to_string(serial++);
  int st = std::system((std::string(DROVEL_BIN) + " " + args + " >" + o + " 2>" + e).c_str());
  Result r;
  // Death by a signal is reported as 128 plus the signal number, the way shells do it, so it
  // cannot pass for the status 1 the tests expect.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(o);
  r.err = slurp(e);
  unlink(o.c_str());
  unlink(e.c_str());
  return r;
}

// The text is compared byte for byte with standard error, so any change to the program's usage
// text has to be made here too.
const char kUsage[] =
    "Usage is: drovel mipsbinary [options...]\n    Options are:\n"
    "\t-cycle N\tset cycle time to N ns\n"
    "\t-clock M\tset cycle time to 1000/M ns\n"
    "\t-disassemble\tshow analyzed code\n"
    "\t-dislimit f\tlimit disassembly to f% frequency instructions\n"
    "\t-nocounts\tuse 1 for each basic block count\n"
    "\t-use_relocation\tuse text section relocation for more statistics\n"
    "\t-issue N\tset default issue cycles (default 1)\n"
    "\t-extra_load_issue N\tadditional cycles to issue load (default 0)\n"
    "\t-extra_store_issue N\tadditional cycles to issue store (default 0)\n"
    "\t-extra_shiftv_issue N\tadditional cycles to issue variable shift (default 0)\n"
    "\t-minstall N\tset minimum stall time to N cycles\n"
    "\t-branch_penalty N\tset taken branch penalty (default 0)\n"
    "\t-add_latency N\tset add latency (default 1)\n"
    "\t-add_repeat N\tset add unit repeat (default 1)\n"
    "\t-logical_latency N\tset and/or/xor latency (default 1)\n"
    "\t-logical_repeat N\tset and/or/xor repeat (default 1)\n"
    "\t-shift_latency N\tset shift latency (default 1)\n"
    "\t-shift_repeat N\tset shift repeat (default 1)\n"
    "\t-multiply N\tset integer multiply time to N cycles\n"
    "\t-divide N\tset integer divide time to N cycles\n"
    "\t-load_latency N\tset load latency (default 2)\n"
    "\t-fp_load_latency N\tset cop1 load latency (default 2)\n"
    "\t-load_bus_time N\tloads use data bus for N cycles (default 1)\n"
    "\t-store_bus_time N\tstores use data bus for N cycles (default 1)\n"
    "\t-r4010\t\tuse r4010 operation times and overlap\n"
    "\t-r4000\t\tuse r4000 pipeline, fp times, and overlap\n"
    "\t-pipelined_fp U A M D\tadd, multiply, and divide units can issue new ops every A M D "
    "cycles\n"
    "\t-fadd N\t\tset add.{s,d} and sub.{s,d} latency to N cycles\n"
    "\t-fmul N\t\tset mul.{s,d} latency to N cycles\n"
    "\t-fdiv N\t\tset div.{s,d} latency to N cycles\n"
    "\t-fsqrt N\tset sqrt.{s,d} latency to N cycles\n"
    "\t-fcmp N\t\tset c.xx.{s,d} latency to N cycles\n"
    "\t-full_parallel_fp\tfp units are not pipelined, but are independent\n"
    "\t-parallel_fp_1end\tfp units are not pipelined, are independent, except on last cycle\n";

TEST(DrovelProgram, CommandLineErrorsEndInTheUsageText) {
  std::string u = kUsage;
  // The first two rows name no program and get the usage text alone. An option short of its
  // arguments is reported as unrecognized, as -cycle with nothing after it and -pipelined_fp with
  // three words show. Option names are case-sensitive, hence -Summary.
  struct Case {
    const char *args;
    std::string err;
  } cases[] = {
      {"", u},
      {"-nocounts -issue 2 -orion", u},
      {"prog -cycle", "drovel: unrecognized option: -cycle\n" + u},
      {"prog -pipelined_fp 1 2 3", "drovel: unrecognized option: -pipelined_fp\n" + u},
      {"prog -r4010", "drovel: unrecognized option: -r4010\n" + u},
      {"prog -Summary", "drovel: unrecognized option: -Summary\n" + u},
      {"-sum prog other", "drovel: program name specified multiple times: other\n" + u},
  };
  for (const Case &c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

// The diagnostics' three prefixes; each case runs in a child because both
// routines end the process.
TEST(DrovelDiagnostics, FatalAndSysfatalForms) {
  // An errno of -1 stands for end of file, and 100000 is a number without a system message, so its
  // text falls back to the bare code.
  struct Case {
    int err;  // errno before the call; 0 means fatal
    const char *want;
  } cases[] = {
      {0, "drovel: no .text section\n.\n"},
      {-1, "drovel: unexpected end of file, reading x.\n"},
      {ENOENT, "drovel: No such file or directory, reading x.\n"},
      {100000, "drovel: error code 100000, reading x.\n"},
  };
  for (const Case &c : cases) {
    // The empty pattern matches any output, so this step checks only the exit status.
    EXPECT_EXIT(
        {
          if (c.err == 0) fatal("no .text section\n");
          errno = c.err;
          sysfatal("reading %s", "x");
        },
        testing::ExitedWithCode(1), "")
        << c.want;
    // The exact text, through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      // Standard error now goes into the pipe. The child must end inside fatal or sysfatal; if
      // either returned, it would carry on running the rest of the test as a second process.
      dup2(fds[1], 2);
      if (c.err == 0) fatal("no .text section\n");
      // Set right before the call, since other library calls may change errno.
      errno = c.err;
      sysfatal("reading %s", "x");
    }
    // The parent has to close its own write end, or the read loop below would never see end of
    // file.
    close(fds[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(fds[0]);
    int st;
    // Waiting comes after the pipe is drained, so the child cannot block on a full pipe while the
    // parent waits for it.
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    // The closing period and newline are added even after a message that ends in a newline, which
    // is why the first row expects a line holding only a period.
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
