/* Prints what the fixtures compute: a struct returned through the
   caller's memory (sret.S), values kept in t9 across calls (t9call.S),
   values kept in temporaries across long calls (longcall.S), and a bounds
   test whose failure does not return (noret.c), last. */
#include <stdio.h>
#include <stdlib.h>

struct tally { int sum; float part; int n; int base; };
struct tally sr_fill(int n, int base);
int t9c_load(void);
int t9c_slot_own(int k);
int t9c_slot_global(int k);
int t9c_slot_load(const int *p);
int t9c_slot_lo(int k);
int t9c_slot_kept(int k);
extern int t9c_count;
struct dial { unsigned level; };
void nr_set(unsigned mode, struct dial *d);
extern int nr_word;
int lc_keep(int k);

/* Neighbours that a store through a wrong address would hit. */
struct tally sr_before, sr_after;

void nr_fail(unsigned mode)
{
    printf("nr_fail %u\n", mode);
    exit(0);
}

int main(void)
{
    for (int n = 3; n <= 9; n += 3) {
        struct tally t = sr_fill(n, 10 * n);
        printf("sr_fill %d: %d %.3f %d %d\n", n, t.sum, t.part, t.n, t.base);
    }
    printf("neighbours %d %d\n", sr_before.sum, sr_after.sum);
    int v[2] = { 17, 29 };
    printf("t9 %d %d %d %d %d", t9c_load(), t9c_slot_own(1), t9c_slot_own(3), t9c_slot_global(2), t9c_slot_load(v));
    printf(" %d %d", t9c_slot_lo(2), t9c_slot_kept(1));
    printf(" count %d\n", t9c_count);
    /* 2 * 36 from the words, 6k + 39 from lc_triple, 276 from the kept
       constants. */
    printf("lc_keep %d %d\n", lc_keep(2), lc_keep(0));
    struct dial d = { 0 };
    nr_word = 40;
    nr_set(3, &d);
    nr_set(5, &d);
    printf("nr_set %u\n", d.level);
    nr_set(6, &d);
    printf("not reached\n");
    return 1;
}
