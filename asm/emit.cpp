// The instruction encoders, their hazard rules and the constant loader.
#include "emit.h"

#include <cstring>
#include <string_view>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "opcodes.h"
#include "platform/mipsinsn.h"

namespace {

// Turns single operations into records of the block buffer. An encoder checks its operands, puts
// nops in front while hazards() allows it, appends the record through place and then sets the
// fields that need more than place gives them. The hazard tests look back at the instruction under
// last_instr_bbindex, so they must run before the new one is placed. Expansions such as
// do_spinloop, loadimmed and the unsigned-load replacement go through the same encoders and so get
// the same checks and nops.
constexpr std::string_view kUnit = "ostrelemit";

void check(bool ok, std::string_view text, int line) {
  if (!ok) assertion_failed(text, kUnit, line);
}

void error(std::string_view message) { posterror(message, "", kError); }

// The 16-bit field of a value: itself when not negative, its low half when it is.
int32_t imm16(int32_t v) { return v < 0 ? v & 0xffff : v; }

// The previous instruction of the block, or null.
const bb_inst *previous() { return last_instr_bbindex > 0 ? &pinstruction(last_instr_bbindex) : nullptr; }
// Gives 0 when the block has no previous instruction, so callers can test it against opcode sets
// without a null check.
unsigned prev_op() {
  const bb_inst *p = previous();
  return p ? p->opcode : 0;
}

// One nop when the previous instruction is a load of one of the registers.
bool load_hazard(unsigned r1, unsigned r2 = 64) {
  // For a load, reg1 is the register it fills, and early MIPS processors do not deliver it to the
  // very next instruction. A load of register 8 followed by an add that reads 8 therefore needs a
  // nop. The default of 64 stands for no second register.
  const bb_inst *p = previous();
  if (!p || !loadops.has(p->opcode)) return false;
  return p->reg1 == r1 || p->reg1 == r2;
}

// A true result also promises that previous() is not null; emitfpop and emitbcond dereference it
// on that ground.
bool hazards() { return reorderflag && last_instr_bbindex > 0; }

// Appends one element and fills it; returns its index.
int32_t place(unsigned r1, unsigned r2, unsigned r3, unsigned op, int32_t imm) {
  // Raised before the fill, so elements count from 1 and bbindex names the newest one. Callers use
  // the returned index to complete the record.
  ++bbindex;
  initbb(bbindex);
  fill_inst(r1, r2, r3, op, bbindex, imm);
  return bbindex;
}

// Floating-point rule (emitfli, emitfpop).
int fp_rule_nops() {
  // Keeps two places between floating-point operations: two nops when one stands directly before,
  // one when a single other instruction already separates them. The nearest instruction is tested
  // first, so the larger count wins.
  const unsigned p = prev_op();
  if (fpops.has(p)) return 2;
  if (p == mctc1) return 1;
  if (bbindex >= 2 && fpops.has(pinstruction(bbindex - 1).opcode)) return 1;
  return 0;
}

// Coprocessor-overlap rule (emitloadstore, emitmvcoproc): true when it applies.
bool overlap_rule(unsigned op) {
  return fp_hack_flag == 2 && fpops.has(prev_op()) && (fpops.has(op) || gp_fp_moves.has(op));
}

// fp_spin_times: 84 counts for operations 166 (add.s) to 249 (c.ngt.e).
struct SpinTimes {
  // One entry for each operation from 166 to 249, which makes 249 - 166 + 1 = 84.
  int32_t t[84];
  SpinTimes() {
    for (size_t i = 0; i < mips::kNumInsns; ++i) {
      const mips::Insn &in = mips::kInsns[i];
      if (in.mop < 166 || in.mop > 249) continue;
      std::string_view n = in.name;
      const bool conversion = n.substr(0, 4) == "cvt.";
      // "add.s" gets 10, but "cvt.d.s" gets 12 in spite of its last letter, because conversions
      // are excluded.
      t[in.mop - 166] = (!conversion && n.back() == 's') ? 10 : 12;
    }
    // The exceptions must follow the loop, which would otherwise overwrite them with 10 or 12.
    auto set = [&](unsigned op, int32_t v) { t[op - 166] = v; };
    set(mmul_d, 14), set(mmul_e, 14), set(mdiv_s, 35), set(mdiv_d, 66), set(mdiv_e, 66);
    set(msqrt_s, 11), set(msqrt_d, 13), set(msqrt_e, 13), set(mcvt_s_w, 10), set(mcvt_w_s, 10);
  }
};
// Static storage is zeroed before the constructor runs, so an operation number without an
// instruction keeps the count 0.
const SpinTimes kSpinTimes;

}  // namespace

