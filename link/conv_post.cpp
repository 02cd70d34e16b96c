// Assembly of converted code: each input word with the words its change
// record adds, a gp prologue at each procedure entry that needs one, and
// branch offsets rebuilt over the new addresses.
#include "conv_post.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "compact.h"
#include "conv_decode.h"
#include "conv_live.h"
#include "conv_map.h"
#include "conv_process.h"
#include "conv_resched.h"
#include "conv_symbols.h"
#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "platform/mipsinsn.h"

namespace {

// Instruction indices of gp set-ups per code section kind: [kind][form].
std::vector<int> gp_rel[3][2];

int kind_slot(int kind) {
  switch (kind) {
    case R_SN_TEXT: return 0;
    case R_SN_INIT: return 1;
    case R_SN_FINI: return 2;
    default: return -1;
  }
}

struct writer {
  unsigned char *base;
  size_t cap;   // bytes
  size_t pos;   // bytes
  uint32_t words = 0;
  void put(uint32_t w) {
    TELMAR_ASSERT(pos + 4 <= cap);
    if (conv_order == plat::kLittle) plat::pl32(base + pos, w); else plat::pb32(base + pos, w);
    pos += 4;
    ++words;
  }
};

void write_prologue(writer &out, const conv_section *s, int i, const proc_entry *q) {
  int32_t d = int32_t(uint32_t(gp_value) - s->map[i] +
                      (uint32_t(s->p_scnhdr->s_vaddr) - uint32_t(s->p_scnhdr->s_paddr)) +
                      65536u * uint32_t(extra_text_sections));
  if (q->prologue_len == 6) d = int32_t(uint32_t(d) - 12);
  uint32_t lo = uint32_t(d) & 0xffff;
  uint32_t hi = (uint32_t(d) - uint32_t(int32_t(int16_t(lo)))) >> 16;
  if (q->prologue_len == 3) {
    out.put(make_inst(_lui, 0, GP, hi));
    out.put(make_inst(_addiu, GP, GP, lo));
    out.put(make_inst(_addu, GP, T9, GP));
    if (!sflag) make_gprel(i, s->type);
  } else if (q->prologue_len == 6) {
    out.put(make_inst(_addiu, RA, T9, 0));
    out.put(make_inst(_bal, 0, 0, 1));
    out.put(make_inst(_lui, 0, GP, hi));
    out.put(make_inst(_addiu, GP, GP, lo));
    out.put(make_inst(_addu, GP, RA, GP));
    out.put(make_inst(_addiu, T9, RA, 0));
    if (!sflag) make_gprel(i, -s->type);
  }
}

// Where the branch at i (reaching input word t) lands among the new
// addresses: a call of a procedure that sets gp up, or a branch to a
// procedure start inside its own procedure, goes past the gp set-up.
uint32_t branch_target_map(const conv_section *s, int i, int t) {
  const uint32_t w = get_inst(s, i);
  uint32_t to = s->map[t];
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  const uint32_t at = vaddr + 4u * uint32_t(i), target = vaddr + 4u * uint32_t(t);
  if (mips::op(w) == 1 && (mips::rt(w) & 0x1c) == 16) {
    const proc_entry *caller = addr_to_proc(at);
    const proc_entry *callee = addr_to_proc(target);
    if ((caller->needs_gp || callee->addr_taken) && callee->scn == s && callee->first == t)
      to += 4u * callee->prologue_len;
  } else if (chg_proc_start(&s->change[t])) {
    const proc_entry *p = addr_to_proc(at);
    if (addr_to_proc(target) == p) to += 4u * p->prologue_len;
  }
  return to;
}

// ---- branches the converted code puts out of reach ----
//
// A pc-relative branch reaches 128 KB each way; the words the conversion
// adds can carry its target further.  Such a branch becomes one that
// reaches: an unconditional one is replaced where it stands by a jump, its
// delay slot kept; any other goes, with its delay slot, to a jump placed
// just before it, which the way on steps over:
//
//     b     1f            (a hop over the jump, its slot a nop)
//     nop
//  2: <jump to the target, its slot a nop>
//  1: bne   ...,2b        (the branch, its condition and link as they were)
//     <its delay slot>
//
// so the condition, a link's ra and the delay slot run exactly as before.
// The jump: in a program, whose text does not move, a j; in a shared
// object one that moves with it: the target less gp added to gp where the
// procedure has gp set up, else the target less the place of a bal added to
// the place that bal leaves in ra (ra kept meanwhile in a second register,
// or when there is none below sp).  The scratch registers are ones the code
// after the target does not need and the words of the branch and its slot
// do not name.  The constants are filled in once the text has its final
// order.
enum : uint8_t { FAR_J, FAR_GP, FAR_RA, FAR_RS };

struct far_branch {
  int index;       // input word of the branch
  int target;      // input word it reaches
  uint8_t form;
  bool in_place;   // an unconditional branch replaced by its jump
  uint8_t x, y;    // scratch registers
  int words;       // words before the branch's own place
  int at = -1;     // converted index of the first of them
  int own = -1;    // converted index of the branch's own word
  uint32_t to = 0; // map address of the target
};

const conv_section *far_scn;
std::vector<far_branch> fars;
std::vector<int32_t> far_at;  // per input word: its far branch, -1 for none
// Per input word of llsc_scn: whether it lies between an ll and its sc.
const conv_section *llsc_scn;
std::vector<uint8_t> llsc_inside;

// Words of each form: the jump sequence (with its delay slot, a nop, when
// the branch is not replaced where it stands).
constexpr int kSeqWords[4] = {1, 4, 7, 9};

inline bool uncond_branch(uint32_t w) {
  return (mips::op(w) == 4 && mips::rs(w) == 0 && mips::rt(w) == 0) ||
         (mips::op(w) == 1 && mips::rs(w) == 0 && mips::rt(w) == 1);
}

// The registers the words of change record c and its input word name.
uint32_t named_regs(const conv_section *s, int i) {
  const change_rec *c = &s->change[i];
  uint32_t m = 0;
  auto add = [&](uint32_t w) {
    int r[3];
    which_regs(w, &r[0], &r[1], &r[2]);
    for (int x : r)
      if (x >= 0) m |= 1u << x;
  };
  add(get_inst(s, i));
  if (c->inst) {
    for (int k = int(chg_pre_index(c)); k < MAXINST; ++k) add(c->inst[k]);
    for (int k = 0; k < int(chg_post_count(c)); ++k) add(c->inst[k]);
  }
  return m;
}

[[noreturn]] void far_refusal(const conv_section *s, int i, const char *why) {
  error(1, "a branch out of reach in object %s, procedure %s, cannot be rewritten: %s\n",
        conv_object_name().c_str(), conv_proc_name(s, i).c_str(), why);
  telmar_exit(1);  // reached only when a test's exit hook returns
}

inline uint32_t final_text(const conv_section *s, uint32_t map_addr) {
  return map_addr - uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->p_scnhdr->s_paddr);
}

