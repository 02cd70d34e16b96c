// The conversion checker's comparison of one procedure with its converted
// form.
//
// Both codes run from each block start of the original (the entry, every
// branch and jump target, every word telmar marked as a target) over
// symbolic values, the original from its first word, the converted code from
// that word's output address, until the original reaches its next branch,
// jump, call or block start; the converted code must then reach the same
// event (the same kind of branch at the output place of the same target, a
// call of the same procedure, the output place of the same block start).
// At each event the values both codes show outside are compared: branch
// operands, call targets and arguments, stored words and their addresses,
// return values and every register the procedure's callers may rely on.
// The converted frame is 16 bytes larger: its gp slot and the words next to
// it are its own, and each original frame word is found in it 16 bytes lower
// (below the gp slot) or at the same address (above it): an address of the
// original frame is compared with the converted one through that relation.
// Values at a block start are the same unknowns in both codes, or frame
// addresses with their known difference, found over all the paths into the
// block (a fixpoint); the comparison runs once more over the final states.
#include "check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <climits>
#include <map>
#include <unordered_map>

#include "platform/mipsinsn.h"
#include "terms.h"

namespace convcheck {

namespace {

constexpr int AT = 1, V0 = 2, V1 = 3, A0 = 4, A3 = 7, T9 = 25, K0 = 26, K1 = 27, GP = 28, SP = 29,
              RA = 31;
constexpr int R_REFWORD = 2, R_JMPADDR = 3, R_REFHI = 4, R_REFLO = 5, R_GPREL = 6, R_LITERAL = 7;

inline uint32_t bit(int r) { return 1u << r; }

// Registers a call may change under the calling convention.
constexpr uint32_t kAbiClobber = 0x0300fffeu | 0x80000000u;  // at v0-v1 a0-a3 t0-t7 t8 t9 ra
// Registers a procedure keeps for its caller whatever it does.
constexpr uint32_t kCalleeSaved = 0x40ff0000u;  // s0-s7 s8/fp
constexpr int kMaxSteps = 20000;

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

std::string disasm(uint32_t w, uint32_t pc) {
  char b[mips::kInsnTextMax];
  mips::format_insn(b, w, pc, 1, mips::kGprNames, nullptr, true);
  std::string s = b;
  for (char &c : s)
    if (c == '\t') c = ' ';
  return s;
}

bool is_call_word(uint32_t w);

struct ProcRef {
  int o = -1, k = -1, p = -1;
  bool ok() const { return o >= 0; }
};

// S_MAYBE: a frame address on some paths, something else on others: the
// two codes hold values that correspond through the frame relation.
// S_CPAIR: two different constants (an address's high half and a GOT page
// whose low halves differ alike, most often).
// S_OFF: the converted value is the original's plus a relocation's low
// half (a symbol's full address from the GOT where the original has its
// high half; c is the difference's term).
// S_TBLW: a word read from a table, kept by the converted code as read (c
// 0) or made a whole code address (c 1).  S_UNDEF: a register a call left
// undefined in the original: whatever the converted code holds there.
enum : uint8_t { S_UNSET, S_EQ, S_FR, S_FRV, S_DIFF, S_CONST, S_MAYBE, S_CPAIR, S_OFF, S_TBLW, S_UNDEF };
struct RS {
  uint8_t k = S_UNSET;
  int32_t c = 0;  // the frame offset (from the entry's sp): exact, or one it stands near
  int32_t d = 0;  // original less converted
  bool operator==(const RS &o) const { return k == o.k && c == o.c && d == o.d; }
};

// An address's high half in the original where the converted code holds
// the whole address (or the high half of a GOT page the low half then
// completes).
bool high_half_pair(const RS &x) {
  return x.k == S_OFF || (x.k == S_CPAIR && (uint32_t(x.c) & 0xffff) == 0 && x.c != 0 &&
                          uint32_t(x.d) - uint32_t(x.c) + 0x8000u < 0x10000u);
}

// bounds: frame offsets at or above the gp slot that the conversion keeps
// with the locals (the words it marks).
RS join(const RS &a, const RS &b, int32_t F, int32_t G, const std::set<int32_t> &bounds) {
  if (a.k == S_UNSET || a.k == S_UNDEF) return b;
  if (b.k == S_UNSET || b.k == S_UNDEF) return a;
  if (a == b) return a;
  // Constants the same in both codes on each way: one unknown that stands
  // for the first way's constant (an index into the frame set on two ways,
  // each to a word on the same side of the gp slot); d marks it.
  if (a.k == S_CONST && b.k == S_CONST) return RS{S_EQ, a.c, 1};
  if (a.k == S_EQ && a.d == 1 && b.k == S_CONST) return a;
  if (b.k == S_EQ && b.d == 1 && a.k == S_CONST) return b;
  // A table word read as it is stays a plain value.
  auto raw = [](const RS &x) { return x.k == S_TBLW && x.c == 0; };
  if ((raw(a) || a.k == S_EQ || a.k == S_CONST) && (raw(b) || b.k == S_EQ || b.k == S_CONST)) return RS{S_EQ, 0, 0};
  // An address's high half on one way (the converted code holding the
  // whole address) and something else on the other: the original makes no
  // use of a bare high half but by adding its low half, which the codes
  // then do differently (the other way shows it), so the other value
  // stands for both.
  auto high = high_half_pair;
  if (high(a) && !high(b)) return b;
  if (high(b) && !high(a)) return a;
  if (a.k == S_DIFF || b.k == S_DIFF || a.k == S_CPAIR || b.k == S_CPAIR || a.k == S_OFF || b.k == S_OFF ||
      a.k == S_TBLW || b.k == S_TBLW)
    return RS{S_DIFF, 0, 0};
  // The same constant in both codes on each path: the same unknown.
  auto plain = [](const RS &x) { return x.k == S_CONST || x.k == S_EQ; };
  if (plain(a) && plain(b)) return RS{S_EQ, 0, 0};
  // A frame address whose difference fits its side of the gp slot.
  auto below = [&](const RS &x) { return x.c + F < G || bounds.count(x.c + F) != 0; };
  auto frame_ok = [&](const RS &x) { return (x.k == S_FR || x.k == S_FRV) && x.d == (below(x) ? 16 : 0); };
  auto fits = [&](const RS &x) { return plain(x) || frame_ok(x) || x.k == S_MAYBE; };
  if (a.k != S_MAYBE && b.k != S_MAYBE && !plain(a) && !plain(b) && a.d == b.d && below(a) == below(b))
    // Two frame addresses with the same difference: one unknown frame
    // address near the first.
    return RS{S_FRV, a.c, a.d};
  // A pointer that runs past the end of its array into the other side (a
  // loop's last step, never used): the same difference, near the side
  // where it fits.
  if (!plain(a) && !plain(b) && a.k != S_MAYBE && b.k != S_MAYBE && a.d == b.d && frame_ok(a) != frame_ok(b))
    return RS{S_FRV, frame_ok(a) ? a.c : b.c, a.d};
  if (fits(a) && fits(b)) return RS{S_MAYBE, 0, 0};
  return RS{S_DIFF, 0, 0};
}

struct Gap {
  bool known = false;
  uint32_t v = 0;
  bool operator==(const Gap &o) const { return known == o.known && v == o.v; }
};

// A register that differs between the codes only on some of the ways into
// a block, told apart by other registers: on every way where it differs,
// register g held v (each pair of `when`), and on every other way g held
// another constant and the register was `other`.  A branch on g's value at
// the block start thus leaves the register as `other` on the side where g
// is not v.
struct Guard {
  std::vector<std::pair<int, int32_t>> when;
  RS other;
  bool operator==(const Guard &o) const { return when == o.when && other == o.other; }
};

struct Shape {
  bool reached = false;
  RS r[32];
  uint8_t f[33] = {};  // floating-point registers and the control word: S_EQ or S_DIFF
  uint8_t fcc = 0, hi = 0, lo = 0;
  bool gp_set = false;  // the converted gp: seen on some path
  bool gp_known = false;
  bool gp_entry = false;  // the converted gp is still the one the procedure was entered with
  bool gp_mixed = false;  // the entry's or the output's, by the path
  bool weak = false;      // reached only straight on from calls
  uint32_t gp = 0;
  std::map<int32_t, RS> slot;  // original frame words (offset from the entry's sp) not the same unknown
  std::map<int32_t, Gap> gap;  // the converted frame's own words (offset from the entry's sp)
  std::map<int, Guard> guard;  // registers that differ on some ways only (by register)
  bool operator==(const Shape &o) const {
    if (reached != o.reached || gp_set != o.gp_set || gp_known != o.gp_known || gp != o.gp ||
        gp_entry != o.gp_entry || gp_mixed != o.gp_mixed || weak != o.weak ||
        fcc != o.fcc || hi != o.hi || lo != o.lo || slot != o.slot || gap != o.gap ||
        guard != o.guard)
      return false;
    for (int i = 0; i < 32; ++i)
      if (!(r[i] == o.r[i])) return false;
    for (int i = 0; i < 33; ++i)
      if (f[i] != o.f[i]) return false;
    return true;
  }
};

uint8_t join8(uint8_t a, uint8_t b) {
  if (a == S_UNSET) return b;
  if (b == S_UNSET) return a;
  return a == b ? a : uint8_t(S_DIFF);
}

struct Store {
  T addr = 0;       // in the store's own code
  T okey = 0;       // the original's address of the same word (0: none)
  int size = 0;     // 1, 2, 4; 5 swl, 6 swr
  T val = 0;
  int epoch = 0;    // calls before it in the block
  bool gap = false; // the converted frame's own word
  int32_t gapoff = 0;
  uint32_t pc = 0;
};

struct Dom {
  T r[32] = {};
  T hi = 0, lo = 0, fcc = 0;
  T f[33] = {};
  std::vector<Store> log;
  int epoch = 0;
  // Calls given the address of a frame object (memcpy filling a local
  // array, say): the epoch each was made in and the object's offset from
  // the entry's sp.  The callee may have written the frame from there up,
  // as the original's object and the converted one alike.
  std::vector<std::pair<int, int32_t>> esc;
  // Whether such a call since epoch `from` may have written the frame word
  // at `off` (from the entry's sp).
  bool written(int from, int32_t off) const {
    for (auto &e : esc)
      if (e.first >= from && off >= e.second) return true;
    return false;
  }
};

// What a relocation makes of an original word.
enum OvKind : uint8_t { OV_NONE, OV_HI, OV_LO, OV_TARGET, OV_ADDR, OV_BAD };
struct Ov {
  OvKind k = OV_NONE;
  T v = 0;
  T target = 0;  // what the relocation refers to
};

enum EvKind { EV_NONE, EV_COND, EV_UNCOND, EV_CALL, EV_RET, EV_JR, EV_BREAK, EV_SYSCALL, EV_CUT, EV_OUT };

struct Event {
  EvKind k = EV_NONE;
  int at = -1;        // original word, or converted address below
  uint32_t pc = 0;
  uint32_t w = 0;
};

class Checker {
 public:
  Checker(const Dump &d, const Image &img, int maxp) : d_(d), img_(img), max_per_proc_(maxp) {}
  void prepare();
  void check_proc(int o, int k, int p, Report &rep);

 private:
  // ---- the whole link
  const Dump &d_;
  const Image &img_;
  bool code_less_gp_ = false;  // code addresses in read-only data are kept less gp
  std::vector<std::vector<std::vector<bool>>> t9_free_;  // [o][k][p]
  int max_per_proc_;
  std::unordered_map<uint32_t, ProcRef> entry_at_, inner_at_;
  std::vector<std::vector<std::vector<uint32_t>>> clobber_;  // [o][k][p]
  std::unordered_map<std::string, uint32_t> name_id_;
  std::vector<std::string> names_;

  // ---- the procedure at hand
  Terms t_;
  const Obj *o_ = nullptr;
  const Code *k_ = nullptr;
  const Proc *p_ = nullptr;
  int oi_ = 0, ki_ = 0, pi_ = 0;
  int first_ = 0, end_ = 0;
  int32_t F_ = 0, G_ = 0;
  int32_t saves_ = 0;  // the lowest frame offset of a saved register
  std::set<int32_t> bounds_;  // offsets of the words marked M_BOUND
  std::vector<Ov> ov_;
  std::vector<char> cut_;
  std::vector<Shape> shape_;
  std::deque<int> work_;
  std::vector<char> queued_;
  bool final_ = false;
  int cur_cut_ = 0;
  bool after_call_ = false;  // the last event was a call and nothing ran since
  int ncalls_ = 0;
  std::vector<std::string> *out_ = nullptr;
  std::set<std::string> seen_;
  int found_ = 0;
  std::string why_unchecked_;
  bool trace_ = std::getenv("CONVCHECK_TRACE") != nullptr;

  uint32_t name_of(const std::string &n) {
    auto it = name_id_.find(n);
    if (it != name_id_.end()) return it->second;
    names_.push_back(n);
    return name_id_[n] = uint32_t(names_.size() - 1);
  }
  int proc_end(const Code &k, int p) const {
    int e = int(k.word.size());
    for (const Proc &q : k.procs)
      if (q.first > k.procs[size_t(p)].first && q.first < e) e = q.first;
    return e;
  }
  uint32_t mstar(int i) const { return k_->out[size_t(i)] + 4u * k_->plen[size_t(i)]; }
  ProcRef proc_at(uint32_t out, bool inner) const {
    const auto &m = inner ? inner_at_ : entry_at_;
    auto it = m.find(out);
    return it == m.end() ? ProcRef{} : it->second;
  }
  const Proc &proc_of(const ProcRef &r) const { return d_.objs[size_t(r.o)].code[size_t(r.k)].procs[size_t(r.p)]; }

  void finding(int oidx, uint32_t cpc, const std::string &msg);
  void note(const std::string &msg) {
    if (notes_) notes_->push_back(o_->name + ": procedure at " + hex(k_->out[size_t(first_)]) + ": " + msg);
  }
  std::vector<std::string> *notes_ = nullptr;
  T symval(const std::string &name);
  bool resolve(const Rel &r, uint32_t addend, T *out);
  void relocations();
  int reaching_lui(int lo, int reg, const Rel &r) const;
  uint32_t writes_of(uint32_t w) const;
  int callee_of(const Code &k, const Obj &o, int i, ProcRef *callee) const;
  ProcRef own_named(T a) const;
  bool reg_callees(const Code &k, const Obj &o, int first, int end, int at, int reg, std::vector<ProcRef> *out) const;

  // frames
  bool frame_addr(T a, int32_t *k, bool conv = false, bool *clamped = nullptr) const;
  int32_t region_k(T a, bool conv = false, bool *clamped = nullptr) const;
  bool shifted(int32_t k) const { return k < G_; }
  // A frame address whose constant part lies in or near the frame (not one
  // less a constant address).
  bool in_frame(T a) const {
    int32_t k;
    const int32_t off = int32_t(t_.const_part(a));
    return frame_addr(a, &k) && off >= -(F_ + 16 + 0x10000) && off <= 0x10000;
  }
  T translate(T a);
  T translate_within(T o);
  bool untranslate(T a, T *orig, bool *gap, int32_t *gapoff);
  bool related(T o, T c);
  T pair_subst(T o);
  bool undefined(T o) const;
  T tblc_as(T c, bool code);
  // keep: an operation's operand (by the operation's code) left as it is.
  T rewrite(T x, const std::function<bool(T, T *)> &leaf,
            const std::function<bool(uint32_t, T)> &keep = nullptr);
  bool has_tblc(T c) const;
  bool low_halves_apart(T o, T c);
  RS classify(T o, T c);
  T instantiate_pair(const RS &s, uint32_t kind, uint32_t a, uint32_t b, T *conv);

