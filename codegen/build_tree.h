// Tree building: one procedure of ucode into a chain of statement trees.
//
// Ucode is a stack language; tree building simulates its stack with tree
// references.  An entry of the stack keeps an integer constant apart from
// its tree until something needs the sum, so address arithmetic with
// constants folds into displacements and costs no nodes.  Declarations met
// between procedures go to the symbol table (symbols.h) as they are read.
//
// build_tree itself is declared with the other phases in phases.h.
#pragma once

#include <cstdint>

#include "tree.h"

// ---- the operand stack ----

inline constexpr int build_stack_size = 15000;

struct stack_entry {
  tree_node *tree = nullptr;  // the non-constant part, or none
  int32_t constant = 0;       // still to be added to the tree
  uint8_t flags = 0;          // Lexlev bits for the add that will add it (2: checked)
  uint32_t height = 0;        // levels of the tree, 0 without one
};

// Every phase walks trees recursively; a tree of more levels than this
// ends the run with an error instead of exhausting the program's stack.
inline constexpr uint32_t build_max_height = 5000;

// Turns the pending constant into tree: with no tree the tree becomes the
// constant, with a tree and a non-zero constant an add node carrying the
// flags.  Constant and flags are 0 afterwards.
void force_add(stack_entry &e);

// ---- labels and the chain ----

inline constexpr int label_buckets = 253;

// The label statement numbered n, or nullptr.
tree_node *search_label(int32_t n);
// The same, made (a Ulab, not yet on the chain) when absent.
tree_node *find_label(int32_t n);

void append_statement(tree_node *s);
// Appends l and the nodes chained behind it through next.
void append_list(tree_node *l);
// Splices l and the nodes chained behind it right after `after`; only next
// links change.
void insert_list(tree_node *after, tree_node *l);

// A Unop naming the label is pushed on the procedure's list of indirect
// jump targets.
void add_to_ijp_labels(tree_node *label);

// Whether evaluating t has an effect beyond its value (a volatile access).
bool side_effect(const tree_node *t);

// ---- per-procedure state ----

// How the procedure uses one of the first four words of its incoming
// parameter area (word w: bytes 4w..4w+3 from first_pmt_offset).
enum parm_use : uint8_t {
  pw_unused = 0,
  pw_one_way = 1,    // used with one type, offset and length
  pw_several = 2,    // used in several ways
  pw_address = 3,    // its address is taken
};

struct parm_word {
  parm_use kind = pw_unused;
  Datatype dtype = Adt;
  int32_t offset = 0;
  int32_t length = 0;
};

inline constexpr int parm_words = 4;

struct build_proc_state {
  tree_node *entry = nullptr;         // the Uent statement
  tree_node *return_label = nullptr;  // every Uret jumps here
  // Lists chained through next: options and definitions newest first,
  // parameter definitions and virtual registers in their sorted orders,
  // the indirect-jump targets newest first.
  tree_node *options = nullptr;
  tree_node *defs = nullptr;
  tree_node *vregs = nullptr;
  tree_node *pdefs = nullptr;
  tree_node *ijp_targets = nullptr;
  int32_t call_count = 0;
  int64_t parm_extent = 0;   // largest extent of the parameter area used
  int32_t max_local = 0;     // largest positive offset2 of a local Ulda
  int32_t min_local = 0;     // most negative one
  int32_t vararg = -1;       // variable-argument value, -1: none
  bool registers_declared = false;
  bool alternate_entry = false;
  bool out_parameter = false;
  bool flagged_label = false;
  bool parameters_blocked = false;
  bool inline_call = false;
  bool parameters_passed = false;
  bool entry_ext4 = false;   // the entry's Extrnal has the bit of value 4
  parm_word words[parm_words];
};

extern build_proc_state bproc;

// Clears the per-procedure state (what Uent does before it builds).
void reset_build_proc();

// ---- parameter words and virtual registers ----

// Enters a parameter definition, keeping the list sorted by offset
// (descending under reversed_stack); an offset already present is dropped.
void add_pdef(tree_node *p);
// Records a use of parameter memory by a Ustr, Ulod or Ulda node.
void note_pmt(const tree_node *n);
// Whether the parameter definition may live in a virtual register; a
// narrow integer parameter may take the offset and length of its use.
bool can_add_vreg(tree_node *p);
// Enters a virtual register in order: parameters first, by ascending
// offset, then the rest by descending offset (both reversed under
// reversed_stack).
void add_vreg(tree_node *v);
// Virtual registers for the acceptable parameter definitions.
void add_parm_vregs();
// Reloads of the out-parameters from their registers at the return label.
void process_out_parms();

// First and last word of parameter memory that a use at offset with
// length touches (not clipped).
int64_t parm_word_first(int32_t offset);
int64_t parm_word_last(int32_t offset, int32_t length);

// Forgets every label and statement of a procedure whose arena was
// released (tests; the driver releases between calls to build_tree, which
// starts afresh anyway).
void reset_build_tree();
