// The conversion state of an object's sections and its procedure table, and
// the old-to-new address map of the converted code.
#pragma once

#include <cstdint>

#include "conv_records.h"

struct MEXTR;

// A section's conversion state: the change records and the map for code,
// the relocation marks for rdata.
void setup_conv_section(conv_section *s);
void release_conv_section(conv_section *s);

// The procedure table of an object about to be converted, sized from the
// procedure starts pass 1 counted.
void start_proc_table(obj_file *o);
// The next entry of the table, zeroed, growing the table when it is full.
proc_entry *new_proc(obj_file *o);

// The procedure of cur_obj holding the input address.
proc_entry *addr_to_proc(uint32_t addr);
// The same, stepping on from the procedure it last returned (addresses
// asked mostly in ascending order).
proc_entry *current_proc(uint32_t addr);

// New addresses of a code section's words: map[i] for each input word and
// map[n] for one word before the new end.
void make_instruction_map(conv_section *s);
uint32_t map_address(uint32_t addr, const conv_section *s);
// The same for an address a word of the object holds: one outside the words
// the section had when converted (a word pointing past its end) moves with
// the section's end.
uint32_t map_word_address(uint32_t addr, const conv_section *s);
// The new end of a mapped code section.
uint32_t map_section_end(const conv_section *s);
// The bytes that the `size` bytes of a mapped code section at input address
// addr (a procedure) take once converted, from the new place of its first
// word to that of the word after it; `size` itself for a range that is not
// whole words of the section.
uint32_t map_code_size(const conv_section *s, uint32_t addr, uint32_t size);

// The merged external behind the current object's external number i, and
// the value of merged external i.
MEXTR *external_index_to_pext(int i);
MEXTR *external_index_to_pmext(int i);
int32_t external_index_to_address(int i);

// Prints the current object's procedure table.
void dump();

// The conversion traces the current object (-v_file names it, or "ALL").
bool conv_tracing();
void reset_conversion();
