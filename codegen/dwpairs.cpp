// The register-pair expansions of dw_emit_rrr / dw_emit_rri / dw_emit_rr.
//
// Every sequence is written on the halves of its registers: H(x), L(x) are
// the high and low words of the pair x (pair_high / pair_low).  The
// destination halves are passed separately, so a sequence that would
// overwrite an operand half it still needs can compute into scratch
// registers and copy the result over at its end.
#include "dwpairs.h"

#include <cstdio>
#include <string>

#include "binasm.h"
#include "cmpbranch.h"
#include "emit.h"
#include "frame.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "temps.h"
#include "ucode.h"

namespace {

// The two words of a pair (or of a destination computed elsewhere).
struct halves {
  unsigned hi;
  unsigned lo;
};

halves of_pair(unsigned r) { return {pair_high(r), pair_low(r)}; }

// Where a sequence writes its result: the destination pair itself, or two
// scratch registers copied into it by finish() when the destination is
// also an operand the sequence reads after writing part of its result.
class pair_result {
 public:
  pair_result(unsigned d, bool apart, scratch_regs &pool)
      : d_(d), apart_(apart), w_(apart ? halves{pool.take(), pool.take()} : of_pair(d)) {}
  const halves &w() const { return w_; }
  void finish() const {
    if (!apart_) return;
    emit_rr(zmove, pair_high(d_), w_.hi);
    emit_rr(zmove, pair_low(d_), w_.lo);
  }

 private:
  unsigned d_;
  bool apart_;
  halves w_;
};

// The same for a result in one register.
class single_result {
 public:
  single_result(unsigned d, bool apart, scratch_regs &pool)
      : d_(d), w_(apart ? pool.take() : d) {}
  unsigned w() const { return w_; }
  void finish() const {
    if (w_ != d_) emit_rr(zmove, d_, w_);
  }

 private:
  unsigned d_;
  unsigned w_;
};

// ---------------------------------------------------------------------------
// Add and subtract

// The high word of a + b + carry (carry 0 or 1, held in dh on entry) into
// dh.  With the trapping add the carry chooses between add ah, bh and
// sub ah, ~bh (ah + bh + 1), so the overflow trap fires exactly when the
// 64-bit sum does not fit; adding the words one after the other would trap
// on sums that fit (0x7fffffffffffffff + -1).
void add_high(unsigned op, unsigned dh, unsigned ah, unsigned bh) {
  if (op != zadd) {
    emit_rrr(op, dh, dh, ah);
    emit_rrr(op, dh, dh, bh);
    return;
  }
  int32_t no_carry = gen_label_id();
  int32_t done = gen_label_id();
  emit_rll(zbeqz, dh, no_carry);
  emit_rrr(znor, dh, bh, 0);
  emit_rrr(zsub, dh, ah, dh);
  emit_ll(zb, done);
  define_label(no_carry);
  emit_rrr(zadd, dh, ah, bh);
  define_label(done);
}

void add_high_imm(unsigned op, unsigned dh, unsigned ah, int32_t hi) {
  if (op != zadd) {
    emit_rrr(op, dh, dh, ah);
    emit_rri(op, dh, dh, hi);
    return;
  }
  int32_t no_carry = gen_label_id();
  int32_t done = gen_label_id();
  emit_rll(zbeqz, dh, no_carry);
  emit_rri(zsub, dh, ah, ~hi);
  emit_ll(zb, done);
  define_label(no_carry);
  emit_rri(zadd, dh, ah, hi);
  define_label(done);
}

// The high word of a - b - borrow (the borrow in t) into dh; the trapping
// subtract chooses between sub ah, bh and add ah, ~bh (ah - bh - 1).
void sub_high(unsigned op, unsigned dh, unsigned ah, unsigned bh, unsigned t) {
  if (op != zsub) {
    emit_rrr(op, dh, ah, bh);
    emit_rrr(op, dh, dh, t);
    return;
  }
  int32_t no_borrow = gen_label_id();
  int32_t done = gen_label_id();
  emit_rll(zbeqz, t, no_borrow);
  emit_rrr(znor, t, bh, 0);
  emit_rrr(zadd, dh, ah, t);
  emit_ll(zb, done);
  define_label(no_borrow);
  emit_rrr(zsub, dh, ah, bh);
  define_label(done);
}

void sub_high_imm(unsigned op, unsigned dh, unsigned ah, int32_t hi, unsigned t) {
  if (op != zsub) {
    emit_rri(op, dh, ah, hi);
    emit_rrr(op, dh, dh, t);
    return;
  }
  int32_t no_borrow = gen_label_id();
  int32_t done = gen_label_id();
  emit_rll(zbeqz, t, no_borrow);
  emit_rri(zadd, dh, ah, ~hi);
  emit_ll(zb, done);
  define_label(no_borrow);
  emit_rri(zsub, dh, ah, hi);
  define_label(done);
}

void dw_add_rrr(unsigned op, unsigned d, unsigned a, unsigned b) {
  scratch_regs pool{d, d + 1, a, pair_second(a), b, pair_second(b)};
  // The carry goes into H(d) before H(a) and H(b) are read, and L(d) is
  // compared with L(b) after it is written.
  pair_result res(d, d == a || d == b, pool);
  halves w = res.w(), x = of_pair(a), y = of_pair(b);
  emit_rrr(zaddu, w.lo, x.lo, y.lo);
  emit_rrr(zsltu, w.hi, w.lo, y.lo);
  add_high(op, w.hi, x.hi, y.hi);
  res.finish();
}

void dw_add_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo) {
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  pair_result res(d, d == a, pool);
  halves w = res.w(), x = of_pair(a);
  emit_rri(zaddu, w.lo, x.lo, lo);
  emit_rrr(zsltu, w.hi, w.lo, x.lo);
  add_high_imm(op, w.hi, x.hi, hi);
  res.finish();
}

