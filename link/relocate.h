// Relocation of one input section's contents into the output's address
// space, and the rewriting of an external entry into a section-relative one.
#pragma once

#include <cstdint>

#include "objfile.h"

// Relocates the `nreloc` entries `relocs` of the section whose `size` bytes
// of contents are `contents` (target byte order, patched in place) for the
// object cur_obj.  old_address is the section's address in the object,
// new_address that of the object's part of the output section; `hdr` is the
// object's header of the section (its name goes into messages), `flags` its
// flags and section_number its COFF section number.  Every entry's address
// is rewritten to the output's.
void relocate(unsigned char *contents, reloc *relocs, int32_t size, int32_t nreloc,
              uint32_t old_address, uint32_t new_address, const scnhdr *hdr, uint32_t flags,
              int section_number);

// The entry of the low half that the high half at `i` pairs with: the MIPS
// ABI lets several high halves of one symbol share the low half after them,
// so the high halves of the same symbol that follow are passed over.  The
// result is the first entry after them (n when there is none); the caller
// checks that it is the low half.
int paired_lo(const reloc *rel, int n, int i);
// The same, refused as a format error of the current object unless it is a
// low half of the same symbol: every reader of the entries checks a pair so.
int checked_paired_lo(const reloc *rel, int n, int i);

// Makes an external entry against a defined symbol section-relative.
void mk_local(reloc *entry, MEXTR *symbol);

// The displacement that moves an address of section `sn` (a local entry's
// section number) of `object` to the output; false for a number with none.
bool section_displacement(const obj_file *object, uint32_t sn, int32_t *disp);

// ---- services of the dynamic part (stand-ins until it arrives) ----
// A dynamic relocation for a word stored in a sharable link.  `d` is the
// displacement relocation added to an external entry's word.  Returns what
// the word must give up because the run-time linker adds it back: an ELF
// output's R_MIPS_REL32 entry adds its symbol's value (an external's GOT
// value, a section symbol's address), so the word keeps only the rest.
uint32_t add_relscn(const reloc *entry, int32_t disp, uint32_t word, uint32_t d = 0);
// A text, init or fini address of the object translated through the code
// conversion's map, and the map's base correction.
uint32_t map_address(uint32_t address, int section_number);
int32_t map_base_correction(int section_number);
