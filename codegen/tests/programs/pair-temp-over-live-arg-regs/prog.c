/* randprog seed 2544 */
#include <stdint.h>
/* Runs a chain of mixed 32-bit and 64-bit expressions and records the outcome. umain calls f0 once
   and stores its result in res[0]; f0 also changes g1, g3 and g5, so the globals are copied into
   res[8] to res[15] after the call. Steps in f0 feed later ones through l0, l1, p1 and p2, so
   their order matters. */
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ;
/* Target semantics on fixed-width types: signed operations convert. */
static U DIV_J(U a, U b) { return (U)((S)a / (S)b); }
static U DIV_L(U a, U b) { return a / b; }
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U REM_L(U a, U b) { return a % b; }
static U MOD_J(U a, U b) { S r = (S)a % (S)b; if (r != 0 && ((r < 0) != ((S)b < 0))) r += (S)b; return (U)r; }
static U MOD_L(U a, U b) { return a % b; }
/* n must be below 32, since C leaves a larger shift count undefined; f0 masks its counts with &
   31u, and with & 63u for SHR_K. */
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
static SQ g0 = (SQ)0x0ull;
S g1 = (S)0x80000000u;
U g2 = (U)0x80000000u;
static uint16_t g3[4] = {(uint16_t)0x8u, (uint16_t)0x0u, (uint16_t)0x8000u, (uint16_t)0x4u};
static int8_t g4 = (int8_t)0xe8u;
uint16_t g5[8] = {(uint16_t)0xffffu, (uint16_t)0x0u, (uint16_t)0x0u, (uint16_t)0x8000u, (uint16_t)0x0u, (uint16_t)0x0u, (uint16_t)0x0u, (uint16_t)0x0u};
static int8_t g6 = (int8_t)0x0u;
U f0(U, U, S);
U f0(U p0, U p1, S p2)
{
  SQ l0 = 0;
  U l1 = 0;
  int16_t la0[4];
  S i0 = 0;
  S i1 = 0;
  l0 = (SQ)(((Q)(SQ)-7381LL));
  l1 = (U)(0xf205262du);
  /* Stored as 16 bits: 0xfe6cb6a7 keeps 0xb6a7, which reads back as -18777. */
  la0[0] = (int16_t)(0xfe6cb6a7u);
  la0[1] = (int16_t)(0x1fu);
  la0[2] = (int16_t)(0x20u);
  la0[3] = (int16_t)(0x4125u);
  i0 = (S)(0xffff8000u);
  i1 = (S)(0xffff8000u);
  /* -7381 is compared as signed with 0xfffffffa ^ 0x3f66ac34 = 0xc09953ce, a lower negative
     number, so l1 becomes 0. */
  l1 = (U)(LEQ_J(((U)(((Q)(l0)))), ((U)(0xfffffffau ^ ((U)(p2))))));
  /* 0x513feacb is below 0xffffe32b, so the index is 0, and MIN_L with l1 = 0 clears g5[0]. The
     divisor (p2 & 0xf) - 0x11 lies in -17 to -2 and so cannot be 0. */
  g5[(GEQ_L(ABS_J(0xaec01534u | 1u), ((U)(((U)(((Q)(l0)))) - ((U)(l1)))))) & 7u] = (uint16_t)(MIN_L(((U)(l1)), ((U)(((U)(int8_t)(g6)) << ((MOD_J(((U)(int16_t)(la0[1])), ((U)(((((U)(p2))) & 0xfu) - 0x11u)))) & 31u)))));
  /* The condition fails at once, so g4 keeps -24, and i0 is 1 in what follows. */
  for (i0 = 1; (S)i0 <= 0; i0 += 1) {
    g4 = (int8_t)(((U)(((U)(((U)(((U)(((U)(((U)(int16_t)(la0[2])) & 0x86c062f2u)) | ((U)(((U)(((Q)(g0)))) | ((U)(p0)))))) * ((U)(((U)(((U)(p0)) & 0xb48c9fdeu)) & ((U)(((U)(int16_t)(la0[0])) - ((U)(uint16_t)(g3[(((U)(((Q)~((Q)(l0)))))) & 3u])))))))) - ((U)(((U)(((U)(((U)(p2)) ^ 0x886d4339u)) & ((U)(((U)(p0)) | 0x6u)))) - ((U)(((U)(((U)(i0)) - ((U)(((Q)(g0)))))) | ((U)(((U)(p1)) + ((U)(((Q)(l0)))))))))))) | ((U)(((U)(((U)(l1)) * ((U)(g2)))) * ((U)(int8_t)(g6)))))));
  }
  /* g2 is widened with zeros and g1 with its sign, though both hold 0x80000000. The left half is
     0x4120 ^ 0x80000007 = 0x80004127, the right half 0x3f66ac7d + 0x80000000 = 0xbf66ac7d, and l0
     becomes their OR, 0xbf66ed7f. The g5 element read here is g5[0], already cleared above. */
  l0 = (SQ)(((Q)(((Q)(((Q)(((Q)(((Q)(SQ)(S)(((U)(i0)))) ^ ((Q)(l0)))) & ((Q)(((Q)(SQ)(S)(((U)(int16_t)(la0[3])))) ^ ((Q)(((U)(l1)))))))) ^ ((Q)(((Q)(((Q)0u) ^ ((Q)(((U)(g2)))))) + ((Q)(((Q)7u) & ((Q)(SQ)(S)(((U)(int16_t)(la0[(GEQ_L(ABS_J(0xaec01534u | 1u), ((U)(((U)(((Q)(l0)))) - ((U)(l1)))))) & 3u])))))))))) | ((Q)(((Q)(((Q)(((Q)73u) - ((Q)(((U)(l1)))))) | ((Q)(((Q)(SQ)(S)(((U)(p2)))) + ((Q)(((U)(uint16_t)(g5[(((U)(int8_t)(g4))) & 7u])))))))) - ((Q)(SQ)(S)(((U)(g1)))))))));
  g5[(((U)(((U)(((Q)(l0)))) + SHR_J(((U)(uint16_t)(g3[2])), ((((U)(g1))) & 31u))))) & 7u] = (uint16_t)(LES_L(0x85b75e41u, ((U)(p0))));
  /* l1 ^ g1 is 0x80000000, so one bit can survive, and that bit is 0 here: 0x80000000 times an
     even factor wraps to 0. p2 becomes 0. */
  p2 = (S)(((U)(((U)(((U)(((U)(((U)(((U)(g2)) & ((U)(g1)))) * ((U)(((U)(p0)) | 0x3u)))) * ((U)(((U)(((U)(p0)) * ((U)(((Q)(l0)))))) * ((U)(((U)(int16_t)(la0[(((U)(((Q)(SQ)(S)(((U)(int8_t)(g6))))))) & 3u])) + ((U)(i0)))))))) | ((U)(((U)(((U)(0xfffffffau * ((U)(p1)))) & ((U)(((U)(l1)) & ((U)(int8_t)(g6)))))) & ((U)(((U)(((U)(l1)) - ((U)(((Q)(l0)))))) & ((U)(0xffu ^ ((U)(p0)))))))))) & ((U)(((U)(l1)) ^ ((U)(g1)))))));
  /* The sign-extended -18777 shifted right by 4 with zeros is 0x0ffffffffffffb6a, which is below
     2^64 - 1664851942, so this branch is taken. */
  if (GEQ_K(((Q)0 - ((Q)1664851942u)), ((Q)(SHR_K(((Q)(SQ)(S)(((U)(int16_t)(la0[0])))), ((((U)(((U)(p1)) + ((U)(p0))))) & 63u)) | ((Q)(((Q)(SQ)(S)(((U)(p2)))) - ((Q)(SQ)(S)(((U)(int8_t)(g6)))))))))) {
    if (!(LEQ_L(MAX_L(((U)(((Q)(((U)(l1)))))), SHR_L(((U)(((U)(p0)) + 0xc179aa94u)), ((((U)(((U)(((Q)(l0)))) - ((U)(l1))))) & 31u))), 0xffu))) {
      la0[(MIN_J(((U)(((U)(int16_t)(la0[(((U)(int16_t)(la0[(REM_J(((U)(i0)), ((U)0x10u))) & 3u]))) & 3u])) ^ ((U)(g1)))), ((U)(((U)(g1)) * 0x8000u)))) & 3u] = (int16_t)(((U)(g1)));
      l0 = (SQ)(((Q)(((Q)(SQ)(S)(((U)(p2)))) - ((Q)(((Q)(((Q)(((Q)(l0)) & ((Q)(SQ)46388335LL))) & ((Q)(LES_L(0x1cc62383u, ((U)(i0))))))) - ((Q)(g0)))))));
    } else {
      /* Both stores write 0: index 7 & 3 = 3 takes p2, and index 4 & 3 = 0 takes the low half of
         g1. */
      g3[(((U)(p1))) & 3u] = (uint16_t)(((U)(((Q)(SQ)(S)(((U)(p2)))))));
      g3[(((U)(((U)(0xb04ce1b1u == 0)) + 4u))) & 3u] = (uint16_t)(((U)(g1)));
    }
    p2 = (S)(((U)(MIN_J(((U)(((Q)(l0)))), ((U)(g2))) - ((U)(((U)(p2)) & ((U)(((Q)(l0)))))))));
  } else {
  }
  p2 = (S)(0xfffffff8u);
  for (i1 = 0; (S)i1 < 2; i1++) {
    /* p0 has its top bit clear and g0 + g2 is 0x80000000, so the product on the right is 0 and g1
       becomes 0 in the first pass. p2 is then 1, and p1 is 0 because it is multiplied by l1. */
    g1 = (S)(((U)(((U)(((U)(((U)(((U)(((Q)(g0)))) ^ ((U)(g1)))) & ((U)(0x632cu - ((U)(uint16_t)(g3[(REM_J(((U)(i0)), ((U)0x10u))) & 3u])))))) | ((U)(((U)(((U)(int16_t)(la0[1])) | ((U)(i0)))) + ((U)(((U)(g2)) & 0x80000000u)))))) & ((U)(((U)(((U)(((U)(((Q)(l0)))) & ((U)(p0)))) & ((U)(((U)(((Q)(g0)))) + ((U)(g2)))))) * ((U)(((U)(((U)(int16_t)(la0[0])) | 0x7d4cu)) - ((U)(((U)(p1)) & ((U)(p2)))))))))));
    p2 = (S)(GEQ_K(((Q)1u), ((Q)(SQ)(S)(((U)(g1))))));
    p1 = (U)(((U)(((U)(((U)(((U)(((U)(((U)(((Q)(l0)))) ^ ((U)(i0)))) + ((U)(((U)(p1)) ^ 0x0u)))) * ((U)(((U)(((U)(int16_t)(la0[3])) - ((U)(p2)))) + ((U)(0x7fffffffu & ((U)(((Q)(l0)))))))))) | ((U)(((U)(((U)(((U)(i0)) * ((U)(g1)))) | ((U)(((U)(g1)) ^ ((U)(i0)))))) + ((U)(((U)(0xffff8000u & ((U)(((Q)(l0)))))) | ((U)(((U)(uint16_t)(g3[0])) & 0x1u)))))))) * ((U)(l1)))));
  }
  /* GRT_J gives 1 and the quotient by -17 is negative, so the selector is 1 + 1 = 2 and the
     default case is taken. */
  switch ((S)((U)((MAX_J(((U)(GRT_J(((U)(l1)), ((U)(((Q)(l0))))) + ((U)(((U)(uint16_t)(g5[5])) * 0x7u)))), DIV_J(((U)(((Q)(((U)(p0)))))), ((U)(((0xffff8a70u) & 0xfu) - 0x11u))))) & 7u) + 0x1u)) {
  case 5: case 6: case 7: case 8: {
    break; }
  default: {
  } }
  /* l1 = 0 removes the right side of the OR. The rest is 0x3407a7bd - (-18784) = 0x3407f11d, the
     value returned. */
  l0 = (SQ)(((Q)(((Q)(((Q)(((Q)(SQ)-32768LL) + ((Q)(((U)(p0)))))) - ((Q)(((Q)(SQ)7LL) ^ ((Q)(SQ)(S)(((U)(int16_t)(la0[(((U)(((U)(((Q)(SQ)-1718506234LL))) * MOD_J(((U)(int8_t)(g6)), ((U)(((((U)(l1))) & 0xfu) + 1u)))))) & 3u])))))))) | ((Q)(((Q)(((Q)(SQ)(S)(((U)(int8_t)(g4)))) | ((Q)(((U)(uint16_t)(g3[(((U)(((U)(((U)(p1)) * ((U)(p2)))) - ((U)(((U)(0xb04ce1b1u == 0)) + 4u))))) & 3u])))))) & ((Q)(((Q)(((U)(l1)))) & ((Q)(SQ)1803LL))))))));
  return ((U)(((Q)(l0))));
}
void umain(void)
{
  res[0] = f0(0x340827bdu, 0x7u, 0x3f66ac34u);
  res[8] = (U)(g0 >> 32); res[9] = (U)g0;
  res[10] = ((U)(g1));
  res[11] = ((U)(g2));
  /* g3 is now {0, 0, 0x8000, 0}; folding with the factor 31 makes the position count, giving
     0x8000 * 31 = 0xf8000. */
  res[12] = ((U)(((U)(((U)(((U)(0u * 31u + ((U)(uint16_t)(g3[0])))) * 31u + ((U)(uint16_t)(g3[1])))) * 31u + ((U)(uint16_t)(g3[2])))) * 31u + ((U)(uint16_t)(g3[3]))));
  res[13] = ((U)(int8_t)(g4));
  res[14] = ((U)(((U)(((U)(((U)(((U)(((U)(((U)(((U)(0u * 31u + ((U)(uint16_t)(g5[0])))) * 31u + ((U)(uint16_t)(g5[1])))) * 31u + ((U)(uint16_t)(g5[2])))) * 31u + ((U)(uint16_t)(g5[3])))) * 31u + ((U)(uint16_t)(g5[4])))) * 31u + ((U)(uint16_t)(g5[5])))) * 31u + ((U)(uint16_t)(g5[6])))) * 31u + ((U)(uint16_t)(g5[7]))));
  res[15] = ((U)(int8_t)(g6));
}
#ifdef HOST
#include <stdio.h>
int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf("%08x\n", (unsigned)res[i]); return 0; }
#endif
