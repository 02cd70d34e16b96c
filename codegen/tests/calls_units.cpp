// Calls, parameters, register variables, block moves and block
// comparisons: the records each handler writes for the cases the rules
// single out.  Expected records are worked out by hand from the rules; the
// register pool hands out 14, 15, 24, 25, 8-13 in that order.  The code
// itself is run under qemu by the end-to-end tests (calls_e2e.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "blockmove.h"
#include "calls.h"
#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "frame.h"
#include "globals.h"
#include "pools.h"
#include "regs.h"
#include "report.h"
#include "symbols.h"
#include "temps.h"
#include "tree.h"

namespace {

using ::testing::ExitedWithCode;

// Register numbers run through both files: 0-31 are the general registers and 32-63 the
// floating-point ones, so 52 prints as $f20. Larger numbers, which name no register, print as "-".
std::string reg_text(unsigned r) {
  if (r < 32) return "$" + std::to_string(r);
  if (r < 64) return "$f" + std::to_string(r - 32);
  return "-";
}

// Negative symbol numbers are labels, so -5 prints as L5 and 22 as s22. The value is widened
// before it is negated, because the smallest int32_t has no positive counterpart.
std::string sym_text(int32_t sym) {
  return sym < 0 ? "L" + std::to_string(-int64_t(sym)) : "s" + std::to_string(sym);
}

// One line per record of the body, in a compact assembler form.
std::string render(const binasm_rec &r) {
  unsigned kind = r.itype();
  if (kind == icode) {
    std::string s(opcode_tab[r.opcode()]);
    s += ' ';
    switch (r.form()) {
      case frob:
        // The symbol prefix appears just when the record has one, so frame references read as
        // "16($29)".
        s += reg_text(r.reg1()) + ", " + (r.symno() ? sym_text(r.symno()) + "+" : "") +
             std::to_string(r.immediate()) + "(" + reg_text(r.reg2()) + ")";
        break;
      case fra: s += reg_text(r.reg1()) + ", " + sym_text(r.symno()) + "+" + std::to_string(r.immediate()); break;
      case fri: s += reg_text(r.reg1()) + ", " + std::to_string(r.immediate()); break;
      case frrr: s += reg_text(r.reg1()) + ", " + reg_text(r.reg2()) + ", " + reg_text(r.reg3()); break;
      case frri: s += reg_text(r.reg1()) + ", " + reg_text(r.reg2()) + ", " + std::to_string(r.immediate()); break;
      case frr: s += reg_text(r.reg1()) + ", " + reg_text(r.reg2()); break;
      case fa: s += sym_text(r.symno()); break;
      case fr: s += reg_text(r.reg1()); break;
      case frrl: s += reg_text(r.reg1()) + ", " + reg_text(r.reg2()) + ", " + sym_text(r.symno()); break;
      case fl: s += sym_text(r.symno()); break;
      // A form without a rendering shows as "?" in the text, which makes the comparison with the
      // expected lines fail visibly instead of dropping the record.
      default: s += "?";
    }
    return s;
  }
  char buf[64];
  switch (kind) {
    case ilabel: return sym_text(r.symno()) + ":";
    case iset: return std::string(".set ") + std::string(iopt_tab[r.value1() & 0xff]);
    case ilivereg:
      std::snprintf(buf, sizeof buf, ".livereg 0x%08x,0x%08x", unsigned(r.value1()), unsigned(r.value2()));
      return buf;
    case inoalias: return ".noalias " + reg_text(r.alias_reg1()) + ", " + reg_text(r.alias_reg2());
    case ialias: return ".alias " + reg_text(r.alias_reg1()) + ", " + reg_text(r.alias_reg2());
    case ivreg:
      return ".vreg " + reg_text(r.reg1()) + ", " + std::to_string(r.value2()) + ", " + sym_text(r.symno());
    // Other record kinds are reduced to their name, without operands.
    default: return std::string(itype_tab[kind]);
  }
}

// Rendering starts at slot 1 and stops before i_ptr, the next free slot. The result covers
// everything emitted since the buffer was last cleared, so a test with several parts calls
// clear_ibuffer between them.
std::vector<std::string> body() {
  std::vector<std::string> v;
  for (int32_t i = 1; i < i_ptr; ++i) v.push_back(render(ibuffer_slot(i)));
  return v;
}

// Builds the complete text of an internal error. The death tests compare it with Eq, so the
// position, the 16 spaces of indentation and the final newline all have to match.
std::string report(int position, const std::string &message) {
  return "palvin: internal  : line 0 : eval, line " + std::to_string(position) + "\n" + std::string(16, ' ') +
         message + "\n";
}

// The code under test keeps its state in globals, so SetUp puts them back to known values before
// each test. The static helpers build small trees by hand, run passes one to its handler, and
// body() then shows the records it wrote.
class Calls : public ::testing::Test {
 protected:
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
    init_regs();
    mark_ = alloc_mark(&tree_heap);
    // With a frame of 32 bytes addressed from $29, a local at offset -8 is expected at 32 - 8 =
    // 24($29) and a parameter at offset 4 at 36($29).
    frame_size = 32;
    frame_pointer = 29;
    // This is the amount by which $sp is lowered in the test of a callee that takes the argument
    // area: "subu $29, 16".
    max_arg_build = 16;
    pdefs = nullptr;
    processing_args = false;
    tail_call_symbol = -1;
    call_gp_mask = call_fp_mask = 0;
    clear_pmov_regs();
    reset_label_ids();
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  // gen_label_id uses up one number here, so the next label made is one higher, and that is
  // label(0). Call it again before a second part of a test that checks labels.
  static void reset_label_ids() {
    // Labels continue across tests; the tests name them relative to the
    // first one they make.
    first_label_ = gen_label_id() + 1;
  }
  static std::string label(int k) { return "L" + std::to_string(first_label_ + k); }

