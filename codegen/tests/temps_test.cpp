// Spill temporaries: reuse by exact size, offsets and their 8-byte
// alignment, the size of the area a procedure must reserve, the stores, the
// lookups and their errors.  Offsets are worked out by hand: a temporary
// larger than 4 bytes starts on a multiple of 8, and a store's displacement
// is the offset plus frame_size (minus frame_size, past the slot, when the
// stack is reversed).
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "emit.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "temps.h"
#include "tree.h"

namespace {

using ::testing::ExitedWithCode;

struct Rec {
  unsigned op, r;
  int32_t disp;
  unsigned base;
  bool operator==(const Rec &) const = default;
};

void PrintTo(const Rec &s, std::ostream *os) {
  *os << opcode_tab[s.op] << " r" << s.r << ", " << s.disp << "(r" << s.base << ")";
}

std::string internal(int line, const std::string &message) {
  return "palvin: internal  : line 0 : temp_mgr, line " + std::to_string(line) + "\n" +
         std::string(16, ' ') + message + "\n";
}

class TempsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    init_ibuffer();
    reset_regs();
    reset_temps();
    frame_size = 64;
    init_regs();
    init_temps();
  }

  tree_node *node(Datatype t) {
    nodes_.emplace_back();
    tree_node *n = &nodes_.back();
    n->u.Dtype = t;
    return n;
  }

  // A register holding a fresh value, as code selection leaves it.
  unsigned holding(Datatype t, uint16_t uses = 1) {
    tree_node *n = node(t);
    unsigned r = get_free_reg(n, uses);
    n->reg = uint8_t(r);
    return r;
  }

  std::vector<Rec> emitted() {
    std::vector<Rec> out;
    for (int32_t i = seen_; i < i_ptr; ++i) {
      const binasm_rec &rec = ibuffer_slot(i);
      out.push_back({rec.opcode(), rec.reg1(), rec.immediate(), rec.reg2()});
    }
    seen_ = i_ptr;
    return out;
  }

  std::deque<tree_node> nodes_;
  int32_t seen_ = 1;
};

TEST_F(TempsTest, ReleasedTemporaryOfTheSameSizeIsReused) {
  unsigned a = holding(Ldt), b = holding(Ldt), c = holding(Ldt);
  tree_node *na = content_of(a), *nb = content_of(b), *nc = content_of(c);
  spill_to_temp(a, 4);
  spill_to_temp(b, 4);
  EXPECT_EQ(na->temp, 1);
  EXPECT_EQ(nb->temp, 2);
  EXPECT_EQ(temp_offset(1), 0);
  EXPECT_EQ(temp_offset(2), 4);
  free_temp(1);
  spill_to_temp(c, 4);
  EXPECT_EQ(nc->temp, 1);
  EXPECT_EQ(temp_offset(1), 0);
  EXPECT_EQ(temps_offset, 8);
  EXPECT_EQ(emitted(), std::vector<Rec>({{zsw, a, 64, 29}, {zsw, b, 68, 29}, {zsw, c, 64, 29}}));
}

TEST_F(TempsTest, ReleasedEightByteTemporaryIsNotReusedForFour) {
  make_new_temp(8);
  free_temp(1);
  unsigned r = holding(Ldt);
  spill_to_temp(r, 4);
  EXPECT_EQ(content_of(r)->temp, 2);
  EXPECT_EQ(temp_offset(2), 8);
  EXPECT_EQ(lookup_temp(1), nullptr);  // still free
  EXPECT_EQ(find_free_temp(8)->index, 1);
}

TEST_F(TempsTest, LargerTemporariesStartOnMultiplesOfEight) {
  temp_rec *a = make_new_temp(4);
  temp_rec *b = make_new_temp(8);
  EXPECT_EQ(a->offset, 0);
  EXPECT_EQ(b->offset, 8);
  EXPECT_EQ(temps_offset, 16);
  // The area holds the gap too: 16 bytes, not the 12 the sizes add up to.
  EXPECT_EQ(get_temp_area_size(), 16);

  // The remainder of the two's-complement value: -20 rises to -16.
  init_temps();
  set_temps_offset(-20);
  EXPECT_EQ(make_new_temp(8)->offset, -16);
  EXPECT_EQ(temps_offset, -8);
  EXPECT_EQ(make_new_temp(16)->offset, -8);
  EXPECT_EQ(make_new_temp(4)->offset, 8);
  EXPECT_EQ(make_new_temp(4)->offset, 12);
  EXPECT_EQ(temps_offset, 16);
}

