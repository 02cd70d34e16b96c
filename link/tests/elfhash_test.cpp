// The ELF hash table: sizes, chains checked by a walk of our own, look-ups,
// the duplicate-name stop, and look-ups in GNU ld's table of a shared object,
// also with its chains damaged.
#include "elfhash.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "tt.h"

namespace {

std::vector<std::string> names;  // index -> name of the table under test
const char *name_of(uint32_t i) { return i < names.size() ? names[i].c_str() : nullptr; }

// The System V hash, written out again so the test does not lean on the
// library's copy.
uint32_t sysv_hash(const std::string &s) {
  uint32_t h = 0;
  for (unsigned char c : s) {
    h = (h << 4) + c;
    uint32_t g = h & 0xf0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << cmd;
  return out;
}

void build(const std::vector<std::string> &with_null) {
  names = with_null;
  elfhashinit(uint32_t(names.size()), powerof2(uint32_t(names.size())));
  for (auto &n : names) elfhashmake(n.c_str(), name_of);
}

struct ElfHash : ::testing::Test {
  void SetUp() override {
    fresh();
    reset_elfhash();
  }
  void TearDown() override {
    reset_elfhash();
    reset_globals();
  }
};

TEST_F(ElfHash, Sizes) {
  EXPECT_EQ(powerof2(2), 2u);
  EXPECT_EQ(powerof2(8), 8u);
  EXPECT_EQ(powerof2(9), 16u);
  EXPECT_EQ(powerof2(1), 1u);
  // One symbol besides the null one.
  EXPECT_EQ(elfhashinit(2, powerof2(2)), 24u);
  EXPECT_EQ(pelfhashtab[0], 2u);
  EXPECT_EQ(pelfhashtab[1], 2u);
  EXPECT_EQ(pchain, pelfhashtab + 4);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(pelfhashtab[i], 0u);
  EXPECT_EQ(elfhashinit(9, powerof2(9)), 4u * (16 + 9 + 2));
}

TEST_F(ElfHash, EveryNameOnItsBucketsChainInIndexOrder) {
  std::vector<std::string> set{""};
  for (int i = 1; i < 300; ++i) set.push_back("sym_" + std::to_string(i * 7919 % 1000) + "_" + std::to_string(i));
  build(set);
  const uint32_t nb = pelfhashtab[0];
  ASSERT_EQ(nb, 512u);
  ASSERT_EQ(pelfhashtab[1], 300u);
  for (uint32_t i = 1; i < set.size(); ++i) {
    uint32_t b = sysv_hash(set[i]) % nb;
    EXPECT_EQ(elfhashmod(set[i].c_str()), b);
    uint32_t prev = 0;
    bool found = false;
    for (uint32_t k = pelfhashtab[2 + b]; k != 0; k = pelfhashtab[2 + nb + k]) {
      ASSERT_LT(k, set.size());
      EXPECT_GT(k, prev) << "chains run in ascending index order";
      prev = k;
      EXPECT_EQ(sysv_hash(set[k]) % nb, b);
      if (k == i) found = true;
    }
    EXPECT_TRUE(found) << set[i];
    EXPECT_EQ(elflookup(set[i].c_str(), name_of), i);
    EXPECT_EQ(hashlookup(set[i].c_str(), sysv_hash(set[i]), name_of), i);
  }
}

TEST_F(ElfHash, MissingNames) {
  build({"", "alpha", "beta", "gamma"});
  const uint32_t nb = pelfhashtab[0];
  // Find an absent name whose bucket is empty and one whose bucket is not.
  std::string empty_bucket, busy_bucket;
  for (int i = 0; (empty_bucket.empty() || busy_bucket.empty()) && i < 1000; ++i) {
    std::string n = "absent" + std::to_string(i);
    (pelfhashtab[2 + sysv_hash(n) % nb] == 0 ? empty_bucket : busy_bucket) = n;
  }
  ASSERT_FALSE(empty_bucket.empty());
  ASSERT_FALSE(busy_bucket.empty());
  EXPECT_EQ(elflookup(empty_bucket.c_str(), name_of), 0u);
  EXPECT_EQ(elflookup(busy_bucket.c_str(), name_of), 0u);
  EXPECT_EQ(elflookup("", name_of), 0u);
}

TEST_F(ElfHash, DuplicateNameStops) {
  // One bucket: "bb" is met on the chain after its first member.
  names = {"", "aa", "bb", "cc"};
  elfhashinit(5, 1);
  for (auto &n : names) elfhashmake(n.c_str(), name_of);
  ::testing::internal::CaptureStdout();
  int st = exit_status([] { elfhashmake("bb", name_of); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: bb already in\n");
  EXPECT_EQ(st, 1);
}

TEST_F(ElfHash, DumpListsBucketsAndChains) {
  names = {"", "x"};
  elfhashinit(2, 2);
  elfhashmake("", name_of);
  elfhashmake("x", name_of);
  uint32_t b = sysv_hash("x") % 2;
  std::string want = "size of Hash: 2, num of sym 2\nBUC:\n";
  for (uint32_t i = 0; i < 2; ++i) want += "bucket[" + std::to_string(i) + "] = " + (i == b ? "1" : "0") + "\n";
  want += "CHAIN:\nchain[0] = 0\nchain[1] = 0\n";
  ::testing::internal::CaptureStdout();
  dump_hash();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), want);
}

// ---- a table GNU ld made ----

struct DynSym {
  uint32_t index;
  std::string name;
};

std::vector<DynSym> readelf_dynsyms(const std::string &path) {
  std::vector<DynSym> out;
  // Section symbols have no name of their own (readelf shows the section's).
  static const std::regex row(R"(^\s*(\d+):\s+[0-9a-f]+\s+\d+\s+(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)\s*$)");
  std::istringstream in(run("mips-linux-gnu-readelf -W --dyn-syms " + path));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, row) && m[2] != "SECTION") out.push_back({uint32_t(std::stoul(m[1])), m[3]});
  }
  return out;
}

