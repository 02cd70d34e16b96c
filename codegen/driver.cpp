/*
 * Runs one compilation from the command line to the exit status. The options fill a DriverOptions
 * record and the global settings, and the register counts and the symbol table are dealt with
 * before any tree is built. Each procedure then passes through building, translation, optional
 * label optimisation and evaluation, which share the instruction buffer and the tree heap; both
 * are reset for the next one. The declarations are written after the last procedure, so the
 * procedures wait in a temporary file until the two are joined.
 */
#include "driver.h"

#include <cstdio>
#include <limits>
#include <unistd.h>

#include "alloc.h"
#include "binasm_file.h"
#include "emit.h"
#include "globals.h"
#include "listing.h"
#include "phases.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "regs.h"
#include "report.h"
#include "symbols.h"
#include "tree.h"
#include "ucode.h"

// Taken at the top of each turn of the procedure loop and released at its end, so no pointer into
// the tree heap may be kept from one procedure to the next.
void *tree_heap_mark;

namespace {

constexpr std::string_view kModule = "palvin";

constexpr std::string_view msg_must_specify = "Must specify .F file";
constexpr std::string_view msg_cannot_read_st = "Cannot read symbol table file";
constexpr std::string_view msg_not_understood = " not understood";
constexpr std::string_view msg_filename_required = "filename required after ";
constexpr std::string_view msg_numeric_required = "numeric argument required for ";
constexpr std::string_view msg_name_too_long = "file name too long: ";
constexpr std::string_view msg_st_name_too_long = "symbol table file name too long: ";
constexpr std::string_view msg_too_few_cg = "insufficient code generator registers";
constexpr std::string_view msg_too_few_fp_cg = "insufficient code generator fp registers";
constexpr std::string_view msg_illegal_reg_type = "illegal register type";
constexpr std::string_view msg_too_many_regs = "too many registers";
constexpr std::string_view msg_too_many_fp_regs = "too many fp registers";
constexpr std::string_view msg_no_temp = "No suitable file can be created";

// One line on the error stream, standard output flushed first.
void say(std::string_view a, std::string_view b = {}) {
  std::fflush(stdout);
  std::string line;
  line.reserve(a.size() + b.size() + 1);
  line += a;
  line += b;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Arguments are blank-padded as the program reads them: trailing blanks
// never count.
std::string_view trimmed(const char *arg) {
  std::string_view s(arg);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// substr stops at the end of s, so a string shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Unsigned decimal digits up to the first blank; an empty value is 0.  Any
// other character, or a value beyond the 32-bit settings, is refused.
bool parse_number(std::string_view s, int32_t &value) {
  std::size_t blank = s.find(' ');
  if (blank != std::string_view::npos) s = s.substr(0, blank);
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Testing after each digit keeps v far inside 64 bits however long the string is: it can reach
    // at most 2147483647 * 10 + 9 before it is refused.
    if (v > std::numeric_limits<int32_t>::max()) return false;
  }
  value = int32_t(v);
  return true;
}

// Walks the arguments with one shared index, i_. An option that takes a value moves i_ onto that
// value, so run() carries on behind it. A false result ends the walk at once, and settings made by
// earlier options stay made.
class OptionReader {
 public:
  OptionReader(int argc, char **argv, DriverOptions &o) : argc_(argc), argv_(argv), o_(o) {}

  bool run() {
    for (i_ = 1; i_ < argc_; ++i_) {
      std::string_view arg = trimmed(argv_[i_]);
      // An empty argument counts as a name too: it empties o.input, and unless a later operand
      // fills it again palvin_main reports the missing file.
      if (arg.empty() || arg[0] != '-') {
        if (!take_name(arg, o_.input)) return false;
        continue;
      }
      if (!option(arg)) return false;
    }
    return true;
  }

 private:
  // False only when a needed value is missing or refused. An unknown option gives a message and
  // returns true, so the run goes on.
  bool option(std::string_view arg);

  // The next argument as a file name; false (with the message) when there
  // is none or it is too long.
  bool next_name(std::string_view opt, std::string &name, std::size_t limit = kMaxFileName) {
    if (i_ + 1 >= argc_) {
      say(msg_filename_required, opt);
      return false;
    }
    // The value is taken even when it begins with '-': "-o -v" names the output "-v".
    return take_name(trimmed(argv_[++i_]), name, limit);
  }
  static bool take_name(std::string_view value, std::string &name, std::size_t limit = kMaxFileName) {
    if (value.size() > limit) {
      // The limit also selects the message, so kMaxSymtabName and kMaxFileName must stay
      // different.
      say(limit == kMaxSymtabName ? msg_st_name_too_long : msg_name_too_long, value);
      return false;
    }
    name = value;
    return true;
  }
  // The next argument as a number.  A missing one is an error unless
  // `missing_is_zero`.
  bool next_number(std::string_view opt, int32_t &value, bool missing_is_zero = false) {
    if (i_ + 1 >= argc_) {
      // Missing means the end of the command line: "-rega" followed by "-v" is still an error,
      // because "-v" is not a number.
      if (missing_is_zero) {
        value = 0;
        return true;
      }
      say(msg_numeric_required, opt);
      return false;
    }
    if (!parse_number(trimmed(argv_[++i_]), value)) {
      say(msg_numeric_required, opt);
      return false;
    }
    return true;
  }
  static void not_understood(std::string_view arg) { say(arg, msg_not_understood); }

  int argc_;
  char **argv_;
  DriverOptions &o_;
  int i_ = 0;
};

bool OptionReader::option(std::string_view arg) {
  if (arg.size() < 2) {
    not_understood(arg);
    return true;
  }
  // A blank stands for an absent third character, which lets the cases below test it without
  // looking at the size; -g and -O use it to tell a missing digit from a wrong one.
  char third = arg.size() > 2 ? arg[2] : ' ';
  switch (arg[1]) {
    case 'o':
      if (arg == "-o") return next_name(arg, o_.binasm);
      break;
    case 'u':
      if (starts_with(arg, "-ufsa")) { ufsa = true; return true; }
      if (starts_with(arg, "-ufsm")) { ufsm = true; return true; }
      if (arg == "-u") return next_name(arg, o_.udump);
      break;
    case 'l':
      if (arg == "-l") {
        ascii_out = true;
        return next_name(arg, o_.listing);
      }
      break;
    case 't':
      if (starts_with(arg, "-temp")) {
        o_.keep_temp = true;
        return next_name("-temp", o_.temp);
      }
      if (starts_with(arg, "-trapuv")) { init_dynmem = true; return true; }
      if (arg == "-t") return next_name(arg, o_.symtab, kMaxSymtabName);
      break;
    case 'e':
      if (arg == "-e") {
        o_.dumping = true;
        return next_name(arg, o_.dumpfile);
      }
      if (arg == "-excpt") { excpt = true; return true; }
      break;
    case 'd':
      // This exact spelling has to be tested first, since anything else that begins with -d turns
      // on dumping and debug_palvin.
      if (arg == "-dwopcode") {
        isa = 2;
        // With opcode_arch non-zero dw_is_pair_op is false, so 64-bit integer operations become
        // single instructions.
        opcode_arch = 1;
      } else {
        o_.dumping = true;
        debug_palvin = true;
      }
      return true;
    case 'E':
      if (third == 'L') { lsb_first = true; return true; }
      if (third == 'B') { lsb_first = false; return true; }
      break;
    case 'g':
    case 'O':
      // Only the first digit counts: "-O25" sets level 2, while "-O5" is not understood.
      if (third >= '0' && third <= '4') {
        (arg[1] == 'g' ? o_.glevel : o_.olevel) = third - '0';
        return true;
      }
      // A bare "-g" or "-O" is reported, yet the run goes on with the level unchanged.
      if (third == ' ') {
        say(msg_numeric_required, arg.substr(0, 2));
        return true;
      }
      break;
    case 'G':
      if (arg == "-G") return next_number(arg, sdata_max);
      break;
    case 'r':
      if (starts_with(arg, "-reg")) {
        int32_t n = 0;
        if (!next_number(arg, n, true)) return false;
        // The fifth character picks the class and the next argument is the count: "-rege 8" sets
        // n_saved_regs to 8. A bare "-reg" uses up its number and changes nothing.
        process_reg(arg.size() > 4 ? arg[4] : ' ', n);
        return true;
      }
      break;
    case 'f':
      if (starts_with(arg, "-freg")) {
        int32_t n = 0;
        if (!next_number(arg, n, true)) return false;
        process_fp_reg(arg.size() > 5 ? arg[5] : ' ', n);
        return true;
      }
      break;
    case 'L':
      if (arg == "-L") { o_.cross_jump = true; return true; }
      break;
    case 'F':
      if (third == 'P') { use_real_fp_for_all = true; return true; }
      break;
    case 'v':
      if (arg == "-v") { o_.verbose = true; return true; }
      break;
    case 'n':
      if (arg == "-nooffsetopt") { nooffsetopt = true; return true; }
      if (arg == "-notailopt") { tail_call_opt = false; return true; }
      break;
    case 'm':
      if (arg == "-mips1") { isa = 0; return true; }
      if (arg == "-mips2") { isa = 1; return true; }
      // Unlike -dwopcode and -64data, this leaves opcode_arch as it is, and with it the choice
      // between register pairs and single registers.
      if (arg == "-mips3") { isa = 2; return true; }
      break;
    case 'a':
      if (starts_with(arg, "-apc")) { apc = true; return true; }
      if (starts_with(arg, "-align32")) { align32 = true; return true; }
      // These alignments are accepted without a message and change no setting.
      if (starts_with(arg, "-align8") || starts_with(arg, "-align16") ||
          starts_with(arg, "-align64"))
        return true;
      break;
    case 'w':
      if (third >= '1' && third <= '3') {
        o_.warn_level = third - '0';
        // "-w1" and "-w3" set the level and stop the printing of warnings; "-w2" sets the level
        // only.
        if (third != '2') print_warnings = false;
      } else {
        print_warnings = false;
      }
      return true;
    case 'c':
      if (arg == "-checkstack") return next_number(arg, max_stack);
      break;
    case '6':
      if (arg == "-64data") {
        isa = 2;
        opcode_arch = 1;
        basicint = false;
        return true;
      }
      break;
    default:
      break;
  }
  not_understood(arg);
  return true;
}

void tree_dump(rt::Text &f, std::string_view phase, tree_node *chain) {
  rt::write_string(f, "Tree dump after ");
  rt::write_string(f, phase);
  rt::writeln(f);
  rt::writeln(f);
  print_tree(f, chain, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  rt::writeln(f);
  // Flushing here puts the dump out before the next phase starts, so it is there even if that
  // phase ends the process.
  rt::flush(f);
}

// Label statements get the numbers they carry into the binasm; jumps reach
// their labels by link and follow.
void assign_dense_labels(tree_node *chain) {
  for (tree_node *s = chain; s != nullptr; s = s->next) {
    // A Ulab at Lexlev 1 keeps the number it already has in I1.
    if (s->u.Opc == Uclab || (s->u.Opc == Ulab && s->u.Lexlev != 1)) s->u.I1 = gen_label_id();
  }
}

// The temporary file made with mkstemp goes away however the run ends;
// one named by -temp stays.
std::string pending_temp;
// May run twice, directly at the end of a normal run and again through at_exit; clearing the name
// makes the second call do nothing.
void remove_pending_temp() {
  if (!pending_temp.empty()) ::unlink(pending_temp.c_str());
  pending_temp.clear();
}

// The procedure's prefix, then its body, from the instruction buffer.
void write_ibuffer() {
  // The body and the prefix share one buffer from opposite ends. The body holds slots 1 to i_ptr -
  // 1, and the prefix runs down from the last slot to d_ptr + 1: with ibuffer_size 1000 and d_ptr
  // 990 it has 10 slots.
  output_inst_bin(&ibuffer_slot(1), i_ptr - 1, &ibuffer_slot(ibuffer_size), ibuffer_size - d_ptr);
}

// The declarations go to the binasm file as the prefix fills.
void write_prefix() { output_inst_bin(nullptr, 0, &ibuffer_slot(ibuffer_size), ibuffer_size - d_ptr); }

}  // namespace

bool parse_options(int argc, char **argv, DriverOptions &o) {
  return OptionReader(argc, argv, o).run();
}

void set_opts(int32_t o, int32_t g) {
  glevel = g;
  olevel = o;
  // Debugging level 2 holds optimisation down to level 1: o 3 with g 2 takes the default branch,
  // although olevel still says 3.
  int32_t level = (g == 2 && o >= 2) ? 1 : o;
  // Above level 0, g 0 and 3 turn opt_labels on and set opt_cse to 2; any other g leaves labels
  // off and opt_cse at 1.
  bool full_debug_or_none = g == 0 || g == 3;
  int32_t cse = full_debug_or_none ? 2 : 1;
  switch (level) {
    case 0:
      opt_cse = 1;
      opt_labels = false;
      opt_parms = true;
      ignore_vreg = false;
      tail_call_opt = false;
      break;
    case 2:
      opt_cse = cse;
      opt_labels = full_debug_or_none;
      opt_parms = false;
      ignore_vreg = true;
      tail_call_opt = false;
      break;
    // The only branch that leaves tail_call_opt alone, so that -notailopt still has its effect
    // here.
    case 3:
    case 4:
      opt_cse = cse;
      opt_labels = full_debug_or_none;
      opt_parms = false;
      ignore_vreg = true;
      break;
    default:  // 1
      opt_cse = cse;
      opt_labels = full_debug_or_none;
      opt_parms = true;
      ignore_vreg = false;
      tail_call_opt = false;
      break;
  }
}

void process_reg(char c, int32_t n) {
  switch (c) {
    case 'a': n_parm_regs = n; break;
    case 'e': n_saved_regs = n; break;
    case 'r': n_unsaved_regs = n; break;
    case 'g':
      // An internal error ends the process, so a count below 4 is never stored.
      if (n < 4) internal_error(103, kModule, msg_too_few_cg);
      n_cg_regs = n;
      break;
    case ' ': break;
    default: internal_error(119, kModule, msg_illegal_reg_type);
  }
}

void process_fp_reg(char c, int32_t n) {
  switch (c) {
    case 'a': n_fp_parm_regs = n; break;
    case 'e': n_saved_fp_regs = n; break;
    case 'r': n_unsaved_fp_regs = n; break;
    case 'g':
      if (n < 2) internal_error(131, kModule, msg_too_few_fp_cg);
      n_fp_cg_regs = n;
      break;
    // A bare "-freg" empties the other three classes and keeps one register less than asked for:
    // "-freg 6" gives n_fp_cg_regs 5. Without a number n is 0 and the check below ends the run.
    // Options are taken in order, so a later "-frega" can fill its class again.
    case ' ':
      n_fp_parm_regs = 0;
      n_unsaved_fp_regs = 0;
      n_saved_fp_regs = 0;
      if (n < 2) internal_error(147, kModule, msg_too_few_fp_cg);
      n_fp_cg_regs = n - 1;
      break;
    default: internal_error(158, kModule, msg_illegal_reg_type);
  }
}

std::string derive_name(std::string_view input, char last) {
  std::string name(input);
  // Exactly one character changes, whatever it is: "x.F" with 'T' gives "x.T", and an empty name
  // stays empty.
  if (!name.empty()) name.back() = last;
  return name;
}

int palvin_main(int argc, char **argv) {
  if (argc <= 1) {
    say(kUsage);
    return 0;
  }

  // The option handlers write straight into the globals, so a reset after parse_options would wipe
  // out what they set.
  reset_settings();
  reset_errors();
  DriverOptions o;
  if (!parse_options(argc, argv, o)) return 1;

  if (o.input.empty()) {
    say(msg_must_specify);
    return 1;
  }
  // The sums wait until all options are read, because the counts may come in any order. The three
  // integer classes may total 18 and the floating-point ones 10.
  if (n_parm_regs + n_saved_regs + n_unsaved_regs >= 19)
    internal_error(656, kModule, msg_too_many_regs);
  if (n_fp_parm_regs + n_saved_fp_regs + n_unsaved_fp_regs >= 11)
    internal_error(661, kModule, msg_too_many_fp_regs);
  // Counts that pass the sums may still name a register twice or leave
  // the register table; the pool would be corrupt.
  if (std::string_view bad = check_reg_counts(); !bad.empty()) internal_error(662, kModule, bad);

  rt::Text listing;
  if (!o.listing.empty()) rt::rewrite(listing, o.listing);

  std::string symtab_name = o.symtab.empty() ? derive_name(o.input, 'T') : o.symtab;
  // A derived name has not been measured yet: it is as long as the input name, which may have 1024
  // characters against 127 here.
  if (symtab_name.size() > kMaxSymtabName) {
    say(msg_st_name_too_long, symtab_name);
    return 1;
  }
  st_setmsgname("palvin");
  if (st_readbinary(symtab_name.c_str(), 'r') < 0) {
    say(msg_cannot_read_st);
    return 1;
  }

  initialize_tree();
  init_ibuffer();
  uini();
  initur(o.input.c_str());

  std::string binasm_name = o.binasm.empty() ? derive_name(o.input, 'G') : o.binasm;
  rt::Text dump_file;
  if (!o.dumpfile.empty()) rt::rewrite(dump_file, o.dumpfile);
  // Without -e, the dumps that -d asks for go to the error stream.
  rt::Text &dump = o.dumpfile.empty() ? rt::err() : dump_file;

  set_opts(o.olevel, o.glevel);
  if (o.verbose) {
    std::fflush(stdout);
    std::fputs("palvin:", stderr);
  }

  clear_sym_tab();
  std::string temp_name;
  if (o.keep_temp) {
    temp_name = o.temp;
    open_bin_file(temp_name);
  } else {
    temp_name = open_temp_bin_file();
    if (temp_name.empty()) internal_error(213, kModule, msg_no_temp);
    // A file named by -temp is never recorded here, which is why it outlives the run.
    pending_temp = temp_name;
    rt::at_exit(remove_pending_temp);
  }

  for (;;) {
    clear_ibuffer();
    // Marking before build_tree lets one release free the procedure's whole tree. The last turn,
    // which finds no procedure, releases its mark as well.
    tree_heap_mark = alloc_mark(&tree_heap);
    if (tree_heap_mark == nullptr) internal_error(690, kModule, msg_no_memory);
    tree_node *chain = build_tree(o.verbose);
    if (chain == nullptr) {
      alloc_release(&tree_heap, tree_heap_mark);
      break;
    }
    if (o.dumping) tree_dump(dump, "Build", chain);
    chain = translate_tree(chain);
    if (o.dumping) tree_dump(dump, "Translate", chain);
    if (opt_labels) labelopt(chain, dump, o.dumping, o.cross_jump);
    // Numbers are given before u_tree and eval run, so the ucode dump and the emitted code carry
    // the same ones.
    assign_dense_labels(chain);
    if (!o.udump.empty()) {
      inituwrite(o.udump.c_str());
      u_tree(chain);
    }
    init_eval();
    eval(chain, xnoreg);
    // The buffer must go out now, as the next turn begins by clearing it.
    write_ibuffer();
    alloc_release(&tree_heap, tree_heap_mark);
  }

  close_bin_file();
  clear_ibuffer();
  open_bin_file(binasm_name);
  // The hook is in place just while the declarations are emitted; in the loop above, a procedure
  // goes out whole through write_ibuffer.
  prefix_writer = write_prefix;
  emit_vers();
  output_decls();
  write_ibuffer();
  prefix_writer = nullptr;
  close_bin_file();
  // The join takes both files by name, after both have been closed, and the temporary file can be
  // removed only once it is done.
  cat_files(binasm_name, temp_name);
  if (!o.keep_temp) remove_pending_temp();
  if (!o.listing.empty()) output_inst_ascii(binasm_name, listing);
  if (o.verbose) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  // The output files are already written at this point, even when the status is 1.
  return has_errors(o.warn_level) ? 1 : 0;
}
