/*
 * Passes a callback down seven nested calls, adding 1 to x at each step, so the callback runs
 * above seven live frames.
 */
#include "backtrace.h"
/* Without noipa the compiler could inline or clone these, and frames would go missing. */
#define P __attribute__((noipa))
volatile int lib_sink;
/* Each uses what the next returns: no call becomes a tail jump. */
P int l7(bt_cb cb, int x) { cb(x); return x + lib_sink; }
P int l6(bt_cb cb, int x) { int r = l7(cb, x + 1); lib_sink += r; return r + 1; }
P int l5(bt_cb cb, int x) { int r = l6(cb, x + 1); lib_sink += r; return r + 1; }
P int l4(bt_cb cb, int x) { int r = l5(cb, x + 1); lib_sink += r; return r + 1; }
P int l3(bt_cb cb, int x) { int r = l4(cb, x + 1); lib_sink += r; return r + 1; }
P int l2(bt_cb cb, int x) { int r = l3(cb, x + 1); lib_sink += r; return r + 1; }
P int l1(bt_cb cb, int x) { int r = l2(cb, x + 1); lib_sink += r; return r + 1; }
/* out needs room for seven entries, in call order from the outermost. */
void lib_procs(const void **out) {
  out[0] = (const void *)l1, out[1] = (const void *)l2, out[2] = (const void *)l3;
  out[3] = (const void *)l4, out[4] = (const void *)l5, out[5] = (const void *)l6;
  out[6] = (const void *)l7;
}