uint32_t dynamic_tag(const std::string &path, const std::string &tag) {
  std::istringstream in(run("mips-linux-gnu-readelf -d " + path));
  for (std::string l; std::getline(in, l);)
    if (l.find("(" + tag + ")") != std::string::npos) return uint32_t(std::stoul(l.substr(l.rfind(' ') + 1), nullptr, 16));
  ADD_FAILURE() << tag;
  return 0;
}

obj *shared;
const char *dynsym_name(uint32_t i) { return obj_dynsym_name(shared, int(i)); }

TEST_F(ElfHash, LookUpInGnuLdsTable) {
  const std::string lib = std::string(FIXTURE_DIR) + "/libx.so";
  auto syms = readelf_dynsyms(lib);
  ASSERT_GT(syms.size(), 3u);
  obj o{};
  ASSERT_NE(obj_open(&o, lib.c_str()), nullptr);
  shared = &o;
  elfhash_select(&o);
  for (auto &s : syms) {
    std::string n = s.name.substr(0, s.name.find('@'));
    EXPECT_EQ(elflookup(n.c_str(), dynsym_name), s.index) << n;
    EXPECT_EQ(hashlookup(n.c_str(), sysv_hash(n), dynsym_name), s.index) << n;
  }
  EXPECT_EQ(elflookup("no_such_symbol_here", dynsym_name), 0u);
  elfhash_select(nullptr);
  obj_close(&o);
}

// Copies of libx.so whose chains loop or leave the table: each look-up ends
// the run with a message naming the file.
TEST_F(ElfHash, DamagedChainsEndTheLinkWithAMessage) {
  const std::string lib = std::string(FIXTURE_DIR) + "/libx.so";
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/elfhashXXXXXX";
  char *dir = pattern.data();
  ASSERT_NE(mkdtemp(dir), nullptr);
  const uint32_t hash = dynamic_tag(lib, "HASH");
  obj o{};
  ASSERT_NE(obj_open(&o, lib.c_str()), nullptr);
  const uint32_t nb = obj_nbucket(&o), nc = obj_nchain(&o);
  // An absent name whose bucket holds a symbol.
  std::string absent;
  uint32_t head = 0;
  for (int i = 0; !head && i < 10000; ++i) {
    absent = "zz_absent_" + std::to_string(i);
    head = obj_hash_bucket(&o, int(sysv_hash(absent) % nb));
  }
  obj_close(&o);
  ASSERT_NE(head, 0u);
  struct Patch {
    const char *what;
    uint32_t vaddr, value;
  } patches[] = {
      {"loop", hash + 8 + 4 * nb + 4 * head, head},
      {"chain beyond the symbols", hash + 8 + 4 * nb + 4 * head, nc + 3},
      {"bucket beyond the symbols", hash + 8 + 4 * (sysv_hash(absent) % nb), 0x7fffffff},
  };
  for (auto &p : patches) {
    SCOPED_TRACE(p.what);
    std::string copy = std::string(dir) + "/libx.so";
    ASSERT_EQ(std::system(("cp " + lib + " " + copy).c_str()), 0);
    ASSERT_EQ(std::system((std::string(ELFPATCH) + " " + copy + " set-word " + std::to_string(p.vaddr) + " " +
                           std::to_string(p.value))
                              .c_str()),
              0);
    obj d{};
    ASSERT_NE(obj_open(&d, copy.c_str()), nullptr);
    shared = &d;
    obj_set_path(&d, copy.data());
    elfhash_select(&d);
    // The walk stops, and the link with it: a damaged table is no miss.
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([&] { elflookup(absent.c_str(), dynsym_name); }), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Object file format error in: " + copy +
                                                          ": hash chain outside its table\n"),
              std::string::npos);
    elfhash_select(nullptr);
    obj_close(&d);
    unlink(copy.c_str());
  }
  rmdir(dir);
}

}  // namespace
