// Edge cases of the descriptor on patched copies of the fixtures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "libobj/obj.h"
#include "libobj/symrec.h"
#include "tools.h"

namespace {

std::string write_temp(const std::string &name, const std::vector<unsigned char> &b) {
  std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  return path;
}

uint32_t mdebug_offset(const std::string &path) {
  return lt::hex(lt::run("mips-linux-gnu-readelf -S -W " + path + " | awk '{for (i = 1; i <= NF; i++) if ($i == \"MIPS_DEBUG\") print $(i + 2)}'"));
}

TEST(Edge, CoffMagicDecidesTargetOrder) {
  auto img = lt::slurp(lt::fixture("static.coff"));
  struct {
    uint16_t magic;
    bool ok;
    unsigned swapped;
  } cases[] = {{0x160, true, 0}, {0x162, true, 1}, {0x166, true, 1}, {0x140, true, 0},
               {0x6201, false, 0}, {0x6001, false, 0}, {0x1234, false, 0}};
  for (auto &c : cases) {
    plat::pb16(img.data(), c.magic);
    std::string p = write_temp("magic.coff", img);
    obj o{};
    bool ok = obj_open(&o, p.c_str()) != nullptr;
    EXPECT_EQ(ok, c.ok) << std::hex << c.magic;
    if (ok) {
      EXPECT_EQ(o.o_target_swapped, c.swapped) << std::hex << c.magic;
      obj_close(&o);
    }
  }
}

TEST(Edge, SymbolicHeaderWithWrongMagicWarnsAndDropsTables) {
  std::string src = lt::fixture("fx1.o");
  auto img = lt::slurp(src);
  uint32_t at = mdebug_offset(src);
  plat::pb16(&img[at], 0x7008);
  std::string p = write_temp("badmagic.o", img);
  obj o{};
  testing::internal::CaptureStderr();
  ASSERT_NE(obj_open(&o, p.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Symbol table header magic is 0x7008\n");
  EXPECT_EQ(o.o_psymr, nullptr);
  EXPECT_EQ(o.o_pextr, nullptr);
  EXPECT_EQ(o.o_pfdr, nullptr);
  EXPECT_EQ(o.o_pss, nullptr);
  obj_close(&o);
}

// A library list in the dynamic section takes the place of the needed names.
TEST(Edge, LibraryListPresentMeansNeededNamesUnused) {
  std::string src = lt::fixture("dyn_exe");
  auto img = lt::slurp(src);
  uint32_t dynoff = lt::hex(lt::run("mips-linux-gnu-readelf -S -W " + src + " | awk '{for (i = 1; i <= NF; i++) if ($i == \".dynamic\") print $(i + 3)}'"));
  uint32_t strtab = 0;
  for (uint32_t d = dynoff; plat::ub32(&img[d]) != 0; d += 8)
    if (plat::ub32(&img[d]) == 5) strtab = plat::ub32(&img[d + 4]);
  int patched = 0;
  for (uint32_t d = dynoff; plat::ub32(&img[d]) != 0; d += 8) {
    uint32_t tag = plat::ub32(&img[d]);
    if (tag == 0x19) { plat::pb32(&img[d], 0x70000009); plat::pb32(&img[d + 4], strtab); ++patched; }
    if (tag == 0x1b) { plat::pb32(&img[d], 0x70000010); plat::pb32(&img[d + 4], 1); ++patched; }
  }
  ASSERT_EQ(patched, 2);
  std::string p = write_temp("liblist_exe", img);
  obj o{};
  ASSERT_NE(obj_open(&o, p.c_str()), nullptr);
  EXPECT_EQ(obj_liblistcount(&o), 1);
  EXPECT_EQ(obj_liblist(&o), reinterpret_cast<unsigned char *>(obj_dynstr(&o)));
  obj_close(&o);
  // The same table claiming more entries than the file holds is refused.
  for (uint32_t d = dynoff; plat::ub32(&img[d]) != 0; d += 8)
    if (plat::ub32(&img[d]) == 0x70000010) plat::pb32(&img[d + 4], 0x10000000);
  p = write_temp("liblist_exe2", img);
  EXPECT_EQ(obj_open(&o, p.c_str()), nullptr);
}

TEST(Edge, SectionTypesNamesAndRelocationOverflow) {
  obj o{};
  ASSERT_NE(obj_open(&o, lt::fixture("static.coff").c_str()), nullptr);
  unsigned char *h = obj_pscnhdr(&o);  // .text
  const plat::Codec &c = obj_codec(&o);
  struct {
    uint32_t flags;
    int type;
  } types[] = {{0x20, 1}, {0x100, 2}, {0x40, 3}, {0x200, 4}, {0x400, 5}, {0x80, 6},
               {0x80000000, 7}, {0x8000000, 8}, {0x10000000, 9}, {0x60, 0}, {0x2000, 0}};
  for (auto &t : types) {
    c.w32(h + 36, t.flags);
    EXPECT_EQ(section_type(&o, h), t.type) << std::hex << t.flags;
  }
  // An overflowed count is the first relocation's address word.
  c.w32(h + 24, 0x100);            // s_relptr
  c.w16(h + 32, 0xffff);           // s_nreloc
  c.w32(h + 36, 0x20000020);
  c.w32(obj_map_address(&o) + 0x100, 3);
  EXPECT_EQ(section_nrel(&o, h), 3);
  EXPECT_EQ(section_rel(&o, h), obj_map_address(&o) + 0x100);
  c.w32(obj_map_address(&o) + 0x100, 0x7fffffff);  // more than the file holds
  EXPECT_EQ(section_rel(&o, h), nullptr);
  obj_close(&o);

  ASSERT_NE(obj_open(&o, lt::fixture("fx1.o").c_str()), nullptr);
  EXPECT_STREQ(obj_section_index_name(&o, 1), ".text");
  obj_codec(&o).w16(obj_pelfhdr(&o) + 50, 0);  // e_shstrndx
  EXPECT_STREQ(obj_section_index_name(&o, 1), "N/A");
  obj_close(&o);
}

TEST(Edge, ReadFromDescriptorAtOffset) {
  auto img = lt::slurp(lt::fixture("fx2.o"));
  std::vector<unsigned char> file(100, 0xee);
  file.insert(file.end(), img.begin(), img.end());
  std::string p = write_temp("embedded.bin", file);
  int fd = open(p.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  obj *o = obj_read_from_fd(nullptr, fd, 100, long(img.size()));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(obj_otype(o), OT_ELF);
  EXPECT_EQ(0, memcmp(obj_map_address(o), img.data(), img.size()));
  // Again into the same descriptor: the image is regrown.
  auto img1 = lt::slurp(lt::fixture("fx1.o"));
  std::string p1 = write_temp("fx1copy.o", img1);
  int fd1 = open(p1.c_str(), O_RDONLY);
  EXPECT_EQ(obj_read_from_fd(o, fd1, 0, long(img1.size())), o);
  EXPECT_EQ(obj_nsections(o), 17);
  EXPECT_EQ(obj_read_from_fd(nullptr, fd, 0, 100), nullptr);  // junk is not an object
  EXPECT_EQ(obj_read_from_fd(nullptr, fd, 50, 1 << 20), nullptr);  // short read
  close(fd);
  close(fd1);
  obj_close(o);
}

// From bytes the caller holds: the descriptor keeps a copy of its own.
TEST(Edge, ReadFromMemory) {
  auto img = lt::slurp(lt::fixture("fx2.o"));
  obj *o = obj_read_from_memory(nullptr, img.data(), img.size());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(obj_otype(o), OT_ELF);
  EXPECT_NE(obj_map_address(o), img.data());
  EXPECT_EQ(0, memcmp(obj_map_address(o), img.data(), img.size()));
  const int sections = obj_nsections(o);
  img.assign(img.size(), 0);  // the caller's bytes are its own
  EXPECT_EQ(obj_nsections(o), sections);
  auto img1 = lt::slurp(lt::fixture("fx1.o"));
  EXPECT_EQ(obj_read_from_memory(o, img1.data(), img1.size()), o);
  EXPECT_EQ(obj_nsections(o), 17);
  obj_close(o);
  EXPECT_EQ(obj_read_from_memory(nullptr, img.data(), img.size()), nullptr);  // zeros are no object
  EXPECT_EQ(obj_read_from_memory(nullptr, img1.data(), 40), nullptr);        // a cut header
  EXPECT_EQ(obj_read_from_memory(nullptr, nullptr, 64), nullptr);
}

// A reader's parse kept with the descriptor goes when the descriptor takes
// another image, when a read over it fails and when it closes.
struct Counted : obj_parse {
  int *alive;
  explicit Counted(int *a) : alive(a) { ++*alive; }
  ~Counted() override { --*alive; }
};

TEST(Edge, KeptParseGoesWithItsImage) {
  auto a = lt::slurp(lt::fixture("fx1.o")), b = lt::slurp(lt::fixture("fx2.o"));
  int alive = 0;
  obj *o = obj_read_from_memory(nullptr, a.data(), a.size());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(obj_kept_parse(o), nullptr);
  auto *p = new Counted(&alive);
  obj_keep_parse(o, p);
  EXPECT_EQ(obj_kept_parse(o), p);
  obj_keep_parse(o, new Counted(&alive));  // one at a time: the first goes
  EXPECT_EQ(alive, 1);
  // The same bytes again: still another image as far as a parse knows.
  ASSERT_EQ(obj_read_from_memory(o, a.data(), a.size()), o);
  EXPECT_EQ(obj_kept_parse(o), nullptr);
  EXPECT_EQ(alive, 0);
  obj_keep_parse(o, new Counted(&alive));
  ASSERT_EQ(obj_read_from_memory(o, b.data(), b.size()), o);
  EXPECT_EQ(alive, 0);
  obj_keep_parse(o, new Counted(&alive));
  obj_close(o);
  EXPECT_EQ(alive, 0);
  // A failed read over a descriptor of the caller's.
  obj own{};
  ASSERT_EQ(obj_read_from_memory(&own, a.data(), a.size()), &own);
  obj_keep_parse(&own, new Counted(&alive));
  std::vector<unsigned char> junk(a.size(), 0);
  EXPECT_EQ(obj_read_from_memory(&own, junk.data(), junk.size()), nullptr);
  EXPECT_EQ(alive, 0);
  obj_close(&own);
  obj_keep_parse(nullptr, new Counted(&alive));  // no descriptor: nothing keeps it
  EXPECT_EQ(alive, 0);
}

// The mapped image is private: names cut in memory never reach the file.
TEST(Edge, FortranNamesAreCutInAPrivateMapping) {
  std::string src = lt::fixture("fx1.o");
  auto img = lt::slurp(src);
  uint32_t at = mdebug_offset(src);
  HDRR h;
  h.read(&img[at], plat::kBigCodec);
  // Language 2 for the file, and an external name ending in "_".
  unsigned char *fdr = &img[size_t(h.cbFdOffset)];
  plat::pb32(fdr + 60, (plat::ub32(fdr + 60) & 0x07ffffffu) | (2u << 27));
  char *ext = reinterpret_cast<char *>(&img[size_t(h.cbSsExtOffset)]);
  char *name = static_cast<char *>(memmem(ext, size_t(h.issExtMax), "counter", 8));
  ASSERT_NE(name, nullptr);
  name[6] = '_';
  std::string p = write_temp("fortran.o", img);
  objList *list = nullptr;
  obj *o = trovan_add_obj(&list, p.c_str());
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->o_pssext + (name - ext), "counte");
  obj_close(o);
  free(list);
  auto after = lt::slurp(p);
  EXPECT_EQ(after, img);
}

}  // namespace
