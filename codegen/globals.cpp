/*
 * Holds the settings shared by the command line and the phases, and puts them in their starting
 * state. The definitions carry no initialisers, so they read as zero until the static object near
 * the end calls reset_settings. A later call restores each of them, per-procedure state included,
 * so a new setting needs an assignment there too, or a second run in one process inherits the
 * first one's value.
 */
#include "globals.h"

#include "platform/rt.h"

int32_t n_parm_regs;
int32_t n_saved_regs;
int32_t n_unsaved_regs;
int32_t n_cg_regs;
int32_t n_fp_parm_regs;
int32_t n_saved_fp_regs;
int32_t n_unsaved_fp_regs;
int32_t n_fp_cg_regs;
int32_t sdata_max;
int32_t max_stack;
bool print_warnings;
bool tail_call_opt;
bool first_ent;
bool basicint;
int32_t opcode_arch;
int32_t isa;
bool lsb_first;
bool ascii_out;
bool excpt;
bool init_dynmem;
bool use_real_fp_for_all;
bool debug_palvin;
bool apc;
bool align32;
bool ufsa;
bool ufsm;
bool nooffsetopt;
int32_t olevel;
int32_t glevel;
int32_t opt_cse;
bool opt_labels;
bool opt_parms;
bool ignore_vreg;
int32_t source_language;
bool reversed_stack;
int32_t first_pmt_offset;
bool resident_text;
bool has_cia_in_file;
int32_t stack_limit_bn;
bool pseudo_leaf;
bool use_fp;
int32_t frame_size;
uint8_t frame_pointer;

void reset_settings() {
  // With basicint true this covers argument distances 0 to 15: distance 12 maps to 12 + 16 = 28,
  // register 7, while 16 goes to memory.
  n_parm_regs = 4;
  n_saved_regs = 8;
  n_unsaved_regs = 6;
  n_cg_regs = 4;
  n_fp_parm_regs = 2;
  n_saved_fp_regs = 6;
  n_unsaved_fp_regs = 2;
  n_fp_cg_regs = 4;
  sdata_max = 8;
  max_stack = -1;
  print_warnings = true;
  tail_call_opt = true;
  first_ent = true;
  basicint = true;
  opcode_arch = 0;
  isa = 0;
  lsb_first = false;
  ascii_out = false;
  excpt = false;
  init_dynmem = false;
  use_real_fp_for_all = false;
  debug_palvin = false;
  apc = false;
  align32 = false;
  ufsa = false;
  ufsm = false;
  nooffsetopt = false;
  olevel = 1;
  glevel = 0;
  opt_cse = 0;
  opt_labels = false;
  opt_parms = false;
  ignore_vreg = false;
  source_language = 0;
  reversed_stack = false;
  first_pmt_offset = 0;
  resident_text = false;
  has_cia_in_file = false;
  stack_limit_bn = 0;
  pseudo_leaf = false;
  use_fp = false;
  frame_size = 0;
  frame_pointer = 29;
}

namespace {
// The settings hold their defaults from the start of the run.
struct DefaultSettings {
  // Static constructors in other source files may run before this one and would then still read
  // zeros.
  DefaultSettings() { reset_settings(); }
} default_settings;
}  // namespace

void palvin_exit(int status) { rt::exit(status); }
