// The list of basic blocks of the procedure being read: one node per closed
// block in source order, the control-flow graph over them and the traversal
// that hands each block to a scheduler and so writes the text.
#pragma once

#include <cstdint>
#include <vector>

#include "chunked.h"
#include "globals.h"

// One block node; links are node indices (-1 none).  The predecessors,
// kept only for the -xbb listing, are held apart (add_predecessor).
struct BlockNode {
  int32_t prev = -1;    // source order; the finishing chain while walking
  int32_t chain = -1;   // the current walking order
  int32_t next = -1;    // source order (never changed)
  int32_t first = 0;    // heap index of the block's record 0
  int32_t succ = -1;
  int32_t succ2 = -1;
  RegSet regs_defd{};
  RegSet live_in{};
  RegSet live_out{};
  int32_t n_records = 0;
  int32_t br_j = 0;
  bool closed = false;
  bool visited = false;
  bool reorder = false;
};

// In chunks: the nodes of a large procedure are never moved as it grows.
extern ChunkedArray<BlockNode> bb_nodes;
extern int32_t pfirst, plast, p2first, p2last;

// The descriptor of the block last written: set after a jal (a profiling
// sequence must wait), and whether it ended in a branch or jump while the
// assembler was in no-reorder mode.
struct BlockDesc;
struct LastBB {
  bool after_call;
  bool noreorder_branch;
  BlockDesc *desc = nullptr;  // the descriptor of the block last written
  bool slot_fill = false;     // its trailing nop may take the next block's first instruction
  RegSet loads{};             // registers its last instruction loads
};
extern LastBB last_bb;

// Closes the current last block and, unless final, opens a new one.
void chain_bb(bool final);
// The number of records of the block being closed (init_inst_heap).
void set_closing_record_count(int32_t n);
// Storage of pseudo-record texts, released when the blocks are written.
void keep_pseudo_text(char *p);
void free_pseudo_texts();
void reset_blocks();

// Closes the last block, builds the flow graph and liveness when a later pass
// needs them, and writes every block into the text in source order.
void traverse_bb();
void chain_graph();
void build_bb_graph();
void walk_graph(int32_t node);
void livetime_graph();
void add_predecessor(int32_t node, int32_t pred);
// Listings of -r and -xbb on standard output.
void dump_bb(int32_t n, const char *title);
void dump_bbchain(int32_t node);
// Writes the current block's records in order (pseudo records through
// put_bb_pseudo, instructions through appendtextword): the scheduler of a
// block until the reorganizers arrive.
void write_block_in_order(int32_t n);
