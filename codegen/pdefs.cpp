// Parameter words and virtual registers: how the procedure uses the first
// four words of its incoming parameter area, its parameter definitions and
// virtual registers in their sorted lists, which parameters may live in
// virtual registers, and the reloads of out-parameters at the return.
#include <cstdint>

#include "build_int.h"
#include "frame.h"
#include "globals.h"
#include "overlap.h"

namespace {

int64_t distance(int32_t offset) {
  int64_t d = int64_t(offset) - first_pmt_offset;
  return d < 0 ? -d : d;
}

// Insertion into a list chained through next: before the first node for
// which `goes_before(new, node)` holds, else at the end.
template <typename Before>
void insert_sorted(tree_node *&head, tree_node *n, Before goes_before) {
  tree_node **link = &head;
  while (*link != nullptr && !goes_before(n, *link)) link = &(*link)->next;
  n->next = *link;
  *link = n;
}

// The earlier-in-order test of add_pdef and of the parameter part of the
// virtual-register list: ascending offsets, descending on a reversed stack.
bool offset_first(const tree_node *a, const tree_node *b) {
  return reversed_stack ? a->u.offset > b->u.offset : a->u.offset < b->u.offset;
}

bool same_record(const parm_word &w, const tree_node *n) {
  return w.dtype == n->u.Dtype && w.offset == n->u.offset && w.length == n->u.Length;
}

}  // namespace

int64_t parm_word_first(int32_t offset) { return distance(offset) / 4; }

int64_t parm_word_last(int32_t offset, int32_t length) {
  int64_t end = distance(offset) + length - 1;
  // A use of no bytes touches no word: its last word lies before its first.
  if (length <= 0) return distance(offset) / 4 - 1;
  return end / 4;
}

void add_pdef(tree_node *p) {
  for (tree_node *q = bproc.pdefs; q != nullptr; q = q->next)
    if (q->u.offset == p->u.offset) return;
  insert_sorted(bproc.pdefs, p, offset_first);
}

void note_pmt(const tree_node *n) {
  if (bproc.flagged_label) bproc.parameters_blocked = true;
  bool address = n->u.Opc == Ulda;
  int32_t offset = address ? n->u.offset2 : n->u.offset;
  int64_t first = parm_word_first(offset);
  int64_t last = parm_word_last(offset, n->u.Length);
  if (first < 0) first = 0;
  if (last > parm_words - 1) last = parm_words - 1;
  for (int64_t k = first; k <= last; ++k) {
    parm_word &w = bproc.words[k];
    if (address) {
      w.kind = pw_address;
      w.dtype = n->u.Dtype;
      continue;
    }
    if (w.kind == pw_unused) {
      w = parm_word{pw_one_way, n->u.Dtype, n->u.offset, n->u.Length};
      continue;
    }
    if (same_record(w, n)) continue;
    if (w.kind == pw_one_way) w.kind = pw_several;
    if (lsb_first) {
      if (n->u.Length > w.length) w.length = n->u.Length;
    } else if (int64_t(n->u.offset) + n->u.Length < int64_t(w.offset) + w.length) {
      w.offset = n->u.offset;
      w.length = n->u.Length;
    }
    if (n->u.Dtype != Jdt && n->u.Dtype != Ldt) w.dtype = n->u.Dtype;
  }
}

bool can_add_vreg(tree_node *p) {
  int64_t first = parm_word_first(p->u.offset);
  int64_t last = parm_word_last(p->u.offset, p->u.Length);
  if (first < 0 || last >= parm_words || last < first) return false;
  bool inline_call = bproc.inline_call;
  switch (p->u.Dtype) {
    case Jdt: case Ldt: {
      if (first != last) return false;
      const parm_word &w = bproc.words[first];
      if (w.kind == pw_address) return false;
      if (w.length != 4 && !inline_call) {
        bool match = lsb_first ? w.offset == p->u.offset && w.length == p->u.Length
                               : int64_t(w.offset) + w.length == int64_t(p->u.offset) + p->u.Length;
        if (!match) return false;
        p->u.offset = w.offset;
        p->u.Length = w.length;
      }
      break;
    }
    case Adt: case Fdt: case Hdt: case Mdt: case Rdt: case Gdt: {
      if (first != last) return false;
      if (!inline_call && !same_record(bproc.words[first], p)) return false;
      break;
    }
    case Qdt: {
      if (last != first + 1) return false;
      if (!inline_call) {
        const parm_word &a = bproc.words[first];
        const parm_word &b = bproc.words[last];
        if (a.dtype != Qdt || b.dtype != Qdt || a.offset != p->u.offset || b.offset != p->u.offset ||
            a.length != 8 || b.length != 8 || b.kind == pw_several)
          return false;
      }
      break;
    }
    default:
      return false;
  }
  switch (p->u.Dtype) {
    case Adt: case Fdt: case Hdt: case Jdt: case Ldt: case Gdt:
      return true;
    case Mdt:
      if (p->u.Length == 4) return true;
      break;
    default:
      break;
  }
  if (inline_call) return true;
  if (p->u.Dtype == Qdt || p->u.Dtype == Rdt || p->u.Dtype == Xdt) {
    unsigned r = parm_reg(p);
    return r >= 44 && int64_t(r) <= 42 + 2 * int64_t(n_fp_parm_regs);
  }
  return false;
}

void add_vreg(tree_node *v) {
  bool parm = v->u.Mtype == Pmt;
  for (tree_node *e = bproc.vregs; e != nullptr; e = e->next) {
    if (parm && e->u.Mtype == Pmt && overlap(e->u.offset, e->u.Length, v->u.offset, v->u.Length)) {
      if (e->u.offset2 == -1 && v->u.offset2 != -1) e->u.offset2 = v->u.offset2;
      return;
    }
    if (e->u.offset == v->u.offset && e->u.I1 == v->u.I1) return;
  }
  insert_sorted(bproc.vregs, v, [](const tree_node *a, const tree_node *b) {
    bool a_parm = a->u.Mtype == Pmt, b_parm = b->u.Mtype == Pmt;
    if (a_parm != b_parm) return a_parm;  // parameters come first
    if (a_parm) return offset_first(a, b);
    return offset_first(b, a);
  });
}

void add_parm_vregs() {
  for (tree_node *p = bproc.pdefs; p != nullptr; p = p->next) {
    if (!can_add_vreg(p)) continue;
    tree_node *v = build_u(p->u);
    v->u.Opc = Uvreg;
    v->u.Lexlev = 0;
    add_vreg(v);
  }
}

void process_out_parms() {
  if (bproc.registers_declared) return;
  // A parameter living in a virtual register needs no reload, except in a
  // procedure without calls whose parameters stay in their own registers.
  bool skip_vregs = !(bproc.call_count == 0 && (opt_parms || bproc.inline_call));
  for (tree_node *p = bproc.pdefs; p != nullptr && p->u.offset2 != -1; p = p->next) {
    if (p->u.Lexlev == 1) continue;
    if (skip_vregs) {
      bool in_vreg = false;
      for (tree_node *v = bproc.vregs; v != nullptr && !in_vreg; v = v->next)
        in_vreg = v->u.offset2 == p->u.offset2;
      if (in_vreg) continue;
    }
    tree_node *load = build_u(p->u);
    load->u.Opc = Ulod;
    load->u.Mtype = Pmt;
    load->u.Lexlev = 0;
    tree_node *store = build_u1(p->u, load);
    store->u.Opc = Ustr;
    store->u.Mtype = Rmt;
    store->u.offset = p->u.offset2;
    store->u.Lexlev = 0;
    insert_list(bproc.return_label, store);
  }
}
