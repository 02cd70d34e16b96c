// Compare-and-branch and compare-and-trap: one instruction, or the
// sequence on the halves of two register pairs.
#include "cmpbranch.h"

#include "binasm.h"
#include "dwemit.h"
#include "emit.h"
#include "globals.h"
#include "regs.h"
#include "ucode.h"

namespace {

// An ordered comparison of two pairs in three steps: `taken` on the high
// words reaches the target (or traps), `skip` on the high words leaves for
// the end label, `low` decides on the low words (always unsigned).
struct ordered_steps {
  // The comparison asked for on the whole 64-bit value; it is the search key of kBranchSteps.
  unsigned op;
  unsigned taken;
  unsigned skip;
  unsigned low;
};

// In each row taken is the strict form of op, skip is its reverse, and low is the unsigned form of
// op. Only low keeps the "or equal" part: for zbge, equal high words pass both zbgt and zblt, and
// zbgeu on the low words accepts equality.
constexpr ordered_steps kBranchSteps[] = {
    {zbgt, zbgt, zblt, zbgtu},    {zbgtu, zbgtu, zbltu, zbgtu},
    {zbge, zbgt, zblt, zbgeu},    {zbgeu, zbgtu, zbltu, zbgeu},
    {zblt, zblt, zbgt, zbltu},    {zbltu, zbltu, zbgtu, zbltu},
    {zble, zblt, zbgt, zbleu},    {zbleu, zbltu, zbgtu, zbleu},
};

// Gives nullptr for an operator without a row. That includes zbeq and zbne, so callers handle
// those two before they look here.
const ordered_steps *branch_steps(unsigned op) {
  for (const ordered_steps &s : kBranchSteps)
    if (s.op == op) return &s;
  return nullptr;
}

bool is_unsigned_trap(unsigned op) { return op == ztltu || op == ztgeu; }

// The label that ends a three-step sequence.
int32_t end_label() { return gen_label_id(); }

}  // namespace

// ---------------------------------------------------------------------------
// Register pairs

bool pair_operands(const tree_node *node) { return dw_is_pair_op(node); }

// Register 0 stands for a zero in both halves, so it maps to itself and never to register 1. For
// the pair starting at 4, the high word is in 5 and the low word in 4 when lsb_first is set, the
// other way round when it is not.
unsigned pair_high(unsigned r) { return r == 0 ? 0 : lsb_first ? r + 1 : r; }
unsigned pair_low(unsigned r) { return r == 0 ? 0 : lsb_first ? r : r + 1; }
unsigned pair_second(unsigned r) { return r == 0 ? 0 : r + 1; }

