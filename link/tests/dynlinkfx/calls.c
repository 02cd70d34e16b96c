/* Calls within one object to global and static procedures defined before
   and after their callers, leaf and not: each result depends on every call
   landing on its callee's first instruction. */
#define NI __attribute__((noinline))
NI int g_leaf_before(int v) { return v + 100; }
NI static int s_leaf_before(int v) { return v * 3; }
NI int g_nonleaf_before(int v) { return g_leaf_before(v) + s_leaf_before(v) + 1; }
NI static int s_nonleaf_before(int v) { return g_nonleaf_before(v) - s_leaf_before(2); }
int g_leaf_after(int v);
static int s_leaf_after(int v);
int g_nonleaf_after(int v);
static int s_nonleaf_after(int v);
volatile int sink;
int main(void) {
  int r = g_leaf_before(1);               /* 101 */
  r += s_leaf_before(2);                  /* 6 */
  r += g_nonleaf_before(3);               /* 103 + 9 + 1 = 113 */
  r += s_nonleaf_before(4);               /* 104 + 12 + 1 - 6 = 111 */
  r += g_leaf_after(5);                   /* 12 */
  r += s_leaf_after(6);                   /* 4 */
  r += g_nonleaf_after(7);                /* 14 + 14 = 28 */
  r += s_nonleaf_after(8);                /* 28 + 6 - 2 + 101 - 1 = 132 */
  sink = r;
  return r & 0x7f;
}
NI int g_leaf_after(int v) { return v + 7; }
NI static int s_leaf_after(int v) { return v - 2; }
NI int g_nonleaf_after(int v) { return g_leaf_after(v) + 2 * v; }
NI static int s_nonleaf_after(int v) { return g_nonleaf_after(v - 1) + s_leaf_after(v) - 2 + g_leaf_before(1) - 1; }
