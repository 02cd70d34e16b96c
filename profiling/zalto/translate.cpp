// zalto's code side: sizing (every old instruction's new address), the
// start-up, exit-hook and trace code, the translation of each instruction
// with its counters, the tables that close the new text, and the output.
//
// One generator serves both sizing and emission: run "dry" it only counts
// words, so every sequence has, by construction, the size the map gives it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/disasm.h"
#include "platform/endian.h"
#include "zalto.h"

namespace zalto {

// Rewrites each old instruction into a sequence of new words and joins old and new code through
// map, which gives the new word address of each old instruction. pass2 measures the sequences and
// fills map, startup and pass3 emit the real words into newtext, end_text appends the tables and
// finish_output stores it all in the output object; they must run in that order, since each relies
// on the state the one before left. The passes share the emitter E, sizes and
// next_bb_count_offset. Three registers are taken from the program: tempreg1 and tempreg2 are
// scratch, tempreg3 points at a data area that holds the program's own values of all three, the
// counters and the trace state.
uint32_t n_counters = 0, code_words = 0, jump_table_address = 0;
std::vector<uint32_t> newtext;

namespace {

// Registers and encodings.
enum : uint32_t { R0 = 0, AT = 1, V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7, SP = 29, RA = 31 };
enum : uint32_t {
  OP_SPECIAL = 0, OP_REGIMM = 1, OP_J = 2, OP_JAL = 3, OP_BEQ = 4, OP_BNE = 5, OP_ADDIU = 9, OP_SLTI = 10,
  OP_SLTIU = 11, OP_ANDI = 12, OP_ORI = 13, OP_XORI = 14, OP_LUI = 15, OP_COP1 = 17, OP_LW = 35, OP_SW = 43,
};
enum : uint32_t {
  F_SLL = 0, F_JR = 8, F_SYSCALL = 12, F_BREAK = 13, F_MFHI = 16, F_MTHI = 17, F_MFLO = 18, F_MTLO = 19,
  F_ADDU = 33, F_SUBU = 35, F_OR = 37, F_SLT = 42, F_SLTU = 43,
};
// kIllegal stands in for a word that has no usable translation. The output is still built, and the
// program traps only if it reaches that word.
constexpr uint32_t kNop = 0, kIllegal = 0x0000000D;

// ------------------------------------------------------------ emission ----
struct Emitter {
  // While set, words are counted in pc but not stored, and the warnings, range errors and branch
  // patches of the generator are held back, because map and the labels are not final yet.
  bool dry = true;
  uint32_t pc = 0;  // word address of the next word
  // The last two words emitted, i1 the newer. need_nop judges the next word against them.
  uint32_t i0 = 0, i1 = 0;
} E;

std::vector<uint32_t> sizes;        // words of each instruction's emission
// Offset from tempreg3 of the next counter to hand out. Counters start at 756, right behind the
// two header words at 748 and 752, so the exit hook can write header and counters in one piece.
uint32_t next_bb_count_offset = 756;
uint32_t counters_seen = 0;
// Addresses (word addresses) of the added routines, and byte addresses.
uint32_t syscall_check = 0, itrace_label = 0, idtrace_flush = 0;
uint32_t entry_addr = 0, bbcounts_filename = 0;
uint32_t prefix_words = 0;
// Table address minus text_lo, so an old code address plus this offset is the address of its table
// entry. With text at 0x400000 and the table at 0x500000, a jump to 0x400010 reads its new address
// from 0x500010.
uint32_t jump_table_offset = 0;
uint32_t data_size = 0;
// The new code holds doubles in even/odd pairs of 32-bit FPU registers.
bool fp_pairs = false;
// Distance from the end of the copied start-up stack to tempreg3. At -128, slot 128 is the first
// byte of the data area; when tracing, 8192 leaves room for the trace buffer below tempreg3.
int32_t data_offset = -128;
bool tracing() { return opt.itrace || opt.dtrace; }

// Appends the word without a hazard check. The file name and the closing tables go through here,
// since a nop put among them would corrupt the data.
void output_word(uint32_t w) {
  if (!E.dry) newtext.push_back(w);
  ++E.pc;
  E.i0 = E.i1;
  E.i1 = w;
}

// A nop inserted here depends on the words before it. pass2 seeds that history with old words
// while pass3 has the words really emitted, so a nop that appears in only one of them moves pc
// away from map, which pass3 reports.
void inst(uint32_t w) {
  int k = need_nop(E.i0, E.i1, w);
  for (int j = 0; j < k; ++j) {
    if (!E.dry) warn("nop inserted at %x", E.pc * 4);
    output_word(kNop);
  }
  output_word(w);
}

// The operands come as rt, then rs, the reverse of their order in the word. For a store, rt is the
// register whose value is stored.
void insti(uint32_t op, uint32_t rt, uint32_t rs, uint32_t imm) {
  inst(op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF));
}
void instr(uint32_t funct, uint32_t rd, uint32_t rs, uint32_t rt) { inst(rs << 21 | rt << 16 | rd << 11 | funct); }
// The target is a word address of which 26 bits are kept, so the jump stays within the 256 MB
// region of its delay slot.
void instj(uint32_t op, uint32_t target) { inst(op << 26 | (target & 0x3FFFFFF)); }
void instf(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t rt) {
  inst(17u << 26 | fmt << 21 | rt << 16 | fs << 11 | fd << 6 | funct);
}
void nop() { inst(kNop); }
uint32_t hi16(uint32_t v) { return v >> 16; }
uint32_t lo16(uint32_t v) { return v & 0xFFFF; }
// The high half that, with a sign-extended low half, makes v.
uint32_t hiadj(uint32_t v) { return (v + 0x8000) >> 16; }
// Two words even for a small value: some values, such as map entries, are not known while sizing,
// and the length must not depend on them.
void li32(uint32_t r, uint32_t v) {
  insti(OP_LUI, r, 0, hi16(v));
  insti(OP_ORI, r, r, lo16(v));
}
// Patches the offset of the branch emitted at word address `at` to `target`.
void patch_branch(uint32_t at, uint32_t target) {
  if (E.dry) return;
  // newtext[0] lies at newpc_offset, so the word address less that offset is the index.
  size_t k = at - in.newpc_offset;
  newtext[k] = (newtext[k] & 0xFFFF0000u) | ((target - at - 1) & 0xFFFF);
}
bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }

// ------------------------------------------------------------ registers ----
uint32_t t1() { return uint32_t(tempreg1); }
uint32_t t2() { return uint32_t(tempreg2); }
// Points at the data area while translated code runs. An instruction that writes this register is
// given tempreg1 as its destination instead, and the result goes to slot 136.
uint32_t t3() { return uint32_t(tempreg3); }
bool stolen(uint32_t r) { return r != 0 && (r == t1() || r == t2() || r == t3()); }
// Ask only for a stolen register: whatever is neither tempreg1 nor tempreg2 gets the slot of
// tempreg3.
uint32_t slot(uint32_t r) { return r == t1() ? 128 : r == t2() ? 132 : 136; }

