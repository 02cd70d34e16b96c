// Loads and stores on hand-built trees: opcode choice, misaligned named and
// addressed memory, volatile brackets, alias declarations, short sets, the
// argument area and register variables.
#include "eval_ops.h"
#include "loadstore.h"
#include "ops_support.h"

namespace ops_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;

// Builds small expression trees by hand, evaluates them and compares the emitted instructions, as
// text, with an exact list. The local builders fill in node fields, eval or a direct call emits
// the records and body() reads them back. Register names are part of the expected text, so a
// change in the order in which registers are taken shows up in later instructions too. Tests that
// need a fresh state per round call SetUp and TearDown themselves and end with one more SetUp,
// because the framework still runs its own TearDown afterwards.
tree_node *node_of(Datatype t, int32_t length) {
  tree_node *n = build_op(Ulod);
  n->u.Dtype = t;
  n->u.Length = length;
  n->u.Mtype = Smt;
  return n;
}

// An addressed load of the address a.
tree_node *ilod(tree_node *a, Datatype t, int32_t length, uint8_t lexlev, int32_t offset = 0) {
  tree_node *n = build_1op(Uilod, a);
  n->u.Dtype = t;
  n->u.Length = length;
  // For an addressed access the tests put the promised alignment in bits here, with the lowest bit
  // marking a volatile access: 33 is volatile and promised 4 bytes.
  n->u.Lexlev = lexlev;
  n->u.offset = offset;
  return n;
}

// The Smt callers pass a symbol number, which prints as s22. The Mmt callers pass 0, and their
// offset is later shifted by the frame size.
tree_node *lda(Memtype m, int32_t sym, int32_t offset) {
  tree_node *n = build_op(Ulda);
  n->u.Mtype = m;
  n->u.I1 = sym;
  n->u.offset = offset;
  n->u.Dtype = Adt;
  return n;
}

// ---------------------------------------------------------------------------
// Opcode choice

struct lsopc_case {
  Datatype type;
  int32_t length;
  // Chooses the register class given to lsopc, which decides the opcode along with the type: a
  // 4-byte Rdt is lw in a general register and l.s in a floating one.
  bool fp;
  bool store;
  unsigned expected;
};

// Small loads must extend by the signedness of the type, so one byte is lb for Jdt and lbu for
// Ldt. Stores have no such choice, and a 2-byte Ldt goes out with the plain sh.
TEST_F(OpsTest, AccessOpcodeFollowsSizeTypeAndRegisterClass) {
  const lsopc_case cases[] = {
      {Jdt, 1, false, false, zlb}, {Jdt, 2, false, false, zlh},  {Jdt, 4, false, false, zlw},
      {Ldt, 1, false, false, zlbu}, {Ldt, 2, false, false, zlhu}, {Ldt, 4, false, false, zlw},
      {Idt, 1, false, false, zlb}, {Idt, 8, false, false, zld},  {Kdt, 2, false, false, zlhu},
      {Kdt, 8, false, false, zld}, {Adt, 8, false, false, zld},  {Sdt, 2, false, false, zlhu},
      {Mdt, 1, false, false, zlbu}, {Hdt, 4, false, false, zlw}, {Rdt, 4, false, false, zlw},
      {Qdt, 8, false, false, zld}, {Rdt, 4, true, false, zl_s},  {Qdt, 8, true, false, zl_d},
      {Jdt, 1, false, true, zsb},  {Ldt, 2, false, true, zsh},   {Idt, 8, false, true, zsd},
      {Rdt, 4, true, true, zs_s},  {Qdt, 8, true, true, zs_d},
  };
  for (const lsopc_case &c : cases) {
    tree_node *n = node_of(c.type, c.length);
    // Floating registers are numbered from 32, so 36 is $f4, while 14 is the general register $14.
    EXPECT_EQ(lsopc(c.store ? store_table : load_table, n, c.fp ? 36 : 14), c.expected)
        << "type " << int(c.type) << " length " << c.length;
  }
}

