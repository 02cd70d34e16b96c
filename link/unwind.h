// The unwind tables of the ELF inputs (.eh_frame and the LSDAs of
// .gcc_except_table) kept in an ELF program or shared object: read and
// checked with each object in pass 1, given room at the end of .rodata by
// the layout, built once every address is final (for converted code each
// frame description follows its procedure's new address, length and
// frame), and found by the run-time unwinder through .eh_frame_hdr and
// PT_GNU_EH_FRAME.  An output that cannot carry them is told of by name.
#pragma once

#include <cstdint>

struct obj_file;
struct conv_section;

// Pass 1, as an object is merged: its tables read and sized; in a link that
// converts code, the landing pads its LSDAs name are marked (after the
// conversion state of its sections exists).
void unwind_merge(obj_file *o);

// Layout, before the addresses are given: the room of the tables at the
// end of .fini (f_size grows by it; in -r output at the end of .rodata).
void unwind_reserve();
// A dynamic link, its code converted, before its second layout: the room
// made as large as the tables (the layout before gave it a bound).
void unwind_fit();
// Whether the output carries the tables (room was taken), and whether with
// the search table the run-time unwinder reads (not in a relocatable one).
bool unwind_kept();
bool unwind_search_table();
// The output section whose end holds the tables (R_SN_FINI, R_SN_RDATA;
// 0 for none), and its own bytes before them.
int unwind_host();
int32_t unwind_host_size();
// Layout, once every address and symbol value is final: the tables built.
void unwind_build();
// The ELF writer: the tables' sections at file offset `off` and address
// `addr` (where their section's own bytes end), written there; the index
// of the .eh_frame section (0: none).
int unwind_sections(int64_t off, uint32_t addr);
// A relocatable output keeps .eh_frame as the inputs have it, with its
// relocations: their count, the buffer slot of .rel.eh_frame, and the
// entries written once the output's symbols are numbered.
int32_t unwind_relocation_count();
struct OUTBUF **unwind_rel_buffer();
void unwind_write_relocations();
// The search table's place, for PT_GNU_EH_FRAME (false when none).
bool unwind_hdr_place(uint32_t *offset, uint32_t *vaddr, uint32_t *size);

// The conversion: a procedure that needs gp reloads it at the landing pads
// of section s from its slot (the unwinder enters them with the thrower's).
long unwind_reload_gp(conv_section *s, void *);

// The conversion's ways into the landing pads: a call site of code under
// conversion whose range holds bytes [start, end) of code section s (byte
// offsets there) and whose landing pad is word `pad` (pass 1 notes the
// sites of the LSDAs it reads; the conversion's tests note their own); the
// landing pad the unwinder enters from the call at word `call` of s, or -1.
void unwind_note_landing_site(const conv_section *s, uint64_t start, uint64_t end, int pad);
int unwind_landing_pad(const conv_section *s, int call);

void reset_unwind();
