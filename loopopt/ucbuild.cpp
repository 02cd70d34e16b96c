// Tree utilities: copying, constant tests and folding, subtraction, storage
// overlap, node builders, statement insertion and moves, and the frame
// space of new temporaries.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "simplify.h"
#include "ucutil.h"

namespace {

// Wrapping 32-bit arithmetic, computed without signed overflow.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The frame-size definition of the procedure, once found.
struct FrameSearch {
  bool found = false;
  // Taken from the I1 of the first Uent found; it stays 0 when the walk meets none.
  int32_t block_no = 0;
  // Index into dd_stmt_array of the Udef record; it has meaning only while found is true.
  int32_t stmt_no = -1;
};
// Shared by uc_get_block_no, which fills it, and uc_get_offset, which grows the record it points
// at.
FrameSearch frame;

// Adopts l and r as children without copying them. Fields not set here, Length among them, keep
// the zeroes of a fresh node.
tree_node_ptr binary(Uopcode opc, Datatype type, tree_node_ptr l, tree_node_ptr r) {
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = opc;
  n->ucode.Dtype = type;
  n->ucode.Mtype = Mmt;
  n->lchild = l;
  n->rchild = r;
  return n;
}

void checked_symbol(sym_loc symbol) {
  if (symbol == -1) dd_error("Illegal symbol passed to gn_symbol_str_node.\n");
  st_check_symbol(symbol);
}

// Rewrites only the fields that say where and how wide the variable is. Opc and the children stay,
// so one helper serves new loads, new stores and in-place replacement.
void address_symbol(tree_node_ptr n, sym_loc symbol) {
  const sym_table_struct &e = symtab[symbol];
  n->ucode.Dtype = Datatype(e.Dtype);
  n->ucode.Mtype = Memtype(e.Mtype);
  n->ucode.I1 = e.blockno;
  // The offset is held in two fields of the record, and both must change together; gn_lod_node and
  // gn_int_const_node keep the same pairing.
  n->ucode.offset = n->ucode.Constval.Ival = e.offset;
  n->ucode.Length = e.length;
  n->symbol = symbol;
}

// Half-open test in 64 bits: b + lb itself is outside, and an offset near INT32_MAX cannot wrap.
bool in_interval(int64_t a, int64_t b, int64_t lb) { return a >= b && a < b + lb; }
bool overlap(int64_t a, int64_t la, int64_t b, int64_t lb) { return in_interval(a, b, lb) || in_interval(b, a, la); }

}  // namespace

// stmt_no indexes the statements of one procedure, so a cached result must not survive into the
// next; uc_init calls this.
void uc_frame_reset() { frame = FrameSearch{}; }

// Deep copy: the result shares no nodes with s1, so either tree can be changed or released without
// touching the other.
tree_node_ptr uc_copy(tree_node_ptr s1) {
  if (!s1) return nullptr;
  tree_node_ptr n = uc_get_tree_node();
  n->ucode = s1->ucode;
  n->symbol = s1->symbol;
  n->lchild = uc_copy(s1->lchild);
  n->mchild = uc_copy(s1->mchild);
  n->rchild = uc_copy(s1->rchild);
  return n;
}

// A missing child counts as constant, which lets leaves, unary and binary nodes share one
// recursion. The opcodes accepted here must each have a case in uc_constant_value, or folding ends
// in its dd_error.
int32_t uc_is_constant(tree_node_ptr s1) {
  if (!s1) return 1;
  switch (s1->ucode.Opc) {
    case Uldc: case Uabs: case Uadd: case Udec: case Udiv: case Uinc: case Uixa:
    case Umpy: case Uneg: case Unot: case Usqr: case Usub: case Usqrt:
      break;
    default:
      return 0;
  }
  // The values folded here are 32-bit: a 64-bit operation is not one.
  if (s1->ucode.Dtype == Idt || s1->ucode.Dtype == Kdt) return 0;
  return uc_is_constant(s1->lchild) && uc_is_constant(s1->mchild) && uc_is_constant(s1->rchild);
}

