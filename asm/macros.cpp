// Multiply, divide and remainder macros: shift-and-add chains tried against
// the multiplier's latency and withdrawn when too long, power-of-two divides
// as shifts and masks, the overflow and divide-by-zero checks, and the reuse
// of a divide whose quotient and remainder are still in hi and lo.
#include "macros.h"

#include <bit>
#include <string_view>

#include "bbinst.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/rt.h"
#include "reloc.h"

namespace {

// Expands multiply, divide and remainder macros into machine instructions appended to the current
// basic block. The public entry points choose a 32-bit or 64-bit opcode table and pass on to
// shared code, which takes a short form for suitable constants and otherwise uses hi and lo.
// Results of the long form come from mflo or mfhi, and reuse_hilo lets a later divide skip
// straight to that move. Register $at is the scratch register, so paths that use it call warn_at.
// Sequences with branches count instructions by hand, so adding or removing one means changing the
// offset and keeping the range pinned.
constexpr unsigned kAt = 1, kZero = 0, kNone = 64;
constexpr std::string_view kUnit = "ostrelmacros";

// The branches of the checks skip a fixed number of instructions: no label.
void branch(unsigned op, unsigned rs, unsigned rt, int32_t offset) { emitbene(op, rs, rt, 0, offset); }
// Offsets count from the instruction after the branch, the delay slot: 2 passes over the slot and
// one more instruction.
void bgez(unsigned rs, int32_t offset) { emitbcond(mbgez, rs, 0, offset); }
void brk(int32_t code) { emitspec(mbreak, code); }
// Pins everything from first to the newest instruction, because a move into or out of the range
// would make a counted branch land in the wrong place.
void unmovable_range(int32_t first) { mark_unmovable(first, bbindex); }
void clear_movable(int32_t i) { pinstruction(i).movable = false; }
// Reports the use of $at while .set noat is in force.
void warn_at() {
  if (!atflag) macro_error();
}

// The register sequence of the multiplies after their operands are settled.
struct MulOps {
  unsigned mult_signed, mult_unsigned, sra, sub, subu, add, addu, sll;
  // Shift that spreads the sign bit over the whole register.
  int shift_top;
};
constexpr MulOps kMul32{mmult, mmultu, msra, msub, msubu, madd, maddu, msll, 31};
constexpr MulOps kMul64{mdmult, mdmultu, mdsra, mdsub, mdsubu, mdadd, mdaddu, mdsll, 63};

// kind: 0 plain (mul), 1 signed overflow (mulo), 2 unsigned overflow (mulou).
void mul_by_register(const MulOps &o, int kind, unsigned rd, unsigned rs, unsigned rt) {
  emitalu3(kind == 1 ? o.mult_signed : o.mult_unsigned, kZero, rs, rt);
  if (reorderflag) emitnop(2);
  // With $0 as the target only hi and lo are wanted, so neither the move nor the overflow check
  // follows.
  if (rd == kZero) return;
  switch (kind) {
    case 0:
      emitreg2(mmflo, rd, kNone);
      break;
    // A signed product fits if hi is nothing but copies of lo's sign bit. For 65536 * 65536 lo is
    // 0 and hi is 1, so the branch is not taken and break 6 is reached.
    case 1: {
      emitreg2(mmflo, rd, kNone);
      emitshift(o.sra, rd, rd, o.shift_top);
      pinstruction(bbindex).op_movable = false;
      warn_at();
      emitreg2(mmfhi, kAt, kNone);
      clear_movable(bbindex);
      branch(mbeq, rd, kAt, 2);
      clear_movable(bbindex);
      emitnop(1);
      mark_unmovable(bbindex, bbindex);
      brk(6);
      clear_movable(bbindex);
      // rd was overwritten with the sign copies for the comparison, so the product is fetched
      // again.
      emitreg2(mmflo, rd, kNone);
      break;
    }
    // An unsigned product fits exactly when hi is 0. The comparison needs only $at, so rd keeps
    // the product from its first move.
    default: {
      warn_at();
      emitreg2(mmfhi, kAt, kNone);
      clear_movable(bbindex);
      emitreg2(mmflo, rd, kNone);
      clear_movable(bbindex);
      branch(mbeq, kAt, kZero, 2);
      clear_movable(bbindex);
      emitnop(1);
      mark_unmovable(bbindex, bbindex);
      brk(6);
      clear_movable(bbindex);
      break;
    }
  }
}

// Builds n * s in d by recursion, with the innermost step emitted first. For 10 it strips one
// factor of 2, makes 5 as (s << 2) + s and shifts by 1: three instructions. For 7 it makes 8 * s
// and subtracts s. n must be at least 1, and d must differ from s unless n is a power of two,
// because s is read again after d was written.
void chain(const MulOps &o, uint64_t n, unsigned d, unsigned s) {
  if (n == 1) {
    emitalu3(o.addu, d, s, kZero);
  } else if (n % 4 == 3) {
    chain(o, n + 1, d, s);
    emitalu3(o.subu, d, d, s);
  } else if (n % 4 == 1) {
    chain(o, n - 1, d, s);
    emitalu3(o.addu, d, d, s);
  } else {
    const int k = std::countr_zero(n);
    const uint64_t q = n >> k;
    if (q == 1) {
      emitshift(o.sll, d, s, k);
    } else {
      chain(o, q, d, s);
      emitshift(o.sll, d, d, k);
    }
  }
}

// The multiply of both widths.  kind as above.
void gen_multiply(const MulOps &o, bool dw, int kind, unsigned rd, unsigned rs, unsigned rt, bool has_imm,
                  int32_t c) {
  if (!has_imm) {
    mul_by_register(o, kind, rd, rs, rt);
    return;
  }
  // Constants 0 and 1 need no multiplication and cannot overflow; for 1 with the same source and
  // target nothing is emitted.
  if (c == 0) {
    emitalu3(o.addu, rd, kZero, kZero);
    return;
  }
  if (c == 1) {
    if (rd != rs) emitalu3(o.addu, rd, kZero, rs);
    return;
  }
  // For the unsigned check -1 is the largest multiplier, not a negation:
  // only the multiply can tell whether the product fits.
  if (c == -1 && kind != 2) {
    // The checked form uses the trapping subtract, which catches the negation of the most negative
    // value.
    emitalu3(kind == 1 ? o.sub : o.subu, rd, kZero, rs);
    return;
  }
  // The attempt; everything it emits goes back if the multiplier is quicker.
  const int32_t saved_bb = bbindex, saved_rld = nextrld, saved_last = last_instr_bbindex,
                saved_hilo = pre_reorder_peepholes.last_hilo;
  const bool negative = c < 0;
  // Negating as unsigned is defined for INT32_MIN too and gives 2^31.
  const uint32_t m = negative ? 0u - uint32_t(c) : uint32_t(c);
  const int p = std::popcount(m);
  const int h = 31 - std::countl_zero(m);
  unsigned s = rs;
  // A negative constant becomes -rs times its magnitude, with -rs held in $at.
  if (negative) {
    emitalu3(o.subu, kAt, kZero, rs);
    s = kAt;
  } else if (rd == rs && p >= 2) {
    // With two or more bits set the source is read again after rd has been written, so it is first
    // copied out of the way.
    emitalu3(o.addu, kAt, rs, kZero);
    s = kAt;
  }
  int32_t allowance = 0;
  if (kind == 1) {
    // Doubles and adds from the top bit down, using the trapping add since a shift would lose
    // overflow silently. For 6 (binary 110) the steps are 2s, 3s, 6s. m is at least 2 here, so the
    // first doubling is right.
    emitalu3(o.add, rd, s, s);
    for (int i = h - 1; i >= 1; --i) {
      if ((m >> i) & 1) emitalu3(o.add, rd, rd, s);
      emitalu3(o.add, rd, rd, rd);
    }
    if (m & 1) emitalu3(o.add, rd, rd, s);
    allowance = dw ? dmultiply_latency : multiply_latency + 3;
  } else if (kind == 0) {
    if (p == 1) emitshift(o.sll, rd, s, h);
    else chain(o, m, rd, s);
    // At the default latencies of 12 and 18 this is 13 for 32 bits and 16 for 64. The unsigned
    // check builds no chain and leaves the allowance at 0, which sends it on to the multiplier.
    allowance = dw ? dmultiply_latency - 2 : multiply_latency + 1;
  }
  const int32_t emitted = bbindex - saved_bb;
  // A profiled procedure's counter call in the attempt costs three more.
  if (profileflag >= 2 && emitted >= 2 && mcount_address != 0 &&
      pinstruction(saved_bb + 2).symbol == mcount_address)
    allowance += 3;
  // The comparison is strict, so an attempt as long as the allowance is withdrawn.
  if (emitted < allowance) {
    if (s == kAt) warn_at();
    return;
  }
  // The counters go back together with the instructions; otherwise relocation numbers and
  // last_hilo could refer to code that is gone.
  backup_pinst(emitted);
  bbindex = saved_bb;
  nextrld = saved_rld;
  last_instr_bbindex = saved_last;
  pre_reorder_peepholes.last_hilo = saved_hilo;
  warn_at();
  loadimmed(c, kAt);
  mul_by_register(o, kind, rd, rs, kAt);
}

// The test for a positive value rules out 0 and INT32_MIN, which would otherwise pass the
// single-bit test.
bool is_power_of_two(int32_t m) { return m > 0 && (m & (m - 1)) == 0; }

struct DivOps {
  unsigned div_signed, div_unsigned;
  unsigned addu, subu, sub, sra, srl;
};
constexpr DivOps kDiv32{mdiv, mdivu, maddu, msubu, msub, msra, msrl};
constexpr DivOps kDiv64{mddiv, mddivu, mdaddu, mdsubu, mdsub, mdsra, mdsrl};

// Which of the four each binasm opcode is.
struct DivKind {
  bool is_signed, remainder;
};
// The default covers the unsigned remainders of both widths.
DivKind div_kind(unsigned opcode) {
  switch (opcode) {
    case zdiv: case zddiv: return {true, false};
    case zdivu: case zddivu: return {false, false};
    case zrem: case zdrem: return {true, true};
    default: return {false, true};
  }
}

// A divisor known to be zero gets a warning and an unconditional break 7 in place of the divide,
// and the basic block ends there.
void division_by_zero() {
  posterror("Division by zero", "", kWarning);
  brk(7);
  endofbasicb = true;
}

// From the reuse test on: the divide, its checks, the result move.
void div_by_register(const DivOps &o, bool dw, DivKind k, unsigned rd, unsigned rs, unsigned rt, bool checks) {
  const unsigned op = k.is_signed ? o.div_signed : o.div_unsigned;
  // When hi and lo still hold this very divide, its checks have been dealt with as well and only
  // the move is emitted, as for a quotient followed by the remainder of the same registers.
  if (!reuse_hilo(op, rs, rt)) {
    emitalu3(op, kZero, rs, rt);
    if (rd == kZero) {
      if (reorderflag) emitnop(2);
      return;
    }
    // The checks follow the divide and test its operands, not its result. Callers with a constant
    // divisor turn them off, since 0 and -1 are handled before they get here.
    if (checks) {
      int32_t first = bbindex + 1;
      branch(mbne, rt, kZero, 2);
      emitnop(1);
      brk(7);
      unmovable_range(first);
      // Signed division overflows in one case, the most negative dividend divided by -1. The first
      // branch leaves when the divisor is not -1, the second when the dividend is not that value.
      if (k.is_signed) {
        first = bbindex + 1;
        if (!dw) {
          loadimmed(-1, kAt);
          // Offset 4 passes over the lui in the delay slot, the second branch, its nop and the
          // break. The 64-bit form needs one more instruction for its constant, hence 5.
          branch(mbne, rt, kAt, 4);
          emitalui(mlui, kAt, kZero, 0x8000);
        } else {
          emitalui(mdaddiu, kAt, kZero, -1);
          branch(mbne, rt, kAt, 5);
          emitalui(mdaddiu, kAt, kZero, 1);
          // 1 shifted left by 63 is the most negative 64-bit value.
          emitshift(mdsll, kAt, kAt, 63);
        }
        branch(mbne, rs, kAt, 2);
        emitnop(1);
        brk(6);
        unmovable_range(first);
        warn_at();
      }
    }
    if (reorderflag && !newreorg) emitnop(2);
  }
  // The divide leaves the quotient in lo and the remainder in hi.
  emitreg2(k.remainder ? mmfhi : mmflo, rd, kNone);
  pinstruction(bbindex).op_movable = false;
}

void gen_divide(const DivOps &o, bool dw, unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm,
                int32_t c) {
  const DivKind k = div_kind(opcode);
  if (!has_imm) {
    // Register $0 as divisor is a zero known at assembly time, just like the constant 0.
    if (rt == kZero) {
      division_by_zero();
      return;
    }
    div_by_register(o, dw, k, rd, rs, rt, true);
    return;
  }
  if (c == 0) {
    division_by_zero();
    return;
  }
  // Only signed forms take the magnitude: signed -8 gives 8 and goes to the shift code, while an
  // unsigned divisor with the top bit set stays negative here and is divided normally.
  const int32_t m = k.is_signed ? (c < 0 ? int32_t(0u - uint32_t(c)) : c) : c;
  if (c != INT32_MIN && is_power_of_two(m)) {
    if (dw) gen_power_of_2_ddiv(opcode, rd, rs, c, m);
    else gen_power_of_2_div(opcode, rd, rs, c, m);
    return;
  }
  warn_at();
  loadimmed(c, kAt);
  div_by_register(o, dw, k, rd, rs, kAt, false);
}

// line is a small number that tells the two callers apart.
void check_opcode(bool ok, std::string_view text, int line) {
  if (!ok) assertion_failed(text, kUnit, line);
}

}  // namespace

