// The three-register class and the multiply/divide macros: records built with
// the binasm writer go through parseafrrr, and the text words are compared
// with GNU as's words for the same sequence written out by hand, or for
// GNU's own macro where it expands the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "globals.h"
#include "macros.h"
#include "opcodes.h"
#include "state.h"
#include "symbols.h"
#include "testsupport/binasm_io.h"
#include "testsupport/oracle.h"
#include "threereg.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

void start(int isa_level = 1, bool reorder_mode = false) {
  reset_assembler();
  isa = uint8_t(isa_level - 1);
  build_tables();
  reorderflag = reorder_mode;
  newreorg = false;
  fp_hack_flag = 0;
  init_inst_heap();
  bbindex = 0;
  endofbasicb = false;
}

// Block records are numbered from 1, so bbindex 0 is an empty block. last_hilo goes back to -1
// with it, so that what was noted about hi and lo in the old block is not applied to the new one.
void end_block() {
  bbindex = 0;
  init_inst_heap();
  pre_reorder_peepholes.last_hilo = -1;
}

// Each record through the parser, the block closed where the parser asks.
void assemble(binasm_io::Writer &w) {
  for (binasm_rec r : w.records()) {
    parseafrrr(r);
    if (endofbasicb) {
      endofbasicb = false;
      end_block();
    }
  }
  // The last block is still open here and has to be flushed before text_words reads the segment.
  traverse_bb();
}

std::vector<uint32_t> text_words() {
  std::vector<uint32_t> v;
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) v.push_back(target_codec().r32(memory[0].bytes + at));
  return v;
}

// GNU as's words for `body`.  With `macros` GNU may expand its own macros
// and use $at; otherwise every line is one machine instruction.
std::vector<uint32_t> gnu_words(const std::string &body, int isa_level, bool macros) {
  static int n = 0;
  const std::string base = "threereg" + std::to_string(n++);
  {
    std::ofstream s(base + ".s");
    // noreorder holds in both modes, so GNU as does not fill delay slots by itself and the hand
    // sequences keep their own.
    s << "\t.set noreorder\n" << (macros ? "" : "\t.set noat\n\t.set nomacro\n") << "\t.text\n" << body;
  }
  int st = 0;
  const std::string err = oracle::run("mips-linux-gnu-as -march=mips" + std::to_string(isa_level) +
                                          " -mabi=32 -o " + base + ".o " + base + ".s 2>&1",
                                      &st);
  EXPECT_EQ(st, 0) << "GNU as failed: " << err << "\n" << body;
  // -z makes objdump print runs of zero words; without it nops could be left out of the list.
  const auto lines = oracle::parse_objdump(
      oracle::run("mips-linux-gnu-objdump -d -z -M no-aliases,gpr-names=numeric " + base + ".o"));
  std::vector<uint32_t> v;
  for (const auto &l : lines) v.push_back(l.word);
  return v;
}

// Our words may be followed by padding; GNU's by its own.
void expect_same(const std::vector<uint32_t> &ours, std::vector<uint32_t> gnu, const std::string &what) {
  while (!gnu.empty() && gnu.back() == 0 && gnu.size() > ours.size()) gnu.pop_back();
  // Zeros are dropped from the end of the longer list until the lengths agree: {x, 0, 0} against
  // {x} passes. A nop elsewhere still counts.
  std::vector<uint32_t> mine = ours;
  while (!mine.empty() && mine.back() == 0 && mine.size() > gnu.size()) mine.pop_back();
  EXPECT_EQ(mine, gnu) << what;
}

using Build = std::function<void(binasm_io::Writer &)>;

// Record helpers.
Build rrr(unsigned op, unsigned d, unsigned s, unsigned t) {
  // The operands are captured by value, so the builder can run later, after start has reset the
  // assembler. Floating-point registers are 32 + n, and the two-operand floating-point cases pass
  // 64 as the third.
  return [=](binasm_io::Writer &w) { w.code(op, frrr, d, s).set_reg3(t); };
}
Build rri(unsigned op, unsigned d, unsigned s, int32_t c) {
  return [=](binasm_io::Writer &w) { w.code(op, frri, d, s).set_immediate(c); };
}
// Form fri has one register: for addu it is both source and destination, for a trap it is the left
// side of the comparison.
Build ri(unsigned op, unsigned d, int32_t c) {
  return [=](binasm_io::Writer &w) { w.code(op, fri, d).set_immediate(c); };
}

// name and expected are plain pointers, so their text has to live until run_cases returns.
struct Case {
  const char *name;
  Build build;
  const char *expected;  // GNU source
  bool gnu_macro;        // expected is GNU's own macro rather than a hand sequence
  int isa = 1;
};

