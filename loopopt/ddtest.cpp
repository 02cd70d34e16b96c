// The pair test: for two references of one variable in a loop nest, choose
// the test that fits their subscripts (scalar, assume everything, separable
// with divisibility, Banerjee bounds), collect its (level, distance) pairs
// and turn them into edges of the kinds the two accesses imply.
#include "ddtest.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "ddbldgr.h"
#include "dddump.h"
#include "ddscalar.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "simplify.h"
#include "ucutil.h"

// Cleared by dd_test for each pair and set by test_combinations. dd_test reads it once the tests
// are done and then drops the level 10 pairs, so carried pairs survive.
int32_t dd_same_iteration_independent = 0;
bool dd_assume_pair = false;

namespace {

// Number of leading loops the current pair shares. dd_test recomputes it for each pair before
// assume_all reads it, and passes the same value to the tests as cn.
int32_t common_nesting = 0;
// Handed to dd_add_edge with each edge of the current pair. dd_test sets it to 1 at the start and
// to 0 once a pair has to go to the Banerjee test.
int32_t regallocation = 1;

bool sep_trace() { return debug(dbg_sep); }
bool ban_trace() { return debug(dbg_ban); }

// Quotient that never traps: INT_MIN / -1 wraps.
int32_t safe_div(int32_t a, int32_t b) {
  // A zero divisor hands back the dividend instead of trapping. This happens for an entry with
  // coefficient 0 and difference 0, which passes the divisibility check and must yield distance 0.
  if (b == 0) return a;
  if (b == -1) return int32_t(0u - uint32_t(a));
  return a / b;
}

// Both helpers go through unsigned arithmetic because signed overflow is undefined in C++. Extreme
// constants wrap around instead.
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

loop_stack_struct *loops_of(int32_t stmt) {
  return static_cast<loop_stack_struct *>(dd_stmt_array[stmt].loops.head);
}

// The loop at position pos (1 = outermost) of a statement's loop list, or -1.
int32_t loop_at(int32_t stmt, int32_t pos) {
  // The walk stops early when the list is shorter than pos. Position 0, the level used for
  // constant subscripts, is not a loop and also gives -1.
  loop_stack_struct *e = loops_of(stmt);
  for (int32_t p = 1; e && p < pos; p++) e = e->next;
  return e && pos >= 1 ? e->key : -1;
}

// A symbolic term cancels between two references only when it keeps its
// value over every iteration of the loops both share: the statements of the
// outermost common loop's body (between the two statements when none).
int32_t invariant_for_pair(tree_node_ptr t, int32_t first_stmt, int32_t last_stmt) {
  loop_stack_struct *x = loops_of(first_stmt);
  loop_stack_struct *y = loops_of(last_stmt);
  int32_t lo = dd_stmt_array[first_stmt].stmt_no;
  int32_t hi = dd_stmt_array[last_stmt].stmt_no;
  // Comparing the outermost loops is enough to know whether the statements share one. A negative
  // do_index or br_index leaves that end of the range at the statement's own number.
  if (x && y && x->key == y->key) {
    const dd_loop_struct &l = dd_loop_array[x->key];
    if (l.do_index >= 0) lo = dd_stmt_array[l.do_index].stmt_no;
    if (l.br_index >= 0) hi = dd_stmt_array[l.br_index].stmt_no;
  }
  // The pair may arrive in reverse textual order, so the range is put in ascending order before it
  // is queried.
  if (lo > hi) std::swap(lo, hi);
  return dd_invariant(t, lo, hi);
}

// The heuristics ask only that nothing the tree reads changes between the
// two statements: what they prove holds within one iteration.
int32_t invariant_between(tree_node_ptr t, int32_t first_stmt, int32_t last_stmt) {
  int32_t lo = dd_stmt_array[first_stmt].stmt_no;
  int32_t hi = dd_stmt_array[last_stmt].stmt_no;
  if (lo > hi) std::swap(lo, hi);
  return dd_invariant(t, lo, hi);
}

// The difference of two symbolic terms (a null term is 0), simplified; the
// caller owns the result.
tree_node_ptr symbolic_difference(tree_node_ptr a, tree_node_ptr b) {
  // Two null terms give the constant 0, and a lone b becomes 0 - b, so the sign of the result is
  // that of a - b in each case.
  tree_node_ptr d;
  if (!a && !b) return gn_int_const_node(0);
  if (!b) d = uc_copy(a);
  else if (!a) d = gn_sub_node(Jdt, gn_int_const_node(0), uc_copy(b));
  else d = uc_subtract(a, b);
  return uc_simplify(d);
}

// The first index level of a subscript's coefficient list (level 0 skipped).
int32_t first_level(const dd_subscript &s) {
  // Slot 0 holds the constant term. When it heads the chain, the first index level is its
  // successor; a result of 0 or less means the subscript uses no loop index.
  int32_t k = s.first;
  if (k == 0) k = s.coeffs[0].next_coeff;
  return k;
}
int32_t next_level(const dd_subscript &s, int32_t k) {
  // An out-of-range slot ends the chain with -1, so callers can follow it without reading outside
  // coeffs.
  return k >= 0 && k < kCoeffSlots ? s.coeffs[k].next_coeff : -1;
}

void sep_print_tree(const char *title, tree_node_ptr t) {
  std::printf("%s", title);
  uc_print_tree(t);
  std::printf("\n");
}

// A null or non-constant tree gives 0 here and in lt_than_zero, so 0 means "not proved" and must
// not be read as the opposite sign.
int32_t gt_than_zero(tree_node_ptr t) { return t && uc_is_constant(t) && uc_constant_value(t) > 0; }
int32_t lt_than_zero(tree_node_ptr t) { return t && uc_is_constant(t) && uc_constant_value(t) < 0; }

// Bailing out leaves all three outputs null. Otherwise they are copies or new constant nodes that
// the caller must release; a symbolic bound takes precedence over the numeric one.
void find_upper_lower(int32_t nesting, int32_t first_stmt, int32_t last_stmt, tree_node_ptr *lower,
                      tree_node_ptr *upper, tree_node_ptr *index_var) {
  *lower = *upper = *index_var = nullptr;
  int32_t a = loop_at(first_stmt, nesting);
  int32_t b = loop_at(last_stmt, nesting);
  if (a < 0 || b < 0 || dd_loop_array[a].nlevel != dd_loop_array[b].nlevel) {
    if (sep_trace()) std::printf("Not a common loop bailing out.\n");
    return;
  }
  const dd_loop_struct &l = dd_loop_array[a];
  if (sep_trace()) {
    std::printf("We have a real nested stmt. \n");
    std::printf("Curr_do is %d and index_var is : ", a);
    uc_print_tree(l.index_var);
    std::printf("\n");
  }
  *index_var = uc_copy(l.index_var);
  *lower = l.sym_lower ? uc_copy(l.sym_lower) : gn_int_const_node(l.lower_bnd);
  *upper = l.sym_upper ? uc_copy(l.sym_upper) : gn_int_const_node(l.upper_bnd);
  if (sep_trace()) {
    std::printf("Upper bound , lower bound and index_var is \n");
    sep_print_tree("", *upper);
    sep_print_tree("", *lower);
    sep_print_tree("", *index_var);
  }
}

// Shows only that the two subscripts differ within one iteration: the
// difference cannot become 0 while the loop's index runs over its range
// with every other index held.  That removes the loop-independent pair and
// nothing carried by a loop.
void test_combinations(tree_node_ptr node, int32_t first_stmt, int32_t last_stmt) {
  if (sep_trace()) sep_print_tree("Entered test_combinations with : ", node);
  // One loop with a step other than 1 ends the attempt before any tree is built.
  for (loop_stack_struct *e = loops_of(first_stmt); e; e = e->next)
    if (dd_loop_array[e->key].step != 1) return;
  for (loop_stack_struct *e = loops_of(first_stmt); e; e = e->next) {
    tree_node_ptr lower, upper, v;
    find_upper_lower(dd_loop_array[e->key].nlevel, first_stmt, last_stmt, &lower, &upper, &v);
    // substitute_expr edits and may release the tree it is given, so each bound gets its own copy.
    // The node itself is needed again for the other bound and for the next loop.
    tree_node_ptr lo = uc_simplify(substitute_expr(v, lower, uc_copy(node)));
    tree_node_ptr hi = uc_simplify(substitute_expr(v, upper, uc_copy(node)));
    if (sep_trace()) {
      std::printf("After simplification in test_combinations tree is : \n");
      sep_print_tree("", lo);
      sep_print_tree("", hi);
    }
    if (gt_than_zero(lo) || lt_than_zero(hi)) {
      if (sep_trace()) std::printf("test_combinations has shown indep.\n");
      dd_same_iteration_independent = 1;
    } else if (sep_trace()) {
      std::printf("test_combinations unable to find indep.\n");
    }
    uc_release(lo);
    uc_release(hi);
    uc_release(lower);
    uc_release(upper);
    uc_release(v);
  }
}

// This returns nothing: what it finds reaches dd_test only through dd_same_iteration_independent.
// It runs for each subscript that passes the early checks in dd_is_separable, even after another
// subscript has turned out not to be separable.
void check_heuristic_tests(dd_subscript &s1, dd_subscript &s2, int32_t first_stmt, int32_t last_stmt) {
  if (sep_trace()) {
    std::printf("Trying heuristic tests.\n");
    std::printf("s1_type : ");
    dd_dump_class(s1.sub_type);
    std::printf(" s2_type : ");
    dd_dump_class(s2.sub_type);
    std::printf("\n");
  }
  if (s1.sub_type == dd_SYMBOLIC_MUL && s2.sub_type == dd_SYMBOLIC_MUL && first_stmt == last_stmt &&
      dd_stmt_array[first_stmt].nlevel == 1) {
    tree_node_ptr d = symbolic_difference(s1.sub_node, s2.sub_node);
    bool same = uc_is_constant(d) && uc_constant_value(d) == 0;
    uc_release(d);
    if (same && invariant_between(s1.sub_node, first_stmt, last_stmt)) {
      if (sep_trace()) std::printf("Possible multiplicative identity.\n");
      // A coefficient of 0 makes every iteration touch the same element:
      // nothing is proved there.  Any other answer needs the loop's bound,
      // which is not known here.
      (void)get_loop_bound(first_stmt);
    }
  }
  // Aimed at pairs such as a(i) and a(j), where each subscript uses a single but different index.
  // The coefficients cannot be matched level by level there, so the difference of the whole
  // subscript trees is examined instead.
  if (s1.sub_type == dd_LINEAR && s2.sub_type == dd_LINEAR && s1.no_nonzero < 2 && s2.no_nonzero < 2 &&
      differing_ivs(&s1, &s2)) {
    if (sep_trace()) std::printf("Possibility of differing ivs here.\n");
    tree_node_ptr t = symbolic_difference(s1.sub_node, s2.sub_node);
    if (invariant_between(t, first_stmt, last_stmt)) {
      if (sep_trace()) std::printf("Loop is invariant, giving it a shot.\n");
      test_combinations(t, first_stmt, last_stmt);
    } else if (sep_trace()) {
      std::printf("No loop invariance, bailing out.\n");
    }
    // test_combinations works on copies, so the difference tree is still owned here and is
    // released on both paths.
    uc_release(t);
  }
}

// Marking the entry lets repeated calls with the same level step through its entries one by one,
// until null. Marks are not cleared, so a list can be scanned only once; dd_sep_test empties it
// afterwards.
dd_sep_val_ptr find_sep_item(dd_sep_val_ptr list, int32_t level, int32_t *found) {
  for (dd_sep_val_ptr c = list; c; c = c->next)
    if (!c->marked && c->level == level) {
      c->marked = 1;
      *found = 1;
      return c;
    }
  *found = 0;
  return nullptr;
}

// Adds one edge of the given kind for each pair in the list. The list is only read, so dd_test can
// pass it again for a second kind, such as output and then true.
void add_edges(dd_edge_type_ptr list, int32_t first_stmt, int32_t last_stmt, DEP_KIND dep_type,
               tree_node_ptr first_node, tree_node_ptr last_node) {
  for (dd_edge_type_ptr e = list; e; e = e->next) {
    if (debug(dbg_test)) {
      std::printf("adding an edge at level %d, dist %d of ", e->level, e->distance);
      dd_dump_dep_kind(dep_type);
      std::printf(" for : ");
      uc_print_tree(first_node);
      std::printf(" to : ");
      uc_print_tree(last_node);
      std::printf("\n");
    }
    dd_add_edge(first_node, last_node, dep_type, e->level, first_stmt, last_stmt, e->distance, 0, regallocation);
  }
}

// Every common level from the nest's own is assumed both ways; between two
// statements the loop-independent pair runs from the earlier one.
void assume_all(int32_t first_stmt, int32_t last_stmt, int32_t nest_level, dd_edge_type_ptr *forward,
                dd_edge_type_ptr *backward) {
  // The recorded distance 0 claims no particular distance. When nest_level is deeper than the
  // common nesting, this loop adds nothing and only the level 10 pair can remain.
  for (int32_t l = nest_level; l <= common_nesting; l++) {
    add_to_edge_list(forward, l, 0);
    add_to_edge_list(backward, l, 0);
  }
  // Level 10 stands for the same iteration of all common loops. A statement paired with itself
  // gets no such pair, and equal statement numbers count as forward.
  if (first_stmt != last_stmt) {
    if (dd_stmt_array[last_stmt].stmt_no < dd_stmt_array[first_stmt].stmt_no)
      add_to_edge_list(backward, 10, 0);
    else
      add_to_edge_list(forward, 10, 0);
  }
}

// Removes each pair at the level, duplicates included. The successor is saved before the free, and
// the list head moves when the first pair goes.
void drop_level(dd_edge_type_ptr *list, int32_t level) {
  for (dd_edge_type_ptr e = *list; e;) {
    dd_edge_type_ptr n = e->next;
    if (e->level == level) {
      if (e->prev) e->prev->next = e->next;
      else *list = e->next;
      if (e->next) e->next->prev = e->prev;
      dd_freemem(e);
    }
    e = n;
  }
}

// ---- Banerjee bounds ----

constexpr int64_t kUnbounded = -1;

// Iteration count of the loop at a level of a statement's list, or
// kUnbounded when it is symbolic, unknown (-1) or missing.
int64_t get_iterations(loop_stack_struct *list, int32_t level) {
  // Returns a 64-bit count so that later products with coefficients do not overflow 32 bits.
  // Levels below 1 or beyond the end of the list stay unbounded.
  loop_stack_struct *e = list;
  for (int32_t p = 1; e && p < level; p++) e = e->next;
  int64_t n = kUnbounded;
  if (e && level >= 1) {
    const dd_loop_struct &l = dd_loop_array[e->key];
    if (!l.sym_iter && l.iterations != -1) n = l.iterations;
  }
  if (ban_trace()) std::printf("returning iterations %d\n", int(n));
  return n;
}

// These split a number into its positive and negative parts, both returned as nonnegative: for -3,
// pos gives 0 and neg gives 3. The maximum of coefficient times index uses the first, the minimum
// uses the second.
int64_t pos(int64_t p) { return p > 0 ? p : 0; }
int64_t neg(int64_t p) { return p < 0 ? -p : 0; }

// Adds coefficient·(count - less) to *sum, or makes it unbounded when the
// coefficient part is nonzero and the count is not known.
bool add_term(int64_t *sum, int64_t coef, int64_t count, int64_t less) {
  // The zero test must come before the count test: a loop that contributes nothing must not make
  // the sum unbounded just because its count is unknown.
  if (coef == 0) return true;
  if (count == kUnbounded) return false;
  *sum += coef * (count - less);
  return true;
}

// A slot's value counts only if the slot is on the subscript's chain; levels off the chain read as
// 0. The counter g stops the walk even if the chain loops back on itself.
int64_t coeff_at(const dd_subscript &s, int32_t k) {
  for (int32_t j = first_level(s), g = 0; j > 0 && j < kCoeffSlots && g < kCoeffSlots; j = next_level(s, j), g++)
    if (j == k) return s.coeffs[k].coeff;
  return 0;
}

// The largest amount the remaining terms can add (rhs) or subtract (lhs);
// kUnbounded when a needed count is not known.
int64_t bound_value(bool rhs, const dd_subscript &a, const dd_subscript &b, int32_t level, int32_t cn,
                    loop_stack_struct *l1, loop_stack_struct *l2) {
  // For level 10 the tested level is placed just past the common loops, so each common loop takes
  // the first branch below, where both references are in the same iteration.
  int32_t tested = level == 10 ? cn + 1 : level;
  int64_t sum = 0;
  bool bounded = true;
  for (int32_t k = 1; k < kCoeffSlots && bounded; k++) {
    int64_t ak = coeff_at(a, k), bk = coeff_at(b, k);
    if (ak == 0 && bk == 0) continue;
    // In loops outside the tested one both references have the same index value, so their
    // coefficients combine. With 3 and 1 and 10 iterations, the upper side grows by (3 - 1) * 9 =
    // 18.
    if (k < tested) {
      int64_t c = rhs ? pos(ak - bk) : neg(ak - bk);
      bounded = add_term(&sum, c, c ? get_iterations(l1, k) : 0, 1);
    } else if (k == tested && level != 10) {
      // At the tested level the first index is at least one iteration behind the second, and
      // find_edges already starts from that one step, hence count - 2. With coefficients 1 and 1
      // and 10 iterations, the lower side adds 8 to a start of -1 and reaches -9, the value of 0 -
      // 9.
      int64_t c = rhs ? pos(pos(ak) - bk) : pos(neg(ak) + bk);
      bounded = add_term(&sum, c, c ? get_iterations(l1, k) : 0, 2);
    } else {
      // Deeper loops run independently for the two references, so each coefficient contributes its
      // own extreme, with the count taken from its own statement's loop list.
      int64_t ca = rhs ? pos(ak) : neg(ak);
      int64_t cb = rhs ? neg(bk) : pos(bk);
      bounded = add_term(&sum, ca, ca ? get_iterations(l1, k) : 0, 1) &&
                add_term(&sum, cb, cb ? get_iterations(l2, k) : 0, 1);
      if (!bounded && ban_trace()) std::printf("infinite iterations.\n");
    }
  }
  // A partial sum has no meaning once one term is unbounded, so it is replaced by the marker that
  // find_edges reads as "cannot exclude".
  if (!bounded) sum = kUnbounded;
  if (rhs && ban_trace()) std::printf("rhs_value is returning %d\n", int(sum < INT_MAX ? sum : INT_MAX));
  return sum;
}

// Asks whether t lies in the range reachable from the start value s, and computes only the side of
// the range that t is on. With s = -1 and a lower reach of 8, t = -5 is dependent because -9 <=
// -5, while t = -12 is not. The pair is stored with distance 0, since bounds give no exact
// distance.
void find_edges(int64_t s, int64_t t, const dd_subscript &a, const dd_subscript &b, int32_t level, int32_t cn,
                loop_stack_struct *l1, loop_stack_struct *l2, dd_edge_type_ptr *list) {
  bool dependent;
  if (s < t) {
    if (ban_trace()) {
      std::printf("ban_bk is less than ban_middle ");
      std::printf("computing the RHS ban_bk ");
      std::printf("is %d ban_middle is %d.\n", int(s), int(t));
    }
    int64_t r = bound_value(true, a, b, level, cn, l1, l2);
    dependent = r == kUnbounded || s + r >= t;
  } else if (s > t) {
    if (ban_trace()) std::printf("ban_bk is greater than ban_midd, computing the LHS.\n");
    int64_t r = bound_value(false, a, b, level, cn, l1, l2);
    dependent = r == kUnbounded || s - r <= t;
  } else {
    if (ban_trace()) std::printf("ban_middle and ban_bk are equal, it is dependent.\n");
    dependent = true;
  }
  if (dependent) add_to_edge_list(list, level, 0);
}

}  // namespace

