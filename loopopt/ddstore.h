// Services of the dependence store that the whole optimizer uses: abandoning
// a procedure, zeroed storage, loop records and statement renumbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dddefs.h"

// Thrown by dd_error after its message is printed; the driver catches it at
// the procedure's recovery point.  An exception (not a long jump) so that
// every owner on the way unwinds properly.
struct dd_abandon {};

[[noreturn]] void dd_error(const char *message);
// Zero-filled storage of size bytes; null when none can be had.
void *dd_getmem(size_t size);
void dd_freemem(void *p);
int32_t dd_zero();
void dd_init_loop_struct(int32_t loop_index);
int32_t dd_get_a_loop();
void dd_set_stmtnos();
// Pushes a (level, distance) pair at the front of a pair list.
void add_to_edge_list(dd_edge_type_ptr *list, int32_t level, int32_t distance);
// Frees every pair of a list and empties it.
void release_edges(dd_edge_type_ptr *list);

// ---- the edge tables ----

// Grows (or creates, zero-filled) the table of the given type to size bytes.
void dd_alloc(int32_t size, dd_ARRAY_TYPE type_of_struct);
void init_stmt_edge(int32_t index);
void dd_add_edge(tree_node_ptr source, tree_node_ptr sink, DEP_KIND dep_kind, int32_t level,
                 int32_t source_stmt, int32_t sink_stmt, int16_t threshold, int32_t deletable,
                 int32_t regallocatable);
int32_t dd_find_source(int32_t source);
int32_t dd_find_sink(int32_t sink, tree_node_ptr sink_node);
void dd_move_edge(int32_t new_stmt, int32_t cur_edge, int32_t old_dep_index);
void find_and_delete_edge(int32_t cur_edge, int32_t source_edge, int32_t def_or_sink);
void dd_delete_edge(int32_t cur_edge, int32_t source_edge, int32_t def_or_sink);
void dd_change_edge_info(int32_t sink_stmt, tree_node_ptr ilod_node, tree_node_ptr new_node);
tree_node_ptr get_loop_bound(int32_t s1);
// Releases the trees of subscripts 0 to num - 1.
void dd_release_coeff(dd_subscript *s1, int32_t num);