// Leaves the load delay unfilled: the next word the caller emits must not read the returned
// register. sreg is the form whose result can be read at once.
uint32_t sreg_nonop(uint32_t r) {
  if (!stolen(r)) return r;
  insti(OP_LW, t1(), t3(), slot(r));
  return t1();
}
uint32_t sreg(uint32_t r) {
  if (!stolen(r)) return r;
  sreg_nonop(r);
  nop();
  return t1();
}
// a into tempreg1 and b into tempreg2 when stolen; returns {a', b'}.
std::pair<uint32_t, uint32_t> sreg2(uint32_t a, uint32_t b) {
  if (a == b) {
    uint32_t x = sreg(a);
    return {x, x};
  }
  // Neither load reads the other's result, so one nop covers both: two stolen operands cost three
  // words, not four.
  uint32_t ap = a, bp = b;
  bool loads = false;
  if (stolen(a)) insti(OP_LW, t1(), t3(), slot(a)), ap = t1(), loads = true;
  if (stolen(b)) insti(OP_LW, t2(), t3(), slot(b)), bp = t2(), loads = true;
  if (loads) nop();
  return {ap, bp};
}
// A stolen destination is computed in tempreg1; the caller must follow with store or nopstore, or
// the program's value is lost.
uint32_t dreg(uint32_t r) { return stolen(r) ? t1() : r; }
void store(uint32_t rp, uint32_t r) {
  if (stolen(r)) insti(OP_SW, rp, t3(), slot(r));
}
// For results that arrive one instruction late, as from loads and coprocessor moves. The nop keeps
// the store from writing the old contents of rp.
void nopstore(uint32_t rp, uint32_t r) {
  if (!stolen(r)) return;
  nop();
  insti(OP_SW, rp, t3(), slot(r));
}

// ------------------------------------------------------------- helpers ----
uint32_t old_addr(uint32_t i) { return in.text_lo + 4 * i; }
uint32_t word_addr(uint32_t i) { return in.text_lo / 4 + i; }
bool is_load_store(uint32_t w) { return (w & 0x80000000u) != 0; }
// Nops the pipeline needs in front of old instruction i, judged on the old words.
int hazard_nops(uint32_t i) {
  uint32_t a = i >= 2 ? in.text[i - 2] : kNop, b = i >= 1 ? in.text[i - 1] : kNop;
  return need_nop(a, b, in.text[i]);
}
// True when the delay slot's whole emission is one word, which also means it has no block counter
// and no hazard nop. The new branch can then be emitted alone, and the next instruction's own
// emission falls into its delay slot.
bool delay_one_word(uint32_t i) { return i + 1 < in.n && !skipped(i + 1) && sizes[i + 1] == 1; }
// The first word of the delay slot's translation can run in the skip
// branch's own delay slot: nothing comes in front of it at map[i + 1], and
// it is no jump (a syscall's translation starts with the hook's call).
bool delay_simple(uint32_t i) {
  uint32_t j = i + 1, w = in.text[j];
  if (leader(j) || hazard_nops(j) != 0) return false;
  return !(op_of(w) == 0 && fn_of(w) == F_SYSCALL && !opt.kernel);
}

// The block entry of the trace for a block that starts at i.
uint32_t block_entry(uint32_t i, bool delay_only) {
  // Counts the instructions up to the next block start or, with dtrace, up to the first load or
  // store, whose own trace word carries the count on. For add, add, lw, add the block entry counts
  // 2 and the lw's word counts 1.
  uint32_t count = 0;
  if (delay_only) {
    count = opt.dtrace && is_load_store(in.text[i]) ? 0 : 1;
  } else {
    for (uint32_t k = i; k < in.n; ++k) {
      if (k > i && leader(k)) break;
      if (opt.dtrace && is_load_store(in.text[k])) break;
      ++count;
    }
  }
  if (count > 31 && !E.dry) internal("trace count = %d", int(count));
  if (opt.old_trace) return (count & 31) << 27 | (word_addr(i) & 0x7FFFFFF);
  return (count & 15) << 28 | 12u << 24 | (word_addr(i) & 0xFFFFFF);
}

// The entry travels in tempreg2. Its low half is set in the delay slot of the jal, so it is
// complete when the trace routine starts.
void trace_call(uint32_t entry) {
  insti(OP_LUI, t2(), 0, hi16(entry));
  instj(OP_JAL, itrace_label);
  insti(OP_ORI, t2(), t2(), lo16(entry));
}

// Six words whatever the offset, which matters because sizing runs with offsets that are not the
// final ones. The low half is sign-extended by lw and sw, hence hiadj: offset 40000 becomes 1 <<
// 16 minus 25536. Overwrites tempreg1 and tempreg2.
void count_block(uint32_t off) {
  insti(OP_LUI, t1(), 0, hiadj(off));
  instr(F_ADDU, t1(), t1(), t3());
  insti(OP_LW, t2(), t1(), off);
  nop();
  insti(OP_ADDIU, t2(), t2(), 1);
  insti(OP_SW, t2(), t1(), off);
}

// When the delay slot starts a block itself, the copy inside the branch must bump the same counter
// as the slot's own emission. That counter is not handed out yet: it comes next, or 4 further on
// when the branch's taken counter goes first. next_bb_count_offset is left alone, since the slot's
// own emission claims the counter later.
void delay_slot_label(uint32_t i) {
  uint32_t j = i + 1;
  if (!leader(j)) return;
  uint32_t off = next_bb_count_offset + (has_taken_counter(i) ? 4 : 0);
  count_block(off);
  if (opt.itrace) trace_call(block_entry(j, true));
}

// The link register gets the old return address, so the program sees its own addresses; a later jr
// turns it into a new one through the jump table. Register 0 as link emits nothing.
void link_sequence(uint32_t i, uint32_t rd = RA) {
  uint32_t ret = old_addr(i + 2);
  if (stolen(rd)) {
    li32(t1(), ret);
    insti(OP_SW, t1(), t3(), slot(rd));
  } else if (rd != 0) {
    li32(rd, ret);
  }
}

// Effective address of a load or store into tempreg1.
void effective_address(uint32_t w) {
  uint32_t rs = rs_of(w);
  if (stolen(rs)) {
    insti(OP_LW, t1(), t3(), slot(rs));
    nop();
    rs = t1();
  }
  insti(OP_ADDIU, t1(), rs, lo16(w));
}

void trap_here() { inst(kIllegal); }  // break 0

// Traps a load from an address below the stack pointer but not below 0x40000000. With SP at
// 0x7FFF0000, 0x7FFEFFF0 traps while 0x10001000 passes. The first branch jumps over the rest of
// the check, and the lui in its delay slot does no harm.
void stack_check(uint32_t w) {
  effective_address(w);
  instr(F_SLTU, t2(), t1(), SP);
  insti(OP_BEQ, 0, t2(), 5);
  insti(OP_LUI, t2(), 0, 0x4000);
  instr(F_SLTU, t2(), t1(), t2());
  insti(OP_BNE, 0, t2(), 2);
  nop();
  trap_here();
}

// Traps a store whose effective address equals opt.writetrap exactly; 0 turns the check off. It
// uses both scratch registers, so callers fetch the operands afterwards.
void write_check(uint32_t w) {
  if (!opt.writetrap) return;
  effective_address(w);
  li32(t2(), opt.writetrap);
  insti(OP_BNE, t2(), t1(), 2);
  nop();
  trap_here();
}