void empty_sep_list(dd_sep_val_ptr *list) {
  // The head is set to null at the end, so emptying the same list again, as the handler in dd_test
  // may do, is harmless.
  for (dd_sep_val_ptr c = *list; c;) {
    dd_sep_val_ptr n = c->next;
    dd_freemem(c);
    c = n;
  }
  *list = nullptr;
}

int32_t simple_gcd_test(int32_t a, int32_t b) {
  // Returns 1 when a dependence remains possible and 0 when no integer distance exists: 2 divides
  // 6 but not 5. A zero difference is solvable with any coefficient, so it is tested before the
  // zero coefficient. Handling -1 early also keeps INT_MIN % -1 from being evaluated.
  if (b == 0) return 1;
  if (a == 0) return 0;
  if (a == -1 || a == 1) return 1;
  return b % a == 0 ? 1 : 0;
}

// Accepts only subscripts with exactly one index level each, at different levels and with positive
// coefficients. A constant subscript fails because it has no first level.
int32_t differing_ivs(const dd_subscript *s1, const dd_subscript *s2) {
  int32_t k1 = first_level(*s1), k2 = first_level(*s2);
  if (k1 <= 0 || k2 <= 0 || k1 >= kCoeffSlots || k2 >= kCoeffSlots || k1 == k2) return 0;
  if (s1->coeffs[k1].coeff <= 0 || s2->coeffs[k2].coeff <= 0) return 0;
  return next_level(*s1, k1) == -1 && next_level(*s2, k2) == -1 ? 1 : 0;
}

