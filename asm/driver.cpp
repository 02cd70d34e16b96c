// The driver of ostrel: options, start-up state, the first-record rule, the
// block loop, the checks and the object at the end, the timing report.
#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbinst.h"
#include "blocks.h"
#include "branchopt.h"
#include "diag.h"
#include "directives.h"
#include "emit.h"
#include "globals.h"
#include "objwriter.h"
#include "opcodes.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "reader.h"
#include "reorg.h"
#include "reloc.h"
#include "state.h"
#include "stglue.h"
#include "symbols.h"
#include "timing.h"

// Carries one run from the command line to the object file. initialize settles the options and the
// tables, and the first input record then decides whether the symbol table is read from a file or
// begun anew. After that block_loop alternates init1, which empties the block buffer, with
// parsestmt, which fills it, and traverse_bb, which schedules and writes it. The stages share
// global settings and `severity`, where a lower value is worse; later stages test it before they
// run, so an error in one stage holds back those after it.
char binasm_input_name[1024];
// Empty means that no option named a symbol table file. do_symfile and no_symfile both test this
// before they put a name of their own here.
char symtab_name[1024];
// strttime is the last clock reading and the other three are running sums. settime moves the time
// since that reading into one of the sums.
int32_t strttime, parsetime, reorgtime, admintime;
int32_t currfunc_sym;

namespace {

constexpr std::string_view kUnit = "ostrelmain";

// Text without leading digits gives 0, and whatever follows the digits is ignored.
int32_t to_int(const char *s) { return int32_t(std::strtol(s, nullptr, 10)); }

void set_segment_bit(int seg) { realsegments |= 1u << seg; }

// One option by its position in the option table; `i` moves past a value.
void take_option(int which, int &i, int argc, const char *arg) {
  // `i` belongs to the caller's loop, so moving it keeps the value from being taken as an input
  // name. An option at the end of the line gets an empty value, which to_int turns into 0.
  auto value32 = [&](char (&buf)[32]) {
    ++i;
    if (i < argc) get_lstring(i, buf);
    else buf[0] = '\0';
  };
  auto value1024 = [&](char (&buf)[1024]) {
    ++i;
    if (i < argc) get_sstring(i, buf);
    else buf[0] = '\0';
  };
  char small[32];
  switch (which) {
    case 0: bigendian = true; break;
    case 1: bigendian = false; break;
    case 2: value32(small); gprelsize = to_int(small); break;
    case 3: moxieflag = true; break;
    case 4: reorderflag = false; break;
    case 5: optflag = 2; break;
    case 6: optflag = 0; break;
    case 7: optflag = 1; break;
    case 8: optflag = 2; break;
    // Level 3 also sets non_pic_flag; the other levels leave it alone.
    case 9: optflag = 3; non_pic_flag = true; break;
    case 10: optflag = 4; break;
    case 11: tracereorder = true; break;
    case 12: realdelays = true; break;
    case 14: float_li_flag = true; break;
    case 15: fp_hack_flag = 3; break;
    // Five neighbouring positions carry their value in the position: 18 gives 18 - 16 = 2.
    case 16: case 17: case 18: case 19: case 20: fp_hack_flag = which - 16; break;
    case 21: debugflag = 2; break;
    case 22: case 23: case 24: case 25: debugflag = which - 22; break;
    case 26: listingflag = true; break;
    case 27: {
      char buf[1024];
      value1024(buf);
      // The length comes from the destination, so outname must not be longer than the 1024 bytes
      // of `buf`.
      std::memcpy(outname, buf, sizeof outname);
      break;
    }
    case 28: profileflag = 2; break;
    case 29: case 30: case 31: case 32: profileflag = which - 29; break;
    case 33: reorder = true; break;
    case 34: value1024(symtab_name); break;
    case 35:
      verbose = true;
      std::fputs("ostrel: ", stderr);
      std::fflush(stderr);
      break;
    case 36: case 37: nowarnflag = true; warnexitflag = false; break;
    case 38: nowarnflag = false; warnexitflag = true; break;
    case 39: nowarnflag = true; warnexitflag = true; break;
    case 40: newreorg = true; break;
    // Each position clears one entry of opts.on, so 45 clears entry 4.
    case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
      opts.on[which - 41] = false;
      break;
    case 50: newreorg = false; break;
    case 51:
      // Acts only on a change of isa. A repeated option therefore keeps an fp_hack_flag set in
      // between, and case 64, which also sets isa 1, keeps its own reorganize_r6000 tables.
      if (isa != 1) {
        isa = 1;
        fp_hack_flag = 0;
        reorganize_mips2();
      }
      break;
    // Choosing this level clears fp_hack_flag, so an option that sets the flag must come later on
    // the command line to last.
    case 52: case 63: isa = 2; fp_hack_flag = 0; reorganize_r4000(); break;
    case 53: isa = 3; fp_hack_flag = 0; reorganize_mips4(); break;
    case 54: fp_pool_flag = false; break;
    case 55: case 56: case 57: case 58: opts.align = uint8_t(which - 55); break;
    case 59: opts.align_common = true; break;
    case 60: opts.gp_warn = true; break;
    case 61: non_pic_flag = true; break;
    case 62: isa = 0; break;
    case 64: isa = 1; fp_hack_flag = 0; reorganize_r6000(); break;
    case 65: r6000_lhu_flag = true; break;
    case 67: break;  // -trapuv
    case 68: peep_opt = false; break;
    case 69: peep_debug = true; break;
    case 70: swpipe_opt = false; break;
    case 71: value32(small); swpipe_debug = to_int(small); break;
    case 72: symregs_opt = false; break;
    case 73: xbb_opt = true; break;
    case 74: excpt_opt = true; set_segment_bit(7); set_segment_bit(8); break;
    case 75: diag_flag = true; break;
    case 76: mednat = true; break;
    case 77: dwopcode = true; break;
    case 78: sixtyfour_data = true; break;
    case 79: fp32regs = true; break;
    default:  // -T, -r6000LWL and names not in the table
      // Only a warning, and `i` stays put: a value written after an unknown option is handled as
      // the next argument.
      posterror(msg::unknown_option, arg, kWarning);
  }
}

}  // namespace