// A doubleword access split into two word accesses would accept an address that is only a multiple
// of 4. This traps it instead: 0x1004 & 7 is 4, so the break is reached.
void align_check(uint32_t w) {
  if (!opt.aligncheck) return;
  effective_address(w);
  insti(OP_ANDI, t1(), t1(), 7);
  insti(OP_BEQ, 0, t1(), 2);
  nop();
  trap_here();
}

// nested is set when i is translated as the delay slot within the sequence of the branch before
// it. A branch or jump there becomes a break.
void translate(uint32_t i, bool nested);

// ----------------------------------------------------- data-reference trace --
uint32_t access_kind(uint32_t op) {
  if (opt.old_trace) {
    switch (op) {
      case 35: return 0;
      case 43: case 46: return 1;
      case 33: case 37: return 2;
      case 41: return 3;
      case 32: case 36: case 34: case 38: return 4;
      case 40: return 5;
      case 42: return 7;
      case 44: case 45: return 8;
      case 57: case 58: case 59: case 61: case 62: case 63: return 1;
      default: return 0;
    }
  }
  switch (op) {
    case 43: case 56: return 2;
    case 40: return 4;
    case 41: return 5;
    case 46: return 6;
    case 42: return 7;
    case 49: return 8;
    case 53: return 9;
    case 57: return 10;
    case 61: return 11;
    case 54: case 55: return 1;
    case 58: case 59: return 2;
    case 62: case 63: return 3;
    default: return 0;  // the loads, lwc2 and lwc3
  }
}

// Before a load or store at i: one trace word with its effective address
// and its kind.  The trace pointer is fetched afresh for each reference, so
// nothing the translation does to tempreg2 in between can stale it.
void do_dtrace(uint32_t i) {
  if (!opt.dtrace) return;
  uint32_t w = in.text[i];
  uint32_t count = 0;
  for (uint32_t k = i + 1; k < in.n && !leader(k) && !is_load_store(in.text[k]); ++k) ++count;
  if (count > (opt.old_trace ? 31u : 15u) && !E.dry) internal("trace count = %d", int(count));
  // In the newer format the byte holds the number of plain instructions that follow in the high
  // four bits and the kind in the low four. A sw followed by three of them gives 0x32.
  uint32_t kind = opt.old_trace ? access_kind(op_of(w)) : (count & 15) << 4 | access_kind(op_of(w));
  // The entry's most significant byte, as the program's memory holds it.
  uint32_t msb = in.order == plat::kBig ? 0 : 3;
  uint32_t words_before = E.pc;
  uint32_t base = rs_of(w);
  // The load of the trace pointer that follows fills the delay of this one, so the base needs no
  // nop of its own.
  if (stolen(base)) insti(OP_LW, t1(), t3(), slot(base)), base = t1();
  insti(OP_LW, t2(), t3(), 164);
  nop();
  insti(OP_ADDIU, t1(), base, lo16(w));
  insti(OP_SW, t1(), t2(), 0);
  // The kind replaces the top byte of the address just stored: address 0x10001234 with kind 0x32
  // is left in the buffer as 0x32001234.
  insti(OP_ORI, t1(), 0, kind & 0xFF);
  insti(40 /* sb */, t1(), t2(), msb);
  insti(OP_ADDIU, t2(), t2(), 4);
  // The buffer end is not tested here but at the next block's trace call. Until then, words may
  // run past tempreg3 into the 128 bytes below slot 128, which has room for 32 references and that
  // block's own entry.
  insti(OP_SW, t2(), t3(), 164);
  if (opt.debug_trace && !E.dry) {
    // The same room, filled with nops.
    size_t emitted = E.pc - words_before;
    for (size_t k = newtext.size() - emitted; k < newtext.size(); ++k) newtext[k] = kNop;
  }
}

// ------------------------------------------------------------- branches ----
void jump_to(uint32_t target_wa, bool link) {
  // Both forms take one word, so the size stays the same whichever is chosen. The caller supplies
  // the delay slot.
  int64_t off = int64_t(target_wa) - int64_t(E.pc) - 1;
  if (fits16(off)) {
    if (link) insti(OP_REGIMM, 17, 0, uint32_t(off));  // bal
    else insti(OP_BEQ, 0, 0, uint32_t(off));
  } else {
    instj(link ? OP_JAL : OP_J, target_wa);
  }
}

// t is an old instruction index and may lie outside the text, so this test must come before map[t]
// is read. A branch without a delay slot, or with another branch in it, is refused too.
bool bad_branch(uint32_t i, int64_t t) {
  return t < 0 || t >= int64_t(in.n) || i + 1 >= in.n || is_branch_or_jump(in.text[i + 1]);
}

// Each outcome is one word, because the size is fixed by now. Out of reach, an unconditional
// branch turns into a j; a conditional one cannot grow, so it is reported and replaced by a break.
void short_branch(uint32_t i, uint32_t base, int64_t t, bool uncond) {
  int64_t off = int64_t(map[size_t(t)]) - int64_t(E.pc) - 1;
  if (E.dry || fits16(off)) {
    inst(base | (uint32_t(off) & 0xFFFF));
  } else if (uncond) {
    instj(OP_J, map[size_t(t)]);
  } else {
    warn("translated branch out of range at %x.\n\told offset = %x, new offset = %x, use zalto -branchcounts option",
         old_addr(i), uint32_t(off_of(in.text[i])) & 0xFFFF, uint32_t(off));
    inst(kIllegal);
  }
}

// Emitted behind the skip branch, so only the taken path counts. It claims the next offset, which
// is the order delay_slot_label reckons with.
void taken_counter(uint32_t i) {
  if (!has_taken_counter(i)) return;
  count_block(next_bb_count_offset);
  next_bb_count_offset += 4;
  ++takencounts0;
}

// base: the branch word with its registers replaced, offset field clear.
void branch(uint32_t i, uint32_t base) {
  uint32_t w = in.text[i];
  int64_t t = int64_t(i) + 1 + off_of(w);
  if (bad_branch(i, t)) {
    inst(kIllegal);
    return;
  }
  uint32_t op = op_of(w), rt = rt_of(w);
  bool uncond = op == OP_BEQ && rs_of(w) == rt;
  bool linking = op == OP_REGIMM && (rt == 16 || rt == 17);
  bool always_link = linking && rt == 17 && rs_of(w) == 0;
  if (!opt.branchcounts && delay_one_word(i)) {
    short_branch(i, base, t, uncond);
    return;
  }
  // Long form.  A linking branch tests its condition here, before the
  // delay slot, with its non-linking inverse; the taken path then calls.
  if (uncond || always_link) {
    nop();
  } else {
    // One bit negates the test: bit 16 turns bltz into bgez and bc1f into bc1t, bit 26 turns beq
    // into bne and blez into bgtz. A linking branch is tested with the plain bgez or bltz.
    uint32_t inv;
    if (linking) inv = (base & ~(31u << 16)) | ((rt == 16 ? 1u : 0u) << 16);
    else if (op == OP_REGIMM || (op >= 16 && op <= 19)) inv = base ^ (1u << 16);
    else inv = base ^ (1u << 26);
    bool simple = delay_simple(i);
    // In the simple case the first word of the delay slot's code runs in the slot of this skip
    // branch on both paths. The path not taken must therefore go on at the second word of the
    // slot's own emission, or that word would run twice.
    uint32_t target = simple ? map[i + 1] + 1 : map[i + 1];
    inst(inv | ((target - E.pc - 1) & 0xFFFF));
    if (!simple) nop();
  }
  // The condition has been tested by now, so the counters and the copied delay slot may overwrite
  // tempreg1 and tempreg2.
  delay_slot_label(i);
  translate(i + 1, true);
  taken_counter(i);
  jump_to(map[size_t(t)], linking);
  nop();
}

