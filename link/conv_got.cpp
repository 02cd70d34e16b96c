// References of converted code through the global offset table: the choice
// of which references need it and the rewrites of jumps, lui/%lo pairs and
// gp-relative accesses into GOT loads.
#include "conv_got.h"

#include <cstdio>

#include "conv_decode.h"
#include "conv_map.h"
#include "conv_process.h"
#include "conv_symbols.h"
#include "diag.h"
#include "globals.h"
#include "got.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "platform/mipsinsn.h"

int16_t force_to_short;

namespace {

uint32_t last_refhi;

constexpr const char *kFrame = "ABI incompatible stack frame instruction sequence\n";
constexpr uint32_t kOpJ = 2, kOpJal = 3, kOpAddiu = 9, kOpLwl = 34, kOpLwr = 38;

// The instruction whose relocation is at hand.
const conv_section *at_section;
int at_index;

// A rewrite the conversion cannot make safely; tracing names the failed
// check.  The message names the object, the procedure and the reason.
[[noreturn]] void refuse(const char *expr, int line, const char *why = nullptr) {
  if (conv_tracing()) error(1, "assertion failed: %s at %s line %d\n", expr, __FILE_NAME__, line);
  // Only an instruction of the object at hand names a procedure.
  bool ours = false;
  if (at_section && cur_obj)
    for (list_node *l : cur_obj->conv_lists)
      for (; l && !ours; l = l->next) ours = l->element == at_section;
  if (ours) conv_refuse(at_section, at_index, why);
  error(1, "%s", kFrame);
  telmar_exit(1);
}
#define GOT_CHECK(e) ((e) ? (void)0 : refuse(#e, __LINE__))
#define GOT_CHECK_WHY(e, why) ((e) ? (void)0 : refuse(#e, __LINE__, (why)))

inline uint32_t bit(int r) { return 1u << r; }
inline uint32_t addr_of(const conv_section *s, int i) {
  return uint32_t(s->p_scnhdr->s_vaddr) + 4u * uint32_t(i);
}
inline bool in_delay_slot(const conv_section *s, int i) {
  return i > 0 && (inst_class(get_inst(s, i - 1)) & BRANCH);
}
inline uint32_t with_imm(uint32_t w, uint32_t imm) {
  return (w & ~mips::kMaskImm) | (imm & mips::kMaskImm);
}
inline int frame_reg(const proc_entry *p) { return p->frame_reg ? int(p->frame_reg) : int(SP); }

// Words of one rewrite, in execution order.  Longer than any buffer, so a
// rewrite that does not fit is noticed when it is placed, not written past.
struct seq {
  uint32_t w[24];
  int n = 0;
  void add(uint32_t x) {
    if (n < 24) w[n] = x;
    ++n;  // past 24 only counted
  }
};

// Adds words right before instruction i's own place (after the words already
// there) and after it (after those already there).  The buffer holds MAXINST
// words in all: a rewrite that would not fit is refused.
void place(conv_section *s, int i, const seq &before, const seq &after) {
  change_rec *c = &s->change[i];
  const int pre = c->inst ? MAXINST - int(chg_pre_index(c)) : 0;
  const int post = c->inst ? int(chg_post_count(c)) : 0;
  GOT_CHECK(pre + post + before.n + after.n <= MAXINST);
  if (before.n == 0 && after.n == 0) return;
  if (!c->inst) {
    alloc_inst(c);
  }
  const int from = MAXINST - pre, to = from - before.n;
  for (int k = 0; k < pre; ++k) c->inst[to + k] = c->inst[from + k];
  for (int k = 0; k < before.n; ++k) c->inst[to + pre + k] = before.w[k];
  set_chg_pre_index(c, uint32_t(to));
  for (int k = 0; k < after.n; ++k) c->inst[post + k] = after.w[k];
  set_chg_post_count(c, uint32_t(post + after.n));
}

// Adds words before instruction i's own place, ahead of those already there.
void place_first(conv_section *s, int i, const seq &before) {
  change_rec *c = &s->change[i];
  const int pre = c->inst ? MAXINST - int(chg_pre_index(c)) : 0;
  const int post = c->inst ? int(chg_post_count(c)) : 0;
  GOT_CHECK(pre + post + before.n <= MAXINST);
  if (before.n == 0) return;
  if (!c->inst) alloc_inst(c);
  const int to = MAXINST - pre - before.n;
  for (int k = 0; k < before.n; ++k) c->inst[to + k] = before.w[k];
  set_chg_pre_index(c, uint32_t(to));
}

bool fits16(int64_t d) { return d >= -32768 && d <= 32767; }

int32_t got_disp(const got_reloc *g) { return g->got_offset + got_gpoffset; }

// The GOT load of register r: short, or the six-word long form.
void got_load(seq &q, int r, const got_reloc *g) {
  const int32_t d = got_disp(g);
  force_to_short = int16_t(uint16_t(uint32_t(d) & 0xffff));
  const uint32_t R = uint32_t(r);
  if (fits16(d)) {
    ++quon_normal_GOT_count;
    q.add(make_inst(_lw, GP, R, uint32_t(d)));
    return;
  }
  ++quon_long_GOT_count;
  q.add(_nop);
  q.add(make_inst(_lui, 0, R, uint32_t(d) >> 16));
  q.add(make_inst(_ori, R, R, uint32_t(d) & 0xffff));
  q.add(make_inst(_addu, R, GP, R));
  q.add(make_inst(_lw, R, R, 0));
  q.add(_nop);
}

// The procedure entered at exactly addr, if any.
bool is_proc_entry(uint32_t addr) {
  const proc_entry *t = cur_obj->proc_table;
  int lo = 0, hi = cur_obj->num_procs - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (t[mid].old_addr == addr) return true;
    if (t[mid].old_addr < addr) lo = mid + 1; else hi = mid - 1;
  }
  return false;
}

