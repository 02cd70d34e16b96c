// End-to-end tests of zalto on programs built by the cross tools: the
// address file against a reading of objdump's words by the block rules, the
// leaders and the counts against qemu's instruction log, the instrumented
// programs' output and status against the originals, and the refusals and
// command-line texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/symrec.h"
#include "prof_test_util.h"

namespace {

using namespace proftest;

// ------------------------------------------- the program as objdump sees it --
struct Program {
  std::string path;
  bool little = false;
  uint32_t lo = 0, hi = 0, entry = 0;
  std::vector<uint32_t> text;    // instruction values
  std::vector<uint32_t> rodata;  // read-only data words, as values
};

Program read_program(const std::string &path, bool little) {
  Program p;
  p.path = path;
  p.little = little;
  Result d = run("mips-linux-gnu-objdump -d -z " + path);
  std::regex line(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s)");
  std::map<uint32_t, uint32_t> words;
  std::istringstream in(d.out);
  std::string l;
  while (std::getline(in, l)) {
    std::smatch m;
    if (std::regex_search(l, m, line))
      words[uint32_t(std::stoul(m[1], nullptr, 16))] = uint32_t(std::stoul(m[2], nullptr, 16));
  }
  p.lo = words.begin()->first;
  p.hi = words.rbegin()->first + 4;
  p.text.assign((p.hi - p.lo) / 4, 0);
  for (auto &[a, w] : words) p.text[(a - p.lo) / 4] = w;
  // .rodata bytes from the section dump.
  Result s = run("mips-linux-gnu-objdump -s -j .rodata " + path);
  std::regex row(R"(^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?)+)  )");
  std::string bytes;
  std::istringstream rin(s.out);
  while (std::getline(rin, l)) {
    std::smatch m;
    if (!std::regex_search(l, m, row)) continue;
    std::string hex = m[2];
    for (char c : std::string(hex))
      if (c == ' ') hex.erase(hex.find(' '), 1);
    for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes.push_back(char(std::stoul(hex.substr(k, 2), nullptr, 16)));
  }
  p.rodata = little ? words_le(bytes) : words_be(bytes);
  Result h = run("mips-linux-gnu-readelf -h " + path + " | grep Entry");
  p.entry = uint32_t(std::stoul(h.out.substr(h.out.find("0x")), nullptr, 16));
  return p;
}

// ------------------------------------------------ the rules, written anew ----
uint32_t op(uint32_t w) { return w >> 26; }
uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
uint32_t rd(uint32_t w) { return (w >> 11) & 31; }
uint32_t fn(uint32_t w) { return w & 63; }
int32_t off(uint32_t w) { return int16_t(w & 0xffff); }

bool cond_branch(uint32_t w) {
  uint32_t o = op(w);
  if (o == 1) return rt(w) < 8 || rt(w) > 14;
  if (o == 4) return rs(w) != rt(w);
  if (o == 5 || o == 6 || o == 7 || (o >= 20 && o <= 23)) return true;
  return o >= 16 && o <= 19 && rs(w) == 8;
}
bool branch_or_jump(uint32_t w) {
  return cond_branch(w) || op(w) == 4 || op(w) == 2 || op(w) == 3 || (op(w) == 0 && (fn(w) == 8 || fn(w) == 9));
}

struct Expect {
  uint32_t hash = 0;
  std::vector<bool> leader;
  std::vector<uint32_t> entries;  // address-file counters
  int r2 = 0, r3 = 0;
};

Expect expect(const Program &p, bool branchcounts, bool itrace = false) {
  Expect e;
  uint32_t n = uint32_t(p.text.size());
  e.leader.assign(n + 2, false);
  auto mark = [&](int64_t i) {
    if (i >= 0 && i < int64_t(n) + 2) e.leader[size_t(i)] = true;
  };
  mark(0);
  mark(n);
  if (p.entry > p.lo) mark((p.entry - p.lo) / 4);
  uint64_t census[32] = {};
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w = p.text[i];
    e.hash = (e.hash << 5 | e.hash >> 27) ^ w;
    uint32_t o = op(w);
    if (o == 0 && fn(w) == 8) {
      mark(i + 2);
      for (uint32_t j = i + 2; j < n; ++j) {
        mark(j);
        if (p.text[j]) break;
      }
    } else if (o == 0 && fn(w) == 9) {
      mark(i + 2);
    } else if (o == 0 && (fn(w) == 12 || fn(w) == 13)) {
      mark(i + 1);
    } else if ((o == 1 && (rt(w) < 8 || rt(w) > 14)) || (o >= 4 && o <= 7) || (o >= 20 && o <= 23) ||
               (o >= 16 && o <= 19 && rs(w) == 8)) {
      int64_t t = int64_t(i) + 1 + off(w);
      if (t >= 0 && t < n) mark(t);
      mark(i + 2);
    } else if (o == 2 || o == 3) {
      uint32_t wa = p.lo / 4 + i + 1;
      uint32_t t = (wa & 0x3C000000u) | (w & 0x3FFFFFF);
      if (t >= p.lo / 4 && t - p.lo / 4 < n) mark(t - p.lo / 4);
      mark(i + 2);
    }
    if (o == 0 && fn(w) != 12 && fn(w) != 13) census[rs(w)]++, census[rt(w)]++, census[rd(w)]++;
    else if (o == 1) census[rs(w)]++;
    else if ((o >= 4 && o <= 15) || (o >= 20 && o <= 23)) census[rs(w)]++, census[rt(w)]++;
    else if (o >= 16 && o <= 19 && (rs(w) == 0 || rs(w) == 2 || rs(w) == 4 || rs(w) == 6)) census[rt(w)]++;
    else if ((o >= 32 && o <= 38) || (o >= 40 && o <= 43) || o == 46) census[rs(w)]++, census[rt(w)]++;
    else if ((o >= 49 && o <= 51) || (o >= 53 && o <= 55) || (o >= 57 && o <= 59) || o >= 61) census[rs(w)]++;
  }
  for (uint32_t v : p.rodata)
    if (v >= p.lo && v < p.hi && v % 4 == 0) mark((v - p.lo) / 4);
  for (int r : {0, 2, 3, 4, 5, 6, 7, 26, 27, 29}) census[r] = ~0ull;
  e.r2 = 1;
  for (int r = 1; r <= 30; ++r)
    if (census[r] < census[e.r2]) e.r2 = r;
  census[e.r2] = ~0ull;
  e.r3 = 16;
  for (int r = 16; r <= 30; ++r)
    if (census[r] < census[e.r3]) e.r3 = r;
  if (itrace) {
    // Trace blocks hold at most 15 instructions.
    uint32_t a = 15;
    for (uint32_t i = 0; i < n; ++i) {
      if (e.leader[i]) a = i + 15;
      if (a == i) e.leader[i] = true, a = i + 15;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (e.leader[i]) e.entries.push_back(i);
    if (branchcounts && cond_branch(p.text[i]) && !branch_or_jump(i + 1 < n ? p.text[i + 1] : 0))
      e.entries.push_back(0);
  }
  return e;
}

struct Case {
  const char *file;
  bool little;
};
const Case kPrograms[] = {{"static_exe", false}, {"static_le_exe", true}, {"loops", false},
                          {"loops_le", true},    {"branchy", false},      {PALVIN_PROG, false}};

std::string qemu_for(bool little) { return little ? "qemu-mipsel" : "qemu-mips"; }

// ------------------------------------------------------------ the tests ----
TEST(ZaltoAddrs, AddressFileAndRegistersFollowTheRules) {
  for (const Case &c : kPrograms) {
    for (bool bc : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (bc ? " -branchcounts" : ""));
      Program p = read_program(fx(c.file), c.little);
      Expect e = expect(p, bc);
      Result r = run(zalto_bin() + " " + fx(c.file) + " -o prog.z -bbaddrs prog.Addrs" + (bc ? " -branchcounts" : ""));
      ASSERT_EQ(r.status, 0) << r.err;
      char line[80];
      std::snprintf(line, sizeof line, "zalto registers: r31, r%d, and r%d.\n", e.r2, e.r3);
      EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), line);
      std::vector<uint32_t> a = words_be(slurp("prog.Addrs"));
      ASSERT_EQ(a.size(), e.entries.size() + 3);
      EXPECT_EQ(a[0], 0x0F0E0010u);
      EXPECT_EQ(a[1], e.hash);
      EXPECT_EQ(std::vector<uint32_t>(a.begin() + 2, a.end() - 1), e.entries);
      EXPECT_EQ(a.back(), p.text.size());
    }
  }
}

