// Compact relocations: the entries the link editor makes, the section it
// writes, and the reader over both, with damaged and foreign sections.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "compact.h"
#include "diag.h"
#include "output.h"
#include "platform/endian.h"
#include "tt.h"

namespace {

// The word tests leave vaddr at 0 and give the address to obj_cm_rlc_make instead; the REFHI and
// REFLO pair sets both.
reloc rel(uint32_t type, int32_t vaddr = 0) {
  reloc r{};
  r.r_type = type;
  r.r_vaddr = vaddr;
  return r;
}

// What the output buffers wrote, in order (one buffer per test).
std::vector<unsigned char> sink;
// Stands in for the write call. It ignores the descriptor and reports everything as written, so
// the output code never sees a short write.
long to_sink(int, const void *p, unsigned long n) {
  auto *b = static_cast<const unsigned char *>(p);
  sink.insert(sink.end(), b, b + n);
  return long(n);
}
// Joins the bytes already flushed to the sink with those still in the buffer, so a section can be
// checked without flushing and at any length.
std::vector<unsigned char> written(const OUTBUF *b) {
  std::vector<unsigned char> v = sink;
  v.insert(v.end(), b->data, b->data + b->nbytes);
  return v;
}

// A copy of one entry. The reader uses the same cm for every entry, so its fields must be saved
// before the next get.
struct Decoded {
  uint32_t type, offset, vaddr, dist2lo;
};

// The sink outlives a single test and is emptied in SetUp, otherwise one test's output would be
// put in front of the next one's.
struct CompactTest : ::testing::Test {
  void SetUp() override {
    fresh();
    progname = "telmar";
    sink.clear();
    test_write_fn = to_sink;
  }
  void TearDown() override { reset_globals(); }

  // The section as obj_cm_scn_write leaves it in an output buffer at `scnptr`.
  std::vector<unsigned char> section(int32_t scnptr, int swap) {
    // obj_cm_size(0) reserves room for the entries made so far with none to come; obj_cm_scn_write
    // asserts that it stays within the reserved size.
    cm_rel_size_1 = obj_cm_size(0);
    OUTBUF *b = nullptr;
    mk_outbuf(&b, scnptr);
    scnhdr sh{};
    // The header must name the same position as the buffer, because the section stores the place
    // of its entries as s_scnptr + 24.
    sh.s_scnptr = scnptr;
    obj_cm_scn_write(&sh, b, swap);
    return written(b);
  }

