// drovel's report over real programs instrumented by zalto and run under
// qemu: the instruction, block, opcode, relocation and call figures against
// qemu's own count of every address and objdump's and readelf's view of the
// words; a floating-point loop whose stalls are worked out by hand; and
// count files made here whose totals pass 2^32.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/prof_test_util.h"

namespace {

using namespace proftest;

std::string drovel_bin() { return std::string(DROVEL_BIN); }
std::string own(const std::string &n) { return std::string(OWN_FIXTURES) + "/" + n; }

// The count of a "%10u (%5.3f) label" or "%10.0f (%5.3f) label" line; -1
// when the report has none.
long long figure(const std::string &report, const std::string &label) {
  std::istringstream in(report);
  std::string l;
  static const std::regex re(R"(^ *(\d+) \([^)]*\) (.*)$)");
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_match(l, m, re) && m[2] == label) return std::stoll(m[1]);
  return -1;
}

// Rows "name count ..." of the section after `title`, up to a blank line.
std::map<std::string, uint64_t> rows(const std::string &report, const std::string &title) {
  std::map<std::string, uint64_t> r;
  size_t at = report.find("\n" + title + "\n");
  EXPECT_NE(at, std::string::npos) << title;
  if (at == std::string::npos) return r;
  std::istringstream in(report.substr(at + title.size() + 2));
  std::string l;
  while (std::getline(in, l) && !l.empty()) {
    std::istringstream f(l);
    std::string n;
    uint64_t c;
    if (f >> n >> c) r[n] = c;
  }
  return r;
}

// objdump's mnemonic of each word, aliases spelt out.
std::map<uint32_t, std::string> mnemonics(const std::string &prog) {
  std::map<uint32_t, std::string> w;
  static const std::regex re(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+(\S+))");
  std::istringstream in(run("mips-linux-gnu-objdump -d -z -M no-aliases " + prog).out);
  std::string l;
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_search(l, m, re)) w[uint32_t(std::stoul(m[1], nullptr, 16))] = m[2];
  return w;
}

// The opcodes drovel never counts under another name.
const char *const kPlain[] = {"lw",  "sw",   "lui",  "jal", "jr",   "addu", "subu", "slt",  "sltu", "lb",
                              "sb",  "mult", "mflo", "mfhi", "divu", "div", "multu", "and", "or",  "xor",
                              "slti", "sltiu", "andi", "lbu", "lh",  "lhu", "sh",   "sra", "srl", "sllv", "jalr",
                              "fadd", "fmul", "fcvtd", "fmov", "c.lt", "mtc1", "mfc1", "lwc1", "swc1", "bc1f"};

// drovel's name for objdump's: floating-point arithmetic goes by its
// operation, every format together.
std::string drovel_name(const std::string &objdump) {
  static const std::map<std::string, std::string> fp = {
      {"add.s", "fadd"},  {"add.d", "fadd"},    {"mul.s", "fmul"},    {"mul.d", "fmul"},
      {"mov.s", "fmov"},  {"mov.d", "fmov"},    {"cvt.d.s", "fcvtd"}, {"cvt.d.w", "fcvtd"},
      {"c.lt.s", "c.lt"}, {"c.lt.d", "c.lt"}};
  auto it = fp.find(objdump);
  return it == fp.end() ? objdump : it->second;
}

// Leaders of the blocks of an address file (word indexes from the text
// start) and the words each block holds.
struct Blocks {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // first word, end word
};
Blocks blocks_of(const std::string &addrs_file) {
  std::vector<uint32_t> a = words_be(slurp(addrs_file));
  Blocks b;
  const size_t n = a.size() - 3;  // entries before the terminator
  for (size_t i = 0; i < n;) {
    size_t next = i + 1 < n && a[2 + i + 1] == 0 ? i + 2 : i + 1;
    b.ranges.push_back({a[2 + i], a[2 + next]});
    i = next;
  }
  return b;
}

// qemu's counts of a fixture, traced once per test run.
const std::map<uint32_t, uint64_t> &traced(const std::string &prog) {
  static std::map<std::string, std::map<uint32_t, uint64_t>> cache;
  auto it = cache.find(prog);
  if (it == cache.end()) it = cache.emplace(prog, qemu_counts("qemu-mips", fx(prog), "")).first;
  return it->second;
}

