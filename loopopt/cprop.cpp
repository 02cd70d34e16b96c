// Constant propagation over the must-reach definitions: a load of an integer
// scalar becomes the constant of the one definition that reaches it.  Only
// scalars whose every change the definition vectors see take part.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bbdefs.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "ucutil.h"

namespace {

// Per symbol: 1 when some change of the symbol escapes the definitions
// (a volatile access, a register, a global that an indirect store or move
// may reach).
std::vector<uint8_t> unseen_changes;
uint32_t *scratch = nullptr;

bool indirect_writer(Uopcode opc) {
  switch (opc) {
    case Uistr: case Uisst: case Uistv: case Umov: case Umovv: case Upmov: case Umpmv:
    case Ustsp: case Urstr:
      return true;
    default:
      return false;
  }
}

bool has_volatile_bit(const Bcrec &u) { return (u.Opc == Ulod || u.Opc == Ustr) && (u.Lexlev & 1) != 0; }

// Marks what the definitions cannot follow.  A scalar whose address is taken
// other than as a call's parameter may change through any indirect store.
void mark_tree(tree_node_ptr n, tree_node_ptr parent, bool &writes_indirectly, std::vector<uint8_t> &address_taken,
               std::vector<uint8_t> &named) {
  if (!n) return;
  const Bcrec &u = n->ucode;
  if (indirect_writer(u.Opc)) writes_indirectly = true;
  if (n->symbol >= kFirstSymbol && n->symbol < st_num_symbols()) {
    size_t x = size_t(n->symbol);
    if (u.Opc == Ulda && !(parent && (parent->ucode.Opc == Upar || parent->ucode.Opc == Urpar) &&
                           parent->mchild == n))
      address_taken[x] = 1;
    if (u.Opc == Ulod || u.Opc == Ustr) named[x] = 1;
    if (has_volatile_bit(u)) unseen_changes[x] = 1;
  }
  mark_tree(n->lchild, n, writes_indirectly, address_taken, named);
  mark_tree(n->mchild, n, writes_indirectly, address_taken, named);
  mark_tree(n->rchild, n, writes_indirectly, address_taken, named);
}

}  // namespace

void bb_mark_unseen_changes() {
  size_t count = size_t(st_num_symbols());
  unseen_changes.assign(count, 0);
  std::vector<uint8_t> address_taken(count, 0), named(count, 0);
  bool writes_indirectly = false;
  for (int32_t i = 0; i != -1; i = dd_stmt_array[i].next_stmt) {
    mark_tree(dd_stmt_array[i].statement, nullptr, writes_indirectly, address_taken, named);
    if (i == dd_last_stmt) break;
  }
  for (sym_loc x = kFirstSymbol; x < st_num_symbols(); x++) {
    // Scalars only: an array whose address is taken is read and written
    // through that address anyway.
    if (address_taken[size_t(x)] && named[size_t(x)]) symtab[x].equivalenced = 1;
    uint8_t m = symtab[x].Mtype;
    if (m == Rmt || (m == Smt && writes_indirectly)) unseen_changes[size_t(x)] = 1;
    if (m != Mmt && m != Pmt && m != Smt) unseen_changes[size_t(x)] = 1;
  }
}

bool bb_unseen_change(sym_loc x) {
  return x < kFirstSymbol || size_t(x) >= unseen_changes.size() || unseen_changes[size_t(x)] != 0;
}