  // Writes `bytes` behind `pad` bytes into a file and opens a reader on it.
  std::string put_file(const std::vector<unsigned char> &bytes, int pad) {
    // The running number gives each call a new file, so an earlier path stays valid while damaged
    // copies are written.
    static int seq;
    std::string path = "cm" + std::to_string(seq++) + ".bin";
    std::ofstream f(path, std::ios::binary);
    // The padding puts the section at the file position it was written for. Being nonzero, it
    // cannot pass for zero words if an offset is taken from the wrong base.
    std::vector<char> junk(size_t(pad), char(0x5a));
    f.write(junk.data(), std::streamsize(junk.size()));
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // The reset comes first, so the same reader can be read from the start again.
  std::vector<Decoded> read_all(cm *c) {
    std::vector<Decoded> v;
    obj_cm_rlc_reset(c);
    while (obj_cm_rlc_get(c)) v.push_back({c->type, c->offset, c->vaddr, c->dist2lo});
    return v;
  }

  // Opens and reads the whole section from the file; the status of a fatal
  // end (-1 when the reading finished) and standard error.
  int read_file(const std::string &path, long off, long size, std::vector<Decoded> *out,
                std::string *err) {
    int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    ::testing::internal::CaptureStderr();
    // Kept outside the lambda so the reader can still be freed when reading it ends fatally. It
    // stays null if opening does.
    cm *c = nullptr;
    int st = exit_status([&] {
      c = obj_cm_scn_open(fd, off, size);
      auto v = read_all(c);
      // Reached only when every entry was read; after a fatal end the caller's vector is
      // unchanged.
      if (out) *out = v;
    });
    *err = ::testing::internal::GetCapturedStderr();
    free_cm(c);
    ::close(fd);
    return st;
  }
};

// The i-th word in big-endian order, which fits sections written with swap 0.
uint32_t w(const std::vector<unsigned char> &b, size_t i) { return plat::ub32(b.data() + 4 * i); }

TEST_F(CompactTest, EntriesStoreDistancesWhereTheyFit) {
  bind_library_messages();
  reloc word = rel(R_REFWORD);
  // Distances are counted in words from the previous address, starting at 0: 0x20000 / 4 is 32768,
  // one more than can be stored.
  obj_cm_rlc_make(&word, 0x1111, 0x20000);  // 32768 words from 0: stored whole
  obj_cm_rlc_make(&word, 0x2222, 0x20008);  // distance 2
  obj_cm_rlc_make(&word, 0x3333, 0x20000);  // backwards: stored whole
  obj_cm_rlc_make(&word, 0, 0x20004);       // value 0: no offset word
  ASSERT_EQ(obj_cm_nrlc(), 4);
  auto s = section(0x400, 0);
  // Header: tag 1 count, tag 2 entries at s_scnptr + 24, tag 0.
  ASSERT_EQ(s.size(), 24u + 4 * (3 + 2 + 3 + 1));
  EXPECT_EQ(w(s, 0), 1u);
  EXPECT_EQ(w(s, 1), 4u);
  EXPECT_EQ(w(s, 2), 2u);
  EXPECT_EQ(w(s, 3), 0x400u + 24);
  EXPECT_EQ(w(s, 4), 0u);
  EXPECT_EQ(w(s, 5), 0u);
  // Type 3 in bits 29-27; bits 31 and 30 say which words follow.
  EXPECT_EQ(w(s, 6), 0xC0000000u | (3u << 27));
  EXPECT_EQ(w(s, 7), 0x1111u);
  EXPECT_EQ(w(s, 8), 0x20000u);
  // Bit 30 alone: an offset word follows but no address word, and the low bits hold the distance
  // of 2 words.
  EXPECT_EQ(w(s, 9), 0x40000000u | (3u << 27) | 2);
  EXPECT_EQ(w(s, 10), 0x2222u);
  EXPECT_EQ(w(s, 11), 0xC0000000u | (3u << 27));
  EXPECT_EQ(w(s, 12), 0x3333u);
  EXPECT_EQ(w(s, 13), 0x20000u);
  // Going back from 0x20008 to 0x20000 cannot be stored as a distance, so the address follows
  // whole.
  EXPECT_EQ(w(s, 14), (3u << 27) | 1);

  // The pad equals the position given to section(), which makes the stored place of the entries
  // right for this file.
  auto path = put_file(s, 0x400);
  std::vector<Decoded> got;
  std::string err;
  ASSERT_EQ(read_file(path, 0x400, long(s.size()), &got, &err), -1) << err;
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].vaddr, 0x20000u);
  EXPECT_EQ(got[1].vaddr, 0x20008u);
  EXPECT_EQ(got[1].offset, 0x2222u);
  EXPECT_EQ(got[2].vaddr, 0x20000u);
  EXPECT_EQ(got[3].vaddr, 0x20004u);
  EXPECT_EQ(got[3].offset, 0x3333u);  // kept from the entry before
  for (auto &d : got) EXPECT_EQ(d.type, 3u);
}