// The form of a far branch at i reaching t.
void choose_far(conv_section *s, far_branch &f) {
  const int i = f.index, n = section_count(s);
  const uint32_t w = get_inst(s, i);
  f.in_place = uncond_branch(w) && !(mips::op(w) == 1 && (mips::rt(w) & 0x10));
  if (linking_main) {
    // A j reaches within the 256 MB its delay slot lies in.
    if (((final_text(s, f.to) ^ final_text(s, s->map[i])) & 0xf0000000u) == 0) {
      f.form = FAR_J;
      return;
    }
  }
  // Scratch registers: not needed at the target, not named by the branch's
  // or the slot's words, never gp, sp, ra, t9, k0 or k1.
  uint32_t busy = live_before(s, f.target) | named_regs(s, i) | (i + 1 < n ? named_regs(s, i + 1) : 0) |
                  1u | (1u << 26) | (1u << 27) | (1u << GP) | (1u << SP) | (1u << RA) | (1u << T9);
  static const int order[] = {AT, 8, 9, 10, 11, 12, 13, 14, 15, 24, 2, 3, 4, 5, 6, 7,
                              16, 17, 18, 19, 20, 21, 22, 23, 30};
  int got[2] = {-1, -1}, k = 0;
  for (int r : order)
    if (!(busy & (1u << r)) && k < 2) got[k++] = r;
  const proc_entry *p = addr_to_proc(uint32_t(s->p_scnhdr->s_vaddr) + 4u * uint32_t(i));
  if (p->prologue_len > 0 && got[0] >= 0) {
    f.form = FAR_GP;
    f.x = uint8_t(got[0]);
  } else if (got[1] >= 0) {
    f.form = FAR_RA;
    f.x = uint8_t(got[0]);
    f.y = uint8_t(got[1]);
  } else if (got[0] >= 0) {
    f.form = FAR_RS;
    f.x = uint8_t(got[0]);
  } else {
    far_refusal(s, i, "no register is free for the jump to its target");
  }
}