void init_pool_symbol(int32_t &symbol, int segment) {
  symbol = new_symbol_record();
  sym(symbol).seg = uint8_t(segment);
  sym(symbol).defined = true;
}

// The order matters: resets first, so that options have the last word, then the options, then the
// settings derived from them, and last the tables built from the result.
void initialize(int argc, char **argv) {
  rt::init_args(argc, argv);
  reset_assembler();
  reset_reader();
  std::strcpy(outname, "b.out");
  binasm_input_name[0] = '\0';
  symtab_name[0] = '\0';
  strttime = parsetime = reorgtime = admintime = 0;
  currfunc_sym = new_symbol_record();
  sym(currfunc_sym).seg = 0;
  sym(currfunc_sym).defined = true;
  init_pool_symbol(s_pool_symbol, 5);
  init_pool_symbol(d_pool_symbol, 6);

  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    char arg[32];
    get_lstring(i, arg);
    if (arg[0] == '-') {
      take_option(which_opt(arg), i, argc, arg);
    } else if (!have_input) {
      // Fetches the argument again, because `arg` holds only 32 bytes and a path may be longer.
      get_sstring(i, binasm_input_name);
      have_input = true;
    } else {
      posterror(msg::too_many_files, "", kWarning);
    }
  }

  if (!have_input) std::strcpy(binasm_input_name, "binasm");
  // Must come before `keep`. With profileflag 2 and debugflag 0 the level becomes 3, which `keep`
  // accepts, so profiling alone does not switch the optimizations off.
  if (profileflag >= 2 && debugflag <= 0) debugflag = 3;
  // The four settings below can only be lowered here. With optflag 2 and debugflag 2, `keep` is
  // false and all four end up off.
  const bool keep = optflag >= 2 && (debugflag == 0 || debugflag == 3);
  peep_opt = peep_opt && keep;
  symregs_opt = symregs_opt && keep;
  swpipe_opt = swpipe_opt && keep;
  xbb_opt = xbb_opt && keep;
  // Computed after the loop, since a later option may still change the byte order.
  sexchange = bigendian != isbigendianhost;
  set_target_order();
  build_tables();
  bbindex = 0;
  shftaddr = 0;
  if (!prepare_gp_table()) posterror("Preparing gp-tables", "", kInternal);
}