// The gp restore after gp served as the scratch register: the pushed word
// when gp was pushed (the frame may have no gp slot yet), else the
// procedure's gp slot.
void restore_gp(seq &q, const proc_entry *p, bool push) {
  if (push) {
    q.add(make_inst(_lw, SP, GP, 0));
    q.add(make_inst(_addiu, SP, SP, 16));
  } else {
    uint32_t w[3];
    const int n = gp_slot_load(frame_reg(p), p->gpoffset, w);
    for (int k = 0; k < n; ++k) q.add(w[k]);
    q.add(_nop);
  }
}

void push_gp(seq &q) {
  q.add(make_inst(_addiu, SP, SP, uint32_t(-16)));
  q.add(make_inst(_sw, SP, GP, 0));
}

// gp may serve as scratch once the return address is saved (the gp slot is
// then written); before that only inside a push.
// Where the flow of the procedure is known, the words inside its frame (whose
// gp slot is written right after the frame is made) in whatever order they
// lie.  (A frame made in two steps has its slot at another offset while sp
// stands between the steps.)
bool gp_saved_at(const proc_entry *p, int i) {
  if (p->ra_inst < 0 || p->part2 != 0) return false;
  const int in = frame_state_at(p->scn, i, p);
  return in >= 0 ? in == 1 : i > p->ra_inst;
}

bool is_call(uint32_t b) {
  return mips::op(b) == kOpJal || (mips::op(b) == 0 && mips::funct(b) == 9) ||
         (mips::op(b) == 1 && (mips::rt(b) & 0x1c) == 16);
}

// The load of a jump table's word whose address register r gets at word i:
// followed through addu's that add to it, up to the block's end.
int table_load(const conv_section *s, int i, int r) {
  const int n = section_count(s);
  for (int k = i + 1; k < n && k <= i + 8; ++k) {
    const uint32_t w = get_inst(s, k);
    const uint32_t cls = inst_class(w);
    if (cls & BRANCH) return -1;
    if (op_is_load(w) && int(mips::rs(w)) == r && !in_delay_slot(s, k)) return k;
    if (mips::op(w) == 0 && mips::funct(w) == 33 &&
        (int(mips::rs(w)) == r || int(mips::rt(w)) == r)) {
      r = int(mips::rd(w));
      continue;
    }
    if (sets_reg(w, nullptr, r, false)) return -1;
  }
  return -1;
}

}  // namespace

void reset_conv_got() {
  force_to_short = 0;
  last_refhi = 0;
  at_section = nullptr;
  at_index = 0;
}

void conv_got_at(const conv_section *s, int index) {
  at_section = s;
  at_index = index;
}