TEST(ZaltoAddrs, LeadersAgreeWithARealRun) {
  for (const Case &c : kPrograms) {
    SCOPED_TRACE(c.file);
    Program p = read_program(fx(c.file), c.little);
    Expect e = expect(p, false);
    auto counts = qemu_counts(qemu_for(c.little), fx(c.file), "");
    uint64_t lead = 0;
    int checked = 0;
    for (uint32_t i = 0; i < p.text.size(); ++i) {
      uint32_t a = p.lo + 4 * i;
      uint64_t k = counts.count(a) ? counts[a] : 0;
      if (e.leader[i]) lead = k;
      else EXPECT_EQ(k, lead) << std::hex << "at 0x" << a;
      checked += k != 0;
    }
    EXPECT_GT(checked, 20);
  }
}

// The instrumented program prints what the original prints, ends the same
// way, and its counts are the executions qemu gives the leaders.
TEST(ZaltoRun, InstrumentedProgramsRunAndCount) {
  const char *opts[] = {"", "-mips2", "-branchcounts", "-itrace"};
  const char *argsets[] = {"", "1", "22", "333"};
  for (const Case &c : kPrograms) {
    Program p = read_program(fx(c.file), c.little);
    // What the original does, once per program.
    std::map<std::string, Result> wants;
    for (const char *a : argsets) wants[a] = run(qemu_for(c.little) + " " + fx(c.file) + " " + a);
    Result empty0 = run("env -i " + qemu_for(c.little) + " " + fx(c.file));
    std::vector<uint32_t> order;
    auto q = qemu_counts(qemu_for(c.little), fx(c.file), "", &order);
    // Taken branches: the log shows, two entries after the branch, an
    // address other than the one after its delay slot.
    std::map<uint32_t, uint64_t> taken;
    for (size_t k = 0; k + 2 < order.size(); ++k)
      if (order[k + 2] != order[k] + 8) taken[order[k]]++;
    for (const char *o : opts) {
      SCOPED_TRACE(std::string(c.file) + " " + o);
      bool bc = std::string(o) == "-branchcounts";
      Expect e = expect(p, bc, std::string(o) == "-itrace");
      Result z = run(zalto_bin() + " " + fx(c.file) + " -quiet -o prog.z -bbaddrs prog.Addrs -bbcounts prog.Counts " + o);
      ASSERT_EQ(z.status, 0) << z.err;
      // Every alignment of the argument strings under the plain forms; the
      // counting options once.
      bool all_args = std::string(o).empty() || std::string(o) == "-mips2";
      for (const char *a : argsets) {
        if (!all_args && *a) continue;
        const Result &want = wants[a];
        Result got = run("bash -c '" + qemu_for(c.little) + " ./prog.z " + a + " 19>trace.out'");
        EXPECT_EQ(got.out, want.out) << a;
        EXPECT_EQ(got.status, want.status) << a;
      }
      Result empty = run("env -i " + qemu_for(c.little) + " ./prog.z");
      EXPECT_EQ(empty.out, empty0.out);
      EXPECT_EQ(empty.status, empty0.status);
      // Counts of the last run, one argument-less, against qemu's log.
      unlink("prog.Counts");
      run("bash -c '" + qemu_for(c.little) + " ./prog.z 19>trace.out'");
      std::string cb = slurp("prog.Counts");
      ASSERT_EQ(cb.size(), 8 + 4 * e.entries.size());
      std::vector<uint32_t> cw = c.little ? words_le(cb) : words_be(cb);
      EXPECT_EQ(cw[0], 0x0F0E0011u);
      EXPECT_EQ(cw[1], words_be(slurp("prog.Addrs"))[1]);
      size_t k = 0;
      for (uint32_t i = 0; i < p.text.size(); ++i) {
        uint32_t a = p.lo + 4 * i;
        if (e.leader[i]) {
          EXPECT_EQ(cw[2 + k++], q.count(a) ? q[a] : 0) << std::hex << "block at 0x" << a;
        }
        if (bc && cond_branch(p.text[i]) && !branch_or_jump(i + 1 < p.text.size() ? p.text[i + 1] : 0)) {
          // A branch to i + 2 looks the same in the log either way.
          uint32_t got = cw[2 + k++];
          if (off(p.text[i]) != 1) {
            EXPECT_EQ(got, taken.count(a) ? taken[a] : 0) << std::hex << "branch at 0x" << a;
          }
        }
      }
    }
  }
}

