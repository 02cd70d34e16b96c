// Set lowering: constants, word-sized operators, large-set stores,
// comparisons and membership, adjustments, on both byte orders.
//
// Most checks run the lowered trees through the small interpreter of
// flow_support.h against sets computed on the host; the documented edge cases
// are also checked by their shape and as tree dumps.
#include <deque>
#include <random>

#include "flow_support.h"
#include "sets.h"

namespace {

using namespace flowtest;

class SetsTest : public FlowTest {
 protected:
  // A set variable of block 1.
  static tree_node *set_var(int32_t offset, int32_t bytes) {
    tree_node *n = lod(offset, Sdt);
    n->u.Length = bytes;
    return n;
  }

  tree_node *set_const(const Elements &e, int32_t bytes) {
    texts_.push_back(set_text(e, bytes, lsb_first));
    tree_node *n = build_op(Uldc);
    n->u.Dtype = Sdt;
    n->u.Length = bytes;
    n->u.Constval.Ival = int32_t(texts_.back().size());
    n->u.Constval.Chars = texts_.back().data();
    return n;
  }

  Valu text_value(const std::string &digits) {
    texts_.push_back(digits);
    Valu v;
    v.Ival = int32_t(digits.size());
    v.Chars = texts_.back().data();
    return v;
  }

  static tree_node *set_op(Uopcode opc, tree_node *a, tree_node *b, int32_t bytes) {
    tree_node *n = build_op(opc);
    n->u.Dtype = Sdt;
    n->u.Length = bytes;
    n->op1 = a;
    n->op2 = b;
    return n;
  }

  static tree_node *adj(tree_node *x, int32_t offset, int32_t bytes) {
    tree_node *n = set_op(Uadj, x, nullptr, bytes);
    n->u.offset = offset;
    return n;
  }

  // A store of `bytes` bytes of a set value at offset.
  static tree_node *set_store(int32_t offset, int32_t bytes, tree_node *value) {
    tree_node *s = str(offset, value, Sdt);
    s->u.Length = bytes;
    return s;
  }

  static Elements random_set(std::mt19937 &g, int32_t elements) {
    Elements e;
    for (int32_t i = 0; i < elements; ++i)
      if (g() % 3 == 0) e.insert(i);
    return e;
  }

  // A 4-byte integer variable in block 1 holding v (for run-time elements).
  static tree_node *int_var(Machine &m, int32_t offset, int32_t v) {
    m.store(offset, 4, Jdt, uint32_t(v));
    return lod(offset, Jdt);
  }

  std::deque<std::string> texts_;
};

// ---- constants ----

TEST_F(SetsTest, ConstantOfElementsZeroAndFiveOnBothByteOrders) {
  lsb_first = false;
  EXPECT_EQ(get_set_const(text_value("84"), 0, 8), 132);
  lsb_first = true;
  EXPECT_EQ(get_set_const(text_value("21"), 0, 8), 33);
  // The host's encoder agrees with the documented texts.
  EXPECT_EQ(set_text({0, 5}, 1, false), "84");
  EXPECT_EQ(set_text({0, 5}, 1, true), "21");
}

TEST_F(SetsTest, ConstantFieldsFromAnyOffset) {
  std::mt19937 g(7);
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int round = 0; round < 20; ++round) {
      Elements e = random_set(g, 96);
      Valu v = text_value(set_text(e, 12, le));
      for (int32_t off : {0, 4, 8, 32, 36, 64, 80, 92, 96, -8})
        for (int32_t n : {8, 16, 32}) {
          uint32_t want = field(e, off, n, le);
          // get_set_const answers the field right-aligned (its lowest
          // element in the field's top bit on big-endian).
          if (!le) want >>= 32 - n;
          EXPECT_EQ(uint32_t(get_set_const(v, off, n)), want)
              << "le=" << le << " off=" << off << " n=" << n;
        }
    }
  }
  // A character that is no hexadecimal digit counts as 0.
  lsb_first = false;
  EXPECT_EQ(get_set_const(text_value("8x"), 0, 8), 0x80);
}