TEST_F(CompactTest, LargestDistanceAndTypes) {
  reloc word = rel(R_REFWORD), jmp = rel(R_JMPADDR), rel32 = rel(8), gprel = rel(R_GPREL);
  // 0x1FFFC / 4 is 32767, the largest distance kept in the head word; the test above has the first
  // one that is not.
  obj_cm_rlc_make(&word, 7, 0x1FFFC);   // 32767 words
  obj_cm_rlc_make(&jmp, 0x4000, 0x20000);
  obj_cm_rlc_make(&rel32, 0x99, 0x20010);
  // R_GPREL goes through the same call but adds nothing, so the count stays at 3. Entries relative
  // to gp come from obj_cm_rlc_make_gprel and obj_cm_rlc_make_gprel2.
  obj_cm_rlc_make(&gprel, 0x99, 0x20014);  // no entry
  EXPECT_EQ(obj_cm_nrlc(), 3);
  // Reads the entries as they stand in memory, with no section written and no file opened.
  cm *c = internal_rlc_reset();
  ASSERT_EQ(obj_cm_rlc_get(c), 1);
  EXPECT_EQ(c->type, 3u);
  EXPECT_EQ(c->vaddr, 0x1FFFCu);
  // After a get, rlc_ptr points at the head word of the entry just read, whose low 19 bits hold
  // the distance here.
  EXPECT_EQ(plat::ub32(c->rlc_ptr) & 0x7FFFF, 32767u);
  ASSERT_EQ(obj_cm_rlc_get(c), 1);
  EXPECT_EQ(c->type, 5u);
  // A jump's value counts words and is read back in bytes: 0x4000 * 4 is 0x10000.
  EXPECT_EQ(c->offset, 0x10000u);
  EXPECT_EQ(c->vaddr, 0x20000u);
  ASSERT_EQ(obj_cm_rlc_get(c), 1);
  EXPECT_EQ(c->type, 2u);
  EXPECT_EQ(c->offset, 0x99u);
  // The end is told twice, by the result 0 and by the null cur_rlc_ptr. Another get without a
  // reset is an assertion failure.
  EXPECT_EQ(obj_cm_rlc_get(c), 0);
  EXPECT_EQ(c->cur_rlc_ptr, nullptr);
  // The internal reader starts over.
  c = internal_rlc_reset();
  EXPECT_EQ(read_all(c).size(), 3u);
}

TEST_F(CompactTest, TwoHalfForms) {
  reloc hi = rel(R_REFHI, 0x100), lo = rel(R_REFLO, 0x108);
  obj_cm_rlc_make(&hi, 0x1234, 0x400100);
  EXPECT_EQ(obj_cm_nrlc(), 0);  // the high half alone makes nothing
  // The low half completes the pair. Only the low 16 bits of its value count, so 0x1234 and
  // 0xABCD5678 join to 0x12345678, and the addresses 0x400100 and 0x400108 give dist2lo 8.
  obj_cm_rlc_make(&lo, 0xABCD5678, 0x400108);
  obj_cm_rlc_make_gprel(0x400200, 0x7ff0, 4);
  // The value 0 writes no offset word, so the reader goes on with the 0x7ff0 of the entry before.
  obj_cm_rlc_make_gprel2(0x400300, 0, 8);
  ASSERT_EQ(obj_cm_nrlc(), 3);
  cm *c = internal_rlc_reset();
  std::vector<Decoded> v = read_all(c);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].type, 4u);
  EXPECT_EQ(v[0].offset, 0x12345678u);
  EXPECT_EQ(v[0].dist2lo, 8u);
  EXPECT_EQ(v[0].vaddr, 0x400100u);  // at the high half, dist2lo from it to the low half
  EXPECT_EQ(v[1].type, 4u);
  EXPECT_EQ(v[1].offset, 0x7ff0u);
  EXPECT_EQ(v[1].dist2lo, 4u);
  EXPECT_EQ(v[1].vaddr, 0x400200u);
  EXPECT_EQ(v[2].type, 6u);
  EXPECT_EQ(v[2].offset, 0x7ff0u);  // no offset word: kept
  EXPECT_EQ(v[2].dist2lo, 8u);
  EXPECT_EQ(v[2].vaddr, 0x400300u);
}

