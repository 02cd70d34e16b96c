/* Calls the procedures of calls.u through guard stubs (guard.h), which
 * check that every call keeps the callee-saved registers and $sp, and
 * prints what they return; the procedures call back into the helpers
 * below.  Built for the host with calls_ref.c, the same procedures in C,
 * it prints the expected output. */
#include <stdio.h>

#include "guard.h"

/* S3 fills three argument words and S5 needs five. Behind an int parameter, as in sarg5, an S5
   cannot fit in the four argument registers of the o32 convention, so part of it travels on the
   stack. */
struct S3 { int a, b, c; };
struct S5 { int v[5]; };
struct C3 { signed char a, b, c; };

int add3(int, int, int);
int sum6(int, int, int, int, int, int);
float fadd(float, float);
double dmix(int, double);
double fmix(double, float, int);
long long ladd(long long, long long);
/* The 8-byte arguments are aligned to even argument words: after the first int, b lands in the
   third and fourth words, while c and d go to the stack. */
long long lpick(int, long long, long long, int);
/* Declared with int results and parameters: the caller neither narrows
 * the arguments nor widens the results, so the procedures must. */
int rchar(int);
int ruchar(int);
int rshort(int);
int rushort(int);
int narrow(int, int, int, int);
unsigned rudiv(unsigned, unsigned);
int *rptr(int *, int);
unsigned long long kadd(unsigned long long, unsigned long long);
int sarg(struct S3);
int scall(int);
int sarg5(int, struct S5);
int scall5(int);
int c3arg(struct C3);
int c3call(int);
int apply(int (*)(int, int), int, int);
int sub2(int, int);
int call_ptr(int);
int fact(int);
int fib(int);
int keep(int, int);
double keepf(double, double);
double mixed(int, double, float, long long, int);
double callmixed(int, long long);
int callc(int);
double callf(double);
long long call_ll(long long, int);
int call_sum6(int);
double call_fmix(int);

/* GUARDED takes the type of f with __typeof__, so it has to follow the prototypes. It must also
   come before calls_ref.c is included, because fact and fib there call g_fact and g_fib. */
GUARDED(add3)
GUARDED(sum6)
GUARDED(fadd)
GUARDED(dmix)
GUARDED(fmix)
GUARDED(ladd)
GUARDED(lpick)
GUARDED(rchar)
GUARDED(ruchar)
GUARDED(rshort)
GUARDED(rushort)
GUARDED(narrow)
GUARDED(rudiv)
GUARDED(rptr)
GUARDED(kadd)
GUARDED(sarg)
GUARDED(scall)
GUARDED(sarg5)
GUARDED(scall5)
GUARDED(c3arg)
GUARDED(c3call)
GUARDED(apply)
GUARDED(call_ptr)
GUARDED(fact)
GUARDED(fib)
GUARDED(keep)
GUARDED(keepf)
GUARDED(mixed)
GUARDED(callmixed)
GUARDED(callc)
GUARDED(callf)
GUARDED(call_ll)
GUARDED(call_sum6)
GUARDED(call_fmix)

/* Called by the procedures. */
int c_twice(int x) { return 2 * x; }
double c_dbl(double d) { return d * 3.0 + 0.25; }
int c_sub(int a, int b) { return a - b; }
float c_flt(float a, float b) { return a * b; }
long long c_ll(long long a, int b) { return a * b; }
/* Prints what arrived, since the result depends on a and b alone. The call runs while main is
   still evaluating printf's argument, so this line appears ahead of the "callmixed" line. */
double c_mixed(int a, double b, float c, long long d, int e) {
  printf("c_mixed %d %.17g %.9g %lld %d\n", a, b, (double)c, d, e);
  return a + b;
}

#ifndef __mips__
#include "calls_ref.c"
#endif