TEST_F(SetsTest, WordSizedConstantsBecomeIntegers) {
  lsb_first = true;
  tree_node *c = set_const({0, 5}, 1);
  lower_set_const(c);
  EXPECT_EQ(c->u.Dtype, Ldt);
  EXPECT_EQ(c->u.Constval.Ival, 33);

  // Big-endian: a short set is held left-aligned (code selection shifts
  // one loaded from memory up, and one stored down), so the constant is
  // too: 0x84 in the top byte.
  lsb_first = false;
  c = set_const({0, 5}, 1);
  lower_set_const(c);
  EXPECT_EQ(c->u.Dtype, Ldt);
  EXPECT_EQ(uint32_t(c->u.Constval.Ival), 0x84000000u);
  c = set_const({0, 5, 31}, 4);
  lower_set_const(c);
  EXPECT_EQ(uint32_t(c->u.Constval.Ival), 0x84000001u);

  // A large constant stays for its consumer.
  c = set_const({0, 5}, 8);
  lower_set_const(c);
  EXPECT_EQ(c->u.Dtype, Sdt);

  // A length below 1 (a damaged file's; one of -1,124,073,471 overflowed
  // the element count) holds no element, nor does an adjustment to it.
  for (int32_t bytes : {0, -1, -1124073471, INT32_MIN}) {
    SCOPED_TRACE(bytes);
    c = set_const({0, 5}, 1);
    c->u.Length = bytes;
    lower_set_const(c);
    EXPECT_EQ(c->u.Dtype, Ldt);
    EXPECT_EQ(c->u.Constval.Ival, 0);
    tree_node *a = adj(set_var(64, 8), 0, bytes);
    ASSERT_TRUE(lower_set_op(a));
    EXPECT_TRUE(is_ivalue(a, 0, 0)) << dump_tree(a);
  }
}

// ---- word-sized operators ----

TEST_F(SetsTest, LittleEndianSingletonOfFourByteSet) {
  lsb_first = true;
  Machine m(true);
  tree_node *x = int_var(m, 0, 40);
  tree_node *s = set_op(Usgs, x, nullptr, 4);
  ASSERT_TRUE(lower_set_op(s));
  // Ushl(Ules(x, 32), x)
  ASSERT_EQ(s->u.Opc, Ushl);
  EXPECT_EQ(s->u.Dtype, Ldt);
  ASSERT_EQ(s->op1->u.Opc, Ules);
  EXPECT_EQ(s->op1->op1, x);
  EXPECT_TRUE(is_ivalue(s->op1->op2, 32, 32));
  EXPECT_EQ(s->op2, x);
  EXPECT_EQ(x->ref_count, 2);
  EXPECT_EQ(m.eval(s), 0u);
  m.store(0, 4, Jdt, 8);
  EXPECT_EQ(m.eval(s), 256u);
}

TEST_F(SetsTest, LittleEndianRangeTwoToFour) {
  lsb_first = true;
  Machine m(true);
  tree_node *r = set_op(Umus, int_var(m, 0, 2), int_var(m, 4, 4), 4);
  ASSERT_TRUE(lower_set_op(r));
  EXPECT_EQ(m.eval(r), 28u);
  m.store(0, 4, Jdt, 5);
  EXPECT_EQ(m.eval(r), 0u);
}

// Every word-sized operator against the host, both byte orders, sets of
// 1, 2 and 4 bytes.
TEST_F(SetsTest, WordSizedOperatorsAgreeWithTheHost) {
  std::mt19937 g(11);
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int32_t bytes : {1, 2, 4}) {
      int32_t n = bytes * 8;
      for (int round = 0; round < 12; ++round) {
        Machine m(le);
        Elements a = random_set(g, n);
        Elements b = random_set(g, n);
        m.put_set(16, a, bytes);
        m.put_set(24, b, bytes);
        SCOPED_TRACE("le=" + std::to_string(le) + " bytes=" + std::to_string(bytes));

        // union, intersection, difference
        Elements u = a, in, d;
        u.insert(b.begin(), b.end());
        for (int32_t i : a) (b.count(i) ? in : d).insert(i);
        for (auto [opc, want] : {std::pair{Uuni, u}, std::pair{Uint, in}, std::pair{Udif, d}}) {
          tree_node *t = set_op(opc, set_var(16, bytes), set_var(24, bytes), bytes);
          ASSERT_TRUE(lower_set_op(t));
          EXPECT_EQ(t->u.Dtype, Ldt);
          EXPECT_EQ(m.eval(t), field(want, 0, 32, le)) << opc_name[opc];
        }

        // membership of every element position and a few outside
        for (int32_t x = -3; x < 40; ++x) {
          tree_node *t = set_op(Uinn, int_var(m, 0, x), set_var(16, bytes), bytes);
          ASSERT_TRUE(lower_set_op(t));
          EXPECT_EQ(m.eval(t), uint32_t(a.count(x))) << "x=" << x;
          tree_node *k = set_op(Uinn, ivalue(Jdt, x), set_var(16, bytes), bytes);
          ASSERT_TRUE(lower_set_op(k));
          EXPECT_EQ(m.eval(k), uint32_t(a.count(x))) << "constant x=" << x;
        }

        // singletons and ranges inside the set
        for (int32_t x = 0; x < n; ++x) {
          tree_node *t = set_op(Usgs, int_var(m, 0, x), nullptr, bytes);
          ASSERT_TRUE(lower_set_op(t));
          EXPECT_EQ(m.eval(t), field({x}, 0, 32, le)) << "x=" << x;
        }
        for (int32_t lo = 0; lo < n; lo += 3)
          for (int32_t hi = lo - 2; hi < n; hi += 5) {
            tree_node *t = set_op(Umus, int_var(m, 0, lo), int_var(m, 4, hi), bytes);
            ASSERT_TRUE(lower_set_op(t));
            Elements want;
            for (int32_t i = lo; i <= hi; ++i) want.insert(i);
            EXPECT_EQ(m.eval(t), field(want, 0, 32, le)) << lo << ".." << hi;
          }
      }
    }
  }
  // Outside a little-endian set a singleton is empty.
  lsb_first = true;
  Machine m(true);
  tree_node *t = set_op(Usgs, int_var(m, 0, 9), nullptr, 1);
  ASSERT_TRUE(lower_set_op(t));
  EXPECT_EQ(m.eval(t), 0u);
}