namespace {

bool all_integer(tree_node_ptr n) {
  if (!n) return true;
  return n->ucode.Dtype == Jdt && all_integer(n->lchild) && all_integer(n->mchild) && all_integer(n->rchild);
}

// Number of set bits; last is the highest.
int32_t find_def_stmts(const uint32_t *v, int32_t &last) {
  int32_t count = 0;
  for (int32_t w = 0; w < bb_num_words / 4; w++) {
    if (!v[w]) continue;
    for (int32_t bit = 0; bit < 32; bit++)
      if (v[w] & (uint32_t(1) << bit)) {
        count++;
        last = w * 32 + bit;
      }
  }
  return count;
}

bool is_constant_prop(tree_node_ptr node, int32_t s, int32_t &value) {
  if (debug(dbg_bblock)) {
    std::printf("Entered is_constant_prop with stmt : ");
    uc_print_tree(node);
    std::printf("\n");
  }
  if (!node || node->ucode.Opc != Ulod || (node->ucode.Lexlev & 1)) return false;
  sym_loc x = node->symbol;
  if (x < kFirstSymbol || x >= st_num_symbols()) return false;
  if (symtab[x].equivalenced || symtab[x].Dtype != Jdt || unseen_changes[size_t(x)]) return false;
  int32_t b = dd_stmt_array[s].bblock;
  if (b < 0 || b >= bb_next_block) return false;
  const bb_block_struct &blk = bb_block_array[b];
  int32_t def = -1;
  bool in_block = false;
  int32_t last = symbol_last_assigned[x];
  int32_t head_no = dd_stmt_array[blk.bb_head].stmt_no;
  int32_t tail_no = blk.bb_tail >= 0 ? dd_stmt_array[blk.bb_tail].stmt_no : head_no;
  if (last != -1 && dd_stmt_array[last].stmt_no >= head_no && dd_stmt_array[last].stmt_no <= tail_no) {
    def = last;
    in_block = true;
  } else {
    const uint32_t *defs = symbol_def_bits[x];
    if (!defs) return false;
    for (int32_t w = 0; w < bb_num_words / 4; w++) scratch[w] = blk.in_vector[w] & defs[w];
    int32_t bit = -1;
    if (find_def_stmts(scratch, bit) != 1) return false;
    def = bb_find_actual_stmt(bit);
    if (def < 0 || dd_stmt_array[def].stmt_no != bit) return false;
  }
  tree_node_ptr d = dd_stmt_array[def].statement;
  if (!d || d->ucode.Opc != Ustr || d->symbol != x || !d->mchild || (d->ucode.Lexlev & 1)) return false;
  if (!all_integer(d->mchild) || !uc_is_constant(d->mchild)) return false;
  // A narrow store keeps only its low bytes, and the load extends them by
  // its own type: the constant must go through both.
  int32_t len = node->ucode.Length;
  if (d->ucode.Length != len) return false;
  value = uc_constant_value(d->mchild);
  if (len == 1 || len == 2) {
    int shift = 32 - 8 * len;
    if (node->ucode.Dtype == Jdt)
      value = int32_t(uint32_t(value) << shift) >> shift;
    else if (node->ucode.Dtype == Ldt)
      value = int32_t((uint32_t(value) << shift) >> shift);
    else
      return false;
  } else if (len != 4) {
    return false;
  }
  if (debug(dbg_bblock)) {
    std::printf(in_block ? "Found a node that contains a constant %d : "
                         : "Found a node in the bit vector that contains a constant %d : ",
                value);
    uc_print_tree(d);
    std::printf("\n");
  }
  return true;
}

void bb_cprop(tree_node_ptr node, int32_t s) {
  tree_node_ptr *children[3] = {&node->lchild, &node->mchild, &node->rchild};
  for (tree_node_ptr *c : children) {
    if (!*c) continue;
    int32_t value = 0;
    if (is_constant_prop(*c, s, value)) {
      uc_release(*c);
      *c = gn_int_const_node(value);
    } else {
      bb_cprop(*c, s);
    }
  }
}

}  // namespace

void bb_constant_prop() {
  for (sym_loc x = 0; x < st_num_symbols(); x++) symbol_last_assigned[x] = -1;
  scratch = static_cast<uint32_t *>(std::calloc(1, size_t(bb_num_words ? bb_num_words : 4)));
  if (!scratch) dd_error("ERROR : Compiler is out of memory in bb_constant_prop.");
  try {
    bb_mark_unseen_changes();
    for (int32_t s = 0; s != -1 && s != dd_last_stmt; s = dd_stmt_array[s].next_stmt) {
      tree_node_ptr t = dd_stmt_array[s].statement;
      if (!t) continue;
      bb_cprop(t, s);
      if (t->ucode.Opc == Ustr && t->symbol >= kFirstSymbol) symbol_last_assigned[t->symbol] = s;
      if ((t->ucode.Opc == Upar || t->ucode.Opc == Urpar) && t->mchild && t->mchild->ucode.Opc == Ulda &&
          t->mchild->symbol >= kFirstSymbol)
        symbol_last_assigned[t->mchild->symbol] = s;
    }
  } catch (...) {
    std::free(scratch);
    scratch = nullptr;
    throw;
  }
  std::free(scratch);
  scratch = nullptr;
}
