// Tree building: reads one procedure's ucode and returns it as a chain of
// statement trees, with its options, definitions and virtual registers
// right after the entry.  Declarations between procedures go to the symbol
// table as they are read.
#include <cstdio>
#include <string_view>

#include "build_int.h"
#include "frame.h"
#include "globals.h"
#include "phases.h"
#include "symbols.h"

namespace build {

// Turns a stream of stack-machine instructions into a doubly linked chain of statement trees, one
// procedure per call of build_tree. Operand instructions push trees or pending constants;
// statement instructions take them off, materialise them with force_add and append the result to
// the chain. Labels are hashed by number, so a jump can point at a label that is defined later.
// Options, definitions and virtual registers wait in bproc until Uend, when end_procedure splices
// them in behind the entry. The chain, the stack, the label table and bproc are shared state that
// reset_build_tree must clear before the first instruction is read.
tree_node *chain_head;
tree_node *chain_last;

}  // namespace build

using namespace build;

// Cleared both when build_tree starts and again at Uent, so anything collected here before the
// entry does not reach end_procedure.
build_proc_state bproc;

namespace {

constexpr std::string_view msg_stp_in_proc = "STP before END";
constexpr int32_t pos_stp_in_proc = 380;

// Each bucket is a list linked through the labels' own op1, so a label node cannot use op1 for
// anything else while the table is live.
tree_node *label_table[label_buckets];

// The buffer the next instruction's text is read into.  A node that keeps
// the text points into it, and the instructions after it get a new one.
// The buffers come from the tree arena: no node that points into one
// outlives the procedure (the symbol table and the pools copy what they
// keep).
char *text;
// Set by Ulbgn and stamped into I1 of a later Ulbdy, which is how a loop body learns its number.
int32_t loop_number;

// Must run before the next readuinstr whenever a node keeps its characters. It only moves the
// pointer: the old buffer stays as it was, so it may be called before or after the node is built.
void take_text() {
  text = static_cast<char *>(alloc_new(kStringtextLen, &tree_heap));
  if (text == nullptr) internal_error(205, kModule, msg_no_memory);
}

// The unsigned cast keeps the index in range for negative label numbers, where a signed remainder
// could be negative.
unsigned bucket(int32_t n) { return uint32_t(n) % label_buckets; }

bool may_start_chain(unsigned opc) {
  return opc == Uent || opc == Ucomm || opc == Uloc || opc == Uregs;
}

void require_procedure() {
  if (bproc.entry == nullptr) internal_error(pos_outside, kModule, msg_outside);
}

// A label statement may stand on the chain once; appending it again would
// close the chain into a ring.  Labels never start a chain, so one on it
// has a prior.
void require_new_label(const tree_node *label) {
  if (label->prior != nullptr) internal_error(pos_label_twice, kModule, msg_label_twice);
}

tree_node *statement(const Bcrec &u) {
  tree_node *s = build_u(u);
  append_statement(s);
  return s;
}

// A statement of the instruction over the materialised top entry, which is
// popped.
tree_node *statement_of_top(const Bcrec &u) {
  need(1);
  force_add(top());
  tree_node *s = build_u1(u, top().tree);
  append_list(s);
  pop();
  return s;
}

// Records how far the parameter area reaches from its first offset. The absolute value serves a
// stack whose offsets run downwards: with first_pmt_offset -4, an offset of -12 and a Length of 4
// give 8 + 4 = 12. The sum is 64 bits wide so that extreme offsets cannot wrap.
void extent_update(const Bcrec &u) {
  int64_t d = int64_t(u.offset) - first_pmt_offset;
  int64_t extent = (d < 0 ? -d : d) + u.Length;
  if (extent > bproc.parm_extent) bproc.parm_extent = extent;
}

// ---- stores ----

bool is_self_store(const tree_node *s) {
  const tree_node *v = s->op1;
  if (s->u.Opc != Ustr || v == nullptr || v->u.Opc != Ulod) return false;
  // A volatile location is read and written as the program says.
  if (((s->u.Lexlev | v->u.Lexlev) & 1) != 0) return false;
  // Type, memory kind, block and length must agree as well as the offset; a load that differs in
  // one of them leaves the store in place.
  return v->u.offset == s->u.offset && v->u.Dtype == s->u.Dtype && v->u.Mtype == s->u.Mtype &&
         v->u.I1 == s->u.I1 && v->u.Length == s->u.Length;
}

void store(const Bcrec &u) {
  need(1);
  bool sp_store = u.Opc == Uaos || u.Opc == Ustsp;
  if (sp_store) use_fp = true;
  if (u.Opc == Ustr && u.Mtype == Pmt && u.I1 == 0) extent_update(u);
  force_add(top());
  tree_node *s = build_u1(u, top().tree);
  // Storing a location's own value back changes nothing, so the tree is freed rather than
  // appended. The stack entry still names the freed tree until the pop below, so nothing may read
  // it in between.
  if (is_self_store(s)) {
    free_tree(s);
  } else {
    append_list(s);
    if (u.Opc == Ustr && u.Mtype == Pmt) note_pmt(s);
    if (sp_store) s->u.Dtype = Adt;
  }
  pop();
  empty_stack();
}

// Uisst (displacement in offset) and Uistr (displacement in I1, the folded
// one written to offset), folded like the indirect loads.
void indirect_store(Bcrec &u) {
  need(2);
  stack_entry &a = second();
  if (nooffsetopt) force_add(a);
  int32_t disp = u.Opc == Uisst ? u.offset : u.I1;
  // A purely constant address is split so that the displacement fits a signed 16-bit field and the
  // base has its low 16 bits clear. For 0x10000 + 0x9000 the sum is 0x19000; its low half reads as
  // -0x7000, so the base becomes 0x20000 and the displacement -0x7000.
  if (a.tree == nullptr) {
    int32_t s = int32_t(uint32_t(a.constant) + uint32_t(disp));
    int32_t low = int16_t(uint16_t(uint32_t(s) & 0xFFFF));
    set_tree(a, ivalue(Adt, int32_t(uint32_t(s) - uint32_t(low))), 1);
    disp = low;
  } else {
    // The pending constant moves into the displacement, so no add is built: constant 8 with
    // displacement 4 stores at offset 12. The entry's constant is then zeroed because the offset
    // now carries it.
    disp = int32_t(uint32_t(disp) + uint32_t(a.constant));
  }
  u.offset = disp;
  a.constant = 0;
  a.flags = 0;
  force_add(top());
  append_list(build_u2(u, a.tree, top().tree));
  pop(2);
  empty_stack();
}

// ---- register homes ----

void register_home_store(const Bcrec &u) {  // Urstr
  tree_node *load = build_u(u);
  load->u.Opc = Ulod;
  load->u.Mtype = Rmt;
  load->u.offset = u.offset2;
  load->u.Lexlev = 0;
  tree_node *s = build_u1(u, load);
  s->u.Opc = Ustr;
  s->u.Lexlev = 0;
  append_list(s);
}

// The mirror of register_home_store: here the load keeps the variable's location and the store is
// redirected to register memory at offset2.
void register_home_load(const Bcrec &u) {  // Urlod
  tree_node *load = build_u(u);
  load->u.Opc = Ulod;
  load->u.Lexlev = 0;
  tree_node *s = build_u1(u, load);
  s->u.Opc = Ustr;
  s->u.Mtype = Rmt;
  s->u.offset = u.offset2;
  s->u.Lexlev = 0;
  append_list(s);
}

// The address of a symbol's data (floating and non-local constants live
// in memory named by the constant).
tree_node *symbol_address(int32_t sym) {
  tree_node *a = build_op(Ulda);
  a->u.Dtype = Adt;
  a->u.Mtype = Smt;
  a->u.I1 = sym;
  a->u.offset = 0;
  a->u.offset2 = 0;
  a->u.Length = 4;
  return a;
}

// Goes through find_label, so the address of a label can be taken before the label is defined.
tree_node *label_value(int32_t label) {
  tree_node *v = build_1op(Ucg2, find_label(label));
  v->u.Dtype = Gdt;
  return v;
}

void register_home_constant(const Bcrec &u) {  // Urldc
  tree_node *value;
  switch (u.Dtype) {
    case Fdt: case Ndt:
      value = symbol_address(u.Constval.Ival);
      break;
    case Gdt:
      value = label_value(u.Constval.Ival);
      break;
    default:
      // Character-typed constants point into the text buffer, so the next instruction needs a new
      // one.
      if (is_chartype(u.Dtype)) take_text();
      value = build_u(u);
      value->u.Opc = Uldc;
      break;
  }
  // The register store names no block.
  append_list(register_store(value, u.Dtype, u.Length, u.I1, 0));
}

void register_home_address(const Bcrec &u) {  // Urlda
  tree_node *a = build_u(u);
  a->u.Opc = Ulda;
  a->u.Dtype = Adt;
  a->u.Length = 4;
  // The instruction carries the variable's offset once; the address load
  // names its variable by offset2 as well.
  a->u.offset2 = u.offset;
  if (u.Mtype == Pmt) note_pmt(a);
  // Length in this instruction is the register's offset. It is read from u because the copy in a
  // has just been set to the address size.
  append_list(register_store(a, Adt, 4, u.Length, 0));
}

// ---- operands ----

void load_constant(const Bcrec &u) {
  switch (u.Dtype) {
    case Mdt: case Qdt: case Rdt: case Sdt: case Xdt:
      take_text();
      push(build_u(u));
      break;
    case Fdt: case Ndt:
      push(symbol_address(u.Constval.Ival));
      break;
    case Gdt:
      push(label_value(u.Constval.Ival));
      break;
    case Idt: case Kdt:
      push(build_u(u));
      break;
    default:
      // With optimisation on, an integer stays a bare number in the stack entry, which lets later
      // operators fold it without building a node, as indirect_store and case_jump do. At level 0
      // it becomes a tree at once.
      if (olevel == 0)
        push(build_u(u));
      else
        push(nullptr, u.Constval.Ival);
      break;
  }
}

void load_address(Bcrec &u) {
  u.Dtype = Adt;
  tree_node *n = build_u(u);
  // Remembers the furthest local whose address is taken, for the check in definition, which
  // therefore sees only the addresses loaded before the Udef. An offset2 of -24 lowers min_local
  // to -24, and a Udef of Length 16 then ends the run.
  if (u.Mtype == Mmt) {
    if (reversed_stack) {
      if (u.offset2 > bproc.max_local) bproc.max_local = u.offset2;
    } else if (u.offset2 < bproc.min_local) {
      bproc.min_local = u.offset2;
    }
  } else if (u.Mtype == Pmt) {
    note_pmt(n);
  }
  push(n);
}

void load(Bcrec &u) {
  if (u.Opc != Ulod) u.Dtype = Adt;
  tree_node *n = build_u(u);
  if (u.Opc == Ulod && u.Mtype == Pmt) note_pmt(n);
  push(n);
}

// ---- jumps ----

void conditional_jump(Bcrec &u) {
  need(1);
  force_add(top());
  tree_node *value = top().tree;
  tree_node *jump = build_u2(u, value, find_label(u.I1));
  pop();
  empty_stack();
  // A constant condition decides the jump now. Utjp on 1 and Ufjp on 0 are taken and become a
  // plain Uujp without its condition; the other two cases never jump, so nothing is appended.
  if (is_constant(value)) {
    bool taken = (u.Opc == Utjp) == (value->u.Constval.Ival != 0);
    if (!taken) {
      free_tree(jump);
      return;
    }
    jump->u.Opc = Uujp;
    jump->op1 = nullptr;
  } else if (value->u.Opc == Ulnot && value->op1 != nullptr) {
    // Jumping on a negation is jumping on its operand with the opposite sense. The operand is
    // duplicated before the negation is freed, or it would go with it. Lexlev 1 and 2 change
    // places along with the sense, and 0 stays.
    jump->op1 = dup(value->op1);
    jump->u.Opc = u.Opc == Utjp ? Ufjp : Utjp;
    if (jump->u.Lexlev == 1)
      jump->u.Lexlev = 2;
    else if (jump->u.Lexlev != 0)
      jump->u.Lexlev = 1;
    free_tree(value);
  }
  append_statement(jump);
}

tree_node *jump_to(tree_node *label) {
  tree_node *j = build_2op(Uujp, nullptr, label);
  j->u.I1 = label->u.I1;
  return j;
}

void define_label(const Bcrec &u) {
  empty_stack();
  // A forward jump may already have created this node and point at it, so the definition fills in
  // the same node rather than a new one. The bucket link in op1 is put back after the copy;
  // without it, labels further down the bucket could not be found.
  tree_node *label = find_label(u.I1);
  require_new_label(label);
  tree_node *link = label->op1;
  label->u = u;
  label->u.offset2 = 0;
  label->op1 = link;
  append_statement(label);
  if ((u.Lexlev & 8) != 0) add_to_ijp_labels(label);
  if ((u.Lexlev & 2) != 0) bproc.flagged_label = true;
}

// ---- case jumps and tables ----

// The mask m of a Uand with an integer constant operand.
bool and_mask(const tree_node *t, int32_t &m) {
  if (t == nullptr || t->u.Opc != Uand) return false;
  if (t->op2 != nullptr && is_constant(t->op2)) {
    m = t->op2->u.Constval.Ival;
    return true;
  }
  if (t->op1 != nullptr && is_constant(t->op1)) {
    m = t->op1->u.Constval.Ival;
    return true;
  }
  return false;
}

// The variable load a selector is made of, and the constant d the selector
// adds to the variable: the selector itself when it is a Ulod (d = 0), or
// the first operand of the add that materialising a lower bound or a
// pending constant made.
const tree_node *selector_load(const tree_node *sel, int64_t &d) {
  if (sel == nullptr) return nullptr;
  if (sel->u.Opc == Ulod) {
    d = 0;
    return sel;
  }
  if (sel->u.Opc == Uadd && sel->op1 != nullptr && sel->op1->u.Opc == Ulod && sel->op2 != nullptr &&
      is_constant(sel->op2)) {
    d = sel->op2->u.Constval.Ival;
    return sel->op1;
  }
  return nullptr;
}

// Whether a load reads the bytes a store wrote: the same variable, matched
// at its first byte on a little-endian target and at its last on a
// big-endian one.
bool same_variable(const tree_node *store, const tree_node *load) {
  if (store->u.Mtype != load->u.Mtype || store->u.I1 != load->u.I1 ||
      store->u.Length != load->u.Length)
    return false;
  if (lsb_first) return store->u.offset == load->u.offset;
  return int64_t(store->u.offset) + store->u.Length == int64_t(load->u.offset) + load->u.Length;
}

// A selector whose value is a masked variable plus d takes the values
// d .. m + d only.
bool masked_store_selector(const tree_node *store, const tree_node *sel, int32_t &m, int64_t &d) {
  // Only the statement handed in is examined, and callers pass the one directly before the
  // selector's use, so no other write can come between. On false, m may have been changed already
  // and must not be used.
  if (store == nullptr || store->u.Opc != Ustr || !and_mask(store->op1, m)) return false;
  const tree_node *load = selector_load(sel, d);
  return load != nullptr && same_variable(store, load);
}

// The instruction carries the lower bound in offset, the upper in Length, the table's label in I1
// and the default label in offset2.
void case_jump(const Bcrec &u) {
  need(1);
  stack_entry &e = top();
  int32_t lower = u.offset, upper = u.Length;
  if (e.tree == nullptr) {
    // A constant selector can be resolved only if its table has been read already. search_label is
    // used because find_label would create the missing label.
    tree_node *table = search_label(u.I1);
    if (table != nullptr && table->u.Opc == Uclab) {
      int64_t c = e.constant;
      tree_node *target;
      if (c < lower || c > upper) {
        target = find_label(u.offset2);
      } else {
        tree_node *entry = table;
        // The table label itself is step 0, so the entry for the lower bound is one step on. With
        // lower 3 and selector 5, k starts at 3 and the third entry is chosen. The closing Uclab
        // is no Uujp, so a walk past a short table is caught.
        for (int64_t k = c - lower + 1; k > 0; --k) {
          entry = entry->next;
          if (entry == nullptr || entry->u.Opc != Uujp)
            internal_error(pos_beyond_table, kModule, msg_beyond_table);
        }
        target = entry->op2;
      }
      append_statement(jump_to(target));
      pop();
      empty_stack();
      return;
    }
  }
  // The lower bound is taken off the pending constant before materialising, so a selector with a
  // constant already pending needs one add at the most. Unsigned arithmetic makes overflow wrap.
  e.constant = int32_t(uint32_t(e.constant) - uint32_t(lower));
  e.flags = 0;
  force_add(e);
  // The selector keeps its own type: only the range check looks at it as
  // unsigned (one comparison sends values below the lower bound to the
  // default too).  Retyping the selector itself would change how it is
  // computed: a signed maximum would become an unsigned one.
  tree_node *sel = e.tree;
  int64_t count = int64_t(upper) - lower + 1;

  // The range check is left out when the selector cannot leave the table.
  bool in_range = false;
  int32_t m = 0;
  int64_t d = 0;
  // A mask of 7 gives values 0 to 7, so a table of 8 entries needs no check. A variable masked
  // with 3 plus d = 1 gives 1 to 4 and needs at least 5. Negative masks prove nothing because they
  // leave large values possible, and d must not be negative because the masked part can be 0.
  if (and_mask(sel, m))
    in_range = 0 < m && m < count;
  else if (masked_store_selector(chain_last, sel, m, d))
    in_range = 0 < m && d >= 0 && m + d < count;
  if (!in_range) {
    tree_node *cmp = build_2op(Ules, dup(sel), ivalue(Ldt, int32_t(count)));
    cmp->u.Dtype = Ldt;
    tree_node *check = build_2op(Ufjp, cmp, find_label(u.offset2));
    check->u.I1 = u.offset2;
    check->u.Lexlev = 0;
    append_statement(check);
  }
  append_statement(build_u2(u, sel, find_label(u.I1)));
  pop();
  empty_stack();
}

void case_table(const Bcrec &u) {
  empty_stack();
  tree_node *label = find_label(u.I1);
  require_new_label(label);
  tree_node *link = label->op1;
  label->u = u;
  label->u.offset = 0;
  label->u.offset2 = 1;
  label->op1 = link;
  append_statement(label);

  // Finds the jump that uses this table by walking back along the chain. It may be absent, in
  // which case xjp ends as null and the entries are kept as read.
  tree_node *xjp = label->prior;
  while (xjp != nullptr && !(xjp->u.Opc == Uxjp && xjp->u.I1 == u.I1)) xjp = xjp->prior;

  // Entries whose case value the selector's mask cannot produce go to the
  // default label.  The selector is the masked value plus d.
  bool masked = false;
  int32_t m = 0;
  int64_t d = 0;
  if (xjp != nullptr) {
    // The mask is either in the selector itself or in the store before the range check. The check
    // is recognised by comparing the very node the jump selects on, so case_jump must go on
    // building both from the same selector.
    if (and_mask(xjp->op1, m)) {
      masked = true;
    } else if (tree_node *check = xjp->prior; check != nullptr && check->u.Opc == Ufjp &&
                                              check->op1 != nullptr &&
                                              check->op1->op1 == xjp->op1) {
      masked = masked_store_selector(check->prior, xjp->op1, m, d);
    }
  }

  // The entries are read here and not by the main loop, because exactly Length jumps must follow
  // the table label.
  for (int32_t k = 1; k <= u.Length; ++k) {
    Bcrec e{};
    readuinstr(e, text);
    if (e.Opc != Uujp) internal_error(pos_non_ujp, kModule, msg_non_ujp);
    tree_node *entry = build_u(e);
    if (masked) {
      // Value is what the masked variable must hold for entry k. With mask 6 and d = 0, entry 2
      // needs 1, but 1 & 6 is 0, so it goes to the default. With d = 1, entry 1 needs -1, which a
      // non-negative mask cannot give either.
      int64_t value = int64_t(k) - 1 - d;
      if ((value & int64_t(m)) != value) entry->u.I1 = xjp->u.offset2;
    }
    // Must follow the change of I1 above, so that number and target agree.
    entry->op2 = find_label(entry->u.I1);
    append_statement(entry);
  }
  // Marks the end of the table with Length 0. It shares the table's number but is not entered in
  // the label table, so searches still find the opening node.
  tree_node *close = build_op(Uclab);
  close->u.Length = 0;
  close->u.I1 = u.I1;
  append_statement(close);
}

// ---- procedures ----

void start_procedure(const Bcrec &u) {
  empty_stack();
  reset_build_proc();
  tree_node *entry = build_u(u);
  append_statement(entry);
  bproc.entry = entry;
  // The return label is kept outside the label table and appended only at Uend; each Uret becomes
  // a jump to it, which leaves the procedure a single exit.
  tree_node *ret = build_op(Ulab);
  ret->u.Lexlev = 0;
  ret->u.Length = 0;
  bproc.return_label = ret;
  pseudo_leaf = true;
  use_fp = false;
  gen_sym(u);
  bproc.entry_ext4 = (u.Extrnal & 4) != 0;
}

tree_node *end_procedure(const Bcrec &u) {
  require_procedure();
  append_statement(bproc.return_label);
  append_statement(build_u(u));

  // A procedure that makes calls gets an argument area at least as large as the registers' share
  // of it. With 4 integer and 2 floating parameter registers and an extent of 24, the sizes 16, 16
  // and 24 give 24. The result is capped because Length holds 32 bits.
  if (bproc.call_count != 0) {
    int64_t size = bproc.parm_extent;
    if (4 * int64_t(n_parm_regs) > size) size = 4 * int64_t(n_parm_regs);
    if (8 * int64_t(n_fp_parm_regs) > size) size = 8 * int64_t(n_fp_parm_regs);
    if (size > INT32_MAX) size = INT32_MAX;
    tree_node *area = build_op(Udef);
    area->u.Mtype = Tmt;
    area->u.Length = int32_t(size);
    area->u.I1 = bproc.alternate_entry ? 1 : 0;
    area->next = bproc.defs;
    bproc.defs = area;
  }
  if (!bproc.registers_declared) {
    opt_parms = true;
    ignore_vreg = false;
  }
  if (bproc.pdefs != nullptr) {
    map_pdefs_to_regs(bproc.pdefs, bproc.vararg);
    bool leaf_like = pseudo_leaf && !(bproc.alternate_entry ||
                                      (bproc.call_count == 0 && bproc.vararg != -1));
    bool language_blocks = source_language == 4 && bproc.entry_ext4;
    if (opt_parms && leaf_like && !language_blocks && !bproc.parameters_blocked) add_parm_vregs();
  }
  if (bproc.out_parameter) process_out_parms();

  // Each list goes directly behind the entry, so the last one inserted comes first: entry,
  // options, definitions, virtual registers.
  insert_list(bproc.entry, bproc.vregs);
  insert_list(bproc.entry, bproc.defs);
  insert_list(bproc.entry, bproc.options);

  // Done at the end because a label flagged as an indirect target may stand after the jump. The
  // indirect jumps share one list.
  if (bproc.ijp_targets != nullptr) {
    for (tree_node *s = bproc.entry; s != nullptr && s != bproc.return_label; s = s->next)
      if (s->u.Opc == Uijp) s->op2 = bproc.ijp_targets;
  }
  // This can lie before the entry, since comments, line numbers and Uregs may start the chain.
  return chain_head;
}

void option(const Bcrec &u) {
  tree_node *n = build_u(u);
  n->next = bproc.options;
  bproc.options = n;
  switch (u.I1) {
    case 0:
      source_language = u.Length;
      if (u.Length == 4 && (glevel == 1 || glevel == 2)) opt_parms = false;
      break;
    case 1: bproc.vararg = u.Length; break;
    case 2: stack_limit_bn = u.Length; break;
    case 4:
      // Parameter extents are measured from -4 from here on. Both settings are globals and hold
      // for later procedures until the next Ubgn.
      reversed_stack = true;
      first_pmt_offset = -4;
      break;
    case 5: resident_text = true; break;
    case 7: has_cia_in_file = true; break;
    default: break;
  }
}

void definition(const Bcrec &u) {
  if (u.Mtype == Mmt) {
    bool covers = reversed_stack ? int64_t(u.Length) >= bproc.max_local
                                 : int64_t(u.Length) >= -int64_t(bproc.min_local);
    if (!covers) internal_error(pos_short_def, kModule, msg_short_def);
  }
  tree_node *n = build_u(u);
  // Hands over the parameter definitions gathered so far, so each Updef that should be seen here
  // must precede this Udef.
  if (u.Mtype == Pmt) n->op1 = bproc.pdefs;
  n->next = bproc.defs;
  bproc.defs = n;
}

void comment(const Bcrec &u, bool verbose) {
  // Must be tested before the statement is appended, as chain_last is the comment itself
  // afterwards.
  bool after_entry = chain_last != nullptr && chain_last->u.Opc == Uent;
  take_text();
  statement(u);
  if (verbose && after_entry) {
    std::string_view t(u.Constval.Chars != nullptr ? u.Constval.Chars : "",
                       u.Constval.Chars != nullptr ? std::size_t(u.Constval.Ival) : 0);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    std::fflush(stdout);
    std::fputc(' ', stderr);
    std::fwrite(t.data(), 1, t.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

// ---- labels and the chain ----

tree_node *search_label(int32_t n) {
  for (tree_node *l = label_table[bucket(n)]; l != nullptr; l = l->op1)
    if (l->u.I1 == n) return l;
  return nullptr;
}

// Never returns null. An unknown number gets a placeholder Ulab that is not on the chain yet,
// which define_label or case_table later completes in place.
tree_node *find_label(int32_t n) {
  if (tree_node *l = search_label(n)) return l;
  tree_node *l = build_op(Ulab);
  l->u.Lexlev = 0;
  l->u.Length = 0;
  l->u.I1 = n;
  l->op1 = label_table[bucket(n)];
  label_table[bucket(n)] = l;
  return l;
}

// s->next is not cleared, so a single node must come with it null; linked nodes belong to
// append_list.
void append_statement(tree_node *s) {
  if (chain_last == nullptr) {
    if (!may_start_chain(s->u.Opc)) internal_error(pos_outside, kModule, msg_outside);
    chain_head = chain_last = s;
    return;
  }
  chain_last->next = s;
  s->prior = chain_last;
  chain_last = s;
}

void append_list(tree_node *l) {
  while (l != nullptr) {
    tree_node *next = l->next;
    append_statement(l);
    l = next;
  }
}

// Only next links are set; prior and chain_last stay as they were. It is therefore used once the
// chain is complete, behind a node that is not the last.
void insert_list(tree_node *after, tree_node *l) {
  if (l == nullptr) return;
  tree_node *end = l;
  while (end->next != nullptr) end = end->next;
  end->next = after->next;
  after->next = l;
}

// The label is wrapped in a node of its own because its next link already belongs to the chain.
void add_to_ijp_labels(tree_node *label) {
  if (label->u.Opc != Ulab) assertion_error();
  tree_node *n = build_op(Unop);
  n->op1 = label;
  n->u.I1 = label->u.I1;
  n->next = bproc.ijp_targets;
  bproc.ijp_targets = n;
}

void reset_build_proc() { bproc = build_proc_state{}; }

// Label numbers count per procedure: an entry left in the table would make a new label of the same
// number resolve to an old node.
void reset_build_tree() {
  for (tree_node *&b : label_table) b = nullptr;
  chain_head = chain_last = nullptr;
  depth = 0;
  reset_build_proc();
}

// ---- the reader ----

tree_node *build_tree(bool verbose) {
  reset_build_tree();
  take_text();
  loop_number = 0;
  for (;;) {
    Bcrec u{};
    readuinstr(u, text);
    switch (u.Opc) {
      case Ulex: case Ultrm: case Ulend: case Uclbd: case Ucubd: case Ulbd: case Uubd:
      case Uctrl: case Ustep: case Unop:
        break;
      case Ucsym: case Uesym: case Ugsym: case Ulsym: case Uasym: case Ufsym: case Uhsym:
        gen_sym(u);
        break;
      case Uinit:  // the symbol table copies the characters
        add_init(u);
        break;
      case Usdef:
        set_size(u.I1, u.Length);
        break;
      case Ubgn:
        first_pmt_offset = 0;
        reversed_stack = false;
        resident_text = false;
        has_cia_in_file = false;
        break;
      case Ustp:
        if (bproc.entry != nullptr) internal_error(pos_stp_in_proc, kModule, msg_stp_in_proc);
        return nullptr;
      case Ubgnb: case Uendb: case Uunal:
        statement(u);
        break;
      case Umst:
        empty_stack();
        statement(u);
        break;
      case Uloc:
        statement(u);
        current_line = u.Length;
        break;
      case Ucomm:
        comment(u, verbose);
        break;
      case Uregs:
        statement(u);
        opt_parms = false;
        ignore_vreg = true;
        bproc.registers_declared = true;
        break;
      case Uoptn:
        option(u);
        break;
      case Uent:
        start_procedure(u);
        break;
      case Uaent:
        bproc.alternate_entry = true;
        statement(u);
        break;
      case Uend:
        return end_procedure(u);
      case Updef: {
        tree_node *p = build_u(u);
        add_pdef(p);
        // Remembered until end_procedure, which runs process_out_parms only after the registers
        // have been assigned.
        if (u.Lexlev != 1) bproc.out_parameter = true;
        break;
      }
      case Udef:
        definition(u);
        break;
      case Uvreg:
        u.offset2 = -1;
        add_vreg(build_u(u));
        break;
      case Uret:
        empty_stack();
        require_procedure();
        append_statement(jump_to(bproc.return_label));
        break;
      case Uujp: {
        empty_stack();
        tree_node *j = build_u(u);
        j->op2 = find_label(u.I1);
        append_statement(j);
        break;
      }
      case Uijp:
        statement_of_top(u);
        empty_stack();
        break;
      case Ufjp: case Utjp:
        conditional_jump(u);
        break;
      case Ulab:
        define_label(u);
        break;
      // Only updates the attributes of a label that is already known and appends nothing, hence
      // search_label and the error on null.
      case Uldef: {
        empty_stack();
        tree_node *l = search_label(u.I1);
        if (l == nullptr) internal_error(pos_ldef, kModule, msg_ldef);
        l->u.Lexlev = u.Lexlev;
        l->u.Length = u.Length;
        break;
      }
      case Uclab:
        case_table(u);
        break;
      case Uxjp:
        case_jump(u);
        break;
      case Upar: case Upmov: case Umpmv:
        extent_update(u);
        bproc.parameters_passed = true;
        statement_of_top(u);
        empty_stack();
        break;
      case Uopar:
        extent_update(u);
        break;
      case Urpar:
        extent_update(u);
        empty_stack();
        statement(u);
        break;
      case Ucup:
        empty_stack();
        statement(u);
        ++bproc.call_count;
        // A call with this bit set still counts as a call but does not cost the procedure its
        // pseudo_leaf state.
        if ((u.Extrnal & 2) == 0) pseudo_leaf = false;
        break;
      case Uicuf:
        statement_of_top(u);
        empty_stack();
        ++bproc.call_count;
        pseudo_leaf = false;
        break;
      case Umov: {
        need(2);
        force_add(second());
        force_add(top());
        append_list(build_u2(u, second().tree, top().tree));
        pop(2);
        empty_stack();
        break;
      }
      case Ustr: case Uaos: case Ustsp:
        store(u);
        break;
      case Uisst: case Uistr:
        indirect_store(u);
        break;
      case Urstr:
        register_home_store(u);
        break;
      case Urlod:
        register_home_load(u);
        break;
      case Urldc:
        register_home_constant(u);
        break;
      case Urlda:
        register_home_address(u);
        break;
      case Ulca:
        take_text();
        push(build_u(u));
        break;
      case Ulda:
        load_address(u);
        break;
      case Uldc:
        load_constant(u);
        break;
      case Ulod: case Uldsp: case Uldap:
        load(u);
        break;
      case Uchkt: {
        tree_node *s = statement_of_top(u);
        s->u.I1 = 10;
        break;
      }
      case Utpeq: case Utpne: case Utplt: case Utpgt: case Utple: case Utpge:
        trap_compare(u);
        break;
      case Ucvt:
        convert(u);
        break;
      case Uabs: case Uadj: case Uchkh: case Uchkl: case Uchkn: case Ucvtl: case Uilda:
      case Ulnot: case Unot: case Uodd: case Urnd: case Usgs: case Usqr: case Usqrt: case Utyp:
        unary(u);
        break;
      case Uneg:
        negate(u);
        break;
      case Uinc: case Udec:
        inc_dec(u);
        break;
      case Uisld: case Uilod:
        indirect_load(u);
        break;
      case Udup:
        duplicate();
        break;
      case Uswp:
        swap_top();
        break;
      case Upop:
        pop_value(u);
        break;
      case Uidx:
        fold_idx(u);
        break;
      case Ucia: {
        empty_stack();
        bproc.inline_call = true;
        take_text();
        u.offset = u.Length;
        statement(u);
        // Inline code counts as a call when it is flagged so or when parameters have been passed.
        // That mark is not cleared after a call, so an earlier call's parameters count too.
        if (u.Lexlev != 0 || bproc.parameters_passed) {
          pseudo_leaf = false;
          ++bproc.call_count;
        }
        break;
      }
      case Ulbgn:
        loop_number = u.I1;
        break;
      case Ulbdy: {
        tree_node *s = statement(u);
        s->u.I1 = loop_number;
        break;
      }
      default:
        if (is_binary(u.Opc)) {
          fold_binary(u);
          break;
        }
        // Ueof, Ufill, Uildv, Uistv, Umovv, Ucg1, Ucg2.
        internal_error(pos_unexpected, kModule, msg_unexpected);
    }
  }
}
