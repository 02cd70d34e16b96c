// Shared-object information: the tables readelf names in a gcc shared
// object, its soname, nothing for a ucode object, and cut copies ending in
// a message rather than a fault.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coffimg.h"
#include "sharedinfo.h"
#include "tt.h"

namespace {

std::string fixture(const std::string &n) { return std::string(FIXTURE_DIR) + "/" + n; }

// Returns what the command writes to standard output. Its exit status is dropped, so a failed
// readelf shows up only as text the tests then do not find.
std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Seeks to find the size, which leaves the descriptor's offset at the end of the file when
// get_shared_info is called.
long file_size(int fd) { return long(lseek(fd, 0, SEEK_END)); }

struct SharedTest : ::testing::Test {
  void SetUp() override {
    fresh();
    progname = "telmar";
  }
  void TearDown() override { reset_globals(); }
};

// The expected values are taken from readelf's listing of the same file, not from constants, so
// one loop serves fixtures with different tables and with or without a soname.
TEST_F(SharedTest, TablesOfAGccSharedObject) {
  for (const char *name : {"libx.so", "dyn_exe"}) {
    std::string path = fixture(name);
    std::string dyn = run("mips-linux-gnu-readelf -d " + path);
    int fd = open(path.c_str(), O_RDONLY);
    shared_info info;
    list_node *libs = nullptr;
    ASSERT_EQ(get_shared_info(fd, 0, file_size(fd), &info, &libs, path.c_str()), 1) << name;
    // A table's pointer must be non-null exactly when readelf lists its tag, so both a missed
    // table and an invented one fail.
    EXPECT_EQ(info.hash != nullptr, dyn.find("(HASH)") != std::string::npos) << name;
    EXPECT_EQ(info.dynstr != nullptr, dyn.find("(STRTAB)") != std::string::npos) << name;
    EXPECT_EQ(info.dynsym != nullptr, dyn.find("(SYMTAB)") != std::string::npos) << name;
    bool has_soname = dyn.find("Library soname: [libx.so]") != std::string::npos;
    if (has_soname) {
      ASSERT_NE(info.soname, nullptr);
      EXPECT_STREQ(info.soname, "libx.so");
    }
    // The bucket count is the hash table's first word, as readelf finds it.
    std::string hist = run("mips-linux-gnu-readelf -I " + path);
    auto at = hist.find("Histogram for bucket list length (total of ");
    ASSERT_NE(at, std::string::npos);
    // 43 is the length of the text searched for, so the substring starts at the number; stoul
    // stops at the first character that is not a digit.
    EXPECT_EQ(info.nbucket, std::stoul(hist.substr(at + 43)));
    // GNU ld writes no .liblist: the needed libraries stand for it.
    std::vector<std::string> needed, got;
    for (size_t p = dyn.find("Shared library: ["); p != std::string::npos;
         p = dyn.find("Shared library: [", p + 1)) {
      // 17 is the length of "Shared library: [", which leaves b on the first character of the
      // name; the name runs up to the closing bracket.
      size_t b = p + 17;
      needed.push_back(dyn.substr(b, dyn.find(']', b) - b));
    }
    // The list is the caller's to release: first the member, then its node, whose next pointer
    // must be read before the node is freed.
    for (list_node *n = libs; n;) {
      auto *m = static_cast<liblist_member *>(n->element);
      got.push_back(m->name);
      free_liblist_member(m);
      list_node *next = n->next;
      free(n);
      n = next;
    }
    EXPECT_EQ(got, needed) << name;
    if (!has_soname) {
      EXPECT_EQ(info.soname, nullptr);
    }
    free_shared_info(&info);
    close(fd);
  }
}

TEST_F(SharedTest, UcodeObjectHasNone) {
  CoffImage c;
  c.magic = 0x180;
  c.sections.push_back(sec(".ucode", STYP_UCODE, std::vector<unsigned char>(8, 1)));
  auto img = c.build();
  {
    // The inner block closes the stream, so all bytes are in the file before it is opened for
    // reading below.
    std::ofstream f("u.o", std::ios::binary);
    f.write(reinterpret_cast<const char *>(img.data()), std::streamsize(img.size()));
  }
  int fd = open("u.o", O_RDONLY);
  shared_info info;
  // 0 is the answer for an object without shared information. No library list is asked for here,
  // hence the null pointer.
  EXPECT_EQ(get_shared_info(fd, 0, long(img.size()), &info, nullptr, "u.o"), 0);
  free_shared_info(&info);
  close(fd);
}

TEST_F(SharedTest, CoffSectionsByName) {
  CoffImage c;
  c.symbolic = false;
  std::vector<unsigned char> lib(40, 0);
  // Two Elf32_Lib entries naming offsets 1 and 5 of the string table.
  lib[3] = 1;
  // The entries are five big-endian words, 20 bytes each, so a word's low byte is its fourth. Byte
  // 7 gives the first entry the time stamp 0x11, and byte 23 gives the second the name offset 5,
  // "libm".
  lib[7] = 0x11;
  lib[23] = 5;
  c.sections.push_back(sec(".dynstr", 0, {0, 'l', 'i', 'b', 0, 'l', 'i', 'b', 'm', 0}));
  c.sections.push_back(sec(".liblist", 0, lib));
  auto img = c.build();
  {
    std::ofstream f("c.so", std::ios::binary);
    f.write(reinterpret_cast<const char *>(img.data()), std::streamsize(img.size()));
  }
  int fd = open("c.so", O_RDONLY);
  shared_info info;
  list_node *libs = nullptr;
  ASSERT_EQ(get_shared_info(fd, 0, long(img.size()), &info, &libs, "c.so"), 1);
  EXPECT_EQ(info.nliblist, 2);
  ASSERT_NE(libs, nullptr);
  auto *m = static_cast<liblist_member *>(libs->element);
  EXPECT_STREQ(m->name, "lib");
  EXPECT_EQ(m->time_stamp, 0x11u);
  EXPECT_STREQ(m->so_path, "c.so");
  auto *m2 = static_cast<liblist_member *>(libs->next->element);
  EXPECT_STREQ(m2->name, "libm");
  for (list_node *n = libs; n;) {
    list_node *next = n->next;
    free_liblist_member(static_cast<liblist_member *>(n->element));
    free(n);
    n = next;
  }
  free_shared_info(&info);
  close(fd);
}

TEST_F(SharedTest, CutCopiesEndInAMessage) {
  std::ifstream f(fixture("libx.so"), std::ios::binary);
  std::vector<unsigned char> img((std::istreambuf_iterator<char>(f)), {});
  // Tries at most 61 lengths, from an empty file up to just short of the whole. The added 1 keeps
  // the step above zero for a tiny image; 6100 bytes would give steps of 101.
  for (size_t n = 0; n < img.size(); n += img.size() / 61 + 1) {
    {
      std::ofstream o("cut.so", std::ios::binary);
      o.write(reinterpret_cast<const char *>(img.data()), std::streamsize(n));
    }
    // Run again for each copy, because a call that ended in an exit may leave the globals half
    // changed.
    SetUp();
    int fd = open("cut.so", O_RDONLY);
    // Zeroed because the call can exit before it fills info, and info is released either way.
    shared_info info{};
    ::testing::internal::CaptureStderr();
    // exit_status gives -1 when the call returns and otherwise the exit code, so a cut copy may be
    // accepted or refused with status 1, but must not crash.
    int st = exit_status([&] { get_shared_info(fd, 0, long(n), &info, nullptr, "cut.so"); });
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(st == -1 || st == 1) << n;
    free_shared_info(&info);
    close(fd);
  }
}

}  // namespace
