// The operand-form parsers: the record's form checked against its class, its
// registers, constant and target read, and the machine instructions made
// through the encoders (with the compare-and-branch, abs, dli and double-word
// coprocessor-move expansions).
#include "operands.h"

#include <climits>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "libobj/relocfield.h"
#include "opcodes.h"
#include "platform/rt.h"
#include "reader.h"
#include "reloc.h"
#include "symbols.h"
#include "threereg.h"

namespace {

constexpr std::string_view kUnit = "ostrelparse";

// Registers are numbered in one space: 32 to 63 are floating point, and 64 stands for no register,
// so it is not counted as floating point here.
bool is_fp(unsigned r) { return r >= 32 && r < 64; }

// The label a record names: its symbol record, or none for symbol 0.
int32_t label_of(const binasm_rec &r) { return r.symno() ? stp(r.symno()) : 0; }

// A conditional branch on one register against $0, through the encoder its
// format asks for.
void branch_on(unsigned op, unsigned rs, int32_t label, int32_t offset) {
  // An operation outside the table is looked up as entry 0, which keeps the index within
  // opcodeformat.
  if (opcodeformat[op < unsigned(kNumOps) ? op : 0] == bene) emitbene(op, rs, 0, label, offset);
  else emitbcond(op, rs, label, offset);
}

// Register 1, $at, holds constants and comparison results in the expansions below, so each use of
// it under .set noat earns the macro_error warning.
enum : unsigned { kAt = 1 };

// The compare-and-branch sets, by binasm opcode.
bool equality(unsigned op) { return op == zbeq || op == zbne || op == zbeql || op == zbnel; }
bool relational(unsigned op) {
  switch (op) {
    case zbge: case zbgeu: case zbgt: case zbgtu: case zble: case zbleu: case zblt: case zbltu:
    case zblel: case zbleul: case zbgtl: case zbgtul: case zbltl: case zbltul: case zbgel: case zbgeul:
      return true;
    default:
      return false;
  }
}
// Decides between slt and sltu, and whether the largest constant is 0x7fffffff or 0xffffffff. The
// rewrites in parse_branch never change signedness, so one call holds for the whole expansion.
bool unsigned_cmp(unsigned op) {
  return op == zbgeu || op == zbgtu || op == zbleu || op == zbltu || op == zbleul ||
         op == zbgtul || op == zbltul || op == zbgeul;
}
// Greater-than and less-or-equal are computed with the operands exchanged: a > b is b < a, and a
// <= b is the negation of b < a.
bool swapped(unsigned op) {
  return op == zbgt || op == zbgtu || op == zble || op == zbleu || op == zblel || op == zbleul ||
         op == zbgtl || op == zbgtul;
}
// Likely forms taken when the slt result is 0, hence finished with beql.
bool false_likely(unsigned op) { return op == zblel || op == zbleul || op == zbgel || op == zbgeul; }
// Likely forms taken when the slt result is 1, hence finished with bnel.
bool true_likely(unsigned op) { return op == zbgtl || op == zbgtul || op == zbltl || op == zbltul; }
bool likely(unsigned op) { return false_likely(op) || true_likely(op); }

// Gives the opcode that holds after the two operands change places, not the negated condition: 0 <
// b becomes b > 0. Signedness and the likely property are kept.
unsigned mirror(unsigned op) {
  switch (op) {
    case zbge: return zble;   case zble: return zbge;
    case zbgeu: return zbleu; case zbleu: return zbgeu;
    case zbgt: return zblt;   case zblt: return zbgt;
    case zbgtu: return zbltu; case zbltu: return zbgtu;
    case zbgel: return zblel; case zblel: return zbgel;
    case zbgeul: return zbleul; case zbleul: return zbgeul;
    case zbgtl: return zbltl; case zbltl: return zbgtl;
    case zbgtul: return zbltul; case zbltul: return zbgtul;
    default: return op;
  }
}

void check_general(unsigned r, std::string_view text, int line) {
  if (is_fp(r)) assertion_failed(text, kUnit, line);
}

}  // namespace

void operand_caseerror(int line) {
  rt::caseerror(0, line, "operands.cpp");
  // Nothing was produced for the record: the object would lack it.
  posterror("opcode not handled by its operand class", binasm_opcode_name(binasm_current().opcode()).c_str(), kInternal);
}

void macro_error() { posterror("macro instruction used $at", "", kWarning); }

