// Frame offsets and the parameter-register mapping.
//
// A register recorded in a node's u.offset2 is register r as 4r when
// argument words are 4 bytes (basicint), as 8r otherwise; -1 means the
// value travels in memory.  General argument register 4 + k is therefore
// 16 + 4k (32 + 8k), the i-th floating argument register $f12, $f14, ...
// 176 + 8(i - 1) (352 + 16(i - 1)).
#pragma once

#include <cstdint>

#include "binasm.h"
#include "tree.h"

inline constexpr int parm_word_count = 4;

// Per call: the register of each argument word (4r or 8r, -1 = memory) and
// the words an argument expression reads and that must be stored first.
extern int32_t pars[parm_word_count];
extern bool fix_amt[parm_word_count];

int32_t frame_offset(const tree_node *node);
int32_t frame_offset1(int32_t off);

bool pass_in_reg(const tree_node *node);
unsigned parm_reg(const tree_node *node);

// The register of the i-th floating argument register (i from 1), as u.offset2.
int32_t fp_parm_offset2(int i);

// list: the Updef chain (linked through next); limit: -1 for none.
void map_pdefs_to_regs(tree_node *list, int32_t limit);
// mst: the Umst opening a call; limit: -1 for none.
void map_pars_to_regs(tree_node *mst, int32_t limit);

int32_t check_amt(const tree_node *node);
void check_amt_ref(tree_node *tree);
void fix_amt_ref(tree_node *mst);