void run_cases(const std::vector<Case> &cases, bool reorder_mode = false) {
  for (const Case &c : cases) {
    start(c.isa, reorder_mode);
    binasm_io::Writer w;
    c.build(w);
    CaptureStderr();
    assemble(w);
    const std::string err = GetCapturedStderr();
    expect_same(text_words(), gnu_words(c.expected, c.isa, c.gnu_macro), std::string(c.name) + "\n" + err);
  }
}

// ---- Cases GNU expands the same way ----

TEST(ThreeRegGnu, RotatesSetsConstantsAndDividesMatchGnuMacros) {
  // The expected words are whatever GNU as makes of its own macro, so a constant belongs here when
  // both assemblers expand it alike. Divisions by 7 and 10 do; division by 8 becomes a shift
  // sequence and is in the hand-written tests.
  std::vector<Case> cases = {
      {"rol reg", rrr(zrol, 4, 5, 6), "rol $4,$5,$6\n", true},
      {"ror reg", rrr(zror, 4, 5, 6), "ror $4,$5,$6\n", true},
      {"rol 5", rri(zrol, 4, 5, 5), "rol $4,$5,5\n", true},
      {"ror 7", rri(zror, 4, 5, 7), "ror $4,$5,7\n", true},
      {"seq reg", rrr(zseq, 4, 5, 6), "seq $4,$5,$6\n", true},
      {"sne reg", rrr(zsne, 4, 5, 6), "sne $4,$5,$6\n", true},
      {"seq 0", rri(zseq, 4, 5, 0), "seq $4,$5,0\n", true},
      {"seq 100", rri(zseq, 4, 5, 100), "seq $4,$5,100\n", true},
      {"sne -5", rri(zsne, 4, 5, -5), "sne $4,$5,-5\n", true},
      {"sne 70000", rri(zsne, 4, 5, 70000), "sne $4,$5,70000\n", true},
      {"slt reg", rrr(zslt, 4, 5, 6), "slt $4,$5,$6\n", true},
      {"sltu 9", rri(zsltu, 4, 5, 9), "sltu $4,$5,9\n", true},
      {"slt 100000", rri(zslt, 4, 5, 100000), "slt $4,$5,100000\n", true},
      {"sge reg", rrr(zsge, 4, 5, 6), "sge $4,$5,$6\n", true},
      {"sgeu -3", rri(zsgeu, 4, 5, -3), "sgeu $4,$5,-3\n", true},
      {"sge 40000", rri(zsge, 4, 5, 40000), "sge $4,$5,40000\n", true},
      {"sgt reg", rrr(zsgt, 4, 5, 6), "sgt $4,$5,$6\n", true},
      {"sgtu reg", rrr(zsgtu, 4, 5, 6), "sgtu $4,$5,$6\n", true},
      {"sgt 7", rri(zsgt, 4, 5, 7), "sgt $4,$5,7\n", true},
      {"sgtu 70000", rri(zsgtu, 4, 5, 70000), "sgtu $4,$5,70000\n", true},
      {"sle reg", rrr(zsle, 4, 5, 6), "sle $4,$5,$6\n", true},
      {"sleu reg", rrr(zsleu, 4, 5, 6), "sleu $4,$5,$6\n", true},
      {"add 70000", rri(zadd, 4, 5, 70000), "add $4,$5,70000\n", true},
      {"addu 0x12340000", rri(zaddu, 4, 5, 0x12340000), "addu $4,$5,0x12340000\n", true},
      {"sub 40000", rri(zsub, 4, 5, 40000), "sub $4,$5,40000\n", true},
      {"subu -70000", rri(zsubu, 4, 5, -70000), "subu $4,$5,-70000\n", true},
      {"and 70000", rri(zand, 4, 5, 70000), "and $4,$5,70000\n", true},
      {"or -1", rri(zor, 4, 5, -1), "or $4,$5,-1\n", true},
      {"xor 0x10000", rri(zxor, 4, 5, 0x10000), "xor $4,$5,0x10000\n", true},
      {"nor 70000", rri(znor, 4, 5, 70000), "nor $4,$5,70000\n", true},
      {"nor 5", rri(znor, 4, 5, 5), "nor $4,$5,5\n", true},
      {"mul reg", rrr(zmul, 4, 5, 6), "mul $4,$5,$6\n", true},
      {"mulo reg", rrr(zmulo, 4, 5, 6), "mulo $4,$5,$6\n", true},
      {"mulou reg", rrr(zmulou, 4, 5, 6), "mulou $4,$5,$6\n", true},
      {"div 7", rri(zdiv, 4, 5, 7), "div $4,$5,7\n", true},
      {"div -7", rri(zdiv, 4, 5, -7), "div $4,$5,-7\n", true},
      {"divu 10", rri(zdivu, 4, 5, 10), "divu $4,$5,10\n", true},
      {"rem 10", rri(zrem, 4, 5, 10), "rem $4,$5,10\n", true},
      {"remu 7", rri(zremu, 4, 5, 7), "remu $4,$5,7\n", true},
      {"div 0x80000000", rri(zdiv, 4, 5, INT32_MIN), "div $4,$5,0x80000000\n", true},
      {"divu 0x80000000", rri(zdivu, 4, 5, INT32_MIN), "divu $4,$5,0x80000000\n", true},
      {"remu 0x80000000", rri(zremu, 4, 5, INT32_MIN), "remu $4,$5,0x80000000\n", true},
  };
  run_cases(cases);
}

