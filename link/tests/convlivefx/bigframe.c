/* Frames of 32 KB to 64 KB, which gcc makes and undoes in two steps of sp
   (the register saves within reach of the first one), and, unoptimised,
   with a frame pointer; calls of the same file and of the C library (gp
   comes back from its slot above 32 KB), locals above 32 KB whose address
   is taken, early returns through epilogues of their own; a procedure that
   calls nothing (its gp slot goes above the saves too).  Compiled at the
   level under test and, with the names bf0_..., without optimisation. */
#include <stdio.h>
#include <string.h>

#ifndef BF
#define BF(n) bf_##n
#endif

struct BF(acc) { unsigned sum, count; };

static __attribute__((noinline)) unsigned BF(mix)(const unsigned char *p, int n, unsigned s)
{
    for (int i = 0; i < n; i++)
        s = s * 31 + p[i];
    return s;
}

static __attribute__((noinline)) void BF(note)(struct BF(acc) *a, unsigned v)
{
    a->sum += v;
    a->count++;
}

unsigned BF(frame)(int seed, int len)
{
    unsigned char buf[40000];
    struct BF(acc) acc = {0, 0};
    char name[16];
    if (len <= 0)
        return 0;
    for (int i = 0; i < (int)sizeof buf; i++)
        buf[i] = (unsigned char)(i * seed + 7);
    BF(note)(&acc, BF(mix)(buf, len, 1));
    memcpy(buf + 32760, buf, 64);
    BF(note)(&acc, BF(mix)(buf + 30000, 10000, 2));
    snprintf(name, sizeof name, "s%d", seed);
    BF(note)(&acc, (unsigned)strlen(name) + buf[seed * 997 % 40000]);
    if (acc.sum == 12345)
        return 1;
    return acc.sum ^ acc.count ^ BF(mix)((unsigned char *)name, (int)strlen(name), 3);
}

unsigned BF(leaf)(int k)
{
    volatile unsigned char buf[36000];
    for (int i = 0; i < (int)sizeof buf; i++)
        buf[i] = (unsigned char)(i ^ k);
    return buf[k] + buf[35999 - k] * 256u;
}
