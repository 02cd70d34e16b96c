// Which registers the code of an object under conversion still needs before
// each of its instructions: a backward flow over the code as the compiler
// left it, branches, delay slots and calls followed.
//
// A compiler that sees a procedure's code (gcc's -fipa-ra) keeps values in
// the registers that procedure leaves alone across calls of it, t9 and the
// temporaries included.  So at a procedure's return every register it does
// not change (its own writes and those of the procedures of the object it
// calls; the calling convention's for any other call) counts as needed, and
// a call keeps whatever is needed after it.  A register is free for code the
// conversion adds only where it is not needed.
#pragma once

#include <cstdint>

#include "conv_records.h"

struct reloc;

// What a call may change under the calling convention: at, v0-v1, a0-a3,
// t0-t9, ra.
inline constexpr uint32_t kConventionChanges = 0x0300fffeu | 0x80000000u;

// The registers needed before word i of code section s (bit r for register
// r).  Computed for the whole section at the first question, once the
// object's procedures are known.
uint32_t live_before(const conv_section *s, int i);
// The same after word i has run: what its successors need.  For a call,
// its delay slot's successor is the return point.
uint32_t live_after_call(const conv_section *s, int call);

// The registers the call at word `call` of s may change: the callee's own
// writes and those of what it calls when it is a procedure of the object
// (as the compiler saw them), the calling convention's otherwise.
uint32_t call_changes(const conv_section *s, int call);

// The word of s that the branch, jump or call at word i reaches, or -1 (a
// register's target, another section, another object).  r: the word's
// relocation of its target, if it has one (a jump's field means an address
// only with it; an external symbol's is the object's own definition).
int transfer_target(const conv_section *s, int i, const reloc *r);

// Forgets what was computed and what was said of words put before others
// (a new object).
void reset_liveness();
// A word put before word `at` of s sets register `set` from register
// `read` (the register that then takes sp's place in the word, or in the
// delay slot after it): the flow takes the two as one.  Said before
// liveness_words_changed, it shows there.
void liveness_set_before(const conv_section *s, int at, int read, int set);
// Words of s may read other registers than when the sets were computed
// (nothing else of the code changed): the sets become what a computation
// from scratch would give, worked out again only where those words reach.
void liveness_words_changed(const conv_section *s);
// How many times the flow looked at a word, over the computations since the
// last reset (its cost, for tests).
long liveness_steps();
