// A ucode object read back through the project's own readers: libobj's
// COFF headers, the symbol-table loader at the symbolic-header offset, and
// the ucode reader over the section's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libobj/records.h"
#include "platform/symtab.h"
#include "ucode.h"

namespace {

// An unset variable gives an empty string, since a std::string cannot be built from a null
// pointer.
std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// A file that cannot be opened comes back as an empty vector, which SetUp's size checks catch.
std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Dumps whichever table was loaded last, so take the dump of one table before loading the next.
std::string dump_current_table(const std::string &path) {
  FILE *fp = std::fopen(path.c_str(), "w");
  st_dump(fp, -1);
  std::fclose(fp);
  auto bytes = slurp(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every record of a ucode image, each re-encoded, in order.
std::vector<std::vector<unsigned char>> records(const unsigned char *p, size_t n) {
  ucode::WordInput in;
  in.set_memory(p, n);
  std::vector<std::vector<unsigned char>> out;
  static Stringtext chars;
  for (;;) {
    Bcrec rec;
    ucode::Status s = ucode::read_record(in, rec, chars);
    if (s == ucode::Status::eof) break;
    EXPECT_EQ(s, ucode::Status::ok);
    // Stopping at the first bad status keeps a malformed image from looping forever.
    if (s != ucode::Status::ok) break;
    out.emplace_back();
    // Encoding to bytes lets the tests compare records with plain vector equality.
    ucode::encode_record(rec, out.back());
  }
  return out;
}

class Readback : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bin = env("MIPS_BIN_DIR"), progs = env("MIPS_SRC_DIR") + "/codegen/tests/programs";
    // The commands are joined by &&, so a failure in any tool gives a nonzero status. The outputs
    // land in the working directory under the same names for each test.
    std::string cmd = bin + "/testsupport/ucode/ucasm " + progs + "/strings.u rb.F && " + bin +
                      "/testsupport/symtab/mksymt " + progs + "/strings.sym rb.T && " + bin +
                      "/ucodetools/bredon/bredon -o rb.o rb.F rb.T";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    f_ = slurp("rb.F");
    o_ = slurp("rb.o");
    ASSERT_GT(f_.size(), 0u);
    // 60 is the 20-byte file header plus the 40-byte section header. Tests read f_.size() bytes
    // from offset 60, so this bound must hold first.
    ASSERT_GE(o_.size(), 60 + f_.size());
  }
  std::vector<unsigned char> f_, o_;
};

TEST_F(Readback, HeadersHoldTheObjectWritersValues) {
  filehdr fh;
  fh.read(o_.data(), plat::kBigCodec);
  EXPECT_EQ(fh.f_magic, 0x180);
  EXPECT_EQ(fh.f_nscns, 1);
  // The tables follow the ucode directly: 1000 bytes of ucode put them at 1060.
  EXPECT_EQ(fh.f_symptr, int32_t(60 + f_.size()));
  EXPECT_EQ(fh.f_nsyms, 96);
  EXPECT_EQ(fh.f_opthdr, 0);
  EXPECT_EQ(fh.f_flags, 0);
  scnhdr sh;
  sh.read(o_.data() + 20, plat::kBigCodec);
  // The explicit length 8 brings the two padding zeros into the comparison.
  EXPECT_EQ(std::string(sh.s_name, 8), std::string(".ucode\0\0", 8));
  EXPECT_EQ(sh.s_paddr, 0);
  EXPECT_EQ(sh.s_vaddr, 0);
  EXPECT_EQ(sh.s_size, int32_t(f_.size()));
  EXPECT_EQ(sh.s_scnptr, 60);
  EXPECT_EQ(sh.s_relptr, 0);
  EXPECT_EQ(sh.s_lnnoptr, 0);
  EXPECT_EQ(sh.s_nreloc, 0);
  EXPECT_EQ(sh.s_nlnno, 0);
  EXPECT_EQ(sh.s_flags, uint32_t(STYP_UCODE));
}

TEST_F(Readback, SymbolicTablesLoadAtTheHeaderOffset) {
  ASSERT_EQ(st_readbinary("rb.T", 'r'), 0);
  std::string from_t = dump_current_table("dump_t.txt");
  int fd = open("rb.o", O_RDONLY);
  ASSERT_GE(fd, 0);
  // This is the offset that f_symptr holds, just past the section's bytes.
  ASSERT_EQ(lseek(fd, off_t(60 + f_.size()), SEEK_SET), off_t(60 + f_.size()));
  ASSERT_EQ(st_readst(fd, 'r', 0, nullptr, -1), 0);
  close(fd);
  std::string from_o = dump_current_table("dump_o.txt");
  // Two empty dumps would also compare equal, so emptiness is ruled out first.
  EXPECT_FALSE(from_t.empty());
  EXPECT_EQ(from_o, from_t);
}

TEST_F(Readback, SectionReadsAsTheUcodeFile) {
  auto want = records(f_.data(), f_.size());
  auto got = records(o_.data() + 60, f_.size());
  // Guards against both lists being cut short and matching trivially.
  EXPECT_GT(want.size(), 10u);
  EXPECT_EQ(got, want);
}

}  // namespace