TEST_F(CompactTest, Assertions) {
  struct Case {
    const char *what;
    std::function<void()> body;
    const char *text;
  };
  reloc lo = rel(R_REFLO, 8);
  // Each body must end in a fatal exit. The limit on dist2lo is six bits: 63 would fit, while 64
  // sets the first bit outside the mask.
  std::vector<Case> cases = {
      {"REFLO alone", [&] { obj_cm_rlc_make(&lo, 1, 0x100); }, "assertion failed: prevhi_rlc at "},
      {"dist2lo 64", [] { obj_cm_rlc_make_gprel(0x100, 4, 64); },
       "assertion failed: (dist2lo & 0xFFFFFFC0) == 0 at "},
      {"internal without entries", [] { internal_rlc_reset(); },
       "assertion failed: cm_internal.rlc_ptr at "},
      {"reset of nothing", [] { obj_cm_rlc_reset(nullptr); }, "assertion failed: cm at "},
      {"get past the end",
       [] {
         obj_cm_rlc_make_gprel(0x100, 4, 4);
         cm *c = internal_rlc_reset();
         // Runs the reader to its end, so that the get after the loop is the one that fails.
         while (obj_cm_rlc_get(c)) {
         }
         obj_cm_rlc_get(c);
       },
       "assertion failed: cm->cur_rlc_ptr at "},
      {"more than reserved",
       [] {
         obj_cm_rlc_make_gprel(0x100, 4, 4);
         // Four bytes are too few for the entry just made, which takes a head word and an offset
         // word.
         cm_rel_size_1 = 4;
         OUTBUF *b = nullptr;
         mk_outbuf(&b, 0);
         scnhdr sh{};
         obj_cm_scn_write(&sh, b, 0);
       },
       "assertion failed: cm_rel_size <= cm_rel_size_1 at "},
  };
  for (auto &k : cases) {
    // Entries left by one case would change the next: the case without entries needs an empty
    // state.
    fresh();
    progname = "telmar";
    bind_library_messages();
    ::testing::internal::CaptureStderr();
    int st = exit_status(k.body);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st, 1) << k.what;
    EXPECT_NE(err.find(k.text), std::string::npos) << k.what << ": " << err;
    // The file and line number vary with the library's source, so only their presence is checked.
    EXPECT_NE(err.find(" line "), std::string::npos) << k.what;
  }
}

TEST_F(CompactTest, ReservedSizeHoldsTheEntriesStillToCome) {
  bind_library_messages();
  obj_cm_rlc_make_gprel(0x10, 4, 4);
  const int k = 300;  // past the first 2048-byte buffer
  // The size is asked for with one entry made and k to come, then lowered by the 24 bytes of the
  // section header. The write below must still fit.
  cm_rel_size_1 = obj_cm_size(k) - 24;
  reloc word = rel(R_REFWORD);
  // Each address is 0x100000 below the last, so no distance can be stored. At i = 256 it reaches 0
  // and at 257 it wraps to 0xFFF00000, a leap forward that is too large as well. Every entry
  // therefore takes 12 bytes, and 24 + 8 + 3600 bytes overrun the first buffer.
  for (int i = 0; i < k; ++i) obj_cm_rlc_make(&word, 1, uint32_t(0x10000000u - 0x100000u * i));
  OUTBUF *b = nullptr;
  mk_outbuf(&b, 0);
  scnhdr sh{};
  std::string err;
  ::testing::internal::CaptureStderr();
  int st = exit_status([&] { obj_cm_scn_write(&sh, b, 0); });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, -1) << err;
  // Every entry but the first stored whole: 12 bytes, the most one takes.
  EXPECT_EQ(written(b).size(), size_t(24 + 8 + 12 * k));
  // Writing the section leaves the entries in memory, so they can be counted and read back
  // afterwards.
  EXPECT_EQ(obj_cm_nrlc(), k + 1);
  cm *c = internal_rlc_reset();
  auto v = read_all(c);
  ASSERT_EQ(v.size(), size_t(k + 1));
  EXPECT_EQ(v.back().vaddr, 0x10000000u - 0x100000u * (k - 1));
}

TEST_F(CompactTest, LittleEndianSectionReadsBack) {
  bind_library_messages();
  reloc word = rel(R_REFWORD);
  const int n = 5;
  for (int i = 0; i < n; ++i) obj_cm_rlc_make(&word, uint32_t(0x100 + i), uint32_t(0x400000 + 8 * i));
  auto s = section(64, 1);
  EXPECT_EQ(plat::ul32(s.data()), 1u);
  EXPECT_EQ(plat::ul32(s.data() + 4), uint32_t(n));
  EXPECT_EQ(plat::ul32(s.data() + 12), 64u + 24);
  // 0x400000 is too far from 0 for a distance, so the first entry has both extra words. The later
  // ones are 8 bytes, 2 words, apart.
  EXPECT_EQ(plat::ul32(s.data() + 24), 0xC0000000u | (3u << 27));
  auto path = put_file(s, 64);
  std::vector<Decoded> got;
  std::string err;
  // No byte order is passed to the reader, which has to find it from the section itself.
  ASSERT_EQ(read_file(path, 64, long(s.size()), &got, &err), -1) << err;
  ASSERT_EQ(got.size(), size_t(n));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(got[size_t(i)].vaddr, uint32_t(0x400000 + 8 * i));
    EXPECT_EQ(got[size_t(i)].offset, uint32_t(0x100 + i));
  }
}

