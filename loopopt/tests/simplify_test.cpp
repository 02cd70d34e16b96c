// The simplifier and the tree utilities: canonical sums, folding with
// 32-bit wrapping, structural equality, overlap, statement insertion and
// the frame space of temporaries.
#include <climits>
#include <iterator>

#include "ddstore.h"
#include "globals.h"
#include "simplify.h"
#include "support.h"
#include "uctree.h"
#include "ucutil.h"

using namespace lt;

namespace {

// Each builder makes a new node on every call, so two I() in one expression are separate nodes
// with equal fields. The cancellations and comparisons below therefore depend on structure, not on
// pointer equality.
class Simplify : public LoopoptTest {
 protected:
  // Loads of two distinct variables of block 1.
  tree_node_ptr I() { return gn_lod_node(Jdt, Mmt, 1, -4, 4); }
  tree_node_ptr J() { return gn_lod_node(Jdt, Mmt, 1, -8, 4); }
  tree_node_ptr c(int32_t v) { return gn_int_const_node(v); }
  // A unary operator keeps its operand in mchild; lchild and rchild are for operators with two
  // operands.
  tree_node_ptr neg(tree_node_ptr x) {
    tree_node_ptr n = uc_get_tree_node();
    n->ucode.Opc = Uneg;
    n->ucode.Dtype = Jdt;
    n->mchild = x;
    return n;
  }
  // Builds on neg to get a Jdt node with its operand in mchild, then replaces the opcode. i1 is
  // the amount of Uinc and Udec and stays 0 for operators that take none.
  tree_node_ptr unary(Uopcode o, tree_node_ptr x, int32_t i1 = 0) {
    tree_node_ptr n = neg(x);
    n->ucode.Opc = o;
    n->ucode.I1 = i1;
    return n;
  }
};

// Accepts null, so a missing child fails the expectation instead of crashing the test program.
bool is_const(tree_node_ptr t, int32_t v) { return t && t->ucode.Opc == Uldc && t->ucode.Constval.Ival == v; }
// Compares the offset alone, not the block or memory type, so a test using it must give its
// variables distinct offsets.
bool is_load(tree_node_ptr t, int32_t offset) { return t && t->ucode.Opc == Ulod && t->ucode.offset == offset; }

// Terms that cancel completely leave an explicit constant 0, not a null tree.
TEST_F(Simplify, SameVariableCancels) {
  tree_node_ptr r = uc_simplify(gn_sub_node(Jdt, I(), I()));
  EXPECT_TRUE(is_const(r, 0));
}

TEST_F(Simplify, ConstantsFoldBesideAVariable) {
  // (I + 3) - 5: -2 and I, in the order of their hashes (the constants'
  // 0 above I's 1 - 4 = -3).
  tree_node_ptr r = uc_simplify(gn_sub_node(Jdt, gn_add_node(Jdt, I(), c(3)), c(5)));
  ASSERT_EQ(r->ucode.Opc, Uadd);
  EXPECT_TRUE(is_const(r->lchild, -2));
  EXPECT_TRUE(is_load(r->rchild, -4));
  EXPECT_EQ(r->ucode.Dtype, Jdt);
}

// The simplifier orders terms by hash, not as written, so the same difference can come out as Usub
// or as Uadd over a Uneg, depending on the variable's offset.
TEST_F(Simplify, TwoMinusIIsNeverIMinusTwo) {
  // I's hash (1 - 4 = -3) is below the constant's 0: the constant leads.
  tree_node_ptr r = uc_simplify(gn_sub_node(Jdt, c(2), I()));
  ASSERT_EQ(r->ucode.Opc, Usub);
  EXPECT_TRUE(is_const(r->lchild, 2));
  EXPECT_TRUE(is_load(r->rchild, -4));
  // A load of hash above 0 leads as a negation.
  tree_node_ptr k = gn_lod_node(Jdt, Mmt, 1, 8, 4);
  // With offset 8 the hash is 1 + 8 = 9, above the constant's 0, so k comes first. A leading term
  // with a minus sign has nothing to be subtracted from, hence Uneg(k) + 2.
  r = uc_simplify(gn_sub_node(Jdt, c(2), k));
  ASSERT_EQ(r->ucode.Opc, Uadd);
  ASSERT_EQ(r->lchild->ucode.Opc, Uneg);
  EXPECT_TRUE(is_load(r->lchild->mchild, 8));
  EXPECT_TRUE(is_const(r->rchild, 2));
}

// The signs move into the constants, -3 + -4 = -7, and a single Uldc remains with no Uneg above
// it.
TEST_F(Simplify, NegatedConstantsFold) {
  tree_node_ptr r = uc_simplify(gn_add_node(Jdt, neg(c(3)), neg(c(4))));
  EXPECT_TRUE(is_const(r, -7));
}

TEST_F(Simplify, EqualTermsOfOneSignStay) {
  tree_node_ptr r = uc_simplify(gn_add_node(Jdt, I(), I()));
  ASSERT_EQ(r->ucode.Opc, Uadd);
  EXPECT_TRUE(is_load(r->lchild, -4));
  EXPECT_TRUE(is_load(r->rchild, -4));
}

// Uinc and Udec act as adding and subtracting their I1. A 0 made by folding two constants is kept
// beside the variable, so code that looks for a plain load after simplifying must also allow for 0
// + I.
TEST_F(Simplify, IncrementsAndDecrementsBecomeConstants) {
  // (I inc 5) dec 5: the constants fold to a 0 that stays.
  tree_node_ptr r = uc_simplify(unary(Udec, unary(Uinc, I(), 5), 5));
  ASSERT_EQ(r->ucode.Opc, Uadd);
  EXPECT_TRUE(is_const(r->lchild, 0));
  EXPECT_TRUE(is_load(r->rchild, -4));
}

// The shift sits below an addition, so it is met as an operand while the terms are collected.
// Simplifying then ends in dd_abandon, which a caller must be ready to catch.
TEST_F(Simplify, AShiftAbandons) {
  tree_node_ptr shl = gn_add_node(Jdt, I(), c(2));
  shl->ucode.Opc = Ushl;
  testing::internal::CaptureStdout();
  EXPECT_THROW(uc_simplify(gn_add_node(Jdt, shl, c(1))), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : unknown kind of operation in fill and hash.\n");
}

// The tree holds 601 terms: I, 300 loads added and the same 300 subtracted. The loads of block 2
// use offsets 0 to 1196, so a result at offset -4 can only be I. No constant took part, so no 0
// stays beside it.
TEST_F(Simplify, ManyTermsGrowTheArray) {
  tree_node_ptr t = I();
  for (int k = 0; k < 300; k++) t = gn_add_node(Jdt, t, gn_lod_node(Jdt, Mmt, 2, 4 * k, 4));
  for (int k = 0; k < 300; k++) t = gn_sub_node(Jdt, t, gn_lod_node(Jdt, Mmt, 2, 4 * k, 4));
  EXPECT_TRUE(is_load(uc_simplify(t), -4));
}

// Operands may be swapped under a product but not under a subtraction. The result type of a
// conversion is ignored, and Ubsub counts as the same operation as Usub.
TEST_F(Simplify, IdenticalIgnoresOperandOrderOfProductsAndTypes) {
  EXPECT_TRUE(uc_identical(gn_mpy_node(Jdt, I(), J()), gn_mpy_node(Jdt, J(), I())));
  EXPECT_FALSE(uc_identical(gn_sub_node(Jdt, I(), J()), gn_sub_node(Jdt, J(), I())));
  tree_node_ptr a = unary(Ucvt, I());
  tree_node_ptr b = unary(Ucvt, I());
  b->ucode.Dtype = Rdt;
  EXPECT_TRUE(uc_identical(a, b));
  tree_node_ptr s = gn_sub_node(Jdt, I(), J());
  tree_node_ptr bs = gn_sub_node(Jdt, I(), J());
  bs->ucode.Opc = Ubsub;
  EXPECT_TRUE(uc_identical(s, bs));
  // The subscript itself serves as the address here, so the two elements can differ only in what
  // hangs below mchild.
  auto element = [&](tree_node_ptr sub) {
    tree_node_ptr l = uc_get_tree_node();
    l->ucode.Opc = Uilod;
    l->ucode.Length = 4;
    l->mchild = sub;
    return l;
  };
  EXPECT_TRUE(uc_identical(element(I()), element(I())));
  EXPECT_FALSE(uc_identical(element(I()), element(J())));
}

// Two references of one shape and one subscript are one element only when
// the fields that place them agree: the array's block, memory and offset,
// the displacement of the indirect load, the element size, an increment,
// a load's memory and type, the text of a character constant.
TEST_F(Simplify, IdenticalComparesWhatPlacesAReference) {
  // The length and offset2 are the same for every array, so only block, offset and memory type can
  // tell two bases apart.
  auto lda = [&](int32_t block, int32_t offset, Memtype mt = Smt) {
    tree_node_ptr n = uc_get_tree_node();
    n->ucode.Opc = Ulda;
    n->ucode.Mtype = mt;
    n->ucode.I1 = block;
    n->ucode.offset = offset;
    n->ucode.offset2 = 0;
    n->ucode.Length = 64;
    return n;
  };
  // An array element address: the base indexed by I, with the element size in I1. Going through
  // gn_add_node attaches both operands, and the opcode is then replaced.
  auto ixa = [&](tree_node_ptr base, int32_t size = 4) {
    tree_node_ptr n = gn_add_node(Adt, base, I());
    n->ucode.Opc = Uixa;
    n->ucode.I1 = size;
    return n;
  };
  // The displacement of an indirect load is in I1, the field that holds the element size in a Uixa
  // and the block in a Ulda.
  auto ilod = [&](tree_node_ptr addr, int32_t disp = 0) {
    tree_node_ptr n = uc_get_tree_node();
    n->ucode.Opc = Uilod;
    n->ucode.Dtype = Jdt;
    n->ucode.I1 = disp;
    n->ucode.Length = 4;
    n->mchild = addr;
    return n;
  };
  // A store has two operands, the address on the left and the value on the right, so the address
  // moves from mchild to lchild. Clearing mchild keeps the address from hanging in the tree twice.
  auto istr = [&](tree_node_ptr addr, int32_t disp = 0) {
    tree_node_ptr n = ilod(addr, disp);
    n->ucode.Opc = Uistr;
    n->lchild = n->mchild;
    n->mchild = nullptr;
    n->rchild = c(1);
    return n;
  };
  // A character constant has its length in Ival and its text in Chars. Both texts are 3 characters
  // long, so only their contents can tell them apart.
  auto text = [&](const char *chars) {
    tree_node_ptr n = c(0);
    n->ucode.Dtype = Rdt;
    n->ucode.Constval.Ival = 3;
    n->ucode.Constval.Chars = const_cast<char *>(chars);
    return n;
  };
  // Hides lt::lod inside this test: this one returns a tree node, not a Bcrec.
  auto lod = [&](Datatype dt, Memtype mt) { return gn_lod_node(dt, mt, 1, -4, 4); };
  struct Case {
    tree_node_ptr a, b;
    bool same;
  };
  // Each pair expected to differ does so in a single field, so a failing case number points to the
  // field that was not compared. The pairs expected to be equal are built from separate nodes.
  const Case cases[] = {
      {ilod(ixa(lda(30, 0))), ilod(ixa(lda(30, 0))), true},
      {ilod(ixa(lda(30, 0))), ilod(ixa(lda(31, 0))), false},
      {ilod(ixa(lda(32, 0))), ilod(ixa(lda(32, 64))), false},
      {lda(30, 0, Smt), lda(30, 0, Mmt), false},
      {ilod(ixa(lda(33, 0))), ilod(ixa(lda(33, 0)), 64), false},
      {ixa(lda(30, 0), 4), ixa(lda(30, 0), 8), false},
      {unary(Uinc, I(), 64), unary(Uinc, I(), 128), false},
      {unary(Uinc, I(), 64), unary(Uinc, I(), 64), true},
      {lod(Jdt, Mmt), lod(Jdt, Pmt), false},
      {lod(Jdt, Mmt), lod(Rdt, Mmt), false},
      {text("1.0"), text("1.0"), true},
      {text("1.0"), text("2.0"), false},
  };
  for (size_t k = 0; k < std::size(cases); k++)
    EXPECT_EQ(uc_identical(cases[k].a, cases[k].b) != 0, cases[k].same) << "case " << k;
  // The same subscripts of a load and a store name one element only with
  // the same displacement.
  EXPECT_TRUE(uc_contains_same_subscripts(ilod(ixa(lda(33, 0))), istr(ixa(lda(33, 0)))));
  // Both sides have the same array and subscript; only the displacement, 0 against 64, separates
  // them.
  EXPECT_FALSE(uc_contains_same_subscripts(ilod(ixa(lda(33, 0))), istr(ixa(lda(33, 0)), 64)));
  EXPECT_FALSE(uc_contains_same_subscripts(ilod(ixa(lda(33, 0)), 4), ilod(ixa(lda(33, 0)))));
}

// Folding must give a defined result for every operand, including those for which plain C++ int
// arithmetic is undefined: overflow, a zero divisor and INT_MIN / -1.
TEST_F(Simplify, ConstantValues) {
  EXPECT_EQ(uc_constant_value(gn_sub_node(Jdt, c(10), gn_mpy_node(Jdt, c(2), c(3)))), 4);
  // NOT folds bitwise: ~(-21361) is 21360, ~0 is -1, ~INT_MAX is INT_MIN.
  EXPECT_EQ(uc_constant_value(unary(Unot, c(0))), -1);
  EXPECT_EQ(uc_constant_value(unary(Unot, c(-21361))), 21360);
  EXPECT_EQ(uc_constant_value(unary(Unot, c(INT_MAX))), INT_MIN);
  EXPECT_EQ(uc_constant_value(unary(Unot, unary(Unot, c(12345)))), 12345);
  EXPECT_EQ(uc_constant_value(unary(Uinc, c(1), 4)), 5);
  // Signed division truncates toward zero: -3.5 becomes -3, not -4.
  EXPECT_EQ(uc_constant_value(gn_div_node(Jdt, c(-7), c(2))), -3);
  // An unsigned division: 0xfffffff9 / 2 is 0x7ffffffc.
  EXPECT_EQ(uc_constant_value(gn_div_node(Ldt, c(-7), c(2))), 0x7ffffffc);
  // The true quotient 2147483648 does not fit in 32 bits and wraps to INT_MIN.
  EXPECT_EQ(uc_constant_value(gn_div_node(Jdt, c(INT_MIN), c(-1))), INT_MIN);
  // The divisor folds to 1 - 1 = 0, and the quotient is then 0 by rule.
  EXPECT_EQ(uc_constant_value(gn_div_node(Jdt, c(5), gn_sub_node(Jdt, c(1), c(1)))), 0);
  EXPECT_EQ(uc_constant_value(gn_add_node(Jdt, c(INT_MAX), c(1))), INT_MIN);
  // 65536 * 65536 is 2^32, whose low 32 bits are all 0.
  EXPECT_EQ(uc_constant_value(gn_mpy_node(Jdt, c(65536), c(65536))), 0);
  // The root is cut to an integer, 4.12 to 4, and a negative operand gives 0.
  EXPECT_EQ(uc_constant_value(unary(Usqrt, c(17))), 4);
  EXPECT_EQ(uc_constant_value(unary(Usqrt, c(-4))), 0);
  EXPECT_EQ(uc_constant_value(unary(Uneg, c(INT_MIN))), INT_MIN);
  // An absent tree counts as a constant of value 0, in agreement with uc_is_constant(nullptr)
  // below.
  EXPECT_EQ(uc_constant_value(nullptr), 0);
  // A modulo is not treated as constant even when both operands are.
  EXPECT_FALSE(uc_is_constant(gn_mod_node(Jdt, c(7), c(2))));
  EXPECT_TRUE(uc_is_constant(nullptr));
  EXPECT_TRUE(uc_is_constant(gn_add_node(Jdt, c(1), unary(Uabs, c(-2)))));
  // A 64-bit operation is not folded to 32 bits.
  EXPECT_FALSE(uc_is_constant(gn_add_node(Idt, c(1), c(2))));
  EXPECT_FALSE(uc_is_constant(gn_div_node(Kdt, c(7), c(2))));
}

// With a null on either side the other pointer itself comes back, not a copy, so the result then
// shares its nodes with the argument.
TEST_F(Simplify, SubtractOfNothingIsTheTreeItself) {
  tree_node_ptr t = I();
  EXPECT_EQ(uc_subtract(nullptr, t), t);
  EXPECT_EQ(uc_subtract(t, nullptr), t);
  EXPECT_TRUE(is_const(uc_subtract(t, t), 0));
}

// Addresses are compared as byte ranges from offset2. Bytes 0 to 7 and 4 to 11 overlap; cut to
// length 4 they become 0 to 3 and 4 to 7, which only touch. Ranges in different blocks do not
// overlap.
TEST_F(Simplify, AddressOverlaps) {
  Bcrec a{}, b{};
  a.Opc = b.Opc = Ulda;
  a.I1 = b.I1 = 3;
  a.offset2 = 0;
  a.Length = 8;
  b.offset2 = 4;
  b.Length = 8;
  EXPECT_EQ(uc_same_var(a, b), 1);
  a.Length = 4;
  b.Length = 4;
  EXPECT_EQ(uc_same_var(a, b), 0);
  b.I1 = 4;
  b.offset2 = 0;
  EXPECT_EQ(uc_same_var(a, b), 0);
  // The load covers bytes 2 to 5 and the address area bytes 0 to 3, so they share bytes 2 and 3.
  Bcrec l = lod(Jdt, Mmt, 3, 2, 4);
  EXPECT_EQ(uc_same_var(l, a), 1);
  Bcrec l2 = lod(Jdt, Mmt, 3, 2, 4);
  EXPECT_EQ(uc_same_var(l, l2), 1);
  // Two loads of the same bytes are different variables once their types differ.
  l2.Dtype = Ldt;
  EXPECT_EQ(uc_same_var(l, l2), 0);
}

// The statements start as 0, 1, 2. Adding after 2 makes n the last one, and adding after 0 gives
// 0, m, 1, 2, n. Moving n behind 0 leaves 0, n, m, 1, 2, so dd_last_stmt must fall back to 2.
TEST_F(Simplify, InsertionAtTheEndMovesTheLastStatement) {
  open_input({ent(6), lab(1), end(6)});
  get_all_stmts();
  int32_t n = uc_add_stmt(2, gn_int_const_node(1));
  EXPECT_EQ(dd_last_stmt, n);
  // An inserted statement takes over the number of the one it follows, so numbers are not unique
  // until they are assigned again.
  EXPECT_EQ(dd_stmt_array[n].stmt_no, dd_stmt_array[2].stmt_no);
  int32_t m = uc_add_stmt(0, gn_int_const_node(2));
  EXPECT_EQ(dd_last_stmt, n);
  EXPECT_EQ(dd_stmt_array[0].next_stmt, m);
  EXPECT_EQ(dd_stmt_array[m].next_stmt, 1);
  EXPECT_EQ(dd_stmt_array[1].prev_stmt, m);
  uc_move_stmt(0, n);  // the last one to the front
  EXPECT_EQ(dd_last_stmt, 2);
  EXPECT_EQ(dd_stmt_array[0].next_stmt, n);
  EXPECT_EQ(dd_stmt_array[n].next_stmt, m);
}

// The local area grows downward: two temporaries of 4 bytes get -4 and -8, and a single Udef
// covers both with length 8.
TEST_F(Simplify, TemporariesGrowTheLocalAreaBeforeTheEnd) {
  open_input({ent(6), lab(1), end(6)});
  get_all_stmts();
  EXPECT_EQ(uc_get_block_no(), 6);
  EXPECT_EQ(uc_get_offset(6, 4), -4);
  EXPECT_EQ(uc_get_offset(6, 4), -8);
  // The definition stands right before the END.
  int32_t end_stmt = dd_last_stmt;
  int32_t def = dd_stmt_array[end_stmt].prev_stmt;
  // Stops the test here when the END has no predecessor, since -1 would index before the array.
  ASSERT_NE(def, -1);
  const Bcrec &d = dd_stmt_array[def].statement->ucode;
  EXPECT_EQ(d.Opc, Udef);
  EXPECT_EQ(d.Mtype, Mmt);
  EXPECT_EQ(d.Length, 8);
}

// The definition already covers 12 bytes, so the temporary goes to -(12 + 4) = -16 and the length
// becomes 16. The statement count stays 4 because the existing Udef is changed in place.
TEST_F(Simplify, TemporariesExtendAnExistingDefinition) {
  Bcrec def{};
  def.Opc = Udef;
  def.Mtype = Mmt;
  def.Length = 12;
  open_input({ent(6), def, lab(1), end(6)});
  get_all_stmts();
  EXPECT_EQ(uc_get_offset(6, 4), -16);
  EXPECT_EQ(dd_stmt_array[1].statement->ucode.Length, 16);
  EXPECT_EQ(dd_next_stmt, 4);
}

TEST_F(Simplify, IllegalSymbolsAreRefused) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(gn_symbol_lod_node(-1), dd_abandon);
  EXPECT_THROW(gn_symbol_str_node(-1, nullptr), dd_abandon);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Illegal symbol passed to gn_symbol_str_node.\n\nIllegal symbol passed to gn_symbol_str_node.\n\n");
  // The load node takes its block and offset from the table entry and keeps the symbol's index.
  sym_loc s = st_add_sym(Jdt, Mmt, 2, -4, -1, 4);
  tree_node_ptr l = gn_symbol_lod_node(s);
  EXPECT_EQ(l->ucode.Opc, Ulod);
  EXPECT_EQ(l->ucode.I1, 2);
  EXPECT_EQ(l->ucode.offset, -4);
  EXPECT_EQ(l->symbol, s);
}

}  // namespace