  // execution
  void start(int cut, bool entry, Dom &O, Dom &C);
  // (part: for lwl and lwr, the four bytes from part that hold all the
  // bytes the merge can take from the word at addr.)
  T load(Dom &d, bool conv, T addr, int size, bool sgn, uint32_t pc, int oidx, const T *part = nullptr);
  void store(Dom &d, bool conv, T addr, int size, T val, uint32_t pc, int oidx);
  bool exec(Dom &d, bool conv, uint32_t w, uint32_t pc, const Ov &ov, int oidx);
  Event run_orig(Dom &O, int &oi, int start);
  Event run_conv(Dom &C, uint32_t &pc, uint32_t stop, int oidx);
  bool far_jump(Dom &C, uint32_t pc, int oidx, uint32_t *target);
  bool is_hop(uint32_t w, uint32_t pc, uint32_t *to) const;
  bool same_uncond(uint32_t w, uint32_t pc, int oidx) const;
  bool ra_kept(Dom &C, uint32_t w, uint32_t pc);
  std::vector<T> ra_kept_;  // ra's values kept below sp by far jumps
  void branch_operands(const Dom &d, uint32_t w, T *a, T *b) const;
  void call_effects(Dom &O, Dom &C, const ProcRef &callee, bool known_same_object, bool past_setup,
                    uint32_t cpc);
  void compare_stores(const Dom &O, const Dom &C, int oidx, uint32_t cpc);
  void propagate(int to, const Dom &O, const Dom &C, int from_idx, uint32_t cpc);
  void join_guards(const Shape &s, const Shape &n, Shape &j) const;
  bool unguard(Dom &O, Dom &C, uint32_t w, T a, T b, bool taken);
  void exit_check(const Dom &O, const Dom &C, int oidx, uint32_t cpc, uint32_t keep);
  bool bare_high_half(T o, T c);
  void segment(int cut, bool entry);
  bool table_targets(uint32_t first, std::vector<int> *targets);
  std::set<uint32_t> formed_;  // read-only addresses the procedure's relocations form
  bool is_code_word(uint32_t out) const;
  uint32_t code_table_near(uint32_t base) const;
};

// ---------------------------------------------------------------- set-up

uint32_t Checker::writes_of(uint32_t w) const {
  if (mips::op(w) == 56) return bit(int(mips::rt(w))) & ~1u;  // sc
  const mips::Insn *in = mips::decode(w, 1);
  if (!in) return 0;
  uint32_t m = 0;
  if (in->flags & mips::kWriteRd) m |= bit(int(mips::rd(w)));
  if (in->flags & mips::kWriteRt) m |= bit(int(mips::rt(w)));
  if (in->flags & mips::kWriteRa) m |= bit(RA);
  return m & ~1u;
}

// 1 when word i of k calls (or jumps to) a procedure the record knows; 2
// when that procedure is in the same object (the compiler saw its code).
int Checker::callee_of(const Code &k, const Obj &o, int i, ProcRef *callee) const {
  const int ri = k.rel_of[size_t(i)];
  if (ri < 0) return 0;
  const Rel &r = k.rel[size_t(ri)];
  if (r.type != R_JMPADDR) return 0;
  const uint32_t w = k.word[size_t(i)];
  const int oi = int(&o - d_.objs.data());
  auto in_code = [&](uint32_t a) -> int {
    for (size_t kk = 0; kk < o.code.size(); ++kk) {
      const Code &c = o.code[kk];
      if (a - c.vaddr < 4 * c.word.size()) {
        const uint32_t out = c.out[(a - c.vaddr) / 4];
        auto it = entry_at_.find(out);
        if (it != entry_at_.end()) *callee = it->second;
        return it != entry_at_.end() ? 2 : 0;
      }
    }
    return 0;
  };
  (void)oi;
  if (!r.ext) {
    const uint32_t a = ((w & 0x3ffffff) << 2) | ((k.vaddr + 4u * uint32_t(i) + 4) & 0xf0000000u);
    return in_code(a);
  }
  if (r.def >= 0) return in_code(uint32_t(r.def));
  auto it = img_.defined.find(r.name);
  if (!d_.shared && it != img_.defined.end()) {
    auto e = entry_at_.find(it->second);
    if (e != entry_at_.end()) {
      *callee = e->second;
      return 1;
    }
  }
  return 0;
}

// The procedures of object o a call through register reg at word at of k
// (in the procedure of words [first, end)) may reach, when the register
// holds the address of one there (a long call's lui and addiu): false
// unless it does on every way.  Either every write of reg in the procedure
// forms such an address (a register kept across the calls it makes), or
// the write that reaches the call straight on, with no way in between and
// no call, does.  (An argument register may come in with any address.)
bool Checker::reg_callees(const Code &k, const Obj &o, int first, int end, int at, int reg,
                          std::vector<ProcRef> *out) const {
  if (reg == 0 || (reg >= A0 && reg <= A3) || reg == GP || reg == SP || reg == RA) return false;
  // The procedure whose address the addiu at i completes with the lui at
  // hi (-1: the high half that pairs with it in the relocations' order).
  auto formed = [&](int i, int hi, ProcRef *pr) {
    const uint32_t w = k.word[size_t(i)];
    const int ri = k.rel_of[size_t(i)];
    if (ri < 0 || mips::op(w) != 9 || mips::rs(w) != uint32_t(reg)) return false;
    const Rel &r = k.rel[size_t(ri)];
    if (r.type != R_REFLO) return false;
    if (hi < 0) {
      for (int j = ri - 1; hi < 0 && j >= 0; --j) {
        const Rel &q = k.rel[size_t(j)];
        if (q.type == R_REFHI && q.ext == r.ext && (r.ext ? q.name == r.name : q.sn == r.sn)) hi = int(q.at);
      }
    } else {
      const int rh = k.rel_of[size_t(hi)];
      const Rel *q = rh >= 0 ? &k.rel[size_t(rh)] : nullptr;
      if (!q || q->type != R_REFHI || q->ext != r.ext || (r.ext ? q->name != r.name : q->sn != r.sn)) return false;
    }
    if (hi < 0) return false;
    uint32_t a = (mips::imm16(k.word[size_t(hi)]) << 16) + uint32_t(mips::simm16(w));
    if (r.ext) {
      if (r.def < 0) return false;
      a += uint32_t(r.def);
    } else if (!(r.sn == 1 || r.sn == 7 || r.sn == 12)) {
      return false;
    }
    for (const Code &c : o.code) {
      if ((!r.ext && c.type != int(r.sn)) || a - c.vaddr >= 4 * c.word.size()) continue;
      auto it = entry_at_.find(c.out[(a - c.vaddr) / 4]);
      if (it == entry_at_.end()) return false;
      *pr = it->second;
      return true;
    }
    return false;
  };
  std::vector<ProcRef> all;
  bool every = true;
  for (int i = first; i < end && every; ++i) {
    const uint32_t w = k.word[size_t(i)];
    if (!(writes_of(w) & bit(reg))) continue;
    ProcRef pr;
    const int ri = k.rel_of[size_t(i)];
    if (mips::op(w) == 15 && ri >= 0 && k.rel[size_t(ri)].type == R_REFHI) continue;
    if (formed(i, -1, &pr)) all.push_back(pr);
    else every = false;
  }
  if (every && !all.empty()) {
    out->insert(out->end(), all.begin(), all.end());
    return true;
  }
  // Straight on: no word from the write on is reached from elsewhere, and
  // none before the call is a jump or a call.
  auto target_of = [&](int b, int *t) {
    const uint32_t w = k.word[size_t(b)];
    const uint32_t op = mips::op(w), rt = mips::rt(w);
    if ((op >= 4 && op <= 7) || (op >= 20 && op <= 23) || (op == 1 && (rt & 0x1e) != 16 && rt < 4)) {
      *t = b + 1 + mips::simm16(w);
      return true;
    }
    if (op == 2 && k.rel_of[size_t(b)] >= 0 && !k.rel[size_t(k.rel_of[size_t(b)])].ext) {
      *t = int(((((k.vaddr + 4u * uint32_t(b) + 4) & 0xf0000000u) | ((w & 0x3ffffff) << 2)) - k.vaddr) / 4);
      return true;
    }
    return false;
  };
  auto breaks = [&](uint32_t w) {
    const uint32_t op = mips::op(w);
    return op == 2 || op == 3 || (op == 0 && (mips::funct(w) == 8 || mips::funct(w) == 9)) ||
           (op == 1 && (mips::rt(w) & 0x1e) == 16) || (op == 4 && mips::rs(w) == 0 && mips::rt(w) == 0);
  };
  auto write_before = [&](int from, int *j) {
    for (int x = from; x >= first; --x) {
      if (k.marks[size_t(x + 1)] & (M_TARGET | M_START | M_ENTRY | M_TAKEN | M_TABLE)) return false;
      if (breaks(k.word[size_t(x)]) && x + 1 < at) return false;
      if (writes_of(k.word[size_t(x)]) & bit(reg)) {
        *j = x;
        return true;
      }
    }
    return false;
  };
  int lo, hi;
  if (!write_before(at - 1, &lo) || !write_before(lo - 1, &hi) || mips::op(k.word[size_t(hi)]) != 15) return false;
  for (int b = first; b < end; ++b) {
    int t;
    if (target_of(b, &t) && t > hi && t <= at) return false;
  }
  ProcRef pr;
  if (!formed(lo, hi, &pr)) return false;
  out->push_back(pr);
  return true;
}

// The procedure of the object being checked that defines the symbol
// whose address (known only to the run-time linker) a is.
ProcRef Checker::own_named(T a) const {
  const T b = t_.single_base(a);
  if (!b || t_.node(b).kind != 1 || t_.node(b).c != A_ADDR) return ProcRef{};
  const std::string &name = names_[t_.node(b).args[0]];
  for (const Code &k : o_->code)
    for (const Rel &r : k.rel) {
      if (!r.ext || r.def < 0 || r.name != name) continue;
      const uint32_t d = uint32_t(r.def);
      for (const Code &c : o_->code)
        if (d - c.vaddr < 4 * c.word.size()) {
          auto it = entry_at_.find(c.out[(d - c.vaddr) / 4]);
          return it == entry_at_.end() ? ProcRef{} : it->second;
        }
      return ProcRef{};
    }
  return ProcRef{};
}

void Checker::prepare() {
  // How the output keeps code addresses in read-only data: less gp (so that
  // a shared object's tables need no relocation at run time) or whole.
  int less_gp = 0, whole = 0;
  for (const Obj &o : d_.objs) {
    auto it = o.scn.find(2);
    if (it == o.scn.end()) continue;
    std::set<uint32_t> outs;
    for (const Code &c : o.code) outs.insert(c.out.begin(), c.out.end());
    for (const Rel &r : o.drel) {
      uint32_t w;
      if (r.ext || r.type != R_REFWORD || !(r.sn == 1 || r.sn == 7 || r.sn == 12) ||
          !img_.word(it->second.out + uint32_t(r.at), &w))
        continue;
      if (outs.count(w + d_.gp)) ++less_gp;
      else if (outs.count(w)) ++whole;
    }
  }
  code_less_gp_ = d_.shared && less_gp > whole;
  // Procedures whose converted code never writes t9 nor calls anything but
  // itself: a call past their gp set-up leaves t9 alone.
  t9_free_.resize(d_.objs.size());
  for (size_t o = 0; o < d_.objs.size(); ++o) {
    t9_free_[o].resize(d_.objs[o].code.size());
    for (size_t k = 0; k < d_.objs[o].code.size(); ++k) {
      const Code &c = d_.objs[o].code[k];
      for (size_t p = 0; p < c.procs.size(); ++p) {
        const int first = c.procs[p].first, end = proc_end(c, int(p));
        const uint32_t from = c.out[size_t(first)] + 4u * uint32_t(c.procs[p].plen);
        const uint32_t to = size_t(end) < c.out.size() ? c.out[size_t(end)] : c.out.back() + 4;
        bool free = true;
        for (uint32_t a = from; a < to && free; a += 4) {
          uint32_t w;
          if (!img_.word(a, &w)) break;
          if (writes_of(w) & bit(T9)) free = false;
          if (is_call_word(w)) {
            const bool self = mips::op(w) == 1 && a + 4 + uint32_t(mips::simm16(w) * 4) == from;
            if (!self) free = false;
          }
        }
        t9_free_[o][k].push_back(free);
      }
    }
  }
  for (size_t o = 0; o < d_.objs.size(); ++o)
    for (size_t k = 0; k < d_.objs[o].code.size(); ++k) {
      const Code &c = d_.objs[o].code[k];
      for (size_t p = 0; p < c.procs.size(); ++p) {
        const Proc &q = c.procs[p];
        const ProcRef r{int(o), int(k), int(p)};
        entry_at_.emplace(c.out[size_t(q.first)], r);
        inner_at_.emplace(c.out[size_t(q.first)] + 4u * uint32_t(q.plen), r);
      }
    }
  // What each procedure may change: its own writes, and what the
  // procedures it calls change (those of its own object as their code
  // shows, any other under the calling convention).
  clobber_.resize(d_.objs.size());
  std::vector<std::vector<std::vector<std::vector<ProcRef>>>> calls(d_.objs.size());
  for (size_t o = 0; o < d_.objs.size(); ++o) {
    const Obj &ob = d_.objs[o];
    clobber_[o].resize(ob.code.size());
    calls[o].resize(ob.code.size());
    for (size_t k = 0; k < ob.code.size(); ++k) {
      const Code &c = ob.code[k];
      clobber_[o][k].assign(c.procs.size(), 0);
      calls[o][k].resize(c.procs.size());
      for (size_t p = 0; p < c.procs.size(); ++p) {
        const int e = proc_end(c, int(p));
        uint32_t m = 0;
        // A jump through a register in a procedure with a table of its own
        // places (a switch) stays in the procedure.
        bool switches = false;
        for (int i = c.procs[p].first; i < e; ++i)
          if (c.marks[size_t(i)] & M_TABLE) switches = true;
        for (int i = c.procs[p].first; i < e; ++i) {
          const uint32_t w = c.word[size_t(i)];
          m |= writes_of(w);
          const uint32_t op = mips::op(w);
          const bool call = op == 3 || (op == 0 && (mips::funct(w) == 9)) ||
                            (op == 1 && (mips::rt(w) & 0x1e) == 16);
          const bool jump = op == 2;
          if (!call && !jump && !(op == 0 && mips::funct(w) == 8 && mips::rs(w) != RA && !switches)) continue;
          ProcRef callee;
          const int how = (call || jump) ? callee_of(c, ob, i, &callee) : 0;
          if (jump && how == 0) continue;  // a jump inside the procedure
          std::vector<ProcRef> through;
          if (how == 2)
            calls[o][k][p].push_back(callee);
          else if (op == 0 && (mips::funct(w) == 9 || mips::funct(w) == 8) &&
                   reg_callees(c, ob, c.procs[p].first, e, i, int(mips::rs(w)), &through))
            calls[o][k][p].insert(calls[o][k][p].end(), through.begin(), through.end());
          else if (call || (op == 0 && mips::funct(w) == 8))
            m |= kAbiClobber;
          else if (how == 1)
            m |= kAbiClobber;
        }
        // The callee-saved registers and sp come back as they were.
        clobber_[o][k][p] = m & ~(kCalleeSaved | bit(SP) | bit(GP));
      }
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t o = 0; o < d_.objs.size(); ++o)
      for (size_t k = 0; k < d_.objs[o].code.size(); ++k)
        for (size_t p = 0; p < d_.objs[o].code[k].procs.size(); ++p) {
          uint32_t m = clobber_[o][k][p];
          for (const ProcRef &c : calls[o][k][p]) m |= clobber_[size_t(c.o)][size_t(c.k)][size_t(c.p)];
          if (m != clobber_[o][k][p]) clobber_[o][k][p] = m, changed = true;
        }
  }
}

void Checker::finding(int oidx, uint32_t cpc, const std::string &msg) {
  if (!final_) return;
  char head[256];
  const uint32_t w = oidx >= 0 && size_t(oidx) < k_->word.size() ? k_->word[size_t(oidx)] : 0;
  std::snprintf(head, sizeof head, "%s: procedure at %s (word %d): ", o_->name.c_str(),
                hex(k_->out[size_t(first_)]).c_str(), first_);
  std::string line = head + msg;
  if (oidx >= 0) {
    line += "; original word " + std::to_string(oidx) + " \"" +
            disasm(w, k_->vaddr + 4u * uint32_t(oidx)) + "\"";
  }
  uint32_t cw = 0;
  if (cpc && img_.word(cpc, &cw)) line += "; converted " + hex(cpc) + " \"" + disasm(cw, cpc) + "\"";
  if (!seen_.insert(line).second) return;
  if (found_++ < max_per_proc_) out_->push_back(line);
}

T Checker::symval(const std::string &name) {
  if (!d_.shared) {
    auto it = img_.defined.find(name);
    if (it != img_.defined.end()) return t_.cst(it->second);
  } else {
    bool exported = false;
    for (const DynSym &s : img_.dynsym)
      if (s.name == name && (s.info >> 4) != 0 && (s.other & 3) == 0) exported = true;
    auto it = img_.defined.find(name);
    if (!exported && it != img_.defined.end()) return t_.cst(it->second);
  }
  return t_.atom(A_ADDR, {name_of(name)});
}

// The value a relocation's target has in the output, from its addend as
// read (an input address for a local one).
bool Checker::resolve(const Rel &r, uint32_t addend, T *out) {
  if (r.ext) {
    *out = t_.add(symval(r.name), t_.cst(addend));
    return true;
  }
  if (r.sn == 1 || r.sn == 7 || r.sn == 12) {
    for (const Code &c : o_->code) {
      if (c.type != int(r.sn)) continue;
      const uint32_t i = (addend - c.vaddr) / 4;
      if (addend - c.vaddr < 4 * c.word.size() && (addend & 3) == 0) {
        *out = t_.cst(c.out[i]);
        return true;
      }
      return false;
    }
    return false;
  }
  auto it = o_->scn.find(r.sn);
  if (it == o_->scn.end()) return false;
  *out = t_.cst(addend - it->second.vaddr + it->second.out);
  return true;
}

// The relocation of the lui (with a high half of r's symbol) that sets reg
// before word lo on every way into it within the procedure, by the code's
// flow backwards; -1 when some way meets another write of reg, a call, the
// procedure's entry or a place only a jump through a register reaches, or
// when the ways meet different luis.
int Checker::reaching_lui(int lo, int reg, const Rel &r) const {
  const Code &k = *k_;
  auto op = [](uint32_t w) { return w >> 26; };
  auto target = [&](int b, int *t) {
    const uint32_t w = k.word[size_t(b)];
    const uint32_t o = op(w), rt = mips::rt(w);
    if (o == 4 || o == 5 || o == 6 || o == 7 || (o == 1 && (rt == 0 || rt == 1))) {
      *t = b + 1 + mips::simm16(w);
      return true;
    }
    if (o == 2 && k.rel_of[size_t(b)] >= 0 && !k.rel[size_t(k.rel_of[size_t(b)])].ext) {
      *t = int(((((k.vaddr + 4u * uint32_t(b) + 4) & 0xf0000000u) | ((w & 0x3ffffff) << 2)) - k.vaddr) / 4);
      return true;
    }
    return false;
  };
  auto unconditional = [&](uint32_t w) {
    return (op(w) == 4 && mips::rs(w) == 0 && mips::rt(w) == 0) || op(w) == 2 || (op(w) == 0 && mips::funct(w) == 8);
  };
  auto call = [&](uint32_t w) {
    return op(w) == 3 || (op(w) == 0 && mips::funct(w) == 9) || (op(w) == 1 && (mips::rt(w) & 0x1e) == 16);
  };
  std::vector<std::vector<int>> preds(size_t(end_ - first_));
  for (int b = first_; b < end_; ++b) {
    int t;
    if (!call(k.word[size_t(b)]) && target(b, &t) && t >= first_ && t < end_) preds[size_t(t - first_)].push_back(b);
  }
  std::vector<char> seen(size_t(end_ - first_), 0);
  std::vector<int> work{lo};
  seen[size_t(lo - first_)] = 1;
  int found = -1;
  bool bad = false;
  auto examine = [&](int x) {
    if (x < first_ || x >= end_) {
      bad = true;
      return;
    }
    const uint32_t w = k.word[size_t(x)];
    if (writes_of(w) & bit(reg)) {
      const int ri = k.rel_of[size_t(x)];
      const bool lui = op(w) == 15 && ri >= 0 && k.rel[size_t(ri)].type == R_REFHI && k.rel[size_t(ri)].ext == r.ext &&
                       (r.ext ? k.rel[size_t(ri)].name == r.name : k.rel[size_t(ri)].sn == r.sn);
      if (!lui || (found >= 0 && mips::imm16(k.word[size_t(k.rel[size_t(found)].at)]) != mips::imm16(w))) {
        bad = true;
        return;
      }
      if (found < 0) found = ri;
      return;
    }
    if (!seen[size_t(x - first_)]) {
      seen[size_t(x - first_)] = 1;
      work.push_back(x);
    }
  };
  while (!work.empty() && !bad) {
    const int p = work.back();
    work.pop_back();
    const bool straight = p > first_ && !(p - 2 >= first_ && unconditional(k.word[size_t(p - 2)]));
    const auto &from = preds[size_t(p - first_)];
    // (A place data words hold or a procedure starts at is reached
    // otherwise as well.)
    if (p == first_ || (!straight && from.empty()) || (k.marks[size_t(p)] & (M_TABLE | M_TAKEN | M_ENTRY | M_START))) {
      bad = true;
      break;
    }
    if (straight) {
      if (p - 2 >= first_ && call(k.word[size_t(p - 2)])) {
        bad = true;
        break;
      }
      examine(p - 1);
    }
    for (int b : from) examine(b + 1);
  }
  return bad ? -1 : found;
}

void Checker::relocations() {
  const Code &k = *k_;
  ov_.assign(size_t(end_ - first_), Ov{});
  auto same_sym = [](const Rel &a, const Rel &b) {
    return a.ext == b.ext && (a.ext ? a.name == b.name : a.sn == b.sn);
  };
  for (int i = first_; i < end_; ++i) {
    const int ri = k.rel_of[size_t(i)];
    if (ri < 0) continue;
    const Rel &r = k.rel[size_t(ri)];
    const uint32_t w = k.word[size_t(i)];
    Ov &v = ov_[size_t(i - first_)];
    T target = 0;
    switch (r.type) {
      case R_JMPADDR: {
        uint32_t a = (w & 0x3ffffff) << 2;
        if (!r.ext) a |= (k.vaddr + 4u * uint32_t(i) + 4) & 0xf0000000u;
        else a = uint32_t(int32_t(a << 4) >> 4);
        v.k = resolve(r, a, &target) ? OV_TARGET : OV_BAD;
        v.v = target;
        break;
      }
      case R_REFHI: {
        // The low half that pairs with it: the next low half of the same
        // symbol in the relocations' order.
        int lo = -1;
        for (size_t j = size_t(ri) + 1; j < k.rel.size(); ++j)
          if (same_sym(k.rel[j], r) && k.rel[j].type == R_REFLO) {
            lo = int(j);
            break;
          }
        if (lo < 0) {
          v.k = OV_BAD;
          break;
        }
        const uint32_t a = (mips::imm16(w) << 16) + uint32_t(mips::simm16(k.word[size_t(k.rel[size_t(lo)].at)]));
        if (!resolve(r, a, &target)) {
          v.k = OV_BAD;
          break;
        }
        v.k = OV_HI;
        v.v = t_.sub(target, t_.op(O_LO16, {target}));
        break;
      }
      case R_REFLO: {
        // The lui whose register the low half adds to: the one that
        // reaches it on every way in (a lui in the delay slot of a branch
        // to it, say), else the previous high half of the same symbol in
        // the relocations' order.
        int hi = reaching_lui(i, int(mips::rs(w)), r);
        for (int j = ri - 1; hi < 0 && j >= 0; --j)
          if (same_sym(k.rel[size_t(j)], r) && k.rel[size_t(j)].type == R_REFHI) {
            hi = j;
            break;
          }
        const uint32_t hw = hi >= 0 ? k.word[size_t(k.rel[size_t(hi)].at)] : 0;
        const uint32_t a = (mips::imm16(hw) << 16) + uint32_t(mips::simm16(w));
        if (!resolve(r, a, &target)) {
          v.k = OV_BAD;
          break;
        }
        v.k = OV_LO;
        v.v = t_.op(O_LO16, {target});
        v.target = target;
        break;
      }
      case R_GPREL:
      case R_LITERAL: {
        const uint32_t a = r.ext ? uint32_t(mips::simm16(w)) : o_->igp + uint32_t(mips::simm16(w));
        v.k = resolve(r, a, &target) ? OV_ADDR : OV_BAD;
        v.v = target;
        break;
      }
      case 0: break;
      default: v.k = OV_BAD; break;
    }
  }
}

// ---------------------------------------------------------------- frames

// Whether a is an address in the stack (the entry's sp plus anything) and
// its offset from the original's sp after the frame is made.
bool Checker::frame_addr(T a, int32_t *k, bool conv, bool *clamped) const {
  if (t_.coeff(a, t_.single_base(t_.sp0())) != 1) return false;
  *k = region_k(a, conv, clamped);
  return true;
}

// An unknown frame address (a pointer joined from several ways) stands
// where the pointer stood on the first way: a displacement from it stays in
// the same object (the element before the one a pointer holds, say).  The
// converted code's pointer into the part of the frame below the gp slot is
// 16 bytes lower.
int32_t Checker::region_k(T a, bool conv, bool *clamped) const {
  if (clamped) *clamped = false;
  int32_t k = F_;
  bool unknown = false;
  for (auto &p : t_.node(a).lin) {
    const Node &n = t_.node(p.first);
    if (n.kind == 1 && n.c == A_CUTV && p.second == 1) k += n.rep, unknown = true;
  }
  if (unknown) return conv && shifted(k) ? k - 16 : k;
  k += int32_t(t_.const_part(a));
  // An address with an index the checker does not know (its constant part
  // may hold the index's own offset): somewhere in the frame, the nearest
  // place of it.  An index that is a constant on every way in stands where
  // the first way's constant puts it.
  bool index = false;
  const T s = t_.single_base(t_.sp0());
  for (auto &p : t_.node(a).lin) {
    if (p.first == s) continue;
    const Node &n = t_.node(p.first);
    if (n.kind == 1 && n.c == A_CUTK && p.second == 1)
      k += n.rep;
    else
      index = true;
  }
  if (index && F_ > 0 && (k < 0 || k > F_ - 1)) {
    k = std::min(std::max(k, 0), F_ - 1);
    if (clamped) *clamped = true;
  }
  return k;
}

// The converted code's address of an original frame word.
T Checker::translate(T a) {
  int32_t k;
  if (!frame_addr(a, &k)) return a;
  return shifted(k) || bounds_.count(k) ? t_.sub(a, t_.cst(16)) : a;
}

// o with every frame address an operation takes (a pointer's sign bit, a
// pointer hashed or compared) moved as the converted frame moves it: what
// the converted code computes from the same locals.  A frame address that
// xor, slt or sltu takes as it is stays the original's, as the converted
// code's comparisons take it; one that reaches another operation moves
// (the or of a 64-bit comparison's halves takes the high half's xor with
// 0, which is the moved address itself).
T Checker::translate_within(T o) {
  return rewrite(
      o,
      [&](T x, T *out) {
        int32_t k;
        if (!frame_addr(x, &k)) return false;
        *out = translate(x);
        return true;
      },
      [&](uint32_t code, T arg) { return (code == O_XOR || code == O_SLT || code == O_SLTU) && in_frame(arg); });
}

// The original's address of a converted frame word; gap: a word of the
// converted frame's own (the gp slot and the words beside it).
bool Checker::untranslate(T a, T *orig, bool *gap, int32_t *gapoff) {
  *gap = false;
  // A table word used as an address is data: the same in both codes.
  if (has_tblc(a)) a = tblc_as(a, false);
  const T swapped = pair_subst(a);
  if (swapped != a) {
    *orig = swapped;
    return true;
  }
  int32_t k;
  bool clamped;
  if (!frame_addr(a, &k, true, &clamped)) {
    *orig = a;
    return true;
  }
  // An index whose constant part holds the index's own offsets can put the
  // address past either end of the frame: it stands, as the original's
  // does, for the word at the nearer end, and so for that word's converted
  // place, never for the converted frame's own words beside it.
  if (clamped) {
    *orig = shifted(k) ? t_.add(a, t_.cst(16)) : a;
    return true;
  }
  const int32_t kc = k + 16;  // offset from the converted sp after its frame is made
  if (kc < G_) {
    *orig = t_.add(a, t_.cst(16));
  } else if (kc >= G_ + 16) {
    *orig = a;
  } else {
    *gap = true;
    *gapoff = int32_t(t_.const_part(a));
    uint32_t dummy;
    if (!t_.is_const(t_.strip_const(a), &dummy) && t_.strip_const(a) != t_.single_base(t_.sp0()) &&
        t_.strip_const(a) != t_.sp0())
      return false;  // an unknown index into the converted frame's own words
  }
  return true;
}

// o with each half of a corresponding pair (A_MO, A_MC) replaced by the
// other code's half.
T Checker::pair_subst(T o) {
  const Node n = t_.node(o);
  bool any = false;
  T r = t_.cst(n.c);
  for (auto &p : n.lin) {
    const Node b = t_.node(p.first);
    T v = t_.of_base(p.first);
    if (b.kind == 1 && (b.c == A_MO || b.c == A_MC)) {
      any = true;
      v = t_.atom(b.c == A_MO ? A_MC : A_MO, b.args);
    }
    r = t_.add(r, t_.mulc(v, p.second));
  }
  return any ? r : o;
}

// Whether c is o plus relocations' low halves only: the GOT's full address
// where the original holds the high half (a spilled one, say).
bool Checker::low_halves_apart(T o, T c) {
  // (The GOT's address is the symbol's; the original's high half goes with
  // an addend the low half then adds: a constant may differ too.)
  const T d = t_.sub(c, o);
  if (t_.node(d).lin.empty()) return false;
  for (auto &p : t_.node(d).lin) {
    const Node &b = t_.node(p.first);
    if (b.kind != 2 || b.c != O_LO16) return false;
  }
  return true;
}

// c with the converted code's table words read as the original's: as they
// are, or (code) less gp, as a shared object keeps code addresses; through
// the operations over them too.
T Checker::tblc_as(T c, bool code) {
  return rewrite(c, [&](T x, T *out) {
    const T base = t_.single_base(x);
    if (!base || t_.node(base).kind != 1 || t_.node(base).c != A_TBLC) return false;
    *out = t_.atom(A_TBL, t_.node(base).args);
    if (code) *out = t_.sub(*out, t_.cst(d_.gp));
    return true;
  });
}

// x rebuilt with leaf(v, &w) replacing, by w, every value v it takes (a
// base term of its sums, an operation's argument, or x itself) that leaf
// takes; the rest as it stands.
T Checker::rewrite(T x, const std::function<bool(T, T *)> &leaf, const std::function<bool(uint32_t, T)> &keep) {
  std::unordered_map<T, T> memo;
  std::function<T(T)> walk = [&](T v) -> T {
    T w;
    if (leaf(v, &w)) return w;
    auto it = memo.find(v);
    if (it != memo.end()) return it->second;
    const Node n = t_.node(v);
    T r = t_.cst(n.c);
    bool changed = false;
    for (auto &p : n.lin) {
      const Node b = t_.node(p.first);
      T bv = t_.of_base(p.first);
      if (b.kind == 1) {
        T to;
        if (leaf(bv, &to)) {
          bv = to;
          changed = true;
        }
      } else if (b.kind == 2) {
        std::vector<T> args;
        for (uint32_t arg : b.args) args.push_back(keep && keep(b.c, arg) ? T(arg) : walk(arg));
        if (std::vector<uint32_t>(args.begin(), args.end()) != b.args) {
          bv = t_.op(b.c, args);
          changed = true;
        }
      }
      r = t_.add(r, t_.mulc(bv, p.second));
    }
    const T out = changed ? r : v;
    memo[v] = out;
    return out;
  };
  return walk(x);
}

bool Checker::has_tblc(T c) const {
  for (auto &p : t_.node(c).lin) {
    const Node &b = t_.node(p.first);
    if (b.kind == 1 && b.c == A_TBLC) return true;
    if (b.kind == 2)
      for (uint32_t a : b.args)
        if (has_tblc(a)) return true;
  }
  return false;
}

// A value the original cannot rely on: what a call left in a register it
// may change.
bool Checker::undefined(T o) const {
  const T b = t_.single_base(o);
  return b && t_.node(b).kind == 1 && t_.node(b).c == A_UNDEF;
}

bool Checker::related(T o, T c) {
  if (o == c || undefined(o)) return true;
  if (has_tblc(c)) return related(o, tblc_as(c, false)) || (code_less_gp_ && related(o, tblc_as(c, true)));
  if (pair_subst(o) == c) return true;
  if (low_halves_apart(o, c)) return true;
  int32_t k;
  if (frame_addr(o, &k)) return c == translate(o);
  if (c != o && c == translate_within(o)) return true;
  // Something less a frame address: a pointer into the frame that came
  // back from memory (a callee's result), less a frame address, both
  // shifted alike in the converted frame.
  const T s = t_.single_base(t_.sp0());
  if (t_.coeff(o, s) == 0xffffffffu && t_.coeff(c, s) == 0xffffffffu) {
    const int32_t kk = F_ - int32_t(t_.const_part(o));
    return c == (shifted(kk) ? t_.add(o, t_.cst(16)) : o);
  }
  return false;
}

RS Checker::classify(T o, T c) {
  const T s = t_.single_base(t_.sp0());
  if (undefined(o)) return RS{S_UNDEF, 0, 0};
  // A frame address stays one, even where both codes hold the same.
  uint32_t v, w;
  if (o == c && t_.is_const(o, &v)) return RS{S_CONST, int32_t(v), 0};
  if (t_.is_const(o, &v) && t_.is_const(c, &w)) return RS{S_CPAIR, int32_t(v), int32_t(w)};
  if (low_halves_apart(o, c)) return RS{S_OFF, int32_t(t_.sub(c, o)), 0};
  // A table word read alike by both codes stays one.
  if (o == c && t_.single_base(o) && t_.node(t_.single_base(o)).kind == 1 && t_.node(t_.single_base(o)).c == A_TBL)
    return RS{S_TBLW, 0, 0};
  if (o == c && t_.coeff(o, s) != 1) return RS{S_EQ, 0, 0};
  if (t_.coeff(o, s) == 1 && t_.coeff(c, s) == 1) {
    uint32_t d;
    if (t_.is_const(t_.sub(o, c), &d)) {
      uint32_t base;
      const T rest = t_.sub(t_.strip_const(o), t_.sp0());
      if (t_.is_const(rest, &base)) return RS{S_FR, int32_t(t_.const_part(o)), int32_t(d)};
      return RS{S_FRV, region_k(o) - F_, int32_t(d)};
    }
  }
  // A table word: as read, or made whole.
  {
    const Node &n = t_.node(t_.single_base(o) ? t_.single_base(o) : 0);
    if (t_.single_base(o) && n.kind == 1 && n.c == A_TBL) {
      const T raw = t_.atom(A_TBLC, n.args);
      if (c == raw) return RS{S_TBLW, 0, 0};
      if (c == t_.add(raw, t_.cst(d_.gp))) return RS{S_TBLW, 1, 0};
    }
  }
  // Halves of a corresponding pair stay one.
  if (pair_subst(o) == c && o != c) return RS{S_MAYBE, 0, 0};
  // Values that correspond without being equal terms (a pointer
  // difference with the frame): the same unknown from here on.
  if (related(o, c)) return RS{S_EQ, 0, 0};
  return RS{S_DIFF, 0, 0};
}

T Checker::instantiate_pair(const RS &s, uint32_t kind, uint32_t a, uint32_t b, T *conv) {
  switch (s.k) {
    case S_CONST: {
      const T v = t_.cst(uint32_t(s.c));
      *conv = v;
      return v;
    }
    case S_MAYBE: {
      *conv = t_.atom(A_MC, {kind, a, b});
      return t_.atom(A_MO, {kind, a, b});
    }
    case S_CPAIR: {
      *conv = t_.cst(uint32_t(s.d));
      return t_.cst(uint32_t(s.c));
    }
    case S_UNDEF: {
      const T v = t_.atom(A_UNDEF, {kind, a, b});
      *conv = v;
      return v;
    }
    case S_TBLW: {
      const T o = t_.atom(A_TBL, {kind, a, b});
      *conv = code_less_gp_ ? t_.atom(A_TBLC, {kind, a, b}) : o;
      if (s.c) *conv = t_.add(*conv, t_.cst(d_.gp));
      return o;
    }
    case S_OFF: {
      const T o = t_.atom(A_CUT, {kind, a, b});
      *conv = t_.add(o, T(s.c));
      return o;
    }
    case S_FR: {
      const T o = t_.add(t_.sp0(), t_.cst(uint32_t(s.c)));
      *conv = t_.sub(o, t_.cst(uint32_t(s.d)));
      return o;
    }
    case S_FRV: {
      const T o = t_.add(t_.sp0(), t_.atom(A_CUTV, {kind, a, b}, s.c));
      *conv = t_.sub(o, t_.cst(uint32_t(s.d)));
      return o;
    }
    case S_DIFF: {
      *conv = t_.atom(A_CUTC, {kind, a, b});
      return t_.atom(A_CUTO, {kind, a, b});
    }
    default: {
      const T v = s.k == S_EQ && s.d == 1 ? t_.atom(A_CUTK, {kind, a, b}, s.c) : t_.atom(A_CUT, {kind, a, b});
      *conv = v;
      return v;
    }
  }
}

// ---------------------------------------------------------------- execution

void Checker::start(int cut, bool entry, Dom &O, Dom &C) {
  O = Dom{};
  C = Dom{};
  ncalls_ = 0;
  if (entry) {
    for (int r = 1; r < 32; ++r) O.r[r] = C.r[r] = t_.atom(A_ENTRY, {uint32_t(r)});
    O.r[SP] = C.r[SP] = t_.sp0();
    O.r[GP] = t_.atom(A_OGP, {});
    // Converted code keeps the output's gp everywhere: a procedure is
    // entered with it (from the start routine and converted callers), or
    // through t9 at its gp set-up (from anything else: it has its address
    // taken).
    C.r[GP] = t_.cst(d_.gp);
    // A procedure with the three-word gp set-up is entered through t9.
    if (p_->plen == 3) C.r[T9] = t_.cst(k_->out[size_t(first_)]);
    // No caller hands a value over in t9, so what the original finds there
    // is nothing it may rely on (gcc spills a variable it has not set yet,
    // whose first value no path reads): where the converted entry gives t9
    // a value of its own (the procedure's address, or ra kept by the
    // six-word set-up), the original's is taken to be that value.
    if (p_->plen == 3) O.r[T9] = C.r[T9];
    if (p_->plen == 6) O.r[T9] = C.r[RA];
    O.hi = C.hi = t_.atom(A_ENTRY, {40});
    O.lo = C.lo = t_.atom(A_ENTRY, {41});
    O.fcc = C.fcc = t_.atom(A_ENTRY, {42});
    for (int f = 0; f < 33; ++f) O.f[f] = C.f[f] = t_.atom(A_FREG, {0xffffffffu, uint32_t(f)});
    O.r[0] = C.r[0] = t_.cst(0);
    return;
  }
  const Shape &s = shape_[size_t(cut - first_)];
  const uint32_t cu = uint32_t(cut);
  for (int r = 1; r < 32; ++r) O.r[r] = instantiate_pair(s.r[r], 1, cu, uint32_t(r), &C.r[r]);
  O.r[0] = C.r[0] = t_.cst(0);
  O.r[GP] = t_.atom(A_OGP, {});
  C.r[GP] = s.gp_known   ? t_.cst(s.gp)
            : s.gp_entry ? t_.atom(A_GPIN, {})
            : s.gp_mixed ? t_.atom(A_GPMIX, {})
                         : t_.atom(A_CUTC, {2, cu, GP});
  auto simple = [&](uint8_t k, uint32_t key, T *o, T *c) {
    if (k == S_DIFF) {
      *o = t_.atom(A_CUTO, {3, cu, key});
      *c = t_.atom(A_CUTC, {3, cu, key});
    } else {
      *o = *c = t_.atom(A_CUT, {3, cu, key});
    }
  };
  for (int f = 0; f < 33; ++f) simple(s.f[f], uint32_t(f), &O.f[f], &C.f[f]);
  simple(s.hi, 40, &O.hi, &C.hi);
  simple(s.lo, 41, &O.lo, &C.lo);
  simple(s.fcc, 42, &O.fcc, &C.fcc);
}

T Checker::load(Dom &d, bool conv, T addr, int size, bool sgn, uint32_t pc, int oidx, const T *part) {
  auto ext = [&](T v) {
    if (size == 1) return t_.op(sgn ? O_SEXT8 : O_ZEXT8, {v});
    if (size == 2) return t_.op(sgn ? O_SEXT16 : O_ZEXT16, {v});
    return v;
  };
  T key = addr;
  bool gap = false;
  int32_t gapoff = 0;
  if (conv && !untranslate(addr, &key, &gap, &gapoff)) {
    finding(oidx, pc, "a load at an unknown place among the converted frame's own words");
    return t_.atom(A_MISC, {pc, 1});
  }
  if (gap) {
    for (size_t i = d.log.size(); i-- > 0;) {
      const Store &s = d.log[i];
      if (s.gap && s.gapoff == gapoff && s.size == size) return s.val;
      if (s.gap && s.gapoff < gapoff + 4 && gapoff < s.gapoff + 4) break;
    }
    const Shape &sh = shape_[size_t(cur_cut_ - first_)];
    auto it = sh.gap.find(gapoff);
    // A call leaves the converted frame's own words alone unless they lie
    // in its home area (call_effects stores those as lost).
    if (it != sh.gap.end() && it->second.known) return t_.cst(it->second.v);
    return t_.atom(A_GAP, {uint32_t(cur_cut_), uint32_t(gapoff)});
  }
  uint32_t a;
  if (t_.is_const(key, &a)) {
    if (conv && img_.in_got(a) && size == 4) {
      const int e = int((a - img_.got_addr) / 4);
      if (e >= img_.local_gotno) {
        const size_t ds = size_t(img_.gotsym + (e - img_.local_gotno));
        if (ds < img_.dynsym.size()) return symval(img_.dynsym[ds].name);
      }
      uint32_t w;
      if (img_.word(a, &w)) return t_.cst(w);
    }
    if (img_.readonly(a)) {
      uint32_t w;
      if (img_.word(a & ~3u, &w)) {
        // A read-only word holding a code address: the output keeps it
        // less gp in a shared object; the original meant the address.
        if (size == 4 && !conv && code_less_gp_) {
          auto it = o_->scn.find(2);
          if (it != o_->scn.end() && a - it->second.out < it->second.size)
            for (const Rel &r : o_->drel)
              if (r.type == R_REFWORD && !r.ext && (r.sn == 1 || r.sn == 7 || r.sn == 12) &&
                  uint32_t(r.at) == a - it->second.out)
                w += d_.gp;
        }
        if (size == 4) return t_.cst(w);
        const unsigned sh = img_.little ? (a & 3) * 8 : (4 - size - (a & 3)) * 8;
        return ext(t_.cst(w >> sh));
      }
    }
  } else {
    // A read-only table at an unknown index (a table the procedure forms
    // the address of, or read-only data): the same unknown word in both
    // codes.  Where the output keeps a table's code addresses less gp (a
    // shared object without relocations for them), the converted code reads
    // it as such, and what it then adds is judged where it jumps.
    if (size == 4) {
      const uint32_t base = t_.const_part(key);
      auto it = formed_.lower_bound(base - 1024);
      const bool formed = it != formed_.end() && int64_t(*it) - base < 0x40000;
      if (formed || img_.readonly(base)) return t_.atom(conv && code_less_gp_ ? A_TBLC : A_TBL, {key});
    }
  }
  // The block's own stores.  A frame word at a known place is one of the
  // compiler's (a spill slot, or a word of the home area: 16 bytes at sp
  // that a callee may use); above the home area it outlives the block's
  // calls.
  int32_t kslot;
  uint32_t kc = 0;
  const bool fixed = frame_addr(key, &kslot) && t_.is_const(t_.sub(key, t_.sp0()), &kc);
  const bool spill = fixed && kslot >= 16;
  // The bytes a store must miss to leave the loaded value alone: the
  // load's own, or for lwl and lwr the four that hold what they merge (a
  // store to the word's other bytes, which the reorganizer may move past
  // them, changes nothing they take).
  T rkey = key;
  if (part) {
    T pk = *part;
    bool pgap = false;
    int32_t pgo = 0;
    if (!conv || (untranslate(*part, &pk, &pgap, &pgo) && !pgap)) rkey = pk;
  }
  std::vector<uint32_t> prior;
  for (size_t i = d.log.size(); i-- > 0;) {
    const Store &s = d.log[i];
    if (s.gap) continue;
    if (s.okey == key && s.size == size && (s.epoch == d.epoch || (spill && !d.written(s.epoch, int32_t(kc)))))
      return ext(s.val);
    // May the store have written the word?  swl and swr write from their
    // address towards one end of its word only: up to the word's end for
    // swl big-endian and swr little-endian, down to its start otherwise, so
    // at most the bytes from the address up, or from 3 below it up to it.
    const T diff = t_.sub(rkey, s.okey);
    uint32_t dv;
    bool disjoint = false;
    const int ss = s.size > 4 ? 4 : s.size;
    const int32_t below = s.size > 4 && (s.size == 5) == img_.little ? 3 : 0;
    if (t_.is_const(diff, &dv)) {
      const int32_t dd = int32_t(dv) + below;
      disjoint = dd >= ss || -dd >= size;
    } else {
      int32_t k1, k2;
      uint32_t c1, c2;
      const bool f1 = frame_addr(rkey, &k1), f2 = frame_addr(s.okey, &k2);
      const bool n1 = t_.is_const(rkey, &c1), n2 = t_.is_const(s.okey, &c2);
      disjoint = (f1 && n2) || (f2 && n1);
    }
    if (!disjoint) prior.push_back(s.okey * 8 + uint32_t(ss));
  }
  // A frame word the block start knows.
  int32_t k;
  // (Stores through pointers that are no frame address are taken not to
  // reach a word at a known place, as within the block: the compiler's own
  // words have no address taken, in the home area as above it.)
  bool frame_prior = false;
  for (const Store &st : d.log) {
    int32_t kk;
    if (!st.gap && frame_addr(st.okey, &kk) && !t_.is_const(t_.sub(st.okey, key))) frame_prior = true;
  }
  if ((prior.empty() || (fixed && !frame_prior)) && (d.epoch == 0 || (spill && !d.written(0, int32_t(kc)))) &&
      frame_addr(key, &k)) {
    const Shape &sh = shape_[size_t(cur_cut_ - first_)];
    uint32_t c;
    if (t_.is_const(t_.sub(key, t_.sp0()), &c) && size == 4) {
      auto it = sh.slot.find(int32_t(c));
      if (it != sh.slot.end() && cur_cut_ >= 0) {
        T cv;
        const T ov = instantiate_pair(it->second, 4, uint32_t(cur_cut_), c, &cv);
        return conv ? cv : ov;
      }
    }
  }
  std::sort(prior.begin(), prior.end());
  std::vector<uint32_t> akey{uint32_t(cur_cut_), key, uint32_t(size), uint32_t(d.epoch)};
  akey.insert(akey.end(), prior.begin(), prior.end());
  return ext(t_.atom(A_MEM, akey));
}

void Checker::store(Dom &d, bool conv, T addr, int size, T val, uint32_t pc, int oidx) {
  Store s;
  s.addr = addr;
  s.size = size;
  s.val = val;
  s.epoch = d.epoch;
  s.pc = pc;
  if (conv) {
    if (!untranslate(addr, &s.okey, &s.gap, &s.gapoff)) {
      finding(oidx, pc, "a store at an unknown place among the converted frame's own words");
      return;
    }
  } else {
    s.okey = addr;
  }
  d.log.push_back(s);
}

void Checker::branch_operands(const Dom &d, uint32_t w, T *a, T *b) const {
  const uint32_t op = mips::op(w);
  *a = d.r[mips::rs(w)];
  *b = (op == 4 || op == 5 || op == 20 || op == 21) ? d.r[mips::rt(w)] : 0;
  if (op == 17) *a = d.fcc, *b = 0;
}

// Executes one word that is not a branch, jump or call.  False for a word
// the checker does not know.
bool Checker::exec(Dom &d, bool conv, uint32_t w, uint32_t pc, const Ov &ov, int oidx) {
  const uint32_t op = mips::op(w), rs = mips::rs(w), rt = mips::rt(w), rd = mips::rd(w), sa = mips::sa(w);
  T &RT = d.r[rt];
  const T S = d.r[rs], Tt = d.r[rt];
  T imm = t_.cst(uint32_t(mips::simm16(w)));
  if (ov.k == OV_LO) imm = ov.v;
  auto setd = [&](int r, T v) {
    if (r) d.r[r] = v;
  };
  // A gp-relative offset holds the symbol's address less the original's
  // gp: added to that gp it is the symbol's address in the output.
  auto gprel = [&]() { return t_.add(ov.v, t_.sub(S, t_.atom(A_OGP, {}))); };
  auto addr = [&]() { return ov.k == OV_ADDR ? gprel() : t_.add(S, imm); };
  // and sp,sp,r: a start routine rounds the stack it was given down.  Both
  // codes round the same sp alike: the entry's sp stands for the rounded
  // one, and the frame made below it is followed as any other.
  if (op == 0 && mips::funct(w) == 36 && rd == SP && (rs == SP) != (rt == SP)) return true;
  // An operation other than adding takes the halves of a corresponding
  // pair as the same operand in both codes: a register that holds a frame
  // address on some ways and something else on others is multiplied,
  // divided or compared as the something else (or as a difference of two
  // frame addresses, which the frame relation leaves as it is).
  // A comparison takes a frame word's address as the original's (a pointer
  // compared with one that is a frame address on some ways).
  // (A frame address whose index the checker does not know, a pointer
  // walked through an array, compares as the original's too.)
  // The operation may give back one of its operands as it is (xor with 0,
  // and with all ones): that operand stays the converted code's own value,
  // or the next operation would take it for the original's again.
  auto opc = [&](uint32_t code, std::vector<T> args) {
    if (!conv) return t_.op(code, std::move(args));
    const std::vector<T> own = args;
    for (T &a : args) {
      a = pair_subst(a);
      int32_t k;
      T orig;
      bool gap;
      int32_t goff;
      if ((code == O_XOR || code == O_SLT || code == O_SLTU) && frame_addr(a, &k, true) && in_frame(a) &&
          untranslate(a, &orig, &gap, &goff) && !gap)
        a = orig;
    }
    const T r = t_.op(code, args);
    for (size_t i = 0; i < args.size(); ++i)
      if (r == args[i]) return own[i];
    return r;
  };
  switch (op) {
    case 0:
      switch (mips::funct(w)) {
        case 0: setd(int(rd), t_.mulc(Tt, 1u << sa)); return true;
        case 2: setd(int(rd), opc(O_SRL, {Tt, t_.cst(sa)})); return true;
        case 3: setd(int(rd), opc(O_SRA, {Tt, t_.cst(sa)})); return true;
        case 4: setd(int(rd), opc(O_SLLV, {Tt, S})); return true;
        case 6: setd(int(rd), opc(O_SRLV, {Tt, S})); return true;
        case 7: setd(int(rd), opc(O_SRAV, {Tt, S})); return true;
        case 15: return true;  // sync
        case 16: setd(int(rd), d.hi); return true;
        case 17: d.hi = S; return true;
        case 18: setd(int(rd), d.lo); return true;
        case 19: d.lo = S; return true;
        case 24: d.lo = opc(O_MULLO, {S, Tt}); d.hi = opc(O_MULHI, {S, Tt}); return true;
        case 25: d.lo = opc(O_MULULO, {S, Tt}); d.hi = opc(O_MULUHI, {S, Tt}); return true;
        case 26: d.lo = opc(O_DIVQ, {S, Tt}); d.hi = opc(O_DIVR, {S, Tt}); return true;
        case 27: d.lo = opc(O_DIVUQ, {S, Tt}); d.hi = opc(O_DIVUR, {S, Tt}); return true;
        case 32: case 33: setd(int(rd), t_.add(S, Tt)); return true;
        case 34: case 35: {
          // A frame address less a constant address (p != &g as gcc
          // compares without optimisation): the difference is only
          // compared, never used as an address, so the converted code's
          // is taken as the original's (its constant part no longer
          // tells where in the frame the address was).
          T a = S, b = Tt;
          T orig;
          bool gap;
          int32_t goff;
          if (conv && in_frame(a) && t_.is_const(b) && !in_frame(t_.sub(a, b)) &&
              untranslate(a, &orig, &gap, &goff) && !gap)
            a = orig;
          else if (conv && in_frame(b) && t_.is_const(a) && untranslate(b, &orig, &gap, &goff) && !gap &&
                   !in_frame(t_.sub(b, a)))
            b = orig;
          setd(int(rd), t_.sub(a, b));
          return true;
        }
        case 36: setd(int(rd), opc(O_AND, {S, Tt})); return true;
        case 37: setd(int(rd), opc(O_OR, {S, Tt})); return true;
        case 38: setd(int(rd), opc(O_XOR, {S, Tt})); return true;
        case 39: setd(int(rd), opc(O_NOR, {S, Tt})); return true;
        case 42: case 43: {
          // Two addresses in the stack a known distance apart (sp and a
          // frame word's address, say) compare by that distance.
          uint32_t dist;
          int32_t k1, k2;
          if (t_.is_const(t_.sub(S, Tt), &dist) && (dist == 0 || (frame_addr(S, &k1) && frame_addr(Tt, &k2)))) {
            setd(int(rd), t_.cst(int32_t(dist) < 0 ? 1 : 0));
            return true;
          }
          setd(int(rd), opc(mips::funct(w) == 42 ? O_SLT : O_SLTU, {S, Tt}));
          return true;
        }
        case 48: case 49: case 50: case 51: case 52: case 54: return true;  // traps
        default: return false;
      }
    case 8: case 9: setd(int(rt), ov.k == OV_ADDR ? gprel() : t_.add(S, imm)); return true;
    case 10: setd(int(rt), opc(O_SLT, {S, imm})); return true;
    case 11: setd(int(rt), opc(O_SLTU, {S, imm})); return true;
    case 12: setd(int(rt), opc(O_AND, {S, t_.cst(mips::imm16(w))})); return true;
    case 13: setd(int(rt), opc(O_OR, {S, t_.cst(mips::imm16(w))})); return true;
    case 14: setd(int(rt), opc(O_XOR, {S, t_.cst(mips::imm16(w))})); return true;
    case 15: setd(int(rt), ov.k == OV_HI ? ov.v : t_.cst(mips::imm16(w) << 16)); return true;
    case 32: setd(int(rt), load(d, conv, addr(), 1, true, pc, oidx)); return true;
    case 33: setd(int(rt), load(d, conv, addr(), 2, true, pc, oidx)); return true;
    case 35: case 48:  // lw, ll
      setd(int(rt), load(d, conv, addr(), 4, false, pc, oidx));
      return true;
    case 56: {  // sc: whether it stored, the same unknown of the word in both codes
      const T old = load(d, conv, addr(), 4, false, pc, oidx);
      store(d, conv, addr(), 4, Tt, pc, oidx);
      setd(int(rt), t_.op(O_FP, {t_.cst(0x5c), old}));
      return true;
    }
    case 36: setd(int(rt), load(d, conv, addr(), 1, false, pc, oidx)); return true;
    case 37: setd(int(rt), load(d, conv, addr(), 2, false, pc, oidx)); return true;
    case 34: case 38: {
      // lwl/lwr merge part of a word into rt.
      T a = addr(), key = a;
      bool gap;
      int32_t go;
      if (conv && !untranslate(a, &key, &gap, &go)) key = a;
      // The aligned word of a frame address at a known offset is a frame
      // word like any other (sp is kept 8-byte aligned): both codes read it
      // under the original's address, as an aligned load would, and the
      // byte's place in it is a constant.  Other addresses keep their
      // bits unknown, the original's in both codes.
      T word = t_.op(O_AND, {key, t_.cst(~3u)}), place = t_.op(O_AND, {key, t_.cst(3)});
      uint32_t off;
      if (t_.is_const(t_.sub(a, t_.sp0()), &off)) {
        word = t_.sub(a, t_.cst(off & 3));
        place = t_.cst(uint32_t(t_.const_part(key)) & 3);
      }
      // lwl takes the bytes from the address to its word's end (big-endian;
      // down to the word's start little-endian), lwr the others.
      const bool up = (op == 34) == !img_.little;
      const T part = up ? a : t_.sub(a, t_.cst(3));
      const T m = load(d, conv, word, 4, false, pc, oidx, &part);
      // The second of a pair (lwl and lwr of one unaligned word) leaves
      // nothing of what the register held before the first.
      T old = RT;
      const T pb = t_.single_base(RT);
      const Node pn = t_.node(pb ? pb : RT);
      if (pb && pn.kind == 2 && pn.c == (op == 34 ? O_LWR : O_LWL) && pn.args.size() == 3) {
        const T zero = t_.cst(0);
        old = t_.op(pn.c, {zero, T(pn.args[1]), T(pn.args[2])});
      }
      setd(int(rt), opc(op == 34 ? O_LWL : O_LWR, {old, m, place}));
      return true;
    }
    case 40: store(d, conv, addr(), 1, Tt, pc, oidx); return true;
    case 41: store(d, conv, addr(), 2, Tt, pc, oidx); return true;
    case 43: store(d, conv, addr(), 4, Tt, pc, oidx); return true;
    case 42: store(d, conv, addr(), 5, Tt, pc, oidx); return true;
    case 46: store(d, conv, addr(), 6, Tt, pc, oidx); return true;
    case 47: return true;  // cache
    case 49: d.f[rt] = load(d, conv, addr(), 4, false, pc, oidx); return true;   // lwc1
    case 57: store(d, conv, addr(), 4, d.f[rt], pc, oidx); return true;          // swc1
    case 53: {  // ldc1 (MIPS II)
      d.f[rt] = load(d, conv, addr(), 4, false, pc, oidx);
      d.f[(rt + 1) & 31] = load(d, conv, t_.add(addr(), t_.cst(4)), 4, false, pc, oidx);
      return true;
    }
    case 61: {
      store(d, conv, addr(), 4, d.f[rt], pc, oidx);
      store(d, conv, t_.add(addr(), t_.cst(4)), 4, d.f[(rt + 1) & 31], pc, oidx);
      return true;
    }
    case 17: {  // coprocessor 1
      const uint32_t fs = mips::fs(w), ft = mips::ft(w), fd = mips::fd(w);
      switch (rs) {
        case 0: setd(int(rt), d.f[fs]); return true;                     // mfc1
        case 2: setd(int(rt), opc(O_FP, {t_.cst(w), d.f[32], d.fcc})); return true;  // cfc1
        case 4: d.f[fs] = Tt; return true;                               // mtc1
        case 6: d.f[32] = Tt; d.fcc = opc(O_FP, {t_.cst(w), Tt}); return true;  // ctc1
        default: break;
      }
      if (rs < 16) return false;
      const bool pair = rs == 17 || rs == 21;
      // A double operand is a register pair; a single or word one a register.
      const T none = t_.cst(0);
      // sqrt, abs, mov, neg, the rounds and the conversions have no ft.
      const uint32_t fn = mips::funct(w);
      const bool unary = (fn >= 4 && fn <= 7) || (fn >= 12 && fn <= 15) || fn == 32 || fn == 33 || fn == 36;
      std::vector<T> args{t_.cst(w & ~mips::kMaskSa), d.f[fs], pair ? d.f[(fs + 1) & 31] : none,
                          unary ? none : d.f[ft], pair && !unary ? d.f[(ft + 1) & 31] : none, d.f[32]};
      if ((mips::funct(w) & 0x30) == 0x30) {
        d.fcc = opc(O_CMP, args);
        return true;
      }
      args.push_back(t_.cst(0));
      d.f[fd] = opc(O_FP, args);
      // A double result fills a register pair.
      const uint32_t f = mips::funct(w);
      const bool dres = (f == 33) || (pair && f < 32 && f != 12 && f != 13 && f != 14 && f != 15 && f != 36);
      if (dres || (pair && f < 8)) {
        args.back() = t_.cst(1);
        d.f[(fd + 1) & 31] = opc(O_FP, args);
      }
      return true;
    }
    default: return false;
  }
}

// A branch whose delay slot runs only when it is taken (beql, bltzl,
// bc1tl, ...).
bool is_likely(uint32_t w) {
  const mips::Insn *in = mips::decode(w, 2);
  return in && (in->flags & mips::kLikely);
}

bool is_control(uint32_t w) {
  const uint32_t op = mips::op(w);
  if (op == 2 || op == 3 || (op >= 4 && op <= 7) || (op >= 20 && op <= 23)) return true;
  if (op == 1) return (mips::rt(w) & 0x1c) == 0 || (mips::rt(w) & 0x1c) == 16;
  if (op == 0) {
    const uint32_t f = mips::funct(w);
    return f == 8 || f == 9 || f == 12 || f == 13;
  }
  if (op == 17 && mips::rs(w) == 8) return true;
  return false;
}
bool is_call_word(uint32_t w) {
  const uint32_t op = mips::op(w);
  return op == 3 || (op == 0 && mips::funct(w) == 9) || (op == 1 && (mips::rt(w) & 0x1e) == 16);
}
bool is_uncond(uint32_t w) {
  const uint32_t op = mips::op(w);
  if (op == 2) return true;
  if (op == 4 && mips::rs(w) == 0 && mips::rt(w) == 0) return true;
  if (op == 1 && mips::rs(w) == 0 && mips::rt(w) == 1) return true;  // bgez $0
  return false;
}
// The prologue's bal to the next word but one: no event.
bool is_bal_next(uint32_t w) { return mips::op(w) == 1 && mips::rt(w) == 17 && mips::imm16(w) == 1; }

Event Checker::run_orig(Dom &O, int &oi, int start) {
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    if (oi >= end_) return Event{EV_OUT, oi, 0, 0};
    if (oi != start && cut_[size_t(oi - first_)]) return Event{EV_CUT, oi, 0, 0};
    const uint32_t w = k_->word[size_t(oi)];
    const uint32_t pc = k_->vaddr + 4u * uint32_t(oi);
    if (is_control(w)) {
      const uint32_t op = mips::op(w);
      if (op == 0 && mips::funct(w) == 13) return Event{EV_BREAK, oi, pc, w};
      if (op == 0 && mips::funct(w) == 12) return Event{EV_SYSCALL, oi, pc, w};
      if (is_call_word(w)) return Event{EV_CALL, oi, pc, w};
      if (op == 0 && mips::funct(w) == 8) return Event{mips::rs(w) == RA ? EV_RET : EV_JR, oi, pc, w};
      if (is_uncond(w)) return Event{EV_UNCOND, oi, pc, w};
      return Event{EV_COND, oi, pc, w};
    }
    const Ov &ov = ov_[size_t(oi - first_)];
    if (ov.k == OV_BAD) finding(oi, 0, "a relocation the checker cannot follow");

    after_call_ = false;
    if (trace_ && final_)
      std::fprintf(stderr, "   o %d %s\n", oi, disasm(w, pc).c_str());
    if (!exec(O, false, w, pc, ov, oi)) {
      finding(oi, 0, "an instruction the checker does not know");
      const uint32_t m = writes_of(w);
      for (int r = 1; r < 32; ++r)
        if (m & bit(r)) O.r[r] = t_.atom(A_MISC, {uint32_t(oi), uint32_t(r)});
    }
    ++oi;
  }
  return Event{EV_OUT, oi, 0, 0};
}

// A branch out of reach that telmar rewrote branches to a jump placed right
// before it, which the way on steps over: "b 1f; nop; <jump>; 1: <the
// branch, back to the jump>".  The hop does nothing but step over.
// gcc writes the hop's shape itself ("b L; nop; ...; L: bnez v0,back",
// back just past the nop) at -O0: a b that is the original's own unconditional
// branch at oidx, to the image of the original's target, is no hop.
bool Checker::same_uncond(uint32_t w, uint32_t pc, int oidx) const {
  if (oidx < first_ || oidx >= end_) return false;
  const uint32_t ow = k_->word[size_t(oidx)];
  if (!is_uncond(ow)) return false;
  const int tgt = oidx + 1 + mips::simm16(ow);
  if (tgt < first_ || tgt >= end_) return false;
  const uint32_t ctgt = pc + 4 + 4u * uint32_t(mips::simm16(w));
  return ctgt == k_->out[size_t(tgt)] || ctgt == mstar(tgt);
}

bool Checker::is_hop(uint32_t w, uint32_t pc, uint32_t *to) const {
  if (!(mips::op(w) == 4 && mips::rs(w) == 0 && mips::rt(w) == 0) || mips::simm16(w) < 2) return false;
  uint32_t slot, b;
  const uint32_t at = pc + 4 + 4u * uint32_t(mips::simm16(w));
  if (!img_.word(pc + 4, &slot) || slot != 0 || !img_.word(at, &b) || !is_control(b)) return false;
  const uint32_t op = mips::op(b);
  const bool pcrel = (op >= 4 && op <= 7) || (op >= 20 && op <= 23) || op == 1 || (op == 17 && mips::rs(b) == 8);
  if (!pcrel || at + 4 + 4u * uint32_t(mips::simm16(b)) != pc + 8) return false;
  *to = at;
  return true;
}

// Such a jump without gp nor a second free register keeps ra below sp
// around the bal that gives it its place: "addiu sp,sp,-8; sw ra,0(sp)"
// and "lw ra,0(sp); addiu sp,sp,8" (true, the pair stepped over, ra taken
// back at the second).
bool Checker::ra_kept(Dom &C, uint32_t w, uint32_t pc) {
  uint32_t next, lui, bal;
  if (!img_.word(pc + 4, &next)) return false;
  // (Followed by the lui of the target's distance and the bal.)
  if (w == 0x27bdfff8u && next == 0xafbf0000u && img_.word(pc + 8, &lui) && mips::op(lui) == 15 &&
      img_.word(pc + 12, &bal) && is_bal_next(bal)) {
    ra_kept_.push_back(C.r[RA]);
    return true;
  }
  if (w == 0x8fbf0000u && next == 0x27bd0008u && !ra_kept_.empty()) {
    C.r[RA] = ra_kept_.back();
    ra_kept_.pop_back();
    return true;
  }
  return false;
}

// The jump such a branch reaches at pc: its words run on C (a bal to the
// next word but one leaves its place in ra) up to a j or a jr with its
// delay slot, a nop; *target is where it goes.
bool Checker::far_jump(Dom &C, uint32_t pc, int oidx, uint32_t *target) {
  for (int k = 0; k < 12; ++k, pc += 4) {
    uint32_t w, slot;
    if (!img_.word(pc, &w)) return false;
    if (ra_kept(C, w, pc)) {
      pc += 4;
      continue;
    }
    if (is_bal_next(w)) {
      if (!img_.word(pc + 4, &slot)) return false;
      C.r[RA] = t_.cst(pc + 8);
      if (!exec(C, true, slot, pc + 4, Ov{}, oidx)) return false;
      pc += 4;
      continue;
    }
    if (is_control(w)) {
      if (!img_.word(pc + 4, &slot) || slot != 0) return false;
      if (mips::op(w) == 2) {
        *target = ((pc + 4) & 0xf0000000u) | (mips::target26(w) << 2);
        return true;
      }
      return mips::op(w) == 0 && mips::funct(w) == 8 && t_.is_const(C.r[mips::rs(w)], target);
    }
    if (!exec(C, true, w, pc, Ov{}, oidx)) return false;
  }
  return false;
}

Event Checker::run_conv(Dom &C, uint32_t &pc, uint32_t stop, int oidx) {
  // A block start whose output place is a nop is reached as well just past
  // it (the rescheduler lets a branch land on an equal nop, a delay slot's).
  uint32_t stop_end = stop;
  for (uint32_t w; stop && img_.word(stop_end, &w) && w == 0 && stop_end - stop < 64;) stop_end += 4;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    if (stop && pc >= stop && pc <= stop_end) return Event{EV_CUT, -1, pc, 0};
    uint32_t w;
    if (!img_.word(pc, &w)) return Event{EV_OUT, -1, pc, 0};
    if (is_bal_next(w)) {
      uint32_t s;
      if (!img_.word(pc + 4, &s)) return Event{EV_OUT, -1, pc, 0};
      C.r[RA] = t_.cst(pc + 8);
      if (!exec(C, true, s, pc + 4, Ov{}, oidx)) finding(oidx, pc + 4, "a converted word the checker does not know");
      pc += 8;
      continue;
    }
    uint32_t to;
    if (is_hop(w, pc, &to) && !same_uncond(w, pc, oidx)) {
      pc = to;
      continue;
    }
    if (ra_kept(C, w, pc)) {
      pc += 8;
      continue;
    }
    if (is_control(w)) {
      const uint32_t op = mips::op(w);
      if (op == 0 && mips::funct(w) == 13) return Event{EV_BREAK, -1, pc, w};
      if (op == 0 && mips::funct(w) == 12) return Event{EV_SYSCALL, -1, pc, w};
      if (is_call_word(w)) return Event{EV_CALL, -1, pc, w};
      if (op == 0 && mips::funct(w) == 8) return Event{mips::rs(w) == RA ? EV_RET : EV_JR, -1, pc, w};
      if (is_uncond(w)) return Event{EV_UNCOND, -1, pc, w};
      return Event{EV_COND, -1, pc, w};
    }
    if (trace_ && final_) std::fprintf(stderr, "   c %x %s\n", pc, disasm(w, pc).c_str());
    if (!exec(C, true, w, pc, Ov{}, oidx)) {
      finding(oidx, pc, "a converted word the checker does not know");
      const uint32_t m = writes_of(w);
      for (int r = 1; r < 32; ++r)
        if (m & bit(r)) C.r[r] = t_.atom(A_MISC, {pc, uint32_t(r)});
    }
    pc += 4;
  }
  return Event{EV_OUT, -1, pc, 0};
}