TEST_F(SetsTest, WordSizedComparisonIsAnIntegerComparison) {
  tree_node *e = set_op(Uequ, set_var(0, 4), set_var(4, 4), 4);
  lower_set_compare(e);
  EXPECT_EQ(e->u.Opc, Uequ);
  EXPECT_EQ(e->u.Dtype, Ldt);
  EXPECT_EQ(e->op1->u.Opc, Ulod);
  EXPECT_EQ(e->op2->u.Opc, Ulod);
}

TEST_F(SetsTest, LargeOperatorsWaitForTheirConsumer) {
  for (Uopcode opc : {Uuni, Uint, Udif, Usgs, Umus, Uadj}) {
    tree_node *t = set_op(opc, set_var(0, 8), set_var(8, 8), 8);
    EXPECT_FALSE(lower_set_op(t)) << opc_name[opc];
    EXPECT_EQ(t->u.Opc, opc);
  }
}

// A node shared by two parents is lowered once, in place: both see it.
TEST_F(SetsTest, SharedMembershipIsLoweredInPlace) {
  lsb_first = false;
  Machine m(false);
  m.put_set(8, {3}, 4);
  tree_node *t = set_op(Uinn, int_var(m, 0, 3), set_var(8, 4), 4);
  tree_node *other = dup(t);
  ASSERT_TRUE(lower_set_op(t));
  EXPECT_EQ(other, t);
  EXPECT_EQ(t->ref_count, 2);
  EXPECT_EQ(t->u.Opc, Ules);
  EXPECT_EQ(m.eval(other), 1u);
}

// ---- large sets ----

TEST_F(SetsTest, TwelveByteStoreBecomesThreeWordStores) {
  lsb_first = false;
  tree_node *v = set_var(32, 12);
  tree_node *s = set_store(100, 12, v);
  tree_node *after = op(Uret);
  s->next = after;
  after->prior = s;
  ASSERT_TRUE(lower_set_store(s));

  // s (node 2) keeps word 0; new statements 5 and 7 store words 1 and 2,
  // each over a copy of the load at 4 and 8 bytes further; v (node 1) is
  // released.
  EXPECT_EQ(dump_tree(s),
            "     2\t  str dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=100 Not visited "
            "op1=4 next=5\n"
            "     4\t   lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=32 Not visited\n"
            "     5\t  str dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=104 Not visited "
            "op1=6 next=7 prior=2\n"
            "     6\t   lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=36 Not visited\n"
            "     7\t  str dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=108 Not visited "
            "op1=8 next=3 prior=5\n"
            "     8\t   lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=40 Not visited\n"
            "     3\t  ret Not visited prior=7\n");
  EXPECT_EQ(v->ref_count, 0);
  EXPECT_TRUE(links_consistent(s));
}

