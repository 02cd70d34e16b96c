// DO-loop discovery: one pass over the statements along the loop markers,
// then the checks that decide which loops later phases may touch, the nest
// tree, the iteration counts and the body scan.
#include "loops.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "ucutil.h"

namespace {

// Loop numbers and levels are 16 and 8 bits wide in the records.
constexpr int32_t kMaxLoops = 32000;
constexpr int32_t kMaxDepth = 254;

// A loop whose body has been entered. It is pushed at Ulbdy and popped at Ulend, so the stack
// holds the loops enclosing the current statement, innermost last.
struct Open {
  int32_t loop;
  int32_t level;
};

bool trace() { return debug(dbg_bldinfo); }

// Puts the entry at the head of the list; the tail is set by the first entry alone and stays right
// because later ones go in front.
void add_loop_element(dd_stmt_struct &s, int32_t loop, int32_t stmt) {
  auto *e = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
  if (!e) dd_error("ERROR : Compiler is out of memory.");
  e->key = loop;
  e->val = stmt;
  e->next = static_cast<loop_stack_struct *>(s.loops.head);
  s.loops.head = e;
  if (!s.loops.tail) s.loops.tail = e;
}

// curr is the loop whose markers are being collected, from Ulbgn on, while the stack gains it only
// at Ulbdy. Markers found with no current loop are passed over.
void dd_find_do_loops() {
  int32_t curr = -1;
  int32_t depth = 0;
  std::vector<Open> stack;
  // Starts at -1 so that the increment at each Ulbgn gives the number of the new loop; the
  // increment at the end turns the last number into a count.
  dd_next_do = -1;
  for (int32_t i = dd_last_stmt >= 0 ? 0 : -1; i != -1; i = dd_stmt_array[i].next_stmt) {
    uc_check_stmt_range(i);
    dd_stmt_struct &s = dd_stmt_array[i];
    tree_node_ptr t = s.statement;
    bool ordinary = false;
    if (t) {
      // Looked up again for each statement, because dd_initSpace may move the loop array when a
      // new loop begins.
      dd_loop_struct *l = curr >= 0 ? &dd_loop_array[curr] : nullptr;
      switch (t->ucode.Opc) {
        case Ulbgn:
          if (dd_next_do + 1 >= kMaxLoops) dd_error("ERROR : Too many loops in procedure.");
          dd_next_do++;
          // This grows the loop array alone, so the reference s into the statement array stays
          // good.
          if (dd_next_do >= dd_num_dos) dd_initSpace(0, 1);
          dd_init_loop_struct(dd_next_do);
          curr = dd_next_do;
          dd_loop_array[curr].loop_begin = i;
          s.do_stmt_index = int16_t(curr);
          break;
        case Ustep:
          if (l) l->step = t->ucode.I1;
          break;
        case Uctrl:
          if (l) {
            l->loop_ctrl = i;
            uc_release(l->index_var);
            // The copy of the marker is turned into a load of the index variable, the form in
            // which later code uses it. change_loop_vars does the reverse when it rebuilds the
            // marker.
            l->index_var = uc_copy(t);
            l->index_var->ucode.Opc = Ulod;
            l->symbol = l->old_symbol = t->symbol;
          }
          break;
        case Uclbd:
          if (l) {
            l->lower_bnd = t->ucode.I1;
            // A separate flag is needed because a bound of 0 is a valid value and cannot show that
            // no bound was seen.
            l->loop_lbd = 1;
          }
          break;
        case Ucubd:
          if (l) {
            l->upper_bnd = t->ucode.I1;
            l->loop_ubd = 1;
          }
          break;
        case Ustr:
          // A store of a value wrapped in Ulbd or Uubd gives a symbolic bound: the tree under the
          // wrapper is copied into the loop record. Any other store is an ordinary statement.
          if (l && t->mchild && (t->mchild->ucode.Opc == Ulbd || t->mchild->ucode.Opc == Uubd)) {
            if (t->mchild->ucode.Opc == Ulbd) {
              uc_release(l->sym_lower);
              l->sym_lower = uc_copy(t->mchild->mchild);
              l->loop_lbd = 1;
            } else {
              uc_release(l->sym_upper);
              l->sym_upper = uc_copy(t->mchild->mchild);
              l->loop_ubd = 1;
            }
          } else {
            ordinary = true;
          }
          break;
        case Ufjp:
        case Utjp:
          if (l && t->mchild) {
            // The upper bound can also stand directly in a comparison, on either side, without
            // having been stored first.
            for (tree_node_ptr side : {t->mchild->lchild, t->mchild->rchild}) {
              if (side && side->ucode.Opc == Uubd) {
                uc_release(l->sym_upper);
                l->sym_upper = uc_copy(side->mchild);
                l->loop_ubd = 1;
              }
            }
          }
          break;
        case Ulbdy:
          if (l) {
            if (depth >= kMaxDepth) dd_error("ERROR : Loops nested too deeply.");
            depth++;
            stack.push_back({curr, depth});
            l->body = i;
            l->do_index = s.next_stmt;
            l->nlevel = uint8_t(depth);
          }
          break;
        case Ultrm:
          if (l) {
            l->br_index = l->loop_trm = i;
            // The depth drops here but the stack is popped at Ulend. An ordinary statement in the
            // trailer of a level 2 loop thus gets nlevel 1, while do_stmt_index and the loop list
            // still name the inner loop.
            if (depth > 0) depth--;
          }
          break;
        case Ulend:
          if (l) {
            l->loop_end = i;
            if (!stack.empty()) stack.pop_back();
            // The enclosing loop becomes current again, so its own Ultrm and Ulend reach the right
            // record.
            curr = stack.empty() ? -1 : stack.back().loop;
          }
          break;
        default:
          ordinary = true;
          break;
      }
    }
    if (ordinary) {
      if (depth > 0)
        // Prepended innermost first, so the list reads outermost first.
        for (auto o = stack.rbegin(); o != stack.rend(); ++o) add_loop_element(s, o->loop, i);
      s.nlevel = int16_t(depth);
      s.do_stmt_index = int16_t(curr);
    }
    if (i == dd_last_stmt) break;
  }
  dd_next_do++;
}

// Marks loops with a missing marker, bound, index or step. dd_bldinfo skips them, which keeps its
// walks from starting at statement -1 and its constant count from dividing by a zero step.
void first_ignore_checks() {
  for (int32_t k = 0; k < dd_next_do; k++) {
    dd_loop_struct &l = dd_loop_array[k];
    if (l.do_index == -1 || l.loop_begin == -1 || l.loop_end == -1 || (l.step == 0 && !l.sym_step) ||
        !l.index_var || !l.loop_lbd || !l.loop_ubd || l.body == -1 || l.loop_trm == -1)
      l.ignore_loop = 1;
  }
}

// Loops are numbered in the order they begin, so a nest is rebuilt from the levels alone. For
// levels 1, 2, 3, 2 loop 1 becomes the child of loop 0 and loop 2 the child of loop 1; for loop 3,
// prev steps back from 2 to 1, whose sibling it becomes.
void set_loop_structure() {
  int32_t prev = 0;
  for (int32_t k = 1; k < dd_next_do && dd_loop_array[k].nlevel != 0; k++) {
    int32_t level = dd_loop_array[k].nlevel;
    while (prev >= 0 && level < dd_loop_array[prev].nlevel) prev--;
    if (prev < 0) return;
    if (level > dd_loop_array[prev].nlevel) {
      dd_loop_array[prev].child = int16_t(k);
    } else if (level == dd_loop_array[prev].nlevel) {
      dd_loop_array[prev].sibling = int16_t(k);
    }
    prev = k;
  }
}

// The division is done in 64 bits because -2147483648 / -1 does not fit in 32; the result is cut
// back to the low 32 bits. A zero divisor gives 0.
int32_t div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  return int32_t(uint32_t(uint64_t(int64_t(a) / int64_t(b))));
}