// ---- Sequences written out by hand ----

TEST(ThreeRegHand, AddSubtractAndStackAdjustments) {
  // For $29 the largest direct immediate is 32751, and 32752 goes through $1. With $4 and $5, addu
  // takes -32767 directly but loads -32768 first, although it would fit 16 bits. A subtraction of
  // 5 becomes an addition of -5: sub keeps the trapping addi, subu the plain addiu.
  run_cases({
      {"addu sp 32751", ri(zaddu, 29, 32751), "addiu $29,$29,32751\n", false},
      {"addu sp 32752", ri(zaddu, 29, 32752), "ori $1,$0,32752\naddu $29,$29,$1\n", false},
      {"subu sp 32752", ri(zsubu, 29, 32752), "ori $1,$0,32752\nsubu $29,$29,$1\n", false},
      {"addu -32768", rri(zaddu, 4, 5, -32768), "addiu $1,$0,-32768\naddu $4,$5,$1\n", false},
      {"addu -32767", rri(zaddu, 4, 5, -32767), "addiu $4,$5,-32767\n", false},
      {"subu 5", rri(zsubu, 4, 5, 5), "addiu $4,$5,-5\n", false},
      {"sub 5", rri(zsub, 4, 5, 5), "addi $4,$5,-5\n", false},
      {"addiu sp 40000", rri(zaddiu, 29, 29, 40000), "ori $1,$0,40000\naddu $29,$29,$1\n", false},
      {"dsubu 5", rri(zdsubu, 4, 5, 5), "daddiu $4,$5,-5\n", false, 3},
      {"dsllv", rrr(zdsllv, 4, 5, 6), "dsllv $4,$5,$6\n", false, 3},
      {"dsrav", rrr(zdsrav, 4, 5, 6), "dsrav $4,$5,$6\n", false, 3},
  });
}

TEST(ThreeRegHand, LogicalAndNoat) {
  // nor has no immediate form, so the constant is joined with ori first and the result inverted by
  // nor with $0.
  run_cases({{"nor 5", rri(znor, 4, 5, 5), "ori $4,$5,5\nnor $4,$4,$0\n", false}});
  // Under .set noat a distinct destination takes the constant, silently;
  // with rd = rs the sequence still uses $at and warns.
  start();
  atflag = false;
  binasm_io::Writer w;
  rri(zor, 4, 5, 70000)(w);
  CaptureStderr();
  assemble(w);
  EXPECT_EQ(GetCapturedStderr(), "");
  expect_same(text_words(), gnu_words("lui $4,1\nori $4,$4,4464\nor $4,$5,$4\n", 1, false), "or noat");
  start();
  atflag = false;
  binasm_io::Writer w2;
  // Building the constant in $4 would destroy the operand here, so it still goes to $1.
  rri(zor, 4, 4, 70000)(w2);
  CaptureStderr();
  assemble(w2);
  EXPECT_NE(GetCapturedStderr().find("macro instruction used $at"), std::string::npos);
  expect_same(text_words(), gnu_words("lui $1,1\nori $1,$1,4464\nor $4,$4,$1\n", 1, false), "or noat rd=rs");
}

TEST(ThreeRegHand, SetOnConditionLimits) {
  // sle by c is tested as less than c + 1, so 9 becomes slti 10. The largest value has no
  // successor and the answer is a constant 1; unsigned, that value is -1, or 0xffffffff. Greater
  // than zero is a less-than with the operands swapped.
  run_cases({
      {"seq 65535", rri(zseq, 4, 5, 65535), "ori $1,$0,65535\nxor $4,$5,$1\nsltiu $4,$4,1\n", false},
      {"sle 0x7fffffff", rri(zsle, 4, 5, 0x7fffffff), "addiu $4,$0,1\n", false},
      {"sleu -1", rri(zsleu, 4, 5, -1), "addiu $4,$0,1\n", false},
      {"sle 9", rri(zsle, 4, 5, 9), "slti $4,$5,10\n", false},
      {"sleu 9", rri(zsleu, 4, 5, 9), "sltiu $4,$5,10\n", false},
      {"sgt 0", rri(zsgt, 4, 5, 0), "slt $4,$0,$5\n", false},
      {"sgtu 0", rri(zsgtu, 4, 5, 0), "sltu $4,$0,$5\n", false},
  });
}

