// The whole chain profiled: the demo's sort program compiled by palvin,
// assembled by ostrel and linked by telmar, instrumented by zalto and run
// under qemu; vornic's per-procedure figures checked against qemu's own
// count of every address, drovel's procedure profile against the same,
// and the procedure and end symbols of the objects read as GNU as writes
// them (the address in the one, the size in the other).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "prof_test_util.h"

namespace {

using namespace proftest;

const std::string B = BUILD_DIR, S = SOURCE_DIR;

void sh(const std::string &cmd) {
  Result r = run(cmd);
  ASSERT_EQ(r.status, 0) << cmd << "\n" << r.err;
}

class DemoProfile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string prog = S + "/codegen/tests/programs", demo = S + "/scripts/demo";
    sh(B + "/testsupport/ucode/ucasm " + prog + "/sort.u sort.F");
    sh(B + "/testsupport/symtab/mksymt " + prog + "/sort.sym sort.T");
    sh(B + "/codegen/palvin -O2 -o sort.G sort.F");
    sh(B + "/asm/ostrel -O2 -G 0 -t sort.T -o sort.o sort.G");
    sh(B + "/testsupport/binasm/txt2binasm " + demo + "/start.txt start.G");
    sh(B + "/testsupport/symtab/mksymt " + demo + "/start.sym start.T");
    sh(B + "/asm/ostrel -G 0 -t start.T -o start.o start.G");
    sh(B + "/link/telmar -elf -non_shared -e __start -o sort start.o sort.o");
  }
};

struct Sym {
  std::string name;
  uint32_t value, type;
};

// The local symbols as pellow lists them.
std::vector<Sym> local_symbols(const std::string &object) {
  std::vector<Sym> v;
  static const std::regex re(R"(^\[\d+\]\t (.{10})0x([0-9a-f]{8})\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))");
  std::istringstream in(run(B + "/objtools/pellow/pellow -t " + object).out);
  std::string l;
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_search(l, m, re)) {
      std::string n = m[1];
      n.erase(n.find_last_not_of(' ') + 1);
      v.push_back({n, uint32_t(std::stoul(m[2], nullptr, 16)), uint32_t(std::stoul(m[4], nullptr, 16))});
    }
  return v;
}

// Each procedure symbol (type 6) holds its address and the end symbol (type
// 8) that follows it its size: the distance to the next procedure, or to
// the end of the text for the last one.
void check_procedure_symbols(const std::string &object, size_t procs) {
  SCOPED_TRACE(object);
  std::vector<Sym> s = local_symbols(object);
  std::vector<std::pair<uint32_t, uint32_t>> found;  // address, size
  for (size_t k = 0; k + 1 < s.size(); ++k)
    if (s[k].type == 6 && s[k + 1].type == 8 && s[k + 1].name == s[k].name) found.push_back({s[k].value, s[k + 1].value});
  ASSERT_EQ(found.size(), procs);
  std::smatch m;
  const std::string h = run("objdump -h " + object).out;
  ASSERT_TRUE(std::regex_search(h, m, std::regex(R"(\.text\s+([0-9a-f]{8}))")));
  const uint32_t text = uint32_t(std::stoul(m[1], nullptr, 16));
  EXPECT_EQ(found[0].first, 0u);
  for (size_t k = 0; k < found.size(); ++k) {
    const uint32_t next = k + 1 < found.size() ? found[k + 1].first : text;
    EXPECT_EQ(found[k].second, next - found[k].first) << "procedure " << k;
  }
}

