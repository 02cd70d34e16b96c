// gp tables worked out by hand, psearch at its boundaries, the line walk
// over a written table, and the platform's messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "platform/endian.h"
#include "platform/gptab.h"
#include "platform/symtab.h"

namespace {

// Flattens a table into pairs of -G value and byte total, with the leading entry first; that one
// holds the value given to init_gp_table.
std::vector<std::pair<int, int>> entries(gp_table *t) {
  long n = ask_gp_table(t);
  gp_entry *e = gp_table_entries(t);
  std::vector<std::pair<int, int>> v;
  for (long i = 0; i < n; ++i) v.push_back({e[i].g_value, e[i].bytes});
  return v;
}

using E = std::vector<std::pair<int, int>>;

TEST(GpTable, TwoLabelledWordsInSmallData) {
  // An empty item closed by the first label, two words, the closing entry.
  gp_table *t = init_gp_table(8);
  ASSERT_NE(t, nullptr);
  t = add_gp_table(t, 0, 0, 0, 0);
  t = add_gp_table(t, 4, 4, 4, 0);
  t = add_gp_table(t, 4, 4, 4, 0);
  t = add_gp_table(t, 0, 0, 16, 0);
  ASSERT_NE(t, nullptr);
  // Four items give three entries: the leading one, the one for 0, and a single one for the size 4
  // that both words share.
  EXPECT_EQ(ask_gp_table(t), 3);
  // At -G 0 nothing is small; from 4 on both words and the rounding to 16.
  EXPECT_EQ(entries(t), (E{{8, 0}, {0, 0}, {4, 16}}));
  free_gp_table(t);
}

TEST(GpTable, CommonsOfSeveralSizes) {
  gp_table *t = init_gp_table(8);
  t = add_gp_table(t, 6, 6, 4, 0);
  t = add_gp_table(t, 1, 1, 1, 0);
  t = add_gp_table(t, 8, 8, 8, 0);
  t = add_gp_table(t, 16, 16, 8, 0);
  // -G 1: the byte; 6: 6 + 1; 8: 6 + 1, padding to 8, + 8; 16: + 16.
  EXPECT_EQ(entries(t), (E{{8, 0}, {0, 0}, {1, 1}, {6, 7}, {8, 16}, {16, 32}}));
  // Adding after asking counts the new item, laid out last.
  t = add_gp_table(t, 2, 2, 2, 0);
  // The 2-byte item comes after all the others: at 2 it is 1, padded to 2, + 2 = 4; at 6 it is 7,
  // padded to 8, + 2 = 10; at 8 and 16 it adds 2 to the old totals.
  EXPECT_EQ(entries(t), (E{{8, 0}, {0, 0}, {1, 1}, {2, 4}, {6, 10}, {8, 18}, {16, 34}}));
  free_gp_table(t);
}

TEST(GpTable, EmptyAndRefused) {
  gp_table *t = init_gp_table(0);
  // A table without items still has the leading entry and the one for 0.
  EXPECT_EQ(entries(t), (E{{0, 0}, {0, 0}}));
  EXPECT_EQ(add_gp_table(t, -1, 4, 4, 0), nullptr);  // and t is released
  EXPECT_EQ(init_gp_table(-8), nullptr);
  // The refused add took the old table with it, so the next case needs a new one.
  t = init_gp_table(8);
  EXPECT_EQ(add_gp_table(t, 4, -4, 4, 0), nullptr);
  EXPECT_EQ(add_gp_table(nullptr, 4, 4, 4, 0), nullptr);
  EXPECT_EQ(ask_gp_table(nullptr), 0);
  EXPECT_EQ(write_gp_table(1, nullptr), 0);
}

TEST(GpTable, RandomItemsKeepTheTableRules) {
  // The fixed seed gives the same items on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int k = 0; k < 50; ++k) {
    gp_table *t = init_gp_table(8);
    int n = int(rng() % 60);
    long total = 0;
    for (int i = 0; i < n; ++i) {
      long size = long(rng() % 40);
      total += size;
      t = add_gp_table(t, size, size, 1L << (rng() % 4), 0);
    }
    E e = entries(t);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[1].first, 0);
    // The check starts at 2 because the leading entry holds 8 from init_gp_table and takes no part
    // in the rising order.
    for (size_t i = 2; i < e.size(); ++i) {
      EXPECT_GT(e[i].first, e[i - 1].first);
      EXPECT_GE(e[i].second, e[i - 1].second);
    }
    EXPECT_GE(e.back().second, total);  // the largest -G value takes every item
    // Alignments are 1, 2, 4 or 8, so the padding before an item is at most 7 bytes.
    EXPECT_LE(e.back().second, total + 7 * n);
    free_gp_table(t);
  }
}