void genmul(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm) {
  check_opcode(opcode == zmul || opcode == zmulo || opcode == zmulou, "(fasm in [ZMUL, ZMULO, ZMULOU])", 1);
  const int kind = opcode == zmulo ? 1 : opcode == zmulou ? 2 : 0;
  gen_multiply(kMul32, false, kind, rd, rs, rt, has_imm, imm);
}

void gendmul(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm) {
  check_opcode(opcode == zdmul || opcode == zdmulo || opcode == zdmulou, "(fasm in [ZDMUL, ZDMULO, ZDMULOU])",
               2);
  const int kind = opcode == zdmulo ? 1 : opcode == zdmulou ? 2 : 0;
  gen_multiply(kMul64, true, kind, rd, rs, rt, has_imm, imm);
}

void gendiv(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm) {
  gen_divide(kDiv32, false, opcode, rd, rs, rt, has_imm, imm);
}

void genddiv(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t imm) {
  gen_divide(kDiv64, true, opcode, rd, rs, rt, has_imm, imm);
}

// Gives other code the bare chain, without the latency test; the conditions on n, d and s are
// those of chain.
void smul(uint64_t n, unsigned d, unsigned s) { chain(kMul32, n, d, s); }
void sdmul(uint64_t n, unsigned d, unsigned s) { chain(kMul64, n, d, s); }