// Moving strttime along with the sum charges each interval once. With strttime 100, a clock of 130
// and a sum of 5, the sum becomes 35 and strttime 130.
void settime(int32_t &t) {
  const int32_t now = int32_t(rt::clock());
  t += now - strttime;
  strttime = now;
}

void init1() {
  if (bbindex > 0 && reorderflag && !newreorg && bbindex >= 2) {
    const bb_inst &last = pinstruction(bbindex);
    const bb_inst &before = pinstruction(bbindex - 1);
    if (!last.is_pseudo() && loadops.has(last.opcode) && !before.is_pseudo() &&
        !branchops.has(before.opcode) && !jump_or_call_ops.has(before.opcode))
      emitnop(1);
  }
  bbindex = 0;
  init_inst_heap();
  lastsegment = currsegment;
  if (!is_real_segment(currsegment)) assertion_failed("CurrSegment in realsegments", kUnit, 1640);
  // The fallback to entry 0 keeps the read inside seg_ic for a segment number past the table.
  lastic = seg_ic[currsegment < kNumSegments ? currsegment : 0];
  // What loadimmed remembers of register contents holds only within a block, since the next one
  // may also be reached by a branch.
  reset_pre_reorder_peepholes();
  endofbasicb = false;
}

void do_symfile() {
  if (symtab_name[0] == '\0') {
    const size_t n = std::strlen(binasm_input_name);
    // Room is needed for ".T" and the terminator: 1021 + 2 + 1 fills the 1024 bytes exactly.
    if (n >= 1022) {
      posterror("File name too long on command line", binasm_input_name, kError);
      ostrel_exit(1);
    }
    std::memcpy(symtab_name, binasm_input_name, n + 1);
    // "prog.G" becomes "prog.T", and "prog" also becomes "prog.T". The test on `n` asks for at
    // least one character before the suffix.
    if (n >= 3 && symtab_name[n - 2] == '.' && symtab_name[n - 1] == 'G') symtab_name[n - 1] = 'T';
    else std::strcat(symtab_name, ".T");
  }
  if (st_readbinary(symtab_name, 'a') == -2) {
    call_perror(kError, symtab_name);
    return;
  }
  symtab_name[0] = '\0';
  st_asinit(symtab_name, debugflag);
}

void no_symfile() {
  if (symtab_name[0] != '\0')
    posterror("Because file contains iasm0 directive, -t option is ignored", binasm_input_name, kWarning);
  st_cuinit();
  // Reads 1024 bytes, so outname must be at least that long; together with the copy in take_option
  // this fixes its size at 1024.
  std::memcpy(symtab_name, outname, sizeof symtab_name);
  st_asinit(symtab_name, debugflag);
}

namespace {

// Passes over empty slots, defined symbols and those never referenced ahead. The current line and
// file are moved to the symbol's own, so that the error belongs to that place.
void do_check_fixup(int32_t rec, int32_t number) {
  if (!rec) return;
  Symbol &s = sym(rec);
  if (s.defined || !s.fwd_ref) return;
  currentline = s.line;
  currentfile = s.file;
  std::string name = s.name;
  // A nameless symbol is shown by its number. A name that starts with a digit is cut at '$', so
  // "12$3" is shown as "12"; without '$' it stays whole.
  if (name.empty()) name = std::to_string(number);
  else if (name[0] >= '0' && name[0] <= '9') name = name.substr(0, name.find('$'));
  posterror("Label referenced but not defined", name.c_str(), kError);
}

}  // namespace

void check_fixups() {
  posterror("Not all branch-label symbols were defined", "", kError);
  for (int32_t i = 0; i < sym_tab.alloc_len; ++i) do_check_fixup(sym_tab.slot[i], i);
  for (const auto &[i, rec] : sym_tab.far) do_check_fixup(rec, i);
  // Negative numbers are stored under their absolute value, so slot 7 is reported as -7.
  for (int32_t i = 0; i < neg_sym_tab.alloc_len; ++i) do_check_fixup(neg_sym_tab.slot[i], -i);
  for (const auto &[i, rec] : neg_sym_tab.far) do_check_fixup(rec, -i);
}

