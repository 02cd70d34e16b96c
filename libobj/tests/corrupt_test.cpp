// Truncated and bit-flipped copies of the fixtures through obj_init and
// every accessor: whatever the bytes, the library answers or refuses, and
// the sanitizers see no access outside the image.
#include <gtest/gtest.h>

#include <random>

#include "libobj/obj.h"
#include "tools.h"

namespace {

// Feeds damaged copies of the fixture objects to the library: cut short, with flipped bits, with
// words replaced, and at the end through a rewrite. open_bytes puts a heap copy under a
// descriptor, runs obj_init and passes an accepted image to exercise, which queries the accessors,
// many with indexes just outside their tables. The answers themselves are mostly ignored; what
// counts is that the calls return without a stray access. The random generators have fixed seeds,
// so the same damage comes back on each run.
long visit(obj *, unsigned char *, void *) { return -1; }

// Touches everything a program could ask of an accepted descriptor.
void exercise(obj *o) {
  int n = obj_nsections(o);
  foreach_section(o, visit, nullptr);
  // A damaged header can claim a huge section count, so the walk stops at 64.
  for (int i = 0; i < n && i < 64; ++i) {
    // Section headers take 40 bytes in both formats, so header 2 starts at byte 80 of its table.
    // An ELF image accepted without a section table leaves the pointer null and ends the loop.
    unsigned char *h = o->o_type == OT_COFF ? o->o_pscnhdr + 40 * i : o->o_psecthdr ? o->o_psecthdr + 40 * i : nullptr;
    if (!h) break;
    (void)section_name(o, h);
    (void)section_raw(o, h);
    (void)section_rel(o, h);
    (void)section_nrel(o, h);
    (void)section_type(o, h);
    (void)obj_section_index_name(o, i);
    (void)obj_section_index_bits(o, i);
    Elf32_Shdr sh;
    obj_section(&sh, o, i);
    (void)obj_vtop(o, section_vaddr(o, h));
    (void)address_to_section(o, section_vaddr(o, h) + section_size(o, h));
  }
  (void)obj_find_section(o, ".text");
  (void)obj_dynamic(o);
  (void)elf_get_pt_interp(o);
  // Starts one below the first index and runs up to the count itself, so both neighbours of the
  // valid range are asked for. The cap of 4096 bounds the time when the count is damaged.
  for (int i = -1; i <= obj_dynsymcount(o) && i < 4096; ++i) {
    (void)obj_dynsym_name(o, i);
    (void)obj_dynsym_value(o, i);
    (void)obj_sym_info(o, i);
    (void)obj_sym_shndx(o, i);
    (void)obj_dynsym_hash_value(o, i);
    (void)obj_dynsym_got(o, i);
    (void)obj_hash_chain(o, i);
  }
  // The cast matters: compared as unsigned, -1 would become 0xffffffff and the loop would normally
  // not run at all.
  for (int i = -1; i <= int(obj_nbucket(o)) && i < 4096; ++i) (void)obj_hash_bucket(o, i);
  for (int i = -1; i <= obj_locgotcount(o) && i < 4096; ++i) (void)obj_locgot(o, i);
  for (int i = -1; i <= obj_dynrelsz(o) / 8 && i < 4096; ++i) (void)obj_rel_info(o, i), (void)obj_rel_off(o, i);
  for (int i = -1; i <= obj_liblistcount(o) && i < 4096; ++i) {
    (void)obj_liblist_name(o, i);
    (void)obj_liblist_version_str(o, i);
  }
  for (int i = -1; i <= obj_conflictcount(o) && i < 4096; ++i) (void)obj_conflict_symbol(o, i);
  (void)obj_rldversion_string(o);
  (void)obj_interface_version(o);
  (void)obj_soname(o);
  (void)obj_rpath(o);
  (void)obj_shared(o);
  (void)obj_call_shared(o);
  (void)hdr_symptr(o);
  change_fortran_names(o);
}

// An image already in memory, as obj_read_from_fd leaves it.
bool open_bytes(obj &o, const std::vector<unsigned char> &bytes) {
  // Callers pass the same descriptor round after round, so it is cleared first and no pointer into
  // the previous image is left.
  o = obj{};
  // The block is exactly as long as the image, so a read one byte past the end leaves the
  // allocation. An empty image still gets one byte, because malloc(0) may return null.
  o.o_praw = static_cast<unsigned char *>(malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) memcpy(o.o_praw, bytes.data(), bytes.size());
  o.o_size = bytes.size();
  obj_set_name(&o, "/nonexistent/corrupt");
  if (!obj_init(&o, OM_READ)) {
    obj_close(&o);
    return false;
  }
  exercise(&o);
  obj_close(&o);
  return true;
}

const char *kFiles[] = {"fx1.o", "fx1_le.o", "static_exe", "libx.so", "dyn_exe", "static.coff", "joined_r.o"};

TEST(Corrupt, EveryTruncationIsAnsweredOrRefused) {
  for (const char *f : kFiles) {
    SCOPED_TRACE(f);
    auto img = lt::slurp(lt::fixture(f));
    ASSERT_FALSE(img.empty());
    obj o;
    ASSERT_TRUE(open_bytes(o, img));
    int accepted = 0;
    // Step 7 keeps large files quick, and being odd it still cuts at every alignment: 0, 7, 14 and
    // 21 leave 0, 3, 2 and 1 modulo 4.
    size_t step = img.size() > 20000 ? 7 : 1;
    for (size_t n = 0; n < img.size(); n += step) {
      std::vector<unsigned char> cut(img.begin(), img.begin() + long(n));
      accepted += open_bytes(o, cut);
    }
    EXPECT_LT(accepted, int(img.size()));  // the short heads are refused
  }
}

TEST(Corrupt, BitFlipsInHeadersAndTablesNeverReachOutside) {
  std::mt19937 rng(20261214);
  for (const char *f : kFiles) {
    SCOPED_TRACE(f);
    auto img = lt::slurp(lt::fixture(f));
    obj o;
    for (int round = 0; round < 1500; ++round) {
      auto b = img;
      int flips = 1 + int(rng() % 4);
      // Rounds 0, 3, 6 and so on flip bits anywhere in the file, the others within the first 2048
      // bytes. Two flips may hit the same bit and cancel out.
      for (int k = 0; k < flips; ++k) {
        // Most flips land in the headers and tables near the front.
        size_t at = round % 3 ? rng() % std::min<size_t>(b.size(), 0x800) : rng() % b.size();
        b[at] ^= uint8_t(1u << (rng() % 8));
      }
      open_bytes(o, b);
    }
  }
}

TEST(Corrupt, RandomWordsInPlaceOfCountsAndOffsets) {
  std::mt19937 rng(7);
  for (const char *f : kFiles) {
    SCOPED_TRACE(f);
    auto img = lt::slurp(lt::fixture(f));
    obj o;
    for (int round = 0; round < 800; ++round) {
      auto b = img;
      // Subtracting 4 leaves room for a whole word, and the mask rounds down to a word boundary:
      // 0x3e becomes 0x3c.
      size_t at = (rng() % std::min<size_t>(b.size() - 4, 0x1000)) & ~size_t(3);
      // Even rounds use 0x7fffffc0 to 0x7fffffff, just under the signed limit, where adding to an
      // offset or multiplying a count overflows. Odd rounds take any 32-bit value.
      uint32_t v = round % 2 ? rng() : uint32_t(0x7fffffff - (rng() % 64));
      plat::pb32(&b[at], v);
      open_bytes(o, b);
    }
  }
}

// A fatal report of the library ends the test's case, not the test.
struct Fatal {};
// Throwing keeps the library from running on after a fatal report and brings control to the catch
// in the round below.
void throw_fatal(const char *, ...) { throw Fatal{}; }
void quiet(const char *, ...) {}

// Copies of damaged objects that the library accepted are rewritten and
// written out whole.
TEST(Corrupt, DamagedObjectsRewriteWithoutStrayAccess) {
  obj_set_message_hooks(quiet, quiet, throw_fatal);
  std::mt19937 rng(31);
  std::string out = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/corrupt_rw";
  int written = 0;
  for (const char *f : {"libx.so", "static_exe", "static.coff", "dyn_exe"}) {
    SCOPED_TRACE(f);
    auto img = lt::slurp(lt::fixture(f));
    for (int round = 0; round < 120; ++round) {
      auto b = img;
      for (int k = 0; k < 3; ++k) b[rng() % std::min<size_t>(b.size(), 0x800)] ^= uint8_t(1u << (rng() % 8));
      obj o{};
      o.o_praw = static_cast<unsigned char *>(malloc(b.size()));
      memcpy(o.o_praw, b.data(), b.size());
      o.o_size = b.size();
      if (!obj_init(&o, OM_READ)) {
        obj_close(&o);
        continue;
      }
      // Zeroed before the call, because the catch block looks at o_extra even if obj_rewrite
      // stopped before it filled anything in.
      obj n{};
      testing::internal::CaptureStdout();
      try {
        if (obj_rewrite(&n, &o, out.c_str())) {
          obj_add_global_abs_symbol(&n, "x", 1);
          obj_extend_text_segment(&n, 64);
          obj_close(&n);
          ++written;
        }
      } catch (const Fatal &) {
        if (n.o_extra) obj_close(&n);
      }
      // Reached after success and after a Fatal alike. googletest allows one stdout capture at a
      // time, so the next round could not start its own without this.
      testing::internal::GetCapturedStdout();
      obj_close(&o);
    }
  }
  // Fails if no round got as far as a complete rewrite, in which case the loop would have tested
  // nothing.
  EXPECT_GT(written, 0);
  // The hooks are shared by the whole process, so they are reset for the tests that run later.
  obj_set_message_hooks(nullptr, nullptr, nullptr);
}

TEST(Corrupt, EmptyAndGarbageFilesAreRefused) {
  obj o;
  EXPECT_FALSE(open_bytes(o, {}));
  EXPECT_FALSE(open_bytes(o, {0x7f, 'E', 'L', 'F'}));
  EXPECT_FALSE(open_bytes(o, std::vector<unsigned char>(100, 0)));
  // COFF headers in the other byte order are not supported.
  std::vector<unsigned char> swapped(200, 0);
  // The bytes 62 01 read as 0x6201 in big-endian order, which is the COFF magic 0x162 with its two
  // bytes exchanged.
  swapped[0] = 0x62;
  swapped[1] = 0x01;
  EXPECT_FALSE(open_bytes(o, swapped));
  EXPECT_EQ(obj_open(&o, "/nonexistent/file"), nullptr);
}

}  // namespace
