// Line numbers of a converted object: each file's packed line table
// unpacked to one line per old instruction, carried through the text's map to
// the new instructions, and packed again for the new code.
#pragma once

#include <cstdint>

#include "conv_records.h"
#include "libobj/records.h"

struct obj_file;

// The object's procedure descriptors by address (the table only grows).
void sort_procs(PDR *pd, int count);
void sort_procs(obj_file *o);
// The procedure after p in address order that has lines, or none.
const PDR *next_proc(const PDR *p);
// The smallest iline of the file's procedures above p's (the file's cline
// when none), or -1 when another procedure with lines shares p's
// cbLineOffset.
long find_nextpd_iline(const FDR *fd, const PDR *first, const PDR *p);
// Two pointers to new addresses, compared unsigned.
int cmp_addrs(const void *a, const void *b);

// Rebuilds the lines of one file: `old_lines` are the file's packed bytes
// (old_size of them), `first` its first procedure descriptor, `text` the
// object's converted text (its map already moved to rescheduled places).
// Writes at most outsize bytes to outbuf and returns how many it wrote;
// the file's and the header's counts receive the new ones.
int32_t newfix_lines(FDR *fd, PDR *first, HDRR *symheader, const unsigned char *old_lines, int32_t old_size,
                     unsigned char *outbuf, void *proc_table, const conv_section *text, int32_t outsize);

// The earlier form of the rebuild, over every file of an object at once and
// for text that kept its order: each old run is packed again with the count
// of new instructions its old ones became.  Files and procedures take their
// new places in outbuf; a procedure whose code moved out of order warns
// once and loses its lines.  Returns the bytes written.  No link calls it.
int32_t fix_lines(obj_file *o, const conv_section *text, unsigned char *outbuf, int32_t outsize);

// The converted text of an object (its record with an address map), or none.
conv_section *converted_text(const obj_file *o);
// Bytes of the object writer's line buffer for an object: twice its line
// bytes, plus room for three bytes per word of its converted text, the most
// the rebuilt lines of that text can take.
int64_t line_buffer_size(const obj_file *o, const conv_section *text);

// Input instructions of a converted code section (its size less the growth).
int old_instruction_count(const conv_section *text);

// Forgets the run's warnings and the tables kept across objects.
void reset_lines();