// The reports are regular expressions: the blank and plus before the text match a run of blanks,
// not a plus sign. lsopc ends the process, so each call runs in a child process that must exit
// with status 1.
TEST_F(OpsTest, AccessOfAnImpossibleSizeOrTypeIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct bad {
    Datatype type;
    int32_t length;
    unsigned reg;
    const char *report;
  };
  // The number in the message tells which type's branch refused the access. The last case has a
  // valid size, but Jdt has no load into a floating register, so it is refused for its type.
  const bad cases[] = {
      {Jdt, 8, 14, "eval, line 1450\n +illegal size in load/store"},
      {Ldt, 3, 14, "eval, line 1464\n +illegal size in load/store"},
      {Idt, 3, 14, "eval, line 1476\n +illegal size in load/store"},
      {Kdt, 5, 14, "eval, line 1488\n +illegal size in load/store"},
      {Adt, 3, 14, "eval, line 1501\n +illegal size in load/store"},
      {Pdt, 4, 14, "eval, line 1516\n +illegal data type in load/store"},
      {Qdt, 12, 36, "eval, line 1434\n +illegal size in load/store"},
      {Jdt, 4, 36, "eval, line 1516\n +illegal data type in load/store"},
  };
  for (const bad &c : cases)
    EXPECT_EXIT(lsopc(load_table, node_of(c.type, c.length), c.reg), ExitedWithCode(1), c.report);
}

TEST_F(OpsTest, NamedVariableOfAnUnknownAreaIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tree_node *n = node_of(Jdt, 4);
  // Type, length and opcode agree here, which leaves the memory area as the thing refused.
  n->u.Mtype = Zmt;
  EXPECT_EXIT(loadstore(zlw, n, 14, 0), ExitedWithCode(1),
              "eval, line 1548\n +illegal memory type in load/store");
}

// ---------------------------------------------------------------------------
// Named variables

