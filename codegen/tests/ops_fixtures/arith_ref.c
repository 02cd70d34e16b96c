/* The procedures of arith.u in C, compiled for the host (-fwrapv): the
   expected results.  mod takes the sign of the divisor. */
#include <stdlib.h>

/* Computes on the host the values that the procedures of arith.u must give. All traffic goes
   through these globals: the driver sets the operands, calls one procedure and prints the first
   entries of r. Each procedure fills r from index 0 again, so the results must be printed before
   the next call, and the number of slots has to agree with the count the driver passes. */
int a, b, sh, m;
unsigned ua, ub;
int r[64];

/* C's % takes the sign of x, so a nonzero remainder of the other sign is moved by one y: -7 and 3
   give -1, then 2; 7 and -3 give 1, then -2. */
static int mod_s(int x, int y) {
  int m = x % y;
  if (m != 0 && ((m < 0) != (y < 0))) m += y;
  return m;
}

void arith_s(void) {
  r[0] = a + b;
  r[1] = a - b;
  r[2] = a * b;
  r[3] = a / b;
  r[4] = a % b;
  r[5] = mod_s(a, b);
  r[6] = mod_s(a, 3);
  r[7] = mod_s(m, -3);
  r[8] = a % 7;
  r[9] = a + 5;
  r[10] = a + -5;
  r[11] = a - 5;
  r[12] = a * 7;
  r[13] = a / -6;
  r[14] = mod_s(a, -2147483647 - 1);
  r[15] = mod_s(a, 8);
  r[16] = 100 - b;
}

void arith_u(void) {
  r[0] = (int)(ua / ub);
  r[1] = (int)(ua % ub);
  r[2] = (int)(ua % ub);
  r[3] = (int)(ua % 0x90000000u);
  r[4] = (int)(ua % 10u);
  r[5] = (int)(ua * ub);
  r[6] = (int)(ua + ub);
  r[7] = (int)(ua - ub);
  r[8] = (int)(ua >> 3);
  r[9] = (int)(ua >> sh);
  r[10] = (int)(ua % 0x80000000u);
  r[11] = (int)(ua / 7u);
}

void compare(void) {
  r[0] = a < b;
  r[1] = a <= b;
  r[2] = a > b;
  r[3] = a >= b;
  r[4] = a == b;
  r[5] = a != b;
  r[6] = ua < ub;
  r[7] = ua <= ub;
  r[8] = ua > ub;
  r[9] = ua >= ub;
  r[10] = a < 5;
  r[11] = a >= -3;
  r[12] = a > 5;
  r[13] = a <= 5;
  r[14] = ua > 100u;
  r[15] = a == 0;
  r[16] = a != 7;
}

void bits(void) {
  r[0] = a & b;
  r[1] = a | b;
  r[2] = a ^ b;
  r[3] = ~a;
  r[4] = ~(a | sh);
  r[5] = -a;
  r[6] = abs(a);
  r[7] = !a;
  /* The shift is done unsigned because shifting a negative int left is not defined in C. */
  r[8] = (int)((unsigned)a << sh);
  r[9] = a >> sh;
  r[10] = (int)((unsigned)a << 3);
  r[11] = a >> 3;
  r[12] = (int)((unsigned)a << 1); /* a shift by 33 counts 1 */
  r[13] = a & 255;
  r[14] = a | 256;
  r[15] = a ^ -1;
  r[16] = a ^ 70000;
  r[17] = ~(b | 12);
}

static int max_s(int x, int y) { return x > y ? x : y; }
static int min_s(int x, int y) { return x < y ? x : y; }
static unsigned max_u(unsigned x, unsigned y) { return x > y ? x : y; }
static unsigned min_u(unsigned x, unsigned y) { return x < y ? x : y; }

void maxmin(void) {
  r[0] = max_s(a, b);
  r[1] = min_s(a, b);
  r[2] = (int)max_u(ua, ub);
  r[3] = (int)min_u(ua, ub);
  r[4] = max_s(a, 7);
  r[5] = min_s(a, -7);
  r[6] = (int)max_u(ua, 7u);
  r[7] = max_s(a + b, a - b);
}

void deep(void) {
  int t1 = (a + b) * (sh + 3);
  int t2 = (a - b) ^ (sh * 5);
  int t3 = (int)(ua % ub);
  /* For a=7, b=3, sh=0, ua=5, ub=0x80000000 and m=7, t1 is 30, t2 is 4 and t3 is 5, so the result
     is (34 - 5) + (7 - 0) = 36. */
  r[0] = ((t1 + t2) - (t3 + mod_s(m, 7))) + (max_s(a, b) - min_s(a, sh));
}
