// The code conversion's shared state per object: the change record of every
// input instruction word, the procedure table, and the globals its phases share.
#pragma once

#include <cstdint>

#include "globals.h"
#include "pic.h"
#include "platform/endian.h"

struct obj_file;

// Words of replacement buffer per instruction; also "no word before".
constexpr int MAXINST = 12;
// change type: the input instruction itself is not emitted.
constexpr uint32_t DELETE = 1;

// Section kinds are the COFF relocation section numbers (R_SN_...).
inline bool is_code_section(int32_t type) {
  return type == R_SN_TEXT || type == R_SN_INIT || type == R_SN_FINI;
}

// One record per input instruction word.  The small fields share one word;
// the accessors below are the only way at them.
struct change_rec {
  uint32_t bits;
  uint32_t *inst;  // MAXINST words of replacement, or null
  uint32_t cls;    // instruction-class flags
  uint32_t regs;   // bit r for each register the rs, rt and rd fields name
  uint8_t table_target;  // a word of read-only data holds this address
  uint8_t sym_proc;      // SYM_ marks: the object's symbol table places a procedure here
  uint8_t local_bound;   // an address formed from sp at or above the gp slot, kept with the locals
  uint8_t landing_pad;   // the unwinder enters here, the frame as at the calls its LSDA names
  // A branch-likely (its delay slot runs only when it is taken): written out
  // as the opposite branch over an unconditional one that holds the slot.
  uint8_t likely;
  // The register this word reads inside the load delay of the word before
  // it, as the object holds them (0: none).  Code the object runs only
  // where loads interlock (MIPS II words inside ".set mips2", which ll/sc
  // need) has such pairs; the converted text may keep them as they are.
  uint8_t input_delay_read;
};
// change_rec::sym_proc: a procedure that the object's symbol table gives
// (with its size) starts at the word, or the word lies inside one after its
// start.  Such a procedure's bounds are known, not guessed from the code.
enum : uint8_t { SYM_START = 1, SYM_INSIDE = 2 };

// name, first bit, width
#define CHANGE_FIELDS(X)                                                                     \
  X(pre_index, 0, 4)                                                                         \
  X(post_count, 4, 4)                                                                        \
  X(rs, 8, 5)                                                                                \
  X(is_target, 13, 1)                                                                        \
  X(proc_start, 14, 1)   /* a procedure begins here */                                       \
  X(addr_taken, 15, 1)   /* the procedure may be entered through t9 */                       \
  X(rt, 16, 5)                                                                               \
  X(jmp_branch, 21, 1)   /* a j rebuilt as a branch */                                       \
  X(ext_entry, 22, 1)    /* entry of a procedure reachable by name */                        \
  X(lone_reflo, 23, 1)   /* a low-half relocation without its high half */                   \
  X(rd, 24, 5)                                                                               \
  X(type, 29, 2)                                                                             \
  X(indirect, 31, 1)     /* the operand goes through the GOT: the procedure needs gp */

#define CHANGE_ACCESSORS(name, lo, width)                                                    \
  inline uint32_t chg_##name(const change_rec *c) {                                          \
    return (c->bits >> (lo)) & ((1u << (width)) - 1);                                        \
  }                                                                                          \
  inline void set_chg_##name(change_rec *c, uint32_t v) {                                    \
    constexpr uint32_t m = ((1u << (width)) - 1) << (lo);                                    \
    c->bits = (c->bits & ~m) | ((v << (lo)) & m);                                            \
  }
CHANGE_FIELDS(CHANGE_ACCESSORS)
#undef CHANGE_ACCESSORS

// Stack-pointer states of a procedure.
enum : uint8_t { ONLY_USE_SP = 1, BEFORE_SP_CHANGED = 5 };
// ra_state values.
enum : uint8_t { RA_NONE = 0, RA_NORA = 1, RA_SAVED = 2 };

// One procedure of the object under conversion.  Instructions are held as
// indices into the words of the procedure's section (-1: none), so they
// survive the section's contents being replaced.
struct proc_entry {
  uint8_t addr_taken;
  uint8_t needs_gp;
  uint8_t needs_gp_here;
  uint8_t prologue_len;  // 0, 3 or 6 words
  uint8_t ra_state;
  uint8_t continued;     // a later start mark stays part of this procedure
  uint8_t frame_reg;
  uint8_t sp_state;
  int32_t ra_offset;
  uint32_t old_addr;
  uint32_t regs_used;
  uint32_t regs_used_here;
  int32_t frame_size;
  int32_t gpoffset;
  conv_section *scn;
  int32_t first;
  int32_t furthest_target;
  int32_t furthest_branch;
  int32_t ori_inst;
  int32_t lui_inst;
  int32_t latest_mark;
  int32_t ra_inst;
  int32_t alloca_fp_reg;
  int32_t alloca_state;
  uint8_t fp_copy;       // the frame pointer while it holds sp, else 0
  uint8_t table_jump;    // jumps through a register other than ra and t9
  // A frame made in two steps (a second decrement right after the first and
  // its register saves): the second step's size, else 0; and whether sp
  // stands between the two steps again (the first step of a release done).
  int32_t part2;
  uint8_t at_part1;
};

// ---- the conversion's globals ----
extern int proc_table_size;
extern int cur_proc;     // index of the last entry in use, -1 before the first
extern proc_entry *proc; // the entry current_proc last returned
// stubs_address, init_extra, fini_extra and the output's gp value (set by
// the layout) are the link's globals.
extern obj_file *stubs_pobjfile;
extern int pic_verbose;  // phase lines; no option sets it
// Byte order of the words of the object under conversion (plat::ByteOrder).
extern int conv_order;
// The object under conversion holds words that run only where loads
// interlock (ll, sc, sync, branch-likely: MIPS II and later), so none of
// its words reads a loaded register's old value.
extern int conv_interlocked;

// Word i of a code section, and its replacement.
inline uint32_t get_inst(const conv_section *s, int i) {
  const unsigned char *p = s->raw + 4 * i;
  return conv_order == plat::kLittle ? plat::ul32(p) : plat::ub32(p);
}
inline void put_inst(conv_section *s, int i, uint32_t w) {
  unsigned char *p = s->raw + 4 * i;
  if (conv_order == plat::kLittle) plat::pl32(p, w); else plat::pb32(p, w);
}
inline int section_count(const conv_section *s) { return int(uint32_t(s->p_scnhdr->s_size) / 4); }