// Both codes' states after a call.  The callee changes what its own code
// changes when the compiler saw it in the same object, else what the calling
// convention lets it; the converted code also gives up t9, at and (calling
// anything but converted code of the link) gp.
void Checker::call_effects(Dom &O, Dom &C, const ProcRef &callee, bool same_object, bool past_setup,
                           uint32_t cpc) {
  const int k = ++ncalls_;
  const uint32_t key = uint32_t(cur_cut_) * 4096u + uint32_t(k);
  // A frame object's address as an argument (the original's, which the
  // call's checks relate to the converted code's).
  for (int r = A0; r <= A3; ++r) {
    int32_t fk;
    if (frame_addr(O.r[r], &fk)) {
      O.esc.emplace_back(O.epoch, fk - F_);
      C.esc.emplace_back(C.epoch, fk - F_);
    }
  }
  uint32_t m = kAbiClobber;
  if (callee.ok() && same_object) m = clobber_[size_t(callee.o)][size_t(callee.k)][size_t(callee.p)];
  for (int r = 1; r < 32; ++r)
    if (m & bit(r)) O.r[r] = C.r[r] = t_.atom(r == V0 || r == V1 ? A_CALL : A_UNDEF, {key, uint32_t(r)});
  O.r[RA] = C.r[RA] = t_.atom(A_RET, {key});
  (void)cpc;
  // t9 survives only a call into converted code that never writes it (a
  // six-word gp set-up keeps ra in t9).
  const bool t9_kept = callee.ok() && t9_free_[size_t(callee.o)][size_t(callee.k)][size_t(callee.p)] &&
                       (past_setup || proc_of(callee).plen != 6) && !(m & bit(T9));
  // (Where the callee may change them in the original too, the codes'
  // values after the call are the same unknown.)
  if (!t9_kept && !(m & bit(T9))) C.r[T9] = t_.atom(A_CALL, {key, 100});
  if (!(m & bit(AT))) C.r[AT] = t_.atom(A_CALL, {key, 101});
  // Converted code of the link leaves gp as it found it, or as the output's
  // gp when it sets gp up; anything else may change it.
  if (!callee.ok()) C.r[GP] = t_.atom(A_CALL, {key, uint32_t(GP)});
  else if (proc_of(callee).plen > 0) C.r[GP] = t_.cst(d_.gp);
  O.hi = C.hi = t_.atom(A_CALL, {key, 40});
  O.lo = C.lo = t_.atom(A_CALL, {key, 41});
  O.fcc = C.fcc = t_.atom(A_CALL, {key, 42});
  for (int f = 0; f < 20; ++f) O.f[f] = C.f[f] = t_.atom(A_CALL, {key, 200u + uint32_t(f)});
  O.f[32] = C.f[32] = t_.atom(A_CALL, {key, 232});
  // Memory: a new epoch; the home area below the caller's sp + 16 may be
  // written by the callee.
  auto home = [&](Dom &d, bool conv) {
    for (Store &s : d.log) {
      int32_t kk;
      if (!frame_addr(s.addr, &kk)) continue;
      const T rel = t_.sub(s.addr, d.r[SP]);
      uint32_t off;
      if (t_.is_const(rel, &off) && int32_t(off) >= 0 && int32_t(off) < 16 && s.gap && conv) {
        // The converted frame's own word in the home area: gone.
        s.val = t_.atom(A_HOME, {key, uint32_t(s.gapoff)});
      }
    }
    ++d.epoch;
  };
  // A call given a frame object's address may write the frame from there
  // up, but not a word that holds an address's high half in the original
  // (the whole address in the converted code): no value of the program's,
  // it lies in a spill slot of the compiler's.  Such words are carried past
  // the call as stored again after it.
  int32_t reach = INT32_MAX;
  for (auto &e : O.esc)
    if (e.first == O.epoch) reach = std::min(reach, e.second);
  std::vector<std::pair<Store, Store>> kept;
  if (reach != INT32_MAX && cur_cut_ >= 0) {
    // The block's last store of each word, in each code.
    std::map<int32_t, const Store *> last_o, last_c;
    auto lasts = [&](const Dom &d, std::map<int32_t, const Store *> &to) {
      for (const Store &s : d.log) {
        uint32_t c;
        if (!s.gap && t_.is_const(t_.sub(s.okey, t_.sp0()), &c)) to[int32_t(c)] = &s;
      }
    };
    lasts(O, last_o);
    lasts(C, last_c);
    for (auto &e : last_o) {
      auto it = last_c.find(e.first);
      if (e.first < reach || it == last_c.end() || e.second->size != 4 || it->second->size != 4 ||
          !bare_high_half(e.second->val, it->second->val))
        continue;
      kept.emplace_back(*e.second, *it->second);
    }
    // The words the block start knew and the block has not stored.
    for (auto &e : shape_[size_t(cur_cut_ - first_)].slot) {
      if (e.first < reach || last_o.count(e.first) || last_c.count(e.first) || !high_half_pair(e.second)) continue;
      Store so, sc;
      so.addr = so.okey = sc.okey = t_.add(t_.sp0(), t_.cst(uint32_t(e.first)));
      sc.addr = translate(so.addr);
      so.size = sc.size = 4;
      so.val = instantiate_pair(e.second, 4, uint32_t(cur_cut_), uint32_t(e.first), &sc.val);
      kept.emplace_back(so, sc);
    }
  }
  home(O, false);
  home(C, true);
  for (auto &k : kept) {
    k.first.epoch = O.epoch;
    k.second.epoch = C.epoch;
    O.log.push_back(k.first);
    C.log.push_back(k.second);
  }
  // Gap words the block start knew and the home area covers.
  for (auto &g : shape_[size_t(cur_cut_ - first_)].gap) {
    const T a = t_.add(t_.sp0(), t_.cst(uint32_t(g.first)));
    uint32_t off;
    if (t_.is_const(t_.sub(a, C.r[SP]), &off) && int32_t(off) >= 0 && int32_t(off) < 16) {
      Store s;
      s.addr = a;
      s.gap = true;
      s.gapoff = g.first;
      s.size = 4;
      s.val = t_.atom(A_HOME, {key, uint32_t(g.first)});
      s.epoch = C.epoch;
      C.log.push_back(s);
    }
  }
}