// Takes over expr and returns the tree to use in its place, because a match at the root releases
// the old root. index_var and subs_node stay with the caller; each match receives a fresh copy of
// subs_node.
tree_node_ptr substitute_expr(tree_node_ptr index_var, tree_node_ptr subs_node, tree_node_ptr expr) {
  if (!index_var || !subs_node || !expr) return nullptr;
  if (sep_trace()) {
    std::printf("Entered substiture_expr with : ");
    sep_print_tree("", index_var);
    sep_print_tree("", subs_node);
    sep_print_tree("", expr);
  }
  if (uc_identical(expr, index_var)) {
    uc_release(expr);
    tree_node_ptr c = uc_copy(subs_node);
    if (sep_trace()) sep_print_tree("Matched, returning : ", c);
    return c;
  }
  // A replaced child is not searched again, so a bound that itself mentions the index variable
  // cannot cause endless substitution.
  for (tree_node_ptr *child : {&expr->lchild, &expr->mchild, &expr->rchild}) {
    if (*child && uc_identical(*child, index_var)) {
      uc_release(*child);
      *child = uc_copy(subs_node);
    } else if (*child) {
      *child = substitute_expr(index_var, subs_node, *child);
    }
  }
  return expr;
}

int32_t dd_is_separable(int32_t first_stmt, int32_t last_stmt, dd_subscript *s1, dd_subscript *s2,
                        int32_t num_subscripts, dd_sep_val_ptr *list, int32_t computing_input) {
  (void)computing_input;
  // Returns 1 with one list entry per subscript when all of them fit the separable form, or 0 with
  // an empty list. If dd_independent is set the list may be partial, so dd_test looks at that flag
  // before the return value.
  int32_t separable = 1;
  bool any_not = false;
  // num_subscripts is the highest subscript index, not a count, hence the <=. A value of 0 means
  // one subscript.
  for (int32_t i = 0; i <= num_subscripts && i < kMaxSubscripts && !dd_independent; i++) {
    dd_subscript &a = s1[i];
    dd_subscript &b = s2[i];
    separable = 1;
    if (sep_trace()) {
      std::printf("On a subsript : %d\n", i);
      dd_dump_subscripts(&a, 0);
      dd_dump_subscripts(&b, 0);
    }
    if (a.sub_type == dd_NONLINEAR || b.sub_type == dd_NONLINEAR) {
      if (sep_trace()) std::printf("Non-Linear subscripts, unable to do anything here.\n");
      // The loop goes on instead of returning, so that the heuristics still see the later
      // subscripts; one of them may rule out the same-iteration pair.
      any_not = true;
      continue;
    }
    if (a.no_nonzero >= 3 && b.no_nonzero >= 3) {
      if (sep_trace()) std::printf("More than one loop index variable\n");
      any_not = true;
      continue;
    }
    check_heuristic_tests(a, b, first_stmt, last_stmt);
    if (dd_independent) break;
    subscript_type ta = a.sub_type, tb = b.sub_type;
    int32_t symbolic = 0;
    if (ta == dd_SYMBOLIC_ADD && tb == dd_SYMBOLIC_ADD) {
      if (sep_trace()) {
        std::printf("There are symbolic adds.\n");
        sep_print_tree("node is : ", a.coeffs[0].sym_coeff);
      }
      // Symbolic parts may cancel only if both keep their value across the shared loops. For n + 2
      // against n, the symbolic difference is 0 and the constants leave a difference of 2.
      if (invariant_for_pair(a.coeffs[0].sym_coeff, first_stmt, last_stmt) &&
          invariant_for_pair(b.coeffs[0].sym_coeff, first_stmt, last_stmt)) {
        if (sep_trace()) std::printf("Node is invariant.\n");
        tree_node_ptr d = symbolic_difference(a.coeffs[0].sym_coeff, b.coeffs[0].sym_coeff);
        if (sep_trace()) sep_print_tree("After subtracting node is : ", d);
        if (uc_is_constant(d)) {
          symbolic = uc_constant_value(d);
          if (sep_trace()) std::printf("symbolics eliminated giving %d\n", symbolic);
          // Only the local types change. The subscripts keep theirs, so dd_banerjee has to repeat
          // the elimination if the pair gets that far. A non-constant difference leaves the types
          // as they were and the subscript is rejected below.
          ta = tb = dd_LINEAR;
        }
        uc_release(d);
      }
    }
    if (ta != dd_LINEAR || tb != dd_LINEAR) {
      any_not = true;
      continue;
    }
    int32_t difference = wrap_add(symbolic, wrap_sub(a.coeffs[0].coeff, b.coeffs[0].coeff));
    int32_t ka = first_level(a), kb = first_level(b);
    int32_t common = 0, level = 0, coefficient = 0;
    int32_t guard = 0;
    // Follows both chains in step while the levels agree, stopping at the first unequal
    // coefficient. The guard bounds the walk if a chain is circular.
    while (ka > 0 && kb > 0 && ka < kCoeffSlots && kb < kCoeffSlots && ka == kb && separable &&
           guard++ < kCoeffSlots) {
      if (sep_trace()) std::printf("testing coefficient equality\n");
      if (a.coeffs[ka].coeff == b.coeffs[kb].coeff) {
        level = ka;
        coefficient = a.coeffs[ka].coeff;
        common++;
        ka = next_level(a, ka);
        kb = next_level(b, kb);
      } else {
        separable = 0;
      }
    }
    // Both chains must end together. i against i + j leaves one chain unfinished, and i against j
    // never enters the loop, so both are rejected; i + j against itself fails because common is 2.
    bool at_end = (ka <= 0 || ka >= kCoeffSlots) && (kb <= 0 || kb >= kCoeffSlots);
    if (!separable || common > 1 || !at_end) {
      any_not = true;
      continue;
    }
    auto *c = static_cast<dd_sep_val_ptr>(dd_getmem(sizeof(dd_SEP_VAL)));
    if (!c) dd_error("ERROR : Compiler is out of memory.");
    // A pair of constant subscripts is stored at level 0 with coefficient 0, which dd_sep_test
    // checks before any loop level.
    c->coefficient = common ? coefficient : 0;
    c->difference = difference;
    c->level = common ? level : 0;
    c->marked = 0;
    c->next = *list;
    *list = c;
    if (sep_trace()) {
      std::printf("separable diff and coeff : ");
      std::printf("diff is %d and coeff is %d\n", c->difference, c->coefficient);
    }
  }
  // One unsuitable subscript discards the entries of the others, as dd_sep_test would otherwise
  // take its loops for missing ones. The caller then turns to dd_banerjee.
  if (any_not) {
    empty_sep_list(list);
    return 0;
  }
  return 1;
}