// The words of a far branch's jump (constants 0 until patched), with the
// nop of its delay slot unless it is placed where the branch stood.
int far_sequence(const far_branch &f, uint32_t *q) {
  int k = 0;
  const uint32_t X = f.x, Y = f.y;
  switch (f.form) {
    case FAR_J:
      q[k++] = _j;
      break;
    case FAR_GP:
      q[k++] = make_inst(_lui, 0, X, 0);
      q[k++] = make_inst(_addiu, X, X, 0);
      q[k++] = make_inst(_addu, X, GP, X);
      q[k++] = make_inst(_jr, X, 0, 0);
      break;
    case FAR_RA:
      q[k++] = make_inst(_lui, 0, X, 0);
      q[k++] = make_inst(_addu, RA, 0, Y);
      q[k++] = make_inst(_bal, 0, 0, 1);
      q[k++] = make_inst(_addiu, X, X, 0);
      q[k++] = make_inst(_addu, X, RA, X);
      q[k++] = make_inst(_addu, Y, 0, RA);
      q[k++] = make_inst(_jr, X, 0, 0);
      break;
    case FAR_RS:
      q[k++] = make_inst(_addiu, SP, SP, uint32_t(-8));
      q[k++] = make_inst(_sw, SP, RA, 0);
      q[k++] = make_inst(_lui, 0, X, 0);
      q[k++] = make_inst(_bal, 0, 0, 1);
      q[k++] = make_inst(_addiu, X, X, 0);
      q[k++] = make_inst(_addu, X, RA, X);
      q[k++] = make_inst(_lw, SP, RA, 0);
      q[k++] = make_inst(_addiu, SP, SP, 8);
      q[k++] = make_inst(_jr, X, 0, 0);
      break;
  }
  if (!f.in_place) q[k++] = _nop;
  return k;
}

// The offset of the branch at i over the new addresses.
void rebuild_branch(conv_section *s, int i, int n) {
  uint32_t w = get_inst(s, i);
  int64_t t = int64_t(i) + 1 + mips::simm16(w);
  TELMAR_ASSERT(t >= 0 && t < n && s->map[t] != 0);
  int64_t off = int64_t(branch_target_map(s, i, int(t))) - int64_t(s->map[i + 1]);
  TELMAR_ASSERT(off >= -131072 && off <= 131068);
  put_inst(s, i, (w & ~mips::kMaskImm) | (uint32_t(off / 4) & mips::kMaskImm));
}

// Puts the constants of the far branches' jumps into the text in its final
// order (newmap: each converted word's place, null when the text kept its
// order).
void patch_far(conv_section *s, unsigned char *text, int words, const int32_t *newmap, int nconv) {
  if (far_scn != s || fars.empty()) return;
  const uint32_t start = uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->cum_extra);
  // A word the rescheduler dropped (a nop) runs on at the next one it kept
  // (the text's end after the last).
  auto place = [&](int k) {
    if (!newmap) return k;
    while (k < nconv && newmap[k] < 0) ++k;
    return k < nconv ? int(newmap[k]) : words;
  };
  auto get = [&](int k) {
    TELMAR_ASSERT(k >= 0 && k < words);
    const unsigned char *q = text + 4 * k;
    return conv_order == plat::kLittle ? plat::ul32(q) : plat::ub32(q);
  };
  auto put = [&](int k, uint32_t w) {
    unsigned char *q = text + 4 * k;
    if (conv_order == plat::kLittle) plat::pl32(q, w); else plat::pb32(q, w);
  };
  auto split = [&](int lui, int addiu, uint32_t d) {
    const uint32_t lo = d & 0xffff, hi = (d - uint32_t(int32_t(int16_t(lo)))) >> 16;
    put(lui, (get(lui) & ~mips::kMaskImm) | hi);
    put(addiu, (get(addiu) & ~mips::kMaskImm) | lo);
  };
  for (const far_branch &f : fars) {
    const int target = place(int((f.to - start) / 4));
    const uint32_t to = start + 4u * uint32_t(target);
    const int seq = f.in_place ? f.at : f.at + 2;
    switch (f.form) {
      case FAR_J: {
        const int j = place(f.in_place ? f.own : seq);
        const uint32_t dest = final_text(s, to), slot = final_text(s, start + 4u * uint32_t(j + 1));
        if ((dest ^ slot) & 0xf0000000u) far_refusal(s, f.index, "the jump does not reach its target");
        put(j, (get(j) & 0xfc000000u) | ((dest >> 2) & 0x03ffffffu));
        break;
      }
      case FAR_GP:
        split(place(seq), place(seq + 1),
              final_text(s, to) - uint32_t(gp_value) - 65536u * uint32_t(extra_text_sections));
        break;
      case FAR_RA:
        split(place(seq), place(seq + 3), 4u * uint32_t(target - place(seq + 4)));
        break;
      case FAR_RS:
        split(place(seq + 2), place(seq + 4), 4u * uint32_t(target - place(seq + 5)));
        break;
    }
  }
}

