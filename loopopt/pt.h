// The transformation phase of one procedure: the driver over its loop
// nests, pi-blocks, loop interchange, removal of empty loops and the entry
// points of register allocation.
#pragma once

#include <cstdint>

#include "dddefs.h"
#include "ptdefs.h"

// Next free slot of pb_member_array.
extern int32_t pb_next_member;

void pt_main();
void pt_build_piblocks(int32_t curr_do);
void pt_optimize(int32_t curr_do);
int32_t do_regalloc(int32_t curr_do);
void pt_find_num_regs(int32_t statement);
void pt_print_piblock(int32_t curr_do);
void pt_dump_piblock(int32_t piblock);
void pt_dump_pib_kind(int32_t kind);
void pt_dump_opt_kind(int32_t kind);

// Register allocation of one statement (the mask of the allocators it
// called), the shuffle removal after a loop nest, and the register budget
// (1 when the edge's source reference gets no more temporaries).
int32_t pt_regalloc(int32_t statement);
void pt_remove_reg_shuffle(int32_t curr_do);
// Hoists the one assignment of temp_symbol found walking back from
// cur_stmt to the nearest loop body marker into the end of that loop's
// header; a second assignment on the way abandons the procedure.  The
// input allocator leaves temporaries' loads alone, so only tests call it.
void pt_find_and_move_stmt(sym_loc temp_symbol, int32_t cur_stmt);
int32_t pt_check_regs(int32_t edge_index);

void pt_loop_inter_for_cache(int32_t curr_do);
void pt_loop_inter_for_reg(int32_t curr_do);
int32_t pt_remove_empty_loops(int32_t curr_do);
// Forgets the loops removed in the procedure before.
void pt_empty_reset();

// Shared by both interchanges.
void get_subscript_info(int32_t curr_do, int32_t *cache_misses, int32_t pos);

// Statement-shape helpers of the transformations.
// The last statement of the final-value code that normalisation put right
// after a loop's end marker lend, or -1 when none follows it.
int32_t pt_final_code_end(int32_t lend);
// True when the body of loop curr_do holds a jump that the transformations
// cannot move with its target: any jump outside the headers, trailers and
// final-value code of its loops.
bool pt_body_has_jump(int32_t curr_do);