TEST_F(OpsTest, VariablesOfEachArea) {
  // Pmt and Mmt offsets are shifted by the frame size, 24 + 4 = 28 and 24 - 8 = 16, while the Amt
  // offset 8 is used as it stands.
  frame_size = 24;
  eval(lod(0, Jdt, 4, 4, Pmt), xnoreg);
  eval(lod(0, Jdt, 4, -8, Mmt), xnoreg);
  eval(lod(0, Jdt, 4, 8, Amt), xnoreg);
  eval(lod(20, Jdt, 4, 12), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,28($29)", "lw $15,16($29)", "lw $24,8($29)", "lw $25,s20+12"));
}

// For a named variable the alignment is judged from the offset and the length. Offset 2 suits a
// halfword and gives lh, but offset 6 is no multiple of 4, so the word takes ulw.
TEST_F(OpsTest, HalfwordAtAnOddOffset) {
  eval(lod(20, Jdt, 2, 3), xnoreg);
  eval(lod(20, Jdt, 2, 2), xnoreg);
  eval(lod(20, Ldt, 2, 5), xnoreg);
  eval(lod(20, Jdt, 4, 6), xnoreg);
  EXPECT_THAT(body(), ElementsAre("ulh $14,s20+3", "lh $15,s20+2", "ulhu $24,s20+5", "ulw $25,s20+6"));
}

// Offset 4 is aligned for a word but not for a doubleword, so two single loads replace l.d. $f4
// takes the low word, found at 4 + 4 = 8 on big-endian and at 4 on little-endian.
TEST_F(OpsTest, DoubleAtAFourByteBoundary) {
  for (bool little : {false, true}) {
    SetUp();
    lsb_first = little;
    eval(lod(20, Qdt, 8, 4), xnoreg);
    if (little)
      EXPECT_THAT(body(), ElementsAre("l.s $f4,s20+4", "l.s $f5,s20+8"));
    else
      EXPECT_THAT(body(), ElementsAre("l.s $f4,s20+8", "l.s $f5,s20+4"));
    TearDown();
  }
  SetUp();
}

TEST_F(OpsTest, DoubleAtAnOddOffsetGoesThroughAGeneralRegister) {
  // The low word is in the even register: at +4 big-endian, at +0 little.
  for (bool little : {false, true}) {
    SetUp();
    lsb_first = little;
    // The source at offset 8 is aligned and is loaded whole; the split comes from the destination
    // at offset 2. $14 serves both halves because the first word is stored before the second is
    // moved.
    eval(str(lod(21, Qdt, 8, 8), 20, Qdt, 8, 2), xnoreg);
    if (little)
      EXPECT_THAT(body(), ElementsAre("l.d $f4,s21+8", "mfc1 $14,$f4", "usw $14,s20+2", "mfc1 $14,$f5",
                                      "usw $14,s20+6"));
    else
      EXPECT_THAT(body(), ElementsAre("l.d $f4,s21+8", "mfc1 $14,$f4", "usw $14,s20+6", "mfc1 $14,$f5",
                                      "usw $14,s20+2"));
    TearDown();
  }
  SetUp();
  // The load mirrors the store in big-endian order: the low word at 2 + 4 = 6 goes to $f4 and the
  // high word at 2 to $f5.
  eval(lod(20, Qdt, 8, 2), xnoreg);
  EXPECT_THAT(body(), ElementsAre("ulw $14,s20+6", "mtc1 $14,$f4", "ulw $14,s20+2", "mtc1 $14,$f5"));
}

TEST_F(OpsTest, SingleAtAnOddOffsetGoesThroughAGeneralRegister) {
  eval(str(lod(20, Rdt, 4, 1), 21, Rdt, 4, 5), xnoreg);
  EXPECT_THAT(body(), ElementsAre("ulw $14,s20+1", "mtc1 $14,$f4", "mfc1 $15,$f4", "usw $15,s21+5"));
}

// The expected list is the same for both byte orders. In a general pair the first register belongs
// to the lower address, so the byte order changes what the words mean but not where they go.
TEST_F(OpsTest, PairsOfGeneralRegistersKeepTheLowerAddressWordFirst) {
  for (bool little : {false, true}) {
    SetUp();
    lsb_first = little;
    // unaligned, then 4-aligned, then 8-aligned under the 32-bit model
    unaligned_loadstore(zsd, node_of(Qdt, 8), 8);
    tree_node *n = node_of(Idt, 8);
    n->u.I1 = 20;
    n->u.offset = 4;
    unaligned_loadstore(zld, n, 10);
    n->u.offset = 2;
    unaligned_loadstore(zld, n, 12);
    n->u.offset = 8;
    unaligned_loadstore(zsd, n, 14);
    EXPECT_THAT(body(), ElementsAre("sw $8,0", "sw $9,4", "lw $10,s20+4", "lw $11,s20+8",
                                    "ulw $12,s20+2", "ulw $13,s20+6", "sw $14,s20+8", "sw $15,s20+12"));
    TearDown();
  }
  SetUp();
}

// A Lexlev of 1 on a named variable marks it volatile. The brackets close right after the load,
// which leaves the ordinary store to s21 outside them.
TEST_F(OpsTest, VolatileLoadIsBracketed) {
  tree_node *v = lod(20);
  v->u.Lexlev = 1;
  eval(str(v, 21), xnoreg);
  EXPECT_THAT(body(), ElementsAre(".set volatile", "lw $14,s20", ".set novolatile", "sw $14,s21"));
}

TEST_F(OpsTest, VolatileStoreIsBracketed) {
  tree_node *s = str(lod(20), 21);
  s->u.Lexlev = 1;
  eval(s, xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", ".set volatile", "sw $14,s21", ".set novolatile"));
}

// A 2-byte set is kept in the upper half of the register on big-endian: 0xabcd is loaded, shifted
// to 0xabcd0000 and shifted down again before sh. Little-endian needs neither shift.
TEST_F(OpsTest, ShortSetsStayLeftAlignedOnBigEndian) {
  for (bool little : {false, true}) {
    SetUp();
    lsb_first = little;
    eval(str(lod(20, Sdt, 2), 21, Sdt, 2), xnoreg);
    if (little)
      EXPECT_THAT(body(), ElementsAre("lhu $14,s20", "sh $14,s21"));
    else
      EXPECT_THAT(body(), ElementsAre("lhu $14,s20", "sll $14,16", "srl $15,$14,16", "sh $15,s21"));
    TearDown();
  }
  SetUp();
}

TEST_F(OpsTest, StoreIntoTheArgumentArea) {
  opcode_arch = 0;
  tree_node *s = str(lod(20), 0, Jdt, 4, 16, Pmt);
  eval(s, xnoreg);
  // With 32-bit registers the 8-byte argument travels as a pair and is stored as two words, at 24
  // and 24 + 4 = 28.
  tree_node *d = str(lod(21, Idt, 8), 0, Idt, 8, 24, Pmt);
  eval(d, xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "sw $14,16($29)", "lw $24,s21", "lw $25,s21+4",
                                  "sw $24,24($29)", "sw $25,28($29)"));
}

// The offset of an Rmt variable is four times its register number: 64 is $16, 68 is $17 and 72 is
// $18. Loading such a variable emits nothing, and a value stored into one is loaded straight into
// that register.
TEST_F(OpsTest, RegisterVariables) {
  tree_node *v = lod(0, Jdt, 4, 64, Rmt);
  eval(v, xnoreg);
  EXPECT_EQ(v->reg, 16);
  eval(str(lod(20), 0, Jdt, 4, 68, Rmt), xnoreg);
  eval(str(lod(0, Jdt, 4, 64, Rmt), 0, Jdt, 4, 72, Rmt), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $17,s20", "move $18,$16"));
}

// ---------------------------------------------------------------------------
// Addressed memory

TEST_F(OpsTest, AddressedLoadsByPromisedAlignment) {
  struct align_case {
    int32_t length;
    uint8_t lexlev;
    int32_t offset;
    Datatype type;
    const char *access;
  };
  // Both the promise and the offset must suit the length. A word promised 32 bits still needs ulw
  // at offset 2, and a halfword promised 16 bits may use lhu. A promise of 0 is taken as natural
  // alignment of the address, so the offset alone decides: 0 gives lw and 1 gives ulhu.
  const align_case cases[] = {
      {4, 8, 0, Jdt, "ulw $15,0($14)"},  {4, 32, 4, Jdt, "lw $15,4($14)"},
      {4, 16, 0, Jdt, "ulw $15,0($14)"}, {4, 32, 2, Jdt, "ulw $15,2($14)"},
      {4, 0, 0, Jdt, "lw $15,0($14)"},   {2, 8, 0, Jdt, "ulh $15,0($14)"},
      {2, 16, 0, Ldt, "lhu $15,0($14)"}, {2, 0, 1, Ldt, "ulhu $15,1($14)"},
      {1, 8, 3, Jdt, "lb $15,3($14)"},   {4, 32, 0, Rdt, "l.s $f4,0($14)"},
      {4, 16, 0, Rdt, "ulw $15,0($14)"},
  };
  for (const align_case &c : cases) {
    SetUp();
    tree_node *n = ilod(lod(20, Adt), c.type, c.length, c.lexlev, c.offset);
    eval(n, xnoreg);
    std::vector<std::string> b = body();
    // A single without a 4-byte promise is loaded into a general register first, so an mtc1
    // follows as a third instruction.
    ASSERT_EQ(b.size(), c.type == Rdt && c.lexlev < 32 ? 3u : 2u) << c.access;
    EXPECT_EQ(b[1], c.access) << "length " << c.length << " lexlev " << int(c.lexlev);
    TearDown();
  }
  SetUp();
}

TEST_F(OpsTest, AddressedDoublesByPromisedAlignment) {
  // Promised 4 bytes: two single accesses, low word in the even register.
  eval(ilod(lod(20, Adt), Qdt, 8, 32, 8), xnoreg);
  // Promised 1 byte: through a general register.
  eval(ilod(lod(20, Adt), Qdt, 8, 8, 8), xnoreg);
  // Promised 4 bytes into a general pair: two words, the lower address first.
  tree_node *pair = ilod(lod(20, Adt), Idt, 8, 32, 8);
  eval(pair, xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "l.s $f4,12($14)", "l.s $f5,8($14)", "lw $15,s20",
                                  "ulw $24,12($15)", "mtc1 $24,$f6", "ulw $24,8($15)",
                                  "mtc1 $24,$f7", "lw $25,s20", "lw $8,8($25)", "lw $9,12($25)"));
}

// The address of s22 and the offset 8 fold into the load's own operand, s22+8($15), so no la and
// no addu are emitted.
TEST_F(OpsTest, IndexedStaticArrayIsOneLoad) {
  tree_node *index = op2(Umpy, lod(20), ldc(4));
  tree_node *a = op2(Uadd, index, lda(Smt, 22, 0), Adt);
  eval(str(ilod(a, Jdt, 4, 32, 8), 21), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "mul $15,$14,4", "lw $24,s22+8($15)", "sw $24,s21"));
}

