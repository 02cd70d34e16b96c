// Malformed objects: truncated files and dynamic entries with hostile
// values end in a message and status 1 (or are handled as far as they
// make sense), never in a crash or a sanitizer report.
#include "mtest.h"

namespace {

using mt::Result;

void expect_orderly(const Result &r, const std::string &what) {
  EXPECT_TRUE(r.status == 0 || r.status == 1) << what << " status " << r.status << "\n" << r.err;
  if (r.status == 1) {
    EXPECT_FALSE(r.err.empty()) << what;
  }
}

TEST(Corrupt, TruncatedObjects) {
  std::string img = mt::slurp(mt::fixture("libx.so"));
  for (size_t n : {size_t(0), size_t(4), size_t(51), size_t(52), size_t(100), size_t(0x18c), size_t(0x1a0),
                   size_t(0x300), size_t(0x6e4), size_t(0x740), img.size() - 1}) {
    std::string f = mt::tmp() + mt::fmt("/trunc_%zu.so", n);
    mt::spit(f, img.substr(0, n));
    Result r = mt::marlish("-c -o trunc.out " + f);
    expect_orderly(r, f);
    if (n < 0x740) {
      EXPECT_EQ(r.status, 1) << f;
      EXPECT_EQ(r.err, "check: Error: cannot open " + f + "\n");
    }
  }
}

// Another machine's ELF object is refused with the non-MIPS message and no
// output; a 64-bit object stays unopenable.
TEST(Corrupt, ObjectsOfOtherMachines) {
  const std::string x32 = mt::tmp() + "/x32.o";
  mt::spit(mt::tmp() + "/x32.c", "int f(int x) { return x + 1; }\n");
  if (mt::run("gcc -m32 -c x32.c -o x32.o").status != 0) {
    mt::copy(mt::fixture("fx1_le.o"), x32);
    mt::elfpatch(x32, "set-machine 3");
  }
  EXPECT_NE(mt::tool("readelf -h " + mt::quote(x32)).find("Intel 80386"), std::string::npos);
  const std::string m68k = mt::tmp() + "/m68k.so";
  mt::copy(mt::fixture("libx.so"), m68k);
  mt::elfpatch(m68k, "set-machine 4");
  for (const std::string &f : {x32, m68k}) {
    Result r = mt::marlish("-c -o other.out " + f);
    EXPECT_EQ(r.status, 1) << f;
    EXPECT_EQ(r.err, "check: Fatal: I don't handle Elf non MIPS binaries\n") << f;
    EXPECT_FALSE(mt::exists(mt::tmp() + "/other.out")) << f;
  }
  mt::spit(mt::tmp() + "/x64.c", "long f(long x) { return x + 1; }\n");
  ASSERT_EQ(mt::run("gcc -c x64.c -o x64.o").status, 0);
  Result r = mt::marlish("-c x64.o");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Error: cannot open x64.o\n");
}

// A COFF executable whose header counts no sections is checked and
// rewritten without copying from a table that is not there.
TEST(Corrupt, CoffWithoutSections) {
  const std::string f = mt::tmp() + "/nosections.coff";
  std::string img = mt::slurp(mt::fixture("static.coff"));
  ASSERT_GT(img.size(), 20u);
  img[2] = img[3] = 0;  // f_nscns
  mt::spit(f, img);
  Result r = mt::marlish("-c -o nosections.out " + f);
  expect_orderly(r, f);
}

// A COFF executable whose bss claims about 3 GB: refused before the copy
// asks for the memory, no output.
TEST(Corrupt, CoffBssBeyondTheAddressSpace) {
  const std::string f = mt::tmp() + "/hugebss.coff";
  std::string img = mt::slurp(mt::fixture("static.coff"));
  ASSERT_GT(img.size(), 40u);
  const unsigned char bsize[4] = {0xb0, 0x00, 0x00, 0x00};  // the optional header's bsize, big-endian
  for (int k = 0; k < 4; ++k) img[20 + 12 + size_t(k)] = char(bsize[k]);
  mt::spit(f, img);
  unlink((mt::tmp() + "/hugebss.out").c_str());
  Result r = mt::marlish("-c -o hugebss.out " + f);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("user address space"), std::string::npos) << r.err;
  EXPECT_FALSE(mt::exists(mt::tmp() + "/hugebss.out"));
}

