// Merged literal pools: bit-for-bit merging in first-seen order, the literal
// maps left in each object's pools, the count flags under -nocount, the
// segments and their index, and the merged pools written to the output.
#include <cstring>
#include <string>
#include <vector>

#include "objload.h"
#include "output.h"
#include "platform/endian.h"
#include "pools.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A double as a big-endian target holds it.
Bytes dbl(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  Bytes b(8);
  plat::pb64(b.data(), u);
  return b;
}
Bytes word(uint32_t w) {
  Bytes b(4);
  plat::pb32(b.data(), w);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (auto &p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
// The literal map a pool buffer holds after merging.
std::vector<uint32_t> map_of(const Bytes &pool) {
  std::vector<uint32_t> v;
  for (uint32_t x = 0; x < pool.size(); x += 4) v.push_back(mlit_map(pool.data(), x));
  return v;
}
using Map = std::vector<uint32_t>;

struct PoolTest : ::testing::Test {
  void SetUp() override {
    fresh();
    progname = "telmar";
  }
  void TearDown() override {
    cur_obj = nullptr;
    reset_globals();
  }
};

TEST_F(PoolTest, ObjectsShareEqualLiteralsInFirstSeenOrder) {
  Bytes a = cat({dbl(1.5), dbl(2.5)});
  merge_lit8(a.data(), int32_t(a.size()));
  EXPECT_EQ(map_of(a), (Map{0, 4, 8, 12}));
  Bytes b = cat({dbl(3.0), dbl(1.5), dbl(3.0)});
  merge_lit8(b.data(), int32_t(b.size()));
  // 1.5 is the first object's entry; 3.0, repeated, is one new entry.
  EXPECT_EQ(map_of(b), (Map{16, 20, 0, 4, 16, 20}));
  EXPECT_EQ(nlit8Max, 3);
  EXPECT_EQ(lookup_mlit8(dbl(2.5).data()), 8);
  EXPECT_EQ(lookup_mlit8(dbl(4.0).data()), -1);
  // The same bits in .lit4 are the 4-byte pool's own entries.
  Bytes c = dbl(1.5);
  merge_lit4(c.data(), 8);
  EXPECT_EQ(map_of(c), (Map{0, 4}));
  EXPECT_EQ(nlit4Max, 2);
  EXPECT_EQ(nlit8Max, 3);
}

TEST_F(PoolTest, ComparisonIsBitForBit) {
  Bytes a = cat({dbl(0.0), dbl(-0.0), word(0x7fc00000), word(0x7fc00001), word(0), word(0x80000000)});
  merge_lit8(a.data(), 16);
  EXPECT_EQ(nlit8Max, 2);  // +0.0 and -0.0 differ
  merge_lit4(a.data() + 16, 16);
  EXPECT_EQ(nlit4Max, 4);  // two NaNs with other bits, +0.0f and -0.0f
}

TEST_F(PoolTest, EmptyPoolChangesNothing) {
  merge_lit8(nullptr, 0);
  merge_lit4(nullptr, 0);
  EXPECT_EQ(nlit8Max, 0);
  EXPECT_EQ(mlit8seg, nullptr);
  EXPECT_EQ(nocount_mlit8(), 0);
}

TEST_F(PoolTest, SegmentsAndIndexGrow) {
  // 513 distinct literals: the 513th opens a second segment.
  Bytes pool;
  for (uint32_t k = 0; k < 513; ++k) pool = cat({pool, word(k), word(~k)});
  Bytes copy = pool;
  merge_lit8(pool.data(), int32_t(pool.size()));
  EXPECT_EQ(nlit8Max, 513);
  EXPECT_EQ(mlit8seg_size, 400);
  EXPECT_EQ(mlit8seg[0].used, 512);
  EXPECT_EQ(mlit8seg[1].used, 1);
  EXPECT_EQ(mlit8seg[2].seg, nullptr);
  EXPECT_EQ(mlit_map(pool.data(), 512 * 8), 512u * 8);
  EXPECT_EQ(mlit_map(pool.data(), 512 * 8 + 4), 512u * 8 + 4);
  // A second object with the same literals finds them in both segments.
  merge_lit8(copy.data(), int32_t(copy.size()));
  EXPECT_EQ(nlit8Max, 513);
  EXPECT_EQ(copy, pool);
  // Past 400 full segments the index doubles; entries never move.
  const mlit4_entry *first = nullptr;
  for (uint32_t k = 0; k < 400u * 512 + 1; ++k) {
    unsigned char w[4];
    plat::pb32(w, k);
    ASSERT_EQ(enter_mlit4(w), int32_t(4 * k));
    if (k == 0) first = &mlit4seg[0].seg[0];
  }
  EXPECT_EQ(mlit4seg_size, 800);
  EXPECT_EQ(mlit4seg[400].used, 1);
  EXPECT_EQ(mlit4seg[401].seg, nullptr);
  EXPECT_EQ(&mlit4seg[0].seg[0], first);
  unsigned char last[4];
  plat::pb32(last, 400u * 512);
  EXPECT_EQ(lookup_mlit4(last), int32_t(4 * 400 * 512));
}

TEST_F(PoolTest, CountFlagsUnderNocount) {
  Bytes counted = cat({word(1), word(2), word(3)});
  merge_lit4(counted.data(), 12);  // all three counted
  countflag = 0;
  Bytes nocount = cat({word(2), word(4)});
  merge_lit4(nocount.data(), 8);  // 2 used again, 4 first seen: both flag 0
  countflag = 1;
  Bytes again = cat({word(4), word(1)});
  merge_lit4(again.data(), 8);  // a counted use does not set a flag back
  EXPECT_EQ(nocount_mlit4(), 2);
  EXPECT_EQ(mlit4seg[0].seg[0].count, 1u);
  EXPECT_EQ(mlit4seg[0].seg[1].count, 0u);
  EXPECT_EQ(mlit4seg[0].seg[2].count, 1u);
  EXPECT_EQ(mlit4seg[0].seg[3].count, 0u);
  EXPECT_EQ(nocount_mlit8(), 0);
}

TEST_F(PoolTest, WritesBothPoolsUnlessTheBaseFile) {
  Bytes a = cat({dbl(1.0), dbl(2.0), dbl(1.0)});
  Bytes b = cat({word(7), word(9), word(7)});
  merge_lit8(a.data(), 24);
  merge_lit4(b.data(), 12);
  obj_file base{};
  base.base_flag = 1;
  cur_obj = &base;
  mk_outbuf(&l8_outbuf, 0);
  mk_outbuf(&l4_outbuf, 100);
  write_mlits();
  EXPECT_EQ(l8_outbuf->nbytes, 0);
  EXPECT_EQ(l4_outbuf->nbytes, 0);
  base.base_flag = 0;
  write_mlits();
  EXPECT_EQ(Bytes(l8_outbuf->data, l8_outbuf->data + l8_outbuf->nbytes), cat({dbl(1.0), dbl(2.0)}));
  EXPECT_EQ(Bytes(l4_outbuf->data, l4_outbuf->data + l4_outbuf->nbytes), cat({word(7), word(9)}));
}

// ---- pools of objects, through merge_lits ----

CoffImage with_pools(Bytes lit8, Bytes lit4) {
  CoffImage c;
  c.ah.magic = 0x107;
  c.ah.vstamp = 0x30b;
  c.sections.push_back(sec(".text", STYP_TEXT, Bytes(8, 0)));
  if (!lit8.empty()) c.sections.push_back(sec(".lit8", STYP_LIT8, lit8));
  if (!lit4.empty()) c.sections.push_back(sec(".lit4", STYP_LIT4, lit4));
  c.files = {{"a.c"}};
  return c;
}

TEST_F(PoolTest, ObjectsPoolsBecomeLiteralMaps) {
  auto one = load_obj(with_pools(cat({dbl(1.0), dbl(0.5)}), cat({word(0x3f800000)})).build(), "a.o");
  ASSERT_EQ(one->status, -1) << one->err;
  merge_lits();
  auto two = load_obj(with_pools(cat({dbl(0.5), dbl(-0.0), dbl(0.5)}), {}).build(), "b.o");
  ASSERT_EQ(two->status, -1) << two->err;
  countflag = 0;  // b.o named after -nocount
  merge_lits();
  countflag = 1;
  auto three = load_obj(with_pools({}, cat({word(0x3f800000), word(0x40000000)})).build(), "c.o");
  ASSERT_EQ(three->status, -1) << three->err;
  merge_lits();
  free_pass1_info();  // the maps stay with the objects for pass 2

  auto map = [](LoadedObj &o, ContentIndex c, ScnIndex s) {
    return map_of(Bytes(o.rec.contents[c], o.rec.contents[c] + o.rec.scn[s]->s_size));
  };
  EXPECT_EQ(map(*one, C_LIT8, S_LIT8), (Map{0, 4, 8, 12}));
  EXPECT_EQ(map(*one, C_LIT4, S_LIT4), (Map{0}));
  EXPECT_EQ(map(*two, C_LIT8, S_LIT8), (Map{8, 12, 16, 20, 8, 12}));
  EXPECT_EQ(map(*three, C_LIT4, S_LIT4), (Map{0, 4}));
  EXPECT_EQ(nlit8Max, 3);
  EXPECT_EQ(nlit4Max, 2);
  EXPECT_EQ(nocount_mlit8(), 2);  // 0.5 and -0.0, used by b.o
  EXPECT_EQ(nocount_mlit4(), 0);
}

}  // namespace