// The frame register is added to the index, and the rest stays in the displacement: 32 - 16 + 4 =
// 20 for the first load and 32 - 16 + 0 = 16 for the second.
TEST_F(OpsTest, IndexedLocalAddsTheFrameRegister) {
  frame_size = 32;
  tree_node *a = op2(Uadd, lod(20), lda(Mmt, 0, -16), Adt);
  eval(ilod(a, Jdt, 4, 32, 4), xnoreg);
  tree_node *b = op2(Uadd, lod(20), lda(Mmt, 0, -16), Adt);
  eval(ilod(b, Qdt, 8, 64, 0), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "addu $15,$29,$14", "lw $15,20($15)", "lw $24,s20",
                                  "addu $25,$29,$24", "l.d $f4,16($25)"));
}

TEST_F(OpsTest, IndexedLocalStoreBaseIsNeitherValueNorIndex) {
  // Four registers, two of them busy: the base must not take the value's
  // or the index's register once they are released.
  n_unsaved_regs = 0;
  init_regs();
  frame_size = 32;
  tree_node *busy1 = lod(40), *busy2 = lod(41);
  // Takes two of the four registers for nodes that are still in use, so a third free register for
  // the base can be had only by spilling.
  get_reg(24, busy1, 1);
  get_reg(25, busy2, 1);
  tree_node *a = op2(Uadd, lod(20), lda(Mmt, 0, -16), Adt);
  tree_node *s = build_2op(Uistr, a, lod(21));
  s->u.Dtype = Jdt;
  s->u.Length = 4;
  s->u.Lexlev = 32;
  eval(s, xnoreg);
  // The value is in $14 and the index in $15. The busy value in $24 is therefore saved at 32($29),
  // and the base is built there; in $14 it would destroy the value before the store.
  EXPECT_THAT(body(), ElementsAre("lw $14,s21", "lw $15,s20", "sw $24,32($29)", "addu $24,$29,$15",
                                  "sw $14,16($24)"));
}

