// Moves of 64-bit values into register pairs.
//
// A pair r, r + 1 holds in r the word at the lower address and in r + 1 the
// word at the higher one, on either byte order: big-endian r is the high
// word, little-endian the low word.  Memory, argument registers, spill
// temporaries and constants all follow this one order.  A double in a
// floating-point pair always keeps its low word in the even register.
#pragma once

// dest, dest + 1 := src, src + 1 (general or floating-point pairs).
void move_two_regs(unsigned dest, unsigned src);

// Splits the 64-bit register src into the pair dest, dest + 1 (64-bit
// register model).
void move_dreg_to_regs(unsigned dest, unsigned src);

// Joins the pair r, r + 1 into the 64-bit register r, keeping all 32 bits
// of the low word (64-bit register model).
void join_regs_to_dreg(unsigned r);