// Each subtract reads both low words before writing L(d), and both high
// words in the instruction that first writes H(d): no overlap can hurt.
// The borrow wants a scratch register.  When none is left (every register
// of the pool is an operand, the destination or another live value that
// must not move) and the destination is apart from the operands, L(d)
// carries the borrow: the high words are done first and the low word last.
void dw_sub_rrr(unsigned op, unsigned d, unsigned a, unsigned b) {
  scratch_regs pool{d, d + 1, a, pair_second(a), b, pair_second(b)};
  halves w = of_pair(d), x = of_pair(a), y = of_pair(b);
  unsigned t = d != a && d != b ? pool.try_take() : pool.take();
  if (t == xnoreg) {
    emit_rrr(zsltu, w.lo, x.lo, y.lo);
    sub_high(op, w.hi, x.hi, y.hi, w.lo);
    emit_rrr(zsubu, w.lo, x.lo, y.lo);
    return;
  }
  emit_rrr(zsltu, t, x.lo, y.lo);
  emit_rrr(zsubu, w.lo, x.lo, y.lo);
  sub_high(op, w.hi, x.hi, y.hi, t);
}

void dw_sub_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo) {
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  halves w = of_pair(d), x = of_pair(a);
  unsigned t = d != a ? pool.try_take() : pool.take();
  if (t == xnoreg) {
    emit_rri(zsltu, w.lo, x.lo, lo);
    sub_high_imm(op, w.hi, x.hi, hi, w.lo);
    emit_rri(zsubu, w.lo, x.lo, lo);
    return;
  }
  emit_rri(zsltu, t, x.lo, lo);
  emit_rri(zsubu, w.lo, x.lo, lo);
  sub_high_imm(op, w.hi, x.hi, hi, t);
}

// ---------------------------------------------------------------------------
// Multiply

// The low 64 bits of a product are the same for signed and unsigned
// operands: L(a) x L(b) in full, and the two cross products added to its
// high word (H(a) x H(b) lies wholly above bit 63).  The product of the
// low words is written into the destination before the cross products
// read the operands, so a destination that is an operand goes through
// scratch registers.
void dw_mul_rrr(unsigned d, unsigned a, unsigned b) {
  scratch_regs pool{d, d + 1, a, pair_second(a), b, pair_second(b)};
  pair_result res(d, d == a || d == b, pool);
  unsigned t = pool.take();
  halves w = res.w(), x = of_pair(a), y = of_pair(b);
  emit_rr(zmultu, x.lo, y.lo);
  emit_r(zmflo, w.lo);
  emit_r(zmfhi, w.hi);
  emit_rrr(zmul, t, x.lo, y.hi);
  emit_rrr(zaddu, w.hi, w.hi, t);
  emit_rrr(zmul, t, x.hi, y.lo);
  emit_rrr(zaddu, w.hi, w.hi, t);
  res.finish();
}