namespace {

void report_times() {
  settime(admintime);
  std::printf("parse time    :%6d\n", parsetime);
  std::printf("reorg time    :%6d\n", reorgtime);
  std::printf("admin time    :%6d\n", admintime);
  // This is the clock reading itself and need not equal the three sums, because strttime is set
  // only after initialize.
  std::printf("     total    :%6d\n", int32_t(rt::clock()));
  std::printf("\n");
  std::printf("Nops Inserted :%6d\n", nopinserted);
  std::printf("Nops Remaining:%6d\n", nopsremaining);
  std::fflush(stdout);
}

// Schedules and writes the blocks collected; the time goes to reorgtime.
void schedule_blocks() {
  // Closes the open interval first, so that scheduling is not charged with time spent before it.
  if (listingflag) settime(admintime);
  traverse_bb();
  if (listingflag) settime(reorgtime);
}

void block_loop() {
  do {
    init1();
    if (listingflag) settime(admintime);
    parsestmt();
    if (listingflag) settime(parsetime);
    if (bbindex > 0 && reorderflag) {
      const bb_inst &last = pinstruction(bbindex);
      if (!last.is_pseudo() && (branchops.has(last.opcode) || jump_or_call_ops.has(last.opcode))) {
        const bool likely = br_likely_ops.has(last.opcode);
        emitnop(1);
        // bbindex now names the new nop. The delay slot of a likely branch runs only when the
        // branch is taken, so the nop is pinned in place.
        if (likely) pinstruction(bbindex).movable = false;
      }
    }
    // Elements count from 1. isa is one less than the level in the messages, so a Mark III opcode
    // is accepted from isa 2.
    for (int32_t i = 1; i <= bbindex; ++i) {
      const bb_inst &r = pinstruction(i);
      if (r.is_pseudo()) continue;
      if (isa == 0 && mark2ops.has(r.opcode)) posterror("Mark II opcode used without -mips2", "", kWarning);
      if (isa < 2 && mark3ops.has(r.opcode)) posterror("Mark III opcode used without -mips3", "", kWarning);
      if (isa < 3 && mark4ops.has(r.opcode)) posterror("Mark IV opcode used without -mips4", "", kWarning);
    }
    if (binasm_eof() || (lastinstr == iend && pendinginstr)) schedule_blocks();
  } while (!binasm_eof() || pendinginstr || br2patch != 0);
}

int exit_status() {
  if (severity <= kError) return 1;
  if (warnexitflag && severity <= kWarning) return 1;
  return 0;
}

}  // namespace

int ostrel_main(int argc, char **argv) {
  initialize(argc, argv);
  strttime = int32_t(rt::clock());
  if (!binasm_open(binasm_input_name)) {
    call_perror(kError, binasm_input_name);
    return 1;
  }
  if (!binasm_whole_records() || binasm_eof()) {
    // A cut record, or no first record at all.
    binasm_corrupt();
    return 1;
  }
  const unsigned first = binasm_current().itype();
  if (first == iasm0) {
    fromas0 = true;
    no_symfile();
  } else if (first == iverstamp) {
    do_symfile();
  } else {
    binasm_corrupt();
  }
  // `severity > kError` means that no error has been posted so far.
  if (severity > kError) binasm_check_current();

  bool looped = false;
  if (severity > kError && !binasm_eof()) {
    if (profileflag >= 2) mcount_address = enter_undef_sym("_mcount");
    block_loop();
    looped = true;
  }
  if (looped && is_nonleaf) create_function_table();
  flush_line_no();
  if ((debugflag == 0 || debugflag == 3) && optflag > 0) branchreorder();
  // Gives trailing labels their places before the patches that may refer to them are written.
  for (int s : {0, 1, 2, 9}) definealabel(s, 1);
  // A far branch to a label at the very end of the text.
  write_br_patches();
  if (severity >= kWarning) {
    if (fixup_count > 0) check_fixups();
    if (fixup_count < 0) assertion_failed("fixup_count = 0", kUnit, 1868);
  }
  // Tested again because check_fixups posts errors: undefined labels leave no object, while
  // warnings alone still do.
  if (severity >= kWarning) wrcoffobj();
  if (listingflag) report_times();
  if (verbose) std::fputc('\n', stderr);
  return exit_status();
}