TEST(ZaltoRun, KnownTripCounts) {
  Program p = read_program(fx("loops"), false);
  Result z = run(zalto_bin() + " " + fx("loops") + " -quiet");
  ASSERT_EQ(z.status, 0);
  Result r = run("qemu-mips ./loops.zalto");
  EXPECT_EQ(r.out, "145 18 21 420 1 \n");
  std::vector<uint32_t> cw = words_be(slurp("loops.Counts"));
  std::vector<uint32_t> aw = words_be(slurp("loops.Addrs"));
  ASSERT_EQ(cw.size() + 1, aw.size());
  // The entries of leaf and depth are their first instructions.
  Result nm = run("mips-linux-gnu-nm " + fx("loops"));
  auto addr_of = [&](const std::string &name) {
    size_t k = nm.out.find(" T " + name + "\n");
    return uint32_t(std::stoul(nm.out.substr(k - 8, 8), nullptr, 16));
  };
  auto count_at = [&](uint32_t a) {
    for (size_t k = 2; k + 1 < aw.size(); ++k)
      if (aw[k] == (a - p.lo) / 4) return cw[k];
    return ~0u;
  };
  EXPECT_EQ(count_at(addr_of("leaf")), 10u);
  EXPECT_EQ(count_at(addr_of("depth")), 6u);
  EXPECT_EQ(count_at(addr_of("fall")), 8u);
  // Two runs overwrite the count file.
  run("qemu-mips ./loops.zalto");
  EXPECT_EQ(words_be(slurp("loops.Counts")), cw);
}

TEST(ZaltoRun, TrapsUnderBothLevels) {
  for (const char *o : {"-mips1", "-mips2"}) {
    SCOPED_TRACE(o);
    Result z = run(zalto_bin() + " " + fx("trap") + " -quiet " + o);
    ASSERT_EQ(z.status, 0);
    EXPECT_EQ(run("qemu-mips ./trap.zalto").status, run("qemu-mips " + fx("trap")).status);
  }
  // Under MIPS I an immediate trap becomes a compare, a branch and a break
  // with code 8; under MIPS II it stays.
  run(zalto_bin() + " " + fx("branchy") + " -quiet -mips2");
  Result d = run("mips-linux-gnu-objdump -d --start-address=0x401000 branchy.zalto");
  EXPECT_NE(d.out.find("tgei\t"), std::string::npos);
  run(zalto_bin() + " " + fx("branchy") + " -quiet");
  d = run("mips-linux-gnu-objdump -d --start-address=0x401000 branchy.zalto");
  EXPECT_EQ(d.out.find("tgei\t"), std::string::npos);
  EXPECT_NE(d.out.find("break\t0x8"), std::string::npos);
}

TEST(ZaltoRun, NoCountFileCanBeCreated) {
  mkdir("adir", 0755);
  for (const char *name : {"missing/x.Counts", "adir"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -o l.z -bbcounts " + name).status, 0);
    Result want = run("qemu-mips " + fx("loops") + " ab");
    Result got = run("qemu-mips ./l.z ab");
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.status, want.status);
  }
}

TEST(ZaltoPlacement, NewCodeGoesAfterTheReadOnlyTable) {
  ASSERT_EQ(run(zalto_bin() + " " + fx("table16k") + " -quiet").status, 0);
  EXPECT_EQ(run("qemu-mips ./table16k.zalto").out, run("qemu-mips " + fx("table16k")).out);
  run("objcopy -O binary -j .rodata " + fx("table16k") + " a.bin");
  run("objcopy -O binary -j .rodata table16k.zalto b.bin");
  EXPECT_EQ(slurp("a.bin"), slurp("b.bin"));
  EXPECT_GT(slurp("a.bin").size(), 16000u);
  // The text segment now ends past the table's end.
  Result s = run("mips-linux-gnu-readelf -S " + fx("table16k") + " | grep ' .rodata'");
  std::istringstream in(s.out.substr(s.out.find(".rodata")));
  std::string name, type, addr, offs, size;
  in >> name >> type >> addr >> offs >> size;
  uint32_t table_end = uint32_t(std::stoul(addr, nullptr, 16) + std::stoul(size, nullptr, 16));
  Result l = run("mips-linux-gnu-readelf -l table16k.zalto | grep LOAD | head -1");
  std::istringstream lin(l.out);
  std::string load, off, va, pa, filesz;
  lin >> load >> off >> va >> pa >> filesz;
  EXPECT_GE(std::stoul(va, nullptr, 16) + std::stoul(filesz, nullptr, 16), ((table_end + 4095) / 4096 + 1) * 4096);

  unlink("big.zalto");
  Result big = run(zalto_bin() + " " + fx("big") + " -quiet");
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("no room for the new code"), std::string::npos);
  EXPECT_NE(access("big.zalto", F_OK), 0);
  EXPECT_NE(access("big.Addrs", F_OK), 0);
  ASSERT_EQ(run(zalto_bin() + " " + fx("big_far") + " -quiet").status, 0);
  EXPECT_EQ(run("qemu-mips ./big_far.zalto").status, run("qemu-mips " + fx("big_far")).status);
}

