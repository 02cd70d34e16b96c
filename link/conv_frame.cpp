// The frame's walk of the code conversion: each procedure followed from its
// entry along branches, jumps, jump tables and returns from calls, with the
// depth of sp below the entry and what the frame pointer holds, so that the
// conversion corrects every word by the frame it runs in whatever the order
// of the blocks; and the search of a register's constant values back along
// every way into a word.
#include "conv_frame.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conv_live.h"
#include "conv_map.h"
#include "conv_symbols.h"
#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "tables.h"
#include "unwind.h"

namespace {

constexpr uint32_t kOpJ = 2, kOpAddi = 8, kOpAddiu = 9, kOpSlti = 10, kOpSltiu = 11, kOpAndi = 12, kOpOri = 13,
                   kOpXori = 14, kOpLui = 15;

// The frame before one word of a code section, as the flow of the
// procedure that owns it (its table index, -1: not followed) found it:
// sp's depth below the entry, the depth the frame's first step made (a
// frame of more than 32 KB is made in two), s8's copy of sp, and whether
// every way to it undid a frame on the way.
struct frame_word {
  int32_t proc = -1;
  int32_t depth = 0;
  int32_t step1 = 0;
  int32_t fp = FP_NONE;
  uint8_t released = 0;
};
struct section_frames {
  std::vector<frame_word> word;
  // The branches and jumps that reach each word: the words of their delay
  // slots, those of word t at from[at[t] .. at[t+1]).
  std::vector<int> at, from;
  // One mark per word for each nesting of the value search, and its words
  // still to go back from.
  std::vector<uint32_t> mark[6];
  std::vector<int> todo[6];
  // The procedures the symbol table places in the section, by first word,
  // and what each may change for its caller; worked out when a value is
  // first followed back through a call.
  bool callees_known = false;
  std::vector<int> callee_first;
  std::vector<uint32_t> callee_changes;
  // Whether each of those procedures may return to its caller, worked out
  // when a call of one is first asked about.
  bool returns_known = false;
  std::vector<uint8_t> callee_returns;
  bool procs_known = false;
  std::vector<int> rel_at;  // per word: its relocation of a target, -1 when none
};
std::unordered_map<const conv_section *, section_frames> frames;
// Procedures whose code lies in another order than it runs: words of the
// frame come before the word that makes it (gcc's block reordering puts the
// frame's making at the procedure's end).
std::vector<int> reordered;
uint32_t search_serial;

section_frames &frames_of(const conv_section *s) {
  section_frames &f = frames[s];
  const size_t n = size_t(section_count(s));
  if (f.word.size() != n) {
    f.word.assign(n, frame_word{});
    f.at.clear();
    f.from.clear();
    for (auto &m : f.mark) m.clear();
    f.callees_known = f.returns_known = f.procs_known = false;
  }
  return f;
}

inline uint32_t vaddr_of(const conv_section *s) { return uint32_t(s->p_scnhdr->s_vaddr); }

// The word a branch or jump at k reaches in its own section, else -1 (a
// call, a jump through a register, one out of the section, a jump made a
// branch to another object's procedure that waits for its offset).
int target_of(const conv_section *s, int k, int n) {
  const uint32_t w = get_inst(s, k);
  int64_t t = -1;
  if (mips::op(w) == kOpJ) {
    const uint32_t vaddr = vaddr_of(s);
    const uint32_t target = (mips::target26(w) << 2) | (vaddr & 0xf0000000u);
    if (!chg_indirect(&s->change[k]) && target >= vaddr) t = int64_t(target - vaddr) / 4;
  } else if ((inst_class(w) & PCREL) && !regimm_link(w) && !(chg_jmp_branch(&s->change[k]) && mips::imm16(w) == 0)) {
    t = int64_t(k) + 1 + mips::simm16(w);
  }
  return t >= 0 && t < n ? int(t) : -1;
}

void index_sources(const conv_section *s, section_frames &f, int n) {
  if (!f.at.empty()) return;
  f.at.assign(size_t(n) + 1, 0);
  for (int k = 0; k + 1 < n; ++k)
    if (inst_class(get_inst(s, k)) & BRANCH)
      if (const int t = target_of(s, k, n); t >= 0) ++f.at[size_t(t) + 1];
  for (int t = 0; t < n; ++t) f.at[size_t(t) + 1] += f.at[size_t(t)];
  f.from.assign(size_t(f.at[size_t(n)]), 0);
  std::vector<int> fill(f.at.begin(), f.at.end() - 1);
  for (int k = 0; k + 1 < n; ++k)
    if (inst_class(get_inst(s, k)) & BRANCH)
      if (const int t = target_of(s, k, n); t >= 0) f.from[size_t(fill[size_t(t)]++)] = k + 1;
}

// ---- what a call of a procedure of the section changes ----

// The registers a procedure's converted code may change for its caller
// beyond those it writes itself: at (the conversion's scratch, which no
// compiler keeps a value in), k0 and k1, t9 (a gp set-up keeps ra there, a
// call through the GOT takes it), gp and ra.
constexpr uint32_t kConversionChanges = (1u << AT) | (1u << 26) | (1u << 27) | (1u << T9) | (1u << GP) | (1u << RA);

void index_relocations(const conv_section *s, section_frames &f, int n) {
  f.rel_at.assign(size_t(n), -1);
  for (int32_t r = 0; s->rel && r < s->nrel; ++r) {
    const int64_t off = int64_t(s->rel[r].r_vaddr) - s->p_scnhdr->s_vaddr;
    if (off >= 0 && off % 4 == 0 && off / 4 < n && (s->rel[r].r_type == R_JMPADDR || s->rel[r].r_type == R_PCREL16))
      f.rel_at[size_t(off / 4)] = r;
  }
}

// The word a call or jump at k reaches in s, or -1.  A call of an external
// symbol the object defines reaches that definition, as the compiler that
// saw both took it (a shared object's call through the GOT included: code
// compiled for a program assumes no other module's definition takes its
// place, and keeps values across the call by that).
int callee_of(const conv_section *s, const section_frames &f, int k) {
  const int r = f.rel_at[size_t(k)];
  return transfer_target(s, k, r >= 0 ? &s->rel[r] : nullptr);
}

// The procedures the symbol table places in the section, and the
// relocations of its transfers.
void index_procedures(const conv_section *s, section_frames &f, int n) {
  if (f.procs_known) return;
  f.procs_known = true;
  index_relocations(s, f, n);
  f.callee_first.clear();
  for (int k = 0; k < n; ++k)
    if (s->change[k].sym_proc & SYM_START) f.callee_first.push_back(k);
}

// The procedure of the symbol table that starts at word t, else -1.
int proc_at(const section_frames &f, int t) {
  const auto it = std::lower_bound(f.callee_first.begin(), f.callee_first.end(), t);
  return it != f.callee_first.end() && *it == t ? int(it - f.callee_first.begin()) : -1;
}

// Each procedure of the symbol table: its words up to the next one's start
// (so that all a procedure's words count, whatever the conversion later
// takes for its bounds), their writes, and an edge to every procedure of
// the section it calls, jumps to or may run on into; the convention's
// registers for any other transfer out.  Then each takes in what those
// reach (a register set only grows, so a procedure is taken up again at
// most once for each register a callee adds).
void find_callee_changes(const conv_section *s, section_frames &f, int n) {
  f.callees_known = true;
  f.callee_changes.clear();
  index_procedures(s, f, n);
  const size_t np = f.callee_first.size();
  f.callee_changes.assign(np, 0);
  auto index = [&](int t) { return proc_at(f, t); };
  std::vector<std::pair<int, int>> edges;  // (callee, caller)
  for (size_t q = 0; q < np; ++q) {
    const int first = f.callee_first[q], end = q + 1 < np ? f.callee_first[q + 1] : n;
    uint32_t m = kConversionChanges;
    auto out_to = [&](int t) {
      const int c = index(t);
      if (c >= 0)
        edges.push_back({c, int(q)});
      else
        m |= kConventionChanges;
    };
    int last = -1;
    for (int k = first; k < end; ++k) {
      const uint32_t w = get_inst(s, k);
      if (w != 0) last = k;
      uint32_t use, def;
      gpr_effects(w, &use, &def);
      m |= def;
      const uint32_t cls = inst_class(w);
      if (cls & SYSTEM) m |= kConventionChanges;
      if (!(cls & BRANCH)) continue;
      const int t = callee_of(s, f, k);
      if (is_call_word(w)) {
        out_to(t);
      } else if (mips::op(w) == 0 && mips::funct(w) == 8) {
        // A return; through another register, a tail call or a switch whose
        // targets are not followed here.
        if (mips::rs(w) != RA) m |= kConventionChanges;
      } else if (t < first || t >= end) {
        out_to(t);
      }
    }
    // Code that does not end in a transfer that always goes elsewhere (with
    // its delay slot) runs on into the next procedure.
    const bool ends = last >= 0 && ((last >= 1 && (inst_class(get_inst(s, last - 1)) & BRANCH) &&
                                     always_transfers(get_inst(s, last - 1)) && !is_call_word(get_inst(s, last - 1))) ||
                                    ((inst_class(get_inst(s, last)) & BRANCH) && always_transfers(get_inst(s, last)) &&
                                     !is_call_word(get_inst(s, last)) && last + 1 < end));
    if (!ends) {
      if (q + 1 < np)
        edges.push_back({int(q) + 1, int(q)});
      else
        m |= kConventionChanges;
    }
    f.callee_changes[q] = m;
  }
  // Callers of each procedure, as offsets into one array.
  std::vector<int> at(np + 1, 0), from(edges.size());
  for (const auto &e : edges) ++at[size_t(e.first) + 1];
  for (size_t q = 0; q < np; ++q) at[q + 1] += at[q];
  std::vector<int> fill(at.begin(), at.end() - 1);
  for (const auto &e : edges) from[size_t(fill[size_t(e.first)]++)] = e.second;
  std::vector<int> work;
  std::vector<uint8_t> queued(np, 1);
  for (size_t q = 0; q < np; ++q) work.push_back(int(q));
  while (!work.empty()) {
    const int c = work.back();
    work.pop_back();
    queued[size_t(c)] = 0;
    for (int x = at[size_t(c)]; x < at[size_t(c) + 1]; ++x) {
      const int caller = from[size_t(x)];
      const uint32_t m = f.callee_changes[size_t(caller)] | f.callee_changes[size_t(c)];
      if (m == f.callee_changes[size_t(caller)]) continue;
      f.callee_changes[size_t(caller)] = m;
      if (!queued[size_t(caller)]) queued[size_t(caller)] = 1, work.push_back(caller);
    }
  }
}

// The registers the call at word k may change for the code after it: for a
// procedure of the section that the symbol table places, what its code
// changes (a compiler that sees the callee's code, gcc's -fipa-ra, keeps
// values in the others across the call); for any other call, what the
// convention leaves the callee.
uint32_t call_may_change(const conv_section *s, section_frames &f, int k, int n) {
  const uint32_t w = get_inst(s, k);
  if (is_jalr(w)) return kConventionChanges;
  if (!f.callees_known) find_callee_changes(s, f, n);
  const int t = callee_of(s, f, k);
  const int q = t >= 0 ? proc_at(f, t) : -1;
  return q >= 0 ? f.callee_changes[size_t(q)] : kConventionChanges;
}

// ---- calls that never return ----

// Procedures whose contract is never to return to their caller: the ends
// of a program or a thread and the non-local jumps of the C library and
// POSIX, the C library's checks that stop a program, and the C++
// runtime's throws and ends.  (Sorted, for the search.)
constexpr std::string_view kNoReturn[] = {
    "_Exit",
    "_Unwind_Resume",
    "_ZSt10unexpectedv",
    "_ZSt9terminatev",
    "__assert",
    "__assert_fail",
    "__assert_perror_fail",
    "__chk_fail",
    "__cxa_bad_cast",
    "__cxa_bad_typeid",
    "__cxa_call_terminate",
    "__cxa_call_unexpected",
    "__cxa_deleted_virtual",
    "__cxa_pure_virtual",
    "__cxa_rethrow",
    "__cxa_throw",
    "__cxa_throw_bad_array_new_length",
    "__fortify_fail",
    "__longjmp_chk",
    "__stack_chk_fail",
    "_exit",
    "_longjmp",
    "abort",
    "err",
    "errx",
    "exit",
    "longjmp",
    "pthread_exit",
    "quick_exit",
    "siglongjmp",
    "thrd_exit",
    "verr",
    "verrx",
};
static_assert(std::is_sorted(std::begin(kNoReturn), std::end(kNoReturn)));

// Whether a name is one of those, or one of the C++ library's helpers that
// throw its standard exceptions (std::__throw_..., "_ZSt<length>__throw_").
bool no_return_by_contract(std::string_view name) {
  if (std::binary_search(std::begin(kNoReturn), std::end(kNoReturn), name)) return true;
  if (name.substr(0, 4) != "_ZSt") return false;
  size_t d = 4;
  while (d < name.size() && name[d] >= '0' && name[d] <= '9') ++d;
  return d > 4 && name.substr(d, 8) == "__throw_";
}

// What a call or jump at k that reaches word t (-1: none of the section)
// comes to: a procedure of the section (its index), or one of these.
enum : int { REACH_RETURNS = -1, REACH_ENDS = -2 };
int reach_of(const conv_section *s, const section_frames &f, int k, int t) {
  const uint32_t w = get_inst(s, k);
  if (mips::op(w) == 0) return REACH_RETURNS;  // through a register
  // A procedure's contract holds for the one the name reaches when no
  // object of the link defines it (a program that defines its own exit
  // gets its own code's, which may return).
  const int r = f.rel_at[size_t(k)];
  if (r >= 0 && s->rel[r].r_extern) {
    const MEXTR *m = get_extmap(cur_obj->extmap_base + int(s->rel[r].r_symndx));
    const uint32_t sc = m ? uint32_t(m->ext.asym.sc) : 0u;
    if (m && m->name && mext_state(m) != MS_DEFINED && (sc == scUndefined || sc == scSUndefined) &&
        no_return_by_contract(m->name))
      return REACH_ENDS;
  }
  const int q = t >= 0 ? proc_at(f, t) : -1;
  return q >= 0 ? q : REACH_RETURNS;
}

// Which procedures of the section may return to their caller: those from
// whose entry (or a landing pad among their words) a return is reached,
// where a call goes on after its delay slot only when what it calls may
// return, and a jump to another procedure returns as that one does.  Every
// procedure starts as one that never returns, and a way held up at a call
// goes on once its callee is found to return; what is left is the code's
// own proof.  A jump through a register other than ra (a switch, a tail
// call), code that runs on past the procedure's words, and any call or
// jump the section does not show return.
void find_callee_returns(const conv_section *s, section_frames &f, int n) {
  f.returns_known = true;
  index_procedures(s, f, n);
  const size_t np = f.callee_first.size();
  f.callee_returns.assign(np, 0);
  std::vector<uint8_t> seen(size_t(n), 0);
  struct held {
    int caller, resume, next;  // resume < 0: the caller returns with the callee
  };
  std::vector<held> waits;
  std::vector<int> head(np, -1);
  std::vector<std::pair<int, int>> work;  // (procedure, word)
  std::vector<int> found;                 // found to return, its held ways still to go on
  auto returns = [&](int q) {
    if (f.callee_returns[size_t(q)]) return;
    f.callee_returns[size_t(q)] = 1;
    found.push_back(q);
  };
  auto go_on = [&](int q, int resume) {
    if (resume >= 0)
      work.push_back({q, resume});
    else
      returns(q);
  };
  auto after = [&](int q, int reach, int resume) {
    if (reach == REACH_ENDS) return;
    if (reach == REACH_RETURNS || f.callee_returns[size_t(reach)]) return go_on(q, resume);
    waits.push_back({q, resume, head[size_t(reach)]});
    head[size_t(reach)] = int(waits.size()) - 1;
  };
  auto end_of = [&](int q) { return size_t(q) + 1 < np ? f.callee_first[size_t(q) + 1] : n; };
  for (size_t q = 0; q < np; ++q)
    for (int k = f.callee_first[q]; k < end_of(int(q)); ++k)
      if (k == f.callee_first[q] || s->change[k].landing_pad) work.push_back({int(q), k});
  for (;;) {
    if (work.empty()) {
      if (found.empty()) break;
      const int c = found.back();
      found.pop_back();
      for (int x = head[size_t(c)]; x >= 0; x = waits[size_t(x)].next)
        go_on(waits[size_t(x)].caller, waits[size_t(x)].resume);
      head[size_t(c)] = -1;
      continue;
    }
    const auto [q, k] = work.back();
    work.pop_back();
    const int first = f.callee_first[size_t(q)], end = end_of(q);
    if (k >= end || k + 1 >= n) {
      returns(q);
      continue;
    }
    if (seen[size_t(k)]) continue;
    seen[size_t(k)] = 1;
    const uint32_t w = get_inst(s, k);
    if (!(inst_class(w) & BRANCH)) {
      work.push_back({q, k + 1});
      continue;
    }
    // (The branch's ways go on after its delay slot.)
    const int t = callee_of(s, f, k);
    if (is_call_word(w)) {
      after(q, reach_of(s, f, k, t), k + 2);
    } else if (mips::op(w) == 0) {
      returns(q);  // jr
    } else {
      if (t >= first && t < end)
        work.push_back({q, t});
      else
        after(q, reach_of(s, f, k, t), -1);
      if (!always_transfers(w)) work.push_back({q, k + 2});
    }
  }
}

// Whether the code after the delay slot of the call at word k runs when
// the callee returns: unless the callee never does.
bool call_returns(const conv_section *s, section_frames &f, int k, int n) {
  if (!f.returns_known) find_callee_returns(s, f, n);
  const int reach = reach_of(s, f, k, callee_of(s, f, k));
  return reach == REACH_RETURNS || (reach >= 0 && f.callee_returns[size_t(reach)]);
}

// Whether word k-1 runs on into word k: not when it is the delay slot of a
// transfer that always goes elsewhere, or of a call that never returns.
bool runs_on_into(const conv_section *s, section_frames &f, int k, int n) {
  if (k < 2) return k == 1;
  const uint32_t b = get_inst(s, k - 2);
  if (!(inst_class(b) & BRANCH)) return true;
  if (always_transfers(b)) return false;
  return !is_call_word(b) || call_returns(s, f, k - 2, n);
}

bool is_ra_save(uint32_t w) { return mips::op(w) == 43 && mips::rt(w) == RA && mips::rs(w) == SP; }

// ---- the values of a register ----

reg_values make_known(std::initializer_list<int32_t> v) {
  reg_values r;
  for (int32_t x : v) r.v[r.n++] = x;
  return r;
}
reg_values make_kind(int kind) {
  reg_values r;
  r.kind = kind;
  return r;
}
// (A value that depends on itself around a loop: a constant start and a
// step make no constant.)
constexpr int kCyclic = 3;

// Both ways' values.  An empty known set is no way yet.
void join(reg_values &a, const reg_values &b) {
  if (b.kind == VAL_KNOWN && b.n == 0) return;
  if (a.kind == VAL_KNOWN && a.n == 0) {
    a = b;
    return;
  }
  if (a.kind == VAL_UNKNOWN || b.kind == VAL_UNKNOWN) {
    a = make_kind(VAL_UNKNOWN);
  } else if (a.kind == VAL_KNOWN && b.kind == VAL_KNOWN) {
    for (int q = 0; q < b.n; ++q) {
      if (std::find(a.v, a.v + a.n, b.v[q]) != a.v + a.n) continue;
      if (a.n == 8) {
        a = make_kind(VAL_UNKNOWN);
        return;
      }
      a.v[a.n++] = b.v[q];
    }
  } else if (a.kind == VAL_KNOWN || b.kind == VAL_KNOWN) {
    a = make_kind(VAL_UNKNOWN);
  } else if (a.kind == VAL_COMPUTED || b.kind == VAL_COMPUTED) {
    a = make_kind(VAL_COMPUTED);
  }
}

// What an operation makes of its operands' values.
template <class F>
reg_values combine(const reg_values &a, const reg_values &b, F op) {
  if (a.kind == VAL_UNKNOWN || b.kind == VAL_UNKNOWN) return make_kind(VAL_UNKNOWN);
  if (a.kind == kCyclic || b.kind == kCyclic) return make_kind(kCyclic);
  if (a.kind == VAL_COMPUTED || b.kind == VAL_COMPUTED) return make_kind(VAL_COMPUTED);
  reg_values r;
  for (int x = 0; x < a.n; ++x)
    for (int y = 0; y < b.n; ++y) {
      const int32_t v = op(a.v[x], b.v[y]);
      if (std::find(r.v, r.v + r.n, v) != r.v + r.n) continue;
      if (r.n == 8) return make_kind(VAL_UNKNOWN);
      r.v[r.n++] = v;
    }
  return r;
}

struct value_search {
  const conv_section *s;
  const proc_entry *p;
  int n;
  section_frames &f;
  int budget = 4096;
  int nactive = 0;
  struct {
    int reg, word;
  } active[6];

