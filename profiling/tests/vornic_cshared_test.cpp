// vornic on a call-shared program: a dynamically linked program built by the
// cross compiler and run under qemu with the cross C library; its address
// and count files are written here (blocks by the leader rule, counts from
// qemu's log).  The three listings are compared with stored listings worked
// out from qemu's counts (golden/cshared_*.txt); the counts they were worked
// out from are stored beside them and checked against qemu's on every run,
// so that a changed compiler or library shows as changed counts, not as a
// fault of the listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "prof_test_util.h"

namespace {

using namespace proftest;

std::string vornic_bin() { return std::string(VORNIC_BIN); }

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  char b[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(b, sizeof b, f, ap);
  va_end(ap);
  return b;
}

uint32_t be32(const std::string &b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}
void put_be(std::string &b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(char(v >> s));
}
void write_words(const std::string &name, const std::vector<uint32_t> &w) {
  std::string b;
  for (uint32_t v : w) put_be(b, v);
  std::ofstream(name, std::ios::binary) << b;
}

uint32_t op(uint32_t w) { return w >> 26; }
uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
uint32_t fn(uint32_t w) { return w & 63; }
bool cond_branch(uint32_t w) {
  uint32_t o = op(w);
  if (o == 1) return rt(w) < 8 || rt(w) > 14;
  if (o == 4) return rs(w) != rt(w);
  if (o == 5 || o == 6 || o == 7 || (o >= 20 && o <= 23)) return true;
  return o >= 16 && o <= 19 && rs(w) == 8;
}

struct Proc {
  std::string name;
  uint32_t addr = 0, end = 0;  // end: the next procedure, or the end of the text
};

struct Block {
  uint32_t start = 0, end = 0;  // addresses
  uint64_t count = 0;
};

// The program, built, run and measured once for every test.
struct Program {
  uint32_t lo = 0, hi = 0, hash = 0;
  std::vector<uint32_t> words;
  std::map<uint32_t, uint64_t> q;
  std::vector<Proc> procs;  // in address order
  std::vector<Block> blocks;
  std::string file, output;
  bool ok = false;
  uint64_t count(uint32_t a) const { return q.count(a) ? q.at(a) : 0; }
};
Program *P = nullptr;

std::string qemu_cmd() { return std::string("qemu-mips -L ") + CROSS_ROOT; }

void build_program() {
  static Program the_program;
  P = &the_program;
  ASSERT_EQ(run(std::string("mips-linux-gnu-gcc -O0 -Wa,-mdebug -c ") + CSHARED_SRC + " -o cs.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-gcc -no-pie cs.o -o cs").status, 0);
  P->output = run(qemu_cmd() + " ./cs").out;
  // GNU's linker marks the program PIC as well as call-shared; without the
  // PIC bit it is the call-shared executable vornic profiles.
  std::string img = slurp("cs");
  ASSERT_GT(img.size(), 52u);
  uint32_t flags = be32(img, 36);
  ASSERT_EQ(flags & 6, 6u);
  flags &= ~2u;
  for (int k = 0; k < 4; ++k) img[size_t(36 + k)] = char(flags >> (24 - 8 * k));
  std::ofstream("cs", std::ios::binary) << img;

  // The text range: every executable section, lowest to highest address.
  static const std::regex sec(R"(^\s*\[\s*\d+\]\s+\S+\s+\S+\s+([0-9a-f]{8})\s+([0-9a-f]+)\s+([0-9a-f]+)\s+\S+\s+(\S*))");
  std::istringstream in(run("mips-linux-gnu-readelf -SW cs").out);
  std::string l;
  std::smatch m;
  uint32_t lo_off = 0;
  std::vector<uint32_t> section_starts;
  P->lo = 0xFFFFFFFFu;
  while (std::getline(in, l))
    if (std::regex_search(l, m, sec) && m[4].str().find('X') != std::string::npos) {
      uint32_t a = uint32_t(std::stoul(m[1], nullptr, 16)), off = uint32_t(std::stoul(m[2], nullptr, 16)),
               size = uint32_t(std::stoul(m[3], nullptr, 16));
      if (!size) continue;
      section_starts.push_back(a);
      if (a < P->lo) P->lo = a, lo_off = off;
      P->hi = std::max(P->hi, a + size);
    }
  ASSERT_LT(P->lo, P->hi);
  for (uint32_t a = P->lo; a < P->hi; a += 4) {
    uint32_t w = be32(img, lo_off + (a - P->lo));
    P->words.push_back(w);
    P->hash = (P->hash << 5 | P->hash >> 27) ^ w;
  }
  P->q = qemu_counts(qemu_cmd() + fmt(" -dfilter 0x%x..0x%x", P->lo, P->hi - 1), "./cs", "");

  // The procedures with descriptors: those of the C object.
  std::map<std::string, uint32_t> at;
  {
    std::istringstream s(run("mips-linux-gnu-nm cs").out);
    while (std::getline(s, l)) {
      std::istringstream f(l);
      std::string a, t, n;
      if (f >> a >> t >> n && (t == "T" || t == "t")) at[n] = uint32_t(std::stoul(a, nullptr, 16));
    }
  }
  {
    std::istringstream s(run("mips-linux-gnu-nm cs.o").out);
    while (std::getline(s, l)) {
      std::istringstream f(l);
      std::string a, t, n;
      if (f >> a >> t >> n && t == "T") P->procs.push_back({n, at.at(n), 0});
    }
  }
  std::sort(P->procs.begin(), P->procs.end(), [](const Proc &x, const Proc &y) { return x.addr < y.addr; });
  for (size_t k = 0; k < P->procs.size(); ++k) P->procs[k].end = k + 1 < P->procs.size() ? P->procs[k + 1].addr : P->hi;
  {
    std::istringstream s(run("strings -a cs").out);
    while (std::getline(s, l))
      if (l.size() > 2 && l[0] == '/' && l.compare(l.size() - 2, 2, ".s") == 0) P->file = l;
  }

  // Leaders: each section's start, each procedure, each branch or jump
  // target and the word after each delay slot.
  const uint32_t n = uint32_t(P->words.size());
  std::set<uint32_t> lead = {0};
  for (uint32_t a : section_starts) lead.insert((a - P->lo) / 4);
  for (const Proc &p : P->procs) lead.insert((p.addr - P->lo) / 4);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w = P->words[i];
    bool jump = cond_branch(w) || op(w) == 4 || op(w) == 2 || op(w) == 3 || (op(w) == 0 && (fn(w) == 8 || fn(w) == 9));
    if (!jump) continue;
    if (op(w) == 2 || op(w) == 3) {
      uint32_t t = ((P->lo + 4 * i + 4) & 0xF0000000u) | ((w & 0x3FFFFFFu) << 2);
      if (t >= P->lo && t < P->hi) lead.insert((t - P->lo) / 4);
    } else if (op(w) != 0) {
      int64_t t = int64_t(i) + 1 + int16_t(w & 0xFFFF);
      if (t >= 0 && t < n) lead.insert(uint32_t(t));
    }
    if (i + 2 < n) lead.insert(i + 2);
  }
  std::vector<uint32_t> starts(lead.begin(), lead.end());
  for (size_t k = 0; k < starts.size(); ++k) {
    Block b;
    b.start = P->lo + 4 * starts[k];
    b.end = k + 1 < starts.size() ? P->lo + 4 * starts[k + 1] : P->hi;
    b.count = P->count(b.start);
    // Every word of a block runs as often as its first.
    for (uint32_t a = b.start; a < b.end; a += 4) EXPECT_EQ(P->count(a), b.count) << std::hex << a;
    P->blocks.push_back(b);
  }
  P->ok = true;
}

