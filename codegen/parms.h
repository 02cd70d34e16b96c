// The bookkeeping of a procedure's own parameters and register save area
// that code selection needs at the entry: which parameter registers the
// prologue homes to the caller's argument area, and how large the save
// area must be.
#pragma once

#include <cstdint>

#include "tree.h"

// Bytes of the register save area, from the statements after the entry
// ent (up to the first Uend, Ulod, Ustp or Ustr): the callee-saved
// registers the variables and register declarations use, the return
// address, and, when the callee-saved floating-point registers may be
// handed out, a slot for each of those left.  0 when nothing is saved,
// else the sum plus 8, rounded up to a multiple of 8.
int32_t get_saved_regs_size(const tree_node *ent);

// Marks for homing the parameter registers of pdefs (up to the first
// parameter passed in memory), and from the first variable-argument word v
// on (-1: none) every general argument register.
void home_parms(int32_t v);

// No general argument register is homed (an alternate entry's parameters
// arrive in other registers).
void unhome_parms();
