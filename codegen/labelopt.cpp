// Label optimisation: jump threading and inversion, dead code, the flow
// graph, block moving and unreachable blocks.
#include "labelopt.h"

#include <array>
#include <deque>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

#include "crossjump.h"
#include "phases.h"
#include "report.h"

namespace {

// Simplifies jumps, labels and unreachable code on one statement chain, in two rounds built on
// shared marks and a shared graph. Each round takes fresh marks, then localopt retargets jumps and
// puts the reference mark on the labels they still use. build_flow_graph deletes unmarked labels,
// links the remaining heads by edges and overwrites their marks with the block mark, so that in
// delete_dead_blocks the reference mark can mean reached from an entry. The order matters: the
// graph needs settled targets, and moving or deleting blocks needs the graph.
constexpr std::string_view kModule = "labelopt";

// ---- statement classes ----

enum : uint8_t {
  kTransparent = 1 << 0,    // skipped looking for a jump's real target
  kEndsDead = 1 << 1,       // dead code after a transfer stops here
  kKeptDead = 1 << 2,       // stays in dead code after a transfer
  kKeptUnreached = 1 << 3,  // stays in an unreachable block
};

// Ulab is in two classes: target scans pass through it, yet it ends dead code, since a jump
// elsewhere may lead to it. Uend and Ustp stop a dead-code scan by themselves, but
// delete_dead_blocks runs on past them and has to be told to keep them.
constexpr std::array<uint8_t, kUopcodeCount> kClass = [] {
  std::array<uint8_t, kUopcodeCount> c{};
  for (Uopcode op : {Ucomm, Udef, Ulab, Ulex, Uloc, Uoptn, Usdef, Ubgnb, Uendb, Uunal, Unop})
    c[op] |= kTransparent;
  for (Uopcode op : {Ubgn, Uclab, Uend, Uent, Ueof, Ulab, Ustp, Uaent}) c[op] |= kEndsDead;
  for (Uopcode op : {Ucomm, Udef, Ulex, Uoptn, Usdef, Ubgnb, Uendb}) c[op] |= kKeptDead;
  for (Uopcode op : {Udef, Uend, Ulex, Uoptn, Ustp, Ubgnb, Uendb}) c[op] |= kKeptUnreached;
  return c;
}();

// The range test guards the table index. An opcode beyond the table is in no class, so it stops
// the transparent scans and is not kept in dead code.
bool is(const tree_node *s, uint8_t cls) {
  return s->u.Opc < kUopcodeCount && (kClass[s->u.Opc] & cls) != 0;
}

bool is_jump_with_target(const tree_node *s) {
  return s->u.Opc == Utjp || s->u.Opc == Ufjp || s->u.Opc == Uujp;
}

// Uent, Ulab, Uaent: the heads next_bb and prior_bb step between.
bool is_bb(const tree_node *s) {
  return s->u.Opc == Uent || s->u.Opc == Ulab || s->u.Opc == Uaent;
}

// A Uclab with entries has marks and edges of its own, yet next_bb and prior_bb step past it. A
// case table therefore travels with the block before it in move_blocks.
bool is_block_head(const tree_node *s) {
  return is_bb(s) || (s->u.Opc == Uclab && s->u.Length != 0);
}

bool reachable_from_outside(const tree_node *label) {
  return label->u.Lexlev != 0 || label->u.Length != 0;
}

// ---- pass state ----

uint8_t reference_mark;
uint8_t block_mark;
rt::Text *dump_file;
bool dump_flag;

struct edge_lists {
  flow_edge *out = nullptr;
  flow_edge *in = nullptr;
};

// The graph of the current pass.  The edges live until the next pass's
// localopt.
std::unordered_map<const tree_node *, edge_lists> graph;
// The lists in graph hold plain pointers to these elements, so the container must not relocate
// them as it grows; a deque does not when appended to.
std::deque<flow_edge> edge_store;

void clear_graph() {
  graph.clear();
  edge_store.clear();
}

void set_reference_mark(tree_node *label) {
  if (label != nullptr) label->mark = reference_mark;
}

// ---- localopt ----

// 2a: one step of threading.  Labels with Lexlev 0 right behind the target
// are the same place; an Uujp reached through them is followed once.
tree_node *thread_target(tree_node *target) {
  // With L1, L2, Uujp L9 on the chain and both labels of Lexlev 0, a jump to L1 gets L9; with an
  // ordinary statement in place of the Uujp it gets L2. Only one Uujp is followed, so a cycle of
  // jumps cannot loop here.
  tree_node *q = target->next;
  while (q != nullptr && is(q, kTransparent)) {
    if (q->u.Opc == Ulab) {
      if (q->u.Lexlev != 0) return target;
      target = q;
    }
    q = q->next;
  }
  if (q != nullptr && q->u.Opc == Uujp && q->op2 != nullptr) return q->op2;
  return target;
}

// Whether label is among the transparent statements after s.
bool label_follows(const tree_node *s, const tree_node *label) {
  for (const tree_node *q = s->next; q != nullptr && is(q, kTransparent); q = q->next)
    if (q == label) return true;
  return false;
}

uint8_t swapped_likelihood(uint8_t lexlev) {
  if (lexlev == 0) return 0;
  return lexlev == 1 ? 2 : 1;
}

// Step 2 for a jump s with a target.
void optimise_jump(tree_node *s) {
  // Repeats only after an inversion, which gives s a new target to thread and new statements
  // behind it. Each repeat has deleted one Uujp, so the loop ends.
  for (;;) {
    if (s->op2 == nullptr) return;
    s->op2 = thread_target(s->op2);

    bool label_passed = false;
    tree_node *q = s->next;
    while (q != nullptr && is(q, kTransparent)) {
      if (q->u.Opc == Ulab) {
        if (q->u.Lexlev != 0) break;
        if (q == s->op2) {  // control goes there anyway
          delete_statement(s);
          return;
        }
        // A label between the two jumps means the Uujp can be entered from elsewhere, so it must
        // not be folded into the conditional jump.
        label_passed = true;
      }
      q = q->next;
    }

    // A conditional jump over an unconditional one to right behind it.
    if (!label_passed && s->u.Opc != Uujp && q != nullptr && q->u.Opc == Uujp &&
        q->op2 != nullptr) {
      // Ufjp L1, Uujp L2, L1 becomes Utjp L2, L1. Dead code behind u goes first, since it would
      // hide L1 from label_follows.
      tree_node *u = q;
      delete_dead_code(u);
      if (label_follows(u, s->op2)) {
        s->u.Opc = s->u.Opc == Utjp ? Ufjp : Utjp;
        s->op2 = u->op2;
        s->u.Lexlev = swapped_likelihood(s->u.Lexlev);
        delete_statement(u);
        continue;
      }
    }
    // Marked only once the target is final, so a label that threading bypassed stays unmarked
    // unless something else uses it.
    set_reference_mark(s->op2);
    return;
  }
}

// Step 3: the entries of a case table; returns the last one.
tree_node *thread_case_entries(tree_node *clab) {
  tree_node *e = clab;
  for (int32_t i = 0; i < clab->u.Length && e->next != nullptr; ++i) {
    e = e->next;
    if (e->u.Opc != Uujp || e->op2 == nullptr) continue;
    tree_node *target = e->op2;
    tree_node *q = target->next;
    while (q != nullptr && is(q, kTransparent)) {
      if (q->u.Opc == Ulab && q->u.Lexlev != 0) target = q;
      q = q->next;
    }
    if (q != nullptr && q->u.Opc == Uujp && q->op2 != nullptr) target = q->op2;
    e->op2 = target;
    set_reference_mark(target);
  }
  return e;
}

// ---- the graph ----

void walk_from(tree_node *b) {
  // The explicit stack keeps long chains of blocks off the call stack. Blocks are marked when
  // pushed, not when popped, so none is pushed twice and cycles end.
  std::vector<tree_node *> stack;
  b->mark = reference_mark;
  stack.push_back(b);
  while (!stack.empty()) {
    tree_node *h = stack.back();
    stack.pop_back();
    for (flow_edge *e = out_edges(h); e != nullptr; e = e->next_out) {
      if (e->to->mark == reference_mark) continue;
      e->to->mark = reference_mark;
      stack.push_back(e->to);
    }
  }
}

void write_number(rt::Text &f, const tree_node *n) {
  rt::write_string(f, " L");
  rt::write_cardinal(f, n->number, 0);
}

// Prior links may be missing where tree building spliced lists in through
// next only; the backward walks need them.
void relink_prior(tree_node *list) {
  for (tree_node *s = list; s != nullptr && s->next != nullptr; s = s->next) s->next->prior = s;
}

void tree_dump(std::string_view heading, tree_node *list) {
  if (!dump_flag || dump_file == nullptr) return;
  rt::Text &f = *dump_file;
  rt::write_string(f, heading);
  rt::writeln(f);
  rt::writeln(f);
  print_tree(f, list, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  rt::writeln(f);
  rt::flush(f);
}

}  // namespace

void start_label_pass() {
  reference_mark = next_mark();
  block_mark = next_mark();
}

void set_flow_dump(rt::Text *dump, bool dumping) {
  dump_file = dump;
  dump_flag = dumping;
}

bool has_reference_mark(const tree_node *n) { return n->mark == reference_mark; }

void delete_dead_code(tree_node *s) {
  for (tree_node *q = s->next; q != nullptr && !is(q, kEndsDead); q = q->next)
    if (!is(q, kKeptDead)) delete_statement(q);
}

void localopt(tree_node *list) {
  clear_graph();
  for (tree_node *s = list; s != nullptr; s = s->next) {
    switch (s->u.Opc) {
      case Uclab: case Ulab: case Uent: case Uaent:
        s->op1 = nullptr;
        s->op2 = nullptr;
        break;
      // Has to precede optimise_jump: once the dead statements are gone, an Uujp whose target
      // label comes right after them is recognised as a jump to the next place.
      case Uujp: case Uxjp: case Uret:
        delete_dead_code(s);
        break;
      default:
        break;
    }
    if (is_jump_with_target(s)) {
      optimise_jump(s);
    } else if (s->u.Opc == Uclab && s->u.Length != 0) {
      // Continues behind the table. Visited one by one, the first Uujp entry would have the
      // entries after it deleted as dead code.
      s = thread_case_entries(s);
    } else if (s->u.Opc == Uijp) {
      for (tree_node *m = s->op2; m != nullptr; m = m->next) set_reference_mark(m->op1);
    }
  }
}

// Keeps one edge per pair of heads, so two case entries with the same target share one. A null end
// is ignored, which covers a jump without a target or before the first head.
void add_edge(tree_node *from, tree_node *to) {
  if (from == nullptr || to == nullptr || !no_edge(from, to)) return;
  try {
    edge_store.push_back(flow_edge{from, to, nullptr, nullptr});
    flow_edge *e = &edge_store.back();
    edge_lists &f = graph[from];
    e->next_out = f.out;
    f.out = e;
    edge_lists &t = graph[to];
    e->next_in = t.in;
    t.in = e;
  } catch (const std::bad_alloc &) {
    internal_error(212, kModule, msg_no_memory);
  }
}

bool no_edge(const tree_node *from, const tree_node *to) {
  if (from == nullptr) return true;
  for (flow_edge *e = out_edges(from); e != nullptr; e = e->next_out)
    if (e->to == to) return false;
  return true;
}

flow_edge *out_edges(const tree_node *b) {
  auto it = graph.find(b);
  return it == graph.end() ? nullptr : it->second.out;
}

flow_edge *in_edges(const tree_node *b) {
  auto it = graph.find(b);
  return it == graph.end() ? nullptr : it->second.in;
}

tree_node *next_bb(tree_node *s) {
  for (tree_node *q = s->next; q != nullptr; q = q->next)
    if (is_bb(q)) return q;
  return nullptr;
}

tree_node *prior_bb(tree_node *s) {
  for (tree_node *q = s->prior; q != nullptr; q = q->prior)
    if (is_bb(q)) return q;
  return nullptr;
}

bool ends_in_xjp(tree_node *s) {
  for (tree_node *q = s->next; q != nullptr; q = q->next) {
    if (q->u.Opc == Uxjp) return true;
    if (is_bb(q)) return false;
  }
  return false;
}

void postorder_walk(tree_node *b) {
  if (b != nullptr) walk_from(b);
}

void build_flow_graph(tree_node *list) {
  // h is the head of the current block, e the latest Uent, and f says whether control can fall
  // through to the statement being looked at.
  tree_node *h = nullptr;
  tree_node *e = nullptr;
  bool f = false;
  for (tree_node *s = list; s != nullptr; s = s->next) {
    switch (s->u.Opc) {
      case Uent:
        s->mark = block_mark;
        f = true;
        h = s;
        e = s;
        break;
      case Uaent:
        s->mark = block_mark;
        f = true;
        h = s;
        add_edge(e, s);
        break;
      case Ulab:
        // No jump uses this label. With f set, the block of h simply runs on through it; with f
        // clear nothing falls in either, so the statements behind it are dead as well.
        if (s->mark != reference_mark && !reachable_from_outside(s)) {
          delete_statement(s);
          if (!f) delete_dead_code(s);
          break;
        }
        // The edge from the entry lets the walk in delete_dead_blocks reach this label and all it
        // leads to.
        if (reachable_from_outside(s)) add_edge(e, s);
        if (f) add_edge(h, s);
        f = true;
        h = s;
        s->mark = block_mark;
        break;
      case Uclab:
        if (s->u.Length != 0) {
          h = s;
          s->mark = block_mark;
        }
        break;
      case Uujp: case Uxjp:
        add_edge(h, s->op2);
        f = false;
        break;
      case Ufjp: case Utjp:
        add_edge(h, s->op2);
        break;
      case Uijp:
        f = false;
        for (tree_node *m = s->op2; m != nullptr; m = m->next) add_edge(h, m->op1);
        break;
      case Uret:
        f = false;
        break;
      default:
        break;
    }
  }
}

void move_blocks(tree_node *list) {
  tree_node *b = list;
  while (b != nullptr && b->u.Opc != Uent) b = b->next;
  while (b != nullptr) {
    tree_node *n = next_bb(b);
    if (n == nullptr) return;
    tree_node *u = n->prior;
    // The block must end in an Uujp directly before n and have no edge to n, so that code put
    // between them breaks no fall-through.
    if (no_edge(b, n) && u != nullptr && u->u.Opc == Uujp && u->op2 != nullptr) {
      tree_node *target = u->op2;
      // The piece to move runs from target up to t. Nothing may fall into it or out of its end. An
      // edge to t is accepted if the block ends in an Uxjp, because that edge then comes from a
      // jump and not from falling through.
      tree_node *t = next_bb(target);
      // The block must not hold the jump itself, nor be the block already
      // behind it.
      if (t != nullptr && target != b && target != n && target->prior != nullptr &&
          (ends_in_xjp(target) || no_edge(target, t)) && no_edge(prior_bb(target), target)) {
        // The order b, n, target, t becomes b, target, n, t. last must be read before t->prior
        // changes. Edges join heads, not positions, so the graph still holds.
        tree_node *last = t->prior;
        target->prior->next = t;
        t->prior = target->prior;
        u->next = target;
        target->prior = u;
        last->next = n;
        n->prior = last;
        return;
      }
    }
    b = n;
  }
}

void delete_dead_blocks(tree_node *list) {
  bool d = false;
  for (tree_node *s = list; s != nullptr; s = s->next) {
    if (is_block_head(s)) {
      // The walk must run before any mark is tested below, as each head is judged when the loop
      // gets to it.
      if (s->u.Opc == Uent || s->u.Opc == Uaent) postorder_walk(s);
      if (dump_flag) print_edges(s);
      bool marked = s->mark == reference_mark;
      // The verdict on a head holds for all statements up to the next head, and for the head
      // itself.
      d = s->u.Opc == Uclab ? !marked : !marked && !reachable_from_outside(s);
    }
    if (d && !is(s, kKeptUnreached)) delete_statement(s);
  }
}

void print_edges(tree_node *b) {
  if (dump_file == nullptr) return;
  rt::Text &f = *dump_file;
  rt::write_string(f, "L");
  rt::write_cardinal(f, b->number, 0);
  rt::write_string(f, " IN:");
  for (flow_edge *e = in_edges(b); e != nullptr; e = e->next_in) write_number(f, e->from);
  rt::write_string(f, " OUT:");
  for (flow_edge *e = out_edges(b); e != nullptr; e = e->next_out) write_number(f, e->to);
  rt::writeln(f);
}

void labelopt(tree_node *list, rt::Text &dump, bool dumping, bool cross_jump_flag) {
  if (list == nullptr) return;
  set_flow_dump(&dump, dumping);
  relink_prior(list);

  start_label_pass();
  localopt(list);
  build_flow_graph(list);
  move_blocks(list);
  tree_dump("Tree dump after 1st localopt:", list);

  delete_dead_blocks(list);
  tree_dump("Tree dump after 1st label phase:", list);

  if (cross_jump_flag) {
    cross_jump(list);
    tree_dump("Tree dump after cross jumping", list);
  }

  // The second round picks up what the first exposed, such as an Uujp whose target block now
  // stands right behind it.
  start_label_pass();
  localopt(list);
  build_flow_graph(list);
  delete_dead_blocks(list);
  tree_dump("Tree dump after 2nd label phase:", list);
}
