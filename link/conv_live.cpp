// Registers needed before each instruction of the code under conversion.
#include "conv_live.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "conv_decode.h"
#include "conv_map.h"
#include "globals.h"
#include "objfile.h"
#include "platform/mipsinsn.h"
#include "tables.h"

namespace {

inline uint32_t bit(int r) { return 1u << r; }

// What a call may change under the calling convention: at, v0-v1, a0-a3,
// t0-t9, ra.
constexpr uint32_t kAbiClobber = 0x0300fffeu | 0x80000000u;
// What every procedure keeps for its caller: s0-s7, s8, sp, gp.
constexpr uint32_t kKept = 0x40ff0000u | (1u << 29) | (1u << 28);
constexpr uint32_t kArgs = 0xf0u;  // a0-a3
constexpr uint32_t kAll = 0xfffffffeu;

struct Live {
  std::vector<uint32_t> in;
};
std::unordered_map<const conv_section *, Live> cache;
const obj_file *cache_obj;
long steps;

bool is_link(uint32_t w) {
  return mips::op(w) == 3 || (mips::op(w) == 0 && mips::funct(w) == 9) ||
         (mips::op(w) == 1 && (mips::rt(w) & 0x1e) == 16);
}

struct ObjProcs {
  // Per code section: the procedures' first words, in order, and their
  // entries; what each procedure may change.
  struct Sec {
    const conv_section *s = nullptr;
    std::vector<int> first;
    std::vector<const proc_entry *> entry;
    std::vector<uint32_t> clobber;
    std::vector<int> rel_at;  // per word: its relocation, -1 when none
  };
  std::vector<Sec> secs;