// A likely branch that is not taken annuls its delay slot, so the skip goes to map[i + 2], past
// the slot's own emission. The likely form itself is kept only for target_isa 1, without branch
// counts or tracing and with a one-word slot.
void branchl(uint32_t i, uint32_t base) {
  uint32_t w = in.text[i];
  int64_t t = int64_t(i) + 1 + off_of(w);
  if (bad_branch(i, t)) {
    inst(kIllegal);
    return;
  }
  uint32_t op = op_of(w);
  if (opt.target_isa == 1 && !opt.branchcounts && !opt.itrace && delay_one_word(i)) {
    short_branch(i, base, t, false);
    return;
  }
  // The two flipped bits negate the condition and drop the likely form together: opcode 20 (beql)
  // ^ 17 gives 5 (bne), and rt 2 (bltzl) ^ 3 gives 1 (bgez).
  uint32_t inv = (op == OP_REGIMM || (op >= 16 && op <= 19)) ? base ^ (3u << 16) : base ^ (0x11u << 26);
  uint32_t skip_at = E.pc;
  inst(inv | ((map[i + 2] - E.pc - 1) & 0xFFFF));
  nop();
  delay_slot_label(i);
  translate(i + 1, true);
  taken_counter(i);
  jump_to(map[size_t(t)], false);
  nop();
  // The skip branch is redirected to a stub behind the taken path. Its entry has 13 where a block
  // entry has 12, and the word address of the annulled slot: for a branch at word 0x100004 it is
  // 0x0D100005.
  if (opt.itrace) {
    // The annulled path leaves its own trace word.
    patch_branch(skip_at, E.pc);
    trace_call(0x0D000001u + word_addr(i));
    jump_to(map[i + 2], false);
    nop();
  }
}

// A jal is emitted as a plain j, because link_sequence has already put the old return address in
// the link register; a real jal would overwrite it with a new one. The link is set before the
// delay slot runs, as on the hardware.
void direct_jump(uint32_t i, uint32_t w, bool nested) {
  bool jal = op_of(w) == OP_JAL;
  if (jal) link_sequence(i);
  uint32_t base = in.text_lo / 4;
  uint32_t target = ((base + i + 1) & 0x3C000000u) | (w & 0x3FFFFFFu);
  if (nested || target < base || target - base >= in.n || i + 1 >= in.n) {
    inst(kIllegal);
    return;
  }
  uint32_t t = target - base;
  if (delay_one_word(i)) {
    if (opt.kernel && jal) li32(t1(), map[i + 2] * 4);
    instj(OP_J, map[t]);
    return;
  }
  delay_slot_label(i);
  translate(i + 1, true);
  if (opt.kernel && jal) {
    // Loaded after the delay slot, whose translation may use tempreg1. The ori sits in the slot of
    // the j.
    insti(OP_LUI, t1(), 0, hi16(map[i + 2] * 4));
    instj(OP_J, map[t]);
    insti(OP_ORI, t1(), t1(), lo16(map[i + 2] * 4));
  } else {
    instj(OP_J, map[t]);
    nop();
  }
}

// rp must hold an old, word-aligned text address. The sequence overwrites tempreg2 and ends with
// the jr, whose delay slot the caller or the next instruction fills.
void lookup_and_jump(uint32_t rp) {
  insti(OP_LUI, t2(), 0, hiadj(jump_table_offset));
  instr(F_ADDU, t2(), t2(), rp);
  insti(OP_LW, t2(), t2(), lo16(jump_table_offset));
  nop();
  instr(F_JR, 0, t2(), 0);
}

void indirect_jump(uint32_t i, uint32_t w, bool nested) {
  // The link is written before rs is read, which relies on the MIPS rule that jalr may not name
  // the same register for both.
  if (fn_of(w) == 9) link_sequence(i, rd_of(w));
  if (nested || i + 1 >= in.n) {
    inst(kIllegal);
    return;
  }
  uint32_t rs = rs_of(w);
  if (delay_one_word(i)) {
    // No nop is needed after the load: the first word of the lookup is a lui that does not read
    // tempreg1.
    lookup_and_jump(sreg_nonop(rs));
    return;
  }
  uint32_t rp = sreg(rs);
  // The hardware reads the target before the delay slot runs, and the slot may change that
  // register or tempreg1. The target is therefore kept at 140 and fetched again afterwards.
  insti(OP_SW, rp, t3(), 140);
  delay_slot_label(i);
  translate(i + 1, true);
  insti(OP_LW, t1(), t3(), 140);
  lookup_and_jump(t1());
  nop();
}

