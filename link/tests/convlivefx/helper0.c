/* Callees compiled without optimisation: their register arguments go to the
   home area of the caller's frame. */
int gvalue = 7;
int wide6(int a, int b, int c, int d, int e, int f)
{
    return a * 3 + b * 5 - c + d * 7 + e * 11 + f;
}
int narrow1(int a)
{
    return a * a + 1;
}