int32_t fp_spin_count(unsigned op) {
  if (op >= 166 && op <= 249) return kSpinTimes.t[op - 166];
  // Past the table: the rounding and long conversions spin as the other
  // conversions, the multiply-add forms as the multiply of their format.
  if (op == mmad_s || op == mmsb_s) return 10;
  // mmad_s opens this range, so the single forms have to be picked out before it is tested.
  if (op >= mmad_s && op <= mmsb_e) return 14;
  return 12;
}

void mark_unmovable(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    pinstruction(i).op_movable = false;
    pinstruction(i).movable = false;
  }
  // Sets the flag only when it is still zero; an earlier nonzero value stays.
  if (non_reorg_flag == 0) non_reorg_flag = 16384;
}

// A count of 0 adds nothing, so callers can pass the result of fp_rule_nops directly. Each nop
// goes into the total that the timing report prints.
void emitnop(int n) {
  for (int i = 0; i < n; ++i) {
    ++nopinserted;
    place(64, 64, 64, mnop, 0);
  }
}

void emitalu3(unsigned op, unsigned rd, unsigned rs, unsigned rt) {
  check(alu3ops.has(op), "fop in alu3ops", 196);
  if (hazards()) {
    if (load_hazard(rs, rt)) emitnop(1);
    else if ((prev_op() == mmfhi || prev_op() == mmflo) && (op == mmult || op == mmultu)) emitnop(1);
  }
  const int32_t i = place(rd, rs, rt, op, 0);
  // Remembers which element last set HI or LO.
  if (hilo_defs.has(op)) pre_reorder_peepholes.last_hilo = i;
}

void emitalui(unsigned op, unsigned rt, unsigned rs, int32_t imm) {
  // The index falls back to entry 0 for an operation past the table, so the lookup stays in
  // bounds. The other encoders do the same.
  check(opcodeformat[op < kNumOps ? op : 0] == alui, "opcodeformat[fop] = alui", 258);
  // The logical operations and mlui take an unsigned 16-bit field, the others a signed one. So
  // 40000 is accepted for mori but not for maddiu.
  if (op == mandi || op == mori || op == mxori || op == mlui)
    check(imm <= 65535 && imm >= 0, "(fimmed <= 65535) and (fimmed >= 0)", 260);
  else
    check(imm <= 32767 && imm >= -32768, "(fimmed <= 32767) and (fimmed >= -32768)", 262);
  if (hazards() && load_hazard(rs)) emitnop(1);
  const int32_t i = place(rt, rs, 64, op, imm16(imm));
  // Stored in field form: -1 becomes 65535. The branch and load encoders keep the signed value
  // here instead.
  pinstruction(i).immediate = imm16(imm);
}

void emittrap(unsigned op, unsigned rs, unsigned rt, int32_t code) {
  check(trapops.has(op), "fop in trapops", 303);
  if (hazards() && load_hazard(rs, rt)) emitnop(1);
  place(64, rs, rt, op, code);
}

void emittrapi(unsigned op, unsigned rs, int32_t imm) {
  check(opcodeformat[op < kNumOps ? op : 0] == trapi, "opcodeformat[fop] = trapi", 347);
  check(imm <= 32767 && imm >= -32768, "(fimmed <= 32767) and (fimmed >= -32768)", 348);
  if (hazards() && load_hazard(rs)) emitnop(1);
  const int32_t i = place(64, rs, 64, op, imm16(imm));
  pinstruction(i).immediate = imm16(imm);
}

void emitfli(unsigned op, unsigned reg, int32_t literal) {
  if (hazards()) emitnop(fp_rule_nops());
  place(reg, 64, 64, op, literal);
}

