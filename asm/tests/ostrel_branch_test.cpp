// The compare-and-branch macros of ostrel against the GNU cross assembler:
// every opcode with register pairs and a table of constants, assembled once
// by each into one object, compared case by case under objdump.
#include <gtest/gtest.h>

#include <climits>
#include <map>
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

std::string hex(const std::vector<uint32_t> &v) {
  std::string s;
  char b[16];
  for (uint32_t w : v) {
    std::snprintf(b, sizeof b, "%08x ", w);
    s += b;
  }
  return s;
}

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
unsigned mirrored(unsigned op) {
  switch (op) {
    case zbgeu: return zbleu; case zbleu: return zbgeu; case zbgtu: return zbltu; case zbltu: return zbgtu;
    case zbgeul: return zbleul; case zbleul: return zbgeul; case zbgtul: return zbltul; case zbltul: return zbgtul;
    default: return op;
  }
}
Fate fate(const Case &k) {
  unsigned op = k.op->code;
  int32_t c = k.c;
  if (!k.constant) {
    // $0 as either operand is the constant 0 (on the other side, mirrored).
    if (k.r2 == 0) c = 0;
    else if (k.r1 == 0) op = mirrored(op), c = 0;
    else return kDepends;
    if (op == zbeq || op == zbne || op == zbeql || op == zbnel) return kDepends;
  }
  const uint32_t u = uint32_t(c);
  if ((op == zbltu || op == zbltul) && u == 0) return kNever;
  if ((op == zbgeu || op == zbgeul) && u == 0) return kAlways;
  if ((op == zbgt || op == zbgtl) && c == INT32_MAX) return kNever;
  if ((op == zbgtu || op == zbgtul) && u == 0xffffffffu) return kNever;
  if ((op == zble || op == zblel) && c == INT32_MAX) return kAlways;
  if ((op == zbleu || op == zbleul) && u == 0xffffffffu) return kAlways;
  return kDepends;
}

// Where GNU as picks another encoding of the same branch (the other operand
// order, or an always-true compare it folds), the words worked out by hand
// from the expansion rules: the operand that is not $0 compared with $0, and
// a constant outside 16 bits loaded into $at and compared with slt.
const std::map<std::string, std::vector<uint32_t>> kByHand = {
    {"bgeu $0, $5", {0x10a0ffff, 0}},   // beq $5, $0
    {"bltu $0, $5", {0x14a0ffff, 0}},   // bne $5, $0
    {"bgeul $0, $5", {0x50a0ffff, 0}},  // beql $5, $0
    {"bltul $0, $5", {0x54a0ffff, 0}},  // bnel $5, $0
    // lui $at, 0x8000; slt $at, $4, $at; beq (beql) $at, $0
    {"bge $4, -2147483648", {0x3c018000, 0x0081082a, 0x1020fffd, 0}},
    {"bgel $4, -2147483648", {0x3c018000, 0x0081082a, 0x5020fffd, 0}},
};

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
        if (auto h = kByHand.find(k.gnu_line); h != kByHand.end()) {
          EXPECT_EQ(ours[i], h->second) << k.gnu_line << ": ours " << hex(ours[i]);
          break;
        }
        EXPECT_EQ(ours[i], theirs[i]) << k.gnu_line << ": ours " << hex(ours[i]) << "GNU " << hex(theirs[i]);
    }
  }
}

}  // namespace