TEST(GpTable, WrittenBigEndian) {
  gp_table *t = init_gp_table(8);
  t = add_gp_table(t, 4, 4, 4, 0);
  std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/gp.bin";
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  // Two bytes written first show that the table goes out at the descriptor's current position, not
  // at the file's start.
  ASSERT_EQ(write(fd, "xy", 2), 2);
  EXPECT_NE(write_gp_table(fd, t), 0);
  close(fd);
  std::ifstream f(p, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
  // After "xy" come three entries of two 32-bit words each: (8, 0), (0, 0) and (4, 4).
  const unsigned char want[] = {'x', 'y', 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4};
  EXPECT_EQ(b, std::vector<unsigned char>(std::begin(want), std::end(want)));
  EXPECT_EQ(write_gp_table(-1, t), 0);
  free_gp_table(t);
}

// --------------------------------------------------------------- psearch ----

int cmp_int(const void *k, const void *e) {
  // The key comes first and the element second. Only the element's leading int is read, so this
  // also serves structs that begin with their key.
  int a = *static_cast<const int *>(k), b = *static_cast<const int *>(e);
  return a < b ? -1 : a > b;
}

// Key 3 must give index 1, the first of the two equal elements; key 2, which is absent, gives the
// same place, and key 6 gives 4, one past the end.
TEST(Psearch, FirstElementNotBelowTheKey) {
  const int a[] = {1, 3, 3, 5};
  struct Case {
    int key;
    long index;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 3}, {5, 3}, {6, 4}};
  for (auto c : cases)
    EXPECT_EQ(static_cast<const int *>(psearch(&c.key, a, 4, sizeof(int), cmp_int)) - a, c.index) << c.key;
  int k = 9;
  EXPECT_EQ(psearch(&k, a, 0, sizeof(int), cmp_int), static_cast<const void *>(a));
  // A key above every element yields the end pointer, which a caller must not dereference.
  EXPECT_EQ(static_cast<const int *>(psearch(&k, a, 1, sizeof(int), cmp_int)), a + 1);
}

TEST(Psearch, WideElementsAndPointers) {
  struct Rec {
    int key;
    int payload;
  } r[] = {{2, 0}, {4, 1}, {4, 2}, {8, 3}};
  int k = 4;
  auto *hit = static_cast<const Rec *>(psearch(&k, r, 4, sizeof(Rec), cmp_int));
  // Two records have key 4; payload 1 tells that the earlier one was found.
  EXPECT_EQ(hit->payload, 1);
  // An array of pointers, as the callers keep sorted records.
  const char *names[] = {"alpha", "beta", "delta"};
  // The elements are themselves pointers, so the comparator receives a pointer to a pointer and
  // needs one more dereference than for the key.
  auto by_name = [](const void *key, const void *e) {
    return std::strcmp(static_cast<const char *>(key), *static_cast<const char *const *>(e));
  };
  const char *found = *static_cast<const char *const *>(psearch("beta", names, 3, sizeof(char *), by_name));
  EXPECT_STREQ(found, "beta");
  EXPECT_EQ(static_cast<const char *const *>(psearch("charlie", names, 3, sizeof(char *), by_name)) - names, 2);
  EXPECT_EQ(static_cast<const char *const *>(psearch("zeta", names, 3, sizeof(char *), by_name)) - names, 3);
}

// ------------------------------------------------------------ line walk ----

