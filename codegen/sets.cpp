// Set lowering: set operators into word operations.
//
// In a register a set field of n <= 32 bits holds element i at bit i on a
// little-endian target and at bit 31 - i on a big-endian one: code selection
// keeps a short big-endian set left-aligned (it shifts a set of fewer than 4
// bytes up after loading it and down before storing it), so every field
// built here is left-aligned there too.  Bits of a field beyond its n
// elements are 0.
//
// Large sets are taken in pieces: whole words, then a tail of 2 and 1 bytes
// when the length is not a multiple of 4, so no store writes past the set
// and no comparison reads bytes that are not part of it.
#include "sets.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>

#include "cse.h"
#include "globals.h"
#include "report.h"
#include "wrap.h"

namespace {

constexpr std::string_view kModule = "translate";
constexpr std::string_view msg_illegal = "illegal u-code";
constexpr std::string_view msg_set_too_large = "set too large";

// A large set becomes straight-line code, one store or one word test per
// word.  A comparison chains its words' tests into one expression, and every
// later phase walks expressions recursively: 4096 words add no more levels
// than tree building lets any expression have (build_max_height), so the
// program's stack holds the deepest chain together with the expression
// around it.  Larger sets (more than 131,072 elements) are refused before a
// piece is built.
constexpr int64_t kMaxSetBytes = 4 * 4096;

// Nodes set lowering may build for one procedure: a few tens of megabytes
// with the code they become, about a second's work.  Each word of a set
// takes a fresh copy of the set's expression, and an expression sharing its
// operands (Udup) grows exponentially when copied: beyond this the
// procedure is refused instead of running the generator out of time and
// memory.
constexpr uint64_t kMaxSetNodes = uint64_t(1) << 18;

constexpr uint8_t kVolatile = 1;  // attribute bit of loads and stores

// ---- small builders ----

tree_node *typed(tree_node *n, Datatype t) {
  n->u.Dtype = t;
  return n;
}

tree_node *op2(Uopcode opc, tree_node *a, tree_node *b, Datatype t) {
  return typed(build_2op(opc, a, b), t);
}

tree_node *op1(Uopcode opc, tree_node *a, Datatype t) { return typed(build_1op(opc, a), t); }

tree_node *lconst(int64_t v) { return ivalue(Ldt, int32_t(uint32_t(v))); }
tree_node *jconst(int64_t v) { return ivalue(Jdt, int32_t(v)); }

// x + k as an Uadd with a Jdt constant, or x itself when k is 0.
tree_node *plus(tree_node *x, int64_t k) {
  return k == 0 ? x : build_2op(Uadd, x, jconst(k));
}

// n takes over the operator and operands of the freshly built tree r, so
// that every parent of n sees the lowered form; r is left unreferenced.
void become(tree_node *n, tree_node *r) {
  n->u = r->u;
  n->op1 = r->op1;
  n->op2 = r->op2;
  r->op1 = nullptr;
  r->op2 = nullptr;
  r->ref_count = 0;
}

// A node the caller may rewrite in place: e itself when nothing else refers
// to it, otherwise a copy holding its own references to e's operands (the
// caller's reference to e is given up).
tree_node *own(tree_node *e) {
  if (e->ref_count <= 1) return e;
  tree_node *c = build_u(e->u);
  if (e->op1 != nullptr) c->op1 = op1_is_operand(e->u.Opc) ? dup(e->op1) : e->op1;
  if (e->op2 != nullptr) c->op2 = op2_is_operand(e->u.Opc) ? dup(e->op2) : e->op2;
  free_tree(e);
  return c;
}

// Drops a node whose operands the caller has taken over.
void drop_shell(tree_node *e) {
  e->op1 = nullptr;
  e->op2 = nullptr;
  free_tree(e);
}

// The elements of a word-sized set: a length below 1, which only a damaged
// file gives, holds none.
int32_t word_bits(int32_t bytes) { return std::clamp(bytes, 0, 4) * 8; }

// Refused at once, before a piece is built.
void check_set_length(int64_t bytes) {
  if (bytes > kMaxSetBytes) internal_error(current_line, kModule, msg_set_too_large);
}

// Nodes built by the lowerings of this procedure that have ended, and the
// node count when the current one began.
uint64_t spent_before;
uint64_t lowering_began;
bool lowering;

// Counts what one entry point builds against the procedure's allowance.
class Lowering {
 public:
  Lowering() : outer_(!lowering) {
    if (outer_) {
      lowering = true;
      lowering_began = trees_built();
    }
  }
  ~Lowering() {
    if (!outer_) return;
    spent_before += trees_built() - lowering_began;
    lowering = false;
  }
  Lowering(const Lowering &) = delete;
  Lowering &operator=(const Lowering &) = delete;

