/* Runs the part its argument names: t9 (values kept in t9 across calls),
   spx (locals through sp plus an index), hooks and tab (high halves in
   delay slots), shrink (frames made on the calling way only), codes
   (procedure addresses whose halves lie on different ways), big (frames of
   more than 32 KB, made in two steps), order (frames made by a block
   placed after the frame's other blocks). */
#include <stdio.h>
#include <string.h>

void t9_chain(unsigned *out, int n);
int t9_gapsort(unsigned *v, int n);
int t9_odd(const unsigned *v, int n);
unsigned spx_sum(int n, int k);
unsigned spx_leaf(int k);
/* Repeats the layout in hislot.c, as no header is shared: a field changed there must change here
   too. */
struct hooks { int (*step)(int); int (*undo)(int); const char *name; int *counter; };
int hooks_fill(struct hooks *h, int seed);
int *tab_pick(int k);
int tab_sum(int k);
void tab_store(int k, int v);
int sw_sum(const int *v, int n);
int sw_pick(const int *v, int n, int k);
int sw_same(const int *a, const int *b);
int sw_first(const int *a, int n);
int sw_late(int x, int d);

extern int hook_calls;
int hook_step(int x);
int hook_undo(int x);
/* Unlike hook_undo, this leaves hook_calls alone, which shows in the count the hooks part prints. */
static int my_undo(int x) { return -x; }
extern unsigned spx_noted;
typedef int (*xform)(int);
/* Must match the struct in codeaddr.c, which writes the fields read here. */
struct codec { int kind; xform enc; xform dec; };
int codec_pick(struct codec *c, int flags);
int t9s_count(int n);
unsigned bf_frame(int seed, int len);
unsigned bf0_frame(int seed, int len);
unsigned bf_leaf(int k);
unsigned bf0_leaf(int k);
int ro_leaf(const int *v, int n, int k, int m, int e);
int ro_call(const int *v, int n);

int main(int argc, char **argv)
{
    /* Without an argument no part matches, so the last branch lists the parts and returns 2. */
    const char *part = argc > 1 ? argv[1] : "";
    if (!strcmp(part, "t9")) {
        unsigned out[12], v[40];
        t9_chain(out, 100);
        for (int i = 0; i < 12; i++)
            printf("%08x%c", out[i], i % 6 == 5 ? '\n' : ' ');
        /* The product wraps modulo 2 to the 32nd and the shift leaves 25 bits, so each run gets
           the same scattered values. */
        for (int i = 0; i < 40; i++)
            v[i] = (unsigned)(i * 2654435761u) >> 7;
        int high = t9_gapsort(v, 40);
        unsigned h = 0;
        /* Each element smaller than the one before it adds 1000 to the hash; testing i first keeps
           v[-1] from being read. */
        for (int i = 0; i < 40; i++)
            h = h * 31 + v[i] + (i && v[i - 1] > v[i] ? 1000 : 0);
        printf("gapsort %08x %d, odd %d\n", h, high, t9_odd(v, 40));
        printf("t9 in the slot: %d %d\n", t9s_count(5), t9s_count(1));
    } else if (!strcmp(part, "spx")) {
        printf("spx %u %u %u noted %u\n", spx_sum(5, 3), spx_sum(9, 7), spx_leaf(6), spx_noted);
    } else if (!strcmp(part, "hooks")) {
        struct hooks a, b;
        /* hooks_fill replaces only null fields, so the zeroed a takes all four defaults, while b
           keeps the undo and name set below. */
        memset(&a, 0, sizeof a);
        memset(&b, 0, sizeof b);
        b.undo = my_undo;
        b.name = "mine";
        /* a gives 21 + 7 = 28 and b gives 41 - 20 = 21; hook_calls ends at 3. */
        int ra = hooks_fill(&a, 10), rb = hooks_fill(&b, 20);
        printf("hooks %d %d %s %s calls %d %d %d\n", ra, rb, a.name, b.name, hook_calls, a.counter == &hook_calls,
               b.step == hook_step && a.undo == hook_undo);
    } else if (!strcmp(part, "tab")) {
        /* All stores come before the sums: tab_y keeps 1 from k = 0, and tab_x ends at 71 from k =
           7. For k = 5 the sum is then 71 + 52 + 52 = 175. */
        for (int k = 0; k < 8; k++)
            tab_store(k, k * 10 + 1);
        printf("tab");
        for (int k = 0; k < 8; k++)
            printf(" %d/%d", tab_sum(k), *tab_pick(k));
        printf("\n");
    } else if (!strcmp(part, "shrink")) {
        int w[6] = { 3, 1, 4, 1, 5, 9 };
        printf("shrink %d %d %d %d %d\n", sw_sum(w, 6), sw_sum(w, 0), sw_pick(w, 6, 2), sw_pick(w, 6, 9),
               sw_pick(w, 6, 5));
        /* z equals x at another address, and y differs from it in the second element only. */
        int x[2] = { 3, 4 }, y[2] = { 3, 5 }, z[2] = { 3, 4 };
        printf("shrink %d %d %d %d %d %d %d\n", sw_same(x, x), sw_same(x, y), sw_same(x, z), sw_same(y, w),
               sw_first(x, 3), sw_first(x, 5), sw_first(0, 1));
        printf("shrink %d %d %d\n", sw_late(17, 5), sw_late(3, 0), sw_late(100, 7));
    } else if (!strcmp(part, "codes")) {
        /* Bit 3 of f goes to c.kind and the rest selects the pair: 5 gives the negating pair, 13
           the swapping one. codec_pick sets both pointers on each way, and decoding gives 300
           back. */
        for (int f = 0; f < 16; f++) {
            struct codec c = { 0, 0, 0 };
            int r = codec_pick(&c, f);
            printf("%d: %d kind %d enc %d dec %d\n", f, r, c.kind, c.enc(300), c.dec(c.enc(300)));
        }
    } else if (!strcmp(part, "big")) {
        printf("big %u %u %u %u\n", bf_frame(3, 40000), bf_frame(11, 100), bf_frame(5, 0), bf_leaf(7));
        /* The same arguments as above, so both lines should show equal numbers; a length of 0
           returns 0 before the buffer is filled. */
        printf("big0 %u %u %u %u\n", bf0_frame(3, 40000), bf0_frame(11, 100), bf0_frame(5, 0), bf0_leaf(7));
    } else if (!strcmp(part, "order")) {
        int w[5] = { 3, -1, 4, 1, 5 };
        /* Two calls pass 0 and -4 for n, so ro_leaf must accept values that are not positive. */
        printf("order %d %d %d %d\n", ro_leaf(w, 5, 7, 2, 100), ro_leaf(w, 0, 7, 2, 55), ro_leaf(w + 1, 3, -2, 1, 9),
               ro_leaf(w, -4, 1, 1, -6));
        printf("order %d %d %d\n", ro_call(w, 5), ro_call(w, 0), ro_call(w + 2, 1));
    } else {
        printf("parts: t9 spx hooks tab shrink codes big order\n");
        return 2;
    }
    return 0;
}
