// Debug listings of the dependence data on standard output.  Nodes are shown
// by a number of the procedure's node store, not by address, so that the
// listings do not change from run to run.
#include "dddump.h"

#include <cstdio>

#include "globals.h"
#include "loops.h"
#include "print.h"
#include "ucutil.h"

namespace {

// Indexed by the DEP_KIND values 0 to 5, so the order must follow that enum; table_kind answers
// UNKN? for a value outside the range.
const char *const kTableKinds[] = {"LINDEP", "TRUE", "ANTI", "CNTRL", "OUTPUT", "INPUT"};

const char *table_kind(int32_t k) { return k >= 0 && k <= 5 ? kTableKinds[k] : "UNKN?"; }

// A bound or step is shown by its symbolic tree when it has one; the integer counts only when the
// tree is null.
void print_tree_or(tree_node_ptr t, int32_t value, const char *format) {
  if (t)
    uc_print_tree(t);
  else
    std::printf(format, value);
}

}  // namespace

// Prints both tables row by row and not along their links, so the link columns can be followed by
// row number. The column titles come back every 32 rows.
void dd_dump_edges() {
  std::printf("dd_stmt_edges dump:\n");
  for (int32_t i = 0; i < curr_no_of_stmt_edges; i++) {
    if (i % 32 == 0) std::printf(" # src  node     # edge 1st_e  last_e nextSt symbol\n");
    const dd_stmt_edges_struct &r = dd_stmt_edges[i];
    std::printf("%2d.%-4d %8x %-7d%-7d%-7d%-7d%-7d\n", i, r.source, uc_node_number(r.node), r.no_of_edges,
                r.first_edge, r.last_edge, r.next_stmt_edge, r.symbol);
  }
  std::printf("\n");
  std::printf("dd_node_edges dump:\n");
  for (int32_t i = 0; i < curr_no_of_node_edges; i++) {
    if (i % 32 == 0)
      std::printf(" # src_node snk_node src  sink dep_tp level thrhld dltbl regalc nxtsrc nxtsnk\n");
    const dd_node_edges_struct &e = dd_node_edges[i];
    std::printf("%2d.%8x %8x %-4d %-4d %-9s%-6d%-7d%-6d%-7d%-7d%-2d\n", i, uc_node_number(e.source_node),
                uc_node_number(e.sink_node), e.src, e.sink, table_kind(e.kind_of_dep), e.level, e.threshold,
                e.deletable, e.regallocatable, e.next_src_edge, e.next_sink_edge);
  }
  std::printf("\n");
}

void dd_dump_dep_kind(int32_t kind) {
  switch (kind) {
    case dd_TRUE: std::fputs("TRUE", stdout); break;
    case dd_ANTI: std::fputs("ANTI", stdout); break;
    case dd_CONTROL: std::fputs("CONTROL", stdout); break;
    case dd_OUTPUT: std::fputs("OUTPUT", stdout); break;
    case dd_INPUT: std::fputs("INPUT", stdout); break;
    default: std::fputs("UNKN?", stdout); break;
  }
}

void dd_dump_class(int32_t type) {
  switch (type) {
    case dd_LINEAR: std::fputs("LINEAR", stdout); break;
    case dd_SYMBOLIC_ADD: std::fputs("SYMBOLIC ADD", stdout); break;
    case dd_SYMBOLIC_MUL: std::fputs("SYMBOLIC MUL", stdout); break;
    case dd_SYMBOLIC: std::fputs("SYMBOLIC", stdout); break;
    case dd_NONLINEAR: std::fputs("NON_LINEAR", stdout); break;
    default: std::fputs("ILLEGAL", stdout); break;
  }
}

// Lists the edges that start in one loop nest. For each statement it follows the def_edges chain
// of dd_stmt_edges records, and for each record the next_src_edge chain of dd_node_edges from
// first_edge. Statements are printed by stmt_no, not by array index.
void dd_dump_graph(int32_t curr_do) {
  const dd_loop_struct &l = dd_loop_array[curr_do];
  std::printf("Loop Information for loop %d : \n", curr_do);
  dd_dump_loop_info(curr_do);
  std::printf("\n");
  std::printf("EDGE_NO FROM\tTO\tDEP\tLEVEL THRESHOLD EXPRFROM\tEXPRTO\n");
  std::printf("\n");
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = dd_stmt_array[i].next_stmt) {
    for (int32_t r = dd_stmt_array[i].def_edges; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
      const dd_stmt_edges_struct &rec = dd_stmt_edges[r];
      int32_t e = rec.first_edge;
      // The count bounds the walk as well as the -1 end mark, so a record prints no more than
      // no_of_edges edges even where next_src_edge runs on.
      for (int32_t k = 0; k < rec.no_of_edges && e != -1; k++, e = dd_node_edges[e].next_src_edge) {
        const dd_node_edges_struct &n = dd_node_edges[e];
        std::printf("%d   ", e);
        std::printf("%d\t%d\t", dd_stmt_array[rec.source].stmt_no, dd_stmt_array[n.sink].stmt_no);
        dd_dump_dep_kind(n.kind_of_dep);
        std::printf("\t%d\t", n.level);
        std::printf("%d\t", n.threshold);
        uc_print_tree(n.source_node);
        std::printf("\t");
        uc_print_tree(n.sink_node);
        std::printf("\n");
      }
    }
    if (i == dd_last_stmt) break;
  }
}