 private:
  bool outer_;
};

// Called for every copy and every word, so that no rewrite, however its
// operands are shared, builds much past the allowance.
void check_set_nodes() {
  uint64_t spent = spent_before + (lowering ? trees_built() - lowering_began : 0);
  if (spent > kMaxSetNodes) internal_error(current_line, kModule, msg_set_too_large);
}

// A rewrite copies a set expression for one window or one index.  An
// operand the expression shares (a Udup of it) is reached once for every way
// down to it, and copied each time a chain of unions of a value with itself
// would grow as 2^length.  Within one outermost rewrite a shared node reached
// again for the same window or index takes a further reference to the copy
// made the first time, so that the copy is shared as the original is.
struct MemoKey {
  const tree_node *e;
  const tree_node *idx;  // the index of an indexed rewrite, else none
  int32_t off;
  int32_t n;
  bool operator==(const MemoKey &) const = default;
};

struct MemoHash {
  std::size_t operator()(const MemoKey &k) const {
    std::size_t h = std::hash<const void *>()(k.e);
    h = h * 31 + std::hash<const void *>()(k.idx);
    return (h * 31 + std::size_t(uint32_t(k.off))) * 31 + std::size_t(uint32_t(k.n));
  }
};

class RewriteScope {
 public:
  RewriteScope() { ++depth_; }
  ~RewriteScope() {
    if (--depth_ == 0 && !copies_.empty()) copies_.clear();
  }
  RewriteScope(const RewriteScope &) = delete;
  RewriteScope &operator=(const RewriteScope &) = delete;

  tree_node *find(const MemoKey &k) const {
    if (copies_.empty()) return nullptr;
    auto it = copies_.find(k);
    return it == copies_.end() ? nullptr : it->second;
  }
  void keep(const MemoKey &k, tree_node *copy) { copies_.emplace(k, copy); }