class VornicCallShared : public testing::Test {
 protected:
  void SetUp() override {
    if (!P) build_program();
    ASSERT_TRUE(P->ok) << "the program could not be built, run or measured";
  }
  // The address and count files of the blocks from the first one starting
  // at `from` on.
  static void write_files(uint32_t from = 0, const std::string &prog = "cs") {
    std::vector<uint32_t> a = {0x0F0E0010, P->hash}, c = {0x0F0E0011, P->hash};
    for (const Block &b : P->blocks)
      if (b.start >= from) a.push_back((b.start - P->lo) / 4), c.push_back(uint32_t(b.count));
    a.push_back(uint32_t(P->words.size()));
    write_words(prog + ".Addrs", a);
    write_words(prog + ".Counts", c);
  }
};

std::string golden(const std::string &name) { return slurp(std::string(CSHARED_GOLDEN) + "/" + name); }

// The source file vornic names is the compiler's temporary; the stored
// listings carry "@FILE@" in its place, and the line listing's first column
// padded to 40 characters as the shorter name would be.
std::string neutral(const std::string &s) {
  const std::string file = " (" + P->file + ")";
  std::istringstream in(s);
  std::string out, l;
  while (std::getline(in, l)) {
    const size_t at = l.find(file);
    if (at != std::string::npos && at > 0 && l.find(' ') == at && at + file.size() < l.size()) {
      std::string display = l.substr(0, at) + " (@FILE@)", rest = l.substr(at + file.size());
      const size_t pad = at + file.size() < 40 ? 40 - (at + file.size()) : 0;
      if (rest.compare(0, pad, std::string(pad, ' ')) == 0) rest.erase(0, pad);
      if (display.size() < 40) display.resize(40, ' ');
      l = display + rest;
    }
    for (size_t k = 0; (k = l.find(P->file, k)) != std::string::npos;) l.replace(k, P->file.size(), "@FILE@");
    out += l + "\n";
  }
  return out;
}

