// Debug listings of statement trees as C-like pseudo-source on standard
// output.
#pragma once

#include <cstdint>

#include "ucdefs.h"

void dump_all_stmts();
// Prints one tree; true when it printed anything.
bool uc_print_tree(tree_node_ptr node);
void uc_print_data_type(unsigned dt);
void pr_srcline(int32_t line);
void uc_print(const Bcrec &record);
// Forgets the source file being shown (tests).
void pr_srcline_reset();