 private:
  static inline int depth_ = 0;
  static inline std::unordered_map<MemoKey, tree_node *, MemoHash> copies_;
};

[[noreturn]] void illegal(tree_node *e, int32_t position) {
  print_node(rt::err(), e);
  rt::flush(rt::err());
  internal_error(position, kModule, msg_illegal);
}

// ---- constants ----

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Whether element e is in the constant (big-endian: the first digit holds
// elements 0-3, element 0 in its top bit; little-endian: the last digit,
// element 0 in its bottom bit).
bool const_has(const Valu &v, int64_t e) {
  if (e < 0 || v.Chars == nullptr) return false;
  int64_t digits = std::clamp<int64_t>(v.Ival, 0, int64_t(kStringtextLen));
  int64_t d = e / 4;
  if (d >= digits) return false;
  if (lsb_first) return (hex_value(v.Chars[digits - 1 - d]) >> (e % 4)) & 1;
  return (hex_value(v.Chars[d]) >> (3 - e % 4)) & 1;
}

// The constant's bits as a register field (left-aligned on big-endian).
int32_t field_const(const Valu &v, int32_t off, int32_t n) {
  uint32_t f = uint32_t(get_set_const(v, off, n));
  if (!lsb_first && n > 0 && n < 32) f <<= 32 - n;
  return int32_t(f);
}

// ---- shapes shared by the rewrites ----

// The field of the elements from lo to hi - 1 (both already relative to
// the field's first element and clamped to it): d = lo - hi is minus the
// count, m all ones when it is negative; shifting m by d keeps the count's
// ones, which then move to lo.
tree_node *range_field(tree_node *lo, tree_node *hi) {
  tree_node *d = build_2op(Usub, lo, hi);
  tree_node *m = op2(Ushr, d, lconst(31), Jdt);
  tree_node *kept = op2(lsb_first ? Ushr : Ushl, m, dup(d), Ldt);
  tree_node *at = dup(lo);
  return op2(lsb_first ? Ushl : Ushr, kept, at, Ldt);
}

// Moves a field of elements starting at the window's element `by` into its
// place in the window.
tree_node *place(tree_node *f, int64_t by) {
  if (by == 0) return f;
  return op2(lsb_first ? Ushl : Ushr, f, lconst(by), Ldt);
}

// The n-bit window from element off of e, where e holds elements 0 to
// limit - 1 only (limit < 0: unknown, e is taken whole).  A window partly
// outside is put together from pieces of 4, 2 and 1 bytes of what is
// inside.
tree_node *clipped(tree_node *e, int64_t off, int32_t n, int64_t limit) {
  if (limit < 0) return set_rewrite(e, int32_t(off), n);
  int64_t from = std::max<int64_t>(off, 0);
  int64_t to = std::min<int64_t>(off + n, limit);
  if (to <= from) return lconst(0);
  if (from == off && to == off + n) return set_rewrite(e, int32_t(off), n);
  tree_node *r = nullptr;
  for (int64_t pos = from; pos < to;) {
    int64_t left = to - pos;
    int32_t w = int32_t(left >= 32 ? 32 : left >= 16 ? 16 : left >= 8 ? 8 : left);
    tree_node *piece = place(set_rewrite(e, int32_t(pos), w), pos - off);
    r = r == nullptr ? piece : op2(Uior, r, piece, Ldt);
    pos += w;
  }
  return r;
}

// Elements of a set expression, for clipping: its bytes times 8, or -1
// when the node carries no length of its own.
int64_t set_limit(const tree_node *e) {
  while ((e->u.Opc == Uchkh || e->u.Opc == Uchkl) && e->op1 != nullptr) e = e->op1;
  return e->u.Length > 0 ? int64_t(e->u.Length) * 8 : -1;
}

// A large set in pieces: (byte offset, bytes) of whole words, then a tail
// of 2 and 1 bytes.
struct piece {
  int32_t pos;
  int32_t bytes;
};

template <typename F>
void for_pieces(int32_t length, F f) {
  int32_t pos = 0;
  for (; length - pos >= 4; pos += 4) f(piece{pos, 4});
  if (length - pos >= 2) {
    f(piece{pos, 2});
    pos += 2;
  }
  if (length - pos >= 1) f(piece{pos, 1});
}

template <typename F>
void for_pieces_reversed(int32_t length, F f) {
  int32_t words = std::max(length, 0) / 4;
  int32_t tail = std::max(length, 0) - words * 4;
  if (tail & 1) f(piece{words * 4 + (tail & 2), 1});
  if (tail & 2) f(piece{words * 4, 2});
  for (int32_t k = words - 1; k >= 0; --k) f(piece{k * 4, 4});
}

tree_node *piece_of(tree_node *v, piece p) {
  return clipped(v, int64_t(p.pos) * 8, p.bytes * 8, set_limit(v));
}

// Links a new statement t after `after`.
void link_after(tree_node *after, tree_node *t) {
  t->prior = after;
  t->next = after->next;
  if (after->next != nullptr) after->next->prior = t;
  after->next = t;
}

// Large-set stores: s takes the first piece, new statements the others.
void split_store(tree_node *s, bool indirect) {
  tree_node *v = indirect ? s->op2 : s->op1;
  uint8_t vol = s->u.Lexlev & kVolatile;
  tree_node *after = s;
  bool first = true;
  for_pieces(s->u.Length, [&](piece p) {
    check_set_nodes();
    if (first) {
      (indirect ? s->op2 : s->op1) = piece_of(v, p);
      first = false;
      return;
    }
    tree_node *t = build_u(s->u);
    tree_node *value = piece_of(v, p);
    t->u.Dtype = Sdt;
    t->u.Length = p.bytes;
    t->u.offset = wrap_add(s->u.offset, p.pos);
    t->u.Lexlev = vol;
    if (indirect) {
      t->op1 = dup(s->op1);
      t->op2 = value;
    } else {
      t->op1 = value;
    }
    link_after(after, t);
    after = t;
  });
  s->u.Length = std::min<int32_t>(s->u.Length, 4);
  s->u.Lexlev = vol;
  free_tree(v);
}

}  // namespace

int32_t get_set_const(const Valu &value, int32_t bit_offset, int32_t bit_count) {
  int32_t n = std::clamp(bit_count, 0, 32);
  uint32_t r = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!const_has(value, int64_t(bit_offset) + i)) continue;
    r |= lsb_first ? uint32_t(1) << i : uint32_t(1) << (n - 1 - i);
  }
  return int32_t(r);
}