// ---- words past MIPS I ----
//
// A branch-likely runs its delay slot only when it branches.  Written out
// as the opposite branch over an unconditional one to the same target,
//
//         nop                (whatever came before may be a load)
//         bne   a,b,1f       (for beql a,b,L)
//         nop
//         <words put before the branch: the taken way's only>
//         b     L
//         <the slot's words>
//      1: <the word after the slot>
//
// every other phase takes it as a conditional branch whose slot runs on the
// taken way; so the words they put before the branch for its slot run
// there alone.
constexpr int kLikelyHead = 3;

// Words a phase put after the branch would fill the unconditional
// branch's slot, words after the slot would be skipped by both ways, and a
// slot entered from elsewhere would miss its branch: all refused.
void likely_head(conv_section *s, int i) {
  change_rec *c = &s->change[i], *slot = &s->change[i + 1];
  const uint32_t w = get_inst(s, i);
  if (chg_type(c) == DELETE || chg_post_count(c) != 0)
    refuse_word(s, i, w, "a branch-likely that the conversion rewrites");
  if (chg_is_target(slot) || slot->table_target || chg_proc_start(slot))
    refuse_word(s, i, w, "a branch-likely whose delay slot is a branch target");
  if (chg_post_count(slot) != 0)
    refuse_word(s, i, w, "a branch-likely whose delay slot the conversion adds words after");
  alloc_inst(c);
  const int pre = MAXINST - int(chg_pre_index(c));
  if (pre + kLikelyHead > MAXINST)
    refuse_word(s, i, w, "a branch-likely with too many words put before it");
  const int at = MAXINST - pre - kLikelyHead;
  c->inst[at] = _nop;
  c->inst[at + 1] = opposite_of_likely(w);
  c->inst[at + 2] = _nop;
  set_chg_pre_index(c, uint32_t(at));
}

// Between ll and its sc nothing may touch memory (the store-conditional
// would fail on every pass of a real processor's loop) nor call: the words
// the conversion adds there (GOT loads, gp saves and reloads, stack words)
// are refused.  A memory word that replaces one of the input's own with the
// same operation and registers is the input's (a low half's new offset).
bool adds_memory_word(uint32_t w, const uint32_t *own) {
  const uint32_t cls = inst_class(w);
  if (!(cls & (LOAD | STORE)) && word_kind(w) != WORD_SYNC && !is_jal_or_jalr(w) && mips::op(w) != 1)
    return false;
  return !own || (*own & ~mips::kMaskImm) != (w & ~mips::kMaskImm);
}

void check_ll_sc(conv_section *s, int i) {
  const int n = section_count(s);
  int j = i + 1;
  for (; j < n && j - i <= 64; ++j) {
    const uint32_t w = get_inst(s, j);
    if (is_sc(w)) break;
    if (is_ll(w) || is_jal_or_jalr(w) || mips::op(w) == 2 || (mips::op(w) == 0 && mips::funct(w) == 8)) return;
  }
  if (j >= n || j - i > 64) return;
  const uint32_t ll = get_inst(s, i);
  for (int k = i; k <= j; ++k) {
    const change_rec *c = &s->change[k];
    const uint32_t own = get_inst(s, k);
    if (k > i && chg_proc_start(c))
      refuse_word(s, i, ll, "an ll whose sc lies in another procedure");
    if (!c->inst) continue;
    // Words before ll's own place and after sc's run outside the pair.
    const bool deleted = chg_type(c) == DELETE;
    int first_pre = int(chg_pre_index(c));
    if (k == i) {
      // ll itself with a new offset stands among the words put before it.
      first_pre = MAXINST;
      if (deleted)
        for (int m = MAXINST - 1; m >= int(chg_pre_index(c)); --m)
          if (is_ll(c->inst[m])) {
            first_pre = m + 1;
            break;
          }
    }
    for (int m = first_pre; m < MAXINST; ++m) {
      const uint32_t x = c->inst[m];
      if (k == j && deleted && is_sc(x)) break;  // sc with a new offset
      if (adds_memory_word(x, deleted ? &own : nullptr))
        refuse_word(s, i, ll, "an ll and sc between which the conversion would touch memory");
    }
    if (k < j)
      for (int m = 0; m < int(chg_post_count(c)); ++m)
        if (adds_memory_word(c->inst[m], deleted ? &own : nullptr))
          refuse_word(s, i, ll, "an ll and sc between which the conversion would touch memory");
  }
  for (int k = i; k <= j; ++k) llsc_inside[size_t(k)] = 1;
}