// -------------------------------------------------------- translation ----
void translate(uint32_t i, bool nested) {
  uint32_t w = in.text[i];
  uint32_t op = op_of(w), rs = rs_of(w), rt = rt_of(w), rd = rd_of(w), fn = fn_of(w);
  if (nested && is_branch_or_jump(w)) {
    inst(kIllegal);
    return;
  }
  switch (op) {
    case OP_SPECIAL:
      switch (fn) {
        // Bits 25-21 are no register in these shifts, so they are copied unchanged.
        case 0: case 2: case 3: {
          uint32_t rtp = sreg(rt), rdp = dreg(rd);
          inst((w & ~(31u << 16 | 31u << 11)) | rtp << 16 | rdp << 11);
          store(rdp, rd);
          return;
        }
        case 8: case 9: indirect_jump(i, w, nested); return;
        case F_SYSCALL:
          if (!opt.kernel) {
            instj(OP_JAL, syscall_check);
            nop();
          }
          inst(w);
          return;
        case F_BREAK: inst(w); return;
        case 1: {
          // movt/movf: bits 20-16 hold the condition code, not a register;
          // rd is read too, since it keeps its value when the move is not made.
          auto [rdp, rsp] = sreg2(rd, rs);
          inst((w & ~(31u << 21 | 31u << 11)) | rsp << 21 | rdp << 11);
          store(rdp, rd);
          return;
        }
        case 48: case 49: case 50: case 51: case 52: case 54: {
          auto [rtp, rsp] = sreg2(rt, rs);
          if (opt.target_isa == 1) {
            inst((w & ~(31u << 21 | 31u << 16)) | rsp << 21 | rtp << 16);
            return;
          }
          // For target_isa 0 a conditional trap becomes a test that jumps over a break when the
          // condition fails. A tge with code 7 gives slt, bne, nop and break 7: rs below rt skips
          // the break.
          uint32_t code = (w >> 6) & 0x3FF;
          if (fn <= 51) {
            instr(fn == 48 || fn == 50 ? F_SLT : F_SLTU, t1(), rsp, rtp);
            insti(fn == 48 || fn == 49 ? OP_BNE : OP_BEQ, 0, t1(), 2);
          } else {
            insti(fn == 52 ? OP_BNE : OP_BEQ, rtp, rsp, 2);
          }
          nop();
          inst(code << 16 | F_BREAK);
          return;
        }
        default: {
          auto [rtp, rsp] = sreg2(rt, rs);
          uint32_t rdp = dreg(rd);
          inst((w & ~(31u << 21 | 31u << 16 | 31u << 11)) | rsp << 21 | rtp << 16 | rdp << 11);
          store(rdp, rd);
          return;
        }
      }
    case OP_REGIMM:
      switch (rt) {
        case 0: case 1: case 16: case 17: {
          // The link comes first because it may use tempreg1, which sreg then loads with the value
          // to be tested.
          if (rt >= 16) link_sequence(i);
          uint32_t rsp = sreg(rs);
          branch(i, (w & 0xFC1F0000u) | rsp << 21);
          return;
        }
        case 2: case 3: case 18: case 19: {
          if (rt >= 18) link_sequence(i);
          uint32_t rsp = sreg(rs);
          branchl(i, (w & 0xFC1F0000u) | rsp << 21);
          return;
        }
        case 8: case 9: case 10: case 11: case 12: case 14: {
          uint32_t rsp = sreg(rs);
          if (opt.target_isa == 1) {
            inst((w & ~(31u << 21)) | rsp << 21);
            return;
          }
          if (rt <= 11) {
            insti(rt == 8 || rt == 10 ? OP_SLTI : OP_SLTIU, t1(), rsp, lo16(w));
            insti(rt == 8 || rt == 9 ? OP_BNE : OP_BEQ, 0, t1(), 2);
          } else {
            insti(OP_ADDIU, t2(), 0, lo16(w));
            insti(rt == 12 ? OP_BNE : OP_BEQ, rsp, t2(), 2);
          }
          nop();
          inst(8u << 16 | F_BREAK);
          return;
        }
        default: inst(kIllegal); return;
      }
    case OP_J: case OP_JAL: direct_jump(i, w, nested); return;
    case 4: case 5: case 20: case 21: {
      auto [rtp, rsp] = sreg2(rt, rs);
      uint32_t base = (w & 0xFC000000u) | rsp << 21 | rtp << 16;
      if (op < 20) branch(i, base);
      else branchl(i, base);
      return;
    }
    case 6: case 7: case 22: case 23: {
      uint32_t rsp = sreg(rs);
      uint32_t base = (w & 0xFC1F0000u) | rsp << 21;
      if (op < 20) branch(i, base);
      else branchl(i, base);
      return;
    }
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: {
      uint32_t rsp = sreg(rs), rtp = dreg(rt);
      inst((w & ~(31u << 21 | 31u << 16)) | rsp << 21 | rtp << 16);
      store(rtp, rt);
      // Fills a newly opened stack frame with a pattern, from the top word down to SP. For addiu
      // sp, sp, -16 it stores at SP+12, +8, +4 and +0. The size must be a multiple of 4, or the
      // pointer would step past SP and the loop would not end.
      if (opt.stackcheck && op == OP_ADDIU && rs == SP && rt == SP && off_of(w) < 0 && off_of(w) % 4 == 0) {
        uint32_t n = uint32_t(-off_of(w));
        li32(t2(), 0xA5A5A5A5u);
        insti(OP_ADDIU, t1(), SP, n - 4);
        insti(OP_SW, t2(), t1(), 0);
        insti(OP_BNE, SP, t1(), uint32_t(-2));
        insti(OP_ADDIU, t1(), t1(), uint32_t(-4));
      }
      return;
    }
    case 16: case 17: case 18: case 19:
      if (rs == 0 || rs == 2) {
        uint32_t rtp = dreg(rt);
        inst((w & ~(31u << 16)) | rtp << 16);
        nopstore(rtp, rt);
        return;
      }
      if (rs == 4 || rs == 6) {
        uint32_t rtp = sreg(rt);
        inst((w & ~(31u << 16)) | rtp << 16);
        return;
      }
      // Bit 1 of rt marks the likely forms of the coprocessor branches. The base keeps the upper
      // half of the word, condition code included.
      if (rs == 8) {
        if (rt & 2) branchl(i, w & 0xFFFF0000u);
        else branch(i, w & 0xFFFF0000u);
        return;
      }
      if (opt.target_isa == 0 && (rs == 16 || rs == 17 || rs == 20) && fn >= 12 && fn <= 15) {
        inst((w & 0xFC000000u) | 2u << 21 | t1() << 16 | 31u << 11);
        nop();
        // Rounding conversions are done for target_isa 0 by setting the rounding mode in FPU
        // control register 31 and using cvt.w. The two steps put fn & 3 into the mode bits: trunc
        // has fn 13, ~13 & 3 is 2, and 3 ^ 2 is 1, round toward zero. The saved control word is
        // put back afterwards.
        insti(OP_ORI, t2(), t1(), 3);
        insti(OP_XORI, t2(), t2(), ~fn & 3);
        inst((w & 0xFC000000u) | 6u << 21 | t2() << 16 | 31u << 11);
        nop();
        instf(rs, 36, (w >> 6) & 31, rd, 0);
        inst((w & 0xFC000000u) | 6u << 21 | t1() << 16 | 31u << 11);
        return;
      }
      inst(w);
      return;
    case 32: case 33: case 35: case 36: case 37: {
      if (opt.stackcheck) stack_check(w);
      // The trace code must come before the operands are fetched, since it uses both scratch
      // registers, and before the load, which may overwrite its own base.
      do_dtrace(i);
      uint32_t rsp = sreg(rs), rtp = dreg(rt);
      inst((w & ~(31u << 21 | 31u << 16)) | rsp << 21 | rtp << 16);
      nopstore(rtp, rt);
      return;
    }
    // lwl and lwr merge into the old contents of rt, so rt is fetched as a source as well as
    // written back.
    case 34: case 38: {
      do_dtrace(i);
      auto [rtp, rsp] = sreg2(rt, rs);
      inst((w & ~(31u << 21 | 31u << 16)) | rsp << 21 | rtp << 16);
      nopstore(rtp, rt);
      return;
    }
    case 40: case 41: case 42: case 43: case 46: {
      write_check(w);
      do_dtrace(i);
      auto [rtp, rsp] = sreg2(rt, rs);
      inst((w & ~(31u << 21 | 31u << 16)) | rsp << 21 | rtp << 16);
      return;
    }
    // rt is no general register here, so it is copied as it stands and only the base is replaced.
    case 49: case 50: case 51: case 57: case 58: case 59: {
      if (op >= 57) write_check(w);
      do_dtrace(i);
      uint32_t rsp = sreg(rs);
      inst((w & ~(31u << 21)) | rsp << 21);
      return;
    }
    case 53: case 54: case 55: case 61: case 62: case 63: {
      if (op >= 61) write_check(w);
      align_check(w);
      do_dtrace(i);
      uint32_t rsp = sreg(rs);
      if (opt.target_isa == 1) {
        inst((w & ~(31u << 21)) | rsp << 21);
        return;
      }
      // Two word accesses; for coprocessor 1 the even register holds the
      // low word, which lies at the higher address on a big-endian machine.
      if (op == 53 || op == 61) fp_pairs = true;
      // Opcode minus 4 is the one-word form: 53 (ldc1) becomes 49 (lwc1). On a big-endian machine
      // ldc1 $f2, 8(a) gives lwc1 $f2, 12(a) and lwc1 $f3, 8(a).
      uint32_t wop = op - 4, ft = rt, off = lo16(w);
      bool high_first = op == 53 || op == 61 ? in.order == plat::kBig : false;
      uint32_t first = high_first ? off + 4 : off, second = high_first ? off : off + 4;
      insti(wop, ft, rsp, first);
      insti(wop, (ft + 1) & 31, rsp, second);
      return;
    }
    default: inst(kIllegal); return;
  }
}

