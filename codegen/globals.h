// Program-wide settings of palvin: plain globals that the command line sets
// and the phases read.  reset_settings gives them their defaults, so tests
// can run the program's logic more than once in one process.
#pragma once

#include <cstdint>

// Register counts (-reg*, -freg*).
extern int32_t n_parm_regs;        // 4
extern int32_t n_saved_regs;       // 8
extern int32_t n_unsaved_regs;     // 6
extern int32_t n_cg_regs;          // 4
extern int32_t n_fp_parm_regs;     // 2
extern int32_t n_saved_fp_regs;    // 6
extern int32_t n_unsaved_fp_regs;  // 2
extern int32_t n_fp_cg_regs;       // 4

extern int32_t sdata_max;  // -G: largest item in the small-data area (8)
extern int32_t max_stack;  // -checkstack: -1 = no check

extern bool print_warnings;  // cleared by -w, -w1, -w3
extern bool tail_call_opt;   // -notailopt, set_opts
extern bool first_ent;
extern bool basicint;        // cleared by -64data
extern int32_t opcode_arch;  // 1 with -dwopcode, -64data
extern int32_t isa;          // 0 MIPS I, 1 MIPS II, 2 MIPS III
extern bool lsb_first;       // -EL: little-endian target
extern bool ascii_out;       // -l
extern bool excpt;
extern bool init_dynmem;     // -trapuv
extern bool use_real_fp_for_all;  // -FP
extern bool debug_palvin;    // -d
extern bool apc;
extern bool align32;
extern bool ufsa;
extern bool ufsm;
extern bool nooffsetopt;

extern int32_t olevel;  // 1
extern int32_t glevel;  // 0

// Chosen by set_opts from the optimisation and debugging levels.
extern int32_t opt_cse;
extern bool opt_labels;
extern bool opt_parms;
extern bool ignore_vreg;

// Per-file settings of tree building, taken from the ucode's option records
// (Ubgn resets the last two).  source_language: the front end's language
// code; reversed_stack: the stack grows toward higher addresses, and the
// first parameter then lies at first_pmt_offset -4 instead of 0.
extern int32_t source_language;
extern bool reversed_stack;
extern int32_t first_pmt_offset;
// resident_text: the text is to stay resident (.restext); has_cia_in_file:
// the file holds inline assembly; stack_limit_bn: the symbol of the
// stack-limit routine, 0 = none.
extern bool resident_text;
extern bool has_cia_in_file;
extern int32_t stack_limit_bn;

// Per procedure, from tree building: pseudo_leaf: the procedure calls
// nothing that needs a frame of its own; use_fp: it moves the stack
// pointer itself (Uaos, Ustsp), so the frame needs a frame pointer.
extern bool pseudo_leaf;
extern bool use_fp;

// Bytes of the current procedure's frame; code selection grows it as the
// frame's parts become known, frame offsets are taken against it.
extern int32_t frame_size;
// Base register of the frame: 29 ($sp), or the procedure's frame pointer.
extern uint8_t frame_pointer;

void reset_settings();

// Ends the run: flushes every output stream first.
[[noreturn]] void palvin_exit(int status);
