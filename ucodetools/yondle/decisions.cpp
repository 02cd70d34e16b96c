// yondle's integration decisions: the call graph in postorder, the cost
// estimates of each call, and the greedy knapsack that marks the calls to
// integrate.  Estimates wrap in 32 bits as the decision rules are stated;
// the arithmetic is done on unsigned values so that wrapping is defined.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "messages.h"
#include "yondle.h"

namespace yondle {

namespace {

// Marks a procedure whose walk has begun but not ended. It must differ from 0, which means not yet
// visited, and from the final numbers, which count down from the procedure count.
constexpr int32_t kInWalk = 0x7fffffff;

inline int32_t wrap(uint32_t v) { return int32_t(v); }
inline int32_t mul(int32_t a, int32_t b) { return wrap(uint32_t(a) * uint32_t(b)); }
inline int32_t add(int32_t a, int32_t b) { return wrap(uint32_t(a) + uint32_t(b)); }
inline int32_t sub(int32_t a, int32_t b) { return wrap(uint32_t(a) - uint32_t(b)); }

bool block_test(const edge_rec *e) {
  uint32_t limit = threshold(uint32_t(e->caller->blocks), uint32_t(e->callee->blocks));
  return limit >= uint32_t(e->caller->blocks) + uint32_t(e->callee->blocks);
}

}  // namespace

// Depth first: a procedure is numbered and chained only after its callees, so calls inside a
// callee are stored before the call that leads to it. Meeting a callee still in its walk closes a
// cycle, and only that callee is marked recursive.
void postorder_walk(procedure_rec *p) {
  p->postorder = kInWalk;
  for (edge_rec *e = p->callees; e; e = e->caller_next) {
    if (e->callee->postorder == 0) postorder_walk(e->callee);
    else if (e->callee->postorder == kInWalk) e->callee->recursive = 1;
    // More edges than were counted cannot be stored; the count check after
    // the walk reports it.
    if (g.edge_c < g.edge_count) g.edges[++g.edge_c] = e;
    else g.edge_c++;
  }
  if (g.last_procedure) g.last_procedure->postorder_next = p;
  else g.postorder_chain = p;
  p->postorder_next = nullptr;
  p->postorder = g.postorder_count;
  g.last_procedure = p;
  g.postorder_count--;
}

void build_postorder() {
  g.edge_c = 0;
  // The walk stores edges from index 1, hence the extra slot.
  g.edges = static_cast<edge_rec **>(xalloc((size_t(g.edge_count) + 1) * sizeof(edge_rec *), "the edge array"));
  g.postorder_chain = nullptr;
  g.last_procedure = nullptr;
  g.postorder_count = g.procedure_count;
  postorder_walk(g.external_procedures);
  // Picks up procedures the first walk did not reach. Numbers count down once per procedure, so
  // the counter must end at 0.
  for (procedure_rec *p = g.procedure_list; p; p = p->list_next)
    if (p->postorder == 0) postorder_walk(p);
  if (g.postorder_count != 0) fail("%s", msg::kCountNotZero);
  if (g.edge_c != g.edge_count) fail("%s", msg::kEdgesMissing);
}

// With count 10, parm_size 8, 30 instructions and 3 saved registers, a callee that makes calls
// gives 10*(4+2) + 20*3 = 120 cycles and 30-4-(2+6) = 18 instructions. A callee without calls gets
// no register credit: 60 and 26.
void estimate_inline(edge_rec *e) {
  const procedure_rec *q = e->callee;
  const int32_t n = e->count;
  const int32_t w = q->parm_size / 4;
  e->cycles_saved = mul(n, add(4, w));
  e->size_growth = sub(q->instructions, 4);
  if (q->callees) {
    e->cycles_saved = add(e->cycles_saved, mul(mul(n, 2), q->regs_saved));
    e->size_growth = sub(e->size_growth, add(w, mul(2, q->regs_saved)));
  }
}

// Integrated calls are looked through, so a procedure counts as a leaf once no real call remains
// beneath it. The recursion ends because pack_knapsack never integrates a call to a procedure
// marked recursive, and each cycle contains one.
bool is_leaf(const procedure_rec *p) {
  for (const edge_rec *e = p->callees; e; e = e->caller_next)
    if (!e->inline_ || !is_leaf(e->callee)) return false;
  return true;
}

bool become_leaf(const procedure_rec *p, const edge_rec *except) {
  for (const edge_rec *e = p->callees; e; e = e->caller_next)
    if (e != except && (!e->inline_ || !is_leaf(e->callee))) return false;
  return true;
}

// Counts distinct calling procedures, not calls: two calls from the same caller still give false.
bool multiple_callers(const procedure_rec *p) {
  const edge_rec *first = p->callers;
  if (!first) return false;
  for (const edge_rec *e = first->callee_next; e; e = e->callee_next)
    if (e->caller->key != first->caller->key) return true;
  return false;
}

void set_inline(edge_rec *e) {
  e->inline_ = 1;
  e->callee->times_inlined++;
  e->caller->inlined_calls++;
  // The caller grows at once, so later block tests see the merged size.
  e->caller->blocks = add(e->caller->blocks, e->callee->blocks);
  if (g.debug) {
    write_asciz(stderr, "inline ");
    write_procedure(e->callee);
    write_asciz(stderr, " in ");
    write_procedure(e->caller);
    std::fprintf(stderr, " at line %d, %d cycles, %d instructions\n", int(e->line), int(sub(0, e->cycles_saved)),
                 int(e->size_growth));
  }
}

// Uneven sizes get a higher limit. With olimit 800, sizes 100 and 100 give 100, while 25 and 100
// give 100 / sqrt(0.25) = 200; olimit caps the result.
uint32_t threshold(uint32_t a, uint32_t b) {
  const uint32_t olimit = uint32_t(g.olimit);
  // A size of 0 makes the quotient below infinite or undefined.
  if (a == 0 || b == 0) return olimit;
  const uint32_t lo = a < b ? a : b;
  const uint32_t hi = a < b ? b : a;
  const float r = float(double(lo) / double(hi));
  const float s = std::sqrt(r);
  const float t = float(olimit >> 3);
  const float q = t / s;
  // Converting a float of 2^32 or more to uint32_t is undefined; the negated test also catches
  // NaN.
  if (!(q < 4294967296.0f)) return olimit;
  const uint32_t v = uint32_t(q);
  return v < olimit ? v : olimit;
}

void pack_knapsack() {
  int32_t kept = 0;
  for (int32_t i = 1; i <= g.edge_count; i++) {
    edge_rec *e = g.edges[i];
    procedure_rec *p = e->caller;
    procedure_rec *q = e->callee;
    if (q->start == kNoPos || p->start == kNoPos || p == q) continue;
    if (p->language != q->language) continue;
    if (p->nested && !is_leaf(q)) continue;
    if (!(e->caller_level < e->callee_level) && q->parent) continue;
    if (q->recursive) continue;
    if (q->refs_fsym && multiple_callers(q)) continue;
    if (q->no_inline) continue;
    estimate_inline(e);
    // A forced callee skips the cost and block tests, but not the filters above.
    if (q->force_inline) {
      set_inline(e);
      continue;
    }
    if (e->cycles_saved < 0) continue;
    if (!block_test(e)) continue;
    if (e->size_growth <= 0 || q->caller_count == 1) {
      set_inline(e);
      continue;
    }
    uint32_t k = uint32_t(p->blocks) >> 6;
    if (k == 0) k = 1;
    e->density = float(double(e->cycles_saved) / (double(e->size_growth) * double(k)));
    // Kept edges are packed to the front; kept never passes i, so no unread slot is overwritten.
    g.edges[++kept] = e;
  }

  int32_t sum_growth = 0;
  int32_t sum_cycles = 0;
  for (int32_t i = 1; i <= kept; i++) {
    edge_rec *e = g.edges[i];
    procedure_rec *p = e->caller;
    procedure_rec *q = e->callee;
    // An earlier round may have integrated this edge as the last remaining call of its callee.
    if (e->inline_) continue;
    if (!block_test(e)) continue;
    int32_t gr = e->size_growth;
    int32_t c = e->cycles_saved;
    const int32_t m = p->times_inlined;
    // Growth repeats in every copy of the caller. For growth 10 and two integrated calls out of
    // three, that is 30, counting the separate body; with two out of two, 20.
    if (m != 0) gr = m == p->caller_count ? mul(gr, m) : mul(gr, add(m, 1));
    // Integrating the caller's last real call makes it a leaf, which saves its own register and
    // parameter work. With 3 registers and parm_size 8, v = 6+2+2 = 10 instructions, and 10 cycles
    // per call.
    if (p->callee_count == add(p->inlined_calls, 1) && is_leaf(q) && become_leaf(p, e)) {
      const int32_t v = add(add(mul(2, p->regs_saved), p->parm_size / 4), 2);
      gr = sub(gr, v);
      c = add(c, mul(v, p->call_total));
    }
    // Large callers pay more: the factor stays 1 through 255 blocks and becomes 2 at 256.
    uint32_t k = uint32_t(p->blocks) >> 7;
    if (k == 0) k = 1;
    const int32_t gk = mul(gr, int32_t(k));
    // The ratio gk / c: a zero c is +infinity for a positive gk (refused),
    // -infinity or undefined otherwise (accepted).
    bool refused;
    if (c == 0) refused = gk > 0;
    else refused = double(g.space_time_tradeoff) < double(gk) / double(c);
    if (refused) continue;
    set_inline(e);
    sum_growth = add(sum_growth, gr);
    sum_cycles = add(sum_cycles, c);
    // One call to the callee is left. Integrating it too lets the sum drop the instructions of the
    // callee's separate body.
    if (q->caller_count == add(q->times_inlined, 1) && !q->no_inline) {
      edge_rec *e2 = q->callers;
      while (e2 && e2->inline_) e2 = e2->callee_next;
      if (e2 && e2->caller->start != kNoPos && e2->cycles_saved >= 0) {
        set_inline(e2);
        sum_growth = add(sum_growth, sub(e2->size_growth, q->instructions));
        sum_cycles = add(sum_cycles, e2->cycles_saved);
      }
    }
  }
  if (g.debug) {
    if (g.total_cycles != 0)
      std::fprintf(stderr, "Estimated runtime relative to original: %.2f\n",
                   double(uint32_t(sub(g.total_cycles, sum_cycles))) / double(uint32_t(g.total_cycles)));
    if (g.total_size != 0)
      std::fprintf(stderr, "Estimated size relative to original: %.2f\n",
                   double(uint32_t(add(g.total_size, sum_growth))) / double(uint32_t(g.total_size)));
  }
}

}  // namespace yondle
