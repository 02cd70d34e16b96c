// Subscripts in coefficient form, worked out by hand: linear, symbolic,
// non-linear and two-dimensional subscripts, scalars, a real constant, and
// the adjustment for lower bounds other than 1.
#include <string>
#include <vector>

#include "ddbldgr.h"
#include "dddump.h"
#include "ddgetc.h"
#include "ddstore.h"
#include "globals.h"
#include "print.h"
#include "support.h"
#include "ucutil.h"

using namespace lt;

namespace {

// Builds small expression trees by hand, has dd_getc break them into one coefficient record per
// subscript, and compares the records with values worked out on paper. Symbols, a statement and
// tree builders are shared by the tests: ref wraps a subscript as an array load, getc fills s,
// keeps the index of the last record in last and releases the tree, and the teardown uses last to
// release the records. A derived fixture puts the statement in a loop, so that adjust_subs can
// shift filled records to a lower bound of 1. Another reuses the builders to ask dd_same_array
// whether two references name one array.
class Getc : public LoopoptTest {
 protected:
  sym_loc i_ = -1, j_ = -1, n_ = -1, m_ = -1, a_ = -1;
  dd_subscript s[kCoeffSlots] = {};
  // Index of the last record filled, not a count; -1 means none, so the teardown then releases
  // nothing.
  int32_t last = -1;
  void SetUp() override {
    LoopoptTest::SetUp();
    i_ = st_add_sym(Jdt, Mmt, 9, -4, -1, 4);
    j_ = st_add_sym(Jdt, Mmt, 9, -8, -1, 4);
    n_ = st_add_sym(Jdt, Mmt, 9, -12, -1, 4);
    m_ = st_add_sym(Jdt, Mmt, 9, -16, -1, 4);
    a_ = st_add_sym(Adt, Pmt, 9, 0, -1, 4);
    symtab[i_].type = symtab[j_].type = 1;
    symtab[i_].level = 1;
    symtab[j_].level = 2;
    uc_init_stmt(0);
    dd_next_stmt = 1;
  }
  void TearDown() override {
    // dd_release_coeff takes a count: a last of 1, from two subscripts, releases two records.
    dd_release_coeff(s, last + 1);
    LoopoptTest::TearDown();
  }
  tree_node_ptr ld(sym_loc x) { return gn_symbol_lod_node(x); }
  tree_node_ptr c(int32_t v) { return gn_int_const_node(v); }
  // An indirect load of A(sub): ILOD over IXA(base A, sub).
  tree_node_ptr ref(tree_node_ptr sub) {
    tree_node_ptr ixa = uc_get_tree_node();
    ixa->ucode.Opc = Uixa;
    ixa->ucode.Dtype = Adt;
    ixa->lchild = ld(a_);
    ixa->rchild = sub;
    tree_node_ptr ilod = uc_get_tree_node();
    ilod->ucode.Opc = Uilod;
    ilod->ucode.Dtype = Jdt;
    ilod->mchild = ixa;
    return ilod;
  }
  int32_t getc(tree_node_ptr r) {
    last = dd_getc(r, 0, s);
    // The tree goes before a test looks at s, so the checks rely on the records not needing it any
    // more.
    uc_release(r);
    return last;
  }
  // The levels of the coefficient list in order.
  std::vector<int> levels(const dd_subscript &x) {
    std::vector<int> out;
    // The size limit ends the walk if a faulty list runs in a circle; the test then fails instead
    // of hanging.
    for (int k = x.first; k != -1 && out.size() < 12; k = x.coeffs[k].next_coeff) out.push_back(k);
    return out;
  }
  std::string printed(tree_node_ptr t) {
    testing::internal::CaptureStdout();
    uc_print_tree(t);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(Getc, IPlusOne) {
  ASSERT_EQ(getc(ref(gn_add_node(Jdt, ld(i_), c(1)))), 0);
  EXPECT_EQ(s[0].coeffs[0].coeff, 1);
  EXPECT_EQ(s[0].coeffs[1].coeff, 1);
  // The middle is the subscript's value with the index at 1: 1 x 1 + 1 = 2.
  EXPECT_EQ(s[0].middle, 2);
  // The plain constant sits in slot 0 but is neither linked into the list nor counted; only level
  // 1 is.
  EXPECT_EQ(levels(s[0]), (std::vector<int>{1}));
  EXPECT_EQ(s[0].no_nonzero, 1);
  EXPECT_EQ(s[0].sub_type, dd_LINEAR);
  EXPECT_EQ(s[0].sym_middle, nullptr);
  // The listing of the record, worked out from the dump's format.
  std::string i = symtab[i_].var_name;
  testing::internal::CaptureStdout();
  dd_dump_subscripts(s, 0);
  // Level 0 is printed although the list starts at level 1, so the constant still shows.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Subscript no : 0\n"
            "\tfirst 1, no_nonzero 1, middle 2\n"
            "\tsymbolic middle : \n"
            "\tsymbolic subscript :" + i + " + 1\n"
            "\tClass : LINEAR\n"
            "\tCoefficients are : \n"
            "\tlevel 0 const coeff 1 next -1 sym_coeff : \n"
            "\tlevel 1 const coeff 1 next -1 sym_coeff : \n");
}

TEST_F(Getc, TwoIMinusN) {
  ASSERT_EQ(getc(ref(gn_sub_node(Jdt, gn_mpy_node(Jdt, c(2), ld(i_)), ld(n_)))), 0);
  EXPECT_EQ(s[0].coeffs[1].coeff, 2);
  EXPECT_EQ(s[0].coeffs[0].coeff, 0);
  ASSERT_NE(s[0].coeffs[0].sym_coeff, nullptr);
  EXPECT_EQ(s[0].coeffs[0].sym_coeff->ucode.Opc, Uneg);
  ASSERT_NE(s[0].coeffs[0].sym_coeff->mchild, nullptr);
  EXPECT_EQ(s[0].coeffs[0].sym_coeff->mchild->symbol, n_);
  // Only the numeric part counts: 2 x 1 + 0. The -N is kept apart as a tree.
  EXPECT_EQ(s[0].middle, 2);
  EXPECT_EQ(s[0].sub_type, dd_SYMBOLIC_ADD);
  // Unlike a plain constant, a symbolic one is linked in, ahead of level 1, and counted.
  EXPECT_EQ(levels(s[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(s[0].no_nonzero, 2);
}

TEST_F(Getc, SymbolicMultiplier) {
  ASSERT_EQ(getc(ref(gn_mpy_node(Jdt, ld(n_), ld(i_)))), 0);
  ASSERT_NE(s[0].coeffs[1].sym_coeff, nullptr);
  EXPECT_EQ(s[0].coeffs[1].sym_coeff->symbol, n_);
  // The multiplier is wholly symbolic, so the numeric part is 0, yet the level must stay in the
  // list.
  EXPECT_EQ(s[0].coeffs[1].coeff, 0);
  EXPECT_EQ(s[0].sub_type, dd_SYMBOLIC_MUL);
  EXPECT_EQ(levels(s[0]), (std::vector<int>{1}));
  // The next call fills s[0] again, and the teardown releases only what is there at the end, so
  // the first result is released now.
  dd_release_coeff(s, 1);
  ASSERT_EQ(getc(ref(gn_add_node(Jdt, gn_mpy_node(Jdt, ld(n_), ld(i_)), ld(m_)))), 0);
  EXPECT_EQ(s[0].sub_type, dd_SYMBOLIC);
  EXPECT_EQ(levels(s[0]), (std::vector<int>{0, 1}));
}

TEST_F(Getc, NonLinear) {
  ASSERT_EQ(getc(ref(gn_mpy_node(Jdt, ld(i_), ld(j_)))), 0);
  EXPECT_EQ(s[0].sub_type, dd_NONLINEAR);
  dd_release_coeff(s, 1);
  // No loop index occurs in N / 2, but a division is still classed as non-linear.
  ASSERT_EQ(getc(ref(gn_div_node(Jdt, ld(n_), c(2)))), 0);
  EXPECT_EQ(s[0].sub_type, dd_NONLINEAR);
}

TEST_F(Getc, IMinusIKeepsItsLevel) {
  ASSERT_EQ(getc(ref(gn_sub_node(Jdt, ld(i_), ld(i_)))), 0);
  // The coefficients cancel, 1 - 1 = 0, but the level is not taken out of the list again.
  EXPECT_EQ(s[0].coeffs[1].coeff, 0);
  EXPECT_EQ(levels(s[0]), (std::vector<int>{1}));
  EXPECT_EQ(s[0].no_nonzero, 1);
  EXPECT_EQ(s[0].sub_type, dd_LINEAR);
}

TEST_F(Getc, ScalarsHaveNoSubscript) {
  EXPECT_EQ(getc(ld(n_)), -1);
  EXPECT_EQ(getc(gn_symbol_str_node(n_, c(3))), -1);
  EXPECT_EQ(dd_getc(nullptr, 0, s), -1);
}

TEST_F(Getc, RealConstantAbandons) {
  tree_node_ptr r = uc_get_tree_node();
  r->ucode.Opc = Uldc;
  r->ucode.Dtype = Rdt;
  tree_node_ptr t = ref(gn_add_node(Jdt, ld(i_), r));
  testing::internal::CaptureStdout();
  // Called directly, since the getc helper would be left by the exception before it released the
  // tree.
  EXPECT_THROW(dd_getc(t, 0, s), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Cannot handle Non-integer subscripts yet. \n");
  uc_release(t);
  // No index came back, so last is set by hand and the teardown releases whatever s[0] holds.
  last = 0;
}

TEST_F(Getc, TwoDimensionalIndex) {
  // A(I, J) as the front end writes it: IDX(I, 10, J) under IXA; the outer
  // IDX's right operand is the first subscript.
  tree_node_ptr idx = uc_get_tree_node();
  idx->ucode.Opc = Uidx;
  idx->ucode.Dtype = Jdt;
  idx->lchild = ld(i_);
  idx->mchild = c(10);
  idx->rchild = gn_add_node(Jdt, ld(j_), c(-1));
  ASSERT_EQ(getc(ref(idx)), 1);
  EXPECT_EQ(s[0].coeffs[2].coeff, 1);
  EXPECT_EQ(s[0].coeffs[0].coeff, -1);
  EXPECT_EQ(s[0].middle, 0);
  EXPECT_EQ(levels(s[0]), (std::vector<int>{2}));
  EXPECT_EQ(s[1].coeffs[1].coeff, 1);
  EXPECT_EQ(s[1].middle, 1);
  EXPECT_EQ(levels(s[1]), (std::vector<int>{1}));
}

// Adds one loop of step 1 around statement 0, reached through the statement's loop stack. Each
// test sets the bound or step it needs before calling adjust_subs, and fills s with getc first,
// because the adjustment rewrites those records in place.
class Adjust : public Getc {
 protected:
  int32_t loop = -1;
  void SetUp() override {
    Getc::SetUp();
    loop = dd_get_a_loop();
    dd_loop_array[loop].nlevel = 1;
    dd_loop_array[loop].step = 1;
    auto *e = static_cast<loop_stack_struct *>(dd_getmem(sizeof(loop_stack_struct)));
    e->key = loop;
    e->next = nullptr;
    dd_stmt_array[0].loops.head = dd_stmt_array[0].loops.tail = e;
  }
};

TEST_F(Adjust, ConstantLowerBound) {
  dd_loop_array[loop].lower_bnd = 3;
  ASSERT_EQ(getc(ref(gn_add_node(Jdt, gn_mpy_node(Jdt, c(2), ld(i_)), c(1)))), 0);
  ASSERT_EQ(s[0].coeffs[0].coeff, 1);
  ASSERT_EQ(s[0].middle, 3);
  adjust_subs(s, last, 0);
  // With I = I' + 2, where I' starts at 1, 2I + 1 becomes 2I' + 5. The middle is then 2 + 5 = 7,
  // the same as 2I + 1 at I = 3.
  EXPECT_EQ(s[0].coeffs[0].coeff, 5);
  EXPECT_EQ(s[0].middle, 7);
  EXPECT_EQ(s[0].coeffs[1].coeff, 2);
  EXPECT_EQ(s[0].sub_type, dd_LINEAR);
}

TEST_F(Adjust, SymbolicLowerBound) {
  dd_loop_array[loop].sym_lower = ld(n_);
  ASSERT_EQ(getc(ref(gn_add_node(Jdt, ld(i_), c(1)))), 0);
  adjust_subs(s, last, 0);
  EXPECT_EQ(s[0].sub_type, dd_SYMBOLIC_ADD);
  EXPECT_EQ(levels(s[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(s[0].no_nonzero, 2);
  // (N - 1) x 1 as the symbolic constant term and the symbolic middle.
  std::string n = symtab[n_].var_name;
  // Compared as printed text, because the two trees have to agree in shape and not in address.
  EXPECT_EQ(printed(s[0].coeffs[0].sym_coeff), printed(s[0].sym_middle));
  tree_node_ptr p = s[0].coeffs[0].sym_coeff;
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ucode.Opc, Umpy);
  ASSERT_NE(p->lchild, nullptr);
  EXPECT_EQ(p->lchild->ucode.Opc, Usub);
  EXPECT_EQ(p->lchild->lchild->symbol, n_);
  EXPECT_EQ(p->lchild->rchild->ucode.Constval.Ival, 1);
  // The right factor is I's coefficient.
  EXPECT_EQ(p->rchild->ucode.Constval.Ival, 1);
  // The test built this tree, so it releases it and clears the pointer, leaving no released node
  // in the loop table.
  uc_release(dd_loop_array[loop].sym_lower);
  dd_loop_array[loop].sym_lower = nullptr;
}

TEST_F(Adjust, StepOtherThanOneAbandons) {
  dd_loop_array[loop].step = 2;
  // dd_getc does not mind the step; only the adjustment refuses it.
  ASSERT_EQ(getc(ref(ld(i_))), 0);
  testing::internal::CaptureStdout();
  EXPECT_THROW(adjust_subs(s, last, 0), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Standardization failed to remove one loop. \n\n");
}

}  // namespace

namespace {

// Adds a second array, so that two references can differ in base, in index or in both. Trees are
// built fresh for each comparison, because same releases both of them after calling dd_same_array.
class SameArray : public Getc {
 protected:
  sym_loc b_ = -1;
  void SetUp() override {
    Getc::SetUp();
    b_ = st_add_sym(Adt, Pmt, 9, 4, -1, 4);
  }
  tree_node_ptr ixa(tree_node_ptr base, tree_node_ptr index) {
    tree_node_ptr n = uc_get_tree_node();
    n->ucode.Opc = Uixa;
    n->ucode.Dtype = Adt;
    n->lchild = base;
    n->rchild = index;
    return n;
  }
  tree_node_ptr ilod(tree_node_ptr address) {
    tree_node_ptr n = uc_get_tree_node();
    n->ucode.Opc = Uilod;
    n->ucode.Dtype = Jdt;
    n->mchild = address;
    return n;
  }
  // X(I, J) through nested indexing: IXA(IXA(X, I), J).
  tree_node_ptr nested(sym_loc x, tree_node_ptr j) { return ilod(ixa(ixa(ld(x), ld(i_)), j)); }
  int32_t same(tree_node_ptr p, tree_node_ptr q) {
    int32_t r = dd_same_array(p, q);
    uc_release(p);
    uc_release(q);
    return r;
  }
};

TEST_F(SameArray, NestedIndexingNamesItsInnermostBase) {
  // The last index differs, J against J - 1, but only the base below both IXA nodes decides.
  EXPECT_EQ(same(nested(a_, ld(j_)), nested(a_, gn_sub_node(Jdt, ld(j_), c(1)))), 1);
  EXPECT_EQ(same(nested(a_, ld(j_)), nested(b_, ld(j_))), 0);
}

TEST_F(SameArray, PlainForms) {
  // A constant added to the indexed address: the IXA's base is the array.
  EXPECT_EQ(same(ilod(gn_add_node(Adt, c(4), ixa(ld(a_), ld(i_)))), ilod(ixa(ld(a_), ld(j_)))), 1);
  EXPECT_EQ(same(ilod(ixa(ld(a_), ld(i_))), ilod(ixa(ld(b_), ld(i_)))), 0);
  // A scalar's load and store name the same symbol; the two opcodes do not matter.
  EXPECT_EQ(same(ld(n_), gn_symbol_str_node(n_, c(1))), 1);
  EXPECT_EQ(same(ld(n_), ld(m_)), 0);
  // An address that is not indexed may reach any element: *A and A(I)
  // meet when I is 0, so the pair is taken as one array.
  EXPECT_EQ(same(ilod(ld(a_)), ilod(ixa(ld(a_), ld(i_)))), 1);
}

}  // namespace
