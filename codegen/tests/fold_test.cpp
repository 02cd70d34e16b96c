// Constant folding.  Expected results come from the host's own arithmetic,
// worked in 64 bits and reduced to 32 (an oracle written apart from the
// folding code), and from a table of hand-worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cse_free.h"
#include "fold.h"
#include "globals.h"
#include "report.h"
#include "tree.h"

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

int32_t low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Floor-style remainder with the divisor's sign, worked from the
// mathematical definition a - b * floor(a / b).
int64_t floor_mod(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return a - b * q;
}

// The host's answer, or nothing where the node must stay.  u: the
// operands' unsigned values, s: signed.
std::optional<int32_t> oracle(Uopcode opc, Datatype dt, int32_t a, int32_t b, bool check,
                              int32_t width = 32) {
  bool sgn = dt == Jdt;
  bool cmp_sgn = dt == Jdt || dt == Idt;
  int64_t sa = a, sb = b;
  int64_t ua = uint32_t(a), ub = uint32_t(b);
  int64_t x = sgn ? sa : ua, y = sgn ? sb : ub;
  // 64-bit arithmetic whose result one word cannot hold stays.
  bool wide = dt == Idt || dt == Kdt;
  switch (opc) {
    case Uadd: case Usub: case Umpy: case Usqr: case Uneg: case Uabs: case Udiv: case Umod:
      if (wide) return {};
      break;
    default:
      break;
  }
  switch (opc) {
    case Uadd: {
      int64_t r = x + y;
      if (check && (sgn ? (r < kMin || r > kMax) : r > 0xffffffffLL)) return {};
      return low32(r);
    }
    case Usub: {
      int64_t r = x - y;
      if (check && (sgn ? (r < kMin || r > kMax) : r < 0)) return {};
      return low32(r);
    }
    case Umpy:
      if (check) return {};
      return low32(int64_t(uint64_t(ua) * uint64_t(ub)));
    case Usqr:
      if (check) return {};
      return low32(int64_t(uint64_t(ua) * uint64_t(ua)));
    case Udiv:
      if (b == 0) return {};
      if (sgn && check && a == kMin && b == -1) return {};
      return low32(x / y);
    case Umod:
      if (b == 0) return {};
      return low32(sgn ? floor_mod(sa, sb) : ua % ub);
    case Uand: return a & b;
    case Uior: return a | b;
    case Uxor: return a ^ b;
    // 64-bit shifts stay: their result does not fit one word.
    case Ushl:
      if (dt == Idt || dt == Kdt) return {};
      return low32(int64_t(uint64_t(ua) << (ub % 32)));
    case Ushr:
      if (dt == Idt || dt == Kdt) return {};
      if (sgn) return low32(int64_t(std::floor(double(sa) / double(int64_t(1) << (ub % 32)))));
      return low32(ua >> (ub % 32));
    // The complement of a zero-extended word has an all-ones high word,
    // which no Kdt constant holds: it stays.
    case Unot:
      if (dt == Kdt) return {};
      return ~a;
    case Ulnot: return a == 0;
    case Uodd: return a & 1;
    case Uneg:
      if (sgn && check && a == kMin) return {};
      return low32(-x);
    case Uabs:
      if (!sgn) return a;
      if (check && a == kMin) return {};
      return low32(sa < 0 ? -sa : sa);
    case Ugeq: return cmp_sgn ? sa >= sb : ua >= ub;
    case Ugrt: return cmp_sgn ? sa > sb : ua > ub;
    case Uleq: return cmp_sgn ? sa <= sb : ua <= ub;
    case Ules: return cmp_sgn ? sa < sb : ua < ub;
    case Uequ: return a == b;
    case Uneq: return a != b;
    case Umin: return cmp_sgn ? low32(std::min(sa, sb)) : low32(std::min(ua, ub));
    case Umax: return cmp_sgn ? low32(std::max(sa, sb)) : low32(std::max(ua, ub));
    case Udup: return a;
    case Ucvtl: {
      if (check) return {};
      int64_t m = int64_t(1) << width;
      int64_t v = ua % m;
      if (cmp_sgn && v >= m / 2) v -= m;  // Idt narrows with its sign too
      return low32(v);
    }
    default: return {};
  }
}