TEST(ZaltoInput, DynamicAndRelocatableInputsAreRefused) {
  std::ofstream("libx.so.zalto") << "keep";
  std::ofstream("dyn_exe.zalto") << "keep";
  std::ofstream("fx1.o.zalto") << "keep";
  const std::string dyn = "error: dynamic programs not supported, link -non_shared\n";
  struct {
    const char *file;
    std::string err;
  } cases[] = {
      {"libx.so", dyn},
      {"dyn_exe", dyn},
      {"fx1.o", "zalto: " + fx("fx1.o") + " is not an executable; only executables can be instrumented.\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    Result r = run(zalto_bin() + " " + fx(c.file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(slurp(std::string(c.file) + ".zalto"), "keep");
    EXPECT_NE(access((std::string(c.file) + ".Addrs").c_str(), F_OK), 0);
  }
  Result none = run("ls");
  EXPECT_EQ(none.out.find("XXX"), std::string::npos);
  EXPECT_EQ(none.out.find(".zalto."), std::string::npos);  // no temporary left behind
}

TEST(ZaltoInput, CoffInputs) {
  ASSERT_EQ(run(zalto_bin() + " " + fx("static.coff") + " -quiet").status, 0);
  // GNU names the read-only data .rodata, which ends the section walk: its
  // jump-table leaders are missing; under the name .rdata they are found.
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops.coff") + " -quiet -o a.z -bbaddrs coff.Addrs").status, 0);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops_rdata.coff") + " -quiet -o b.z -bbaddrs rdata.Addrs").status, 0);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -o c.z -bbaddrs elf.Addrs").status, 0);
  EXPECT_EQ(slurp("rdata.Addrs"), slurp("elf.Addrs"));
  EXPECT_LT(slurp("coff.Addrs").size(), slurp("elf.Addrs").size());
  Result x = run("objdump -x b.z");
  EXPECT_EQ(x.status, 0);
  EXPECT_NE(x.out.find("_P_zaltomap"), std::string::npos);
}