// A written table in memory, shown through an object descriptor the way
// the object library's open fills it.
struct Image {
  std::vector<unsigned char> bytes;
  // Points into bytes, so a copy of an Image would still refer to the buffer of the original.
  obj o{};
  Image() {
    std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/lines.T";
    int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    // Writes the symbol table state that build left behind, so build must run before an Image is
    // made.
    EXPECT_EQ(st_writest(fd, -1), 0);
    close(fd);
    std::ifstream f(p, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
    o.o_praw = bytes.data();
    o.o_size = bytes.size();
    // The symbolic header opens the written file, so it shares its address with the image.
    o.o_phdrr = bytes.data();
    o.o_order = plat::kBig;
  }
};

// Asking for more lines than a procedure has is fine: next_line then repeats the last one.
std::vector<long> walk(int n) {
  std::vector<long> v;
  for (int i = 0; i < n; ++i) v.push_back(next_line());
  return v;
}

void build(const std::vector<std::vector<int>> &procs) {
  st_cuinit();
  st_filebegin("a.c", 0, 0, 0);
  for (const auto &lines : procs) {
    long isym = st_symadd(0, 0, stProc, scText, indexNil);
    long ipd = st_pdadd(isym);
    PDR *p = &st_pcfd_ifd(0)->ppd[ipd];
    // This is the first line, not the smallest: {5, 5, 6, 40, 2} stores 5. set_line takes it as
    // the base from which the packed stream counts.
    p->lnLow = lines.empty() ? -1 : lines[0];
    for (int l : lines) {
      long at = st_lineadd(l);
      // Looked up again after st_lineadd, so that nothing depends on the descriptor array staying
      // in place.
      p = &st_pcfd_ifd(0)->ppd[ipd];
      // Only a procedure's first line sets the index; later ones find it no longer negative.
      if (p->iline < 0) p->iline = int32_t(at);
    }
  }
}

TEST(LineWalk, ProceduresOfAWrittenTable) {
  build({{5, 5, 6, 40, 2}, {100, 101, 101}, {}});
  Image img;
  // With nonzero bases, file 3 and procedures 10 to 12 stand for local indexes 0 and 0 to 2, so
  // the subtraction in set_line is tested too.
  img.o.o_file_base = 3;
  img.o.o_procedure_base = 10;
  EXPECT_EQ(set_line(&img.o, 3, 10, 0), 0);
  // The first stream ends where the second procedure's starts, so the walk stays at 2 and does not
  // run on into 100.
  EXPECT_EQ(walk(7), (std::vector<long>{5, 5, 6, 40, 2, 2, 2}));  // then the last again
  // set_line only requires that this 5 is not negative; the stream's start comes from the
  // procedure descriptor.
  EXPECT_EQ(set_line(&img.o, 3, 11, 5), 0);
  EXPECT_EQ(walk(3), (std::vector<long>{100, 101, 101}));
  EXPECT_EQ(set_line(&img.o, 3, 12, -1), -1);  // no lines
  EXPECT_EQ(set_line(&img.o, 3, 13, 0), -1);   // no such procedure
  EXPECT_EQ(set_line(&img.o, 4, 10, 0), -1);   // no such file
  EXPECT_EQ(set_line(nullptr, 0, 0, 0), -1);
}

TEST(LineWalk, DamagedTablesAreRefused) {
  build({{5, 6, 7}});
  Image img;
  // Bytes 76 to 79 of the header hold the image offset of the file descriptors.
  uint32_t fdoff = plat::ub32(&img.bytes[76]);
  // The file's line bytes beyond the line table.
  std::vector<unsigned char> keep = img.bytes;
  plat::pb32(&img.bytes[fdoff + 64], 1000);
  EXPECT_EQ(set_line(&img.o, 0, 0, 0), -1);
  // set_line stores the lowest line before it checks the line table, so a refused call still
  // leaves 5 here.
  EXPECT_EQ(next_line(), 5);  // the procedure's lowest line
  // The whole image shorter than its tables.
  img.bytes = keep;
  // The assignment may have moved the buffer, so the descriptor's pointers are taken again.
  img.o.o_praw = img.bytes.data();
  img.o.o_phdrr = img.bytes.data();
  // The image now ends exactly where the file descriptors begin, so the header is readable but no
  // descriptor fits.
  img.o.o_size = fdoff;
  EXPECT_EQ(set_line(&img.o, 0, 0, 0), -1);
  // Too short even for the header, so set_line refuses before it reads anything from the image.
  img.o.o_size = 50;
  EXPECT_EQ(set_line(&img.o, 0, 0, 0), -1);
  // The restored image is accepted, so the earlier refusals came from the damage and left no state
  // behind.
  img.o.o_size = img.bytes.size();
  EXPECT_EQ(set_line(&img.o, 0, 0, 0), 0);
  EXPECT_EQ(walk(3), (std::vector<long>{5, 6, 7}));
}

// --------------------------------------------------------------- messages ----

TEST(Messages, PrefixedByTheProgramName) {
  plat::set_msgname("");
  testing::internal::CaptureStderr();
  plat::error("plain %d\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain 1\n");
  plat::set_msgname("pellow");
  testing::internal::CaptureStderr();
  plat::error("cannot FREAD %s section for %s\n", ".text", "a.o");
  plat::warning("w\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "pellow: Error: cannot FREAD .text section for a.o\npellow: Warning: w\n");
  // The symbol table library's setter changes the same name that the messages print.
  st_setmsgname("size");
  EXPECT_STREQ(plat::msgname(), "size");
  // The exit check runs in a child process, so the exit inside fatal does not end the test
  // program.
  EXPECT_EXIT(plat::fatal("Unrecognized binary\n"), testing::ExitedWithCode(1), "size: Fatal: Unrecognized binary");
  // The name is global; clearing it keeps the prefix out of tests that run later.
  plat::set_msgname("");
}

}  // namespace