// The low half is sign-extended when added back, so the high half must absorb the borrow:
// 0x12348000 splits into high 0x1235 and low -32768.
int32_t disp(bool high, int32_t value) {
  const uint32_t v = uint32_t(value);
  if (high) return int32_t(relfield::hi16_carry(v));
  return relfield::sext16(v);
}

void parseaf(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  if (opcode == znop) {
    if (reorderflag) posterror("nop must be inside .set noreorder section", "", kWarning);
    emitnop(1);
    // A nop written in the source keeps its place, so both flags are cleared on the instruction
    // just emitted. This path returns early and does not end the basic block.
    pinstruction(bbindex).op_movable = false;
    pinstruction(bbindex).movable = false;
    return;
  }
  // Only an icode record in form fi carries a code operand; otherwise the field is 0.
  emitspec(asm2op[opcode], r.itype() == icode && r.form() == fi ? r.immediate() : 0);
  endofbasicb = true;
}

void parseafri(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  if (opcode == zlui && r.form() == frri) {
    not_handled_opcode(opcode);
    return;
  }
  if (r.form() != fri) assertion_failed("form = fri", kUnit, 1406);
  // A lui of 0 stays a lui. Everything else, an li of 0 included, goes to loadimmed with the
  // record's immediate as it stands.
  if (opcode == zlui && r.immediate() == 0) emitalui(mlui, r.reg1(), 0, 0);
  else loadimmed(r.immediate(), r.reg1());
}

// The 64-bit constant spans two records: the first gives the high word, the second the low word
// and the destination register.
void parseafrii(unsigned) {
  const binasm_rec &first = binasm_current();
  if (first.form() != fri) assertion_failed("form = fri", kUnit, 1430);
  // Copied out before binasm_get_second, since from then on binasm_current is read for the second
  // record.
  const uint32_t high = uint32_t(first.immediate());
  if (!binasm_get_second()) return;
  const binasm_rec &r = binasm_current();
  if (r.reg1() > xnoreg) {
    binasm_corrupt();
    return;
  }
  if (r.form() != fri) assertion_failed("binasmfyle^.form = fri", kUnit, 1433);
  const unsigned reg = r.reg1();
  const int32_t low = r.immediate();
  // Only values from 0 to 0x7fffffff take the short way. With bit 31 set, as in 0x80000000, a
  // 32-bit load would sign-extend into the upper half, so the long sequence is used.
  if (high == 0 && low >= 0) {
    loadimmed(low, reg);
    return;
  }
  // A 64-bit constant needs the doubleword operations of MIPS III.
  if (isa < 2) {
    posterror("dli of a 64-bit value needs -mips3", "", kError);
    return;
  }
  const uint64_t v = uint64_t(high) << 32 | uint32_t(low);
  // lui sign-extends bits 31..16 of its word into the upper half, which the
  // two shifts then push out; ori fills the halves in from the top down.
  emitalui(mlui, reg, 0, int32_t((v >> 48) & 0xffff));
  // For 0x123456789abcdef0 the register holds 0x12340000 after the lui, 0x12345678 here,
  // 0x123456789abc after the next shift and ori, and the full value after the last pair.
  emitalui(mori, reg, reg, int32_t((v >> 32) & 0xffff));
  emitshift(mdsll, reg, reg, 16);
  emitalui(mori, reg, reg, int32_t((v >> 16) & 0xffff));
  emitshift(mdsll, reg, reg, 16);
  emitalui(mori, reg, reg, int32_t(v & 0xffff));
}

// Pairs two consecutive general registers with two consecutive floating-point ones. Big-endian
// without moxieflag crosses them, as the first general register then holds the high word, which
// belongs in the odd register: 4 and 5 pair with 45 and 44. The same pairing serves both
// directions.
void do_mtc1_d(unsigned op, unsigned rgen, unsigned rfp) {
  if (bigendian && !moxieflag) {
    emitmvcoproc(op, rgen, rfp + 1);
    emitmvcoproc(op, rgen + 1, rfp);
  } else {
    emitmvcoproc(op, rgen, rfp);
    emitmvcoproc(op, rgen + 1, rfp + 1);
  }
}

