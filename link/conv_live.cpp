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

constexpr uint32_t kOpAddiu = 9, kOpLui = 15, kOpLw = 35, kOpSw = 43;

constexpr uint32_t kAbiClobber = kConventionChanges;
// What every procedure keeps for its caller: s0-s7, s8, sp, gp.
constexpr uint32_t kKept = 0x40ff0000u | (1u << 29) | (1u << 28);
constexpr uint32_t kArgs = 0xf0u;  // a0-a3
constexpr uint32_t kAll = 0xfffffffeu;

// Each word's successors and the registers its way out needs whatever they
// need, worked out once: the flow only merges words.  A successor of -1 is
// none; words past the section need everything.
struct Succ {
  uint32_t base;
  int a, b;
  int tables;  // the procedure whose switch tables the word jumps through, or -1
};

struct Live {
  std::vector<uint32_t> in;
  // What the flow was worked out from, kept so that words that come to read
  // other registers are followed to the words they affect only (the frame's
  // values taken through registers change a few words of a whole section).
  bool kept = false;
  std::vector<uint32_t> word, use, def;
  std::vector<Succ> succ;
  // Predecessors of each word, and the jumps through each procedure's
  // tables, as offsets into one array each.
  std::vector<int> pred_at, pred, jumper_at, jumper;
  std::vector<uint32_t> table_in;  // per procedure: what its switch targets need
  // Per word: the procedure whose switch tables give its address, or -1.
  std::vector<int> table_of;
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
    // Per word: its low half's relocation (-1: none); whether it has a high half's.
    std::vector<int> lo_at;
    std::vector<uint8_t> rel_at_hi;
    // Each word as it stood, with the registers it reads and writes (the
    // flow of the section takes them from here while the word is the same).
    std::vector<uint32_t> word, use, def;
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

// Words the conversion puts before a word of the section that set a
// register from another (sp's value plus 16 through a free register): the
// word and what comes before it then read `read` and set `set` too, and
// the register set there is needed nowhere before.
struct SetBefore {
  int at;
  int read, set;
};
std::unordered_map<const conv_section *, std::vector<SetBefore>> set_before;

// What word i of s reads and writes with the words put before it.
void effects_at(const conv_section *s, int i, uint32_t w, uint32_t *use, uint32_t *def) {
  gpr_effects(w, use, def);
  auto it = set_before.find(s);
  if (it == set_before.end()) return;
  for (const SetBefore &b : it->second)
    if (b.at == i) {
      *use = ((*use & ~bit(b.set)) | bit(b.read)) & ~1u;
      *def = (*def | bit(b.set)) & ~1u;
    }
}

void drop_cache() {
  steps = 0;
  cache.clear();
  cache_obj = nullptr;
  procs.secs.clear();
}

int target_of(const ObjProcs::Sec &x, int i) {
  const int ri = x.rel_at[size_t(i)];
  return transfer_target(x.s, i, ri >= 0 ? &x.s->rel[ri] : nullptr);
}

// The words of section x that some transfer goes to: branch and jump
// targets, a switch's targets, words whose address the code takes.
std::vector<uint8_t> entered_words(const ObjProcs::Sec &x) {
  const int n = section_count(x.s);
  std::vector<uint8_t> entered(size_t(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    if (x.s->change[i].table_target || chg_is_target(&x.s->change[i])) entered[size_t(i)] = 1;
    if (inst_class(x.word[size_t(i)]) & BRANCH) {
      const int t = target_of(x, i);
      if (t >= 0) entered[size_t(t)] = 1;
    }
  }
  return entered;
}

// The procedure of section x whose first word the addiu at word j addresses
// with the lui its low half pairs with (gcc -mlong-calls: lui, addiu, then
// a call through the register), or -1.
int formed_proc(const ObjProcs::Sec &x, int j) {
  const int ri = x.lo_at[size_t(j)];
  const uint32_t w = x.word[size_t(j)];
  if (ri <= 0 || mips::op(w) != kOpAddiu || mips::rs(w) != mips::rt(w)) return -1;
  const reloc &lo = x.s->rel[ri], &hi = x.s->rel[ri - 1];
  if (hi.r_type != R_REFHI || hi.r_extern != lo.r_extern || hi.r_symndx != lo.r_symndx) return -1;
  const int n = section_count(x.s);
  const int64_t h = int64_t(hi.r_vaddr) - x.s->p_scnhdr->s_vaddr;
  if (h < 0 || h / 4 >= n || mips::op(x.word[size_t(h / 4)]) != kOpLui ||
      mips::rt(x.word[size_t(h / 4)]) != mips::rt(w))
    return -1;
  uint32_t a = (mips::imm16(x.word[size_t(h / 4)]) << 16) + uint32_t(mips::simm16(w));
  if (lo.r_extern) {
    const MEXTR *m = get_extmap(cur_obj->extmap_base + int(lo.r_symndx));
    if (!m || m->defining != cur_obj || m->ext.asym.sc != scText || x.s->type != R_SN_TEXT) return -1;
    a += uint32_t(m->def_offset);
  } else if (int(lo.r_symndx) != x.s->type) {
    return -1;
  } else {
    a -= uint32_t(x.s->p_scnhdr->s_vaddr);
  }
  if (a % 4 || a / 4 >= uint32_t(n)) return -1;
  const int t = int(a / 4), q = ObjProcs::proc_index(x, t);
  return q >= 0 && x.first[size_t(q)] == t ? q : -1;
}

// The procedures of section x whose addresses every write of register r in
// procedure p [first, end) forms (leaving out the high halves, and the
// restore of a saved register from the word it was saved to): gcc keeps a
// long call's address so across a loop.  false: some write forms none.
bool every_write_forms(const ObjProcs::Sec &x, int first, int end, int r, std::vector<int> *out) {
  out->clear();
  const bool saved = (kKept & bit(r)) != 0;
  for (int j = first; j < end; ++j) {
    const uint32_t w = x.word[size_t(j)];
    if (!(x.def[size_t(j)] & bit(r))) continue;
    if (mips::op(w) == kOpLui && x.rel_at_hi[size_t(j)]) continue;
    if (saved && mips::op(w) == kOpLw && mips::rs(w) == SP &&
        std::any_of(x.word.begin() + first, x.word.begin() + end, [&](uint32_t v) {
          return mips::op(v) == kOpSw && mips::rs(v) == SP && mips::rt(v) == uint32_t(r) &&
                 mips::imm16(v) == mips::imm16(w);
        }))
      continue;
    const int q = formed_proc(x, j);
    if (q < 0) return false;
    out->push_back(q);
  }
  return !out->empty();
}

// The procedure of section x whose address the write of register r that
// reaches word i straight on forms (no word on the way is entered from
// elsewhere nor a transfer), or -1.  entered: the words some transfer goes
// to.
int straight_write_forms(const ObjProcs::Sec &x, int first, int i, int r, const std::vector<uint8_t> &entered) {
  for (int j = i - 1; j >= first; --j) {
    if (entered[size_t(j) + 1]) return -1;
    if (x.def[size_t(j)] & bit(r)) return formed_proc(x, j);
    if (inst_class(x.word[size_t(j)]) & BRANCH) return -1;
  }
  return -1;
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
    x.word.resize(size_t(n));
    x.use.resize(size_t(n));
    x.def.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      x.word[size_t(i)] = get_inst(s, i);
      gpr_effects(x.word[size_t(i)], &x.use[size_t(i)], &x.def[size_t(i)]);
    }
    x.rel_at.assign(size_t(n), -1);
    for (int r = 0; s->rel && r < s->nrel; ++r) {
      const int64_t off = int64_t(s->rel[r].r_vaddr) - s->p_scnhdr->s_vaddr;
      if (off >= 0 && off / 4 < n && (s->rel[r].r_type == R_JMPADDR || s->rel[r].r_type == R_PCREL16))
        x.rel_at[size_t(off / 4)] = r;
    }
    x.lo_at.assign(size_t(n), -1);
    x.rel_at_hi.assign(size_t(n), 0);
    for (int r = 0; s->rel && r < s->nrel; ++r) {
      const int64_t off = int64_t(s->rel[r].r_vaddr) - s->p_scnhdr->s_vaddr;
      if (off < 0 || off / 4 >= n) continue;
      if (s->rel[r].r_type == R_REFLO) x.lo_at[size_t(off / 4)] = r;
      if (s->rel[r].r_type == R_REFHI) x.rel_at_hi[size_t(off / 4)] = 1;
    }
    procs.secs.push_back(std::move(x));
  }
  // What each procedure may change: its own writes, those of the procedures
  // of this object it calls or jumps to (directly or through a register
  // whose value the code shows to be one: gcc knows the callee of a long
  // call, and keeps values across it in the registers the callee leaves
  // alone), the convention's for any other.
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
    std::vector<uint8_t> entered;
    // Per register of the procedure at hand: whether every write of it was
    // looked at (bit), and whether they all form procedures' addresses
    // (bit), those procedures.
    uint32_t every_seen = 0, every_forms = 0;
    std::vector<int> every[32];
    for (size_t p = 0; p < x.first.size(); ++p) {
      const int end = p + 1 < x.first.size() ? x.first[p + 1] : n;
      uint32_t m = 0;
      every_seen = every_forms = 0;
      for (int i = x.first[p]; i < end; ++i) {
        const uint32_t w = x.word[size_t(i)], d = x.def[size_t(i)];
        m |= d;
        const bool jump = mips::op(w) == 2;
        const bool jr = mips::op(w) == 0 && mips::funct(w) == 8 && mips::rs(w) != RA;
        const bool through = (jr && !std::any_of(x.s->change + x.first[p], x.s->change + end,
                                                 [](const change_rec &c) { return c.table_target != 0; })) ||
                             (mips::op(w) == 0 && mips::funct(w) == 9);
        if (through) {
          // A call, or a jump through a register that is no switch.
          const int r = int(mips::rs(w));
          if (r == 0 || r == SP || r == GP) {
            m |= kAbiClobber;
            continue;
          }
          if (!(every_seen & bit(r))) {
            every_seen |= bit(r);
            if (every_write_forms(x, x.first[p], end, r, &every[r])) every_forms |= bit(r);
          }
          if (every_forms & bit(r)) {
            for (int q : every[r]) calls[k][p].push_back(Edge{k, q});
            continue;
          }
          if (entered.empty()) entered = entered_words(x);
          const int q = straight_write_forms(x, x.first[p], i, r, entered);
          if (q >= 0) calls[k][p].push_back(Edge{k, q});
          else m |= kAbiClobber;
          continue;
        }
        if (!is_link(w) && !jump) continue;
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

// The flow backwards from the words in `work` (the last comes out first)
// to the words before them, a word at a time: each word's set only grows,
// so a word is looked at again at most once per register its successors
// add, whatever the shape of the branches.  A jump through a switch's
// tables reads one merge of its procedure's targets, so that many jumps and
// many targets cost their sum, not their product.
void flow(Live &L, std::vector<int> &work) {
  std::vector<uint8_t> queued(L.succ.size(), 0);
  for (int i : work) queued[size_t(i)] = 1;
  while (!work.empty()) {
    const int i = work.back();
    work.pop_back();
    queued[size_t(i)] = 0;
    ++steps;
    const Succ &x2 = L.succ[size_t(i)];
    uint32_t out = x2.base;
    if (x2.a >= 0) out |= L.in[size_t(x2.a)];
    if (x2.b >= 0) out |= L.in[size_t(x2.b)];
    if (x2.tables >= 0) out |= L.table_in[size_t(x2.tables)];
    const uint32_t v = L.use[size_t(i)] | (out & ~L.def[size_t(i)]);
    if (v == L.in[size_t(i)]) continue;
    L.in[size_t(i)] = v;
    auto again = [&](int q) {
      if (!queued[size_t(q)]) queued[size_t(q)] = 1, work.push_back(q);
    };
    for (int k = L.pred_at[size_t(i)]; k < L.pred_at[size_t(i) + 1]; ++k) again(L.pred[size_t(k)]);
    if (const int p = L.table_of[size_t(i)]; p >= 0) {
      if ((L.table_in[size_t(p)] | v) == L.table_in[size_t(p)]) continue;
      L.table_in[size_t(p)] |= v;
      for (int k = L.jumper_at[size_t(p)]; k < L.jumper_at[size_t(p) + 1]; ++k) again(L.jumper[size_t(k)]);
    }
  }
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
  L.kept = true;
  L.word.resize(size_t(n));
  L.use.resize(size_t(n));
  L.def.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const uint32_t w = get_inst(s, i);
    L.word[size_t(i)] = w;
    if (size_t(i) < x.word.size() && x.word[size_t(i)] == w) {
      L.use[size_t(i)] = x.use[size_t(i)];
      L.def[size_t(i)] = x.def[size_t(i)];
    } else {
      gpr_effects(w, &L.use[size_t(i)], &L.def[size_t(i)]);
    }
  }
  if (auto it = set_before.find(s); it != set_before.end())
    for (const SetBefore &b : it->second)
      if (b.at >= 0 && b.at < n) effects_at(s, b.at, L.word[size_t(b.at)], &L.use[size_t(b.at)], &L.def[size_t(b.at)]);
  // Words reached through a register per procedure: a switch's table's
  // targets, and words inside it whose address the code takes (gcc's
  // computed goto).
  std::vector<uint8_t> has_tables(x.first.size(), 0);
  L.table_of.assign(size_t(n), -1);
  for (int i = 0; i < n; ++i)
    if (s->change[i].table_target) L.table_of[size_t(i)] = ObjProcs::proc_index(x, i);
  for (int i = 0; i < n; ++i)
    if (s->change[i].table_target || (chg_addr_taken(&s->change[i]) && !chg_proc_start(&s->change[i]) &&
                                      !std::binary_search(x.first.begin(), x.first.end(), i))) {
      const int p = ObjProcs::proc_index(x, i);
      if (p >= 0) has_tables[size_t(p)] = 1;
    }
  // Zero words from `tail` to the section's end: a call whose return point
  // lies there does not return (gcc puts a call of a noreturn procedure
  // last), and nothing of the section runs after it.
  int tail = n;
  while (tail > 0 && L.word[size_t(tail) - 1] == 0) --tail;
  // Words some transfer of the section goes to: a delay slot among them
  // also runs on into the word after it.
  std::vector<uint8_t> entered(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    if (s->change[i].table_target || chg_is_target(&s->change[i])) entered[size_t(i)] = 1;
    if (inst_class(L.word[size_t(i)]) & BRANCH) {
      const int t = target_of(x, i);
      if (t >= 0) entered[size_t(t)] = 1;
    }
  }
  std::vector<Succ> &succ = L.succ;
  succ.resize(size_t(n));
  auto to = [&](Succ &x, int t, int *slot) {
    if (t >= 0 && t < n)
      *slot = t;
    else
      x.base |= kAll;
  };
  for (int i = 0; i < n; ++i) {
    Succ &x2 = succ[size_t(i)];
    x2 = Succ{0, -1, -1, -1};
    const uint32_t b = i > 0 ? L.word[size_t(i) - 1] : 0;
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
          if (pb >= 0 && has_tables[size_t(pb)]) x2.tables = pb;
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
          // A branch-likely's slot runs on the taken way only; the other
          // way leaves from the branch itself (below).
          if (!uncond && !s->change[br].likely) to(x2, i + 1, &x2.b);
        }
      }
      // A delay slot that is itself a target runs on into the next word
      // when entered that way.
      if (entered[size_t(i)] && x2.a != i + 1 && x2.b != i + 1) to(x2, i + 1, x2.a < 0 ? &x2.a : &x2.b);
    } else {
      to(x2, i + 1, &x2.a);
      if (s->change[i].likely) to(x2, i + 2, &x2.b);
    }
  }
  // Predecessors of each word (and the jumps through each procedure's
  // tables), counted first, then filled.
  const size_t np = x.first.size();
  L.table_in.assign(np, 0);
  L.pred_at.assign(size_t(n) + 1, 0);
  L.jumper_at.assign(np + 1, 0);
  for (int i = 0; i < n; ++i) {
    const Succ &x2 = succ[size_t(i)];
    if (x2.a >= 0) ++L.pred_at[size_t(x2.a) + 1];
    if (x2.b >= 0) ++L.pred_at[size_t(x2.b) + 1];
    if (x2.tables >= 0) ++L.jumper_at[size_t(x2.tables) + 1];
  }
  for (int i = 0; i < n; ++i) L.pred_at[size_t(i) + 1] += L.pred_at[size_t(i)];
  for (size_t p = 0; p < np; ++p) L.jumper_at[p + 1] += L.jumper_at[p];
  L.pred.resize(size_t(L.pred_at[size_t(n)]));
  L.jumper.resize(size_t(L.jumper_at[np]));
  {
    std::vector<int> fill(L.pred_at.begin(), L.pred_at.end() - 1);
    std::vector<int> jfill(L.jumper_at.begin(), L.jumper_at.end() - 1);
    for (int i = 0; i < n; ++i) {
      const Succ &x2 = succ[size_t(i)];
      if (x2.a >= 0) L.pred[size_t(fill[size_t(x2.a)]++)] = i;
      if (x2.b >= 0) L.pred[size_t(fill[size_t(x2.b)]++)] = i;
      if (x2.tables >= 0) L.jumper[size_t(jfill[size_t(x2.tables)]++)] = i;
    }
  }
  std::vector<int> work;
  work.reserve(size_t(n));
  for (int i = 0; i < n; ++i) work.push_back(i);  // the last word comes out first
  flow(L, work);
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