void emitfpop(unsigned op, unsigned fd, unsigned fs, unsigned ft) {
  check(fpops.has(op), "fop in fpops", 441);
  if (hazards()) {
    const unsigned p = prev_op();
    if (p == mlwc1 || p == mldc1) {
      // Builds a record of the coming instruction so that register sets can be compared. A double
      // can span two registers, which a match of single numbers would miss.
      bb_inst scratch;
      std::memset(&scratch, 0, sizeof scratch);
      scratch.opcode = uint16_t(op < kNumOps ? op : 0);
      scratch.reg1 = uint8_t(fd), scratch.reg2 = uint8_t(fs), scratch.reg3 = uint8_t(ft);
      // Zero would mean register 0, so the unused fields are set to 64, none.
      scratch.reg4 = scratch.base_reg = 64;
      RegSet defs{{0, 0}}, uses{{0, 0}};
      set_defs(defs, *previous());
      set_uses(uses, scratch);
      if (meets(defs, uses)) emitnop(1);
    } else {
      emitnop(fp_rule_nops());
    }
  }
  const int32_t i = place(fd, fs, ft, op, 0);
  if (fp_hack_flag == 3) {
    pinstruction(i).op_movable = false;
    // Each turn of the loop runs two instructions, so the count is halved and rounded up: 35 gives
    // 18 and 66 gives 33.
    do_spinloop((fp_spin_count(op) + 1) / 2);
  }
}

// The offset -1 counts from the instruction after the branch and so leads back to the branch
// itself, while the decrement sits in its delay slot. With n = 3 the branch tests 3, 2, 1 and 0,
// and $at ends at -1. Register 1 is overwritten.
void do_spinloop(int32_t n) {
  const int32_t first = bbindex + 1;
  emitalui(maddiu, 1, 0, n);
  emitbene(mbne, 1, 0, 0, -1);
  emitalui(maddiu, 1, 1, -1);
  // Moving one of these instructions would take the decrement out of the delay slot or separate
  // the branch from it.
  mark_unmovable(first, bbindex);
}

void emitbcond(unsigned op, unsigned rs, int32_t label, int32_t offset) {
  check(opcodeformat[op < kNumOps ? op : 0] == bcond, "opcodeformat[fop] = bcond", 542);
  // A target is given either by a label or by an offset; with a label the offset must be 0.
  if (label) check(offset == 0, "fimmed = 0", 562);
  else check(offset >= -32768 && offset <= 32767, "(fimmed >= -32768) and (fimmed <= 32767)", 564);
  if (hazards()) {
    const bb_inst *p = previous();
    int hazard_reg = -1;
    if (loadops.has(p->opcode) && p->reg1 == rs) hazard_reg = p->reg1;
    else if (fp_compare_ops.has(p->opcode) && fp_branch_ops.has(op)) hazard_reg = p->reg1;
    if (hazard_reg >= 0) {
      const bool fcsr = hazard_reg == 31 && p->opcode == mctc1 &&
                        (op == mbc1f || op == mbc1t || op == mbc1fl || op == mbc1tl);
      emitnop(fcsr ? 3 : 1);
    }
  }
  // The linking forms write the return address, so register 31 is recorded as their destination.
  const bool link = op == mbltzal || op == mbgezal || op == mbltzall || op == mbgezall;
  const int32_t i = place(link ? 31 : 64, rs, 64, op, imm16(offset));
  // Keeps the sign that the instruction field loses: for -1 the field holds 65535 and this holds
  // -1.
  pinstruction(i).immediate = offset;
  pinstruction(i).symbol = label;
}

void emitbene(unsigned op, unsigned rs, unsigned rt, int32_t label, int32_t offset) {
  check(opcodeformat[op < kNumOps ? op : 0] == bene, "opcodeformat[fop] = bene", 608);
  if (label) check(offset == 0, "fimmed = 0", 617);
  else check(offset >= -32768 && offset <= 32767, "(fimmed >= -32768) and (fimmed <= 32767)", 619);
  if (hazards() && load_hazard(rs, rt)) emitnop(1);
  const int32_t i = place(64, rs, rt, op, imm16(offset));
  pinstruction(i).immediate = offset;
  pinstruction(i).symbol = label;
}

void emitcoproc(unsigned op, int32_t function) {
  check(opcodeformat[op < kNumOps ? op : 0] == coproc, "opcodeformat[fop] = coproc", 656);
  check(function >= 0 && function <= 0x01ffffff, "(fimmed >= 0) and (fimmed <= 16#01FFFFFF)", 657);
  // Posts the error but still appends the instruction.
  if (reorderflag && op == mc0) error(msg::c0_noreorder);
  place(64, 64, 64, op, function);
}

void emitjump(unsigned op, int32_t label, int32_t address) {
  check(opcodeformat[op < kNumOps ? op : 0] == jump, "opcodeformat[fop] = jump", 690);
  if (label) {
    check(address == 0, "fimmed = 0", 692);
  } else if (uint32_t(address) & 0xf0000000u) {
    error(msg::jump_28_bits);
  } else if (address & 3) {
    error(msg::jump_not_aligned);
  }
  const int32_t i = place(op == mjal ? 31 : 64, 64, 64, op, address);
  pinstruction(i).symbol = label;
  if (op == mjal) last_bb.after_call = true;
}

