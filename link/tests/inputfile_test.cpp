// Input files read once at opening: a small file read whole, a large
// archive mapped, a pipe, an empty file and a large file that is no archive
// left to be read through the descriptor;
// reads past the end refused as the end of the file; an object's reads taken
// from its view's tail, its bytes or its file, each within the object.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "inputfile.h"
#include "objfile.h"
#include "tt.h"

namespace {

std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = static_cast<unsigned char>(k * 7 + k / 251);
  return v;
}

int write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  return open(path.c_str(), O_RDONLY);
}

TEST(InputFile, RegularFilesAreHeldWhole) {
  // Below and above the size from which an archive is mapped rather than read.
  for (size_t n : {size_t(1), size_t(4099), size_t(3) << 20}) {
    std::vector<unsigned char> want = pattern(n);
    if (n > 8) std::memcpy(want.data(), "!<arch>\n", 8);
    const int fd = write_file("in.bin", want);
    ASSERT_GE(fd, 0);
    input_file f = open_input_file(fd);
    ASSERT_NE(f.bytes, nullptr) << n;
    ASSERT_EQ(f.size, n);
    EXPECT_EQ(std::memcmp(f.bytes, want.data(), n), 0) << n;
    // The file may change or go: the bytes stay as they were read.
    close(fd);
    unlink("in.bin");
    unsigned char last = 0;
    ASSERT_TRUE(input_read(f, n - 1, &last, 1));
    EXPECT_EQ(last, want[n - 1]);
    // Past the end: refused as the end of the file, with nothing copied.
    unsigned char two[2] = {0x5a, 0x5a};
    errno = EINVAL;
    EXPECT_FALSE(input_read(f, n - 1, two, 2));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(two[0], 0x5a);
    EXPECT_FALSE(input_read(f, n + 1, two, 0));
    EXPECT_FALSE(input_read(f, ~uint64_t(0), two, 1));
    drop_input_file(f);
    EXPECT_EQ(f.bytes, nullptr);
  }
  release_input_files();
}

TEST(InputFile, PipesEmptyAndLargeFilesAreReadThroughTheDescriptor) {
  // A large file that is no archive (a shared object) is read into the
  // descriptor that holds it, not held here as well.
  std::vector<unsigned char> big = pattern(size_t(3) << 20);
  std::memcpy(big.data(), "\177ELF", 4);
  const int bigfd = write_file("big.bin", big);
  const input_file large = open_input_file(bigfd);
  EXPECT_EQ(large.bytes, nullptr);
  EXPECT_EQ(large.size, big.size());
  unsigned char at[4];
  ASSERT_TRUE(input_read(large, 1 << 20, at, 4));
  EXPECT_EQ(std::memcmp(at, big.data() + (1 << 20), 4), 0);
  close(bigfd);
  unlink("big.bin");

  const int empty = write_file("empty.bin", {});
  input_file e = open_input_file(empty);
  EXPECT_EQ(e.bytes, nullptr);
  EXPECT_EQ(e.size, 0u);
  unsigned char b;
  errno = EINVAL;
  EXPECT_FALSE(input_read(e, 0, &b, 1));
  EXPECT_EQ(errno, 0);
  close(empty);

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  input_file f = open_input_file(p[0]);
  EXPECT_EQ(f.bytes, nullptr);
  // A pipe has no offsets: the read fails with the call's own error.
  EXPECT_FALSE(input_read(f, 0, &b, 1));
  EXPECT_EQ(errno, ESPIPE);
  close(p[0]);
  close(p[1]);
  release_input_files();
}

// An object 100 bytes into its file, 40 bytes long, with a view tail of 16
// bytes at offset 48: each read comes from where the object has it, the
// same whether its bytes are held or read from the file.
TEST(InputFile, ObjectReadsStayInsideTheObject) {
  const std::vector<unsigned char> file = pattern(200);
  const int fd = write_file("obj.bin", file);
  ASSERT_GE(fd, 0);
  const input_file in = open_input_file(fd);
  ASSERT_NE(in.bytes, nullptr);
  std::vector<unsigned char> tail(16);
  for (size_t k = 0; k < tail.size(); ++k) tail[k] = static_cast<unsigned char>(0xa0 + k);
  for (bool held : {false, true}) {
    obj_file o{};
    o.fd = fd;
    o.member_offset = 100;
    o.member_size = 40;
    o.image = held ? in.bytes + 100 : nullptr;
    o.tail = tail.data();
    o.tail_at = 48;
    o.tail_size = tail.size();
    unsigned char got[16];
    ASSERT_TRUE(object_read(&o, 0, got, 8)) << held;
    EXPECT_EQ(std::memcmp(got, file.data() + 100, 8), 0) << held;
    ASSERT_TRUE(object_read(&o, 32, got, 8)) << held;  // the object's last bytes
    EXPECT_EQ(std::memcmp(got, file.data() + 132, 8), 0) << held;
    ASSERT_TRUE(object_read(&o, 52, got, 12)) << held;
    EXPECT_EQ(std::memcmp(got, tail.data() + 4, 12), 0) << held;
    // Past the object's end (the file goes on), between it and the tail,
    // and past the tail.
    struct Bad {
      uint64_t off;
      size_t n;
    } bad[] = {{36, 8}, {40, 1}, {44, 2}, {60, 8}, {64, 1}, {~uint64_t(0) - 2, 4}};
    for (const Bad &x : bad) {
      errno = EINVAL;
      EXPECT_FALSE(object_read(&o, x.off, got, x.n)) << held << " " << x.off;
      EXPECT_EQ(errno, 0) << held << " " << x.off;
    }
  }
  close(fd);
  release_input_files();
}

}  // namespace