// Call only on trees that uc_is_constant accepts. Children are folded first: binary operators take
// l and r, unary ones take m. For example, Uadd of 3 and Umpy(4, 5) folds the right side to 20 and
// returns 23.
int32_t uc_constant_value(tree_node_ptr s1) {
  if (!s1) return 0;
  int32_t l = uc_constant_value(s1->lchild);
  int32_t m = uc_constant_value(s1->mchild);
  int32_t r = uc_constant_value(s1->rchild);
  const Bcrec &u = s1->ucode;
  switch (u.Opc) {
    case Uldc: return u.Constval.Ival;
    case Uadd: return add32(l, r);
    case Usub: return sub32(l, r);
    case Umpy:
    case Uixa: return mul32(l, r);
    case Udiv:
      // A divisor of 0 folds to 0; INT_MIN / -1 wraps to INT_MIN.
      if (r == 0) return 0;
      // An unsigned division divides the unsigned values.
      if (u.Dtype == Ldt) return int32_t(uint32_t(l) / uint32_t(r));
      // Signed division truncates toward zero, so -7 / 2 folds to -3; the Ldt branch turns the
      // same bits into 4294967289 / 2 = 2147483644.
      return wrap(int64_t(l) / int64_t(r));
    case Uneg: return sub32(0, m);
    // INT_MIN has no positive counterpart in 32 bits and stays INT_MIN.
    case Uabs: return m < 0 ? sub32(0, m) : m;
    case Usqr: return mul32(m, m);
    // NOT is the bitwise complement, as the code generator compiles it
    // (LNOT is the logical one, and is never folded here).
    case Unot: return int32_t(~uint32_t(m));
    // The root is cut to an integer, so 10 gives 3; zero and negative operands give 0.
    case Usqrt: return m <= 0 ? 0 : int32_t(std::sqrt(double(m)));
    // The amount to step by is in the record's I1, not in a child: an operand of 5 with I1 = 2
    // gives 3.
    case Udec: return sub32(m, u.I1);
    case Uinc: return add32(m, u.I1);
    default:
      dd_error("Unknown kind of operation in uc_constant_value.");
  }
}

tree_node_ptr uc_subtract(tree_node_ptr s1, tree_node_ptr s2) {
  if (!s1) return s2;
  if (!s2) return s1;
  if (debug(dbg_util)) {
    std::fputs("Nodes in subtract are :", stdout);
    uc_print_tree(s1);
    uc_print_tree(s2);
  }
  // Copying keeps s1 and s2 out of the tree that uc_simplify works on, so the caller's trees
  // remain intact.
  tree_node_ptr n = binary(Usub, Jdt, uc_copy(s1), uc_copy(s2));
  if (debug(dbg_util)) {
    std::fputs("Node after sub gen is :", stdout);
    uc_print_tree(n);
  }
  return uc_simplify(n);
}

// Uses two rules. If either record is a Ulda, any overlap of the two ranges within one block
// counts. Two direct accesses must agree in block, offset, types and length, so a partial overlap
// between them gives 0. Opcodes other than Ulda, Ulod and Ustr give 0.
int32_t uc_same_var(const Bcrec &u1, const Bcrec &u2) {
  auto plain = [](const Bcrec &u) { return u.Opc == Ulod || u.Opc == Ustr; };
  if ((u1.Opc != Ulda && !plain(u1)) || (u2.Opc != Ulda && !plain(u2))) return 0;
  // A Ulda keeps the start of its range in offset2, a load or store in offset.
  auto start = [](const Bcrec &u) { return u.Opc == Ulda ? int64_t(u.offset2) : int64_t(u.offset); };
  if (u1.Opc == Ulda || u2.Opc == Ulda) {
    if (u1.I1 != u2.I1) return 0;
    // With a Ulda range starting at 0 of length 40, a 4-byte load at offset 36 overlaps, while one
    // at 40 does not.
    return overlap(start(u1), u1.Length, start(u2), u2.Length) ? 1 : 0;
  }
  return u1.I1 == u2.I1 && u1.offset == u2.offset && u1.Dtype == u2.Dtype && u1.Mtype == u2.Mtype &&
         u1.Length == u2.Length;
}

// Only Uldc and Ulod records can match; two equal records of another opcode still give 0.
int32_t uc_identical_ucode(const Bcrec &u1, const Bcrec &u2) {
  if (u1.Opc != u2.Opc) return 0;
  if (u1.Opc == Uldc)
    return u1.Dtype == u2.Dtype && u1.Length == u2.Length && u1.Constval.Ival == u2.Constval.Ival;
  if (u1.Opc == Ulod)
    return u1.I1 == u2.I1 && u1.offset == u2.offset && u1.Dtype == u2.Dtype && u1.Mtype == u2.Mtype &&
           u1.Length == u2.Length;
  return 0;
}

int32_t uc_contains_same_subscripts(tree_node_ptr sink_node, tree_node_ptr source_node) {
  // The address is the sole operand of a Uilod, hence its mchild. A Uistr has two operands, with
  // the address pushed first, hence its lchild.
  auto address = [](tree_node_ptr n) -> tree_node_ptr {
    if (!n) return nullptr;
    if (n->ucode.Opc == Uilod) return n->mchild;
    if (n->ucode.Opc == Uistr) return n->lchild;
    return nullptr;
  };
  tree_node_ptr a = address(sink_node);
  tree_node_ptr b = address(source_node);
  // The same element also needs the same displacement (I1) and width.
  return a && b && sink_node->ucode.I1 == source_node->ucode.I1 &&
                 sink_node->ucode.Length == source_node->ucode.Length && uc_identical(a, b)
             ? 1
             : 0;
}