void dw_mul_rri(unsigned d, unsigned a, int32_t hi, int32_t lo) {
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  pair_result res(d, d == a, pool);
  unsigned t = pool.take();
  halves w = res.w(), x = of_pair(a);
  emit_ri(zli, t, lo);
  emit_rr(zmultu, x.lo, t);
  emit_r(zmflo, w.lo);
  emit_r(zmfhi, w.hi);
  emit_rri(zmul, t, x.lo, hi);
  emit_rrr(zaddu, w.hi, w.hi, t);
  emit_rri(zmul, t, x.hi, lo);
  emit_rrr(zaddu, w.hi, w.hi, t);
  res.finish();
}

// ---------------------------------------------------------------------------
// Divide, remainder and modulo

// In place: -v = ~v + 1, the carry out of the low word 1 exactly when it
// is 0.
void negate_halves(halves v, unsigned t) {
  emit_rri(zseq, t, v.lo, 0);
  emit_rr(znegu, v.lo, v.lo);
  emit_rrr(znor, v.hi, v.hi, 0);
  emit_rrr(zaddu, v.hi, v.hi, t);
}

void abs_halves(halves v, unsigned t) {
  int32_t positive = gen_label_id();
  emit_rll(zbgez, v.hi, positive);
  negate_halves(v, t);
  define_label(positive);
}

// x / y, x rem y or x mod y on 64-bit words, by shifting the dividend
// through a 64-bit partial remainder one bit at a time (64 steps).  A
// signed division divides the magnitudes; the quotient is negated when the
// operands' signs differ, the remainder takes the dividend's sign, and a
// non-zero remainder whose sign differs from the divisor's moves by one
// divisor for the modulo.  A zero divisor traps as the 32-bit divide does.
// The operands are read to the end, so the destination is written last.
void divide_halves(pair_division what, bool is_signed, unsigned d, halves x, halves y0,
                   scratch_regs &pool) {
  halves q{pool.take(), pool.take()}, r{pool.take(), pool.take()}, y{pool.take(), pool.take()};
  unsigned n = pool.take(), t = pool.take(), k = pool.take();
  int32_t nonzero = gen_label_id(), step = gen_label_id(), subtract = gen_label_id();
  int32_t next = gen_label_id();
  emit_rrr(zor, t, y0.hi, y0.lo);
  emit_rll(zbnez, t, nonzero);
  emit_i(zbreak, 7);
  define_label(nonzero);
  emit_rr(zmove, q.hi, x.hi);
  emit_rr(zmove, q.lo, x.lo);
  emit_rr(zmove, y.hi, y0.hi);
  emit_rr(zmove, y.lo, y0.lo);
  if (is_signed) {
    abs_halves(q, t);
    abs_halves(y, t);
  }
  emit_ri(zli, r.hi, 0);
  emit_ri(zli, r.lo, 0);
  emit_ri(zli, n, 64);
  define_label(step);
  // r:q shifts left by one; the bit leaving r (k) makes r at least y.
  emit_rri(zsrl, k, r.hi, 31);
  emit_rri(zsll, r.hi, r.hi, 1);
  emit_rri(zsrl, t, r.lo, 31);
  emit_rrr(zor, r.hi, r.hi, t);
  emit_rri(zsll, r.lo, r.lo, 1);
  emit_rri(zsrl, t, q.hi, 31);
  emit_rrr(zor, r.lo, r.lo, t);
  emit_rri(zsll, q.hi, q.hi, 1);
  emit_rri(zsrl, t, q.lo, 31);
  emit_rrr(zor, q.hi, q.hi, t);
  emit_rri(zsll, q.lo, q.lo, 1);
  emit_rll(zbnez, k, subtract);
  emit_rrll(zbltu, r.hi, y.hi, next);
  emit_rrll(zbne, r.hi, y.hi, subtract);
  emit_rrll(zbltu, r.lo, y.lo, next);
  define_label(subtract);
  emit_rrr(zsltu, t, r.lo, y.lo);
  emit_rrr(zsubu, r.lo, r.lo, y.lo);
  emit_rrr(zsubu, r.hi, r.hi, y.hi);
  emit_rrr(zsubu, r.hi, r.hi, t);
  emit_rri(zor, q.lo, q.lo, 1);
  define_label(next);
  emit_rri(zaddu, n, n, -1);
  emit_rll(zbnez, n, step);
  halves result = what == pair_division::quotient ? q : r;
  if (is_signed) {
    int32_t done = gen_label_id();
    if (what == pair_division::quotient) {
      emit_rrr(zxor, t, x.hi, y0.hi);
      emit_rll(zbgez, t, done);
    } else {
      emit_rll(zbgez, x.hi, done);
    }
    negate_halves(result, t);
    define_label(done);
    if (what == pair_division::modulo) {
      int32_t kept = gen_label_id();
      emit_rrr(zor, t, r.hi, r.lo);
      emit_rll(zbeqz, t, kept);
      emit_rrr(zxor, t, r.hi, y0.hi);
      emit_rll(zbgez, t, kept);
      emit_rrr(zaddu, r.lo, r.lo, y0.lo);
      emit_rrr(zsltu, t, r.lo, y0.lo);
      emit_rrr(zaddu, r.hi, r.hi, y0.hi);
      emit_rrr(zaddu, r.hi, r.hi, t);
      define_label(kept);
    }
  }
  emit_rr(zmove, pair_high(d), result.hi);
  emit_rr(zmove, pair_low(d), result.lo);
}

