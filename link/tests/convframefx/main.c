/* Runs the part its argument names: bounds (local arrays walked to bounds
   the compiler forms past their ends), big (frames of more than 32 KB) or
   far (an argument of almost 32 KB passed by value). */
#include <stdio.h>
#include <string.h>

int bd_rows(int k);
int bd_down(int k);
int bd_param(int a, int b, int c, int d, int e, int f);
int bd_table(const unsigned char *op, int n);
int bd_reuse(int a, int b, int c, int d, int e);
struct bg_rec { int kind; char text[60]; };
int bg_early(int argc, char **argv);
int bg_float(int n, double p);
int bg_local(int n);
int fr_call(void);

static unsigned noted;

void bd_note(const void *p, int v)
{
    noted = noted * 31 + (unsigned)v + (p ? 1 : 0);
}

int bg_fill(struct bg_rec *r, int n)
{
    int i;
    if (n > 1100)
        n = 1100;
    for (i = 0; i < n; i++) {
        r[i].kind = i % 5;
        r[i].text[i % 60] = (char)(i & 0x3f);
    }
    return n;
}

void bg_say(const char *what, int n)
{
    printf("say %s %d\n", what, n);
}

void bg_gen(unsigned char *buf, int n, double step)
{
    int i;
    for (i = 0; i < n; i++)
        buf[i] = (unsigned char)(i * step);
}

int main(int argc, char **argv)
{
    const char *part = argc > 1 ? argv[1] : "";
    if (!strcmp(part, "bounds")) {
        printf("rows %d %d\n", bd_rows(3), bd_rows(17));
        printf("down %d %d\n", bd_down(2), bd_down(9));
        printf("param %d\n", bd_param(3, 5, 7, 11, 13, 17));
        printf("reuse %d\n", bd_reuse(3, 5, 7, 11, 13));
        static const unsigned char ops[] = { 40, 42, 45 };
        printf("table %d %d %d\n", bd_table(ops, 1), bd_table(ops + 1, 2), bd_table(ops + 2, 3));
        printf("noted %u\n", noted);
    } else if (!strcmp(part, "big")) {
        char *v[] = { "p", "q", 0 };
        printf("early %d %d %d\n", bg_early(1, v), bg_early(2, v), bg_early(12, v));
        printf("float %d %d\n", bg_float(100, 1.5), bg_float(20000, 0.25));
        printf("local %d %d\n", bg_local(9), bg_local(71000));
    } else if (!strcmp(part, "far")) {
        printf("far %d\n", fr_call());
    } else {
        return 2;
    }
    return 0;
}