// Expects m to be the magnitude of c and a power of two, so the shift is its trailing zero count:
// 8 gives 3. c itself is needed for the sign of the quotient.
void gen_power_of_2_div(unsigned opcode, unsigned rd, unsigned rs, int32_t c, int32_t m) {
  const int k = std::countr_zero(uint32_t(m));
  const int32_t first = bbindex + 1;
  bool used_at = false;
  switch (opcode) {
    case zdivu:
      if (m == 1) {
        if (rd != rs) emitalu3(maddu, rd, rs, kZero);
      } else {
        emitshift(msrl, rd, rs, k);
      }
      break;
    case zremu:
      if (m == 1) {
        emitalu3(maddu, rd, kZero, kZero);
      } else if (m <= 65536) {
        // andi takes an unsigned 16-bit mask, and m - 1 is at most 65535 here.
        emitalui(mandi, rd, rs, m - 1);
      } else {
        // addiu sign-extends the lower half, so the upper half has to make up for it: 0x1FFFF is
        // built as 0x20000 - 1.
        emitalui(mlui, kAt, kZero, lefthalf(m - 1));
        emitalui(maddiu, kAt, kAt, righthalf(m - 1));
        emitalu3(mand, rd, rs, kAt);
        used_at = true;
      }
      break;
    case zdiv:
      if (c == 1) {
        if (rd != rs) emitalu3(maddu, rd, rs, kZero);
        break;
      }
      if (c == -1) {
        emitalu3(msub, rd, kZero, rs);
        break;
      }
      // An arithmetic shift rounds down, but division rounds toward zero, so negative dividends
      // first get m - 1 added. For -7 / 4, -7 + 3 = -4 and the shift by 2 gives -1; without the
      // addition it would give -2. Up to 32768 the bias fits addiu's signed immediate.
      if (m <= 32768) {
        bgez(rs, 2);
        emitalu3(maddu, kAt, rs, kZero);
        emitalui(maddiu, kAt, kAt, m - 1);
      } else {
        bgez(rs, 3);
        // Runs in the delay slot for both signs: $at is 0 when the branch is taken and is replaced
        // by the bias when it is not.
        emitalu3(maddu, kAt, kZero, kZero);
        emitalui(mlui, kAt, kZero, lefthalf(m - 1));
        emitalui(maddiu, kAt, kAt, righthalf(m - 1));
        emitalu3(maddu, kAt, kAt, rs);
      }
      emitshift(msra, rd, kAt, k);
      if (c < 0) emitalu3(msubu, rd, kZero, rd);
      used_at = true;
      unmovable_range(first);
      break;
    case zrem:
      if (m == 1) {
        emitalu3(maddu, rd, kZero, kZero);
      } else if (m < 32768) {
        // The remainder takes the dividend's sign. For -7 and 4 the mask gives 1, and 1 - 4 = -3.
        // A masked result of 0 skips the subtraction, so -8 gives 0 and not -4.
        bgez(rs, 4);
        emitalui(mandi, rd, rs, m - 1);
        branch(mbeq, rd, kZero, 2);
        emitnop(1);
        emitalui(maddiu, rd, rd, -m);
        unmovable_range(first);
      } else {
        emitalui(mlui, kAt, kZero, lefthalf(m - 1));
        emitalui(maddiu, kAt, kAt, righthalf(m - 1));
        bgez(rs, 4);
        emitalu3(mand, rd, rs, kAt);
        branch(mbeq, rd, kZero, 2);
        // Sits in the delay slot and turns the mask m - 1 in $at into m for the subtraction.
        emitalui(maddiu, kAt, kAt, 1);
        emitalu3(msubu, rd, rd, kAt);
        used_at = true;
        unmovable_range(first);
      }
      break;
    default:
      rt::caseerror(1, 1, "macros.cpp");
      return;
  }
  if (used_at) warn_at();
}

