/* The globals of bigsets.u. */
#ifndef BIGSETS_COMMON_H
#define BIGSETS_COMMON_H

#define BIG 16384   /* bytes of a and b */
#define SMALL 4102  /* bytes of c */

extern int x, lo, hi;
extern int r[3];
extern unsigned char a[BIG], b[BIG + 4], c[SMALL + 6];

#include "set_layout.h"

#endif