int transfer_target(const conv_section *s, int i, const reloc *r) {
  const int n = section_count(s);
  const uint32_t w = get_inst(s, i);
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  if (r && r->r_extern) {
    const MEXTR *m = get_extmap(cur_obj->extmap_base + int(r->r_symndx));
    if (!m || m->defining != cur_obj || m->ext.asym.sc != scText || s->type != R_SN_TEXT) return -1;
    const int t = int(uint32_t(m->def_offset) / 4);
    return t < n ? t : -1;
  }
  int64_t t = -1;
  if (inst_class(w) & PCREL)
    t = int64_t(i) + 1 + mips::simm16(w);
  else if ((mips::op(w) == 2 || mips::op(w) == 3) && r)
    // (A jump's field means an address only with its relocation.)
    t = int64_t((((vaddr + 4u * uint32_t(i) + 4) & 0xf0000000u) | (mips::target26(w) << 2)) - vaddr) / 4;
  return t >= 0 && t < n ? int(t) : -1;
}

uint32_t call_changes(const conv_section *s, int call) {
  (void)compute(s);
  const ObjProcs::Sec *x = procs.sec_of(s);
  const uint32_t w = call >= 0 && call < section_count(s) ? get_inst(s, call) : 0;
  if (!x || !is_link(w) || mips::op(w) == 0) return kAll;  // (jalr: through a register)
  const int t = target_of(*x, call);
  const int q = t >= 0 ? ObjProcs::proc_index(*x, t) : -1;
  return q >= 0 && x->first[size_t(q)] == t ? x->clobber[size_t(q)] : kAbiClobber;
}

