// The frame of each procedure under conversion, followed along the
// procedure's control flow rather than its layout: how far sp stands below
// the procedure's entry before every word, whether the frame pointer (s8)
// holds a copy of sp there and of which depth, and the constants a register
// holds before a word along every way into it.
#pragma once

#include <cstdint>

#include "conv_decode.h"
#include "conv_records.h"
#include "platform/mipsinsn.h"

// frame_at::fp besides a depth: s8 holds no copy of sp, or holds one on some
// ways into the word and not on others (or copies of different depths).
enum : int32_t { FP_NONE = -1, FP_MIXED = -2 };

struct frame_at {
  bool known = false;  // the procedure's flow reached the word
  int32_t depth = 0;   // bytes sp stands below the procedure's entry
  int32_t step1 = 0;   // the depth the frame's first step made (0: none)
  int32_t fp = FP_NONE;
};

// Follows the procedure entered at p->first along its code, from branch to
// target, and from each call to the landing pad its call site names.
// Refuses it where a way the code surely takes frees a frame that is not
// there, or two such ways meet with frames of different depths, or a
// landing pad is entered with two; a frame pointer that holds sp on one way
// only may not serve as sp.
void follow_frame(conv_section *s, proc_entry *p, int n);
// The frame before word i of s as p's flow found it.
frame_at frame_state(const conv_section *s, int i, const proc_entry *p);
// Whether word i of s runs inside the frame of procedure p (1) or with the
// caller's sp (0), as p's flow found; -1 where the flow is not known.
int frame_state_at(const conv_section *s, int i, const proc_entry *p);
// Whether p lays out words of its frame before the word that makes it.
bool frame_reordered(const proc_entry *p);
// Whether word k belongs to the procedure entered at p->first: its start,
// and the words the symbol table places inside it or the walk has not
// placed in another one.
bool own_word(const conv_section *s, const proc_entry *p, int k, int n);
// Whether register r addresses p's frame before word k: sp, or the frame
// pointer where it holds a copy of sp.
bool frame_base_at(const conv_section *s, int k, const proc_entry *p, int r);

// The values a register holds before a word, along every way into it.
enum : int {
  VAL_KNOWN,     // one of the constants v[0..n-1] on every way
  VAL_COMPUTED,  // on every way something other than a constant the code
                 // sets: loaded, an argument, computed from such values
  VAL_UNKNOWN,   // a constant on some ways and not on others, more constants
                 // than kept, or a way the search does not follow
};
struct reg_values {
  int kind = VAL_KNOWN;
  int n = 0;
  int32_t v[8] = {};
};
reg_values values_before(const conv_section *s, int i, const proc_entry *p, int reg);

void reset_frames();

// ---- words the frame's walk and the conversion both read ----
inline bool regimm_link(uint32_t w) { return mips::op(w) == 1 && (mips::rt(w) & 0x1c) == 16; }
inline bool is_jalr(uint32_t w) { return mips::op(w) == 0 && mips::funct(w) == 9; }
inline bool is_addu(uint32_t w) { return mips::op(w) == 0 && mips::funct(w) == 33; }
inline bool is_subu(uint32_t w) { return mips::op(w) == 0 && mips::funct(w) == 35; }
// addu or or of a register and $0: a copy of the register into rd.
inline bool is_move(uint32_t w, int *to, int *from) {
  if (mips::op(w) != 0 || (mips::funct(w) != 33 && mips::funct(w) != 37)) return false;
  if (mips::rt(w) == 0)
    *from = int(mips::rs(w));
  else if (mips::rs(w) == 0)
    *from = int(mips::rt(w));
  else
    return false;
  *to = int(mips::rd(w));
  return true;
}
// and sp,sp,r: sp rounded down to a boundary.
inline bool aligns_sp(uint32_t w) {
  return mips::op(w) == 0 && mips::funct(w) == 36 && mips::rd(w) == SP && (mips::rs(w) == SP) != (mips::rt(w) == SP);
}
// A transfer that never falls through: j, jr, b (beq $0,$0), bgez $0.
inline bool always_transfers(uint32_t w) {
  return mips::op(w) == 2 || (mips::op(w) == 0 && mips::funct(w) == 8) || (w & 0xffff0000u) == 0x10000000u ||
         (w & 0xffff0000u) == 0x04010000u;
}
inline bool is_call_word(uint32_t w) { return is_jal_or_jalr(w) || regimm_link(w); }