// qemu's counts of the program's own procedures: each block as its words
// times the number of times it ran.
std::string block_counts() {
  std::string s;
  for (const Proc &p : P->procs) {
    s += p.name + ":";
    for (const Block &b : P->blocks)
      if (b.start >= p.addr && b.end <= p.end) s += fmt(" %ux%llu", (b.end - b.start) / 4, (unsigned long long)b.count);
    s += "\n";
  }
  return s;
}

TEST_F(VornicCallShared, ListingsEqualTheStoredOnes) {
  EXPECT_EQ(P->output, "189\n");  // 2 * 22 + 145
  ASSERT_EQ(P->procs.size(), 5u);
  ASSERT_FALSE(P->file.empty());
  EXPECT_EQ(block_counts(), golden("cshared_counts.txt"))
      << "qemu's counts differ from those the stored listings were worked out from";
  write_files();
  Result r = run(vornic_bin() + " -zalto -procedures cs");
  ASSERT_EQ(r.status, 0) << r.err;

  // Blocks of the start-up code before the first procedure ran and belong
  // to none.
  uint64_t skipped = 0;
  uint32_t first_ran = 0;
  for (const Block &b : P->blocks)
    if (b.end <= P->procs[0].addr && b.count) {
      if (!first_ran) first_ran = b.start;
      skipped += b.count * (b.end - b.start) / 4;
    }
  ASSERT_NE(first_ran, 0u);
  EXPECT_EQ(r.err, fmt("vornic: Warning: skipped executed basic blocks from 0x%x up to 0x%x for %d cycles\n",
                       first_ran, P->procs[0].addr, int(skipped)));

  size_t body = r.out.find(" \n\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(neutral(r.out.substr(body + 3)), golden("cshared_procedures.txt"));
  // A procedure whose blocks never ran is in none of the listings.
  EXPECT_EQ(r.out.find("never", r.out.find("\f")), std::string::npos);
}

// An address file without the blocks before loop: leaf starts before the
// first block, which vornic warns about, and the listings still appear.
TEST_F(VornicCallShared, MissingBlocks) {
  uint32_t leaf = 0, loop = 0;
  for (const Proc &p : P->procs) {
    if (p.name == "leaf") leaf = p.addr;
    if (p.name == "loop") loop = p.addr;
  }
  ASSERT_LT(leaf, loop);
  write_files(loop);
  Result r = run(vornic_bin() + " -zalto cs");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, fmt("vornic: Warning: missing basic blocks from 0x%x up to 0x%x\n", leaf, loop));
  EXPECT_NE(r.out.find("* -p[rocedures] using basic block counts;"), std::string::npos);
  EXPECT_NE(r.out.find("* -h[eavy] using basic block counts;"), std::string::npos);
  EXPECT_EQ(r.out.find("Block #"), std::string::npos);  // only -procedures prints blocks
}

// Damaged or mismatched files of the object end with the reporter's error.
TEST_F(VornicCallShared, BadFiles) {
  write_files();
  const std::string addrs = slurp("cs.Addrs"), counts = slurp("cs.Counts");
  const uint32_t nb = uint32_t(addrs.size() / 4 - 3);
  auto with = [](std::string s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + size_t(k)] = char(v >> (24 - 8 * k));
    return s;
  };
  struct Case {
    std::string a, c, err;
  } cases[] = {
      {with(addrs, 0, 0x0F0E0011), counts, "bad magic in addrs file cs.Addrs(0xf0e0011)"},
      {with(addrs, 4, P->hash + 1), counts, fmt("bad hash in addrs file cs.Addrs(0x%x expected 0x%x)", P->hash + 1, P->hash)},
      {addrs, counts.substr(0, counts.size() - 4),
       fmt("counts file (cs.Counts) size (%d) not compatable with addrs file", int(counts.size() - 4))},
      {addrs, with(counts, 0, 0x0F0E0010), "bad magic in zalprof->counts file cs.Counts(0xf0e0010)"},
      {addrs, with(counts, 4, 7), fmt("bad hash in zalprof->counts file cs.Counts(0x7 expected 0x%x)", P->hash)},
      {addrs.substr(0, 8), counts, "cannot read addrs array for file cs.Addrs"},
      // A block index beyond the text.
      {with(addrs, 8 + 4 * (nb - 1), 0x40000000), counts, "bad block index in addrs file cs.Addrs(0x40000000)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.err);
    std::ofstream("cs.Addrs", std::ios::binary) << c.a;
    std::ofstream("cs.Counts", std::ios::binary) << c.c;
    Result r = run(vornic_bin() + " -zalto cs");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vornic: Error: " + c.err + "\n");
  }
  std::ofstream("cs.Addrs", std::ios::binary) << addrs;
  unlink("cs.Counts");
  Result r = run(vornic_bin() + " -zalto cs");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vornic: Error: cannot open counts file cs.Counts\n");
  // Options the per-object listing cannot serve are refused first.
  r = run(vornic_bin() + " -zalto -density cs");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Option -density is not supported for shared object yet\n");
  // Truncated and bit-flipped files end cleanly.
  for (int step = 0; step < 6; ++step) {
    for (int which = 0; which < 2; ++which) {
      std::string b = which ? counts : addrs;
      if (step % 2) b.resize(b.size() * size_t(step) / 6);
      else b[(b.size() * size_t(step) / 6 + 9) % b.size()] ^= char(0x5a);
      std::ofstream("cs.Addrs", std::ios::binary) << (which ? addrs : b);
      std::ofstream("cs.Counts", std::ios::binary) << (which ? b : counts);
      Result d = run(vornic_bin() + " -zalto -procedures cs");
      EXPECT_TRUE(d.status == 0 || d.status == 1) << step << " " << which << ": " << d.status << d.err;
      EXPECT_EQ(d.err.find("Sanitizer"), std::string::npos) << d.err;
    }
  }
}