// Large stores of every kind of set value, lengths that are and are not a
// multiple of 4: memory afterwards holds exactly the set, and nothing
// beyond it is written.
TEST_F(SetsTest, LargeStoresAgreeWithTheHost) {
  std::mt19937 g(5);
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int32_t bytes : {5, 6, 7, 8, 12, 16}) {
      int32_t n = bytes * 8;
      for (int kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE("le=" + std::to_string(le) + " bytes=" + std::to_string(bytes) +
                     " kind=" + std::to_string(kind));
        Machine m(le);
        Elements a = random_set(g, n);
        Elements b = random_set(g, n);
        m.put_set(64, a, bytes);
        m.put_set(96, b, bytes);
        int32_t x = int32_t(g() % uint32_t(n));
        int32_t lo = int32_t(g() % uint32_t(n));
        int32_t hi = lo + int32_t(g() % 40);
        tree_node *value;
        Elements want;
        switch (kind) {
          case 0: value = set_var(64, bytes); want = a; break;
          case 1: value = set_const(a, bytes); want = a; break;
          case 2:
            value = set_op(Uuni, set_var(64, bytes), set_op(Usgs, int_var(m, 0, x), nullptr, bytes),
                           bytes);
            want = a;
            want.insert(x);
            break;
          case 3:
            value = set_op(Udif, set_var(64, bytes), set_var(96, bytes), bytes);
            for (int32_t i : a)
              if (!b.count(i)) want.insert(i);
            break;
          case 4:
            value = set_op(Umus, int_var(m, 0, lo), int_var(m, 4, hi), bytes);
            for (int32_t i = lo; i <= hi && i < n; ++i) want.insert(i);
            break;
          case 5:
            value = set_op(Usgs, ivalue(Jdt, x), nullptr, bytes);
            want = {x};
            break;
          default:
            value = set_op(Uint, set_var(64, bytes), set_const(b, bytes), bytes);
            for (int32_t i : a)
              if (b.count(i)) want.insert(i);
            break;
        }
        // Guard bytes around the destination.
        for (int32_t i = 196; i < 204 + bytes + 8; ++i) m.memory()[std::size_t(i)] = 0xA5;
        tree_node *s = set_store(204, bytes, value);
        ASSERT_TRUE(lower_set_store(s));
        m.run(s);
        EXPECT_EQ(m.bytes(204, bytes), set_bytes(want, bytes, le));
        EXPECT_EQ(m.bytes(196, 8), std::vector<uint8_t>(8, 0xA5));
        EXPECT_EQ(m.bytes(204 + bytes, 8), std::vector<uint8_t>(8, 0xA5));
      }
    }
  }
}

TEST_F(SetsTest, LargeIndirectStoreAgreesWithTheHost) {
  std::mt19937 g(9);
  for (bool le : {false, true}) {
    lsb_first = le;
    Machine m(le);
    Elements a = random_set(g, 80);
    m.put_set(64, a, 10);
    tree_node *addr = build_op(Ulda);
    addr->u.Dtype = Adt;
    addr->u.Mtype = Mmt;
    addr->u.I1 = 1;
    addr->u.offset = 300;
    tree_node *s = build_op(Uistr);
    s->u.Dtype = Sdt;
    s->u.Length = 10;
    s->u.offset = 12;
    s->op1 = addr;
    s->op2 = set_var(64, 10);
    ASSERT_TRUE(lower_set_store(s));
    // Word, word, then the 2-byte tail, each through the same address.
    ASSERT_NE(s->next, nullptr);
    ASSERT_NE(s->next->next, nullptr);
    EXPECT_EQ(s->next->op1, addr);
    EXPECT_EQ(s->next->next->u.Length, 2);
    EXPECT_EQ(s->next->next->u.offset, 20);
    EXPECT_EQ(addr->ref_count, 3);
    m.run(s);
    EXPECT_EQ(m.bytes(312, 10), set_bytes(a, 10, le));
  }
}

TEST_F(SetsTest, EightByteEqualityIsTheOrOfTheWordsExclusiveOrs) {
  lsb_first = true;
  tree_node *a = set_var(0, 8);
  tree_node *b = set_var(8, 8);
  tree_node *e = set_op(Uequ, a, b, 8);
  lower_set_compare(e);
  // Word 1 first (nodes 4, 5 and their xor 6), then word 0 (7, 8, 9), or
  // 10; the constant 0 is 11.
  EXPECT_EQ(dump_tree(e),
            "     3\t  equ dtype=L Not visited op1=10 op2=11\n"
            "    10\t   ior dtype=L Not visited op1=6 op2=9\n"
            "     6\t     xor dtype=L Not visited op1=4 op2=5\n"
            "     4\t       lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=4 Not visited\n"
            "     5\t       lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=12 Not visited\n"
            "     9\t     xor dtype=L Not visited op1=7 op2=8\n"
            "     7\t       lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=0 Not visited\n"
            "     8\t       lod dtype=S mtype=M lexlev=0 blockno=1 length=4 offset=8 Not visited\n"
            "    11\t   ldc dtype=L length=0 ival=0 Not visited\n");
  EXPECT_EQ(a->ref_count, 0);
  EXPECT_EQ(b->ref_count, 0);
}

