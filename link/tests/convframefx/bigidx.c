/* Frames of more than 32 KB (made in two steps) that gcc reaches through
   large constant indexes set on several ways into the word that adds them
   to sp, or through an address low in the frame:
     ix_loop40, ix_loop100  an argument's word: its index (li, or lui and
               ori) set in a branch's delay slot and again on the
               fall-through into the label of "addu rX,rX,sp";
     ix_arms   the two arms of an if store to two arguments' words through
               one addu after a label, each way in with its own constant;
     ix_pick   an argument used as the index of a local array, on one
               path only;
     ix_base   without optimisation the arguments are reached as an address
               low in the frame plus a large constant, and that address is
               still in its register at the next call. */
#include <string.h>

int ix_get(char *b, int *p);
int ix_get2(char *b, int *p, int *q);
int ix_odd(int r);
char *ix_fill(char *b);
void ix_use(char *b);
int ix_first(char *b);

int ix_loop40(int n, int m)
{
    char buf[40000];
    int r = ix_get(buf, &n);
    while (r < 3)
        r += ix_get(buf, &m);
    return r + n + m;
}

int ix_loop100(int n, int m)
{
    char buf[100000];
    int r = ix_get(buf, &n);
    while (r < 3)
        r += ix_get(buf, &m);
    return r + n + m;
}

int ix_arms(int n, int m)
{
    char buf[40000];
    int r = ix_get2(buf, &n, &m);
    while (r--) {
        if (ix_odd(r))
            n = 1;
        else
            m = 1;
    }
    return ix_get2(buf, &n, &m) + n + m;
}

int ix_pick(int a, int n)
{
    char buf[40000];
    int r = 0;
    ix_fill(buf);
    if (a)
        r = buf[n];
    ix_use(buf);
    return r;
}

int ix_base(int a, char **v, int b)
{
    char buf[100000];
    int i;
    buf[0] = 0;
    for (i = 1; i < a; i++)
        if (strcmp(v[i], "x") == 0)
            buf[0]++;
    return ix_first(buf) + b;
}