tree_node *build_ucond0(tree_node *x, int32_t bits) {
  tree_node *g = build_op(Ucg1);
  g->u.Dtype = Ldt;
  tree_node *x2 = dup(x);
  g->op1 = op2(Ules, x2, lconst(bits), Ldt);
  return g;
}

namespace {

tree_node *rewrite_window(tree_node *e, int32_t off, int32_t n) {
  check_set_nodes();
  int32_t w = (n + 7) / 8;
  switch (e->u.Opc) {
    case Uldc: {
      tree_node *r = lconst(uint32_t(field_const(e->u.Constval, off, n)));
      r->u.Length = w;
      return r;
    }
    case Ulod: case Uilod: case Uisld: {
      tree_node *r = build_u(e->u);
      r->u.offset = wrap_add(e->u.offset, off / 8);
      r->u.Length = w;
      r->u.Lexlev = e->u.Lexlev & kVolatile;
      if (e->u.Opc != Ulod) r->op1 = dup(e->op1);
      return r;
    }
    case Udif: case Uint: case Uuni: {
      tree_node *a = set_rewrite(e->op1, off, n);
      tree_node *b = set_rewrite(e->op2, off, n);
      tree_node *r = build_2op(e->u.Opc, a, b);
      r->u.Dtype = Sdt;
      r->u.Length = w;
      return r;
    }
    case Uadj: {
      // The operand sits at byte u.offset of the adjusted set, which ends
      // after u.Length bytes.
      tree_node *x = e->op1;
      int64_t at = int64_t(e->u.offset) * 8;
      int64_t limit = set_limit(x);
      if (e->u.Length > 0) {
        int64_t end = int64_t(e->u.Length) * 8 - at;
        limit = limit < 0 ? end : std::min(limit, end);
      }
      return clipped(x, int64_t(off) - at, n, limit);
    }
    case Uchkh: case Uchkl:
      return set_rewrite(e->op1, off, n);
    case Usgs: {
      tree_node *x = e->op1;
      if (is_constant(x)) {
        int64_t k = int64_t(x->u.Constval.Ival) - off;
        if (k < 0 || k >= n) return lconst(0);
        return lconst(lsb_first ? uint32_t(1) << k : uint32_t(0x80000000u) >> k);
      }
      tree_node *xr = plus(dup(x), -int64_t(off));
      tree_node *c = op2(Ules, xr, lconst(n), Ldt);
      // Off a word boundary the shift must count from the window's start.
      tree_node *at = off % 32 == 0 ? dup(x) : dup(xr);
      tree_node *y = lsb_first ? at : build_1op(Unot, at);
      return op2(Ushl, c, y, Ldt);
    }
    case Umus: {
      tree_node *lo = plus(dup(e->op1), -int64_t(off));
      lo = op2(Umax, lo, jconst(0), Jdt);
      tree_node *hi = plus(dup(e->op2), 1 - int64_t(off));
      hi = op2(Umin, hi, jconst(n), Jdt);
      return range_field(lo, hi);
    }
    default:
      illegal(e, 485);
  }
}

// Takes over the caller's reference to e, as set_rewrite_indexed does.
tree_node *rewrite_indexed(tree_node *e, tree_node *idx, int32_t n) {
  check_set_nodes();
  int32_t w = (n + 7) / 8;
  switch (e->u.Opc) {
    case Ulod: case Uldc: {
      tree_node *base = e;
      uint8_t vol = 0;
      if (e->u.Opc == Ulod) {
        base = own(e);
        vol = base->u.Lexlev & kVolatile;
        base->u.Opc = Ulda;
        base->u.Dtype = Adt;
      }
      tree_node *r = build_1op(Uilod, op2(Uadd, base, dup(idx), Adt));
      r->u.Dtype = Sdt;
      r->u.offset = 0;
      r->u.Length = w;
      r->u.Lexlev = vol;
      return r;
    }
    case Uilod: case Uisld: {
      e = own(e);
      e->op1 = build_2op(Uadd, e->op1, dup(idx));
      e->u.Lexlev &= kVolatile;
      e->u.Length = w;
      return e;
    }
    case Udif: case Uint: case Uuni: {
      e = own(e);
      e->op1 = set_rewrite_indexed(e->op1, idx, n);
      e->op2 = set_rewrite_indexed(e->op2, idx, n);
      e->u.Length = w;
      return e;
    }
    case Uadj: {
      // The word at idx of the adjusted set is the word at idx - u.offset
      // of the operand, when that lies inside both.
      e = own(e);
      tree_node *x = e->op1;
      int32_t a = e->u.offset;
      int32_t own_len = e->u.Length;
      int32_t x_len = x->u.Length;
      drop_shell(e);
      tree_node *xi = dup(idx);
      if (a != 0) xi = build_2op(Usub, xi, jconst(a));
      // A length of 0 or less tells nothing: the other bound alone holds.
      int32_t x_bound = x_len > 0 ? x_len : own_len;
      if (a == 0 && own_len > 0) x_bound = std::min(x_bound, own_len);
      tree_node *inner = build_ucond0(xi, x_bound);
      inner->op2 = set_rewrite_indexed(x, xi, n);
      free_tree(xi);
      if (a == 0 || own_len <= 0) return inner;
      tree_node *outer = build_ucond0(idx, own_len);
      outer->op2 = inner;
      return outer;
    }
    case Usgs: {
      e = own(e);
      tree_node *x = e->op1;
      drop_shell(e);
      tree_node *i = dup(idx);
      tree_node *b = build_2op(Umpy, i, lconst(8));
      tree_node *xr = build_2op(Usub, x, b);
      tree_node *c = op2(Ules, xr, lconst(n), Ldt);
      tree_node *y = lsb_first ? dup(xr) : build_1op(Unot, dup(xr));
      return op2(Ushl, c, y, Ldt);
    }
    case Umus: {
      e = own(e);
      tree_node *lo = e->op1;
      tree_node *hi = e->op2;
      drop_shell(e);
      tree_node *i = dup(idx);
      tree_node *b = build_2op(Umpy, i, lconst(8));
      tree_node *lo2 = build_2op(Usub, lo, dup(b));
      tree_node *hi2 = build_2op(Usub, build_2op(Uadd, hi, lconst(1)), b);
      tree_node *lo3 = op2(Umax, lo2, jconst(0), Jdt);
      tree_node *hi3 = op2(Umin, hi2, jconst(n), Jdt);
      return range_field(lo3, hi3);
    }
    case Uchkh: case Uchkl: {
      e = own(e);
      tree_node *x = e->op1;
      drop_shell(e);
      return set_rewrite_indexed(x, idx, n);
    }
    default:
      illegal(e, 613);
  }
}

}  // namespace