TEST_F(SetsTest, LargeComparisonsAgreeWithTheHost) {
  std::mt19937 g(3);
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int32_t bytes : {5, 6, 7, 8, 12, 16}) {
      for (int round = 0; round < 6; ++round) {
        Machine m(le);
        Elements a = random_set(g, bytes * 8);
        Elements b = round % 2 == 0 ? a : random_set(g, bytes * 8);
        if (round == 5 && !a.empty()) {  // differ in the last element only
          b = a;
          b.erase(*a.rbegin());
        }
        m.put_set(0, a, bytes);
        m.put_set(32, b, bytes);
        // Bytes past the sets differ: they must not take part.
        m.memory()[std::size_t(bytes)] = 0x11;
        m.memory()[std::size_t(32 + bytes)] = 0x22;
        for (Uopcode opc : {Uequ, Uneq}) {
          tree_node *e = set_op(opc, set_var(0, bytes), set_var(32, bytes), bytes);
          lower_set_compare(e);
          EXPECT_EQ(e->u.Dtype, Ldt);
          bool equal = a == b;
          EXPECT_EQ(m.eval(e), uint32_t(opc == Uequ ? equal : !equal))
              << "le=" << le << " bytes=" << bytes << " round=" << round;
        }
      }
    }
  }
}

TEST_F(SetsTest, MembershipOfFortyInSixteenByteSetReadsWordOne) {
  for (bool le : {false, true}) {
    lsb_first = le;
    Machine m(le);
    Elements a = {1, 39, 40, 127};
    m.put_set(64, a, 16);
    tree_node *t = set_op(Uinn, ivalue(Jdt, 40), set_var(64, 16), 16);
    ASSERT_TRUE(lower_set_op(t));
    // Little-endian: Uand(Ushr(W, 40), 1); big-endian: Ules(Ushl(W, 40), 0).
    tree_node *shift = t->op1;
    ASSERT_EQ(shift->u.Opc, le ? Ushr : Ushl);
    tree_node *w = shift->op1;
    ASSERT_EQ(w->u.Opc, Ulod);
    EXPECT_EQ(w->u.offset, 68);
    EXPECT_EQ(w->u.Length, 4);
    EXPECT_TRUE(is_ivalue(shift->op2, 40, 40));
    EXPECT_EQ(m.eval(t), 1u);
  }
}

TEST_F(SetsTest, LargeMembershipAgreesWithTheHost) {
  std::mt19937 g(21);
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int32_t bytes : {6, 8, 16}) {
      Machine m(le);
      Elements a = random_set(g, bytes * 8);
      m.put_set(64, a, bytes);
      Elements b = random_set(g, bytes * 8);
      for (int32_t x : {-40, -1, 0, 1, 31, 32, 33, 47, bytes * 8 - 1, bytes * 8, bytes * 8 + 5}) {
        SCOPED_TRACE("le=" + std::to_string(le) + " bytes=" + std::to_string(bytes) +
                     " x=" + std::to_string(x));
        // A constant element: one word, or nothing when outside the set.
        tree_node *k = set_op(Uinn, ivalue(Jdt, x), set_var(64, bytes), bytes);
        ASSERT_TRUE(lower_set_op(k));
        EXPECT_EQ(m.eval(k), uint32_t(a.count(x)));
        // A run-time element: the word at its index, under a range guard.
        tree_node *v = set_op(Uinn, int_var(m, 0, x), set_var(64, bytes), bytes);
        ASSERT_TRUE(lower_set_op(v));
        EXPECT_EQ(v->u.Opc, Ucg1);
        EXPECT_EQ(m.eval(v), uint32_t(a.count(x)));
        // Through each operator the indexed rewrite knows.
        Elements u = a;
        if (x >= 0) u.insert(x);
        tree_node *uni = set_op(Uuni, set_var(64, bytes), set_op(Usgs, int_var(m, 4, x), nullptr,
                                                                 bytes), bytes);
        tree_node *t = set_op(Uinn, int_var(m, 0, x), uni, bytes);
        ASSERT_TRUE(lower_set_op(t));
        EXPECT_EQ(m.eval(t), uint32_t(u.count(x) && x < bytes * 8));
        tree_node *c = set_op(Uinn, int_var(m, 0, x), set_const(b, bytes), bytes);
        ASSERT_TRUE(lower_set_op(c));
        EXPECT_EQ(m.eval(c), uint32_t(b.count(x)));
        tree_node *range = set_op(Umus, int_var(m, 8, 30), int_var(m, 12, 40), bytes);
        tree_node *r = set_op(Uinn, int_var(m, 0, x), range, bytes);
        ASSERT_TRUE(lower_set_op(r));
        EXPECT_EQ(m.eval(r), uint32_t(x >= 30 && x <= 40 && x < bytes * 8));
        tree_node *h = build_op(Uchkh);
        h->u.Dtype = Sdt;
        h->op1 = set_var(64, bytes);
        tree_node *ch = set_op(Uinn, int_var(m, 0, x), h, bytes);
        ch->op2->u.Length = bytes;
        ASSERT_TRUE(lower_set_op(ch));
        EXPECT_EQ(m.eval(ch), uint32_t(a.count(x)));
      }
    }
  }
}