  reg_values before(int i, int reg);
  reg_values written(int q);
};

constexpr uint32_t kCalleeSaved = 0x00ff0000u | (1u << SP) | (1u << FP);

// The value word q leaves in reg, which it writes.
reg_values value_search::written(int q) {
  const uint32_t w = get_inst(s, q);
  const uint32_t op = mips::op(w), cls = inst_class(w);
  const int rs = int(mips::rs(w)), rt = int(mips::rt(w));
  const int32_t simm = mips::simm16(w);
  const uint32_t imm = mips::imm16(w);
  if (cls & (LOAD | LINK | COP_LOAD)) return make_kind(VAL_COMPUTED);
  switch (op) {
    case kOpLui: return make_known({int32_t(imm << 16)});
    case kOpAddi:
    case kOpAddiu: return combine(before(q, rs), make_known({simm}), [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); });
    case kOpOri: return combine(before(q, rs), make_known({int32_t(imm)}), [](int32_t a, int32_t b) { return a | b; });
    case kOpAndi: return combine(before(q, rs), make_known({int32_t(imm)}), [](int32_t a, int32_t b) { return a & b; });
    case kOpXori: return combine(before(q, rs), make_known({int32_t(imm)}), [](int32_t a, int32_t b) { return a ^ b; });
    case kOpSlti: return combine(before(q, rs), make_known({simm}), [](int32_t a, int32_t b) { return int32_t(a < b); });
    case kOpSltiu:
      return combine(before(q, rs), make_known({simm}), [](int32_t a, int32_t b) { return int32_t(uint32_t(a) < uint32_t(b)); });
    case 0: break;
    default: return make_kind(VAL_COMPUTED);
  }
  const uint32_t fn = mips::funct(w), sa = (w >> 6) & 31;
  auto two = [&](auto f) { return combine(before(q, rs), before(q, rt), f); };
  switch (fn) {
    case 0: return combine(before(q, rt), make_known({0}), [sa](int32_t a, int32_t) { return int32_t(uint32_t(a) << sa); });
    case 2: return combine(before(q, rt), make_known({0}), [sa](int32_t a, int32_t) { return int32_t(uint32_t(a) >> sa); });
    case 3: return combine(before(q, rt), make_known({0}), [sa](int32_t a, int32_t) { return a >> sa; });
    case 33: return two([](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); });
    case 35: return two([](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); });
    case 36: return two([](int32_t a, int32_t b) { return a & b; });
    case 37: return two([](int32_t a, int32_t b) { return a | b; });
    case 38: return two([](int32_t a, int32_t b) { return a ^ b; });
    case 39: return two([](int32_t a, int32_t b) { return ~(a | b); });
    default: return make_kind(VAL_COMPUTED);
  }
}