TEST(ThreeRegHand, ShiftsAndRotates) {
  // drol by 40 joins a left shift of 40, written as dsll32 by 8, with a right shift of 64 - 40 =
  // 24. dror by a register gets its left amount by negating: the shift uses the low six bits, so
  // -8 acts as 56. An amount of 0 gives two equal halves, whose or is the source.
  run_cases({
      {"ror 0", rri(zror, 4, 5, 0), "addu $4,$5,$0\n", false},
      {"ror rd=rs 0", rri(zror, 4, 4, 0), "", false},
      {"sll $0 noreorder", rrr(zsll, 4, 4, 0), "addu $4,$4,$0\n", false},
      {"sll $0 distinct", rrr(zsll, 4, 5, 0), "addu $4,$5,$0\n", false},
      {"sra reg", rrr(zsra, 4, 5, 6), "srav $4,$5,$6\n", false},
      {"drol 40", rri(zdrol, 4, 5, 40), "dsll32 $1,$5,8\ndsrl $4,$5,24\nor $4,$4,$1\n", false, 3},
      {"dror reg", rrr(zdror, 4, 5, 6), "dsubu $1,$0,$6\ndsllv $1,$5,$1\ndsrlv $4,$5,$6\nor $4,$4,$1\n",
       false, 3},
  });
  // With reordering on, shifting a register into itself by $zero is nothing.
  start(1, true);
  binasm_io::Writer w;
  rrr(zsll, 4, 4, 0)(w);
  assemble(w);
  EXPECT_TRUE(text_words().empty() || text_words() == std::vector<uint32_t>(text_words().size(), 0));
  // Amounts out of range are errors and emit nothing.
  for (auto [op, amount] : {std::pair{zror, 32}, {zsll, -1}, {zdsll, 64}}) {
    // All three run at MIPS III, where the doubleword shift exists. zdsll allows amounts up to 63,
    // the other two up to 31.
    start(3);
    binasm_io::Writer e;
    rri(op, 4, 5, amount)(e);
    CaptureStderr();
    assemble(e);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(op == zdsll ? "shift amount not 0..63" : "shift amount not 0..31"), std::string::npos);
    EXPECT_EQ(severity, kError);
    EXPECT_EQ(seg_ic[0], 0);
  }
}

TEST(ThreeRegHand, AddAndSubtractWithCarryTrap) {
  // Unsigned a + b carries out when ~a < b. With a = 0xfffffffe, ~a is 1: b = 1 passes and b = 2
  // reaches the break. The branch to .+12 passes over the break, but its delay slot runs either
  // way, so the sum can be formed there. When a large constant meets rd = rs, the comparison
  // overwrites $1 and the constant is loaded again, partly in the delay slot. subou breaks when a
  // < b, the borrow.
  run_cases({
      {"addou reg", rrr(zaddou, 4, 5, 6),
       "nor $1,$5,$0\nsltu $1,$1,$6\nbeq $1,$0,.+12\naddu $4,$5,$6\nbreak 6\n", false},
      {"addou 100", rri(zaddou, 4, 5, 100),
       "nor $1,$5,$0\nsltiu $1,$1,100\nbeq $1,$0,.+12\naddiu $4,$5,100\nbreak 6\n", false},
      {"addou 70000 rd!=rs", rri(zaddou, 4, 5, 70000),
       "lui $4,1\nori $4,$4,4464\nnor $1,$5,$0\nsltu $1,$1,$4\nbeq $1,$0,.+12\naddu $4,$5,$4\nbreak 6\n",
       false},
      {"addou 70000 rd=rs", rri(zaddou, 4, 4, 70000),
       "lui $1,1\nori $1,$1,4464\nnor $1,$1,$0\nsltu $1,$1,$4\nbeq $1,$0,.+12\nlui $1,1\nbreak 6\n"
       "ori $1,$1,4464\naddu $4,$4,$1\n",
       false},
      {"subou reg", rrr(zsubou, 4, 5, 6), "sltu $1,$5,$6\nbeq $1,$0,.+12\nsubu $4,$5,$6\nbreak 6\n", false},
      {"subou 100", rri(zsubou, 4, 5, 100), "sltiu $1,$5,100\nbeq $1,$0,.+12\naddiu $4,$5,-100\nbreak 6\n",
       false},
      {"subou 40000 rd=rs", rri(zsubou, 4, 4, 40000),
       "ori $1,$0,40000\nsltu $1,$4,$1\nbeq $1,$0,.+12\nori $1,$0,40000\nbreak 6\nsubu $4,$4,$1\n", false},
  });
}