  // Mtype selects the area. For Smt the block is the symbol number, so lda(Smt, 2, 41) is rendered
  // as s41+2.
  static tree_node *lda(Memtype m, int32_t offset, int32_t block = 7) {
    tree_node *n = build_op(Ulda);
    n->u.Dtype = Adt;
    n->u.Mtype = m;
    n->u.I1 = block;
    n->u.offset = offset;
    n->u.Length = 4;
    return n;
  }
  // An address held in register r (a register variable): no code.
  static tree_node *in_reg(unsigned r, Datatype t = Adt, int32_t length = 4) {
    tree_node *n = build_op(Ulod);
    n->u.Dtype = t;
    n->u.Mtype = Rmt;
    // Registers are given as byte offsets, four per register: $16 is 64 and $f20, number 52, is
    // 208. The offsets in the tests below use the same scale.
    n->u.offset = int32_t(4 * r);
    n->u.Length = length;
    return n;
  }
  static tree_node *plus(tree_node *base, int32_t k) { return build_2op(Uadd, base, ivalue(Jdt, k)); }
  // Alignments are in bits. The source's goes into I1 and the destination's into Lexlev; the
  // destination is the first operand, as in the expected stores.
  static tree_node *umov(tree_node *dst, tree_node *src, int32_t n, int salign, int dalign) {
    tree_node *m = build_2op(Umov, dst, src);
    m->u.Length = n;
    m->u.I1 = salign;
    m->u.Lexlev = uint8_t(dalign);
    return m;
  }
  // The offset is the byte position in the outgoing argument area. Unlike Umov, the alignment sits
  // in offset2.
  static tree_node *upmov(tree_node *src, int32_t offset, int32_t n, int align) {
    tree_node *m = build_1op(Upmov, src);
    m->u.Dtype = Mdt;
    m->u.Mtype = Amt;
    m->u.offset = offset;
    m->u.Length = n;
    m->u.offset2 = align;
    return m;
  }
  static tree_node *compare(Uopcode opc, tree_node *p, tree_node *q, int32_t n, int align) {
    tree_node *c = build_2op(opc, p, q);
    c->u.Dtype = Mdt;
    c->u.Length = n;
    c->u.I1 = align;
    return c;
  }
  static void run(tree_node *statement) {
    tree_node *s = statement;
    eval_handler_of(s->u.Opc)(s, xnoreg);
  }