// One old instruction's whole emission: hazard nops, block counter, translation.
void emit_instruction(uint32_t i) {
  // These nops are part of the emission and map[i] points at the first, so a jump to the
  // instruction runs them too.
  for (int k = hazard_nops(i); k > 0; --k) nop();
  if (leader(i)) {
    if (opt.dtrace && !opt.itrace && !E.dry) fatal("-dtrace without -itrace not yet implemented");
    // Between instructions the scratch registers hold nothing the program needs, so the counter
    // may overwrite them.
    count_block(next_bb_count_offset);
    next_bb_count_offset += 4;
    ++counters_seen;
    if (opt.itrace) trace_call(block_entry(i, false));
  }
  translate(i, false);
}

// ------------------------------------------------------ start-up and exit ----
void emit_name() {
  const std::string &name = opt.bbcounts_name;
  // Leaves at least one zero byte behind the name: 7 characters take two words, 8 take three.
  size_t words = (name.size() + 4) / 4;
  std::vector<unsigned char> bytes(words * 4, 0);
  std::memcpy(bytes.data(), name.data(), name.size());
  for (size_t k = 0; k < words; ++k) output_word(plat::rd32(in.order, bytes.data() + 4 * k));
}

// Moves the start-up stack down by data_size and uses the gap that opens above the copy as the
// data area. The first argument string, whose pointer lies at 4(SP), marks where copying stops.
// Each word is cleared once it is read, so counters that land on the old copy start at zero.
void emit_startup() {
  insti(OP_ORI, V0, SP, 0);
  li32(AT, data_size);
  instr(F_SUBU, SP, SP, AT);
  insti(OP_ORI, V1, SP, 0);
  insti(OP_LW, A0, V0, 4);
  // Linux packs the argument strings without alignment: the copy loop
  // steps by words, so its end is rounded down to one.
  insti(OP_ADDIU, AT, 0, uint32_t(-4));
  instr(36 /* and */, A0, A0, AT);
  uint32_t loop = E.pc;
  insti(OP_LW, A1, V0, 0);
  insti(OP_SW, 0, V0, 0);
  insti(OP_ADDIU, V0, V0, 4);
  insti(OP_SW, A1, V1, 0);
  insti(OP_BNE, V0, A0, (loop - E.pc - 1) & 0xFFFF);
  insti(OP_ADDIU, V1, V1, 4);
  insti(OP_ADDIU, t3(), V1, uint32_t(data_offset));
  // The two header words of the counts file: a constant and the hash of the text.
  li32(AT, 0x0F0E0011u);
  insti(OP_SW, AT, t3(), 748);
  li32(AT, text_hash);
  insti(OP_SW, AT, t3(), 752);
  if (tracing()) {
    insti(OP_ADDIU, t1(), t3(), uint32_t(-8192));
    insti(OP_SW, t1(), t3(), 164);
    li32(t1(), opt.idtrace_sample_interval);
    insti(OP_SW, t1(), t3(), 168);
  }
  uint32_t e = (in.oldentry - in.text_lo) / 4;
  instj(OP_J, E.dry ? 0 : map[e]);
  nop();
}

// Called before each system call outside kernel mode, with the call number in $v0. For a number
// other than 4001 (exit in the Linux o32 interface) it returns at once; for exit it writes the
// trace and counts files first.
void emit_exit_hook() {
  insti(OP_ORI, t2(), 0, 4001);
  insti(OP_BEQ, t2(), V0, 3);
  nop();
  instr(F_JR, 0, RA, 0);
  nop();
  // Slot 128 belongs to tempreg1, but the program is ending, so it can keep the exit status across
  // the system calls.
  insti(OP_SW, A0, t3(), 128);
  if (tracing()) {
    // Writes what is left in the trace buffer: the length is the trace pointer less the buffer
    // start.
    li32(A0, opt.idtrace_fd);
    insti(OP_ADDIU, A1, t3(), uint32_t(-8192));
    insti(OP_LW, A2, t3(), 164);
    nop();
    instr(F_SUBU, A2, A2, A1);
    insti(OP_ORI, V0, 0, 4004);
    inst(F_SYSCALL);
  }
  li32(A0, bbcounts_filename);
  insti(OP_ORI, A1, 0, 0666);
  insti(OP_ORI, V0, 0, 4008);
  inst(F_SYSCALL);
  // A failed create leaves its error number in $v0: write nothing then.
  uint32_t skip = E.pc;
  insti(OP_BNE, 0, A3, 0);
  nop();
  instr(F_OR, A0, V0, 0);
  insti(OP_ADDIU, A1, t3(), 748);
  // Two header words plus one word per counter, so 10 counters make 48 bytes.
  li32(A2, 8 + 4 * n_counters);
  insti(OP_ORI, V0, 0, 4004);
  inst(F_SYSCALL);
  patch_branch(skip, E.pc);
  insti(OP_LW, A0, t3(), 128);
  // Returns to the syscall instruction in the program, which then performs the exit with the
  // restored status.
  instr(F_JR, 0, RA, 0);
  insti(OP_ORI, V0, 0, 4001);
}