int main(void) {
  int arr[8];
  struct S3 s3 = {4, 5, 6};
  struct S5 s5 = {{1, 2, 3, 4, 5}};
  struct C3 c3 = {-3, 7, -128};

  printf("add3 %d\n", g_add3(1, 20, 300));
  /* The weights 1 to 6 make swapped arguments visible: the first call gives 1+4+9+16+25+36 = 91,
     the second 553719. */
  printf("sum6 %d %d\n", g_sum6(1, 2, 3, 4, 5, 6), g_sum6(-1, 10, -100, 1000, -10000, 100000));
  printf("fadd %.9g\n", (double)g_fadd(1.25f, 2.5f));
  printf("dmix %.17g\n", g_dmix(3, 2.5));
  printf("fmix %.17g\n", g_fmix(1.5, 0.25f, 4));
  /* Both sums cross the boundary between the words. 0x100000005 - 7 is 4294967294, with a high
     word of 0, and 0x7fffffff + 1 is 2147483648, which must not be sign-extended. */
  printf("ladd %lld %lld\n", g_ladd(0x100000005LL, -7LL), g_ladd(0x7fffffffLL, 1LL));
  printf("lpick %lld %lld\n", g_lpick(1, 0x1122334455LL, -0x66778899aaLL, 1),
         g_lpick(1, 0x1122334455LL, -0x66778899aaLL, 0));
  printf("rchar %d %d %d\n", g_rchar(0x1ff), g_rchar(0x17f), g_rchar(5));
  printf("ruchar %d %d\n", g_ruchar(0x1ff), g_ruchar(-2));
  printf("rshort %d %d\n", g_rshort(0x18000), g_rshort(0x7fff));
  printf("rushort %d %d\n", g_rushort(-1), g_rushort(0x12345));
  /* Each argument has bits above its narrow type: they become -1, -32763, 254 and 65533, so the
     sum is -1 - 98289 + 1270 + 458731 = 361711. */
  printf("narrow %d %d\n", g_narrow(0x1ff, 0x18005, 0x2fe, 0x3fffd), g_narrow(5, 6, 7, 8));
  /* The first dividend has its top bit set: unsigned division gives 1431655760, where a signed one
     would give -5. */
  printf("rudiv %u %u\n", g_rudiv(0xfffffff0u, 3u), g_rudiv(100u, 7u));
  /* Prints the index rather than the pointer, because an address would differ between the host and
     the target. */
  printf("rptr %d\n", (int)(g_rptr(arr, 3) - arr));
  printf("kadd %llu %llu\n", g_kadd(0xffffffffULL, 1ULL), g_kadd(0xfffffffffffffff0ULL, 0x20ULL));
  printf("sarg %d\n", g_sarg(s3));
  printf("scall %d\n", g_scall(7));
  printf("sarg5 %d\n", g_sarg5(10, s5));
  printf("scall5 %d\n", g_scall5(2));
  printf("c3arg %d\n", g_c3arg(c3));
  printf("c3call %d %d\n", g_c3call(100), g_c3call(127));
  printf("apply %d %d\n", g_apply(c_sub, 10, 3), g_apply(sub2, 5, 9));
  printf("call_ptr %d\n", g_call_ptr(7));
  printf("fact %d %d\n", g_fact(1), g_fact(10));
  printf("fib %d %d\n", g_fib(1), g_fib(15));
  printf("keep %d\n", g_keep(5, 6));
  printf("keepf %.17g\n", g_keepf(1.5, 2.0));
  printf("mixed %.17g\n", g_mixed(1, 2.5, 0.25f, 0x100000007LL, 5));
  printf("callmixed %.17g\n", g_callmixed(4, 0x123456789LL));
  printf("callc %d\n", g_callc(10));
  printf("callf %.17g\n", g_callf(1.0));
  printf("call_ll %lld\n", g_call_ll(0x100000001LL, 3));
  printf("call_sum6 %d\n", g_call_sum6(1));
  printf("call_fmix %.17g\n", g_call_fmix(3));
  /* Must stay last: the failure count and mask accumulate over the calls above. */
  guard_report();
  return 0;
}