TEST(ThreeRegHand, MultiplyByConstants) {
  // mul 10 is ((x << 2) + x) << 1: 3 gives 12, 15, 30. With rd = rs the first shift would lose x,
  // so $1 holds a copy. mulo uses trapping adds in place of shifts, since a shift drops
  // overflowing bits unnoticed: 6 is x + x, plus x, then doubled. By registers, dmulo compares hi
  // with the sign of lo spread over 64 bits; that overwrites $4, hence the second mflo.
  run_cases({
      {"mul 10", rri(zmul, 4, 5, 10), "sll $4,$5,2\naddu $4,$4,$5\nsll $4,$4,1\n", false},
      {"mul 10 rd=rs", rri(zmul, 4, 4, 10), "addu $1,$4,$0\nsll $4,$1,2\naddu $4,$4,$1\nsll $4,$4,1\n", false},
      {"mul 7", rri(zmul, 4, 5, 7), "sll $4,$5,3\nsubu $4,$4,$5\n", false},
      {"mul -8", rri(zmul, 4, 5, -8), "subu $1,$0,$5\nsll $4,$1,3\n", false},
      {"mul 0", rri(zmul, 4, 5, 0), "addu $4,$0,$0\n", false},
      {"mul 1", rri(zmul, 4, 5, 1), "addu $4,$0,$5\n", false},
      {"mul -1", rri(zmul, 4, 5, -1), "subu $4,$0,$5\n", false},
      // 0x55555555: the chain far exceeds the multiplier's latency.
      {"mul long", rri(zmul, 4, 5, 0x55555555),
       "lui $1,0x5555\nori $1,$1,0x5555\nmultu $5,$1\nmflo $4\n", false},
      {"mulou 6", rri(zmulou, 4, 5, 6),
       "addiu $1,$0,6\nmultu $5,$1\nmfhi $1\nmflo $4\nbeq $1,$0,.+12\nnop\nbreak 6\n", false},
      {"mulo -1", rri(zmulo, 4, 5, -1), "sub $4,$0,$5\n", false},
      // Unsigned, -1 is 0xffffffff: the product must be checked like any other.
      {"mulou -1", rri(zmulou, 4, 5, -1),
       "addiu $1,$0,-1\nmultu $5,$1\nmfhi $1\nmflo $4\nbeq $1,$0,.+12\nnop\nbreak 6\n", false},
      {"mulo 5", rri(zmulo, 4, 5, 5), "add $4,$5,$5\nadd $4,$4,$4\nadd $4,$4,$5\n", false},
      {"mulo 6", rri(zmulo, 4, 5, 6), "add $4,$5,$5\nadd $4,$4,$5\nadd $4,$4,$4\n", false},
      {"dmulo -1", rri(zdmulo, 4, 5, -1), "dsub $4,$0,$5\n", false, 3},
      {"dmul 10", rri(zdmul, 4, 5, 10), "dsll $4,$5,2\ndaddu $4,$4,$5\ndsll $4,$4,1\n", false, 3},
      {"dmulo reg", rrr(zdmulo, 4, 5, 6),
       "dmult $5,$6\nmflo $4\ndsra32 $4,$4,31\nmfhi $1\nbeq $4,$1,.+12\nnop\nbreak 6\nmflo $4\n", false, 3},
  });
  // Reordering on: two nops follow the multiply in the block handed to the
  // reorganizer.
  start(1, true);
  binasm_io::Writer w;
  rri(zmul, 4, 5, 0x55555555)(w);
  // The parser is called alone, without traverse_bb, so the block records are still there to be
  // read. records() gives const access and parseafrrr takes a non-const reference, hence the cast.
  parseafrrr(const_cast<binasm_rec &>(w.records()[0]));
  std::vector<unsigned> ops;
  for (int32_t i = 1; i <= bbindex; ++i) ops.push_back(pinstruction(i).opcode);
  EXPECT_EQ(ops, (std::vector<unsigned>{mlui, mori, mmultu, mnop, mnop, mmflo}));
}

