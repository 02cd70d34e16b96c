// The loop optimizer's program-wide state: the statement, loop, edge and
// pi-block arrays with their counters, the switches and the per-symbol
// arrays.  Defined once in globals.cpp; reset_globals lets tests run the
// program's logic more than once in one process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dddefs.h"
#include "ptdefs.h"
#include "symdefs.h"

struct bb_block_struct;

extern dd_stmt_struct *dd_stmt_array;
extern int32_t dd_num_stmts;  // capacity less one
extern int32_t dd_next_stmt;  // statements of the current procedure
extern int32_t dd_last_stmt;
extern int32_t dd_prev_stmt;

extern dd_loop_struct *dd_loop_array;
extern int32_t dd_num_dos;  // capacity less one
extern int32_t dd_next_do;

extern dd_stmt_edges_struct *dd_stmt_edges;
extern int32_t curr_no_of_stmt_edges;
extern int32_t max_no_of_stmt_edges;
extern dd_node_edges_struct *dd_node_edges;
extern int32_t curr_no_of_node_edges;
extern int32_t max_no_of_node_edges;
extern int32_t node_step_size;
extern int32_t dd_independent;

extern piblock_struct *dd_piblock_array;
extern int32_t pb_next_piblock;
extern int32_t pb_max_piblock;
extern pb_member_struct *pb_member_array;
extern pb_local_struct *pb_stmt_array;
// Entries of pb_member_array and pb_stmt_array.
extern int32_t pb_member_count;
extern int32_t pb_stmt_count;
// Grows a pi-block table from count to wanted entries, zero-filling what is
// added; false (table and count unchanged) when no memory could be had.
template <class T>
bool pb_resize(T *&array, int32_t &count, int32_t wanted) {
  void *p = std::realloc(array, size_t(wanted) * sizeof(T));
  if (!p) return false;
  array = static_cast<T *>(p);
  if (wanted > count) std::memset(array + count, 0, size_t(wanted - count) * sizeof(T));
  count = wanted;
  return true;
}

extern bb_block_struct *bb_block_array;
extern int32_t bb_next_block;
extern int32_t bb_max_block;
extern int32_t bb_num_words;

extern sym_table_struct *symtab;
// One pointer per symbol (the symbol's definition vector); an element is a
// host pointer wide.
extern uint32_t **symbol_def_bits;

extern int32_t pt_num_ints;
extern int32_t pt_num_floats;

inline constexpr int kDebugFlagCount = 101;
extern uint8_t dd_debug_flags[kDebugFlagCount];
extern int32_t abort_operation;

// The -X switch bytes.
enum DebugFlag : int {
  dbg_ban = 0, dbg_sep = 1, dbg_test = 2, dbg_main = 3, dbg_util = 4, dbg_bldgr = 5,
  dbg_invar = 6, dbg_simp = 7, dbg_ddmain = 8, dbg_bldinfo = 9, dbg_getc = 10,
  dbg_symtab = 11, dbg_findloop = 12, dbg_ptmain = 13, dbg_piblock = 14, dbg_regalloc = 15,
  dbg_unroll = 16, dbg_opt = 17, dbg_graph = 18, dbg_red = 19, dbg_dump = 20, dbg_inter = 21,
  dbg_stnorm = 22, dbg_bblock = 23, dbg_print = 24, dbg_turnoff_unroll = 25,
  dbg_turnoff_inter = 26, dbg_turnoff_all = 27, dbg_noassoc = 28, dbg_regshuf = 29,
  dbg_verbose = 30, dbg_nocopy = 31,
};
inline bool debug(DebugFlag f) { return dd_debug_flags[f] != 0; }

// Unrolling threshold (-Xunrollthreshold); nothing unrolls.
extern long unroll_threshold;
void set_unroll_threshold(long n);

// Growth of the statement and loop arrays.
void dd_initSpace(int32_t stmts, int32_t loops);
// Per-procedure reset.
void init_all();
// Frees the lists of the statement records in use and clears the records.
void dd_clear_stmts();
// Back to the state at program start, storage released (tests).
void reset_globals();