void dd_sep_test(int32_t first_stmt, int32_t last_stmt, int32_t cn, dd_sep_val_ptr *list,
                 dd_edge_type_ptr *forward, dd_edge_type_ptr *backward, int32_t computing_input) {
  int32_t missing[kCoeffSlots + 1];
  int32_t nmissing = 0;
  // outer_level is the outermost level with a nonzero distance and lag is that distance. exact
  // tells whether lag may be recorded as it is or must be replaced by 0.
  int32_t outer_level = -1, lag = 0;
  bool exact = true;
  bool independent = false;
  for (int32_t level = 0; level <= cn && !independent; level++) {
    if (sep_trace()) std::printf("testing at level %d\n", level);
    int32_t found = 0;
    dd_sep_val_ptr c = find_sep_item(*list, level, &found);
    if (!c) {
      if (sep_trace()) std::printf("no reference found for this level.\n");
      // No subscript uses this loop's index, so the loop does not restrict the dependence. Level 0
      // is left out because it is not a loop.
      if (level > 0 && nmissing < kCoeffSlots) missing[nmissing++] = level;
      continue;
    }
    if (c->difference != 0) {
      if (level == 0) {
        if (sep_trace()) std::printf("differing constant terms -- no dependence.\n");
        independent = true;
        break;
      }
      if (!simple_gcd_test(c->coefficient, c->difference)) {
        if (sep_trace()) std::printf("gcd shows independence\n");
        independent = true;
        break;
      }
      // The distance is the second index minus the first: from 2*i1 + 6 = 2*i2 it is 3, so the
      // second reference reaches the element three iterations later.
      int32_t d = safe_div(c->difference, c->coefficient);
      // A distance must be smaller than the iteration count: with 10 iterations, 9 can occur but
      // 10 cannot. The magnitude is taken in 64 bits, where that of INT_MIN fits.
      int32_t loop = loop_at(first_stmt, level);
      // A count of -1 is not known: it bounds nothing.
      if (loop >= 0 && !dd_loop_array[loop].sym_iter && dd_loop_array[loop].iterations != -1 &&
          std::llabs(int64_t(d)) >= int64_t(dd_loop_array[loop].iterations)) {
        if (sep_trace()) std::printf("number of iterations make it independent.\n");
        independent = true;
        break;
      }
      // Other subscripts using the same loop must demand the same distance. a(i+1, i) against a(i,
      // i) asks for 1 and 0 at once, which no pair of iterations satisfies.
      for (dd_sep_val_ptr o = find_sep_item(*list, level, &found); o && !independent;
           o = find_sep_item(*list, level, &found)) {
        if (!simple_gcd_test(o->coefficient, o->difference)) {
          if (sep_trace()) std::printf("gcd shows independence\n");
          independent = true;
        } else if (safe_div(o->difference, o->coefficient) != d) {
          if (sep_trace()) std::printf("differing distance gives independence\n");
          independent = true;
        }
      }
      if (independent) break;
      if (outer_level < 0) {
        outer_level = level;
        lag = d;
      } else {
        // A second level with a nonzero distance means the lag of the outer loop alone no longer
        // describes the dependence, so no exact distance is recorded.
        exact = false;
      }
    } else {
      // Here the first entry demands distance 0, so any other entry at this level, including
      // further constant pairs at level 0, must have difference 0 too.
      for (dd_sep_val_ptr o = find_sep_item(*list, level, &found); o && !independent;
           o = find_sep_item(*list, level, &found)) {
        if (!simple_gcd_test(o->coefficient, o->difference)) {
          if (sep_trace()) std::printf("gcd shows independence\n");
          independent = true;
        } else if (o->difference != 0) {
          if (sep_trace()) std::printf("Nonzero difference vs zero difference shows indep\n");
          independent = true;
        }
      }
    }
  }
  // Nothing has been added to forward or backward yet, so returning here reports independence by
  // leaving them as they were.
  if (independent) {
    empty_sep_list(list);
    return;
  }
  // A statement nested deeper than the common loops also makes the distance inexact.
  if (dd_stmt_array[first_stmt].nlevel != cn || dd_stmt_array[last_stmt].nlevel != cn) exact = false;
  if (outer_level < 0) {
    if (sep_trace()) std::printf("equal subsripts -- add edges for missing loops. \n");
    for (int32_t i = 0; i < nmissing; i++) {
      if (sep_trace()) std::printf("missing loop at %d\n", missing[i]);
      // All distances are 0, so the same element is touched again on the next iteration of a loop
      // no subscript uses. That gives distance 1, in both directions.
      add_to_edge_list(forward, missing[i], 1);
      add_to_edge_list(backward, missing[i], 1);
    }
    // A statement paired with itself has no same-iteration pair unless both accesses are reads.
    if (first_stmt != last_stmt || computing_input) {
      if (dd_stmt_array[last_stmt].stmt_no < dd_stmt_array[first_stmt].stmt_no)
        add_to_edge_list(backward, 10, 0);
      else
        add_to_edge_list(forward, 10, 0);
    }
  } else {
    // A missing loop outside outer_level can carry the dependence in either direction, whatever
    // lag is. Missing loops inside it add nothing, as outer_level already carries the pair.
    for (int32_t i = 0; i < nmissing; i++)
      if (missing[i] < outer_level) {
        add_to_edge_list(forward, missing[i], 0);
        add_to_edge_list(backward, missing[i], 0);
      }
    // lag cannot be 0 here, because it is the quotient of a nonzero difference that divides
    // evenly. A negative lag means the second reference comes first: -3 is recorded backward as 3,
    // except for two reads, which keep the sign.
    if (lag > 0) {
      add_to_edge_list(forward, outer_level, exact ? lag : 0);
    } else {
      int32_t shown = computing_input ? lag : int32_t(0u - uint32_t(lag));
      add_to_edge_list(backward, outer_level, exact ? shown : 0);
    }
  }
  if (sep_trace()) std::printf("dd_sep_test returning.\n");
  empty_sep_list(list);
}

