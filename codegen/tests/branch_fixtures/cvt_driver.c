/* Sets the inputs of cvt.u, calls each procedure and prints its answers;
   floating results print exactly (%a).  A range check that traps is
   caught and printed as "trap". */
#define _POSIX_C_SOURCE 200809L
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

/* Values pass through globals alone: main sets a, ua, la, ka, dx and fx, a procedure reads them,
   and its answers come back in r, dr, fr and lr. The first pass crosses ten word values with
   fourteen 64-bit ones; the next two keep dx and fx within signed, then unsigned, word range; the
   last takes the floating checks across their limits. The trap handlers must be installed before
   the first call through checked, which relies on them to regain control. */
typedef long long i64;
typedef unsigned long long u64;
extern int a;
extern unsigned ua;
extern double dx;
extern float fx;
extern i64 la;
extern u64 ka;
extern int r[32];
extern double dr[16];
extern float fr[16];
extern i64 lr[16];
void cvt_int_flt(void);
void cvt_flt_j(void);
void cvt_flt_l(void);
void cvt_int_int(void);
void chk_lq(void), chk_lr(void), chk_jl(void), chk_lj(void), chk_kj(void);
void chk_ji(void), chk_li(void), chk_jk(void), chk_ik(void);

static sigjmp_buf env;
/* Jumps out instead of returning, since a return would resume the procedure whose check failed.
   The signal number becomes the nonzero result of sigsetjmp. */
static void on_trap(int sig) { siglongjmp(env, sig); }

/* The fill makes a slot that a procedure fails to write show up as 5a bytes, not as the previous
   call's answer. */
static void clear(void) {
  memset(r, 0x5a, sizeof r);
  memset(dr, 0x5a, sizeof dr);
  memset(fr, 0x5a, sizeof fr);
  memset(lr, 0x5a, sizeof lr);
}

static void checked(void (*proc)(void), const char *name) {
  clear();
  /* The 1 saves the signal mask, so the jump out of the handler unblocks the signal and the next
     trap can be caught too. */
  if (sigsetjmp(env, 1) == 0) {
    proc();
    /* A check stores a word or a 64-bit result, so the other half shows the fill: ua=1 gives
       jl=1/5a5a5a5a5a5a5a5a. */
    printf(" %s=%x/%llx", name, (unsigned)r[0], (u64)lr[0]);
  } else {
    printf(" %s=trap", name);
  }
}

int main(void) {
  struct sigaction sa;
  sa.sa_handler = on_trap;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGTRAP, &sa, 0);
  sigaction(SIGFPE, &sa, 0);

  static const int sv[] = {0, 1, -1, 7, -7, 2147483647, -2147483647 - 1, 16777217, -16777217, 100};
  static const unsigned uv[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0x80000001u, 0xffffffffu,
                                0x80000081u, 0xffffff80u, 16777217u, 3000000000u};
  static const u64 wv[] = {0, 1, 0xffffffffffffffffull, 0x7fffffffffffffffull, 0x8000000000000000ull,
                           0x4000004000000001ull, 0x8000008000000001ull, 0x4000000000000201ull,
                           0x00000000ffffffffull, 0xffffffff00000000ull, 0x0020000000000001ull,
                           0x001fffffffffffffull, 0xffe0000000000001ull, 0x123456789abcdefull};
  for (int i = 0; i < 10; i++) {
    for (int j = 0; j < 14; j++) {
      a = sv[i];
      ua = uv[i];
      la = (i64)wv[j];
      ka = wv[(j + i) % 14];
      fx = (float)(sv[i] / 3.0);
      dx = sv[i] / 7.0;
      clear();
      cvt_int_flt();
      printf("a=%d ua=%u la=%llx ka=%llx: %a %a %a %a %a %a %a %a %a %a\n", a, ua, (u64)la, ka, dr[0],
             dr[1], fr[0], fr[1], dr[2], dr[3], fr[2], fr[3], dr[4], fr[4]);
      clear();
      cvt_int_int();
      printf("  widths %llx %llx %llx %llx %x %x\n", (u64)lr[0], (u64)lr[1], (u64)lr[2], (u64)lr[3],
             (unsigned)r[0], (unsigned)r[1]);
      printf("  checks");
      checked(chk_jl, "jl");
      checked(chk_lj, "lj");
      checked(chk_kj, "kj");
      checked(chk_ji, "ji");
      checked(chk_li, "li");
      checked(chk_jk, "jk");
      checked(chk_ik, "ik");
      printf("\n");
    }
  }

  static const double sd[] = {0.0, 0.25, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, -3.75, 1e9 + 0.5,
                              2147483647.0, -2147483648.0, 2147483646.5, 12345.678};
  for (unsigned i = 0; i < sizeof sd / sizeof sd[0]; i++) {
    dx = sd[i];
    fx = (float)sd[i];
    /* 2147483647.0 rounds up to 2^31 as a float, which no int can hold. */
    if ((double)fx > 2147483520.0) fx = 2147483520.0f; /* the largest float below 2^31 */
    clear();
    cvt_flt_j();
    printf("dx=%a fx=%a: %d %d %d %d %d\n", dx, fx, r[0], r[1], r[2], r[3], r[4]);
  }
  static const double ud[] = {0.0, 0.75, 1.5, 2.5, 2147483647.0, 2147483648.0, 2147483648.5,
                              2147483649.75, 3000000000.25, 4294967295.0, 4294967294.5, 3.5e9,
                              4294967040.0, 65536.5};
  for (unsigned i = 0; i < sizeof ud / sizeof ud[0]; i++) {
    dx = ud[i];
    fx = (float)ud[i];
    if ((double)fx > 4294967040.0) fx = 4294967040.0f; /* the largest float below 2^32 */
    clear();
    cvt_flt_l();
    printf("dx=%a fx=%a: %u %u %u %u\n", dx, fx, (unsigned)r[0], (unsigned)r[1], (unsigned)r[2],
           (unsigned)r[3]);
  }
  /* No clamp here: 4294967295.0 passes as dx, but rounds to 4294967296 as fx and traps. */
  static const double cd[] = {-1.0, -0.5, -0.0, 0.0, 4294967295.0, 4294967295.5, 4294967296.0,
                              1e20, -1e20, 0.0 / 0.0, 2147483648.0};
  for (unsigned i = 0; i < sizeof cd / sizeof cd[0]; i++) {
    dx = cd[i];
    fx = (float)cd[i];
    printf("checked dx=%a fx=%a:", dx, fx);
    checked(chk_lq, "lq");
    checked(chk_lr, "lr");
    printf("\n");
  }
  return 0;
}