// ---- adjustments: u.offset counts bytes in every rewrite ----

TEST_F(SetsTest, WordSizedAdjustmentByOneByte) {
  for (bool le : {false, true}) {
    lsb_first = le;
    Machine m(le);
    // A 2-byte set placed at byte 1 of a 4-byte set: element e of the
    // result is element e - 8 of the operand.
    m.put_set(64, {0, 3, 15}, 2);
    tree_node *t = adj(set_var(64, 2), 1, 4);
    ASSERT_TRUE(lower_set_op(t));
    EXPECT_EQ(m.eval(t), field({8, 11, 23}, 0, 32, le)) << "le=" << le;
    // Placed at byte 2 of a 2-byte set, nothing of it remains.
    tree_node *gone = adj(set_var(64, 2), 2, 2);
    ASSERT_TRUE(lower_set_op(gone));
    EXPECT_EQ(m.eval(gone), 0u);
  }
}

TEST_F(SetsTest, LargeAdjustmentInStoresAndComparisons) {
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int32_t a : {0, 2, 4, 8}) {
      SCOPED_TRACE("le=" + std::to_string(le) + " offset=" + std::to_string(a));
      Machine m(le);
      Elements x = {0, 1, 17, 33, 40, 47};
      m.put_set(64, x, 6);
      Elements want;
      for (int32_t i : x)
        if (i + 8 * a < 96) want.insert(i + 8 * a);
      tree_node *s = set_store(200, 12, adj(set_var(64, 6), a, 12));
      ASSERT_TRUE(lower_set_store(s));
      m.run(s);
      EXPECT_EQ(m.bytes(200, 12), set_bytes(want, 12, le));

      m.put_set(300, want, 12);
      tree_node *e = set_op(Uequ, adj(set_var(64, 6), a, 12), set_var(300, 12), 12);
      lower_set_compare(e);
      EXPECT_EQ(m.eval(e), 1u);
    }
  }
}

TEST_F(SetsTest, LargeAdjustmentUnderARunTimeIndex) {
  for (bool le : {false, true}) {
    lsb_first = le;
    for (int32_t a : {0, 4}) {
      Machine m(le);
      Elements x = {0, 5, 33, 63};
      m.put_set(64, x, 8);
      // Past the operand's 8 bytes the adjusted set has no elements, even
      // where memory after the operand has bits set.
      m.put_set(72, {0, 1, 2, 3, 4, 5, 6, 7}, 4);
      for (int32_t e = -2; e < 100; ++e) {
        tree_node *t = set_op(Uinn, int_var(m, 0, e), adj(set_var(64, 8), a, 16), 16);
        ASSERT_TRUE(lower_set_op(t));
        bool want = x.count(e - 8 * a) != 0 && e < 128;
        EXPECT_EQ(m.eval(t), uint32_t(want)) << "le=" << le << " offset=" << a << " e=" << e;
      }
    }
  }
}