int32_t dd_banerjee(int32_t first_stmt, int32_t last_stmt, dd_subscript *s1, dd_subscript *s2, int32_t num_s1,
                    int32_t num_s2, int32_t cn, dd_edge_type_ptr *forward, dd_edge_type_ptr *backward,
                    int32_t start_level) {
  if (ban_trace()) std::printf("Entered dd_banerjee\n");
  // Returning 0 makes dd_test assume all dependences, which is the cautious answer when subscripts
  // cannot be paired up.
  if (num_s1 != num_s2) return 0;
  int32_t analysed = 0;
  loop_stack_struct *l_first = loops_of(first_stmt);
  loop_stack_struct *l_last = loops_of(last_stmt);
  for (int32_t i = 0; i <= num_s1 && i < kMaxSubscripts; i++) {
    const dd_subscript &a = s1[i];
    const dd_subscript &b = s2[i];
    subscript_type ta = a.sub_type, tb = b.sub_type;
    int64_t symbolic = 0;
    if (ta == dd_SYMBOLIC_ADD && tb == dd_SYMBOLIC_ADD) {
      tree_node_ptr d = symbolic_difference(a.coeffs[0].sym_coeff, b.coeffs[0].sym_coeff);
      if (invariant_for_pair(a.coeffs[0].sym_coeff, first_stmt, last_stmt) &&
          invariant_for_pair(b.coeffs[0].sym_coeff, first_stmt, last_stmt) && uc_is_constant(d)) {
        symbolic = uc_constant_value(d);
        ta = tb = dd_LINEAR;
      }
      uc_release(d);
    }
    // A subscript that cannot be analysed proves nothing either way.
    if (ta != dd_LINEAR || tb != dd_LINEAR) continue;
    analysed++;
    // Computed in 64 bits so that neither the subtraction nor the negation used below can
    // overflow.
    int64_t m = int64_t(a.middle) - int64_t(b.middle) + symbolic;
    // Each level is tested in both orders. The backward test swaps the references together with
    // their loop lists and uses m where the forward test uses -m.
    for (int32_t level = start_level; level <= cn; level++) {
      find_edges(-coeff_at(a, level), m, b, a, level, cn, l_last, l_first, backward);
      find_edges(-coeff_at(b, level), -m, a, b, level, cn, l_first, l_last, forward);
    }
    if (first_stmt != last_stmt) find_edges(0, -m, a, b, 10, cn, l_first, l_last, forward);
    // An analysed subscript that allows no dependence settles the pair, since all subscripts must
    // match at once. Both lists are then empty while 1 is returned, which the caller takes as
    // independence.
    if (!*forward && !*backward) break;
  }
  return analysed ? 1 : 0;
}

