/* Local arrays walked by pointer to a bound the compiler forms itself: one
   row past the array (from -O1, a row loop ends on the address of the end
   of a row that does not exist, beyond the whole frame) and one element
   below its start (a downward walk), and a small local table indexed by a
   byte less a constant (from -O1 gcc adds the byte to sp and reads below
   it).  Each procedure calls, so its frame keeps the return address next
   to the words the conversion adds. */
void bd_note(const void *p, int v);

int bd_rows(int k)
{
    short g[6][40];
    int i, j, s = 0;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 40; j++)
            g[i][j] = (short)(i * 100 + j + k);
    for (i = 0; i < 6; i++)
        s += g[i][k];
    bd_note(g, s);
    return s;
}

int bd_down(int k)
{
    short v[5][30];
    int i, j, s = 0;
    for (i = 4; i >= 0; i--)
        for (j = 29; j >= 0; j--)
            v[i][j] = (short)(i * k + j);
    for (i = 0; i < 5; i++)
        s += v[i][k % 30];
    bd_note(0, s);
    return s;
}

/* The same row walk beside the address of a parameter the caller passes on
   the stack, which lies beyond the frame too and must follow it. */
int bd_param(int a, int b, int c, int d, int e, int f)
{
    short g[5][36];
    int i, j, s = 0, *pe = &e;
    for (i = 0; i < 5; i++)
        for (j = 0; j < 36; j++)
            g[i][j] = (short)(a * i + b * j + c);
    for (i = 0; i < 5; i++)
        s += g[i][d];
    bd_note(pe, s + *pe + f);
    return s + pe[1];
}

int bd_table(const unsigned char *op, int n)
{
    unsigned char map[6] = {3, 1, 4, 1, 5, 9};
    int s = map[op[0] - 40];
    bd_note(op, s + n);
    return s;
}

/* A pointer variable that holds a parameter's address, read through, then
   a local's, compared with another local's (csmith's way without
   optimisation): the word that kept the parameter's address holds the
   local's from the second store on. */
int bd_reuse(int a, int b, int c, int d, int e)
{
    int x = a, y = b, *p = &e;
    int s = *p;
    bd_note(p, s);
    p = &x;
    if (p == &y)
        s += 1000;
    s += *p;
    p = &y;
    return s + (p != &x) + *p + c + d;
}