TEST(ThreeRegHand, DivideAndRemainder) {
  // break 7 is reached for a zero divisor and break 6 for 0x80000000 divided by -1. The .+20
  // leaves out the rest of the overflow check when the divisor is not -1; the lui in its delay
  // slot runs regardless.
  const char *checks = "bne $6,$0,.+12\nnop\nbreak 7\naddiu $1,$0,-1\nbne $6,$1,.+20\nlui $1,0x8000\n"
                       "bne $5,$1,.+12\nnop\nbreak 6\n";
  // The string built for c_str() lives until the end of this full expression, so the list must
  // stay inside the call: in a named vector the pointer would dangle. Division by 8 adds 7 to a
  // negative dividend to round towards zero: -9 + 7 = -2, shifted right by 3, gives -1. rem 8
  // masks -9 to 7, then subtracts 8 for -1; a zero remainder skips that. rem -8 has the same code,
  // as the sign follows the dividend.
  run_cases({
      {"div reg", rrr(zdiv, 4, 5, 6), (std::string("div $0,$5,$6\n") + checks + "mflo $4\n").c_str(), false},
      {"remu reg", rrr(zremu, 4, 5, 6), "divu $0,$5,$6\nbne $6,$0,.+12\nnop\nbreak 7\nmfhi $4\n", false},
      {"div $zero", rrr(zdiv, 0, 5, 6), "div $0,$5,$6\n", false},
      {"div 8", rri(zdiv, 4, 5, 8), "bgez $5,.+12\naddu $1,$5,$0\naddiu $1,$1,7\nsra $4,$1,3\n", false},
      {"div -8", rri(zdiv, 4, 5, -8),
       "bgez $5,.+12\naddu $1,$5,$0\naddiu $1,$1,7\nsra $4,$1,3\nsubu $4,$0,$4\n", false},
      {"div 65536", rri(zdiv, 4, 5, 65536),
       "bgez $5,.+16\naddu $1,$0,$0\nlui $1,1\naddiu $1,$1,-1\naddu $1,$1,$5\nsra $4,$1,16\n", false},
      {"div 1", rri(zdiv, 4, 5, 1), "addu $4,$5,$0\n", false},
      {"div -1", rri(zdiv, 4, 5, -1), "sub $4,$0,$5\n", false},
      {"divu 8", rri(zdivu, 4, 5, 8), "srl $4,$5,3\n", false},
      {"remu 8", rri(zremu, 4, 5, 8), "andi $4,$5,7\n", false},
      {"remu 1<<20", rri(zremu, 4, 5, 1 << 20), "lui $1,16\naddiu $1,$1,-1\nand $4,$5,$1\n", false},
      {"rem 8", rri(zrem, 4, 5, 8), "bgez $5,.+20\nandi $4,$5,7\nbeq $4,$0,.+12\nnop\naddiu $4,$4,-8\n", false},
      {"rem -8", rri(zrem, 4, 5, -8), "bgez $5,.+20\nandi $4,$5,7\nbeq $4,$0,.+12\nnop\naddiu $4,$4,-8\n",
       false},
      {"rem 65536", rri(zrem, 4, 5, 65536),
       "lui $1,1\naddiu $1,$1,-1\nbgez $5,.+20\nand $4,$5,$1\nbeq $4,$0,.+12\naddiu $1,$1,1\nsubu $4,$4,$1\n",
       false},
      {"rem 1", rri(zrem, 4, 5, -1), "addu $4,$0,$0\n", false},
      {"ddiv 8", rri(zddiv, 4, 5, 8), "bgez $5,.+12\ndaddu $1,$5,$0\ndaddiu $1,$1,7\ndsra $4,$1,3\n", false, 3},
      {"drem 65536", rri(zdrem, 4, 5, 65536),
       "ori $1,$0,0xffff\nbgez $5,.+20\nand $4,$5,$1\nbeq $4,$0,.+12\ndaddiu $1,$1,1\ndsubu $4,$4,$1\n", false,
       3},
      {"ddiv reg", rrr(zddiv, 4, 5, 6),
       "ddiv $0,$5,$6\nbne $6,$0,.+12\nnop\nbreak 7\ndaddiu $1,$0,-1\nbne $6,$1,.+24\ndaddiu $1,$0,1\n"
       "dsll32 $1,$1,31\nbne $5,$1,.+12\nnop\nbreak 6\nmflo $4\n",
       false, 3},
  });
}

TEST(ThreeRegHand, DivisionByZeroWarnsAndBreaks) {
  // The divisor is zero once as a constant and once as register $0. Neither emits a divide, just
  // the break.
  for (Build b : {rri(zdiv, 4, 5, 0), rrr(zrem, 4, 5, 0)}) {
    start();
    binasm_io::Writer w;
    b(w);
    CaptureStderr();
    assemble(w);
    EXPECT_NE(GetCapturedStderr().find("Division by zero"), std::string::npos);
    EXPECT_EQ(severity, kWarning);
    expect_same(text_words(), gnu_words("break 7\n", 1, false), "div by zero");
  }
}

