// The register manager: the pool and its order, claims, spills, pairs,
// releases, the internal errors with their exact texts, the register-count
// check, and a randomised run that checks the list invariants after every
// step.  Expected registers, records and texts are worked out by hand from
// the allocation rules (pool order 14, 15, 24, 25, 8-13; stores at
// frame_size + offset from the frame register).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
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

// Copies a register list into a vector by following next from the head to the xnoreg marker. The
// size limit ends the walk after 65 entries, so a cyclic list shows up as a wrong result and not
// as a hang.
std::vector<unsigned> list_of(const reg_list &list) {
  std::vector<unsigned> out;
  for (unsigned r = list.head; r != xnoreg && out.size() <= 64; r = regs[r].next) out.push_back(r);
  return out;
}

// The parentheses of this call keep the commas of a braced list from being read as separate macro
// arguments in EXPECT_EQ.
std::vector<unsigned> seq(std::initializer_list<unsigned> l) { return l; }

// The two lines of an internal error of the register manager.
std::string internal(int line, const std::string &message, const std::string &module = "reg_mgr") {
  // The tests compare this text as a whole, so the prefix, the 16 blanks of indentation and both
  // newlines have to match exactly.
  return "palvin: internal  : line 0 : " + module + ", line " + std::to_string(line) + "\n" +
         std::string(16, ' ') + message + "\n";
}

// One emitted record, reduced to what the tests compare. In a store, r is the register saved and
// base the register addressed from; in a move, r is the destination, base the source and disp 0.
struct Store {
  unsigned op, r, base;
  int32_t disp;
  bool operator==(const Store &) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it when a comparison fails,
// so that a store reads like "zsw r14, 64(r29)" in spirit and not as raw bytes.
void PrintTo(const Store &s, std::ostream *os) {
  *os << opcode_tab[s.op] << " r" << s.r << ", " << s.disp << "(r" << s.base << ")";
}

// Structural invariants of the table and its four lists; "" when they hold.
std::string list_problems() {
  // The counts are shared by the four walks, so a register that sits on two different lists is
  // caught as well as one met twice on the same list.
  int seen[xnoreg] = {};
  struct L {
    const reg_list *list;
    const char *name;
    bool fp, used;
  } lists[] = {{&gp_regs_free, "gp free", false, false},
               {&gp_regs_used, "gp used", false, true},
               {&fp_regs_free, "fp free", true, false},
               {&fp_regs_used, "fp used", true, true}};
  for (const L &l : lists) {
    unsigned last = xnoreg;
    int steps = 0;
    for (unsigned r = l.list->head; r != xnoreg; r = regs[r].next) {
      std::string where = std::string(l.name) + " list, register " + std::to_string(r);
      // This test has to come before the register number is used as an index into seen and regs.
      if (r > xnoreg) return where + ": bad number";
      if (++steps > 64) return where + ": cycle";
      if (seen[r]++) return where + ": on a list twice";
      if (!regs[r].available) return where + ": not available";
      // Floating-point registers are numbered from 32: $f4 is 36 and $f12 is 44.
      if ((r >= 32) != l.fp) return where + ": wrong class";
      if (l.fp && r % 2 != 0) return where + ": odd fp register";
      if (l.used && regs[r].usage == 0) return where + ": used with usage 0";
      if (!l.used && (regs[r].usage != 0 || regs[r].content != nullptr))
        return where + ": free but holds a value";
      last = r;
    }
    // For an empty list last is still xnoreg, so the tail has to be xnoreg too.
    if (l.list->tail != last) return std::string(l.name) + " list: wrong tail";
    if ((l.list->head == xnoreg) != (l.list->tail == xnoreg))
      return std::string(l.name) + " list: head/tail disagree";
  }
  for (unsigned r = 0; r < xnoreg; ++r) {
    // The walks above check the registers they meet; this finds the opposite fault, a pool
    // register that has dropped off both lists.
    if (regs[r].available && !seen[r])
      return "register " + std::to_string(r) + " available but on no list";
    // A register outside the pool is on no list, so its content has to be cleared together with
    // its last use.
    if (regs[r].usage == 0 && regs[r].content != nullptr && !regs[r].available)
      return "register " + std::to_string(r) + " holds a node with usage 0";
  }
  // Number 64 is the end marker of the lists and also a real table entry. A write made through the
  // marker by mistake would show up here.
  if (regs[xnoreg].available || regs[xnoreg].usage != 0 || regs[xnoreg].content != nullptr)
    return "entry 64 is not empty";
  return "";
}

// Fixture that gives each test a fresh register table, temporaries and instruction buffer. Tests
// make values with node(), claim and release registers for them, and read through emitted() what
// the manager had to store or move.
class RegsTest : public ::testing::Test {
 public:
  // The state is global, so it is put back before each test. Settings are reset before init_regs
  // because the pool is built from the register counts, and frame_size is 64 so that a
  // displacement lacking it would be noticed.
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

  // The register table keeps pointers to these nodes, so a node must stay at its address while
  // later ones are added.
  tree_node *node(Datatype t) {
    nodes_.emplace_back();
    tree_node *n = &nodes_.back();
    n->u.Dtype = t;
    return n;
  }

  // Stores and moves emitted since the last call.
  std::vector<Store> emitted() {
    std::vector<Store> out;
    // i_ptr is one past the last record, and the walk starts where the previous call stopped.
    for (int32_t i = seen_; i < i_ptr; ++i) {
      const binasm_rec &rec = ibuffer_slot(i);
      // Records whose form is not frob are given displacement 0, which is why the expected moves
      // end in 0.
      out.push_back({rec.opcode(), rec.reg1(), rec.reg2(),
                     rec.form() == frob ? rec.immediate() : 0});
    }
    // Reading consumes: a second call with nothing emitted in between returns an empty vector, so
    // each check sees just the records since the one before.
    seen_ = i_ptr;
    return out;
  }

