// Loop normalisation: every accepted loop runs on a private index temporary,
// from 1 by 1 when its step is a constant other than 1; its header and
// trailer are rebuilt around the temporary and the source index receives
// its final value after the loop.
#pragma once

#include <cstdint>

#include "ucdefs.h"

void st_norm(int32_t num_dos);
void do_normalization(int32_t curr_do);
// Releases the bound and step trees the last do_normalization kept: the
// node store is recycled with each procedure.
void end_normalization();
tree_node_ptr normalize(tree_node_ptr node);
void set_new_old_sym(sym_loc nsym, sym_loc osym);
void dd_replace_index_var();