bool is_unary(Uopcode opc) {
  switch (opc) {
    case Usqr: case Unot: case Ulnot: case Uodd: case Uneg: case Uabs: case Udup: case Ucvtl:
      return true;
    default:
      return false;
  }
}

class FoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    print_warnings = false;  // divide by zero warns; keep the log short
    initialize_tree();
    mark_ = alloc_mark(&tree_heap);
    ASSERT_NE(mark_, nullptr);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  static tree_node *op(Uopcode opc, Datatype dt, int32_t a, int32_t b, bool check,
                       int32_t width = 32) {
    tree_node *n = build_op(opc);
    n->u.Dtype = dt;
    n->u.Lexlev = check ? 2 : 0;
    n->u.I1 = width;
    n->op1 = ivalue(dt, a);
    if (!is_unary(opc)) n->op2 = ivalue(dt, b);
    return n;
  }

  // Folds and compares with the oracle; true when it folded.
  static void expect_fold(Uopcode opc, Datatype dt, int32_t a, int32_t b, bool check,
                          int32_t width = 32) {
    tree_node *n = op(opc, dt, a, b, check, width);
    tree_node *r = fold(n);
    std::optional<int32_t> want = oracle(opc, dt, a, b, check, width);
    std::string what = std::string(opc_name[opc]) + " dt " + std::to_string(int(dt)) + " a " +
                       std::to_string(a) + " b " + std::to_string(b) + (check ? " checked" : "");
    if (!want) {
      EXPECT_EQ(r, n) << what << " should stay";
      return;
    }
    ASSERT_NE(r, n) << what << " should fold";
    EXPECT_EQ(r->u.Opc, Uldc) << what;
    // The answer of a 64-bit comparison or test is one word.
    bool truth = opc == Ugeq || opc == Ugrt || opc == Uleq || opc == Ules || opc == Uequ ||
                 opc == Uneq || opc == Ulnot || opc == Uodd;
    EXPECT_EQ(r->u.Dtype, truth && (dt == Idt || dt == Kdt) ? Ldt : dt) << what;
    EXPECT_EQ(r->u.Constval.Ival, *want) << what;
    EXPECT_EQ(n->ref_count, 0) << what << ": the node is released";
  }

  void *mark_ = nullptr;
};

const int32_t kValues[] = {0, 1, -1, 2, -2, 3, -3, 7, -7, 31, 32, 33, 255, 65535, 0x12345678,
                           kMax, kMin, kMax - 1, kMin + 1, int32_t(0x80000001u), -65536};

TEST_F(FoldTest, BinaryOperatorsAgreeWithTheHost) {
  const Uopcode ops[] = {Uadd, Usub, Umpy, Udiv, Umod, Uand, Uior, Uxor, Ushl, Ushr,
                         Ugeq, Ugrt, Uleq, Ules, Uequ, Uneq, Umin, Umax};
  for (Uopcode opc : ops)
    for (Datatype dt : {Jdt, Ldt, Idt, Kdt, Adt})
      for (bool check : {false, true})
        for (int32_t a : kValues)
          for (int32_t b : kValues) expect_fold(opc, dt, a, b, check);
}

TEST_F(FoldTest, UnaryOperatorsAgreeWithTheHost) {
  const Uopcode ops[] = {Usqr, Unot, Ulnot, Uodd, Uneg, Uabs, Udup};
  for (Uopcode opc : ops)
    for (Datatype dt : {Jdt, Ldt, Idt, Kdt})
      for (bool check : {false, true})
        for (int32_t a : kValues) expect_fold(opc, dt, a, 0, check);
  for (int32_t w : {1, 7, 8, 16, 31, 32})
    for (Datatype dt : {Jdt, Ldt, Idt, Kdt})
      for (bool check : {false, true})
        for (int32_t a : kValues) expect_fold(Ucvtl, dt, a, 0, check, w);
}