void set_iterations(int32_t k) {
  dd_loop_struct &l = dd_loop_array[k];
  if (!l.sym_lower && !l.sym_upper && !l.sym_step) {
    // The count is (upper - lower + step) / step: 1 to 10 by 3 gives 12 / 3 = 4, and 10 to 1 by -3
    // gives -12 / -3 = 4. An empty loop can give a negative count, as 5 to 1 by 1 gives -3, so
    // users must test for greater than zero. Unsigned arithmetic lets the span wrap.
    int32_t span = int32_t(uint32_t(l.upper_bnd) - uint32_t(l.lower_bnd) + uint32_t(l.step));
    l.iterations = div32(span, l.step);
    return;
  }
  tree_node_ptr u = l.sym_upper ? uc_copy(l.sym_upper) : gn_int_const_node(l.upper_bnd);
  tree_node_ptr lo = l.sym_lower ? uc_copy(l.sym_lower) : gn_int_const_node(l.lower_bnd);
  bool unit = !l.sym_step && l.step == 1;
  tree_node_ptr s = l.sym_step ? uc_copy(l.sym_step) : gn_int_const_node(l.step);
  tree_node_ptr sum = gn_add_node(Jdt, gn_sub_node(Jdt, u, lo), s);
  if (unit) {
    l.sym_iter = sum;
  } else {
    // The first step tree already belongs to the sum, so the divisor needs a tree of its own.
    tree_node_ptr s2 = l.sym_step ? uc_copy(l.sym_step) : gn_int_const_node(l.step);
    l.sym_iter = gn_div_node(Jdt, sum, s2);
  }
  if (trace()) {
    std::fputs("symbolic iterations is : ", stdout);
    uc_print_tree(l.sym_iter);
    std::fputs("\n", stdout);
  }
}

