// The transformation driver: which loop nests are worked on, their
// statements grouped into pi-blocks (components tied by dependences), and
// the fixed order of transformations applied to each nest.
#include "pt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dddump.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"

// Next free slot of pb_member_array. It is reset once in pt_main, not for each nest, so the blocks
// of all nests of a procedure lie one after another in the same array.
int32_t pb_next_member = 0;

namespace {

// Working state of the component search.
std::vector<int32_t> stack;
// Last depth-first number handed out by pb_tarjan; restarted at 0 for every nest.
int32_t count = 0;
// Nesting level of the loop whose blocks are being built; follow ignores dependences of a lower
// level.
int32_t lowest_level = 0;
// The innermost loop whose scalar stores were counted last.
int32_t last_do = -1;

bool tr_piblock() { return debug(dbg_piblock); }

tree_node_ptr tree(int32_t i) { return dd_stmt_array[i].statement; }
// A statement without a tree reads as Unop, so callers can compare opcodes without a null test.
Uopcode root(int32_t i) { return tree(i) ? Uopcode(tree(i)->ucode.Opc) : Unop; }

// The statement after i in program order, -1 after the last one.
int32_t next(int32_t i) { return i == dd_last_stmt ? -1 : dd_stmt_array[i].next_stmt; }

int32_t member_slot() {
  if (pb_next_member >= pb_member_count) {
    // Grows by half, but to at least 16 slots beyond the one needed: 100 full slots become 150,
    // while 20 become 36 rather than 30.
    int32_t wanted = std::max(pb_member_count + pb_member_count / 2, pb_next_member + 16);
    if (!pb_resize(pb_member_array, pb_member_count, wanted))
      dd_error("ERROR : Compiler is out of memory allocating piblocks.");
  }
  return pb_next_member++;
}

// pb_next_piblock is the index of the last block made, not of a free one, so it is advanced first.
// The realloc may move the array: references to blocks taken before this call must not be used
// after it.
int32_t new_piblock() {
  pb_next_piblock++;
  if (!dd_piblock_array || pb_next_piblock >= pb_max_piblock) {
    int32_t wanted = std::max(pb_max_piblock * 2, pb_next_piblock + 1);
    void *p = std::realloc(dd_piblock_array, size_t(wanted) * sizeof(piblock_struct));
    if (!p) {
      // Takes the increment back so that the index still names the last existing block.
      pb_next_piblock--;
      dd_error("ERROR : Compiler is out of memory.");
    }
    dd_piblock_array = static_cast<piblock_struct *>(p);
    pb_max_piblock = wanted;
  }
  return pb_next_piblock;
}

// The range is tested before the table is read, because an edge may lead to a statement that has
// no entry.
bool valid(int32_t s) { return s >= 0 && s < pb_stmt_count && pb_stmt_array[s].valid_stmt; }

void pb_tarjan(int32_t s);

// One edge of s towards other.
void follow(int32_t s, int32_t e, int32_t rec, int32_t other) {
  dd_node_edges_struct &edge = dd_node_edges[e];
  int32_t level = edge.level;
  if (tr_piblock())
    std::printf("looking at edge %d from %d to %d at level %d\n", e, dd_stmt_edges[rec].source, other, level);
  bool control = edge.kind_of_dep == dd_CONTROL;
  pb_local_struct *ps = &pb_stmt_array[s];
  // An edge that leaves the candidate statements, or whose level lies below the loop being worked
  // on, cannot tie statements here. It is marked deletable and not followed: with a loop at level
  // 2, an edge of level 1 ends here.
  if (!valid(other) || level < lowest_level) {
    edge.deletable = 1;
    return;
  }
  pb_local_struct &po = pb_stmt_array[other];
  if (!po.visited) {
    // While other is explored, s carries the level of this edge. If other is still on the stack
    // afterwards, both may share a block and the smaller level stays; if its block is closed, the
    // old value returns. With 3 remembered and an edge of level 2, the outcome is 2 in the first
    // case and 3 in the second. Control edges do not set the level.
    int16_t remembered = ps->parallel_level;
    if (!control) ps->parallel_level = int16_t(level);
    pb_tarjan(other);
    ps = &pb_stmt_array[s];
    ps->lowlink = std::min(ps->lowlink, pb_stmt_array[other].lowlink);
    if (pb_stmt_array[other].on_stack)
      ps->parallel_level = std::min(remembered, ps->parallel_level);
    else
      ps->parallel_level = remembered;
  } else if (po.dfno < ps->dfno && po.on_stack) {
    // An edge back to an earlier statement still on the stack closes a cycle, so s cannot be the
    // root of its own block.
    ps->lowlink = std::min(ps->lowlink, po.dfno);
    if (!control) ps->parallel_level = int16_t(std::min<int32_t>(ps->parallel_level, level));
  } else if (po.on_stack) {
    // An edge to s itself or to a later statement on the stack leaves lowlink as it is, but its
    // level still counts.
    if (!control) ps->parallel_level = int16_t(std::min<int32_t>(ps->parallel_level, level));
  } else if (tr_piblock()) {
    std::printf("Ignoring a cross edge.\n");
  }
}

// Edges hang in two chains: outgoing ones are linked by next_src_edge and lead to the sink,
// incoming ones by next_sink_edge and lead to the source. The two must not be mixed.
void walk_edges(int32_t s, int32_t rec, bool outgoing) {
  for (; rec != -1; rec = dd_stmt_edges[rec].next_stmt_edge) {
    int32_t e = dd_stmt_edges[rec].first_edge;
    // A record without a first edge ends the whole walk, not just this record.
    if (e == -1) return;
    for (int32_t n = dd_stmt_edges[rec].no_of_edges; n > 0 && e != -1; n--) {
      const dd_node_edges_struct &edge = dd_node_edges[e];
      int32_t other = outgoing ? edge.sink : edge.src;
      int32_t following = outgoing ? edge.next_src_edge : edge.next_sink_edge;
      follow(s, e, rec, other);
      e = following;
    }
  }
}

// Numbers s, pushes it and explores its edges; if lowlink still equals its own number, s is the
// root, and everything from s upwards on the stack becomes one pi-block.
void pb_tarjan(int32_t s) {
  if (tr_piblock()) std::printf("Entered pb_tarjan with stmt : %d\n", s);
  count++;
  pb_local_struct &p = pb_stmt_array[s];
  p.visited = 1;
  p.dfno = p.lowlink = count;
  p.on_stack = 1;
  // Starting value for a minimum; a statement with no usable edge other than control edges keeps
  // it.
  p.parallel_level = 10;
  stack.push_back(s);
  walk_edges(s, dd_stmt_array[s].def_edges, true);
  // Incoming edges are followed as well, so a one-way dependence can tie two statements. If s has
  // number 1 and reaches other as number 2, the same edge met from the other end gives other
  // lowlink 1, and it joins the block of s.
  walk_edges(s, dd_stmt_array[s].sink_edges, false);
  // Not a root: s stays on the stack for the earlier statement that will close the block.
  if (pb_stmt_array[s].dfno != pb_stmt_array[s].lowlink) return;
  int32_t pb = new_piblock();
  piblock_struct &b = dd_piblock_array[pb];
  // Memory gained by realloc is uninitialised, so the entry is cleared before use.
  b = piblock_struct{};
  b.first_member = b.last_member = -1;
  b.no_members = 0;
  b.loop_no = -1;
  b.level = int16_t(lowest_level);
  b.min_parallel_level = 10;
  b.min_nesting = 10;
  for (;;) {
    int32_t q = stack.back();
    stack.pop_back();
    if (tr_piblock()) std::printf("adding statement %d to piblock %d\n", q, pb);
    pb_stmt_array[q].on_stack = 0;
    dd_stmt_array[q].piblock = int16_t(pb);
    int32_t slot = member_slot();
    // Each new member ends the chain until the next is linked behind it. No other code takes slots
    // during this loop, so the members are also adjacent, which pt_dump_piblock relies on.
    pb_member_array[slot] = {q, -1};
    piblock_struct &c = dd_piblock_array[pb];
    if (c.first_member == -1)
      c.first_member = slot;
    else
      pb_member_array[c.last_member].next_stmt = slot;
    c.last_member = slot;
    c.no_members++;
    c.min_nesting = std::min<int16_t>(c.min_nesting, dd_stmt_array[q].nlevel);
    c.min_parallel_level = std::min(c.min_parallel_level, pb_stmt_array[q].parallel_level);
    if (q == s) break;
  }
  piblock_struct &c = dd_piblock_array[pb];
  // This test must come first: at level 10 the untouched starting minimum of 10 would equal
  // lowest_level and select pt_REGISTER. For a loop at level 1, a dependence of level 1 gives
  // pt_REGISTER; if all are of level 2 or there are none, and no member is nested less deeply than
  // 1, the result is pt_PARALLEL.
  if (lowest_level == 10)
    c.kind = pt_SERIAL;
  else if (c.min_parallel_level == lowest_level)
    c.kind = pt_REGISTER;
  else if (c.min_nesting < lowest_level)
    c.kind = pt_SERIAL;
  else
    c.kind = pt_PARALLEL;
}

// Skips from an inner loop's begin marker past its body marker, or from its
// termination marker past its end marker and the final-value code after
// it; the statement to go on from, -1 at the end of the chain.
int32_t skip_marker(int32_t i) {
  Uopcode want = root(i) == Ulbgn ? Ulbdy : Ulend;
  for (i = next(i); i != -1; i = next(i)) {
    if (root(i) != want) continue;
    if (want == Ulend) {
      // The final-value code follows the end marker but belongs to the inner loop, so it is
      // skipped with it; -1 means there is none.
      int32_t f = pt_final_code_end(i);
      if (f != -1) i = f;
    }
    return next(i);
  }
  return -1;
}

void process(int32_t k) {
  if (debug(dbg_ptmain)) std::printf("Working on loop no %d\n", k);
  // The blocks must exist before pt_optimize runs, and the listing shows them as they were before
  // any transformation.
  pt_build_piblocks(k);
  if (debug(dbg_ptmain)) pt_print_piblock(k);
  pt_optimize(k);
  if (debug(dbg_ptmain)) dd_dump_graph(k);
}

bool is_jump(Uopcode o) { return o == Ufjp || o == Utjp || o == Uujp || o == Uxjp || o == Uijp; }

}  // namespace

