/* The procedures of mem.u in C, for the host: the expected results. */
#include <string.h>

#include "mem_common.h"

/* Computes on the host what the procedures of mem.u should leave in memory. Inputs and results are
   shared globals, so a caller sets the inputs, calls a procedure and compares. Each procedure
   writes its own range of ir: narrow 0 to 7, unaligned 8 to 14, volatiles 15 to 17, sets 18 to 20,
   constants 21 to 23. */
signed char sc;
unsigned char uc;
short ss;
unsigned short us;
unsigned char buf[72];
int vi;
long long ll, ll2, llin;
unsigned long long ull;
int arr[8], ir[32], idx;
double dres[4];
char *strp;
unsigned char set8[8], set8b[8], s16[2], s16b[2], s16c[2], s16d[2], s16e[2];
unsigned char s8[1], s8b[1], s32[4], s32b[4];
float fres[4];

/* The widened values are taken before the updates. The sums are made in int and cut back by the
   casts, so uc 255 becomes 0 and us 0 becomes 65535. */
void narrow(void) {
  ir[0] = sc;
  ir[1] = (unsigned char)sc;
  ir[2] = ss;
  ir[3] = (unsigned short)ss;
  ir[4] = uc;
  ir[5] = us;
  ir[6] = (signed char)uc;
  ir[7] = (short)us;
  sc = (signed char)(sc + 100);
  ss = (short)(ss * 3);
  uc = (unsigned char)(uc + 1);
  us = (unsigned short)(us - 1);
}

/* Goes through memcpy because the offsets in buf are odd or too small for the type, and a cast
   pointer dereferenced there would be undefined. */
void unaligned(void) {
  int i;
  short h;
  unsigned short hu;
  double d;
  float f;
  memcpy(&i, buf + 1, 4);
  ir[8] = i + 1;
  memcpy(&h, buf + 7, 2);
  ir[9] = h;
  memcpy(&hu, buf + 9, 2);
  ir[10] = hu;
  i = i * 2;
  memcpy(buf + 11, &i, 4);
  h = (short)(h - 1);
  memcpy(buf + 15, &h, 2);
  memcpy(&d, buf + 17, 8);
  dres[0] = d * 2.0;
  d = d + 1.0;
  memcpy(buf + 25, &d, 8);
  memcpy(&d, buf + 36, 8);
  dres[1] = d / 4.0;
  d = d - 1.0;
  memcpy(buf + 44, &d, 8);
  memcpy(&f, buf + 53, 4);
  fres[0] = f * 3.0f;
  f = f + 0.5f;
  memcpy(buf + 57, &f, 4);
  memcpy(&ir[11], buf + 1, 4);
  ir[12] = arr[1];
  ir[13] = arr[idx];
  arr[idx + 1] = 77;
  memcpy(buf + 61, &ir[8], 4);
  memcpy(&dres[2], buf + 36, 8);
  memcpy(&h, buf + 65, 2);
  ir[14] = h;
}

void volatiles(void) {
  ir[15] = vi;
  vi = vi + 5;
  ir[16] = vi;
  vi = ir[16] * 2;
  ir[17] = vi - vi;
}

void sets(void) {
  memcpy(s8b, s8, 1);
  memcpy(s16b, s16, 2);
  memcpy(s32b, s32, 4);
  memcpy(set8b, set8, 8);
  ir[18] = in_set(s16, 16, idx);
  ir[19] = in_set(set8, 64, idx);
  ir[20] = in_set(s16, 16, 5);
  for (int k = 0; k < 2; k++) {
    s16d[k] = s16[k] | s16c[k];
    s16e[k] = (unsigned char)(s16[k] & ~s16c[k]);
  }
}

void constants(void) {
  static char hello[] = "hello";
  ll = -5;
  ull = 0xffffffffu;
  ll2 = llin;
  ir[21] = 0x12345678;
  ir[22] = -70000;
  ir[23] = 0;
  strp = hello;
  dres[3] = 1.25;
  fres[1] = 0.1f;
}
