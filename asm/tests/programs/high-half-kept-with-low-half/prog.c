/* randprog seed 38, reduced: the high word of a 64-bit element is loaded
   through lui $at and never used; a divide check that cannot move follows,
   so $at stays live for ostrel's peephole pass.  The dead load must not
   take the low-half relocation its lui needs. */
#ifdef HOST
#define _GNU_SOURCE
#endif
#include <stdint.h>
#include <string.h>
#include <math.h>
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ; typedef float F; typedef double D;
/* Target semantics on fixed-width types: signed operations convert. */
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U SHR_J(U a, U n) { return (U)((S)a >> n); }
static U MAX_L(U a, U b) { return a >= b ? a : b; }
static Q REM_I(Q a, Q b) { return (Q)((SQ)a % (SQ)b); }
/* Floating point: operands of MAX and MIN are fitted, so they are never
   NaN and never a +0/-0 pair; the order of the test does not matter. */
static F MAX_R(F a, F b) { return a >= b ? a : b; }
static F MIN_R(F a, F b) { return a <= b ? a : b; }
static D MAX_Q(D a, D b) { return a >= b ? a : b; }
static D MIN_Q(D a, D b) { return a <= b ? a : b; }
static F FIT_R(F x) { x = MIN_R(MAX_R(x, -4096.0f), 4096.0f); return (F)((F)(x + 8192.0f) - 8192.0f); }
static D FIT_Q(D x) { x = MIN_Q(MAX_Q(x, -4096.0), 4096.0); return (x + 8192.0) - 8192.0; }
static U CVJ_R(F x) { return (U)(S)FIT_R(x); }
static U CVJ_Q(D x) { return (U)(S)FIT_Q(x); }
static U CVL_R(F x) { return (U)fabsf(FIT_R(x)); }
static U CVL_Q(D x) { return (U)fabs(FIT_Q(x)); }
#define EQU_J(a, b) ((U)((S)(a) == (S)(b)))
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
uint16_t g3 = (uint16_t)0xffffu;
Q g4[16] = {(Q)0x4ull, (Q)0xbb13a3a8be39dc24ull, (Q)0xffffffffffffffffull, (Q)0x8000000000000000ull, (Q)0x0ull, (Q)0xeull, (Q)0xffffffffffffffffull, (Q)0xffffffffffffffffull, (Q)0xdull, (Q)0xffffffffffffffffull, (Q)0x8000000000000000ull, (Q)0x8000000000000000ull, (Q)0x3ull, (Q)0x8000000000000000ull, (Q)0x7ull, (Q)0x0ull};
uint8_t g6 = (uint8_t)0x0u;
U f0(S, D, S, U, S, D);
U f0(S p0, D p1, S p2, U p3, S p4, D p5)
{
  F l0 = 0;
  S s0i = 0;
  S s0n = 0;
  S i1 = 0;
  S i3 = 0;
  l0 = FIT_R(((F)0.0));
  s0i = (S)(0u);
  s0n = (S)(0u);
  i1 = (S)(0u);
  i3 = (S)(0u);
  switch ((S)((U)((0u) & 15u) + 0x2u)) {
  case 4: case 10: {
    s0i = 0; s0n = 8;
    do {
      s0i = (S)(s0i + 1);
    } while (s0i != s0n);
    break; }
  default: {
  } }
  for (i1 = 2; (S)i1 <= 3; i1 += 1) {
    if (!(EQU_J(0u, 0u))) {
    } else {
      for (i3 = 0; (S)i3 < 1; i3++) {
        g6 = (uint8_t)(((U)(((U)(0x2u & ((U)(((U)(((U)(((U)(p4)) & CVL_R(((F)0.0)))) - ((U)(0xffffffffu + ((U)(uint16_t)(g3)))))) & ((U)(0u - ((U)(0u ^ ((U)(uint16_t)(g3)))))))))) & CVL_Q(((D)0.0)))));
        g6 = (uint8_t)(MAX_L(((U)(REM_I(((Q)0), ((Q)(((((Q)(((U)(uint16_t)(g3))))) & 0xfu) - 0x11u))))), ((U)(0u << ((SHR_J(((U)(uint8_t)(g6)), ((REM_J(0u, ((U)(((((U)(((Q)(g4[(EQU_J(CVJ_Q(((D)0.0)), 0u)) & 15u]))))) & 0xffu) - 0x101u)))) & 31u))) & 31u)))));
      }
    }
  }
  return CVJ_R(((F)(l0)));
}
void umain(void)
{
}
#ifdef HOST
#include <stdio.h>
#include <fenv.h>
/* A floating value out of the kept range (an overflow, a NaN, a tiny result, an integer
   conversion out of range) stops the host's run: the program would not be well defined. */
int main(void) { int i; feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW); umain();
  for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
