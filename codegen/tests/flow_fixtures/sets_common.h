/* The globals of the set programs. */
#ifndef SETS_COMMON_H
#define SETS_COMMON_H

extern int x, lo, hi;
extern int r[16];
extern unsigned char s4[4], s1[4], s16[16], t16[16], out[128];

#include "set_layout.h"

#endif