tree_node *set_rewrite(tree_node *e, int32_t off, int32_t n) {
  RewriteScope scope;
  const MemoKey key{e, nullptr, off, n};
  if (tree_node *copy = scope.find(key)) return dup(copy);
  tree_node *r = rewrite_window(e, off, n);
  if (e->ref_count >= 2) scope.keep(key, r);
  return r;
}

tree_node *set_rewrite_indexed(tree_node *e, tree_node *idx, int32_t n) {
  RewriteScope scope;
  const MemoKey key{e, idx, 0, n};
  if (tree_node *copy = scope.find(key)) {
    free_tree(e);
    return dup(copy);
  }
  // The rewrite gives up a reference to e: whether e was shared is known
  // only before.
  const bool shared = e->ref_count >= 2;
  tree_node *r = rewrite_indexed(e, idx, n);
  if (shared) scope.keep(key, r);
  return r;
}

void gen_set_equ(tree_node *n) {
  Lowering counted;
  tree_node *a = n->op1;
  tree_node *b = n->op2;
  // Sets of unequal lengths compare as if the shorter one were padded
  // with absent elements.
  int32_t length = std::max(a->u.Length, b->u.Length);
  check_set_length(length);
  int64_t la = set_limit(a);
  int64_t lb = set_limit(b);
  tree_node *acc = nullptr;
  for_pieces_reversed(length, [&](piece p) {
    check_set_nodes();
    int64_t off = int64_t(p.pos) * 8;
    int32_t bits = p.bytes * 8;
    tree_node *wa = clipped(a, off, bits, la);
    tree_node *wb = clipped(b, off, bits, lb);
    tree_node *x = op2(Uxor, wa, wb, Ldt);
    acc = acc == nullptr ? x : op2(Uior, acc, x, Ldt);
  });
  free_tree(a);
  free_tree(b);
  n->op1 = acc != nullptr ? acc : lconst(0);
  n->op2 = lconst(0);
  n->u.Dtype = Ldt;
}

