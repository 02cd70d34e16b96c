// The platform's support routines: gp tables, the lower-bound search
// `psearch`, the line walk over a procedure's packed line numbers, and the
// platform's own error/warning/fatal messages.
#pragma once

#include <cstddef>
#include <cstdint>

struct obj;

// ------------------------------------------------------------- gp tables ----
// A gp table tells, for one data section, how many bytes of small data the
// section would hold at each -G value: entry 0 is the header
// {current -G value, 0}, entries 1.. are {g_value, bytes} with entry 1's
// g_value 0, g_values rising and bytes never falling.  For a -G value G the
// size is the bytes of the last entry whose g_value is at most G.
//
// Items are added in layout order, each with the size that decides at which
// -G value it becomes small data, the bytes it occupies and its alignment;
// the table's byte counts are those of laying out, in that order, exactly
// the items small at each g_value, every item aligned.

struct gp_entry {
  int32_t g_value;
  int32_t bytes;
};

struct gp_table;  // the handle; its contents are the routines' business

// A new table for a unit compiled with -G `size`; null when it cannot be
// made (a negative size, or no memory).
gp_table *init_gp_table(long size);
// Adds one item and returns the table's handle, to be used from then on.
// On failure (negative values, no memory) the table is released and the
// result is null.
gp_table *add_gp_table(gp_table *t, long gvalue, long bytes, long align, long flags);
// Completes the table and returns its number of entries, header included.
long ask_gp_table(gp_table *t);
// The completed entries (ask_gp_table's count of them), header first.
// The array stays valid until the next add or free.
gp_entry *gp_table_entries(gp_table *t);
// Writes the completed table, big-endian, at the descriptor's position;
// non-zero on success.
int write_gp_table(int fd, gp_table *t);
void free_gp_table(gp_table *t);

// --------------------------------------------------------------- psearch ----
// Binary search of a sorted array: the first element that is not below
// `key` (compare(key, element) <= 0), or the end of the array
// (base + count * size) when every element is below it.
void *psearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *key, const void *element));

// ------------------------------------------------------------- line walk ----
// Starts the walk over the packed lines of procedure `ipd` of file `ifd`
// (both numbered across the object list, as the navigation numbers them)
// of an open object; `iline` is the procedure's first line index, -1 for
// a procedure without lines.  Returns 0, or -1 when the object's tables
// do not hold such a procedure or its lines (next_line then reports the
// procedure's lowest line).
int set_line(obj *o, long ifd, long ipd, long iline);
// The source line of the next instruction word of that procedure; past
// the last entry the last line again.
long next_line();

// Walk over a packed stream given directly: `base` is the line the first
// delta starts from (the procedure's lowest line).
void set_line_stream(const unsigned char *packed, size_t length, long base);

// -------------------------------------------------------------- messages ----
// The platform library's own messages, on standard error after standard
// output has been flushed: "<name>: Error: ", "<name>: Warning: " or
// "<name>: Fatal: " (the bare message while no name is set), then the
// formatted text as given.  fatal ends the program with status 1.  A
// program binds the names its code uses, e.g. `using plat::error;`.
namespace plat {
void set_msgname(const char *name);
const char *msgname();
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace plat
