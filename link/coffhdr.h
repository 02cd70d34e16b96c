// The MIPS COFF output's headers and file layout: where every region of the
// file lies, the buffers that receive them, and the check that static
// shared libraries do not collide with the output or each other.
#pragma once

#include <cstdint>

#include <vector>

#include "libobj/records.h"
#include "libobj/symrec.h"

void mcoff_hdr(int hdrsize, int num_undefs, int nscns);
// Places the symbolic tables from `offset` on; returns the end offset.
int32_t hdrr_Offsets(HDRR &hdrr, int32_t offset);
void write_rpss();
// The symbolic header's counts for the merged tables (cleared with -s).
void symbolic_counts(HDRR &hdrr);
// The symbolic tables' buffers at the offsets hdrr_Offsets gave.
void mk_symbolic_outbufs(const HDRR &hdrr, bool lines);

// The segments of one image: the output or a static shared library.
struct shlib_desc {
  int32_t tsize, dsize, bsize;
  uint32_t text_start, data_start, bss_start;
  const char *name;
};
extern std::vector<shlib_desc> shlibs;
void init_check_shlib(const aouthdr &opthdr);
void check_shlib(const shlib_desc &library, const char *name);

void reset_coffhdr();
