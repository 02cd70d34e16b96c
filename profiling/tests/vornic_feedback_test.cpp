// vornic's feedback file against reality: the loop program and the
// two-file program instrumented by zalto and run under qemu, the file read
// by a reader of its own and compared with qemu's counts, nm's procedures
// and the save masks of the compiler's assembly output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fb_reader.h"
#include "prof_test_util.h"

namespace {

using namespace proftest;

std::string vornic_bin() { return std::string(VORNIC_BIN); }

// .mask and .fmask of each procedure in gcc's assembly output.
std::map<std::string, std::pair<uint32_t, uint32_t>> masks(const std::string &source) {
  std::map<std::string, std::pair<uint32_t, uint32_t>> m;
  std::istringstream in(run("mips-linux-gnu-gcc -O0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -S -o - " +
                            std::string(FIXTURE_SRC) + "/" + source).out);
  std::string l, cur;
  static const std::regex ent(R"(^\s*\.ent\s+(\S+))"), mask(R"(^\s*\.(f?mask)\s+0x([0-9a-f]+),)");
  std::smatch x;
  while (std::getline(in, l)) {
    if (std::regex_search(l, x, ent)) cur = x[1];
    else if (std::regex_search(l, x, mask)) {
      uint32_t v = uint32_t(std::stoul(x[2], nullptr, 16));
      (x[1] == "mask" ? m[cur].first : m[cur].second) = v;
    }
  }
  return m;
}

struct Program {
  const char *prog;
  std::vector<std::string> objects, sources;
};

TEST(VornicFeedback, FileAgreesWithQemu) {
  const Program programs[] = {{"loops", {"loops.o"}, {"loops.c"}},
                              {"static_exe", {"fx1.o", "fx2.o"}, {"fx1.c", "fx2.c"}}};
  for (const Program &pg : programs) {
    SCOPED_TRACE(pg.prog);
    instrument_and_run({pg.prog, false});
    std::vector<Proc> procs = measure(pg.prog, pg.objects);
    ASSERT_FALSE(procs.empty());
    std::map<std::string, std::pair<uint32_t, uint32_t>> mask;
    for (const std::string &s : pg.sources) mask.merge(masks(s));
    // Eight characters: the name's string ends in four NULs (the reader
    // checks every padding).
    unlink("ffff.fbk");
    Result r = run("TZ=UTC " + vornic_bin() + " -zalto -feedback ffff.fbk " + pg.prog);
    ASSERT_EQ(r.status, 0) << r.err;
    fbtest::File f = fbtest::parse(slurp("ffff.fbk"));
    EXPECT_EQ(f.h[0], 0x64656566u);
    EXPECT_EQ(f.h[1], procs.size());  // each has blocks, so each has its invocation count
    EXPECT_EQ(f.h[2], procs.size());
    EXPECT_EQ(f.h[3], uint32_t(getuid()));
    EXPECT_EQ(f.h[4], uint32_t(getgid()));
    EXPECT_EQ(f.h[5], uint32_t(geteuid()));
    EXPECT_EQ(f.h[6], uint32_t(getegid()));
    EXPECT_EQ(f.h[8], 3u);
    EXPECT_EQ(f.h[9], 0u);
    for (int k = 10; k < 17; ++k) EXPECT_EQ(f.h[k], 0u) << k;
    EXPECT_EQ(f.args, (std::vector<std::string>{vornic_bin(), "-zalto", "-feedback", "ffff.fbk", pg.prog}));
    // The listing's start time, as ctime writes it.
    EXPECT_TRUE(std::regex_match(f.time.substr(0, 24),
                                 std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d \d{4})")))
        << f.time;
    EXPECT_EQ(f.time.substr(24), std::string("\n\0\0\0", 4));
    EXPECT_NE(r.out.find("Profile listing generated " + f.time.substr(0, 24) + " with:"), std::string::npos);

    // The block leaders of the address file (word indices from the start
    // of the text; zeros are taken-branch counters) and qemu's count of each.
    uint32_t end = 0;
    const uint32_t lo = objdump_words(fx(pg.prog), &end).begin()->first;
    auto q = qemu_counts("qemu-mips", fx(pg.prog), "");
    std::vector<uint32_t> aw = words_be(slurp(std::string(pg.prog) + ".Addrs"));
    ASSERT_GT(aw.size(), 3u);
    std::vector<uint32_t> leaders;
    for (size_t k = 2; k + 1 < aw.size(); ++k)
      if (aw[k] || k == 2) leaders.push_back(lo + 4 * aw[k]);

    std::map<std::string, const Proc *> by_name;
    for (const Proc &p : procs) by_name[p.name] = &p;
    // Names: "file", NUL, "name", ascending by cycles.
    ASSERT_EQ(f.names.size(), procs.size());
    uint64_t last = 0;
    for (size_t k = 0; k < f.names.size(); ++k) {
      std::string name = fbtest::proc_name(f, uint32_t(k));
      ASSERT_TRUE(by_name.count(name)) << name;
      const Proc *p = by_name[name];
      EXPECT_EQ(f.names[k], p->file + std::string(1, '\0') + p->name);
      EXPECT_GE(p->cycles, last) << name;
      last = p->cycles;
    }
    // Entries: descending by cycles, with qemu's figures.
    ASSERT_EQ(f.entries.size(), procs.size());
    uint64_t prev = UINT64_MAX;
    for (const fbtest::Entry &e : f.entries) {
      std::string name = fbtest::proc_name(f, e.w[0]);
      SCOPED_TRACE(name);
      ASSERT_TRUE(by_name.count(name));
      const Proc &p = *by_name[name];
      uint64_t cycles = uint64_t(e.w[4]) << 32 | e.w[3];
      EXPECT_LE(cycles, prev);
      prev = cycles;
      EXPECT_EQ(e.w[1], 0u);  // GNU's assembler writes no line numbers
      EXPECT_EQ(e.w[2], p.own);
      EXPECT_EQ(cycles, p.cycles);
      EXPECT_EQ(e.w[5], p.instrs);
      EXPECT_EQ(e.w[6], p.sites.size());
      EXPECT_EQ(e.w[6], e.calls.size());
      EXPECT_EQ(e.w[7], e.blocks.size());
      ASSERT_TRUE(mask.count(name));
      EXPECT_EQ(e.w[8], mask[name].first);
      EXPECT_EQ(e.w[9], mask[name].second);
      EXPECT_EQ(e.w[10] | e.w[11] | e.w[12], 0u);
      // One call entry per call site, with the count of its jal.
      std::multiset<std::pair<std::string, uint64_t>> want, got;
      for (const Proc::Site &s : p.sites) want.insert({s.from->name, s.count});
      for (const fbtest::Call &c : e.calls) {
        got.insert({fbtest::proc_name(f, c.caller), c.count});
        EXPECT_EQ(c.line, 0xFFFFFFFFu);
      }
      EXPECT_EQ(got, want);
      // The first block is the entry; without lines every block's line is -1.
      ASSERT_FALSE(e.blocks.empty());
      EXPECT_EQ(e.blocks[0].second, p.own);
      for (auto &b : e.blocks) EXPECT_EQ(b.first, 0xFFFFFFFFu);
      uint32_t next = end;
      for (const Proc &o : procs)
        if (o.addr > p.addr && o.addr < next) next = o.addr;
      std::vector<uint64_t> want_blocks, got_blocks;
      for (uint32_t a : leaders)
        if (a >= p.addr && a < next) want_blocks.push_back(q.count(a) ? q[a] : 0);
      for (auto &b : e.blocks) got_blocks.push_back(b.second);
      EXPECT_EQ(got_blocks, want_blocks);
    }
    if (pg.prog == std::string("loops")) {
      // Five call sites in main for put_num; main is called from nowhere.
      for (const fbtest::Entry &e : f.entries) {
        std::string name = fbtest::proc_name(f, e.w[0]);
        if (name == "put_num") {
          ASSERT_EQ(e.calls.size(), 5u);
          for (auto &c : e.calls) EXPECT_EQ(fbtest::proc_name(f, c.caller), "main");
        }
        if (name == "main") {
          EXPECT_TRUE(e.calls.empty());
        }
      }
    }
  }
}

// With every procedure left out: no entries, yet every name string.
TEST(VornicFeedback, NoProcedureEntries) {
  instrument_and_run({"loops", false});
  unlink("none.fb");
  Result r = run(vornic_bin() + " -zalto -only nosuch -feedback none.fb loops");
  EXPECT_EQ(r.status, 1);
  std::string b = slurp("none.fb");
  fbtest::File f = fbtest::parse(b);
  EXPECT_EQ(f.h[1], 0u);
  EXPECT_EQ(f.h[2], 6u);
  EXPECT_EQ(f.names.size(), 6u);
  EXPECT_TRUE(f.entries.empty());
  // A name of nine characters ends in three NULs.
  EXPECT_NE(b.find(std::string("sys_write\0\0\0", 12)), std::string::npos);
}

TEST(VornicFeedback, WriteFailures) {
  instrument_and_run({"loops", false});
  Result full = run(vornic_bin() + " -zalto -feedback /dev/full loops");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Writing feedback header: No space left on device\n");
  Result missing = run(vornic_bin() + " -zalto -feedback nodir/x.fb loops");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "nodir/x.fb: No such file or directory\n");
}

}  // namespace
