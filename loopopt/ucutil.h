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