long liveness_steps() { return steps; }

// Whether the flow's successors of a word or of its delay slot, or what
// the object's procedures change, may differ between words a and b: true
// unless neither transfers control, or both are the same conditional branch
// comparing other registers.
static bool flow_differs(uint32_t a, uint32_t b) {
  auto transfers = [](uint32_t w) {
    const uint32_t op = mips::op(w);
    return (inst_class(w) & (BRANCH | PCREL)) || op == 1 || op == 2 || op == 3 ||
           (op == 0 && (mips::funct(w) == 8 || mips::funct(w) == 9));
  };
  if (a == 0 || b == 0) return true;  // the trailing zero words
  if (!transfers(a) && !transfers(b)) return false;
  auto always = [](uint32_t w) {
    return (w & 0xffff0000u) == 0x10000000u || (mips::op(w) == 1 && mips::rs(w) == 0 && mips::rt(w) == 1);
  };
  const uint32_t op = mips::op(a);
  const bool compare = (op >= 4 && op <= 7) || (op >= 20 && op <= 23);
  const uint32_t fields = compare ? mips::kMaskRs | mips::kMaskRt : op == 1 ? mips::kMaskRs : 0;
  return !fields || ((a ^ b) & ~fields) != 0 || always(a) || always(b);
}

void liveness_words_changed(const conv_section *s) {
  auto it = cache.find(s);
  // What the object's procedures change was worked out over all its code:
  // kept only when this section is all of it.
  if (cache_obj != cur_obj || it == cache.end() || !it->second.kept || procs.secs.size() != 1 ||
      procs.secs[0].s != s || size_t(section_count(s)) != it->second.word.size()) {
    drop_cache();
    return;
  }
  Live &L = it->second;
  const int n = section_count(s);
  std::vector<int> work;
  std::vector<uint8_t> changed(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    const uint32_t w = get_inst(s, i);
    if (w == L.word[size_t(i)]) continue;
    uint32_t u, d, ou, od;
    gpr_effects(w, &u, &d);
    gpr_effects(L.word[size_t(i)], &ou, &od);
    // A word that writes other registers (what its procedure changes
    // follows from its words), or branches, changes more than the sets
    // before it: all is worked out again.
    if (d != od || flow_differs(L.word[size_t(i)], w)) {
      drop_cache();
      return;
    }
    changed[size_t(i)] = 1;
  }
  if (auto sb = set_before.find(s); sb != set_before.end())
    for (const SetBefore &b : sb->second)
      if (b.at >= 0 && b.at < n) changed[size_t(b.at)] = 1;
  for (int i = 0; i < n; ++i) {
    if (!changed[size_t(i)]) continue;
    L.word[size_t(i)] = get_inst(s, i);
    uint32_t u, d;
    effects_at(s, i, L.word[size_t(i)], &u, &d);
    if (u == L.use[size_t(i)] && d == L.def[size_t(i)]) continue;
    L.use[size_t(i)] = u;
    L.def[size_t(i)] = d;
    work.push_back(i);
  }
  if (work.empty()) return;
  // Only the words that reach a changed word can need other registers now:
  // their sets start again from nothing (with the switch merges they feed),
  // the others keep theirs.
  const ObjProcs::Sec &x = procs.secs[0];
  std::vector<uint8_t> again(size_t(n), 0);
  std::vector<uint8_t> table_again(x.first.size(), 0);
  std::vector<int> stack(work);
  for (int i : work) again[size_t(i)] = 1;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    auto reach = [&](int q) {
      if (!again[size_t(q)]) again[size_t(q)] = 1, stack.push_back(q);
    };
    for (int k = L.pred_at[size_t(i)]; k < L.pred_at[size_t(i) + 1]; ++k) reach(L.pred[size_t(k)]);
    if (const int p = L.table_of[size_t(i)]; p >= 0) {
      if (table_again[size_t(p)]) continue;
      table_again[size_t(p)] = 1;
      for (int k = L.jumper_at[size_t(p)]; k < L.jumper_at[size_t(p) + 1]; ++k) reach(L.jumper[size_t(k)]);
    }
  }
  work.clear();
  for (int i = 0; i < n; ++i)
    if (again[size_t(i)]) L.in[size_t(i)] = 0, work.push_back(i);
  for (size_t p = 0; p < table_again.size(); ++p)
    if (table_again[p]) L.table_in[p] = 0;
  for (int i = 0; i < n; ++i)
    if (const int p = L.table_of[size_t(i)]; p >= 0 && table_again[size_t(p)]) L.table_in[size_t(p)] |= L.in[size_t(i)];
  flow(L, work);
}

void reset_liveness() {
  drop_cache();
  set_before.clear();
}

void liveness_set_before(const conv_section *s, int at, int read, int set) {
  set_before[s].push_back(SetBefore{at, read, set});
}
