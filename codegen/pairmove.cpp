#include "pairmove.h"

#include "emit.h"
#include "globals.h"

namespace {

bool is_fp(unsigned r) { return r >= 32 && r < 64; }

// One word of a general pair and the floating register holding the same
// word: the low word is in the even floating register.
unsigned fp_half(unsigned fp_pair, unsigned word) {
  unsigned high_first = lsb_first ? 0u : 1u;  // the lower address holds the high word
  return fp_pair + (word ^ high_first);
}

}  // namespace

void move_two_regs(unsigned dest, unsigned src) {
  if (dest == src) return;
  bool from_fp = is_fp(src), to_fp = is_fp(dest);
  if (from_fp && to_fp) {
    emit_rr(zmov_d, dest, src);
  } else if (from_fp) {
    emit_rr(zmfc1, dest, fp_half(src, 0));
    emit_rr(zmfc1, dest + 1, fp_half(src, 1));
  } else if (to_fp) {
    emit_rr(zmtc1, src, fp_half(dest, 0));
    emit_rr(zmtc1, src + 1, fp_half(dest, 1));
  } else if (dest == src + 1) {
    // The second half of the source is the first of the destination.
    emit_rr(zmove, dest + 1, src + 1);
    emit_rr(zmove, dest, src);
  } else {
    emit_rr(zmove, dest, src);
    emit_rr(zmove, dest + 1, src + 1);
  }
}

void move_dreg_to_regs(unsigned dest, unsigned src) {
  // The word at the lower address goes to dest: the low word little-endian,
  // the high word big-endian.
  unsigned low = lsb_first ? dest : dest + 1;
  unsigned high = lsb_first ? dest + 1 : dest;
  auto write_low = [&] { emit_rrr(zaddu, low, src, 0); };
  auto write_high = [&] { emit_rri(zdsra, high, src, 32); };
  // Whichever writes over the source goes last.
  if (low == src) {
    write_high();
    write_low();
  } else {
    write_low();
    write_high();
  }
}

void join_regs_to_dreg(unsigned r) {
  unsigned low = lsb_first ? r : r + 1;
  unsigned high = lsb_first ? r + 1 : r;
  // The low word arrives sign-extended: clear its upper 32 bits.
  emit_rri(zdsll, low, low, 32);
  emit_rri(zdsrl, low, low, 32);
  emit_rri(zdsll, high, high, 32);
  emit_rrr(zor, r, low, high);
}
