// Instruction processing of the code conversion: procedures and their
// frames, the gp save and reloads, stack-relative corrections, dynamic stack
// allocation, calls through registers, and the load-delay check of the
// converted text.
#pragma once

#include <cstdint>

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

// The load-delay check over `count` words of converted text.
void check_violations(const unsigned char *text, int count);

void reset_process();