void prepare_words_past_mips1(conv_section *s) {
  const int n = section_count(s);
  llsc_scn = s;
  llsc_inside.assign(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    if (s->change[i].likely) likely_head(s, i);
    if (is_ll(get_inst(s, i))) check_ll_sc(s, i);
  }
}

}  // namespace

void reset_post() {
  llsc_scn = nullptr;
  llsc_inside.clear();
  for (auto &k : gp_rel)
    for (auto &l : k) l.clear();
  far_scn = nullptr;
  fars.clear();
  far_at.clear();
}

void start_far_branches(const conv_section *s) {
  far_scn = s;
  fars.clear();
  far_at.clear();
}

bool plan_far_branches(conv_section *s) {
  const int n = section_count(s);
  if (far_scn != s) start_far_branches(s);
  bool added = false;
  for (int i = 0; i < n; ++i) {
    if (!far_at.empty() && far_at[size_t(i)] >= 0) continue;
    const uint32_t w = get_inst(s, i);
    if (!(inst_class(w) & PCREL) || mips::simm16(w) == 0 || chg_type(&s->change[i]) == DELETE) continue;
    const int64_t t = int64_t(i) + 1 + mips::simm16(w);
    if (t < 0 || t >= n || i + 1 >= n) continue;
    const uint32_t to = branch_target_map(s, i, int(t));
    const int64_t off = int64_t(to) - int64_t(s->map[i + 1]);
    if (off >= -131072 && off <= 131068) continue;
    // (Its jump's words would touch the stack between ll and sc, or leave a
    // branch-likely's slot on both ways.)
    if (s->change[i].likely) far_refusal(s, i, "it is a branch-likely");
    if (llsc_scn == s && size_t(i) < llsc_inside.size() && llsc_inside[size_t(i)])
      far_refusal(s, i, "it lies between an ll and its sc");
    if (far_at.empty()) far_at.assign(size_t(n), -1);
    far_branch f{};
    f.index = i;
    f.target = int(t);
    f.to = to;
    choose_far(s, f);
    f.words = kSeqWords[f.form] - (f.in_place ? 1 : -3);
    far_at[size_t(i)] = int32_t(fars.size());
    fars.push_back(f);
    added = true;
  }
  // The targets' map addresses move with the words just added: taken anew
  // when the map is made again.
  return added;
}

int far_words(const conv_section *s, int i) {
  if (far_scn != s || far_at.empty() || far_at[size_t(i)] < 0) return 0;
  return fars[size_t(far_at[size_t(i)])].words;
}

void far_runs(const conv_section *s, std::vector<std::pair<int, int>> *runs) {
  runs->clear();
  if (far_scn != s) return;
  for (const far_branch &f : fars)
    if (f.words > 0) runs->push_back({f.at, f.words});
}

void make_gprel(int index, int kind) {
  int slot = kind_slot(kind < 0 ? -kind : kind);
  TELMAR_ASSERT(slot >= 0);
  gp_rel[slot][kind < 0 ? 1 : 0].push_back(index);
}

void dump_gp_rel(const conv_section *s) {
  int slot = kind_slot(s->type);
  if (slot < 0) return;
  uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr), paddr = uint32_t(s->p_scnhdr->s_paddr);
  for (int form = 0; form < 2; ++form) {
    for (int index : gp_rel[slot][form]) {
      uint32_t address = s->map[index] - vaddr + paddr;
      if (form == 0)
        obj_cm_rlc_make_gprel(address, uint32_t(gp_value) - address, 4);
      else
        obj_cm_rlc_make_gprel2(address + 8, uint32_t(gp_value) - address - 12, 4);
    }
    gp_rel[slot][form].clear();
  }
}