int use_indirect(const reloc *r, uint32_t value) {
  if (r->r_extern) {
    const MEXTR *m = external_index_to_pmext(int(r->r_symndx));
    const uint32_t sc = m->ext.asym.sc;
    // Small undefined and small common symbols may live in another module
    // too: gp cannot reach them there.
    if (sc == scUndefined || sc == scCommon || sc == scSUndefined || sc == scSCommon) return 1;
    if (linking_main) return 0;
    if (sc == scAbs) return 0;
    if (is_instruction_symbol(m) && (m->dyn_marks & DM_HIDDEN)) return 0;
    return 1;
  }
  const uint32_t sn = r->r_symndx;
  if (linking_main && (sn == R_SN_INIT || sn == R_SN_FINI)) return 0;
  if (sn == R_SN_TEXT || sn == R_SN_INIT) {
    const conv_section *t = addr_to_code_scn(value);
    if (!t) t = addr_to_scn(value);
    if (!t) refuse("target_section", __LINE__, "a code address outside the object's sections");
    if (t->change && is_code_section(t->type)) {
      const uint32_t k = (value - uint32_t(t->p_scnhdr->s_vaddr)) / 4;
      if (k < uint32_t(section_count(t)) && chg_addr_taken(&t->change[k])) return 1;
    }
  }
  if (r->r_type == R_JMPADDR) {
    const int64_t d = int64_t(value) - int64_t(r->r_vaddr);
    if (d - 508 >= -262143 && d + 516 < 262144) return 0;
  }
  if (r->r_type == R_GPREL || r->r_type == R_LITERAL) {
    const int64_t d = int64_t(value) - int64_t(uint32_t(gp_value));
    if (d > -32768 && d < 32768) return 0;
  }
  return 1;
}

void indirect_jmp(const reloc *r, conv_section *s, int i, got_reloc *g) {
  const int n = section_count(s);
  proc_entry *p = current_proc(addr_of(s, i));
  const uint32_t w = get_inst(s, i);
  const bool jal = mips::op(w) == kOpJal;
  GOT_CHECK(jal || mips::op(w) == kOpJ);
  set_chg_type(&s->change[i], DELETE);
  int R = -1;
  if (jal) {
    R = T9;
  } else if (r->r_extern) {
    const int st = symbol_type1(int(r->r_symndx));
    if (st == stProc || st == stLabel || st == stGlobal) R = T9;
  } else if (is_proc_entry(g->value)) {
    R = T9;
  }
  GOT_CHECK(i + 1 < n);
  if (R < 0) {
    // Not a register the delay slot names: the slot's own rewrite may put
    // its words (a high half's GOT load) in front of the jump, before the
    // load of the target, and the target then finds the slot's value gone.
    int slot_regs[3];
    which_regs(get_inst(s, i + 1), &slot_regs[0], &slot_regs[1], &slot_regs[2]);
    uint32_t named = 0;
    for (int x : slot_regs)
      if (x >= 0) named |= bit(x);
    R = find_reg(s, i, named);
  }
  GOT_CHECK_WHY(R >= 0, "no free register for a jump through the GOT");
  GOT_CHECK(!sets_reg(w, nullptr, R, false));
  // Words after the delay slot would run for a branch into it as well.
  GOT_CHECK(!chg_is_target(&s->change[i + 1]));
  const uint32_t slot = get_inst(s, i + 1);
  const bool longform = !fits16(got_disp(g));
  seq here, after, none;
  const bool arrangement_a = uses_reg(slot, nullptr, R, false) || uses_reg(slot, nullptr, GP, false);
  if (arrangement_a) {
    here.add(_nop);
    if (longform) here.add(_nop);
    got_load(after, R, g);
    if (!longform) after.add(_nop);
  } else {
    got_load(here, R, g);
    if (longform) here.add(_nop);
  }
  // A value the code keeps in t9 across the call waits beside the gp slot:
  // saved after the delay slot's word has run (before the GOT load that
  // takes t9), back after the call.
  int t9_base = SP;
  int32_t t9_off = 0;
  // (A procedure without a frame does not return from what it calls.)
  const bool keep_t9 = jal && t9_needed_after(s, i) && t9_slot(p, &t9_base, &t9_off);
  uint32_t t9_save[3], t9_restore[3];
  int t9_words = 0;
  if (keep_t9) {
    t9_words = t9_keep_words(s, i, t9_base, t9_off, t9_save, t9_restore);
    GOT_CHECK_WHY(t9_words > 0, "t9 kept across a call beside a gp slot out of reach");
    seq &at = arrangement_a ? after : here;
    seq moved;
    // A load of t9 right before the save (the delay slot's word, or the word
    // before the call) first needs its delay.
    if (loads_reg(arrangement_a ? slot : (i > 0 ? get_inst(s, i - 1) : 0), T9)) moved.add(_nop);
    for (int k = 0; k < t9_words; ++k) moved.add(t9_save[k]);
    for (int k = 0; k < at.n && k < 24; ++k) moved.add(at.w[k]);
    at = moved;
  }
  if (!jal) {
    after.add(make_inst(_jr, uint32_t(R), 0, 0));
    after.add(_nop);
  } else {
    after.add(make_inst(_jalr, uint32_t(R), 0, RA));
    after.add(_nop);
    if (p->alloca_state == ALLOCA_REGIN) {
      if (conv_tracing())
        std::printf("indirect_jmp():\t\tlw gp,0x%x($%d)  ==>  lw gp,0x%x($%d)\n", unsigned(p->gpoffset),
                    frame_reg(p), unsigned(p->gpoffset - 16), p->alloca_fp_reg);
      after.add(make_inst(_lw, uint32_t(p->alloca_fp_reg), GP, uint32_t(p->gpoffset - 16)));
    } else {
      uint32_t reload[3];
      const int nreload = gp_slot_load(frame_reg(p), p->gpoffset, reload);
      for (int k = 0; k < nreload; ++k) after.add(reload[k]);
    }
    for (int k = 0; k < t9_words; ++k) after.add(t9_restore[k]);
    after.add(_nop);
  }
  place(s, i, here, none);
  place(s, i + 1, none, after);
}