  // A deque leaves references to its elements valid when it grows at the end; a vector would move
  // the nodes and leave the register table with dangling pointers.
  std::deque<tree_node> nodes_;
  // Starts at 1, the first slot read after the buffer is set up or cleared. It has to go back to 1
  // whenever the buffer is cleared.
  int32_t seen_ = 1;
};

// ---------------------------------------------------------------------------
// The pool

TEST_F(RegsTest, DefaultPoolOrder) {
  // Four code generator registers come first (14, 15, 24, 25), then the six unsaved ones (8 to
  // 13).
  EXPECT_EQ(list_of(gp_regs_free), seq({14, 15, 24, 25, 8, 9, 10, 11, 12, 13}));
  // The same scheme for floating point: four code generator registers, 36 to 42, then two unsaved
  // ones, 48 and 50.
  EXPECT_EQ(list_of(fp_regs_free), seq({36, 38, 40, 42, 48, 50}));
  EXPECT_TRUE(list_of(gp_regs_used).empty());
  EXPECT_TRUE(list_of(fp_regs_used).empty());
  for (unsigned r : {4u, 5u, 6u, 7u, 16u, 23u, 44u, 45u, 46u, 52u, 62u})
    EXPECT_FALSE(is_available(r)) << r;
  // A free general register already has kind i_reg, while register 36 has no kind until a claim
  // gives it one.
  EXPECT_EQ(kind_of_register(14), i_reg);
  EXPECT_EQ(kind_of_register(36), no_reg);
  EXPECT_EQ(list_problems(), "");

  // With ufsm set, the even registers 52 to 62 join at the end of the pool, so they are handed out
  // last.
  ufsm = true;
  init_regs();
  EXPECT_EQ(list_of(fp_regs_free), seq({36, 38, 40, 42, 48, 50, 52, 54, 56, 58, 60, 62}));
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, CountsShapeThePool) {
  // Two unsaved registers leave 8 and 9 out of 8 to 13. The two floating-point counts set next
  // leave 36 and 38 and drop 48 and 50.
  n_unsaved_regs = 2;
  n_fp_cg_regs = 2;
  n_unsaved_fp_regs = 0;
  init_regs();
  EXPECT_EQ(list_of(gp_regs_free), seq({14, 15, 24, 25, 8, 9}));
  EXPECT_EQ(list_of(fp_regs_free), seq({36, 38}));
}

// ---------------------------------------------------------------------------
// Claims and spills

TEST_F(RegsTest, TenClaimsThenTheEleventhSpillsTheOldest) {
  std::vector<tree_node *> v;
  std::vector<unsigned> got;
  for (int i = 0; i < 10; ++i) {
    v.push_back(node(Ldt));
    got.push_back(get_free_reg(v.back(), 1));
    v.back()->reg = uint8_t(got.back());
  }
  EXPECT_EQ(got, seq({14, 15, 24, 25, 8, 9, 10, 11, 12, 13}));
  EXPECT_TRUE(emitted().empty());

  // No register is free now, so the head of the used list is the victim. Claiming 3 uses here
  // tells the new value's count apart from the single use that went to the temporary.
  tree_node *eleventh = node(Ldt);
  EXPECT_EQ(get_free_reg(eleventh, 3), 14u);
  // The value of 14 went to temporary 1 at offset 0: sw $14, 64($sp).
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 14, 29, 64}}));
  EXPECT_EQ(v[0]->temp, 1);
  EXPECT_EQ(temp_usage_count(1), 1);
  EXPECT_EQ(content_of(14), eleventh);
  EXPECT_EQ(usage_count(14), 3);
  // The reused register is linked again at the tail, so it becomes the last candidate for the next
  // spill.
  EXPECT_EQ(list_of(gp_regs_used), seq({15, 24, 25, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, MovingToTheEndChangesTheVictim) {
  std::vector<tree_node *> v;
  for (int i = 0; i < 10; ++i) {
    v.push_back(node(Ldt));
    v.back()->reg = uint8_t(get_free_reg(v.back(), 1));
  }
  // The used list now starts with 15, which makes 15 the victim of the next claim although 14 was
  // claimed earlier.
  move_to_end_gp_list(14);
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 15u);
  EXPECT_EQ(v[1]->temp, 1);
  EXPECT_EQ(v[0]->temp, 0);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 15, 29, 64}}));
}

TEST_F(RegsTest, SixtyFourBitValuesTakePairs) {
  tree_node *a = node(Idt);
  tree_node *b = node(Kdt);
  // A pair is an even register and the odd one after it. The claim returns the even number, and
  // both entries point at the same node.
  EXPECT_EQ(get_free_reg(a, 1), 14u);
  EXPECT_EQ(kind_of_register(14), di_reg);
  EXPECT_EQ(regs[14].partner, 15);
  EXPECT_EQ(kind_of_register(15), di_s_reg);
  EXPECT_EQ(content_of(15), a);
  EXPECT_EQ(get_free_reg(b, 1), 24u);
  EXPECT_EQ(kind_of_register(25), di_s_reg);
  EXPECT_EQ(list_of(gp_regs_used), seq({14, 15, 24, 25}));

  // Releasing the first half releases both; they go to the tail of the free list in the order 14,
  // 15.
  free_reg(14);
  EXPECT_EQ(list_of(gp_regs_free), seq({8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(list_of(gp_regs_used), seq({24, 25}));
  EXPECT_EQ(list_problems(), "");

  // With 64-bit registers the same value takes one register.
  opcode_arch = 1;
  isa = 2;
  // Registers 24 and 25 were still in use, but init_regs builds the lists anew, so the next claim
  // gets 14 again.
  init_regs();
  EXPECT_EQ(get_free_reg(node(Idt), 1), 14u);
  EXPECT_EQ(kind_of_register(14), i_reg);
  EXPECT_EQ(list_of(gp_regs_used), seq({14}));
}

TEST_F(RegsTest, OldestSecondHalfSpillsTheWholePair) {
  tree_node *a = node(Idt);
  ASSERT_EQ(get_free_reg(a, 2), 14u);
  a->reg = 14;
  move_to_end_gp_list(14);  // used: 15, 14
  // These eight claims take 24, 25 and 8 to 13, so the pool is used up and 15, the second half,
  // heads the used list.
  for (int i = 0; i < 8; ++i) get_free_reg(node(Ldt), 1);
  ASSERT_EQ(list_of(gp_regs_used).front(), 15u);

  tree_node *c = node(Ldt);
  // The victim found is 15, but a pair is known by its first register, so the search goes back to
  // 14, stores both words and hands out 14.
  EXPECT_EQ(get_free_reg(c, 1), 14u);
  // Both words of the pair go to one 8-byte temporary at offset 0.
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 14, 29, 64}, {zsw, 15, 29, 68}}));
  EXPECT_EQ(a->temp, 1);
  // Uses are counted once for the value and not once for each half: the temporary gets 2, not 4.
  EXPECT_EQ(temp_usage_count(1), 2);
  EXPECT_EQ(lookup_temp(1)->size, 8);
  // The second half is free again, whatever uses the value had left.
  EXPECT_EQ(list_of(gp_regs_free), seq({15}));
  EXPECT_EQ(content_of(14), c);
  EXPECT_EQ(kind_of_register(14), i_reg);
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, PairClaimSkipsAnEvenRegisterWhoseOddHalfIsOutOfThePool) {
  // Register 13 serves as the frame register: 12 cannot start a pair, or
  // claiming the second half would overwrite the frame register.
  remove_from_free_list(13);
  tree_node *first = node(Idt);
  EXPECT_EQ(get_free_reg(first, 1), 14u);
  EXPECT_EQ(get_free_reg(node(Idt), 1), 24u);
  EXPECT_EQ(get_free_reg(node(Idt), 1), 8u);
  EXPECT_EQ(get_free_reg(node(Idt), 1), 10u);
  // Four pairs have taken eight of the nine remaining registers. Register 12 is free but cannot
  // serve a pair without 13.
  ASSERT_EQ(list_of(gp_regs_free), seq({12}));
  // The fifth pair spills the oldest pair instead.
  EXPECT_EQ(get_free_reg(node(Idt), 1), 14u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 14, 29, 64}, {zsw, 15, 29, 68}}));
  EXPECT_EQ(first->temp, 1);
  // Register 13 left the pool, and its entry has to stay untouched by the pair claims above.
  EXPECT_EQ(regs[13].content, nullptr);
  EXPECT_EQ(usage_count(13), 0);
  EXPECT_EQ(list_of(gp_regs_free), seq({12}));
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, FreeingOneOfTwoUsesKeepsTheRegister) {
  tree_node *a = node(Ldt);
  ASSERT_EQ(get_free_reg(a, 2), 14u);
  // The count goes from 2 to 1, so the register stays on the used list; the release at count 1 is
  // what moves it to the tail of the free list.
  free_reg(14);
  EXPECT_EQ(usage_count(14), 1);
  EXPECT_EQ(list_of(gp_regs_used), seq({14}));
  free_reg(14);
  EXPECT_EQ(usage_count(14), 0);
  EXPECT_TRUE(list_of(gp_regs_used).empty());
  EXPECT_EQ(list_of(gp_regs_free).back(), 14u);
}