// Damaged sections end in the reader's fatal message, never a read outside
// what was read.
TEST_F(CompactTest, DamagedSections) {
  bind_library_messages();
  reloc word = rel(R_REFWORD);
  // Steps of 0x40000 bytes are 65536 words, so every address is stored whole. The first value is 0
  // and has no offset word, which makes 2 + 5 * 3 words, 92 bytes with the header.
  for (int i = 0; i < 6; ++i) obj_cm_rlc_make(&word, uint32_t(i), uint32_t(0x400000 + 0x40000 * i));
  auto good = section(0, 0);
  std::string err;
  auto path = put_file(good, 0);
  // The undamaged section must read to its end first, or the failures expected below would prove
  // nothing.
  ASSERT_EQ(read_file(path, 0, long(good.size()), nullptr, &err), -1) << err;

  // Every cut: the whole shorter section given, never more than the file.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // The cuts run from 0 bytes, an empty section, to one byte short of the whole.
    std::vector<unsigned char> b(good.begin(), good.begin() + long(cut));
    auto p = put_file(b, 0);
    EXPECT_EQ(read_file(p, 0, long(cut), nullptr, &err), 1) << cut;
  }
  // Every bit flipped: a clean run or a fatal end.
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    auto b = good;
    // A flip in a value can still give a readable section, while one in a tag, count or position
    // may not, so both endings are accepted.
    b[bit / 8] ^= uint8_t(1u << (bit % 8));
    auto p = put_file(b, 0);
    int st = read_file(p, 0, long(b.size()), nullptr, &err);
    EXPECT_TRUE(st == -1 || st == 1) << bit;
  }
  struct Case {
    const char *what;
    size_t word;
    uint32_t value;
    const char *text;
  };
  // The word numbers index the section header: 1 is the entry count, 2 the second tag and 3 the
  // place of the entries.
  const Case cases[] = {
      {"unknown tag", 2, 7, "Unknown comment section tag 7\n"},
      {"count beyond", 1, 0x40000000, "Bad comment section"},
      {"entries before the section", 3, 0xFFFFFFF0, "Bad comment section"},
      {"entries beyond", 3, 0x1000, "Bad comment section"},
  };
  for (auto &k : cases) {
    auto b = good;
    // Stored big-endian, the order in which section(0, 0) wrote the good copy.
    plat::pb32(b.data() + 4 * k.word, k.value);
    auto p = put_file(b, 0);
    EXPECT_EQ(read_file(p, 0, long(b.size()), nullptr, &err), 1) << k.what;
    EXPECT_NE(err.find(k.text), std::string::npos) << k.what << ": " << err;
  }
  // A section larger than the file is refused before anything is allocated.
  EXPECT_EQ(read_file(path, 0, 1L << 40, nullptr, &err), 1);
  EXPECT_NE(err.find("Can't read comment section"), std::string::npos) << err;
}

// A command that cannot be run gives an empty string, which the test below reports when it finds
// no .comment line.
std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The text .comment sections GNU tools write are not compact relocations.
TEST_F(CompactTest, GnuCommentSectionsAreRefused) {
  bind_library_messages();
  for (const char *name : {"fx1.o", "static_exe"}) {
    std::string path = std::string(FIXTURE_DIR) + "/" + name;
    std::string sh = run("mips-linux-gnu-readelf -SW " + path);
    auto at = sh.find(" .comment ");
    ASSERT_NE(at, std::string::npos) << sh;
    unsigned long addr = 0, off = 0, size = 0;
    char type[32];
    // The address is scanned only to get past its column; offset and size, both hex, say which
    // part of the file to read.
    ASSERT_EQ(std::sscanf(sh.c_str() + at, " .comment %31s %lx %lx %lx", type, &addr, &off, &size), 4);
    // An empty section would have no tag word to refuse.
    ASSERT_GT(size, 0u);
    std::string err;
    EXPECT_EQ(read_file(path, long(off), long(size), nullptr, &err), 1) << name;
    EXPECT_NE(err.find("Unknown comment section tag "), std::string::npos) << err;
  }
}

}  // namespace
