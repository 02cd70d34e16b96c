// Definitions of the loop optimizer's program-wide state, the growth of the
// statement and loop arrays, and the per-procedure reset.
#include "globals.h"

#include <cstdlib>
#include <cstring>

#include "ddstore.h"
#include "ucutil.h"

dd_stmt_struct *dd_stmt_array = nullptr;
int32_t dd_num_stmts = 0;
int32_t dd_next_stmt = 0;
// -1 stands for a procedure without statements. Walks over the statement chain test for it before
// starting at statement 0.
int32_t dd_last_stmt = -1;
int32_t dd_prev_stmt = -1;

dd_loop_struct *dd_loop_array = nullptr;
int32_t dd_num_dos = 0;
int32_t dd_next_do = 0;

dd_stmt_edges_struct *dd_stmt_edges = nullptr;
int32_t curr_no_of_stmt_edges = 0;
int32_t max_no_of_stmt_edges = 0;
dd_node_edges_struct *dd_node_edges = nullptr;
int32_t curr_no_of_node_edges = 0;
int32_t max_no_of_node_edges = 0;
int32_t node_step_size = 200;
int32_t dd_independent = 0;

piblock_struct *dd_piblock_array = nullptr;
int32_t pb_next_piblock = -1;
int32_t pb_max_piblock = 0;
pb_member_struct *pb_member_array = nullptr;
pb_local_struct *pb_stmt_array = nullptr;
int32_t pb_member_count = 0;
int32_t pb_stmt_count = 0;

bb_block_struct *bb_block_array = nullptr;
int32_t bb_next_block = 0;
int32_t bb_max_block = 0;
int32_t bb_num_words = 0;

uint32_t **symbol_def_bits = nullptr;

int32_t pt_num_ints = 0;
int32_t pt_num_floats = 0;

uint8_t dd_debug_flags[kDebugFlagCount] = {};
int32_t abort_operation = 0;

// reset_globals repeats this default, so the two values must change together.
long unroll_threshold = 180;
void set_unroll_threshold(long n) { unroll_threshold = n; }

namespace {

// Capacities less one; they only grow, and outlive every procedure.
constexpr int32_t kFirstStmts = 1000;
// A capacity of 30 means 31 records, numbered 0 to 30.
constexpr int32_t kFirstDos = 30;
int32_t curr_num_stmts = kFirstStmts;
int32_t curr_num_dos = kFirstDos;

// Grows *array of record type T from (old + 1) to (now + 1) records, or
// creates it zeroed; false when no memory could be had (the old array and
// capacity stay).
template <class T>
bool grow_records(T *&array, int32_t &capacity, int32_t first) {
  // The first call creates the array at its starting size, whatever capacity held before; later
  // calls enlarge it.
  if (!array) {
    array = static_cast<T *>(std::calloc(size_t(first) + 1, sizeof(T)));
    if (!array) return false;
    capacity = first;
    return true;
  }
  // Grows by half, rounded down: 30, 45, 67 for loops and 1000, 1500, 2250 for statements. The
  // product is formed in 64 bits so that it cannot overflow before the division.
  int32_t next = int32_t(int64_t(capacity) * 3 / 2);
  void *p = array;
  uc_recalloc((size_t(capacity) + 1) * sizeof(T), (size_t(next) + 1) * sizeof(T), &p);
  if (!p) return false;
  array = static_cast<T *>(p);
  capacity = next;
  return true;
}

}  // namespace


// The arguments are flags, not counts: a nonzero one creates or grows its array by one step. The
// array may move, so pointers and references into it must be taken again afterwards. Running out
// of memory is reported through dd_error.
void dd_initSpace(int32_t stmts, int32_t loops) {
  if (loops) {
    if (!grow_records(dd_loop_array, curr_num_dos, kFirstDos))
      dd_error("ERROR : compiler is out of memory in dd_initSpace for loops");
    dd_num_dos = curr_num_dos;
  }
  if (stmts) {
    if (!grow_records(dd_stmt_array, curr_num_stmts, kFirstStmts))
      dd_error("ERROR : compiler is out of memory for dd_stmt_array");
    dd_num_stmts = curr_num_stmts;
  }
  // Member slots may have outgrown the statements (they accumulate over the
  // nests of a procedure); neither table ever shrinks here, and what is
  // added reads as zeros.
  int32_t records = dd_num_stmts + 1;
  // The pi-block tables have to keep one entry for each statement record, so they follow the
  // statement array. A table that does not exist yet is left alone here.
  if (pb_member_array && records > pb_member_count) {
    if (!pb_resize(pb_member_array, pb_member_count, records))
      dd_error("ERROR : Compiler is out of memory allocating piblocks.");
  }
  if (pb_stmt_array && records > pb_stmt_count) {
    if (!pb_resize(pb_stmt_array, pb_stmt_count, records))
      dd_error("ERROR : Compiler is out of memory allocating stmt piblocks.");
  }
}

// Resets the counters and marks of one procedure but keeps the arrays and their capacities for the
// next. symbol_def_bits is merely set to null, so its storage has to be given up beforehand, as
// clear_procedure does through st_killattrib.
void init_all() {
  dd_independent = 0;
  dd_next_do = 0;
  dd_next_stmt = 0;
  dd_last_stmt = -1;
  dd_prev_stmt = -1;
  abort_operation = 0;
  symbol_def_bits = nullptr;
  curr_no_of_node_edges = 0;
  curr_no_of_stmt_edges = 0;
  symtab_init();
  pb_next_piblock = -1;
  bb_next_block = 0;
  uc_init();
}

void dd_clear_stmts() {
  // Only records below dd_next_stmt are cleared, so this has to run before init_all sets that
  // counter to zero.
  for (int32_t i = 0; i < dd_next_stmt && dd_stmt_array; i++) {
    free_short_list(dd_stmt_array[i].loops);
    // The keys are separate allocations and are freed first, while the list links that lead to
    // them still exist.
    for (auto *e = static_cast<array_list_struct *>(dd_stmt_array[i].array_list.head); e; e = e->next)
      std::free(e->key);
    free_short_list(dd_stmt_array[i].array_list);
    uc_init_stmt(i);
  }
}

// The statement lists go first, because they are reached through dd_stmt_array. Pointers are set
// to null and capacities to their first values so that the next dd_initSpace creates the arrays
// afresh.
void reset_globals() {
  dd_clear_stmts();
  std::free(dd_stmt_array);
  std::free(dd_loop_array);
  std::free(dd_stmt_edges);
  std::free(dd_node_edges);
  std::free(dd_piblock_array);
  std::free(pb_member_array);
  std::free(pb_stmt_array);
  dd_stmt_array = nullptr;
  dd_loop_array = nullptr;
  dd_stmt_edges = nullptr;
  dd_node_edges = nullptr;
  dd_piblock_array = nullptr;
  pb_member_array = nullptr;
  pb_stmt_array = nullptr;
  pb_member_count = pb_stmt_count = 0;
  dd_num_stmts = dd_num_dos = 0;
  curr_num_stmts = kFirstStmts;
  curr_num_dos = kFirstDos;
  max_no_of_stmt_edges = max_no_of_node_edges = 0;
  node_step_size = 200;
  pb_max_piblock = 0;
  bb_max_block = bb_num_words = 0;
  pt_num_ints = pt_num_floats = 0;
  std::memset(dd_debug_flags, 0, sizeof dd_debug_flags);
  unroll_threshold = 180;
  st_reset_all();
  init_all();
}
