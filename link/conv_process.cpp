// Instruction processing of the code conversion: one walk over a code
// section divides it into procedures, grows every frame by 16 bytes for the
// saved gp, stores and reloads gp, corrects stack-relative displacements,
// follows dynamic stack allocation and rewrites calls through registers.
// The load-delay check of the converted text lives here too.
#include "conv_process.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "conv_check.h"
#include "conv_decode.h"
#include "conv_frame.h"
#include "conv_live.h"
#include "conv_map.h"
#include "conv_symbols.h"
#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "platform/mipsinsn.h"

int alloca_state;
int alloca_fp_reg;

namespace {

uint32_t alloca_start_addr, alloca_end_addr;

enum { SEEN_NOTHING = 0, SEEN_SW = 1, SEEN_CALL = 2, SEEN_SWLCL = 3 };

constexpr uint32_t kJrRa = 0x03e00008;
constexpr uint32_t kOpAddi = 8, kOpAddiu = 9, kOpOri = 13, kOpLui = 15, kOpJ = 2, kOpJal = 3;
constexpr uint32_t kFnSyscall = 12, kFnAddu = 33, kFnSubu = 35, kFnOr = 37;

const char *obj_name() { return cur_obj && cur_obj->name ? cur_obj->name : ""; }

// A frame sequence the conversion cannot follow in the procedure holding
// word i of s.  Tracing shows the failed check itself.
[[noreturn]] void frame_failure(const char *expr, int line, const conv_section *s, int i, bool has_word,
                                uint32_t word, const char *reason = nullptr) {
  if (conv_tracing()) error(1, "assertion failed: %s at %s line %d\n", expr, __FILE_NAME__, line);
  conv_refuse(s, i, reason, has_word, word);
}
#define FRAME_CHECK(e) ((e) ? (void)0 : frame_failure(#e, __LINE__, s, i, false, 0))
#define FRAME_CHECK_W(e, w) ((e) ? (void)0 : frame_failure(#e, __LINE__, s, i, true, (w)))
// The same with the reason the message gives.
#define FRAME_CHECK_WHY(e, w, why) ((e) ? (void)0 : frame_failure(#e, __LINE__, s, i, true, (w), (why)))

// Why a frame sequence is refused.
constexpr const char *kSizeChange = "a write to sp changes the frame's size";
constexpr const char *kTooLarge = "the frame cannot grow by 16 bytes";
constexpr const char *kValueInSlot = "sp read as a value in a delay slot that is also a branch target";
constexpr const char *kNoRegister = "no free register for the value of sp";
constexpr const char *kNoFarRegister = "no free register for a frame word out of the displacement's reach";
constexpr const char *kFarInSlot =
    "a frame word out of the displacement's reach accessed in a delay slot that is also a branch target";
constexpr const char *kValueInAlloca = "sp read as a value while the stack grows dynamically";
constexpr const char *kIndexBothSides = "sp plus an index used on both sides of the gp slot";
constexpr const char *kOffsetBothSides =
    "an address sp forms beyond the frame's locals used both as a local's bound and as an argument's address";
constexpr const char *kT9InSlot = "a call whose delay slot sets t9 that the code needs after the call";
constexpr const char *kIndexUnknown = "sp plus an index not known in a frame made in two steps";
constexpr const char *kCallBetween = "a call while sp stands between the two steps of its frame";
constexpr const char *kTwoSteps = "a frame made in two steps without the return address saved between them";
constexpr const char *kStepOrder = "a word of a frame made in two steps laid out before the second step";
constexpr const char *kFpMixed = "the frame pointer read where it holds sp on some ways in and not on others";

// A word that reads sp (or its copy) as a value which must be 16 more, or
// (far) a load or store through it whose displacement cannot reach its
// word 16 bytes higher: rewritten once the section's registers are known.
struct sp_value {
  int index;
  int reg;
  int proc;  // its procedure's entry
  bool far = false;
};
std::vector<sp_value> sp_values;

// The delay slot of a direct call, after which gp is reloaded.
struct gp_reload {
  int slot;
  int proc;
};
std::vector<gp_reload> gp_reloads;

inline uint32_t addr_of(const conv_section *s, int i) {
  return uint32_t(s->p_scnhdr->s_vaddr) + 4u * uint32_t(i);
}
inline bool in_delay_slot(const conv_section *s, int i) {
  return i > 0 && (inst_class(get_inst(s, i - 1)) & BRANCH);
}
inline uint32_t with_imm(uint32_t w, int32_t imm) {
  return (w & ~mips::kMaskImm) | (uint32_t(imm) & mips::kMaskImm);
}
inline bool copy_of_sp(uint32_t w) {
  int to = 0, from = 0;
  return is_move(w, &to, &from) && from == SP && to == FP;
}
inline bool large_frame(const proc_entry *p) { return p->lui_inst >= 0 || p->ori_inst >= 0; }
inline bool in_region(uint32_t a) { return a > alloca_start_addr && a < alloca_end_addr; }

void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *fmt, ...) {
  if (!conv_tracing()) return;
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
}

// sw ra,off(sp): the save the gp slot goes next to.
bool is_ra_save(uint32_t w) { return mips::op(w) == 43 && mips::rt(w) == RA && mips::rs(w) == SP; }

// Records the return address's save at word k: the gp slot is the word
// above it.
void note_ra_save(proc_entry *p, int k, uint32_t w) {
  p->ra_inst = k;
  p->ra_state = RA_SAVED;
  p->ra_offset = mips::simm16(w);
  p->gpoffset = p->ra_offset + 4;
}

void find_gpoffset(const conv_section *s, proc_entry *p, int n) {
  p->gpoffset = 0;
  for (int k = p->first + 1; k < n; ++k) {
    if (chg_proc_start(&s->change[k])) return;
    uint32_t w = get_inst(s, k);
    if (w == kJrRa) return;
    if (is_ra_save(w)) {
      note_ra_save(p, k, w);
      return;
    }
    if (mips::op(w) == kOpJal || (mips::op(w) == 0 && mips::funct(w) == kFnSyscall)) {
      p->gpoffset = -1;
      return;
    }
    if (inst_class(w) & BRANCH) {
      // The delay slot is the block's last word.
      if (k + 1 < n && !chg_proc_start(&s->change[k + 1])) {
        uint32_t d = get_inst(s, k + 1);
        if (is_ra_save(d)) {
          note_ra_save(p, k + 1, d);
        }
      }
      return;
    }
  }
}

// A procedure that makes its frame only after a first test (gcc shrink-wraps
// its prologue) may store its return address well after making the frame,
// past further tests (a division's check for zero, say): its gp slot goes
// next to that word too, above the outgoing arguments.  A slot at 0(sp)
// would lie in the area a callee may use for its register arguments, and
// the frame's words would move from under the stack arguments of its calls.
// The search follows the procedure's words from the allocation at word i
// on, across branches and returns, up to its next change of sp.
void find_late_ra(const conv_section *s, int i, proc_entry *p) {
  const int n = section_count(s);
  for (int k = i + 1; k < n && k <= i + 256; ++k) {
    if (chg_proc_start(&s->change[k])) return;
    const uint32_t w = get_inst(s, k);
    if (is_ra_save(w)) {
      note_ra_save(p, k, w);
      return;
    }
    if (sets_reg(w, nullptr, SP, false)) return;
  }
}

void save_gp(conv_section *s, int i, proc_entry *p, bool large) {
  if (p->gpoffset == 0 && p->ra_inst < 0 && alloca_state != ALLOCA_REGIN && !in_delay_slot(s, i) &&
      !frame_reordered(p))
    find_late_ra(s, i, p);
  if (p->gpoffset == -1 && p->frame_size != 0) p->gpoffset = p->frame_size;
  uint32_t w = get_inst(s, i);
  int rt = int(mips::rt(w));
  uint32_t store = make_inst(_sw, SP, GP, uint32_t(p->gpoffset));
  if (in_delay_slot(s, i)) {
    change_rec *b = &s->change[i - 1];
    insert_before(b, store);
    insert_before(b, w);
    if (large) insert_before(b, make_inst(_addiu, uint32_t(rt), uint32_t(rt), 16));
    put_inst(s, i, 0);
    return;
  }
  change_rec *c = &s->change[i];
  if (large) insert_before(c, make_inst(_addiu, uint32_t(rt), uint32_t(rt), 16));
  if (alloca_state == ALLOCA_REGIN) {
    if (p->gpoffset != 0) {
      insert_after(c, make_inst(_sw, uint32_t(alloca_fp_reg), GP, uint32_t(p->gpoffset - 16)));
      trace("save_gp():\t\t    sw\tgp,%d($29)  ==>  sw\tgp,%d($%d) inst=0x%x file=%s \n",
            p->gpoffset - 16, p->gpoffset, alloca_fp_reg, w, obj_name());
    }
  } else {
    insert_after(c, store);
  }
}

void restore_gp(conv_section *s, int i, bool large) {
  if (!large) return;
  uint32_t w = get_inst(s, i);
  uint32_t grow = make_inst(_addiu, mips::rt(w), mips::rt(w), 16);
  if (in_delay_slot(s, i)) {
    uint32_t b = get_inst(s, i - 1);
    FRAME_CHECK_W(mips::op(b) == 0 && mips::funct(b) == 8, b);
    insert_before(&s->change[i - 1], grow);
  } else {
    insert_before(&s->change[i], grow);
  }
}

// A second decrement of sp by size at word i, right after the first one and
// the register saves it makes room for (gcc makes a frame of more than
// 32 KB so, the saves within reach of the first step), is one frame of
// their sum.  The first step grew by the gp slot, stored above the saves,
// and the second step stays: the frame's words below the slot keep their
// offsets from the final sp, the slot lies above them all.  false: no such
// step.
bool second_step(conv_section *s, int i, proc_entry *p, int32_t size) {
  if (p->sp_state != ONLY_USE_SP || p->part2 != 0 || alloca_state != ALLOCA_INACTIVE || p->fp_copy != 0 ||
      chg_is_target(&s->change[i]))
    return false;
  // Back to the first step: nothing in between but stores through sp and
  // words that leave sp alone, and no way in.  gcc may put the second step
  // in the delay slot of the procedure's first branch: it runs on both of
  // the branch's ways, which then find the whole frame.
  int k = i - 1;
  if (in_delay_slot(s, i)) {
    const uint32_t b = get_inst(s, i - 1);
    if (is_jal_or_jalr(b) || regimm_link(b) || (s->change[i - 1].regs & (1u << SP))) return false;
    k = i - 2;
  }
  for (; k >= p->first; --k) {
    const uint32_t x = get_inst(s, k);
    if ((inst_class(x) & BRANCH) || chg_is_target(&s->change[k + 1])) return false;
    if (mips::op(x) == kOpAddiu && mips::rs(x) == SP && mips::rt(x) == SP) break;
    if (!(s->change[k].regs & (1u << SP))) continue;
    if (!((inst_class(x) & STORE) && mips::rs(x) == SP && mips::rt(x) != SP)) return false;
  }
  if (k < p->first || mips::simm16(get_inst(s, k)) >= 0) return false;
  // The slot the first step placed must be above the second step's words:
  // next to a return address saved between the steps, or at the top.
  FRAME_CHECK_WHY(p->gpoffset > 0 && (p->ra_inst < i || p->gpoffset == p->frame_size), get_inst(s, i), kTwoSteps);
  p->part2 = size;
  p->frame_size += size;
  p->gpoffset += size;
  return true;
}

