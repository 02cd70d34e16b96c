// Cross jumping and branch-condition matching.
#include "crossjump.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report.h"

int32_t pay;

namespace {

constexpr std::string_view kModule = "loop_header";
constexpr std::string_view msg_unknown = "unknown u-code";

// ---- statement classes ----

enum : uint8_t {
  kNotReal = 1 << 0,  // no code of its own: passed over stepping backward
  kStop = 1 << 1,     // a comparison walk never passes it
  kNeverEqual = 1 << 2,
  // Legal in a translated chain, but no comparison rule was ever written
  // for it: such statements are simply never taken for equal.
  kUnruled = 1 << 3,
};

constexpr std::array<uint8_t, kUopcodeCount> kClass = [] {
  std::array<uint8_t, kUopcodeCount> c{};
  for (Uopcode op : {Ucomm, Uloc, Ubgnb, Uendb, Unop}) c[op] |= kNotReal;
  for (Uopcode op : {Uclab, Udef, Uent, Uoptn, Uregs, Uvreg, Uxjp, Uaent}) c[op] |= kStop;
  for (Uopcode op : {Ulca, Uclab, Ucia, Uxjp, Unop}) c[op] |= kNeverEqual;
  // Ulbdy carries a loop number for the debugger: merging two markers
  // would lose one loop, so two markers are never equal.
  for (Uopcode op : {Ulbdy, Urpar, Upmov, Umpmv, Uunal, Uaos, Ustsp, Uend, Ucvtl, Usqrt, Uldsp,
                     Uldap})
    c[op] |= kUnruled;
  return c;
}();

bool is(const tree_node *s, uint8_t cls) {
  return s->u.Opc < kUopcodeCount && (kClass[s->u.Opc] & cls) != 0;
}

bool is_stop(const tree_node *s) { return s == nullptr || is(s, kStop); }

bool is_comparison(unsigned opc) {
  switch (opc) {
    case Uequ: case Ugeq: case Ugrt: case Uleq: case Ules: case Uneq:
      return true;
    default:
      return false;
  }
}

unsigned inverse(unsigned opc) {
  switch (opc) {
    case Uequ: return Uneq;
    case Uneq: return Uequ;
    case Ugeq: return Ules;
    case Ules: return Ugeq;
    case Ugrt: return Uleq;
    case Uleq: return Ugrt;
    default: return Unop;
  }
}

bool is_floating(unsigned dtype) { return dtype == Qdt || dtype == Rdt || dtype == Xdt; }

// Comparisons of shared trees.  cmp_tree counts in ref_count2 and `pay`
// every way it reaches a pair of nodes, as a walk of the unfolded trees
// does; a chain of nodes each taking the one before twice has 2^length such
// ways.  A comparison goes plainly first, noting what it raised; past a few
// thousand pairs it undoes that and starts again, comparing each pair once
// and adding its counts as many times as there are ways to reach it.  The
// answers and the counts are those of the plain walk.
constexpr int32_t kPlainPairs = 4096;

enum class Walk : uint8_t { none, plain, shared };

struct ComparedPair {
  tree_node *a, *b;
  bool done = false, equal = false;
  int32_t own_pay = 0;        // what comparing this pair alone added to pay
  int32_t next[2] = {-1, -1};  // the pairs its comparison asked about
  uint64_t ways = 0;
};

struct PairHash {
  std::size_t operator()(const std::pair<const tree_node *, const tree_node *> &k) const {
    return std::hash<const void *>()(k.first) * 31 + std::hash<const void *>()(k.second);
  }
};

struct PairWalk {
  Walk mode = Walk::none;
  int32_t plain_pairs = 0;
  bool over_budget = false;
  std::vector<tree_node *> raised;  // plain: every node whose ref_count2 went up
  std::vector<ComparedPair> pairs;  // shared: in the order first reached
  std::vector<int32_t> finished;    // shared: in the order their comparisons ended
  std::vector<std::pair<int32_t, int32_t>> open;  // shared: (pair, pay its new operand pairs added)
  std::unordered_map<std::pair<const tree_node *, const tree_node *>, int32_t, PairHash> index;
};
PairWalk tree_walk, again_walk;

void raise_count2(tree_node *n) {
  if (n->ref_count2 < 255) {
    ++n->ref_count2;
    if (tree_walk.mode == Walk::plain) tree_walk.raised.push_back(n);
  }
}

// Same Dtype, Mtype, I1, offset, Length (the variable of a load or store).
bool same_variable(const Bcrec &a, const Bcrec &b) {
  return a.Dtype == b.Dtype && a.Mtype == b.Mtype && a.I1 == b.I1 && a.offset == b.offset &&
         a.Length == b.Length;
}

bool same_call(const Bcrec &a, const Bcrec &b) {
  return a.Dtype == b.Dtype && a.Pop == b.Pop && a.Push == b.Push && a.Extrnal == b.Extrnal;
}

// Label a stands in the run of labels that ends with label b.
bool same_run(const tree_node *a, const tree_node *b) {
  if (a == b) return true;
  for (const tree_node *q = b->prior; q != nullptr && q->u.Opc == Ulab; q = q->prior)
    if (q == a) return true;
  return false;
}

// Steps backward from `from` over labels, keeping in m the earliest one
// passed (or `from` when there is none).
tree_node *step_back(tree_node *from, tree_node *&m) {
  m = from;
  tree_node *t = get_prior_stm(from);
  while (t != nullptr && t->u.Opc == Ulab) {
    m = t;
    t = get_prior_stm(t);
  }
  return t;
}

// The strict walk from t (kept side) and s (side that goes) to the boundary
// b.  Labels met on s's side move to the same place on t's side; the walk
// never takes `target` (the jump's own label, when the code before the jump
// runs into it).  Answers the number of confirmed pairs; s and t end at the
// last statements that stay.
int strict_walk(tree_node *&t, tree_node *&s, tree_node *b, tree_node *target) {
  int confirmed = 0;
  while (t != b) {
    tree_node *m;
    t = step_back(t, m);
    tree_node *q = get_prior_stm(s);
    while (q != nullptr && q->u.Opc == Ulab && q != target) {
      tree_node *l = q;
      q = get_prior_stm(l);
      move_label(l, m);
    }
    s = q;
    if (s == nullptr || t == nullptr || s == target || t == b) break;
    if (!cmp_tree_again(s, t)) break;
    ++confirmed;
  }
  return confirmed;
}

// The code before `last` (which goes too) down to, not including, s is
// replaced by a jump to a new label just after t.
void replace_by_jump(tree_node *last, tree_node *s, tree_node *t) {
  for (tree_node *x = last; x != nullptr && x != s;) {
    tree_node *before = get_prior_stm(x);
    delete_statement(x);
    x = before;
  }
  tree_node *label = make_new_label();
  append(make_new_jump(label), s);
  append(label, t);
}

}  // namespace

