// The three-register operand class: immediates that do not fit, stack
// adjustments, shifts and rotates, set-on-condition macros, traps (branch and
// break on MIPS I), unsigned add and subtract with overflow trap, floating
// point and conversions with an explicit rounding mode.
#include "threereg.h"

#include <string_view>

#include "bbinst.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "macros.h"
#include "opcodes.h"
#include "platform/rt.h"

namespace {

// kNone lies outside the register numbers 0..31 and fills an operand slot that an instruction or
// record does not have, so it can't be mistaken for $0.
constexpr unsigned kAt = 1, kZero = 0, kSp = 29, kNone = 64;
constexpr std::string_view kUnit = "ostrelthreereg";

// Reports the use of $at while atflag is off. It returns normally, so callers still emit their
// whole sequence after the report.
void warn_at() {
  if (!atflag) macro_error();
}
// The line argument is just a number that tells the call sites in this unit apart: 3 and 4 come
// from trap, 5 from the end of parseafrrr.
void unmatched(int line) { rt::caseerror(2, line, "threereg.cpp"); }

// Exchanges block records i and j.
void swapbb(int32_t i, int32_t j) {
  bb_inst t = pinstruction(i);
  pinstruction(i) = pinstruction(j);
  pinstruction(j) = t;
}

// The temporary for a constant that does not fit: $at, or rd when $at is
// reserved and rd is not also a source.
unsigned temporary(unsigned rd, unsigned rs) {
  // With rd == rs, loading the constant into rd would destroy the source before the operation
  // reads it, so $at is needed even when it is reserved, and warn_at reports that.
  if (!atflag && rd != rs) return rd;
  warn_at();
  return kAt;
}

// Uses one add-immediate when the constant fits, with subtraction done by adding -c. Otherwise the
// constant is loaded into a temporary and the register form is used.
void add_sub(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t c) {
  const unsigned op = asm2op[opcode];
  if (!has_imm) {
    emitalu3(op, rd, rs, rt);
    return;
  }
  const bool stack = (opcode == zaddu || opcode == zsubu) && rd == kSp && rs == kSp;
  // sp_addu marks the instructions emitted for a $sp adjustment. It has to be cleared again on the
  // way out, or later unrelated instructions would be emitted under it.
  sp_addu = stack;
  // The lower bound is -32767, not -32768, because the subtract cases negate c and 32768 does not
  // fit a signed 16-bit field. Stack adjustments have a tighter limit: adding 32760 to $sp goes
  // through the temporary, while the same constant on another register takes one instruction.
  const bool fits = c >= -32767 && c <= 32767 && (!stack || (c >= -32751 && c <= 32751));
  if (fits) {
    switch (opcode) {
      case zadd: emitalui(maddi, rd, rs, c); break;
      case zaddu: emitalui(maddiu, rd, rs, c); break;
      case zsub: emitalui(maddi, rd, rs, -c); break;
      case zsubu: emitalui(maddiu, rd, rs, -c); break;
      case zdadd: emitalui(mdaddi, rd, rs, c); break;
      case zdaddu: emitalui(mdaddiu, rd, rs, c); break;
      case zdsub: emitalui(mdaddi, rd, rs, -c); break;
      default: emitalui(mdaddiu, rd, rs, -c); break;
    }
  } else {
    const unsigned t = temporary(rd, rs);
    loadimmed(c, t);
    emitalu3(op, rd, rs, t);
  }
  sp_addu = false;
}

// The logical immediates are zero-extended by the processor, so only 0..65535 can be encoded
// directly. A negative constant such as -1 needs its upper bits set and must be loaded into a
// register first.
void logical(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t c) {
  const unsigned op = asm2op[opcode];
  if (!has_imm) {
    emitalu3(op, rd, rs, rt);
    return;
  }
  if (c >= 0 && c <= 65535) {
    const unsigned iop = opcode == zand ? mandi : opcode == zxor ? mxori : mori;
    emitalui(iop, rd, rs, c);
    // There is no nor-immediate instruction, so the or is done first and then inverted by a nor
    // with $0. With c = 0xff, rd first gets rs | 0xff and then ~(rs | 0xff).
    if (opcode == znor) emitalu3(mnor, rd, rd, kZero);
    return;
  }
  const unsigned t = temporary(rd, rs);
  loadimmed(c, t);
  emitalu3(op, rd, rs, t);
}

// Handles opcodes that already name an immediate instruction. Only addiu on $sp is expanded when
// the constant is too large, with the same limits as in add_sub; the others go to emitalui without
// a range check here.
void immediate_op(unsigned opcode, unsigned rd, unsigned rs, bool has_imm, int32_t c) {
  if (!has_imm) c = 0;
  if (opcode == zaddiu && rd == kSp && rs == kSp) {
    sp_addu = true;
    if (c >= -32751 && c <= 32751) {
      emitalui(maddiu, rd, rs, c);
    } else {
      warn_at();
      loadimmed(c, kAt);
      emitalu3(maddu, kSp, kSp, kAt);
    }
    sp_addu = false;
    return;
  }
  emitalui(asm2op[opcode], rd, rs, c);
}

// Shifts and rotates of both widths.
void shift(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t c) {
  // The five 64-bit opcodes choose doubleword instructions and a width of 64; after that both
  // widths share the same code.
  const bool dw = opcode == zdsll || opcode == zdsrl || opcode == zdsra || opcode == zdrol || opcode == zdror;
  const unsigned addu = dw ? mdaddu : maddu, subu = dw ? mdsubu : msubu;
  const unsigned sll = dw ? mdsll : msll, srl = dw ? mdsrl : msrl;
  const unsigned sllv = dw ? mdsllv : msllv, srlv = dw ? mdsrlv : msrlv;
  const bool rol = opcode == zrol || opcode == zdrol, ror = opcode == zror || opcode == zdror;
  const int32_t width = dw ? 64 : 32;
  if (has_imm) {
    if (c < 0 || c >= width) {
      posterror(dw ? "shift amount not 0..63" : "shift amount not 0..31", "", kError);
      return;
    }
    // A shift by zero is just a move, and nothing at all when source and destination match.
    // Handling it here also keeps a rotate from asking for a shift by the full width, which the
    // instruction cannot encode.
    if (c == 0) {
      if (rd != rs) emitalu3(addu, rd, rs, kZero);
      return;
    }
    if (rol || ror) {
      warn_at();
      // The first half goes to $at so that rs is still intact for the second half when rd == rs. A
      // 32-bit rol by 8 becomes $at = rs << 8, rd = rs >> 24, then rd | $at.
      emitshift(rol ? sll : srl, kAt, rs, c);
      emitshift(rol ? srl : sll, rd, rs, width - c);
      emitalu3(mor, rd, rd, kAt);
      return;
    }
    emitshift(asm2op[opcode], rd, rs, c);
    return;
  }
  if (rt == kZero) {
    // With reorderflag off the move is emitted even when it changes nothing, so the source
    // instruction still yields an instruction.
    if (rd != rs || !reorderflag) emitalu3(addu, rd, rs, kZero);
    return;
  }
  if (rol || ror) {
    warn_at();
    // Variable shifts use only the low five bits of the amount (six for doublewords), so the
    // negated amount serves as width minus amount. For a 32-bit rotate by 8, -8 has low bits 24.
    // An amount of 0 gives two unshifted copies, whose or is rs again.
    emitalu3(subu, kAt, kZero, rt);
    emitalu3(rol ? srlv : sllv, kAt, rs, kAt);
    emitalu3(rol ? sllv : srlv, rd, rs, rt);
    emitalu3(mor, rd, rd, kAt);
    return;
  }
  const unsigned vop = opcode == zsll ? msllv : opcode == zsrl ? msrlv : opcode == zsra ? msrav
                       : opcode == zdsll ? mdsllv : opcode == zdsrl ? mdsrlv : mdsrav;
  emitalu3(vop, rd, rs, rt);
}

// Forms a value in x that is zero exactly when the operands are equal, then turns it into 0 or 1.
// Unsigned x < 1 holds only for zero, giving seq; unsigned 0 < x holds for everything else, giving
// sne.
void set_equal(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t c) {
  unsigned x = rd;
  if (!has_imm) {
    emitalu3(mxor, rd, rs, rt);
  } else if (c == 0) {
    // Comparing with zero needs no difference: rs itself is the value to test, and rd is written
    // only by the final instruction.
    x = rs;
  } else if (c >= 1 && c <= 65534) {
    emitalui(mxori, rd, rs, c);
  } else if (c >= -32767 && c <= -1) {
    // Xori cannot encode a negative constant, so its negation is added instead: for c = -5, rs + 5
    // is zero only when rs is -5.
    emitalui(maddiu, rd, rs, -c);
  } else {
    warn_at();
    loadimmed(c, kAt);
    emitalu3(mxor, rd, rs, kAt);
  }
  if (opcode == zsne) emitalu3(msltu, rd, kZero, x);
  else emitalui(msltiu, rd, x, 1);
}

// Builds all eight comparisons from set-on-less-than by swapping the operands, inverting the
// result, or both.
void set_compare(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t c) {
  const bool is_unsigned = opcode == zsltu || opcode == zsgeu || opcode == zsgtu || opcode == zsleu;
  const unsigned slt = is_unsigned ? msltu : mslt, slti = is_unsigned ? msltiu : mslti;
  unsigned kind = opcode;  // the opcode after an immediate sle/sleu became slt/sltu
  if (has_imm && (opcode == zsle || opcode == zsleu)) {
    // Nothing exceeds the largest value, so the answer is 1 whatever rs holds. This must be caught
    // before the increment below, which would wrap to the smallest value and reverse the result.
    if (uint32_t(c) == (opcode == zsle ? 0x7fffffffu : 0xffffffffu)) {
      loadimmed(1, rd);
      return;
    }
    // x <= c is the same as x < c + 1, so sle by 7 becomes slti by 8. The addition is done
    // unsigned because sleu with 0x7fffffff would overflow a signed int.
    c = int32_t(uint32_t(c) + 1);
    kind = opcode == zsle ? zslt : zsltu;
  }
  switch (kind) {
    case zslt: case zsltu: case zsge: case zsgeu:
      if (!has_imm) {
        emitalu3(slt, rd, rs, rt);
      } else if (c >= -32768 && c <= 32767) {
        emitalui(slti, rd, rs, c);
      } else {
        warn_at();
        loadimmed(c, kAt);
        emitalu3(slt, rd, rs, kAt);
      }
      break;
    // The operands are swapped, since rs > rt is rt < rs. A constant would then be the left
    // operand, which slti cannot take, so a nonzero one always needs $at.
    default:  // sgt, sgtu, and sle, sleu by a register
      if (!has_imm) {
        emitalu3(slt, rd, rt, rs);
      } else if (c == 0) {
        emitalu3(slt, rd, kZero, rs);
      } else {
        warn_at();
        loadimmed(c, kAt);
        emitalu3(slt, rd, kAt, rs);
      }
      break;
  }
  // Flips 0 and 1 for the comparisons computed as their opposite. An immediate sle or sleu is not
  // inverted, because kind has already become slt or sltu.
  if (kind == zsge || kind == zsgeu || kind == zsle || kind == zsleu) emitalui(mxori, rd, rd, 1);
}

// addou, daddou, subou, dsubou: the unsigned operation trapping on carry or
// borrow, pinned as a whole.
void add_sub_overflow(unsigned opcode, unsigned rd, unsigned rs, unsigned rt, bool has_imm, int32_t c) {
  // A carry out of rs + rt happens exactly when ~rs < rt unsigned; a borrow when rs < rt. With rs
  // = 0xfffffff0, ~rs is 0xf, so adding 0xf passes and adding 0x20 traps.
  const bool add = opcode == zaddou || opcode == zdaddou;
  const bool dw = opcode == zdaddou || opcode == zdsubou;
  const unsigned op = add ? (dw ? mdaddu : maddu) : (dw ? mdsubu : msubu);
  const unsigned opi = dw ? mdaddiu : maddiu;
  const int32_t first = bbindex + 1;
  if (!has_imm) {
    if (add) {
      emitalu3(mnor, kAt, rs, kZero);
      emitalu3(msltu, kAt, kAt, rt);
    } else {
      emitalu3(msltu, kAt, rs, rt);
    }
    // The branch skips the break when $at is zero. The distance 2 counts from the delay slot,
    // which holds the operation, so the result is computed on both paths and exactly one
    // instruction may follow it before the target.
    emitbene(mbeq, kAt, kZero, 0, 2);
    emitalu3(op, rd, rs, rt);
    emitspec(mbreak, 6);
  } else if (c >= -32767 && c <= 32767) {
    if (add) {
      emitalu3(mnor, kAt, rs, kZero);
      // Sltiu sign-extends its immediate and then compares unsigned, so a negative c acts as the
      // large unsigned value it stands for, matching the addiu below.
      emitalui(msltiu, kAt, kAt, c);
    } else {
      emitalui(msltiu, kAt, rs, c);
    }
    emitbene(mbeq, kAt, kZero, 0, 2);
    emitalui(opi, rd, rs, add ? c : -c);
    emitspec(mbreak, 6);
  } else if (rd != rs) {
    // The constant can wait in rd because rs is a different register, which leaves $at free for
    // the carry test.
    loadimmed(c, rd);
    if (add) {
      emitalu3(mnor, kAt, rs, kZero);
      emitalu3(msltu, kAt, kAt, rd);
    } else {
      emitalu3(msltu, kAt, rs, rd);
    }
    emitbene(mbeq, kAt, kZero, 0, 2);
    emitalu3(op, rd, rs, rd);
    emitspec(mbreak, 6);
  } else {
    // Here rd is also the source, so $at must hold both the constant and the test result. The test
    // overwrites the constant, which is why it is loaded a second time after the branch.
    loadimmed(c, kAt);
    if (add) {
      emitalu3(mnor, kAt, kAt, kZero);
      emitalu3(msltu, kAt, kAt, rs);
    } else {
      emitalu3(msltu, kAt, rs, kAt);
    }
    emitbene(mbeq, kAt, kZero, 0, 2);
    // The second load sits in the delay slot; its first half must stay there
    // when it takes two instructions, so the break moves between them and the
    // branch lands on the second.
    const int32_t li_first = bbindex + 1;
    // The tracker must not drop this load: it is the value the branch target needs.
    pre_reorder_peepholes.known[kAt] = false;
    loadimmed(c, kAt);
    const int32_t li_count = bbindex - li_first + 1;
    emitspec(mbreak, 6);
    // With the branch at record 10, the load takes 11 and 12 and the break 13. After the swap the
    // break is at 12 and the load's second half at 13, where the branch lands (10 + 1 + 2).
    if (li_count == 2) swapbb(bbindex - 1, bbindex);
    emitalu3(op, rd, rs, kAt);
  }
  // The branch distance is a fixed count of instructions, so moving anything in or out of the
  // range would make it land in the wrong place.
  mark_unmovable(first, bbindex);
  warn_at();
}

// The default stands for mtne, so callers must pass only one of the six register trap operations.
unsigned trap_imm_op(unsigned op) {
  switch (op) {
    case mtlt: return mtlti;
    case mtltu: return mtltiu;
    case mtge: return mtgei;
    case mtgeu: return mtgeiu;
    case mteq: return mteqi;
    default: return mtnei;
  }
}

// MIPS I: the trap becomes the opposite branch over a break.
void emit_trap_macros(binasm_rec &rec, unsigned opcode, unsigned form) {
  // Rewrites the caller's record in place into a compare-and-branch, so its opcode and form no
  // longer describe the trap afterwards. With two registers the immediate is the break code; with
  // one it is the value compared, and the break code is 8.
  const int32_t first = bbindex + 1;
  const int32_t imm = rec.immediate();
  rec.set_opcode(trap_to_branch(opcode));
  rec.set_form(form == frri ? frrl : fril);
  if (form != frri) rec.set_reg2(kNone);
  rec.set_symno(2);
  parse_trap_branch(rec);
  // Keeps the break out of the branch's delay slot, where it would run even when the branch is
  // taken.
  emitnop(1);
  emitspec(mbreak, form == frri ? imm : 8);
  mark_unmovable(first, bbindex);
}

void trap(binasm_rec &rec, unsigned opcode, unsigned form, unsigned r1, unsigned r2, int32_t c) {
  if (isa == 0) {
    if (form == frrr) {
      unmatched(3);
      return;
    }
    emit_trap_macros(rec, opcode, form);
    return;
  }
  const unsigned op = asm2op[opcode];
  switch (form) {
    case fri:
      // In this form the constant is the second operand of the comparison. If it does not fit in
      // 16 signed bits, the register trap compares with $at instead, with code 0.
      if (c >= -32768 && c <= 32767) {
        emittrapi(trap_imm_op(op), r1, c);
      } else {
        warn_at();
        loadimmed(c, kAt);
        emittrap(op, r1, kAt, 0);
      }
      break;
    case frri:
      // With two registers the immediate is the trap code and takes no part in the comparison.
      emittrap(op, r1, r2, c);
      break;
    default:
      unmatched(4);
      return;
  }
  endofbasicb = true;
}

// Rounding mode of a conversion (the control register's values): -1 none.
int rounding_mode(unsigned opcode, bool &is_unsigned) {
  is_unsigned = false;
  switch (opcode) {
    case zround_w_s: case zround_w_d: case zround_w_e:
    case zround_l_s: case zround_l_d: case zround_l_e: return 0;
    case zroundu_w_s: case zroundu_w_d: case zroundu_w_e: is_unsigned = true; return 0;
    case ztrunc_w_s: case ztrunc_w_d: case ztrunc_w_e:
    case ztrunc_l_s: case ztrunc_l_d: case ztrunc_l_e: return 1;
    case ztruncu_w_s: case ztruncu_w_d: case ztruncu_w_e: is_unsigned = true; return 1;
    case zceil_w_s: case zceil_w_d: case zceil_w_e:
    case zceil_l_s: case zceil_l_d: case zceil_l_e: return 2;
    case zceilu_w_s: case zceilu_w_d: case zceilu_w_e: is_unsigned = true; return 2;
    case zfloor_w_s: case zfloor_w_d: case zfloor_w_e:
    case zfloor_l_s: case zfloor_l_d: case zfloor_l_e: return 3;
    case zflooru_w_s: case zflooru_w_d: case zflooru_w_e: is_unsigned = true; return 3;
    default: return -1;
  }
}

void do_trunc_or_round(unsigned opcode, int mode, bool is_unsigned, unsigned fd, unsigned fs, unsigned rt) {
  const unsigned op = asm2op[opcode];
  if (isa != 0) {
    emitfpop(op, fd, fs, kNone);
    return;
  }
  // The control register is kept in rt and put back after the conversion.
  warn_at();
  // 0xf80 covers the exception enable bits of the control register; for unsigned conversions they
  // are cleared together with the mode change.
  const int32_t e = is_unsigned ? 0xf80 : 0;
  emitmvcoproc(mcfc1, rt, 31);
  if (mode != 0) {
    // The or sets both mode bits and the xor clears the unwanted ones: for mode 1, 3 ^ 2 leaves 1.
    // The bits in e are set and then flipped, so they end up zero whatever they were before.
    emitalui(mori, kAt, rt, 3 + e);
    emitalui(mxori, kAt, kAt, (mode ^ 3) + e);
  } else {
    // Mode 0 only needs bits cleared, so one mask is enough: -4 - e equals ~(3 + e), which is
    // 0xfffff07c when e is 0xf80.
    emitalui(maddi, kAt, kZero, -4 - e);
    emitalu3(mand, kAt, kAt, rt);
  }
  emitmvcoproc(mctc1, kAt, 31);
  emitfpop(op, fd, fs, kNone);
  emitmvcoproc(mctc1, rt, 31);
  emitnop(1);
}

void floating_point(unsigned opcode, unsigned rd, unsigned rs, unsigned rt) {
  const unsigned op = asm2op[opcode];
  if ((op >= madd_s && op <= mdiv_e)) emitfpop(op, rd, rs, rt);
  else if (fp_compare_ops.has(op)) emitfpop(op, kNone, rd, rs);
  else emitfpop(op, rd, rs, kNone);
}

}  // namespace