TEST(ThreeRegHand, QuotientAndRemainderShareOneDivide) {
  start();
  optflag = 2;
  binasm_io::Writer w;
  rrr(zdiv, 4, 5, 6)(w);
  rrr(zrem, 7, 5, 6)(w);
  assemble(w);
  const std::string checks = "bne $6,$0,.+12\nnop\nbreak 7\naddiu $1,$0,-1\nbne $6,$1,.+20\nlui $1,0x8000\n"
                             "bne $5,$1,.+12\nnop\nbreak 6\n";
  // The second operation adds mfhi alone: neither the divide nor its checks are repeated. Its
  // operands are still intact, since the quotient went to $4.
  expect_same(text_words(), gnu_words("div $0,$5,$6\n" + checks + "mflo $4\nmfhi $7\n", 1, false), "reuse");
  EXPECT_EQ(opts.count[kDivRemOpts], 1);
  // A redefinition of an operand in between forbids the reuse.
  start();
  optflag = 2;
  binasm_io::Writer w2;
  rrr(zdiv, 4, 5, 6)(w2);
  // This changes the dividend in $5, so hi no longer holds the remainder the next record asks for.
  rri(zaddu, 5, 5, 1)(w2);
  rrr(zrem, 7, 5, 6)(w2);
  assemble(w2);
  // The count was 1 above, so this also depends on start clearing it.
  EXPECT_EQ(opts.count[kDivRemOpts], 0);
}

TEST(ThreeRegHand, TrapsOnMipsTwoAndMipsOne) {
  run_cases({
      {"teq rri mips2", rri(zteq, 4, 5, 7), "teq $4,$5,7\n", false, 2},
      {"tlt ri mips2", ri(ztlt, 4, 5), "tlti $4,5\n", false, 2},
      {"tgeu ri big mips2", ri(ztgeu, 4, INT32_MIN), "lui $1,0x8000\ntgeu $4,$1\n", false, 2},
      {"teq rri mips1", rri(zteq, 4, 5, 7), "bne $4,$5,.+12\nnop\nbreak 7\n", false, 1},
      {"tne rri mips1", rri(ztne, 4, 0, 6), "beq $4,$0,.+12\nnop\nbreak 6\n", false, 1},
      // Form fri compares with the immediate through the branch macros:
      // the opposite compare-branch over "break 8".
      {"tlt ri mips1", ri(ztlt, 4, 5), "slti $1,$4,5\nbeq $1,$0,.+12\nnop\nbreak 8\n", false, 1},
      {"tgeu ri mips1", ri(ztgeu, 4, 7), "sltiu $1,$4,7\nbne $1,$0,.+12\nnop\nbreak 8\n", false, 1},
      {"teq ri mips1", ri(zteq, 4, 5), "addiu $1,$0,5\nbne $4,$1,.+12\nnop\nbreak 8\n", false, 1},
  });
}

TEST(ThreeRegHand, ConversionsWithRoundingModes) {
  auto conv = [](unsigned op) {
    return Build([op](binasm_io::Writer &w) { w.code(op, frrr, 32 + 0, 32 + 2).set_reg3(8); });
  };
  // The mode is the low two bits, and $8 keeps the old control register for the restore. ori 3
  // sets both bits and xori clears what is not wanted: 3 ^ 2 = 1 truncates, 3 ^ 0 = 3 rounds down;
  // for round, and with -4 clears both. The u forms use 3971, which adds the five exception enable
  // bits: 3971 ^ 3970 = 1 truncates with the exceptions off, and -3972 is the complement of 3971.
  run_cases({
      {"trunc.w.d mips1", conv(ztrunc_w_d),
       "cfc1 $8,$31\nori $1,$8,3\nxori $1,$1,2\nctc1 $1,$31\ncvt.w.d $f0,$f2\nctc1 $8,$31\nnop\n", false},
      {"round.w.s mips1", conv(zround_w_s),
       "cfc1 $8,$31\naddi $1,$0,-4\nand $1,$1,$8\nctc1 $1,$31\ncvt.w.s $f0,$f2\nctc1 $8,$31\nnop\n", false},
      {"floor.w.d mips1", conv(zfloor_w_d),
       "cfc1 $8,$31\nori $1,$8,3\nxori $1,$1,0\nctc1 $1,$31\ncvt.w.d $f0,$f2\nctc1 $8,$31\nnop\n", false},
      {"roundu.w.d mips1", conv(zroundu_w_d),
       "cfc1 $8,$31\naddi $1,$0,-3972\nand $1,$1,$8\nctc1 $1,$31\ncvt.w.d $f0,$f2\nctc1 $8,$31\nnop\n", false},
      {"truncu.w.s mips1", conv(ztruncu_w_s),
       "cfc1 $8,$31\nori $1,$8,3971\nxori $1,$1,3970\nctc1 $1,$31\ncvt.w.s $f0,$f2\nctc1 $8,$31\nnop\n", false},
      {"trunc.w.d mips2", conv(ztrunc_w_d), "trunc.w.d $f0,$f2\n", false, 2},
      {"ceil.w.s mips2", conv(zceil_w_s), "ceil.w.s $f0,$f2\n", false, 2},
      {"add.d", rrr(zadd_d, 32 + 4, 32 + 6, 32 + 8), "add.d $f4,$f6,$f8\n", false},
      {"neg.s", rrr(zneg_s, 32 + 4, 32 + 6, 64), "neg.s $f4,$f6\n", false},
      {"c.lt.d", rrr(zc_lt_d, 32 + 4, 32 + 6, 64), "c.lt.d $f4,$f6\n", false},
  });
}