// The values reg holds right before word i: every way into i back to the
// word that sets it.  A way from the caller (the procedure's entry) brings
// an argument; one through a call brings what the callee leaves in a
// register it may change, which the search does not know, and goes on back
// past the call for a register the callee leaves alone (the callee-saved
// ones, and those the code of a procedure of the section never changes);
// one through a jump table is not followed.
reg_values value_search::before(int i, int reg) {
  if (reg == 0) return make_known({0});
  if (reg == SP || reg == GP) return make_kind(VAL_COMPUTED);
  for (int a = 0; a < nactive; ++a)
    if (active[a].reg == reg && active[a].word == i) return make_kind(kCyclic);
  if (nactive == 6) return make_kind(VAL_UNKNOWN);
  std::vector<uint32_t> &mark = f.mark[nactive];
  if (mark.size() != size_t(n)) mark.assign(size_t(n), 0);
  std::vector<int> &work = f.todo[nactive];
  work.assign(1, i);
  const uint32_t serial = ++search_serial;
  active[nactive++] = {reg, i};
  reg_values acc;
  mark[size_t(i)] = serial;
  auto via = [&](int q, int k) {
    // q runs right before k.
    if (!own_word(s, p, q, n)) {
      join(acc, make_kind(VAL_UNKNOWN));
      return;
    }
    const bool after_call = q == k - 1 && q >= 1 && is_call_word(get_inst(s, q - 1));
    uint32_t use, def;
    gpr_effects(get_inst(s, q), &use, &def);
    if (after_call && !((kCalleeSaved >> reg) & 1u) && ((call_may_change(s, f, q - 1, n) >> reg) & 1u)) {
      join(acc, make_kind(VAL_UNKNOWN));
    } else if ((def >> reg) & 1u) {
      join(acc, written(q));
    } else if (mark[size_t(q)] != serial) {
      mark[size_t(q)] = serial;
      work.push_back(q);
    }
  };
  while (!work.empty() && acc.kind != VAL_UNKNOWN) {
    if (--budget < 0) {
      acc = make_kind(VAL_UNKNOWN);
      break;
    }
    const int k = work.back();
    work.pop_back();
    if (k == p->first) join(acc, make_kind(VAL_COMPUTED));
    // (The unwinder enters a landing pad from any call its site covers.)
    if (s->change[k].table_target || s->change[k].landing_pad) join(acc, make_kind(VAL_UNKNOWN));
    // Falls into k from the word before: unless that word is the delay
    // slot of a transfer that always goes elsewhere or of a call that
    // never returns.
    if (k > p->first && runs_on_into(s, f, k, n)) via(k - 1, k);
    for (int x = f.at[size_t(k)]; x < f.at[size_t(k) + 1]; ++x) via(f.from[size_t(x)], k);
  }
  --nactive;
  if (acc.kind == VAL_KNOWN && acc.n == 0) return make_kind(VAL_UNKNOWN);
  return acc;
}

}  // namespace