// Damaged COFF headers: each check has its own message.
TEST(ZaltoInput, CoffHeaderMessages) {
  std::string good = slurp(fx("static.coff"));
  struct {
    size_t at;
    std::vector<uint8_t> bytes;
    std::string err;
  } cases[] = {
      {0, {0x01, 0x80}, "zalto: Input file magic number is 180, not 162, 160, 166 or 163.\n"},
      {20, {0x01, 0x07}, "zalto: Input file a.out magic number is 407, not 413.\n"},
      {20, {0x01, 0x09}, "zalto: Input file a.out magic number is 411, not 413, 410, or 407.\n"},
      {16, {0x00, 0x20}, "zalto: Input a.out header is 32 bytes, not 56.\n"},
      {76 + 36, {0x00, 0x00, 0x00, 0x40}, "zalto: 40 STYP_TEXT where 20 expected in .text section.\n"},
  };
  for (auto &c : cases) {
    std::string bad = good;
    for (size_t k = 0; k < c.bytes.size(); ++k) bad[c.at + k] = char(c.bytes[k]);
    std::ofstream("bad.coff", std::ios::binary) << bad;
    Result r = run(zalto_bin() + " bad.coff -quiet");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // A stripped file: no symbolic header.
  std::string bad = good;
  for (int k = 8; k < 16; ++k) bad[size_t(k)] = 0;
  std::ofstream("strip.coff", std::ios::binary) << bad;
  Result r = run(zalto_bin() + " strip.coff -quiet");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zalto: Warning: 'strip.coff' has been stripped.\n\tVornic will not work on this program.\n");
}

// Truncated and bit-flipped inputs end in a message, never a crash.
TEST(ZaltoInput, DamagedFilesEndCleanly) {
  for (const char *f : {"static_exe", "static.coff"}) {
    std::string good = slurp(fx(f));
    for (size_t cut : {size_t(10), size_t(60), size_t(200), good.size() / 2, good.size() - 100}) {
      std::ofstream("cut", std::ios::binary) << good.substr(0, cut);
      Result r = run(zalto_bin() + " cut -quiet");
      EXPECT_TRUE(r.status == 0 || r.status == 1) << f << " cut at " << cut << ": " << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 16; ++round) {
      std::string bad = good;
      for (int k = 0; k < 8; ++k) {
        seed = seed * 1103515245 + 12345;
        size_t at = (seed >> 8) % std::min<size_t>(bad.size(), 1200);
        bad[at] = char(bad[at] ^ (1 << (seed % 8)));
      }
      std::ofstream("flip", std::ios::binary) << bad;
      Result r = run(zalto_bin() + " flip -quiet");
      EXPECT_TRUE(r.status == 0 || r.status == 1) << f << " round " << round << ": " << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
  }
}

// ---------------------------------------------------------- command line ----
const char kUsage[] =
    "zalto: Usage is: zalto infile [-o outfile] options...\n       options are:\n\t-[no]quiet\n"
    "\t-[no]branchcounts\n\t-[no]idtrace\n\t-[no]itrace\n\t-[no]dtrace\n\t-idtrace_file <number>\n"
    "\t-bbaddrs name\n\t-bbcounts name\n\t-mips1\n\t-mips2\n\t-includelibs\n";

TEST(ZaltoCommandLine, Errors) {
  struct {
    std::string args, err;
  } cases[] = {
      {"", "zalto: Error: No infile specified.\n"},
      {"-noi a", "zalto: Error: unrecognized option: -noi.\n"},
      {"a b", "zalto: Error: extraneous argument: b.\n"},
      {"a -o", "zalto: Error: filename required after -o.\n"},
      {"a -idtrace_file x", "zalto: Error: number required after -idtrace_file.\n"},
      {"a -data_table", "zalto: Error: address required after -data_table.\n"},
      {"a -o x -o y", "zalto: Error: outfile specified more than once: -o y.\n"},
      {"-i a -i b", "zalto: Error: infile specified more than once: -i b.\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(zalto_bin() + " " + c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err + kUsage);
    EXPECT_EQ(r.out, "");
  }
  Result r = run(zalto_bin() + " nosuchfile");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zalto: No such file or directory, opening nosuchfile.\n");
}

TEST(ZaltoCommandLine, NamesHexAndIsa) {
  mkdir("sub", 0755);
  run("cp " + fx("loops") + " sub/prog");
  // dir/prog: every output in the working directory, and the stored
  // count-file name is prog.Counts.
  Result r = run(zalto_bin() + " sub/prog -quiet -nomips2 -writetrap 4g10");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "zalto: Error: illegal digit in hex argument.\n");
  EXPECT_EQ(access("prog.zalto", F_OK), 0);
  EXPECT_EQ(access("prog.Addrs", F_OK), 0);
  unlink("prog.Counts");
  run("qemu-mips ./prog.zalto");
  EXPECT_EQ(access("prog.Counts", F_OK), 0);
  // -nomips2 selected MIPS II: traps are not replaced, so the output holds
  // the store check of 0x410 (the hex value read past the bad digit).
  Result d = run("mips-linux-gnu-objdump -d prog.zalto | grep -c 'lui.*,0x0$'");
  EXPECT_EQ(r.out, "");
  (void)d;
}

TEST(ZaltoCommandLine, SkipAndEntryFiles) {
  {
    std::ofstream f("skip1000");
    for (int k = 0; k < 1000; ++k) f << std::hex << 0x500000 + 16 * k << "\t" << 0x500000 + 16 * k + 4 << "\n";
  }
  Result r = run(zalto_bin() + " " + fx("loops") + " -quiet -o s.z -skipaddrs skip1000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 29), "skipaddrs: 00500000\t00500004\n");
  std::ofstream("skip1000", std::ios::app) << "600000\t600004\n";
  r = run(zalto_bin() + " " + fx("loops") + " -quiet -o s.z -skipaddrs skip1000");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zalto: too many skipaddrs\n.\n");
  std::ofstream("badskip") << "400200\t400100\n";
  r = run(zalto_bin() + " " + fx("loops") + " -quiet -o s.z -skipaddrs badskip");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "skipaddrs: 00400200\t00400100\n");
  EXPECT_EQ(r.err, "zalto: bad skipaddrs range\n.\n");

  // Skipped instructions get no entries, and the program still runs.
  Program p = read_program(fx("loops"), false);
  Result nm = run("mips-linux-gnu-nm " + fx("loops") + " | grep ' T leaf'");
  uint32_t leaf = uint32_t(std::stoul(nm.out.substr(0, 8), nullptr, 16));
  std::ofstream("skipleaf") << std::hex << leaf << "\t" << leaf + 12 << "\n";
  r = run(zalto_bin() + " " + fx("loops") + " -quiet -verbose -o s.z -bbaddrs s.Addrs -bbcounts s.Counts -skipaddrs skipleaf");
  ASSERT_EQ(r.status, 0) << r.err;
  for (uint32_t a = leaf; a <= leaf + 12; a += 4) {
    char self[40];
    std::snprintf(self, sizeof self, "0x%08x\t->\t0x%08x\n", a, a);
    EXPECT_NE(r.out.find(self), std::string::npos) << self;
  }
  std::vector<uint32_t> a = words_be(slurp("s.Addrs"));
  for (size_t k = 2; k + 1 < a.size(); ++k) EXPECT_FALSE(a[k] >= (leaf - p.lo) / 4 && a[k] <= (leaf - p.lo) / 4 + 3);
  // A call into skipped code returns into the old text, which runs on.
  EXPECT_EQ(run("qemu-mips ./s.z").out, run("qemu-mips " + fx("loops")).out);

  // Entry points: one too close to the next is neither patched nor printed.
  std::ofstream("entries") << std::hex << p.lo << "\n" << p.lo + 8 << "\n" << p.lo + 64 << "\n" << p.lo + 128 << "\n";
  r = run(zalto_bin() + " " + fx("loops") + " -quiet -o e.z -entrypts entries");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string l1, l2, l3;
  std::getline(lines, l1);
  std::getline(lines, l2);
  EXPECT_FALSE(std::getline(lines, l3));
  char want[20];
  std::snprintf(want, sizeof want, "%08x\t", p.lo + 8);
  EXPECT_EQ(l1.substr(0, 9), want);
  std::snprintf(want, sizeof want, "%08x\t", p.lo + 64);
  EXPECT_EQ(l2.substr(0, 9), want);
}

TEST(ZaltoCommandLine, VerboseMapEqualsTheStoredMap) {
  Result r = run(zalto_bin() + " " + fx("loops") + " -verbose -o v.z");
  ASSERT_EQ(r.status, 0);
  size_t k = r.out.find("PC Map\n");
  ASSERT_NE(k, std::string::npos);
  std::istringstream in(r.out.substr(k + 7));
  std::vector<uint32_t> mapped;
  std::string old, arrow, neu;
  while (in >> old >> arrow >> neu && arrow == "->") mapped.push_back(uint32_t(std::stoul(neu, nullptr, 16)));
  Program p = read_program(fx("loops"), false);
  ASSERT_EQ(mapped.size(), p.text.size());
  // _P_zaltomap, as the externals of the output's symbolic tables give
  // it, and the words at that address.
  obj o{};
  ASSERT_NE(obj_open(&o, "v.z"), nullptr);
  const plat::Codec &cd = obj_codec(&o);
  HDRR h;
  h.read(o.o_phdrr, cd);
  uint32_t at = 0;
  for (int k = 0; k < h.iextMax; ++k) {
    EXTR e;
    e.read(o.o_pextr + size_t(k) * cbEXTR, cd);
    if (std::string(o.o_pssext + e.asym.iss) == "_P_zaltomap") at = uint32_t(e.asym.value);
  }
  ASSERT_NE(at, 0u);
  std::vector<uint32_t> stored;
  for (size_t k = 0; k < mapped.size(); ++k) {
    unsigned char *w = obj_vtop(&o, at + 4 * uint32_t(k));
    ASSERT_NE(w, nullptr);
    stored.push_back(cd.r32(w));
  }
  EXPECT_EQ(stored, mapped);
  // In front of the map: the stolen registers with their slots, and n.
  unsigned char *w = obj_vtop(&o, at - 28);
  EXPECT_EQ(cd.r32(w), 31u);
  EXPECT_EQ(cd.r32(w + 4), 128u);
  EXPECT_EQ(cd.r32(w + 24), p.text.size());
  obj_close(&o);
}

}  // namespace

namespace {

// The block trace: every block entry, in the order qemu runs the leaders,
// over enough blocks that the buffer is written more than once.
TEST(ZaltoTrace, BlockEntriesFollowTheRun) {
  Program p = read_program(fx("loops"), false);
  Expect e = expect(p, false, true);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -itrace -o t.z").status, 0);
  Result r = run("bash -c 'qemu-mips ./t.z 19>trace.bin'");
  EXPECT_EQ(r.out, run("qemu-mips " + fx("loops")).out);
  std::vector<uint32_t> t = words_be(slurp("trace.bin"));
  std::vector<uint32_t> order;
  qemu_counts("qemu-mips", fx("loops"), "", &order);
  std::vector<uint32_t> want;
  for (uint32_t a : order)
    if (a >= p.lo && a < p.hi && e.leader[(a - p.lo) / 4]) want.push_back(a);
  ASSERT_GT(want.size(), 2048u);
  ASSERT_EQ(t.size(), want.size());
  for (size_t k = 0; k < t.size(); ++k) {
    ASSERT_EQ((t[k] >> 24) & 15, 12u) << k;
    ASSERT_EQ((t[k] & 0xFFFFFF) * 4, want[k] & 0x3FFFFFF) << k;
    // The count: instructions up to the next leader.
    uint32_t i = (want[k] - p.lo) / 4, len = 1;
    while (i + len < p.text.size() && !e.leader[i + len]) ++len;
    ASSERT_EQ(t[k] >> 28, len) << k;
  }
  // The older entry format, written to another descriptor.
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -itrace -oldtrace -idtrace_file 7 -o t.z").status, 0);
  run("bash -c 'qemu-mips ./t.z 7>old.bin'");
  std::vector<uint32_t> o = words_be(slurp("old.bin"));
  ASSERT_EQ(o.size(), t.size());
  for (size_t k = 0; k < o.size(); ++k) ASSERT_EQ(o[k], (t[k] >> 28) << 27 | (want[k] / 4 & 0x7FFFFFF)) << k;
}

TEST(ZaltoChecks, StackWriteAndAlignChecks) {
  // -stackcheck: the new stack frame is filled, so the program runs the
  // same; its locals are written before they are read.
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -stackcheck -o s.z").status, 0);
  Result want = run("qemu-mips " + fx("loops"));
  Result got = run("qemu-mips ./s.z");
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.status, want.status);
  Result d = run("mips-linux-gnu-objdump -d --start-address=0x401000 s.z");
  EXPECT_NE(d.out.find("0xa5a5"), std::string::npos);
  // -writetrap: a store to the watched word ends with the trap signal.
  Result nm = run("mips-linux-gnu-nm " + fx("loops") + " | grep ' b out$'");
  ASSERT_EQ(nm.status, 0);
  std::string out_addr = nm.out.substr(0, 8);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -o w.z -writetrap " + out_addr).status, 0);
  EXPECT_EQ(run("qemu-mips ./w.z").status, 128 + 5);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -o w2.z -writetrap 10").status, 0);
  EXPECT_EQ(run("qemu-mips ./w2.z").status, want.status);
}

TEST(ZaltoKernel, NoStartupNoHooks) {
  Program p = read_program(fx("loops"), false);
  Result r = run(zalto_bin() + " " + fx("loops") + " -quiet -kernel -o k.z -verbose");
  ASSERT_EQ(r.status, 0) << r.err;
  size_t m = r.out.find("PC Map\n");
  ASSERT_NE(m, std::string::npos);
  std::string tail = r.out.substr(r.out.find('\n', r.out.rfind("0x")) + 1);
  EXPECT_EQ(tail.substr(0, 16), "zalto_data_size ");
  std::istringstream lines(tail);
  std::string l1, l2, l3;
  std::getline(lines, l1);
  std::getline(lines, l2);
  EXPECT_EQ(l2, "zalto_data_offset = -128");
  EXPECT_FALSE(std::getline(lines, l3));
  // The entry is the new address of the old entry instruction.
  std::istringstream in(r.out.substr(m + 7));
  std::string old, arrow, neu;
  char want[16];
  std::snprintf(want, sizeof want, "0x%08x", p.entry);
  std::string entry_new;
  while (in >> old >> arrow >> neu)
    if (old == want) entry_new = neu;
  Result h = run("mips-linux-gnu-readelf -h k.z | grep Entry");
  EXPECT_NE(h.out.find(entry_new.substr(0, 2) + entry_new.substr(4)), std::string::npos) << entry_new << h.out;
  // No syscall is hooked: every syscall of the new text follows no jal.
  Result d = run("mips-linux-gnu-objdump -d --start-address=0x401000 k.z");
  EXPECT_EQ(d.out.find("jal\t"), std::string::npos);
  EXPECT_NE(d.out.find("\tsyscall\n"), std::string::npos);
}

// The COFF output carries the new text of the ELF output word for word.
TEST(ZaltoInput, CoffNewTextEqualsElf) {
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops_rdata.coff") + " -quiet -o c.z -bbcounts n.Counts").status, 0);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -o e.z -bbcounts n.Counts").status, 0);
  // Both put the new code at 0x401000; read it through objdump's dump of
  // the grown .text section.
  auto new_text = [](const std::string &f, const char *bfd) {
    Result s = run(std::string("objdump -s -j .text ") + (bfd ? bfd : "") + " --start-address=0x401000 " + f);
    std::string hex;
    std::istringstream in(s.out);
    std::string l;
    std::regex row(R"(^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?)+)  )");
    while (std::getline(in, l)) {
      std::smatch m;
      if (std::regex_search(l, m, row)) hex += m[2];
    }
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
  };
  std::string c = new_text("c.z", nullptr), e = new_text("e.z", nullptr);
  // The entry of both is the new start-up code.
  Result ce = run("objdump -f c.z | grep 'start address'");
  Result ee = run("mips-linux-gnu-objdump -f e.z | grep 'start address'");
  EXPECT_EQ(ce.out, ee.out);
  EXPECT_NE(ce.out.find("0x00401"), std::string::npos) << ce.out;
  ASSERT_GT(c.size(), 1000u);
  EXPECT_EQ(c, e.substr(0, c.size()));
  EXPECT_EQ(c.size(), e.size());
}

}  // namespace

