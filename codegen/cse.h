// Common subexpressions and virtual registers.
//
// While a procedure is translated, an expression or load equal to one seen
// earlier in the same stretch of straight-line code is replaced by the
// earlier node, so code selection evaluates it once; a load of a location
// just stored takes the stored value.  Two small tables hold the candidates
// and translation empties them where a region ends (labels, calls, block
// moves, indirect stores, source lines).
//
// Variables declared by Uvreg get registers here, and every load or store
// of such a variable is turned into a register reference (memory type Rmt,
// u.offset = 4 x the register number).
#pragma once

#include <cstdint>

#include "tree.h"

// ---- reuse tables ----

inline constexpr int reuse_table_size = 10;

// Expressions that may be reused, and the last indirect store (whose value
// an equal indirect load may reuse).  Entries 0 .. expr_count - 1 are in
// use; an entry may be cleared (nullptr).  The newest entry is the last.
extern tree_node *exprs[reuse_table_size];
extern int32_t expr_count;
// Direct loads and stores whose location's value may be reused.
extern tree_node *loads[reuse_table_size];
extern int32_t load_count;
// Source lines seen in the current region.
extern int32_t bb_size;
// While positive, nothing is merged or entered.
extern int32_t no_cse_flag;

// Ends the current region: both tables are emptied and the line count
// restarts.
void clear_reuse_tables();
// Drops the node from the reuse table of its kind (free_tree_and_cse).
void forget_reuse_node(const tree_node *n);

// The node to use for expression n: an earlier equal node, or n entered.
tree_node *cse(tree_node *n);
// Whether expression a may be replaced by table entry b.
bool cse_equ(const tree_node *a, const tree_node *b);
// Equal integer, address or floating constants.
bool const_equ(const tree_node *a, const tree_node *b);
// The node to use for a load n (Ulod, Uisld).
tree_node *load_cse(tree_node *n);
// Enters store s (Ustr, Uisst) and drops what it makes stale.
void add_store(tree_node *s);
// Whether evaluating e reads the location that store s writes.
bool uses(const tree_node *e, const tree_node *s);
// p is one of the nodes in the tables.
bool check_loads_exprs(const tree_node *p);

// ---- virtual registers ----

inline constexpr int vreg_table_size = 28;

extern tree_node *vregs[vreg_table_size];
extern int32_t vreg_count;
// Next free and limit register-memory offsets for integer and floating
// variables; translation sets the ranges per procedure.
extern int32_t vreg_offset;
extern int32_t max_vreg_offset;
extern int32_t fp_vreg_offset;
extern int32_t max_fp_vreg_offset;

// Gives Uvreg node v a register if one is left (its u.offset2 receives the
// register as register memory).
void assign_vreg(tree_node *v, bool is_leaf);
// Whether the location n references lives in a virtual register; unless
// test_only, n is turned into a reference to that register.
bool check_vreg(tree_node *n, bool test_only);
// Turns a load or store into a register reference where one holds the
// location (an argument register, a virtual register).
void check_reg(tree_node *n);
// check_reg for memory operands, then whether n is a register reference.
bool is_reg(tree_node *n);

// Empties every table (start of a procedure, tests).
void reset_cse();