// ---------------------------------------------------------------------------
// Shifts

// The count register of a variable shift: the low word when the count is
// itself a pair.
unsigned count_register(unsigned b, const tree_node *node) {
  const tree_node *count = node != nullptr ? node->op2 : nullptr;
  return pair_model(count) ? pair_low(b) : b;
}

// Shift left by a register; the hardware takes the count modulo 32, bit 5
// of the count chooses between the two cases.  The sequence writes H(d)
// before its last use of the count, so a count that shares a register with
// the destination is copied first.  One scratch serves the whole sequence:
// the test of bit 5 is dead once the count modulo 32 has been tested for 0,
// and the cross-word part is computed in place.  Only the count's own word
// is read, so the other word of a pair count is not kept from the scratch.
void dw_sll_rrr(unsigned d, unsigned a, unsigned b, const tree_node *node) {
  unsigned s = count_register(b, node);
  scratch_regs pool{d, d + 1, a, pair_second(a), s};
  halves w = of_pair(d), x = of_pair(a);
  if (s == w.hi || s == w.lo) {
    unsigned c = pool.take();
    emit_rr(zmove, c, s);
    s = c;
  }
  unsigned t = pool.take();
  int32_t p = gen_label_id(), q = gen_label_id(), e = gen_label_id();
  emit_rri(zsll, t, s, 26);
  emit_rll(zbgez, t, p);
  emit_rrr(zsll, w.hi, x.lo, s);
  emit_ri(zli, w.lo, 0);
  emit_ll(zb, e);
  define_label(p);
  emit_rrr(zsll, w.hi, x.hi, s);
  emit_rll(zbeqz, t, q);  // a count of 0 modulo 32 takes nothing across
  emit_rr(znegu, t, s);
  emit_rrr(zsrl, t, x.lo, t);
  emit_rrr(zor, w.hi, w.hi, t);
  define_label(q);
  emit_rrr(zsll, w.lo, x.lo, s);
  define_label(e);
}

void dw_shr_rrr(unsigned op, unsigned d, unsigned a, unsigned b, const tree_node *node) {
  unsigned s = count_register(b, node);
  scratch_regs pool{d, d + 1, a, pair_second(a), s};
  halves w = of_pair(d), x = of_pair(a);
  if (s == w.hi || s == w.lo) {
    unsigned c = pool.take();
    emit_rr(zmove, c, s);
    s = c;
  }
  unsigned t = pool.take();
  int32_t p = gen_label_id(), q = gen_label_id(), e = gen_label_id();
  emit_rri(zsll, t, s, 26);
  emit_rll(zbgez, t, p);
  emit_rrr(op, w.lo, x.hi, s);
  if (op == zsra)
    emit_rri(zsra, w.hi, x.hi, 31);
  else
    emit_ri(zli, w.hi, 0);
  emit_ll(zb, e);
  define_label(p);
  emit_rrr(zsrl, w.lo, x.lo, s);
  emit_rll(zbeqz, t, q);
  emit_rr(znegu, t, s);
  emit_rrr(zsll, t, x.hi, t);
  emit_rrr(zor, w.lo, w.lo, t);
  define_label(q);
  emit_rrr(op, w.hi, x.hi, s);
  define_label(e);
}

