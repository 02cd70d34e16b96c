// The records of the code conversion that more than one unit of the dynamic
// part fills in: the per-section conversion record.
#pragma once

#include <cstdint>

#include "libobj/records.h"

struct change_rec;

// One section of an object under conversion.  `type` is the section's COFF
// relocation section number (1 text, 2 rdata, 3 data, 4 sdata, 5 sbss,
// 6 bss, 7 init, 12 fini).
struct conv_section {
  int32_t nrel;
  reloc *rel;
  unsigned char *raw;   // the contents; the converted text once post-processed
  scnhdr *p_scnhdr;     // s_paddr: the output address; s_vaddr: the input address
  change_rec *change;
  uint32_t *map;
  int32_t type;
  int32_t extra;        // bytes the conversion added to the section
  int32_t cum_extra;    // bytes added to the same output section before this object
  int32_t first_rel;    // the section's first GOT relocation record
  unsigned char *has_rel;
  uint32_t *newmap;
  int32_t scn_rel;      // the core's displacement for the section's storage class
  int32_t nchange;      // change records made, one per input word
};
