// Translation's procedure bookkeeping: the per-procedure facts (leaf,
// calls, variable arguments, the virtual-register ranges), the mapping of
// call arguments to registers, the regions of reuse, and the tail-call
// test.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "binasm.h"
#include "cse.h"
#include "frame.h"
#include "globals.h"
#include "report.h"
#include "translate.h"
#include "translate_internal.h"

bool leaf;
bool has_entry;
bool varargs;
int32_t calls;
tree_node *mst_node;
Datatype proc_dtype;
uint8_t proc_lexlev;
int32_t proc_arg_words;

namespace {

constexpr std::string_view kModule = "translate";
constexpr std::string_view msg_vreg_before_def = "virtual registers before the frame definition";

// A reuse region spans at most this many source lines.
constexpr int32_t kMaxRegionLines = 76;
// The stack pointer as register memory.
constexpr int32_t kStackPointerOffset = 116;

constexpr int32_t kMinArgWords = 4;

tree_node *current_chain;

// ---- virtual-register ranges ----

// Argument registers and the caller-saved temporaries; integer offsets
// are 4 x the register, floating ones 4 x the even register of a pair.
void leaf_ranges() {
  if (n_parm_regs == 4) {
    vreg_offset = 16;
    max_vreg_offset = 16 + 4 * (4 + n_unsaved_regs);
  } else {
    vreg_offset = 32;
    max_vreg_offset = 32 + 4 * n_unsaved_regs;
  }
  if (2 * n_fp_parm_regs == 4) {
    fp_vreg_offset = 176;
    max_fp_vreg_offset = 176 + 8 * (n_unsaved_fp_regs + n_fp_parm_regs);
  } else {
    fp_vreg_offset = 192;
    max_fp_vreg_offset = 192 + 8 * n_unsaved_fp_regs;
  }
}

void entry(tree_node *n) {
  leaf = true;
  has_entry = false;
  leaf_ranges();
  vreg_count = 0;
  clear_reuse_tables();
  no_cse_flag = 0;
  calls = 0;
  varargs = false;
  pdefs = nullptr;
  mst_node = nullptr;
  // No argument list is open: no argument word is in a register yet.
  for (auto &p : pars) p = -1;
  use_real_fp_for_proc = use_real_fp_for_all || use_fp || (n->u.Extrnal & 2) != 0;
  proc_dtype = n->u.Dtype;
  proc_lexlev = n->u.Lexlev;
  proc_arg_words = std::max<int32_t>(n->u.Pop, kMinArgWords);
}

void options(tree_node *n) {
  if (n->u.I1 != 1) return;
  // Variable-argument procedures keep their argument registers out of the
  // virtual-register pool.
  varargs = true;
  vreg_offset = 32;
  max_vreg_offset = 32 + 4 * n_unsaved_regs;
  fp_vreg_offset = 192;
  max_fp_vreg_offset = 192 + 8 * n_unsaved_fp_regs;
}

void definition(tree_node *n) {
  if (n->u.Mtype == Mmt && !pseudo_leaf) {
    // Definitions precede the virtual registers on the chain; ranges
    // changing under assigned registers would hand a register out twice.
    if (vreg_count != 0) internal_error(1110, kModule, msg_vreg_before_def);
    leaf = false;
    if (n->u.I1 == 1) has_entry = true;
    // A procedure that calls keeps its variables in callee-saved registers.
    vreg_offset = 64;
    max_vreg_offset = 64 + 4 * n_saved_regs;
    fp_vreg_offset = 208;
    max_fp_vreg_offset = 208 + 8 * n_saved_fp_regs;
  } else if (n->u.Mtype == Pmt) {
    pdefs = n->op1;
    if (!leaf || varargs) return;
    // Parameters passed in registers keep them: virtual registers start
    // above the last argument register used (at most register 8, $f16).
    for (tree_node *d = pdefs; d != nullptr && d->u.offset2 != -1; d = d->next) {
      unsigned r = parm_reg(d);
      int64_t end = int64_t(d->u.offset2) + d->u.Length;
      if (r >= 4 && int64_t(r) <= int64_t(n_parm_regs) + 3)
        vreg_offset = int32_t(4 * std::min<int64_t>((end + 3) / 4, 8));
      else
        fp_vreg_offset = int32_t(4 * std::min<int64_t>(2 * ((end + 7) / 8), 48));
    }
  }
}

// The argument list of the call at hand; each list serves one call.
void map_arguments(int32_t limit, bool fix_reads) {
  if (mst_node == nullptr) return;
  map_pars_to_regs(mst_node, limit);
  if (fix_reads) fix_amt_ref(mst_node);
  mst_node = nullptr;
}

// Argument registers the call declares: the top three bits of Push.
int32_t declared_arg_regs(const tree_node *n) {
  int32_t k = n->u.Push / 32;
  return k > 0 ? k : -1;
}

void call(tree_node *n) {
  map_arguments(declared_arg_regs(n), true);
  n->u.Mtype = Zmt;
  if (is_tail_call(n)) {
    n->u.Mtype = tail_call_mark;
  } else if ((n->u.Extrnal & 2) != 0) {
    if ((n->u.Extrnal & 16) != 0) {
      pseudo_leaf = false;
      ++calls;
    }
  } else {
    ++calls;
  }
  clear_reuse_tables();
}

void source_line(tree_node *n) {
  current_line = n->u.Length;
  if (opt_cse == 1) {
    // Values are reused only within one source line.
    expr_count = 0;
    load_count = 0;
    bb_size = 1;
    return;
  }
  // The line that brings a region to its limit starts the next region.
  if (bb_size < kMaxRegionLines) ++bb_size;
  if (bb_size >= kMaxRegionLines) {
    expr_count = 0;
    load_count = 0;
    bb_size = 1;
  }
}

void become_stack_pointer(tree_node *n, Uopcode opc) {
  n->u.Opc = opc;
  n->u.Mtype = Rmt;
  n->u.offset = kStackPointerOffset;
  n->u.Length = 4;
  n->u.Lexlev = 0;
}

// ---- the tail-call test ----

bool non_executable(unsigned opc) {
  switch (opc) {
    case Ucomm: case Udef: case Ulex: case Uloc: case Uoptn: case Usdef: case Ubgnb: case Uendb:
    case Unop:
      return true;
    default:
      return false;
  }
}

// A copy of the result register onto itself.
bool result_copy(const tree_node *s) {
  if (s->u.Opc != Ustr) return false;
  unsigned r = ureg(s->u);
  if (r != 2 && r != 32) return false;
  const tree_node *v = s->op1;
  return v != nullptr && v->u.Opc == Ulod && v->u.Mtype == Rmt && v->u.offset == s->u.offset;
}

// The first statement after s that does anything; labels pass.
const tree_node *next_executable(const tree_node *s) {
  for (s = s->next; s != nullptr && (non_executable(s->u.Opc) || s->u.Opc == Ulab); s = s->next) {
  }
  return s;
}

bool is_jump(unsigned opc) { return opc == Uujp || opc == Ufjp || opc == Utjp; }

// Code selection ends a procedure with a tail call by jumping to the
// callee after the epilogue, whatever path reached the end: so the call's
// own jump must be the only way there.  No other jump may reach a label
// between it and the end, and none of those labels may be taken as a value
// or be an indirect jump's target.
bool only_way_to_end(const tree_node *jump, const tree_node *end) {
  for (const tree_node *l = jump->next; l != end; l = l->next) {
    if (l->u.Opc != Ulab) continue;
    if ((l->u.Lexlev & (4 | 8)) != 0) return false;
    for (const tree_node *s = current_chain; s != nullptr; s = s->next)
      if (s != jump && is_jump(s->u.Opc) && s->op2 == l) return false;
  }
  return true;
}

// Whether the value reads a parameter word below `offset` (one that an
// earlier store of the argument list has overwritten already).
// A node seen before is known not to read such a word, or the walk would
// have ended there.
Search walk_lower_parameter(const tree_node *v, int32_t offset, GraphWalk &walk) {
  for (; v != nullptr; v = v->op2) {
    switch (walk.enter(v)) {
      case GraphWalk::kSeen: return Search::no;
      case GraphWalk::kOverBudget: return Search::too_long;
      case GraphWalk::kVisit: break;
    }
    if (v->u.Opc == Ulod) return v->u.Mtype == Pmt && v->u.offset < offset ? Search::yes : Search::no;
    if (v->op1 != nullptr && op1_is_operand(v->u.Opc)) {
      const Search first = walk_lower_parameter(v->op1, offset, walk);
      if (first != Search::no) return first;
    }
    if (!op2_is_operand(v->u.Opc)) return Search::no;
  }
  return Search::no;
}

bool reads_lower_parameter(const tree_node *v, int32_t offset) {
  // Duplicated values share their trees: past a few thousand visits the
  // walk remembers nodes and visits each once.
  return search_graph(4096, [&](GraphWalk &walk) { return walk_lower_parameter(v, offset, walk); });
}

// A tail call leaves with the caller's frame gone: arguments in the
// caller's outgoing area would be lost.
bool argument_in_register(const tree_node *p) {
  if (p->u.Opc != Upar) return false;  // block moves go through memory
  if (p->u.offset2 == -1) return false;
  int64_t distance = int64_t(p->u.offset) - first_pmt_offset;
  if (distance < 0) distance = -distance;
  int64_t area = int64_t(basicint ? 4 : 8) * n_parm_regs;
  return distance + p->u.Length <= area;
}

int32_t argument_words(const tree_node *p) {
  int64_t words = (int64_t(p->u.offset) + p->u.Length + 3) / 4;
  return int32_t(std::max<int64_t>(words, kMinArgWords));
}

}  // namespace