TEST_F(RegsTest, CalleeSavedFpRegisterJoinsSavedRegs) {
  ufsm = true;
  for (unsigned r = 52; r <= 63; ++r) reg_set_add(palvin_fp_callee_saved, r);
  init_regs();
  // Six single claims use up 36 to 50. None of these is in the callee-saved set, so saved_regs is
  // still empty afterwards.
  for (int i = 0; i < 6; ++i) get_free_fp_reg(node(Rdt), f_reg, 1);
  EXPECT_TRUE(reg_set_empty(saved_regs));
  EXPECT_EQ(get_free_fp_reg(node(Qdt), d_reg, 1), 52u);
  // Register 52 is word 1, bit 31 - 20.
  EXPECT_EQ(saved_regs.w[1], 0x800u);
  EXPECT_EQ(saved_regs.w[0] | saved_regs.w[2], 0u);
  EXPECT_FALSE(reg_set_has(saved_regs, 36));
}

TEST_F(RegsTest, FpVictimIsStoredBySize) {
  tree_node *a = node(Qdt);
  get_free_fp_reg(a, d_reg, 1);
  for (int i = 0; i < 5; ++i) get_free_fp_reg(node(Rdt), f_reg, 1);
  // The size of the value being evicted decides the store, not that of the new one: a double is
  // saved with zs_d although a single asks for the register.
  EXPECT_EQ(get_free_fp_reg(node(Rdt), f_reg, 1), 36u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zs_d, 36, 29, 64}}));
  EXPECT_EQ(a->temp, 1);
}

TEST_F(RegsTest, RemoveDireg) {
  reset_regs();
  auto make = [](std::initializer_list<unsigned> rs) {
    // Lists are linked through the entries of regs, so a register can be on one list at a time.
    // That is why the table is reset before each list is built.
    reg_list l;
    for (unsigned r : rs) {
      regs[r].available = true;
      append_to_list(r, l);
    }
    return l;
  };
  reg_list a = make({15, 25, 12});
  // The first even register is taken, here from the tail, so the tail has to move back to 25.
  // Evenness alone decides: 13 is not on the list.
  EXPECT_EQ(remove_direg(a), 12u);
  EXPECT_EQ(list_of(a), seq({15, 25}));
  EXPECT_EQ(a.tail, 25);

  reset_regs();
  // With 12 in the middle the neighbours are joined and the tail stays 25.
  reg_list b = make({15, 12, 25});
  EXPECT_EQ(remove_direg(b), 12u);
  EXPECT_EQ(list_of(b), seq({15, 25}));
  EXPECT_EQ(b.tail, 25);

  reset_regs();
  // Taking the sole element has to reset both ends to the marker.
  reg_list c = make({8});
  EXPECT_EQ(remove_direg(c), 8u);
  EXPECT_EQ(c.head, xnoreg);
  EXPECT_EQ(c.tail, xnoreg);

  reset_regs();
  // A list without an even register is answered with xnoreg and left unchanged. An empty list is
  // different: there the call ends the run.
  reg_list d = make({9, 11});
  EXPECT_FALSE(can_get_two_regs(d));
  EXPECT_EQ(remove_direg(d), xnoreg);
  EXPECT_EQ(list_of(d), seq({9, 11}));
}

TEST_F(RegsTest, ListRemovalKeepsHeadAndTail) {
  EXPECT_TRUE(remove_from_list(13, gp_regs_free));   // the tail
  EXPECT_EQ(gp_regs_free.tail, 12);
  EXPECT_TRUE(remove_from_list(14, gp_regs_free));   // the head
  EXPECT_EQ(gp_regs_free.head, 15);
  EXPECT_TRUE(remove_from_list(24, gp_regs_free));   // the middle
  EXPECT_FALSE(remove_from_list(24, gp_regs_free));  // not there any more
  EXPECT_EQ(list_of(gp_regs_free), seq({15, 25, 8, 9, 10, 11, 12}));
}

// ---------------------------------------------------------------------------
// Named registers

TEST_F(RegsTest, NamedRegisterOutsideThePoolMovesItsValue) {
  tree_node *a = node(Ldt);
  // Register 4 is not in the pool and holds nothing, so the claim emits no record.
  a->reg = uint8_t(get_reg(4, a, 1));
  EXPECT_TRUE(emitted().empty());
  tree_node *b = node(Ldt);
  // Register 4 still holds a use of a, so the old value is moved out before b gets the register,
  // and a->reg is brought up to date by the manager.
  EXPECT_EQ(get_reg(4, b, 1), 4u);
  // move $14, $4: the value lives on in the first free register.
  EXPECT_EQ(emitted(), std::vector<Store>({{zmove, 14, 4, 0}}));
  EXPECT_EQ(a->reg, 14);
  EXPECT_EQ(content_of(14), a);
  EXPECT_EQ(content_of(4), b);
  // Just 14 is listed: register 4 is in use too, but registers outside the pool are tracked by
  // their counts alone.
  EXPECT_EQ(list_of(gp_regs_used), seq({14}));

  tree_node *c = node(Rdt);
  tree_node *d = node(Qdt);
  tree_node *e = node(Qdt);
  get_fp_reg(44, c, f_reg, 1);
  get_fp_reg(44, d, d_reg, 1);
  get_fp_reg(44, e, d_reg, 1);
  // The old value's size picks the move. The single c goes to 36 with zmov_s, the double d to 38
  // with zmov_d, and e stays in 44.
  EXPECT_EQ(emitted(), std::vector<Store>({{zmov_s, 36, 44, 0}, {zmov_d, 38, 44, 0}}));
  EXPECT_EQ(c->reg, 36);
  EXPECT_EQ(d->reg, 38);
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, NamedRegisterWithNoFreeRegisterSpills) {
  for (int i = 0; i < 10; ++i) get_free_reg(node(Ldt), 1);
  tree_node *a = node(Ldt);
  get_reg(2, a, 1);
  // No pool register is free to take the old value, so it goes straight to a temporary; no pool
  // value is evicted to make room for it.
  get_reg(2, node(Ldt), 1);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 2, 29, 64}}));
  EXPECT_EQ(a->temp, 1);
}

