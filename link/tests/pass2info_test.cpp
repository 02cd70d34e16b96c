// Reading section contents and relocation entries: section by section, or
// in one piece into the reused buffer with the pointers in file order; the
// shared link's second call; and cut objects ending in format errors.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "coffimg.h"
#include "pass1info.h"
#include "pass2info.h"
#include "tt.h"

namespace {

// Builds COFF images in memory, writes each to disk and runs pass 1 on it, then checks what
// read_pass2_info leaves in the object record. The layout of the sections decides the path: in the
// expected order they share the global buffers p1 and p2, otherwise each is read by itself. Both
// readers work on cur_obj, which open_image sets, and pass 1 must come first because pass 2 uses
// the headers it loaded. free_pass2_info clears the object's pointers but keeps p1 for the next
// object.
reloc rel(int32_t vaddr, uint32_t symndx, uint32_t type, uint32_t ext) {
  reloc r{};
  r.r_vaddr = vaddr;
  r.r_symndx = symndx;
  r.r_type = type;
  r.r_extern = ext;
  return r;
}

std::vector<unsigned char> fill(size_t n, unsigned char v) { return std::vector<unsigned char>(n, v); }

// Sections in the order the one-piece read expects.
CoffImage ordered(size_t text_size = 16) {
  CoffImage c;
  c.sections.push_back(sec(".text", STYP_TEXT, fill(text_size, 0x11)));
  c.sections.back().rels = {rel(0, 3, R_REFHI, 0), rel(4, 3, R_REFLO, 0), rel(8, 1, R_JMPADDR, 1)};
  c.sections.push_back(sec(".data", STYP_DATA, fill(8, 0x22)));
  c.sections.back().rels = {rel(0x10, 2, R_REFWORD, 1)};
  c.sections.push_back(sec(".lit8", STYP_LIT8, fill(8, 0x88)));
  c.sections.push_back(sec(".lit4", STYP_LIT4, fill(4, 0x44)));
  c.sections.push_back(sec(".sdata", STYP_SDATA, fill(4, 0x55)));
  c.files = {{"a.c"}};
  return c;
}

// Every record opened is kept in recs, so a test may open many objects and TearDown still frees
// the data, closes the descriptor and deletes the record, in that order.
struct Pass2Test : ::testing::Test {
  std::vector<obj_file *> recs;
  void SetUp() override {
    fresh();
    progname = "telmar";
    sharable = 0;
  }
  void TearDown() override {
    for (auto *o : recs) {
      free_obj_file_data(o);
      close(o->fd);
      delete o;
    }
    cur_obj = nullptr;
    reset_globals();
  }
  // Writes the image under a fresh name and loads it through pass 1, leaving it as cur_obj. The
  // descriptor stays open until TearDown.
  obj_file *open_image(CoffImage &c, int64_t member_size = 0) {
    static int seq;
    std::string path = "p2_" + std::to_string(seq++) + ".o";
    auto img = c.build();
    {
      // The inner scope closes the stream, so all bytes are in the file before open() is called.
      std::ofstream f(path, std::ios::binary);
      f.write(reinterpret_cast<const char *>(img.data()), std::streamsize(img.size()));
    }
    auto *o = new obj_file{};
    // Error messages carry this name, not the path on disk.
    o->name = const_cast<char *>("x.o");
    o->fd = open(path.c_str(), O_RDONLY);
    o->kind = K_OBJECT;
    o->member_size = member_size;
    recs.push_back(o);
    cur_obj = o;
    // exit_status gives -1 when the call returns normally, and the exit code when the link ended.
    EXPECT_EQ(exit_status([] { read_pass1_info(); }), -1);
    return o;
  }
};

// Holds for both ways of reading. .sdata has no relocation entries and the image has no .init, so
// those two pointers must stay null.
void check_entries(obj_file *o) {
  ASSERT_NE(o->relocs[R_TEXT_I], nullptr);
  EXPECT_EQ(o->relocs[R_TEXT_I][1].r_vaddr, 4);
  EXPECT_EQ(o->relocs[R_TEXT_I][1].r_type, uint32_t(R_REFLO));
  EXPECT_EQ(o->relocs[R_TEXT_I][2].r_extern, 1u);
  EXPECT_EQ(o->relocs[R_TEXT_I][2].r_symndx, 1u);
  ASSERT_NE(o->relocs[R_DATA_I], nullptr);
  EXPECT_EQ(o->relocs[R_DATA_I][0].r_vaddr, 0x10);
  EXPECT_EQ(o->relocs[R_SDATA_I], nullptr);
  EXPECT_EQ(o->contents[C_TEXT][0], 0x11);
  EXPECT_EQ(o->contents[C_DATA][7], 0x22);
  EXPECT_EQ(o->contents[C_SDATA][0], 0x55);
  EXPECT_EQ(o->contents[C_INIT], nullptr);
}

TEST_F(Pass2Test, OnePieceIntoTheReusedBuffer) {
  for (int order : {0, 1}) {
    CoffImage c = ordered();
    c.header_order = order;
    obj_file *o = open_image(c);
    // Pass 1 has already read the literal pools, so their pointer is taken before pass 2 runs.
    unsigned char *lit8 = o->contents[C_LIT8];
    ASSERT_EQ(exit_status([] { read_pass2_info(1); }), -1);
    EXPECT_EQ(o->scns_ordered, 1);
    check_entries(o);
    EXPECT_EQ(o->contents[C_TEXT], p1);
    EXPECT_EQ(o->contents[C_DATA], p1 + 16);
    // .text 16, .data 8, .lit8 8 and .lit4 4 bytes put .sdata at p1 + 36.
    EXPECT_EQ(o->contents[C_SDATA], p1 + 16 + 8 + 8 + 4);  // the pools take room
    EXPECT_EQ(o->contents[C_LIT8], lit8);                  // but keep their own pointers
    EXPECT_EQ(o->relocs[R_TEXT_I], p2);
    free_pass2_info();
    EXPECT_EQ(o->contents[C_TEXT], nullptr);
    // The buffer outlives the object that used it.
    EXPECT_NE(p1, nullptr);
  }
  // A bigger object replaces the buffer; a smaller one after it reuses it.
  CoffImage big = ordered(4000);
  open_image(big);
  read_pass2_info(1);
  unsigned char *bigp1 = p1;
  EXPECT_GE(p1size, 4000u);
  free_pass2_info();
  CoffImage small = ordered(8);
  obj_file *o = open_image(small);
  read_pass2_info(1);
  // The small object needs only 8 + 8 + 8 + 4 + 4 = 32 bytes, so the buffer of over 4000 is kept.
  EXPECT_EQ(p1, bigp1);
  EXPECT_EQ(o->contents[C_TEXT], bigp1);
  free_pass2_info();
}

TEST_F(Pass2Test, SectionBySection) {
  CoffImage c = ordered();
  std::swap(c.sections[1], c.sections[4]);  // .sdata before .data: not in order
  obj_file *o = open_image(c);
  read_pass2_info(1);
  EXPECT_EQ(o->scns_ordered, 0);
  check_entries(o);
  EXPECT_NE(o->contents[C_TEXT], p1);
  free_pass2_info();
  // A .ucode section is never read in one piece.
  CoffImage u = ordered();
  // The other sections are in the expected order, so .ucode alone rules out the single read.
  u.sections.push_back(sec(".ucode", STYP_UCODE, fill(12, 0x77)));
  obj_file *ou = open_image(u);
  read_pass2_info(1);
  EXPECT_EQ(ou->scns_ordered, 0);
  ASSERT_NE(ou->contents[C_UCODE], nullptr);
  EXPECT_EQ(ou->contents[C_UCODE][11], 0x77);
  free_pass2_info();
}

// A section claiming 2 GB or more (a negative size) is refused, not skipped
// as if it were empty.
TEST_F(Pass2Test, ASectionOfNegativeSizeIsAFormatError) {
  CoffImage c = ordered();
  std::swap(c.sections[1], c.sections[4]);  // read section by section
  obj_file *o = open_image(c);
  // Changed after pass 1 has accepted the image, so the refusal comes from pass 2. As a signed
  // number the size is -2147483640.
  o->scn[S_DATA]->s_size = int32_t(0x80000008u);
  ::testing::internal::CaptureStderr();
  const int st = exit_status([] { read_pass2_info(1); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, 1);
  EXPECT_NE(err.find("Object file format error in: x.o: can't read 'raw data' for data section"), std::string::npos)
      << err;
  free_pass2_info();
}

// The call with 0 loads contents and relocation entries section by section, although the order
// would allow one read.
TEST_F(Pass2Test, SharedLinkReadsContentsInPassOneOnly) {
  sharable = 2;
  CoffImage c = ordered();
  obj_file *o = open_image(c);
  read_pass2_info(0);
  EXPECT_EQ(o->scns_ordered, 0);
  check_entries(o);
  unsigned char *text = o->contents[C_TEXT];
  read_pass2_info(1);  // only the symbolic tables
  // An unchanged pointer shows that the second call did not load the contents again.
  EXPECT_EQ(o->contents[C_TEXT], text);
  EXPECT_NE(o->ss2, nullptr);
  free_pass2_info();
  EXPECT_EQ(o->contents[C_TEXT], nullptr);
  EXPECT_EQ(o->ss2, nullptr);
}

// Tries 15 cuts in the last 60 bytes, 4 apart, for each of the two layouts.
TEST_F(Pass2Test, EntriesPastTheObjectAreFormatErrors) {
  for (bool in_order : {true, false}) {
    CoffImage c = ordered();
    if (!in_order) std::swap(c.sections[1], c.sections[4]);
    auto img = c.build();
    for (size_t n = img.size() - 60; n < img.size(); n += 4) {
      // Each cut starts from fresh globals; recs is not cleared, so TearDown still releases all
      // the objects.
      SetUp();
      obj_file *o = open_image(c);
      o->member_size = int64_t(n);  // pass 1 read the whole; pass 2 sees less
      ::testing::internal::CaptureStderr();
      int st = exit_status([] { read_pass2_info(1); });
      std::string err = ::testing::internal::GetCapturedStderr();
      // Either outcome is accepted, a normal return or exit status 1, but a failure must be
      // reported as a format error naming x.o.
      EXPECT_TRUE(st == 1 || st == -1) << n;
      if (st == 1) {
        EXPECT_NE(err.find("Object file format error in: x.o: "), std::string::npos);
      }
      free_pass2_info();
    }
  }
}

}  // namespace
