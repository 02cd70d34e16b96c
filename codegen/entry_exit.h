// Procedure entry and exit.
//
// A prologue depends on what is known only once the body is generated: the
// frame size with its spill area, the registers the body used that the
// caller expects preserved, whether a stack check or a frame pointer is
// needed.  So the body is generated first; at its end gen_entry_exit writes
// the prologue into the prefix area of the instruction buffer (which is
// output ahead of the body) and the epilogue at the end of the body.
//
// The frame, from $sp upward: the outgoing argument area, the register save
// area (filled from its top downward), the spill temporaries, the locals.
// The i-th parameter register's home is the word at frame_size + 4i (8i
// with 64-bit saves) in the caller's argument area.  With reversed_stack
// the stack grows toward higher addresses and offsets are taken negatively.
#pragma once

#include <cstdint>

// Empties / tests the set of registers the prologue saves (saved_regs).
void clear_saved_regs();
bool is_empty_saved_regs();

// The main entry's prologue (prefix) and epilogue (body), at the
// procedure's end.  sym: the procedure's symbol; file and line: those of
// its first Uloc; tail_symbol: -1, or the symbol a tail call jumps to
// (the caller emits that jump afterwards).
void gen_entry_exit(int32_t sym, bool is_global, int32_t lexlev, int32_t frame_size,
                    int32_t local_var_size, int32_t file, int32_t line, bool no_epilogue,
                    bool stack_check, bool load_stack_limit, int32_t temp_size, bool prologue_flag,
                    int32_t saved_regs_size, int32_t tail_symbol);

// An alternate entry, written into the body where it stands.
void gen_entry(int32_t sym, int32_t lexlev, int32_t frame_size, int32_t local_var_size,
               int32_t temp_size, int32_t saved_regs_size);

// The saves of the main entry into the prefix with `.mask`/`.fmask`, and the
// restores into the body.
void gen_reg_save_restore(int32_t frame_size, int32_t local_var_size, int32_t temp_size,
                          int32_t saved_regs_size, bool no_epilogue);
// The saves of an alternate entry, at the same offsets, into the body.
void gen_reg_save(int32_t frame_size, int32_t local_var_size, int32_t saved_regs_size,
                  int32_t temp_size);
// Stores the parameter registers in saved_regs to their homes above base.
void home_parameters(int32_t base);

// A `.mask` (38) or `.fmask` (39) record into the prefix; nothing for mask 0.
void demit_mask(unsigned kind, uint32_t mask, int32_t offset);
// A `.frame` record into the prefix.
void demit_frame(int32_t frame_size, unsigned frame_register, unsigned return_register);
// A `.file` record with the file's name, into the prefix or the body; file
// number 0 is warned about and writes nothing.
void emit_file(int32_t file, bool in_prefix);
// An `.option O<level>` record into the prefix.
void emit_optimize_level(int32_t level);