bool is_tail_call(const tree_node *call) {
  if (!tail_call_opt) return false;
  if ((call->u.Extrnal & (2 | 8 | 16 | 32)) != 0) return false;
  if (call->u.Dtype != proc_dtype || call->u.Lexlev != proc_lexlev) return false;

  // Forward: nothing but copies of the result register up to the jump to
  // the end.
  const tree_node *s = call->next;
  for (; s != nullptr && s->u.Opc != Uujp; s = s->next)
    if (!non_executable(s->u.Opc) && !result_copy(s)) return false;
  if (s == nullptr || s->op2 == nullptr) return false;
  const tree_node *jump = s;
  const tree_node *after_target = next_executable(jump->op2);
  const tree_node *after_jump = next_executable(jump);
  if (after_target == nullptr || after_target->u.Opc != Uend) return false;
  if (after_jump == nullptr || after_jump->u.Opc != Uend) return false;
  if (!only_way_to_end(jump, after_jump)) return false;

  // Backward: the last argument must fit the procedure's own argument area.
  const tree_node *p = call->prior;
  for (; p != nullptr && p->u.Opc != Umst && p->u.Opc != Urpar && p->u.Opc != Ustr; p = p->prior) {
  }
  if (p == nullptr) return false;
  if (p->u.Opc != Umst && argument_words(p) > proc_arg_words) return false;

  bool before_rpar = true;
  const tree_node *q = call->prior;
  for (; q != nullptr && q->u.Opc != Umst; q = q->prior) {
    switch (q->u.Opc) {
      case Urpar: {
        // An address argument just stored from a variable.
        const tree_node *b = q->prior;
        if (q->u.Dtype == Adt && b != nullptr && b->u.Opc == Ustr && b->op1 != nullptr &&
            (b->op1->u.Opc == Ulod || b->op1->u.Opc == Ulda) &&
            (b->op1->u.Mtype == Mmt || b->op1->u.Mtype == Pmt))
          return false;
        before_rpar = false;
        break;
      }
      case Ustr:
        if (before_rpar && q->u.Mtype == Pmt && reads_lower_parameter(q->op1, q->u.offset))
          return false;
        break;
      case Upar: case Upmov: case Umpmv:
        if (!argument_in_register(q)) return false;
        break;
      default:
        break;
    }
  }
  return q != nullptr;
}