// The first store is promised one byte and must use usw. The second sets no promise, and its
// offset 6 suits a halfword, so a plain sh will do.
TEST_F(OpsTest, AddressedStoresByPromisedAlignment) {
  tree_node *s = build_2op(Uistr, lod(20, Adt), lod(21));
  s->u.Dtype = Jdt;
  s->u.Length = 4;
  s->u.Lexlev = 8;
  eval(s, xnoreg);
  tree_node *h = build_2op(Uisst, lod(20, Adt), lod(21));
  h->u.Dtype = Jdt;
  h->u.Length = 2;
  h->u.offset = 6;
  eval(h, xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s21", "lw $15,s20", "usw $14,0($15)", "lw $24,s21",
                                  "lw $25,s20", "sh $24,6($25)"));
}

TEST_F(OpsTest, VolatileAddressedAccesses) {
  // 33 is a promise of 32 bits plus the volatile bit: the load is bracketed and still a plain lw.
  // On the Uisld below, a Lexlev of 1 counts neither as volatile nor as a poor alignment.
  tree_node *v = ilod(lod(20, Adt), Jdt, 4, 33);
  eval(v, xnoreg);
  tree_node *s = build_1op(Uisld, lod(20, Adt));
  s->u.Dtype = Jdt;
  s->u.Length = 4;
  s->u.Lexlev = 1;  // never volatile
  eval(s, xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", ".set volatile", "lw $15,0($14)", ".set novolatile",
                                  "lw $24,s20", "lw $25,0($24)"));
}

