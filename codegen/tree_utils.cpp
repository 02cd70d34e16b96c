// Making, sharing, releasing and deleting tree nodes; constant tests; the
// node, label and traversal-mark counters.
#include <cstring>
#include <limits>
#include <new>

#include "report.h"
#include "tree.h"

namespace {

constexpr std::string_view kModule = "tree_utils";
constexpr std::string_view msg_ref_count = "ref_count overflow";

constexpr uint32_t kNumberMask = 0xFFFFFF;  // node numbers are 24 bits wide
constexpr std::size_t kTextBuffer = 1024;   // rvalue's text buffer
constexpr std::size_t kRealText = 32;       // decimal text of a real constant

uint32_t node_counter;
uint64_t built;
uint8_t current_mark;
int32_t label_counter;

}  // namespace

alloc_heap tree_heap;

bool op1_is_operand(unsigned opc) {
  switch (opc) {
    case Ulab: case Uclab: case Uent: case Uaent: case Ucg2: case Unop:
      return false;
    default:
      return true;
  }
}

bool op2_is_operand(unsigned opc) {
  switch (opc) {
    case Ulab: case Uclab: case Uent: case Uaent: case Ucg2: case Unop:
    case Ufjp: case Utjp: case Uujp: case Uxjp: case Uijp:
      return false;
    default:
      return true;
  }
}

void initialize_tree() {
  current_mark = 0;
  node_counter = 0;
  label_counter = 31;  // the first label handed out is 32
}

tree_node *new_tree() {
  void *p = alloc_new(sizeof(tree_node), &tree_heap);
  if (p == nullptr) internal_error(71, kModule, msg_no_memory);
  tree_node *n = new (p) tree_node;
  node_counter = (node_counter + 1) & kNumberMask;
  ++built;
  n->number = node_counter;
  n->mark = current_mark;
  n->u.Opc = Unop;
  return n;
}

uint64_t trees_built() { return built; }

tree_node *build_u(const Bcrec &u) {
  tree_node *n = new_tree();
  n->u = u;
  return n;
}

tree_node *build_u1(const Bcrec &u, tree_node *op1) {
  tree_node *n = build_u(u);
  n->op1 = op1;
  return n;
}

tree_node *build_u2(const Bcrec &u, tree_node *op1, tree_node *op2) {
  tree_node *n = build_u(u);
  n->op1 = op1;
  n->op2 = op2;
  return n;
}

tree_node *build_op(Uopcode opc) {
  tree_node *n = new_tree();
  n->u.Opc = opc;
  return n;
}

namespace {

// The type an operator takes from its (first) operand: a comparison yields
// a logical value, an address load an address.
Datatype operand_type(const tree_node *op) {
  switch (op->u.Opc) {
    case Uequ: case Ugeq: case Ugrt: case Uiequ: case Uigeq: case Uigrt: case Uileq:
    case Uiles: case Uineq: case Uinn: case Uleq: case Ules: case Uneq:
      return Ldt;
    case Ulda:
      return Adt;
    default:
      return op->u.Dtype;
  }
}

}  // namespace

tree_node *build_1op(Uopcode opc, tree_node *op1) {
  tree_node *n = build_op(opc);
  n->op1 = op1;
  n->u.Length = op1->u.Length;
  n->u.Dtype = operand_type(op1);
  return n;
}

tree_node *build_2op(Uopcode opc, tree_node *op1, tree_node *op2) {
  if (opc == Uujp) {  // only the links: a jump has no type or length
    tree_node *n = build_op(opc);
    n->op1 = op1;
    n->op2 = op2;
    return n;
  }
  tree_node *n = build_1op(opc, op1);
  n->op2 = op2;
  return n;
}

tree_node *ivalue(Datatype dtype, int32_t value) {
  tree_node *n = build_op(Uldc);
  n->u.Dtype = dtype;
  n->u.Constval.Ival = value;
  n->u.Length = 0;
  return n;
}

tree_node *rvalue(Datatype dtype, std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && count < kRealText && text[count] != ' ' && text[count] != '\0')
    ++count;
  // The text outlives the procedure's arena: it comes from the general heap
  // and stays for the rest of the run.
  char *chars = static_cast<char *>(xmalloc(kTextBuffer));
  if (chars == nullptr) internal_error(148, kModule, msg_no_memory);
  std::memset(chars, ' ', kTextBuffer);
  std::memcpy(chars, text.data(), count);

  tree_node *n = build_op(Uldc);
  n->u.Dtype = dtype;
  n->u.Length = dtype == Qdt ? 8 : 4;
  n->u.Constval.Ival = int32_t(count);
  n->u.Constval.Chars = chars;
  return n;
}

bool is_constant(const tree_node *node) {
  if (node->u.Opc != Uldc) return false;
  switch (node->u.Dtype) {
    case Adt: case Hdt: case Jdt: case Ldt: case Idt: case Kdt:
      return true;
    default:
      return false;
  }
}

int64_t widen_constant(unsigned dtype, int32_t value) {
  bool is_signed = dtype == Jdt || dtype == Idt;
  return is_signed ? int64_t(value) : int64_t(uint64_t(uint32_t(value)));
}

int64_t constant_value64(const tree_node *node) {
  return widen_constant(node->u.Dtype, node->u.Constval.Ival);
}

bool is_zero(const tree_node *node) {
  return node->u.Opc == Uldc && node->u.Constval.Ival == 0;
}

bool is_ivalue(const tree_node *node, int32_t low, int32_t high) {
  return is_constant(node) && low <= node->u.Constval.Ival && node->u.Constval.Ival <= high;
}

tree_node *dup(tree_node *node) {
  if (is_constant(node)) return ivalue(node->u.Dtype, node->u.Constval.Ival);
  if (node->ref_count == std::numeric_limits<uint16_t>::max())
    internal_error(266, kModule, msg_ref_count);
  ++node->ref_count;
  return node;
}

void free_tree(tree_node *node) {
  while (node != nullptr) {
    // A count already at 0 belongs to a node released before: lowering it
    // again would wrap it round to the largest count.
    if (node->ref_count == 0) return;
    if (--node->ref_count > 0) return;
    if (node->op1 != nullptr && op1_is_operand(node->u.Opc)) free_tree(node->op1);
    if (node->op2 != nullptr && op2_is_operand(node->u.Opc)) free_tree(node->op2);
    node = node->next;
  }
}

void free_node(tree_node *) {}

void delete_statement(tree_node *node) {
  if (node->op1 != nullptr && op1_is_operand(node->u.Opc)) free_tree(node->op1);
  if (node->op2 != nullptr && op2_is_operand(node->u.Opc)) free_tree(node->op2);
  node->op1 = nullptr;
  node->op2 = nullptr;
  node->u.Opc = Unop;
}

// Wraps rather than overflows; a label number past the largest is refused
// where it is turned into a record (create_local_label).
int32_t gen_label_id() {
  label_counter = int32_t(uint32_t(label_counter) + 1);
  return label_counter;
}

uint8_t next_mark() { return ++current_mark; }

void swap_tree(tree_node *&a, tree_node *&b) {
  tree_node *t = a;
  a = b;
  b = t;
}

void swap_int(int32_t &a, int32_t &b) {
  int32_t t = a;
  a = b;
  b = t;
}
