/* randprog seed 2 */
#include <stdint.h>
/* Adds a zero 64-bit value, shifted by a run-time count, to another zero, and then works on 32-bit
   locals. f0 takes its result from l0 alone, which stays 0 for every argument; the value put in p0
   and the path through the switch do not reach the return. */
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
/* Zeros enter from the left, where SHR_I copies the sign: 0x8000000000000000 shifted by 63 gives 1
   here and all ones there. */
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
U f0(U, U, S, U);
U f0(U p0, U p1, S p2, U p3)
{
  SQ l0 = 0;
  S l2 = 0;
  U l3 = 0;
  S i1 = 0;
  l0 = (SQ)(((Q)0));
  l2 = (S)(0x234955eau);
  l3 = (U)(0u);
  i1 = (S)(0u);
  /* Subtracting 1 as unsigned and masking keeps the count in 0 to 63: p3 = 0 gives 63 and p3 = 1
     gives 0. Shifting 0 leaves 0, so l0 does not change. */
  l0 = (SQ)(((Q)(((Q)0) + ((Q)(((Q)0) << ((((U)(((U)(p3)) - 1u))) & 63u))))));
  if (!(0u)) {
    /* EQU_K compares 0 with l3 >> 0, which is 0, and yields 1. So p0 becomes -0x234955ea - 1 =
       0xdcb6aa15, the complement of l2. */
    p0 = (U)(SHR_L(((U)(((U)(((U)(0u - ((U)(l2)))) ^ 0u)) - EQU_K(((Q)0), SHR_K(((Q)(((U)(l3)))), ((0u) & 63u))))), ((0u) & 31u)));
  } else {
  }
  /* (0 & 15) + 3 is 3, so control goes to default. */
  switch ((S)((U)((0u) & 15u) + 0x3u)) {
  case 6: {
    if (0u) {
    } else {
      for (i1 = 0; (S)i1 < 4; i1++) {
      }
    }
    break; }
  default: {
  } }
  return ((U)(((Q)(l0))));
}
void umain(void)
{
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
