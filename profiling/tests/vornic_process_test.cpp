// End-to-end tests of vornic's reading of the executable and its
// accumulated profile: programs instrumented by zalto run under qemu, and
// the -debug figures checked against qemu's own count of every address,
// nm's symbols and objdump's instructions; the refusals; damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "prof_test_util.h"

namespace {

using namespace proftest;

std::string vornic_bin() { return std::string(VORNIC_BIN); }

struct ProcLine {
  std::string name;
  uint32_t addr = 0;
  uint64_t samples = 0, oi = 0, ci = 0, c = 0, lines = 0, instr = 0;
  bool operator==(const ProcLine &o) const {
    return name == o.name && addr == o.addr && samples == o.samples && oi == o.oi && ci == o.ci && c == o.c &&
           lines == o.lines && instr == o.instr;
  }
};

std::vector<ProcLine> finish_lines(const std::string &err) {
  static const std::regex re(
      R"(^\d+ (\S*), f=.*, addr=([0-9a-f]+), s=(\d+), oi=(\d+), ci=(\d+) c=(\d+), m=\d+ l=(\d+) i=(\d+)$)");
  std::vector<ProcLine> v;
  std::istringstream in(err);
  std::string l;
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_match(l, m, re)) {
      ProcLine p;
      p.name = m[1];
      p.addr = uint32_t(std::stoul(m[2], nullptr, 16));
      p.samples = std::stoull(m[3]);
      p.oi = std::stoull(m[4]);
      p.ci = std::stoull(m[5]);
      p.c = std::stoull(m[6]);
      p.lines = std::stoull(m[7]);
      p.instr = std::stoull(m[8]);
      v.push_back(p);
    }
  return v;
}

// Each procedure's figures from qemu's counts: its own invocations are the
// executions of its first instruction, its cycles those of the addresses up
// to the next procedure, its calls in those of the jal instructions naming it.
void check_against_qemu(const std::vector<ProcLine> &got, std::map<uint32_t, uint64_t> &q, const std::string &prog) {
    auto syms = nm_text(prog);
    uint32_t end = 0;
    auto words = objdump_words(prog, &end);
    // Calls from the procedures the walk covers (the start-up code before
    // the first one has no descriptor).
    std::map<uint32_t, uint64_t> calls_in;
    for (auto [a, w] : words)
      if ((w >> 26) == 3 && a >= got.front().addr) calls_in[((a + 4) & 0xF0000000u) | ((w & 0x3FFFFFFu) << 2)] += q.count(a) ? q[a] : 0;

    for (size_t k = 0; k < got.size(); ++k) {
      const ProcLine &g = got[k];
      SCOPED_TRACE(g.name);
      bool named = false;
      for (auto [it, e] = syms.equal_range(g.addr); it != e; ++it) named |= it->second == g.name;
      EXPECT_TRUE(named) << "no text symbol " << g.name << " at " << std::hex << g.addr;
      uint32_t next = k + 1 < got.size() ? got[k + 1].addr : end;
      uint64_t cycles = 0, instrs = 0;
      for (uint32_t a = g.addr; a < next; a += 4) {
        cycles += q.count(a) ? q[a] : 0;
        ++instrs;
      }
      EXPECT_EQ(g.oi, q.count(g.addr) ? q[g.addr] : 0);
      EXPECT_EQ(g.c, cycles);
      EXPECT_EQ(g.instr, instrs);
      EXPECT_EQ(g.ci, calls_in[g.addr]);
      // GNU's assembler writes no line numbers: one line, "unknown".
      EXPECT_EQ(g.lines, 1u);
      EXPECT_EQ(g.samples, 0u);
    }
}

const Prepared kProgs[] = {{"loops", false}, {"static_exe", false}, {"static_le_exe", true}, {"loops_le", true}};