bool own_word(const conv_section *s, const proc_entry *p, int k, int n) {
  if (k < p->first || k >= n) return false;
  if (k == p->first) return true;
  return !(s->change[k].sym_proc & SYM_START) && !chg_ext_entry(&s->change[k]);
}

reg_values values_before(const conv_section *s, int i, const proc_entry *p, int reg) {
  const int n = section_count(s);
  if (i < 0 || i >= n || reg < 0 || reg > 31) return make_kind(VAL_UNKNOWN);
  section_frames &f = frames_of(s);
  index_sources(s, f, n);
  value_search q{s, p, n, f, 4096, 0, {}};
  reg_values r = q.before(i, reg);
  if (r.kind == kCyclic) r.kind = VAL_COMPUTED;
  return r;
}

// Ways that only a call's return, a landing pad or a jump table leads to
// count less: a call may not return (the code after it belongs to another
// way; a call of a procedure known never to return leads nowhere), a
// landing pad is entered only from a call, and a table's targets may be
// another switch's.  They take words no surer way
// reached, and differ from the others without a refusal.  What the flow
// does not model (sp set otherwise, a frame over the frame, a return from
// within it) leaves the procedure to the walk in address order, which
// refuses such writes to sp.
void follow_frame(conv_section *s, proc_entry *p, int n) {
  const int me = int(p - cur_obj->proc_table);
  section_frames &f = frames_of(s);
  struct state {
    int32_t depth = 0, step1 = 0, fp = FP_NONE;
    uint8_t released = 0;
  };
  struct Item {
    int k;  // < 0: every jump-table target of the procedure, with st
    state st;
  };
  std::vector<Item> work, later;
  std::vector<state> table_states;
  std::vector<int> touched;
  bool weak = false, bad = false, give_up = false;
  int fp_bad = -1;  // a word that takes sp back from a frame pointer not known on every way
  int pad_bad = -1;  // a landing pad that ways with frames of different depths enter
  int alloc = -1, ra_at = -1;
  bool call_inside = false;
  long steps = 0;
  auto own = [&](int k) { return own_word(s, p, k, n); };
  // Records st before word k, joined with what other ways brought there;
  // false where the ways' frames differ (the way ends).  *changed: the
  // word must be followed again.
  auto enter = [&](int k, state &st, bool *changed) {
    frame_word &x = f.word[size_t(k)];
    *changed = false;
    if (x.proc != me) {
      x = frame_word{me, st.depth, st.step1, st.fp, st.released};
      touched.push_back(k);
      *changed = true;
      return true;
    }
    if (x.depth != st.depth || x.step1 != st.step1) {
      // (The unwinder enters a landing pad with the frame of the calls it
      // serves: any other frame there is refused, whatever the way.)
      if (s->change[k].landing_pad && pad_bad < 0)
        pad_bad = k;
      else if (!weak)
        bad = true;
      return false;
    }
    const int32_t fp = x.fp == st.fp ? x.fp : FP_MIXED;
    // (Undone on every way in.)
    const uint8_t released = x.released & st.released;
    *changed = fp != x.fp || released != x.released;
    x.fp = fp;
    x.released = released;
    st.fp = fp;
    st.released = released;
    return true;
  };
  // sp set to depth d on a way that stood at st.
  auto to_depth = [&](int64_t d, const state &st, state *out) {
    if (d < 0 || (d != 0 && d != st.step1 && d != st.depth && d != st.fp)) return give_up = true, false;
    out->depth = int32_t(d);
    if (d == 0) out->step1 = 0, out->released = 1;
    return true;
  };
  // The one constant reg holds before word k on every way, else none.
  auto constant = [&](int k, int reg, int32_t *v) {
    const reg_values r = values_before(s, k, p, reg);
    if (r.kind != VAL_KNOWN || r.n != 1) return false;
    *v = r.v[0];
    return true;
  };
  // The frame after word k that runs with st before it; false: the way ends.
  auto effect = [&](int k, const state &st, state *out) {
    const uint32_t w = get_inst(s, k);
    const uint32_t op = mips::op(w);
    *out = st;
    int to = 0, from = 0;
    const bool move = is_move(w, &to, &from);
    if (op == kOpAddiu && mips::rs(w) == SP && mips::rt(w) == SP) {
      const int32_t imm = mips::simm16(w);
      if (imm < 0) {
        if (st.depth == 0) {
          if (alloc < 0 || k < alloc) alloc = k;
          out->depth = out->step1 = -imm;
        } else if (st.depth == st.step1) {
          out->depth = st.depth - imm;  // a second step
        } else {
          return give_up = true, false;
        }
      } else if (imm > 0) {
        if (st.depth == 0) {
          if (!weak) bad = true;
          return false;
        }
        return to_depth(int64_t(st.depth) - imm, st, out);
      }
      return true;
    }
    if ((is_addu(w) || is_subu(w)) && mips::rd(w) == SP && (mips::rs(w) == SP) != (mips::rt(w) == SP) &&
        !(is_addu(w) && (mips::rs(w) == 0 || mips::rt(w) == 0))) {
      // sp plus or minus a size a register holds (lui and ori, or li).
      const int r = int(mips::rs(w) == SP ? mips::rt(w) : mips::rs(w));
      int32_t v;
      if (!constant(k, r, &v) || (is_subu(w) && mips::rt(w) == SP)) return give_up = true, false;
      if (is_subu(w)) {
        // (A frame of up to 1 GB.)
        if (v <= 0 || v > 0x40000000 || st.depth > 0x40000000) return give_up = true, false;
        if (st.depth == 0) {
          if (alloc < 0 || k < alloc) alloc = k;
          out->depth = out->step1 = v;
          return true;
        }
        if (st.depth != st.step1) return give_up = true, false;
        out->depth = st.depth + v;
        return true;
      }
      if (st.depth == 0) {
        if (!weak) bad = true;
        return false;
      }
      return to_depth(int64_t(st.depth) - v, st, out);
    }
    if (sets_reg(w, nullptr, SP, false)) {
      // sp taken back from the frame pointer: as it was when copied, or that
      // less a constant (between the two steps of a large frame).
      int32_t back = -1;
      if (move && from == FP) {
        back = 0;
      } else if (op == kOpAddiu && mips::rs(w) == FP) {
        back = mips::simm16(w);
      } else if (is_addu(w) && (mips::rs(w) == FP) != (mips::rt(w) == FP)) {
        if (!constant(k, int(mips::rs(w) == FP ? mips::rt(w) : mips::rs(w)), &back)) return give_up = true, false;
      } else if (aligns_sp(w) && st.depth == 0) {
        // A start routine aligns the stack it is given before its frame.
        return true;
      } else {
        return give_up = true, false;
      }
      if (st.fp == FP_MIXED) {
        if (!weak && fp_bad < 0) fp_bad = k;
        return false;
      }
      if (st.fp < 0) return give_up = true, false;
      return to_depth(int64_t(st.fp) - back, st, out);
    }
    if (move && to == FP && from == SP)
      out->fp = st.depth;
    else if (sets_reg(w, nullptr, FP, false))
      out->fp = FP_NONE;
    if (st.depth > 0 && is_ra_save(w) && ra_at < 0) ra_at = k;
    return true;
  };
  // The end of a way: a return or a jump out of the procedure, which must
  // find the caller's sp.
  auto leave = [&](const state &st) {
    if (st.depth != 0 && !weak) give_up = true;
  };
  // Words a jump through a register of the procedure may reach: the table
  // targets among the words the symbol table gives it.
  // The targets are queued once for each frame a jump leaves them with, as
  // one entry: a procedure of many switches would otherwise queue (jumps x
  // targets) words, each taken up again for nothing.
  std::vector<int> targets;
  bool targets_known = false;
  auto table_targets = [&](const state &st) {
    if (!(s->change[p->first].sym_proc & SYM_START)) return false;
    if (!targets_known) {
      targets_known = true;
      for (int t = p->first; t < n && (t == p->first || (s->change[t].sym_proc & SYM_INSIDE)); ++t)
        if (s->change[t].table_target) targets.push_back(t);
    }
    if (targets.empty()) return false;
    for (const state &x : table_states)
      if (x.depth == st.depth && x.step1 == st.step1 && x.fp == st.fp && x.released == st.released) return true;
    table_states.push_back(st);
    later.push_back({-int(table_states.size()), st});
    return true;
  };
  work.push_back({p->first, state{}});
  for (size_t next_later = 0, next_target = 0;;) {
    if (work.empty()) {
      if (next_later >= later.size() || give_up) break;
      weak = true;
      const Item l = later[next_later];
      if (l.k >= 0) {
        work.push_back(l);
        ++next_later;
      } else {
        work.push_back({targets[next_target++], l.st});
        if (next_target == targets.size()) next_target = 0, ++next_later;
      }
    }
    Item it = work.back();
    work.pop_back();
    const int k = it.k;
    bool changed = false;
    if (!own(k) || !enter(k, it.st, &changed) || !changed) continue;
    if (++steps > 400000) give_up = true;
    if (give_up) break;
    const uint32_t w = get_inst(s, k);
    state out;
    if (!(inst_class(w) & BRANCH)) {
      if (effect(k, it.st, &out)) work.push_back({k + 1, out});
      continue;
    }
    // The delay slot runs on the branch's way; its successors are the
    // branch's.
    const int d = k + 1;
    state ds = it.st;
    if (d >= n || !enter(d, ds, &changed) || !effect(d, ds, &out)) continue;
    const uint32_t op = mips::op(w);
    if (is_call_word(w)) {
      // A landing pad that the call's site names: the unwinder enters it
      // from inside the call, with the frame as the call left it.  A way
      // as sure as the call's return.
      if (const int pad = unwind_landing_pad(s, k); pad >= 0 && own(pad)) later.push_back({pad, out});
      // Without a frame the return address is gone: the callee does not
      // return.
      if (out.depth != 0) {
        call_inside = true;
        if (call_returns(s, f, k, n)) later.push_back({k + 2, out});
      }
      continue;
    }
    if (op == 0 && mips::funct(w) == 8) {
      // Through ra, a return; through another register with the frame
      // undone on every way to it (in the delay slot, say), a tail call;
      // else a jump table's dispatch, when the procedure has tables.
      if (mips::rs(w) == RA || (out.depth == 0 && out.released) || !table_targets(out)) leave(out);
      continue;
    }
    const int t = target_of(s, k, n);
    if (t >= 0 && own(t))
      work.push_back({t, out});
    else
      leave(out);
    if (!always_transfers(w)) work.push_back({k + 2, out});
  }
  if (give_up) {
    for (int k : touched) f.word[size_t(k)].proc = -1;
    return;
  }
  if (bad) {
    if (conv_tracing()) error(1, "assertion failed: frame consistent at %s line %d\n", __FILE_NAME__, __LINE__);
    error(1, "cannot picify routine which increments sp and doesn't decrment it in object %s, procedure %s\n",
          conv_object_name().c_str(), conv_proc_name(s, p->first).c_str());
    telmar_exit(1);
  }
  if (pad_bad >= 0) {
    if (conv_tracing()) error(1, "assertion failed: landing pad's frame known at %s line %d\n", __FILE_NAME__, __LINE__);
    conv_refuse(s, pad_bad, "a landing pad entered with frames of different sizes", true, get_inst(s, pad_bad));
  }
  if (fp_bad >= 0) {
    if (conv_tracing()) error(1, "assertion failed: frame pointer known at %s line %d\n", __FILE_NAME__, __LINE__);
    conv_refuse(s, fp_bad, "sp taken back from a frame pointer that holds sp on some ways only", true,
                get_inst(s, fp_bad));
  }
  if (alloc < 0) return;
  bool before = false;
  for (int k : touched)
    if (k < alloc && f.word[size_t(k)].depth > 0) before = true;
  if (!before) return;
  // The frame's words come first in the code: the return address's save
  // (where the gp slot goes next to it) is found by the flow, not in the
  // first block, and is known before the walk reaches those words.
  reordered.push_back(me);
  if (p->ra_inst >= 0) return;
  if (ra_at >= 0) {
    const uint32_t w = get_inst(s, ra_at);
    p->ra_inst = ra_at;
    p->ra_state = RA_SAVED;
    p->ra_offset = mips::simm16(w);
    p->gpoffset = p->ra_offset + 4;
  } else if (call_inside || p->gpoffset == -1) {
    p->gpoffset = -mips::simm16(get_inst(s, alloc));
  } else {
    p->gpoffset = 0;
  }
}