tree_node *get_prior_stm(tree_node *s) {
  tree_node *q = s->prior;
  while (q != nullptr && is(q, kNotReal)) q = q->prior;
  return q;
}

tree_node *get_prior_stm1(tree_node *s) {
  tree_node *q = get_prior_stm(s);
  while (q != nullptr && q->u.Opc == Ulab) q = get_prior_stm(q);
  return q;
}

void insert(tree_node *a, tree_node *b) {
  a->prior = b->prior;
  a->next = b;
  if (b->prior != nullptr) b->prior->next = a;
  b->prior = a;
}

void append(tree_node *a, tree_node *b) {
  a->prior = b;
  a->next = b->next;
  if (b->next != nullptr) b->next->prior = a;
  b->next = a;
}

void move_label(tree_node *l, tree_node *s) {
  if (l == s) return;
  if (l->prior != nullptr) l->prior->next = l->next;
  if (l->next != nullptr) l->next->prior = l->prior;
  insert(l, s);
}

tree_node *make_new_label() {
  tree_node *l = build_op(Ulab);
  l->u.I1 = gen_label_id();
  l->u.Lexlev = 0;
  l->u.Length = 0;
  return l;
}

tree_node *make_new_jump(tree_node *l) { return build_2op(Uujp, nullptr, l); }

bool cmp_const(const tree_node *a, const tree_node *b) {
  switch (a->u.Dtype) {
    case Adt: case Hdt: case Jdt: case Ldt: case Qdt: case Rdt: case Xdt:
      break;
    default:
      return false;
  }
  if (a->u.Dtype != b->u.Dtype || a->u.Constval.Ival != b->u.Constval.Ival) return false;
  if (!is_floating(a->u.Dtype)) return true;
  int32_t len = a->u.Constval.Ival;
  if (len <= 0) return true;
  const char *x = a->u.Constval.Chars;
  const char *y = b->u.Constval.Chars;
  if (x == nullptr || y == nullptr) return x == y;
  return std::memcmp(x, y, std::size_t(std::min<int32_t>(len, int32_t(kStringtextLen)))) == 0;
}