void parseafrr(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  if (r.form() != frr && r.form() != fr) assertion_failed("(form = frr) or (form = fr)", kUnit, 1480);
  const unsigned d = r.reg1();
  // The one-register form uses its register as both source and destination.
  const unsigned s = r.form() == frr ? r.reg2() : r.reg1();
  if (opcode != zmfc1 && opcode != zmtc1 && opcode != zmtc1_d && opcode != zmfc1_d)
    check_general(d, "not (reg1 in [xfr0..xfr31])", 1484);
  switch (opcode) {
    case zmove:
      emitalu3(dwopcode ? mdaddu : maddu, d, s, 0);
      break;
    case zabs: case zdabs: {
      // The offset counts from the delay slot and lands just past the subtraction. The slot copies
      // s to d on both paths: for s = 7 the subtraction is skipped and d stays 7; for s = -5 it
      // runs and gives 5. With d equal to s no copy is needed, so a nop fills the slot.
      emitbcond(mbgez, s, 0, 2);
      const int32_t branch = bbindex;
      if (d == s) emitnop(1);
      else emitalu3(opcode == zabs ? maddu : mdaddu, d, s, 0);
      const int32_t slot = bbindex;
      emitalu3(opcode == zabs ? msub : mdsub, d, 0, s);
      // The branch skips to the end of the sequence: none of it may move.
      pinstruction(branch).movable = false;
      for (int32_t i = slot; i <= bbindex; ++i) pinstruction(i).movable = pinstruction(i).op_movable = false;
      break;
    }
    // sub traps when the most negative value is negated, while the subu of negu wraps silently;
    // the doubleword pair differs likewise.
    case zneg: emitalu3(msub, d, 0, s); break;
    case znegu: emitalu3(msubu, d, 0, s); break;
    case zdneg: emitalu3(mdsub, d, 0, s); break;
    case zdnegu: emitalu3(mdsubu, d, 0, s); break;
    case znot: emitalu3(mnor, d, s, 0); break;
    case zmult: case zmultu: case zdmult: case zdmultu:
      // The product goes to HI and LO, so the destination is 64, no register, and both record
      // registers are sources.
      emitalu3(asm2op[opcode], 64, r.reg1(), r.reg2());
      if (reorderflag) emitnop(2);
      break;
    case zmtc1_d: case zmfc1_d:
      do_mtc1_d(asm2op[opcode], d, s);
      break;
    case zmfc0: case zmfc1: case zmfc2: case zmfc3: case zmtc0: case zmtc1: case zmtc2: case zmtc3:
    case zcfc0: case zcfc1: case zcfc2: case zcfc3: case zctc0: case zctc1: case zctc2: case zctc3:
    case zdmtc1: case zdmfc1: case zdmtc0: case zdmfc0: case zdmtc2: case zdmfc2:
      emitmvcoproc(asm2op[opcode], d, s);
      break;
    default:
      operand_caseerror(__LINE__);
  }
}

void parseafa(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  endofbasicb = true;
  if (r.form() == fa) {
    const int32_t label = label_of(r);
    emitjump(opcode == zjal ? mjal : mj, label, r.immediate());
    // Must follow emitjump, because bbindex then names the jump the relocation belongs to. A jump
    // to a plain address has label 0 and gets none.
    if (label) setrld(label, kJmpRld, bbindex);
  } else if (r.form() == fr) {
    if (opcode == zj) {
      emitreg2(mjr, r.reg1(), 64);
    } else {
      // With no second register the link defaults to $31, so a lone jalr $31 also draws the
      // warning below; the instruction is still emitted.
      const unsigned link = r.reg2() == xnoreg ? 31 : r.reg2();
      if (r.reg1() == link) posterror("JAL should not use $31 alone or any register twice", "", kWarning);
      emitreg2(mjalr, r.reg1(), link);
    }
  } else {
    assertion_failed("false", kUnit, 1560);
  }
}

void parseafrl(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  endofbasicb = true;
  const unsigned op = asm2op[opcode];
  if (!branchops.has(op)) {
    assertion_failed("asm2op[fasm] in branchops", kUnit, 1580);
    return;
  }
  if (r.form() != frl) assertion_failed("form = frl", kUnit, 1582);
  check_general(r.reg1(), "not(reg1 in [xfr0.. xfr31])", 1583);
  const int32_t label = label_of(r);
  switch (opcode) {
    case zbeqz: case zbnez: case zbeqzl: case zbnezl:
      emitbene(op, r.reg1(), 0, label, 0);
      break;
    case zbal:
      // The record's register is ignored: bal tests $0, so its outcome depends on no register
      // contents.
      branch_on(op, 0, label, 0);
      break;
    default:
      branch_on(op, r.reg1(), label, 0);
  }
}