  Sec *sec_of(const conv_section *s) {
    for (Sec &x : secs)
      if (x.s == s) return &x;
    return nullptr;
  }
  static int proc_index(const Sec &x, int i) {
    auto it = std::upper_bound(x.first.begin(), x.first.end(), i);
    return it == x.first.begin() ? -1 : int(it - x.first.begin()) - 1;
  }
};
ObjProcs procs;

// The word a call or jump at i of s goes to in s, or -1 (another section,
// another object, or a register).
int target_of(const ObjProcs::Sec &x, int i) {
  const conv_section *s = x.s;
  const int n = section_count(s);
  const uint32_t w = get_inst(s, i);
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  const int ri = x.rel_at[size_t(i)];
  if (ri >= 0) {
    const reloc &r = s->rel[ri];
    if (r.r_extern) {
      const MEXTR *m = get_extmap(cur_obj->extmap_base + int(r.r_symndx));
      if (!m || m->defining != cur_obj || m->ext.asym.sc != scText || s->type != R_SN_TEXT) return -1;
      const int t = int(uint32_t(m->def_offset) / 4);
      return t < n ? t : -1;
    }
  }
  int64_t t = -1;
  if (inst_class(w) & PCREL)
    t = int64_t(i) + 1 + mips::simm16(w);
  else if ((mips::op(w) == 2 || mips::op(w) == 3) && ri >= 0)
    // (A jump's field means an address only with its relocation.)
    t = int64_t((((vaddr + 4u * uint32_t(i) + 4) & 0xf0000000u) | (mips::target26(w) << 2)) - vaddr) / 4;
  return t >= 0 && t < n ? int(t) : -1;
}

// The object's code sections (and `extra`, a section the object's table
// does not list).
void build_procs(const conv_section *extra) {
  procs.secs.clear();
  if (!cur_obj) return;
  std::vector<const conv_section *> list;
  for (int k = 0; cur_obj->conv_scns && k < 15; ++k) list.push_back(&cur_obj->conv_scns[k]);
  if (extra && std::find(list.begin(), list.end(), extra) == list.end()) list.push_back(extra);
  for (const conv_section *s : list) {
    if (!s->p_scnhdr || !is_code_section(s->type) || !s->change || !s->raw) continue;
    ObjProcs::Sec x;
    x.s = s;
    const int n = section_count(s);
    for (int p = 0; p < cur_obj->num_procs && cur_obj->proc_table; ++p) {
      const proc_entry &e = cur_obj->proc_table[p];
      if (e.scn != s || e.first < 0 || e.first >= n) continue;
      x.first.push_back(e.first);
      x.entry.push_back(&e);
    }
    std::vector<size_t> order(x.first.size());
    for (size_t q = 0; q < order.size(); ++q) order[q] = q;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return x.first[a] < x.first[b]; });
    std::vector<int> f;
    std::vector<const proc_entry *> e;
    for (size_t q : order) f.push_back(x.first[q]), e.push_back(x.entry[q]);
    x.first = f;
    x.entry = e;
    x.rel_at.assign(size_t(n), -1);
    for (int r = 0; s->rel && r < s->nrel; ++r) {
      const int64_t off = int64_t(s->rel[r].r_vaddr) - s->p_scnhdr->s_vaddr;
      if (off >= 0 && off / 4 < n && (s->rel[r].r_type == R_JMPADDR || s->rel[r].r_type == R_PCREL16))
        x.rel_at[size_t(off / 4)] = r;
    }
    procs.secs.push_back(std::move(x));
  }
  // What each procedure may change: its own writes, those of the procedures
  // of this object it calls or jumps to, the convention's for any other.
  struct Edge {
    size_t sec;
    int proc;
  };
  std::vector<std::vector<std::vector<Edge>>> calls(procs.secs.size());
  for (size_t k = 0; k < procs.secs.size(); ++k) {
    ObjProcs::Sec &x = procs.secs[k];
    const int n = section_count(x.s);
    x.clobber.assign(x.first.size(), 0);
    calls[k].resize(x.first.size());
    for (size_t p = 0; p < x.first.size(); ++p) {
      const int end = p + 1 < x.first.size() ? x.first[p + 1] : n;
      uint32_t m = 0;
      for (int i = x.first[p]; i < end; ++i) {
        const uint32_t w = get_inst(x.s, i);
        uint32_t u, d;
        gpr_effects(w, &u, &d);
        m |= d;
        const bool jump = mips::op(w) == 2;
        const bool jr = mips::op(w) == 0 && mips::funct(w) == 8 && mips::rs(w) != RA;
        if (!is_link(w) && !jump) {
          if (jr && !std::any_of(x.s->change + x.first[p], x.s->change + end,
                                 [](const change_rec &c) { return c.table_target != 0; }))
            m |= kAbiClobber;  // a jump through a register that is no switch: a call
          continue;
        }
        const int t = target_of(x, i);
        if (jump && t >= x.first[p] && t < end) continue;  // a jump inside the procedure
        const int q = t >= 0 ? ObjProcs::proc_index(x, t) : -1;
        if (q >= 0 && x.first[size_t(q)] == t)
          calls[k][p].push_back(Edge{k, q});
        else
          m |= kAbiClobber;
      }
      x.clobber[p] = m;
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 0; k < procs.secs.size(); ++k)
      for (size_t p = 0; p < procs.secs[k].first.size(); ++p) {
        uint32_t m = procs.secs[k].clobber[p];
        for (const Edge &e : calls[k][p]) m |= procs.secs[e.sec].clobber[size_t(e.proc)];
        if (m != procs.secs[k].clobber[p]) procs.secs[k].clobber[p] = m, changed = true;
      }
  }
}

// What a procedure's callers may still need when it returns.
uint32_t exit_live(const ObjProcs::Sec &x, int p) {
  if (p < 0) return kAll;
  const uint32_t keep = ~x.clobber[size_t(p)] | kKept | bit(2) | bit(3) | bit(RA);
  // gcc never keeps a value in at, k0 or k1.
  return keep & ~(1u | bit(AT) | bit(26) | bit(27));
}

