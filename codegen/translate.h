// Tree translation: the pass between tree building and code selection.
//
// Every statement tree of a procedure is walked bottom-up once.  Operators
// code selection does not handle are rewritten into ones it does, each
// expression node gets its register need (regs), constants are folded,
// equal expressions and loads are merged (cse.h), variables with virtual
// registers become register references, call arguments are mapped to
// argument registers, and the facts later phases read about the procedure
// are noted here (leaf, calls, variable arguments, tail calls, the register
// ranges of virtual registers).
//
// translate_tree, the phase itself, is declared with the other phases in
// phases.h.
#pragma once

#include <cstdint>

#include "tree.h"
#include "ucode.h"

// ---- per-procedure state (set at the procedure's Uent) ----

// The procedure makes no call.
extern bool leaf;
// The procedure has alternate entries and keeps a frame of its own.
extern bool has_entry;
// The procedure takes variable arguments.
extern bool varargs;
// Calls counted (tail calls are not).
extern int32_t calls;
// The latest Umst, which opens the argument list of the next call.
extern tree_node *mst_node;
// The parameter definitions of the procedure's Udef of Pmt, and whether
// the procedure uses a real frame pointer: both shared with code selection,
// which defines them (eval.h).
extern tree_node *pdefs;
extern bool use_real_fp_for_proc;

// What a tail call must share with the procedure it ends: the result
// type, the lexical level and the words of the incoming argument area
// (at least 4), all taken from the procedure's Uent.
extern Datatype proc_dtype;
extern uint8_t proc_lexlev;
extern int32_t proc_arg_words;

// The tail-call mark in a Ucup's u.Mtype.
inline constexpr Memtype tail_call_mark = Amt;  // 6

// ---- translation ----

// Translates one tree; the result replaces it in its parent (or, for a
// statement, is where the walk goes on).
tree_node *translate(tree_node *n);

// Lowers a Ucvtl (conversion to the width u.I1 in bits) into a narrower
// load, shifts or a mask; returns the replacement.  The node is released.
tree_node *translate_cvtl(tree_node *n);

// Whether an Uchkh or Uchkl still has to check at run time.
bool need_check_hl(const tree_node *n);

// The register of an operand that lives in a register (memory type Rmt):
// u.offset div 4; xnoreg (64) for any other memory type.
unsigned ureg(const Bcrec &u);

// Whether a Ucup may end the procedure by a jump (its u.Mtype then becomes
// tail_call_mark).
bool is_tail_call(const tree_node *call);

// Back to the state before any procedure (tests).
void reset_translate();
