// Tree and statement utilities: node storage, release, statement records,
// zero-filled growth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ucdefs.h"

// A new node: children null, symbol -1, record zeroed.
tree_node_ptr uc_get_tree_node();
// Releases a tree bottom-up (children first); null does nothing.
void uc_release(tree_node_ptr s1);
void uc_init_stmt(int32_t i);
void uc_init();
// Resizes *cur_ptr from old_size to new_size bytes, zero-filling what is
// added; *cur_ptr becomes null when the resize fails.
void uc_recalloc(size_t old_size, size_t new_size, void **cur_ptr);

// Nodes are carved from blocks owned by the procedure at hand; released
// nodes are reused, and the whole store is recycled once the procedure is
// written.
void uc_nodes_reset();
// Frees the node blocks themselves (tests).
void uc_nodes_free_all();
// Nodes handed out and not released (tests).
size_t uc_nodes_live();
// A number for a node that stays the same from run to run (the debug
// listings print it in place of an address); 0 for null.
uint32_t uc_node_number(const tree_node_struct *node);

// ---- trees ----

// A new node of the opcode and type with M as its first child.
tree_node_ptr uc_make_node(Uopcode opc, Datatype dt, tree_node_ptr m = nullptr);
// A jump to LABEL, its condition COND (null for an unconditional one).
tree_node_ptr uc_make_jump(Uopcode opc, int32_t label, tree_node_ptr cond);

tree_node_ptr uc_copy(tree_node_ptr s1);
int32_t uc_is_constant(tree_node_ptr s1);
// 32-bit wrapping value of a constant tree; null gives 0.
int32_t uc_constant_value(tree_node_ptr s1);
tree_node_ptr uc_subtract(tree_node_ptr s1, tree_node_ptr s2);
int32_t uc_same_var(const Bcrec &u1, const Bcrec &u2);
int32_t uc_identical_ucode(const Bcrec &u1, const Bcrec &u2);
int32_t uc_contains_same_subscripts(tree_node_ptr sink_node, tree_node_ptr source_node);

// ---- node builders (memory type Mmt) ----

tree_node_ptr gn_int_const_node(int32_t value);
tree_node_ptr gn_sub_node(Datatype type, tree_node_ptr l, tree_node_ptr r);
tree_node_ptr gn_add_node(Datatype type, tree_node_ptr l, tree_node_ptr r);
tree_node_ptr gn_div_node(Datatype type, tree_node_ptr l, tree_node_ptr r);
tree_node_ptr gn_mod_node(Datatype type, tree_node_ptr l, tree_node_ptr r);
tree_node_ptr gn_mpy_node(Datatype type, tree_node_ptr l, tree_node_ptr r);
tree_node_ptr gn_symbol_lod_node(sym_loc symbol);
tree_node_ptr gn_symbol_str_node(sym_loc symbol, tree_node_ptr mchild);
void replace_lod_symbol(sym_loc symbol, tree_node_ptr temp_node);
void replace_str_symbol(sym_loc symbol, tree_node_ptr temp_node);
tree_node_ptr gn_str_node(Datatype type, Memtype mem, int32_t blockno, int32_t offset, int32_t length,
                          tree_node_ptr mchild);
tree_node_ptr gn_lod_node(Datatype type, Memtype mem, int32_t blockno, int32_t offset, int32_t length);

// ---- statement list ----

int32_t uc_add_stmt(int32_t pos, tree_node_ptr cur_node);
void uc_move_stmt(int32_t pos, int32_t cur_stmt);
void uc_check_stmt_range(int32_t i);
void uc_copy_stmt_attrib(int32_t new_stmt, int32_t old_stmt, int32_t nloop, int32_t oloop);

// ---- temporaries ----

int32_t uc_get_block_no();
int32_t uc_get_offset(int32_t block_no, int32_t length);
// Forgets the frame-size definition found for the procedure.
void uc_frame_reset();