// A shift by 0 copies the pair: the cross-word part would be a shift by
// 32, which no shift instruction encodes.
void copy_pair(unsigned d, unsigned a) {
  if (d == a) return;
  emit_rr(zmove, pair_high(d), pair_high(a));
  emit_rr(zmove, pair_low(d), pair_low(a));
}

// Constant shifts use L(d) or H(d) as a temporary and clear one half
// before the other is computed, so a destination that is the operand
// itself goes through scratch registers.
void dw_sll_rri(unsigned d, unsigned a, int32_t lo) {
  int32_t n = int32_t(uint32_t(lo) & 63u);
  if (n == 0) {
    copy_pair(d, a);
    return;
  }
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  pair_result res(d, d == a, pool);
  halves w = res.w(), x = of_pair(a);
  if (n >= 32) {
    emit_ri(zli, w.lo, 0);
    emit_rri(zsll, w.hi, x.lo, n - 32);
  } else {
    emit_rri(zsll, w.hi, x.hi, n);
    emit_rri(zsrl, w.lo, x.lo, 32 - n);
    emit_rrr(zor, w.hi, w.hi, w.lo);
    emit_rri(zsll, w.lo, x.lo, n);
  }
  res.finish();
}

void dw_shr_rri(unsigned op, unsigned d, unsigned a, int32_t lo) {
  int32_t n = int32_t(uint32_t(lo) & 63u);
  if (n == 0) {
    copy_pair(d, a);
    return;
  }
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  pair_result res(d, d == a, pool);
  halves w = res.w(), x = of_pair(a);
  if (n >= 32) {
    if (op == zsra) {
      int32_t e = gen_label_id();
      emit_ri(zli, w.hi, 0);
      emit_rll(zbgez, x.hi, e);
      emit_ri(zli, w.hi, -1);
      define_label(e);
      emit_rri(zsra, w.lo, x.hi, n - 32);
    } else {
      emit_ri(zli, w.hi, 0);
      emit_rri(zsrl, w.lo, x.hi, n - 32);
    }
  } else {
    emit_rri(zsrl, w.lo, x.lo, n);
    emit_rri(zsll, w.hi, x.hi, 32 - n);
    emit_rrr(zor, w.lo, w.lo, w.hi);
    emit_rri(op, w.hi, x.hi, n);
  }
  res.finish();
}

// ---------------------------------------------------------------------------
// Comparisons (result in one register)

// seq / sne: the halves compared by position, the two answers joined.
void dw_seq_sne_rrr(unsigned op, unsigned d, unsigned a, unsigned b) {
  scratch_regs pool{d, a, pair_second(a), b, pair_second(b)};
  unsigned t = pool.take();
  emit_rrr(op, t, a, b);
  emit_rrr(op, d, pair_second(a), pair_second(b));
  emit_rrr(op == zseq ? zand : zor, d, d, t);
}

void dw_seq_sne_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo) {
  scratch_regs pool{d, a, pair_second(a)};
  unsigned t = pool.take();
  emit_rri(op, t, pair_low(a), lo);
  emit_rri(op, d, pair_high(a), hi);
  emit_rrr(op == zseq ? zand : zor, d, d, t);
}

// Ordered comparisons: the set-on-condition of the high words (1: decided
// true), a branch that leaves with 0 when the high words decide false, and
// the comparison of the low words in its unsigned form.
struct ordered_set {
  unsigned op;
  unsigned first;  // on the high words
  unsigned skip;   // branch on the high words that decides false
  unsigned low;    // on the low words
};

constexpr ordered_set kOrderedSets[] = {
    {zsgt, zsgt, zblt, zsgtu},    {zsge, zsgt, zblt, zsgeu},
    {zsgtu, zsgtu, zbltu, zsgtu}, {zsgeu, zsgtu, zbltu, zsgeu},
    {zslt, zslt, zbgt, zsltu},    {zsle, zslt, zbgt, zsleu},
    {zsltu, zsltu, zbgtu, zsltu}, {zsleu, zsltu, zbgtu, zsleu},
};