TEST_F(TempsTest, AreaSizeCountsTheGapsForEitherStart) {
  struct Case {
    std::vector<int32_t> sizes;
    int32_t area;  // by hand: the worse of a start on 0 and on 4 (mod 8)
  } cases[] = {
      {{}, 0},
      {{4}, 4},
      {{8}, 12},           // from 4: gap 4, then 8
      {{4, 8}, 16},        // from 0: 4, gap 4, 8
      {{4, 8, 4, 8}, 32},  // from 0: 4, gap, 8, 4, gap, 8
      {{8, 8, 4}, 24},     // from 4: gap, 8, 8, 4
      {{16, 4, 4}, 28},    // from 4: gap, 16, 4, 4
  };
  for (const Case &c : cases) {
    init_temps();
    for (int32_t s : c.sizes) make_new_temp(s);
    EXPECT_EQ(get_temp_area_size(), c.area);
  }
  // Released temporaries still take their room.
  init_temps();
  make_new_temp(4);
  free_temp(1);
  EXPECT_EQ(get_temp_area_size(), 4);
}

// The second generation makes the same temporaries at offsets that start
// wherever the frame puts the area; whatever the start, they stay inside
// the area that the first generation's size reserved (rounded to 8).
TEST_F(TempsTest, SecondGenerationFitsTheReservedArea) {
  std::mt19937 rng(20240611);
  const int32_t sizes[] = {4, 8, 16};
  for (int round = 0; round < 500; ++round) {
    std::vector<int32_t> seq(1 + rng() % 12);
    for (auto &s : seq) s = sizes[rng() % 3];
    set_temps_offset(int32_t(rng() % 64) * 4 - 128);
    init_temps();
    for (int32_t s : seq) make_new_temp(s);
    int32_t area = (get_temp_area_size() + 7) / 8 * 8;
    for (int32_t start : {-96, -92, -40, -36, 0, 4}) {
      set_temps_area(start, area);
      init_temps();
      for (int32_t s : seq) {
        temp_rec *t = make_new_temp(s);
        ASSERT_GE(t->offset, start);
        ASSERT_LE(t->offset + t->size, start + area);
        if (s > 4) {
          ASSERT_EQ(t->offset % 8, 0);
        }
      }
    }
  }
}

TEST_F(TempsTest, PairIsStoredAsTwoWordsAndItsSecondRegisterReleased) {
  frame_size = 40;
  set_temps_offset(-24);
  tree_node *n = node(Idt);
  get_reg(8, n, 2);
  n->reg = 8;
  spill_to_temp(8, 4);
  // sw $8, 16($sp); sw $9, 20($sp): 8 bytes at offset -24.
  EXPECT_EQ(emitted(), std::vector<Rec>({{zsw, 8, 16, 29}, {zsw, 9, 20, 29}}));
  EXPECT_EQ(n->temp, 1);
  EXPECT_EQ(lookup_temp(1)->size, 8);
  EXPECT_EQ(temp_usage_count(1), 2);
  EXPECT_EQ(usage_count(9), 0);
  EXPECT_FALSE(remove_from_list(9, gp_regs_used));
  EXPECT_EQ(gp_regs_free.tail, 9);
}