namespace {

// One step of cmp_tree: the pair itself, its operands through cmp_tree.
bool cmp_tree_step(tree_node *a, tree_node *b) {
  if (a == nullptr || b == nullptr) return a == b;
  raise_count2(a);
  raise_count2(b);
  if (a == b) return true;
  if (a->u.Opc != b->u.Opc) return false;
  const Bcrec &x = a->u;
  const Bcrec &y = b->u;
  bool counts = true;
  bool equal;
  switch (x.Opc) {
    case Ulod:
      equal = same_variable(x, y) && x.Lexlev == y.Lexlev;
      counts = x.Mtype != Rmt;
      break;
    case Ustr:
      equal = same_variable(x, y) && x.Lexlev == y.Lexlev && cmp_tree(a->op1, b->op1);
      counts = x.Mtype != Rmt;
      break;
    case Upar:
      equal = same_variable(x, y) && cmp_tree(a->op1, b->op1);
      break;
    case Umst:
      equal = x.Lexlev == y.Lexlev;
      break;
    case Ucup:
      equal = same_call(x, y) && x.Lexlev == y.Lexlev && x.I1 == y.I1;
      break;
    case Uicuf:
      equal = same_call(x, y) && cmp_tree(a->op1, b->op1);
      break;
    case Ufjp: case Utjp: case Uijp: case Ucg2: case Uchkn: case Uchkt:
      equal = cmp_tree(a->op1, b->op1);
      break;
    case Uujp:
      equal = cmp_tree(a->op2, b->op2);
      break;
    case Uldc:
      equal = cmp_const(a, b);
      counts = x.Constval.Ival != 0;
      break;
    case Uilod:
      equal = x.Dtype == y.Dtype && x.offset == y.offset && x.Length == y.Length &&
              x.Lexlev == y.Lexlev && cmp_tree(a->op1, b->op1);
      break;
    case Uistr:
      equal = x.Dtype == y.Dtype && x.offset == y.offset && x.Length == y.Length &&
              x.Lexlev == y.Lexlev && cmp_tree(a->op1, b->op1) && cmp_tree(a->op2, b->op2);
      break;
    case Uisld:
      equal = same_variable(x, y) && x.Lexlev == y.Lexlev && cmp_tree(a->op1, b->op1);
      break;
    case Uisst:
      equal = same_variable(x, y) && x.Lexlev == y.Lexlev && cmp_tree(a->op1, b->op1) &&
              cmp_tree(a->op2, b->op2);
      break;
    case Ulda:
      equal = x.Mtype == y.Mtype && x.I1 == y.I1 && x.offset == y.offset &&
              x.Length == y.Length && x.offset2 == y.offset2;
      break;
    case Uabs: case Ulnot: case Uneg: case Unot:
      equal = x.Dtype == y.Dtype && cmp_tree(a->op1, b->op1);
      break;
    case Uadd: case Uand: case Udiv: case Uequ: case Ugeq: case Ugrt: case Uior: case Uleq:
    case Ules: case Umax: case Umin: case Umod: case Umpy: case Uneq: case Ushl: case Ushr:
    case Usub: case Uxor: case Urem: case Ucg1:
      equal = x.Dtype == y.Dtype && cmp_tree(a->op1, b->op1) && cmp_tree(a->op2, b->op2);
      break;
    case Ucvt: case Urnd: case Utyp:
      equal = x.Dtype == y.Dtype && x.Dtype2 == y.Dtype2 && cmp_tree(a->op1, b->op1);
      break;
    case Uchkh: case Uchkl:
      equal = x.Dtype == y.Dtype && x.I1 == y.I1 && cmp_tree(a->op1, b->op1);
      break;
    case Uiequ: case Uigeq: case Uigrt: case Uileq: case Uiles: case Uineq: case Umov:
      equal = x.I1 == y.I1 && x.Length == y.Length && cmp_tree(a->op1, b->op1) &&
              cmp_tree(a->op2, b->op2);
      break;
    case Ulab:
      equal = true;
      break;
    default:
      if (!is(a, kNeverEqual | kUnruled)) internal_error(235, kModule, msg_unknown);
      equal = false;
      break;
  }
  // The count of a comparison of shared trees stops at the largest int.
  if (counts && pay < INT32_MAX) ++pay;
  return equal;
}

// One step of cmp_tree_again: the pair itself, its operands through
// cmp_tree_again.
bool cmp_again_step(tree_node *a, tree_node *b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->u.Opc == Ulab) return b->u.Opc == Ulab && same_run(a, b);
  if (b->ref_count != b->ref_count2) return false;
  switch (a->u.Opc) {
    case Ucup: case Ulca: case Ulda: case Uldc: case Ulod: case Umst:
      return true;
    case Uabs: case Uchkh: case Uchkl: case Uchkn: case Uchkt: case Ucvt: case Uicuf: case Uilod:
    case Uisld: case Ulnot: case Uneg: case Unot: case Upar: case Urnd: case Ustr: case Uijp:
    case Ucg2: case Utyp:
      return cmp_tree_again(a->op1, b->op1);
    case Uujp:
      return cmp_tree_again(a->op2, b->op2);
    case Uadd: case Uand: case Udiv: case Uequ: case Ufjp: case Ugeq: case Ugrt: case Uiequ:
    case Uigeq: case Uigrt: case Uileq: case Uiles: case Uineq: case Uior: case Uisst:
    case Uistr: case Uleq: case Ules: case Umax: case Umin: case Umod: case Umov: case Umpy:
    case Uneq: case Ushl: case Ushr: case Usub: case Utjp: case Uxor: case Urem: case Ucg1:
      return cmp_tree_again(a->op1, b->op1) && cmp_tree_again(a->op2, b->op2);
    default:
      if (!is(a, kNeverEqual | kUnruled)) internal_error(287, kModule, msg_unknown);
      return false;
  }
}