void emitloadstore(unsigned op, unsigned rt, int32_t offset, unsigned base) {
  check(opcodeformat[op < kNumOps ? op : 0] == loadstore, "opcodeformat[fop] = loadstore", 773);
  check(offset >= -32768 && offset <= 32767,
        "(fimmed >= hexFFFF8000) and (fimmed <= hex00007FFF)", 774);
  if (hazards()) {
    // The rules are alternatives: even when both apply, one nop is enough.
    if (overlap_rule(op)) emitnop(1);
    else if (load_hazard(base, rt)) emitnop(1);
  }
  // rt fills the first two places, since a load writes it and a store reads it.
  const int32_t i = place(rt, rt, base, op, imm16(offset));
  bb_inst &r = pinstruction(i);
  r.mem_tag = current_mem_tag;
  r.base_reg = uint8_t(base);
  r.immediate = offset;
  if (fp_hack_flag == 3 && gp_fp_moves.has(op)) r.op_movable = false;
  // Replaces an unsigned load by the signed one and a mask. A byte 0x80 arrives as 0xffffff80, and
  // the andi with 255 leaves 0x80.
  if ((op == mlbu || op == mlhu) && r6000_lhu_flag) {
    if (isa != 1) {
      error(msg::lhu_non_mips2);
      return;
    }
    // Bit 28 is bit 2 of the major opcode, so 36 (lbu) becomes 32 (lb) and 37 (lhu) becomes 33
    // (lh). The opcode field must change with it, so that the record and its word agree.
    r.word &= ~(1u << 28);
    r.opcode = uint16_t(op == mlbu ? mlb : mlh);
    // The mask reads the register just loaded, so emitalui puts a nop between them when hazards
    // apply.
    emitalui(mandi, rt, rt, op == mlbu ? 255 : 65535);
    pinstruction(bbindex).symbol = kLhuWorkaroundMark;
  }
}

void emitcache(unsigned op, unsigned base, int32_t offset, int32_t cacheop) {
  check(opcodeformat[op < kNumOps ? op : 0] == cache, "opcodeformat[fop] = cache", 866);
  if (reorderflag) error(msg::c0_noreorder);
  if (hazards() && load_hazard(base)) emitnop(1);
  // Packs the cache operation above the offset: operation 5 with offset -4 gives 0x5fffc.
  const int32_t i = place(64, base, 64, op, ((cacheop & 31) << 16) | imm16(offset));
  pinstruction(i).base_reg = uint8_t(base);
  pinstruction(i).immediate = offset;
}

void emitshift(unsigned op, unsigned rd, unsigned rt, int32_t amount) {
  check(op == msll || op == msrl || op == msra || op == mdsll || op == mdsrl || op == mdsra,
        "(fop in [msll, msrl, msra, mdsll, mdsrl, mdsra])", 920);
  if (op == msll || op == msrl || op == msra)
    check(amount >= 0 && amount <= 31, "(fimmed >= 0) and (fimmed <= 31)", 922);
  else if (op == mdsll || op == mdsrl || op == mdsra)
    check(amount >= 0 && amount <= 63, "(fimmed >= 0) and (fimmed <= 63)", 924);
  if (hazards() && load_hazard(rt)) emitnop(1);
  // The shift field has five bits, so longer doubleword shifts use the forms that add 32: mdsll by
  // 40 becomes mdsll32 by 8. The amount is checked before this, against the operation as given.
  if (amount >= 32 && (op == mdsll || op == mdsrl || op == mdsra)) {
    op = op == mdsll ? mdsll32 : op == mdsrl ? mdsrl32 : mdsra32;
    amount -= 32;
  }
  place(rd, rt, 0, op, amount);
}

void emitreg2(unsigned op, unsigned r1, unsigned r2) {
  check(op == mjr || op == mjalr || op == mmfhi || op == mmflo || op == mmthi || op == mmtlo,
        "(fop in [mjr, mjalr, mmfhi, mmflo, mmthi, mmtlo])", 975);
  // These read no general register, so no load can conflict, and r1 is their destination. For the
  // others r1 is the source and r2 the destination.
  if (op == mmfhi || op == mmflo) {
    place(r1, r1, 64, op, 0);
    return;
  }
  if (hazards() && load_hazard(r1)) emitnop(1);
  place(r2, r1, 64, op, 0);
}

