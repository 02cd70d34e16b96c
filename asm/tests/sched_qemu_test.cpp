// Hand-written procedures assembled by ostrel through the list scheduler and
// the classic reorganizer: the hazard checker finds nothing in either one's
// MIPS I objects, and under qemu-mips and qemu-mipsel every procedure returns
// what the host computes.  The procedures mix dependent arithmetic, shifts,
// multiplies, a counted loop, floating-point conversions, multiplies,
// compares and branches on the condition bit, and control-register reads.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/binasm_io.h"
#include "testsupport/hazards.h"
#include "testsupport/oracle.h"

namespace {

// Entry k of the table at the text's start is "j Fk" and its slot.
// trunc.w.d names the integer register that holds the control register
// meanwhile ($9) as its third operand, so it is written in form rrr.
const char kProgram[] = R"(.asm0
label @-1
j fa @-2
j fa @-3
j fa @-4
j fa @-5
j fa @-6
j fa @-10
j fa @-11
j fa @-12
j fa @-13
label @-2
addu frrr $8 $4 $5
subu frrr $9 $4 $5
xor frrr $10 $8 $9
sll frri $11 $10 #3
addu frrr $2 $10 $11
bne frrl $4 $5 @-7
addu frri $2 $2 #100
label @-7
j fr $31
label @-3
mult frr $4 $5
mflo fr $8
mfhi fr $9
sll frri $10 $8 #2
mult frr $8 $4
mflo fr $11
addu frrr $2 $10 $9
xor frrr $2 $2 $11
j fr $31
label @-4
and frri $9 $4 #15
addu frri $9 $9 #1
li fri $2 #0
li fri $8 #0
label @-8
addu frrr $2 $2 $8
sll frri $10 $8 #1
addu frrr $2 $2 $10
addu frri $8 $8 #1
bne frrl $8 $9 @-8
j fr $31
label @-5
mtc1 frr $4 $f0
mtc1 frr $5 $f2
cvt.d.w frr $f4 $f0
cvt.d.w frr $f6 $f2
mul.d frrr $f8 $f4 $f6
add.d frrr $f8 $f8 $f4
cvt.w.d frr $f10 $f8
mfc1 frr $2 $f10
c.lt.d frr $f4 $f6
bc1f fl @-9
addu frri $2 $2 #1000
label @-9
j fr $31
label @-6
cfc1 frr $8 $31
and frri $9 $8 #3
mtc1 frr $4 $f0
cvt.d.w frr $f4 $f0
mul.d frrr $f6 $f4 $f4
cvt.w.d frr $f8 $f6
mfc1 frr $2 $f8
sll frri $9 $9 #20
addu frrr $2 $2 $9
j fr $31
label @-11
mtc1 frr $4 $f0
mtc1 frr $5 $f2
cvt.d.w frr $f4 $f0
cvt.d.w frr $f6 $f2
div.d frrr $f8 $f4 $f6
trunc.w.d frrr $f10 $f8 $9
mfc1 frr $2 $f10
j fr $31
)";

// F5: more records than the reader lets into one block: 100 rounds of a
// multiply whose product the next round multiplies again, and a read of
// the control register's rounding mode (0), which MIPS I writes twice;
// then a multiply by a constant.  The schedules near 600 words.
std::string long_procedure() {
  std::string s = "label @-10\nmove frr $2 $4\n";
  for (int k = 0; k < 100; ++k)
    s += "mult frr $2 $5\nmflo fr $2\ncfc1 frr $8 $31\nand frri $8 $8 #3\naddu frrr $2 $2 $8\n";
  return s + "mul frri $2 $2 #1000\nj fr $31\n";
}

// F7: as many memory accesses as the reader lets into one block, at distinct
// stack addresses: 140 stores of a and b in turn, then 140 loads from the
// other end into eight registers in turn, whose sum (the last eight slots,
// four of each) is returned.  The peephole pass's memory table nears its
// limit.
std::string memory_procedure() {
  std::string s = "label @-12\naddu frri $29 $29 #-560\n";
  for (int k = 0; k < 140; ++k) s += std::string("sw fra ") + (k % 2 ? "$5" : "$4") + " $29 #" + std::to_string(4 * k) + "\n";
  for (int k = 0; k < 140; ++k)
    s += "lw fra $" + std::to_string(8 + k % 8) + " $29 #" + std::to_string(4 * (139 - k)) + "\n";
  s += "addu frrr $2 $8 $9\n";
  for (int r = 10; r < 16; ++r) s += "addu frrr $2 $2 $" + std::to_string(r) + "\n";
  return s + "addu frri $29 $29 #560\nj fr $31\n";
}