void Checker::compare_stores(const Dom &O, const Dom &C, int oidx, uint32_t cpc) {
  // Per original address and epoch: the stored values in order.
  struct Seq {
    std::vector<const Store *> o, c;
  };
  std::map<std::pair<T, int>, Seq> by;
  for (const Store &s : O.log) by[{s.okey, s.epoch}].o.push_back(&s);
  for (const Store &s : C.log)
    if (!s.gap) by[{s.okey, s.epoch}].c.push_back(&s);
  for (auto &e : by) {
    const Seq &q = e.second;
    if (q.o.size() != q.c.size()) {
      const Store *s = q.o.empty() ? q.c[0] : q.o[0];
      finding(oidx, q.c.empty() ? cpc : q.c[0]->pc,
              std::string(q.o.size() < q.c.size() ? "a store the original does not make"
                                                  : "a store of the original missing") +
                  " (address " + t_.show(s->okey) + ")");
      continue;
    }
    // An address's high half spilled to a word of the procedure's own
    // frame (the converted code spilling the whole address): the frame
    // word's shape carries it to the reload.
    int32_t k;
    const bool own = frame_addr(e.first.first, &k) && k >= 0 && k < F_;
    for (size_t i = 0; i < q.o.size(); ++i)
      if (q.o[i]->size != q.c[i]->size ||
          (!related(q.o[i]->val, q.c[i]->val) && !(own && q.o[i]->size == 4 && bare_high_half(q.o[i]->val, q.c[i]->val)))) {
        finding(oidx, q.c[i]->pc, "a different value stored (original " + t_.show(q.o[i]->val) + ", converted " +
                                      t_.show(q.c[i]->val) + ")");
        break;
      }
  }
}

