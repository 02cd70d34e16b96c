// Debug listings of the dependence data: the edge tables, the edges of one
// loop nest, subscripts in coefficient form and a loop nest as pseudo-source.
#pragma once

#include <cstdint>

#include "dddefs.h"

void dd_dump_edges();
void dd_dump_graph(int32_t curr_do);
void dd_dump_subscripts(const dd_subscript *s1, int32_t no_s1);
void dd_dump_class(int32_t type);
void dd_dump_dep_kind(int32_t kind);
int32_t dd_dump_loop(int32_t curr_do, int32_t spaces);
void print_spaces(int32_t spaces);