void emit_flush() {
  // A Linux system call may destroy the temporaries and hi and lo, and the code below uses $8 to
  // $11, so they are all saved first. Everything is reached through tempreg3, which must survive
  // the call.
  for (uint32_t r = 1; r <= 15; ++r) insti(OP_SW, r, t3(), 176 + 4 * (r - 1));
  insti(OP_SW, 24, t3(), 236);
  insti(OP_SW, 25, t3(), 240);
  instr(F_MFLO, 8, 0, 0);
  insti(OP_SW, 8, t3(), 244);
  instr(F_MFHI, 8, 0, 0);
  insti(OP_SW, 8, t3(), 248);
  uint32_t to_move = 0;
  // The countdown at 168 starts at the interval, and a buffer is written only when it is found at
  // 0. With an interval of 3, three full buffers are dropped and the fourth is written.
  if (opt.idtrace_sample_interval > 0) {
    // Only every N-th full buffer is written; the others are dropped, and
    // the entries past the end still move to the start.
    insti(OP_LW, 8, t3(), 168);
    nop();
    uint32_t b = E.pc;
    insti(OP_BEQ, 0, 8, 0);
    nop();
    insti(OP_ADDIU, 8, 8, uint32_t(-1));
    to_move = E.pc;
    insti(OP_BEQ, 0, 0, 0);
    insti(OP_SW, 8, t3(), 168);
    patch_branch(b, E.pc);
    li32(8, opt.idtrace_sample_interval);
    insti(OP_SW, 8, t3(), 168);
  }
  li32(A0, opt.idtrace_fd);
  insti(OP_ADDIU, A1, t3(), uint32_t(-8192));
  insti(OP_ORI, A2, 0, 8192);
  insti(OP_ORI, V0, 0, 4004);
  inst(F_SYSCALL);
  if (to_move) patch_branch(to_move, E.pc);
  // Entries stored at and past the end go to the start of the next buffer.
  insti(OP_LW, 8, t3(), 164);
  // $9 is the destination, $10 the source and $8 the end of the stored entries. With the trace
  // pointer at tempreg3 + 8, two words move and the pointer becomes tempreg3 - 8184.
  insti(OP_ADDIU, 9, t3(), uint32_t(-8192));
  instr(F_OR, 10, t3(), 0);
  uint32_t loop = E.pc;
  instr(F_SLTU, 11, 10, 8);
  uint32_t out = E.pc;
  insti(OP_BEQ, 0, 11, 0);
  nop();
  insti(OP_LW, 11, 10, 0);
  insti(OP_ADDIU, 10, 10, 4);
  insti(OP_SW, 11, 9, 0);
  insti(OP_BEQ, 0, 0, (loop - E.pc - 1) & 0xFFFF);
  insti(OP_ADDIU, 9, 9, 4);
  patch_branch(out, E.pc);
  insti(OP_SW, 9, t3(), 164);
  // hi and lo are restored through $8, so this must come before $8 itself is reloaded.
  insti(OP_LW, 8, t3(), 244);
  nop();
  instr(F_MTLO, 0, 8, 0);
  insti(OP_LW, 8, t3(), 248);
  nop();
  instr(F_MTHI, 0, 8, 0);
  for (uint32_t r = 1; r <= 15; ++r) insti(OP_LW, r, t3(), 176 + 4 * (r - 1));
  insti(OP_LW, 24, t3(), 236);
  insti(OP_LW, 25, t3(), 240);
  instr(F_JR, 0, RA, 0);
  nop();
}

void emit_itrace() {
  // Saved because the jal to the flush routine overwrites the return address.
  insti(OP_SW, RA, t3(), 160);
  if (opt.dobbclock) {
    insti(OP_LW, t1(), t3(), 144);
    nop();
    insti(OP_ADDIU, t1(), t1(), 1);
    insti(OP_SW, t1(), t3(), 144);
  }
  // Compares the word at the address kept at 148 with the value kept at 152 and traps when they
  // differ. The trace entry in tempreg2 is parked at 156 meanwhile.
  if (opt.datawatch) {
    insti(OP_SW, t2(), t3(), 156);
    insti(OP_LW, t1(), t3(), 148);
    nop();
    insti(OP_LW, t1(), t1(), 0);
    insti(OP_LW, t2(), t3(), 152);
    nop();
    insti(OP_BEQ, t2(), t1(), 2);
    nop();
    trap_here();
    insti(OP_LW, t2(), t3(), 156);
    nop();
  }
  insti(OP_LW, t1(), t3(), 164);
  nop();
  insti(OP_SW, t2(), t1(), 0);
  insti(OP_ADDIU, t1(), t1(), 4);
  insti(OP_SW, t1(), t3(), 164);
  // The buffer ends where tempreg3 points, so the flush is skipped while the pointer is still
  // below it.
  instr(F_SLTU, t2(), t1(), t3());
  uint32_t b = E.pc;
  insti(OP_BNE, 0, t2(), 0);
  nop();
  instj(OP_JAL, idtrace_flush);
  nop();
  patch_branch(b, E.pc);
  insti(OP_LW, RA, t3(), 160);
  nop();
  instr(F_JR, 0, RA, 0);
  nop();
}

// Runs once dry for the labels and length, and once for real. Both runs must emit the same number
// of words, or the addresses in map no longer hold.
void emit_prefix() {
  bbcounts_filename = E.pc * 4;
  emit_name();
  entry_addr = E.pc * 4;
  if (!opt.kernel) {
    emit_startup();
    syscall_check = E.pc;
    emit_exit_hook();
  }
  if (tracing()) {
    idtrace_flush = E.pc;
    emit_flush();
  }
  if (opt.itrace) {
    itrace_label = E.pc;
    emit_itrace();
  }
}

}  // namespace

// ---------------------------------------------------------------- pass2 ----
void pass2() {
  const uint32_t n = in.n;
  sizes.assign(size_t(n) + 2, 0);
  n_counters = 0;
  // Counted before anything is generated, because the data size and the length written by the exit
  // hook depend on it.
  for (uint32_t i = 0; i < n; ++i)
    if (!skipped(i)) n_counters += (leader(i) ? 1 : 0) + (has_taken_counter(i) ? 1 : 0);
  // Labels of the added routines come from a dry run of the prefix.
  E = Emitter{};
  E.dry = true;
  E.pc = in.newpc_offset;
  emit_prefix();
  prefix_words = E.pc - in.newpc_offset;
  // Goes from the last instruction to the first, because the form chosen for a branch depends on
  // the size of its delay slot.
  for (uint32_t i = n; i-- > 0;) {
    if (skipped(i)) continue;
    E.pc = 0;
    // The old neighbours stand for the words that will precede this emission, whose real ones are
    // not known here.
    E.i0 = i >= 2 ? in.text[i - 2] : kNop;
    E.i1 = i >= 1 ? in.text[i - 1] : kNop;
    next_bb_count_offset = 756;
    emit_instruction(i);
    if (E.pc == 0) fatal("translation of instruction at 0x%x has zero size", old_addr(i));
    sizes[i] = E.pc;
  }
  uint32_t cursor = in.newpc_offset + prefix_words;
  for (uint32_t i = 0; i < n; ++i) {
    // A skipped instruction keeps its old address, so a jump through the table to it lands in the
    // old text.
    if (skipped(i)) {
      map[i] = word_addr(i);
      continue;
    }
    map[i] = cursor;
    cursor += sizes[i];
  }
  // A branch just before the last instruction asks for map[i + 2], which is map[n], the end of the
  // translated code.
  map[n] = cursor;
  map[n + 1] = cursor;
  code_words = cursor - (in.newpc_offset + prefix_words);
  // The 28 bytes are the seven words that end_text writes in front of the table.
  jump_table_address = 4 * map[n] + 28;
  jump_table_offset = jump_table_address - in.text_lo;
  // Without tracing the area runs from slot 128 to the last counter: 756 - 128 = 628 bytes plus
  // the counters. Tracing adds the 8192-byte buffer and the 128 bytes for its overflow. Rounding
  // up to 16 keeps the stack pointer aligned.
  data_size = 628 + 4 * n_counters + (tracing() ? 8320 : 0);
  data_size = (data_size + 15) & ~15u;
  data_offset = tracing() ? 8192 : -128;
  if (in.oldentry < in.text_lo || in.oldentry >= in.text_hi || in.oldentry % 4)
    fatal("entry point %x of %s lies outside its text", in.oldentry, opt.infile.c_str());
  check_room(jump_table_address + 4 * n);
  if (opt.verbose) {
    std::printf("PC Map\n");
    for (uint32_t i = 0; i < n; ++i) std::printf("0x%08x\t->\t0x%08x\n", old_addr(i), map[i] * 4);
  }
  // The sizing run went through taken_counter as well, so its count is thrown away before the real
  // run.
  takencounts0 = 0;
}