TEST_F(RegsTest, NamedPoolRegisterInUseIsSavedFirst) {
  tree_node *a = node(Ldt);
  a->reg = uint8_t(get_free_reg(a, 1));  // 14
  tree_node *b = node(Ldt);
  // Register 14 is in the pool but occupied. Its value moves to 15, the next free register, and 14
  // is then linked behind 15 on the used list.
  EXPECT_EQ(get_reg(14, b, 1), 14u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zmove, 15, 14, 0}}));
  EXPECT_EQ(a->reg, 15);
  EXPECT_EQ(list_of(gp_regs_used), seq({15, 14}));
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, NamedPairAndItsSecondHalf) {
  tree_node *a = node(Idt);
  get_reg(4, a, 1);
  EXPECT_EQ(kind_of_register(4), di_reg);
  EXPECT_EQ(kind_of_register(5), di_s_reg);
  // Taking the second half on its own stores the whole pair: the value is
  // known by its first register, a half cannot move alone.
  tree_node *b = node(Ldt);
  get_reg(5, b, 1);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 4, 29, 64}, {zsw, 5, 29, 68}}));
  EXPECT_EQ(a->temp, 1);
  // Register 4 is emptied as well, though 5 was asked for, because the value it was half of now
  // lives in the temporary.
  EXPECT_EQ(regs[4].content, nullptr);
  EXPECT_EQ(usage_count(4), 0);
  EXPECT_EQ(content_of(5), b);
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, GetReg1ClaimsBothHalvesOfAFreePair) {
  tree_node *a = node(Idt);
  EXPECT_EQ(get_reg1(14, a, 1), 14u);
  EXPECT_EQ(kind_of_register(14), di_reg);
  EXPECT_EQ(regs[14].partner, 15);
  EXPECT_EQ(kind_of_register(15), di_s_reg);
  EXPECT_EQ(content_of(15), a);
  EXPECT_EQ(list_of(gp_regs_used), seq({14, 15}));
  // The register already holds this node, so a use is added to both halves and nothing is moved or
  // spilled.
  get_reg1(14, a, 1);  // a further use of the same value
  EXPECT_EQ(usage_count(14), 2);
  EXPECT_EQ(usage_count(15), 2);
  free_reg(14);
  free_reg(14);
  EXPECT_TRUE(list_of(gp_regs_used).empty());
  EXPECT_EQ(list_problems(), "");

  // Outside the pool only the counts and kinds change.
  get_reg1(2, a, 1);
  EXPECT_EQ(usage_count(2), 1);
  EXPECT_EQ(usage_count(3), 1);
  EXPECT_EQ(kind_of_register(3), di_s_reg);
  EXPECT_TRUE(emitted().empty());
}

TEST_F(RegsTest, GetFpReg1AddsUses) {
  tree_node *a = node(Rdt);
  EXPECT_EQ(get_fp_reg1(38, a, f_reg, 1), 38u);
  // 1 + 2 = 3 uses, and the register is still linked just once on the used list.
  get_fp_reg1(38, a, f_reg, 2);
  EXPECT_EQ(usage_count(38), 3);
  EXPECT_EQ(list_of(fp_regs_used), seq({38}));
}

TEST_F(RegsTest, ForceFreeAndPoolChanges) {
  tree_node *a = node(Ldt);
  get_free_reg(a, 3);
  // All three uses are dropped in one call, where free_reg would take three.
  force_free_reg(14);
  EXPECT_EQ(usage_count(14), 0);
  EXPECT_EQ(list_of(gp_regs_free).back(), 14u);
  get_reg(2, a, 1);
  // This works for a register outside the pool too: its count is cleared.
  force_free_reg(2);
  EXPECT_EQ(usage_count(2), 0);

  remove_from_free_list(13);
  EXPECT_FALSE(is_available(13));
  // A register put back into the pool goes to the tail, so 13 is handed out after the others that
  // are free.
  add_to_free_list(13);
  EXPECT_TRUE(is_available(13));
  EXPECT_EQ(list_of(gp_regs_free).back(), 13u);
  // Putting a register in the pool twice never links it twice.
  add_to_free_list(13);
  add_to_fp_free_list(36, f_reg);
  EXPECT_EQ(list_problems(), "");
  remove_from_fp_free_list(38, f_reg);
  EXPECT_FALSE(is_available(38));
  EXPECT_EQ(list_problems(), "");
}

// ---------------------------------------------------------------------------
// Operands being read: a register reg() handed to the instruction being
// built is held until that instruction is emitted.

// Ten values in the ten pool registers, 14 first; then the value of 14 is
// taken by an instruction: released and held.
class HeldTest : public RegsTest {
 public:
  void SetUp() override {
    RegsTest::SetUp();
    for (int i = 0; i < 10; ++i) {
      v.push_back(node(Ldt));
      v.back()->reg = uint8_t(get_free_reg(v.back(), 1));
    }
    // Afterwards 14 is the sole free register and is held, and 15 heads the used list.
    free_reg(14);
    hold_reg(14);
  }
  std::vector<tree_node *> v;
};

TEST_F(HeldTest, ADestinationMayBeAHeldRegister) {
  // An instruction reads its operands before it writes its result.
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 14u);
  EXPECT_TRUE(emitted().empty());
}

TEST_F(HeldTest, AReloadPassesOverHeldRegisters) {
  // A reload comes before the instruction: the oldest value not held is
  // spilled for it instead.
  sparing_held_regs spare;
  // Register 14 is free, but loading into it now would overwrite an operand that the pending
  // instruction has yet to read.
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 15u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 15, 29, 64}}));
  EXPECT_EQ(v[1]->temp, 1);
  EXPECT_EQ(list_of(gp_regs_free), seq({14}));
  EXPECT_EQ(list_problems(), "");
}

TEST_F(HeldTest, HeldUsedRegistersAreNoVictims) {
  // A shared operand keeps its register while it is read, though uses of
  // it are left.
  hold_reg(15);
  hold_reg(24);
  sparing_held_regs spare;
  // Register 14 is free but held, and 15 and 24 are used but held, so 25 is the oldest one left to
  // spill.
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 25u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 25, 29, 64}}));
}

TEST_F(HeldTest, OnlyHeldRegistersLeftAreHandedOut) {
  for (unsigned r : {15u, 24u, 25u, 8u, 9u, 10u, 11u, 12u, 13u}) hold_reg(r);
  sparing_held_regs spare;
  // No register counts as at hand although 14 is on the free list, because it is held.
  EXPECT_FALSE(gp_reg_at_hand());
  // With all ten registers held the claim does not fail: it falls back to the free one.
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 14u);
}

