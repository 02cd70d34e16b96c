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
