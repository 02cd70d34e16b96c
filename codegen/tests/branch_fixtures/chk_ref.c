/* The procedures of chk.u in C, compiled for the host: the expected
   results.  A failed check raises the trap signal, as the MIPS code does. */
#include <signal.h>

/* Gives each check as a plain C condition on global operands, followed by a store into r or lr
   that shows the check let control through. The globals are defined here, and a driver sets them
   before each call. The store is skipped only if SIGTRAP ends the program or its handler jumps
   away, because raise returns once a handler does. */
typedef long long i64;
typedef unsigned long long u64;
int a, b;
unsigned ua, ub;
double dx, dy;
float fx, fy;
i64 la, lb;
u64 ka;
int r[4];
i64 lr[2];

#define CHECK(ok) \
  if (!(ok)) raise(SIGTRAP)
/* Not interchangeable with a CHECK of the opposite comparison: with a NaN operand TRAP_IF(dx < dy)
   lets control through, while CHECK(dx >= dy) would trap. */
#define TRAP_IF(c) CHECK(!(c))

void chkh_j(void) { CHECK(a <= 10); r[0] = a; }
/* Compared unsigned, so 0x80000000 traps here although the same bits as an int would pass. */
void chkh_l(void) { CHECK(ua <= 10u); r[0] = ua; }
/* No value can trap here; the operand is stored for every input. */
void chkh_jmax(void) { r[0] = a; }
void chkh_lmax(void) { r[0] = ua; }
void chkl_j(void) { CHECK(a >= -5); r[0] = a; }
void chkl_l(void) { CHECK(ua >= 3u); r[0] = ua; }
void chkl_jmin(void) { r[0] = a; }
void chkl_lzero(void) { r[0] = ua; }
void chkh_i(void) { CHECK(la <= 10); lr[0] = la; }
/* The bound itself passes: 0xfffffffffffffffb is -5 and is stored, one less traps. */
void chkl_i(void) { CHECK(la >= -5); lr[0] = la; }
void chkh_k(void) { CHECK(ka <= 2147483647u); lr[0] = ka; }
void chkl_k(void) { CHECK(ka >= 3u); lr[0] = ka; }
void chkn(void) { CHECK(a != 0); r[0] = a; }
void chkt_less(void) { CHECK(a < b); r[0] = 1; }
void chkt_uless(void) { CHECK(ua < ub); r[0] = 1; }
void chkt_value(void) { CHECK(a != 0); r[0] = 1; }
void chkt_not(void) { CHECK(a != b); r[0] = 1; }
void chkt_pair(void) { CHECK(la < lb); r[0] = 1; }
void chkt_pairvalue(void) { CHECK(la != 0); r[0] = 1; }
/* Traps when either operand is a NaN, since the comparison is then false; the inequality in
   chkt_rne passes for a NaN. */
void chkt_q(void) { CHECK(dx < dy); r[0] = 1; }
void chkt_rne(void) { CHECK(fx != fy); r[0] = 1; }
void cvtl_j8(void) { CHECK(a >= -128 && a <= 127); r[0] = a; }
void cvtl_l16(void) { CHECK(ua <= 65535u); r[0] = ua; }
/* A signed field of one bit holds just 0 and -1, so 1 traps. */
void cvtl_j1(void) { CHECK(a == 0 || a == -1); r[0] = a; }
/* The signed 40-bit range: 0x7fffffffff passes and 0x8000000000 traps. The LL is needed to shift
   beyond 32 bits. */