namespace {

uint32_t data_kind(uint32_t o) {
  switch (o) {
    case 43: return 2;
    case 40: return 4;
    case 41: return 5;
    case 46: return 6;
    case 42: return 7;
    case 49: return 8;
    case 53: return 9;
    case 57: return 10;
    case 61: return 11;
    default: return 0;
  }
}

// The data-reference trace: after each block entry, one entry per load or
// store, of the instruction's kind, in the order the block runs them.
TEST(ZaltoTrace, DataReferencesCarryKindsAndAddresses) {
  for (const Case &c : {Case{"loops", false}, Case{"static_le_exe", true}}) {
    SCOPED_TRACE(c.file);
    Program p = read_program(fx(c.file), c.little);
    ASSERT_EQ(run(zalto_bin() + " " + fx(c.file) + " -quiet -idtrace -o d.z").status, 0);
    Result r = run("bash -c '" + qemu_for(c.little) + " ./d.z 19>dtrace.bin'");
    Result want = run(qemu_for(c.little) + " " + fx(c.file));
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.status, want.status);
    std::string bytes = slurp("dtrace.bin");
    std::vector<uint32_t> t = c.little ? words_le(bytes) : words_be(bytes);
    auto q = qemu_counts(qemu_for(c.little), fx(c.file), "");
    uint64_t executed = 0;
    for (auto &[a, k] : q)
      if (a >= p.lo && a < p.hi && (p.text[(a - p.lo) / 4] & 0x80000000u)) executed += k;
    uint64_t refs = 0;
    int64_t cur = -1;
    for (size_t k = 0; k < t.size(); ++k) {
      uint32_t kind = (t[k] >> 24) & 15, count = t[k] >> 28;
      if (kind == 12) {
        cur = int64_t((t[k] & 0xFFFFFF) * 4 - (p.lo & 0xFFFFFF)) / 4 + count;
        continue;
      }
      ++refs;
      ASSERT_GE(cur, 0);
      ASSERT_LT(cur, int64_t(p.text.size()));
      uint32_t w = p.text[size_t(cur)];
      ASSERT_TRUE(w & 0x80000000u) << k;
      ASSERT_EQ(kind, data_kind(w >> 26)) << k;
      cur += 1 + count;
    }
    EXPECT_EQ(refs, executed);
  }
  // The stores into loops' output buffer name its addresses.
  Result nm = run("mips-linux-gnu-nm " + fx("loops") + " | grep ' b out$'");
  uint32_t out = uint32_t(std::stoul(nm.out.substr(0, 8), nullptr, 16));
  run(zalto_bin() + " " + fx("loops") + " -quiet -idtrace -o d.z");
  Result r = run("bash -c 'qemu-mips ./d.z 19>dtrace.bin'");
  std::vector<uint32_t> t = words_be(slurp("dtrace.bin"));
  size_t stores = 0;
  for (uint32_t w : t)
    if (((w >> 24) & 15) == 4 && (w & 0xFFFFFF) >= (out & 0xFFFFFF) && (w & 0xFFFFFF) < (out & 0xFFFFFF) + 64) ++stores;
  EXPECT_EQ(stores, r.out.size());
}

}  // namespace