TEST_F(DemoProfile, ProcedureAndEndSymbolsAsGnuAsWritesThem) {
  check_procedure_symbols("sort.o", 4);
  // GNU as on the same procedures: its objects follow the same rule.
  sh("(" + B + "/testsupport/binasm/binasm2gas sort.G sort.T > sort.s)");
  sh("mips-linux-gnu-as -mips2 -G 0 -mdebug --no-warn sort.s -o gnu_sort.o");
  check_procedure_symbols("gnu_sort.o", 4);
  // Linked, each procedure symbol holds the address nm gives and each end
  // symbol still the size.
  std::map<std::string, uint32_t> addr;
  for (auto &[a, n] : nm_text("sort")) addr[n] = a;
  std::vector<Sym> linked = local_symbols("sort"), object = local_symbols("sort.o");
  std::map<std::string, uint32_t> size;
  for (size_t k = 0; k + 1 < object.size(); ++k)
    if (object[k].type == 6 && object[k + 1].type == 8) size[object[k].name] = object[k + 1].value;
  size_t checked = 0;
  for (size_t k = 0; k + 1 < linked.size(); ++k)
    if (linked[k].type == 6 && linked[k + 1].type == 8 && size.count(linked[k].name)) {
      EXPECT_EQ(linked[k].value, addr[linked[k].name]) << linked[k].name;
      EXPECT_EQ(linked[k + 1].value, size[linked[k].name]) << linked[k].name;
      ++checked;
    }
  EXPECT_EQ(checked, 4u);
  // kestin lists isort from the address nm gives it.
  ASSERT_TRUE(addr.count("isort"));
  char isort_at[16];
  std::snprintf(isort_at, sizeof isort_at, "0x%x:", unsigned(addr["isort"]));
  EXPECT_NE(run(B + "/objtools/kestin/kestin -p isort sort").out.find(isort_at), std::string::npos) << isort_at;
  // The descriptors and kestin's listing name the same addresses.
  Result p = run(B + "/objtools/pellow/pellow -P sort.o");
  for (const char *l : {"isort            0x00000000", "qs               0x00000078"})
    EXPECT_NE(p.out.find(l), std::string::npos) << l << "\n" << p.out;
}

TEST_F(DemoProfile, VornicAndDrovelAgreeWithQemu) {
  const std::string out = run("qemu-mips ./sort").out;
  ASSERT_EQ(out, "0 1 2 3 4 5 6 7 8 9\n");
  sh(zalto_bin() + " sort -quiet && rm -f sort.Counts");
  EXPECT_EQ(run("qemu-mips ./sort.zalto").out, out);
  Result v = run(std::string(VORNIC_BIN) + " -debug -zalto sort");
  ASSERT_EQ(v.status, 0) << v.err;

  // qemu's count of every address of the original program, summed over
  // each procedure up to the next symbol or the end of the text.
  auto q = qemu_counts("qemu-mips", "./sort", "");
  uint32_t end = 0;
  objdump_words("sort", &end);
  std::map<uint32_t, std::string> procs;
  for (auto &[a, n] : nm_text("sort")) procs[a] = n;
  ASSERT_EQ(procs.size(), 5u);
  std::map<std::string, std::pair<uint64_t, uint64_t>> expected;  // cycles, own invocations
  for (auto it = procs.begin(); it != procs.end(); ++it) {
    auto next = std::next(it);
    uint64_t c = 0;
    for (uint32_t a = it->first; a < (next == procs.end() ? end : next->first); a += 4) c += q.count(a) ? q[a] : 0;
    expected[it->second] = {c, q.count(it->first) ? q[it->first] : 0};
  }
  EXPECT_EQ(expected["isort"].first, 511u);  // worked out from the loop: 10 digits in the demo's order

  static const std::regex re(R"(^\d+ (\S+), f=.*, addr=([0-9a-f]+), s=\d+, oi=(\d+), ci=\d+ c=(\d+),)");
  std::istringstream in(v.err);
  std::string l;
  std::smatch m;
  size_t seen = 0;
  while (std::getline(in, l))
    if (std::regex_search(l, m, re)) {
      SCOPED_TRACE(l);
      ++seen;
      ASSERT_TRUE(expected.count(m[1]));
      auto [cycles, own] = expected[m[1]];
      EXPECT_EQ(procs[uint32_t(std::stoul(m[2], nullptr, 16))], m[1].str());
      EXPECT_EQ(std::stoull(m[4]), cycles);
      EXPECT_EQ(std::stoull(m[3]), own);
    }
  EXPECT_EQ(seen, 5u);

  // drovel's procedure profile: every procedure that ran, with qemu's cycles.
  Result d = run(std::string(DROVEL_BIN) + " sort");
  ASSERT_EQ(d.status, 0) << d.err;
  size_t at = d.out.find("c/call name\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream prof(d.out.substr(at + 12));
  std::map<std::string, uint64_t> listed;
  while (std::getline(prof, l)) {
    std::istringstream f(l);
    double cycles;
    std::string pc, cum, instrs, ci, calls, cpc, name;
    if (f >> cycles >> pc >> cum >> instrs >> ci >> calls >> cpc >> name) listed[name] = uint64_t(cycles);
  }
  std::map<std::string, uint64_t> ran;
  for (auto &[n, e] : expected)
    if (e.first) ran[n] = e.first;
  EXPECT_EQ(listed, ran);
}

}  // namespace
