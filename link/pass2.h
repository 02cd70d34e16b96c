// Pass 2's driver: the objects read again, relocated and written, then the
// link-wide tables; and write_obj, one object's part of the output.
#pragma once

#include <cstdint>

#include "objfile.h"

// The whole of pass 2 (the driver calls it as pass 2 once layout has made
// the output buffers).
void pass2_driver();
// Writes cur_obj's relocated sections, its relocation entries in a
// relocatable output, and its symbolic tables.
void write_obj();
// The file descriptors, the externals and their strings.
void write_output_tables();
// The runtime procedure table, sorted, in the target's byte order.
void write_records_rpd();
// The closing summary of gp values that did not fit.
void print_gp_summary();

// ---- services of other parts (stand-ins until they arrive) ----
void write_dsoscn();
void write_elfsym(MEXTR *symbol);