// One of drovel's own programs copied here, instrumented and run.
void own_instrumented(const std::string &prog) {
  run("cp " + own(prog) + " " + prog);
  ASSERT_EQ(run(zalto_bin() + " " + prog + " -quiet").status, 0);
  unlink((prog + ".Counts").c_str());
  ASSERT_EQ(run("qemu-mips ./" + prog + ".zalto").status, 0);
  ASSERT_FALSE(slurp(prog + ".Counts").empty());
}

struct Case {
  const char *prog;
};

class Real : public ::testing::TestWithParam<Case> {};

TEST_P(Real, FiguresAgreeWithQemu) {
  const std::string prog = GetParam().prog;
  instrument_and_run({prog, false});
  auto q = traced(prog);
  uint32_t end = 0;
  auto words = objdump_words(fx(prog), &end);
  const uint32_t start = words.begin()->first;
  auto at = [&](uint32_t a) -> uint64_t { return q.count(a) ? q[a] : 0; };
  uint64_t ran = 0;
  for (auto &[a, n] : q)
    if (a >= start && a < end) ran += n;

  Result r = run(drovel_bin() + " " + prog);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no word the model calls illegal
  const std::string &rep = r.out;
  char want[64];
  std::snprintf(want, sizeof want, "\n%10llu (1.000) instructions\n", static_cast<unsigned long long>(ran));
  EXPECT_NE(rep.find(want), std::string::npos) << rep;

  // Blocks: the executions of every leader.
  Blocks b = blocks_of(prog + ".Addrs");
  uint64_t leaders = 0;
  for (auto &[first, stop] : b.ranges) leaders += at(start + 4 * first);
  EXPECT_EQ(figure(rep, "basic blocks"), (long long)leaders);

  // Opcode rows: the executions of the words objdump names so.
  auto names = mnemonics(fx(prog));
  std::map<std::string, uint64_t> dyn, stat;
  for (auto &[first, stop] : b.ranges)
    for (uint32_t w = first; w < stop; ++w) {
      const std::string n = drovel_name(names[start + 4 * w]);
      dyn[n] += at(start + 4 * w);
      stat[n] += 1;
    }
  auto got = rows(rep, "Opcode distribution:");
  int checked = 0;
  for (const char *n : kPlain) {
    const uint64_t want_n = dyn.count(n) ? dyn[n] : 0;
    EXPECT_EQ(got.count(n) ? got[n] : 0, want_n) << n;
    checked += want_n != 0;
  }
  EXPECT_GE(checked, 8);

  // The procedure profile: calls are the executions of each procedure's
  // first instruction.
  std::map<std::string, uint32_t> addr_of;
  for (auto &[a, n] : nm_text(fx(prog))) addr_of[n] = a;
  size_t p = rep.find("    cycles %cycles  cum%");
  ASSERT_NE(p, std::string::npos);
  std::istringstream in(rep.substr(p));
  std::string l;
  std::getline(in, l);
  int procs = 0;
  while (std::getline(in, l)) {
    std::istringstream f(l);
    std::string cyc, share, cum, instrs, cpi, calls, cpc, name;
    ASSERT_TRUE(bool(f >> cyc >> share >> cum >> instrs >> cpi >> calls >> cpc >> name)) << l;
    ASSERT_TRUE(addr_of.count(name)) << name;
    EXPECT_EQ(std::stoull(calls), at(addr_of[name])) << name;
    procs++;
  }
  EXPECT_GE(procs, 3);

  // With -nocounts every block counts once: the static frequency counts
  // the words of the blocks.
  Result s = run(drovel_bin() + " " + prog + " -nocounts");
  ASSERT_EQ(s.status, 0) << s.err;
  auto st = rows(s.out, "Static opcode frequency");
  for (const char *n : kPlain) EXPECT_EQ(st.count(n) ? st[n] : 0, stat.count(n) ? stat[n] : 0) << n;
  uint64_t all = 0;
  for (auto &[n, c] : stat) all += c;
  EXPECT_NE(s.out.find(std::to_string(all) + " static instructions\n" + std::to_string(b.ranges.size()) +
                       " static basic blocks\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, Real, ::testing::Values(Case{"loops"}, Case{"static_exe"}),
                         [](const auto &i) { return std::string(i.param.prog); });

// A link that keeps its relocations: the relocated words' executions.
TEST(DrovelStats, InstructionsWithRelocation) {
  instrument_and_run({"loops", false});
  uint32_t end = 0;
  ASSERT_EQ(objdump_words(own("loops_q"), &end), objdump_words(fx("loops"), &end));
  auto q = traced("loops");
  std::set<uint32_t> relocated;
  std::istringstream in(run("mips-linux-gnu-readelf -rW " + own("loops_q")).out);
  std::string l;
  bool text = false;
  while (std::getline(in, l)) {
    if (l.rfind("Relocation section", 0) == 0) text = l.find("'.rel.text'") != std::string::npos;
    std::istringstream f(l);
    std::string off, info;
    if (text && (f >> off >> info) && off.size() == 8 && std::isxdigit(static_cast<unsigned char>(off[0])) &&
        (std::stoul(info, nullptr, 16) >> 8) != 0)
      relocated.insert(uint32_t(std::stoul(off, nullptr, 16)));
  }
  ASSERT_GE(relocated.size(), 10u);
  uint64_t want = 0;
  for (uint32_t a : relocated) want += q.count(a) ? q[a] : 0;
  Result r = run(drovel_bin() + " " + own("loops_q") + " -use_relocation -bbaddrs loops.Addrs -bbcounts loops.Counts");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(figure(r.out, "instructions with relocation"), (long long)want) << r.out;
  // Without the option the line is absent.
  r = run(drovel_bin() + " " + own("loops_q") + " -bbaddrs loops.Addrs -bbcounts loops.Counts");
  EXPECT_EQ(figure(r.out, "instructions with relocation"), -1);
}

// mul.d then a dependent add.d, 7 trips: by hand, the add waits 4 cycles
// (latency 5 less one) by default and 7 (8 less one) under -r4000, and the
// whole run takes 6 + 7 x 9 + 4 cycles by default.
TEST(DrovelStats, MultiplyAddLoop) {
  own_instrumented("fpmac");
  Result r = run(drovel_bin() + " fpmac");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(figure(r.out, "fp multiply/add opportunities"), 7);
  EXPECT_EQ(figure(r.out, "floating point result interlock cycles"), 28);
  EXPECT_NE(r.out.find("\n        73 (1.622) cycles"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  1.000 on fmul result (4.0 cycle average stall)\n"), std::string::npos);
  Result r4 = run(drovel_bin() + " -r4000 fpmac");
  ASSERT_EQ(r4.status, 0) << r4.err;
  EXPECT_EQ(figure(r4.out, "fp multiply/add opportunities"), 7);
  EXPECT_EQ(figure(r4.out, "floating point result interlock cycles"), 49);
  EXPECT_EQ(r4.out.rfind("drovel -r4000 fpmac:\n", 0), 0u);
}

// Counts past 2^32 from a generator: the loop block (5 instructions, 9
// cycles by hand) run 2^32 - 1 times, every other block never.
TEST(DrovelStats, CycleOverflowWarning) {
  own_instrumented("fpmac");
  std::vector<uint32_t> a = words_be(slurp("fpmac.Addrs"));
  uint32_t end = 0;
  const uint32_t start = objdump_words(own("fpmac"), &end).begin()->first;
  uint32_t loop = 0;
  for (auto &[addr, n] : nm_text(own("fpmac")))
    if (n == "loop") loop = (addr - start) / 4;
  std::vector<uint32_t> c(a.size() - 1, 0);
  c[0] = 0x0F0E0011;
  c[1] = a[1];
  bool found = false;
  for (size_t i = 2; i + 1 < a.size(); ++i)
    if (a[i] == loop && (i == 2 || a[i - 1] != 0 || a[i] != 0)) {
      c[i] = 0xffffffffu;
      if (a[i + 1] == 0 && i + 2 < a.size()) c[i + 1] = 0xffffffffu;  // a taken-branch counter: always taken
      found = true;
      break;
    }
  ASSERT_TRUE(found);
  std::string bytes;
  for (uint32_t w : c)
    for (int k = 3; k >= 0; --k) bytes.push_back(char(w >> (8 * k)));
  std::ofstream("big.Counts", std::ios::binary) << bytes;
  Result r = run(drovel_bin() + " fpmac -summary -bbcounts big.Counts");
  ASSERT_EQ(r.status, 0) << r.err;
  const uint64_t n = 0xffffffffull, instructions = 5 * n, cycles = 9 * n;
  char want[512];
  std::snprintf(want, sizeof want,
                "%10.0f (%5.3f) cycles (%.4gs @ %.1fMHz)\n%10.0f (1.000) instructions\n"
                "Warning: 32-bit overflow occurred %u times in cycles calculation.\n",
                double(cycles), double(cycles) / double(instructions), double(cycles) * 5e-08, 20.0,
                double(instructions), unsigned(cycles >> 32));
  EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
  EXPECT_EQ(cycles >> 32, 8u);
}

}  // namespace