void gen_set_str(tree_node *s) {
  Lowering counted;
  if (s->u.Opc != Ustr && s->u.Opc != Upar) assertion_error();
  split_store(s, false);
}

void gen_set_istr(tree_node *s) {
  Lowering counted;
  if (s->u.Opc != Uisst && s->u.Opc != Uistr) assertion_error();
  split_store(s, true);
}

void lower_set_const(tree_node *n) {
  if (n->u.Opc != Uldc || n->u.Dtype != Sdt || n->u.Length >= 5) return;
  n->u.Constval.Ival = field_const(n->u.Constval, 0, word_bits(n->u.Length));
  n->u.Dtype = Ldt;
}

void begin_set_lowering() {
  spent_before = 0;
  lowering = false;
}

void lower_set_compare(tree_node *n) {
  if (n->op1->u.Length < 5 && n->op2->u.Length < 5) {
    n->u.Dtype = Ldt;
    return;
  }
  gen_set_equ(n);
}

bool lower_set_store(tree_node *s) {
  if (s->u.Dtype != Sdt || s->u.Length < 5) return false;
  check_set_length(s->u.Length);
  switch (s->u.Opc) {
    case Ustr: case Upar:
      gen_set_str(s);
      return true;
    case Uisst: case Uistr:
      gen_set_istr(s);
      return true;
    default:
      return false;
  }
}

