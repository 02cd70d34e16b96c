// Instruction processing of the code conversion: procedures and their
// frames, the gp save and reloads, stack-relative corrections, dynamic stack
// allocation, calls through registers, and the load-delay check of the
// converted text.
#pragma once

#include <cstdint>

#include "conv_frame.h"
#include "conv_records.h"

// Dynamic stack allocation states.
enum : int { ALLOCA_INACTIVE = 0, ALLOCA_SPCOPIED = 1, ALLOCA_REGIN = 2, ALLOCA_RESTORED = 3 };
extern int alloca_state;
extern int alloca_fp_reg;

// Phase over one section (a list walk callback's body); returns -1.
long process_instructions(conv_section *s);

// Gives the record its replacement buffer; the words before and after the
// instruction go into it.
void alloc_inst(change_rec *c);
void insert_before(change_rec *c, uint32_t word);
void insert_after(change_rec *c, uint32_t word);

// 1 when the word after i moves a register into sp (addu $29, ...).
int movesp_next(const conv_section *s, int i);
// Input address of the jr $ra that closes the region opened at word i, or -1.
int64_t get_alloca_end(const conv_section *s, int i);

// The frame word next to the gp slot where t9 waits out a call (the
// slot's base register and offset); false when the procedure has no frame.
bool t9_slot(const proc_entry *p, int *base, int32_t *offset);
// The words that keep t9 across the call at word i in its frame word at
// offset from base (save[], then restore[]): their count, 1 or 3, or 0
// when an offset out of reach finds no free register for the address.
int t9_keep_words(const conv_section *s, int i, int base, int32_t off, uint32_t save[3], uint32_t restore[3]);
// Whether the code needs t9 after the call at word i returns (a compiler
// that saw the callee keeps values there); not after a call that falls
// into another procedure (one that does not return).
bool t9_needed_after(const conv_section *s, int i);
// A pass once the object's procedures are known: calls that the GOT
// rewrites leave alone (pc-relative, direct, through a register) keep t9
// for the code after them when it needs it.
long keep_t9_across_calls(conv_section *s);
// Puts a word first among those after instruction's own place.
void insert_after_first(change_rec *c, uint32_t word);

// The words that load gp from its slot at offset from base (at most 3): a
// frame larger than a displacement reaches has its slot out of reach of one
// load.
int gp_slot_load(int base, int32_t offset, uint32_t words[3]);

// The load-delay check over `count` words of converted text.
void check_violations(const unsigned char *text, int count, const conv_section *s = nullptr);

void reset_process();