TEST_F(HeldTest, AMovedValueNeverLandsInAHeldRegister) {
  // Register 4 lies outside the pool; claiming it moves its value to a
  // free register, before the instruction that reads the held ones.
  free_reg(15);
  tree_node *a = node(Ldt);
  a->reg = uint8_t(get_reg(4, a, 1));
  // The free list is 14, 15. The move passes over 14 and takes 15, although this test declares no
  // sparing_held_regs: moves avoid held registers in any case.
  get_reg(4, node(Ldt), 1);
  EXPECT_EQ(emitted(), std::vector<Store>({{zmove, 15, 4, 0}}));
  EXPECT_EQ(a->reg, 15);
  // With only held registers free the value goes to a temporary.
  tree_node *b = node(Ldt);
  b->reg = uint8_t(get_reg(5, b, 1));
  // Now 14 is the sole free register and is held, so the value of 5 is stored instead of moved.
  get_reg(5, node(Ldt), 1);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 5, 29, 64}}));
  EXPECT_EQ(b->temp, 1);
  EXPECT_EQ(list_problems(), "");
}

TEST_F(HeldTest, ClearedHoldsFreeTheRegisterAgain) {
  clear_held_regs();
  EXPECT_FALSE(is_held(14));
  sparing_held_regs spare;
  // Once the holds are cleared, sparing has nothing to pass over and the free 14 is used without a
  // spill.
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 14u);
  EXPECT_TRUE(emitted().empty());
}

TEST_F(RegsTest, VictimsAreValuesThatCanBeReloaded) {
  // Registers claimed with no value (scratch registers) cannot be stored
  // for a later reload: the oldest register with a value is the victim.
  get_free_reg(nullptr, 1);
  get_free_reg(nullptr, 1);
  std::vector<tree_node *> v;
  for (int i = 0; i < 8; ++i) v.push_back(node(Ldt)), v.back()->reg = uint8_t(get_free_reg(v.back(), 1));
  // 14 and 15 are older but have no node that could record a temporary, so they are passed over
  // and 24 is the victim.
  EXPECT_EQ(get_free_reg(node(Ldt), 1), 24u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 24, 29, 64}}));
  EXPECT_EQ(v[0]->temp, 1);
}

TEST_F(RegsTest, ReloadedPairPassesOverAPairWithAHeldHalf) {
  // Every register used; 8 and 9 released by an instruction being built
  // that still reads 9.
  std::vector<tree_node *> v;
  for (int i = 0; i < 10; ++i) v.push_back(node(Ldt)), v.back()->reg = uint8_t(get_free_reg(v.back(), 1));
  // Both registers go back to the free list, but only 8 can be written before the pending
  // instruction, since 9 is held.
  free_reg(8);
  free_reg(9);
  hold_reg(9);
  sparing_held_regs spare;
  tree_node *p = node(Idt);
  // 8 cannot start the pair: its odd half is held.  The oldest even value
  // (14) is spilled and its odd half's value (15) moves to the free 8.
  EXPECT_EQ(get_free_reg(p, 1), 14u);
  EXPECT_EQ(emitted(), std::vector<Store>({{zsw, 14, 29, 64}, {zmove, 8, 15, 0}}));
  // The manager updates the node of the moved value; a later release would otherwise go to
  // register 15, which now belongs to the pair.
  EXPECT_EQ(v[1]->reg, 8);
  EXPECT_EQ(content_of(15), p);
  EXPECT_EQ(list_problems(), "");
}

TEST_F(RegsTest, AComparisonOfPairsTakesOneRegister) {
  // The value of a comparison is a truth value, whatever its operands.
  tree_node *cmp = node(Idt);
  // Idt alone would take a pair. The comparison opcode overrides that, so 15 stays free in the
  // list checked below.
  cmp->u.Opc = Uneq;
  EXPECT_FALSE(pair_model(cmp));
  EXPECT_EQ(get_free_reg(cmp, 1), 14u);
  EXPECT_EQ(kind_of_register(14), i_reg);
  EXPECT_EQ(list_of(gp_regs_free), seq({15, 24, 25, 8, 9, 10, 11, 12, 13}));
  // Register 5, odd, can hold it as an argument.
  tree_node *arg = node(Kdt);
  arg->u.Opc = Ules;
  // An odd register cannot start a pair, so this claim depends on the comparison being treated as
  // a single word.
  EXPECT_EQ(get_reg(5, arg, 1), 5u);
  tree_node *sum = node(Idt);
  sum->u.Opc = Uadd;
  EXPECT_TRUE(pair_model(sum));
}

TEST_F(RegsTest, PrintRegsNamesEachRegister) {
  get_free_reg(node(Ldt), 1);
  get_free_reg(node(Ldt), 1);
  ::testing::internal::CaptureStderr();
  print_regs(gp_regs_used);
  print_regs(fp_regs_used);
  // The first two lines come from the used general registers; the empty floating-point list prints
  // as xnoreg.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "xr14\nxr15\nxnoreg\n");
}

TEST_F(RegsTest, CheckNoUsedPassesWhenEverythingIsReleased) {
  get_free_reg(node(Ldt), 1);
  free_reg(14);
  // A register left in use would end the process here, so returning at all is the result being
  // tested.
  check_no_used();
  SUCCEED();
}

// ---------------------------------------------------------------------------
// Internal errors: the exact texts, module "reg_mgr", status 1

struct ErrorCase {
  const char *name;
  // The fixture's node() is passed in, so the cases below can be lambdas without captures.
  std::function<void(std::function<tree_node *(Datatype)>)> run;
  std::string expected;
};