// The cases the rules single out, with results worked by hand.
TEST_F(FoldTest, HandWorkedCases) {
  struct Case {
    Uopcode opc;
    Datatype dt;
    int32_t a, b;
    bool check;
    bool folds;
    int32_t result;
    int32_t width;
  };
  const Case cases[] = {
      {Uadd, Jdt, kMax, 1, true, false, 0, 32},
      {Uadd, Jdt, kMax, 1, false, true, kMin, 32},
      {Uadd, Ldt, -1, 1, true, false, 0, 32},  // 4294967295 + 1 carries
      {Uadd, Ldt, -2, 1, true, true, -1, 32},
      {Usub, Ldt, 1, 2, true, false, 0, 32},
      {Usub, Jdt, kMin, 1, true, false, 0, 32},
      {Usub, Jdt, -1, kMax, true, true, kMin, 32},
      {Umpy, Jdt, 2, 3, true, false, 0, 32},
      {Udiv, Jdt, -7, 2, false, true, -3, 32},
      {Udiv, Jdt, kMin, -1, true, false, 0, 32},
      {Udiv, Jdt, kMin, -1, false, true, kMin, 32},
      {Udiv, Ldt, -7, 2, false, true, 0x7ffffffc, 32},
      {Umod, Jdt, -7, 2, false, true, 1, 32},
      {Umod, Jdt, 7, -2, false, true, -1, 32},
      {Umod, Jdt, -7, 3, false, true, 2, 32},
      {Umod, Jdt, 7, -3, false, true, -2, 32},
      {Umod, Jdt, 6, -3, false, true, 0, 32},   // exact: no adjustment
      {Umod, Jdt, -6, 3, false, true, 0, 32},
      {Umod, Ldt, 5, kMin, false, true, 5, 32}, // unsigned: 5 mod 0x80000000
      {Umod, Ldt, -1, 10, false, true, 5, 32},  // 4294967295 mod 10
      {Umod, Jdt, kMin, -1, false, true, 0, 32},
      {Udiv, Jdt, 5, 0, false, false, 0, 32},
      {Umod, Jdt, 5, 0, false, false, 0, 32},
      {Ushr, Jdt, -8, 1, false, true, -4, 32},
      {Ushr, Ldt, -8, 1, false, true, 2147483644, 32},
      {Ushl, Jdt, 1, 33, false, true, 2, 32},   // the count is taken mod 32
      {Uneg, Jdt, kMin, 0, true, false, 0, 32},
      {Uneg, Jdt, kMin, 0, false, true, kMin, 32},
      {Uabs, Jdt, kMin, 0, true, false, 0, 32},
      {Uabs, Jdt, -5, 0, false, true, 5, 32},
      {Ules, Jdt, -1, 1, false, true, 1, 32},
      {Ules, Ldt, -1, 1, false, true, 0, 32},
      // 64-bit: 0x7fffffff + 1, 0x10000 * 0x10000, -6 / 2 and 0 - 0x80000000
      // need the upper word.
      {Uadd, Idt, kMax, 1, false, false, 0, 32},
      {Usub, Kdt, 0, kMin, false, false, 0, 32},
      {Umpy, Kdt, 65536, 65536, false, false, 0, 32},
      {Udiv, Idt, -6, 2, false, false, 0, 32},
      {Uneg, Idt, kMin, 0, false, false, 0, 32},
      {Ules, Idt, -1, 1, false, true, 1, 32},
      {Umin, Idt, -1, 1, false, true, -1, 32},
      {Umin, Ldt, -1, 1, false, true, 1, 32},
      {Ucvtl, Jdt, 255, 0, false, true, -1, 8},
      {Ucvtl, Ldt, 255, 0, false, true, 255, 8},
      {Ucvtl, Ldt, -1, 0, false, true, -1, 32},
      {Ucvtl, Jdt, 0x18000, 0, false, true, -32768, 16},
      {Ucvtl, Jdt, 255, 0, true, false, 0, 8},
      {Ucvtl, Jdt, 255, 0, false, false, 0, 0},  // no width: left alone
      {Ucvtl, Jdt, 255, 0, false, false, 0, 33},
  };
  for (const Case &c : cases) {
    tree_node *n = op(c.opc, c.dt, c.a, c.b, c.check, c.width);
    tree_node *r = fold(n);
    std::string what = std::string(opc_name[c.opc]) + " " + std::to_string(c.a) + ", " +
                       std::to_string(c.b);
    if (!c.folds) {
      EXPECT_EQ(r, n) << what;
      continue;
    }
    ASSERT_NE(r, n) << what;
    EXPECT_EQ(r->u.Constval.Ival, c.result) << what;
  }
}

