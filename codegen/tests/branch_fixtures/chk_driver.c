/* Sets the inputs of chk.u, runs every check on each set of values and
   prints what it stored, or "trap" when the check trapped. */
#define _POSIX_C_SOURCE 200809L
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

/* Runs each entry of checks on twenty sets of operands and prints either the stored result or the
   word trap. Operands and results are globals shared with the checked procedures. A failed check
   raises SIGTRAP, whose handler jumps back into the loop, so one trap does not end the run. */
typedef long long i64;
typedef unsigned long long u64;
extern int a, b;
extern unsigned ua, ub;
extern double dx, dy;
extern float fx, fy;
extern i64 la, lb;
extern u64 ka;
extern int r[4];
extern i64 lr[2];

#include "chk_procs.h"

static sigjmp_buf env;
/* sig is nonzero, so sigsetjmp appears to return again and takes the trap branch. Returning
   normally would resume the failed procedure. */
static void on_trap(int sig) { siglongjmp(env, sig); }

int main(void) {
  struct sigaction sa;
  sa.sa_handler = on_trap;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGTRAP, &sa, 0);

  static const int sv[] = {0, 1, -1, 5, -5, -6, 10, 11, 127, 128, -128, -129, 2147483647, -2147483647 - 1};
  static const unsigned uv[] = {0u, 1u, 2u, 3u, 10u, 11u, 65535u, 65536u, 0x80000000u, 0xffffffffu};
  static const double fv[] = {0.0, 1.5, -2.0, 1.5, 0.0 / 0.0};
  static const u64 wv[] = {0, 1, 10, 11, 0xfffffffffffffffbull, 0xfffffffffffffffaull, 0x7fffffffull,
                           0x80000000ull, 0xfffffffffffffffdull, 0x7fffffffffull, 0x8000000000ull,
                           0xffffff8000000000ull, 0xffffff7fffffffffull, 0x100000000ull,
                           0x1ffffffffull, 0x200000000ull, 0x8000000000000000ull, 0xffffffff00000003ull};
  const int ns = sizeof sv / sizeof sv[0], nu = sizeof uv / sizeof uv[0];
  const int nf = sizeof fv / sizeof fv[0], nw = sizeof wv / sizeof wv[0];
  /* Twenty rounds exceed the longest list, the 18 values of wv, so the indices wrap; different
     strides vary the pairs. */
  for (int i = 0; i < 20; i++) {
    a = sv[i % ns];
    b = sv[(i * 5 + 3) % ns];
    ua = uv[i % nu];
    ub = uv[(i * 3 + 1) % nu];
    dx = fv[i % nf];
    dy = fv[(i / nf) % nf];
    fx = (float)dx;
    fy = (float)dy;
    la = (i64)wv[i % nw];
    lb = (i64)wv[(i * 7 + 2) % nw];
    ka = wv[(i + 5) % nw];
    printf("a=%d b=%d ua=%u ub=%u dx=%g dy=%g la=%llx lb=%llx ka=%llx\n", a, b, ua, ub, dx, dy,
           (u64)la, (u64)lb, ka);
    for (unsigned k = 0; k < sizeof checks / sizeof checks[0]; k++) {
      memset(r, 0x5a, sizeof r);
      memset(lr, 0x5a, sizeof lr);
      /* The 1 saves the signal mask. SIGTRAP is blocked while its handler runs, and without the
         restored mask the next trap would not reach the handler. */
      if (sigsetjmp(env, 1) == 0) {
        checks[k].fn();
        /* Both results are printed though a procedure stores just one; the other shows the 5a
           filling. */
        printf("  %s %x %llx\n", checks[k].name, (unsigned)r[0], (u64)lr[0]);
      } else {
        printf("  %s trap\n", checks[k].name);
      }
    }
  }
  return 0;
}
