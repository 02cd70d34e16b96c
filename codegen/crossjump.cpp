// Cross jumping and branch-condition matching.
#include "crossjump.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// Pairs of nodes compared in the current attempt where one of the two has
// more than one user: a graph of shared subexpressions is compared once
// per pair, not once per path through it (which would cost 2^depth, and
// count the operands of a shared node once per path).
struct pair_hash {
  std::size_t operator()(const std::pair<const tree_node *, const tree_node *> &p) const {
    return std::hash<const void *>()(p.first) * 31 + std::hash<const void *>()(p.second);
  }
};
using pair_memo = std::unordered_map<std::pair<const tree_node *, const tree_node *>, bool, pair_hash>;
pair_memo compared, compared_again;

bool shared(const tree_node *a, const tree_node *b) { return a->ref_count > 1 || b->ref_count > 1; }

// Empties a table that is used once per attempt: clearing costs its bucket
// count, so one that a large attempt grew is given up instead.
template <class Map>
void empty_table(Map &m) {
  if (m.empty()) return;
  if (m.bucket_count() > 8 * m.size() + 64)
    Map().swap(m);
  else
    m.clear();
}

}  // namespace

void forget_compared() {
  empty_table(compared);
  empty_table(compared_again);
}

namespace {

bool is_floating(unsigned dtype) { return dtype == Qdt || dtype == Rdt || dtype == Xdt; }

void raise_count2(tree_node *n) {
  if (n->ref_count2 < 255) ++n->ref_count2;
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

// ---- where a common tail may begin ----
//
// The new label, and every label moved into the kept copy, becomes the
// start of a block: nothing may be held in a register across it.  Two
// things are: the arguments of a call being built (from its Umst to its
// call), and an expression node one statement computes and a later one
// uses again.  Nor may a case table's jump entries take part: they are
// words of the table, not jumps of the code.

// Statements of the procedure at hand that stand within an argument list
// (after its Umst, up to and including its call), and the case-table
// entries; both sorted for lookup.  Filled by cross_jump, empty otherwise.
std::vector<const tree_node *> in_argument_list;
std::vector<const tree_node *> case_entries;

bool listed(const std::vector<const tree_node *> &v, const tree_node *s) {
  return std::binary_search(v.begin(), v.end(), s);
}

void note_structure(tree_node *list) {
  in_argument_list.clear();
  case_entries.clear();
  uint32_t lists = 0;  // argument lists open (one within another's)
  for (tree_node *s = list; s != nullptr; s = s->next) {
    switch (s->u.Opc) {
      case Umst:
        if (lists != 0) in_argument_list.push_back(s);
        ++lists;
        continue;
      case Ucup: case Uicuf: case Ucia:
        if (lists != 0) {
          in_argument_list.push_back(s);
          --lists;
        }
        continue;
      case Uent: case Uaent:
        lists = 0;
        continue;
      case Uclab: {
        const int32_t n = s->u.Length;
        for (int32_t i = 0; i < n && s->next != nullptr; ++i) {
          s = s->next;
          case_entries.push_back(s);
        }
        continue;
      }
      default:
        if (lists != 0) in_argument_list.push_back(s);
        continue;
    }
  }
  std::sort(in_argument_list.begin(), in_argument_list.end());
  std::sort(case_entries.begin(), case_entries.end());
}

void forget_structure() {
  in_argument_list.clear();
  case_entries.clear();
}

bool is_stop(const tree_node *s) { return s == nullptr || is(s, kStop) || listed(case_entries, s); }

// The uses of expression nodes within a run of statements grown backward
// from a point that nothing crosses (a label, or the end of a block): the
// run may begin a block when every node it uses has all its uses in it.
class Uses {
 public:
  void clear() {
    empty_table(seen_);
    open_ = 0;
  }
  void add_statement(const tree_node *s) {
    if (s->op1 != nullptr && op1_is_operand(s->u.Opc)) add_use(s->op1);
    if (s->op2 != nullptr && op2_is_operand(s->u.Opc)) add_use(s->op2);
  }
  bool closed() const { return open_ == 0; }

 private:
  void add_use(const tree_node *n) {
    stack_.clear();
    stack_.push_back(n);
    while (!stack_.empty()) {
      const tree_node *x = stack_.back();
      stack_.pop_back();
      auto [it, first] = seen_.try_emplace(x, 0);
      uint32_t &uses = it->second;
      ++uses;
      if (uses == x->ref_count) {
        if (!first) --open_;
      } else if (first) {
        ++open_;
      }
      if (!first) continue;  // its operands were counted with its first use
      if (x->op1 != nullptr && op1_is_operand(x->u.Opc)) stack_.push_back(x->op1);
      if (x->op2 != nullptr && op2_is_operand(x->u.Opc)) stack_.push_back(x->op2);
    }
  }

  std::unordered_map<const tree_node *, uint32_t> seen_;
  std::vector<const tree_node *> stack_;
  uint32_t open_ = 0;
};

Uses kept_uses, gone_uses;

// Whether the code from s on may begin a block: s is not within an
// argument list and the run grown so far (s included) is closed.
bool may_begin_block(const tree_node *s, const Uses &uses) {
  return uses.closed() && !listed(in_argument_list, s);
}

// One step of the strict walk: s and t are the statements reached on the
// side that goes and on the side that stays; passed_labels[labels_begin,
// labels_end) the labels passed on the way to s, which move to just before
// `anchor` in the kept copy if the step ends up in the tail; `clean`
// whether the tail may begin with this pair.
struct walk_step {
  tree_node *s, *t, *anchor;
  uint32_t labels_begin, labels_end;
  bool clean;
};
std::vector<walk_step> steps;
std::vector<tree_node *> passed_labels;

// The strict walk from the pair (s, t) that heads the tail (j and its
// target label, or the two branches) to the boundary b of the optimistic
// walk.  Two branches belong to the tail themselves (`branches`): the tail
// may then be the kept branch alone.  Labels met on s's side move to the
// same place on t's side; the walk never takes `target` (the jump's own
// label, when the code before the jump runs into it).  Answers the number
// of pairs of statements in the tail, which begins where nothing is held
// across the new label, and sets s and t to the last statements that stay;
// -1, with nothing moved, when there is no such tail.
int strict_walk(tree_node *&t, tree_node *&s, tree_node *b, tree_node *target, bool branches) {
  steps.clear();
  passed_labels.clear();
  kept_uses.clear();
  gone_uses.clear();
  bool head_clean = true;  // before a label nothing is held
  if (branches) {
    kept_uses.add_statement(t);
    gone_uses.add_statement(s);
    head_clean = may_begin_block(t, kept_uses) && may_begin_block(s, gone_uses);
  }
  for (;;) {
    walk_step w{};
    w.t = step_back(t, w.anchor);
    w.labels_begin = uint32_t(passed_labels.size());
    tree_node *q = get_prior_stm(s);
    while (q != nullptr && q->u.Opc == Ulab && q != target) {
      passed_labels.push_back(q);
      q = get_prior_stm(q);
    }
    w.s = q;
    w.labels_end = uint32_t(passed_labels.size());
    steps.push_back(w);
    if (w.s == nullptr || w.t == nullptr || w.s == target || w.t == b) break;
    if (!cmp_tree_again(w.s, w.t)) break;
    kept_uses.add_statement(w.t);
    gone_uses.add_statement(w.s);
    steps.back().clean = may_begin_block(w.t, kept_uses) && may_begin_block(w.s, gone_uses);
    s = w.s;
    t = w.t;
  }
  // The longest tail whose start, and every place a label moves to, holds
  // nothing over.  The labels passed on the way to step k move to just
  // behind step k's statement in the kept copy: before the statement of
  // step k - 1, or before the head.
  const std::size_t pairs = steps.size() - 1;
  auto stays = [](std::size_t k) { return steps[k].s != nullptr && steps[k].t != nullptr; };
  int best = branches && head_clean && stays(0) ? 0 : -1;
  for (std::size_t k = 0; k < pairs; ++k) {
    const bool anchor_clean = k == 0 ? head_clean : steps[k - 1].clean;
    if (steps[k].labels_end != steps[k].labels_begin && !anchor_clean) break;
    if (steps[k].clean && stays(k + 1)) best = int(k + 1);
  }
  if (best < 0) return -1;
  // The labels of the tail, and those between it and what stays, move.
  for (std::size_t k = 0; k <= std::size_t(best); ++k)
    for (uint32_t i = steps[k].labels_begin; i < steps[k].labels_end; ++i)
      move_label(passed_labels[i], steps[k].anchor);
  s = steps[std::size_t(best)].s;
  t = steps[std::size_t(best)].t;
  return best;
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

bool cmp_tree(tree_node *a, tree_node *b) {
  if (a == nullptr || b == nullptr) return a == b;
  raise_count2(a);
  raise_count2(b);
  if (a == b) return true;
  if (a->u.Opc != b->u.Opc) return false;
  const bool memo = shared(a, b);
  if (memo) {
    auto it = compared.find({a, b});
    if (it != compared.end()) return it->second;
  }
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
    case Ufjp: case Utjp: case Uijp: case Ucg2: case Uchkn:
      equal = cmp_tree(a->op1, b->op1);
      break;
    case Uchkt:
      // The trap code tells the kind of fault (and so the signal).
      equal = x.I1 == y.I1 && cmp_tree(a->op1, b->op1);
      break;
    case Utpeq: case Utpne: case Utplt: case Utpgt: case Utple: case Utpge:
      // Floating compare-and-trap statements.
      equal = x.Dtype == y.Dtype && x.I1 == y.I1 && cmp_tree(a->op1, b->op1) &&
              cmp_tree(a->op2, b->op2);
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
  if (counts) ++pay;
  if (memo) compared.emplace(std::make_pair(a, b), equal);
  return equal;
}

namespace {

bool again_by_opcode(tree_node *a, tree_node *b) {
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
    case Utpeq: case Utpne: case Utplt: case Utpgt: case Utple: case Utpge:
      return cmp_tree_again(a->op1, b->op1) && cmp_tree_again(a->op2, b->op2);
    default:
      if (!is(a, kNeverEqual | kUnruled)) internal_error(287, kModule, msg_unknown);
      return false;
  }
}

}  // namespace

bool cmp_tree_again(tree_node *a, tree_node *b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->u.Opc == Ulab) return b->u.Opc == Ulab && same_run(a, b);
  if (b->ref_count != b->ref_count2) return false;
  if (!shared(a, b)) return again_by_opcode(a, b);
  if (auto it = compared_again.find({a, b}); it != compared_again.end()) return it->second;
  const bool equal = again_by_opcode(a, b);
  compared_again.emplace(std::make_pair(a, b), equal);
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

namespace {

void match_jump(tree_node *j, tree_node *target) {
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
  if (strict_walk(t, s, p, target, false) < 1) return;
  replace_by_jump(j, s, t);
}

void match_branches(tree_node *b1) {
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
  if (strict_walk(t, s, p, nullptr, true) < 0) return;
  replace_by_jump(b1, s, t);
}

}  // namespace

void match_uconds(tree_node *j) {
  if (j->op2 == nullptr) return;
  forget_compared();
  match_jump(j, j->op2);
  forget_compared();
}

void match_conds(tree_node *b1) {
  pay = 0;
  forget_compared();
  match_branches(b1);
  forget_compared();
}

void cross_jump(tree_node *list) {
  note_structure(list);
  for (tree_node *s = list; s != nullptr; s = s->next) {
    switch (s->u.Opc) {
      case Uloc:
        current_line = s->u.Length;
        break;
      case Uclab: {
        // The entries are table words, not jumps to match.
        const int32_t n = s->u.Length;
        for (int32_t i = 0; i < n && s->next != nullptr; ++i) s = s->next;
        break;
      }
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
  forget_structure();
}