  void *mark_ = nullptr;
  static inline int first_label_ = 0;
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Block moves

TEST_F(Calls, WordMoveBetweenAlignedLocalsIsOneLoadAndOneStore) {
  run(umov(lda(Mmt, -8), lda(Mmt, -16), 4, 32, 32));
  EXPECT_EQ(body(), (Lines{"lw $14, 16($29)", "sw $14, 24($29)"}));
  // The scratch register must be back in the pool once the move is written.
  EXPECT_TRUE(list_is_empty(gp_regs_used));
}

TEST_F(Calls, SingleMovesByLengthAlignmentAndArea) {
  run(umov(lda(Mmt, -8), lda(Mmt, -16), 4, 8, 32));   // source only byte aligned
  run(umov(lda(Mmt, -8), lda(Mmt, -16), 4, 32, 16));  // destination only halfword aligned
  // Although each move frees its register, the next one gets the following register of the pool
  // order, hence $14, $15, $24 and $25 across the four moves.
  run(umov(lda(Smt, 12, 40), lda(Smt, 2, 41), 2, 16, 16));
  run(umov(lda(Pmt, 4), lda(Mmt, -3), 1, 8, 8));
  EXPECT_EQ(body(), (Lines{"ulw $14, 16($29)", "sw $14, 24($29)",  //
                           "lw $15, 16($29)", "usw $15, 24($29)",  //
                           "lhu $24, s41+2", "sh $24, s40+12",     //
                           "lbu $25, 29($29)", "sb $25, 36($29)"}));
}

TEST_F(Calls, AHalfwordMoveWithAByteAlignmentTakesTheGeneralPath) {
  // The source is only known to be byte aligned, so two bytes are copied. The addresses go into
  // registers first, and the data alternates between $1, hence .set noat, and an allocated
  // register.
  run(umov(lda(Mmt, -8), lda(Mmt, -16), 2, 8, 16));
  EXPECT_EQ(body(), (Lines{"addu $14, $29, 24", "addu $15, $29, 16", ".set noat", "lbu $1, 0($15)",
                           "sb $1, 0($14)", "lbu $24, 1($15)", "sb $24, 1($14)", ".set at"}));
}

TEST_F(Calls, SevenAlignedBytesAreAWordAndAPartialWord) {
  // Bytes 4 to 6 go as one partial word addressed by its last byte. In big-endian order lwr and
  // swr cover the bytes from the start of the word up to that address.
  run(umov(in_reg(4), in_reg(5), 7, 32, 32));
  EXPECT_EQ(body(), (Lines{".set noat", "lw $1, 0($5)", "sw $1, 0($4)", "lwr $1, 6($5)", "swr $1, 6($4)",
                           ".set at"}));
  clear_ibuffer();
  // With the least significant byte first, lwl and swl are the instructions that reach from the
  // addressed byte back to the start of the word.
  lsb_first = true;
  run(umov(in_reg(4), in_reg(5), 7, 32, 32));
  EXPECT_EQ(body(), (Lines{".set noat", "lw $1, 0($5)", "sw $1, 0($4)", "lwl $1, 6($5)", "swl $1, 6($4)",
                           ".set at"}));
}

TEST_F(Calls, TailsByAlignment) {
  run(umov(in_reg(4), in_reg(5), 3, 16, 16));
  // A halfword-aligned source does not help when the destination is byte aligned: the weaker
  // alignment decides and three single bytes are moved.
  run(umov(in_reg(4), in_reg(5), 3, 16, 8));
  run(umov(in_reg(4), in_reg(5), 6, 8, 32));  // words through ulw, then two bytes
  EXPECT_EQ(body(), (Lines{".set noat", "lhu $1, 0($5)", "sh $1, 0($4)", "lbu $14, 2($5)", "sb $14, 2($4)",
                           ".set at",  //
                           ".set noat", "lbu $1, 0($5)", "sb $1, 0($4)", "lbu $15, 1($5)", "sb $15, 1($4)",
                           "lbu $1, 2($5)", "sb $1, 2($4)", ".set at",  //
                           ".set noat", "ulw $1, 0($5)", "sw $1, 0($4)", "lbu $1, 4($5)", "sb $1, 4($4)",
                           "lbu $24, 5($5)", "sb $24, 5($4)", ".set at"}));
}

TEST_F(Calls, FortyBytesLoopThreeTimesOverTwelveThenMoveAWord) {
  // 40 = 3 * 12 + 4, so the loop ends when the source copy reaches its start plus 36. The bases
  // advance by 12 after the first word of a round, which is why the other two words are at -8 and
  // -4.
  run(umov(in_reg(4), in_reg(5), 40, 32, 32));
  // Fresh copies of the bases, which the loop advances; $14 ends it.
  EXPECT_EQ(body(), (Lines{".set noat", "move $15, $5", "move $24, $4", "addu $14, $15, 36", label(0) + ":",
                           "lw $1, 0($15)", "addu $15, $15, 12", "sw $1, 0($24)", "lw $1, -8($15)",
                           "addu $24, $24, 12", "sw $1, -8($24)", "lw $1, -4($15)", "sw $1, -4($24)",
                           "bne $15, $14, " + label(0), "lw $1, 0($15)", "sw $1, 0($24)", ".set at"}));
  EXPECT_TRUE(list_is_empty(gp_regs_used));
}

TEST_F(Calls, DisplacementsAreFoldedAndChooseTheScratchRegisters) {
  // At 32750 a move of 24 bytes would reach past 32767 through $at's
  // displacements: two allocated registers, no .set noat.
  run(umov(plus(in_reg(4), 32750), in_reg(5), 24, 8, 8));
  // Six words make six loads and six stores. The last word is stored at 32750 + 20 = 32770, beyond
  // a signed 16-bit displacement.
  Lines b = body();
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(b[0], "ulw $14, 0($5)");
  EXPECT_EQ(b[1], "usw $14, 32750($4)");
  EXPECT_EQ(b[2], "ulw $15, 4($5)");
  EXPECT_EQ(b[11], "usw $15, 32770($4)");
  // Forty bytes there loop, through $at.
  clear_ibuffer();
  init_regs();
  run(umov(plus(in_reg(4), 32750), plus(in_reg(5), -4), 40, 8, 8));
  b = body();
  EXPECT_EQ(b.front(), ".set noat");
  // The limit is again three rounds of 12 bytes. The displacements -4 and 32750 stay on the loads
  // and stores instead of being added into the copied bases.
  EXPECT_EQ(b[3], "addu $14, $15, 36");
  EXPECT_EQ(b[5], "ulw $1, -4($15)");
  EXPECT_EQ(b[7], "usw $1, 32750($24)");
  EXPECT_EQ(b.back(), ".set at");
  // An argument copy at 40000 bytes from $sp: allocated registers again.
  clear_ibuffer();
  init_regs();
  run(upmov(in_reg(5), 40000, 8, 32));
  EXPECT_EQ(body(), (Lines{"lw $14, 0($5)", "sw $14, 40000($29)", "lw $15, 4($5)", "sw $15, 40004($29)"}));
  EXPECT_TRUE(list_is_empty(gp_regs_used));
}

TEST_F(Calls, NamedVariablesThatDifferDoNotAlias) {
  // Symbols 40 and 41 are different variables, so their address registers are declared not to
  // alias. The .alias record after the last store ends that promise, since the registers will be
  // reused for other addresses.
  run(umov(lda(Smt, 0, 40), lda(Smt, 0, 41), 8, 32, 32));
  EXPECT_EQ(body(), (Lines{"la $14, s40+0", "la $15, s41+0", ".set noat", ".noalias $15, $14", "lw $1, 0($15)",
                           "sw $1, 0($14)", "lw $24, 4($15)", "sw $24, 4($14)", ".alias $15, $14", ".set at"}));
}

TEST_F(Calls, AnEmptyMoveMovesNothing) {
  // A length of zero must not reach the loop or the tail code, and must not leave a register
  // allocated.
  run(umov(in_reg(4), in_reg(5), 0, 32, 32));
  EXPECT_TRUE(body().empty());
  EXPECT_TRUE(list_is_empty(gp_regs_used));
}

TEST_F(Calls, ASingleMoveOfAnUnknownAreaIsAnInternalError) {
  // The two positions tell the operands apart: 2838 is reported for a bad source and 2861 for a
  // bad destination. EXPECT_EXIT runs the move in a child process, so the exit does not end the
  // test.
  EXPECT_EXIT(run(umov(lda(Mmt, -8), lda(Rmt, 16), 4, 32, 32)), ExitedWithCode(1),
              ::testing::Eq(report(2838, "Unknown memory type in LDA")));
  EXPECT_EXIT(run(umov(lda(Zmt, 0), lda(Mmt, -8), 4, 32, 32)), ExitedWithCode(1),
              ::testing::Eq(report(2861, "Unknown memory type in LDA")));
}

// ---------------------------------------------------------------------------
// Block comparisons

TEST_F(Calls, ElementOpcodesOfEachBlockOperation) {
  struct Case {
    Uopcode opc;
    int align;
    int n;
    block_ops want;
  };
  // An element wider than a byte needs a length that is a multiple of the alignment: 16 bytes at
  // 64 bits compare by words, but 12 bytes at 64 or 6 at 32 fall back to bytes. Ordered
  // comparisons use bytes whatever the alignment.
  const Case cases[] = {
      {Uiequ, 32, 8, {zlw, znop, 4}},   {Uiequ, 32, 6, {zlbu, znop, 1}}, {Uineq, 64, 16, {zlw, znop, 4}},
      {Uineq, 64, 12, {zlbu, znop, 1}}, {Uiequ, 16, 6, {zlhu, znop, 2}}, {Uiequ, 16, 5, {zlbu, znop, 1}},
      {Umov, 32, 12, {zlw, zsw, 4}},    {Umov, 8, 12, {zlbu, zsb, 1}},   {Uigeq, 32, 8, {zlbu, zsle, 1}},
      {Uileq, 16, 2, {zlbu, zsle, 1}},  {Uigrt, 32, 4, {zlbu, zslt, 1}}, {Uiles, 8, 3, {zlbu, zslt, 1}},
  };
  for (const Case &c : cases) {
    tree_node *n = build_op(c.opc);
    n->u.I1 = c.align;
    n->u.Length = c.n;
    block_ops got = get_ops(n);
    EXPECT_EQ(got.load, c.want.load) << uopcode_name(c.opc) << " " << c.align << " " << c.n;
    EXPECT_EQ(got.op, c.want.op) << uopcode_name(c.opc) << " " << c.align << " " << c.n;
    EXPECT_EQ(got.step, c.want.step) << uopcode_name(c.opc) << " " << c.align << " " << c.n;
  }
  // The argument copies take their alignment from offset2.
  tree_node *p = upmov(in_reg(5), 0, 8, 32);
  // I1 is given a conflicting byte alignment: had get_ops read it, the load would be zlbu instead
  // of zlw.
  p->u.I1 = 8;
  EXPECT_EQ(get_ops(p).load, unsigned(zlw));
  tree_node *bad = build_op(Uadd);
  EXPECT_EXIT(get_ops(bad), ExitedWithCode(1), ::testing::Eq(report(3083, "illegal indirect opcode")));
}

TEST_F(Calls, HalfwordEqualityOfSixBytes) {
  tree_node *c = compare(Uiequ, in_reg(4), in_reg(5), 6, 16);
  run(c);
  // $24 holds the end address during the loop and is then reused for the result.
  EXPECT_EQ(c->reg, 24);
  // Three halfwords are compared. Any difference jumps to label(1), which yields 0; reaching the
  // end address falls through to 1, and both paths meet at label(2).
  EXPECT_EQ(body(), (Lines{"move $14, $4", "move $15, $5", "addu $24, $14, 6", label(0) + ":", ".set noat",
                           "lhu $1, 0($14)", "addu $14, $14, 2", "lhu $25, 0($15)", "addu $15, $15, 2",
                           "bne $1, $25, " + label(1), "bne $14, $24, " + label(0), ".set at", "li $24, 1",
                           "b " + label(2), label(1) + ":", "li $24, 0", label(2) + ":"}));
  // The result register stays in use once, for whoever consumes the value, while the address and
  // element registers have been given back.
  EXPECT_EQ(usage_count(24), 1u);
  EXPECT_EQ(usage_count(14), 0u);
  EXPECT_EQ(usage_count(25), 0u);
}

TEST_F(Calls, OrderedComparisonsGoByteByByteAndCompareTheLastPair) {
  tree_node *c = compare(Uigrt, in_reg(4), in_reg(5), 6, 16);
  run(c);
  Lines b = body();
  ASSERT_EQ(b.size(), 14u);
  EXPECT_EQ(b[5], "lbu $1, 0($14)");
  // The step is one byte although both blocks are halfword aligned: bytes loaded with lbu lie in
  // 0-255, so comparing them in address order does not depend on the target's byte order.
  EXPECT_EQ(b[6], "addu $14, $14, 1");
  EXPECT_EQ(b[11], label(1) + ":");
  // Greater-than is less-than with the operands swapped: $1 holds the byte of the first block and
  // $25 that of the second. If the blocks are equal the last pair is equal too, and slt gives 0.
  EXPECT_EQ(b[12], "slt $24, $25, $1");
  EXPECT_EQ(b[13], ".set at");
  clear_ibuffer();
  reset_label_ids();
  init_regs();
  run(compare(Uileq, in_reg(4), in_reg(5), 3, 8));
  b = body();
  // For less-or-equal the operands keep their order, and an equal last pair gives 1, which is
  // right for equal blocks.
  EXPECT_EQ(b[12], "sle $24, $1, $25");
  clear_ibuffer();
  init_regs();
  run(compare(Uineq, in_reg(4), in_reg(5), 3, 8));
  b = body();
  // Inequality has the shape of equality with the two constants exchanged: 0 after a full run, 1
  // after a difference.
  EXPECT_EQ(b[12], "li $24, 0");
  EXPECT_EQ(b[15], "li $24, 1");
}

TEST_F(Calls, EmptyBlocksCompareEqual) {
  // With no bytes to compare, the relations that hold for equal values give 1 and the strict ones
  // and inequality give 0. The result is a constant, with no load from either address.
  const std::pair<Uopcode, int> cases[] = {{Uiequ, 1}, {Uineq, 0}, {Uigeq, 1},
                                           {Uigrt, 0}, {Uileq, 1}, {Uiles, 0}};
  for (auto [opc, want] : cases) {
    clear_ibuffer();
    init_regs();
    tree_node *c = compare(opc, in_reg(4), in_reg(5), 0, 32);
    run(c);
    EXPECT_EQ(body(), (Lines{"li $14, " + std::to_string(want)})) << uopcode_name(opc);
  }
}

// ---------------------------------------------------------------------------
// Argument lists and calls

tree_node *par(tree_node *value, Datatype t, int32_t offset, int32_t length, int32_t offset2) {
  // offset is the byte position in the argument area, and offset2 is the register in the scale of
  // four per register: 24 is $6 and 176 is $f12. An offset2 of -1 means the argument goes to
  // memory.
  tree_node *p = build_1op(Upar, value);
  p->u.Dtype = t;
  p->u.Mtype = Amt;
  p->u.offset = offset;
  p->u.Length = length;
  p->u.offset2 = offset2;
  return p;
}

tree_node *cup(int32_t sym, Memtype m = Zmt) {
  tree_node *c = build_op(Ucup);
  c->u.I1 = sym;
  c->u.Mtype = m;
  return c;
}

// Links the statements in both directions. Umst looks ahead through this list to the call, so the
// list has to be linked before the Umst is run.
void link(std::initializer_list<tree_node *> statements) {
  tree_node *last = nullptr;
  for (tree_node *s : statements) {
    if (last != nullptr) {
      last->next = s;
      s->prior = last;
    }
    last = s;
  }
}

TEST_F(Calls, ADoubleInF12AndAnIntegerInRegister6) {
  tree_node *mst = build_op(Umst);
  tree_node *d = par(in_reg(52, Qdt, 8), Qdt, 0, 8, 176);  // from the variable in $f20
  // The double takes bytes 0-7 of the argument area, so the integer at byte 8 belongs to the third
  // word and its register is $6, not $4 or $5.
  tree_node *i = par(ivalue(Jdt, 5), Jdt, 8, 4, 24);
  tree_node *call = cup(22);
  link({mst, d, i, call});
  for (tree_node *s : {mst, d, i, call}) run(s);
  // Bit 31 - r stands for register r: 0x02000000 is $6, the low 0xe is $28, $29 and $30, and
  // 0x000c0000 is $f12 with its odd half $f13.
  EXPECT_EQ(body(), (Lines{"mov.d $f12, $f20", "li $6, 5", ".livereg 0x0200000e,0x000c0000", "jal s22"}));
  EXPECT_FALSE(processing_args);
}

TEST_F(Calls, TheArgumentListMarksRegisterStoresAndRegisterArguments) {
  tree_node *mst = build_op(Umst);
  tree_node *st = build_1op(Ustr, ivalue(Jdt, 1));
  st->u.Mtype = Rmt;
  st->u.offset = 16;  // $4
  st->u.Length = 8;   // and $5
  tree_node *rp = build_op(Urpar);
  rp->u.Dtype = Rdt;
  rp->u.offset2 = 184;  // $f14
  rp->u.Length = 4;
  tree_node *call = cup(22);
  tree_node *after = build_1op(Ustr, ivalue(Jdt, 1));  // beyond the call
  after->u.Mtype = Rmt;
  // A store to $6 would add 0x02000000 to the mask if the scan went past the call.
  after->u.offset = 24;
  link({mst, st, rp, call, after});
  // Just the Umst is run, so the masks checked below come from its look ahead: 0x0c000000 for $4
  // and $5, and 0x00020000 for $f14.
  run(mst);
  EXPECT_TRUE(processing_args);
  EXPECT_EQ(call_gp_mask, 0x0c000000u);
  EXPECT_EQ(call_fp_mask, 0x00020000u);
  EXPECT_TRUE(body().empty());
  // A callee that takes the argument area lowers $sp first.
  mst->u.I1 = 1;
  run(mst);
  EXPECT_EQ(body(), (Lines{"subu $29, 16"}));
}

TEST_F(Calls, AStructureCopiedIntoTheArgumentAreaIsLoadedIntoRegistersBeforeTheCall) {
  tree_node *mst = build_op(Umst);
  tree_node *pm = upmov(lda(Mmt, -12), 0, 12, 32);
  tree_node *call = cup(22);
  link({mst, pm, call});
  for (tree_node *s : {mst, pm, call}) run(s);
  // Twelve bytes from offset 0 cover three argument words, so $4 to $6 are noted and $7 is not.
  // The call turns this set into loads.
  EXPECT_TRUE(reg_set_has(pmov_regs, 4) && reg_set_has(pmov_regs, 5) && reg_set_has(pmov_regs, 6));
  EXPECT_FALSE(reg_set_has(pmov_regs, 7));
  Lines b = body();
  ASSERT_GE(b.size(), 5u);
  // The source at -12 is 32 - 12 = 20 bytes above $29.
  EXPECT_EQ(b[0], "addu $14, $29, 20");
  // The body of the copy is left to the block move tests; here the order at the end counts. The
  // loads come after the copy and before .livereg, which already lists $4 to $6.
  Lines tail(b.end() - 5, b.end());
  EXPECT_EQ(tail, (Lines{"lw $4, 0($29)", "lw $5, 4($29)", "lw $6, 8($29)", ".livereg 0x0e00000e,0x00000000",
                         "jal s22"}));
}

TEST_F(Calls, ACopyThatStartsInTheThirdWordStopsAtTheLastArgumentRegister) {
  // The copy covers argument words 2 to 5, but registers exist for words 2 and 3 alone, $6 and $7.
  // The rest stays in memory.
  run(upmov(in_reg(9), 8, 16, 32));
  EXPECT_EQ(pmov_regs.w[0], reg_set_bit(6) | reg_set_bit(7));
  EXPECT_EQ(call_gp_mask, livereg_bit(6) | livereg_bit(7));
  clear_ibuffer();
  load_pmov_regs();
  EXPECT_EQ(body(), (Lines{"lw $6, 8($29)", "lw $7, 12($29)"}));
}

TEST_F(Calls, ArgumentsInMemoryAreStoredIntoTheirSlots) {
  run(par(in_reg(16, Jdt), Jdt, 16, 4, -1));
  run(par(in_reg(52, Qdt, 8), Qdt, 24, 8, -1));
  run(par(in_reg(52, Rdt, 4), Rdt, 20, 4, -1));
  // The 64-bit value is held in the pair $18 and $19, so it takes two word stores, at 32 and 36.
  tree_node *ll = in_reg(18, Idt, 8);
  run(par(ll, Idt, 32, 8, -1));
  EXPECT_EQ(body(), (Lines{"sw $16, 16($29)", "s.d $f20, 24($29)", "s.s $f20, 20($29)", "sw $18, 32($29)",
                           "sw $19, 36($29)"}));
  // Arguments passed in memory must not mark an argument register as live.
  EXPECT_EQ(call_gp_mask, 0u);
}

TEST_F(Calls, SixtyFourBitArgumentsInRegisterPairs) {
  run(par(in_reg(18, Idt, 8), Idt, 8, 8, 24));
  EXPECT_EQ(body(), (Lines{"move $6, $18", "move $7, $19"}));
  EXPECT_EQ(call_gp_mask, livereg_bit(6) | livereg_bit(7));
}

TEST_F(Calls, SixtyFourBitRegistersAreSplitIntoThePairTheCalleeExpects) {
  opcode_arch = 1;
  isa = 2;
  // An argument computed into a 64-bit register: the high word to $6 on a
  // big-endian target, each word read before its register is written.
  run(par(in_reg(16, Idt, 8), Idt, 8, 8, 24));
  // In memory it is one doubleword store.
  run(par(in_reg(16, Idt, 8), Idt, 16, 8, -1));
  // An argument already in $4 is split in place from level 2 on.
  tree_node *rp = build_op(Urpar);
  rp->u.Dtype = Idt;
  rp->u.Length = 8;
  rp->u.offset2 = 16;
  olevel = 1;
  // At level 1 the Urpar writes nothing, so the expected list contains a single split of $4, from
  // the run at level 2.
  run(rp);
  olevel = 2;
  run(rp);
  rp->u.offset2 = 20;  // $5 is never the first register of a pair
  run(rp);
  // The low word is taken first. For the argument already in $4 this order is essential: dsra
  // overwrites $4, after which the low word could no longer be copied to $5.
  EXPECT_EQ(body(), (Lines{"addu $7, $16, $0", "dsra $6, $16, 32", "sd $16, 16($29)", "addu $5, $4, $0",
                           "dsra $4, $4, 32"}));
}

TEST_F(Calls, ATailCallEmitsTheLiveRegistersButNoJump) {
  tree_node *mst = build_op(Umst);
  // The memory type Amt makes this a tail call. Its symbol is left in tail_call_symbol, which
  // SetUp had set to -1.
  tree_node *call = cup(23, Amt);
  link({mst, call});
  run(mst);
  run(call);
  EXPECT_EQ(body(), (Lines{".livereg 0x0000000e,0x00000000"}));
  EXPECT_EQ(tail_call_symbol, 23);
}

TEST_F(Calls, AnIndirectCallEvaluatesItsTargetAfterTheMask) {
  tree_node *mst = build_op(Umst);
  tree_node *i = par(ivalue(Jdt, 7), Jdt, 0, 4, 16);
  tree_node *call = build_1op(Uicuf, in_reg(17));
  link({mst, i, call});
  for (tree_node *s : {mst, i, call}) run(s);
  // The mask lists $4 for the argument but not $17, which holds the target and is read by the jump
  // itself.
  EXPECT_EQ(body(), (Lines{"li $4, 7", ".livereg 0x0800000e,0x00000000", "jal $17"}));
}

// ---------------------------------------------------------------------------
// Register variables

tree_node *vreg(Datatype t, Memtype m, int32_t offset, int32_t length, int32_t offset2, uint8_t refs2) {
  // offset is the variable's home in memory and offset2 its register, four per register, with -1
  // for none. refs2 is the use count that decides whether the variable is ignored.
  tree_node *v = build_op(Uvreg);
  v->u.Dtype = t;
  v->u.Mtype = m;
  v->u.offset = offset;
  v->u.Length = length;
  v->u.offset2 = offset2;
  v->ref_count2 = refs2;
  return v;
}

// Describes how a parameter arrives: offset and length give its bytes in the argument area,
// offset2 its register, or -1 when it comes in memory.
tree_node *pdef(Datatype t, int32_t offset, int32_t length, int32_t offset2) {
  tree_node *p = build_op(Updef);
  p->u.Dtype = t;
  p->u.Mtype = Pmt;
  p->u.offset = offset;
  p->u.Length = length;
  p->u.offset2 = offset2;
  return p;
}

TEST_F(Calls, AnUnusedRegisterVariableLeavesNoTrace) {
  glevel = 2;
  run(vreg(Jdt, Mmt, -4, 4, 64, 0));
  // This one is used but has no register, so it must be skipped as well, independently of the use
  // count.
  run(vreg(Jdt, Mmt, -8, 4, -1, 1));
  EXPECT_TRUE(body().empty());
  EXPECT_TRUE(reg_set_empty(saved_regs));
}

TEST_F(Calls, RegisterVariablesJoinTheSaveAreaOrLeaveThePool) {
  glevel = 2;
  // Shows up as s9 in the .vreg records below.
  entry_point_index = 9;
  run(vreg(Jdt, Mmt, -4, 4, 64, 1));  // $16: callee-saved
  EXPECT_TRUE(reg_set_has(saved_regs, 16));
  run(vreg(Qdt, Mmt, -16, 8, 208, 1));  // $f20 and its odd half
  EXPECT_TRUE(reg_set_has(saved_regs, 52) && reg_set_has(saved_regs, 53));
  run(vreg(Jdt, Mmt, -20, 4, 36, 1));  // $9: out of the pool
  EXPECT_FALSE(is_available(9));
  run(vreg(Qdt, Mmt, -32, 8, 192, 1));  // $f16
  EXPECT_FALSE(is_available(48));
  // A .vreg per variable for the debugger, at -g2, except at level 1.
  tree_node *hidden = vreg(Jdt, Mmt, -36, 4, 40, 1);
  hidden->u.Lexlev = 1;
  run(hidden);
  EXPECT_EQ(body(), (Lines{".vreg $16, -4, s9", ".vreg $f20, -16, s9", ".vreg $9, -20, s9", ".vreg $f16, -32, s9"}));
  clear_ibuffer();
  glevel = 3;
  run(vreg(Jdt, Mmt, -40, 4, 68, 1));
  // At -g3 no .vreg is written, even for a variable that is used and has a register.
  EXPECT_TRUE(body().empty());
}

TEST_F(Calls, AParameterMovesFromItsArgumentRegister) {
  tree_node *a = pdef(Jdt, 0, 4, 16), *b = pdef(Qdt, 8, 8, 184);
  a->next = b;
  pdefs = a;
  // The variable is matched with its definition by offset: byte 0 belongs to the one in $4, byte 8
  // to the one in $f14.
  run(vreg(Jdt, Pmt, 0, 4, 64, 1));
  run(vreg(Qdt, Pmt, 8, 8, 208, 1));
  EXPECT_EQ(body(), (Lines{"move $16, $4", "mov.d $f20, $f14"}));
}

TEST_F(Calls, ANarrowParameterIsNarrowedWhenTheCallerWidensIt) {
  // The halfword occupies bytes 2-3 of the first word and the byte is byte 7, the last of the
  // second word. Their register offsets 18 and 23 are therefore not multiples of four and still
  // mean $4 and $5.
  tree_node *s = pdef(Jdt, 2, 2, 18), *c = pdef(Ldt, 7, 1, 23);
  s->next = c;
  pdefs = s;
  source_language = 3;
  run(vreg(Jdt, Pmt, 2, 2, 64, 1));
  run(vreg(Ldt, Pmt, 7, 1, 68, 1));
  // The signed halfword is shifted up and back by 16 to copy its sign bit; the unsigned byte is
  // masked with 255.
  EXPECT_EQ(body(), (Lines{"move $16, $4", "sll $16, $16, 16", "sra $16, $16, 16", "move $17, $5",
                           "and $17, $17, 255"}));
  // Other front ends narrow in the caller.
  clear_ibuffer();
  source_language = 1;
  run(vreg(Jdt, Pmt, 2, 2, 72, 1));
  EXPECT_EQ(body(), (Lines{"move $18, $4"}));
}

TEST_F(Calls, AParameterThatArrivesInMemoryIsLoadedFromItsHome) {
  pdefs = pdef(Jdt, 16, 4, -1);
  run(vreg(Jdt, Pmt, 16, 4, 64, 1));
  run(vreg(Jdt, Pmt, 20, 4, 68, 1));  // covered by no parameter definition
  // The homes lie above the 32-byte frame: 32 + 16 = 48 and 32 + 20 = 52. A parameter without a
  // definition is treated like one that arrives in memory.
  EXPECT_EQ(body(), (Lines{"lw $16, 48($29)", "lw $17, 52($29)"}));
}

TEST_F(Calls, PassInRegisterFindsTheOverlappingDefinition) {
  tree_node *a = pdef(Jdt, 0, 4, 16), *b = pdef(Mdt, 4, 8, 20), *c = pdef(Jdt, 12, 4, 28);
  a->next = b;
  b->next = c;
  pdefs = a;
  EXPECT_EQ(pass_in_register(vreg(Jdt, Pmt, 3, 1, 0, 1)), 4u);
  // Bytes 8-11 are the second word of b, yet the answer is $5, the register where b starts, not
  // the one that holds the word asked for.
  EXPECT_EQ(pass_in_register(vreg(Jdt, Pmt, 8, 4, 0, 1)), 5u);
  EXPECT_EQ(pass_in_register(vreg(Jdt, Pmt, 12, 4, 0, 1)), 7u);
  // Byte 16 is just past c, which ends at 15, so no definition overlaps and the result is xnoreg.
  EXPECT_EQ(pass_in_register(vreg(Jdt, Pmt, 16, 4, 0, 1)), xnoreg);
}

TEST_F(Calls, RegisterDeclarationsByKind) {
  ufsa = true;
  n_saved_fp_regs = 6;
  reg_set_add(palvin_fp_callee_saved, 52);
  reg_set_add(palvin_fp_callee_saved, 54);
  // $8 is put into the save set beforehand so that the test can see kind 1 take it out again.
  reg_set_add(saved_regs, 8);
  tree_node *r = build_op(Uregs);
  // Kind 1: $8-$10, not preserved; argument register $4 stays in the pool.
  r->u.I1 = 1;
  r->u.offset = 32;
  r->u.Length = 12;
  run(r);
  EXPECT_FALSE(reg_set_has(saved_regs, 8));
  EXPECT_FALSE(is_available(8) || is_available(9) || is_available(10));
  EXPECT_TRUE(is_available(11));
  // Kind 2: $16, $17, preserved.
  r->u.I1 = 2;
  r->u.offset = 64;
  r->u.Length = 8;
  run(r);
  EXPECT_TRUE(reg_set_has(saved_regs, 16) && reg_set_has(saved_regs, 17));
  // Eight bytes are two registers, so the range must stop before $18.
  EXPECT_FALSE(reg_set_has(saved_regs, 18));
  // Kind 4: $f20 leaves the set the allocator may hand out.
  r->u.I1 = 4;
  r->u.offset = 208;
  r->u.Length = 4;
  run(r);
  EXPECT_TRUE(reg_set_has(saved_regs, 52));
  EXPECT_FALSE(reg_set_has(palvin_fp_callee_saved, 52));
  EXPECT_TRUE(reg_set_has(palvin_fp_callee_saved, 54));
  // Kind 3: $f16-$f19 in pairs, not preserved.
  reg_set_add(saved_regs, 48);
  r->u.I1 = 3;
  r->u.offset = 192;
  r->u.Length = 16;
  run(r);
  // The range of 16 bytes covers numbers 48 to 51. $f16 was put into the save set above and must
  // be gone; availability is checked on the even halves, 48 and 50.
  EXPECT_FALSE(reg_set_has(saved_regs, 48) || reg_set_has(saved_regs, 49));
  EXPECT_FALSE(is_available(48) || is_available(50));
  // Declarations change register sets and the pool but write no records.
  EXPECT_TRUE(body().empty());
}

}  // namespace