// Returns the last statement of the final-value code behind an end marker, or -1 if something else
// follows. Statements without a tree are passed over.
int32_t pt_final_code_end(int32_t lend) {
  // Normalisation writes either one store marked as its own, or a store, a
  // conditional jump over a second store and the jump's label (marked).
  int32_t i = next(lend);
  while (i != -1 && !tree(i)) i = next(i);
  if (i == -1 || root(i) != Ustr) return -1;
  if (dd_stmt_array[i].gen_kind == 1) return i;
  const Uopcode shape[] = {Ufjp, Ustr, Ulab};
  for (Uopcode want : shape) {
    i = next(i);
    while (i != -1 && !tree(i)) i = next(i);
    if (i == -1 || root(i) != want) return -1;
  }
  // The shape alone is not proof, since ordinary statements may look the same; the mark on the
  // label decides.
  return dd_stmt_array[i].gen_kind == 1 ? i : -1;
}

bool pt_body_has_jump(int32_t curr_do) {
  const dd_loop_struct &l = dd_loop_array[curr_do];
  for (int32_t i = l.do_index; i != -1 && i != l.loop_trm;) {
    Uopcode o = root(i);
    // The header and trailer of an inner loop hold its own control jumps and are skipped; its body
    // is still searched.
    if (o == Ulbgn || o == Ultrm) {
      i = skip_marker(i);
      continue;
    }
    if (tree(i) && is_jump(o)) return true;
    i = next(i);
  }
  return false;
}

