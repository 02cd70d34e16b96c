// Conversions between integer and floating types.
#include "convert.h"

#include <string_view>

#include "binasm.h"
#include "branch.h"
#include "cmpbranch.h"
#include "dwpairs.h"
#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "globals.h"
#include "regs.h"
#include "report.h"

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_illegal = "illegal type conversions";
constexpr std::string_view msg_extended = "extended floating point not yet supported";
constexpr std::string_view msg_wide_registers =
    "conversion between floating point and 64-bit integers not supported with 64-bit registers";
constexpr std::string_view msg_to_pair =
    "conversion of floating point to a 64-bit integer not supported with 32-bit registers";

// Floating literals, as li.s / li.d write them.
constexpr std::string_view k2to32 = "4294967296.0";
constexpr std::string_view kWordMax = "4294967295.0";
constexpr std::string_view kZero = "0.0";
constexpr std::string_view k2to31 = "2147483648.0";
constexpr std::string_view k2to11 = "2048.0";

bool is_word_type(unsigned t) { return t == Adt || t == Hdt || t == Jdt || t == Ldt; }
bool is_wide_type(unsigned t) { return t == Idt || t == Kdt; }
bool is_float_type(unsigned t) { return t == Qdt || t == Rdt || t == Xdt; }

bool convertible(unsigned t) { return is_word_type(t) || is_wide_type(t) || is_float_type(t); }

bool checked(const tree_node *node) { return (node->u.Lexlev & 2) != 0; }

reg_kind kind_of(unsigned dtype) {
  return dtype < unsigned(kDatatypeCount) ? reg_kind_tab[dtype] : no_reg;
}

// Precision-dependent opcodes: single for Rdt, double otherwise.
struct precision {
  unsigned li, lt, le, sub;
  reg_kind kind;
};

constexpr precision kSingle{zli_s, zc_lt_s, zc_le_s, zsub_s, f_reg};
constexpr precision kDouble{zli_d, zc_lt_d, zc_le_d, zsub_d, d_reg};

const precision &precision_of(unsigned dtype) { return dtype == Rdt ? kSingle : kDouble; }

void load_literal(const precision &p, unsigned r, std::string_view text) { emit_rfi(p.li, r, text); }

// ---------------------------------------------------------------------------
// A 64-bit integer in a register pair to floating point

// d := the pair h:l as a double, h signed (or unsigned when h_unsigned),
// l unsigned.  Both words convert exactly, h times 2^32 is exact, and the
// one rounding is the final addition.  c receives 2^32, e is a scratch.
void pair_to_double(unsigned d, unsigned e, unsigned c, unsigned h, unsigned l, bool h_unsigned) {
  load_literal(kDouble, c, k2to32);
  emit_rr(zmtc1, h, d);
  emit_rr(zcvt_d_w, d, d);
  if (h_unsigned) {
    int32_t positive = gen_label_id();
    emit_rll(zbgez, h, positive);
    emit_rrr(zadd_d, d, d, c);
    define_label(positive);
  }
  emit_rrr(zmul_d, d, d, c);
  emit_rr(zmtc1, l, e);
  emit_rr(zcvt_d_w, e, e);
  int32_t positive = gen_label_id();
  emit_rll(zbgez, l, positive);
  emit_rrr(zadd_d, e, e, c);
  define_label(positive);
  emit_rrr(zadd_d, d, d, e);
}

