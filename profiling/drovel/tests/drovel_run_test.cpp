// drovel over real programs: the annotated listing word by word against
// objdump, procedure labels against nm, and, for programs instrumented by
// zalto and run under qemu, each block's count and the run's instruction
// total against qemu's own count of every address.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/prof_test_util.h"

namespace {

using namespace proftest;

std::string drovel_bin() { return std::string(DROVEL_BIN); }

struct Listed {
  struct Block {
    std::vector<std::pair<uint32_t, uint32_t>> words;  // address, word
    uint32_t times = 0;
    std::string label;  // the label printed before it, if any
  };
  std::vector<Block> blocks;
  std::string report;  // after the form feed
};

Listed parse(const std::string &out) {
  static const std::regex word_re(R"(^ *\d+ (?: *\d+ |     )([0-9a-f]{6}) ([0-9a-f]{8})\t.*$)");
  static const std::regex end_re(R"(^/\* \d+ total cycles executed (\d+) times .*\*/$)");
  static const std::regex label_re(R"(^([A-Za-z_.$][A-Za-z0-9_.$]*):$)");
  Listed l;
  size_t ff = out.find('\f');
  std::istringstream in(out.substr(0, ff));
  if (ff != std::string::npos) l.report = out.substr(ff + 1);
  std::string line, label;
  Listed::Block cur;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, word_re)) {
      if (cur.words.empty()) cur.label = label, label.clear();
      cur.words.push_back({uint32_t(std::stoul(m[1], nullptr, 16)), uint32_t(std::stoul(m[2], nullptr, 16))});
    } else if (std::regex_match(line, m, end_re)) {
      cur.times = uint32_t(std::stoul(m[1]));
      l.blocks.push_back(cur);
      cur = Listed::Block();
    } else if (std::regex_match(line, m, label_re)) {
      label = m[1];
    }
  }
  return l;
}

// Every block of the address file, in address order, each word as objdump
// shows it, each procedure's label before its first block, with -nocounts.
TEST(DrovelRun, NocountsListingAgreesWithObjdump) {
  for (const char *prog : {"static_exe", "loops", "static.coff"}) {
    SCOPED_TRACE(prog);
    run(std::string("cp ") + fx(prog) + " " + prog);
    ASSERT_EQ(run(zalto_bin() + " " + prog + " -quiet").status, 0);
    std::vector<uint32_t> a = words_be(slurp(std::string(prog) + ".Addrs"));
    ASSERT_GE(a.size(), 4u);
    Result r = run(drovel_bin() + " " + prog + " -nocounts -disassemble");
    ASSERT_EQ(r.status, 0) << r.err;
    Listed l = parse(r.out);
    ASSERT_EQ(l.blocks.size(), a.size() - 3);  // magic, hash and the terminator

    uint32_t end = 0;
    auto words = objdump_words(fx(prog), &end);
    const uint32_t start = words.begin()->first;
    for (size_t k = 0; k < l.blocks.size(); ++k) {
      const Listed::Block &b = l.blocks[k];
      EXPECT_EQ(b.times, 1u);
      ASSERT_EQ(b.words.size(), a[k + 3] - a[k + 2]) << k;
      for (size_t j = 0; j < b.words.size(); ++j) {
        uint32_t at = start + 4 * (a[k + 2] + uint32_t(j));
        EXPECT_EQ(b.words[j].first, at & 0xffffff);
        EXPECT_EQ(b.words[j].second, words[at]) << std::hex << at;
      }
    }
    // Labels: the procedures of the symbolic tables (the COFF copy keeps
    // none) at the block of their address.
    std::map<uint32_t, std::string> labels;
    for (const Listed::Block &b : l.blocks)
      if (!b.label.empty()) labels[b.words.front().first] = b.label;
    if (std::string(prog) == "static.coff") {
      EXPECT_TRUE(labels.empty());
    } else {
      std::map<std::string, uint32_t> expect;
      std::vector<std::string> names = std::string(prog) == "loops"
                                           ? std::vector<std::string>{"sys_write", "leaf", "depth", "fall", "put_num", "main"}
                                           : std::vector<std::string>{"sys_write", "classify", "scaled", "main", "helper",
                                                                      "widen"};
      for (auto &[addr, n] : nm_text(fx(prog)))
        for (const std::string &want : names)
          if (n == want) expect[want] = addr & 0xffffff;
      ASSERT_EQ(expect.size(), names.size());
      EXPECT_EQ(labels.size(), names.size());
      for (auto &[n, addr] : expect) EXPECT_EQ(labels[addr], n);
    }
    EXPECT_EQ(l.report.substr(0, std::string("drovel ").size() + std::string(prog).size() + 1),
              "drovel " + std::string(prog) + " ");
  }
}

