/* The callers of fr_far, its argument of almost 32 KB passed by value, and
   of fr_near, whose frame is within 16 bytes of 32 KB. */
struct fr_big { int w[8190]; };
int fr_far(struct fr_big b);
int fr_near(int a, int b, int c, int d, int e);

static struct fr_big fr_arg;
static int fr_calls;

void fr_seen(int w1)
{
    fr_calls += w1;
}

int fr_call(void)
{
    int i;
    for (i = 0; i < 8190; i++)
        fr_arg.w[i] = 3 * i + 1;
    return fr_far(fr_arg) + fr_calls + fr_near(5, 0, 0, 0, 77 + fr_calls);
}
