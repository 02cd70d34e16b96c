// The load maps on a hand-made object table: the exact lines of each map,
// written out by hand from the formats.
#include <cstring>
#include <string>

#include "coffhdr.h"
#include "loadmap.h"
#include "tables.h"
#include "tt.h"

namespace {

// The section headers live in the fixture because the object records only point at them. Both
// members of the first archive share the libc array, so they carry the same name pointer.
struct MapTest : ::testing::Test {
  scnhdr hdrs[4][S_NSCN]{};
  char libc[7] = "libc.a";

  void SetUp() override { fresh(); }
  void TearDown() override { reset_globals(); }

  // Adds an object whose twelve sections point at row k of hdrs, with sizes left for the caller to
  // fill in. Using a row again shares its headers and sizes with the earlier object, as
  // FilesAndMembers does; that map prints names only.
  obj_file *add(int k, const char *name, const char *member) {
    obj_file *o = allo_obj_file();
    *o = obj_file{};
    // Only the pointer is kept, so the name must live as long as the record.
    o->name = const_cast<char *>(name);
    o->ar_name = member ? savestr(member) : nullptr;  // the table frees it
    o->kind = member ? K_MEMBER : K_OBJECT;
    const char *names[S_NSCN] = {".text", ".init", ".fini", ".rdata", ".data", ".lit8",
                                 ".lit4", ".sdata", ".sbss", ".bss",  ".lib",  ".ucode"};
    for (int s = 0; s < S_NSCN; ++s) {
      std::strncpy(hdrs[k][s].s_name, names[s], 8);
      o->scn[s] = &hdrs[k][s];
    }
    return o;
  }
  // a.o, libc.a(x.o), libc.a(y.o) with -i, libm.a(z.o).
  void table() {
    obj_file *a = add(0, "a.o", nullptr);
    hdrs[0][S_TEXT].s_size = 0x20;
    hdrs[0][S_DATA].s_size = 0x10;
    hdrs[0][S_LIT8].s_size = 8;
    obj_file *x = add(1, libc, "x.o");
    hdrs[1][S_TEXT].s_size = 0x30;
    // x.o's text follows the 0x20 bytes of a.o, which puts it at 0x400000 + 0x20 = 0x400020 in the
    // map.
    x->text_start = 0x20;
    hdrs[1][S_BSS].s_size = 8;
    obj_file *y = add(2, libc, "y.o");
    // With this flag y.o's text is listed under .init instead of .text. It starts at 0x400060, and
    // its own .init section follows 0x10 bytes later at 0x400070.
    y->init_flag = 1;
    hdrs[2][S_TEXT].s_size = 0x10;
    hdrs[2][S_INIT].s_size = 8;
    y->init_start = 0x10;
    add(3, "libm.a", "z.o");
    hdrs[3][S_SDATA].s_size = 4;
    (void)a;
    // The output size is printed as given, not summed from the inputs: a.o and x.o have 0x50 bytes
    // of text, yet the map shows 60.
    t_base = 0x400000, t_size = 0x60;
    i_base = 0x400060, i_size = 0x20;
    // .rdata is empty but has a base, and it still gets its line with size 00.
    rd_base = 0x400080, rd_size = 0;
    d_base = 0x10000000, d_size = 0x10;
    l8_base = 0x10000010, l8_size = 8;
    sd_base = 0x10000020, sd_size = 4;
    // The small commons fill the whole of .sbss, so (scommon) is the only row below it.
    sb_base = 0x10000030, sb_size = 0x10;
    sc_base = 0x10000030, sc_size = 0x10;
    // x.o takes 8 bytes at 0x10000040 and the commons take the last 0x10 bytes from 0x10000050.
    // The gap between them gets no row.
    b_base = 0x10000040, b_size = 0x20;
    c_base = 0x10000050, c_size = 0x10;
  }
  template <class F>
  std::string out_of(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }
};

constexpr const char *kTitle =
    "\t\tLINK EDITOR MEMORY MAP\n\n\noutput\t\tinput\t\tvirtual\nsection\t\tsection\t\taddress\t\tsize\n";

TEST_F(MapTest, MemoryMap) {
  table();
  // Addresses and sizes are in hex. The .lit8 input row is the one with an empty address column.
  const std::string want = std::string(kTitle) +
                           "\n.text   \t\t\t  400000\t      60\n"
                           "\t\t.text   \t  400000\t      20 a.o\n"
                           "\t\t.text   \t  400020\t      30 libc.a(x.o)\n"
                           "\n.init   \t\t\t  400060\t      20\n"
                           "\t\t.text   \t  400060\t      10 libc.a(y.o)\n"
                           "\t\t.init   \t  400070\t      08 libc.a(y.o)\n"
                           "\n.rdata  \t\t\t  400080\t      00\n"
                           "\n.data   \t\t\t10000000\t      10\n"
                           "\t\t.data   \t10000000\t      10 a.o\n"
                           "\n.lit8   \t\t\t10000010\t      08\n"
                           "\t\t.lit8   \t\t\t      08 a.o\n"
                           "\n.sdata  \t\t\t10000020\t      04\n"
                           "\t\t.sdata  \t10000020\t      04 libm.a(z.o)\n"
                           "\n.sbss   \t\t\t10000030\t      10\n"
                           "\t\t.sbss   \t10000030\t      10 (scommon)\n"
                           "\n.bss    \t\t\t10000040\t      20\n"
                           "\t\t.bss    \t10000040\t      08 libc.a(x.o)\n"
                           "\t\t.bss    \t10000050\t      10 (common)\n";
  EXPECT_EQ(out_of(sysVloadmap), want);
}

TEST_F(MapTest, RomTableAndBase) {
  // Only .data is given a size, so a.o appears in no other section. Output sections whose base and
  // size are both zero are left out of the map.
  add(0, "a.o", nullptr);
  hdrs[0][S_DATA].s_size = 0x10;
  rom_flag = 1;
  rd_base = 0x400080;
  // The table has its own row and is not counted in rd_size, which stays 0 on the .rdata line.
  rom_table_start = 0x400080, rom_table_size = 0x24;
  d_base = 0x10000000, d_size = 0x10;
  rom_base = 0xc00000;
  const std::string want = std::string(kTitle) +
                           "\n.rdata  \t\t\t  400080\t      00\n"
                           "\t\t\t\t  400080\t      24 DATA_INIT_TABLE\n"
                           "\n.data   \t\t\t10000000\t      10 (ROM base   c00000)\n"
                           "\t\t.data   \t10000000\t      10 a.o\n";
  EXPECT_EQ(out_of(sysVloadmap), want);
}

TEST_F(MapTest, FilesAndMembers) {
  table();
  // A second libc.a later on the line is a new archive line again.
  add(0, "b.o", nullptr);
  // Same spelling as libc but a separate array, so the two names differ in address only.
  char again[7] = "libc.a";
  add(1, again, "w.o");
  EXPECT_EQ(out_of(bsd42loadmap), "a.o\nlibc.a\n\tx.o\n\ty.o\nlibm.a\n\tz.o\nb.o\nlibc.a\n\tw.o\n");
}

TEST_F(MapTest, SharedLibraryMap) {
  // The count is 2 although there are three records: the first, a.out, has no lines in the map.
  s_paddr = 2;
  // Each record holds the text, data and bss sizes, then their addresses in the same order. A
  // segment of size 0 gets no line, so libc_s shows text and bss and libm_s shows data alone.
  shlibs = {{0x2000, 0x100, 0, 0x400000, 0x10000000, 0x10000100, "a.out"},
            {0x1000, 0, 0x100, 0x400000, 0, 0x10400000, "/shlib/libc_s"},
            {0, 0x20, 0, 0, 0x10500000, 0, "/shlib/libm_s"}};
  EXPECT_EQ(out_of(libsysVloadmap),
            "\n\t\tSHARED LIBRARY MAP\n\n"
            "segment\t\tstart\t\tsize\t\ttarget shared library\n"
            " text\t\t00400000\t00001000\t/shlib/libc_s\n"
            " bss\t\t10400000\t00000100\t/shlib/libc_s\n\n"
            " data\t\t10500000\t00000020\t/shlib/libm_s\n\n");
}

TEST_F(MapTest, SavestrCopies) {
  char text[] = "/lib/x";
  char *p = savestr(text);
  // Changing the source afterwards shows that p does not point into it.
  text[0] = 'X';
  EXPECT_STREQ(p, "/lib/x");
  // The copy belongs to the caller.
  std::free(p);
}

}  // namespace
