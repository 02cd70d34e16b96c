/* randprog seed 703 */
#include <stdint.h>
/* Compares two signed 64-bit expressions and stores the result in the global g0. f0 clears g2[0],
   derives l1 from g0, and then reads g0, g1 and l1 in one expression before it overwrites g0. Its
   return value is the low word of l0, which is 0. */
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
/* Target semantics on fixed-width types: signed operations convert. */
static U DIV_J(U a, U b) { return (U)((S)a / (S)b); }
static U DIV_L(U a, U b) { return a / b; }
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U REM_L(U a, U b) { return a % b; }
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
U g0 = (U)0x0u;
uint16_t g1[4] = {(uint16_t)0xffffu, (uint16_t)0x0u, (uint16_t)0x8000u, (uint16_t)0xffffu};
uint16_t g2[4] = {(uint16_t)0x1u, (uint16_t)0xffffu, (uint16_t)0x0u, (uint16_t)0x8000u};
U f0(U, S);
U f0(U p0, S p1)
{
  Q l0 = 0;
  Q l1 = 0;
  S l3 = 0;
  S i0 = 0;
  l0 = (Q)(((Q)0));
  l1 = (Q)(((Q)0));
  l3 = (S)(0u);
  i0 = (S)(0u);
  /* Three passes run, for i0 = 2, 4 and 6, and each stores to the same element, since the index is
     0 & 3. */
  for (i0 = 2; (S)i0 <= 6; i0 += 2) {
    g2[(0u) & 3u] = (uint16_t)(0u);
  }
  g2[(0u) & 3u] = (uint16_t)(0u);
  l3 = (S)(0u);
  /* The complement acts on the value after it is widened to 64 bits, so g0 = 0 gives 64 ones
     rather than 0xffffffff. */
  l1 = (Q)(((Q)~((Q)(((Q)(((Q)0) << ((0u) & 63u))) | ((Q)(((Q)(((U)(g0)))) + ((Q)0)))))));
  /* Both divisors have 1 added after masking, so neither is 0; with l3 = 0 they are 1 and the g1
     index is 0. With g1[0] as initialised, the left side is g0 - 0xffff, and the right side is 0 -
     ~g0 = g0 + 1. From g0 = 0 this compares -65535 with 1, so g0 stays 0; read as unsigned, the
     left side would be the greater. */
  g0 = (U)(GEQ_I(((Q)(((Q)(((U)(g0)))) - ((Q)(((Q)0) ^ ((Q)(((U)(uint16_t)(g1[(REM_J(MAX_J(((U)(g0)), 0u), ((U)(((MOD_J(0u, ((U)(((((U)(l3))) & 0x7fffffffu) + 1u)))) & 0xffffu) + 1u)))) & 3u])))))))), ((Q)(((Q)(((Q)0) - ((Q)(l1)))) << ((((U)(((U)(l3)) * ((U)(((Q)(l1))))))) & 63u)))));
  return ((U)(((Q)(l0))));
}
void umain(void)
{
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