TEST(ThreeRegHand, UnexpectedFormStops) {
  start();
  binasm_io::Writer w;
  // Form fr has a single register and no second operand, which is not a form of addu the parser
  // expands: it must report an internal error and leave the text empty.
  w.code(zaddu, fr, 4);
  CaptureStderr();
  assemble(w);
  EXPECT_NE(GetCapturedStderr().find("false"), std::string::npos);
  EXPECT_EQ(severity, kInternal);
  EXPECT_EQ(seg_ic[0], 0);
}

TEST(ThreeRegHand, HalvesRebuildTheValue) {
  for (int32_t v : {0, 1, 0x7fff, 0x8000, 0xffff, 0x12345678, -1, INT32_MIN, 0x7fffffff, 0x18000}) {
    // The halves are added, not joined with or, because the right half may be signed: for 0x18000
    // it is then -32768 and the left half must be 2, as 0x20000 - 0x8000. Unsigned arithmetic lets
    // 0x7fffffff pass through 0x80000000 without overflow.
    const int32_t rebuilt = int32_t((uint32_t(lefthalf(v)) << 16) + uint32_t(righthalf(v)));
    EXPECT_EQ(rebuilt, v) << v;
  }
}

}  // namespace

namespace {

// Flags of block records first..last: both movable marks, as "pm" letters.
std::string marks(int32_t first, int32_t last) {
  std::string s;
  for (int32_t i = first; i <= last; ++i) {
    s += pinstruction(i).op_movable ? 'o' : '-';
    s += pinstruction(i).movable ? 'm' : '-';
    s += ' ';
  }
  return s;
}

TEST(ThreeRegPinning, ChecksArePinnedAndTheObjectMarked) {
  // div by a register: divide, zero check, overflow check, mflo.
  start(1, false);
  // Set after start, which resets the globals, and before the parser makes the records.
  movableflag = true;
  binasm_io::Writer w;
  rrr(zdiv, 4, 5, 6)(w);
  parseafrrr(const_cast<binasm_rec &>(w.records()[0]));
  ASSERT_EQ(bbindex, 11);
  // Records 2 to 10 are the nine instructions of the checks. They carry neither mark, so branches,
  // delay slots and breaks keep their order, while the mflo in record 11 keeps movable.
  EXPECT_EQ(marks(2, 11), "-- -- -- -- -- -- -- -- -- -m ");
  EXPECT_EQ(non_reorg_flag, 16384);
  // mulo by a register: the shift keeps its movable mark, mfhi, beq and
  // break lose it, the nop is pinned.
  start(1, false);
  movableflag = true;
  binasm_io::Writer m;
  rrr(zmulo, 4, 5, 6)(m);
  parseafrrr(const_cast<binasm_rec &>(m.records()[0]));
  ASSERT_EQ(bbindex, 8);  // mult mflo sra mfhi beq nop break mflo
  EXPECT_EQ(pinstruction(3).op_movable, false);
  EXPECT_EQ(pinstruction(3).movable, true);
  EXPECT_EQ(pinstruction(4).movable, false);
  EXPECT_EQ(pinstruction(5).movable, false);
  EXPECT_EQ(marks(6, 6), "-- ");
  EXPECT_EQ(pinstruction(7).movable, false);
  // A plain mul by a register pins nothing.
  start(1, false);
  movableflag = true;
  binasm_io::Writer p;
  rrr(zmul, 4, 5, 6)(p);
  parseafrrr(const_cast<binasm_rec &>(p.records()[0]));
  // mul has no checks to keep in place. The zero also depends on start having cleared the mark
  // left by the divide above.
  EXPECT_EQ(non_reorg_flag, 0);
}

}  // namespace