void emitspec(unsigned op, int32_t code) {
  check(op == mbreak || op == mrfe || op == msyscall || op == mtlbr || op == mtlbwi ||
            op == mtlbwr || op == mtlbp || op == meret,
        "(fop in [mbreak, mrfe, msyscall, mtlbr, mtlbwi, mtlbwr, mtlbp, meret])", 1033);
  if (op == mbreak) check(code >= 0 && code <= 0xfffff, "(fimmed >= 0) and (fimmed <= 16#fffff)", 1035);
  else check(code == 0, "fimmed = 0", 1037);
  if (reorderflag && (op == mrfe || (op >= mtlbr && op <= mtlbp) || op == meret))
    error(msg::c0_noreorder);
  place(64, 64, 64, op, code);
}

void emitmvcoproc(unsigned op, unsigned rgen, unsigned rcop) {
  check(c0123_moves.has(op), "fop in c0123_moves", 1114);
  if (reorderflag && c0_ops.has(op)) error(msg::c0_noreorder);
  if (hazards()) {
    // Finds the side that is read: the coprocessor register for a move from it, the general
    // register for a move to it.
    const bool from = (op >= mmfc0 && op <= mmfc3) || (op >= mcfc0 && op <= mcfc3) ||
                      op == mcfc1 || op == mdmfc1 || op == mdmfc0 || op == mdmfc2;
    if (overlap_rule(op)) emitnop(1);
    else if (load_hazard(from ? rcop : rgen)) emitnop(1);
  }
  // Register 31 is the floating-point control and status register. Under these settings it is read
  // twice, and both reads are pinned.
  const bool twice = (fp_hack_flag == 1 || fp_hack_flag == 4) && op == mcfc1 && rcop == 31 && !newreorg;
  const int32_t i = place(rgen, rcop, 64, op, 0);
  if (twice) {
    const int32_t j = place(rgen, rcop, 64, op, 0);
    pinstruction(i).op_movable = false;
    pinstruction(j).op_movable = false;
  }
  if (fp_hack_flag == 3 && gp_fp_moves.has(op)) pinstruction(bbindex).op_movable = false;
}

void loadimmed(int32_t value, unsigned reg) {
  const bool reuse = reorderflag && optflag > 0 && opts.on[kConstOpts];
  // The register is known to hold the value already, so no instruction is emitted.
  if (reuse && reg < 32 && pre_reorder_peepholes.known[reg] && pre_reorder_peepholes.value[reg] == value) {
    ++opts.count[kConstOpts];
    return;
  }
  // Order matters. The first limits stay 16 short of the 16-bit range and hold in either mode; the
  // tests with !sp_addu admit the rest. Under sp_addu, -32760 takes the two-instruction path.
  if (value >= -32752 && value <= 32751) {
    emitalui(maddiu, reg, 0, value);
  } else if (!sp_addu && value >= -32768 && value <= 32767) {
    emitalui(maddiu, reg, 0, value);
  } else if (value >= 32752 && value <= 65519) {
    emitalui(mori, reg, 0, value);
  } else if (!sp_addu && value >= 32768 && value <= 65535) {
    emitalui(mori, reg, 0, value);
  } else {
    // Splits the value as unsigned, so a negative one brings no sign bits into `hi`. 0x12345678
    // gives mlui 0x1234 and mori 0x5678, and 0x50000 needs the mlui alone.
    const int32_t lo = int32_t(uint32_t(value) & 0xffff);
    const int32_t hi = int32_t(uint32_t(value) >> 16);
    int held = -1;
    // A copy from another register saves an instruction only when the low half is not zero;
    // otherwise mlui alone is just as short.
    if (reuse && lo != 0)
      for (int r = 0; r < 32; ++r)
        if (pre_reorder_peepholes.known[r] && pre_reorder_peepholes.value[r] == value) {
          held = r;
          break;
        }
    if (held >= 0) {
      emitalu3(maddu, reg, unsigned(held), 0);
      ++opts.count[kConstOpts];
    } else {
      emitalui(mlui, reg, 0, hi);
      if (lo != 0) emitalui(mori, reg, reg, lo);
    }
  }
  if (reg < 32) {
    gprmask |= gprmasks[reg];
    // An entry must be dropped once anything else writes the register, or a later loadimmed would
    // leave out a load that is needed.
    pre_reorder_peepholes.known[reg] = true;
    pre_reorder_peepholes.value[reg] = value;
  }
}
