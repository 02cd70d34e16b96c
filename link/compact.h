// The link editor's side of compact relocations: the entries it makes while
// the output is laid out and relocated, their size and the .comment section
// it writes.  The reader lives in libobj's cmrlc unit.
#pragma once

#include <cstdint>

#include "libobj/cmrlc.h"
#include "libobj/records.h"

struct OUTBUF;

// The size reserved for the section when the output was laid out.
extern int32_t cm_rel_size_1;

// One entry for a relocation of the output by its type: REFWORD and REL32
// keep the value as offset, JMPADDR the target (value << 2), REFHI waits for
// its REFLO (the entry `r` must stay valid until then), other types make none.
void obj_cm_rlc_make(const reloc *r, uint32_t value, uint32_t address);
// A global-pointer set-up pair at `address` computing `offset`, its low half
// `dist2lo` bytes after the high half: the first and the second form.
void obj_cm_rlc_make_gprel(uint32_t address, uint32_t offset, uint32_t dist2lo);
void obj_cm_rlc_make_gprel2(uint32_t address, uint32_t offset, uint32_t dist2lo);
int32_t obj_cm_nrlc();
// Bytes to reserve for the section when `n` more entries are still to come.
int32_t obj_cm_size(int32_t n);
// Writes the section at the buffer: the tag header (entries at s_scnptr + 24)
// and the entries, every word in the target's byte order (`swap` set: the
// target's order differs from the host's, so the words go little-endian).
void obj_cm_scn_write(const scnhdr *sh, OUTBUF *buf, int swap);
// A reader over the entries made so far; asserts that there are some.
cm *internal_rlc_reset();
// True once an entry buffer exists (pass 2 writes the section only then).
bool cm_have_entries();

void reset_compact();