// Under the 32-bit register model.  A double result is the exact pair
// rounded once.  A single result from a value wider than 53 bits is first
// shifted right by 11 with the lost bits kept as a sticky bit, so that the
// double it converts to exactly rounds to the single the value rounds to;
// the scale is restored by a multiplication by 2^11, which is exact.
void pair_to_floating(tree_node *node, unsigned target) {
  tree_node *op1 = node->op1;
  unsigned dtype = node->u.Dtype;
  bool is_signed = node->u.Dtype2 == Idt;
  eval(op1, xnoreg);
  unsigned s = reg(op1);
  unsigned h = pair_high(s), l = pair_low(s);
  unsigned r = get_dest(node, target);

  scratch_regs pool{s, pair_second(s), r};
  unsigned e = pool.take_fp(d_reg), c = pool.take_fp(d_reg);
  unsigned w = is_fp_reg(r) ? r : pool.take_fp(kind_of(dtype));

  if (dtype == Qdt) {
    pair_to_double(w, e, c, h, l, !is_signed);
  } else {
    unsigned d = pool.take_fp(d_reg);
    unsigned t = pool.take(), u = pool.take(), yh = pool.take(), yl = pool.take();
    int32_t fits = gen_label_id(), done = gen_label_id();
    // Up to 53 significant bits: the high word lies in [-2^20, 2^20)
    // (signed) or below 2^21 (unsigned).
    if (is_signed) {
      emit_rri(zaddu, t, h, 0x100000);
      emit_rri(zsltu, t, t, 0x200000);
    } else {
      emit_rri(zsltu, t, h, 0x200000);
    }
    emit_rll(zbnez, t, fits);
    emit_rri(zandi, t, l, 0x7ff);
    emit_rrr(zsltu, t, 0, t);  // the sticky bit
    emit_rri(zsrl, yl, l, 11);
    emit_rri(zsll, u, h, 21);
    emit_rrr(zor, yl, yl, u);
    emit_rrr(zor, yl, yl, t);
    emit_rri(is_signed ? zsra : zsrl, yh, h, 11);
    pair_to_double(d, e, c, yh, yl, false);
    emit_rr(zcvt_s_d, w, d);
    load_literal(kSingle, c, k2to11);
    emit_rrr(zmul_s, w, w, c);
    emit_ll(zb, done);
    define_label(fits);
    pair_to_double(d, e, c, h, l, false);
    emit_rr(zcvt_s_d, w, d);
    define_label(done);
  }
  move_to_dest(r, w, dtype);
}

// ---------------------------------------------------------------------------
// Floating point to an unsigned word

// The machine's word conversions are signed: a value of 2^31 or more is
// converted as value - 2^31 (exact) and given its top bit back.
void floating_to_unsigned(unsigned op, unsigned f, unsigned r, const precision &p) {
  scratch_regs pool{f, r};
  unsigned x = pool.take();
  unsigned g = pool.take_fp(p.kind);
  unsigned t = pool.take_fp(p.kind);
  int32_t small = gen_label_id(), done = gen_label_id();
  load_literal(p, t, k2to31);
  emit_rr(p.le, t, f);
  emit_ll(zbc1f, small);
  emit_rrr(p.sub, g, f, t);
  emit_rrr(op, g, g, x);
  emit_rr(zmfc1, r, g);
  emit_rri(zxor, r, r, int32_t(0x80000000u));
  emit_ll(zb, done);
  define_label(small);
  emit_rrr(op, g, f, x);
  emit_rr(zmfc1, r, g);
  define_label(done);
}

