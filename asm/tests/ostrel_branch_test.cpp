// The compare-and-branch macros of ostrel against the GNU cross assembler:
// every opcode with register pairs and a table of constants, assembled once
// by each into one object, compared case by case under objdump.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "binasm.h"
#include "testsupport/binasm_io.h"
#include "testsupport/oracle.h"

namespace {

struct Op {
  unsigned code;
  const char *gnu;
  bool is_unsigned;
};
const Op kOps[] = {
    {zbeq, "beq", false},   {zbne, "bne", false},    {zbge, "bge", false},   {zbgeu, "bgeu", true},
    {zbgt, "bgt", false},   {zbgtu, "bgtu", true},   {zble, "ble", false},   {zbleu, "bleu", true},
    {zblt, "blt", false},   {zbltu, "bltu", true},   {zbeql, "beql", false}, {zbnel, "bnel", false},
    {zbgel, "bgel", false}, {zbgeul, "bgeul", true}, {zbgtl, "bgtl", false}, {zbgtul, "bgtul", true},
    {zblel, "blel", false}, {zbleul, "bleul", true}, {zbltl, "bltl", false}, {zbltul, "bltul", true},
};
const int32_t kConstants[] = {0, 1, -1, 5, -32768, 70000, 2147483647, INT32_MIN};

struct Case {
  const Op *op;
  bool constant;
  unsigned r1, r2;
  int32_t c;
  std::string gnu_line;
};

bool is_break(uint32_t w) { return (w & 0xfc00003fu) == 0x0000000du; }

// The words between the marker breaks, one group per case.
std::vector<std::vector<uint32_t>> groups(const std::vector<oracle::Line> &lines) {
  std::vector<std::vector<uint32_t>> out(1);
  for (const auto &l : lines) {
    if (is_break(l.word)) out.emplace_back();
    else out.back().push_back(l.word);
  }
  out.pop_back();  // after the last marker
  return out;
}

// What the host's comparison makes of the constant: never or always taken.
enum Fate { kDepends, kNever, kAlways };
Fate fate(const Case &k) {
  if (!k.constant) return kDepends;
  const unsigned op = k.op->code;
  const uint32_t u = uint32_t(k.c);
  if ((op == zbltu || op == zbltul) && u == 0) return kNever;
  if ((op == zbgeu || op == zbgeul) && u == 0) return kAlways;
  if ((op == zbgt || op == zbgtl) && k.c == INT32_MAX) return kNever;
  if ((op == zbgtu || op == zbgtul) && u == 0xffffffffu) return kNever;
  if ((op == zble || op == zblel) && k.c == INT32_MAX) return kAlways;
  if ((op == zbleu || op == zbleul) && u == 0xffffffffu) return kAlways;
  return kDepends;
}

bool likely(unsigned op) { return op == zbeql || op == zbnel || op >= 279; }

TEST(OstrelBranches, CompareAndBranchMatchesGnuAs) {
  std::vector<Case> cases;
  for (const Op &op : kOps) {
    for (auto [r1, r2] : std::vector<std::pair<unsigned, unsigned>>{{4, 5}, {0, 5}, {4, 0}, {0, 0}})
      cases.push_back({&op, false, r1, r2, 0,
                       std::string(op.gnu) + " $" + std::to_string(r1) + ", $" + std::to_string(r2)});
    for (int32_t c : kConstants)
      cases.push_back({&op, true, 4, 0, c, std::string(op.gnu) + " $4, " + std::to_string(c)});
  }

  binasm_io::Writer w;
  w.directive(iasm0);
  std::string gnu = "\t.set noreorder\n\t.set at\n\t.text\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &k = cases[i];
    const int32_t label = -int32_t(i + 1);
    w.directive(ilabel, label);
    binasm_rec &r = w.code(k.op->code, k.constant ? fril : frrl, k.r1, k.constant ? xnoreg : k.r2);
    r.set_symno(label);
    if (k.constant) r.set_immediate(k.c);
    w.directive(inop);
    w.code(zbreak, fi).set_immediate(int32_t(i + 1));
    gnu += "L" + std::to_string(i) + ":\n\t" + k.gnu_line + ", L" + std::to_string(i) + "\n\tnop\n\tbreak\n";
  }
  ASSERT_TRUE(w.write("branches.G"));
  {
    std::ofstream s("gnu.s");
    s << gnu;
  }
  int st = 0;
  std::string out = oracle::run(std::string(OSTREL) + " -NR -mips2 -o branches.o branches.G 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  ASSERT_EQ(out, "");
  out = oracle::run("mips-linux-gnu-as -march=mips2 -mabi=32 -o gnu.o gnu.s 2>&1", &st);
  ASSERT_EQ(st, 0) << out;

  const auto ours = groups(oracle::parse_objdump(
      oracle::run("mips-linux-gnu-objdump -b ecoff-bigmips -d -M no-aliases branches.o")));
  const auto theirs = groups(oracle::parse_objdump(oracle::run("mips-linux-gnu-objdump -d -M no-aliases gnu.o")));
  ASSERT_EQ(ours.size(), cases.size());
  ASSERT_EQ(theirs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &k = cases[i];
    const uint32_t nop = 0;
    switch (fate(k)) {
      case kNever:
        EXPECT_EQ(ours[i], std::vector<uint32_t>{nop}) << k.gnu_line;
        break;
      case kAlways: {
        // beq $0, $0 (beql for the likely forms) back to the case's label.
        const uint32_t word = (likely(k.op->code) ? 0x5000ffffu : 0x1000ffffu);
        EXPECT_EQ(ours[i], (std::vector<uint32_t>{word, nop})) << k.gnu_line;
        break;
      }
      case kDepends:
        EXPECT_EQ(ours[i], theirs[i]) << k.gnu_line;
    }
  }
}

}  // namespace
