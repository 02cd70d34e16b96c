// Double-word operations on register pairs.
//
// Under the 32-bit register model a 64-bit integer lives in an even/odd
// register pair (see cmpbranch.h for which half is which).  The dispatchers
// dw_emit_rrr / dw_emit_rri / dw_emit_rr emit a single instruction for an
// ordinary value and hand a pair operation to the expansions below, which
// build it from 32-bit instructions on the halves: carries and borrows,
// cross-word shifts, and comparisons decided by the high words first.
//
// The expansions are right whatever registers they are given: a
// destination pair that is also an operand pair (the register manager may
// hand back an operand's just-released pair) is written only after every
// operand half has been read, computing into scratch registers where the
// sequence would otherwise overwrite an operand it still needs.  Scratch
// registers never coincide with an operand or the destination.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "dwemit.h"
#include "regs.h"

// dwemit.h declares the three entry points this module defines:
//
// dw_pair_rrr(op, d, a, b, node): add/addu/addou, sub/subu/subou, mul,
//   div/divu, rem/remu,
//   and/or/nor/xor, sll/sra/srl (b: the count, a pair or a single register
//   as node->op2 says), seq/sne and the ordered comparisons (d: a single
//   result register).  Any other operation is emitted on the first
//   registers with the message "<opcode>: r,r,r operation not yet
//   implemented." on the error stream.
// dw_pair_rri(op, d, a, hi, lo, node): the same operations with the 64-bit
//   immediate hi:lo; unknown ones are emitted as op d, a, lo.  A shift takes
//   its count modulo 64 from lo.
// dw_pair_rr(op, d, a, node): neg/negu, not, abs; any other as op d, a.

// Division of register pairs: the quotient, the remainder (the dividend's
// sign) or the modulo (the divisor's sign) of a by b, or by the 64-bit
// constant hi:lo, into the pair d.
enum class pair_division { quotient, remainder, modulo };
void dw_pair_divide(pair_division what, bool is_signed, unsigned d, unsigned a, unsigned b);
void dw_pair_divide_imm(pair_division what, bool is_signed, unsigned d, unsigned a, int32_t hi,
                        int32_t lo);

// The mask that keeps the significant bits of a constant shift count of
// a value of type dtype: 63 for a 64-bit integer, else 31.
int32_t shift_count_mask(unsigned dtype);

// Registers a sequence may use freely.  Each is claimed from the register
// manager (no value, one use) and held until the sequence ends, so two
// scratches are never the same register; a register the sequence reads or
// writes (`busy`) is never handed out, even when the manager counts it
// free (an operand released just before the sequence), and its value is
// never the one spilled to make room (busy registers are held, see
// hold_reg).  Every scratch is claimed before the sequence emits a branch,
// so no spill the claim causes lies on one path only.  When every register
// of the pool (general or floating-point) is busy or held, a register of
// that class outside the pool is lent: its value is stored in a spill
// temporary when it is taken and loaded back when the scratch_regs ends,
// after the sequence's paths have joined.
class scratch_regs {
 public:
  explicit scratch_regs(std::initializer_list<unsigned> busy);
  scratch_regs(const scratch_regs &) = delete;
  scratch_regs &operator=(const scratch_regs &) = delete;
  ~scratch_regs();

  // A general register.
  unsigned take();
  // A general register when one is free or can be freed by spilling a
  // value the sequence does not touch; 64 (xnoreg) when none can.
  unsigned try_take();
  // A floating-point register of the given kind (f_reg, d_reg).
  unsigned take_fp(reg_kind kind);

 private:
  static constexpr int kMax = 40;
  bool is_busy(unsigned r) const;
  bool pool_has_room() const;
  bool fp_pool_has_room(reg_kind kind) const;
  unsigned borrow();
  unsigned borrow_fp();
  unsigned lend(unsigned r, int32_t size);
  // Registers lent by their values for the sequence: each value waits in
  // a spill temporary and comes back when the sequence ends.
  static constexpr int kMaxLent = 12;
  unsigned lent_[kMaxLent] = {};
  struct temp_rec *lent_temp_[kMaxLent] = {};
  int n_lent_ = 0;
  unsigned busy_[kMax] = {};
  unsigned held_[kMax] = {};
  reg_kind kind_[kMax] = {};
  int n_busy_ = 0;
  int n_held_ = 0;
};
