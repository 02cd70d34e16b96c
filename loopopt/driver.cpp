// The loopopt driver: options and file names, start-up, and the cycle that
// reads, analyses, transforms and writes back one procedure at a time.  An
// error in one procedure's analysis abandons only that procedure, which is
// then written exactly as it was read.
#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "loops.h"
#include "pt.h"
#include "ddinfo.h"
#include "norm.h"
#include "phases.h"
#include "print.h"
#include "uctree.h"
#include "ucutil.h"

namespace {

constexpr char kNoInput[] = "No input file specified.\n";
constexpr char kMoreThanOne[] = "More than one file not supported.\n";
constexpr char kTooMany[] = "Too many files to look at.\n";
constexpr char kNameTooLong[] = "File name too long.\n";
constexpr char kCantOpenDep[] = "ERROR : Unable to open file for dumping dependence info.";
constexpr char kCantWriteDep[] = "ERROR : Unable to write to info_file. ";
constexpr char kEmptyInput[] = "ERROR : The ucode input holds no procedure.\n";
constexpr char kCutShort[] = "ERROR : The ucode input ends inside a procedure.\n";
constexpr char kAborted[] = "Compiler aborted optimization for varied reasons.\n";
constexpr char kGotStmts[] = "Finished with getting all of the stmts.\n";
constexpr char kGotLoops[] = "Finished with getting loop info.\n";
constexpr char kBuiltGraph[] = "Finished with building the graph.\n";
constexpr char kDumpingDeps[] = "Dumping out the dependence graph into the file.\n ";
constexpr char kInitial[] = "Initial program\n";
constexpr char kAfterCodegen[] = "Dumping out statements after code generation.\n";

// The longest file name accepted, in characters; scan ends the program with status 1 on a longer
// one.
constexpr size_t kMaxName = 1023;
// Up to five names are collected, and a sixth makes scan abort; loopopt_main uses at most the
// first three.
constexpr int kMaxNames = 5;

// Ties a word given after -X to the index in dd_debug_flags that it switches on. The whole word
// must match: -Xmain sets dbg_main, while a word found neither here nor among the cases of scan is
// ignored without a message.
struct XWord {
  const char *word;
  int byte;
};
constexpr XWord kXWords[] = {
    {"ban", dbg_ban},         {"sep", dbg_sep},           {"test", dbg_test},
    {"main", dbg_main},       {"util", dbg_util},         {"bldgr", dbg_bldgr},
    {"invar", dbg_invar},     {"simp", dbg_simp},         {"ddmain", dbg_ddmain},
    {"bldinfo", dbg_bldinfo}, {"getc", dbg_getc},         {"symtab", dbg_symtab},
    {"findloop", dbg_findloop}, {"ptmain", dbg_ptmain},   {"piblock", dbg_piblock},
    {"regalloc", dbg_regalloc}, {"unroll", dbg_unroll},   {"opt", dbg_opt},
    {"graph", dbg_graph},     {"red", dbg_red},           {"dump", dbg_dump},
    {"inter", dbg_inter},     {"stnorm", dbg_stnorm},     {"bblock", dbg_bblock},
    {"print", dbg_print},     {"noassoc", dbg_noassoc},   {"regshuf", dbg_regshuf},
    {"verbose", dbg_verbose}, {"nocopy", dbg_nocopy},
};

struct Options {
  std::vector<std::string> names;
  bool abort_flag = false;  // -Xabort
};

void say(const char *text) { std::fputs(text, stdout); }

// An option whose value is the next argument, given last, is ignored.
Options scan(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    // An empty argument counts as a file name; testing for it first keeps a[0] from being read on
    // an empty view.
    if (a.empty() || a[0] != '-') {
      if (o.names.size() == size_t(kMaxNames)) {
        say(kTooMany);
        ucode::abort();
      }
      if (a.size() > kMaxName) {
        say(kNameTooLong);
        std::fflush(stdout);
        std::exit(1);
      }
      o.names.emplace_back(a);
      continue;
    }
    bool has_next = i + 1 < argc;
    if (a.starts_with("-X")) {
      std::string_view w = a.substr(2);
      if (w == "turnoff") {
        if (!has_next) continue;
        std::string_view v = argv[++i];
        if (v == "all") dd_debug_flags[dbg_turnoff_all] = 1;
        else if (v == "inter") dd_debug_flags[dbg_turnoff_inter] = 1;
        else if (v == "unroll") dd_debug_flags[dbg_turnoff_unroll] = 1;
      } else if (w == "unrollthreshold") {
        if (has_next) set_unroll_threshold(std::atol(argv[++i]));
      } else if (w == "abort") {
        o.abort_flag = true;
      } else {
        for (const XWord &x : kXWords)
          if (w == x.word) dd_debug_flags[x.byte] = 1;
      }
    } else if (a.starts_with("-G") || a.starts_with("-o") || a == "-Olimit" || a == "-feedback") {
      // The value is stepped over unread, so that it does not land among the file names.
      if (has_next) i++;
    }
  }
  return o;
}

void write_procedure(bool as_read) {
  if (as_read) {
    write_as_read();
    return;
  }
  if (dd_last_stmt < 0) return;
  // Follows next_stmt, since the order of the array need not be the order of the program once
  // statements have been inserted. The loop stops short of dd_last_stmt, which is written
  // separately below.
  for (int32_t i = 0; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) write_stmt(i);
  write_stmt(dd_last_stmt);
}

