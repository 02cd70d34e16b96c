// drovel's command line: the option table, the processor presets, the
// floating-point latency tables they select, the bus-time setters and the
// usage text and diagnostics.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drovel.h"

namespace drovel {

// Holds the settings that steer a run and turns the argument list into them. do_defaults fills the
// four latency tables and sets the timing parameters to the default machine; command_line then
// overwrites single settings or a whole preset in the order the words appear, so a later word wins
// over an earlier one. do_defaults has to run first, because it would wipe timing options already
// taken. The floating-point latency options write through fp_latency and so change whichever table
// is selected at that moment.
const char *name = nullptr;
const char *bbaddrs_name = nullptr;
const char *bbcounts_name = nullptr;
int counts = 1;
int use_relocation = 0;
int disassemble = 0;
// A fraction, not a percentage: -dislimit 5 stores 0.05.
double dislimit = 0.0;
int summary = 0;
int bbend = 1;

// In seconds; -cycle takes nanoseconds and -clock megahertz, and both are converted when parsed.
double cycle_time;
// A base of 0 is a legal setting, and the report then shows the counted issue cycles in place of
// its fixed 1.000 line.
unsigned base_issue_cycles, extra_load_issue_cycles, extra_store_issue_cycles,
    extra_shiftv_issue_cycles;
unsigned minstall, branch_penalty;
unsigned add_latency, add_repeat, logical_latency, logical_repeat, shift_latency, shift_repeat;
unsigned load_latency, fp_load_latency, multiply_latency, divide_latency;
unsigned parallel_mult, parallel_div;
// Kept in step with the masks in _data_bus_use by the two setters; assigning these directly would
// leave the masks at their old width.
unsigned load_bus_time, store_bus_time;
unsigned fp_pipelining, fp_repeat, fp_add_repeat, fp_mul_repeat, fp_div_repeat;
unsigned store_scache_time;

// One mask per major opcode from 32 to 63, indexed by opcode minus 32, with one set bit for each
// cycle of bus use.
uint32_t _data_bus_use[32];
uint32_t mtf_bus_use = 1;

unsigned r2010_latency[kFpRows * kFpCols];
unsigned r4010_latency[kFpRows * kFpCols];
unsigned vrx_latency[kFpRows * kFpCols];
unsigned orion_latency[kFpRows * kFpCols];
// Points at the table in use. A preset moves the pointer and copies nothing, so edits made to the
// table selected before stay behind in that table.
unsigned *fp_latency = r2010_latency;

namespace {

// One row of the latency tables: the function codes it covers and, per
// processor (R2010, R4010, VRX, Orion), the S, D and W latencies.
struct FpRow {
  // Both ends are included, so a row for a single function code has first equal to last.
  unsigned first, last;
  unsigned lat[4][3];
};
constexpr FpRow kFpRowsInit[] = {
    {0, 1, {{2, 2, 0}, {4, 4, 0}, {3, 3, 0}, {4, 4, 0}}},          // add, sub
    {2, 2, {{4, 5, 0}, {7, 8, 0}, {11, 20, 0}, {8, 8, 0}}},        // mul
    {3, 3, {{12, 19, 0}, {23, 36, 0}, {28, 57, 0}, {31, 60, 0}}},  // div
    {4, 4, {{0, 0, 0}, {54, 112, 0}, {28, 57, 0}, {30, 59, 0}}},   // sqrt
    {5, 5, {{1, 1, 0}, {2, 2, 0}, {1, 1, 0}, {1, 1, 0}}},          // abs
    {6, 6, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},          // mov
    {7, 7, {{1, 1, 0}, {2, 2, 0}, {1, 1, 0}, {1, 1, 0}}},          // neg
    {12, 15, {{0, 0, 0}, {4, 4, 0}, {3, 3, 0}, {4, 4, 0}}},        // round/trunc/ceil/floor.w
    {32, 32, {{1, 2, 3}, {0, 4, 6}, {0, 2, 4}, {0, 4, 6}}},        // cvt.s
    {33, 33, {{1, 1, 3}, {2, 0, 5}, {1, 0, 4}, {2, 0, 6}}},        // cvt.d
    {36, 36, {{2, 2, 0}, {4, 4, 0}, {3, 3, 0}, {4, 4, 0}}},        // cvt.w
    {48, 63, {{1, 1, 0}, {3, 3, 0}, {1, 1, 0}, {3, 3, 0}}},        // c.f .. c.ngt
};

// Rebuilds all four tables from the rows, which also drops any values that set_fp wrote earlier.
void fill_fp_tables() {
  unsigned *tables[4] = {r2010_latency, r4010_latency, vrx_latency, orion_latency};
  // The tables have the same dimensions, so one size serves for all. Function codes that no row
  // covers, such as 8 to 11, keep the zero written here.
  for (unsigned *t : tables) memset(t, 0, sizeof r2010_latency);
  for (const FpRow &r : kFpRowsInit)
    for (unsigned f = r.first; f <= r.last; f++)
      for (int p = 0; p < 4; p++) {
        // 16, 17 and 20 are the MIPS format codes for single, double and word; the other columns
        // stay zero.
        fp_entry(tables[p], f, 16) = r.lat[p][0];
        fp_entry(tables[p], f, 17) = r.lat[p][1];
        fp_entry(tables[p], f, 20) = r.lat[p][2];
      }
}

// Gives the single and double columns of the selected table the same latency for the codes first
// to last, both included. The word column keeps its value, and the other three tables are
// untouched.
void set_fp(unsigned first, unsigned last, unsigned n) {
  for (unsigned f = first; f <= last; f++) {
    fp_entry(fp_latency, f, 16) = n;
    fp_entry(fp_latency, f, 17) = n;
  }
}

// The columns of the preset table after the default one.
struct Preset {
  // The presets fill this by position, so the order of the fields must match the braces in
  // command_line. Two neighbouring unsigned fields swapped here would still compile.
  double cycle_time;
  unsigned load_latency, branch_penalty, multiply_latency, divide_latency,
      extra_shiftv_issue_cycles, parallel_mult, parallel_div, fp_load_latency;
  unsigned *fp_latency;
  unsigned fp_pipelining;
};
// Overwrites these settings even if an option set them earlier: "-load_latency 4 -r4000" ends with
// 3, while the reverse order ends with 4. Settings outside the preset, such as the bus times and
// the add, logical and shift latencies, are left alone.
void apply(const Preset &p) {
  cycle_time = p.cycle_time;
  load_latency = p.load_latency;
  branch_penalty = p.branch_penalty;
  multiply_latency = p.multiply_latency;
  divide_latency = p.divide_latency;
  extra_shiftv_issue_cycles = p.extra_shiftv_issue_cycles;
  parallel_mult = p.parallel_mult;
  parallel_div = p.parallel_div;
  fp_load_latency = p.fp_load_latency;
  fp_latency = p.fp_latency;
  fp_pipelining = p.fp_pipelining;
}

// One value per table row, so the short and long forms of an option share a single case in
// command_line.
enum Act {
  kCycle, kClock, kBbcounts, kBbaddrs, kSummary, kRel, kNocounts, kDis, kDislimit, kNobbend,
  kMinstall, kIssue, kAddLat, kAddRep, kLglLat, kLglRep, kShlLat, kShlRep, kLdLat, kFpLdLat,
  kBrPen, kXsi, kXli, kXstore, kStb, kLdb, kMul, kDiv, kPfp, kFpf, kPfe, kFadd, kFmul, kFdiv,
  kFsqrt, kFcmp, kOrion, kR4000, kVrx
};
// nargs is the number of words that follow the option and are consumed with it.
struct Opt {
  const char *shortname;  // null: the option has only its long form
  const char *longname;
  int nargs;
  Act act;
};
// Compared in this order: the order decides between forms that overlap.
constexpr Opt kOptions[] = {
    {"-cyc", "-cycle", 1, kCycle},
    {"-clk", "-clock", 1, kClock},
    {"-bbc", "-bbcounts", 1, kBbcounts},
    {"-bba", "-bbaddrs", 1, kBbaddrs},
    {"-sum", "-summary", 0, kSummary},
    {"-rel", "-use_relocation", 0, kRel},
    {nullptr, "-nocounts", 0, kNocounts},
    {"-dis", "-disassemble", 0, kDis},
    {"-dil", "-dislimit", 1, kDislimit},
    {"-nob", "-nobbend", 0, kNobbend},
    {"-min", "-minstall", 1, kMinstall},
    {"-iss", "-issue", 1, kIssue},
    {"-add", "-add_latency", 1, kAddLat},
    {"-adr", "-add_repeat", 1, kAddRep},
    {"-lgl", "-logical_latency", 1, kLglLat},
    {"-lgr", "-logical_repeat", 1, kLglRep},
    {"-shl", "-shift_latency", 1, kShlLat},
    {"-shr", "-shift_repeat", 1, kShlRep},
    {"-ldl", "-load_latency", 1, kLdLat},
    {"-fpl", "-fp_load_latency", 1, kFpLdLat},
    {"-brp", "-branch_penalty", 1, kBrPen},
    {"-xsi", "-extra_shiftv_issue", 1, kXsi},
    {"-xli", "-extra_load_issue", 1, kXli},
    {nullptr, "-extra_store_issue", 1, kXstore},
    {"-stb", "-store_bus_time", 1, kStb},
    {"-ldb", "-load_bus_time", 1, kLdb},
    {"-mul", "-multiply", 1, kMul},
    {"-div", "-divide", 1, kDiv},
    {"-pfp", "-pipelined_fp", 4, kPfp},
    {"-fpf", "-full_parallel_fp", 0, kFpf},
    {"-pfe", "-parallel_fp_1end", 0, kPfe},
    {nullptr, "-fadd", 1, kFadd},
    {nullptr, "-fmul", 1, kFmul},
    {nullptr, "-fdiv", 1, kFdiv},
    {nullptr, "-fsqrt", 1, kFsqrt},
    {nullptr, "-fcmp", 1, kFcmp},
    {nullptr, "-orion", 0, kOrion},
    {nullptr, "-r4000", 0, kR4000},
    {nullptr, "-vrx", 0, kVrx},
};

// The C library's conversions: text that is no number gives 0.  strtol
// rather than atoi so that an out-of-range number is defined; the value is
// taken as the int atoi would give and stored unsigned.
unsigned int_arg(const char *s) { return unsigned(int(strtol(s, nullptr, 10))); }
double real_arg(const char *s) { return strtod(s, nullptr); }

// Written with fputs and never used as a format, which is why the percent sign in the -dislimit
// line stands single.
const char *const kUsage[] = {
    "Usage is: drovel mipsbinary [options...]\n    Options are:\n",
    "\t-cycle N\tset cycle time to N ns\n",
    "\t-clock M\tset cycle time to 1000/M ns\n",
    "\t-disassemble\tshow analyzed code\n",
    "\t-dislimit f\tlimit disassembly to f% frequency instructions\n",
    "\t-nocounts\tuse 1 for each basic block count\n",
    "\t-use_relocation\tuse text section relocation for more statistics\n",
    "\t-issue N\tset default issue cycles (default 1)\n",
    "\t-extra_load_issue N\tadditional cycles to issue load (default 0)\n",
    "\t-extra_store_issue N\tadditional cycles to issue store (default 0)\n",
    "\t-extra_shiftv_issue N\tadditional cycles to issue variable shift (default 0)\n",
    "\t-minstall N\tset minimum stall time to N cycles\n",
    "\t-branch_penalty N\tset taken branch penalty (default 0)\n",
    "\t-add_latency N\tset add latency (default 1)\n",
    "\t-add_repeat N\tset add unit repeat (default 1)\n",
    "\t-logical_latency N\tset and/or/xor latency (default 1)\n",
    "\t-logical_repeat N\tset and/or/xor repeat (default 1)\n",
    "\t-shift_latency N\tset shift latency (default 1)\n",
    "\t-shift_repeat N\tset shift repeat (default 1)\n",
    "\t-multiply N\tset integer multiply time to N cycles\n\t-divide N\tset integer divide time to N cycles\n",
    "\t-load_latency N\tset load latency (default 2)\n",
    "\t-fp_load_latency N\tset cop1 load latency (default 2)\n",
    "\t-load_bus_time N\tloads use data bus for N cycles (default 1)\n",
    "\t-store_bus_time N\tstores use data bus for N cycles (default 1)\n",
    "\t-r4010\t\tuse r4010 operation times and overlap\n",
    "\t-r4000\t\tuse r4000 pipeline, fp times, and overlap\n",
    "\t-pipelined_fp U A M D\tadd, multiply, and divide units can issue new ops every A M D cycles\n",
    "\t-fadd N\t\tset add.{s,d} and sub.{s,d} latency to N cycles\n",
    "\t-fmul N\t\tset mul.{s,d} latency to N cycles\n",
    "\t-fdiv N\t\tset div.{s,d} latency to N cycles\n",
    "\t-fsqrt N\tset sqrt.{s,d} latency to N cycles\n",
    "\t-fcmp N\t\tset c.xx.{s,d} latency to N cycles\n",
    "\t-full_parallel_fp\tfp units are not pipelined, but are independent\n",
    "\t-parallel_fp_1end\tfp units are not pipelined, are independent, except on last cycle\n",
};

// A mask of the first n bits; 32 or more fills the word.
uint32_t low_bits(unsigned n) { return n >= 32 ? 0xffffffffu : (uint32_t(1) << n) - 1; }

}  // namespace

// Puts the timing parameters and tables into the state of the default machine. The file names and
// the report switches are not touched; they keep their initialisers until command_line changes
// them.
void do_defaults() {
  fill_fp_tables();
  // 50 ns, which is a 20 MHz clock.
  cycle_time = 5e-08;
  base_issue_cycles = 1;
  extra_load_issue_cycles = extra_store_issue_cycles = extra_shiftv_issue_cycles = 0;
  minstall = branch_penalty = 0;
  add_latency = add_repeat = logical_latency = logical_repeat = shift_latency = shift_repeat = 1;
  load_latency = fp_load_latency = 2;
  multiply_latency = 12;
  divide_latency = 35;
  parallel_mult = parallel_div = 1;
  load_bus_time = store_bus_time = 1;
  fp_latency = r2010_latency;
  fp_pipelining = 1;
  fp_repeat = fp_add_repeat = fp_mul_repeat = fp_div_repeat = 1;
  store_scache_time = 1;
  // The one-cycle mask goes into all 32 slots, matching the bus times of 1 above. The setters
  // later change only the opcodes they list, so opcodes such as 39 or 47 keep this value.
  for (uint32_t &m : _data_bus_use) m = 1;
  mtf_bus_use = 1;
}

// The listed numbers are the major opcodes treated as loads. They share none with the store list
// below, so the two setters can run in either order.
void set_load_bus_time(unsigned n) {
  static const int ops[] = {32, 33, 34, 35, 36, 37, 38, 48, 49, 50, 51, 53, 54, 55};
  load_bus_time = n;
  // For n = 3 the mask is 7, three busy cycles; for n = 0 it is 0 and the loads take no bus time.
  // From 32 upwards the mask stays full.
  for (int op : ops) _data_bus_use[op - 32] = low_bits(n);
}

// Works like set_load_bus_time, for the opcodes treated as stores.
void set_store_bus_time(unsigned n) {
  static const int ops[] = {40, 41, 42, 43, 46, 56, 57, 58, 59, 61, 62, 63};
  store_bus_time = n;
  for (int op : ops) _data_bus_use[op - 32] = low_bits(n);
}

// Does not return, and command_line relies on that after each of its diagnostics.
void usage() {
  for (const char *s : kUsage) fputs(s, stderr);
  exit(1);
}

// Adds the program prefix and the closing full stop itself, so callers pass the bare message
// without a newline. Does not return.
void fatal(const char *fmt, ...) {
  fputs("drovel: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputs(".\n", stderr);
  exit(1);
}

// Like fatal, but puts the reason held in errno before the caller's text, so errno must still be
// the one from the failed call.
void sysfatal(const char *fmt, ...) {
  // Saved first, since the output calls below may change errno.
  int e = errno;
  // strerrordesc_np knows exactly the numbers the C library has a text for.
  const char *text = e >= 0 ? strerrordesc_np(e) : nullptr;
  // -1 is no error number of the C library; here it stands for input that ended too early. Numbers
  // without a text are printed as they are.
  if (e == -1)
    fputs("drovel: unexpected end of file, ", stderr);
  else if (text)
    fprintf(stderr, "drovel: %s, ", text);
  else
    fprintf(stderr, "drovel: error code %d, ", e);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputs(".\n", stderr);
  exit(1);
}

// Walks the words once, from left to right. The binary's name may stand anywhere among the
// options, but exactly one is accepted.
void command_line(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    const char *w = argv[i];
    const Opt *o = nullptr;
    // A word must equal a form in full; abbreviations do not match. The option must also have all
    // its arguments behind it: with argc 3, a final "-cycle" at i = 2 fails 2 + 1 < 3 and is then
    // reported as unrecognized.
    for (const Opt &c : kOptions)
      if (((c.shortname && strcmp(w, c.shortname) == 0) || strcmp(w, c.longname) == 0) &&
          i + c.nargs < argc) {
        o = &c;
        break;
      }
    if (!o) {
      if (w[0] == '-') {
        fprintf(stderr, "drovel: unrecognized option: %s\n", w);
        usage();
      }
      if (name) {
        fprintf(stderr, "drovel: program name specified multiple times: %s\n", w);
        usage();
      }
      name = w;
      continue;
    }
    // The first argument, or null for an option without any. It is taken as it stands, even if it
    // begins with a dash.
    const char *a = o->nargs ? argv[i + 1] : nullptr;
    switch (o->act) {
      case kCycle: cycle_time = real_arg(a) * 1e-9; break;
      // From megahertz to seconds: 20 gives 1e-6 / 20 = 5e-8, the default cycle time.
      case kClock: cycle_time = 1e-6 / real_arg(a); break;
      case kBbcounts: bbcounts_name = a; break;
      case kBbaddrs: bbaddrs_name = a; break;
      case kSummary: summary = 1; break;
      case kRel: use_relocation = 1; break;
      case kNocounts: counts = 0; break;
      case kDis: disassemble = 1; break;
      // A limit implies the listing, so -disassemble need not be given as well.
      case kDislimit: disassemble = 1; dislimit = real_arg(a) / 100; break;
      case kNobbend: bbend = 0; break;
      case kMinstall: minstall = int_arg(a); break;
      case kIssue: base_issue_cycles = int_arg(a); break;
      case kAddLat: add_latency = int_arg(a); break;
      case kAddRep: add_repeat = int_arg(a); break;
      case kLglLat: logical_latency = int_arg(a); break;
      case kLglRep: logical_repeat = int_arg(a); break;
      case kShlLat: shift_latency = int_arg(a); break;
      case kShlRep: shift_repeat = int_arg(a); break;
      case kLdLat: load_latency = int_arg(a); break;
      case kFpLdLat: fp_load_latency = int_arg(a); break;
      case kBrPen: branch_penalty = int_arg(a); break;
      case kXsi: extra_shiftv_issue_cycles = int_arg(a); break;
      case kXli: extra_load_issue_cycles = int_arg(a); break;
      case kXstore: extra_store_issue_cycles = int_arg(a); break;
      case kStb: set_store_bus_time(int_arg(a)); break;
      case kLdb: set_load_bus_time(int_arg(a)); break;
      case kMul: multiply_latency = int_arg(a); break;
      case kDiv: divide_latency = int_arg(a); break;
      case kPfp:
        // The mode and its four repeat counts are set together. The arguments come in the order U
        // A M D and are read from argv directly, because a holds just the first.
        fp_pipelining = 8;
        fp_repeat = int_arg(argv[i + 1]);
        fp_add_repeat = int_arg(argv[i + 2]);
        fp_mul_repeat = int_arg(argv[i + 3]);
        fp_div_repeat = int_arg(argv[i + 4]);
        break;
      case kFpf: fp_pipelining = 6; break;
      case kPfe: fp_pipelining = 7; break;
      case kFadd: set_fp(0, 1, int_arg(a)); break;
      case kFmul: set_fp(2, 2, int_arg(a)); break;
      case kFdiv: set_fp(3, 3, int_arg(a)); break;
      case kFsqrt: set_fp(4, 4, int_arg(a)); break;
      case kFcmp: set_fp(48, 63, int_arg(a)); break;
      case kOrion: apply({10e-9, 2, 0, 10, 42, 0, 1, 1, 2, orion_latency, 5}); break;
      // Read by position: 10 ns, load latency 3, branch penalty 2, multiply 12, divide 76, one
      // extra cycle for variable shifts, parallel multiply on, parallel divide off, floating load
      // latency 3, then the table and the mode.
      case kR4000: apply({10e-9, 3, 2, 12, 76, 1, 1, 0, 3, r4010_latency, 3}); break;
      case kVrx: apply({12.5e-9, 2, 0, 12, 36, 0, 0, 0, 2, vrx_latency, 0}); break;
    }
    // Steps over the arguments, so they are not taken for options or for the binary's name.
    i += o->nargs;
  }
  // Checked after the loop, because the name may be the last word.
  if (!name) usage();
}

}  // namespace drovel