TEST(VornicProfile, FiguresAgreeWithQemu) {
  for (const Prepared &p : kProgs) {
    SCOPED_TRACE(p.prog);
    instrument_and_run(p);
    Result r = run(vornic_bin() + " -debug -zalto " + p.prog);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Profile listing generated"), 0u);
    std::vector<ProcLine> got = finish_lines(r.err);
    ASSERT_FALSE(got.empty());

    auto q = qemu_counts(p.little ? "qemu-mipsel" : "qemu-mips", fx(p.prog), "");
    check_against_qemu(got, q, fx(p.prog));
    if (p.prog == std::string("loops")) {
      // Known trip counts of the fixture.
      std::map<std::string, uint64_t> oi;
      for (const ProcLine &g : got) oi[g.name] = g.oi;
      EXPECT_EQ(oi["leaf"], 10u);
      EXPECT_EQ(oi["depth"], 6u);
      EXPECT_EQ(oi["main"], 1u);
    }
  }
}

// A COFF program: its text (.text, .init, .fini as stored) hashes to the
// value zalto wrote, and its files are taken.  (The COFF fixture carries no
// procedure descriptors, so there is nothing to walk.)
TEST(VornicProcess, CoffTextHashMatchesZalto) {
  run("cp " + fx("loops.coff") + " loops.coff");
  ASSERT_EQ(run(zalto_bin() + " loops.coff -quiet -o lc.z -bbaddrs coff.Addrs").status, 0);
  std::vector<uint32_t> a = words_be(slurp("coff.Addrs"));
  ASSERT_GE(a.size(), 3u);
  std::string c;
  auto put = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) c.push_back(char(v >> s));
  };
  put(0x0F0E0011);
  put(a[1]);
  for (size_t k = 2; k + 1 < a.size(); ++k) put(1);
  std::ofstream("coff.Counts", std::ios::binary) << c;
  Result r = run(vornic_bin() + " -debug -zalto loops.coff coff.Addrs coff.Counts");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // One word changed in the address file's hash: refused.
  std::string bad = slurp("coff.Addrs");
  bad[7] = char(bad[7] ^ 1);
  std::ofstream("bad.Addrs", std::ios::binary) << bad;
  r = run(vornic_bin() + " -zalto loops.coff bad.Addrs coff.Counts");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bbaddrs file 'bad.Addrs' does not match executable 'loops.coff'"), std::string::npos) << r.err;
}

TEST(VornicProfile, TwoRunsDoubleAndMergeSums) {
  Prepared p{"loops", false};
  instrument_and_run(p);
  run("cp loops.Counts c1 && cp loops.Counts c2");
  Result one = run(vornic_bin() + " -debug -zalto loops loops.Addrs c1");
  Result two = run(vornic_bin() + " -debug -zalto loops loops.Addrs c1 c2");
  ASSERT_EQ(two.status, 0) << two.err;
  auto a = finish_lines(one.err), b = finish_lines(two.err);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(b[k].oi, 2 * a[k].oi);
    EXPECT_EQ(b[k].ci, 2 * a[k].ci);
    EXPECT_EQ(b[k].c, 2 * a[k].c);
    EXPECT_EQ(b[k].instr, a[k].instr);
  }

  Result m = run(vornic_bin() + " -zalto -merge m.Counts loops loops.Addrs c1 c2");
  ASSERT_EQ(m.status, 0) << m.err;
  std::vector<uint32_t> c = words_be(slurp("c1")), mw = words_be(slurp("m.Counts"));
  ASSERT_EQ(mw.size(), c.size());
  EXPECT_EQ(mw[0], c[0]);
  EXPECT_EQ(mw[1], c[1]);
  for (size_t k = 2; k < c.size(); ++k) EXPECT_EQ(mw[k], 2 * c[k]) << k;
  Result merged = run(vornic_bin() + " -debug -zalto loops loops.Addrs m.Counts");
  EXPECT_TRUE(finish_lines(merged.err) == b);

  // A per-instruction count file adds its words to the cycles.
  std::vector<uint32_t> addrs = words_be(slurp("loops.Addrs"));
  uint32_t n = addrs.back();
  std::string pi;
  auto put = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) pi.push_back(char(v >> s));
  };
  put(0x0F0E0012);
  put(addrs[1]);
  for (uint32_t i = 0; i < n; ++i) put(2);
  std::ofstream("p.Inst", std::ios::binary) << pi;
  Result x = run(vornic_bin() + " -debug -zalto loops loops.Addrs c1 p.Inst");
  ASSERT_EQ(x.status, 0) << x.err;
  auto xs = finish_lines(x.err);
  ASSERT_EQ(xs.size(), a.size());
  for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(xs[k].c, a[k].c + 2 * a[k].instr);
}