// ------------------------------------------------------------- startup ----
void startup() {
  E = Emitter{};
  E.dry = false;
  E.pc = in.newpc_offset;
  newtext.clear();
  newtext.reserve(size_t(prefix_words) + code_words + 7 + in.n);
  next_bb_count_offset = 756;
  if (opt.kernel) {
    std::printf("zalto_data_size = %d\n", int(data_size));
    std::printf("zalto_data_offset = %d\n", int(data_offset));
  }
  emit_prefix();
  // No start-up code is emitted for a kernel, so the output starts directly at the translated
  // entry point.
  if (opt.kernel) entry_addr = map[(in.oldentry - in.text_lo) / 4] * 4;
}

// ---------------------------------------------------------------- pass3 ----
namespace {
void report_context(uint32_t i) {
  for (int64_t k = int64_t(i) - 2; k <= int64_t(i) + 1; ++k) {
    if (k < 0 || k >= int64_t(in.n)) continue;
    uint32_t kk = uint32_t(k);
    char line[DIS_LINE_MAX];
    disasm(line, old_addr(kk), in.text[kk], nullptr, nullptr, nullptr);
    std::printf("\t%.8x [%.8x/%d]%c %s\n", old_addr(kk), map[kk] * 4, int(sizes[kk]), leader(kk) ? '*' : ':', line);
  }
}
}  // namespace

void pass3() {
  int reports = 0;
  int64_t drift = 0;
  for (uint32_t i = 0; i < in.n; ++i) {
    if (skipped(i)) continue;
    int64_t diff = int64_t(E.pc) - int64_t(map[i]);
    // A wrong size shifts all that follows, so a report is made only when the shift changes, not
    // once for each later instruction.
    if (diff != drift) {
      if (reports == 0)
        std::fprintf(stderr, "zalto: tempreg1 = r%d, tempreg2 = r%d, tempreg3 = r%d\n", tempreg1, tempreg2, tempreg3);
      internal("pass2/pass3 inconsistency on instruction at %x:\n\tpass2 address = %x, pass3 address = %x (%d instructions)",
               old_addr(i), map[i] * 4, E.pc * 4, int(diff));
      report_context(i);
      drift = diff;
      if (++reports > 21) fatal("...etc, too many map errors");
    }
    emit_instruction(i);
  }
  // pass3 must hand out exactly the counters that pass2 counted; otherwise counters and blocks no
  // longer correspond.
  if (next_bb_count_offset != 756 + 4 * n_counters)
    fatal("%d basic blocks in pass2, %d in pass3", int(n_counters), int((next_bb_count_offset - 756) / 4));
}

// ------------------------------------------------------------ end_text ----
void end_text() {
  // Pairs of stolen register and slot offset, then the number of instructions, right in front of
  // the table so that a reader of the table can find them.
  for (uint32_t v : {uint32_t(tempreg1), 128u, uint32_t(tempreg2), 132u, uint32_t(tempreg3), 136u, in.n})
    output_word(v);
  if (E.pc * 4 != jump_table_address) internal("jump table at %x instead of %x", E.pc * 4, jump_table_address);
  for (uint32_t i = 0; i < in.n; ++i) output_word(map[i] * 4);
}

// --------------------------------------------------------- the output ----
namespace {
// Code that moves doubles as two word accesses needs 32-bit FPU registers:
// a program marked as running with either width says so no longer.
void mark_fp_pairs(obj *o) {
  uint32_t type = SHT_MIPS_ABIFLAGS;
  long found = foreach_section(o, find_section_bytype, &type);
  if (found == -1) return;
  unsigned char *hdr = reinterpret_cast<unsigned char *>(intptr_t(found));
  unsigned char *bits = section_raw(o, hdr);
  if (!bits || section_size(o, hdr) < Elf_MIPS_ABIFlags_v0::kSize) return;
  const plat::Codec &c = obj_codec(o);
  Elf_MIPS_ABIFlags_v0 f;
  f.read(bits, c);
  if (f.fp_abi != Val_GNU_MIPS_ABI_FP_XX) return;
  f.fp_abi = Val_GNU_MIPS_ABI_FP_DOUBLE;
  f.write(bits, c);
}
}  // namespace

void finish_output() {
  obj *o = &in.pout;
  uint32_t start = in.newpc_offset * 4;
  uint64_t bytes = uint64_t(newtext.size()) * 4;
  uint64_t file_end = uint64_t(in.fptr) + bytes;
  uint32_t final_size = uint32_t((file_end + 4095) / 4096 * 4096);
  // The data segment follows the text in the file, and its file offset
  // must agree with its address within a page for the program to load.
  if (in.otype == OT_ELF && obj_data_start(o) % 4096) {
    // Chooses the smallest size that holds the code and agrees with the data address modulo 4096.
    // With file_end 5000 and d 256 the result is 8448, as 4352 would be too small.
    uint32_t d = obj_data_start(o) % 4096;
    final_size = uint32_t((file_end + 4096 - d + 4095) / 4096 * 4096 - 4096 + d);
    if (final_size < file_end) final_size += 4096;
  }
  // The text segment's size counts from the start of the file image that
  // the library addresses it by.
  if (!opt.textdata) obj_set_text_size(o, std::min(obj_text_size(o), in.fptr));
  uint32_t cur = obj_text_size(o);
  if (final_size > cur && obj_extend_text_segment(o, long(final_size - cur)) != 0)
    fatal("cannot extend the text segment of %s", opt.outfile.c_str());
  obj_set_text_size(o, final_size);
  // The first and last word must map into one contiguous piece of memory, since the loop below
  // writes straight through from p.
  unsigned char *p = obj_vtop(o, start);
  unsigned char *q = bytes ? obj_vtop(o, uint32_t(start + bytes - 4)) : p;
  if (!p || !q || q - p != std::ptrdiff_t(bytes - 4)) fatal("cannot place the new code of %s", opt.outfile.c_str());
  for (size_t k = 0; k < newtext.size(); ++k) plat::wr32(in.order, p + 4 * k, newtext[k]);
  obj_set_section_size(o, ".text", uint32_t(start + bytes - in.text_lo));
  obj_set_section_size(o, ".init", 0);
  obj_set_section_size(o, ".fini", 0);
  if (o->o_phdrr) obj_add_global_abs_symbol(o, "_P_zaltomap", jump_table_address);
  if (fp_pairs && in.otype == OT_ELF) mark_fp_pairs(o);
  obj_set_entry_address(o, entry_addr);
  // Cleared so that an errno left by an earlier call is not reported; if the close sets none, EIO
  // is used.
  errno = 0;
  if (obj_close(o) != 0) sysfatal(errno ? errno : EIO, "writing to %s", opt.outfile.c_str());
  in.have_out = false;
  // The finished file gets its final name only after it was closed without error, so a failed run
  // does not leave a partial file there.
  if (std::rename(in.out_tmp.c_str(), opt.outfile.c_str()) != 0) sysfatal(errno, "creating %s", opt.outfile.c_str());
  drop_temporary(in.out_tmp);
}

}  // namespace zalto
