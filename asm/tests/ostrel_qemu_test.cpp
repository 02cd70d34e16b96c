// Code assembled by ostrel, run: constants, compare-and-branch macros of
// every class, calls through jr and jal.  The text of ostrel's object is
// included into a small start program that loads each case's operands,
// calls the case and prints '1' when the result is the host's answer, under
// qemu-mips and qemu-mipsel at two optimisation levels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "binasm.h"
#include "testsupport/binasm_io.h"
#include "testsupport/oracle.h"

namespace {

struct Call {
  int entry;  // function number
  int32_t a, b;
  int32_t expect;
};

// One function a case: $2 := the value, or 1 when the branch is taken and 0
// when not; every function ends in jr $31.
struct Fixture {
  binasm_io::Writer w;
  int functions = 0;
  int32_t next_label = 1;
  std::vector<Call> calls;

  Fixture() { w.directive(iasm0); }
  int32_t label() { return -next_label++; }

  void ret() { w.code(zj, fr, 31); }

  int constant(int32_t v) {
    w.directive(ilabel, entry_label(functions));
    w.code(zli, fri, 2).set_immediate(v);
    ret();
    calls.push_back({functions, 0, 0, v});
    return functions++;
  }
  // li $2,1; <branch> L; li $2,0; L: jr $31
  int branch(unsigned op, unsigned form, int32_t c) {
    const int32_t l = label();
    w.directive(ilabel, entry_label(functions));
    w.code(zli, fri, 2).set_immediate(1);
    binasm_rec &r = w.code(op, form, 4, form == frrl ? 5 : xnoreg);
    r.set_symno(l);
    if (form == fril) r.set_immediate(c);
    w.code(zli, fri, 2).set_immediate(0);
    w.directive(ilabel, l);
    ret();
    return functions++;
  }
  std::vector<int32_t> entry_labels;
  int32_t entry_label(int f) {
    while (int(entry_labels.size()) <= f) entry_labels.push_back(label());
    return entry_labels[size_t(f)];
  }
};

const int32_t kValues[] = {0, 1, -1, 5, 6, 4, -32768, 70000, 2147483647, INT32_MIN, -70000};

bool host(unsigned op, int32_t a, int32_t b) {
  const uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (op) {
    case zbeq: return a == b;
    case zbne: return a != b;
    case zbge: return a >= b;
    case zbgeu: return ua >= ub;
    case zbgt: return a > b;
    case zbgtu: return ua > ub;
    case zble: return a <= b;
    case zbleu: return ua <= ub;
    case zblt: return a < b;
    case zbltu: return ua < ub;
    case zbgez: return a >= 0;
    case zbgtz: return a > 0;
    case zblez: return a <= 0;
    case zbltz: return a < 0;
    case zbeqz: return a == 0;
    case zbnez: return a != 0;
    default: return false;
  }
}

std::string build_cases(Fixture &f) {
  // The jump table: entry k is "b function k" and its delay slot, 8 bytes.
  std::vector<int> table_order;
  for (int32_t v : {0, 42, -1, 32767, 32768, 65535, 65536, 70000, -32768, -32769, INT32_MIN, INT32_MAX})
    f.constant(v);
  const unsigned six[] = {zbeq, zbne, zbge, zbgeu, zbgt, zbgtu, zble, zbleu, zblt, zbltu};
  for (unsigned op : six) {
    const int fr = f.branch(op, frrl, 0);
    for (int32_t a : kValues)
      for (int32_t b : {0, 5, -1, INT32_MIN})
        f.calls.push_back({fr, a, b, host(op, a, b)});
    for (int32_t c : {0, 1, -1, 5, -32768, 70000, INT32_MAX, INT32_MIN}) {
      const int fc = f.branch(op, fril, c);
      for (int32_t a : kValues) f.calls.push_back({fc, a, 0, host(op, a, c)});
    }
  }
  for (unsigned op : {zbgez, zbgtz, zblez, zbltz, zbeqz, zbnez}) {
    const int fl = f.branch(op, frl, 0);
    for (int32_t a : kValues) f.calls.push_back({fl, a, 0, host(op, a, 0)});
  }
  return "";
}

// The start program: for each call, the operands, a jal to the table entry,
// then '1' or '0' written by whether $2 holds the expected value.
std::string start_source(const std::vector<Call> &calls) {
  std::string s =
      "\t.set noreorder\n\t.text\n\t.globl __start\n__start:\n"
      "\tla $17, buf\n";
  for (const Call &c : calls) {
    s += "\tli $4, " + std::to_string(c.a) + "\n\tli $5, " + std::to_string(c.b) + "\n";
    s += "\tjal table + " + std::to_string(8 * c.entry) + "\n\tnop\n";
    s += "\tli $8, " + std::to_string(c.expect) + "\n";
    s += "\txor $8, $8, $2\n\tsltiu $8, $8, 1\n\taddiu $8, $8, 48\n\tsb $8, 0($17)\n";
    s += "\tli $4, 1\n\tmove $5, $17\n\tli $6, 1\n\tli $2, 4004\n\tsyscall\n";
  }
  s += "\tli $4, 0\n\tli $2, 4001\n\tsyscall\n\t.align 4\ntable:\n\t.incbin \"fix.text\"\n"
       "\t.data\nbuf:\t.word 0\n";
  return s;
}

class OstrelRuns : public testing::TestWithParam<std::tuple<bool, const char *>> {};

TEST_P(OstrelRuns, BranchesTakenAsTheHostCompares) {
  const bool little = std::get<0>(GetParam());
  const std::string level = std::get<1>(GetParam());
  Fixture f;
  // The table comes first in the text; its targets are the functions.
  binasm_io::Writer table;
  build_cases(f);
  binasm_io::Writer w;
  w.directive(iasm0);
  for (int k = 0; k < f.functions; ++k) w.code(zb, fl).set_symno(f.entry_label(k));
  bool first = true;
  for (const binasm_rec &r : f.w.records()) {
    if (first) { first = false; continue; }  // its .asm0
    w.add() = r;
  }
  const std::string tag = std::string(little ? "el" : "eb") + level;
  ASSERT_TRUE(w.write("fix" + tag + ".G"));
  int st = 0;
  std::string out = oracle::run(std::string(OSTREL) + " " + (little ? "-EL " : "") + level + " -o fix" +
                                    tag + ".o fix" + tag + ".G 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  // An -EL object keeps big-endian headers; the GNU tools read its
  // little-endian copy.
  std::string obj = "fix" + tag + ".o";
  if (little) {
    out = oracle::run(std::string(ECOFFEL) + " " + obj + " le" + obj + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    obj = "le" + obj;
  }
  const std::string bfd = little ? "ecoff-littlemips" : "ecoff-bigmips";
  out = oracle::run("mips-linux-gnu-objcopy -I " + bfd + " -O binary -j .text " + obj + " fix.text 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  {
    std::ofstream s("start" + tag + ".s");
    s << start_source(f.calls);
  }
  const std::string cross = little ? "mipsel-linux-gnu-" : "mips-linux-gnu-";
  out = oracle::run(cross + "as -march=mips1 -mabi=32 -o start" + tag + ".o start" + tag + ".s 2>&1 && " +
                        cross + "ld -e __start -o prog" + tag + " start" + tag + ".o 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  out = oracle::run(std::string(little ? "qemu-mipsel" : "qemu-mips") + " ./prog" + tag, &st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(out.size(), f.calls.size());
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i], '1') << "call " << i << ": function " << f.calls[i].entry << " (" << f.calls[i].a << ", "
                           << f.calls[i].b << ") expected " << f.calls[i].expect;
}

INSTANTIATE_TEST_SUITE_P(ByteOrderAndLevel, OstrelRuns,
                         testing::Combine(testing::Bool(), testing::Values("-O0", "-O2")));

}  // namespace