void Checker::propagate(int to, const Dom &O, const Dom &C, int from_idx, uint32_t cpc) {
  compare_stores(O, C, from_idx, cpc);
  if (trace_) {
    std::fprintf(stderr, "  -> %d from %d (conv %x)\n", to, from_idx, cpc);
    for (int r = 1; r < 32; ++r)
      if (O.r[r] != C.r[r])
        std::fprintf(stderr, "     r%d: %s | %s\n", r, t_.show(O.r[r]).c_str(), t_.show(C.r[r]).c_str());
  }
  if (to < first_ || to >= end_) return;
  Shape n;
  n.reached = true;
  for (int r = 1; r < 32; ++r) n.r[r] = r == GP ? RS{S_EQ, 0, 0} : classify(O.r[r], C.r[r]);
  for (int f = 0; f < 33; ++f) n.f[f] = O.f[f] == C.f[f] ? S_EQ : S_DIFF;
  n.hi = O.hi == C.hi ? S_EQ : S_DIFF;
  n.lo = O.lo == C.lo ? S_EQ : S_DIFF;
  n.fcc = O.fcc == C.fcc ? S_EQ : S_DIFF;
  uint32_t g;
  n.gp_set = true;
  n.gp_known = t_.is_const(C.r[GP], &g);
  n.gp = n.gp_known ? g : 0;
  n.gp_entry = C.r[GP] == t_.atom(A_GPIN, {});
  n.gp_mixed = C.r[GP] == t_.atom(A_GPMIX, {});
  // Frame words: what the block start knew, then this block's stores.
  const Shape &cur = shape_[size_t(cur_cut_ - first_)];
  n.slot = cur.slot;
  n.gap = cur.gap;
  if (cur_cut_ < 0) n.slot.clear(), n.gap.clear();
  std::map<int32_t, T> ov, cv;
  // (What a callee may have written is the same unknown in both codes
  // from then on.)
  for (auto &e : O.esc) n.slot.erase(n.slot.lower_bound(e.second), n.slot.end());
  for (const Store &s : O.log) {
    uint32_t c;
    if (t_.is_const(t_.sub(s.okey, t_.sp0()), &c)) {
      n.slot.erase(int32_t(c));
      if (s.size == 4 && !O.written(s.epoch, int32_t(c))) ov[int32_t(c)] = s.val;
    }
  }
  for (const Store &s : C.log) {
    if (s.gap) {
      uint32_t v;
      Gap gg;
      gg.known = s.size == 4 && t_.is_const(s.val, &v);
      gg.v = gg.known ? v : 0;
      n.gap[s.gapoff] = gg;
      continue;
    }
    uint32_t c;
    if (t_.is_const(t_.sub(s.okey, t_.sp0()), &c) && s.size == 4 && !C.written(s.epoch, int32_t(c)))
      cv[int32_t(c)] = s.val;
  }
  for (auto &e : ov) {
    auto it = cv.find(e.first);
    if (it == cv.end()) continue;
    const RS r = classify(e.second, it->second);
    if (r.k != S_EQ) n.slot[e.first] = r;
    if (trace_ && r.k != S_EQ)
      std::fprintf(stderr, "     slot %d: %s | %s\n", e.first, t_.show(e.second).c_str(), t_.show(it->second).c_str());
  }
  Shape &s = shape_[size_t(to - first_)];
  if (trace_ && (O.hi != C.hi || O.lo != C.lo)) std::fprintf(stderr, "NEWHL to %d from %d: %s | %s ; %s | %s\n", to, from_idx, t_.show(O.hi).c_str(), t_.show(C.hi).c_str(), t_.show(O.lo).c_str(), t_.show(C.lo).c_str());
  if (trace_) for (int f = 0; f < 33; ++f) if (n.f[f] == S_DIFF) { const Node &no = t_.node(t_.single_base(O.f[f]) ? t_.single_base(O.f[f]) : 0); if (!(t_.single_base(O.f[f]) && no.kind == 1 && no.c == A_CUTO)) std::fprintf(stderr, "NEWFDIFF f%d to %d from %d: %s | %s\n", f, to, from_idx, t_.show(O.f[f]).c_str(), t_.show(C.f[f]).c_str()); }
  if (trace_) for (int r = 1; r < 32; ++r) if (n.r[r].k == S_DIFF) { const Node &no = t_.node(t_.single_base(O.r[r]) ? t_.single_base(O.r[r]) : 0); if (!(t_.single_base(O.r[r]) && no.kind == 1 && no.c == A_CUTO)) std::fprintf(stderr, "NEWDIFF r%d to %d from %d: %s | %s\n", r, to, from_idx, t_.show(O.r[r]).c_str(), t_.show(C.r[r]).c_str()); }
  Shape j = s;
  // Straight on from a call into a block that is also a branch target:
  // most often a call that does not return, placed before the target.  That
  // way in is taken only where it agrees with the others (else the block
  // would already differ in the original).
  // A block reached only that way passes it on as weakly.
  n.weak = after_call_ || (cur_cut_ >= 0 && cur.weak);
  if (s.reached && n.weak && !s.weak) {
    bool agree = true;
    for (int r = 1; r < 32 && agree; ++r) agree = join(s.r[r], n.r[r], F_, G_, bounds_) == s.r[r];
    if (!agree) {
      if (final_) note("word " + std::to_string(to) + " follows a call that does not return (not followed)");
      return;
    }
  }
  if (!j.reached || (s.weak && !n.weak)) {
    j = n;
  } else {
    j.weak = s.weak && n.weak;
    for (int r = 1; r < 32; ++r) {
      j.r[r] = join(s.r[r], n.r[r], F_, G_, bounds_);
      if (trace_ && j.r[r].k == S_DIFF && s.r[r].k != S_DIFF)
        std::fprintf(stderr, "     join r%d at %d: %d/%d/%d + %d/%d/%d -> diff\n", r, to, s.r[r].k, s.r[r].c,
                     s.r[r].d, n.r[r].k, n.r[r].c, n.r[r].d);
    }
    for (int f = 0; f < 33; ++f) j.f[f] = join8(s.f[f], n.f[f]);
    j.hi = join8(s.hi, n.hi);
    j.lo = join8(s.lo, n.lo);
    j.fcc = join8(s.fcc, n.fcc);
    if (!(s.gp_known && n.gp_known && s.gp == n.gp)) j.gp_known = false, j.gp = 0;
    j.gp_entry = s.gp_entry && n.gp_entry;
    // The entry's gp on one path and the output's on another.
    auto either = [&](const Shape &x) { return x.gp_entry || x.gp_mixed || (x.gp_known && x.gp == d_.gp); };
    j.gp_mixed = !j.gp_entry && !j.gp_known && either(s) && either(n);
    std::map<int32_t, RS> slot;
    for (auto &e : s.slot) {
      auto it = n.slot.find(e.first);
      const RS other = it == n.slot.end() ? RS{S_EQ, 0, 0} : it->second;
      const RS r = join(e.second, other, F_, G_, bounds_);
      if (r.k != S_EQ) slot[e.first] = r;
    }
    for (auto &e : n.slot)
      if (!s.slot.count(e.first)) {
        const RS r = join(RS{S_EQ, 0, 0}, e.second, F_, G_, bounds_);
        if (r.k != S_EQ) slot[e.first] = r;
      }
    j.slot = slot;
    std::map<int32_t, Gap> gap;
    for (auto &e : s.gap) {
      auto it = n.gap.find(e.first);
      if (it != n.gap.end() && it->second == e.second) gap[e.first] = e.second;
      else gap[e.first] = Gap{};
    }
    for (auto &e : n.gap)
      if (!s.gap.count(e.first)) gap[e.first] = Gap{};
    j.gap = gap;
    join_guards(s, n, j);
  }
  if (!(j == s)) {
    s = j;
    if (!queued_[size_t(to - first_)]) {
      queued_[size_t(to - first_)] = 1;
      work_.push_back(to);
    }
  }
}