void indirect_refhi(const reloc *r, conv_section *s, int i, got_reloc *g) {
  const int n = section_count(s);
  proc_entry *p = current_proc(addr_of(s, i));
  const uint32_t w = get_inst(s, i);
  const int rt = int(mips::rt(w));
  set_chg_type(&s->change[i], DELETE);
  uint32_t value = g->value;
  if (r->r_extern) value += uint32_t(symbol_value1(int(r->r_symndx)));
  last_refhi = value;
  put_prevrefhi(value, r->r_extern ? 0 : g->section);
  seq q, none;
  const bool slot = in_delay_slot(s, i);
  // Compilers put high halves into delay slots: of an unconditional branch
  // (the low half at its target), of a call (gcc -O2 keeps the address of a
  // string for after the call in a saved register), of a conditional branch
  // (from before it, for both paths).  The slot runs on both paths, and so
  // must what replaces it.  When the transfer neither reads nor writes rt,
  // the GOT load goes in front of it and a nop keeps the slot.  When it
  // does (a branch testing the register the slot then reuses), the address
  // is loaded in front of it into a register free there, and the slot
  // copies it into rt.  A call made through t9 cannot also get t9, gp or ra
  // from its slot, and a slot that is itself a branch target is refused.
  bool hoist = false, copy = false;
  int X = rt;  // the register the GOT sequence fills
  uint32_t busy = 0;
  if (slot) {
    const uint32_t b = get_inst(s, i - 1);
    GOT_CHECK_WHY(!chg_is_target(&s->change[i]), "a high half in a delay slot that is a branch target");
    // A jalr through t9 jumps with the t9 its slot would change for the
    // callee's gp set-up; the other calls keep t9 for the code after them
    // (saved once the GOT load in front of them has run) and give the callee
    // its own.
    const bool call_via_t9 = mips::op(b) == 0 && mips::funct(b) == 9 && mips::rs(b) == T9;
    GOT_CHECK_WHY(!(is_call(b) && ((rt == T9 && call_via_t9) || rt == GP || rt == RA)),
                  "a high half in the delay slot of a call whose sequence sets its register");
    busy = s->change[i - 1].regs | bit(T9);
    if (!uses_reg(b, nullptr, rt, false) && !sets_reg(b, nullptr, rt, false)) {
      hoist = true;
    } else {
      X = find_reg(s, i, bit(rt) | busy);
      GOT_CHECK_WHY(X >= 0, "no free register for a high half in the delay slot of a branch that reads it");
      copy = true;
      busy |= bit(X);
    }
  }
  if (r->r_extern && g->value != 0) {
    int R = find_reg(s, i, bit(rt) | bit(X) | busy);
    bool push = false;
    if (R < 0) {
      GOT_CHECK_WHY(!copy, "no free register for a high half in the delay slot of a branch that reads it");
      R = GP;
      if (!gp_saved_at(p, i)) {
        if (conv_tracing())
          error(1, "assertion failed: proc->ra_inst && (inst > proc->ra_inst) at %s line %d\n",
                __FILE_NAME__, __LINE__);
        push = true;
      }
    }
    if (push) push_gp(q);
    got_load(q, X, g);
    q.add(make_inst(_lui, 0, uint32_t(R), g->value >> 16));
    q.add(make_inst(_addu, uint32_t(R), uint32_t(X), uint32_t(X)));
    if (R == GP) restore_gp(q, p, push);
  } else {
    got_load(q, X, g);
    if (hoist) {
      q.add(_nop);  // the branch follows the load
    } else if (!copy && i + 1 < n) {
      const uint32_t next = get_inst(s, i + 1);
      const uint32_t cls = inst_class(next);
      if ((cls & BRANCH) || ((cls & HAS_RS) && int(mips::rs(next)) == rt) ||
          ((cls & HAS_RT) && int(mips::rt(next)) == rt))
        q.add(_nop);
    }
  }
  if (hoist || copy) {
    // The branch reads nothing the sequence writes; the slot keeps one
    // word: a nop, or the copy (two words after the load: no delay).
    seq keep;
    keep.add(copy ? make_inst(_addu, uint32_t(X), 0, uint32_t(rt)) : _nop);
    // t9 for a call that keeps it: in front of the save already there.
    if (hoist && rt == T9 && is_call(get_inst(s, i - 1)))
      place_first(s, i - 1, q);
    else
      place(s, i - 1, q, none);
    place(s, i, keep, none);
    return;
  }
  place(s, i, q, none);
}