void gen_power_of_2_ddiv(unsigned opcode, unsigned rd, unsigned rs, int32_t c, int32_t m) {
  const int k = std::countr_zero(uint32_t(m));
  const int32_t first = bbindex + 1;
  const int32_t less = m - 1;
  bool used_at = false;
  // (m-1) built in $at for masks and biases above 16 bits.
  auto load_mask = [&] {
    // ori does not sign-extend, so the halves are used as they are. 65536 takes one instruction
    // and larger values two, which the branch in the quotient case has to know.
    if (m == 65536) {
      emitalui(mori, kAt, kZero, 0xffff);
    } else {
      emitalui(mlui, kAt, kZero, int32_t(uint32_t(less) >> 16));
      emitalui(mori, kAt, kAt, less & 0xffff);
    }
  };
  switch (opcode) {
    case zddivu:
      if (m == 1) {
        if (rd != rs) emitalu3(mdaddu, rd, rs, kZero);
      } else {
        emitshift(mdsrl, rd, rs, k);
      }
      break;
    case zdremu:
      if (m == 1) {
        emitalu3(mdaddu, rd, kZero, kZero);
      } else if (m <= 65536) {
        emitalui(mandi, rd, rs, less);
      } else {
        emitalui(mlui, kAt, kZero, int32_t(uint32_t(less) >> 16));
        emitalui(mori, kAt, kAt, less & 0xffff);
        emitalu3(mand, rd, rs, kAt);
        used_at = true;
      }
      break;
    case zddiv:
      if (c == 1) {
        if (rd != rs) emitalu3(mdaddu, rd, rs, kZero);
        break;
      }
      if (c == -1) {
        emitalu3(mdsub, rd, kZero, rs);
        break;
      }
      // The largest power of two below 65536 is 32768, so the bias is at most 32767 and fits the
      // signed immediate.
      if (m < 65536) {
        bgez(rs, 2);
        emitalu3(mdaddu, kAt, rs, kZero);
        emitalui(mdaddiu, kAt, kAt, less);
      } else {
        // The offset follows the length of load_mask: either way the branch lands on the final
        // addition, with $at at 0 for a dividend that is not negative.
        bgez(rs, m == 65536 ? 2 : 3);
        emitalu3(mdaddu, kAt, kZero, kZero);
        load_mask();
        emitalu3(mdaddu, kAt, kAt, rs);
      }
      emitshift(mdsra, rd, kAt, k);
      if (c < 0) emitalu3(mdsubu, rd, kZero, rd);
      used_at = true;
      unmovable_range(first);
      break;
    case zdrem:
      if (m == 1) {
        emitalu3(mdaddu, rd, kZero, kZero);
      } else if (m < 65536) {
        bgez(rs, 4);
        emitalui(mandi, rd, rs, less);
        branch(mbeq, rd, kZero, 2);
        emitnop(1);
        emitalui(mdaddiu, rd, rd, -m);
        unmovable_range(first);
      } else {
        // The mask is built ahead of the branch, so its length does not affect the offset of 4.
        load_mask();
        bgez(rs, 4);
        emitalu3(mand, rd, rs, kAt);
        branch(mbeq, rd, kZero, 2);
        emitalui(mdaddiu, kAt, kAt, 1);
        emitalu3(mdsubu, rd, rd, kAt);
        used_at = true;
        unmovable_range(first);
      }
      break;
    default:
      rt::caseerror(1, 2, "macros.cpp");
      return;
  }
  if (used_at) warn_at();
}