void set_other_info(int32_t k) {
  dd_loop_struct &l = dd_loop_array[k];
  // Labels of the body: a conditional jump to any other label leaves it.
  std::unordered_set<int32_t> labels;
  for (int32_t i = l.body; i != -1 && i != l.loop_trm; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && t->ucode.Opc == Ulab) labels.insert(t->ucode.I1);
    if (i == dd_last_stmt) break;
  }
  // The walk starts behind the loop's own body marker, so these two flags describe the headers and
  // trailers of nested loops.
  bool in_header = false;
  bool in_trailer = false;
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (i == dd_last_stmt) break;
    if (!t) continue;
    switch (t->ucode.Opc) {
      case Ustr: case Uistr: case Uloc: case Ulab: case Uclbd: case Ucubd: case Ulbd: case Uubd:
      case Uctrl: case Ustep: case Ucomm: case Uvreg: case Ufsym: case Uinit: case Usdef:
        break;
      case Ufjp:
      case Utjp:
        // A jump to a label of the body does not count as an exit. The counts stop at 255; the
        // test below needs to know just whether they are zero.
        if (!labels.count(t->ucode.I1) && l.no_of_exits < 255) l.no_of_exits++;
        break;
      case Ucup:
      case Uicuf:
        if (l.nfuncs < 255) l.nfuncs++;
        break;
      case Uujp:
        // A goto in the body proper counts as an exit even when its label lies in the body. In the
        // header or trailer of a nested loop it belongs to the loop's own control and counts only
        // if it leaves.
        if (!in_header && !in_trailer) {
          if (trace()) {
            std::fputs("Found a goto : ", stdout);
            uc_print_tree(t);
          }
          if (l.no_of_exits < 255) l.no_of_exits++;
        } else if (!labels.count(t->ucode.I1) && l.no_of_exits < 255) {
          l.no_of_exits++;
        }
        break;
      case Uijp:
        if (l.no_of_exits < 255) l.no_of_exits++;
        break;
      case Ulbgn: in_header = true; break;
      case Ulbdy: in_header = false; break;
      case Ultrm: in_trailer = true; break;
      case Ulend: in_trailer = false; break;
      // An opcode not listed above makes the loop ineligible, so a new kind of statement has to be
      // added here before loops containing it are handled.
      default:
        if (trace()) {
          std::printf("Setting ignore loop in default case. %d\n", k);
          uc_print_tree(t);
          std::fputs("\n", stdout);
        }
        l.ignore_loop = 1;
        break;
    }
  }
  if (l.no_of_exits > 0 || l.nfuncs > 0) l.ignore_loop = 1;
}

// Looks at the root of the tree alone: it must be one of these operations with type Jdt. Otherwise
// the loop and the loops around it are marked.
void check_do(int32_t k, tree_node_ptr tree) {
  if (!tree) return;
  switch (tree->ucode.Opc) {
    case Uadd: case Usub: case Umpy: case Udiv: case Umod: case Urem: case Ulod: case Ustr:
    case Uilod: case Uistr:
      if (tree->ucode.Dtype == Jdt) return;
      break;
    default:
      break;
  }
  int32_t level = dd_loop_array[k].nlevel;
  // Going back through the numbers, the first loop met at each lower level is the one that
  // encloses k. With levels 1, 2, 2, 3 and k = 3, loops 3, 2 and 0 are marked and loop 1 is not.
  for (int32_t j = k; j >= 0 && level >= 1; j--) {
    if (dd_loop_array[j].nlevel == level) {
      dd_loop_array[j].ignore_loop = 1;
      level--;
    }
  }
}