// Line numbers: the program built again with -g (the same text) gives its
// DWARF line table, which the test-only tool writes into the symbolic
// tables of a copy.  Each line record gathers the executed words of its
// procedure that carry its number: their counts as cycles, their number as
// distinct instructions; the rows follow in descending cycles.
TEST_F(VornicCallShared, LinesFromDwarf) {
  ASSERT_EQ(run(std::string("mips-linux-gnu-gcc -O0 -g -Wa,-mdebug -c ") + CSHARED_SRC + " -o cs_g.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-gcc -no-pie cs_g.o -o cs_g").status, 0);
  uint32_t e1 = 0, e2 = 0;
  ASSERT_EQ(objdump_words("cs_g", &e2), objdump_words("cs", &e1));
  std::map<uint32_t, long> rows;
  {
    std::istringstream in(run("mips-linux-gnu-readelf --debug-dump=decodedline cs_g").out);
    std::string l;
    static const std::regex re(R"(^\S+\s+(\d+|-)\s+0x([0-9a-f]+))");
    std::smatch m;
    while (std::getline(in, l))
      if (std::regex_search(l, m, re)) rows[uint32_t(std::stoul(m[2], nullptr, 16))] = m[1] == "-" ? -1 : std::stol(m[1]);
  }
  ASSERT_FALSE(rows.empty());
  auto line_at = [&](uint32_t a) -> long {
    auto it = rows.upper_bound(a);
    if (it == rows.begin()) return 0;
    --it;
    return it->second < 0 ? 0 : it->second;
  };
  std::string lines;
  for (uint32_t a = P->lo; a < P->hi; a += 4) lines += fmt("%x %ld\n", a, line_at(a));
  std::ofstream("cs.lines") << lines;
  run("cp cs cs_l");
  ASSERT_EQ(run(std::string(MDLINES_BIN) + " cs_l < cs.lines").status, 0);
  write_files(0, "cs_l");
  Result r = run(vornic_bin() + " -zalto cs_l");
  ASSERT_EQ(r.status, 0) << r.err;

  // The executed words of each procedure by line, in the order the lines
  // first run: how many, and their counts together.
  struct Rec {
    long line;
    int inst = 0;
    uint64_t cycles = 0;
  };
  std::string counts;
  for (const Proc &p : P->procs) {
    std::vector<Rec> recs;
    long lowest = -1;
    for (uint32_t a = p.addr; a < p.end; a += 4) {
      long n = line_at(a);
      if (lowest < 0 || n < lowest) lowest = n;
      uint64_t c = P->count(a);
      if (!c) continue;
      size_t k = 0;
      while (k < recs.size() && recs[k].line != n) ++k;
      if (k == recs.size()) recs.push_back({n});
      recs[k].cycles += c;
      recs[k].inst++;
    }
    for (const Rec &x : recs) counts += fmt("%s line %ld: %d words, %llu\n", p.name.c_str(), x.line, x.inst, (unsigned long long)x.cycles);
    // The cycle listing names each procedure's lowest line.
    if (lowest > 0 && P->count(p.addr)) {
      EXPECT_NE(r.out.find(fmt(" %s (%s line %ld)\n", p.name.c_str(), P->file.c_str(), lowest)), std::string::npos)
          << p.name;
    }
  }
  EXPECT_EQ(counts, golden("cshared_line_counts.txt"))
      << "qemu's counts by line differ from those the stored listing was worked out from";
  size_t at = r.out.find("* -h[eavy] using basic block counts;");
  ASSERT_NE(at, std::string::npos);
  at = r.out.find(std::string(78, '-') + "\n", at);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(neutral(r.out.substr(at + 79)), golden("cshared_lines.txt"));
}

}  // namespace
