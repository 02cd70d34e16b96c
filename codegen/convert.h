// Conversions: Ucvt (from u.Dtype2 to u.Dtype) and Urnd (rounding a
// floating value to an integer).
//
// Integers and floating values meet in the floating-point unit, whose word
// conversions are signed: an unsigned word is corrected by 2^32 after it
// is converted, and a floating value of 2^31 or more goes to an unsigned
// word by way of value - 2^31.  Conversions with a range check (attribute
// bit value 2 of u.Lexlev) trap with code 6 when the value does not fit.
// The handlers eval_ucvt and eval_urnd are declared in eval_ops.h.
#pragma once

#include <cstdint>

#include "tree.h"
#include "ucode.h"

// The binasm conversion opcode from one type to another (znop where no
// conversion exists), and the rounding opcode of Urnd.
unsigned cvt_tab(unsigned from, unsigned to);
unsigned rnd_tab(unsigned from, unsigned to);

// The four families; each leaves the result in node->reg.
void eval_int_flt_cvt(tree_node *node, unsigned target);
void eval_flt_int_cvt(tree_node *node, unsigned target);
void eval_flt_flt_cvt(tree_node *node, unsigned target);
void eval_int_int_cvt(tree_node *node, unsigned target);