// Only the first nested loop's mark reaches its parent.
bool ignore_flag = false;
void set_ignore_loops(int32_t first) {
  // The siblings are gathered first; each then has its children settled before its own mark is
  // decided. ignore_flag carries the result up from the recursive call.
  std::vector<int32_t> chain;
  for (int32_t k = first; k != -1; k = dd_loop_array[k].sibling) chain.push_back(k);
  for (int32_t k : chain) {
    set_ignore_loops(dd_loop_array[k].child);
    if (!dd_loop_array[k].ignore_loop && ignore_flag) dd_loop_array[k].ignore_loop = 1;
    // A loop without children leaves the flag as it was, so it has to be cleared before the next
    // sibling.
    ignore_flag = false;
  }
  if (!chain.empty()) ignore_flag = dd_loop_array[chain.front()].ignore_loop != 0;
}

// constant is a printf format with one %d for value, whereas symbolic is printed as plain text
// before the tree.
void print_bound(const char *constant, const char *symbolic, tree_node_ptr tree, int32_t value) {
  if (tree) {
    std::fputs(symbolic, stdout);
    uc_print_tree(tree);
    std::fputs("\n", stdout);
  } else {
    std::printf(constant, value);
  }
}

}  // namespace

// Finding the loops fills the records that the checks read, and the checks decide which loops get
// counts and a body scan. Marks are passed up the nest last, when each loop's own mark is settled.
void dd_bldinfo() {
  dd_find_do_loops();
  first_ignore_checks();
  if (dd_next_do > 0) set_loop_structure();
  for (int32_t k = 0; k < dd_next_do; k++) {
    if (dd_loop_array[k].ignore_loop) continue;
    set_iterations(k);
    dd_loop_struct &l = dd_loop_array[k];
    // Counted from statement indices with both ends included: do_index 5 and br_index 9 give 5.
    l.num_stmts = l.br_index - l.do_index + 1;
    set_other_info(k);
    check_do(k, l.index_var);
    check_do(k, l.sym_lower);
    check_do(k, l.sym_upper);
    check_do(k, l.sym_step);
  }
  // Printed before set_ignore_loops, so the ignore_loop shown does not yet include a mark taken
  // over from a nested loop.
  if (trace())
    for (int32_t k = 0; k < dd_next_do; k++) dd_dump_loop_info(k);
  ignore_flag = false;
  if (dd_next_do > 0) set_ignore_loops(0);
}

void dd_dump_loop_info(int32_t k) {
  const dd_loop_struct &l = dd_loop_array[k];
  std::printf("Dumping out info about %d loop\n", k);
  std::printf("\tlabel_index        %d\n", l.do_index);
  std::printf("\tbranch_index       %d\n", l.br_index);
  std::printf("\tnesting_level    : %d\n", l.nlevel);
  std::printf("\tnum of functions : %d\n", l.nfuncs);
  print_bound("\tlbnd : %d", "\tsymbolic lower bnd \n\t\t\t", l.sym_lower, l.lower_bnd);
  print_bound("\tubnd : %d", "\tsymbolic upper bnd \n\t\t\t", l.sym_upper, l.upper_bnd);
  print_bound("\tcstep : %d\n", "\tsymbolic step \n\t\t\t", l.sym_step, l.step);
  print_bound("\tconst iterations : %d\n", "\tsymbolic iterations \n\t\t\t", l.sym_iter, l.iterations);
  std::fputs("\tindex_variable is : ", stdout);
  uc_print_tree(l.index_var);
  std::fputs("\n", stdout);
  // The symbol may be unset or out of range for an incomplete loop, which then prints an empty
  // name.
  const char *name = l.symbol >= 0 && l.symbol < st_num_symbols() ? symtab[l.symbol].var_name : "";
  std::printf("\tindex_var name : %s\n", name);
  if (l.no_of_exits || l.no_of_vols) std::printf("\tno of exits %d, no of vols %d\n", l.no_of_exits, l.no_of_vols);
  std::printf(" \tignore_loop %d, touchy %d\n", l.ignore_loop, l.touchy);
  std::printf("\tno of stmts : %d\n", l.num_stmts);
  std::printf("\tbody  : %d\tloop_end : %d\tloop_beg : %d\tloop_trm : %d\tloop_lbd : %d\tloop_ubd : %d", l.body,
              l.loop_end, l.loop_begin, l.loop_trm, l.loop_lbd, l.loop_ubd);
  std::printf("\n\tsibling is %d child is %d\n", l.sibling, l.child);
  std::fputs("\n", stdout);
}