TEST_F(OpsTest, NoaliasDeclarationsAroundAnIndirectLoad) {
  // Registers 4 and 5 are declared not to alias each other, one bit per partner. The address
  // computed from $4 in $15 inherits this, so .noalias is written before the load and withdrawn
  // after it, when $15 may come to hold something unrelated.
  noalias_regs[4] = 1u << 5;
  noalias_regs[5] = 1u << 4;
  tree_node *p = lod(0, Adt, 4, 16, Rmt);
  p->regs = 0;
  tree_node *a = op2(Uadd, p, lod(20), Adt);
  eval(ilod(a, Jdt, 4, 32), xnoreg);
  EXPECT_THAT(body(), ElementsAre("lw $14,s20", "addu $15,$4,$14", ".noalias $15,$5", "lw $24,0($15)",
                                  ".alias $15,$5"));
  EXPECT_FALSE(noalias_on_off[5]);
}

// A conversion whose result the store takes from the floating-point
// register: stands in for the conversions' handler.
eval_flow fake_cvt(tree_node *&node, unsigned) {
  eval(node->op1, xnoreg);
  unsigned f = flt_reg(node->op1);
  unsigned g = get_free_fp_reg(nullptr, d_reg, 1);
  emit_rr(ztrunc_w_d, g, f);
  // The store announces the conversion it wants left in place by putting that node's number in
  // move_cvt_flag. On a match the floating register becomes the node's register; otherwise the
  // word is moved to a general one.
  if (move_cvt_flag == int32_t(node->number)) {
    node->reg = uint8_t(g);
  } else {
    free_fp_reg(g, d_reg);
    unsigned r = get_dest(node, xnoreg);
    emit_rr(zmfc1, r, g);
  }
  return eval_flow::go_on;
}

// The two word stores can write the floating register with swc1. The last store is a halfword,
// which has no floating form, so that conversion ends in mfc1 and sh. The old handler is put back
// before the text is checked, and a failed EXPECT does not skip that step.
TEST_F(OpsTest, ConversionStoredAtOnceStaysInTheFloatingRegister) {
  eval_handler old = replace_eval_handler(Ucvt, fake_cvt);
  auto cvt = [](tree_node *from) {
    tree_node *c = build_1op(Ucvt, from);
    c->u.Dtype = Jdt;
    c->u.Dtype2 = Qdt;
    return c;
  };
  eval(str(cvt(lod(20, Qdt, 8)), 21), xnoreg);
  EXPECT_EQ(move_cvt_flag, -1);
  tree_node *s = build_2op(Uistr, lod(22, Adt), cvt(lod(20, Qdt, 8)));
  s->u.Dtype = Jdt;
  s->u.Length = 4;
  eval(s, xnoreg);
  eval(str(cvt(lod(20, Qdt, 8)), 21, Jdt, 2), xnoreg);
  replace_eval_handler(Ucvt, old);
  EXPECT_THAT(body(), ElementsAre("l.d $f4,s20", "trunc.w.d $f6,$f4", "swc1 $f6,s21", "l.d $f8,s20",
                                  "trunc.w.d $f10,$f8", "lw $14,s22", "swc1 $f10,0($14)",
                                  "l.d $f16,s20", "trunc.w.d $f18,$f16", "mfc1 $15,$f18",
                                  "sh $15,s21"));
}

}  // namespace
}  // namespace ops_test