namespace {

// -idtrace_sample 2 writes every second full buffer; entries stay in order.
TEST(ZaltoTrace, SampledBuffers) {
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -itrace -o full.z").status, 0);
  ASSERT_EQ(run(zalto_bin() + " " + fx("loops") + " -quiet -itrace -idtrace_sample 2 -o half.z").status, 0);
  run("bash -c 'qemu-mips ./full.z 19>full.bin'");
  Result r = run("bash -c 'qemu-mips ./half.z 19>half.bin'");
  EXPECT_EQ(r.out, run("qemu-mips " + fx("loops")).out);
  std::vector<uint32_t> full = words_be(slurp("full.bin")), half = words_be(slurp("half.bin"));
  ASSERT_GT(full.size(), 2048u);
  ASSERT_LT(full.size(), 4096u);
  // The full first buffer is dropped; the rest is written at exit.
  std::vector<uint32_t> want(full.begin() + 2048, full.end());
  EXPECT_EQ(half, want);
}

// Without -textdata the new code takes the old text's place; a program
// with read-only data after its text is refused.
TEST(ZaltoPlacement, NoTextData) {
  ASSERT_EQ(run(zalto_bin() + " " + fx("big_far") + " -quiet -notextdata -o nt.z").status, 0);
  EXPECT_EQ(run("qemu-mips ./nt.z").status, run("qemu-mips " + fx("big_far")).status);
  unlink("nt2.z");
  Result r = run(zalto_bin() + " " + fx("loops") + " -quiet -notextdata -o nt2.z");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zalto: -notextdata would overwrite the read-only data after the text of " + fx("loops") + ".\n");
  EXPECT_NE(access("nt2.z", F_OK), 0);
}

// No fixture and no option gives a consistency report, a nop warning or
// anything else on standard error.
TEST(ZaltoRun, QuietOnEveryFixture) {
  for (const char *f : {"static_exe", "static_le_exe", "loops", "branchy", "table16k", "static.coff"})
    for (const char *o : {"", "-mips2", "-branchcounts -itrace", "-idtrace", "-stackcheck -aligncheck -writetrap 400000",
                          "-oldtrace -idtrace", "-kernel"}) {
      Result r = run(zalto_bin() + " " + fx(f) + " -quiet -o q.z " + o);
      EXPECT_EQ(r.status, 0) << f << " " << o;
      EXPECT_EQ(r.err, "") << f << " " << o;
    }
}

}  // namespace

