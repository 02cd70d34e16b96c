// The classic reorganizer: fills branch delay slots and load delays of a
// block with useful instructions, applies its local rewrites, then writes the
// block into the text with the nops the pipeline still needs.
#pragma once

#include <cstdint>

#include "opcodes.h"

// ---- Filling and rewrites (before the block is written) ----
void reorderinstr();
bool bubble_if_we_can(int32_t i);
void do_at_compression();
void do_autoinc_load(int32_t n);
void do_autoinc_branch(int32_t n);

// ---- Writing the block ----
extern int32_t deferred_line_no;  // a line entry waiting for the next word (-1 none)
extern bool delayinlastbb;        // no-reorder mode: the last branch's slot lies in this block

extern const OpSet delayed_load_ops;
extern const OpSet fp_reg_readers;
extern const OpSet mult_div_stop;

// Writes pinstruction[1..bbindex] into the text.
void reorganize();
void insertnops(int32_t i, int32_t &pending);
void need_multiple_delays(int32_t j, int32_t n, const OpSet &set, int32_t &pending);
void nops_to_textseg(int32_t count, int32_t i, int32_t j);
void do_fp_op(int32_t i);
void flush_line_no();
void postbberror(const char *message, int32_t first, int32_t last, int severity);

void reset_reorg();