// A 547-byte shared object whose writable segment asks for an alignment of
// 0xff000000 (no power of two) at address 0x73646174: the copy was padded
// to 1.9 GB.  Refused with the layout message, no output.
TEST(Corrupt, SegmentAlignmentThatIsNoPowerOfTwo) {
  const std::string f = std::string(std::getenv("MIPS_SRC_DIR")) + "/marlish/tests/fuzz/huge_align.so";
  const std::string out = mt::tmp() + "/huge_align.out";
  unlink(out.c_str());
  Result r = mt::marlish("-c -o huge_align.out " + f);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("modulo its alignment 0xff000000"), std::string::npos) << r.err;
  EXPECT_FALSE(mt::exists(out));
}

// The same with a power-of-two alignment of 2 GB: the zeros between text
// and data would pass the largest page a loader maps by.
TEST(Corrupt, SegmentAlignmentBeyondTheLargestPage) {
  std::string img = mt::slurp(std::string(std::getenv("MIPS_SRC_DIR")) + "/marlish/tests/fuzz/huge_align.so");
  ASSERT_GT(img.size(), 0x74u);
  const unsigned char align[4] = {0x80, 0x00, 0x00, 0x00};  // third program header's p_align, big-endian
  for (int k = 0; k < 4; ++k) img[0x34 + 2 * 32 + 28 + size_t(k)] = char(align[k]);
  const std::string f = mt::tmp() + "/align2g.so", out = mt::tmp() + "/align2g.out";
  mt::spit(f, img);
  unlink(out.c_str());
  Result r = mt::marlish("-c -o align2g.out " + f);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("modulo its alignment 0x80000000"), std::string::npos) << r.err;
  EXPECT_FALSE(mt::exists(out));
}

// Each entry, on a copy of a library: the values that reach the checks,
// the binding and the rewriting.
TEST(Corrupt, HostileDynamicValues) {
  std::string dir = mt::tmp() + "/hostile";
  mkdir(dir.c_str(), 0755);
  std::string base = mt::build_lib(dir + "/libb.so", "libb.so", {"b.c", "dynlink.S"});
  struct {
    const char *tag, *value;
  } cases[] = {
      {"10", "0xffffffff"},         {"10", "0"},           {"0x70000011", "0x7fffffff"},
      {"0x70000011", "0"},          {"0x70000013", "0x7fffffff"}, {"0x70000013", "0xffffffff"},
      {"0x7000000a", "0x40000000"}, {"0x7000000a", "0xffffffff"}, {"18", "0x7ffffff8"},
      {"19", "0"},                  {"19", "1"},           {"19", "3"},
      {"4", "0xfffffff0"},          {"5", "0x12345678"},   {"6", "0x7ffffff0"},
      {"17", "0xfffffff8"},         {"3", "0x7ffffffc"},   {"14", "0x7fffffff"},
      {"0x70000004", "0xffff"},     {"0x70000004", "2"},   {"0x70000009", "0x10"},
      {"0x70000010", "0x7fffffff"}, {"0x70000009", "0xfffffff0"},
  };
  for (auto &c : cases) {
    std::string f = dir + mt::fmt("/bad_%s_%s.so", c.tag, c.value);
    mt::copy(base, f);
    mt::elfpatch(f, std::string("set-tag ") + c.tag + " " + c.value);
    for (const char *args : {"-c -v -no_library_replacement -t 12", "-i a-much-longer-version-string", "-i v"}) {
      Result r = mt::marlish_in(dir, std::string(args) + " -o out " + mt::quote(f));
      expect_orderly(r, f + " " + args);
    }
  }
}

// A hash table whose chain loops: lookups stop at the table's length.
TEST(Corrupt, LoopingHashChain) {
  std::string dir = mt::tmp() + "/loop";
  mkdir(dir.c_str(), 0755);
  std::string f = mt::build_lib(dir + "/libl.so", "libl.so", {"b.c"});
  uint32_t hash = mt::section(f, ".hash").addr;
  uint32_t nbucket = mt::word_at(f, hash), nchain = mt::word_at(f, hash + 4);
  ASSERT_GT(nchain, 2u);
  // Every bucket starts at symbol 1, every chain leads back to 1.
  for (uint32_t b = 0; b < nbucket; ++b) mt::elfpatch(f, mt::fmt("set-word 0x%x 1", hash + 8 + 4 * b));
  for (uint32_t k = 0; k < nchain; ++k)
    mt::elfpatch(f, mt::fmt("set-word 0x%x %u", hash + 8 + 4 * nbucket + 4 * k, k + 1 < nchain ? k + 1 : 1));
  Result r = mt::marlish_in(dir, "-no_library_replacement -o out libl.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Error: Cannot find location of DYNAMIC_LINK\n");
}

}  // namespace
