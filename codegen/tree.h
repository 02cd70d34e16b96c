// Expression and statement trees of one procedure.
//
// Each ucode operator becomes a tree_node holding its instruction in `u`;
// operands hang below through op1/op2, statements form a doubly linked chain
// through next/prior.  Nodes come from the arena tree_heap, which the driver
// releases after each procedure, so no node is ever freed singly: reference
// counts only tell deletion and rewriting when a shared subtree has no other
// user.  Node and label numbers run on across all procedures of a run.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "alloc.h"
#include "platform/rt.h"
#include "ucode.h"

struct tree_node {
  tree_node *op1 = nullptr;   // first operand (not an operand for labels, see below)
  tree_node *op2 = nullptr;   // second operand (for jumps: the target label)
  tree_node *next = nullptr;  // next statement of the chain (or of a short list)
  tree_node *prior = nullptr;
  uint32_t number = 0;        // serial number, 24 bits
  uint16_t ref_count = 1;
  uint8_t regs = 0;           // registers the subtree needs
  uint8_t mark = 0;           // traversal mark
  uint8_t temp = 0;           // spill temporary holding the value, 0 = none
  uint8_t reg = 64;           // register holding the value, 64 = none
  bool visited = false;
  uint8_t ref_count2 = 0;
  Bcrec u;
};

// A walk over trees that merged subexpressions have made a graph: walked as
// a tree, a chain of nodes each taking the one before twice costs 2^depth.
// The walk goes plainly first, which needs no allocation; once it has made
// `budget` visits the caller starts it again with remember(), after which
// each node is visited once.
class GraphWalk {
 public:
  enum Step : uint8_t { kVisit, kSeen, kOverBudget };
  explicit GraphWalk(uint64_t budget) : budget_(budget) {}
  Step enter(const tree_node *n) {
    if (seen_) return seen_->insert(n).second ? kVisit : kSeen;
    return ++steps_ > budget_ ? kOverBudget : kVisit;
  }
  void remember() { seen_ = std::make_unique<std::unordered_set<const tree_node *>>(); }

 private:
  uint64_t budget_, steps_ = 0;
  std::unique_ptr<std::unordered_set<const tree_node *>> seen_;
};

// A search of such a graph: found, not found, or given up at the budget.
enum class Search : uint8_t { no, yes, too_long };

// Runs search(walk) plainly, and again remembering nodes when it ran long.
// A search must answer `no` for a node the walk has seen: had the node led to
// what is sought, the search would have ended there.
template <class F>
bool search_graph(uint64_t budget, F search) {
  GraphWalk walk(budget);
  const Search plain = search(walk);
  if (plain != Search::too_long) return plain == Search::yes;
  walk.remember();
  return search(walk) == Search::yes;
}

// Links that are not operands: op1 of the label-like operators (a label's
// op1 chains the label table's bucket), op2 of those and of the jumps (the
// target label's statement).  Releasing and deleting never follow them.
bool op1_is_operand(unsigned opc);
bool op2_is_operand(unsigned opc);

// The arena every node comes from; the driver marks and releases it.
extern alloc_heap tree_heap;

void initialize_tree();

tree_node *new_tree();
// Nodes made so far in the run (a count that never wraps, for limits on how
// much one rewrite may build).
uint64_t trees_built();
tree_node *build_u(const Bcrec &u);
tree_node *build_u1(const Bcrec &u, tree_node *op1);
tree_node *build_u2(const Bcrec &u, tree_node *op1, tree_node *op2);
tree_node *build_op(Uopcode opc);
tree_node *build_1op(Uopcode opc, tree_node *op1);
tree_node *build_2op(Uopcode opc, tree_node *op1, tree_node *op2);
tree_node *ivalue(Datatype dtype, int32_t value);
// A floating constant from its decimal text (32 characters, blank-padded):
// the characters before the first blank are kept in a text buffer that
// lives for the rest of the run.
tree_node *rvalue(Datatype dtype, std::string_view text);

// A further reference to the node; integer constants are copied instead.
tree_node *dup(tree_node *node);
void free_tree(tree_node *node);
void free_node(tree_node *node);
void delete_statement(tree_node *node);

// An Uldc of an integer or address type (Adt, Hdt, Jdt, Ldt, Idt, Kdt).
bool is_constant(const tree_node *node);
// The 64-bit value of an integer constant: its Ival sign-extended for the
// signed types (Jdt, Idt), zero-extended for the others.  Tree building
// drops a conversion between the two 64-bit types, so a constant under a
// 64-bit operator may still carry the type it was written in (an Idt -1
// under a Kdt add is all ones), and only its own type tells its value.
int64_t constant_value64(const tree_node *node);
// The same for a value of type dtype.
int64_t widen_constant(unsigned dtype, int32_t value);
bool is_zero(const tree_node *node);
bool is_ivalue(const tree_node *node, int32_t low, int32_t high);

int32_t gen_label_id();
uint8_t next_mark();

void swap_tree(tree_node *&a, tree_node *&b);
void swap_int(int32_t &a, int32_t &b);

// ---- dumps ----

// Operator mnemonics, four characters blank-padded, indexed by Uopcode:
// the opcode's name without its U, except "cond" and "lvar" for Ucg1 and
// Ucg2 and "foo " for the operators the code generator never dumps.
inline constexpr const std::string_view opc_name[kUopcodeCount] = {
    "abs ", "add ", "adj ", "and ", "bgn ", "chkh", "chkl", "chkn", "chkt", "clab",  // 0
    "comm", "csym", "cup ", "cvt ", "cvtl", "cia ", "dec ", "def ", "dif ", "div ",  // 10
    "dup ", "end ", "ent ", "eof ", "equ ", "esym", "fjp ", "geq ", "foo ", "grt ",  // 20
    "gsym", "icuf", "idx ", "iequ", "igeq", "igrt", "ilda", "ileq", "iles", "foo ",  // 30
    "ilod", "inc ", "ineq", "init", "inn ", "int ", "ior ", "isld", "isst", "istr",  // 40
    "foo ", "ixa ", "lab ", "lca ", "lda ", "ldc ", "foo ", "leq ", "les ", "lex ",  // 50
    "lnot", "loc ", "lod ", "lsym", "max ", "min ", "mod ", "mov ", "mpy ", "mst ",  // 60
    "mus ", "neg ", "neq ", "not ", "foo ", "odd ", "optn", "par ", "pmov", "pop ",  // 70
    "regs", "ret ", "rlod", "rnd ", "rstr", "sdef", "sgs ", "shl ", "shr ", "sqr ",  // 80
    "stp ", "str ", "sub ", "swp ", "tjp ", "ujp ", "uni ", "foo ", "lbdy", "foo ",  // 90
    "foo ", "foo ", "foo ", "foo ", "foo ", "foo ", "vreg", "xjp ", "xor ", "bgnb",  // 100
    "endb", "pdef", "rem ", "sqrt", "rldc", "rlda", "ijp ", "cond", "lvar", "aent",  // 110
    "rpar", "mpmv", "aos ", "ldsp", "stsp", "asym", "foo ", "foo ", "fsym", "foo ",  // 120
    "foo ", "foo ", "foo ", "foo ", "foo ", "foo ", "typ ", "foo ", "foo ", "hsym",  // 130
    "nop ",                                                                          // 140
};

void print_tree(rt::Text &f, tree_node *root, int32_t depth_limit, int32_t count_limit);
void print_node(rt::Text &f, tree_node *node);
void print_node_1(rt::Text &f, tree_node *node, int32_t depth);
void indent_tree(rt::Text &f, int32_t columns);
void print_ucode(rt::Text &f, const Bcrec &u);