namespace {

// x in S.
void lower_inn(tree_node *n) {
  tree_node *x = n->op1;
  tree_node *s = n->op2;
  int32_t s_len = s->u.Length;
  check_set_length(s_len);
  tree_node *c;
  tree_node *w;
  tree_node *guard = nullptr;
  if (s_len < 5) {
    int32_t len = n->u.Length > 0 ? n->u.Length : s_len;
    tree_node *x2 = dup(x);
    c = op2(Ules, x2, lconst(int64_t(len) * 8), Ldt);
    w = s;
  } else {
    c = lconst(1);
    if (is_constant(x)) {
      int64_t k = x->u.Constval.Ival;
      if (k < 0 || k >= int64_t(s_len) * 8) {
        // An element outside the set is never in it (and its word would lie
        // outside the set's storage).
        free_tree(x);
        free_tree(s);
        become(n, lconst(0));
        return;
      }
      w = set_rewrite(s, int32_t(k / 32 * 32), 32);
      free_tree(s);
    } else {
      guard = build_ucond0(x, int32_t(int64_t(s_len) * 8));
      tree_node *x2 = dup(x);
      tree_node *word = op2(Ushr, x2, lconst(5), Jdt);
      tree_node *idx = build_2op(Umpy, word, lconst(4));
      w = set_rewrite_indexed(s, idx, 32);
      free_tree(idx);  // every use took its own reference
      clear_reuse_tables();
    }
  }
  int32_t w_len = w->u.Length;
  tree_node *r;
  if (lsb_first) {
    tree_node *amount = x;
    if (w_len > 0 && w_len < 4) amount = op2(Uand, x, lconst(w_len * 8 - 1), Ldt);
    r = op2(Uand, op2(Ushr, w, amount, Ldt), c, Ldt);
  } else {
    tree_node *word = w;
    if (is_ivalue(c, 1, 1)) {
      free_tree(c);
    } else {
      word = op2(Uand, w, op1(Uneg, c, Ldt), Ldt);
    }
    // The element's bit reaches the sign position.
    tree_node *shifted = op2(Ushl, word, x, Ldt);
    r = op2(Ules, shifted, jconst(0), Jdt);
  }
  if (guard != nullptr) {
    guard->op2 = r;
    r = guard;
  }
  become(n, r);
}

}  // namespace

bool lower_set_op(tree_node *n) {
  Lowering counted;
  bool word_sized = n->u.Length < 5;
  switch (n->u.Opc) {
    case Uuni: case Uint: case Udif:
      if (!word_sized) return false;
      if (n->u.Opc == Udif) n->op2 = op1(Unot, n->op2, Ldt);
      n->u.Opc = n->u.Opc == Uuni ? Uior : Uand;
      n->u.Dtype = Ldt;
      return true;
    case Usgs: {
      if (!word_sized) return false;
      tree_node *x = n->op1;
      if (lsb_first) {
        tree_node *x2 = dup(x);
        n->op1 = op2(Ules, x2, lconst(int64_t(n->u.Length) * 8), Ldt);
        n->op2 = x;
        n->u.Opc = Ushl;
      } else {
        n->op1 = lconst(0x80000000u);
        n->op2 = x;
        n->u.Opc = Ushr;
      }
      n->u.Dtype = Ldt;
      return true;
    }
    case Umus: {
      if (!word_sized) return false;
      tree_node *lo = n->op1;
      tree_node *hi = n->op2;
      become(n, range_field(lo, build_2op(Uadd, hi, jconst(1))));
      return true;
    }
    case Uinn:
      lower_inn(n);
      return true;
    case Uadj: {
      if (!word_sized) return false;
      tree_node *x = n->op1;
      tree_node *r = set_rewrite(n, 0, word_bits(n->u.Length));
      free_tree(x);
      become(n, r);
      return true;
    }
    default:
      return false;
  }
}
