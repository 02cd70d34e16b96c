// Label optimisation and the flow graph of one procedure's statement chain.
//
// Runs after translation when opt_labels is set: removes jumps to the next
// statement and chains of jumps, inverts a conditional jump around an
// unconditional one, deletes code after an unconditional transfer and
// labels nothing refers to, builds a graph of the basic blocks, moves one
// block up behind the jump that leads to it, deletes blocks no entry
// reaches and, when asked, runs cross jumping (crossjump.h).  Deleted
// statements stay on the chain as Unop.
//
// Block heads are Uent, Uaent, Ulab, and Uclab with u.Length not 0.  Their
// edge lists are kept here beside the tree (op1 and op2 of a label hold no
// nodes while the graph exists, so dumps never show edge storage as node
// numbers); a pass's graph lasts until the next pass's localopt.
#pragma once

#include <cstdint>

#include "platform/rt.h"
#include "tree.h"

struct flow_edge {
  tree_node *from;      // block head the edge leaves
  tree_node *to;        // block head the edge enters
  flow_edge *next_in;   // next edge entering the same `to`
  flow_edge *next_out;  // next edge leaving the same `from`
};

// The whole pass over one procedure: dumps go to `dump` when `dumping` is
// set; cross jumping runs when `cross_jump` is set.
void labelopt(tree_node *list, rt::Text &dump, bool dumping, bool cross_jumping);

// ---- the phases (they share labelopt's marks, dump file and flag) ----

// Takes the two fresh marks of a pass (reference mark, block mark).
void start_label_pass();
// Where print_edges writes, and whether delete_dead_blocks prints (tests
// run the phases without labelopt).
void set_flow_dump(rt::Text *dump, bool dumping);

void localopt(tree_node *list);
void delete_dead_code(tree_node *s);
void build_flow_graph(tree_node *list);
void move_blocks(tree_node *list);
void delete_dead_blocks(tree_node *list);
void print_edges(tree_node *b);

// ---- the graph ----

void add_edge(tree_node *from, tree_node *to);
bool no_edge(const tree_node *from, const tree_node *to);
// First edge leaving / entering a block head (lists through next_out /
// next_in), newest first.
flow_edge *out_edges(const tree_node *b);
flow_edge *in_edges(const tree_node *b);
// The next / previous Uent, Ulab or Uaent, or nullptr.
tree_node *next_bb(tree_node *s);
tree_node *prior_bb(tree_node *s);
// The first statement after s that is a block head or an Uxjp is an Uxjp.
bool ends_in_xjp(tree_node *s);
// Gives the reference mark to b and to every block reachable from it.
void postorder_walk(tree_node *b);
// Whether a label carries the current pass's reference mark.
bool has_reference_mark(const tree_node *n);