// Under a 64-bit operator each constant stands for its Ival widened by its
// own type (tree building drops the conversion between Idt and Kdt), and a
// result folds only when one constant of the operator's type holds it.
// Values worked by hand: Idt -598 is 0xfffffffffffffdaa, Kdt -1 is
// 0x00000000ffffffff.
TEST_F(FoldTest, MixedConstantsUnderA64BitOperator) {
  struct Case {
    Uopcode opc;
    Datatype dt, ta;
    int32_t a;
    Datatype tb;
    int32_t b;
    bool folds;
    int32_t result;
  };
  const Case cases[] = {
      {Uior, Kdt, Idt, -598, Kdt, 5, false, 0},    // 0xff..fdaf: high word all ones
      {Uand, Kdt, Idt, -598, Kdt, 0xff, true, 0xaa},
      {Uxor, Idt, Idt, -1, Kdt, -1, false, 0},     // 0xffffffff00000000
      {Uxor, Kdt, Kdt, 7, Ldt, 5, true, 2},
      {Uequ, Kdt, Kdt, -1, Idt, -1, true, 0},
      {Uneq, Idt, Kdt, -1, Idt, -1, true, 1},
      {Ules, Idt, Kdt, -1, Idt, 5, true, 0},       // 4294967295 < 5 is false
      {Ugrt, Kdt, Idt, -1, Kdt, -1, true, 1},      // all ones > 0xffffffff
      {Umin, Kdt, Idt, -1, Kdt, 7, true, 7},
      {Umax, Kdt, Idt, -1, Kdt, 7, false, 0},      // all ones is no Kdt word
      {Umax, Idt, Kdt, -1, Idt, 7, false, 0},      // 0xffffffff is no Idt word
      {Umax, Idt, Idt, -1, Jdt, 7, true, 7},
  };
  for (const Case &c : cases) {
    tree_node *n = build_op(c.opc);
    n->u.Dtype = c.dt;
    n->op1 = ivalue(c.ta, c.a);
    n->op2 = ivalue(c.tb, c.b);
    tree_node *r = fold(n);
    std::string what = std::string(opc_name[c.opc]) + " " + std::to_string(c.a) + ", " +
                       std::to_string(c.b);
    if (!c.folds) {
      EXPECT_EQ(r, n) << what;
      continue;
    }
    ASSERT_NE(r, n) << what;
    EXPECT_EQ(r->u.Constval.Ival, c.result) << what;
    bool truth = c.opc == Uequ || c.opc == Uneq || c.opc == Ules || c.opc == Ugrt;
    EXPECT_EQ(r->u.Dtype, truth ? Ldt : c.dt) << what;  // a truth value is one word
  }
}