void begin_translation(tree_node *chain) { current_chain = chain; }

void procedure_bookkeeping(tree_node *n) {
  switch (n->u.Opc) {
    case Uent:
      entry(n);
      break;
    case Uoptn:
      options(n);
      break;
    case Udef:
      definition(n);
      break;
    case Uvreg:
      assign_vreg(n, leaf);
      break;
    case Umst:
      mst_node = n;
      break;
    case Ucup:
      call(n);
      break;
    case Uicuf:
      if (n->op1 != nullptr) n->op1 = translate(n->op1);
      map_arguments(declared_arg_regs(n), false);
      ++calls;
      clear_reuse_tables();
      break;
    case Ucia:
      map_arguments(-1, false);
      clear_reuse_tables();
      break;
    case Ulab: case Uaent:
      clear_reuse_tables();
      break;
    case Uloc:
      source_line(n);
      break;
    case Uldsp:
      if (leaf) {
        become_stack_pointer(n, Ulod);
        n->regs = 0;
      }
      break;
    case Uldap:
      become_stack_pointer(n, Ulod);
      n->regs = 0;
      break;
    case Ustsp:
      if (n->op1 != nullptr) n->op1 = translate(n->op1);
      if (leaf) become_stack_pointer(n, Ustr);
      break;
    default:
      break;
  }
}

void reset_translate() {
  leaf = has_entry = varargs = use_real_fp_for_proc = false;
  calls = 0;
  mst_node = pdefs = current_chain = nullptr;
  proc_dtype = Adt;
  proc_lexlev = 0;
  proc_arg_words = kMinArgWords;
  reset_cse();
}
