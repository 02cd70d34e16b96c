/* randprog seed 1193 */
#include <stdint.h>
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
/* Target semantics on fixed-width types: signed operations convert. */
static U DIV_J(U a, U b) { return (U)((S)a / (S)b); }
static U DIV_L(U a, U b) { return a / b; }
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U REM_L(U a, U b) { return a % b; }
/* The result takes the sign of the divisor: for -7 and 3 the remainder -1 is moved up to 2, where
   REM_J gives -1. b must not be 0. */
static U MOD_J(U a, U b) { S r = (S)a % (S)b; if (r != 0 && ((r < 0) != ((S)b < 0))) r += (S)b; return (U)r; }
static U MOD_L(U a, U b) { return a % b; }
static U SHR_J(U a, U n) { return (U)((S)a >> n); }
static U SHR_L(U a, U n) { return a >> n; }
static Q SHR_I(Q a, Q n) { return (Q)((SQ)a >> n); }
static Q SHR_K(Q a, Q n) { return a >> n; }
static U MAX_J(U a, U b) { return (S)a >= (S)b ? a : b; }
static U MIN_J(U a, U b) { return (S)a <= (S)b ? a : b; }
static U MAX_L(U a, U b) { return a >= b ? a : b; }
static U MIN_L(U a, U b) { return a <= b ? a : b; }
/* Negating in unsigned arithmetic avoids signed overflow; 0x80000000 comes back unchanged. */
static U ABS_J(U a) { return (S)a < 0 ? 0u - a : a; }
#define EQU_J(a, b) ((U)((S)(a) == (S)(b)))
#define NEQ_J(a, b) ((U)((S)(a) != (S)(b)))
#define LES_J(a, b) ((U)((S)(a) < (S)(b)))
#define LEQ_J(a, b) ((U)((S)(a) <= (S)(b)))
#define GRT_J(a, b) ((U)((S)(a) > (S)(b)))
#define GEQ_J(a, b) ((U)((S)(a) >= (S)(b)))
#define EQU_L(a, b) ((U)((U)(a) == (U)(b)))
#define NEQ_L(a, b) ((U)((U)(a) != (U)(b)))
#define LES_L(a, b) ((U)((U)(a) < (U)(b)))
#define LEQ_L(a, b) ((U)((U)(a) <= (U)(b)))
#define GRT_L(a, b) ((U)((U)(a) > (U)(b)))
#define GEQ_L(a, b) ((U)((U)(a) >= (U)(b)))
#define EQU_I(a, b) ((U)((SQ)(a) == (SQ)(b)))
#define NEQ_I(a, b) ((U)((SQ)(a) != (SQ)(b)))
#define LES_I(a, b) ((U)((SQ)(a) < (SQ)(b)))
#define LEQ_I(a, b) ((U)((SQ)(a) <= (SQ)(b)))
#define GRT_I(a, b) ((U)((SQ)(a) > (SQ)(b)))
#define GEQ_I(a, b) ((U)((SQ)(a) >= (SQ)(b)))
#define EQU_K(a, b) ((U)((Q)(a) == (Q)(b)))
#define NEQ_K(a, b) ((U)((Q)(a) != (Q)(b)))
#define LES_K(a, b) ((U)((Q)(a) < (Q)(b)))
#define LEQ_K(a, b) ((U)((Q)(a) <= (Q)(b)))
#define GRT_K(a, b) ((U)((Q)(a) > (Q)(b)))
#define GEQ_K(a, b) ((U)((Q)(a) >= (Q)(b)))
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
static SQ g0[4] = {(SQ)0xdull, (SQ)0xffffffffffffffffull, (SQ)0x0ull, (SQ)0x8000000000000000ull};
static uint8_t g3[8] = {(uint8_t)0x2u, (uint8_t)0x0u, (uint8_t)0xffu, (uint8_t)0x0u, (uint8_t)0x1u, (uint8_t)0xffu, (uint8_t)0x80u, (uint8_t)0xd9u};
U g4 = (U)0x80000000u;
U f0(S, S, U, U, S);
U f1(S, U, U);
U f2(U);
U f0(S p0, S p1, U p2, U p3, S p4)
{
  Q l0 = 0;
  l0 = (Q)(((Q)0));
  /* With index and shift count both 0, this stores 0 - (0 - g3[0]), which is g3[0] itself. g0[0]
     thus changes from 13 to 2, and repeating the call changes nothing more. */
  g0[(0u) & 3u] = (SQ)(((Q)0 - ((Q)(((Q)(((Q)0) - ((Q)(((U)(uint8_t)(g3[(0u) & 7u])))))) << ((0u) & 63u)))));
  return ((U)(((Q)(l0))));
}
U f1(S p0, U p1, U p2)
{
  Q l0 = 0;
  S l5 = 0;
  S i0 = 0;
  l0 = (Q)(((Q)0));
  l5 = (S)(0xffffffffu);
  i0 = (S)(0u);
  for (i0 = 1; (S)i0 < 3; i0++) {
    /* The index is a 64-bit unsigned comparison. 0 - g4 is 0xffffffff80000000, since g4 is
       zero-extended, and 7 ^ l5 is 0xfffffffffffffff8, since l5 is -1 and sign-extended. The first
       is the smaller, so the index is 1 and g3[0], which f0 reads, keeps its value. */
    g3[(LEQ_K(((Q)(((Q)0) - ((Q)(((U)(g4)))))), ((Q)(((Q)7u) ^ ((Q)(SQ)(S)(((U)(l5)))))))) & 7u] = (uint8_t)(0u);
  }
  return ((U)(((Q)(l0))));
}
U f2(U p0)
{
  U l0 = 0;
  S i1 = 0;
  S i2 = 0;
  l0 = (U)(0u);
  i1 = (S)(0u);
  i2 = (S)(0u);
  for (i1 = 1; (S)i1 <= 3; i1 += 1) {
    for (i2 = 1; (S)i2 <= 1; i2 += 1) {
      /* Reached three times, as the inner loop runs once per outer pass. What matters is the store
         to g0[0]; f0 itself returns 0. */
      p0 = (U)(f0(0u, 0u, 0u, 0u, 0u));
    }
  }
  return ((U)(l0));
}
void umain(void)
{
  res[1] = f1(0u, 0u, 0u);
  res[2] = f2(0u);
  /* Folds g0 into one 64-bit value, shifting by 5 and xoring in each element, and records the high
     word, then the low one. It must follow f2, whose calls to f0 set g0[0] to 2; the result is
     0x7ffffffffffefc00. */
  res[8] = (U)(((Q)((((Q)((((Q)((((Q)((((Q)0u) << 5) ^ ((Q)(g0[0])))) << 5) ^ ((Q)(g0[1])))) << 5) ^ ((Q)(g0[2])))) << 5) ^ ((Q)(g0[3])))) >> 32); res[9] = (U)((Q)((((Q)((((Q)((((Q)((((Q)0u) << 5) ^ ((Q)(g0[0])))) << 5) ^ ((Q)(g0[1])))) << 5) ^ ((Q)(g0[2])))) << 5) ^ ((Q)(g0[3]))));
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
