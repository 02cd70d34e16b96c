// drovel's readers: the text range against objdump's listing, and every
// message of the executable and block-file checks, on fixtures built by the
// cross tools and on files broken on purpose.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drovel.h"
#include "inputs.h"

namespace {

using namespace drovel;

std::string fx(const std::string &n) { return std::string(FIXTURE_DIR) + "/" + n; }

// Sets the executable's name from storage that outlives the read.
void set_name(const std::string &n) {
  static std::string keep;
  keep = n;
  name = keep.c_str();
}

struct Result {
  int status = -1;
  std::string out, err;
};
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
void spit(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}
Result run(const std::string &cmd) {
  static int serial = 0;
  std::string o = "in_out." + std::to_string(getpid()) + "." + std::to_string(serial);
  std::string e = "in_err." + std::to_string(getpid()) + "." + std::to_string(serial++);
  int st = std::system((cmd + " >" + o + " 2>" + e).c_str());
  Result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(o);
  r.err = slurp(e);
  unlink(o.c_str());
  unlink(e.c_str());
  return r;
}
std::string drovel(const std::string &args) { return std::string(DROVEL_BIN) + " " + args; }

// objdump's address and instruction word of every word it disassembles.
std::map<uint32_t, uint32_t> objdump_words(const std::string &path) {
  Result d = run("mips-linux-gnu-objdump -d -z " + path);
  EXPECT_EQ(d.status, 0) << d.err;
  std::map<uint32_t, uint32_t> m;
  std::regex line(R"(^ *([0-9a-f]+):\t([0-9a-f]{8}) )");
  std::istringstream in(d.out);
  std::string l;
  std::smatch s;
  while (std::getline(in, l))
    if (std::regex_search(l, s, line))
      m[uint32_t(std::stoul(s[1], nullptr, 16))] = uint32_t(std::stoul(s[2], nullptr, 16));
  return m;
}

uint32_t hash_of(const std::map<uint32_t, uint32_t> &words) {
  uint32_t h = 0;
  for (auto &[a, w] : words) h = (h << 5 | h >> 27) ^ w;
  return h;
}

std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

TEST(DrovelText, WordsEqualObjdumpsInBothOrdersAndCoff) {
  for (const char *f : {"static_exe", "loops", "loops_le", "static.coff"}) {
    set_name(fx(f));
    read_executable();
    std::map<uint32_t, uint32_t> want = objdump_words(fx(f));
    ASSERT_FALSE(want.empty()) << f;
    EXPECT_EQ(text_offset * 4, want.begin()->first) << f;
    EXPECT_EQ(text_words, want.size()) << f;
    for (auto &[a, w] : want) {
      uint32_t i = a / 4 - text_offset;
      ASSERT_LT(i, text_words) << f;
      EXPECT_EQ(text[i], w) << f << " at " << std::hex << a;
    }
    EXPECT_EQ(text[text_words], 0u) << f;  // the spare word
    EXPECT_EQ(text_hash(text.data(), text_words), hash_of(want)) << f;
  }
}

// A program whose .init follows .text, at the next address or with a gap.
std::string link_init(const std::string &tag, unsigned init_addr) {
  spit("ti.s", ".text\n nop\n nop\n.section .init,\"ax\"\n nop\n");
  spit("ti_" + tag + ".ld", "SECTIONS { .text 0x400000 : { *(.text) } .init " +
                                std::to_string(init_addr) + " : { *(.init) } }\n");
  EXPECT_EQ(run("mips-linux-gnu-as -mips1 ti.s -o ti.o").status, 0);
  Result l = run("mips-linux-gnu-ld -e 0x400000 -T ti_" + tag + ".ld ti.o -o ti_" + tag);
  EXPECT_EQ(l.status, 0) << l.err;
  return "ti_" + tag;
}

TEST(DrovelText, InitMustFollowText) {
  std::string next = link_init("next", 0x400010);
  set_name(next);
  read_executable();
  EXPECT_EQ(text_words, 5u);  // .text padded to 16 bytes by the assembler, then .init
  EXPECT_EQ(text_offset, 0x400000u / 4);
  std::string gap = link_init("gap", 0x400100);
  Result r = run(drovel("-nocounts " + gap));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "drovel: " + gap + " .init section must follow .text.\n");
}

