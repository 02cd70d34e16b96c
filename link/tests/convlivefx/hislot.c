/* Addresses whose high half gcc puts in the delay slot of a branch, with
   the low half at the branch target. */
#include <stddef.h>

typedef int (*step_fn)(int);
struct hooks { step_fn step; step_fn undo; const char *name; int *counter; };

int hook_step(int);
int hook_undo(int);
extern int hook_calls;
static const char default_name[] = "default";

/* A hook left NULL gets the default: the branch tests the field it loaded
   into the register that the slot's high half then overwrites. */
int hooks_fill(struct hooks *h, int seed)
{
    if (h == NULL)
        return -1;
    if (h->step == NULL)
        h->step = hook_step;
    if (h->undo == NULL)
        h->undo = hook_undo;
    if (h->name == NULL)
        h->name = default_name;
    if (h->counter == NULL)
        h->counter = &hook_calls;
    return h->step(seed) + h->undo(seed);
}

/* Global and static data reached on both ways of a branch: scalars whose
   high halves gcc puts in the slot of the branch that tests the register. */
int tab_x, tab_y, tab_a[8];
static int tab_c[32];

int *tab_pick(int k)
{
    int *p;
    if (k > 3)
        p = &tab_a[k & 7];
    else if (k)
        p = &tab_c[k];
    else
        p = &tab_x;
    return p;
}

int tab_sum(int k)
{
    int t = 0;
    if (k & 1)
        t += tab_x;
    else
        t += tab_y;
    if (k & 2)
        t += tab_c[k & 31];
    else
        t += tab_a[k & 7];
    return t + *tab_pick(k);
}

void tab_store(int k, int v)
{
    if (k)
        tab_x = v;
    else
        tab_y = v;
    tab_c[k & 31] = v;
    tab_a[k & 7] = v + 1;
}
