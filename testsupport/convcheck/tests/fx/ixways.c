/* Compiled with -Os.  A frame of more than 32 KB whose arguments' words
   (their addresses taken) are stored through one "addu v0,v0,sp" after a
   label, the index a different constant by the way in (one set in a
   branch's delay slot): at the block's start the index is a constant on
   every way, each past the frame's locals, where the converted frame keeps
   the arguments' words at their place. */
int iw_get(char *b, int *p, int *q);
int iw_odd(int r);

int iw_arms(int n, int m)
{
    char buf[40000];
    int r = iw_get(buf, &n, &m);
    while (r--) {
        if (iw_odd(r))
            n = 1;
        else
            m = 1;
    }
    return iw_get(buf, &n, &m) + n + m;
}