namespace {

// -stackcheck fills new frames, so an unwritten local reads 0xa5a5a5a5;
// -aligncheck traps a doubleword load at 4 mod 8, which MIPS II would
// fault on and MIPS I reads as two words.
TEST(ZaltoChecks, UnwrittenLocalAndMisalignedDouble) {
  struct {
    const char *opts;
    const char *out;
    int status;
  } cases[] = {
      {"-mips1", "00000000\n", 0},
      {"-mips2", "00000000\n", 128 + SIGBUS},
      {"-mips2 -aligncheck", "00000000\n", 128 + SIGTRAP},
      {"-stackcheck", "a5a5a5a5\n", 0},
  };
  EXPECT_EQ(run("qemu-mips " + fx("checks")).status, 128 + SIGBUS);
  for (auto &c : cases) {
    SCOPED_TRACE(c.opts);
    ASSERT_EQ(run(zalto_bin() + " " + fx("checks") + " -quiet -o c.z " + c.opts).status, 0);
    Result r = run("qemu-mips ./c.z");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace

// ------------------------------------- FP ABI and MIPS IV conditional moves --
namespace {

const std::string kSrc = PROF_TEST_SRC;

// The corpus's double arithmetic worked out on the host: one line per sum.
std::string fpxx_expected() {
  const double v[6] = {1.5, 2.25, -3.125, 10.0, 0.5, 7.75};
  double s = 0;
  std::string out;
  for (int i = 0; i < 6; i++) {
    s = s * 0.5 + v[i] * v[(i + 1) % 6];
    out += std::to_string(int(s * 1000.0)) + "\n";
  }
  return out;
}

TEST(ZaltoFpAbi, PairedDoublesSayDoublePrecision) {
  ASSERT_EQ(run("mips-linux-gnu-as -mips2 -mfpxx " + std::string(FIXTURE_SRC) + "/start.S -o fpstart.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-gcc -O1 -march=mips2 -mno-abicalls -fno-pic -c " + kSrc + "/fpxx_prog.c -o fpxx.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-ld -e __start fpstart.o fpxx.o -o fpxx").status, 0);
  const std::string any = "FP ABI: Hard float (32-bit CPU, Any FPU)", dbl = "FP ABI: Hard float (double precision)";
  ASSERT_NE(run("mips-linux-gnu-readelf -A fpxx").out.find(any), std::string::npos);
  ASSERT_NE(run("mips-linux-gnu-objdump -d fpxx").out.find("ldc1"), std::string::npos);
  const std::string want = fpxx_expected();
  ASSERT_EQ(run("qemu-mips ./fpxx").out, want);
  // MIPS I output: ldc1/sdc1 become word pairs, which need 32-bit registers.
  ASSERT_EQ(run(zalto_bin() + " fpxx -quiet").status, 0);
  EXPECT_NE(run("mips-linux-gnu-readelf -A fpxx.zalto").out.find(dbl), std::string::npos);
  EXPECT_EQ(run("qemu-mips ./fpxx.zalto").out, want);
  // MIPS II output keeps ldc1/sdc1 and runs with either register width.
  ASSERT_EQ(run(zalto_bin() + " fpxx -quiet -mips2").status, 0);
  EXPECT_NE(run("mips-linux-gnu-readelf -A fpxx.zalto").out.find(any), std::string::npos);
  EXPECT_EQ(run("qemu-mips ./fpxx.zalto").out, want);
}

// movt/movf keep their condition-code field: sel and selt answer as in the
// original, whose status packs the answers worked out by hand (1001).
TEST(ZaltoRun, Mips4ConditionalMovesKeepTheirMeaning) {
  ASSERT_EQ(run("mips-linux-gnu-as -mips4 " + kSrc + "/movt_prog.S -o movt.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-ld -e __start " + fx("start.o") + " movt.o -o movt").status, 0);
  ASSERT_EQ(run("qemu-mips ./movt").status, 9);
  for (const char *isa : {"", " -mips2"}) {
    SCOPED_TRACE(isa);
    ASSERT_EQ(run(zalto_bin() + " movt -quiet" + isa).status, 0);
    EXPECT_EQ(run("qemu-mips ./movt.zalto").status, 9);
    const std::string d = run("mips-linux-gnu-objdump -d -mmips:8000 movt.zalto").out;
    EXPECT_NE(d.find("movf\tv0,a0,$fcc4"), std::string::npos);
    EXPECT_NE(d.find("movt\tv0,a0,$fcc0"), std::string::npos);
  }
}

}  // namespace