TEST(VornicProcess, Refusals) {
  Prepared p{"loops", false};
  instrument_and_run(p);
  run("cp " + fx("static_exe") + " static_exe");
  run("cp " + fx("libx.so") + " libx.so");
  std::string good = slurp(fx("static.coff"));
  std::string bad = good;
  for (int k = 8; k < 16; ++k) bad[size_t(k)] = 0;
  std::ofstream("strip.coff", std::ios::binary) << bad;
  run("cp loops.Counts zz.Counts");
  // Older than the data files, so that no "predates" warning comes first.
  run("touch -d 2000-01-01 static_exe libx.so strip.coff");
  struct Case {
    std::string args;
    std::string err;
  } cases[] = {
      {"libx.so", "Profiling shared libraries is not currently supported\n"},
      {"static_exe loops.Addrs loops.Counts",
       "bbaddrs file 'loops.Addrs' does not match executable 'static_exe'\n (Maybe it's the zaltofied executable? You "
       "should specify the original.)\n"},
      {"loops zz.Counts", "Assuming -zalto, but bbaddrs file is missing\n"},
      {"strip.coff", "Cannot profile a stripped executable\n"},
      {"-zalto loops loops.Addrs loops.Counts loops.Counts.x", "loops.Counts.x: No such file or directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(vornic_bin() + " " + c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(VornicProcess, DamagedFilesEndCleanly) {
  Prepared p{"loops", false};
  instrument_and_run(p);
  std::string addrs = slurp("loops.Addrs"), counts = slurp("loops.Counts"), exe = slurp("loops");
  struct File {
    const char *name;
    std::string *bytes;
  } files[] = {{"d.Addrs", &addrs}, {"d.Counts", &counts}, {"d", &exe}};
  for (const File &f : files) {
    for (int step = 0; step < 24; ++step) {
      std::string b = *f.bytes;
      if (step % 2) b.resize(b.size() * size_t(step) / 24);
      else b[(b.size() * size_t(step) / 24 + 5) % b.size()] ^= char(0x55);
      run("cp loops d && cp loops.Addrs d.Addrs && cp loops.Counts d.Counts");
      std::ofstream(f.name, std::ios::binary) << b;
      Result r = run(vornic_bin() + " -debug -zalto d d.Addrs d.Counts");
      EXPECT_TRUE(r.status == 0 || r.status == 1) << f.name << " " << step << ": " << r.status << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
  }
}

// Damaged symbolic tables: words of the symbolic header and bytes across
// the tables behind it changed, with the data files still matching the
// text, so that the walk reads what the tables say.
TEST(VornicProcess, DamagedSymbolicTablesEndCleanly) {
  Prepared p{"loops", false};
  instrument_and_run(p);
  const std::string exe = slurp("loops");
  uint32_t off = 0, size = 0;
  {
    std::istringstream in(run("mips-linux-gnu-readelf -SW loops").out);
    std::string l;
    static const std::regex re(R"(\.mdebug\s+\S+\s+[0-9a-f]+\s+([0-9a-f]+)\s+([0-9a-f]+))");
    std::smatch m;
    while (std::getline(in, l))
      if (std::regex_search(l, m, re)) off = uint32_t(std::stoul(m[1], nullptr, 16)), size = uint32_t(std::stoul(m[2], nullptr, 16));
  }
  ASSERT_GT(size, 96u);
  ASSERT_LE(uint64_t(off) + size, exe.size());
  std::vector<std::pair<uint32_t, char>> flips;
  // Every count and offset of the header, high and low bits by turns, and
  // a dozen places in the tables.
  for (uint32_t k = 4; k < 96; k += 4) flips.push_back(k % 8 ? std::pair{off + k, char(0x80)} : std::pair{off + k + 3, char(0x01)});
  for (uint32_t k = 96; k < size; k += size / 12) flips.push_back({off + k, char(0xa5)});
  run("cp loops.Addrs d.Addrs && cp loops.Counts d.Counts");
  // (The data files are older than each damaged copy: vornic only warns.)
  for (auto [at, v] : flips) {
    std::string b = exe;
    b[at] = char(b[at] ^ v);
    std::ofstream("d", std::ios::binary) << b;
    Result r = run(vornic_bin() + " -zalto -procedures -invocations -lines -heavy -testcoverage -zero d d.Addrs d.Counts");
    EXPECT_TRUE(r.status == 0 || r.status == 1) << std::hex << at << ": " << r.status << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

// The default data files, end to end in a directory of the test's own:
// with no words at all vornic profiles a.out with ./mon.out when it exists,
// else with the VORNICDIR files named digits, "." and the base name, else
// with a.out.Addrs and a.out.Counts; -zalto never looks at mon.out; -merge
// alone prints the banner only.
TEST(VornicProcess, DefaultDataFilesEndToEnd) {
  Prepared p{"loops", false};
  instrument_and_run(p);
  run("rm -rf dd && mkdir dd dd/v && cp loops dd/a.out && touch -d 2000-01-01 dd/a.out && "
      "cp loops.Addrs dd/a.out.Addrs && cp loops.Counts dd/a.out.Counts");
  auto in_dd = [](const std::string &cmd) { return run("(cd dd && " + cmd + ")"); };
  const std::string v = vornic_bin();
  Result plain = in_dd("env -u VORNICDIR " + v);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_NE(plain.out.find("*  -p[rocedures] using basic-block counts;"), std::string::npos);
  // A file where VORNICDIR should be a directory reads as an empty one.
  run("touch dd/notadir");
  Result unreadable = in_dd("VORNICDIR=notadir " + v);
  EXPECT_EQ(unreadable.status, 0);
  EXPECT_EQ(unreadable.err, "");
  // VORNICDIR entries: 1.a.out (too short to be a profile, which shows it
  // was taken), not x.a.out.
  run("printf 'abc' > dd/v/1.a.out && cp dd/a.out.Counts dd/v/x.a.out");
  Result dir = in_dd("VORNICDIR=v " + v);
  EXPECT_EQ(dir.status, 1);
  EXPECT_EQ(dir.err, "'v/1.a.out' is too short to be a profile\n");
  run("printf 'abc' > dd/mon.out");
  Result mon = in_dd("VORNICDIR=v " + v);
  EXPECT_EQ(mon.status, 1);
  EXPECT_EQ(mon.err, "'./mon.out' is too short to be a profile\n");
  Result zalto = in_dd("VORNICDIR=v " + v + " -zalto");
  EXPECT_EQ(zalto.status, 0);
  EXPECT_EQ(zalto.err, "");
  Result merge = in_dd(v + " -zalto -merge m.Counts");
  EXPECT_EQ(merge.status, 0);
  EXPECT_EQ(merge.err, "");
  size_t end = merge.out.find(" \n\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(merge.out.size(), end + 3) << merge.out;
  EXPECT_EQ(merge.out.rfind("Profile listing generated ", 0), 0u);
  EXPECT_EQ(slurp("dd/m.Counts"), slurp("dd/a.out.Counts"));
}

}  // namespace