namespace ops_test {
namespace {

// A 64-bit addressed load whose destination pair starts at the register
// that holds the address: the word loaded into that register comes last,
// or the other word would be loaded through the overwritten address.
TEST_F(OpsTest, PairLoadedThroughItsOwnFirstRegisterReadsTheAddressFirst) {
  struct pair_case {
    unsigned target;
    std::vector<std::string> loads;
  };
  // Target 14 is also the address register, so the word at 12 is loaded first and the one at 8
  // overwrites the address last. Target 24 does not overlap, and the lower address comes first.
  const pair_case cases[] = {
      {14, {"lw $15,12($14)", "lw $14,8($14)"}},
      {24, {"lw $24,8($14)", "lw $25,12($14)"}},
  };
  for (const pair_case &c : cases) {
    SetUp();
    tree_node *n = ilod(lod(20, Adt), Idt, 8, 64, 8);
    eval(n, c.target);
    std::vector<std::string> b = body();
    ASSERT_EQ(b.size(), 3u) << "target " << c.target;
    EXPECT_EQ(b[0], "lw $14,s20") << "target " << c.target;
    EXPECT_EQ(std::vector<std::string>(b.begin() + 1, b.end()), c.loads) << "target " << c.target;
    TearDown();
  }
  SetUp();
}

}  // namespace
}  // namespace ops_test

namespace ops_test {
namespace {

// With two floating-point registers in all (palvin -freg 3), a word that a
// store takes from the register of its conversion holds one of them while
// the element's index is computed.  A product of two singles in the index
// wants both: the word goes to a spill temporary (it belongs to its node
// like any value) and the store takes it back through a general register,
// so each operand of the product keeps a register of its own.
TEST_F(OpsTest, ConvertedWordMakesRoomForTheIndex) {
  // The counts are set before reset_regs and init_regs, which build the pool from them.
  n_fp_parm_regs = n_unsaved_fp_regs = n_saved_fp_regs = 0;
  n_fp_cg_regs = 2;  // $f4 and $f6
  reset_regs();
  init_regs();
  auto cvt = [](tree_node *from, Datatype to, Datatype source) {
    tree_node *c = build_1op(Ucvt, from);
    c->u.Dtype = to;
    c->u.Dtype2 = source;
    // States the register need by hand, since build_1op is used directly here.
    c->regs = 1;
    return c;
  };
  tree_node *product = op2(Umpy, lod(30, Rdt), lod(31, Rdt), Rdt);
  tree_node *index = op2(Umpy, cvt(product, Jdt, Rdt), ldc(4));
  tree_node *a = op2(Uadd, index, lda(Smt, 22, 0), Adt);
  tree_node *s = build_2op(Uistr, a, cvt(lod(20, Qdt, 8), Jdt, Qdt));
  s->u.Dtype = Jdt;
  s->u.Length = 4;
  s->u.Lexlev = 32;
  eval(s, xnoreg);
  // The converted word is spilled from $f6 with s.s and fetched with lw. Neither changes the bits,
  // so the integer arrives intact in $8 and is stored from there.
  EXPECT_THAT(body(), ElementsAre("l.d $f4,s20", "trunc.w.d $f6,$f4,$14", "l.s $f4,s30", "s.s $f6,0($29)",
                                  "l.s $f6,s31", "mul.s $f4,$f4,$f6", "trunc.w.s $f6,$f4,$15", "mfc1 $24,$f6",
                                  "mul $25,$24,4", "lw $8,0($29)", "sw $8,s22($25)"));
}

}  // namespace
}  // namespace ops_test
