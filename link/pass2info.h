// Reading an input's section contents, relocation entries and the
// symbolic tables pass 2 merges.
#pragma once

#include <cstddef>

#include "objfile.h"

extern unsigned char *p1;  // contents read in one piece, reused from object to object
extern size_t p1size;
extern reloc *p2;          // decoded relocation entries of one-piece reads, reused
extern size_t p2size;      // in entries

void read_pass2_info(int in_pass2);
void free_pass2_info();
unsigned char *obj_read(const scnhdr *s, const char *name);
reloc *rlc_read(long count, const scnhdr *s, const char *name);
void reset_pass2info();