uint64_t add_ways(uint64_t a, uint64_t b) { return a > (uint64_t(1) << 62) - b ? uint64_t(1) << 62 : a + b; }

// The shared walk of cmp_tree: a pair compared before answers at once, and
// is noted as asked about once more by the pair being compared.
bool shared_tree_pair(tree_node *a, tree_node *b) {
  PairWalk &w = tree_walk;
  const auto [at, fresh] = w.index.try_emplace({a, b}, int32_t(w.pairs.size()));
  const int32_t me = at->second;
  if (!w.open.empty()) {
    int32_t *next = w.pairs[size_t(w.open.back().first)].next;
    next[next[0] < 0 ? 0 : 1] = me;
  }
  if (!fresh) return w.pairs[size_t(me)].done && w.pairs[size_t(me)].equal;
  w.pairs.push_back(ComparedPair{a, b});
  w.open.emplace_back(me, 0);
  const int32_t before = pay;
  const bool equal = cmp_tree_step(a, b);
  const int32_t added = pay - before;
  ComparedPair &p = w.pairs[size_t(me)];
  p.done = true;
  p.equal = equal;
  p.own_pay = added - w.open.back().second;
  w.open.pop_back();
  if (!w.open.empty()) w.open.back().second += added;
  w.finished.push_back(me);
  return equal;
}

// Adds to every pair the counts of its further ways: the first pair is
// reached once, every other as often as the pairs that ask about it.
void count_shared_ways() {
  PairWalk &w = tree_walk;
  if (w.pairs.empty()) return;
  w.pairs[0].ways = 1;
  for (auto it = w.finished.rbegin(); it != w.finished.rend(); ++it) {
    const ComparedPair &p = w.pairs[size_t(*it)];
    for (int32_t n : p.next)
      if (n >= 0) w.pairs[size_t(n)].ways = add_ways(w.pairs[size_t(n)].ways, p.ways);
  }
  for (const ComparedPair &p : w.pairs) {
    const uint64_t more = p.ways - 1;
    for (tree_node *n : {p.a, p.b}) n->ref_count2 = uint8_t(std::min<uint64_t>(255, n->ref_count2 + more));
    if (p.own_pay > 0)
      pay = int32_t(std::min<uint64_t>(INT32_MAX, uint64_t(pay) + uint64_t(p.own_pay) * more));
  }
}

void start_shared(PairWalk &w) {
  w.mode = Walk::shared;
  w.pairs.clear();
  w.finished.clear();
  w.open.clear();
  w.index.clear();
}

}  // namespace

bool cmp_tree(tree_node *a, tree_node *b) {
  if (a == nullptr || b == nullptr) return a == b;
  PairWalk &w = tree_walk;
  if (w.mode == Walk::shared) return shared_tree_pair(a, b);
  if (w.mode == Walk::plain) {
    if (w.over_budget || ++w.plain_pairs > kPlainPairs) {
      w.over_budget = true;
      return false;
    }
    return cmp_tree_step(a, b);
  }
  w.mode = Walk::plain;
  w.plain_pairs = 0;
  w.over_budget = false;
  w.raised.clear();
  const int32_t pay_before = pay;
  bool equal = cmp_tree_step(a, b);
  if (w.over_budget) {
    for (tree_node *n : w.raised) --n->ref_count2;
    pay = pay_before;
    start_shared(w);
    equal = shared_tree_pair(a, b);
    count_shared_ways();
  }
  w.mode = Walk::none;
  return equal;
}

