/* The program's own address words of every kind, and words naming the
   shared object's procedures and data and the C library's. */
#include <stdio.h>
#include <string.h>
typedef int (*op)(int);
int prog_add(int x) { return x + 100; }
static int prog_sub(int x) { return x - 100; }
int prog_data[4] = {40, 41, 42, 43};
extern int square(int);
extern int g_arr[4];
extern const op exported_ops[];
extern const char *const names[];
int lib_run(void);
static const op ro_ops[] = {prog_add, prog_sub, square};
static op rw_ops[] = {square, prog_sub, prog_add};
static const int *const ro_ptrs[] = {&prog_data[2], &g_arr[1], g_arr + 3};
static int *rw_ptrs[] = {&g_arr[2], prog_data + 1};
size_t (*const m_ro_libc)(const char *) = strlen;
size_t (*m_rw_libc)(const char *) = strlen;
int main(void) {
  int i;
  lib_run();
  for (i = 0; i < 3; i++) printf("main ro_ops %d: %d\n", i, ro_ops[i](i + 7));
  for (i = 0; i < 3; i++) printf("main rw_ops %d: %d\n", i, rw_ops[i](i + 8));
  printf("main ptrs: %d %d %d %d %d\n", *ro_ptrs[0], *ro_ptrs[1], *ro_ptrs[2], *rw_ptrs[0], *rw_ptrs[1]);
  printf("main libc: %d %d\n", (int)m_ro_libc("xy"), (int)m_rw_libc("xyz"));
  printf("main lib: %d %d %s\n", exported_ops[0](9), exported_ops[1](9), names[2]);
  printf("main same: %d %d %d\n", ro_ops[2] == square, rw_ops[0] == exported_ops[1], m_ro_libc == strlen);
  /* Procedures whose addresses are taken, called as well. */
  printf("main calls: %d %d\n", square(6), (int)strlen("hello"));
  return 0;
}