TEST_F(RegsTest, InternalErrorsHaveTheirTexts) {
  std::vector<ErrorCase> cases = {
      {"move of an empty register",
       [](auto node) {
         // A claim without a node leaves register 4 in use with no content, so the next claim
         // finds no value to move.
         get_reg(4, nullptr, 1);
         get_reg(4, node(Ldt), 1);
       },
       internal(410, "register content is empty")},
      {"illegal register type",
       [](auto node) {
         // The first claim gives register 44 kind x_reg. The second has to move that value out,
         // and there is no move for this kind.
         get_fp_reg(44, node(Xdt), x_reg, 1);
         get_fp_reg(44, node(Rdt), f_reg, 1);
       },
       "reg = xfr12 register kind  = x_reg\n" + internal(441, " illegal register type")},
      {"gp register off both lists",
       [](auto node) {
         // Unlinking by hand leaves 9 marked available but on neither list, which the claim of it
         // then detects.
         remove_from_list(9, gp_regs_free);
         get_reg(9, node(Ldt), 1);
       },
       internal(459, "register not on used/free list")},
      {"fp register off both lists",
       [](auto node) {
         remove_from_list(38, fp_regs_free);
         get_fp_reg(38, node(Rdt), f_reg, 1);
       },
       internal(543, "fp register not on used/free list")},
      {"second half without its first",
       [](auto node) {
         get_free_reg(node(Idt), 1);
         remove_from_list(14, gp_regs_used);
         // With 14 unlinked, 15 heads the used list. Eight claims use up the pool, and the ninth
         // picks 15 as victim and misses its first half.
         for (int i = 0; i < 8; ++i) get_free_reg(node(Ldt), 1);
         get_free_reg(node(Ldt), 1);
       },
       internal(647, " di_reg not removed from the used list for di_s_reg.")},
      {"content of an empty register", [](auto) { content_of(14); },
       internal(704, "register content is empty")},
      {"usage below 0", [](auto) { dec_usage(14); },
       internal(721, "usage count is 0, cannot decrement")},
      {"partner usage below 0",
       [](auto node) {
         get_free_reg(node(Idt), 1);
         // The first half still has a use to give up, so the count of 14 passes its check and the
         // partner's fails.
         regs[15].usage = 0;
         dec_usage(14);
       },
       internal(728, "usage count is 0, cannot decrement")},
      {"released register off the used list",
       [](auto node) {
         get_free_reg(node(Ldt), 1);
         remove_from_list(14, gp_regs_used);
         free_reg(14);
       },
       internal(744, "register to be removed not on used list")},
      {"released partner off the used list",
       [](auto node) {
         get_free_reg(node(Idt), 1);
         // The first half is still linked and is released; the failure comes from the second half,
         // hence its own text.
         remove_from_list(15, gp_regs_used);
         free_reg(14);
       },
       internal(754, "register to be removed not on free list")},
      {"released fp register off the used list",
       [](auto node) {
         get_free_fp_reg(node(Rdt), f_reg, 1);
         remove_from_list(36, fp_regs_used);
         free_fp_reg(36, f_reg);
       },
       internal(774, "fp register to be removed not on free list")},
      {"pooling a register in use",
       [](auto node) {
         get_free_reg(node(Ldt), 1);
         add_to_free_list(14);
       },
       internal(804, "register not free")},
      {"pooling an fp register in use",
       [](auto node) {
         get_free_fp_reg(node(Rdt), f_reg, 1);
         add_to_fp_free_list(36, f_reg);
       },
       internal(814, "fp register not free")},
      {"unpooling a register in use",
       [](auto node) {
         get_free_reg(node(Ldt), 1);
         remove_from_free_list(14);
       },
       internal(827, "register not free")},
      {"unpooling an fp register in use",
       [](auto node) {
         get_free_fp_reg(node(Rdt), f_reg, 1);
         remove_from_fp_free_list(36, f_reg);
       },
       internal(850, "fp register not free")},
      {"gp register left in use",
       [](auto node) {
         get_free_reg(node(Ldt), 1);
         check_no_used();
       },
       "xr14\n" + internal(889, "gp registers left in use at bb boundary")},
      {"fp register left in use",
       [](auto node) {
         get_free_fp_reg(node(Rdt), f_reg, 1);
         // Two registers are left in use to show that the whole list is printed ahead of the error
         // text.
         get_free_fp_reg(node(Rdt), f_reg, 1);
         check_no_used();
       },
       "xfr4\nxfr6\n" + internal(892, "fp registers left in use at bb boundary")},
  };
  auto make = [this](Datatype t) { return node(t); };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_EXIT runs the case in a child process, so the lists that a case damages are intact
    // again for the next one.
    EXPECT_EXIT(c.run(make), ExitedWithCode(1), ::testing::Eq(c.expected));
  }
}

// A caller's broken promise ends the run with status 1 and an internal
// error, never with a bare status that a driver could not explain.
TEST_F(RegsTest, BrokenPromisesEndTheRunWithAnInternalError) {
  reg_list empty;
  // The five calls break different preconditions: an empty list twice, a register that is not in
  // the pool, an odd first register for a pair, and the end marker used as a register. They share
  // one text, which names the module report.
  const std::string said = internal(73, "Assertion failed", "report");
  EXPECT_EXIT(remove_head(empty), ExitedWithCode(1), ::testing::Eq(said));
  EXPECT_EXIT(remove_direg(empty), ExitedWithCode(1), ::testing::Eq(said));
  EXPECT_EXIT(append_to_list(5, gp_regs_free), ExitedWithCode(1), ::testing::Eq(said));
  EXPECT_EXIT(get_two_regs(5, node(Idt), 1), ExitedWithCode(1), ::testing::Eq(said));
  EXPECT_EXIT(get_reg(xnoreg, node(Ldt), 1), ExitedWithCode(1), ::testing::Eq(said));
}

// ---------------------------------------------------------------------------
// Register counts

struct Counts {
  const char *options;
  int32_t parm, saved, unsaved, cg, fp_parm, fp_saved, fp_unsaved, fp_cg;
  // Empty when the counts are accepted.
  const char *refusal;
};

TEST_F(RegsTest, RegisterCountsThatBreakThePoolAreRefused) {
  // Argument registers start at 4, unsaved ones at 8, saved ones at 16. Thus 7 unsaved reach 14, a
  // code generator register; 5 argument registers reach 8; 9 saved ones reach 24. In floating
  // point, 3 unsaved from $f16 reach $f20, and 5 code generator registers from $f4 reach $f12.
  const Counts cases[] = {
      {"defaults", 4, 8, 6, 4, 2, 6, 2, 4, ""},
      {"-rega 3 -regr 7: 14 twice", 3, 8, 7, 4, 2, 6, 2, 4, "register counts name a register twice"},
      {"-regg 5", 4, 8, 6, 5, 2, 6, 2, 4, "too many code generator registers"},
      {"-rega 5 -rege 4: 8 twice", 5, 4, 6, 4, 2, 6, 2, 4, "register counts name a register twice"},
      {"-rege 9 -regr 1: 24 twice", 4, 9, 1, 4, 2, 6, 2, 4, "register counts name a register twice"},
      {"-rege 20", 0, 20, 0, 4, 2, 6, 2, 4, "register count out of range"},
      {"a negative count", -1, 8, 6, 4, 2, 6, 2, 4, "register count out of range"},
      {"smaller counts", 2, 3, 4, 4, 1, 2, 1, 2, ""},
      {"-fregr 3 -frege 5: $f20 twice", 4, 8, 6, 4, 2, 5, 3, 4,
       "fp register counts name a register twice"},
      {"-fregg 5: $f12 twice", 4, 8, 6, 4, 2, 6, 2, 5, "fp register counts name a register twice"},
      {"-frega 3: $f16 twice", 4, 8, 6, 4, 3, 5, 2, 4, "fp register counts name a register twice"},
      {"-freg 6", 4, 8, 6, 4, 0, 0, 0, 5, ""},
      {"-freg 15", 4, 8, 6, 4, 0, 0, 0, 14, ""},
      {"-freg 16", 4, 8, 6, 4, 0, 0, 0, 15, "fp register count out of range"},
  };
  for (const Counts &c : cases) {
    SCOPED_TRACE(c.options);
    n_parm_regs = c.parm;
    n_saved_regs = c.saved;
    n_unsaved_regs = c.unsaved;
    n_cg_regs = c.cg;
    n_fp_parm_regs = c.fp_parm;
    n_saved_fp_regs = c.fp_saved;
    n_unsaved_fp_regs = c.fp_unsaved;
    n_fp_cg_regs = c.fp_cg;
    EXPECT_EQ(check_reg_counts(), std::string_view(c.refusal));
    // Whatever the counts, the pool that init_regs builds is sound.
    for (bool m : {false, true}) {
      ufsm = m;
      // The pool is built for refused counts as well: overlaps must not link a register twice.
      init_regs();
      EXPECT_EQ(list_problems(), "");
    }
    // Put back so that the next row's counts are checked with ufsm off, like the first row's.
    ufsm = false;
  }
}