bool cmp_tree_again(tree_node *a, tree_node *b) {
  if (a == nullptr || b == nullptr) return a == b;
  PairWalk &w = again_walk;
  if (w.mode == Walk::shared) {
    // The answer for a pair depends on nothing the walk changes.
    const auto found = w.index.find({a, b});
    if (found != w.index.end()) return found->second != 0;
    const bool equal = cmp_again_step(a, b);
    w.index.emplace(std::make_pair(a, b), equal ? 1 : 0);
    return equal;
  }
  if (w.mode == Walk::plain) {
    if (w.over_budget || ++w.plain_pairs > kPlainPairs) {
      w.over_budget = true;
      return false;
    }
    return cmp_again_step(a, b);
  }
  w.mode = Walk::plain;
  w.plain_pairs = 0;
  w.over_budget = false;
  bool equal = cmp_again_step(a, b);
  if (w.over_budget) {
    start_shared(w);
    equal = cmp_again_step(a, b);
  }
  w.mode = Walk::none;
  return equal;
}

bool cmp_br(tree_node *b1, tree_node *b2) {
  raise_count2(b1);
  raise_count2(b2);
  tree_node *c1 = b1->op1;
  tree_node *c2 = b2->op1;
  if (c1 == nullptr || c2 == nullptr) return false;
  raise_count2(c1);
  raise_count2(c2);
  bool same_branch = b1->u.Opc == b2->u.Opc;
  if (is_comparison(c1->u.Opc) && is_comparison(c2->u.Opc)) {
    // Complementary only when both compare the same way: a signed and an
    // unsigned test differ, and with a floating NaN operand a comparison
    // and its inverse are both false.
    if (c1->u.Dtype != c2->u.Dtype) return false;
    if (same_branch) {
      if (inverse(c2->u.Opc) != c1->u.Opc || is_floating(c1->u.Dtype)) return false;
    } else if (c1->u.Opc != c2->u.Opc) {
      return false;
    }
    return cmp_tree(c1->op1, c2->op1) && cmp_tree(c1->op2, c2->op2);
  }
  if (same_branch) return false;
  return cmp_tree(c1, c2);
}

tree_node *find_br(tree_node *j) {
  if (j->op2 == nullptr) return nullptr;
  for (tree_node *q = j->op2->prior; q != nullptr; q = q->prior) {
    if (q == j) return nullptr;
    if (q->u.Opc == Ulab || is(q, kNotReal)) continue;
    return q->u.Opc == Ufjp || q->u.Opc == Utjp ? q : nullptr;
  }
  return nullptr;
}

void match_uconds(tree_node *j) {
  tree_node *target = j->op2;
  if (target == nullptr) return;

  // Optimistic walk.
  tree_node *p = target;
  tree_node *q = j;
  int matched = 0;
  for (;;) {
    p = get_prior_stm1(p);
    q = get_prior_stm(q);
    bool into_target = false;
    while (q != nullptr && q->u.Opc == Ulab) {
      if (q == target) {
        into_target = true;
        break;
      }
      q = get_prior_stm(q);
    }
    if (into_target || p == j || is_stop(p) || is_stop(q) || !cmp_tree(q, p)) break;
    ++matched;
  }
  if (matched == 0) return;

  tree_node *t = target;
  tree_node *s = j;
  if (strict_walk(t, s, p, target) == 0 || s == nullptr || t == nullptr) return;
  replace_by_jump(j, s, t);
}

void match_conds(tree_node *b1) {
  pay = 0;
  tree_node *b2 = find_br(b1);
  if (b2 == nullptr || find_br(b2) != b1 || !cmp_br(b1, b2)) return;

  tree_node *p = b2;
  tree_node *q = b1;
  for (;;) {
    p = get_prior_stm1(p);
    q = get_prior_stm1(q);
    // Neither walk may run into the other branch's code.
    if (p == b1 || q == b2 || is_stop(p) || is_stop(q) || !cmp_tree(q, p)) break;
  }
  if (pay < 3 || !cmp_tree_again(b1->op1, b2->op1)) return;

  tree_node *t = b2;
  tree_node *s = b1;
  strict_walk(t, s, p, nullptr);
  if (s == nullptr || t == nullptr) return;
  replace_by_jump(b1, s, t);
}

void cross_jump(tree_node *list) {
  for (tree_node *s = list; s != nullptr; s = s->next) {
    switch (s->u.Opc) {
      case Uloc:
        current_line = s->u.Length;
        break;
      case Uclab:
        for (int32_t i = 0; i < s->u.Length && s->next != nullptr; ++i) s = s->next;
        break;
      case Ufjp: case Utjp:
        match_conds(s);
        break;
      case Uujp:
        match_uconds(s);
        break;
      default:
        break;
    }
  }
}
