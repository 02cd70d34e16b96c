// The merged external symbols: their hash look-up by name, the entry of new
// records, the resolution of each object's externals against them, and the
// rebasing of external values into the combined sections.
#pragma once

#include <cstdint>

#include "objfile.h"
#include "output.h"

// A hash slot of the merged externals' table: the segment and the slot in
// its 2048.
struct mext_slot {
  int seg;
  int pos;
  MEXTR **at;  // the slot itself
};

uint32_t mext_hash_value(const char *name);  // the slot of the first probe, 0..2047
mext_slot lookup_mext(const char *name, bool fresh);
MEXTR *enter_mext(const EXTR &ext, const char *name, mext_slot slot);
MEXTR *slookup_mext(const char *name);
MEXTR *senter_mext(const char *name);
MEXTR *map_xmext(int number);
void merge_ext();
void merge_so_undef();
MEXTR *found_so_undef(const char *name);
// Frees a temporary record that merge_so_undef made.
void free_so_undef(MEXTR *m);
void write_mssext();
void init_reloc_ext();
void reloc_ext(EXTR &ext, const char *name);
int32_t scale_back(const SYMR &sym);

extern int cobol_main_seen;
extern int32_t scn_rel[32];
// Layout's order of the output symbols (non-static links): output number
// to merged index.
extern int32_t *pextmap;
extern int pextmap_count;
extern OUTBUF *ssext_outbuf, *strtab_outbuf;

void reset_merge();
