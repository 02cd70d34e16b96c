/* Procedures of the frame shapes the conversion of code meets, called in a
   chain; the innermost walks the stack back (_Unwind_Backtrace and
   backtrace() of the C library, or with WALK_STATIC the small unwinder of
   walk.c in a program without one).  Each frame is judged by its code
   address (inside the procedure expected there) and by its CFA (the local
   the procedure keeps lies between its own CFA and its callee's).  With
   MIXED (built with -fno-omit-frame-pointer) every other procedure keeps no
   frame pointer, so that a wrong CFA of one that keeps it is seen in the
   next. */
#include <stdint.h>
#include <stdio.h>
#ifdef WALK_STATIC
#include "walk.h"
#else
#include <execinfo.h>
#include <unwind.h>
#endif

#ifdef MIXED
#define NOFP __attribute__((optimize("omit-frame-pointer")))
#else
#define NOFP
#endif

#define N 8
static uintptr_t local_at[N];
static uintptr_t ip[32], cfa[32], bt[32];
static int depth, bt_depth;

#ifndef WALK_STATIC
static _Unwind_Reason_Code step(struct _Unwind_Context *ctx, void *arg) {
  (void)arg;
  if (depth < 32) {
    ip[depth] = _Unwind_GetIP(ctx);
    cfa[depth] = _Unwind_GetCFA(ctx);
    depth++;
  }
  return _URC_NO_REASON;
}
#endif

__attribute__((noinline)) int walk(int k) {
  volatile char c = (char)k;
  local_at[0] = (uintptr_t)&c;
#ifdef WALK_STATIC
  depth = walk_stack(ip, cfa, 32);
#else
  _Unwind_Backtrace(step, 0);
  void *b[32];
  bt_depth = backtrace(b, 32);
  for (int i = 0; i < bt_depth; i++) bt[i] = (uintptr_t)b[i];
#endif
  return c;
}
NOFP __attribute__((noinline)) static int f_static(int k) {
  volatile int v = k;
  local_at[1] = (uintptr_t)&v;
  return walk(v) + 1;
}
/* The frame is made only past the first test (gcc's shrink-wrapping). */
__attribute__((noinline)) int f_shrink(int k) {
  if (k < 0) return k;
  volatile int v = k;
  local_at[2] = (uintptr_t)&v;
  return f_static(v) * 3;
}
NOFP __attribute__((noinline)) int f_ptr(int k) {
  volatile int v = k;
  local_at[3] = (uintptr_t)&v;
  int (*volatile p)(int) = f_shrink;
  return p(v) + 2;
}
/* Frames of more than 32 KB (made in two steps) and of more than 64 KB
   (its size built in a register). */
__attribute__((noinline)) int f_big(int k) {
  volatile char a[40000];
  a[k] = (char)k;
  local_at[4] = (uintptr_t)&a[k];
  return f_ptr(a[k]) + a[k];
}
NOFP __attribute__((noinline)) int f_huge(int k) {
  volatile char a[100000];
  a[k] = (char)k;
  local_at[5] = (uintptr_t)&a[k];
  return f_big(a[k]) + a[k];
}
__attribute__((noinline)) int f_small(int k) {
  volatile int v = k;
  local_at[6] = (uintptr_t)&v;
  return f_huge(v) - 1;
}

static const char *const names[N] = {"walk", "f_static", "f_shrink", "f_ptr", "f_big", "f_huge", "f_small", "main"};

/* The procedure whose code holds pc: the one of the greatest start at or
   below it. */
static int procedure(uintptr_t pc, const uintptr_t *starts) {
  uintptr_t best = 0;
  int who = -1;
  for (int j = 0; j < N; j++)
    if (starts[j] <= pc && starts[j] >= best) best = starts[j], who = j;
  return who;
}

int main(int argc, char **argv) {
  (void)argv;
  volatile int v = argc;
  local_at[7] = (uintptr_t)&v;
  int r = f_small(v);
  const uintptr_t starts[N] = {(uintptr_t)walk, (uintptr_t)f_static, (uintptr_t)f_shrink, (uintptr_t)f_ptr,
                               (uintptr_t)f_big, (uintptr_t)f_huge, (uintptr_t)f_small, (uintptr_t)main};
  /* The unwinder's own frames come first. */
  int first = 0;
  while (first < depth && procedure(ip[first] - 1, starts) != 0) first++;
  for (int k = 0; k < N; k++) {
    int f = first + k;
    if (f >= depth) {
      printf("%s: no frame\n", names[k]);
      continue;
    }
    const int who = procedure(ip[f] - 1, starts);
    const int cfa_ok = f + 1 < depth && cfa[f] <= local_at[k] && local_at[k] < cfa[f + 1];
    printf("%s: %s, %s\n", names[k], who == k ? "code" : "CODE WRONG", cfa_ok ? "frame" : "FRAME WRONG");
  }
#ifndef WALK_STATIC
  int b = 0;
  while (b < bt_depth && procedure(bt[b] - 1, starts) != 0) b++;
  int seen = 0;
  for (int k = 0; k < N && b + k < bt_depth; k++)
    if (procedure(bt[b + k] - 1, starts) == k) seen++;
  printf("backtrace(): %d of %d\n", seen, N);
#endif
  return r == 12345;
}