// A conversion of a constant folds into the constant only when the value
// survives: widening to 64 bits keeps the source's extension.
TEST_F(FoldTest, ConversionOfAConstantTo64BitsKeepsItsValue) {
  struct Case {
    Datatype to, from;
    int32_t v;
    bool folds;
  };
  const Case cases[] = {
      {Kdt, Idt, -598, false},  // 0xff..fdaa is no Kdt word
      {Kdt, Idt, 5, true},      {Kdt, Jdt, -5, false}, {Idt, Jdt, -5, true},
      {Idt, Ldt, -1, false},    // 0xffffffff is no Idt word
      {Kdt, Ldt, -1, true},     {Idt, Kdt, 7, true},   {Jdt, Idt, -598, true},
      {Ldt, Kdt, -1, true},
  };
  for (const Case &c : cases) {
    tree_node *n = build_op(Ucvt);
    n->u.Dtype = c.to;
    n->op1 = ivalue(c.from, c.v);
    tree_node *r = fold(n);
    std::string what = std::to_string(int(c.from)) + " to " + std::to_string(int(c.to)) + " of " +
                       std::to_string(c.v);
    if (!c.folds) {
      EXPECT_EQ(r, n) << what;
      continue;
    }
    ASSERT_NE(r, n) << what;
    EXPECT_EQ(r->u.Dtype, c.to) << what;
    EXPECT_EQ(r->u.Constval.Ival, c.v) << what;
  }
}

TEST_F(FoldTest, DivideByZeroWarns) {
  print_warnings = true;
  tree_node *n = op(Udiv, Jdt, 1, 0, false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fold(n), n);
  tree_node *m = op(Umod, Ldt, 1, 0, false);
  EXPECT_EQ(fold(m), m);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors[err_warning], 2);
  EXPECT_NE(err.find("palvin: warning   : line 0 : fold, line 119\n                divide by zero"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("fold, line 133\n                divide by zero"), std::string::npos) << err;
}

