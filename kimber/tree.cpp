// Tree mode: operands wait on a stack until the statement that consumes
// them, which then prints its operand trees, children before parents, each
// level indented one blank deeper.
#include <new>
#include <vector>

#include "globals.h"
#include "ucode_text.h"

namespace kimber {

namespace {

Cell *new_cell() {
  void *p = alloc_new(sizeof(Cell), &g.ustack_heap);
  if (!p) out_of_memory();
  return new (p) Cell{nullptr, nullptr, nullptr};
}

// A push reuses the cell above the top when there is one; cells are never
// freed.
void push(Node *n) {
  Cell *above = g.ustack->up;
  if (!above) {
    above = new_cell();
    above->down = g.ustack;
    g.ustack->up = above;
  }
  above->node = n;
  g.ustack = above;
  g.depth++;
}

Node *pop() {
  Node *n = g.ustack->node;
  g.ustack = g.ustack->down;
  g.depth--;
  return n;
}

Node *new_node(const Bcrec &u) {
  void *p = alloc_new(sizeof(Node), &g.tree_heap);
  if (!p) out_of_memory();
  return new (p) Node{nullptr, nullptr, nullptr, u};
}

void print_node(const Node *n, int indent) {
  set_u_indent(indent);
  uwrite(n->u);
}

// Post-order without recursion, so a deep tree cannot exhaust the stack.
void write_tree(Node *root, int indent) {
  struct Frame {
    Node *n;
    int indent;
    int next;  // 0: first operand, 1: second, 2: third, 3: the node itself
  };
  static std::vector<Frame> stack;
  stack.clear();
  stack.push_back({root, indent, 0});
  while (!stack.empty()) {
    Frame &f = stack.back();
    Node *n = f.n;
    int at = f.indent;
    switch (f.next++) {
      case 0:
        if (n->op1) stack.push_back({n->op1, n->u.Opc == Uswp ? at : at + 1, 0});
        else f.next = 3;
        break;
      case 1:
        if (n->op2) stack.push_back({n->op2, at + 1, 0});
        else f.next = 3;
        break;
      case 2:
        if (n->op3) stack.push_back({n->op3, at + 1, 0});
        break;
      default:
        print_node(n, at);
        stack.pop_back();
        break;
    }
  }
}

char *new_buffer() {
  if (!g.spare.empty()) {
    char *b = g.spare.back();
    g.spare.pop_back();
    return b;
  }
  auto *b = static_cast<char *>(alloc_new(kStringtextLen, &g.ustack_heap));
  if (!b) out_of_memory();
  return b;
}

// All nodes of a statement go at once; the character buffers its constants
// held become free for later constants.
void end_statement() {
  alloc_release(&g.tree_heap, g.tree_mark);
  g.tree_mark = alloc_mark(&g.tree_heap);
  if (!g.tree_mark) out_of_memory();
  g.spare.insert(g.spare.end(), g.lent.begin(), g.lent.end());
  g.lent.clear();
}

}  // namespace

void start_trees() {
  g.ustackbot = new_cell();
  g.ustack = g.ustackbot;
  g.depth = 0;
  g.tree_mark = alloc_mark(&g.tree_heap);
  if (!g.tree_mark) out_of_memory();
}

void convert_in_tree_mode() {
  const Bcrec &u = g.u;
  const utabrec &t = utab[u.Opc];
  int p = t.stack_pops, q = t.stack_pushes;
  if (p == 0 && q == 0) {
    uwrite(u);
    if (u.Opc == Umst && g.depth > 0) warn_at_line("non-empty stack on MST at line");
  } else if (p == 0) {
    push(new_node(u));
    if (t.hasconst) {
      // The node keeps the characters just read; later records get a new buffer.
      g.lent.push_back(g.strptr);
      g.strptr = new_buffer();
    }
  } else if (q > 0) {
    Node *n = new_node(u);
    bool enough = g.depth >= p;
    if (enough) {
      if (p == 1) {
        n->op1 = pop();
      } else if (p == 2) {
        n->op2 = pop();
        n->op1 = pop();
      } else {
        n->op3 = pop();
        n->op2 = pop();
        n->op1 = pop();
        for (int i = 3; i < p; i++) pop();
      }
    } else {
      while (g.depth > 0) pop();
    }
    push(n);
    if (!enough) warn_at_line("insufficient ucode operands at line");
  } else {
    if (p == 1 && g.depth == 1) {
      write_tree(pop(), 1);
    } else if (p == 2 && g.depth == 2) {
      Node *top = pop();
      Node *lower = pop();
      write_tree(lower, 1);
      write_tree(top, 1);
    } else {
      warn_at_line("illegal ucode sequence at line");
      while (g.depth > 0) write_tree(pop(), 0);
    }
    set_u_indent(0);
    uwrite(u);
    end_statement();
  }
}

}  // namespace kimber