TEST_F(RegsTest, OverlappingCountsLeaveEachRegisterOnOneList) {
  n_parm_regs = 3;
  n_unsaved_regs = 7;  // 8 .. 14, and 14 is a code-generation register
  init_regs();
  // Register 14 is named by two groups but appears once, at its code generator place in front.
  EXPECT_EQ(list_of(gp_regs_free), seq({14, 15, 24, 25, 8, 9, 10, 11, 12, 13}));
  n_fp_cg_regs = 5;  // $f4 .. $f12, and $f12 is an argument register
  init_regs();
  // The argument register $f12 (44) stays out of the pool although the code generator count
  // reaches it.
  EXPECT_EQ(list_of(fp_regs_free), seq({36, 38, 40, 42, 48, 50}));
  EXPECT_EQ(list_problems(), "");
}

// ---------------------------------------------------------------------------
// Randomised run: long sequences of claims, named claims, releases, reloads
// and spills; after every step the lists must be sound and every live value
// must be found either in its register(s) with its remaining uses or in a
// temporary that carries them, and every spill or move must have emitted
// the record that saves the value.

enum class Cls { gp, pair, fs, fd };

// The run's own record of a value: uses is the count it expects to remain, to be compared with the
// register table or the temporary.
struct Live {
  tree_node *n;
  Cls cls;
  uint16_t uses;
};

// A model of the register manager's client. Each step() claims, uses or touches one value, then
// checks the lists, follows the recorded moves and stores for the values that were live before,
// and compares the table with live_ in both directions.
class RandomRun {
 public:
  // The fixed seed makes a failing run repeatable with the same standard library.
  RandomRun(RegsTest *t, uint32_t seed) : t_(t), rng_(seed) {}

  tree_node *node(Datatype d) { return t_->node(d); }

  static reg_kind fp_kind(Cls c) { return c == Cls::fd ? d_reg : f_reg; }
  static bool is_fp(Cls c) { return c == Cls::fs || c == Cls::fd; }
  // With opcode_arch 1 a value of class pair fits one register, so no second half is expected.
  bool paired(Cls c) const { return c == Cls::pair && opcode_arch == 0; }

  // Draws from 0 to n - 1, so n has to be at least 1; step() therefore tests live_ for emptiness
  // first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Live make(Cls c) {
    // The order has to match the enumerators of Cls, which index this table.
    static const Datatype types[] = {Ldt, Idt, Rdt, Qdt};
    Live v{node(types[int(c)]), c, uint16_t(1 + pick(3))};
    return v;
  }

  void claim_free(Cls c) {
    Live v = make(c);
    unsigned r = is_fp(c) ? get_free_fp_reg(v.n, fp_kind(c), v.uses) : get_free_reg(v.n, v.uses);
    v.n->reg = uint8_t(r);
    live_.push_back(v);
  }

  void claim_named(Cls c) {
    // Registers 2 to 7 lie outside the pool and exercise moves and spills; the others exercise
    // claims of pool registers.
    static const unsigned gp_any[] = {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 24, 25};
    static const unsigned gp_even[] = {2, 4, 6, 8, 10, 12, 14, 24};
    // The mix depends on the configuration: 42 belongs to the pool with four code generator
    // registers but not with two.
    static const unsigned fp_any[] = {44, 46, 36, 38, 42, 48, 50};
    Live v = make(c);
    unsigned r;
    if (is_fp(c)) {
      r = get_fp_reg(fp_any[pick(7)], v.n, fp_kind(c), v.uses);
    } else if (c == Cls::pair) {
      r = get_reg(gp_even[pick(8)], v.n, v.uses);
    } else {
      r = get_reg(gp_any[pick(14)], v.n, v.uses);
    }
    v.n->reg = uint8_t(r);
    live_.push_back(v);
  }

  // One use of a value, as code selection takes an operand: a spilled value
  // is reloaded into a new register first.
  void use(std::size_t i) {
    // This reference is valid until the erase at the end, after which v must not be touched.
    Live &v = live_[i];
    tree_node *n = v.n;
    if (n->temp != 0) {
      uint16_t uses = temp_usage_count(n->temp);
      // The new register is claimed before the temporary is released. The claim may itself spill
      // another value, which must not be given the temporary that still holds this one.
      unsigned r = is_fp(v.cls) ? get_free_fp_reg(n, fp_kind(v.cls), uses) : get_free_reg(n, uses);
      free_temp(n->temp);
      n->temp = 0;
      n->reg = uint8_t(r);
    }
    if (is_fp(v.cls))
      free_fp_reg(n->reg, fp_kind(v.cls));
    else
      free_reg(n->reg);
    if (--v.uses == 0) live_.erase(live_.begin() + std::ptrdiff_t(i));
  }

  // Each call takes one use from the last value and erases it at its last use, so the loop ends.
  void use_all() {
    while (!live_.empty()) use(live_.size() - 1);
  }

  // Changes the order in which values become victims. For a pair just the first half is moved,
  // which lets a second half come to the head of the used list.
  void touch(std::size_t i) {
    const Live &v = live_[i];
    if (v.n->temp != 0) return;
    if (is_fp(v.cls))
      move_to_end_fp_list(v.n->reg);
    else
      move_to_end_gp_list(v.n->reg);
  }

  struct Where {
    unsigned reg;
    unsigned temp;
  };

  std::string step() {
    // Places are noted before the action, because spills and moves overwrite reg and temp in the
    // nodes.
    std::vector<Where> before;
    for (const Live &v : live_) before.push_back({v.n->reg, v.n->temp});
    std::vector<tree_node *> nodes_before;
    // Nodes are remembered by pointer, since an erase in live_ shifts the indices.
    for (const Live &v : live_) nodes_before.push_back(v.n);

    int what = pick(100);
    Cls c = Cls(pick(4));
    // With many live values the draw is shifted towards uses: 20 would be a free claim but becomes
    // 60, a use. This keeps the number of values bounded in practice.
    if (live_.size() > 30 && what < 60) what += 40;
    if (what < 35)
      claim_free(c);
    else if (what < 50)
      claim_named(c);
    else if (what < 90 && !live_.empty())
      use(std::size_t(pick(int(live_.size()))));
    else if (!live_.empty())
      touch(std::size_t(pick(int(live_.size()))));

    // Taken in each step, so that the records searched below belong to this step alone.
    std::vector<Store> recs = t_->emitted();
    std::string p = list_problems();
    if (!p.empty()) return p;
    // Values that survived the step: follow each from where it was through
    // the moves of this step to its register, or to the store that saved it.
    for (std::size_t k = 0; k < nodes_before.size(); ++k) {
      // A value whose last use was taken has left live_, and there is nothing to follow for it.
      auto it = std::find_if(live_.begin(), live_.end(),
                             [&](const Live &v) { return v.n == nodes_before[k]; });
      if (it == live_.end()) continue;
      const Live &v = *it;
      Where was = before[k];
      if (was.temp != 0) continue;  // in a temporary, or reloaded
      unsigned move_op = v.cls == Cls::fs ? zmov_s : v.cls == Cls::fd ? zmov_d : zmove;
      unsigned cur = was.reg;
      std::vector<unsigned> places{cur};
      for (const Store &s : recs) {
        // Records are scanned in emission order, so a chain of moves is followed. Each place is
        // kept, because a later store may save the value from any of them.
        if (s.op == move_op && s.base == cur) {
          cur = s.r;
          places.push_back(cur);
        }
      }
      if (v.n->temp == 0) {
        if (v.n->reg != cur)
          return "value moved from " + std::to_string(was.reg) + " to " +
                 std::to_string(v.n->reg) + " without a move";
        continue;
      }
      int32_t disp = frame_size + temp_offset(v.n->temp);
      auto stored = [&](unsigned r, int32_t d, bool fp, bool fs) {
        for (const Store &s : recs) {
          // A single may be saved by either floating-point store, a double needs zs_d. A general
          // register may be saved as a word or a doubleword.
          bool op_ok = fp ? (fs ? s.op == zs_s || s.op == zs_d : s.op == zs_d)
                          : (s.op == zsw || s.op == zsd);
          if (op_ok && s.r == r && s.base == frame_pointer && s.disp == d) return true;
        }
        return false;
      };
      // A pair counts as saved when both words are stored from the same place, the second half 4
      // bytes higher, as with 64 and 68 in the tests above.
      bool found = std::any_of(places.begin(), places.end(), [&](unsigned r) {
        return stored(r, disp, is_fp(v.cls), v.cls == Cls::fs) &&
               (!paired(v.cls) || stored(r + 1, disp + 4, false, false));
      });
      if (!found)
        return "value of register " + std::to_string(was.reg) + " spilled without its store";
    }
    return where_problems();
  }

  // Every live value is in its register(s) or in a temporary, never both.
  std::string where_problems() {
    std::vector<unsigned> temps_seen;
    for (const Live &v : live_) {
      tree_node *n = v.n;
      std::string who = "value of class " + std::to_string(int(v.cls));
      if (n->temp != 0) {
        temp_rec *t = lookup_temp(n->temp);
        if (t == nullptr) return who + ": its temporary is gone";
        // The uses that were left at the spill travel with the temporary, and the reload reads
        // them back from there.
        if (t->usage != v.uses) return who + ": temporary carries the wrong uses";
        if (std::find(temps_seen.begin(), temps_seen.end(), n->temp) != temps_seen.end())
          return who + ": temporary shared";
        temps_seen.push_back(n->temp);
        for (unsigned r = 0; r < xnoreg; ++r)
          if (regs[r].content == n && regs[r].usage != 0)
            return who + ": spilled yet still in register " + std::to_string(r);
        continue;
      }
      unsigned r = n->reg;
      if (r >= xnoreg) return who + ": no register";
      if (regs[r].content != n) return who + ": register " + std::to_string(r) + " holds another";
      if (regs[r].usage != v.uses) return who + ": wrong usage in " + std::to_string(r);
      // The kind expected follows the class, and for the class pair also opcode_arch.
      reg_kind want = v.cls == Cls::fs ? f_reg : v.cls == Cls::fd ? d_reg
                      : paired(v.cls)  ? di_reg : i_reg;
      if (regs[r].kind != want) return who + ": wrong kind in " + std::to_string(r);
      if (is_fp(v.cls) != (r >= 32)) return who + ": wrong register class";
      if (paired(v.cls)) {
        if (r % 2 != 0 || regs[r].partner != r + 1) return who + ": pair not even/odd";
        const reg_entry &h = regs[r + 1];
        // The second half repeats node and uses of the first; its kind marks it as a second half.
        if (h.content != n || h.usage != v.uses || h.kind != di_s_reg)
          return who + ": second half differs";
      }
    }
    // And nothing else holds a live use.
    for (unsigned r = 0; r < xnoreg; ++r) {
      if (regs[r].usage == 0) continue;
      tree_node *n = regs[r].content;
      // The reverse check: a register with uses has to belong to a live value that is not in a
      // temporary, as its register or as the second half of its pair. This catches a release that
      // was missed.
      bool owned = std::any_of(live_.begin(), live_.end(), [&](const Live &v) {
        return v.n == n && n->temp == 0 &&
               (n->reg == r || (paired(v.cls) && n->reg + 1u == r));
      });
      if (!owned) return "register " + std::to_string(r) + " holds a use of no live value";
    }
    return "";
  }

  std::size_t live_count() const { return live_.size(); }

 private:
  RegsTest *t_;
  std::mt19937 rng_;
  std::vector<Live> live_;
};