// The constant reg holds before word i on every way into it.  1: known
// (*val); 0: something else on every way (loaded, an argument, computed
// from such values: an array's index, say); -1: the ways differ, or one is
// not followed.
int constant_before(const conv_section *s, int i, const proc_entry *p, int reg, int32_t *val) {
  const reg_values v = values_before(s, i, p, reg);
  if (v.kind == VAL_COMPUTED) return 0;
  if (v.kind != VAL_KNOWN || v.n != 1) return -1;
  *val = v.v[0];
  return 1;
}

// The constant that lui and ori (or li) give reg before word i, or 0.
int32_t set_constant(const conv_section *s, int i, const proc_entry *p, int reg) {
  int32_t v = 0;
  return constant_before(s, i, p, reg, &v) == 1 ? v : 0;
}

// The second step that follows the decrement of sp at word i, with only
// stores through sp and words that leave sp alone in between; -1: none.
int second_step_ahead(const conv_section *s, int i) {
  const int n = section_count(s);
  auto step = [&](uint32_t x) {
    return mips::rs(x) == SP && ((mips::op(x) == kOpAddiu && mips::rt(x) == SP && mips::simm16(x) < 0) ||
                                 (is_subu(x) && mips::rd(x) == SP));
  };
  for (int k = i + 1; k < n && k <= i + 64; ++k) {
    const uint32_t x = get_inst(s, k);
    if (chg_proc_start(&s->change[k]) || chg_is_target(&s->change[k])) return -1;
    if (inst_class(x) & BRANCH) {
      // The second step in the delay slot of a branch that leaves sp alone.
      const bool ok = k + 1 < n && !is_jal_or_jalr(x) && !regimm_link(x) && !uses_reg(x, nullptr, SP, false) &&
                      !chg_is_target(&s->change[k + 1]) && step(get_inst(s, k + 1));
      return ok ? k + 1 : -1;
    }
    if (step(x)) return k;
    if ((inst_class(x) & STORE) && mips::rs(x) == SP && mips::rt(x) != SP) continue;
    if (uses_reg(x, nullptr, SP, false) || sets_reg(x, nullptr, SP, false)) return -1;
  }
  return -1;
}

// sp goes between the two steps of a frame made in two, or back below them:
// the gp slot's offset follows sp.
void to_part1(proc_entry *p) {
  p->at_part1 = 1;
  p->gpoffset -= p->part2;
}
void to_part2(proc_entry *p) {
  p->at_part1 = 0;
  p->gpoffset += p->part2;
}

void manipulate_frameptr(conv_section *s, int i, proc_entry *p) {
  uint32_t w = get_inst(s, i);
  int32_t imm = mips::simm16(w);
  if (imm < 0) {
    if (second_step(s, i, p, -imm)) return;
    FRAME_CHECK_WHY(p->sp_state == BEFORE_SP_CHANGED, w, kSizeChange);
    // A frame within 16 bytes of 32 KB grows by a word of its own.
    const bool apart = imm - 16 < -32768;
    // Without a return address saved between them, the slot of a frame made
    // in two steps goes to the top, above the words of both.
    if (alloca_state == ALLOCA_INACTIVE && !in_delay_slot(s, i) && (p->gpoffset == 0 || p->ra_inst > i)) {
      const int k2 = second_step_ahead(s, i);
      if (k2 >= 0 && ((p->gpoffset == 0 && p->ra_inst < 0) || p->ra_inst > k2)) p->gpoffset = -1;
    }
    p->frame_size = -imm;
    if (!apart) put_inst(s, i, with_imm(w, imm - 16));
    save_gp(s, i, p, false);
    // (The slot stays within reach: at most the frame's size above sp.)
    FRAME_CHECK_WHY(p->gpoffset <= 32767, w, kTooLarge);
    if (apart) {
      // Before the allocation, or before the branch it has moved ahead of
      // with the slot's store.
      const uint32_t down = make_inst(_addiu, SP, SP, uint32_t(-16));
      insert_before(&s->change[in_delay_slot(s, i) ? i - 1 : i], down);
    }
    p->sp_state = ONLY_USE_SP;
  } else {
    // Released before any allocation the walk has seen: what lies between
    // the two (or the frame the release belongs to) is not followed, and
    // the converted procedure would run with a wrong sp.
    if (p->sp_state != ONLY_USE_SP) {
      if (conv_tracing())
        error(1, "assertion failed: p->sp_state == ONLY_USE_SP at %s line %d\n", __FILE_NAME__, __LINE__);
      error(1, "cannot picify routine which increments sp and doesn't decrment it in object %s, procedure %s\n",
            conv_object_name().c_str(), conv_proc_name(s, i).c_str());
      telmar_exit(1);
    }
    if (p->part2 != 0 && !p->at_part1) {
      // The release of a frame made in two steps undoes the second first.
      FRAME_CHECK_WHY(imm == p->part2, w, kSizeChange);
      to_part1(p);
      return;
    }
    const bool first_step = p->at_part1;
    if (first_step) to_part2(p);
    // A release undoes the whole frame, or the first step of one made in
    // two: one that leaves part of the frame (a way the flow does not
    // follow) would take the slot's 16 bytes from words still in use.
    if (p->frame_size > 0)
      FRAME_CHECK_WHY(imm == (first_step ? p->frame_size - p->part2 : p->frame_size), w, kSizeChange);
    if (imm + 16 > 32767) {
      // The release (a first step's, or a frame's within 16 bytes of
      // 32 KB) and the slot's 16 bytes do not fit one word: sp goes up by
      // 16 first.
      const uint32_t up = make_inst(_addiu, SP, SP, 16);
      const bool slot = in_delay_slot(s, i);
      if (slot) FRAME_CHECK_WHY(!uses_reg(get_inst(s, i - 1), nullptr, SP, false), w, kTooLarge);
      insert_before(&s->change[slot ? i - 1 : i], up);
      return;
    }
    put_inst(s, i, with_imm(w, imm + 16));
    restore_gp(s, i, false);
  }
}

void long_adjustsp(conv_section *s, int i, proc_entry *p) {
  uint32_t w = get_inst(s, i);
  uint32_t rt = mips::rt(w);
  p->ori_inst = p->lui_inst = -1;
  int32_t size = 0;
  if (alloca_state == ALLOCA_INACTIVE) {
    // The size the register holds on every way in (lui and ori, li, or
    // addiu from $0).
    if (constant_before(s, i, p, int(rt), &size) == 1) p->lui_inst = i;
  } else {
    for (int k = i - 1; k >= p->first; --k) {
      uint32_t x = get_inst(s, k);
      if (mips::op(x) == kOpOri && mips::rt(x) == rt && p->ori_inst < 0) p->ori_inst = k;
      if (mips::op(x) == kOpLui && mips::rt(x) == rt) {
        p->lui_inst = k;
        break;
      }
    }
    if (p->lui_inst >= 0) size += int32_t(mips::imm16(get_inst(s, p->lui_inst)) << 16);
    // (ori takes its immediate unsigned.)
    if (p->ori_inst >= 0) size += int32_t(mips::imm16(get_inst(s, p->ori_inst)));
  }
  bool large = large_frame(p);
  if (!large) FRAME_CHECK_WHY(alloca_state == ALLOCA_REGIN, w, kSizeChange);
  if (is_subu(w)) {
    // A frame of more than 64 KB: its second step.
    if (large && second_step(s, i, p, size)) return;
    // Another frame over the one made: its slot and words are not followed.
    if (large) FRAME_CHECK_WHY(p->sp_state == BEFORE_SP_CHANGED || alloca_state != ALLOCA_INACTIVE, w, kSizeChange);
    p->sp_state = ONLY_USE_SP;
    p->frame_size = size;
    save_gp(s, i, p, large);
  } else if (large && p->part2 != 0 && !p->at_part1) {
    FRAME_CHECK_WHY(size == p->part2, w, kSizeChange);
    to_part1(p);
  } else {
    FRAME_CHECK_WHY(!p->at_part1, w, kSizeChange);
    restore_gp(s, i, large);
  }
}

// addu reg, sp, $0 builds an argument block when stores through reg below
// the gp slot lead to a call.
int buildparm(const conv_section *s, int i, const proc_entry *p, int n, int reg) {
  if (!((reg >= 8 && reg <= 15) || reg == 24 || reg == 25)) return 0;
  int state_flag = SEEN_NOTHING;
  for (int k = i + 1; k < n; ++k) {
    uint32_t w = get_inst(s, k);
    uint32_t op = mips::op(w);
    bool store = op == 40 || op == 41 || op == 42 || op == 43 || op == 46;
    if (store && int(mips::rs(w)) == reg && mips::imm16(w) < uint32_t(p->gpoffset)) {
      FRAME_CHECK_W(state_flag < SEEN_CALL, w);
      state_flag = SEEN_SW;
    } else if (is_jalr(w) || op == kOpJal) {
      if (op == kOpJal && alloca_state == ALLOCA_REGIN) return state_flag == SEEN_SW;
      if (state_flag == SEEN_SW) return 1;
      FRAME_CHECK_W(state_flag == SEEN_SWLCL, w);
      return 0;
    } else {
      FRAME_CHECK_W(!(op == 0 && sets_reg(w, nullptr, reg, false)), w);
    }
  }
  error(1, "assertion failed: FALSE at %s line %d\n", __FILE_NAME__, __LINE__);
  return 0;
}

// Adds delta to dest after word i, whose result is dest.  In a delay slot
// the instruction moves before the branch, into a temporary when the
// branch reads dest, and the correction takes the slot.
void correct_after(conv_section *s, int i, proc_entry *p, int dest, int delta) {
  uint32_t w = get_inst(s, i);
  if (!in_delay_slot(s, i)) {
    insert_after(&s->change[i], make_inst(_addiu, uint32_t(dest), uint32_t(dest), uint32_t(delta)));
    return;
  }
  uint32_t b = get_inst(s, i - 1);
  int tmp = dest;
  if (uses_reg(b, nullptr, dest, false)) {
    if ((inst_class(b) & PCREL) && p->ra_state == RA_SAVED)
      tmp = RA;
    else if (!uses_reg(b, nullptr, AT, false) &&
             (!uses_reg(w, nullptr, AT, false) || only_sets_reg(w, nullptr, AT, false)))
      tmp = AT;
    else
      FRAME_CHECK_W(false, w);
  }
  uint32_t copy = inst_class(w) & WRITES_RD ? (w & ~mips::kMaskRd) | mips::RD(uint32_t(tmp))
                                            : (w & ~mips::kMaskRt) | mips::RT(uint32_t(tmp));
  insert_before(&s->change[i - 1], copy);
  set_chg_type(&s->change[i], DELETE);
  insert_after(&s->change[i], make_inst(_addiu, uint32_t(tmp), uint32_t(dest), uint32_t(delta)));
  if (delta < 0)
    trace("fix_reg_usage():\t    addui\t$%d,$%d,%d  ==>  addui\t$%d,$%d,%d  file=%s word=0x%x\n", tmp,
          dest, 16, tmp, dest, -16, obj_name(), w);
}

