// Releasing a tree that may be entered in the reuse tables of common
// subexpressions.
#pragma once

#include "tree.h"

// Releases node like free_tree; every node whose last reference goes is
// also dropped from the reuse tables.
void free_tree_and_cse(tree_node *node);