// Gives the high word that extends a 32-bit constant to 64 bits: -5 becomes -1 for Idt and Jdt,
// but 0 for other types, where the value counts as unsigned.
int32_t widened_high(unsigned dtype, int32_t value) {
  return (dtype == Idt || dtype == Jdt) && value < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Branches

void emit_branch_rrll(unsigned op, unsigned r1, unsigned r2, int32_t label, const tree_node *node) {
  if (!pair_operands(node)) {
    emit_rrll(op, r1, r2, label);
    return;
  }
  // One differing half is enough, and the order of the halves does not matter, so the registers
  // are taken by number without asking lsb_first.
  if (op == zbne) {
    emit_rrll(zbne, r1, r2, label);
    emit_rrll(zbne, pair_second(r1), pair_second(r2), label);
    return;
  }
  // A difference in the first half settles the matter, so it jumps past the second test; only
  // equal first halves let the second decide.
  if (op == zbeq) {
    int32_t s = end_label();
    emit_rrll(zbne, r1, r2, s);
    emit_rrll(zbeq, pair_second(r1), pair_second(r2), label);
    define_label(s);
    return;
  }
  const ordered_steps *steps = branch_steps(op);
  if (steps == nullptr) {
    // bgez, bltz and the like look at the sign, which the high word holds;
    // they are emitted as they stand.
    emit_rrll(op, r1, r2, label);
    return;
  }
  // The low words are reached only when the high words are equal. With zblt, high words 1 and 2
  // branch at once, 2 and 1 leave for s, and 1 and 1 fall through to zbltu.
  int32_t s = end_label();
  emit_rrll(steps->taken, pair_high(r1), pair_high(r2), label);
  emit_rrll(steps->skip, pair_high(r1), pair_high(r2), s);
  emit_rrll(steps->low, pair_low(r1), pair_low(r2), label);
  define_label(s);
}

void emit_branch_rill(unsigned op, unsigned r, int32_t hi, int32_t lo, int32_t label,
                      const tree_node *node) {
  // A single register is compared with lo alone; hi matters only for pairs.
  if (!pair_operands(node)) {
    emit_rill(op, r, lo, label);
    return;
  }
  if (op == zbne) {
    emit_rill(zbne, pair_high(r), hi, label);
    emit_rill(zbne, pair_low(r), lo, label);
    return;
  }
  if (op == zbeq) {
    int32_t s = end_label();
    emit_rill(zbne, pair_high(r), hi, s);
    emit_rill(zbeq, pair_low(r), lo, label);
    define_label(s);
    return;
  }
  const ordered_steps *steps = branch_steps(op);
  if (steps == nullptr) {
    emit_rill(op, r, lo, label);
    return;
  }
  int32_t s = end_label();
  // lo is passed as a signed number but compared by its bits: a lo of -1 counts as 0xffffffff, the
  // largest low word.
  emit_rill(steps->taken, pair_high(r), hi, label);
  emit_rill(steps->skip, pair_high(r), hi, s);
  emit_rill(steps->low, pair_low(r), lo, label);
  define_label(s);
}

// ---------------------------------------------------------------------------
// Traps

void emit_trap_rri(unsigned op, unsigned r1, unsigned r2, int32_t code, const tree_node *node) {
  if (!pair_operands(node)) {
    emit_rri(op, r1, r2, code);
    return;
  }
  int32_t s;
  switch (op) {
    case ztne:
      emit_rri(ztne, r1, r2, code);
      emit_rri(ztne, pair_second(r1), pair_second(r2), code);
      return;
    case zteq:
      s = end_label();
      emit_rrll(zbne, r1, r2, s);
      emit_rri(zteq, pair_second(r1), pair_second(r2), code);
      define_label(s);
      return;
    case ztlt:
    case ztltu: {
      bool u = is_unsigned_trap(op);
      s = end_label();
      // The first trap fires when the high words already decide. The branch must follow it, since
      // without it a greater high word with a smaller low word would trap too.
      emit_rri(op, pair_high(r1), pair_high(r2), code);
      emit_rrll(u ? zbgtu : zbgt, pair_high(r1), pair_high(r2), s);
      emit_rri(ztltu, pair_low(r1), pair_low(r2), code);
      define_label(s);
      return;
    }
    case ztge:
    case ztgeu: {
      bool u = is_unsigned_trap(op);
      s = end_label();
      // Operands exchanged: traps when the first high word is the greater.
      emit_rri(u ? ztltu : ztlt, pair_high(r2), pair_high(r1), code);
      emit_rrll(u ? zbltu : zblt, pair_high(r1), pair_high(r2), s);
      emit_rri(ztgeu, pair_low(r1), pair_low(r2), code);
      define_label(s);
      return;
    }
    default:
      emit_rri(op, r1, r2, code);
      return;
  }
}

void emit_trap_ri(unsigned op, unsigned r, int32_t hi, int32_t lo, const tree_node *node) {
  if (!pair_operands(node)) {
    emit_ri(op, r, lo);
    return;
  }
  int32_t s;
  switch (op) {
    case ztne:
      emit_ri(ztne, pair_high(r), hi);
      emit_ri(ztne, pair_low(r), lo);
      return;
    case zteq:
      s = end_label();
      emit_rill(zbne, pair_high(r), hi, s);
      emit_ri(zteq, pair_low(r), lo);
      define_label(s);
      return;
    case ztlt:
    case ztltu: {
      bool u = is_unsigned_trap(op);
      s = end_label();
      emit_ri(op, pair_high(r), hi);
      emit_rill(u ? zbgtu : zbgt, pair_high(r), hi, s);
      emit_ri(ztltu, pair_low(r), lo);
      define_label(s);
      return;
    }
    case ztge:
    case ztgeu: {
      bool u = is_unsigned_trap(op);
      s = end_label();
      // With an immediate the operands cannot be exchanged, so the smaller high word leaves first.
      // What remains is greater or equal, and ztne then traps exactly on greater: 3 against 2
      // traps, 2 against 2 goes on to the low words. With ztne first, 1 against 2 would trap as
      // well.
      emit_rill(u ? zbltu : zblt, pair_high(r), hi, s);
      emit_ri(ztne, pair_high(r), hi);
      emit_ri(ztgeu, pair_low(r), lo);
      define_label(s);
      return;
    }
    default:
      emit_ri(op, r, lo);
      return;
  }
}
