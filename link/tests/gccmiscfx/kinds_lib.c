/* Every kind of address word in a shared object's read-only data and data:
   procedures (static, global, the program's, the C library's), data
   (static, global, the program's, with addends) and strings; and whether
   the procedure addresses compare equal however they are reached. */
#include <stdio.h>
#include <string.h>

typedef int (*op)(int);
static int twice(int x) { return 2 * x; }
int square(int x) { return x * x; }
extern int prog_add(int);  /* the program's */
extern int prog_data[4];   /* the program's */
static int s_arr[4] = {10, 11, 12, 13};
int g_arr[4] = {20, 21, 22, 23};
static int s_bss[3];
int g_bss[3];

static const op ro_ops[] = {twice, square, prog_add};
static op rw_ops[] = {square, twice, prog_add};
static const struct { const char *name; op f; const int *p; } ro_tab[] = {
  {"twice", twice, &s_arr[2]}, {"square", square, &g_arr[3]}, {"prog", prog_add, &prog_data[1]},
};
static struct { const char *name; op f; const int *p; } rw_tab[] = {
  {"s_bss", twice, &s_bss[1]}, {"g_bss", square, &g_bss[2]},
};
static const int *const ro_ptrs[] = {s_arr + 1, g_arr + 2, prog_data + 3, &g_bss[0]};
const char *const names[] = {"alpha", "beta" + 1, "gamma"};
size_t (*const ro_libc)(const char *) = strlen;
size_t (*rw_libc)(const char *) = strlen;
const op exported_ops[] = {twice, square};

int lib_run(void) {
  int i, sum = 0;
  s_bss[1] = 31; g_bss[2] = 32; g_bss[0] = 30;
  for (i = 0; i < 3; i++) printf("ro_ops %d: %d\n", i, ro_ops[i](i + 3));
  for (i = 0; i < 3; i++) printf("rw_ops %d: %d\n", i, rw_ops[i](i + 4));
  for (i = 0; i < 3; i++) printf("ro_tab %s: %d %d\n", ro_tab[i].name, ro_tab[i].f(5), *ro_tab[i].p);
  for (i = 0; i < 2; i++) printf("rw_tab %s: %d %d\n", rw_tab[i].name, rw_tab[i].f(6), *rw_tab[i].p);
  for (i = 0; i < 4; i++) sum += *ro_ptrs[i] * (i + 1);
  printf("ro_ptrs: %d\n", sum);
  printf("names: %s %s %s\n", names[0], names[1], names[2]);
  printf("libc: %d %d %d\n", (int)ro_libc("abcd"), (int)rw_libc("abcdefg"), ro_libc == strlen && rw_libc == strlen);
  printf("same: %d %d\n", ro_ops[1] == square, rw_tab[1].f == square);
  return 0;
}