// F8: a block the reader ends at its limit whose last records are long
// expansions: the MIPS I rounding-mode sequence of trunc.w.d (the 278th
// record) and a multiply by a constant with the overflow check (the 280th),
// so that the graph nears 300 nodes.  Returns 1000 trunc((a + 271 b) / b).
std::string limit_procedure() {
  std::string s = "label @-13\nmove frr $2 $4\n";
  for (int k = 0; k < 271; ++k) s += "addu frrr $2 $2 $5\n";
  return s + "mtc1 frr $2 $f0\nmtc1 frr $5 $f2\ncvt.d.w frr $f4 $f0\ncvt.d.w frr $f6 $f2\n"
             "div.d frrr $f8 $f4 $f6\ntrunc.w.d frrr $f10 $f8 $9\nmfc1 frr $2 $f10\nmulo frri $2 $2 #1000\n"
             "j fr $31\n";
}

std::string program() { return kProgram + long_procedure() + memory_procedure() + limit_procedure(); }

int32_t host(int f, int32_t a, int32_t b) {
  const uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (f) {
    case 0: {
      const uint32_t x = (ua + ub) ^ (ua - ub);
      uint32_t r = x + (x << 3);
      if (a == b) r += 100;
      return int32_t(r);
    }
    case 1: {
      const int64_t p = int64_t(a) * int64_t(b);
      const uint32_t lo = uint32_t(p), hi = uint32_t(uint64_t(p) >> 32);
      const uint32_t q = uint32_t(int64_t(int32_t(lo)) * int64_t(a));
      return int32_t(((lo << 2) + hi) ^ q);
    }
    case 2: {
      const int32_t n = (a & 15) + 1;
      int32_t s = 0;
      for (int32_t i = 0; i < n; ++i) s += i + 2 * i;
      return s;
    }
    case 3: {
      int32_t r = int32_t(double(a) * double(b) + double(a));
      if (double(a) < double(b)) r += 1000;
      return r;
    }
    case 4:  // the rounding mode read from the control register is 0
      return int32_t(double(a) * double(a));
    case 5: {
      uint32_t r = ua;
      for (int k = 0; k < 100; ++k) r *= ub;
      return int32_t(r * 1000u);
    }
    case 6: return int32_t(std::trunc(double(a) / double(b)));
    case 7: return int32_t(4u * (ua + ub));
    case 8: return 1000 * int32_t(std::trunc(double(a + 271 * b) / double(b)));
  }
  return 0;
}

struct Call {
  int f;
  int32_t a, b;
};

std::vector<Call> calls() {
  std::vector<Call> c;
  const int32_t values[] = {0, 1, -1, 7, -300, 1000, 12345, -2345};
  for (int f = 0; f < 9; ++f)
    for (int32_t a : values)
      for (int32_t b : {0, 3, -1, 1000}) {
        if (f == 2 && b != 0) continue;
        if ((f == 6 || f == 8) && b == 0) continue;
        c.push_back({f, a, b});
      }
  return c;
}

std::string start_source(const std::vector<Call> &cs) {
  std::string s = "\t.set noreorder\n\t.text\n\t.globl __start\n__start:\n\tla $17, buf\n";
  for (const Call &c : cs) {
    s += "\tli $4, " + std::to_string(c.a) + "\n\tli $5, " + std::to_string(c.b) + "\n";
    s += "\tla $25, fix + " + std::to_string(8 * c.f) + "\n\tjalr $25\n\tnop\n";
    s += "\tli $8, " + std::to_string(host(c.f, c.a, c.b)) + "\n";
    s += "\txor $8, $8, $2\n\tsltiu $8, $8, 1\n\taddiu $8, $8, 48\n\tsb $8, 0($17)\n";
    s += "\tli $4, 1\n\tmove $5, $17\n\tli $6, 1\n\tli $2, 4004\n\tsyscall\n";
  }
  s += "\tli $4, 0\n\tli $2, 4001\n\tsyscall\n\t.data\nbuf:\t.word 0\n";
  s += "\t.section .fix,\"ax\"\nfix:\t.incbin \"fix.text\"\n";
  return s;
}

