/* Runs the part its argument names: bounds (local arrays walked to bounds
   the compiler forms past their ends), big (frames of more than 32 KB),
   far (an argument of almost 32 KB passed by value), fp (procedures with a
   frame pointer, and frames in assembler that the flow follows), idx
   (large frames reached through indexes set on several ways), noret
   (large frames whose blocks end in calls that never return: the way
   through them that returns) or noretways (the ways through those
   blocks). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int bd_rows(int k);
int bd_down(int k);
int bd_param(int a, int b, int c, int d, int e, int f);
int bd_table(const unsigned char *op, int n);
int bd_reuse(int a, int b, int c, int d, int e);
struct bg_rec { int kind; char text[60]; };
int bg_early(int argc, char **argv);
int bg_float(int n, double p);
int bg_local(int n);
int bg_keep(int k);
int fr_call(void);
int fp_early(int a);
void fp_maybe(void);
int st_li(int a);
void tt_show(int op, void (*p)(const char *, const char *), const char *f);
int ix_loop40(int n, int m);
int ix_loop100(int n, int m);
int ix_arms(int n, int m);
int ix_pick(int a, int n);
int ix_base(int a, char **v, int b);
int nr_exit40(int n, int m), nr_exit100(int n, int m), nr_assert(int n, int m), nr_own(int n, int m);
int nrfp_exit40(int n, int m), nrfp_exit100(int n, int m), nrfp_assert(int n, int m), nrfp_own(int n, int m);
int rf_pick(int n, int m), rf_kept(int n, int m);

int fp_flag, fp_seen;

void fp_bump(int *p)
{
    *p += 1;
}

void fp_ext(void)
{
    printf("ext ");
}

static void tt_put(const char *f, const char *name)
{
    printf("%s%s", f, name);
}

int ix_get(char *b, int *p)
{
    b[0] = 1;
    return *p + 1;
}

int ix_get2(char *b, int *p, int *q)
{
    b[0] = 1;
    return *p + *q;
}

int ix_odd(int r)
{
    return r & 1;
}

char *ix_fill(char *b)
{
    int i;
    for (i = 0; i < 40000; i++)
        b[i] = (char)(i % 11);
    return b;
}

void ix_use(char *b)
{
    b[5] += 2;
}

int ix_first(char *b)
{
    return b[0] * 10;
}

/* The way through noret.c's procedures: 0 returns, 1..4 leave through
   their four blocks (the first or second nr_next gives 7 or 9, the first
   or second nr_same differs). */
static int nr_way, nr_nexts, nr_sames;

int nr_next(char *b, int *p, int *q)
{
    b[0] = 1;
    *p += 1;
    *q += 2;
    ++nr_nexts;
    if (nr_way == 1 && nr_nexts == 1)
        return 7;
    if (nr_way == 3 && nr_nexts == 2)
        return 9;
    return nr_nexts == 1 ? *p : nr_nexts == 2 ? *q : *p + *q + b[0];
}

int nr_same(int r)
{
    ++nr_sames;
    return (nr_way == 2 && nr_sames == 1) || (nr_way == 4 && nr_sames == 2) ? r + 1 : r;
}

/* The way that returns, in this process; with `ways`, each way that
   leaves through a block in a child of its own (a fork costs much under
   qemu): what it prints, and its exit status. */
static void nr_run(const char *name, int (*f)(int, int), int ways)
{
    int way, status;
    if (!ways) {
        nr_way = nr_nexts = nr_sames = 0;
        printf("%s: %d\n", name, f(3, 4));
        return;
    }
    for (way = 1; way <= 4; way++) {
        pid_t child;
        fflush(stdout);
        child = fork();
        if (child == 0) {
            nr_way = way;
            nr_nexts = nr_sames = 0;
            printf("%s %d: ", name, way);
            printf("%d\n", f(3, 4));
            exit(0);
        }
        if (child < 0 || waitpid(child, &status, 0) != child)
            exit(3);
        printf("[%d]\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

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
        printf("keep %d %d\n", bg_keep(5), bg_keep(99000));
    } else if (!strcmp(part, "far")) {
        printf("far %d\n", fr_call());
    } else if (!strcmp(part, "fp")) {
        int op;
        printf("early %d", fp_early(3));
        fp_flag = 1;
        printf(" %d %d\n", fp_early(3), fp_seen);
        fp_flag = 0;
        fp_maybe();
        fp_flag = 1;
        fp_maybe();
        for (op = 0; op < 4; op++)
            tt_show(op, tt_put, "-");
        printf("\nstep %d\n", st_li(41));
    } else if (!strcmp(part, "idx")) {
        char *v[] = { "p", "x", "y", "x" };
        printf("loop %d %d %d %d\n", ix_loop40(0, 0), ix_loop40(5, 1), ix_loop100(0, 0), ix_loop100(5, 1));
        printf("arms %d %d\n", ix_arms(2, 0), ix_arms(0, 0));
        printf("pick %d %d\n", ix_pick(0, 5), ix_pick(1, 5));
        printf("base %d\n", ix_base(4, v, 3));
    } else if (!strcmp(part, "noret") || !strcmp(part, "noretways")) {
        int ways = part[5] != 0;
        nr_run("exit40", nr_exit40, ways);
        nr_run("exit100", nr_exit100, ways);
        nr_run("assert", nr_assert, ways);
        nr_run("own", nr_own, ways);
        nr_run("fp exit40", nrfp_exit40, ways);
        nr_run("fp exit100", nrfp_exit100, ways);
        nr_run("fp assert", nrfp_assert, ways);
        nr_run("fp own", nrfp_own, ways);
        if (!ways)
            printf("pick %d kept %d\n", rf_pick(8, 1), rf_kept(7, 2));
    } else {
        return 2;
    }
    return 0;
}