// Counts from a run under qemu: each listed block's count is qemu's count
// of its first word, the instruction total is every instruction qemu ran,
// and -dislimit 1 keeps the blocks of at least 1 % of them.
TEST(DrovelRun, CountsAgreeWithQemu) {
  instrument_and_run({"loops", false});
  auto q = qemu_counts("qemu-mips", fx("loops"), "");
  uint64_t ran = 0;
  for (auto &[a, n] : q) ran += n;

  Result r = run(drovel_bin() + " loops -disassemble");
  ASSERT_EQ(r.status, 0) << r.err;
  Listed l = parse(r.out);
  ASSERT_FALSE(l.blocks.empty());
  std::map<uint32_t, uint64_t> q24;
  for (auto &[a, n] : q) q24[a & 0xffffff] = n;
  for (const Listed::Block &b : l.blocks) EXPECT_EQ(b.times, q24[b.words.front().first]) << b.words.front().first;
  EXPECT_EQ(l.report.substr(0, 28), "drovel loops -disassemble:\n ");
  char want[64];
  std::snprintf(want, sizeof want, "\n%10llu (1.000) instructions\n", static_cast<unsigned long long>(ran));
  EXPECT_NE(l.report.find(want), std::string::npos) << l.report;

  // The blocks listed with -dislimit 1: counts of at least 1 % of the run.
  std::vector<uint32_t> a = words_be(slurp("loops.Addrs")), c = words_be(slurp("loops.Counts"));
  ASSERT_EQ(c.size() + 1, a.size());
  uint64_t dinst = 0;
  for (size_t k = 2; k + 1 < a.size(); ++k) dinst += uint64_t(a[k + 1] - a[k]) * c[k];
  EXPECT_EQ(dinst, ran);
  const uint32_t limit = uint32_t(double(dinst) * 0.01);
  size_t want_blocks = 0;
  for (size_t k = 2; k + 1 < a.size(); ++k) want_blocks += c[k] && c[k] >= limit;
  Result d = run(drovel_bin() + " loops -dislimit 1");
  ASSERT_EQ(d.status, 0) << d.err;
  Listed dl = parse(d.out);
  EXPECT_EQ(dl.blocks.size(), want_blocks);
  for (const Listed::Block &b : dl.blocks) EXPECT_GE(b.times, limit);
  EXPECT_LT(want_blocks, l.blocks.size());
}

// Damaged block files: a cut one ends with status 1, a flipped bit with 0
// or 1, and never a sanitizer report.
TEST(DrovelRun, DamagedBlockFiles) {
  instrument_and_run({"loops", false});
  const std::string addrs = slurp("loops.Addrs"), counts = slurp("loops.Counts");
  for (int which = 0; which < 2; ++which) {
    const std::string &orig = which ? counts : addrs;
    const char *name = which ? "d.Counts" : "d.Addrs";
    for (int step = 0; step < 16; ++step) {
      std::string b = orig;
      bool cut = step % 2;
      if (cut) b.resize(b.size() * size_t(step) / 16);
      else b[(b.size() * size_t(step) / 16 + 3) % b.size()] ^= char(1 << (step % 8));
      std::ofstream("d.Addrs", std::ios::binary) << addrs;
      std::ofstream("d.Counts", std::ios::binary) << counts;
      std::ofstream(name, std::ios::binary) << b;
      Result r = run(drovel_bin() + " loops -bbaddrs d.Addrs -bbcounts d.Counts -disassemble");
      if (cut) EXPECT_EQ(r.status, 1) << name << " " << step << r.err;
      else EXPECT_TRUE(r.status == 0 || r.status == 1) << name << " " << step << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