// The guards of the join j of two shapes for its registers that differ.
// Each side either differs on all its ways (where a register holding the
// same constant on all of them may tell them apart), or on some (its own
// guard), or on none (its registers' constants tell its ways apart).
void Checker::join_guards(const Shape &s, const Shape &n, Shape &j) const {
  j.guard.clear();
  using Cond = std::pair<int, int32_t>;
  // Whether every way of x has register c.first at c.second (or none has).
  auto always = [](const Shape &x, const Cond &c) { return x.r[c.first].k == S_CONST && x.r[c.first].c == c.second; };
  auto never = [](const Shape &x, const Cond &c) { return x.r[c.first].k == S_CONST && x.r[c.first].c != c.second; };
  for (int r = 1; r < 32; ++r) {
    if (j.r[r].k != S_DIFF || r == GP) continue;
    const auto is = s.guard.find(r), in = n.guard.find(r);
    const Guard *hs = is != s.guard.end() ? &is->second : nullptr, *hn = in != n.guard.end() ? &in->second : nullptr;
    // (Differs on all its ways.)
    const bool as = !hs && s.r[r].k == S_DIFF, an = !hn && n.r[r].k == S_DIFF;
    Guard g;
    if (hs && hn) {
      for (const Cond &c : hs->when)
        if (std::find(hn->when.begin(), hn->when.end(), c) != hn->when.end()) g.when.push_back(c);
      g.other = join(hs->other, hn->other, F_, G_, bounds_);
    } else if (hs || hn) {
      const Guard &h = hs ? *hs : *hn;
      const Shape &x = hs ? n : s;
      const bool all = hs ? an : as;
      for (const Cond &c : h.when)
        if (all ? always(x, c) : never(x, c)) g.when.push_back(c);
      g.other = all ? h.other : join(h.other, x.r[r], F_, G_, bounds_);
    } else if (as != an) {
      const Shape &d = as ? s : n, &x = as ? n : s;
      for (int k = 1; k < 32; ++k)
        if (d.r[k].k == S_CONST && never(x, Cond{k, d.r[k].c})) g.when.emplace_back(k, d.r[k].c);
      g.other = x.r[r];
    }
    if (!g.when.empty() && g.other.k != S_DIFF && g.other.k != S_UNSET) j.guard[r] = g;
  }
}