// Tells whether hi and lo still hold the result of this same divide. It needs the same opcode and
// operand registers, and no later instruction that writes an operand or hi and lo. If the quotient
// went into the dividend's own register, a following remainder must divide again.
bool reuse_hilo(unsigned op, unsigned rs, unsigned rt) {
  if (optflag <= 0 || !opts.on[kDivRemOpts]) return false;
  const int32_t last = pre_reorder_peepholes.last_hilo;
  // The recorded index has to name an instruction that is still in the current list.
  if (last < 1 || last > bbindex) return false;
  const bb_inst &w = pinstruction(last);
  if (w.is_pseudo() || w.opcode != op || w.reg2 != rs || w.reg3 != rt) return false;
  RegSet operands{{0, 0}};
  // Register r is bit 31 - r of its word: 34 is bit 29 of the second word. The number 64 for no
  // register sets nothing.
  for (unsigned r : {rs, rt})
    if (r < 32) operands.w[0] |= 1u << (31 - r);
    else if (r < 64) operands.w[1] |= 1u << (31 - (r - 32));
  for (int32_t i = last + 1; i <= bbindex; ++i) {
    const bb_inst &x = pinstruction(i);
    if (x.is_pseudo()) continue;
    // mthi and mtlo reach hi and lo without being recorded as their writer.
    if (hilo_defs.has(x.opcode)) return false;
    RegSet defs{{0, 0}};
    set_defs(defs, x);
    if (meets(defs, operands)) return false;
  }
  // Counted only on success; the listing prints it as redundant div or rem instructions.
  ++opts.count[kDivRemOpts];
  return true;
}
