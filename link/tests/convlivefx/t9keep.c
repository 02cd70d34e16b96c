/* Values that gcc keeps in t9 across calls of procedures of this file that
   leave t9 alone (-fipa-ra, -O2 and up). */

/* Leaf procedures: each writes only v0 (and lo). */
static unsigned __attribute__((noinline)) scramble(unsigned x)
{
    return x * 2654435761u;
}

static int __attribute__((noinline)) parity(unsigned x)
{
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    return (0x6996 >> (x & 15)) & 1;
}

/* Twelve running values and the bound live across each call. */
void t9_chain(unsigned *out, int n)
{
    unsigned a = 1, b = 2, c = 3, d = 4, e = 5, f = 6,
             g = 7, h = 8, i = 9, j = 10, k = 11, l = 12;
    for (int r = 0; r < n; r++) {
        unsigned x = scramble(r);
        a += x; b ^= a; c += b; d ^= c; e += d; f ^= e;
        g += f; h ^= g; i += h; j ^= i; k += j; l ^= k;
    }
    out[0] = a; out[1] = b; out[2] = c; out[3] = d; out[4] = e; out[5] = f;
    out[6] = g; out[7] = h; out[8] = i; out[9] = j; out[10] = k; out[11] = l;
}

/* A step kept across calls in an insertion pass with gaps: the gap and the
   index both outlive the comparison procedure. */
static int __attribute__((noinline)) later(const unsigned *v, int a, int b)
{
    return v[a] > v[b];
}

int t9_gapsort(unsigned *v, int n)
{
    static const int gaps[] = { 13, 4, 1 };
    int ends_high = later(v, n - 1, 0);
    for (int g = 0; g < 3; g++) {
        int h = gaps[g];
        for (int i = h; i < n; i++) {
            int j = i;
            while (j >= h && later(v, j - h, j)) {
                unsigned t = v[j];
                v[j] = v[j - h];
                v[j - h] = t;
                j -= h;
            }
        }
    }
    return ends_high;
}

/* A count of odd-parity words: a truth value kept across the call. */
int t9_odd(const unsigned *v, int n)
{
    int odd = 0;
    for (int i = 0; i < n; i++) {
        int big = v[i] > 1000u;
        if (parity(v[i]))
            odd += big ? 2 : 1;
    }
    return odd;
}