// ---------------------------------------------------------------------------
// Integer to integer under the 64-bit register model: every word value is
// kept sign-extended, so a signed word widens as it stands, an unsigned
// one is zero-extended, and a narrowing re-extends the low word.  With a
// range check the value must come through unchanged.
void int_int_wide_registers(tree_node *node, unsigned target) {
  unsigned to = node->u.Dtype, from = node->u.Dtype2;
  eval(node->op1, xnoreg);
  unsigned s = reg(node->op1);
  unsigned r = get_dest(node, target);
  bool check = checked(node);
  if (is_wide_type(to) && is_wide_type(from)) {
    if (check) emit_rri(ztlt, s, 0, kRangeTrap);  // the top bit of either type
    move_to_dest(r, s, to);
  } else if (is_wide_type(to)) {
    if (check && from == Jdt && to == Kdt) emit_rri(ztlt, s, 0, kRangeTrap);
    if (from == Jdt) {
      move_to_dest(r, s, to);
    } else {
      emit_rri(zdsll, r, s, 32);
      emit_rri(zdsrl, r, r, 32);
    }
  } else {
    if (check) {
      // The result register may be the source's: the check comes first.
      scratch_regs pool{s, r};
      unsigned t = pool.take();
      if (to == Jdt) {
        emit_rri(zsll, t, s, 0);
      } else {
        emit_rri(zdsll, t, s, 32);
        emit_rri(zdsrl, t, t, 32);
      }
      emit_rri(ztne, t, s, kRangeTrap);
    }
    emit_rri(zsll, r, s, 0);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

unsigned cvt_tab(unsigned from, unsigned to) {
  if (is_word_type(from)) {
    if (to == Rdt) return zcvt_s_w;
    if (to == Qdt) return zcvt_d_w;
  } else if (is_wide_type(from)) {
    if (to == Rdt) return zcvt_s_l;
    if (to == Qdt) return zcvt_d_l;
  } else if (from == Rdt) {
    if (is_word_type(to)) return ztrunc_w_s;
    if (is_wide_type(to)) return ztrunc_l_s;
    if (to == Qdt) return zcvt_d_s;
  } else if (from == Qdt) {
    if (is_word_type(to)) return ztrunc_w_d;
    if (to == Idt) return ztrunc_l_d;
    if (to == Kdt) return ztrunc_w_d;
    if (to == Rdt) return zcvt_s_d;
  }
  return znop;
}

unsigned rnd_tab(unsigned from, unsigned to) {
  if (from != Rdt && from != Qdt) return znop;
  bool single = from == Rdt;
  if (to == Adt || to == Hdt || to == Ldt) return single ? zroundu_w_s : zroundu_w_d;
  if (to == Jdt) return single ? zround_w_s : zround_w_d;
  if (is_wide_type(to)) return single ? zround_l_s : zround_l_d;
  return znop;
}

// ---------------------------------------------------------------------------
// The four families

void eval_int_flt_cvt(tree_node *node, unsigned target) {
  unsigned from = node->u.Dtype2, to = node->u.Dtype;
  if (is_wide_type(from)) {
    if (opcode_arch != 0) internal_error(5369, kModule, msg_wide_registers);
    pair_to_floating(node, target);
    return;
  }
  tree_node *op1 = node->op1;
  eval(op1, xnoreg);
  unsigned op = cvt_tab(from, to);
  unsigned s = op1->reg;
  unsigned f = flt_reg(op1);
  unsigned r = get_dest(node, target);
  unsigned w = is_fp_reg(r) ? r : f;
  if (from == Jdt) {
    emit_rr(op, w, f);
  } else {
    // An unsigned word: converted as signed, then 2^32 added when its top
    // bit was set.  A single result is built in double precision, where
    // both steps are exact, and rounded once at the end (rounding the
    // signed value to single first would round it twice).
    scratch_regs pool{s, f, r, w};
    unsigned c = pool.take_fp(d_reg);
    // The single result's double is built in f when f is only the word's
    // copy (a register of the pool that nothing else holds), so that the
    // sequence needs one scratch: the double overwrites the word it is
    // converted from, and w, even when it is f, is written last.
    bool f_is_copy = f != s && is_available(f) && usage_count(f) == 0;
    unsigned x = to != Rdt ? w : f_is_copy ? f : pool.take_fp(d_reg);
    int32_t positive = gen_label_id();
    emit_rr(zcvt_d_w, x, f);
    emit_rrll(zbge, s, 0, positive);
    load_literal(kDouble, c, k2to32);
    emit_rrr(zadd_d, x, x, c);
    define_label(positive);
    if (to == Rdt) emit_rr(zcvt_s_d, w, x);
  }
  move_to_dest(r, w, to);
}

void eval_flt_int_cvt(tree_node *node, unsigned target) {
  unsigned from = node->u.Dtype2, to = node->u.Dtype;
  bool rounding = node->u.Opc == Urnd;
  if (is_wide_type(to))
    internal_error(5370, kModule, opcode_arch == 0 ? msg_to_pair : msg_wide_registers);
  tree_node *op1 = node->op1;
  eval(op1, xnoreg);
  unsigned op = rounding ? rnd_tab(from, to) : cvt_tab(from, to);
  unsigned f = flt_reg(op1);
  reg_kind kind = kind_of(from);
  const precision &p = precision_of(from);

  if (!rounding && to != Jdt && checked(node)) {
    // Below 0 or above 4294967295 (or not a number): break 6.
    scratch_regs pool{f};
    unsigned t = pool.take_fp(kind);
    int32_t in_range = gen_label_id(), fail = gen_label_id();
    load_literal(p, t, kZero);
    emit_rr(p.lt, f, t);
    emit_ll(zbc1f, in_range);
    define_label(fail);
    emit_i(zbreak, kRangeTrap);
    define_label(in_range);
    // 4294967295 has no single-precision form (it rounds to 2^32): a
    // single is compared below 2^32 instead, which no single lies between.
    if (from == Rdt) {
      load_literal(p, t, k2to32);
      emit_rr(p.lt, f, t);
    } else {
      load_literal(p, t, kWordMax);
      emit_rr(p.le, f, t);
    }
    emit_ll(zbc1f, fail);
  }

  if (to != Jdt && move_cvt_flag != int32_t(node->number)) {
    unsigned r = get_dest(node, target);
    if (is_fp_reg(r)) {
      scratch_regs pool{f, r};
      unsigned g = pool.take();
      floating_to_unsigned(op, f, g, p);
      move_to_dest(r, g, to);
    } else {
      floating_to_unsigned(op, f, r, p);
    }
    return;
  }

  unsigned x = get_free_reg(nullptr, 1);
  if (move_cvt_flag == int32_t(node->number)) {
    // The store takes the word from g, and its address is evaluated
    // meanwhile: g holds the node's value like any register, so that when
    // the address wants every floating-point register the word can go to a
    // spill temporary (the store then reloads it into a general register).
    unsigned g = get_free_fp_reg(node, to == Jdt ? f_reg : kind, 1);
    emit_rrr(op, g, f, x);
    free_reg(x);
    node->reg = uint8_t(g);
    return;
  }
  unsigned g = get_free_fp_reg(nullptr, kind, 1);
  emit_rrr(op, g, f, x);
  free_reg(x);
  free_fp_reg(g, kind);
  unsigned r = get_dest(node, target);
  move_to_dest(r, g, to);
}

void eval_flt_flt_cvt(tree_node *node, unsigned target) {
  eval(node->op1, xnoreg);
  unsigned op = cvt_tab(node->u.Dtype2, node->u.Dtype);
  unsigned f = flt_reg(node->op1);
  unsigned r = get_dest(node, target);
  reg_kind kind = kind_of(node->u.Dtype);
  unsigned w = is_fp_reg(r) ? r : get_free_fp_reg(nullptr, kind, 1);
  emit_rr(op, w, f);
  if (w != r) free_fp_reg(w, kind);
  move_to_dest(r, w, node->u.Dtype);
}

void eval_int_int_cvt(tree_node *node, unsigned target) {
  unsigned to = node->u.Dtype, from = node->u.Dtype2;
  tree_node *op1 = node->op1;
  if (opcode_arch != 0 && (is_wide_type(to) || is_wide_type(from))) {
    int_int_wide_registers(node, target);
    return;
  }

  if (is_wide_type(to) && !is_wide_type(from)) {
    // Widening a word into a pair: the word keeps its value, so a signed
    // word is sign-extended and an unsigned one zero-extended, whichever
    // 64-bit type receives it.
    eval(op1, xnoreg);
    unsigned s = reg(op1);
    if (checked(node) && to == Kdt && from == Jdt) {
      int32_t fits = gen_label_id();
      emit_rrll(zbge, s, 0, fits);
      emit_i(zbreak, kRangeTrap);
      define_label(fits);
    }
    unsigned r = get_dest(node, target);
    unsigned hi = pair_high(r), lo = pair_low(r);
    // The high word is written first on a big-endian target, unless the
    // source register is that very register (the manager may hand out the
    // source's pair again): then the low word goes first.
    bool low_first = lsb_first || s == hi;
    if (from != Jdt) {
      if (low_first) {
        move_to_dest(lo, s, Ldt);
        emit_ri(zli, hi, 0);
      } else {
        emit_ri(zli, hi, 0);
        move_to_dest(lo, s, Ldt);
      }
      return;
    }
    int32_t positive = gen_label_id(), done = gen_label_id();
    emit_rll(zbgez, s, positive);
    for (int32_t sign : {-1, 0}) {
      if (s == hi) {
        move_to_dest(lo, s, Ldt);
        emit_ri(zli, hi, sign);
      } else {
        emit_ri(zli, hi, sign);
        move_to_dest(lo, s, Ldt);
      }
      if (sign == -1) {
        emit_ll(zb, done);
        define_label(positive);
      }
    }
    define_label(done);
    return;
  }

  if (is_wide_type(from)) {
    // Narrowing a pair: its low word.  With a range check the high word
    // must be the extension of the low word the result type implies.
    eval(op1, xnoreg);
    unsigned s = reg(op1);
    unsigned sh = pair_high(s), sl = pair_low(s);
    if (checked(node) && !is_wide_type(to)) {
      scratch_regs pool{s, pair_second(s)};
      unsigned t = pool.take();
      if (to == Jdt && from == Idt) {
        emit_rri(zsra, t, sl, 31);
        emit_rri(ztne, sh, t, kRangeTrap);
      } else {
        emit_rri(ztne, sh, 0, kRangeTrap);
        if (to == Jdt) {
          int32_t fits = gen_label_id();
          emit_rrll(zbge, sl, 0, fits);
          emit_i(zbreak, kRangeTrap);
          define_label(fits);
        }
      }
    }
    unsigned r = get_dest(node, target);
    if (is_wide_type(to)) {
      // Between the two 64-bit types: the same pair, which fits the other
      // type when its top bit is clear.
      if (checked(node)) {
        int32_t fits = gen_label_id();
        emit_rrll(zbge, sh, 0, fits);
        emit_i(zbreak, kRangeTrap);
        define_label(fits);
      }
      if (r != s) {
        emit_rr(zmove, r, s);
        emit_rr(zmove, r + 1, pair_second(s));
      }
      return;
    }
    move_to_dest(r, sl, to);
    return;
  }

  // Between two word types: a change of signedness, which reaches code
  // selection only with its range check.
  if (!checked(node)) internal_error(5368, kModule, msg_illegal);
  eval(op1, xnoreg);
  int32_t fits = gen_label_id();
  unsigned s = reg(op1);
  emit_rrll(zbge, s, 0, fits);
  emit_i(zbreak, kRangeTrap);
  define_label(fits);
  unsigned r = get_dest(node, target);
  move_to_dest(r, s, to);
}

// ---------------------------------------------------------------------------
// Handlers

eval_flow eval_ucvt(tree_node *&node, unsigned target) {
  unsigned to = node->u.Dtype, from = node->u.Dtype2;
  if (!convertible(to) || !convertible(from)) internal_error(5368, kModule, msg_illegal);
  if (to == Xdt || from == Xdt) internal_error(749, kModule, msg_extended);
  if (is_float_type(from)) {
    if (is_float_type(to))
      eval_flt_flt_cvt(node, target);
    else
      eval_flt_int_cvt(node, target);
  } else if (is_float_type(to)) {
    eval_int_flt_cvt(node, target);
  } else {
    eval_int_int_cvt(node, target);
  }
  return eval_flow::go_on;
}

eval_flow eval_urnd(tree_node *&node, unsigned target) {
  if (node->u.Dtype2 == Xdt) internal_error(749, kModule, msg_extended);
  eval_flt_int_cvt(node, target);
  return eval_flow::go_on;
}