frame_at frame_state(const conv_section *s, int i, const proc_entry *p) {
  frame_at r;
  const auto it = frames.find(s);
  if (!p || !cur_obj || it == frames.end() || i < 0 || size_t(i) >= it->second.word.size()) return r;
  const frame_word &x = it->second.word[size_t(i)];
  if (x.proc != int(p - cur_obj->proc_table)) return r;
  r.known = true;
  r.depth = x.depth;
  r.step1 = x.step1;
  r.fp = x.fp;
  return r;
}

int frame_state_at(const conv_section *s, int i, const proc_entry *p) {
  const frame_at a = frame_state(s, i, p);
  if (!a.known) return -1;
  return a.depth > 0 ? 1 : 0;
}

bool frame_reordered(const proc_entry *p) {
  const int me = int(p - cur_obj->proc_table);
  return std::find(reordered.begin(), reordered.end(), me) != reordered.end();
}

bool frame_base_at(const conv_section *s, int k, const proc_entry *p, int r) {
  if (r == SP) return true;
  if (r != FP) return false;
  const frame_at a = frame_state(s, k, p);
  if (a.known) return a.fp >= 0;
  return p->fp_copy != 0 && r == p->fp_copy;
}

void reset_frames() {
  frames.clear();
  reordered.clear();
}