Live &compute(const conv_section *s) {
  if (cache_obj != cur_obj) {
    cache.clear();
    cache_obj = cur_obj;
    build_procs(s);
  }
  auto it = cache.find(s);
  if (it != cache.end()) return it->second;
  if (!procs.sec_of(s)) build_procs(s);
  Live &L = cache[s];
  const ObjProcs::Sec *xp = procs.sec_of(s);
  const int n = section_count(s);
  L.in.assign(size_t(n) + 1, 0);
  if (!xp || n <= 0) {
    std::fill(L.in.begin(), L.in.end(), kAll);
    return L;
  }
  const ObjProcs::Sec &x = *xp;
  std::vector<uint32_t> use(static_cast<size_t>(n)), def(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) gpr_effects(get_inst(s, i), &use[size_t(i)], &def[size_t(i)]);
  // Words reached through a register per procedure: a switch's table's
  // targets, and words inside it whose address the code takes (gcc's
  // computed goto).
  std::vector<std::vector<int>> tables(x.first.size());
  for (int i = 0; i < n; ++i)
    if (s->change[i].table_target || (chg_addr_taken(&s->change[i]) && !chg_proc_start(&s->change[i]) &&
                                      !std::binary_search(x.first.begin(), x.first.end(), i))) {
      const int p = ObjProcs::proc_index(x, i);
      if (p >= 0) tables[size_t(p)].push_back(i);
    }
  // Zero words from `tail` to the section's end: a call whose return point
  // lies there does not return (gcc puts a call of a noreturn procedure
  // last), and nothing of the section runs after it.
  int tail = n;
  while (tail > 0 && get_inst(s, tail - 1) == 0) --tail;
  // Words some transfer of the section goes to: a delay slot among them
  // also runs on into the word after it.
  std::vector<uint8_t> entered(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    if (s->change[i].table_target || chg_is_target(&s->change[i])) entered[size_t(i)] = 1;
    if (inst_class(get_inst(s, i)) & BRANCH) {
      const int t = target_of(x, i);
      if (t >= 0) entered[size_t(t)] = 1;
    }
  }
  // Each word's successors and the registers its way out needs whatever
  // they need, worked out once: the flow below then only merges words.
  // A successor of -1 is none; words past the section need everything.
  struct Succ {
    uint32_t base;
    int a, b;
    int tables;  // the procedure whose switch tables the word jumps through, or -1
  };
  std::vector<Succ> succ(static_cast<size_t>(n));
  auto to = [&](Succ &x, int t, int *slot) {
    if (t >= 0 && t < n)
      *slot = t;
    else
      x.base |= kAll;
  };
  for (int i = 0; i < n; ++i) {
    Succ &x2 = succ[size_t(i)];
    x2 = Succ{0, -1, -1, -1};
    const uint32_t b = i > 0 ? get_inst(s, i - 1) : 0;
    if (i > 0 && (inst_class(b) & BRANCH)) {
      // i is a delay slot: the branch's successors follow it.
      const int br = i - 1;
      const int pb = ObjProcs::proc_index(x, br);
      if (is_link(b)) {
        // The callee reads its arguments, sp, and ra to return.
        x2.base = kArgs | bit(SP) | bit(RA);
        if (i + 1 < tail) to(x2, i + 1, &x2.a);
      } else if (mips::op(b) == 0 && mips::funct(b) == 8) {
        if (mips::rs(b) == RA) {
          x2.base = exit_live(x, pb);
        } else {
          // To a word the procedure's tables or taken addresses give, or to
          // a procedure through a pointer (which returns for us).
          x2.base = exit_live(x, pb) | kArgs;
          if (pb >= 0 && !tables[size_t(pb)].empty()) x2.tables = pb;
        }
      } else {
        const int t = target_of(x, br);
        const bool uncond = mips::op(b) == 2 || (b & 0xffff0000u) == 0x10000000u ||
                            (mips::op(b) == 1 && mips::rs(b) == 0 && mips::rt(b) == 1);
        // A jump to a word of the section goes on there, whichever
        // procedure it lies in (another procedure's entry that returns for
        // us, or a part of this one placed apart); one out of the section
        // goes to a procedure that returns for us.
        if (mips::op(b) == 2 && t < 0) {
          x2.base = exit_live(x, pb) | kArgs;
        } else if (t < 0) {
          x2.base = kAll;
        } else {
          to(x2, t, &x2.a);
          if (!uncond) to(x2, i + 1, &x2.b);
        }
      }
      // A delay slot that is itself a target runs on into the next word
      // when entered that way.
      if (entered[size_t(i)] && x2.a != i + 1 && x2.b != i + 1) to(x2, i + 1, x2.a < 0 ? &x2.a : &x2.b);
    } else {
      to(x2, i + 1, &x2.a);
    }
  }
  // The flow backwards from the words whose needs changed to the words
  // before them, a word at a time: each word's set only grows, so a word
  // is looked at again at most once per register its successors add,
  // whatever the shape of the branches.  A jump through a switch's tables
  // reads one merge of its procedure's targets, so that many jumps and many
  // targets cost their sum, not their product.
  const size_t np = x.first.size();
  std::vector<uint32_t> table_in(np, 0);
  // Predecessors of each word (and the jumps through each procedure's
  // tables), counted first, then filled.
  std::vector<int> pred_at(static_cast<size_t>(n) + 1, 0), pred;
  std::vector<int> jumper_at(np + 1, 0), jumper;
  for (int i = 0; i < n; ++i) {
    const Succ &x2 = succ[size_t(i)];
    if (x2.a >= 0) ++pred_at[size_t(x2.a) + 1];
    if (x2.b >= 0) ++pred_at[size_t(x2.b) + 1];
    if (x2.tables >= 0) ++jumper_at[size_t(x2.tables) + 1];
  }
  for (int i = 0; i < n; ++i) pred_at[size_t(i) + 1] += pred_at[size_t(i)];
  for (size_t p = 0; p < np; ++p) jumper_at[p + 1] += jumper_at[p];
  pred.resize(size_t(pred_at[size_t(n)]));
  jumper.resize(size_t(jumper_at[np]));
  {
    std::vector<int> fill(pred_at.begin(), pred_at.end() - 1);
    std::vector<int> jfill(jumper_at.begin(), jumper_at.end() - 1);
    for (int i = 0; i < n; ++i) {
      const Succ &x2 = succ[size_t(i)];
      if (x2.a >= 0) pred[size_t(fill[size_t(x2.a)]++)] = i;
      if (x2.b >= 0) pred[size_t(fill[size_t(x2.b)]++)] = i;
      if (x2.tables >= 0) jumper[size_t(jfill[size_t(x2.tables)]++)] = i;
    }
  }
  std::vector<int> work;
  work.reserve(size_t(n));
  std::vector<uint8_t> queued(static_cast<size_t>(n), 1);
  for (int i = 0; i < n; ++i) work.push_back(i);  // the last word comes out first
  while (!work.empty()) {
    const int i = work.back();
    work.pop_back();
    queued[size_t(i)] = 0;
    ++steps;
    const Succ &x2 = succ[size_t(i)];
    uint32_t out = x2.base;
    if (x2.a >= 0) out |= L.in[size_t(x2.a)];
    if (x2.b >= 0) out |= L.in[size_t(x2.b)];
    if (x2.tables >= 0) out |= table_in[size_t(x2.tables)];
    const uint32_t v = use[size_t(i)] | (out & ~def[size_t(i)]);
    if (v == L.in[size_t(i)]) continue;
    L.in[size_t(i)] = v;
    auto again = [&](int q) {
      if (!queued[size_t(q)]) queued[size_t(q)] = 1, work.push_back(q);
    };
    for (int k = pred_at[size_t(i)]; k < pred_at[size_t(i) + 1]; ++k) again(pred[size_t(k)]);
    if (s->change[i].table_target) {
      const int p = ObjProcs::proc_index(x, i);
      if (p < 0 || (table_in[size_t(p)] | v) == table_in[size_t(p)]) continue;
      table_in[size_t(p)] |= v;
      for (int k = jumper_at[size_t(p)]; k < jumper_at[size_t(p) + 1]; ++k) again(jumper[size_t(k)]);
    }
  }
  return L;
}

}  // namespace

uint32_t live_before(const conv_section *s, int i) {
  const Live &L = compute(s);
  return i >= 0 && size_t(i) < L.in.size() ? L.in[size_t(i)] : kAll;
}

uint32_t live_after_call(const conv_section *s, int call) {
  const Live &L = compute(s);
  const size_t r = size_t(call) + 2;
  return r < L.in.size() - 1 ? L.in[r] : kAll;
}

long liveness_steps() { return steps; }

void reset_liveness() {
  steps = 0;
  cache.clear();
  cache_obj = nullptr;
  procs.secs.clear();
}