void indirect_code_lo(const reloc *, conv_section *s, int i, got_reloc *g) {
  change_rec *c = &s->change[i];
  const uint32_t w = get_inst(s, i);
  const int rt = int(mips::rt(w));
  GOT_CHECK_WHY(g->flags == 0, "the lui of a low half of a code address is not found");
  GOT_CHECK_WHY(mips::op(w) == kOpAddiu, "a low half of a code address used otherwise than by addiu");
  set_chg_type(c, DELETE);
  seq load, none;
  if (rt != 0) got_load(load, rt, g);
  if (!in_delay_slot(s, i)) {
    // The load's delay before whatever follows.
    load.add(_nop);
    place(s, i, load, none);
    return;
  }
  // In a delay slot the load goes before the branch, which must then
  // neither use rt nor be a call whose sequence loads rt (t9, gp, ra); the
  // branch fills the load's delay and a nop keeps the slot.  A slot that is
  // itself a target would miss the load.
  const uint32_t b = get_inst(s, i - 1);
  GOT_CHECK_WHY(!chg_is_target(c), "a low half of a code address in a delay slot that is a branch target");
  GOT_CHECK_WHY(!uses_reg(b, nullptr, rt, false) && !(is_call(b) && (rt == T9 || rt == GP || rt == RA)),
                "a low half of a code address in the delay slot of a branch that uses its register");
  seq keep;
  keep.add(_nop);
  place(s, i - 1, load, none);
  place(s, i, keep, none);
}