TEST_F(TempsTest, StoreOperationByClassSizeAndStack) {
  struct Case {
    const char *what;
    unsigned r;
    int32_t offset, size, arch;
    bool reversed;
    uint8_t base;
    std::vector<Rec> want;
  } cases[] = {
      {"word", 14, 8, 4, 0, false, 29, {{zsw, 14, 72, 29}}},
      {"double word, 64-bit registers", 14, 8, 8, 1, false, 29, {{zsd, 14, 72, 29}}},
      {"double word, 32-bit registers", 8, -16, 8, 0, false, 30, {{zsw, 8, 48, 30}, {zsw, 9, 52, 30}}},
      {"single", 36, 4, 4, 0, false, 29, {{zs_s, 36, 68, 29}}},
      {"double", 38, 8, 8, 0, false, 29, {{zs_d, 38, 72, 29}}},
      // Reversed: frame_offset1 of the end of the slot, size rounded to 4.
      {"reversed word", 14, 8, 4, 0, true, 29, {{zsw, 14, 12 - 64, 29}}},
      {"reversed pair", 8, 8, 8, 0, true, 29, {{zsw, 8, 16 - 64, 29}, {zsw, 9, 20 - 64, 29}}},
      {"reversed odd size", 14, 8, 3, 0, true, 29, {{zsw, 14, 12 - 64, 29}}},
      {"reversed double", 40, 0, 8, 0, true, 13, {{zs_d, 40, 8 - 64, 13}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    opcode_arch = c.arch;
    reversed_stack = c.reversed;
    frame_pointer = c.base;
    gen_store(c.r, c.offset, c.size);
    EXPECT_EQ(emitted(), c.want);
  }
}

TEST_F(TempsTest, Lookups) {
  make_new_temp(4);
  make_new_temp(8);
  temps->usage = 3;
  EXPECT_EQ(temp_offset(2), 8);
  EXPECT_EQ(temp_usage_count(2), 3);
  EXPECT_EQ(lookup_temp(3), nullptr);
  free_temp(2);
  EXPECT_EQ(lookup_temp(2), nullptr);
  EXPECT_EQ(lookup_temp(1)->offset, 0);
}

TEST_F(TempsTest, InitTempsStartsANewGeneration) {
  set_temps_offset(-32);
  make_new_temp(4);
  make_new_temp(4);
  init_temps();
  EXPECT_EQ(temps, nullptr);
  EXPECT_EQ(current_temp_index, 1);
  EXPECT_EQ(temps_offset, -24);  // left as it was
  EXPECT_EQ(get_temp_area_size(), 0);
  EXPECT_EQ(make_new_temp(4)->index, 1);
}

TEST_F(TempsTest, InternalErrors) {
  EXPECT_EXIT(gen_store(14, 0, 16), ExitedWithCode(1),
              ::testing::Eq(internal(124, "illegal size temporary")));
  EXPECT_EXIT(gen_store(36, 0, 16), ExitedWithCode(1),
              ::testing::Eq(internal(133, "illegal size temporary")));
  make_new_temp(4);
  free_temp(1);
  EXPECT_EXIT(free_temp(1), ExitedWithCode(1), ::testing::Eq(internal(196, "temporary not found")));
  EXPECT_EXIT(temp_offset(1), ExitedWithCode(1), ::testing::Eq(internal(208, "temporary not found")));
  EXPECT_EXIT(temp_usage_count(1), ExitedWithCode(1),
              ::testing::Eq(internal(220, "temporary not found")));
  // A register that holds no value cannot be spilled.
  EXPECT_EXIT(spill_to_temp(14, 4), ExitedWithCode(1),
              ::testing::Eq("palvin: internal  : line 0 : reg_mgr, line 704\n" +
                            std::string(16, ' ') + "register content is empty\n"));
}

TEST_F(TempsTest, TheTwoHundredFiftySixthTemporaryIsRefused) {
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(make_new_temp(4)->index, i);
  EXPECT_EXIT(make_new_temp(4), ExitedWithCode(1),
              ::testing::Eq(internal(78, "too many spill temporaries")));
  // Reuse still works at the limit, and a new generation starts again at 1.
  free_temp(17);
  EXPECT_EQ(find_free_temp(4)->index, 17);
  init_temps();
  EXPECT_EQ(make_new_temp(4)->index, 1);
}

TEST_F(TempsTest, ReservedAreaIsNeverOverrun) {
  set_temps_area(-32, 16);
  init_temps();
  make_new_temp(8);  // -32 .. -24
  make_new_temp(8);  // -24 .. -16, the end of the area
  EXPECT_EXIT(make_new_temp(4), ExitedWithCode(1),
              ::testing::Eq(internal(90, "spill temporaries exceed their frame area")));
  // The next procedure's first generation has no area yet.
  init_temps();
  for (int i = 0; i < 10; ++i) make_new_temp(8);
  // Nor has a generation started after set_temps_offset.
  set_temps_area(0, 8);
  set_temps_offset(0);
  init_temps();
  for (int i = 0; i < 10; ++i) make_new_temp(8);
  SUCCEED();
}

}  // namespace