// On one way out of a conditional branch at the block start's values (a,
// b: its operands before its delay slot ran, in both codes): each register
// of the block start's guards becomes its value on the other ways where the
// way shows a guard register is not at its value.  True when any did.
bool Checker::unguard(Dom &O, Dom &C, uint32_t w, T a, T b, bool taken) {
  const Shape &sh = shape_[size_t(cur_cut_ - first_)];
  if (sh.guard.empty()) return false;
  const uint32_t cu = uint32_t(cur_cut_), op = mips::op(w), rt = mips::rt(w);
  bool any = false;
  for (auto &e : sh.guard) {
    bool off = false;
    for (auto &c : e.second.when) {
      const T gv = t_.atom(A_CUT, {1, cu, uint32_t(c.first)});
      if (a != gv && b != gv) continue;
      auto val = [&](T x, uint32_t *out) {
        if (x == gv) *out = uint32_t(c.second);
        else if (!t_.is_const(x, out)) return false;
        return true;
      };
      uint32_t x, y = 0;
      if (!val(a, &x) || (b && !val(b, &y))) continue;
      bool go;
      if (op == 4) go = x == y;
      else if (op == 5) go = x != y;
      else if (op == 6) go = int32_t(x) <= 0;
      else if (op == 7) go = int32_t(x) > 0;
      else if (op == 1 && rt == 0) go = int32_t(x) < 0;
      else if (op == 1 && rt == 1) go = int32_t(x) >= 0;
      else continue;
      if (go != taken) off = true;
    }
    if (!off) continue;
    const uint32_t r = uint32_t(e.first);
    const T oa = t_.atom(A_CUTO, {1, cu, r}), ca = t_.atom(A_CUTC, {1, cu, r});
    T cn;
    const T on = instantiate_pair(e.second.other, 1, cu, r, &cn);
    for (int x = 1; x < 32; ++x)
      if (O.r[x] == oa && C.r[x] == ca) O.r[x] = on, C.r[x] = cn, any = true;
  }
  return any;
}

// An address's high half alone in the original (its low half added
// elsewhere or not at all) where the converted code holds the whole
// address: a constant with no low half set beside one less than 32K away,
// or a symbol's address less its low half.
bool Checker::bare_high_half(T o, T c) {
  uint32_t hv, cv;
  if (t_.is_const(o, &hv) && t_.is_const(c, &cv))
    return (hv & 0xffff) == 0 && hv != 0 && cv - hv + 0x8000u < 0x10000u;
  return low_halves_apart(o, c);
}

void Checker::exit_check(const Dom &O, const Dom &C, int oidx, uint32_t cpc, uint32_t keep) {
  compare_stores(O, C, oidx, cpc);
  if (O.r[SP] != t_.sp0() || C.r[SP] != t_.sp0())
    finding(oidx, cpc, "sp is not the entry's at the return (original " + t_.show(O.r[SP]) + ", converted " +
                           t_.show(C.r[SP]) + ")");
  static const char *const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                        "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                        "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};
  auto joined = [&](T v, uint32_t kind) {
    const T b = t_.single_base(v);
    return b && t_.node(b).kind == 1 && t_.node(b).c == kind;
  };
  for (int r = 1; r < 32; ++r) {
    if (!(keep & bit(r)) || r == SP || r == GP) continue;
    // A procedure that returns nothing leaves v0 and v1 as they happen to
    // be: values that differ only since paths with different ones joined
    // are not taken for a wrong result.
    if ((r == V0 || r == V1) && joined(O.r[r], A_CUTO) && joined(C.r[r], A_CUTC)) continue;
    // Nor is an address's high half left in v0 or v1 (the converted code
    // holding the whole address) a result.
    if ((r == V0 || r == V1) && bare_high_half(O.r[r], C.r[r])) continue;
    // Nor an address from the procedure's own sp (a pointer into its frame,
    // or past it by a large constant, left after its last use), which no
    // caller can use once the frame is gone.
    int32_t fk;
    if ((r == V0 || r == V1) && frame_addr(O.r[r], &fk) && frame_addr(C.r[r], &fk, true)) continue;
    if (!related(O.r[r], C.r[r]))
      finding(oidx, cpc, std::string("register ") + names[r] +
                             " differs where the procedure returns (the callers may rely on it)");
  }
  if (p_->plen > 0) {
    uint32_t g;
    if (!t_.is_const(C.r[GP], &g) || g != d_.gp) finding(oidx, cpc, "gp is not the output's at the return");
  } else if (C.r[GP] != t_.atom(A_GPIN, {}) && C.r[GP] != t_.cst(d_.gp) && C.r[GP] != t_.atom(A_GPMIX, {})) {
    // (Calling converted code of the link may leave the output's gp.)
    finding(oidx, cpc, "gp changed by a procedure without a gp set-up");
  }
  for (int f = 20; f < 32; ++f)
    if (O.f[f] != C.f[f]) finding(oidx, cpc, "a callee-saved floating-point register differs at the return");
}

// The table of code addresses a load at `base` (its address's constant
// part) reads: the nearest one the procedure forms the address of (a
// switch whose cases start at k indexes from k words before its table), or
// 0.
uint32_t Checker::code_table_near(uint32_t base) const {
  uint32_t best = 0;
  for (auto it = formed_.lower_bound(base - 1024); it != formed_.end() && int64_t(*it) - base < 0x40000; ++it)
    if (((*it - base) & 3) == 0 && is_code_word(*it) &&
        (!best || std::llabs(int64_t(*it) - base) < std::llabs(int64_t(best) - base)))
      best = *it;
  return best;
}

// Whether a read-only word of the object holds a code address.
bool Checker::is_code_word(uint32_t out) const {
  auto it = o_->scn.find(2);
  if (it == o_->scn.end() || out - it->second.out >= it->second.size) return false;
  for (const Rel &r : o_->drel)
    if (r.type == R_REFWORD && !r.ext && r.sn == uint32_t(k_->type) && uint32_t(r.at) == out - it->second.out)
      return true;
  return false;
}

bool Checker::table_targets(uint32_t first, std::vector<int> *targets) {
  if (!first) return false;
  auto it = o_->scn.find(2);
  std::map<long, const Rel *> rel;
  for (const Rel &r : o_->drel) rel[r.at] = &r;
  for (uint32_t off = first - it->second.out;; off += 4) {
    auto r = rel.find(long(off));
    if (r == rel.end() || r->second->ext || !(r->second->sn == uint32_t(k_->type)) || r->second->type != R_REFWORD)
      break;
    uint32_t w;
    if (!img_.word(it->second.out + off, &w)) break;
    if (code_less_gp_) w += d_.gp;
    int t = -1;
    for (int i = first_; i < end_; ++i)
      if (k_->out[size_t(i)] == w && (k_->marks[size_t(i)] & (M_TARGET | M_TABLE))) {
        t = i;
        break;
      }
    // The table ends where its words lead out of the procedure (the next
    // table, most often).
    if (t < 0) break;
    targets->push_back(t);
  }
  return !targets->empty();
}