// Registers that hold an address into the frame below the gp slot (a
// local's, which keeps its offset from sp) at each word of a procedure:
// a forward flow from its entry over copies, constants and indexes added,
// and the frame words such addresses are kept in (every full-word store
// there stores one).  Asked for when an address formed at or above the slot
// is compared with another: a local's address there makes it a bound of a
// local array (gcc ends a loop on an address past the array's end).
struct local_flow {
  const conv_section *s = nullptr;
  int proc = -1;
  int first = 0;
  std::vector<uint32_t> in;       // from word first on
  std::vector<uint8_t> reached;
  std::vector<int32_t> slots;     // sp offsets holding local addresses only
};
local_flow lflow;


// The registers word w leaves holding a local's address, from m before it.
uint32_t local_step(const conv_section *s, int k, const proc_entry *p, uint32_t w, uint32_t m,
                    const std::vector<int32_t> &slots) {
  const uint32_t cls = inst_class(w);
  const int rs = int(mips::rs(w)), rt = int(mips::rt(w)), rd = int(mips::rd(w));
  auto lp = [&](int r) { return r != 0 && ((m >> r) & 1u) != 0; };
  int dest = -1;
  bool val = false;
  const uint32_t op = mips::op(w);
  if (cls & WRITES_RT) dest = rt;
  if (cls & WRITES_RD) dest = rd;
  if (op == kOpAddiu || op == kOpAddi) {
    val = frame_base_at(s, k, p, rs) ? uint32_t(mips::simm16(w)) < uint32_t(p->gpoffset) : lp(rs);
  } else if (op == 0 && (mips::funct(w) == kFnAddu || mips::funct(w) == kFnOr)) {
    // An index into the frame, a copy, or a local's address plus an index.
    val = frame_base_at(s, k, p, rs) || frame_base_at(s, k, p, rt) || lp(rs) != lp(rt);
  } else if (op == 0 && mips::funct(w) == kFnSubu) {
    val = frame_base_at(s, k, p, rs) || (lp(rs) && !lp(rt));
  } else if ((cls & LOAD) && !(cls & COP_LOAD) && op == 35 && frame_base_at(s, k, p, rs)) {
    for (int32_t o : slots) val |= o == mips::simm16(w);
  }
  if (dest > 0) m = val ? (m | (1u << dest)) : (m & ~(1u << dest));
  if (cls & LINK) m &= ~(1u << RA);
  return m;
}

void compute_local_flow(const conv_section *s, const proc_entry *p, int n) {
  lflow.s = s;
  lflow.proc = int(p - cur_obj->proc_table);
  lflow.first = p->first;
  lflow.slots.clear();
  constexpr uint32_t kCallerSaved = 0x8300fffeu;
  std::vector<int> work;
  auto run = [&]() {
    lflow.in.assign(size_t(n - p->first), 0);
    lflow.reached.assign(size_t(n - p->first), 0);
    auto reach = [&](int t, uint32_t m) {
      if (!own_word(s, p, t, n)) return;
      const size_t x = size_t(t - p->first);
      if (!lflow.reached[x]) {
        lflow.reached[x] = 1;
        lflow.in[x] = m;
        work.push_back(t);
      } else if ((lflow.in[x] & m) != lflow.in[x]) {
        lflow.in[x] &= m;
        work.push_back(t);
      }
    };
    reach(p->first, 0);
    long steps = 0;
    while (!work.empty() && ++steps < 2000000) {
      const int k = work.back();
      work.pop_back();
      uint32_t m = lflow.in[size_t(k - p->first)];
      const uint32_t w = get_inst(s, k);
      if (!(inst_class(w) & BRANCH)) {
        reach(k + 1, local_step(s, k, p, w, m, lflow.slots));
        continue;
      }
      if (k + 1 >= n) continue;
      // The delay slot runs on the branch's way.
      m = local_step(s, k, p, w, m, lflow.slots);
      const uint32_t after = local_step(s, k + 1, p, get_inst(s, k + 1), m, lflow.slots);
      const uint32_t op = mips::op(w);
      if (is_jal_or_jalr(w) || regimm_link(w)) {
        reach(k + 2, after & ~kCallerSaved);
        continue;
      }
      if (op == 0 && mips::funct(w) == 8) continue;
      if (op == kOpJ) {
        const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
        const uint32_t target = (mips::target26(w) << 2) | (vaddr & 0xf0000000u);
        if (!chg_indirect(&s->change[k]) && target >= vaddr) reach(int((target - vaddr) / 4), after);
        continue;
      }
      if (inst_class(w) & PCREL) {
        const int64_t t = int64_t(k) + 1 + mips::simm16(w);
        if (t >= 0 && t < n) reach(int(t), after);
      }
      const bool always = (w & 0xffff0000u) == 0x10000000u || (w & 0xffff0000u) == 0x04010000u;
      if (!always) reach(k + 2, after);
    }
  };
  // The frame words kept addresses in: first every word stored through
  // sp below the slot, then only those whose every store is a local's
  // address.
  run();
  for (size_t x = 0; x < lflow.reached.size(); ++x) {
    if (!lflow.reached[x]) continue;
    const uint32_t w = get_inst(s, p->first + int(x));
    if (mips::op(w) == 43 && frame_base_at(s, p->first + int(x), p, int(mips::rs(w))) && mips::simm16(w) >= 0 &&
        mips::simm16(w) < p->gpoffset) {
      const int32_t o = mips::simm16(w);
      bool have = false;
      for (int32_t q : lflow.slots) have |= q == o;
      if (!have) lflow.slots.push_back(o);
    }
  }
  for (int round = 0; round < 8 && !lflow.slots.empty(); ++round) {
    run();
    std::vector<int32_t> keep;
    for (int32_t o : lflow.slots) {
      bool ok = true;
      for (size_t x = 0; x < lflow.reached.size() && ok; ++x) {
        if (!lflow.reached[x]) continue;
        const uint32_t w = get_inst(s, p->first + int(x));
        if ((inst_class(w) & STORE) && frame_base_at(s, p->first + int(x), p, int(mips::rs(w))) && mips::simm16(w) > o - 4 &&
            mips::simm16(w) < o + 4)
          ok = mips::op(w) == 43 && mips::simm16(w) == o && ((lflow.in[x] >> mips::rt(w)) & 1u);
      }
      if (ok) keep.push_back(o);
    }
    const bool stable = keep.size() == lflow.slots.size();
    lflow.slots.swap(keep);
    if (stable) return;
  }
  lflow.slots.clear();
  run();
}

// Whether register r holds a local's address before word k of p.
bool local_address_at(const conv_section *s, const proc_entry *p, int k, int r, int n) {
  if (r == 0) return false;
  if (lflow.s != s || lflow.proc != int(p - cur_obj->proc_table) || lflow.first != p->first)
    compute_local_flow(s, p, n);
  if (k < lflow.first || size_t(k - lflow.first) >= lflow.reached.size() || !lflow.reached[size_t(k - lflow.first)])
    return false;
  return (lflow.in[size_t(k - lflow.first)] >> r) & 1u;
}