tree_node_ptr gn_int_const_node(int32_t value) {
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = Uldc;
  n->ucode.Dtype = Jdt;
  n->ucode.Mtype = Mmt;
  n->ucode.Length = 4;
  n->ucode.Constval.Ival = n->ucode.offset = value;
  return n;
}

// These builders take l and r over as they are. A subtree still linked elsewhere needs uc_copy
// first, because releasing both parents would put its nodes on the free chain twice.
tree_node_ptr gn_sub_node(Datatype t, tree_node_ptr l, tree_node_ptr r) { return binary(Usub, t, l, r); }
tree_node_ptr gn_add_node(Datatype t, tree_node_ptr l, tree_node_ptr r) { return binary(Uadd, t, l, r); }
tree_node_ptr gn_div_node(Datatype t, tree_node_ptr l, tree_node_ptr r) { return binary(Udiv, t, l, r); }
tree_node_ptr gn_mod_node(Datatype t, tree_node_ptr l, tree_node_ptr r) { return binary(Umod, t, l, r); }
tree_node_ptr gn_mpy_node(Datatype t, tree_node_ptr l, tree_node_ptr r) { return binary(Umpy, t, l, r); }

tree_node_ptr gn_symbol_lod_node(sym_loc symbol) {
  checked_symbol(symbol);
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = Ulod;
  address_symbol(n, symbol);
  return n;
}

// mchild is the value to store and becomes part of the new node uncopied.
tree_node_ptr gn_symbol_str_node(sym_loc symbol, tree_node_ptr mchild) {
  checked_symbol(symbol);
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = Ustr;
  address_symbol(n, symbol);
  n->mchild = mchild;
  return n;
}

// Redirects an existing node to another variable in place, so links from its parent stay valid.
void replace_lod_symbol(sym_loc symbol, tree_node_ptr temp_node) {
  checked_symbol(symbol);
  address_symbol(temp_node, symbol);
}

void replace_str_symbol(sym_loc symbol, tree_node_ptr temp_node) {
  checked_symbol(symbol);
  address_symbol(temp_node, symbol);
}

tree_node_ptr gn_str_node(Datatype type, Memtype mem, int32_t blockno, int32_t offset, int32_t length,
                          tree_node_ptr mchild) {
  // Building the store as a load first gives both the same symbol registration; only the opcode
  // and the value differ.
  tree_node_ptr n = gn_lod_node(type, mem, blockno, offset, length);
  n->ucode.Opc = Ustr;
  n->mchild = mchild;
  return n;
}

tree_node_ptr gn_lod_node(Datatype type, Memtype mem, int32_t blockno, int32_t offset, int32_t length) {
  tree_node_ptr n = uc_get_tree_node();
  n->ucode.Opc = Ulod;
  n->ucode.Dtype = type;
  n->ucode.Mtype = mem;
  n->ucode.I1 = blockno;
  n->ucode.offset = n->ucode.Constval.Ival = offset;
  n->ucode.Length = length;
  // Passes the same arguments as the reader does for a Ulod, with -1 where a Ulda would give its
  // offset2.
  n->symbol = st_add_sym(type, mem, blockno, offset, -1, length);
  return n;
}

// Links cur_node in directly after pos and returns its index. Indices show the order of creation,
// not of execution: after inserting behind statement 3, the new one may be 50, so walks must
// follow next_stmt.
int32_t uc_add_stmt(int32_t pos, tree_node_ptr cur_node) {
  if (pos == -1) dd_error("Illegal position to add statement.\n");
  // Room is made before s is bound, since a reference taken earlier would dangle if growing moved
  // the array.
  if (dd_next_stmt >= dd_num_stmts) dd_initSpace(1, 0);
  int32_t i = dd_next_stmt;
  uc_init_stmt(i);
  dd_stmt_struct &s = dd_stmt_array[i];
  s.statement = cur_node;
  int32_t after = dd_stmt_array[pos].next_stmt;
  s.prev_stmt = pos;
  s.next_stmt = after;
  dd_stmt_array[pos].next_stmt = i;
  if (after != -1) dd_stmt_array[after].prev_stmt = i;
  s.def_edges = s.sink_edges = -1;
  s.piblock = -1;
  // The new statement shares the number of the one it follows, so stmt_no is not unique.
  s.stmt_no = dd_stmt_array[pos].stmt_no;
  if (pos == dd_last_stmt) dd_last_stmt = i;
  dd_next_stmt++;
  return i;
}

