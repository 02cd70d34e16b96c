// The output buffers: when they write, where, the gaps they leave, and the
// padding close_output adds to demand-paged outputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output.h"
#include "tt.h"

namespace {

// A file that cannot be opened gives an empty vector.
std::vector<unsigned char> slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Counts only what has reached the file, so bytes still held in a buffer do not show.
off_t file_size(int f) {
  struct stat st;
  fstat(f, &st);
  return st.st_size;
}

// Opens an output in a new directory for each test. The settings come after fresh(), which would
// wipe them, and before open_output(), which needs the name.
struct OutputTest : ::testing::Test {
  std::string target;
  void SetUp() override {
    fresh();
    char dir[] = "outXXXXXX";
    // mkdtemp replaces the X's in dir itself, so the target path can only be built afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    target = std::string(dir) + "/out";
    outputfile = target;
    oflag = 1;
    sharable = 0;
    open_output();
  }
  void TearDown() override { reset_globals(); }
};

TEST_F(OutputTest, ExactlyTheFreeSpaceStaysBuffered) {
  OUTBUF *b;
  mk_outbuf(&b, 0);
  std::vector<unsigned char> bytes(2048, 0xab);
  write_outbuf(b, bytes.data(), 1000);
  // 1000 + 24 fills the 1024-byte buffer exactly, and that alone must not cause a write.
  write_outbuf(b, bytes.data(), 24);
  EXPECT_EQ(b->nbytes, 1024);
  EXPECT_EQ(file_size(fd), 0);
  write_outbuf(b, bytes.data(), 1);  // one byte more flushes first
  EXPECT_EQ(file_size(fd), 1024);
  EXPECT_EQ(b->offset, 1024);
  EXPECT_EQ(b->nbytes, 1);
}

TEST_F(OutputTest, LargeWritesGoStraightToTheFile) {
  OUTBUF *b;
  mk_outbuf(&b, 100);
  std::vector<unsigned char> bytes(1025);
  // The pattern repeats every 256 bytes, so byte 1023 is 0xff and byte 1024 is 0. This shows
  // whether the tail of the large write is in place.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(k);
  write_outbuf(b, "xy", 2);
  // One byte more than the buffer holds. The two waiting bytes have to go out first, or the file
  // would be out of order.
  write_outbuf(b, bytes.data(), 1025);
  EXPECT_EQ(b->nbytes, 0);
  EXPECT_EQ(b->offset, 100 + 2 + 1025);
  EXPECT_EQ(file_size(fd), 100 + 2 + 1025);
  close_output();
  auto f = slurp(target);
  ASSERT_EQ(f.size(), 1127u);
  // The buffer began at offset 100, and the bytes before it that nobody wrote read as zero.
  EXPECT_EQ(f[99], 0);
  EXPECT_EQ(f[100], 'x');
  EXPECT_EQ(f[102], 0);
  EXPECT_EQ(f[102 + 1023], 0xff);
  EXPECT_EQ(f[102 + 1024], 0);
}

TEST_F(OutputTest, SeekForwardLeavesAGap) {
  OUTBUF *b;
  mk_outbuf(&b, 0);
  lseek_outbuf(b, 0);  // the current end: nothing
  EXPECT_EQ(b->nbytes, 0);
  // Too far to fill from the buffer, so only the offset moves and the file stays empty until
  // something is written there.
  lseek_outbuf(b, 5000);
  EXPECT_EQ(b->nbytes, 0);
  EXPECT_EQ(b->offset, 5000);
  EXPECT_EQ(file_size(fd), 0);
  write_outbuf(b, "z", 1);
  // The z ends at 5001, so nine zero bytes are added and the buffer holds ten.
  lseek_outbuf(b, 5010);  // small gaps are zero bytes in the buffer
  EXPECT_EQ(b->nbytes, 10);
  close_output();
  auto f = slurp(target);
  ASSERT_EQ(f.size(), 5010u);
  EXPECT_EQ(f[4999], 0);
  EXPECT_EQ(f[5000], 'z');
}

TEST_F(OutputTest, SeekBackwardIsAnInternalError) {
  OUTBUF *b;
  mk_outbuf(&b, 10);
  ::testing::internal::CaptureStderr();
  // The buffer starts at 10 with nothing in it, so 9 already lies behind its end.
  EXPECT_EQ(exit_status([&] { lseek_outbuf(b, 9); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "telmar:\nInternal error in telmar: bad offset in lseek_outbuf()\n");
  struct stat st;
  EXPECT_NE(stat(target.c_str(), &st), 0);  // nothing published
}

// The four bytes expected to repeat in the padding, for one target byte order.
struct FillCase {
  int targetsex;
  unsigned char group[4];
};

class FillTest : public OutputTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, DemandPagedTextIsFilledToThePage) {
  outmagic = 0x10b;
  z_tsize = 0x3000;
  z_dsize = 0x1000;
  fflag = 0x12345678;
  hostsex = 0;
  targetsex = GetParam().targetsex;
  mk_outbuf(&hdr_outbuf, 0);
  mk_outbuf(&t_outbuf, 0x2000);
  mk_outbuf(&d_outbuf, 0x3000);
  std::vector<unsigned char> text(0x345, 0xee);
  write_outbuf(hdr_outbuf, "H", 1);
  // The text runs from 0x2000 to 0x2345. The pattern fills the rest up to 0x3000, its first byte
  // falling right after the text rather than on a multiple of four.
  write_outbuf(t_outbuf, text.data(), long(text.size()));
  write_outbuf(d_outbuf, "dd", 2);
  close_output();
  auto f = slurp(target);
  // z_tsize plus z_dsize. The space after the two data bytes is filled with zeros, not with the
  // pattern.
  ASSERT_EQ(f.size(), 0x4000u);
  EXPECT_EQ(f[0x2344], 0xee);
  for (size_t k = 0x2345; k < 0x3000; ++k)  // 0xcbb bytes of the pattern
    ASSERT_EQ(f[k], GetParam().group[(k - 0x2345) % 4]) << std::hex << k;
  EXPECT_EQ(f[0x3001], 'd');
  for (size_t k = 0x3002; k < 0x4000; ++k) ASSERT_EQ(f[k], 0) << std::hex << k;
}

INSTANTIATE_TEST_SUITE_P(Orders, FillTest,
                         ::testing::Values(FillCase{0, {0x12, 0x34, 0x56, 0x78}},
                                           FillCase{1, {0x00, 0x00, 0x78, 0x56}}));

// Without a data buffer the one text byte still has to be followed by padding up to z_tsize +
// z_dsize = 0x2000.
TEST_F(OutputTest, NoDataBufferPadsAfterTheText) {
  outmagic = 0x123;
  z_tsize = 0x1000;
  z_dsize = 0x1000;
  targetsex = hostsex = 0;
  mk_outbuf(&t_outbuf, 0);
  write_outbuf(t_outbuf, "t", 1);
  close_output();
  EXPECT_EQ(slurp(target).size(), 0x2000u);
}

TEST_F(OutputTest, OtherKindsAreNotPadded) {
  outmagic = 0x107;
  // Set on purpose, to show that this outmagic ignores it and the file keeps its single byte.
  z_tsize = 0x3000;
  mk_outbuf(&t_outbuf, 0);
  write_outbuf(t_outbuf, "t", 1);
  close_output();
  EXPECT_EQ(slurp(target).size(), 1u);
}

TEST_F(OutputTest, SymbolicHeaderWrittenAgainAtClose) {
  sharable = 1;
  out_filehdr.f_symptr = 0x20;
  targetsex = 0;
  mk_outbuf(&hdr_outbuf, 0);
  std::vector<unsigned char> zeros(0x20 + 96);
  write_outbuf(hdr_outbuf, zeros.data(), long(zeros.size()));
  // Filled in after the zeros were written, so these values can only reach the file through
  // close_output(), which writes them at f_symptr.
  out_hdrr.magic = 0x7009;
  out_hdrr.vstamp = 0x30b;
  out_hdrr.cbLine = 0x01020304;
  close_output();
  auto f = slurp(target);
  ASSERT_EQ(f.size(), 0x20u + 96);
  // With targetsex 0 the high byte comes first. cbLine is at 0x28 because two 2-byte fields and
  // the 4-byte ilineMax precede it.
  EXPECT_EQ(f[0x20], 0x70);
  EXPECT_EQ(f[0x21], 0x09);
  EXPECT_EQ(f[0x22], 0x03);
  EXPECT_EQ(f[0x23], 0x0b);
  EXPECT_EQ(f[0x28], 0x01);  // cbLine follows ilineMax
  EXPECT_EQ(f[0x2b], 0x04);
}

TEST_F(OutputTest, ModesFollowTheKindOfOutput) {
  // A fixed mask makes the modes predictable: 0777 becomes 0755 and 0666 becomes 0644. The old
  // mask is put back at the end.
  mode_t mask = umask(022);
  struct Case {
    int sharable, relocatable, errors;
    mode_t mode;
  } cases[] = {{0, 0, 0, 0755}, {2, 0, 0, 0644}, {0, 1, 0, 0644}, {1, 0, 1, 0644}};
  for (const auto &c : cases) {
    // Each case gets its own directory, so the mode of an output already there cannot carry over.
    TearDown();
    SetUp();
    // SetUp has opened an output with sharable 0. It is dropped and opened again so that the
    // case's value is in place at opening.
    discard_output();
    sharable = c.sharable;
    open_output();
    // Set after opening, so close_output() has to look at both when it picks the mode. Execute
    // bits are left off for a relocatable output or after errors.
    relocatable = c.relocatable;
    errors = c.errors;
    close_output();
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.sharable << c.relocatable << c.errors;
  }
  umask(mask);
}

TEST_F(OutputTest, WhileWrittenTheOutputHasNoExecuteBits) {
  discard_output();
  { std::ofstream(target) << "old"; }
  // An unusual mode, so that getting 0750 back at the end shows it was taken from the old file and
  // not from the defaults.
  chmod(target.c_str(), 0750);
  open_output();
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The new output is written elsewhere and takes the old file's place at close. Nothing was
  // written to it, so the final size is 0.
  EXPECT_EQ(slurp(target).size(), 3u);  // the old file is still there
  close_output();
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
