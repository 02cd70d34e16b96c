/* randprog seed 102, reduced: a 64-bit element load whose address lands in the first register of its own pair */
#include <stdint.h>
/* Runs one long 32-bit expression that loads 64-bit table elements through computed indices. umain
   calls f2, f2 calls f1 once, and f1 reads g1, g2 and g3 and calls f0 before it returns. The
   values computed in l1 and l5 stay inside f1, so res[2] receives the 0 that f2 returns. Under
   HOST, main runs umain first and then prints the 64 words of res. */
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
/* Target semantics on fixed-width types: signed operations convert. */
static U DIV_J(U a, U b) { return (U)((S)a / (S)b); }
static U DIV_L(U a, U b) { return a / b; }
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U REM_L(U a, U b) { return a % b; }
/* The result takes the sign of b. C's % takes the sign of a, so a nonzero remainder of the other
   sign is moved by b: for a = -7 and b = 3, r is -1 and becomes 2. b must not be 0. */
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
/* A 32-bit U passed here is widened with zeros, so a negative 32-bit value has to come in as
   (Q)(SQ)(S). */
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
int16_t g1[4] = {(int16_t)0x0u, (int16_t)0x5u, (int16_t)0x418fu, (int16_t)0x0u};
Q g2[8] = {(Q)0x0ull, (Q)0x9f0083e27da3c77aull, (Q)0xffffffffffffffffull, (Q)0xffffffffffffffffull, (Q)0x0ull, (Q)0xffffffffffffffffull, (Q)0xaull, (Q)0x0ull};
static Q g3[16] = {(Q)0x0ull, (Q)0x1ull, (Q)0x8000000000000000ull, (Q)0x8000000000000000ull, (Q)0xffffffffffffffffull, (Q)0x8821ad007ace143aull, (Q)0xffffffffffffffffull, (Q)0xeull, (Q)0x0ull, (Q)0x0ull, (Q)0x5ull, (Q)0x0ull, (Q)0x0ull, (Q)0x0ull, (Q)0x0ull, (Q)0xffffffffffffffffull};
U f0(S, S, S);
U f1(U, S);
U f2(S);
U f0(S p0, S p1, S p2)
{
  U l0 = 0;
  l0 = (U)(0u);
  return ((U)(l0));
}
U f1(U p0, S p1)
{
  S l0 = 0;
  U l1 = 0;
  SQ l5 = 0;
  S la0[8];
  S i0 = 0;
  S i2 = 0;
  l0 = (S)(0u);
  l1 = (U)(0u);
  l5 = (SQ)(((Q)0));
  /* Element 0 is the one element of la0 that gets a value, so the masked indices into la0 below
     have to come out as 0. */
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  la0[(0u) & 7u] = (S)(0u);
  i0 = (S)(0u);
  i2 = (S)(0u);
  for (i0 = 2; (S)i0 < 3; i0++) {
  }
  if (!(0u)) {
  } else {
    for (i2 = 0; (S)i2 <= 2; i2 += 1) {
      switch ((S)((U)((0u) & 7u) + 0x1u)) {
      case 1: {
        break; }
      default: {
      } }
    }
  }
  /* g2[3] is all ones, so its low four bits pick g3[15], which is -1 as signed; LEQ_I(0, -1) is 0
     and the next load is g3[0]. An unsigned comparison would pick g3[1]. The g1 index is 4 * 1 & 3
     = 0. i0 is 3 after its loop and 0x10253840 & 3 is 0, so l1 ends as 0 whatever the loads give. */
  l1 = (U)(((U)(((U)(((U)(((U)(((U)(0u ^ ((U)(la0[(0u) & 7u])))) | 0u)) - 0u)) & ((U)(((U)(((U)(0u ^ ((U)(int16_t)(g1[(((U)(ABS_J(0x4u) * GEQ_L(((U)(la0[(0u) & 7u])), ((U)(la0[(((U)(SHR_J(0u, ((MOD_J(((U)(p1)), ((U)(((0xffffffffu) & 0xffffu) + 1u)))) & 31u)) * ((U)(0u | ((U)(((Q)(g3[(MIN_J(0u, ((U)(p0)))) & 15u]))))))))) & 7u])))))) & 3u])))) ^ ((U)(((U)(p1)) ^ ((U)(((Q)(g3[(((U)(((Q)(LEQ_I(((Q)0), ((Q)(g3[(((U)(((Q)(g2[3]))))) & 15u])))))))) & 15u])))))))) * ((U)(0u | ((U)(0x35d6u * ((U)(int16_t)(g1[(0u) & 3u])))))))))) & ((U)(0x10253840u & ((U)(i0)))))));
  l5 = (SQ)(((Q)(f0(0u, 0u, 0u))));
  return ((U)(l0));
}
U f2(S p0)
{
  S l0 = 0;
  S l4 = 0;
  S i0 = 0;
  l0 = (S)(0u);
  l4 = (S)(0u);
  i0 = (S)(0u);
  for (i0 = 0; (S)i0 <= 0; i0 += 1) {
    l4 = (S)(f1(0u, 0u));
  }
  return ((U)(l0));
}
void umain(void)
{
  res[2] = f2(0u);
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
