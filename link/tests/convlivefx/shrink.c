/* Procedures whose frame is made past early returns (gcc's shrink wrapping,
   at every level from -O1): the converted frame's gp slot may not go into
   the home area at 0(sp), which the callees, compiled without optimisation,
   fill with their register arguments, and the stack arguments of a call
   with six stay where the callee reads them. */
extern int wide6(int a, int b, int c, int d, int e, int f);
extern int narrow1(int a);
extern int gvalue;

int sw_sum(const int *v, int n)
{
    if (n <= 0)
        return gvalue;
    int s = narrow1(v[0]);
    for (int i = 1; i < n; i++)
        s += wide6(v[i], i, s, n, v[0], gvalue);
    return s + gvalue;
}

int sw_pick(const int *v, int n, int k)
{
    if (k < 0 || k >= n)
        return -1;
    if (v[k] == 0)
        return gvalue;
    return wide6(v[k], k, n, gvalue, v[0], narrow1(k)) + gvalue;
}

/* A frame made past two early returns, with an argument set between the
   frame's making and the return address's save. */
int sw_same(const int *a, const int *b)
{
    if (a == b)
        return 1;
    if (a[0] != b[0])
        return 0;
    return narrow1(a[1] + 3) == narrow1(b[1] + 3);
}

int sw_first(const int *a, int n)
{
    if (a == 0)
        return -1;
    if (a[0] == n)
        return n;
    return narrow1(a[0] + n) + gvalue;
}