// One block: from the original's word `cut` (its entry when `entry`) to the
// events that leave it.
void Checker::segment(int cut, bool entry) {
  Dom O, C;
  cur_cut_ = entry ? -1 : cut;
  // The entry's frame words are unknown alike.
  if (entry) {
    static Shape none;
    none = Shape{};
    shape_.push_back(none);
    cur_cut_ = int(shape_.size()) - 1 + first_;
  }
  start(cut, entry, O, C);
  after_call_ = false;
  ra_kept_.clear();
  if (trace_) std::fprintf(stderr, "segment %d%s (final %d)\n", cut, entry ? " entry" : "", int(final_));
  int oi = cut;
  uint32_t cpc = entry ? k_->out[size_t(first_)] : mstar(cut);
  const uint32_t keep = (~clobber_[size_t(oi_)][size_t(ki_)][size_t(pi_)] | kCalleeSaved | bit(V0) | bit(V1)) &
                        ~(bit(0) | bit(AT) | bit(T9) | bit(K0) | bit(K1));
  auto slot_exec = [&](int oslot, uint32_t cslot_pc) {
    if (oslot < end_) {
      const uint32_t w = k_->word[size_t(oslot)];
      if (!exec(O, false, w, k_->vaddr + 4u * uint32_t(oslot), ov_[size_t(oslot - first_)], oslot))
        finding(oslot, 0, "an instruction the checker does not know in a delay slot");
    }
    uint32_t cw;
    if (!img_.word(cslot_pc, &cw) || !exec(C, true, cw, cslot_pc, Ov{}, oslot))
      finding(oslot, cslot_pc, "a converted delay slot the checker does not know");
  };
  for (int guard = 0; guard < 100000; ++guard) {
    Event oe = run_orig(O, oi, guard == 0 ? cut : -1);
    if (oe.k == EV_OUT) {
      // After a call that does not return, most often.
      if (final_) note("the original runs past the end of the procedure after word " + std::to_string(oi - 1));
      break;
    }
    if (oe.k != EV_CUT) after_call_ = false;
    const uint32_t stop = oe.k == EV_CUT ? mstar(oe.at) : 0;
    Event ce = run_conv(C, cpc, stop, oe.at);
    if (oe.k == EV_CUT) {
      if (ce.k != EV_CUT) {
        finding(oe.at, ce.pc, "the converted code leaves the block before the original's next block");
        break;
      }
      propagate(oe.at, O, C, oe.at, cpc);
      break;
    }
    // A jump the converted code makes through a register that holds its
    // target may take ra for it where ra is free: a jump, not a return.
    if (oe.k == EV_UNCOND && ce.k == EV_RET) ce.k = EV_JR;
    if (ce.k != oe.k && !(oe.k == EV_UNCOND && (ce.k == EV_JR || ce.k == EV_UNCOND)) &&
        !(oe.k == EV_UNCOND && ce.k == EV_CALL)) {
      finding(oe.at, ce.pc, "the converted code does not branch, jump or call as the original does here");
      break;
    }
    const int b = oe.at;
    const uint32_t w = oe.w, cw = ce.w;
    switch (oe.k) {
      case EV_COND: {
        T oa, ob, ca, cb;
        branch_operands(O, w, &oa, &ob);
        branch_operands(C, cw, &ca, &cb);
        if (is_likely(w)) {
          // telmar writes a branch-likely as the opposite branch to the word
          // after the slot ("beql a,b,L" as "bne a,b,1f; nop; ...; b L;
          // <slot>; 1:"): the slot's words run on the taken way alone.
          const uint32_t op = mips::op(w);
          const uint32_t want = op >= 20 ? (op == 20 ? 5u : op == 21 ? 4u : op == 22 ? 7u : 6u) : op;
          const bool opposite = mips::op(cw) == want && !is_likely(cw) &&
                                (op != 1 || mips::rt(cw) == (mips::rt(w) == 2 ? 1u : 0u)) &&
                                (op != 17 || mips::rt(cw) == ((mips::rt(w) & 1) ^ 1));
          if (!opposite) finding(b, ce.pc, "a branch-likely not written as the opposite branch");
          if (!(related(oa, ca) && (!ob || related(ob, cb))))
            finding(b, ce.pc, "the branch compares different values");
          uint32_t hop;
          if (!img_.word(ce.pc + 4, &hop) || !exec(C, true, hop, ce.pc + 4, Ov{}, b))
            finding(b, ce.pc + 4, "a converted delay slot the checker does not know");
          const uint32_t past = ce.pc + 4 + uint32_t(mips::simm16(cw) * 4);
          if (b + 2 >= end_ || past != mstar(b + 2)) {
            finding(b, ce.pc, "the way that does not branch goes to " + hex(past) + ", not past the delay slot");
            break;
          }
          // The taken way on the states as they are; the other way's kept.
          const Dom On = O, Cn = C;
          uint32_t tpc = ce.pc + 8;
          const Event te = run_conv(C, tpc, 0, b);
          if (te.k != EV_UNCOND || mips::op(te.w) != 4) {
            finding(b, te.pc, "a branch-likely whose taken way is no branch to its target");
            break;
          }
          slot_exec(b + 1, te.pc + 4);
          const int tgt = b + 1 + mips::simm16(w);
          const uint32_t ctgt = te.pc + 4 + uint32_t(mips::simm16(te.w) * 4);
          if (tgt < first_ || tgt >= end_) finding(b, te.pc, "a branch out of the procedure");
          else if (ctgt != mstar(tgt))
            finding(b, te.pc, "the branch goes to " + hex(ctgt) + ", not to the target's place " + hex(mstar(tgt)));
          else
            propagate(tgt, O, C, b, te.pc);
          // The other way goes on from the word after the slot.
          O = On;
          C = Cn;
          oi = b + 2;
          cpc = past;
          continue;
        }
        const bool same_kind = (mips::op(w) == mips::op(cw)) &&
                               (mips::op(w) != 1 || mips::rt(w) == mips::rt(cw)) &&
                               (mips::op(w) != 17 || mips::rt(w) == mips::rt(cw));
        if (!same_kind) finding(b, ce.pc, "a different branch");
        const bool alike = related(oa, ca) && (!ob || related(ob, cb));
        if (!alike) finding(b, ce.pc, "the branch compares different values");
        // (A register that differs on some ways in only: each way of the
        // branch may show which ways it comes from.)
        const bool guards = alike && oa == ca && ob == cb && mips::op(w) != 17 &&
                            !shape_[size_t(cur_cut_ - first_)].guard.empty();
        slot_exec(b + 1, ce.pc + 4);
        const int tgt = b + 1 + mips::simm16(w);
        uint32_t ctgt = ce.pc + 4 + uint32_t(mips::simm16(cw) * 4);
        // A branch out of reach goes on through its jump (on that way only).
        // The jump's words run on a copy, kept only when they are such a jump.
        Dom taken = C;
        uint32_t far;
        if (tgt >= first_ && tgt < end_ && ctgt != mstar(tgt)) {
          Dom trial = C;
          const std::vector<T> kept = ra_kept_;
          if (far_jump(trial, ctgt, b, &far)) {
            ctgt = far;
            taken = trial;
          } else {
            ra_kept_ = kept;
          }
        }
        if (tgt < first_ || tgt >= end_) {
          finding(b, ce.pc, "a branch out of the procedure");
        } else if (ctgt != mstar(tgt)) {
          finding(b, ce.pc, "the branch goes to " + hex(ctgt) + ", not to the target's place " + hex(mstar(tgt)));
        } else if (Dom O2, C2; guards && (O2 = O, C2 = C, unguard(O2, C2, w, oa, ob, true))) {
          propagate(tgt, O2, C2, b, ce.pc);
        } else {
          propagate(tgt, O, taken, b, ce.pc);
        }
        if (guards) unguard(O, C, w, oa, ob, false);
        oi = b + 2;
        cpc = ce.pc + 8;
        continue;
      }
      case EV_UNCOND: {
        // A jump or branch that always goes: inside the procedure a block
        // start, else a call that returns to our caller.
        int tgt;
        T otarget = 0;
        if (mips::op(w) == 2) {
          const Ov &ov = ov_[size_t(b - first_)];
          otarget = ov.k == OV_TARGET ? ov.v : t_.cst(0);
          uint32_t ta;
          tgt = -1;
          if (t_.is_const(otarget, &ta))
            for (int i = first_; i < end_; ++i)
              if (k_->out[size_t(i)] == ta && i != first_) {
                tgt = i;
                break;
              }
        } else {
          tgt = b + 1 + mips::simm16(w);
        }
        T ctarget;
        if (ce.k == EV_JR) ctarget = C.r[mips::rs(cw)];
        else if (mips::op(cw) == 2 || mips::op(cw) == 3)
          ctarget = t_.cst(((ce.pc + 4) & 0xf0000000u) | (mips::target26(cw) << 2));
        else ctarget = t_.cst(ce.pc + 4 + uint32_t(mips::simm16(cw) * 4));
        slot_exec(b + 1, ce.pc + 4);
        if (tgt >= first_ && tgt < end_) {
          uint32_t cv;
          if (!t_.is_const(ctarget, &cv) || cv != mstar(tgt))
            finding(b, ce.pc, "the jump goes elsewhere than to the target's place " + hex(mstar(tgt)));
          else
            propagate(tgt, O, C, b, ce.pc);
          oi = end_;
          break;
        }
        // A branch into another procedure's code (one the link's procedures
        // split): it must reach the same word; the checker goes no further.
        if (mips::op(w) != 2 && tgt >= 0 && size_t(tgt) < k_->word.size()) {
          uint32_t cv;
          if (!t_.is_const(ctarget, &cv) || cv != mstar(tgt))
            finding(b, ce.pc, "the branch goes elsewhere than to the target's place " + hex(mstar(tgt)));
          else if (final_)
            note("a branch to word " + std::to_string(tgt) + " of another procedure (not followed)");
          oi = end_;
          break;
        }
        // A jump to another procedure: its callee returns for us.
        uint32_t ov;
        ProcRef callee = t_.is_const(otarget, &ov) ? proc_at(ov, false) : ProcRef{};
        uint32_t cv;
        const bool conv_const = t_.is_const(ctarget, &cv);
        bool reached = ctarget == otarget;
        if (!reached && callee.ok() && conv_const) {
          const ProcRef in = proc_at(cv, true);
          reached = in.o == callee.o && in.k == callee.k && in.p == callee.p;
        }
        if (!reached)
          finding(b, ce.pc, "the jump goes to " + t_.show(ctarget) + ", not to " + t_.show(otarget));
        // (An address's high half left in an argument register, whose low
        // half the procedure added where it used it, is no argument as at
        // a call: the converted code holds the whole address there.)
        for (int r = A0; r <= A3; ++r)
          if (!bare_high_half(O.r[r], C.r[r]) && !related(O.r[r], C.r[r]))
            finding(b, ce.pc, "an argument register differs at a jump to a procedure");
        const uint32_t m = callee.ok() ? clobber_[size_t(callee.o)][size_t(callee.k)][size_t(callee.p)] : kAbiClobber;
        exit_check(O, C, b, ce.pc, keep & ~m);
        oi = end_;
        break;
      }
      case EV_CALL: {
        T otarget, ctarget;
        const Ov &ov = ov_[size_t(b - first_)];
        if (mips::op(w) == 3) otarget = ov.k == OV_TARGET ? ov.v : t_.cst(0);
        else if (mips::op(w) == 0) otarget = O.r[mips::rs(w)];
        else otarget = t_.cst(k_->out[size_t(b + 1 + mips::simm16(w))]);
        if (mips::op(cw) == 3) ctarget = t_.cst(((ce.pc + 4) & 0xf0000000u) | (mips::target26(cw) << 2));
        else if (mips::op(cw) == 0) ctarget = C.r[mips::rs(cw)];
        else ctarget = t_.cst(ce.pc + 4 + uint32_t(mips::simm16(cw) * 4));
        slot_exec(b + 1, ce.pc + 4);
        uint32_t ot, ct;
        // A call past the callee's gp set-up lands in its body, which is no
        // jump to follow however much it may look like one (a leaf ending
        // in jr ra, with ra a plain register's constant in the caller).
        const ProcRef callee0 = t_.is_const(otarget, &ot) ? proc_at(ot, false) : ProcRef{};
        const bool into_body = callee0.ok() && t_.is_const(ctarget, &ct) && proc_of(callee0).plen > 0 &&
                               ct == ot + 4u * uint32_t(proc_of(callee0).plen);
        // A call out of reach goes through its jump (whose scratch registers
        // the call's own effects cover).
        if (mips::op(cw) == 1 && t_.is_const(ctarget, &ct) && ctarget != otarget && !into_body) {
          uint32_t far;
          Dom trial = C;
          const std::vector<T> kept = ra_kept_;
          if (far_jump(trial, ct, b, &far)) {
            ctarget = t_.cst(far);
            C = trial;
          } else {
            ra_kept_ = kept;
          }
        }
        ProcRef callee = t_.is_const(otarget, &ot) ? proc_at(ot, false) : ProcRef{};
        const bool cconst = t_.is_const(ctarget, &ct);
        bool ok = false;
        // A code address read from a table: the converted code must make it
        // whole as the output keeps it.
        if (has_tblc(ctarget)) ctarget = tblc_as(ctarget, code_less_gp_);
        if (ctarget == otarget) {
          ok = true;
          // Entered at its gp set-up through t9, or a callee of its own
          // that may set gp up from t9.
          const T t9 = has_tblc(C.r[T9]) ? tblc_as(C.r[T9], code_less_gp_) : C.r[T9];
          if ((!callee.ok() || proc_of(callee).plen == 3) && t9 != ctarget)
            finding(b, ce.pc, "t9 does not hold the called address at the call");
        } else if (callee.ok() && cconst && ct == ot + 4u * uint32_t(proc_of(callee).plen)) {
          ok = true;
          uint32_t g;
          if (proc_of(callee).plen > 0 && (!t_.is_const(C.r[GP], &g) || g != d_.gp))
            finding(b, ce.pc, "a call past the callee's gp set-up without gp set");
        }
        if (!ok) finding(b, ce.pc, "the call goes to " + t_.show(ctarget) + ", not to " + t_.show(otarget));
        for (int r = A0; r <= A3; ++r) {
          // An address's high half alone, set in a delay slot whose low
          // half waits at the branch target: the converted code holds the
          // whole address there (no callee makes use of a bare high half).
          if (bare_high_half(O.r[r], C.r[r])) continue;
          if (!related(O.r[r], C.r[r]))
            finding(b, ce.pc, std::string("argument register a") + char('0' + r - A0) + " differs at the call (original " +
                                  t_.show(O.r[r]) + ", converted " + t_.show(C.r[r]) + ")");
        }
        // Stack arguments stay at the same offsets from sp.
        for (const Store &s : O.log) {
          if (s.epoch != O.epoch) continue;
          uint32_t off;
          // (Words past the frame are the caller's, and the saved registers
          // lie above the arguments.)
          int32_t kk;
          if (!t_.is_const(t_.sub(s.okey, O.r[SP]), &off) || int32_t(off) < 16 || int32_t(off) >= 16 + 64 ||
              !frame_addr(s.okey, &kk) || kk >= saves_)
            continue;
          if (translate(s.okey) != t_.add(C.r[SP], t_.cst(off)))
            finding(b, ce.pc, "a stack argument at " + std::to_string(off) + "(sp) moves in the converted frame");
        }
        int how = 0;
        ProcRef c2;
        how = callee_of(*k_, *o_, b, &c2);
        const bool past_setup = callee.ok() && cconst && ct == ot + 4u * uint32_t(proc_of(callee).plen) && ct != ot;
        // (A call through the GOT of a procedure of the same object: the
        // compiler saw its code.)
        // (A call through a register that holds the address of a procedure
        // of the same object, a long call: the compiler saw that code too,
        // whether or not a shared object lets the run-time linker choose
        // another definition.)
        const ProcRef via = mips::op(w) == 0 && !callee.ok() ? own_named(otarget) : callee;
        const ProcRef known = how == 2 ? c2 : via;
        const bool same = how == 2 || (mips::op(w) == 0 && via.ok() && via.o == oi_);
        call_effects(O, C, known, same, past_setup || (known.ok() && proc_of(known).plen == 0), ce.pc);
        after_call_ = true;
        oi = b + 2;
        cpc = ce.pc + 8;
        continue;
      }
      case EV_RET: {
        const T ora = O.r[RA], cra = C.r[RA];
        slot_exec(b + 1, ce.pc + 4);
        if (!related(ora, cra)) finding(b, ce.pc, "the return goes elsewhere");
        exit_check(O, C, b, ce.pc, keep);
        oi = end_;
        break;
      }
      case EV_JR: {
        const T ot = O.r[mips::rs(w)], ct = C.r[mips::rs(cw)];
        slot_exec(b + 1, ce.pc + 4);
        // A switch's table of code addresses holds them less gp in a shared
        // object: the converted code must add gp to the word (and may not
        // where the table holds something else).
        bool table_jump = false;
        {
          const Node &n = t_.node(t_.single_base(ot) ? t_.single_base(ot) : 0);
          const bool tbl = t_.single_base(ot) && n.kind == 1 && n.c == A_TBL;
          // (A table word kept across a block start has lost its address:
          // one of the procedure's tables of code addresses, if any.)
          const bool code =
              tbl && (n.args.size() == 1 ? code_table_near(t_.const_part(n.args[0])) != 0
                                         : std::any_of(formed_.begin(), formed_.end(),
                                                       [&](uint32_t f) { return is_code_word(f); }));
          if (tbl && has_tblc(ct)) {
            if (tblc_as(ct, code_less_gp_ && code) != ot) {
              finding(b, ce.pc, std::string("a jump through a table of ") +
                                    (code && code_less_gp_ ? "code addresses without gp added" : "data") + " (original " +
                                    t_.show(ot) + ", converted " + t_.show(ct) + ")");
              oi = end_;
              break;
            }
            table_jump = true;
            C.r[mips::rs(cw)] = ot;  // both hold the same code address
          } else if (!tbl && code_less_gp_ && ct == t_.add(ot, t_.cst(d_.gp)) &&
                     std::any_of(formed_.begin(), formed_.end(), [&](uint32_t f) { return is_code_word(f); })) {
            // A table whose address the checker lost on the way (kept in a
            // register across blocks): one of those the procedure forms.
            table_jump = true;
            C.r[mips::rs(cw)] = ot;
          } else if (!tbl && !code_less_gp_ && ct == ot && t_.single_base(ot) &&
                     t_.node(t_.single_base(ot)).kind == 1 && t_.node(t_.single_base(ot)).c == A_MEM &&
                     std::any_of(formed_.begin(), formed_.end(), [&](uint32_t f) { return is_code_word(f); })) {
            // The same word loaded by both codes from an address the
            // checker lost on some way in (a table's address kept in a
            // frame word set on one path only): one of the procedure's
            // tables of code addresses, whose words the output holds whole.
            table_jump = true;
          }
        }
        if (!table_jump && !related(ot, ct)) {
          finding(b, ce.pc, "an indirect jump to a different place (original " + t_.show(ot) + ", converted " +
                                t_.show(ct) + ")");
          oi = end_;
          break;
        }
        std::vector<int> targets;
        const Node &n = t_.node(t_.single_base(ot) ? t_.single_base(ot) : 0);
        const bool table = t_.single_base(ot) && n.kind == 1 && n.c == A_TBL;
        if (table || table_jump) {
          const uint32_t start = table && n.args.size() == 1 ? code_table_near(t_.const_part(n.args[0])) : 0;
          if (start) table_targets(start, &targets);
          else
            for (uint32_t f : formed_)
              if (is_code_word(f)) table_targets(f, &targets);
          if (targets.empty() && O.r[SP] == t_.sp0()) {
            // A table of procedure addresses, the frame gone: a call that
            // returns for us.
            if (C.r[T9] != C.r[mips::rs(cw)]) finding(b, ce.pc, "t9 does not hold the address at a jump to a procedure");
            exit_check(O, C, b, ce.pc, keep & ~kAbiClobber);
          } else if (targets.empty()) {
            finding(b, ce.pc, "a jump through a table the checker cannot find");
          }
          for (int tg : targets) propagate(tg, O, C, b, ce.pc);
        } else if (uint32_t v; t_.is_const(ot, &v) && std::any_of(k_->out.begin() + first_, k_->out.begin() + end_,
                                                                  [&](uint32_t a) { return a == v; })) {
          // A jump to a known place of the procedure (a table word read at a
          // known index).
          for (int t = first_; t < end_; ++t)
            if (mstar(t) == v && t != first_) {
              propagate(t, O, C, b, ce.pc);
              break;
            }
        } else if (O.r[SP] == t_.sp0()) {
          // A jump through a register with the frame gone: a call that
          // returns for us.
          if (C.r[T9] != ct) finding(b, ce.pc, "t9 does not hold the address at a jump to a procedure");
          exit_check(O, C, b, ce.pc, keep & ~kAbiClobber);
        } else {
          finding(b, ce.pc, "an indirect jump the checker cannot follow (to " + t_.show(ot) + ")");
        }
        oi = end_;
        break;
      }
      case EV_BREAK:
        oi = end_;
        break;
      case EV_SYSCALL: {
        for (int r : {V0, A0, A0 + 1, A0 + 2, A3})
          if (!related(O.r[r], C.r[r])) finding(b, ce.pc, "a system call's argument differs");
        const uint32_t key = uint32_t(cur_cut_) * 4096u + uint32_t(++ncalls_);
        for (int r : {V0, V1, A3}) O.r[r] = C.r[r] = t_.atom(A_CALL, {key, uint32_t(r)});
        ++O.epoch;
        ++C.epoch;
        oi = b + 1;
        cpc = ce.pc + 4;
        continue;
      }
      default: break;
    }
    break;
  }
  if (entry) shape_.pop_back();
}

void Checker::check_proc(int oi, int ki, int pi, Report &rep) {
  o_ = &d_.objs[size_t(oi)];
  k_ = &o_->code[size_t(ki)];
  p_ = &k_->procs[size_t(pi)];
  oi_ = oi, ki_ = ki, pi_ = pi;
  first_ = p_->first;
  end_ = proc_end(*k_, pi);
  F_ = p_->frame;
  G_ = p_->gpoff < 0 ? F_ : p_->gpoff;
  ++rep.procs;
  if (p_->alloca) {
    ++rep.skipped;
    rep.notes.push_back(o_->name + ": procedure at " + hex(k_->out[size_t(first_)]) +
                        ": dynamic stack allocation, not checked");
    return;
  }
  t_.clear();
  relocations();
  formed_.clear();
  for (const Ov &v : ov_) {
    uint32_t a;
    if (v.k == OV_LO && t_.is_const(v.target, &a) && img_.readonly(a)) formed_.insert(a);
  }
  // The bounds past local arrays the conversion says it kept with the
  // locals: addresses formed there correspond as the locals' do.  (An
  // access through one at or above the slot still finds the word
  // elsewhere.)
  bounds_.clear();
  for (int i = first_; i < end_; ++i)
    if (k_->marks[size_t(i)] & M_BOUND) bounds_.insert(mips::simm16(k_->word[size_t(i)]));
  saves_ = F_;
  for (int i = first_; i < end_; ++i) {
    const uint32_t w = k_->word[size_t(i)];
    const uint32_t op = mips::op(w), rt = mips::rt(w);
    if (mips::rs(w) != SP || !((op == 43 && ((kCalleeSaved | bit(RA)) & bit(int(rt)))) || (op == 57 && rt >= 20)))
      continue;
    saves_ = std::min(saves_, mips::simm16(w));
  }
  const int n = end_ - first_;
  cut_.assign(size_t(n), 0);
  for (int i = first_; i < end_; ++i) {
    const uint32_t w = k_->word[size_t(i)];
    if (k_->marks[size_t(i)] & (M_START | M_TARGET | M_TABLE)) cut_[size_t(i - first_)] = 1;
    const uint32_t op = mips::op(w);
    const bool pcrel = (op >= 4 && op <= 7) || (op == 1 && ((mips::rt(w) & 0x1e) == 0)) ||
                       (op == 17 && mips::rs(w) == 8);
    if (pcrel) {
      const int t = i + 1 + mips::simm16(w);
      if (t >= first_ && t < end_) cut_[size_t(t - first_)] = 1;
    }
    if (op == 2 && ov_[size_t(i - first_)].k == OV_TARGET) {
      uint32_t a;
      if (t_.is_const(ov_[size_t(i - first_)].v, &a))
        for (int j = first_ + 1; j < end_; ++j)
          if (k_->out[size_t(j)] == a) {
            cut_[size_t(j - first_)] = 1;
            break;
          }
    }
  }
  cut_[0] = 0;  // the entry is reached only by calls
  shape_.assign(size_t(n), Shape{});
  queued_.assign(size_t(n), 0);
  work_.clear();
  // The first word again as a block, for branches back to it.
  for (final_ = false;; final_ = true) {
    std::vector<std::string> sink;
    out_ = final_ ? &rep.findings : &sink;
    notes_ = final_ ? &rep.notes : nullptr;
    found_ = 0;
    segment(first_, true);
    if (!final_) {
      int rounds = 0;
      while (!work_.empty() && rounds < 200000) {
        const int c = work_.front();
        work_.pop_front();
        queued_[size_t(c - first_)] = 0;
        segment(c, false);
        ++rounds;
      }
      // A branch back to the entry's word makes it a block start too.
      continue;
    }
    for (int c = first_; c < end_; ++c)
      if (shape_[size_t(c - first_)].reached) {
        segment(c, false);
        ++rep.blocks;
      }
    break;
  }
  if (found_ > max_per_proc_)
    rep.findings.push_back(o_->name + ": procedure at " + hex(k_->out[size_t(first_)]) + ": " +
                           std::to_string(found_ - max_per_proc_) + " more");
  ++rep.checked;
}

}  // namespace

Report check_all(const Dump &d, const Image &img, const std::set<std::string> &only, int max_per_proc) {
  Report rep;
  Checker c(d, img, max_per_proc);
  c.prepare();
  for (size_t o = 0; o < d.objs.size(); ++o) {
    if (!only.empty() && !only.count(d.objs[o].name)) continue;
    for (size_t k = 0; k < d.objs[o].code.size(); ++k)
      for (size_t p = 0; p < d.objs[o].code[k].procs.size(); ++p) c.check_proc(int(o), int(k), int(p), rep);
  }
  return rep;
}

}  // namespace convcheck
