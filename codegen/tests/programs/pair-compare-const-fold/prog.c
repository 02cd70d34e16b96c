/* randprog seed 1065 */
#include <stdint.h>
/* U and Q carry the raw 32-bit and 64-bit patterns; S and SQ reinterpret them where an operation
   is signed. Widening depends on the source type: a U is zero-extended, an S sign-extended. */
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
/* Target semantics on fixed-width types: signed operations convert. */
static U DIV_J(U a, U b) { return (U)((S)a / (S)b); }
static U DIV_L(U a, U b) { return a / b; }
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U REM_L(U a, U b) { return a % b; }
/* C's remainder follows the dividend, so b is added when the signs differ: 7 and -3 give 1, then
   -2. */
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
static SQ g5 = (SQ)0x0ull;
U f0(void);
U f0(void)
{
  S l0 = 0;
  S l4 = 0;
  l0 = (S)(0u);
  l4 = (S)(0u);
  /* l4 - 8 wraps to 0xfffffff8, becomes -8 as an S and widens to 0xfffffffffffffff8. Compared
     unsigned with 0 that is greater, giving 1, whereas a signed comparison would give 0. g5 is 0,
     so the shift leaves the 1 alone; the mask keeps the count below 32. */
  l0 = (S)(((U)(GRT_K(((Q)(SQ)(S)(((U)(((U)(l4)) - 0x8u)))), ((Q)0)) << ((((U)(((Q)(g5))))) & 31u))));
  return ((U)(l0));
}
void umain(void)
{
  /* The expected word is 1; on the host the other elements of res stay 0 and are printed as well. */
  res[0] = f0();
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