TEST(DrovelText, CoffHeaderMessages) {
  std::string c = slurp(fx("static.coff"));
  std::string bad = c;
  bad[0] = 0x01, bad[1] = char(0x80);
  spit("magic180.coff", bad);
  Result r = run(drovel("-nocounts magic180.coff"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "drovel: magic180.coff file header magic number is 180, not 160, 162, 163 or 166.\n");
  bad = c;
  bad[20] = 0x01, bad[21] = 0x07;
  spit("aout.coff", bad);
  r = run(drovel("-nocounts aout.coff"));
  EXPECT_EQ(r.err, "drovel: aout.coff aout header magic number is 107, not 10b.\n");
  spit("short.coff", c.substr(0, 100));
  r = run(drovel("-nocounts short.coff"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "drovel: unexpected end of file, reading header from short.coff.\n");
  r = run(drovel("-nocounts no_such_file"));
  EXPECT_EQ(r.err, "drovel: No such file or directory, opening no_such_file.\n");
}

TEST(DrovelBlocks, FileMessages) {
  std::string exe = fx("static_exe");
  uint32_t h = hash_of(objdump_words(exe));
  std::string magic = be32(0x0F0E0010);
  spit("a12", magic + be32(h) + be32(0));
  spit("a18", magic + be32(h) + be32(0) + be32(1) + "xx");
  spit("a16", magic + be32(h) + be32(0) + be32(1));
  spit("c16", be32(0x0F0E0011) + be32(h) + be32(1) + be32(0));
  spit("c12", be32(0x0F0E0011) + be32(h) + be32(1));
  spit("amag", be32(0x0F0E0011) + be32(h) + be32(0) + be32(1));
  struct Case {
    std::string args, err;
  } cases[] = {
      {"-bba a12 -nocounts " + exe, "drovel: a12 only 12 bytes long.\n"},
      {"-bba a18 -nocounts " + exe, "drovel: a18 length of 18 bytes not multiple of 4.\n"},
      {"-bba a16 -bbc c16 " + exe, "drovel: c16 length (16) not equal to a16 length - 4 (12).\n"},
      {"-bba amag -bbc c12 " + exe, "drovel: amag magic number is f0e0011, not f0e0010.\n"},
      {"-bba a16 -bbc a16x " + exe, "drovel: No such file or directory, opening a16x.\n"},
  };
  for (const Case &c : cases) {
    Result r = run(drovel(c.args));
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

TEST(DrovelBlocks, HashMessageNamesAllThree) {
  // The loop fixture's address file and a count file of its run, read
  // against another executable.
  ASSERT_EQ(run(std::string(ZALTO_BIN) + " " + fx("loops") + " -quiet -o loops.z -bbaddrs L.Addrs")
                .status,
            0);
  std::string a = slurp("L.Addrs");
  ASSERT_GE(a.size(), 16u);
  uint32_t lh = hash_of(objdump_words(fx("loops")));
  EXPECT_EQ(a.substr(4, 4), be32(lh));
  std::string c = be32(0x0F0E0011) + be32(lh) + std::string(a.size() - 12, '\0');
  spit("L.Counts", c);
  std::string exe = fx("static_exe");
  uint32_t sh = hash_of(objdump_words(exe));
  Result r = run(drovel("-bba L.Addrs -bbc L.Counts " + exe));
  EXPECT_EQ(r.status, 1);
  char want[512];
  snprintf(want, sizeof want,
           "drovel: %s text hash = %x, L.Addrs text hash = %x, L.Counts text hash = %x.\n",
           exe.c_str(), sh, lh, lh);
  EXPECT_EQ(r.err, want);
  // Against its own executable the files pass every check.
  set_name(fx("loops"));
  bbaddrs_name = "L.Addrs";
  bbcounts_name = "L.Counts";
  counts = 1;
  read_executable();
  read_block_files();
  EXPECT_EQ(ncounts, a.size() / 4 - 3);
  EXPECT_EQ(bbaddrs[ncounts], text_words);
}

// Truncated executables and block files end with status 1, bit-flipped ones
// with 0 or 1 (and, under the sanitizers, no report).
bool sanitizer_quiet(const std::string &err) {
  return err.find("Sanitizer") == std::string::npos && err.find("runtime error") == std::string::npos;
}

TEST(DrovelBroken, TruncatedAndFlippedFilesEndWithStatusOne) {
  spit("a16", be32(0x0F0E0010) + be32(0) + be32(0) + be32(1));
  for (const char *f : {"static_exe", "static.coff"}) {
    std::string img = slurp(fx(f));
    for (size_t cut : {size_t(0), size_t(3), size_t(60), size_t(200), img.size() / 2,
                       img.size() - 1}) {
      spit("trunc", img.substr(0, cut));
      Result r = run(drovel("-nocounts -bba a16 trunc"));
      // A cut past the text only loses the symbolic tables.
      if (cut <= 200) EXPECT_EQ(r.status, 1) << f << " cut " << cut << r.err;
      else EXPECT_TRUE(r.status == 0 || r.status == 1) << f << " cut " << cut << r.err;
      EXPECT_TRUE(sanitizer_quiet(r.err)) << r.err;
    }
    srand(7);
    for (int k = 0; k < 40; k++) {
      std::string b = img;
      size_t at = size_t(rand()) % std::min<size_t>(b.size(), 4096);
      b[at] = char(b[at] ^ (1 << (rand() % 8)));
      spit("flip", b);
      Result r = run(drovel("-nocounts -bba a16 flip"));
      // A flipped bit that no check sees leaves a file drovel can time.
      EXPECT_TRUE(r.status == 0 || r.status == 1) << f << " flip at " << at << r.err;
      EXPECT_TRUE(sanitizer_quiet(r.err)) << r.err;
    }
  }
  // Address entries beyond the text range or out of order.
  uint32_t h = 0;
  std::string m = be32(0x0F0E0010) + be32(h);
  spit("abig", m + be32(0) + be32(0x7fffffff));
  spit("adesc", m + be32(8) + be32(4) + be32(9));
  for (const char *a : {"abig", "adesc"}) {
    Result r = run(drovel("-nocounts -bba " + std::string(a) + " " + fx("static_exe")));
    EXPECT_EQ(r.status, 1) << a;
    EXPECT_NE(r.err.find("lies outside the text range or out of order"), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

// The map against readelf's relocation list of a program linked with its
// relocations kept; the fixtures without relocations warn and go on.
TEST(DrovelText, RelocationMap) {
  spit("rl.s",
       ".text\n.globl __start\n__start:\n lui $4, %hi(d)\n addiu $4, $4, %lo(d)\n jal f\n nop\n"
       "f: jr $31\n nop\n.data\nd: .word 0\n");
  ASSERT_EQ(run("mips-linux-gnu-as -mips1 rl.s -o rl.o").status, 0);
  Result l = run("mips-linux-gnu-ld -q -e __start rl.o -o rl_exe");
  ASSERT_EQ(l.status, 0) << l.err;
  Result re = run("mips-linux-gnu-readelf -rW rl_exe");
  std::regex line(R"(^([0-9a-f]{8}) +([0-9a-f]{8}) )");
  std::map<uint32_t, uint32_t> want;
  std::istringstream in(re.out);
  std::string ln;
  std::smatch m;
  bool in_text = false;
  while (std::getline(in, ln)) {
    if (ln.find("Relocation section") != std::string::npos)
      in_text = ln.find("'.rel.text'") != std::string::npos;
    else if (in_text && std::regex_search(ln, m, line))
      want[uint32_t(std::stoul(m[1], nullptr, 16))] = uint32_t(std::stoul(m[2], nullptr, 16)) >> 8;
  }
  ASSERT_EQ(want.size(), 3u) << re.out;
  name = "rl_exe";
  use_relocation = 1;
  read_executable();
  ASSERT_EQ(relocation.size(), size_t(text_words) + 1);
  for (uint32_t i = 0; i < text_words; i++) {
    uint32_t a = (text_offset + i) * 4;
    uint32_t expect = want.count(a) ? want[a] : 0;
    EXPECT_EQ(relocation[i], expect) << std::hex << a;
  }
  use_relocation = 0;

  Result r = run(drovel("-rel -nocounts -bba a16 " + fx("static_exe")));
  EXPECT_EQ(r.err.substr(0, 64), "drovel: Warning: no relocation present; -use_relocation ignored\n");
  r = run(drovel("-rel -nocounts -bba a16 " + fx("static.coff")));
  EXPECT_EQ(r.err.substr(0, 65), "drovel: Warning: no relocation present; -use_relocation ignored.\n");
}

}  // namespace

namespace {

// Every named procedure stands at nm's address for that name, the table is
// in address order and ends with the marker; a COFF file without procedure
// descriptors gives no records.
TEST(DrovelProcedures, TableAgreesWithNm) {
  for (const char *f : {"loops", "static_exe"}) {
    Result nm = run("mips-linux-gnu-nm " + fx(f));
    std::map<std::string, uint32_t> addr;
    std::istringstream in(nm.out);
    std::string a, t, n;
    while (in >> a >> t >> n)
      if (t == "T" || t == "t") addr[n] = uint32_t(std::stoul(a, nullptr, 16));
    make_procedure_table(fx(f).c_str());
    ASSERT_GT(n_procedures, 0u) << f;
    ASSERT_EQ(procedure_table.size(), size_t(n_procedures) + 1);
    EXPECT_EQ(procedure_table.back().address, 0xffffffffu);
    size_t named = 0;
    for (uint32_t i = 0; i < n_procedures; i++) {
      const Procedure &p = procedure_table[i];
      if (i) {
        EXPECT_LE(procedure_table[i - 1].address, p.address);
      }
      EXPECT_EQ(p.calls, 0u);
      EXPECT_EQ(p.instructions[0] | p.instructions[1] | p.cycles[0] | p.cycles[1], 0u);
      if (!p.name) continue;
      named++;
      ASSERT_TRUE(addr.count(p.name)) << f << " " << p.name;
      EXPECT_EQ(p.address, addr[p.name]) << f << " " << p.name;
    }
    EXPECT_GT(named, 0u) << f;
  }
  // loops' own procedures, by name.
  make_procedure_table(fx("loops").c_str());
  std::set<std::string> names;
  for (uint32_t i = 0; i < n_procedures; i++)
    if (procedure_table[i].name) names.insert(procedure_table[i].name);
  for (const char *want : {"main", "leaf", "depth", "fall"}) EXPECT_TRUE(names.count(want)) << want;
  make_procedure_table(fx("static.coff").c_str());
  EXPECT_EQ(n_procedures, 0u);
  make_procedure_table("no_such_file");
  EXPECT_TRUE(procedure_table.empty());
}

}  // namespace

namespace {

struct Seen {
  uint32_t n, addr;
  bool reloc;
  uint32_t count, taken, untaken;
};
std::vector<Seen> seen;
void record(const uint32_t *words, const uint32_t *reloc, uint32_t n, uint32_t addr) {
  EXPECT_EQ(words, text.data() + (addr / 4 - text_offset));
  seen.push_back({n, addr, reloc != nullptr, count, takencount, untakencount});
}

// The walk on synthetic files: the taken-branch pairing and its warning,
// the skipped zero-count block, the terminator ending the last block.
TEST(DrovelWalk, PairsTakenCountsAndSkipsUnexecutedBlocks) {
  text.assign(11, 0);
  text_words = 10;
  text_offset = 0x1000;
  relocation.clear();
  // Blocks at 0 (count 4), 3 (count 5, taken 8), 7 (count 0); terminator 10.
  addrs_file = {0x0F0E0010, 0, 0, 3, 0, 7, 10, 0};
  counts_file = {0x0F0E0011, 0, 4, 5, 8, 0, 0};
  bbaddrs = addrs_file.data() + 2;
  bbcounts = counts_file.data() + 2;
  ncounts = 4;
  seen.clear();
  testing::internal::CaptureStderr();
  walk_blocks(record);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning: branch taken count of 8 for bb at 400c\n\tis higher than bb count of 5\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].n, 3u);
  EXPECT_EQ(seen[0].addr, 0x4000u);
  EXPECT_EQ(seen[0].count, 4u);
  EXPECT_EQ(seen[0].taken, 0u);
  EXPECT_EQ(seen[1].n, 4u);
  EXPECT_EQ(seen[1].addr, 0x400cu);
  EXPECT_EQ(seen[1].taken, 8u);
  EXPECT_EQ(seen[1].untaken, 0xfffffffdu);  // wraps, and the block is still analysed
  dislimit = 0.5;
  compute_dinst();
  EXPECT_EQ(dinst, 3u * 4 + 4u * 5);
  EXPECT_EQ(dislimit1, 16u);
  dislimit = 0;
}

// The executed-instruction total from a real run's count file equals the
// number of instructions qemu ran inside the text range.
TEST(DrovelWalk, ExecutedInstructionsMatchQemu) {
  ASSERT_EQ(run(std::string(ZALTO_BIN) + " " + fx("loops") + " -quiet").status, 0);
  unlink("loops.Counts");
  run("qemu-mips ./loops.zalto");  // the program ends with its own status
  ASSERT_EQ(access("loops.Counts", R_OK), 0);
  std::map<uint32_t, uint32_t> words = objdump_words(fx("loops"));
  uint32_t lo = words.begin()->first, hi = words.rbegin()->first + 4;
  std::string log = "qemu.log." + std::to_string(getpid());
  run("qemu-mips -singlestep -d exec,nochain -D " + log + " " + fx("loops"));
  std::vector<std::pair<uint32_t, uint32_t>> trace;  // pc, flags
  std::ifstream f(log);
  std::string l;
  while (std::getline(f, l)) {
    size_t k = l.find("[");
    if (l.compare(0, 6, "Trace ") != 0 || k == std::string::npos) continue;
    size_t s = l.find('/', k);
    trace.push_back({uint32_t(std::stoul(l.substr(s + 1, 8), nullptr, 16)),
                     uint32_t(std::stoul(l.substr(s + 10, 8), nullptr, 16))});
  }
  unlink(log.c_str());
  uint64_t ran = 0;
  for (size_t k = 0; k < trace.size(); k++) {
    // After a syscall in a delay slot qemu logs the target twice; the first ran nothing.
    if (k + 1 < trace.size() && trace[k + 1].first == trace[k].first && (trace[k].second & 0x800))
      continue;
    if (trace[k].first >= lo && trace[k].first < hi) ran++;
  }
  ASSERT_GT(ran, 100u);
  set_name(fx("loops"));
  bbaddrs_name = "loops.Addrs";
  bbcounts_name = "loops.Counts";
  counts = 1;
  read_executable();
  read_block_files();
  compute_dinst();
  EXPECT_EQ(dinst, ran);
}

}  // namespace
