// Block records to segment images: reading and rewriting records of the
// current block, and writing pseudo records and instruction words into the
// text with their relocations, branch displacements and line entries.
#pragma once

#include <cstdint>

#include "bbinst.h"

void get_bb(int32_t index, uint32_t &word, int32_t &rld, int32_t &line, int32_t &symbol,
            int32_t &flags, int32_t &file);
// Rewrites instruction record index (modes 1-7).
void change_bb(int32_t index, unsigned reg, int mode, int32_t value);
void put_bb_pseudo(const bb_inst &r);
// Whether records 1..n of the current block bind a label (pseudo kinds 24
// and 25) where the block's first word lands.
bool block_binds_label(int32_t n);
void appendtextword(uint32_t word, int32_t rld, int32_t symbol, int32_t line, int32_t file);
void do_handle_branchop(int32_t symbol, uint32_t &word, int32_t &rld);
// True for a PC-relative branch word.
bool is_branch_word(uint32_t word);

// Applies one procedure or line directive to the symbolic tables.
void st_pseudo(int32_t kind, int32_t a, int32_t value, int32_t b, intptr_t c, int32_t mode);
