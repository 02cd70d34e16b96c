// Symbolic 32-bit values for the conversion checker: every value is a
// linear sum (a constant plus whole multiples of base terms) over base terms
// that are either atoms (unknown inputs: a register at a block's start, a
// word of memory, a symbol's address) or operations on values that are not
// linear (and, shifts right, comparisons ...).  Terms are shared: equal
// values are the same id, so comparing values is comparing ids.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace convcheck {

using T = uint32_t;

// Atom kinds.
enum AtomKind : uint32_t {
  A_SP0 = 1,     // the stack pointer at the procedure's entry
  A_ENTRY,       // a register at the procedure's entry (a: register)
  A_CUT,         // a register at a block start, the same in both codes (a: block, b: register)
  A_CUTV,        // the unknown part of a frame address at a block start (rep: its frame offset)
  A_CUTO,        // a register at a block start where the codes disagree: the original's
  A_CUTC,        // ... and the converted code's
  A_SLOT,        // a frame word at a block start
  A_GAP,         // a word of the converted frame's own area at a block start
  A_MEM,         // a load nothing in the block stored
  A_TBL,         // a word of a read-only table at an unknown index
  A_TBLC,        // ... as the converted code reads it (less gp for a code address in a shared object)
  A_ADDR,        // a symbol's address that only the run-time linker knows (a: name)
  A_CALL,        // a register a call left (a: call, b: register)
  A_RET,         // a call's return address
  A_GPIN,        // the converted code's gp at the procedure's entry
  A_OGP,         // the original's gp
  A_HOME,        // a word of the home area a callee may have written
  A_FREG,        // floating-point state (a: block, b: register)
  A_GPMIX,       // the converted gp: the entry's or the output's, by the path
  A_MO,          // a value at a block start that is a frame address on some paths: the original's
  A_MC,          // ... and the converted code's, its frame relation applied
  A_UNDEF,       // what a call left in a register it may change (nothing to rely on)
  A_MISC,
  A_CUTK,        // a register at a block start that holds a constant on every way in, the
                 // same in both codes (rep: the constant on the first way)
};

// Operations of base terms.
enum OpCode : uint32_t {
  O_AND = 1, O_OR, O_XOR, O_NOR, O_SRL, O_SRA, O_SLLV, O_SRLV, O_SRAV, O_SLT, O_SLTU, O_MULLO,
  O_MULHI, O_MULULO, O_MULUHI, O_DIVQ, O_DIVR, O_DIVUQ, O_DIVUR, O_LO16, O_SEXT8, O_SEXT16,
  O_ZEXT8, O_ZEXT16, O_LWL, O_LWR, O_FP, O_CMP,
};

struct Node {
  uint8_t kind;  // 0 linear, 1 atom, 2 operation
  uint32_t c;    // linear: the constant; atom: its kind; operation: its code
  std::vector<std::pair<T, uint32_t>> lin;  // linear: (base, coefficient), by base id
  std::vector<uint32_t> args;               // atom: its key; operation: its arguments
  int32_t rep = 0;                          // A_CUTV: the frame offset it stands near; A_CUTK: a value
};

class Terms {
 public:
  Terms();
  void clear();
  T cst(uint32_t v);
  T atom(uint32_t kind, std::vector<uint32_t> key, int32_t rep = 0);
  T add(T a, T b);
  T sub(T a, T b);
  T mulc(T a, uint32_t k);
  T op(uint32_t code, std::vector<T> args);
  bool is_const(T a, uint32_t *v = nullptr) const;
  // The coefficient of base term b in a (0 when absent).
  uint32_t coeff(T a, T b) const;
  uint32_t const_part(T a) const { return nodes_[a].c; }
  // a without its constant part.
  T strip_const(T a);
  const Node &node(T a) const { return nodes_[a]; }
  T sp0() const { return sp0_; }
  // The base term of a one-term linear value with coefficient 1 and no
  // constant, else 0.
  T single_base(T a) const;
  // The value of a base term.
  T of_base(T base) { return base_value(base); }
  std::string show(T a) const;
  size_t size() const { return nodes_.size(); }

 private:
  T intern(Node &&n);
  T linear(uint32_t c, std::vector<std::pair<T, uint32_t>> lin);
  T base_value(T base);
  std::vector<Node> nodes_;
  // Open addressing over node ids (0: empty), a power of two long.
  std::vector<T> slots_;
  size_t used_ = 0;
  T sp0_ = 0;
};

uint32_t fold(uint32_t code, const std::vector<uint32_t> &v);

}  // namespace convcheck