TEST_F(FoldTest, OverflowTests) {
  struct Case {
    Datatype dt;
    int32_t a, b;
    bool add, sub;
  };
  const Case cases[] = {
      {Jdt, kMax, 1, true, false},  {Jdt, kMin, -1, true, false}, {Jdt, -1, 1, false, false},
      {Jdt, kMin, 1, false, true},  {Jdt, kMax, -1, false, true}, {Jdt, 0, kMin, false, true},
      {Jdt, -1, kMax, false, false}, {Ldt, -1, 1, true, false},  {Ldt, 1, 2, false, true},
      {Ldt, kMin, kMin, true, false}, {Adt, 5, 5, false, false},  {Kdt, 0, 1, false, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(add_overflow(c.dt, c.a, c.b), c.add) << c.a << " + " << c.b;
    EXPECT_EQ(sub_overflow(c.dt, c.a, c.b), c.sub) << c.a << " - " << c.b;
  }
}

TEST_F(FoldTest, ConversionKeepsTheOperand) {
  tree_node *n = build_op(Ucvt);
  n->u.Dtype = Ldt;
  n->op1 = ivalue(Jdt, -3);
  tree_node *r = fold(n);
  EXPECT_EQ(r, n->op1);
  EXPECT_EQ(r->u.Dtype, Ldt);
  EXPECT_EQ(r->u.Constval.Ival, -3);
  for (Datatype dt : {Qdt, Rdt, Xdt}) {
    tree_node *f = build_op(Ucvt);
    f->u.Dtype = dt;
    f->op1 = ivalue(Jdt, 1);
    EXPECT_EQ(fold(f), f);
  }
  tree_node *c = build_op(Ucvt);
  c->u.Dtype = Ldt;
  c->u.Lexlev = 2;
  c->op1 = ivalue(Jdt, 1);
  EXPECT_EQ(fold(c), c);
}

TEST_F(FoldTest, NeverFolded) {
  // Urem with two constants, floating and set constants, non-constants.
  tree_node *rem = op(Urem, Jdt, 7, 2, false);
  EXPECT_EQ(fold(rem), rem);
  for (Datatype dt : {Qdt, Rdt, Xdt, Sdt}) {
    tree_node *n = build_2op(Uadd, build_op(Uldc), build_op(Uldc));
    n->op1->u.Dtype = dt;
    n->op2->u.Dtype = dt;
    n->u.Dtype = dt;
    EXPECT_EQ(fold(n), n) << int(dt);
  }
  tree_node *load = build_op(Ulod);
  tree_node *n = build_2op(Uadd, load, ivalue(Jdt, 1));
  EXPECT_EQ(fold(n), n);
  EXPECT_EQ(load->ref_count, 1);
}

TEST_F(FoldTest, FoldedNodeClearsVisitedMarks) {
  tree_node *n = op(Uadd, Jdt, 1, 2, false);
  tree_node *a = n->op1, *b = n->op2;
  n->visited = a->visited = b->visited = true;
  tree_node *r = fold(n);
  EXPECT_EQ(r->u.Constval.Ival, 3);
  EXPECT_FALSE(n->visited);
  EXPECT_FALSE(a->visited);
  EXPECT_FALSE(b->visited);
  EXPECT_EQ(a->ref_count, 0);
  EXPECT_EQ(b->ref_count, 0);
}

// ---------------------------------------------------------------------------
// One constant operand

class Fold1Test : public FoldTest {
 protected:
  // x op c (const_second) or c op x; x is a shared load so that its count
  // tells whether it was kept.
  struct Built {
    tree_node *node;
    tree_node *x;
  };
  static Built build(Uopcode opc, int32_t c, bool const_second) {
    tree_node *x = build_op(Ulod);
    x->u.Dtype = Jdt;
    tree_node *k = ivalue(Jdt, c);
    tree_node *n = const_second ? build_2op(opc, x, k) : build_2op(opc, k, x);
    n->visited = true;
    return {n, x};
  }
};

TEST_F(Fold1Test, IdentitiesKeepTheOtherOperand) {
  struct Case {
    Uopcode opc;
    int32_t c;
    bool const_second;
  };
  const Case cases[] = {
      {Uadd, 0, true}, {Uadd, 0, false}, {Uior, 0, true}, {Uxor, 0, false}, {Uand, -1, true},
      {Uand, -1, false}, {Umpy, 1, true}, {Umpy, 1, false}, {Udiv, 1, true}, {Ushl, 0, true},
      {Ushr, 0, true}, {Usub, 0, true},
  };
  for (const Case &c : cases) {
    Built b = build(c.opc, c.c, c.const_second);
    tree_node *ref = b.node;
    EXPECT_TRUE(fold1(ref)) << opc_name[c.opc] << c.c;
    EXPECT_EQ(ref, b.x) << opc_name[c.opc];
    EXPECT_EQ(b.x->ref_count, 1) << "x is kept once";
    EXPECT_EQ(b.node->ref_count, 0) << "the node is released";
    EXPECT_FALSE(b.node->visited);
  }
}

TEST_F(Fold1Test, AbsorbingElementsBecomeConstants) {
  struct Case {
    Uopcode opc;
    int32_t c;
    bool const_second;
    int32_t result;
  };
  const Case cases[] = {
      {Uand, 0, true, 0}, {Uand, 0, false, 0}, {Umpy, 0, true, 0}, {Umpy, 0, false, 0},
      {Uior, -1, true, -1}, {Uior, -1, false, -1}, {Umod, 1, true, 0}, {Urem, 1, true, 0},
  };
  for (const Case &c : cases) {
    Built b = build(c.opc, c.c, c.const_second);
    tree_node *ref = b.node;
    EXPECT_TRUE(fold1(ref)) << opc_name[c.opc];
    EXPECT_EQ(ref->u.Opc, Uldc);
    EXPECT_EQ(ref->u.Dtype, Jdt);
    EXPECT_EQ(ref->u.Constval.Ival, c.result);
    EXPECT_EQ(b.x->ref_count, 0) << opc_name[c.opc] << ": x is released";
    EXPECT_FALSE(b.node->visited);
  }
}

TEST_F(Fold1Test, NothingApplies) {
  struct Case {
    Uopcode opc;
    int32_t c;
    bool const_second;
  };
  const Case cases[] = {
      {Usub, 0, false},  // 0 - x
      {Udiv, 1, false},  // 1 div x
      {Ushl, 0, false}, {Umod, 1, false}, {Urem, 1, false}, {Uadd, 1, true}, {Umpy, 2, true},
      {Uand, 1, true}, {Uequ, 0, true},
  };
  for (const Case &c : cases) {
    Built b = build(c.opc, c.c, c.const_second);
    tree_node *ref = b.node;
    EXPECT_FALSE(fold1(ref)) << opc_name[c.opc];
    EXPECT_EQ(ref, b.node);
    EXPECT_EQ(b.x->ref_count, 1);
  }
  // Both or neither operand constant.
  tree_node *both = build_2op(Uadd, ivalue(Jdt, 0), ivalue(Jdt, 0));
  EXPECT_FALSE(fold1(both));
  tree_node *neither = build_2op(Uadd, build_op(Ulod), build_op(Ulod));
  EXPECT_FALSE(fold1(neither));
}

// Under a 64-bit operator a -1 is all ones only when its type sign-extends
// it: x and (Kdt -1) keeps only the low word of x, and x or (Idt -1) is the
// all-ones constant, of a type that still says so.
TEST_F(Fold1Test, AllOnesUnderA64BitOperatorByTheConstantsType) {
  struct Case {
    Uopcode opc;
    Datatype dt, ct;
    bool folds;
    bool keeps_x;
  };
  const Case cases[] = {
      {Uand, Idt, Kdt, false, false}, {Uand, Kdt, Kdt, false, false}, {Uand, Kdt, Idt, true, true},
      {Uand, Idt, Jdt, true, true},   {Uior, Kdt, Kdt, false, false}, {Uior, Kdt, Idt, true, false},
      {Uior, Idt, Idt, true, false},
  };
  for (const Case &c : cases) {
    tree_node *x = build_op(Ulod);
    x->u.Dtype = c.dt;
    tree_node *n = build_2op(c.opc, x, ivalue(c.ct, -1));
    n->u.Dtype = c.dt;
    n->visited = true;
    tree_node *ref = n;
    SCOPED_TRACE(testing::Message() << opc_name[c.opc] << int(c.dt) << " " << int(c.ct));
    ASSERT_EQ(fold1(ref), c.folds);
    if (!c.folds) continue;
    if (c.keeps_x) {
      EXPECT_EQ(ref, x);
      continue;
    }
    ASSERT_EQ(ref->u.Opc, Uldc);
    EXPECT_EQ(constant_value64(ref), -1);
  }
}

TEST_F(Fold1Test, SharedOperandKeepsItsOtherUse) {
  Built b = build(Umpy, 0, true);
  dup(b.x);  // a second user of x
  tree_node *ref = b.node;
  EXPECT_TRUE(fold1(ref));
  EXPECT_EQ(b.x->ref_count, 1);
}

TEST_F(FoldTest, FreeTreeAndCseReleasesOperandsButNotLinks) {
  tree_node *shared = build_op(Ulod);
  tree_node *add = build_2op(Uadd, shared, dup(shared));
  free_tree_and_cse(add);
  EXPECT_EQ(add->ref_count, 0);
  EXPECT_EQ(shared->ref_count, 0);
  free_tree_and_cse(add);  // a second release changes nothing
  EXPECT_EQ(add->ref_count, 0);

  tree_node *label = build_op(Ulab);
  tree_node *jump = build_op(Uujp);
  jump->op2 = label;
  free_tree_and_cse(jump);
  EXPECT_EQ(label->ref_count, 1);
}

}  // namespace