// Unlinks cur_stmt and relinks it after pos, which must be a different statement. In the list
// 1-2-3, moving 3 behind 1 first leaves 1-2 with 2 as the last, then gives 1-3-2.
void uc_move_stmt(int32_t pos, int32_t cur_stmt) {
  dd_stmt_struct &c = dd_stmt_array[cur_stmt];
  if (c.prev_stmt != -1) dd_stmt_array[c.prev_stmt].next_stmt = c.next_stmt;
  if (c.next_stmt != -1) dd_stmt_array[c.next_stmt].prev_stmt = c.prev_stmt;
  if (cur_stmt == dd_last_stmt) dd_last_stmt = c.prev_stmt;
  // Read only after unlinking: if cur_stmt already followed pos, the earlier value would be
  // cur_stmt itself and link it to itself.
  int32_t after = dd_stmt_array[pos].next_stmt;
  c.prev_stmt = pos;
  c.next_stmt = after;
  dd_stmt_array[pos].next_stmt = cur_stmt;
  if (after != -1) dd_stmt_array[after].prev_stmt = cur_stmt;
  if (pos == dd_last_stmt) dd_last_stmt = cur_stmt;
}

void uc_check_stmt_range(int32_t i) {
  if (i < 0 || i > dd_next_stmt) dd_error("ERROR : statement number crossed statement boundaries.\n");
}

// Copies the analysis attributes but not the tree, list links or edges. The two statements must
// differ, because the new one's loop list is emptied before the old one's is read.
void uc_copy_stmt_attrib(int32_t new_stmt, int32_t old_stmt, int32_t nloop, int32_t oloop) {
  dd_stmt_struct &n = dd_stmt_array[new_stmt];
  const dd_stmt_struct &o = dd_stmt_array[old_stmt];
  n.piblock = o.piblock;
  n.nlevel = o.nlevel;
  n.bblock = o.bblock;
  n.gen_kind = o.gen_kind;
  n.loops = short_list{};
  for (auto *e = static_cast<loop_stack_struct *>(o.loops.head); e; e = e->next) {
    auto *c = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
    if (!c) dd_error("ERROR : Compiler is out of memory.");
    // Moves the copy from the old loop to the new one and keeps the enclosing loops: keys 2, 5
    // with oloop 5 and nloop 9 become 2, 9.
    c->key = e->key == oloop ? nloop : e->key;
    c->val = e->val;
    // Appending at the tail keeps the loops in their original order.
    if (n.loops.tail)
      static_cast<loop_stack_struct *>(n.loops.tail)->next = c;
    else
      n.loops.head = c;
    n.loops.tail = c;
  }
}

int32_t uc_get_block_no() {
  if (frame.found) return frame.block_no;
  int32_t end_stmt = -1;
  for (int32_t i = dd_last_stmt; i > 0 && i != -1; i = dd_stmt_array[i].prev_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t) continue;
    if (t->ucode.Opc == Udef && t->ucode.Mtype == Mmt) {
      frame.found = true;
      frame.stmt_no = i;
      break;
    }
    // The walk runs backward, so the first Uend met is the one nearest the end of the list, and
    // later finds do not replace it.
    if (t->ucode.Opc == Uend && end_stmt == -1) end_stmt = i;
  }
  for (int32_t i = 0; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && t->ucode.Opc == Uent) {
      frame.block_no = t->ucode.I1;
      break;
    }
  }
  if (!frame.found) {
    if (end_stmt == -1) dd_error("ERROR : Missing End for program.");
    // The definition goes before the END: code generators read what follows
    // the END as belonging to no procedure.
    int32_t before = dd_stmt_array[end_stmt].prev_stmt;
    if (before == -1) dd_error("ERROR : Missing End for program.");
    tree_node_ptr d = uc_get_tree_node();
    d->ucode.Opc = Udef;
    d->ucode.Mtype = Mmt;
    d->ucode.Length = 0;
    uc_add_stmt(before, d);
  }
  return frame.block_no;
}

// Reserves length bytes by growing the frame size and returns the negated new size as the offset.
// With a size of 40, asking for 8 gives 48 and returns -48; a further 4 returns -52. The block
// argument is ignored.
int32_t uc_get_offset(int32_t, int32_t length) {
  if (!frame.found) uc_get_block_no();
  if (!frame.found) return -1;
  // Bound to the record inside the statement tree, so the grown size is what write_ucode later
  // emits.
  Bcrec &d = dd_stmt_array[frame.stmt_no].statement->ucode;
  d.Length = add32(d.Length, length);
  return sub32(0, d.Length);
}