void parseafl(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  endofbasicb = true;
  if (r.form() != fl) assertion_failed("form = fl", kUnit, 1600);
  const int32_t label = label_of(r);
  // An unconditional b is beq $0,$0. The other opcodes of this class test no general register and
  // pass 64, whose field value is 0.
  if (opcode == zb) emitbene(mbeq, 0, 0, label, 0);
  else branch_on(asm2op[opcode], 64, label, 0);
}

void parseaforrr(unsigned opcode) {
  emitcoproc(asm2op[opcode], binasm_current().immediate());
}

void parseafr(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  if (r.form() != fr) assertion_failed("form = fr", kUnit, 1620);
  emitreg2(asm2op[opcode], r.reg1(), 64);
  // Set after the emit, so that it records the index of this very instruction.
  pre_reorder_peepholes.last_hilo = bbindex;
}

void parseafrrrr(unsigned opcode) {
  const binasm_rec &r = binasm_current();
  // emitfpop takes only three registers, so the fourth travels in this global. It is put back to
  // 64 afterwards, lest a later emitfpop pick up a stale register.
  fpop_src3 = uint8_t(r.reg4());
  emitfpop(asm2op[opcode], r.reg1(), r.reg2(), r.reg3());
  fpop_src3 = 64;
}

namespace {

void parse_branch(const binasm_rec &r, unsigned opcode, bool direct);

}  // namespace

void parseafrrl(unsigned opcode, bool direct) { parse_branch(binasm_current(), opcode, direct); }

// A MIPS I trap, rewritten into a compare branch with a relative target,
// goes through the branch parser like any written branch.
void parse_trap_branch(binasm_rec &rec) { parse_branch(rec, rec.opcode(), true); }