// An adjustment shorter than its operand drops the operand's later
// elements, also inside a larger expression.
TEST_F(SetsTest, AdjustmentTruncatesItsOperand) {
  for (bool le : {false, true}) {
    lsb_first = le;
    Machine m(le);
    Elements x = {0, 9, 31, 32, 50};
    Elements y = {33, 63};
    m.put_set(64, x, 8);
    m.put_set(80, y, 8);
    Elements want = {0, 9, 31, 33, 63};
    tree_node *u = set_op(Uuni, adj(set_var(64, 8), 0, 4), set_var(80, 8), 8);
    tree_node *s = set_store(200, 8, u);
    ASSERT_TRUE(lower_set_store(s));
    m.run(s);
    EXPECT_EQ(m.bytes(200, 8), set_bytes(want, 8, le)) << "le=" << le;
    for (int32_t e : {0, 9, 31, 32, 33, 50, 63}) {
      tree_node *t = set_op(Uinn, int_var(m, 0, e),
                            set_op(Uuni, adj(set_var(64, 8), 0, 4), set_var(80, 8), 8), 8);
      ASSERT_TRUE(lower_set_op(t));
      EXPECT_EQ(m.eval(t), uint32_t(want.count(e))) << "le=" << le << " e=" << e;
    }
  }
}

// ---- details ----

TEST_F(SetsTest, WordLoadsKeepTheVolatileAttribute) {
  tree_node *v = set_var(0, 8);
  v->u.Lexlev = 1;
  tree_node *w = set_rewrite(v, 32, 32);
  EXPECT_EQ(w->u.Lexlev, 1);
  EXPECT_EQ(w->u.offset, 4);
  EXPECT_EQ(v->ref_count, 1);  // set_rewrite never takes the set itself
}

TEST_F(SetsTest, RangeGuardTestsUnsigned) {
  tree_node *x = lod(0);
  tree_node *g = build_ucond0(x, 96);
  EXPECT_EQ(g->u.Opc, Ucg1);
  EXPECT_EQ(g->u.Dtype, Ldt);
  EXPECT_EQ(g->op2, nullptr);
  ASSERT_EQ(g->op1->u.Opc, Ules);
  EXPECT_EQ(g->op1->u.Dtype, Ldt);
  EXPECT_EQ(g->op1->op1, x);
  EXPECT_EQ(x->ref_count, 2);
  EXPECT_TRUE(is_ivalue(g->op1->op2, 96, 96));
}

TEST_F(SetsTest, RewriteOfANonSetOperatorIsAnInternalError) {
  tree_node *bad = bin(Uadd, lod(0), lod(4));
  EXPECT_EXIT(set_rewrite(bad, 0, 32), ::testing::ExitedWithCode(1),
              "translate, line 485\n                illegal u-code\n");
  EXPECT_EXIT(set_rewrite_indexed(bad, lod(8), 32), ::testing::ExitedWithCode(1),
              "translate, line 613\n                illegal u-code\n");
  // The node is dumped with the report.
  EXPECT_EXIT(set_rewrite(bad, 0, 32), ::testing::ExitedWithCode(1), " add dtype=J");
}

// A large set is lowered word by word, so a length beyond what is lowered
// must be refused before any piece is built (205,391,108 bytes once ran
// the generator out of memory, a comparison of 262,144 bytes out of stack),
// and a set whose element count does not fit 32 bits must not overflow the
// membership guard.
TEST_F(SetsTest, SetLengthsBeyondTheTargetAreInternalErrors) {
  const int32_t too_large[] = {16388, 262144, 205391108, (1 << 27) + 1, 0x10000000, 0x7fffffff};
  for (int32_t bytes : too_large) {
    SCOPED_TRACE(bytes);
    EXPECT_EXIT(lower_set_store(set_store(0, bytes, set_var(64, bytes))),
                ::testing::ExitedWithCode(1), "\n +set too large\n");
    EXPECT_EXIT(lower_set_op(set_op(Uinn, lod(0, Jdt), set_var(64, bytes), bytes)),
                ::testing::ExitedWithCode(1), "\n +set too large\n");
    tree_node *cmp = set_op(Uequ, set_var(64, 8), set_var(128, bytes), 0);
    EXPECT_EXIT(lower_set_compare(cmp), ::testing::ExitedWithCode(1), "\n +set too large\n");
  }
}

// The largest set lowered: 16,384 bytes become 4,096 word stores, the last
// at byte 16,380.
TEST_F(SetsTest, SixteenKilobyteSetsAreStoredWordByWord) {
  begin_set_lowering();
  tree_node *s = set_store(100, 16384, set_var(64, 16384));
  tree_node *after = build_op(Unop);
  s->next = after;
  after->prior = s;
  ASSERT_TRUE(lower_set_store(s));
  int32_t stores = 0;
  tree_node *last = nullptr;
  for (tree_node *t = s; t != after; t = t->next) {
    ASSERT_EQ(t->u.Opc, Ustr);
    ASSERT_EQ(t->u.Length, 4);
    ASSERT_EQ(t->u.offset, 100 + 4 * stores);
    ASSERT_EQ(t->op1->u.offset, 64 + 4 * stores);
    last = t;
    ++stores;
  }
  EXPECT_EQ(stores, 4096);
  EXPECT_EQ(last->u.offset, 100 + 16380);
}