// What the uses of an address formed from sp (or its copy) at word i into
// rd show, followed along the branches until rd and its copies are written
// again: accesses (the address plus the constants added on the way and the
// access's own; an index taken as 0) below the gp slot or at or above it;
// the address let out (stored outside the frame, passed to a call or
// returned) where it stands; compared with (or subtracted from) a local's
// address or with another value.  Words of the frame it is kept in are
// followed too.  A constant added to the address makes an address of its
// own, which points at a word of its own: given, where sums is, as the word
// that forms it, its register and its offset, and not followed here.
enum : unsigned { U_BELOW = 1, U_ABOVE = 2, U_CMP_LOCAL = 4, U_CMP_OTHER = 8, U_OUT_ABOVE = 16 };
struct formed_sum {
  int k, reg;
  int32_t start;
};
unsigned address_uses(const conv_section *s, int i, const proc_entry *p, int n, int rd, int32_t start,
                      std::vector<formed_sum> *sums = nullptr) {
  // Frame words (sp offsets) the address was stored in, with its value, on
  // the way a state follows: a word stored over again holds something else
  // from there on (a pointer variable without optimisation takes many
  // values in turn).  The oldest gives way when a way keeps more.
  struct Kept {
    int32_t off, val;
  };
  constexpr int kKept = 8;
  struct State {
    int k;
    int32_t c[32];  // tracked registers' constants, INT32_MIN: not tracked
    int nkept;
    Kept kept[kKept];
    void keep(int32_t off, int32_t val) {
      forget(off, 4);
      if (nkept == kKept) {
        for (int q = 1; q < kKept; ++q) kept[q - 1] = kept[q];
        --nkept;
      }
      kept[nkept++] = {off, val};
    }
    // A store of size bytes at off: what it reaches holds something else.
    void forget(int32_t off, int32_t size) {
      int m = 0;
      for (int q = 0; q < nkept; ++q)
        if (kept[q].off + 4 <= off || off + size <= kept[q].off) kept[m++] = kept[q];
      nkept = m;
    }
  };
  constexpr int32_t kNone = INT32_MIN;
  unsigned u = 0;
  // (Signed: an index the walk takes as 0 may stand behind an offset below
  // sp, as in addu v0,sp,v0; lbu a1,-22(v0), an array of the locals.)
  auto note = [&](int32_t off) { u |= off < p->gpoffset ? U_BELOW : U_ABOVE; };
  // Let out: the register may be left over where a call or a return reads
  // its arguments or results without carrying it.
  auto out = [&](int32_t off) { u |= off < p->gpoffset ? U_BELOW : U_OUT_ABOVE; };
  auto compared = [&](int k, int other) {
    if (other == 0) return;
    u |= local_address_at(s, p, k, other, n) ? U_CMP_LOCAL : U_CMP_OTHER;
  };
  std::vector<State> work;
  // What a transfer at word b does once its delay slot has run in cur:
  // a call takes a0-a3 and may change the temporaries, a return hands
  // over v0 and v1, a branch goes on at its target too.  False when the
  // code does not go on after the delay slot.
  auto transferred = [&](State &cur, int b) {
    const uint32_t w = get_inst(s, b);
    const uint32_t op = mips::op(w), fn = mips::funct(w);
    if (is_jal_or_jalr(w) || regimm_link(w)) {
      for (int r = 4; r <= 7; ++r)  // a0-a3
        if (cur.c[r] != kNone) out(cur.c[r]);
      for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 31}) cur.c[r] = kNone;
    }
    if (op == 0 && fn == 8) {
      if (int(mips::rs(w)) == RA)
        for (int r : {2, 3})  // v0, v1 returned
          if (cur.c[r] != kNone) out(cur.c[r]);
      return false;
    }
    if ((inst_class(w) & PCREL) && !regimm_link(w)) {
      const int64_t t = int64_t(b) + 1 + mips::simm16(w);
      if (t >= 0 && t < n) {
        State g = cur;
        g.k = int(t);
        work.push_back(g);
      }
    }
    // A transfer that always goes leaves no fall-through (its target
    // followed above when pc-relative).
    return !(op == kOpJ || (w & 0xffff0000u) == 0x10000000u || (w & 0xffff0000u) == 0x04010000u);
  };
  {
    State st;
    st.k = i + 1;
    st.nkept = 0;
    for (int32_t &x : st.c) x = kNone;
    st.c[rd] = start;
    // Formed in a delay slot: the transfer before it takes it first.
    if (!in_delay_slot(s, i) || transferred(st, i - 1)) work.push_back(st);
  }
  // How often the walk met each word: a table the size of the section,
  // kept zero between walks (a walk meets at most a few thousand words, and
  // a procedure may ask for many).
  static std::vector<uint8_t> seen;
  static std::vector<int> met;
  if (seen.size() < size_t(n)) seen.resize(size_t(n), 0);
  struct Clear {
    ~Clear() {
      for (int k : met) seen[size_t(k)] = 0;
      met.clear();
    }
  } clear;
  int steps = 0;
  while (!work.empty() && steps < 4000) {
    State cur = work.back();
    work.pop_back();
    int branch = -1;  // a transfer whose delay slot comes next
    for (int k = cur.k; k < n && steps < 4000; ++k, ++steps) {
      bool any = cur.nkept != 0;
      for (int32_t x : cur.c) any |= x != kNone;
      if (!any) break;
      if (k != cur.k && seen[size_t(k)] > 3 && branch < 0) break;
      if (seen[size_t(k)]++ == 0) met.push_back(k);
      const uint32_t w = get_inst(s, k);
      const uint32_t cls = inst_class(w);
      const uint32_t op = mips::op(w), fn = mips::funct(w);
      const int rs = int(mips::rs(w)), rt = int(mips::rt(w)), wrd = int(mips::rd(w));
      const int32_t crs = (cls & HAS_RS) ? cur.c[rs] : kNone, crt = (cls & HAS_RT) ? cur.c[rt] : kNone;
      int dest = -1;
      int32_t dval = kNone;
      if ((cls & (LOAD | STORE)) && crs != kNone) {
        note(crs + mips::simm16(w));  // an access through the address
        if ((cls & STORE) && crt != kNone) out(crt);  // the address stored away
      } else if ((cls & STORE) && crt != kNone && frame_base_at(s, k, p, rs) && op == 43 && mips::simm16(w) >= 0 &&
                 mips::simm16(w) < p->gpoffset) {
        cur.keep(mips::simm16(w), crt);  // kept in a word of the frame
      } else if ((cls & STORE) && frame_base_at(s, k, p, rs) && cur.nkept != 0) {
        // (swl and swr reach at most the word of their address.)
        cur.forget(mips::simm16(w), op == 40 ? 1 : op == 41 ? 2 : op == 61 ? 8 : 4);
      } else if ((cls & LOAD) && op == 35 && frame_base_at(s, k, p, rs) && cur.nkept != 0) {
        for (int q = 0; q < cur.nkept; ++q)
          if (cur.kept[q].off == mips::simm16(w)) dest = rt, dval = cur.kept[q].val;
      } else if ((op == kOpAddiu || op == kOpAddi) && crs != kNone) {
        dest = rt, dval = crs + mips::simm16(w);  // a constant more
      } else if ((op == 4 || op == 5) && (crs != kNone) != (crt != kNone)) {
        compared(k, crs != kNone ? rt : rs);  // beq, bne
      } else if (op == 0 && (fn == 42 || fn == 43) && (crs != kNone) != (crt != kNone)) {
        compared(k, crs != kNone ? rt : rs);  // slt, sltu
      } else if (op == 0 && fn == kFnSubu && crt != kNone && crs == kNone) {
        compared(k, rs);  // the distance from another address
      } else if (op == 0 && (fn == kFnAddu || fn == kFnSubu || fn == kFnOr) && (crs != kNone) != (crt != kNone)) {
        // addu, subu, or: an index more, with its value when the code sets
        // it to a constant (a frame of more than 32 KB reached through
        // lui/ori).
        dest = wrd, dval = crs != kNone ? crs : crt;
        const reg_values v = fn == kFnAddu ? values_before(s, k, p, crs != kNone ? rt : rs) : reg_values{};
        if (fn == kFnAddu && v.kind == VAL_KNOWN && v.n > 0) {
          bool one_side = true;
          for (int q = 1; q < v.n; ++q)
            one_side &= (uint32_t(dval) + uint32_t(v.v[q]) >= uint32_t(p->gpoffset)) ==
                        (uint32_t(dval) + uint32_t(v.v[0]) >= uint32_t(p->gpoffset));
          if (sums && one_side) {
            sums->push_back({k, wrd, int32_t(uint32_t(dval) + uint32_t(v.v[0]))});
            dest = -1;
          } else {
            dval += v.v[0];
          }
        }
      } else if ((op == 4 || op == 5 || (op == 0 && (fn == 42 || fn == 43 || fn == kFnSubu))) && crs != kNone &&
                 crt != kNone) {
        // Two of its own values compared.
      } else if ((cls & BRANCH) && op != 0 && op != kOpJ && op != kOpJal) {
        // A test against zero.
      } else {
        // Any other use lets the address out: it counts where it stands.
        if (crs != kNone && !(op == 0 && fn == 8)) out(crs);
        if (crt != kNone && !(cls & (LOAD | WRITES_RT))) out(crt);
      }
      // What the word writes is no longer the address, unless it is the new one.
      for (int r = 1; r < 32; ++r)
        if (cur.c[r] != kNone && sets_reg(w, nullptr, r, false)) cur.c[r] = kNone;
      if (dest > 0) cur.c[dest] = dval;
      if (branch >= 0) {
        // The delay slot has run: the transfer's ways.
        if (!transferred(cur, branch)) break;
        branch = -1;
      } else if (cls & BRANCH) {
        if (k + 1 >= n) break;
        branch = k;
      }
    }
  }
  return u;
}

// The constant an address formed at word i as sp (or its copy) plus an
// index starts from: the index's value when the code sets it to a
// constant, else 0 (an array's index, within the frame).
int32_t index_start(const conv_section *s, int i, const proc_entry *p) {
  const uint32_t aw = get_inst(s, i);
  const int index = frame_base_at(s, i, p, int(mips::rs(aw))) ? int(mips::rt(aw)) : int(mips::rs(aw));
  if (index == 0) return 0;
  const reg_values v = values_before(s, i, p, index);
  if (v.kind == VAL_KNOWN) {
    // A constant on every way in (one of two arguments' words by the way
    // in, say): the address points at the same side of the gp slot on each.
    for (int q = 1; q < v.n; ++q)
      FRAME_CHECK_WHY((uint32_t(v.v[q]) >= uint32_t(p->gpoffset)) == (uint32_t(v.v[0]) >= uint32_t(p->gpoffset)),
                      aw, kIndexBothSides);
    return v.v[0];
  }
  // A frame made in two steps is reached by large constant indexes: one
  // made otherwise than the walk follows may lead past the whole frame,
  // where the words move (the procedure's arguments).  (An index computed
  // or loaded is an array's, within the frame.)
  if (p->part2 != 0) FRAME_CHECK_WHY(v.kind == VAL_COMPUTED, aw, kIndexUnknown);
  return 0;
}

// Whether the address formed from sp plus start at word i into rd moves up
// with the words at and above the gp slot.  Its uses decide: accessed
// below the slot or compared with a local's address (a bound past a local
// array's end, which gcc forms beyond the frame), it stays with the
// locals; accessed at or above the slot, or let out there, it moves; used
// both ways it cannot be kept right.  An address whose uses tell nothing
// moves by its offset.  (A local's address that C lets a program form
// lies below the slot, the return address's save above it; only the
// compiler's own bounds go further, and it only compares them.)
// What the uses u of an address at offset start from sp tell (see
// address_moves): 1 it moves, 0 it stays, -1 they tell nothing; both ways
// refused.
int uses_verdict(const conv_section *s, int i, const proc_entry *p, unsigned u, int32_t start, const char *why) {
  const bool by_offset = uint32_t(start) >= uint32_t(p->gpoffset);
  const bool local = (u & (U_BELOW | U_CMP_LOCAL)) != 0;
  const bool beyond = (u & U_ABOVE) != 0 || (by_offset && (u & U_CMP_OTHER) != 0);
  FRAME_CHECK_WHY(!(local && beyond), get_inst(s, i), why);
  if (local) return 0;
  if (beyond || (u & U_OUT_ABOVE)) return 1;
  return u == 0 ? -1 : by_offset;
}

// The words that form a sum from an address and a constant, corrected by
// the difference of what each points at: the words of the section and
// their correction.
std::unordered_map<int, int> sum_fixes;

// A sum formed from an address whose converted value moved or not (moves):
// it points at a word of its own, and where that word's place changed
// otherwise than the address's, the word that forms it corrects it.  Its
// own sums follow.
void judge_sum(conv_section *s, proc_entry *p, int n, const formed_sum &f, bool base_moves, const char *why,
               int nest) {
  std::vector<formed_sum> more;
  // (Compared with a value of no known kind, it tells nothing: it follows
  // the address it is formed from.)
  const unsigned u = address_uses(s, f.k, p, n, f.reg, f.start, nest < 3 ? &more : nullptr) & ~U_CMP_OTHER;
  const int v = uses_verdict(s, f.k, p, u, f.start, why);
  const bool moves = v < 0 ? base_moves : v == 1;
  if (moves != base_moves) {
    const int delta = moves ? 16 : -16;
    const auto it = sum_fixes.find(f.k);
    if (it == sum_fixes.end()) {
      sum_fixes.emplace(f.k, delta);
      correct_after(s, f.k, p, f.reg, delta);
    } else {
      // Reached from addresses that moved otherwise.
      const int i = f.k;
      FRAME_CHECK_WHY(it->second == delta, get_inst(s, i), why);
    }
  }
  for (const formed_sum &m : more) judge_sum(s, p, n, m, moves, why, nest + 1);
}