void pt_main() {
  if (dd_next_do < 1) return;
  // Pointers and counts are cleared together, so that pb_resize starts from empty tables for this
  // procedure.
  pb_next_member = 0;
  std::free(pb_stmt_array);
  std::free(pb_member_array);
  pb_stmt_array = nullptr;
  pb_member_array = nullptr;
  pb_stmt_count = pb_member_count = 0;
  if (!pb_resize(pb_stmt_array, pb_stmt_count, dd_num_stmts + 1) ||
      !pb_resize(pb_member_array, pb_member_count, dd_num_stmts + 1))
    dd_error("ERROR : Compiler is out of memory allocating piblock struct.\n");
  pt_empty_reset();
  // Loops with an index from here on were appended during this run.
  int32_t first_count = dd_next_do;
  bool outer_ignored = false;
  // The bound is read at every step: an interchange appends the loops it
  // builds, and a new outermost nest is worked on like the others (its
  // inner loops are part of it).
  for (int32_t k = 0; k < dd_next_do; k++) {
    const dd_loop_struct &l = dd_loop_array[k];
    if (l.unrolled) continue;
    bool outermost = l.nlevel < 2;
    if (k >= first_count) {
      if (!outermost || l.ignore_loop) continue;
    } else if (outermost) {
      // An inner loop is normally handled as part of its outermost loop. Only when that one is
      // ignored do the inner loops behind it count as nests of their own: with loop 0 ignored,
      // loop 1 at level 2 is processed; otherwise it is passed over.
      outer_ignored = l.ignore_loop != 0;
      if (outer_ignored) continue;
    } else if (l.ignore_loop || !outer_ignored) {
      continue;
    }
    // A jump inside the body would be moved without its label, or its
    // guarded store without the guard: such a nest is left as it is.
    if (dd_loop_array[k].do_index == -1 || pt_body_has_jump(k)) continue;
    process(k);
  }
  // The member and block arrays stay allocated; only the per-statement table ends with this run.
  std::free(pb_stmt_array);
  pb_stmt_array = nullptr;
  pb_stmt_count = 0;
}