class ScheduledPrograms : public testing::TestWithParam<const char *> {};

TEST_P(ScheduledPrograms, NoHazardAndTheHostsValues) {
  const std::string opts = GetParam();
  std::string tag = "p";
  for (char c : opts) tag += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  binasm_io::Writer w;
  std::string error;
  ASSERT_TRUE(binasm_io::from_text(program(), w, error)) << error;
  ASSERT_TRUE(w.write(tag + ".G"));
  const std::vector<Call> cs = calls();
  for (bool little : {false, true}) {
    const std::string t = tag + (little ? "el" : "eb");
    int st = 0;
    std::string out = oracle::run(std::string(OSTREL) + (little ? " -EL " : " ") + opts + " -o " + t + ".o " +
                                      tag + ".G 2>&1",
                                  &st);
    ASSERT_EQ(st, 0) << out;
    std::string obj = t + ".o";
    if (little) {
      out = oracle::run(std::string(ECOFFEL) + " " + obj + " le" + obj + " 2>&1", &st);
      ASSERT_EQ(st, 0) << out;
      obj = "le" + obj;
    }
    const std::string bfd = little ? "ecoff-littlemips" : "ecoff-bigmips";
    if (!little && opts.find("-mips2") == std::string::npos) {
      const auto l = hazards::listing(obj, "-b " + bfd);
      ASSERT_GT(l.size(), 40u) << opts;
      const auto h = hazards::check(l);
      EXPECT_TRUE(h.empty()) << opts << "\n" << hazards::describe(h);
    }
    out = oracle::run("mips-linux-gnu-objcopy -I " + bfd + " -O binary -j .text " + obj + " fix.text 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    {
      std::ofstream s("s" + t + ".s");
      s << start_source(cs);
    }
    const std::string cross = little ? "mipsel-linux-gnu-" : "mips-linux-gnu-";
    out = oracle::run(cross + "as -march=mips1 -mabi=32 -o s" + t + ".o s" + t + ".s 2>&1 && " + cross +
                          "ld -e __start --section-start=.fix=0x10000000 -o r" + t + " s" + t + ".o 2>&1",
                      &st);
    ASSERT_EQ(st, 0) << "the GNU cross tools must be installed (scripts/setup.sh): " << out;
    out = oracle::run(std::string(little ? "qemu-mipsel" : "qemu-mips") + " ./r" + t, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(out.size(), cs.size()) << opts << (little ? " -EL" : "");
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i], '1') << opts << (little ? " -EL" : "") << ": F" << cs[i].f << "(" << cs[i].a << ", "
                             << cs[i].b << ") expected " << host(cs[i].f, cs[i].a, cs[i].b);
  }
}

// The scheduler changes the code: at -O2 the same procedures hold fewer nop
// words than at -O0, where the source order is kept.
TEST(ScheduledPrograms, FewerNopsAtLevelTwo) {
  binasm_io::Writer w;
  std::string error;
  ASSERT_TRUE(binasm_io::from_text(program(), w, error)) << error;
  ASSERT_TRUE(w.write("nops.G"));
  size_t nops[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    int st = 0;
    const std::string o = std::string("nops") + (i ? "2" : "0") + ".o";
    const std::string out =
        oracle::run(std::string(OSTREL) + (i ? " -O2" : " -O0") + " -o " + o + " nops.G 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    const auto l = hazards::listing(o, "-b ecoff-bigmips");
    ASSERT_GT(l.size(), 40u);
    for (const auto &x : l) nops[i] += x.word == 0;
  }
  EXPECT_LT(nops[1], nops[0]) << "-O0 " << nops[0] << " nops, -O2 " << nops[1];
}

INSTANTIATE_TEST_SUITE_P(Levels, ScheduledPrograms,
                         testing::Values("-O0", "-O1", "-O2", "-O2 -nopeep", "-O2 -oldreorg", "-O0 -oldreorg",
                                         "-O2 -mips2"));

}  // namespace
