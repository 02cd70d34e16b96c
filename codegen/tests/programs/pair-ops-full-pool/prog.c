/* randprog seed 46, reduced: a 64-bit comparison in a leaf procedure whose variables fill registers 4-13, so that both operand pairs fill the rest of the pool */
#include <stdint.h>
/* Compares two 64-bit values as unsigned and uses the 0 or 1 result to index a table. f1 clears
   g2[0], picks g2[0] or g2[1] by that comparison and leaves the element, widened, in g0. Its
   return value is 0. */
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
/* The negation is done in unsigned arithmetic, so 0x80000000 gives itself instead of overflowing. */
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
/* Both operands are read as unsigned, so a value with its top bit set counts as large, not as
   negative. */
#define GEQ_K(a, b) ((U)((Q)(a) >= (Q)(b)))
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
static SQ g0 = (SQ)0x7c7ac10083d0a2full;
U g2[16] = {(U)0xffffffffu, (U)0xd4a44057u, (U)0xb762bba6u, (U)0xau, (U)0x0u, (U)0x4d3e6fc3u, (U)0x506c3a2eu, (U)0xffffffffu, (U)0xdbb6cdefu, (U)0x0u, (U)0x0u, (U)0x0u, (U)0xffffffffu, (U)0x0u, (U)0xcu, (U)0x0u};
U f1(U, U, U, S);
U f1(U p0, U p1, U p2, S p3)
{
  S l0 = 0;
  U l1 = 0;
  U l3 = 0;
  S l6 = 0;
  S i0 = 0;
  S i1 = 0;
  l0 = (S)(0u);
  l1 = (U)(0u);
  l3 = (U)(0u);
  l6 = (S)(0u);
  i0 = (S)(0u);
  i1 = (S)(0u);
  for (i0 = 2; (S)i0 < 7; i0++) {
    /* i1 starts above its bound, so the body is skipped and i1 is 1 after each of the five outer
       passes; the comparison below depends on that 1. */
    for (i1 = 1; (S)i1 <= 0; i1 += 1) {
    }
  }
  /* l3 is 0, so this clears g2[0]. It has to come before the load below, which reads g2[0] when p1
     is 0. */
  g2[(((U)(((U)(l3)) ^ 0u))) & 15u] = (U)(0u);
  l6 = (S)(((U)(0u & LEQ_L(((U)(0u & ((U)(l1)))), 0u))));
  /* With i1 = 1 the index is 1 when p1 is at least 1, and 0 otherwise. p1 = 5 loads 0xd4a44057 and
     g0 becomes 0x00000000d4a44057, because the cast through U widens with zeros; p1 = 0 loads the
     cleared element and g0 becomes 0. */
  g0 = (SQ)(((Q)(((Q)(((U)(g2[(((U)(GEQ_K(((Q)(((U)(p1)))), ((Q)(SQ)(S)(((U)(i1))))) & ABS_J(0u | 1u)))) & 15u])))) | ((Q)0))));
  return ((U)(l0));
}
void umain(void)
{
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