// Whether the address formed from sp plus start at word i into rd moves up
// with the words at and above the gp slot.  Its uses decide: accessed
// below the slot or compared with a local's address (a bound past a local
// array's end, which gcc forms beyond the frame), it stays with the
// locals; accessed at or above the slot, or let out there, it moves; used
// both ways it cannot be kept right.  An address whose uses tell nothing
// moves by its offset.  (A local's address that C lets a program form
// lies below the slot, the return address's save above it; only the
// compiler's own bounds go further, and it only compares them.)  Sums of
// it and constants are judged apart, each by what it points at.
bool address_moves(conv_section *s, int i, proc_entry *p, int n, int rd, int32_t start, const char *why) {
  std::vector<formed_sum> sums;
  const unsigned u = address_uses(s, i, p, n, rd, start, &sums);
  const int v = uses_verdict(s, i, p, u, start, why);
  const bool moves = v < 0 ? uint32_t(start) >= uint32_t(p->gpoffset) : v == 1;
  for (const formed_sum &f : sums) judge_sum(s, p, n, f, moves, why, 0);
  return moves;
}

// The value of sp (or of the frame pointer that copies it) read by word i:
// the address of the frame's word 0.  The words at and above gpoffset kept
// their addresses and those below moved down with sp, so word 0 moved only
// when the gp slot is at the bottom of the frame (gpoffset 0): the value
// read must then be 16 more.  A difference with it is corrected after the
// subu; any other reader takes sp + 16 from a free register, which the
// section's walk chooses once it knows every procedure's registers.
void value_use(conv_section *s, int i, proc_entry *p, int reg) {
  if (p->gpoffset != 0) return;
  uint32_t w = get_inst(s, i);
  if (is_subu(w)) {
    const bool minuend = int(mips::rs(w)) == reg, subtrahend = int(mips::rt(w)) == reg;
    if (minuend != subtrahend) correct_after(s, i, p, int(mips::rd(w)), minuend ? 16 : -16);
    return;
  }
  sp_values.push_back({i, reg, int(p - cur_obj->proc_table)});
}

// Adds a word before word i's own place, after the words already there.
void insert_last_before(change_rec *c, uint32_t word) {
  alloc_inst(c);
  const int pre = int(chg_pre_index(c));
  TELMAR_ASSERT(pre > int(chg_post_count(c)));
  for (int k = pre; k < MAXINST; ++k) c->inst[k - 1] = c->inst[k];
  c->inst[MAXINST - 1] = word;
  set_chg_pre_index(c, uint32_t(pre - 1));
}

// The load or store at word v.index reaches its word through v.reg
// plus 16, which no displacement holds: a register gets v.reg + 16 right
// before it (before its branch when it is a delay slot) and the word uses
// it as its base.  A load of a general register takes its own destination
// when the branch does not read it; else a free register.
void far_through_register(conv_section *s, const sp_value &v) {
  const int i = v.index;
  proc_entry *p = &cur_obj->proc_table[v.proc];
  const uint32_t w = get_inst(s, i);
  const bool slot = in_delay_slot(s, i);
  // Entered by a jump, the slot would miss the word put before its branch.
  if (slot) FRAME_CHECK_WHY(!chg_is_target(&s->change[i]), w, kFarInSlot);
  const uint32_t op = mips::op(w);
  const int rt = int(mips::rt(w));
  const bool gpr_load = op == 32 || op == 33 || op == 35 || op == 36 || op == 37;  // lb lh lw lbu lhu
  int r = -1;
  if (gpr_load && rt != 0 && rt != v.reg && !(slot && uses_reg(get_inst(s, i - 1), nullptr, rt, false))) {
    r = rt;
  } else {
    uint32_t exclude = s->change[i].regs | (1u << v.reg) | (1u << SP) | (1u << GP) | (1u << T9);
    if (slot) exclude |= s->change[i - 1].regs;
    r = find_reg(s, i, exclude);
    FRAME_CHECK_WHY(r >= 0, w, kNoFarRegister);
    p->regs_used |= 1u << r;
  }
  const uint32_t nw = (w & ~mips::kMaskRs) | mips::RS(uint32_t(r));
  put_inst(s, i, nw);
  setup_change_regs(nw, &s->change[i]);
  insert_last_before(&s->change[slot ? i - 1 : i], make_inst(_addiu, uint32_t(v.reg), uint32_t(r), 16));
  liveness_set_before(s, slot ? i - 1 : i, v.reg, r);
}

// Word v.index reads v.reg as a value that must be 16 more: a free register
// gets reg + 16 right before it (before its branch when it is a delay
// slot), and the word reads that register instead.
void value_through_register(conv_section *s, const sp_value &v) {
  const int i = v.index;
  proc_entry *p = &cur_obj->proc_table[v.proc];
  const uint32_t w = get_inst(s, i);
  const uint32_t cls = inst_class(w);
  if (v.far) {
    far_through_register(s, v);
    return;
  }
  const bool rs_read = (cls & HAS_RS) && int(mips::rs(w)) == v.reg && !(cls & (LOAD | STORE));
  const bool rt_read = (cls & HAS_RT) && int(mips::rt(w)) == v.reg && !(cls & (LOAD | WRITES_RT));
  if (!rs_read && !rt_read) return;
  const bool slot = in_delay_slot(s, i);
  // Entered by a jump, the slot would miss the word put before its branch.
  if (slot) FRAME_CHECK_WHY(!chg_is_target(&s->change[i]), w, kValueInSlot);
  uint32_t exclude = s->change[i].regs | (1u << v.reg) | (1u << SP) | (1u << GP) | (1u << T9);
  if (slot) exclude |= s->change[i - 1].regs;
  const int r = find_reg(s, i, exclude);
  FRAME_CHECK_WHY(r >= 0, w, kNoRegister);
  uint32_t nw = w;
  if (rs_read) nw = (nw & ~mips::kMaskRs) | mips::RS(uint32_t(r));
  if (rt_read) nw = (nw & ~mips::kMaskRt) | mips::RT(uint32_t(r));
  put_inst(s, i, nw);
  setup_change_regs(nw, &s->change[i]);
  p->regs_used |= 1u << r;
  insert_last_before(&s->change[slot ? i - 1 : i], make_inst(_addiu, uint32_t(v.reg), uint32_t(r), 16));
  liveness_set_before(s, slot ? i - 1 : i, v.reg, r);
}

void fix_reg_usage(conv_section *s, int i, proc_entry *p, int n, int reg) {
  uint32_t w = get_inst(s, i);
  uint32_t cls = inst_class(w);
  // A displacement from the frame: the address of a load or store, or the
  // address addiu (addi) forms.
  const bool base = (cls & HAS_RS) && int(mips::rs(w)) == reg;
  if (base && ((cls & (LOAD | STORE)) || mips::op(w) == kOpAddiu || mips::op(w) == kOpAddi)) {
    int32_t imm = mips::simm16(w);
    if ((cls & LOAD) && mips::rt(w) == RA && imm != p->ra_offset) p->ra_state = RA_NORA;
    bool moved = uint32_t(imm) >= uint32_t(p->gpoffset);
    // An address formed at or above the slot may be a bound past a local
    // array rather than the procedure's arguments: its uses tell.
    if (moved && !(cls & (LOAD | STORE)) && p->gpoffset > 0 && alloca_state == ALLOCA_INACTIVE &&
        int(mips::rt(w)) != 0) {
      moved = address_moves(s, i, p, n, int(mips::rt(w)), imm, kOffsetBothSides);
      s->change[i].local_bound = !moved;
    } else if (!moved && !(cls & (LOAD | STORE)) && p->part2 != 0 && alloca_state == ALLOCA_INACTIVE &&
               int(mips::rt(w)) != 0) {
      // In a frame of more than 32 KB the code reaches its arguments as an
      // address low in the frame plus a large constant.
      moved = address_moves(s, i, p, n, int(mips::rt(w)), imm, kOffsetBothSides);
    }
    if (moved && imm < 0x7ff0)
      put_inst(s, i, with_imm(w, imm + 16));
    else if (moved && (mips::op(w) == kOpAddiu || mips::op(w) == kOpAddi))
      correct_after(s, i, p, int(mips::rt(w)), 16);
    else if (moved)
      // A word the displacement cannot reach 16 bytes higher (the
      // procedure's arguments above a frame near 32 KB, or words far above
      // a small one): through a register that holds the base plus 16.
      sp_values.push_back({i, reg, int(p - cur_obj->proc_table), true});
    // sw sp, n(sp): the word stored is the frame's address.
    if ((cls & STORE) && int(mips::rt(w)) == reg) value_use(s, i, p, reg);
    return;
  }
  if (!is_addu(w)) {
    // Read as a value (compared, subtracted, stored, ...): no frame change.
    FRAME_CHECK_WHY(alloca_state == ALLOCA_INACTIVE, w, kValueInAlloca);
    value_use(s, i, p, reg);
    return;
  }
  if (reg == SP && (mips::rs(w) == 0 || mips::rt(w) == 0) &&
      buildparm(s, i, p, n, int(mips::rd(w))) == 1)
    return;
  if (p->gpoffset == 0 && alloca_state != ALLOCA_INACTIVE) return;
  // With the gp slot above words of the frame (a procedure that calls:
  // the slot sits over its outgoing arguments and locals), those words keep
  // their offsets and only the ones above the slot move up: the address
  // needs the correction only when its uses reach above the slot.
  if (alloca_state == ALLOCA_INACTIVE && p->gpoffset > 0 &&
      !address_moves(s, i, p, n, int(mips::rd(w)), index_start(s, i, p), kIndexBothSides))
    return;
  correct_after(s, i, p, int(mips::rd(w)), alloca_state == ALLOCA_RESTORED ? -16 : 16);
}