long post_process_instructions(conv_section *s) {
  if (is_code_section(s->type) && section_count(s) > 0 && s->change) prepare_words_past_mips1(s);
  make_instruction_map(s);
  const int n = section_count(s);
  if (!is_code_section(s->type) || n <= 0) return -1;
  origtotal += uint32_t(n);
  int64_t bytes = int64_t(s->p_scnhdr->s_size) + s->extra;
  TELMAR_ASSERT(bytes >= 0);
  // Held until the text is complete: a fatal end on the way leaves nothing behind.
  std::unique_ptr<unsigned char, decltype(&std::free)> held(
      static_cast<unsigned char *>(std::malloc(size_t(bytes) + 4)), &std::free);
  unsigned char *new_raw = held.get();
  if (!new_raw) error(1, "cannot malloc new_raw at %s line %d\n", __FILE_NAME__, __LINE__);
  std::memset(new_raw, 0xff, size_t(bytes));
  writer out{new_raw, size_t(bytes), 0};
  // The call stubs go first in the text that holds them.
  if (s->type == R_SN_TEXT && stubs_pobjfile == cur_obj) out.pos = 16u * uint32_t(num_undefined_text);

  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  for (int i = 0; i < n; ++i) {
    change_rec *c = &s->change[i];
    TELMAR_ASSERT(out.pos == size_t(s->map[i] - vaddr - uint32_t(s->cum_extra)));
    uint32_t w = get_inst(s, i);
    far_branch *f = far_scn == s && !far_at.empty() && far_at[size_t(i)] >= 0 ? &fars[size_t(far_at[size_t(i)])]
                                                                             : nullptr;
    if (c->likely) {
      // The unconditional branch to the target keeps the slot.
      w = 0x10000000u | (w & mips::kMaskImm);
      put_inst(s, i, w);
    }
    if (!f && (inst_class(w) & PCREL) && mips::simm16(w) != 0) rebuild_branch(s, i, n);
    if (chg_proc_start(c)) write_prologue(out, s, i, addr_to_proc(vaddr + 4u * uint32_t(i)));
    if (c->likely) {
      // The opposite branch, after the head's first nop, to the word after
      // the slot.
      const uint32_t from = vaddr + uint32_t(s->cum_extra) + uint32_t(out.pos) + 8u;
      const int64_t off = (int64_t(s->map[i + 2]) - int64_t(from)) / 4;
      TELMAR_ASSERT(off > 0 && off <= 32767);
      uint32_t &b = c->inst[chg_pre_index(c) + 1];
      b = (b & ~mips::kMaskImm) | uint32_t(off);
    }
    if (c->inst)
      for (int k = int(chg_pre_index(c)); k < MAXINST; ++k) out.put(c->inst[k]);
    if (f) {
      // The target's place is final now that the map is.
      f->to = branch_target_map(s, i, f->target);
      f->at = int(out.pos / 4);
      uint32_t q[12];
      const int m = far_sequence(*f, q);
      if (f->in_place) {
        for (int k = 0; k + 1 < m; ++k) out.put(q[k]);
        put_inst(s, i, q[m - 1]);
      } else {
        out.put(make_inst(_b, 0, 0, uint32_t(m + 1)));
        out.put(_nop);
        for (int k = 0; k < m; ++k) out.put(q[k]);
        put_inst(s, i, (w & ~mips::kMaskImm) | (uint32_t(-(m + 1)) & mips::kMaskImm));
      }
      f->own = int(out.pos / 4);
    }
    if (chg_type(c) != DELETE) out.put(get_inst(s, i));
    // The buffer stays until the section's state goes: the relocations
    // find their instruction's place in it.
    if (c->inst)
      for (int k = 0; k < int(chg_post_count(c)); ++k) out.put(c->inst[k]);
  }
  totalin += out.words;
  s->raw = held.release();
  const int converted = int(bytes / 4);
  int words = converted;
  if (total_extra != 0 && s->type == R_SN_TEXT && reorg_flag &&
      !(cur_obj && (cur_obj->fh.f_flags & F_NO_REORG)) && !force_noreorg(cur_obj)) {
    // -remove keeps the order and only drops needless nops.
    int out_words = 0;
    if (unsigned char *r = newreorg_obj(s, &out_words, reorg_flag == 1)) {
      std::free(s->raw);
      s->raw = r;
      words = out_words;
    }
  } else {
    totalout += out.words;
    if (reorginfo) std::printf("processing binary with no_reorder flag on\n");
  }
  patch_far(s, s->raw, words, reinterpret_cast<const int32_t *>(s->newmap), converted);
  check_violations(s->raw, words, s);
  return -1;
}