void dd_dump_subscripts(const dd_subscript *s1, int32_t no_s1) {
  // no_s1 is the index of the last subscript, so -1 prints nothing. For a reference with more than
  // kMaxSubscripts subscripts it can lie past the described slots, hence the second limit.
  for (int32_t i = 0; i <= no_s1 && i < kMaxSubscripts; i++) {
    const dd_subscript &s = s1[i];
    std::printf("Subscript no : %d\n", i);
    std::printf("\tfirst %d, no_nonzero %d, middle %d\n", s.first, s.no_nonzero, s.middle);
    std::printf("\tsymbolic middle : ");
    uc_print_tree(s.sym_middle);
    std::printf("\n\tsymbolic subscript :");
    uc_print_tree(s.sub_node);
    std::printf("\n\tClass : ");
    dd_dump_class(s.sub_type);
    std::printf("\n");
    std::printf("\tCoefficients are : \n");
    // Level 0 is printed apart from the list, since an integer constant alone does not link it.
    // With a symbolic constant it is on the list and appears twice.
    std::printf("\tlevel 0 const coeff %d next %d sym_coeff : ", s.coeffs[0].coeff, s.coeffs[0].next_coeff);
    uc_print_tree(s.coeffs[0].sym_coeff);
    std::printf("\n");
    // Ends the walk after kCoeffSlots steps should the next_coeff links form a ring.
    int32_t guard = 0;
    for (int32_t k = s.first; k >= 0 && k < kCoeffSlots && guard < kCoeffSlots; k = s.coeffs[k].next_coeff, guard++) {
      std::printf("\tlevel %d const coeff %d next %d sym_coeff : ", k, s.coeffs[k].coeff, s.coeffs[k].next_coeff);
      uc_print_tree(s.coeffs[k].sym_coeff);
      std::printf("\n");
    }
  }
}

void print_spaces(int32_t spaces) {
  for (int32_t i = 0; i < spaces; i++) std::fputc('\t', stdout);
}

// Prints one loop as pseudo-source and calls itself for each nested loop, one tab deeper. The
// result is the statement after the loop's br_index, where the caller carries on, or -1 if there
// is none.
int32_t dd_dump_loop(int32_t curr_do, int32_t spaces) {
  if (curr_do == -1) return -1;
  const dd_loop_struct &l = dd_loop_array[curr_do];
  print_spaces(spaces);
  const char *name = l.symbol >= 0 && l.symbol < st_num_symbols() ? symtab[l.symbol].var_name : "";
  std::printf("DO %s = ", name);
  print_tree_or(l.sym_lower, l.lower_bnd, "%d");
  std::printf(", ");
  print_tree_or(l.sym_upper, l.upper_bnd, "%d");
  std::printf(", ");
  print_tree_or(l.sym_step, l.step, "%d");
  std::printf("\n");
  // Starting after do_index keeps the loop's own opening statement from being taken for a nested
  // loop.
  int32_t i = l.do_index >= 0 ? dd_stmt_array[l.do_index].next_stmt : -1;
  while (i != -1 && i != l.br_index) {
    uc_check_stmt_range(i);
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) {
      i = dd_stmt_array[i].next_stmt;
      continue;
    }
    Uopcode opc = t->ucode.Opc;
    // The body listing ends at Ultrm; the statements from there up to br_index are not printed.
    if (opc == Ultrm) break;
    if (opc == Ulbgn) {
      i = dd_dump_loop(dd_stmt_array[i].do_stmt_index, spaces + 1);
      if (i == -1) return -1;
      continue;
    }
    if (opc != Ulbdy && opc != Ulend && opc != Ulbd && opc != Uubd && opc != Ustep) {
      print_spaces(spaces + 1);
      uc_print_tree(t);
      std::printf("\n");
    }
    i = dd_stmt_array[i].next_stmt;
  }
  std::printf("\n");
  print_spaces(spaces);
  std::printf("ENDDO\n");
  return l.br_index >= 0 ? dd_stmt_array[l.br_index].next_stmt : -1;
}