void process_delays(conv_section *s, int i, proc_entry *p, int n) {
  uint32_t w = get_inst(s, i);
  change_rec *c = &s->change[i];
  uint32_t cls = inst_class(w);
  // A jump to the entry of a procedure the symbol table places is a tail
  // call: it does not extend this procedure.
  auto reach = [&](int t, bool link) {
    if (!link && !chg_ext_entry(&s->change[t]) && !(s->change[t].sym_proc & SYM_START) &&
        t > p->furthest_target) {
      p->furthest_target = t;
      p->furthest_branch = i;
    }
  };
  if ((cls & PCREL) && !chg_jmp_branch(c)) {
    bool link = regimm_link(w);
    if (!(link && mips::imm16(w) == 0)) {
      int64_t t = int64_t(i) + 1 + mips::simm16(w);
      // A target outside the section is reported when the branch is rebuilt.
      if (t >= 0 && t < n) {
        change_rec *tc = &s->change[t];
        set_chg_is_target(tc, 1);
        if (chg_addr_taken(tc)) p->needs_gp = 1;
        reach(int(t), link);
      }
    }
  }
  if (mips::op(w) == kOpJ && !chg_indirect(c)) {
    uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
    uint32_t target = (mips::target26(w) << 2) | (vaddr & 0xf0000000u);
    if (target > vaddr) {
      FRAME_CHECK_W(target < vaddr + uint32_t(s->p_scnhdr->s_size), w);
      reach(int((target - vaddr) / 4), false);
    }
  }
  if (is_jalr(w)) {
    int d = i + 1;
    FRAME_CHECK_W(d < n, w);
    uint32_t ds = get_inst(s, d);
    change_rec *dc = &s->change[d];
    int rs = int(mips::rs(w));
    uint32_t reload[3];
    const int nreload = gp_slot_load(SP, p->gpoffset, reload);
    if (rs != T9) {
      FRAME_CHECK_W(!sets_reg(ds, nullptr, rs, false), w);
      if (i > 0) {
        uint32_t prev = get_inst(s, i - 1);
        if (op_is_load(prev) && uses_reg(ds, nullptr, int(mips::rt(prev)), false))
          insert_after(c, _nop);
      }
      set_chg_type(c, DELETE);
      if (ds != 0) insert_before(dc, _nop);
      insert_after(dc, w);
      insert_after(dc, make_inst(_addiu, uint32_t(rs), T9, 0));
      for (int k = 0; k < nreload; ++k) insert_after(dc, reload[k]);
    } else {
      for (int k = 0; k < nreload; ++k) insert_after(dc, reload[k]);
    }
    bool gp_next = (d + 1 < n && (chg_indirect(&s->change[d + 1]) ||
                                  uses_reg(get_inst(s, d + 1), nullptr, GP, false))) ||
                   (d + 2 < n && chg_indirect(&s->change[d + 2]));
    if (gp_next) insert_after(dc, _nop);
    p->regs_used |= (1u << GP) | (1u << RA);
  }
  if (mips::op(w) == kOpJal || regimm_link(w)) p->regs_used |= 1u << RA;
  // A call that stays direct (a program's call of a procedure of its own, a
  // shared object's bal) may come back with another gp: its callee may end
  // in a jump through the GOT into another object, whose procedure returns
  // straight here.  gp comes back from its slot after the delay slot, as
  // after the calls through t9, once the frame (and the slot) is there.
  if (((mips::op(w) == kOpJal && !chg_indirect(c)) || regimm_link(w)) && p->sp_state == ONLY_USE_SP &&
      p->gpoffset >= 0 && i + 1 < n)
    gp_reloads.push_back({i + 1, int(p - cur_obj->proc_table)});
}

// The gp reload after the delay slot d of a direct call, put after every
// word the walk added to the slot (the words after a delay slot that is
// corrected must stay in it).
void reload_gp_after(conv_section *s, const gp_reload &r) {
  const proc_entry *p = &cur_obj->proc_table[r.proc];
  const int d = r.slot, n = section_count(s);
  change_rec *dc = &s->change[d];
  if (p->alloca_state == ALLOCA_REGIN)
    insert_after(dc, make_inst(_lw, uint32_t(p->alloca_fp_reg), GP, uint32_t(p->gpoffset - 16)));
  else {
    uint32_t reload[3];
    const int nreload = gp_slot_load(SP, p->gpoffset, reload);
    for (int k = 0; k < nreload; ++k) insert_after(dc, reload[k]);
  }
  const bool gp_next = (d + 1 < n && (chg_indirect(&s->change[d + 1]) ||
                                      uses_reg(get_inst(s, d + 1), nullptr, GP, false))) ||
                       (d + 2 < n && chg_indirect(&s->change[d + 2]));
  if (gp_next) insert_after(dc, _nop);
}

void search_for_next_routine(conv_section *s, int i, const proc_entry *p, int n) {
  if (p->furthest_target >= 0 && i < p->furthest_target) return;
  for (int k = i + 2; k < n; ++k) {
    const change_rec *c = &s->change[k];
    if (chg_proc_start(c)) return;
    if (get_inst(s, k) != 0) {
      // The symbol table says the procedure goes on.
      if (c->sym_proc & SYM_INSIDE) return;
      // gcc ends the cases of a switch with returns of their own: a case
      // that a jump table of this procedure reaches (by jr, not through t9)
      // goes on in its frame and with its gp, and is no procedure.
      if (p->table_jump && c->table_target && !chg_ext_entry(c)) return;
      set_chg_proc_start(&s->change[k], 1);
      return;
    }
  }
}

proc_entry *open_proc(conv_section *s, int i, change_rec *c, int n) {
  proc_entry *p = new_proc(cur_obj);
  p->addr_taken = uint8_t(chg_addr_taken(c));
  p->scn = s;
  p->first = i;
  p->old_addr = addr_of(s, i);
  p->frame_reg = SP;
  p->furthest_target = p->furthest_branch = -1;
  p->ori_inst = p->lui_inst = p->ra_inst = -1;
  find_gpoffset(s, p, n);
  follow_frame(s, p, n);
  return p;
}

}  // namespace

int gp_slot_load(int base, int32_t offset, uint32_t words[3]) {
  if (offset >= -32768 && offset <= 32767) {
    words[0] = make_inst(_lw, uint32_t(base), GP, uint32_t(offset));
    return 1;
  }
  // gp, loaded anyway, holds the slot's address first.
  const uint32_t lo = uint32_t(offset) & 0xffff;
  const uint32_t hi = (uint32_t(offset) - uint32_t(int32_t(int16_t(lo)))) >> 16;
  words[0] = make_inst(_lui, 0, GP, hi);
  words[1] = make_inst(_addu, GP, uint32_t(base), GP);
  words[2] = make_inst(_lw, GP, GP, lo);
  return 3;
}

void reset_process() {
  reset_frames();
  sum_fixes.clear();
  sp_values.clear();
  sp_values.shrink_to_fit();
  gp_reloads.clear();
  gp_reloads.shrink_to_fit();
  alloca_state = ALLOCA_INACTIVE;
  alloca_fp_reg = 0;
  alloca_start_addr = alloca_end_addr = 0;
}

void alloc_inst(change_rec *c) {
  if (c->inst) return;
  c->inst = static_cast<uint32_t *>(std::calloc(MAXINST, sizeof(uint32_t)));
  if (!c->inst) error(1, "cannot malloc change->inst at %s line %d\n", __FILE_NAME__, __LINE__);
  set_chg_pre_index(c, MAXINST);
  set_chg_post_count(c, 0);
}

void insert_before(change_rec *c, uint32_t word) {
  alloc_inst(c);
  uint32_t pre = chg_pre_index(c);
  TELMAR_ASSERT(pre > chg_post_count(c));
  c->inst[pre - 1] = word;
  set_chg_pre_index(c, pre - 1);
}

void insert_after(change_rec *c, uint32_t word) {
  alloc_inst(c);
  uint32_t post = chg_post_count(c);
  TELMAR_ASSERT(post < chg_pre_index(c));
  c->inst[post] = word;
  set_chg_post_count(c, post + 1);
}

void insert_after_first(change_rec *c, uint32_t word) {
  alloc_inst(c);
  uint32_t post = chg_post_count(c);
  TELMAR_ASSERT(post < chg_pre_index(c));
  for (uint32_t k = post; k > 0; --k) c->inst[k] = c->inst[k - 1];
  c->inst[0] = word;
  set_chg_post_count(c, post + 1);
}

bool t9_slot(const proc_entry *p, int *base, int32_t *offset) {
  if (p->frame_size == 0) return false;
  if (p->alloca_state == ALLOCA_REGIN) {
    *base = p->alloca_fp_reg;
    *offset = p->gpoffset - 16 + 4;
  } else {
    *base = p->frame_reg ? int(p->frame_reg) : int(SP);
    *offset = p->gpoffset + 4;
  }
  return true;
}

int t9_keep_words(const conv_section *s, int i, int base, int32_t off, uint32_t save[3], uint32_t restore[3]) {
  if (off >= -32768 && off <= 32767) {
    save[0] = make_inst(_sw, uint32_t(base), T9, uint32_t(off));
    restore[0] = make_inst(_lw, uint32_t(base), T9, uint32_t(off));
    return 1;
  }
  // Beside a gp slot out of a displacement's reach (a frame of more than
  // 32 KB) the save takes a register that the code needs neither at the
  // call nor in its delay slot for the slot's address; the restore builds
  // it in t9 itself.
  const int r = find_reg(s, i, s->change[i].regs | s->change[i + 1].regs | (1u << T9) | (1u << RA) | (1u << base));
  if (r < 0) return 0;
  const uint32_t lo = uint32_t(off) & 0xffff;
  const uint32_t hi = (uint32_t(off) - uint32_t(int32_t(int16_t(lo)))) >> 16;
  save[0] = make_inst(_lui, 0, uint32_t(r), hi);
  save[1] = make_inst(_addu, uint32_t(r), uint32_t(base), uint32_t(r));
  save[2] = make_inst(_sw, uint32_t(r), T9, lo);
  restore[0] = make_inst(_lui, 0, T9, hi);
  restore[1] = make_inst(_addu, T9, uint32_t(base), T9);
  restore[2] = make_inst(_lw, T9, T9, lo);
  if (proc_entry *q = addr_to_proc(addr_of(s, i))) q->regs_used |= 1u << r;
  return 3;
}

bool t9_needed_after(const conv_section *s, int i) {
  if (i + 2 >= section_count(s) || chg_proc_start(&s->change[i + 2])) return false;
  return (live_after_call(s, i) & (1u << T9)) != 0;
}

// Whether the converted code of the procedure entered at word `first` can
// leave t9 as it found it: it names no t9, calls nothing but itself, and
// gets no six-word gp set-up (which keeps ra in t9).
bool leaves_t9(const conv_section *s, int first) {
  const int n = section_count(s);
  if (first < 0 || first >= n) return false;
  const proc_entry *q = addr_to_proc(addr_of(s, first));
  if (!q || q->scn != s || q->first != first) return false;
  const bool prologue = (q->addr_taken && q->gpoffset != 0) || q->needs_gp || (q->regs_used & (1u << GP));
  if (prologue && !q->addr_taken) return false;
  int end = n;
  for (int k = 0; k < cur_obj->num_procs; ++k) {
    const proc_entry &e = cur_obj->proc_table[k];
    if (e.scn == s && e.first > first && e.first < end) end = e.first;
  }
  for (int k = first; k < end; ++k) {
    const uint32_t w = get_inst(s, k);
    if (uses_reg(w, nullptr, T9, false) || mips::op(w) == kOpJ || mips::op(w) == kOpJal || is_jalr(w)) return false;
    if (regimm_link(w) && k + 1 + mips::simm16(w) != first) return false;
  }
  return true;
}

// Whether a relocation names word d.
static bool has_reloc(const conv_section *s, int d) {
  for (int32_t k = 0; k < s->nrel; ++k)
    if (uint32_t(s->rel[k].r_vaddr) == addr_of(s, d)) return true;
  return false;
}

// A computation (no memory, control or pc) whose only result is t9; *use:
// the registers it reads.
static bool only_sets_t9(uint32_t w, uint32_t *use) {
  const uint32_t cls = inst_class(w);
  if (!cls || (cls & (LOAD | STORE | BRANCH | SYSTEM | COP_LOAD | LINK | PCREL | ESCAPE))) return false;
  uint32_t def;
  gpr_effects(w, use, &def);
  return def == (1u << T9);
}