// Gives the branch that is taken when the trap condition is false, so that it jumps over the
// break. Any other opcode gives 0.
unsigned trap_to_branch(unsigned opcode) {
  switch (opcode) {
    case ztlt: return zbge;
    case ztltu: return zbgeu;
    case ztge: return zblt;
    case ztgeu: return zbltu;
    case zteq: return zbne;
    case ztne: return zbeq;
    default: return 0;
  }
}

// Decodes the operands according to the record's form, then passes them to the expander for the
// opcode. Slots the form does not supply stay kNone, and has_imm tells the expanders whether to
// read c or rt.
void parseafrrr(binasm_rec &rec) {
  const unsigned opcode = rec.opcode();
  const unsigned form = rec.form();
  unsigned rd = kNone, rs = kNone, rt = kNone;
  int32_t c = 0;
  bool has_imm = false;
  switch (form) {
    case frrr: rd = rec.reg1(), rs = rec.reg2(), rt = rec.reg3(); break;
    case frr: rd = rec.reg1(), rs = rt = rec.reg2(); break;
    case frri: rd = rec.reg1(), rs = rec.reg2(), c = rec.immediate(), has_imm = true; break;
    case fri: rd = rs = rec.reg1(), c = rec.immediate(), has_imm = true; break;
    default:
      // Operands that were never decoded would only give a wrong instruction.
      assertion_failed("false", kUnit, 1);
      return;
  }
  switch (opcode) {
    case zadd: case zaddu: case zsub: case zsubu: case zdadd: case zdaddu: case zdsub: case zdsubu:
      add_sub(opcode, rd, rs, rt, has_imm, c);
      return;
    case zand: case zor: case zxor: case znor:
      logical(opcode, rd, rs, rt, has_imm, c);
      return;
    case zaddi: case zaddiu: case zslti: case zsltiu: case zandi: case zori: case zxori: case zdaddi:
    case zdaddiu:
      immediate_op(opcode, rd, rs, has_imm, c);
      return;
    case zlui:
      // A register-immediate record names only the destination.
      emitalui(mlui, rd, form == fri ? kZero : rs, (c >> 16) & 0xffff);
      return;
    case zsll: case zsrl: case zsra: case zrol: case zror:
    case zdsll: case zdsrl: case zdsra: case zdrol: case zdror:
      shift(opcode, rd, rs, rt, has_imm, c);
      return;
    case zdsllv: case zdsrlv: case zdsrav:
      emitalu3(asm2op[opcode], rd, rs, rt);
      return;
    case zseq: case zsne:
      set_equal(opcode, rd, rs, rt, has_imm, c);
      return;
    case zslt: case zsltu: case zsge: case zsgeu: case zsgt: case zsgtu: case zsle: case zsleu:
      set_compare(opcode, rd, rs, rt, has_imm, c);
      return;
    case zaddou: case zdaddou: case zsubou: case zdsubou:
      add_sub_overflow(opcode, rd, rs, rt, has_imm, c);
      return;
    case ztlt: case ztltu: case ztge: case ztgeu: case zteq: case ztne:
      trap(rec, opcode, form, rec.reg1(), rec.reg2(), c);
      return;
    case zmul: case zmulo: case zmulou:
      genmul(opcode, rd, rs, rt, has_imm, c);
      return;
    case zdmul: case zdmulo: case zdmulou:
      gendmul(opcode, rd, rs, rt, has_imm, c);
      return;
    case zdiv: case zdivu: case zrem: case zremu:
      gendiv(opcode, rd, rs, rt, has_imm, c);
      return;
    case zddiv: case zddivu: case zdrem: case zdremu:
      genddiv(opcode, rd, rs, rt, has_imm, c);
      return;
    default:
      break;
  }
  bool is_unsigned = false;
  const int mode = rounding_mode(opcode, is_unsigned);
  if (mode >= 0) {
    do_trunc_or_round(opcode, mode, is_unsigned, rd, rs, rt);
    return;
  }
  // These tests rely on the opcodes of each group being consecutive in the enumeration. The
  // conversions with a rounding mode have already been taken out above, so they never get here.
  if ((opcode >= zadd_s && opcode <= zc_ngt_e) || (opcode >= zneg_s && opcode <= zneg_e) ||
      (opcode >= zcvt_l_s && opcode <= zcvt_w_l)) {
    floating_point(opcode, rd, rs, rt);
    return;
  }
  unmatched(5);
}
