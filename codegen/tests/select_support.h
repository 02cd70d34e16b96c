// Shared set-up of the code-selection tests: a fresh code generator state
// per test, nodes from the tree arena, the symbol table of
// select_fixtures/select.sym, and the listing of what the instruction
// buffer holds (prefix, then body), as palvin -l would print it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binasm_file.h"
#include "emit.h"
#include "eval.h"
#include "globals.h"
#include "listing.h"
#include "platform/symtab.h"
#include "pools.h"
#include "regs.h"
#include "report.h"
#include "symbols.h"
#include "temps.h"
#include "tree.h"

namespace select_test {

// Dense numbers of select.sym.
enum : int32_t {
  kFile = 1,
  kOther = 2,
  kLeaf = 10,
  kF40 = 11,
  kAlt = 12,
  kProc = 13,
  kLimitFn = 20,
  kLimitVar = 21,
  kCallee = 22,
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The two lines of an internal error (or warning) report at ucode line 0.
inline std::string report(const std::string &module, int position, const std::string &message,
                          const char *kind = "internal  ") {
  return std::string("palvin: ") + kind + ": line 0 : " + module + ", line " +
         std::to_string(position) + "\n" + std::string(16, ' ') + message + "\n";
}

class SelectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char *src = std::getenv("MIPS_SRC_DIR");
    const char *bin = std::getenv("MIPS_BIN_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_NE(bin, nullptr);
    std::string cmd = std::string(bin) + "/testsupport/symtab/mksymt " + src +
                      "/codegen/tests/select_fixtures/select.sym select.T";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  void SetUp() override {
    reset_settings();
    reset_errors();
    reset_regs();
    reset_temps();
    reset_pool();
    clear_sym_tab();
    init_ibuffer();
    initialize_tree();
    init_eval();
    // The procedure state Uent would reset, for tests that run handlers
    // on their own.
    saved_regs_size = local_var_size = max_arg_build = temp_size = 0;
    use_real_fp_for_proc = load_stack_limit = has_aent = processing_args = false;
    pdefs = nullptr;
    tail_call_symbol = -1;
    vararg_index = -1;
    proc_result_type = Pdt;
    proc_stack_check = false;
    for (auto &m : noalias_regs) m = 0;
    mark_ = alloc_mark(&tree_heap);
    ASSERT_GE(st_readbinary("select.T", 'r'), 0);
    declare_proc(kLeaf);
    declare_proc(kF40);
    declare_proc(kAlt);
    declare_proc(kProc);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  static void declare_proc(int32_t sym) {
    Bcrec u;
    u.Opc = Uent;
    u.I1 = sym;
    u.Extrnal = 1;
    gen_sym(u);
  }

  static tree_node *op(Uopcode opc) { return build_op(opc); }

  // Links statements into a chain (next/prior) and returns its head.
  static tree_node *chain(std::initializer_list<tree_node *> statements) {
    tree_node *head = nullptr, *last = nullptr;
    for (tree_node *s : statements) {
      if (last == nullptr) {
        head = s;
      } else {
        last->next = s;
        s->prior = last;
      }
      last = s;
    }
    return head;
  }

  static tree_node *ent(int32_t sym, Datatype result = Jdt, uint8_t extrnal = 1, uint8_t lexlev = 1) {
    tree_node *n = op(Uent);
    n->u.I1 = sym;
    n->u.Dtype = result;
    n->u.Extrnal = extrnal;
    n->u.Lexlev = lexlev;
    return n;
  }
  static tree_node *end(int32_t sym) {
    tree_node *n = op(Uend);
    n->u.I1 = sym;
    return n;
  }
  static tree_node *loc(int32_t file, int32_t line) {
    tree_node *n = op(Uloc);
    n->u.I1 = file;
    n->u.Length = line;
    return n;
  }
  static tree_node *def(Memtype m, int32_t length) {
    tree_node *n = op(Udef);
    n->u.Mtype = m;
    n->u.Length = length;
    return n;
  }
  static tree_node *cia(const char *text, uint8_t lexlev = 0) {
    tree_node *n = op(Ucia);
    n->u.Lexlev = lexlev;
    n->u.initval.Chars = const_cast<char *>(text);
    n->u.initval.Ival = int32_t(std::char_traits<char>::length(text));
    return n;
  }

  // The body's and the prefix's records, in output order.
  static std::vector<binasm_rec> body() {
    std::vector<binasm_rec> v;
    for (int32_t i = 1; i < i_ptr; ++i) v.push_back(ibuffer_slot(i));
    return v;
  }
  static std::vector<binasm_rec> prefix() {
    std::vector<binasm_rec> v;
    for (int32_t i = ibuffer_size; i > d_ptr; --i) v.push_back(ibuffer_slot(i));
    return v;
  }

  // The listing of the buffer: the prefix, then the body.
  static std::string listing(const std::string &name = "t") {
    open_bin_file(name + ".G");
    output_inst_bin(&ibuffer_slot(1), i_ptr - 1, &ibuffer_slot(ibuffer_size), ibuffer_size - d_ptr);
    close_bin_file();
    rt::Text f;
    rt::rewrite(f, name + ".lst");
    output_inst_ascii(name + ".G", f);
    rt::close(f);
    return slurp(name + ".lst");
  }

  void *mark_ = nullptr;
};

}  // namespace select_test
