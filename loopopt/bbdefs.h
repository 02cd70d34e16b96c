// Basic-block records of the data-flow step: one block per record with its
// definition vectors (IN, GEN, KILL, OUT) over statement numbers and its
// control-flow neighbours.
#pragma once

#include <cstdint>

#include "polylist.h"
#include "ucdefs.h"

// A successor element: key = the successor, val = the block itself; a
// predecessor element: key = the predecessor, val = the block itself.
using du_succ_list_struct = keyed_element<int32_t, int32_t>;

struct bb_block_struct {
  symbol_list_struct *def_out;  // symbols defined in the block, until KILL is built
  symbol_list_struct *def_in;   // kept empty
  int32_t bb_head;
  int32_t bb_tail;
  uint32_t *in_vector;
  uint32_t *gen;
  uint32_t *kill;
  uint32_t *out_vector;
  du_succ_list_struct *successors;
  du_succ_list_struct *predecessors;
};

// Bits per statement number plus one; bytes of one vector (whole words).
extern int32_t bb_num_stmts;
// Statement number -> statement index (while bb_main runs).
int32_t bb_find_actual_stmt(int32_t n);

// Last assigning statement of each symbol (statement index, -1 for none).
extern int32_t *symbol_last_assigned;

// The rewriting steps run inside bb_main: copy and induction-variable
// propagation before the blocks are built, constant propagation after the
// data flow.
void bb_copy_prop();
// Marks the scalars whose changes the definitions cannot follow: those whose
// address is taken other than as a call's parameter become equivalenced;
// volatile, register and (with indirect writes) global ones are unseen.
void bb_mark_unseen_changes();
// True for a symbol that takes no part in either propagation.
bool bb_unseen_change(sym_loc x);
void bb_constant_prop();
