// Statement, loop and dependence-edge records of the loop optimizer, kept in
// global arrays that refer to one another by index (-1 means none).
#pragma once

#include <cstdint>

#include "polylist.h"
#include "ucdefs.h"

struct dd_stmt_struct {
  tree_node_ptr statement;  // null once removed
  short_list loops;         // loop_stack_struct elements, outermost first
  short_list array_list;    // array_list_struct elements
  int16_t piblock;
  int16_t nlevel;
  int16_t bblock;
  uint8_t alloc_reg;
  uint8_t invariant;
  int32_t def_edges;
  int32_t sink_edges;
  int32_t next_stmt;
  int32_t prev_stmt;
  int32_t stmt_no;
  int16_t do_stmt_index;
  uint8_t unroll;
  uint8_t inter;
  uint8_t gen_kind;
  uint8_t util_flag;
  // Set on the statements register allocation inserts: the copy placement
  // and the shuffle removal must not take a program statement that an
  // allocation only marked for one of their own.
  uint8_t reg_added;
};

struct dd_loop_struct {
  int32_t do_index;
  int32_t br_index;
  int32_t lower_bnd;
  tree_node_ptr sym_lower;
  int32_t upper_bnd;
  tree_node_ptr sym_upper;
  sym_loc actual_upper;
  int32_t step;
  tree_node_ptr sym_step;
  int32_t iterations;
  tree_node_ptr sym_iter;
  tree_node_ptr index_var;
  sym_loc symbol;
  sym_loc old_symbol;
  uint8_t no_of_exits;
  uint8_t no_of_vols;
  uint8_t ignore_loop;
  uint8_t touchy;
  int32_t num_stmts;
  int32_t body;
  int32_t loop_end;
  int32_t loop_begin;
  int32_t loop_trm;
  int32_t loop_ctrl;
  uint8_t loop_lbd;
  uint8_t loop_ubd;
  uint8_t nlevel;
  uint8_t nfuncs;
  int16_t sibling;
  int16_t child;
  uint8_t interchanged;
  uint8_t innermostable;
  int16_t cache_miss;
  uint8_t unrolled;
  uint8_t normalized;
};

enum DEP_KIND : int32_t {
  dd_LOOP_INDEPENDENT = 0,
  dd_TRUE = 1,
  dd_ANTI = 2,
  dd_CONTROL = 3,
  dd_OUTPUT = 4,
  dd_INPUT = 5,
};

struct dd_node_edges_struct {
  tree_node_ptr source_node;
  tree_node_ptr sink_node;
  int32_t sink;
  int32_t src;
  DEP_KIND kind_of_dep;
  int32_t level;
  int16_t threshold;
  uint8_t deletable;
  uint8_t regallocatable;
  int32_t next_src_edge;
  int32_t next_sink_edge;
};

struct dd_stmt_edges_struct {
  int32_t source;
  tree_node_ptr node;
  int32_t no_of_edges;
  int32_t first_edge;
  int32_t last_edge;
  int32_t next_stmt_edge;
  sym_loc symbol;
};

enum dd_ARRAY_TYPE : int32_t {
  dd_STMT_STRUCT = 0,
  dd_STMT_EDGES_STRUCT = 1,
  dd_NODE_EDGES_STRUCT = 2,
  dd_DEP_STRUCT = 3,
  dd_LOOP_STRUCT = 4,
};

enum opt_kind : int32_t {
  opt_LOOP_INTERCHANGE = 0,
  opt_REG_ALLOC = 1,
  opt_LOOP_UNROLL = 2,
  opt_CODE_MOTION = 3,
  opt_COMMON_SUB = 4,
  opt_NULL_OPERATION = 5,
};

// The (level, distance) pairs through which the dependence tests hand their
// results to the edge builder; a list reads newest first.
struct dd_EDGE_TYPE {
  int16_t level;
  int16_t distance;
  dd_EDGE_TYPE *next;
  dd_EDGE_TYPE *prev;
};
using dd_edge_type = dd_EDGE_TYPE;
using dd_edge_type_ptr = dd_EDGE_TYPE *;

// ---- subscripts in coefficient form ----

enum subscript_type : int32_t {
  dd_LINEAR = 0,
  dd_SYMBOLIC_ADD = 1,
  dd_SYMBOLIC_MUL = 2,
  dd_SYMBOLIC = 3,
  dd_NONLINEAR = 4,
};

enum var_flow_type : int32_t { dd_IN = 0, dd_OUT = 1, dd_BOTH = 2 };

// Slot 0 is the constant term, slot k the coefficient of the index of the
// loop at nesting level k.
inline constexpr int kCoeffSlots = 11;
// Subscripts described per reference; the caller's arrays hold one more.
inline constexpr int kMaxSubscripts = 10;

struct dd_coefficient {
  int32_t coeff;
  tree_node_ptr sym_coeff;
  int16_t next_coeff;
};

struct dd_subscript {
  int16_t first;
  int16_t no_nonzero;
  int32_t middle;
  tree_node_ptr sym_middle;
  tree_node_ptr sub_node;
  subscript_type sub_type;
  dd_coefficient coeffs[kCoeffSlots];
};