// The nodes a value reaches, each counted once however many ways lead to it.
size_t distinct_nodes(const tree_node *n, std::set<const tree_node *> &seen) {
  if (n == nullptr || !seen.insert(n).second) return seen.size();
  distinct_nodes(n->op1, seen);
  distinct_nodes(n->op2, seen);
  return seen.size();
}

// A union of a set with itself, nested 24 deep through one shared operand:
// copied as a tree, each word took 2^24 nodes (2 GB and half a minute, then
// the refusal of the lowering's allowance).  Each word's copy is shared as
// the original is, so the whole store lowers to a few dozen nodes.
TEST_F(SetsTest, SharedOperandsAreCopiedOncePerWord) {
  tree_node *v = set_var(64, 8);
  for (int i = 0; i < 24; ++i) v = set_op(Uuni, v, dup(v), 8);
  begin_set_lowering();
  tree_node *s = set_store(0, 8, v);
  ASSERT_TRUE(lower_set_store(s));
  ASSERT_NE(s->next, nullptr);
  int32_t offset = 64;
  for (tree_node *word : {s, s->next}) {
    std::set<const tree_node *> seen;
    EXPECT_EQ(distinct_nodes(word, seen), 26u);  // the store, 24 unions, one load
    const tree_node *u = word->op1;
    for (int i = 0; i < 24; ++i, u = u->op1) {
      ASSERT_EQ(u->u.Opc, Uuni);
      EXPECT_EQ(u->op1, u->op2);
    }
    ASSERT_EQ(u->u.Opc, Ulod);
    EXPECT_EQ(u->u.offset, offset);
    EXPECT_EQ(u->u.Length, 4);
    offset += 4;
  }
}

// The same with unions, intersections and differences over two sets, short
// enough for the interpreter to walk every way down (it evaluates trees):
// the stored bytes and a membership under a run-time index agree with the
// host.  (s ∪ s) ∩ (s ∪ s) is s, and s - (t ∩ t) is s without t.
TEST_F(SetsTest, SharedOperandsLowerToTheirValue) {
  for (bool le : {false, true}) {
    lsb_first = le;
    Machine m(le);
    Elements a = {0, 9, 31, 32, 47, 50, 63};
    Elements b = {9, 32, 50};
    m.put_set(64, a, 8);
    m.put_set(80, b, 8);
    auto chain = [&] {
      tree_node *x = set_var(64, 8);
      for (int i = 0; i < 4; ++i) {
        x = set_op(Uuni, x, dup(x), 8);
        x = set_op(Uint, x, dup(x), 8);
      }
      tree_node *y = set_var(80, 8);
      for (int i = 0; i < 4; ++i) y = set_op(Uint, y, dup(y), 8);
      return set_op(Udif, x, y, 8);
    };
    Elements want;
    for (int32_t i : a)
      if (!b.count(i)) want.insert(i);
    begin_set_lowering();
    tree_node *s = set_store(200, 8, chain());
    ASSERT_TRUE(lower_set_store(s));
    m.run(s);
    EXPECT_EQ(m.bytes(200, 8), set_bytes(want, 8, le)) << "le=" << le;
    for (int32_t e : {0, 9, 31, 32, 47, 50, 63}) {
      tree_node *t = set_op(Uinn, int_var(m, 0, e), chain(), 8);
      ASSERT_TRUE(lower_set_op(t));
      EXPECT_EQ(m.eval(t), uint32_t(want.count(e))) << "le=" << le << " e=" << e;
    }
  }
}

// The allowance (262,144 nodes) is the procedure's: 20 copies of 16,384
// bytes (8,192 nodes each) fit, 20 more fit only in the next procedure.
TEST_F(SetsTest, SetLoweringAllowanceIsPerProcedure) {
  auto copies = [](int n) {
    for (int i = 0; i < n; ++i) {
      tree_node *s = set_store(0, 16384, set_var(16384, 16384));
      ASSERT_TRUE(lower_set_store(s));
    }
  };
  begin_set_lowering();
  copies(20);
  EXPECT_EXIT(copies(20), ::testing::ExitedWithCode(1), "\n +set too large\n");
  begin_set_lowering();
  copies(20);
}

}  // namespace