TEST_F(RegsTest, RandomisedInvariants) {
  struct Config {
    int32_t arch, unsaved, fp_cg, fp_unsaved;
    bool ufsm;
  };
  // Small pools bring spills early. The last row leaves 14, 15, 24 and 25, which is room for two
  // pairs, and floating-point registers 36 and 38.
  const Config configs[] = {
      {0, 6, 4, 2, false}, {0, 2, 2, 0, true}, {1, 6, 4, 2, false}, {1, 1, 2, 1, false},
      {0, 0, 2, 0, false},
  };
  int config_no = 0;
  for (const Config &cf : configs) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("config " + std::to_string(config_no) + " seed " + std::to_string(seed));
      reset_settings();
      frame_size = 96;
      opcode_arch = cf.arch;
      isa = cf.arch == 1 ? 2 : 0;
      n_unsaved_regs = cf.unsaved;
      n_fp_cg_regs = cf.fp_cg;
      n_unsaved_fp_regs = cf.fp_unsaved;
      ufsm = cf.ufsm;
      // A configuration added here has to name each register once, or the run would test a pool
      // that is refused elsewhere.
      ASSERT_EQ(check_reg_counts(), "");
      reset_regs();
      reset_temps();
      clear_ibuffer();
      // Goes with clear_ibuffer: a stale index would make emitted() skip the first new records.
      seen_ = 1;
      init_regs();
      // The individual tests have their first temporary at offset 0; a negative start checks the
      // displacements against another base.
      set_temps_offset(-40);
      init_temps();

      // The multiplier keeps the 20 generator seeds distinct, since config_no stays far below
      // 7919.
      RandomRun run(this, seed * 7919 + uint32_t(config_no));
      for (int i = 0; i < 4000; ++i) {
        std::string p = run.step();
        ASSERT_EQ(p, "") << "step " << i;
        if (i % 500 == 499) {
          // A block boundary: every value consumed, no register left in use.
          run.use_all();
          // Drops the records made while using up the values, so the next step does not take them
          // for its own.
          emitted();
          ASSERT_EQ(run.where_problems(), "");
          ASSERT_EQ(list_problems(), "");
          check_no_used();
          // With no value left, a temporary still marked in use would be a leak.
          for (temp_rec *t = temps; t != nullptr; t = t->next) ASSERT_TRUE(t->free);
        }
        // step() has already read its records, so clearing between steps loses nothing that is
        // still to be checked.
        if (i_ptr > 30000) {
          clear_ibuffer();
          seen_ = 1;
        }
      }
      run.use_all();
      check_no_used();
    }
    ++config_no;
  }
}

}  // namespace