void cvtl_i40(void) { CHECK(la >= -(1LL << 39) && la < (1LL << 39)); lr[0] = la; }
void cvtl_i16(void) { CHECK(la >= -32768 && la <= 32767); lr[0] = la; }
void cvtl_k33(void) { CHECK(ka < (1ULL << 33)); lr[0] = ka; }
void tpeq_q(void) { TRAP_IF(dx == dy); r[0] = 1; }
void tpeq_r(void) { TRAP_IF(fx == fy); r[0] = 1; }
void tpeq_j(void) { TRAP_IF(a == b); r[0] = 1; }
void tpeq_jk(void) { TRAP_IF(a == 5); r[0] = 1; }
void tpeq_j8(void) { TRAP_IF(a == -5); r[0] = 1; }
void tpeq_l(void) { TRAP_IF(ua == ub); r[0] = 1; }
void tpeq_i(void) { TRAP_IF(la == lb); r[0] = 1; }
void tpeq_i8(void) { TRAP_IF(la == -3); r[0] = 1; }
/* A NaN differs from everything, itself included, so it traps here but not in tpeq_q. */
void tpne_q(void) { TRAP_IF(dx != dy); r[0] = 1; }
void tpne_r(void) { TRAP_IF(fx != fy); r[0] = 1; }
void tpne_j(void) { TRAP_IF(a != b); r[0] = 1; }
void tpne_jk(void) { TRAP_IF(a != 5); r[0] = 1; }
void tpne_j8(void) { TRAP_IF(a != -5); r[0] = 1; }
void tpne_l(void) { TRAP_IF(ua != ub); r[0] = 1; }
void tpne_i(void) { TRAP_IF(la != lb); r[0] = 1; }
void tpne_i8(void) { TRAP_IF(la != -3); r[0] = 1; }
void tplt_q(void) { TRAP_IF(dx < dy); r[0] = 1; }
void tplt_r(void) { TRAP_IF(fx < fy); r[0] = 1; }
void tplt_j(void) { TRAP_IF(a < b); r[0] = 1; }
void tplt_jk(void) { TRAP_IF(a < 5); r[0] = 1; }
void tplt_j8(void) { TRAP_IF(a < -5); r[0] = 1; }
void tplt_l(void) { TRAP_IF(ua < ub); r[0] = 1; }
void tplt_i(void) { TRAP_IF(la < lb); r[0] = 1; }
/* Signed 64-bit comparison: 0xfffffffffffffffd is -3 and passes here, but traps in tple_i8. */
void tplt_i8(void) { TRAP_IF(la < -3); r[0] = 1; }
void tpgt_q(void) { TRAP_IF(dx > dy); r[0] = 1; }
void tpgt_r(void) { TRAP_IF(fx > fy); r[0] = 1; }
void tpgt_j(void) { TRAP_IF(a > b); r[0] = 1; }
void tpgt_jk(void) { TRAP_IF(a > 5); r[0] = 1; }
void tpgt_j8(void) { TRAP_IF(a > -5); r[0] = 1; }
void tpgt_l(void) { TRAP_IF(ua > ub); r[0] = 1; }
void tpgt_i(void) { TRAP_IF(la > lb); r[0] = 1; }
void tpgt_i8(void) { TRAP_IF(la > -3); r[0] = 1; }
void tple_q(void) { TRAP_IF(dx <= dy); r[0] = 1; }
void tple_r(void) { TRAP_IF(fx <= fy); r[0] = 1; }
void tple_j(void) { TRAP_IF(a <= b); r[0] = 1; }
void tple_jk(void) { TRAP_IF(a <= 5); r[0] = 1; }
void tple_j8(void) { TRAP_IF(a <= -5); r[0] = 1; }
void tple_l(void) { TRAP_IF(ua <= ub); r[0] = 1; }
void tple_i(void) { TRAP_IF(la <= lb); r[0] = 1; }
void tple_i8(void) { TRAP_IF(la <= -3); r[0] = 1; }
void tpge_q(void) { TRAP_IF(dx >= dy); r[0] = 1; }
void tpge_r(void) { TRAP_IF(fx >= fy); r[0] = 1; }
void tpge_j(void) { TRAP_IF(a >= b); r[0] = 1; }
void tpge_jk(void) { TRAP_IF(a >= 5); r[0] = 1; }
void tpge_j8(void) { TRAP_IF(a >= -5); r[0] = 1; }
void tpge_l(void) { TRAP_IF(ua >= ub); r[0] = 1; }
void tpge_i(void) { TRAP_IF(la >= lb); r[0] = 1; }
void tpge_i8(void) { TRAP_IF(la >= -3); r[0] = 1; }
/* Has no condition at all: 1 is stored whatever the operands are. */
void tpgt_jmax(void) { r[0] = 1; }