void dd_test(int32_t first_stmt, int32_t last_stmt, tree_node_ptr first_node, tree_node_ptr last_node,
             dd_subscript *s1, dd_subscript *s2, int32_t num_s1, int32_t num_s2, var_flow_type first_key,
             var_flow_type last_key, int32_t curr_do) {
  bool tracing = debug(dbg_test);
  if (tracing) {
    std::printf("Entered dd_test with nodes : ");
    uc_print_tree(first_node);
    uc_print_tree(last_node);
    std::printf("\n");
  }
  common_nesting = 0;
  loop_stack_struct *x = loops_of(first_stmt);
  loop_stack_struct *y = loops_of(last_stmt);
  // Counts the loops shared from the outside in and stops at the first difference, so sibling
  // loops at equal depth are not counted.
  for (; x && y && x->key == y->key; x = x->next, y = y->next) common_nesting++;
  if (tracing) std::printf("common nesting of statements %d and %d are %d\n", first_stmt, last_stmt, common_nesting);
  // Raised before any list is built, so there is nothing to release at this point.
  if (first_key < dd_IN || first_key > dd_BOTH) dd_error("Illegal kind of input/output kind encountered.\n");
  regallocation = 1;
  int32_t computing_input = first_key == dd_IN && last_key == dd_IN;
  dd_edge_type_ptr forward = nullptr;
  dd_edge_type_ptr backward = nullptr;
  dd_sep_val_ptr sep_list = nullptr;
  int32_t nest_level = dd_loop_array[curr_do].nlevel;
  dd_same_iteration_independent = 0;
  try {
    // A negative highest subscript index on both sides means neither reference has subscripts, so
    // the scalar analysis supplies the pairs.
    if (num_s1 < 0 && num_s2 < 0) {
      if (tracing) std::printf("finding scalar dependencies.\t\n");
      dd_find_scalar_depend(first_stmt, last_stmt, common_nesting, &forward, &backward, nest_level);
    } else {
      if (tracing) std::printf("finding vector dependencies.\n");
      if (num_s1 != num_s2 || dd_assume_pair || num_s1 >= kMaxSubscripts) {
        if (tracing) std::printf("different number of subscripts -- assume all deps.\n");
        assume_all(first_stmt, last_stmt, nest_level, &forward, &backward);
      } else {
        // This is a global flag, so a result left from an earlier pair has to be cleared before
        // the tests look at it.
        dd_independent = 0;
        int32_t separable = dd_is_separable(first_stmt, last_stmt, s1, s2, num_s1, &sep_list, computing_input);
        if (dd_independent) {
          if (tracing) std::printf("dd_is_separable returned is independent\n");
          empty_sep_list(&sep_list);
        } else if (separable) {
          if (tracing) std::printf("References are in separable form.\n");
          dd_sep_test(first_stmt, last_stmt, common_nesting, &sep_list, &forward, &backward, computing_input);
        } else {
          if (tracing) {
            std::printf("Non-separable subscripts, doing ban's test.\n");
            std::printf("This is going to turn off reg allocation. \n");
          }
          // Set before any edge of the pair is added, so it applies to the edges from the Banerjee
          // test and to those of the fallback alike.
          regallocation = 0;
          if (!dd_banerjee(first_stmt, last_stmt, s1, s2, num_s1, num_s2, common_nesting, &forward, &backward,
                           nest_level))
            assume_all(first_stmt, last_stmt, nest_level, &forward, &backward);
        }
        // One subscript that differs within an iteration is enough to rule out the same-iteration
        // pair, whichever test produced it.
        if (dd_same_iteration_independent) {
          drop_level(&forward, 10);
          drop_level(&backward, 10);
        }
      }
    }
    // For a statement paired with itself as output or as both, the backward list would describe
    // the same pair of accesses again, so those cases skip it.
    bool differ = first_stmt != last_stmt;
    auto both = [&](std::initializer_list<DEP_KIND> fw, std::initializer_list<DEP_KIND> bw, bool bw_ok) {
      for (DEP_KIND k : fw) add_edges(forward, first_stmt, last_stmt, k, first_node, last_node);
      if (bw_ok)
        for (DEP_KIND k : bw) add_edges(backward, first_stmt, last_stmt, k, first_node, last_node);
    };
    // Packs the two access kinds into one value; a clash between combinations would be rejected at
    // compile time as a duplicate case label. Forward, a write followed by a read is a true
    // dependence, while backward the read comes first and it is an anti dependence.
    switch (first_key * 3 + last_key) {
      case dd_IN * 3 + dd_IN: both({dd_INPUT}, {dd_INPUT}, true); break;
      case dd_IN * 3 + dd_OUT: both({dd_ANTI}, {dd_TRUE}, true); break;
      case dd_IN * 3 + dd_BOTH: both({dd_ANTI}, {dd_TRUE}, true); break;
      case dd_OUT * 3 + dd_IN: both({dd_TRUE}, {dd_ANTI}, true); break;
      case dd_OUT * 3 + dd_OUT: both({dd_OUTPUT}, {dd_OUTPUT}, differ); break;
      case dd_OUT * 3 + dd_BOTH: both({dd_OUTPUT, dd_TRUE}, {dd_OUTPUT, dd_ANTI}, true); break;
      case dd_BOTH * 3 + dd_IN: both({dd_TRUE}, {dd_ANTI}, true); break;
      case dd_BOTH * 3 + dd_OUT: both({dd_OUTPUT, dd_ANTI}, {dd_OUTPUT, dd_TRUE}, true); break;
      case dd_BOTH * 3 + dd_BOTH: both({dd_OUTPUT, dd_TRUE, dd_ANTI}, {dd_OUTPUT, dd_TRUE, dd_ANTI}, differ); break;
      default: break;
    }
  } catch (...) {
    // dd_error leaves by exception, possibly halfway through adding edges. The three lists are
    // plain pointers without destructors, so they are released here before the exception goes on
    // to the driver.
    empty_sep_list(&sep_list);
    release_edges(&forward);
    release_edges(&backward);
    throw;
  }
  release_edges(&forward);
  release_edges(&backward);
}