const ordered_set *ordered(unsigned op) {
  for (const ordered_set &s : kOrderedSets)
    if (s.op == op) return &s;
  return nullptr;
}

bool names_half_of(unsigned d, unsigned pair) {
  return pair != 0 && (d == pair || d == pair + 1);
}

// The result register is written first and the operands read afterwards:
// a result register that holds an operand half takes a scratch instead.
void dw_ordered_rrr(const ordered_set &s, unsigned d, unsigned a, unsigned b) {
  scratch_regs pool{d, a, pair_second(a), b, pair_second(b)};
  single_result res(d, names_half_of(d, a) || names_half_of(d, b), pool);
  unsigned w = res.w();
  int32_t e = gen_label_id();
  emit_rrr(s.first, w, pair_high(a), pair_high(b));
  emit_rll(zbgtz, w, e);
  emit_rrll(s.skip, pair_high(a), pair_high(b), e);
  emit_rrr(s.low, w, pair_low(a), pair_low(b));
  define_label(e);
  res.finish();
}

void dw_ordered_rri(const ordered_set &s, unsigned d, unsigned a, int32_t hi, int32_t lo) {
  scratch_regs pool{d, a, pair_second(a)};
  single_result res(d, names_half_of(d, a), pool);
  unsigned w = res.w();
  int32_t e = gen_label_id();
  emit_rri(s.first, w, pair_high(a), hi);
  emit_rll(zbgtz, w, e);
  emit_rill(s.skip, pair_high(a), hi, e);
  emit_rri(s.low, w, pair_low(a), lo);
  define_label(e);
  res.finish();
}

// ---------------------------------------------------------------------------
// One-operand operations

// -a = ~a + 1: the carry out of the low word is 1 exactly when it is 0.
// Every half is read before (or in the instruction where) it is written.
void dw_neg_rr(unsigned op, unsigned d, unsigned a) {
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  unsigned t = pool.take();
  halves w = of_pair(d), x = of_pair(a);
  emit_rri(zseq, t, x.lo, 0);
  emit_rr(znegu, w.lo, x.lo);
  emit_rr(znot, w.hi, x.hi);
  emit_rrr(op == zneg ? zadd : zaddu, w.hi, w.hi, t);
}

// |a|: the negation (trapping, as abs does on a word) when the high word
// is negative, else a copy.
void dw_abs_rr(unsigned d, unsigned a) {
  int32_t positive = gen_label_id();
  int32_t done = gen_label_id();
  emit_rll(zbgez, pair_high(a), positive);
  dw_neg_rr(zneg, d, a);
  emit_ll(zb, done);
  define_label(positive);
  copy_pair(d, a);
  define_label(done);
}

// The enumeration name of an opcode: its mnemonic with a leading z and '_'
// for '.'; the unnamed slots are spelt with their z already.
std::string opcode_enum_name(unsigned op) {
  std::string name;
  std::string_view mn = op < binasm_named_op_count ? opcode_tab[op] : std::string_view("bad");
  if (mn.empty() || mn[0] != 'z') name = "z";
  for (char c : mn) name += c == '.' ? '_' : c;
  return name;
}