// Whether the delay slot's word at d can run again after the call with t9
// as it was before it and give t9 the same value: a computation of t9
// alone, without a relocation, from registers a call leaves as they were
// (t9 restored, the callee-saved ones, sp).
static bool computes_t9(const conv_section *s, int d) {
  uint32_t use;
  if (!only_sets_t9(get_inst(s, d), &use)) return false;
  constexpr uint32_t kept = (1u << T9) | 0x00ff0000u | (1u << SP) | (1u << FP);
  return (use & ~kept) == 0;
}
static bool recomputes_t9(const conv_section *s, int d) {
  return computes_t9(s, d) && !chg_indirect(&s->change[d]) && !has_reloc(s, d);
}

// The same with a relocation (gcc's low half of an address in t9, added in
// the delay slot of a call to the high half loaded before it): the word
// keeps its place among the records and so its relocation, and runs after
// the call instead, once t9 is back.  No branch may enter the slot.
static bool runs_after_call(const conv_section *s, int d) {
  uint32_t use;
  if (!only_sets_t9(get_inst(s, d), &use) || chg_is_target(&s->change[d]) || s->change[d].table_target) return false;
  // It reads t9 (back by then) or what the callee leaves alone (gcc keeps
  // the high half in such a register across the call when it sees the
  // callee; the converted callee takes no register the original keeps).
  const uint32_t left = ~call_changes(s, d - 1) | (1u << T9);
  return (use & ~left) == 0 && !(use & ((1u << SP) | (1u << FP) | (1u << GP) | (1u << RA)));
}

// Whether the delay slot's word at d can run before its call at d - 1 (a
// jal or bal, which reads no register) instead: no branch enters it, no
// relocation or rewrite goes with its place, and it neither reads the
// return address the call has just written nor names sp or gp, which the
// frame's and gp's code follow in place.
static bool runs_before_call(const conv_section *s, int d) {
  const uint32_t w = get_inst(s, d);
  const uint32_t cls = inst_class(w);
  if ((cls & (BRANCH | SYSTEM)) || chg_indirect(&s->change[d]) || chg_is_target(&s->change[d]) ||
      s->change[d].table_target || has_reloc(s, d))
    return false;
  uint32_t use, def;
  gpr_effects(w, &use, &def);
  return !((use | def) & ((1u << RA) | (1u << SP) | (1u << GP)));
}

long keep_t9_across_calls(conv_section *s) {
  const int n = section_count(s);
  if (!is_code_section(s->type) || n <= 0) return -1;
  for (int i = 0; i + 1 < n; ++i) {
    const uint32_t w = get_inst(s, i);
    change_rec *c = &s->change[i];
    const bool link = mips::op(w) == kOpJal || is_jalr(w) || regimm_link(w);
    // A call through the GOT keeps t9 in its own rewrite.
    if (!link || (mips::op(w) == kOpJal && chg_indirect(c)) || !t9_needed_after(s, i)) continue;
    // A call of a procedure whose converted code leaves t9 alone (a
    // recursion, say) keeps it anyway.
    if (regimm_link(w) && leaves_t9(s, i + 1 + mips::simm16(w))) continue;
    proc_entry *p = addr_to_proc(addr_of(s, i));
    int base;
    int32_t off;
    // A procedure without a frame has no return address kept across the
    // call: it does not return (a start routine), and nothing after the
    // call relies on the compiler's view of its callees.
    if (!t9_slot(p, &base, &off)) continue;
    uint32_t save[3], restore[3];
    const int nsave = t9_keep_words(s, i, base, off, save, restore), nrestore = nsave;
    FRAME_CHECK_WHY(nsave > 0, w, kTooLarge);
    auto put_restore = [&](change_rec *dc) {
      for (int k = 0; k < nrestore; ++k) insert_after(dc, restore[k]);
    };
    auto save_before = [&](change_rec *at) {
      for (int k = nsave - 1; k >= 0; --k) insert_before(at, save[k]);
    };
    change_rec *dc = &s->change[i + 1];
    const uint32_t slot = get_inst(s, i + 1);
    uint32_t slot_use, slot_def;
    gpr_effects(slot, &slot_use, &slot_def);
    // The save reads t9 right after the word before it: a load of t9 there
    // first needs its delay.
    const bool prev_loads_t9 = i > 0 && loads_reg(get_inst(s, i - 1), T9);
    if (is_jalr(w) && mips::rs(w) != T9) {
      // Rewritten as: the delay slot's word, jalr, addiu t9 (in its slot),
      // lw gp: t9 goes after the delay slot's word, before the call.
      for (int k = nsave - 1; k >= 0; --k) insert_after_first(dc, save[k]);
      if (loads_reg(slot, T9)) insert_after_first(dc, _nop);
    } else if (slot_def & (1u << T9)) {
      // The delay slot runs before the call and gives t9 the value the code
      // needs after it.  A computation that gives the same value again runs
      // again after the restore.  The high half of an address that the GOT
      // rewrite loads in front of the call is saved after that load (the
      // rewrite puts it first).  Another word without a relocation runs in
      // front of a jal or bal, saved after it, and the slot keeps a nop.
      if (recomputes_t9(s, i + 1)) {
        save_before(c);
        if (prev_loads_t9) insert_before(c, _nop);
        put_restore(dc);
        insert_after(dc, _nop);
        insert_after(dc, slot);
        continue;
      }
      if (mips::op(slot) == kOpLui && chg_indirect(dc) && !is_jalr(w)) {
        save_before(c);
      } else if (!is_jalr(w) && runs_after_call(s, i + 1)) {
        // call, nop (its slot), the restore, nop (the load's delay), then
        // the word itself.
        save_before(c);
        if (prev_loads_t9) insert_before(c, _nop);
        insert_before(dc, _nop);
        for (int k = nrestore - 1; k >= 0; --k) insert_before(dc, restore[k]);
        insert_before(dc, _nop);
        continue;
      } else {
        FRAME_CHECK_WHY(!is_jalr(w) && runs_before_call(s, i + 1), w, kT9InSlot);
        save_before(c);
        if (op_is_load(slot)) insert_before(c, _nop);
        insert_before(c, slot);
        if (i > 0 && op_is_load(get_inst(s, i - 1)) && (slot_use >> mips::rt(get_inst(s, i - 1)) & 1))
          insert_before(c, _nop);
        set_chg_type(dc, DELETE);
        insert_before(dc, _nop);
      }
    } else {
      save_before(c);
      if (prev_loads_t9) insert_before(c, _nop);
    }
    put_restore(dc);
    insert_after(dc, _nop);
  }
  return -1;
}

int movesp_next(const conv_section *s, int i) {
  if (i + 1 >= section_count(s)) return 0;
  uint32_t w = get_inst(s, i + 1);
  if (!(is_addu(w) && mips::rd(w) == SP)) return 0;
  trace("movesp_next():\t\tmove sp,fp in delay slot\n");
  return 1;
}

int64_t get_alloca_end(const conv_section *s, int i) {
  const int n = section_count(s);
  int local = ALLOCA_SPCOPIED;
  for (int k = i + 1; k < n; ++k) {
    uint32_t w = get_inst(s, k);
    bool grows = (mips::op(w) == kOpAddiu && mips::rs(w) == SP && mips::rt(w) == SP &&
                  mips::simm16(w) <= 0) ||
                 (is_subu(w) && mips::rd(w) == SP && mips::rs(w) == SP);
    if (alloca_state == ALLOCA_SPCOPIED && grows) {
      alloca_state = ALLOCA_REGIN;
      local = ALLOCA_REGIN;
    } else if (local == ALLOCA_REGIN && is_addu(w) && mips::rd(w) == SP) {
      local = ALLOCA_RESTORED;
    }
    if (w == kJrRa) {
      if (local == ALLOCA_RESTORED) {
        FRAME_CHECK_W(alloca_end_addr == 0, w);
      } else if (!(local == ALLOCA_REGIN && movesp_next(s, k))) {
        return -1;
      }
      alloca_end_addr = addr_of(s, k);
      trace("process_instructions():\t    SEARCHED END Address=0x%x file=%s word=0x%x\n", alloca_end_addr,
            obj_name(), w);
      return alloca_end_addr;
    }
  }
  return -1;
}

