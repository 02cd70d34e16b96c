/* Frames of more than 32 KB, which gcc makes in two steps of sp (the
   first keeps the register saves within a displacement's reach, the second
   subtracts the rest from a register):
     bg_early  returns early before touching its array: from -O1 the second
               step sits in the delay slot of that first branch; without
               optimisation its arguments, more than 32 KB above sp, are
               reached as sp plus a lui/ori constant;
     bg_float  keeps a double across calls: the first step saves
               floating-point registers at its very top;
     bg_local  calls a procedure of its own file;
     bg_keep   sets the release's size before its last call, of a
               procedure of its own file that gcc (from -O2) sees leave that
               temporary alone. */
#include <string.h>

struct bg_rec { int kind; char text[60]; };
int bg_fill(struct bg_rec *r, int n);
void bg_say(const char *what, int n);
void bg_gen(unsigned char *buf, int n, double step);

int bg_early(int argc, char **argv)
{
    struct bg_rec r[1100];
    int i, n, s = 0;
    if (argc < 2) {
        bg_say(argv[0], argc);
        return -1;
    }
    memset(r, 0, sizeof r);
    n = bg_fill(r, argc * 90);
    for (i = 0; i < n; i++)
        s += r[i].kind * (i + 1) + r[i].text[i % 60];
    return s;
}

int bg_float(int n, double p)
{
    unsigned char buf[41000];
    int i, s = 0;
    double q = p * 0.75;
    memset(buf, 0, sizeof buf);
    bg_gen(buf, n, q);
    bg_gen(buf + n, n, q + p);
    for (i = 0; i < 2 * n; i++)
        s += buf[i] * (i & 3);
    return s + (int)(q * 1000);
}

__attribute__((noinline)) void bg_touch(char *p, int n)
{
    if (n > 2)
        p[1] = (char)(p[0] + p[2]);
}

int bg_local(int n)
{
    char buf[72000];
    int i;
    for (i = 0; i < n; i++)
        buf[i] = (char)(i * 7);
    bg_touch(buf, n);
    return buf[1] + buf[n / 2];
}

static int bg_seen;
__attribute__((noinline)) static void bg_note(int v)
{
    bg_seen += v;
}

int bg_keep(int k)
{
    char buf[100000];
    int r;
    buf[k] = 1;
    bg_touch(buf, k);
    r = buf[k];
    bg_note(k);
    return r + bg_seen;
}