// The order matters. dd_clear_stmts takes its bound from dd_next_stmt and st_killattrib needs
// symbol_def_bits, and init_all resets both, so those two come first. The trees left from a
// normalisation are released before uc_nodes_reset.
void clear_procedure() {
  dd_clear_stmts();
  bb_free_symbols();
  st_killattrib(&symbol_def_bits);
  init_all();
  // An abandoned normalisation may still hold trees of this procedure.
  end_normalization();
  uc_nodes_reset();
  uc_reader_clear();
}

}  // namespace

void (*loopopt_after_transform)() = nullptr;

namespace {

// Steps 2 to 4 of a procedure's cycle; false when it was abandoned.
bool analyse(const Options &o, std::FILE *dep, bool &dep_failed) {
  try {
    st_attrib(&symbol_def_bits, int32_t(sizeof(*symbol_def_bits)));
    if (debug(dbg_print)) {
      say(kInitial);
      dump_all_stmts();
    }
    if (debug(dbg_main)) say(kGotStmts);
    // With -Xabort the procedure still counts as analysed: it is written from its statement
    // records, untransformed, unless proc_as_read asks for the original records.
    if (o.abort_flag || proc_as_read()) return true;
    dd_bldinfo();
    if (debug(dbg_main)) say(kGotLoops);
    dd_main();
    if (debug(dbg_main)) say(kBuiltGraph);
    pt_main();
    if (loopopt_after_transform) loopopt_after_transform();
    if (debug(dbg_dump)) {
      say(kAfterCodegen);
      dump_all_stmts();
    }
    if (debug(dbg_main)) say(kDumpingDeps);
    // A failed dump does not abandon the procedure. The transformed code is still written, and
    // loopopt_main ends the run with status 1 afterwards.
    if (dep && !dd_dump_dd(dep)) dep_failed = true;
    return true;
  } catch (const dd_abandon &) {
    return false;
  }
}

}  // namespace

int loopopt_main(int argc, char **argv) {
  if (argc < 2) say(kNoInput);
  Options o = scan(argc, argv);
  size_t n = o.names.size();
  std::FILE *dep = nullptr;
  // The dependence file is opened for exactly three names. With four or five, dep stays null, a
  // message is printed and the run goes on with the first two names.
  if (n == 3) {
    dep = std::fopen(o.names[2].c_str(), "w");
    if (!dep) {
      // Before the first procedure there is nothing to recover to.
      try {
        dd_error(kCantOpenDep);
      } catch (const dd_abandon &) {
        std::fflush(stdout);
        return 1;
      }
    }
  }
  if (n == 4 || n == 5) say(kMoreThanOne);
  uini();
  initur(n > 0 ? o.names[0].c_str() : "");
  std::string out = n < 2 ? "out:" : o.names[1];
  // The output is not opened until inituwrite below, so a failure here has just the dependence
  // file to close.
  try {
    dd_initSpace(1, 1);
    st_alloc(20);
    init_block_tab();
  } catch (const dd_abandon &) {
    if (dep) std::fclose(dep);
    std::fflush(stdout);
    return 1;
  }
  inituwrite(out.c_str());

  bool first = true;
  // A nonzero result from get_all_stmts ends the loop, but only after the body has handled what
  // that call read. When the call throws, done stays false, so the damaged procedure is written as
  // read and the next one is tried.
  for (bool done = false; !done;) {
    bool read_failed = false;
    try {
      done = get_all_stmts() != 0;
    } catch (const dd_abandon &) {
      if (first) {
        // The first procedure has no recovery point to return to.
        uputclose();
        if (dep) std::fclose(dep);
        std::fflush(stdout);
        return 1;
      }
      read_failed = true;
    }
    if (proc_records().empty()) {
      // Nothing was read: an empty input, or the end after the last Uend.
      clear_procedure();
      if (first) {
        say(kEmptyInput);
        ugetclose();
        uputclose();
        if (dep) std::fclose(dep);
        std::fflush(stdout);
        return 1;
      }
      break;
    }
    first = false;
    bool dep_failed = false;
    // Kept in a variable because it is needed again after clear_procedure has called
    // uc_reader_clear.
    bool cut = proc_cut_short();
    // A procedure cut short is passed on as read, and the run fails.
    bool analysed = !read_failed && !cut && analyse(o, dep, dep_failed);
    // Must come before clear_procedure, where init_all sets abort_operation back to zero.
    if (abort_operation) say(kAborted);
    write_procedure(!analysed || proc_as_read());
    clear_procedure();
    if (cut) {
      say(kCutShort);
      ugetclose();
      uputclose();
      if (dep) std::fclose(dep);
      std::fflush(stdout);
      return 1;
    }
    if (dep_failed) {
      // The information file no longer matches the ucode: the run fails.
      ugetclose();
      uputclose();
      std::fclose(dep);
      std::fflush(stdout);
      return 1;
    }
  }
  ugetclose();
  uputclose();
  // Output still buffered is written by fclose, so a full disk may show up here for the first
  // time; its result therefore decides the exit status.
  if (dep && std::fclose(dep) != 0) {
    std::printf("%s\n", kCantWriteDep);
    std::fflush(stdout);
    return 1;
  }
  std::fflush(stdout);
  return label_overflow ? 1 : 0;
}