void pt_build_piblocks(int32_t curr_do) {
  if (tr_piblock()) std::printf("Entered build piblocks\n");
  const dd_loop_struct &l = dd_loop_array[curr_do];
  // Allocated on first use only; from then on new_piblock enlarges it.
  if (!dd_piblock_array) {
    int32_t n = std::max<int32_t>(l.num_stmts, 1);
    dd_piblock_array = static_cast<piblock_struct *>(std::calloc(size_t(n) + 1, sizeof(piblock_struct)));
    if (!dd_piblock_array) dd_error("ERROR : compiler is out of memory.");
    pb_max_piblock = n;
  }
  // Statements added since the tables were made get entries too.
  if (pb_stmt_count < dd_next_stmt + 1 && !pb_resize(pb_stmt_array, pb_stmt_count, dd_num_stmts + 1))
    dd_error("ERROR : Compiler is out of memory allocating stmt piblocks.");
  for (int32_t i = l.body; i != -1 && i != l.loop_trm; i = next(i)) {
    pb_local_struct &p = pb_stmt_array[i];
    // Cleared before the tree test, so a statement that has lost its tree cannot keep an earlier
    // mark.
    p.valid_stmt = 0;
    if (!tree(i)) continue;
    Uopcode o = root(i);
    // Only calls, stores and conditional jumps become members of blocks.
    if (o == Ucup || o == Ufjp || o == Uistr || o == Ustr || o == Utjp) p.valid_stmt = 1;
    p.on_stack = p.visited = 0;
  }
  stack.clear();
  count = 0;
  // Must be set before the first pb_tarjan, which compares edge levels and classifies blocks with
  // it.
  lowest_level = l.nlevel;
  for (int32_t i = l.do_index; i != -1 && i != l.loop_trm;) {
    if (!tree(i)) {
      i = next(i);
      continue;
    }
    Uopcode o = root(i);
    if (o == Ulbgn || o == Ultrm) {
      i = skip_marker(i);
      continue;
    }
    // A visited statement was already placed through the edges of an earlier one; starting from it
    // again would put it into a second block.
    if (o != Uinit && o != Usdef && o != Ufsym && pb_stmt_array[i].valid_stmt && !pb_stmt_array[i].visited)
      pb_tarjan(i);
    i = next(i);
  }
}

void pt_optimize(int32_t curr_do) {
  if (debug(dbg_opt)) {
    std::printf("\n\n\n Entered pt_optimize with : %d\n", curr_do);
    dd_dump_loop(curr_do, 1);
  }
  const dd_loop_struct &l = dd_loop_array[curr_do];
  // The interchange for cache is tried only on loops neither interchanged nor unrolled before; the
  // one for registers below has no such condition.
  if (!l.interchanged && !l.unrolled && !debug(dbg_turnoff_inter)) {
    pt_loop_inter_for_cache(curr_do);
    pt_remove_empty_loops(curr_do);
    // The loop is looked up again instead of using l, because an interchange appends loops and the
    // array may have moved. An ignored loop gets no further work.
    if (dd_loop_array[curr_do].ignore_loop) return;
  }
  pt_loop_inter_for_reg(curr_do);
  pt_remove_empty_loops(curr_do);
  if (dd_loop_array[curr_do].ignore_loop) return;
  int32_t mask = do_regalloc(curr_do);
  if (debug(dbg_opt)) std::printf("register allocator returned %x\n", unsigned(mask));
}

