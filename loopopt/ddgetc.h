// Subscripts of an array reference in coefficient form.
#pragma once

#include <cstdint>

#include "dddefs.h"

// Fills s1[0], s1[1] ... with the subscripts of the reference node (a store,
// an indirect load or an address) and returns the index of the last one, or
// -1 for a scalar.  At most kMaxSubscripts records are filled, while the
// result still counts every subscript.
int32_t dd_getc(tree_node_ptr node, int32_t stmt_index, dd_subscript *s1);
