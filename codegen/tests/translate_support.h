// Shared by the translation tests: a fixture that gives every test fresh
// settings, counters and tables, and small builders for trees and
// statement chains.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "cse.h"
#include "globals.h"
#include "phases.h"
#include "report.h"
#include "translate.h"
#include "tree.h"

// Gives a test a reset translator and an arena mark, plus static builders that turn short argument
// lists into tree nodes. Most builders fill a Bcrec and pass it to build_u or build_u1; un and bin
// build from operands and then set the type. Tests join statements with chain and read a tree back
// as text through dump. Nodes belong to tree_heap, so they must not outlive the test that built
// them.
class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    initialize_tree();
    reset_translate();
    // What the driver chooses at -O1 -g0.
    olevel = 1;
    // These assignments must stay below reset_settings, or the reset could undo them.
    opt_cse = 2;
    opt_labels = true;
    opt_parms = true;
    ignore_vreg = false;
    pseudo_leaf = false;
    // Taken after the resets, so the release in TearDown gives back what was allocated from here
    // on.
    mark_ = alloc_mark(&tree_heap);
    ASSERT_NE(mark_, nullptr);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

 public:
  static Bcrec ins(Uopcode opc, Datatype dtype = Jdt, Memtype mtype = Zmt) {
    Bcrec u;
    u.Opc = opc;
    u.Dtype = dtype;
    u.Mtype = mtype;
    return u;
  }

  // A variable of block 1: u.offset, u.Length.
  static tree_node *lod(Datatype dt, Memtype mt, int32_t offset, int32_t length,
                        int32_t block = 1) {
    Bcrec u = ins(Ulod, dt, mt);
    u.I1 = block;
    u.offset = offset;
    u.Length = length;
    return build_u(u);
  }
  static tree_node *lda(Memtype mt, int32_t offset, int32_t length = 4, int32_t block = 1) {
    Bcrec u = ins(Ulda, Adt, mt);
    u.I1 = block;
    u.offset = offset;
    u.Length = length;
    return build_u(u);
  }
  static tree_node *str(Datatype dt, Memtype mt, int32_t offset, int32_t length,
                        tree_node *value, int32_t block = 1) {
    Bcrec u = ins(Ustr, dt, mt);
    u.I1 = block;
    u.offset = offset;
    u.Length = length;
    return build_u1(u, value);
  }
  static tree_node *un(Uopcode opc, Datatype dt, tree_node *a) {
    tree_node *n = build_1op(opc, a);
    // Set after building, because build_1op picks a type itself, from the operand or from the
    // opcode.
    n->u.Dtype = dt;
    return n;
  }
  static tree_node *bin(Uopcode opc, Datatype dt, tree_node *a, tree_node *b) {
    tree_node *n = build_2op(opc, a, b);
    n->u.Dtype = dt;
    return n;
  }
  static tree_node *cvtl(Datatype dt, int32_t bits, tree_node *a) {
    tree_node *n = un(Ucvtl, dt, a);
    n->u.I1 = bits;
    return n;
  }
  static tree_node *stmt(Uopcode opc, int32_t i1 = 0, int32_t length = 0) {
    Bcrec u = ins(opc, Adt);
    u.I1 = i1;
    u.Length = length;
    return build_u(u);
  }
  static tree_node *entry(Datatype result = Jdt, int pop = 4) {
    Bcrec u = ins(Uent, result);
    // The same number as the default block of lod, lda, str and vreg.
    u.I1 = 1;
    // The cast keeps the low eight bits, so 260 would become 4.
    u.Pop = uint8_t(pop);
    return build_u(u);
  }
  static tree_node *def(Memtype mt, int32_t length, int32_t i1 = 0) {
    Bcrec u = ins(Udef, Adt, mt);
    u.I1 = i1;
    u.Length = length;
    return build_u(u);
  }
  static tree_node *vreg(Datatype dt, Memtype mt, int32_t offset, int32_t length,
                         int32_t offset2 = -1, int32_t block = 1) {
    Bcrec u = ins(Uvreg, dt, mt);
    u.I1 = block;
    u.offset = offset;
    u.Length = length;
    u.offset2 = offset2;
    return build_u(u);
  }

  // Links the statements into a chain through next and prior.
  static tree_node *chain(std::initializer_list<tree_node *> statements) {
    // An empty list returns null. The first statement's prior and the last one's next are left as
    // they were. A statement may appear once per list, since a repeat would link the chain into a
    // loop.
    tree_node *head = nullptr, *last = nullptr;
    for (tree_node *s : statements) {
      if (last == nullptr)
        head = s;
      else {
        last->next = s;
        s->prior = last;
      }
      last = s;
    }
    return head;
  }

  // A procedure has begun: the entry's bookkeeping has run.
  static void begin_procedure(Datatype result = Jdt) { translate(entry(result)); }

  static std::string dump(tree_node *root) {
    std::string path = ::testing::TempDir() + "translate_dump.txt";
    rt::Text f;
    rt::rewrite(f, path);
    print_tree(f, root, 2147483647, 2147483647);
    // Closing first makes the whole text available to the reader below.
    rt::close(f);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path.c_str());
    return ss.str();
  }

  // Meant for integer constants; in a node from rvalue this field holds the length of the text.
  static int32_t ival(const tree_node *n) { return n->u.Constval.Ival; }

 protected:
  void *mark_ = nullptr;
};