long process_instructions(conv_section *s) {
  const int n = section_count(s);
  if (!is_code_section(s->type) || n <= 0) return -1;
  alloca_start_addr = alloca_end_addr = 0;
  sp_values.clear();
  gp_reloads.clear();
  sum_fixes.clear();
  set_chg_proc_start(&s->change[0], 1);
  proc_entry *p = cur_proc >= 0 ? &cur_obj->proc_table[cur_proc] : nullptr;
  for (int i = 0; i < n; ++i) {
    change_rec *c = &s->change[i];
    const uint32_t addr = addr_of(s, i);
    if (chg_proc_start(c)) {
      // What follows runs in the whole frame of a frame made in two steps.
      if (p && p->at_part1) to_part2(p);
      // A start the symbol table gives is always a procedure of its own.
      if (p && p->scn == s && p->furthest_target >= 0 && i < p->furthest_target &&
          !(c->sym_proc & SYM_START))
        p->continued = 1;
      else
        p = open_proc(s, i, c, n);
      p->needs_gp_here = 0;
      p->sp_state = BEFORE_SP_CHANGED;
      p->latest_mark = i;
      p->regs_used_here = 0;
    }
    uint32_t w = get_inst(s, i);
    // Where the procedure's flow is known, the word runs inside the frame or
    // outside it, and with sp between the two steps of a frame made in two
    // or below both, as the flow found, whatever the order of the code.
    const frame_at fa = frame_state(s, i, p);
    if (fa.known) {
      p->sp_state = fa.depth > 0 ? ONLY_USE_SP : BEFORE_SP_CHANGED;
      // (The words of a second step laid out before it would take the
      // first step's slot.)
      if (fa.depth > fa.step1) FRAME_CHECK_WHY(p->part2 != 0, w, kStepOrder);
      if (p->part2 != 0 && fa.depth > 0) {
        const bool part1 = fa.depth == p->frame_size - p->part2;
        FRAME_CHECK_WHY(part1 || fa.depth == p->frame_size, w, kSizeChange);
        if (part1 != bool(p->at_part1)) part1 ? to_part1(p) : to_part2(p);
      }
    }
    if (w == 0) continue;

    setup_change_regs(w, c);
    if (c->cls & SYSTEM) set_chg_is_target(c, 1);
    p->regs_used |= c->regs;
    p->regs_used_here |= c->regs;
    if (chg_indirect(c)) p->needs_gp = p->needs_gp_here = 1;

    // gp comes back after a call from the whole frame's slot.
    if (p->at_part1) FRAME_CHECK_WHY(!(is_jal_or_jalr(w) || regimm_link(w)), w, kCallBetween);
    if (c->cls & BRANCH) process_delays(s, i, p, n);
    if (mips::op(w) == 0 && mips::funct(w) == 8 && mips::rs(w) != RA && mips::rs(w) != T9)
      p->table_jump = 1;

    if (is_addu(w) && mips::rt(w) == 0 && (mips::rd(w) == SP || mips::rs(w) == SP)) {
      if (mips::rd(w) == SP && alloca_state != ALLOCA_INACTIVE) {
        FRAME_CHECK_W(alloca_state == ALLOCA_REGIN, w);
        alloca_state = ALLOCA_RESTORED;
        trace("process_instructions():\t    ALLOCA EPILOG Address=0x%x file=%s word=0x%x\n", addr,
              obj_name(), w);
      }
      if (mips::rs(w) == SP) {
        FRAME_CHECK_W(alloca_state == ALLOCA_INACTIVE, w);
        alloca_state = ALLOCA_SPCOPIED;
        if (get_alloca_end(s, i) == -1) {
          trace("process_instructions():\t    SEARCHED and didn't find alloca()\n");
          alloca_state = ALLOCA_INACTIVE;
          alloca_start_addr = alloca_end_addr = 0;
          alloca_fp_reg = 0;
        } else {
          alloca_start_addr = addr;
          alloca_fp_reg = int(mips::rd(w));
          p->alloca_fp_reg = alloca_fp_reg;
          p->alloca_state = alloca_state;
          trace("process_instructions():\tALLOCA START Address=0x%x file=%s word=0x%x\n", addr,
                obj_name(), w);
        }
      }
    }

    if (w == kJrRa &&
        (alloca_state == ALLOCA_RESTORED || (alloca_state == ALLOCA_REGIN && movesp_next(s, i)))) {
      trace("process_instructions():\tALLOCA End Address=0x%x file=%s word=0x%x\n\n", addr, obj_name(),
            w);
      alloca_state = ALLOCA_INACTIVE;
      alloca_start_addr = alloca_end_addr = 0;
    }

    if (in_region(addr) && (c->cls & HAS_RS) && (c->cls & (IMMED | IMM_OFFSET)) &&
        int(mips::rs(w)) == alloca_fp_reg && mips::imm16(w) < uint32_t(p->gpoffset)) {
      int32_t old = mips::simm16(w);
      w = with_imm(w, old - 16);
      put_inst(s, i, w);
      trace("process_instructions():\t    OP\t$r,%d($%d)  ==>  OP\t$r,%d($%d) file=%s word=0x%x\n", old,
            alloca_fp_reg, old - 16, alloca_fp_reg, obj_name(), w);
    }

    bool adjusted = false;
    if (p->sp_state == BEFORE_SP_CHANGED || p->sp_state == ONLY_USE_SP) {
      if ((is_addu(w) || is_subu(w)) && mips::rd(w) == SP && mips::rs(w) == SP) {
        long_adjustsp(s, i, p);
        adjusted = true;
      } else if (mips::op(w) == kOpAddiu && mips::rs(w) == SP && mips::rt(w) == SP) {
        if (!in_region(addr)) manipulate_frameptr(s, i, p);
        adjusted = true;
      }
    }
    if (!adjusted) {
      int to = 0, from = 0;
      const bool copy = is_move(w, &to, &from);
      // The frame pointer: where the flow is known, s8 while it holds a
      // copy of sp on every way in, and the depth of the sp it copied.
      int fp = p->fp_copy;
      int32_t fp_depth = -1;
      if (fa.known) {
        fp = fa.fp >= 0 ? FP : 0;
        fp_depth = fa.fp;
        if (fa.fp == FP_MIXED && (c->regs & (1u << FP)) && !only_sets_reg(w, nullptr, FP, false))
          FRAME_CHECK_WHY(fa.fp != FP_MIXED, w, kFpMixed);
      }
      if (copy && to == FP && from == SP && p->sp_state == ONLY_USE_SP &&
          alloca_state == ALLOCA_INACTIVE) {
        // A frame pointer (gcc without optimisation) keeps the grown
        // frame's sp: what goes through it is corrected as through sp.
        p->fp_copy = FP;
      } else if (copy && fp && to == SP && from == fp) {
        // sp back from the frame pointer: the same grown frame.
      } else if (fp && p->part2 != 0 && !p->at_part1 && mips::op(w) == kOpAddiu && mips::rt(w) == SP &&
                 int(mips::rs(w)) == fp && mips::simm16(w) == p->part2) {
        // sp back between the two steps of the frame from the frame pointer.
        to_part1(p);
      } else if (fp && p->part2 != 0 && !p->at_part1 && is_addu(w) && mips::rd(w) == SP &&
                 (int(mips::rs(w)) == fp) != (int(mips::rt(w)) == fp) &&
                 set_constant(s, i, p, int(mips::rs(w)) == fp ? int(mips::rt(w)) : int(mips::rs(w))) == p->part2) {
        // The same by the size of a second step of more than 32 KB.
        to_part1(p);
      } else if (alloca_state == ALLOCA_INACTIVE && p->sp_state == BEFORE_SP_CHANGED && p->frame_size == 0 &&
                 aligns_sp(w)) {
        // A start routine aligns the stack it is given before making its
        // frame (it returns to no caller): the frame made after it grows as
        // any other.
      } else if (alloca_state == ALLOCA_INACTIVE && sets_reg(w, nullptr, SP, false)) {
        // Any other write to sp (loaded, aligned, set from a register the
        // walk does not follow) changes the frame under the conversion.
        FRAME_CHECK_WHY(!sets_reg(w, nullptr, SP, false), w, kSizeChange);
      } else if (p->sp_state == ONLY_USE_SP && (c->regs & (1u << SP))) {
        fix_reg_usage(s, i, p, n, SP);
      } else if (fp && (c->regs & (1u << fp))) {
        if (fp_depth < 0) {
          // (Not followed: the frame pointer stays below the two steps while
          // sp is between them.)
          FRAME_CHECK_WHY(!p->at_part1, w, kSizeChange);
          fix_reg_usage(s, i, p, n, fp);
        } else {
          // Through the frame pointer as through sp where sp stood when it
          // was copied: the whole frame, or between the two steps of a frame
          // made in two.
          const bool part1 = p->part2 != 0 && fp_depth == p->frame_size - p->part2;
          const bool known_depth = p->frame_size > 0 ? part1 || fp_depth == p->frame_size
                                                     : fp_depth == fa.depth && fa.depth == fa.step1;
          FRAME_CHECK_WHY(known_depth && fp_depth > 0, w, kSizeChange);
          const bool was = p->at_part1;
          if (part1 != was) part1 ? to_part1(p) : to_part2(p);
          fix_reg_usage(s, i, p, n, fp);
          if (part1 != was) was ? to_part1(p) : to_part2(p);
        }
      } else if (w == kJrRa) {
        search_for_next_routine(s, i, p, n);
      } else if (mips::op(w) == 0 && mips::funct(w) == kFnSyscall) {
        p->regs_used |= (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7);
      }
    }

    if (p->fp_copy && !(copy_of_sp(w) && p->fp_copy == FP) && sets_reg(w, nullptr, p->fp_copy, false))
      p->fp_copy = 0;

    if ((c->regs & (1u << RA)) && w != kJrRa && !(is_jalr(w) && mips::rd(w) == RA)) {
      bool ra_slot = (c->cls & (LOAD | STORE)) && mips::rt(w) == RA && mips::rs(w) == SP &&
                     mips::simm16(w) == p->ra_offset;
      if (!ra_slot) p->ra_state = RA_NORA;
    }
  }
  // Every word of the section is classified and every procedure's registers
  // known: the registers for sp's value can be chosen now.
  for (const sp_value &v : sp_values) value_through_register(s, v);
  // Those words now read the registers chosen for them.
  if (!sp_values.empty()) liveness_words_changed(s);
  sp_values.clear();
  for (const gp_reload &r : gp_reloads) reload_gp_after(s, r);
  gp_reloads.clear();
  return -1;
}

void check_violations(const unsigned char *text, int count, const conv_section *s, const int32_t *own) {
  if (vflag) std::printf("file %s\n", cur_obj && cur_obj->ar_name ? cur_obj->ar_name : obj_name());
  auto word = [&](int k) {
    const unsigned char *q = text + 4 * k;
    return conv_order == plat::kLittle ? plat::ul32(q) : plat::ub32(q);
  };
  uint32_t last = 0, last2 = 0;
  for (int k = 0; k < count; ++k) {
    uint32_t inst = word(k);
    const int read = k > 0 ? read_in_load_delay(last2, last, inst) : 0;
    // A pair of words the object holds so, next to each other still, is the
    // object's own.  Where the object runs only where loads interlock, it
    // reads the loaded value there as in the input; in MIPS I code it reads
    // the old one, which no sound MIPS I object does: the object's damage.
    // Any other pair is the conversion's fault (in MIPS I code whose input
    // holds such pairs too, taken for the input's).
    const bool input_pair = read && s && own && own[k - 1] >= 0 && own[k] == own[k - 1] + 1 &&
                            s->change[own[k]].input_delay_read == read;
    if (input_pair && !conv_interlocked) refuse_input_hazard(s, own[k]);
    if (read && !input_pair && s && !conv_interlocked) refuse_input_hazard(s);
    if (read && !(input_pair && conv_interlocked)) {
      error(1,
            "assertion failed: !IS_LOAD(lastinst, dummy, FALSE) || \\012\t\tOP(lastinst) == lwl_op || "
            "\\012\t\t!uses_reg(inst, dummy, RT(lastinst), FALSE) || \\012\t\tonly_sets_reg(inst, "
            "dummy, RT(lastinst), FALSE) || \\012\t\t(IS_BRANCH(lastinst2, dummy, FALSE) && "
            "\\012\t\t RS(lastinst2) == RT(lastinst2)) at %s line %d\n",
            __FILE_NAME__, __LINE__);
    }
    if ((inst_class(last) & PCREL) && op_is_load(inst) && !is_ll(inst) && mips::rt(inst) != 0 &&
        mips::op(last) != 34) {
      int64_t t = int64_t(k) + mips::simm16(last);
      if (t >= 0 && t < count) {
        uint32_t target_inst = word(int(t));
        if (uses_reg(target_inst, nullptr, int(mips::rt(inst)), false) &&
            !only_sets_reg(target_inst, nullptr, int(mips::rt(inst)), false))
          error(1,
                "assertion failed: !IS_LOAD(inst, dummy, FALSE) || \\012\t\t    OP(lastinst) == "
                "lwl_op || \\012\t\t    !uses_reg(target_inst, dummy, RT(inst), FALSE) || "
                "\\012\t\t    only_sets_reg(target_inst, dummy, RT(inst), FALSE) at %s line %d\n",
                __FILE_NAME__, __LINE__);
      }
    }
    last2 = last;
    last = inst;
  }
}

