/* Sets the inputs of mem.u, calls each procedure and prints the results
   (values, not bytes, so both byte orders print the same). */
#include <stdio.h>
#include <string.h>

#include "mem_common.h"

/* Loads the globals, calls the five procedures in turn and prints what they leave behind, so that
   two builds can be compared as text. The procedures share ir, each with its own slots: 0 to 7 for
   narrow, 8 to 14 for unaligned, 15 to 17 for volatiles, 18 to 20 for sets and 21 to 23 for
   constants. idx also serves both unaligned and sets and must be set before each. */
extern signed char sc;
extern unsigned char uc;
extern short ss;
extern unsigned short us;
extern unsigned char buf[72];
extern int vi;
extern long long ll, ll2, llin;
extern unsigned long long ull;
extern int arr[8], ir[32], idx;
extern double dres[4];
extern char *strp;
extern unsigned char set8[8], set8b[8], s16[2], s16b[2], s16c[2], s16d[2], s16e[2];
extern unsigned char s8[1], s8b[1], s32[4], s32b[4];
extern float fres[4];
void narrow(void);
void unaligned(void);
void volatiles(void);
void sets(void);
void constants(void);

static void members(const char *name, const unsigned char *s, int nbits) {
  printf("%s {", name);
  for (int i = 0; i < nbits; i++)
    if (in_set(s, nbits, i)) printf(" %d", i);
  printf(" }\n");
}

int main(void) {
  static const int v[][4] = {{-100, 200, -30000, 65000}, {27, 5, 1234, 7}, {-128, 255, -1, 0},
                             {127, 128, 32767, 32768}};
  for (unsigned k = 0; k < 4; k++) {
    sc = (signed char)v[k][0];
    uc = (unsigned char)v[k][1];
    ss = (short)v[k][2];
    us = (unsigned short)v[k][3];
    /* A slot that narrow fails to write shows up as 1515870810. */
    memset(ir, 0x5a, sizeof(int) * 8);
    narrow();
    printf("narrow");
    for (int i = 0; i < 8; i++) printf(" %d", ir[i]);
    printf(" -> %d %d %d %d\n", sc, uc, ss, us);
  }

  int i1 = -123456789, i;
  short h1 = -2, h3 = -300, h;
  unsigned short h2 = 0xfffe;
  double d1 = 3.25, d2 = -6.5, d;
  float f1 = 1.75f, f;
  memset(buf, 0, sizeof buf);
  /* memcpy is used because these offsets don't suit the types; 36 is a multiple of 4 but not of 8. */
  memcpy(buf + 1, &i1, 4);
  memcpy(buf + 7, &h1, 2);
  memcpy(buf + 9, &h2, 2);
  memcpy(buf + 17, &d1, 8);
  memcpy(buf + 36, &d2, 8);
  memcpy(buf + 53, &f1, 4);
  memcpy(buf + 65, &h3, 2);
  for (int k = 0; k < 8; k++) arr[k] = 10 + k;
  idx = 3;
  unaligned();
  printf("unaligned %d %d %d %d %d %d %d\n", ir[8], ir[9], ir[10], ir[11], ir[12], ir[13], ir[14]);
  /* The stored values lie at 11, 15, 25, 44, 57 and 61, clear of the inputs, so a store can't
     spoil a value still to be loaded. */
  memcpy(&i, buf + 11, 4);
  memcpy(&h, buf + 15, 2);
  printf("stored %d %d", i, h);
  memcpy(&d, buf + 25, 8);
  printf(" %.17g", d);
  memcpy(&d, buf + 44, 8);
  printf(" %.17g", d);
  memcpy(&f, buf + 57, 4);
  printf(" %.9g", f);
  memcpy(&i, buf + 61, 4);
  printf(" %d\n", i);
  printf("doubles %.17g %.17g %.17g float %.9g\n", dres[0], dres[1], dres[2], fres[0]);
  printf("arr");
  for (int k = 0; k < 8; k++) printf(" %d", arr[k]);
  printf("\n");

  vi = 40;
  volatiles();
  printf("volatile %d %d %d vi=%d\n", ir[15], ir[16], ir[17], vi);

  memset(s8, 0, 1);
  memset(s16, 0, 2);
  memset(s16c, 0, 2);
  memset(s32, 0, 4);
  memset(set8, 0, 8);
  add_to_set(s8, 1);
  add_to_set(s8, 6);
  add_to_set(s16, 0);
  add_to_set(s16, 5);
  add_to_set(s16, 9);
  add_to_set(s16, 15);
  add_to_set(s16c, 5);
  add_to_set(s16c, 10);
  add_to_set(s32, 3);
  add_to_set(s32, 31);
  add_to_set(set8, 0);
  add_to_set(set8, 33);
  add_to_set(set8, 63);
  /* 16 and 64 are the first values past a set of 16 and of 64 elements, and -1 lies below them
     all. */
  static const int elements[] = {0, 5, 9, 15, 16, 33, 63, 64, -1, 100, 10};
  for (unsigned k = 0; k < sizeof elements / sizeof elements[0]; k++) {
    idx = elements[k];
    sets();
    printf("in %d: %d %d %d\n", idx, ir[18], ir[19], ir[20]);
  }
  /* The result sets are printed once, after the last turn, and so show what sets leaves with idx
     at 10. */
  members("s8b", s8b, 8);
  members("s16b", s16b, 16);
  members("s32b", s32b, 32);
  members("set8b", set8b, 64);
  members("union", s16d, 16);
  members("difference", s16e, 16);

  llin = 0x0123456789abcdefLL;
  constants();
  printf("constants %lld %llu %llx %d %d %d [%s] %.17g %.9g\n", ll, ull,
         (unsigned long long)ll2, ir[21], ir[22], ir[23], strp, dres[3], fres[1]);
  return 0;
}