namespace {

// Equality tests map straight to beq or bne forms. Relational ones are first reduced: $0 operands
// become the constant 0, and constants are shifted by one where that gives a cheaper test. What
// remains is a branch against zero, or an slt into $at followed by a branch on $at.
void parse_branch(const binasm_rec &r, unsigned opcode, bool direct) {
  endofbasicb = true;
  unsigned reg1 = r.reg1();
  check_general(reg1, "not (reg1 in [xfr0..xfr31])", 1650);
  // For a direct branch the symbol field holds the relative offset itself, so it must not be
  // looked up as a symbol.
  const int32_t label = direct ? 0 : label_of(r);
  const int32_t offset = direct ? r.symno() : 0;
  bool lim;
  unsigned reg2 = 0;
  int32_t c = 0;
  if (r.form() == frrl) {
    lim = false;
    reg2 = r.reg2();
  } else if (r.form() == fril) {
    lim = true;
    c = r.immediate();
  } else {
    assertion_failed("false", kUnit, 1662);
    return;
  }

  if (equality(opcode)) {
    const unsigned op = asm2op[opcode];
    if (!lim) {
      emitbene(op, reg1, reg2, label, offset);
    } else if (c == 0) {
      emitbene(op, reg1, 0, label, offset);
    } else {
      if (!atflag) macro_error();
      // No branch compares with a constant, so a nonzero one is loaded into $at first; zero uses
      // $0 above and leaves $at alone.
      loadimmed(c, kAt);
      emitbene(op, reg1, kAt, label, offset);
    }
    return;
  }
  if (!relational(opcode)) {
    operand_caseerror(__LINE__);
    return;
  }

  unsigned op = opcode;
  // A $0 operand is handled as the constant 0, which reaches the single-register branches and
  // spares $at.
  if (!lim && reg2 == 0) {
    lim = true;
    c = 0;
  } else if (!lim && reg1 == 0) {
    // With $0 on the left the operands change places, so the condition is mirrored: blt $0,$5
    // becomes bgt $5,0.
    reg1 = reg2;
    lim = true;
    c = 0;
    op = mirror(op);
  }
  const bool uns = unsigned_cmp(op);
  if (lim && c != 0) {
    // The largest value of the comparison's type, where adding 1 below would wrap to the smallest
    // and reverse the meaning.
    const bool top = uns ? c == -1 : c == INT32_MAX;
    switch (op) {
      case zbge: case zbgeu: case zbgel: case zbgeul:
        // Over integers x >= 1 is x > 0, which needs no $at; likewise x < 1 becomes x <= 0 in the
        // next group.
        if (c == 1) {
          op = op == zbge ? zbgt : op == zbgeu ? zbgtu : op == zbgel ? zbgtl : zbgtul;
          c = 0;
        }
        break;
      case zblt: case zbltu: case zbltl: case zbltul:
        if (c == 1) {
          op = op == zblt ? zble : op == zbltu ? zbleu : op == zbltl ? zblel : zbleul;
          c = 0;
        }
        break;
      case zbgt: case zbgtu: case zbgtl: case zbgtul:
        if (top) return;  // never taken
        // slti tests only less-than, so x > 5 becomes x >= 6, the negation of x < 6. A signed x >
        // -1 becomes x >= 0 and falls into the zero case below.
        op = op == zbgt ? zbge : op == zbgtu ? zbgeu : op == zbgtl ? zbgel : zbgeul;
        c = int32_t(uint32_t(c) + 1);
        break;
      case zble: case zbleu: case zblel: case zbleul:
        if (top) {  // always taken
          emitbene(likely(op) ? mbeql : mbeq, 0, 0, label, offset);
          return;
        }
        op = op == zble ? zblt : op == zbleu ? zbltu : op == zblel ? zbltl : zbltul;
        // Added as unsigned because an unsigned compare with 0x7fffffff is legitimate here and
        // steps to 0x80000000, which would overflow a signed int.
        c = int32_t(uint32_t(c) + 1);
        break;
      default:
        break;
    }
  }

  if (lim && c == 0) {
    switch (op) {
      case zbge: branch_on(mbgez, reg1, label, offset); break;
      case zbgt: branch_on(mbgtz, reg1, label, offset); break;
      case zble: branch_on(mblez, reg1, label, offset); break;
      case zblt: branch_on(mbltz, reg1, label, offset); break;
      case zbgel: branch_on(mbgezl, reg1, label, offset); break;
      case zbgtl: branch_on(mbgtzl, reg1, label, offset); break;
      case zblel: branch_on(mblezl, reg1, label, offset); break;
      case zbltl: branch_on(mbltzl, reg1, label, offset); break;
      // Against zero the unsigned tests collapse: >= 0 always holds, > 0 means not equal, and <= 0
      // means equal.
      case zbgeu: emitbene(mbeq, 0, 0, label, offset); break;
      case zbgeul: emitbene(mbeql, 0, 0, label, offset); break;
      case zbgtu: emitbene(mbne, reg1, 0, label, offset); break;
      case zbgtul: emitbene(mbnel, reg1, 0, label, offset); break;
      case zbleu: emitbene(mbeq, reg1, 0, label, offset); break;
      case zbleul: emitbene(mbeql, reg1, 0, label, offset); break;
      case zbltu: case zbltul: break;  // never taken
      default: operand_caseerror(__LINE__); break;
    }
    return;
  }

  const unsigned cmp = uns ? msltu : mslt;
  if (swapped(op)) {
    // Constants cannot get here with a swapped opcode: the switch above turned gt and le into ge
    // and lt, and zero has already returned.
    if (lim) {
      assertion_failed("not limmediate", kUnit, 1745);
      return;
    }
    emitalu3(cmp, kAt, reg2, reg1);
  } else if (!lim) {
    emitalu3(cmp, kAt, reg1, reg2);
  } else if (c >= -32768 && c <= 32767) {
    emitalui(uns ? msltiu : mslti, kAt, reg1, c);
  } else {
    loadimmed(c, kAt);
    // $at is both the constant and the result, which works because slt reads its sources before
    // writing.
    emitalu3(cmp, kAt, reg1, kAt);
  }
  if (!atflag) macro_error();
  // $at is 1 when the less-than held. For ble with 3 and 7, the swapped slt computes 7 < 3, giving
  // 0, and the beq is taken.
  switch (op) {
    case zbge: case zbgeu: case zble: case zbleu: emitbene(mbeq, kAt, 0, label, offset); break;
    case zbgt: case zbgtu: case zblt: case zbltu: emitbene(mbne, kAt, 0, label, offset); break;
    default:
      if (false_likely(op)) emitbene(mbeql, kAt, 0, label, offset);
      else if (true_likely(op)) emitbene(mbnel, kAt, 0, label, offset);
      else assertion_failed("false", kUnit, 1770);
  }
}

}  // namespace