void not_implemented(unsigned op) {
  std::string line = opcode_enum_name(op) + ": r,r,r operation not yet implemented.\n";
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

int32_t shift_count_mask(unsigned dtype) { return dtype == Idt || dtype == Kdt ? 63 : 31; }

void dw_pair_rrr(unsigned op, unsigned d, unsigned a, unsigned b, tree_node *node) {
  switch (op) {
    case zadd: case zaddu: case zaddou:
      dw_add_rrr(op, d, a, b);
      return;
    case zsub: case zsubu: case zsubou:
      dw_sub_rrr(op, d, a, b);
      return;
    case zand: case zor: case znor: case zxor:
      emit_rrr(op, d, a, b);
      emit_rrr(op, pair_second(d), pair_second(a), pair_second(b));
      return;
    case zmul:
      dw_mul_rrr(d, a, b);
      return;
    case zdiv: case zdivu:
      dw_pair_divide(pair_division::quotient, op == zdiv, d, a, b);
      return;
    case zrem: case zremu:
      dw_pair_divide(pair_division::remainder, op == zrem, d, a, b);
      return;
    case zsll:
      dw_sll_rrr(d, a, b, node);
      return;
    case zsra: case zsrl:
      dw_shr_rrr(op, d, a, b, node);
      return;
    case zseq: case zsne:
      dw_seq_sne_rrr(op, d, a, b);
      return;
    default:
      break;
  }
  if (const ordered_set *s = ordered(op)) {
    dw_ordered_rrr(*s, d, a, b);
    return;
  }
  not_implemented(op);
  emit_rrr(op, d, a, b);
}

void dw_pair_rri(unsigned op, unsigned d, unsigned a, int32_t hi, int32_t lo, tree_node *) {
  switch (op) {
    case zadd: case zaddu: case zaddou:
      dw_add_rri(op, d, a, hi, lo);
      return;
    case zsub: case zsubu: case zsubou:
      dw_sub_rri(op, d, a, hi, lo);
      return;
    case zand: case zor: case znor: case zxor:
      emit_rri(op, pair_low(d), pair_low(a), lo);
      emit_rri(op, pair_high(d), pair_high(a), hi);
      return;
    case zmul:
      dw_mul_rri(d, a, hi, lo);
      return;
    case zdiv: case zdivu:
      dw_pair_divide_imm(pair_division::quotient, op == zdiv, d, a, hi, lo);
      return;
    case zrem: case zremu:
      dw_pair_divide_imm(pair_division::remainder, op == zrem, d, a, hi, lo);
      return;
    case zsll:
      dw_sll_rri(d, a, lo);
      return;
    case zsra: case zsrl:
      dw_shr_rri(op, d, a, lo);
      return;
    case zseq: case zsne:
      dw_seq_sne_rri(op, d, a, hi, lo);
      return;
    default:
      break;
  }
  if (const ordered_set *s = ordered(op)) {
    dw_ordered_rri(*s, d, a, hi, lo);
    return;
  }
  emit_rri(op, d, a, lo);
}

void dw_pair_rr(unsigned op, unsigned d, unsigned a, tree_node *) {
  switch (op) {
    case zneg: case znegu:
      dw_neg_rr(op, d, a);
      return;
    case znot:
      emit_rr(znot, d, a);
      emit_rr(znot, pair_second(d), pair_second(a));
      return;
    case zabs:
      dw_abs_rr(d, a);
      return;
    default:
      emit_rr(op, d, a);
      return;
  }
}

void dw_pair_divide(pair_division what, bool is_signed, unsigned d, unsigned a, unsigned b) {
  scratch_regs pool{d, d + 1, a, pair_second(a), b, pair_second(b)};
  divide_halves(what, is_signed, d, of_pair(a), of_pair(b), pool);
}

void dw_pair_divide_imm(pair_division what, bool is_signed, unsigned d, unsigned a, int32_t hi,
                        int32_t lo) {
  scratch_regs pool{d, d + 1, a, pair_second(a)};
  halves y{pool.take(), pool.take()};
  emit_ri(zli, y.hi, hi);
  emit_ri(zli, y.lo, lo);
  divide_halves(what, is_signed, d, of_pair(a), y, pool);
}

// ---------------------------------------------------------------------------
// Scratch registers

scratch_regs::scratch_regs(std::initializer_list<unsigned> busy) {
  // Held, the busy registers are neither handed out while another register
  // is left nor spilled to make room: the destination's value is not there
  // yet, and an operand must stay where the sequence reads it.
  for (unsigned r : busy) {
    if (n_busy_ < kMax) busy_[n_busy_++] = r;
    hold_reg(r);
  }
}

scratch_regs::~scratch_regs() {
  for (int i = 0; i < n_held_; ++i) {
    if (held_[i] >= 32 && held_[i] < xnoreg)
      free_fp_reg(held_[i], kind_[i]);
    else
      free_reg(held_[i]);
  }
  // The sequence has ended (every path joins before this point): the lent
  // registers get their values back, the last lent first.
  for (int i = n_lent_ - 1; i >= 0; --i) {
    temp_rec *t = lent_temp_[i];
    gen_load(lent_[i], t->offset, t->size);
    t->free = true;
  }
}

// Whether the register manager can hand out a register the sequence does
// not touch: a free one that is not busy, or a used one whose value can go
// to a spill temporary.
bool scratch_regs::pool_has_room() const {
  if (gp_reg_at_hand()) return true;
  for (unsigned r = gp_regs_free.head; r != xnoreg; r = regs[r].next)
    if (!is_busy(r)) return true;
  return false;
}

// Every register of the pool is an operand, the destination or a value
// this instruction reads (a leaf procedure may keep its variables in all
// the other caller-saved registers, leaving only four): a register outside
// the pool is lent for the sequence.  Its value, whatever it is (a
// variable, an argument, nothing), is stored in a spill temporary before
// the sequence and loaded back after it.  The frame's base, the stack and
// global pointers, the assembler's and the kernel's registers and the
// return address are never lent.
unsigned scratch_regs::borrow() {
  static constexpr uint8_t kLendable[] = {8,  9,  10, 11, 12, 13, 4,  5,  6,  7,  2,  3,
                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 14, 15};
  for (unsigned r : kLendable) {
    if (r == frame_pointer || is_busy(r) || is_held(r) || is_available(r)) continue;
    return lend(r, 4);
  }
  assertion_error();
}

// The floating-point form: every register of the floating-point pool is
// an operand, the destination, a scratch of this sequence or a value that
// cannot move (the word of a conversion a store takes from its register),
// as when four single or double register variables take $f12-$f18 in a
// leaf procedure.  An even register outside the pool is lent with the odd
// one above it, both kept as one double: results first, then the
// argument and variable registers, then the callee-saved ones.
unsigned scratch_regs::borrow_fp() {
  static constexpr uint8_t kLendable[] = {32, 34, 44, 46, 48, 50, 36, 38, 40,
                                          42, 52, 54, 56, 58, 60, 62};
  for (unsigned r : kLendable) {
    if (is_busy(r) || is_busy(r + 1) || is_held(r) || is_held(r + 1) || is_available(r)) continue;
    return lend(r, 8);
  }
  assertion_error();
}

unsigned scratch_regs::lend(unsigned r, int32_t size) {
  if (n_lent_ == kMaxLent) assertion_error();
  temp_rec *t = find_free_temp(size);
  if (t == nullptr) t = make_new_temp(size);
  gen_store(r, t->offset, size);
  lent_[n_lent_] = r;
  lent_temp_[n_lent_++] = t;
  if (n_busy_ < kMax) busy_[n_busy_++] = r;
  return r;
}

bool scratch_regs::is_busy(unsigned r) const {
  for (int i = 0; i < n_busy_; ++i)
    if (busy_[i] == r) return true;
  return false;
}

unsigned scratch_regs::take() {
  sparing_held_regs spare;
  if (!pool_has_room()) return borrow();
  for (;;) {
    unsigned r = get_free_reg(nullptr, 1);
    if (n_held_ == kMax) return r;  // 40 claims cannot all be busy registers
    held_[n_held_] = r;
    kind_[n_held_++] = i_reg;
    if (!is_busy(r)) return r;
  }
}

unsigned scratch_regs::try_take() {
  sparing_held_regs spare;
  return pool_has_room() ? take() : unsigned(xnoreg);
}

// Whether the register manager can hand out a floating-point register of
// the kind that the sequence does not touch.
bool scratch_regs::fp_pool_has_room(reg_kind kind) const {
  auto untouched = [&](unsigned r) { return !is_busy(r) && !(kind == d_reg && is_busy(r + 1)); };
  if (fp_reg_at_hand()) {
    // Held registers are passed over: what the manager gives is not busy
    // (every busy register is held).
    return true;
  }
  for (unsigned r = fp_regs_free.head; r != xnoreg; r = regs[r].next)
    if (untouched(r)) return true;
  return false;
}

unsigned scratch_regs::take_fp(reg_kind kind) {
  sparing_held_regs spare;
  if (!fp_pool_has_room(kind)) return borrow_fp();
  for (;;) {
    unsigned r = get_free_fp_reg(nullptr, kind, 1);
    if (n_held_ == kMax) return r;
    held_[n_held_] = r;
    kind_[n_held_++] = kind;
    // A double occupies the register and the next one.
    bool busy = is_busy(r) || (kind == d_reg && is_busy(r + 1));
    if (!busy) return r;
  }
}
