// Set lowering: every set-valued operation (Sdt) becomes word operations
// before code selection.
//
// Layout.  A set of L bytes holds element i in 32-bit word i div 32 of its
// storage (word k at byte 4k), at bit i mod 32 counted from the least
// significant end on a little-endian target (lsb_first) and from the most
// significant end on a big-endian one.  In a register a set field of
// n <= 32 bits holds element i at bit i (little-endian) or at bit 31 - i
// (big-endian): code selection keeps a short big-endian set left-aligned.
// A word-sized set (at most 4 bytes) is then an Ldt integer; a larger set
// is taken a word at a time, the last piece narrower when L is not a
// multiple of 4.
//
// An Uadj (set adjustment) places its operand x at byte u.offset of a set of
// u.Length bytes: element e of the result is element e - 8 * u.offset of x,
// and elements outside x are absent.
//
// Translation calls in here on a set operator before it has translated the
// operator's operands: the rewrites below work on untranslated trees, and
// translation then goes on with (re-dispatches) what they leave.
#pragma once

#include <cstdint>

#include "tree.h"

// The bits of a set constant (Uldc of Sdt: Ival hexadecimal digits at
// Chars) from element bit_offset on, bit_count of them (0..32), as a field:
// the lowest element in bit 0 (little-endian) or in bit bit_count - 1
// (big-endian).  Elements outside the constant's digits are absent.
int32_t get_set_const(const Valu &value, int32_t bit_offset, int32_t bit_count);

// An expression (untranslated) for the n bits (n <= 32) of set expression e
// from element off on; e keeps its references (the caller releases it after
// its last word).  Internal error "illegal u-code" on an operator that
// cannot yield a set.
tree_node *set_rewrite(tree_node *e, int32_t off, int32_t n);
// The same for the word at the run-time byte offset idx.  e is used up (its
// reference passes to the result); idx is only shared.
tree_node *set_rewrite_indexed(tree_node *e, tree_node *idx, int32_t n);

// Ucg1 (type Ldt) whose op1 tests dup(x) < bits unsigned; op2 is left for
// the caller (the value when the test holds).
tree_node *build_ucond0(tree_node *x, int32_t bits);

// Large-set comparison (Uequ/Uneq whose operands have 5 bytes or more): the
// node becomes an Ldt comparison of the or of the words' exclusive ors with 0.
void gen_set_equ(tree_node *n);
// Large-set Ustr/Upar: s stores the first word, and new statements after it
// store the others.  gen_set_istr does the same for Uisst/Uistr.
void gen_set_str(tree_node *s);
void gen_set_istr(tree_node *s);

// ---- entry points for translation ----

// At the start of each procedure: what set lowering may build is counted
// per procedure.  A set of more than 16,384 bytes, or a procedure whose sets
// would take more than 262,144 nodes word by word, is an internal error
// "set too large".
void begin_set_lowering();

// Uldc of Sdt: a word-sized constant becomes its Ldt value; a larger one
// stays for set_rewrite.
void lower_set_const(tree_node *n);

// Uequ/Uneq of Sdt: word-sized sets compare as Ldt integers, larger ones
// through gen_set_equ.  Translation then goes on as for any comparison.
void lower_set_compare(tree_node *n);

// Ustr/Upar/Uisst/Uistr of Sdt with 5 bytes or more: gen_set_str or
// gen_set_istr.  False (nothing done) for other statements.
bool lower_set_store(tree_node *s);

// Uadj, Uuni, Uint, Udif, Usgs, Umus, Uinn.  The node is rewritten in place
// (it keeps its identity, so every parent sees the lowered form) and true
// is returned: translate it again as if reached first.  False when the node
// is a large set left for the statement or comparison that consumes it.
bool lower_set_op(tree_node *n);