int32_t do_regalloc(int32_t curr_do) {
  // Forces a fresh count even if the previous call ended on the same loop.
  last_do = -1;
  pt_num_ints = pt_num_floats = 0;
  int32_t mask = 0;
  if (dd_loop_array[curr_do].do_index == -1) return 1;
  for (int32_t i = dd_loop_array[curr_do].do_index; i != -1 && i != dd_loop_array[curr_do].br_index; i = next(i)) {
    if (debug(dbg_opt) && tree(i)) {
      std::printf("Checking on stmt : %d\n", i);
      uc_print_tree(tree(i));
    }
    pt_find_num_regs(i);
    // Stops only when both limits are reached: 40 integer and 5 floating stores go on, 33 and 17
    // end the walk and also skip pt_remove_reg_shuffle.
    if (pt_num_ints < 33 || pt_num_floats < 17)
      mask |= pt_regalloc(i);
    else
      return mask;
  }
  pt_remove_reg_shuffle(curr_do);
  return mask;
}

void pt_find_num_regs(int32_t statement) {
  const dd_stmt_struct &s = dd_stmt_array[statement];
  // A statement outside any loop has an empty loop list and resets both counts.
  if (!s.loops.tail) {
    pt_num_ints = pt_num_floats = 0;
    return;
  }
  int32_t loop = static_cast<loop_stack_struct *>(s.loops.tail)->key;
  if (loop == -1) return;
  const dd_loop_struct &l = dd_loop_array[loop];
  if (l.child != -1) {
    // For a loop with children the counts stay as they are, but recording it makes the next
    // innermost loop count anew.
    last_do = loop;
    return;
  }
  if (loop == last_do) return;
  pt_num_ints = pt_num_floats = 0;
  // Counts store statements, not distinct variables: two stores to the same symbol add 2.
  for (int32_t i = l.body; i != -1 && i != l.loop_trm; i = next(i)) {
    if (root(i) != Ustr) continue;
    unsigned dt = tree(i)->ucode.Dtype;
    if (dt == Jdt)
      pt_num_ints++;
    else if (dt == Qdt || dt == Rdt)
      pt_num_floats++;
  }
  last_do = loop;
}

void pt_print_piblock(int32_t curr_do) {
  const dd_loop_struct &l = dd_loop_array[curr_do];
  // Goes statement by statement, so a block with several members is listed once for each of them.
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = next(i)) {
    std::printf("For statement : %d\n", i);
    pt_dump_piblock(dd_stmt_array[i].piblock);
  }
}

void pt_dump_pib_kind(int32_t kind) {
  static const char *const names[] = {"SEQUENTIAL", "PARALLEL", "SERIAL", "REGISTER"};
  if (kind >= 0 && kind < 4) std::fputs(names[kind], stdout);
}

void pt_dump_piblock(int32_t piblock) {
  // The upper bound is inclusive because pb_next_piblock is itself the index of the last block.
  if (piblock < 0 || piblock > pb_next_piblock) return;
  const piblock_struct &b = dd_piblock_array[piblock];
  std::printf("Piblock : %d\n", piblock);
  std::printf("\tFirst member is %d\n", b.first_member);
  std::printf("\tno_of_members %d, level %d, min_parallel_level %d\n", b.no_members, b.level,
              b.min_parallel_level);
  std::printf("\tKind : ");
  pt_dump_pib_kind(b.kind);
  std::printf(" min_nesting : %d\n", b.min_nesting);
  std::printf("\tmembers : \n");
  // Steps through adjacent slots instead of following next_stmt, relying on the way pb_tarjan
  // fills them.
  for (int32_t m = 0, slot = b.first_member; m < b.no_members && slot >= 0 && slot < pb_member_count; m++, slot++) {
    std::printf("\t");
    uc_print_tree(dd_stmt_array[pb_member_array[slot].cur_stmt].statement);
    std::printf("\n");
  }
}

void pt_dump_opt_kind(int32_t kind) {
  static const char *const names[] = {"INTERCHANGE", "REGISTER ALLOCATION", "LOOP_UNROLL", "CODE_MOTION", "",
                                      "NULL"};
  if (kind >= 0 && kind < 6) std::fputs(names[kind], stdout);
}