void indirect_load_store(const reloc *r, conv_section *s, int i, got_reloc *g) {
  proc_entry *p = current_proc(addr_of(s, i));
  change_rec *c = &s->change[i];
  const uint32_t w = get_inst(s, i);
  const uint32_t cls = inst_class(w);
  const int rt = int(mips::rt(w)), base = int(mips::rs(w));
  const bool slot = in_delay_slot(s, i);
  const uint32_t b = slot ? get_inst(s, i - 1) : 0;
  set_chg_type(c, DELETE);
  seq pre, at, none;

  if (r->r_type == R_REFLO) {
    const uint32_t sect = r->r_extern ? 0 : g->section;
    uint32_t v = 0;
    if (g->flags != 0)
      v = (r->r_extern || sect == R_SN_TEXT || sect == R_SN_INIT) ? g->value : uint32_t(g->got_offset);
    last_refhi = get_prevrefhi(sect);
    // A low half without its own high half goes with the lui it shares,
    // found before the conversion (spare: its value, bit 0 set): the
    // previous high half of the section may belong to another pair.
    if (!r->r_extern && chg_lone_reflo(c) && (g->spare & 1)) {
      const uint32_t hi = g->spare & ~1u;
      // As a page with the low half taken unsigned, as high halves are kept.
      last_refhi = (g->value & 0x8000) ? hi - 0x10000 : hi;
    }
    if (!r->r_extern && g->value != 0 && g->flags != 0) {
      const uint32_t low = last_refhi & 0xffff;
      GOT_CHECK(low == 0 || low == (uint32_t(got_size) & 0xffff));
    }
    bool table = false;
    if (sharable == 2 && ((!r->r_extern && sect == R_SN_RDATA) ||
                          (r->r_extern && symbol_class1(int(r->r_symndx)) == scRData))) {
      const uint32_t a = last_refhi + (g->flags ? g->value : 0);
      const conv_section *t = r->r_extern ? newaddr_to_scn(a) : addr_to_scn(a);
      if (t && t->nrel > 0 && t->has_rel) {
        const uint32_t start = uint32_t(r->r_extern ? t->p_scnhdr->s_paddr : t->p_scnhdr->s_vaddr);
        const uint32_t k = (a - start) / 4;
        table = k < uint32_t(t->p_scnhdr->s_size) / 4 && t->has_rel[k] == 1;
      }
    }
    if (mips::op(w) == kOpAddiu && rt == base && v == 0 && !table)
      at.add(_nop);
    else
      at.add(with_imm(w, v));
    seq after;
    if (table && !(cls & LOAD)) {
      // The low half only forms the table's address (addiu; addu index;
      // lw): the sum belongs after the load of the table word.
      const int k = table_load(s, i, rt);
      if (k >= 0) {
        seq sum;
        sum.add(_nop);
        const uint32_t rx = mips::rt(get_inst(s, k));
        sum.add(make_inst(_addu, rx, GP, rx));
        place(s, k, none, sum);
      }
      table = false;
    }
    if (table) {
      // The word is a text address less gp: the load's delay, then the sum.
      // In a delay slot both follow on the fall-through path.
      if (slot) {
        GOT_CHECK(!chg_is_target(c));
        GOT_CHECK(!uses_reg(b, nullptr, rt, false));
      }
      after.add(_nop);
      after.add(make_inst(_addu, uint32_t(rt), GP, uint32_t(rt)));
    }
    place(s, i, at, after);
    return;
  }

  // gp-relative and literal accesses: op rt, %gprel(sym)(base).
  const uint32_t v = g->flags ? g->value : 0;
  const bool longform = !fits16(got_disp(g));
  // Both paths into a delay slot would need the access: refused.
  if (slot) GOT_CHECK(!chg_is_target(c));
  int R = -1;
  bool push = false;
  const bool writes_gpr = (cls & HAS_RT) && (cls & (LOAD | WRITES_RT)) && !(cls & COP_LOAD) &&
                          mips::op(w) != kOpLwl && mips::op(w) != kOpLwr && rt != 0;
  if (writes_gpr) {
    GOT_CHECK(rt != base);
    if (!(slot && uses_reg(b, nullptr, rt, false))) R = rt;
  }
  if (R < 0) {
    uint32_t exclude = bit(base) | bit(rt) | bit(GP);
    if (slot) exclude |= s->change[i - 1].regs | bit(T9);
    if (longform) exclude |= bit(AT);
    R = find_reg(s, i, exclude);
  }
  if (R < 0) {
    if (slot) {
      GOT_CHECK(!uses_reg(b, nullptr, AT, false) && !uses_reg(w, nullptr, AT, false));
      R = AT;
    } else if (gp_saved_at(p, i)) {
      R = GP;
    } else {
      GOT_CHECK(p->gpoffset == 0);
      R = GP;
      push = true;
    }
  }
  GOT_CHECK(!(R == GP && base != GP));
  const uint32_t UR = uint32_t(R);
  if (push) push_gp(pre);
  got_load(pre, R, g);
  if (base != GP) {
    pre.add(_nop);
    pre.add(make_inst(_subu, UR, GP, UR));
    pre.add(make_inst(_addu, UR, uint32_t(base), UR));
  }
  pre.add(_nop);
  const uint32_t moved = (with_imm(w, v) & ~mips::kMaskRs) | mips::RS(UR);
  if (cls & LOAD) {
    if (longform && !slot) at.add(_nop);
    at.add(moved);
  } else if (cls & STORE) {
    at.add(moved);
  } else if (mips::op(w) == kOpAddiu && rt == R && v == 0) {
    const bool branch_follows =
        i + 1 < section_count(s) && (inst_class(get_inst(s, i + 1)) & BRANCH);
    if (slot || branch_follows) at.add(_nop);
  } else {
    at.add(moved);
  }
  if (R == GP) restore_gp(at, p, push);
  if (slot) {
    // The delay slot keeps one word: the access.
    place(s, i - 1, pre, none);
    if (at.n == 0) at.add(_nop);
    place(s, i, at, none);
  } else {
    // All in front of the deleted word, ahead of what already follows it.
    for (int k = 0; k < at.n && k < 24; ++k) pre.add(at.w[k]);
    place(s, i, pre, none);
  }
}
