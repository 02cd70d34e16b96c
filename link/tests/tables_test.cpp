// The segmented tables: where entries land, how runs take the tail of a
// segment, the string spaces' chunks, removal, the undefined-external links
// and the statistics texts.
#include <cstring>
#include <string>

#include "diag.h"
#include "tables.h"
#include "tt.h"

namespace {

// Returns what a statistics function prints; the flush pushes out text still held in the stdio
// buffer before the capture is read.
std::string stats(void (*fn)()) {
  ::testing::internal::CaptureStdout();
  fn();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Gives the complete text of an internal error, so the test can compare all of stderr and not just
// search it.
std::string internal(const char *what) {
  return std::string("telmar:\nInternal error in telmar: ") + what;
}

struct TablesTest : ::testing::Test {
  void SetUp() override { fresh(); }
  void TearDown() override { reset_globals(); }
};

TEST_F(TablesTest, MergedFileDescriptorsSpillIntoASecondSegment) {
  MFDR *first = nullptr;
  for (int k = 0; k < 129; ++k) {
    EXPECT_EQ(allo_mfd(), k);
    // Keeps the address of the first record, since the checks below are about where records lie
    // and not only what they hold.
    if (k == 0) first = xmfd(0);
    xmfd(k)->namelen = k;
  }
  EXPECT_EQ(xmfd(127), first + 127);          // one segment holds 128
  EXPECT_NE(xmfd(128), first + 128);          // the 129th starts the next
  for (int k = 0; k < 129; ++k) EXPECT_EQ(xmfd(k)->namelen, k);  // nothing moved
  EXPECT_EQ(stats(stat_mfd),
            "Number of mfdseg segments used = 2 allocated = 400 (128 per segment)\n"
            "\tnumber of MFDR entries used = 129\n"
            "\tsize of MFDR = " + std::to_string(sizeof(MFDR)) + "\n");
}

TEST_F(TablesTest, RunTakesTheTailOfThePartlyUsedSegment) {
  EXPECT_EQ(allo_fdmap(200), 0);
  // The first run leaves 56 of 256 places in its segment. This one starts there, at 200, and
  // spills 244 entries into a second segment, so a run's numbers are consecutive though its
  // storage is not.
  EXPECT_EQ(allo_fdmap(300), 200);
  EXPECT_EQ(ifdmapMax, 500);
  // Values differ from their indices, and the loop crosses the boundary at 256, so a wrong segment
  // or offset shows up.
  for (int k = 0; k < 500; ++k) set_fdmap(k, 1000 + k);
  for (int k = 0; k < 500; ++k) ASSERT_EQ(get_fdmap(k), 1000 + k);
  EXPECT_EQ(stats(stat_fdmap),
            "Number of fdmapseg segments used = 2 allocated = 400 (256 per segment)\n"
            "\tnumber of fdmap entries used = 500\n"
            "\tsize of fdmap entry = 4\n");
  // A run of 0 answers the count and changes nothing.
  EXPECT_EQ(allo_fdmap(0), 500);
  EXPECT_EQ(ifdmapMax, 500);
  // A run of whole segments and more.
  EXPECT_EQ(allo_dnmap(2048 + 10), 0);
  // 2058 entries fill two segments of 1024 and ten places of a third; the next five fit behind
  // them.
  EXPECT_EQ(allo_dnmap(5), 2058);
  EXPECT_EQ(stats(stat_dnmap),
            "Number of dnmapseg segments used = 3 allocated = 400 (1024 per segment)\n"
            "\tnumber of dnmap entries used = 2063\n"
            "\tsize of dnmap entry = 4\n");
}

TEST_F(TablesTest, LongNameGetsAChunkOfItsOwn) {
  std::string longname(1500, 'x');
  char *a = save_mssext("a");
  char *l = save_mssext(longname.c_str());
  char *b = save_mssext("b");
  EXPECT_STREQ(a, "a");
  EXPECT_EQ(std::string(l), longname);
  EXPECT_STREQ(b, "b");
  // With the full flag the first chunk closes when the long name does not
  // fit, and the next short name opens a third chunk after the long one.
  EXPECT_NE(b, a + 2);
  // 1505 counts the terminating zeros: 2 for each short name and 1501 for the long one.
  EXPECT_EQ(stats(stat_mssext),
            "Number of mssextseg segments used = 3 allocated = 400 (1024 per segment)\n"
            "\tnumber of mssext characters used = 1505\n");
  EXPECT_EQ(imssExtMax, 1505);
  // Without it a later short name fills the first chunk's rest.
  char *fa = save_mssfd("a");
  save_mssfd(longname.c_str());
  char *fb = save_mssfd("b");
  // The short name goes right behind the first, whose string and zero take two bytes, so only two
  // chunks are used.
  EXPECT_EQ(fb, fa + 2);
  EXPECT_EQ(stats(stat_mssfd),
            "Number of mssfdseg segments used = 2 allocated = 400 (1024 per segment)\n"
            "\tnumber of mssfd characters used = 1505\n");
}

TEST_F(TablesTest, BadIndicesAreInternalErrors) {
  // Index 2 is the last of three and must be accepted, and storing a null pointer is allowed; the
  // cases below then go outside the range.
  allo_extmap(3);
  set_extmap(2, nullptr);
  // The calls take nothing from their surroundings, so they can be plain function pointers.
  struct Case {
    void (*call)();
    const char *message;
  } cases[] = {
      {[] { get_extmap(iextmapMax); }, "bad index in get_extmap()\n"},
      {[] { set_extmap(-1, nullptr); }, "bad index in set_extmap()\n"},
      {[] { xobj_file(0); }, "bad obj_file index in xobj_file()\n"},
      {[] { xmext(0); }, "bad imext index in xmext()\n"},
      {[] { xmdn(0); }, "bad imdn index in xmdn()\n"},
      {[] { get_fdmap(0); }, "bad index in get_fdmap()\n"},
      {[] { set_mfi(0, 1); }, "bad index in set_mfi()\n"},
      {[] { static MEXTR m; mextx(&m); }, "bad pointer to mextx()\n"},
      {[] { static obj_file o; rm_obj_file(&o); }, "bad pointer to rm_obj_file()\n"},
  };
  for (const auto &c : cases) {
    // Empties the tables, which makes even index 0 bad in the cases that use it. Only extmap then
    // gets entries, three of them, so iextmapMax is one past its last.
    fresh();
    allo_extmap(3);
    ::testing::internal::CaptureStderr();
    int st = exit_status(c.call);
    EXPECT_EQ(st, 1) << c.message;
    // The whole of stderr must match, so extra output fails as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), internal(c.message));
  }
}

TEST_F(TablesTest, IndexDoublesAt401Segments) {
  // 401 segments of 16 entries are 6416 objects, one segment more than the 400 places the segment
  // index starts with; it grows to 800.
  for (int k = 0; k < 401 * 16; ++k) allo_obj_file();
  EXPECT_EQ(stats(stat_obj_file),
            "Number of obj_fileseg segments used = 401 allocated = 800 (16 per segment)\n"
            "\tnumber of obj_file entries used = 6416\n"
            "\tsize of obj_file entry = " + std::to_string(sizeof(obj_file)) + "\n");
}

TEST_F(TablesTest, RemovingTheLastInputGivesItsPlaceBack) {
  obj_file *a = allo_obj_file();
  obj_file *b = allo_obj_file();
  b->name = const_cast<char *>("b.o");
  rm_obj_file(b);
  EXPECT_EQ(iobj_fileMax, 1);
  // The removed record is wiped, so the next object to get this place does not inherit the name.
  EXPECT_EQ(b->name, nullptr);
  // The same record is handed out again, at index 1.
  EXPECT_EQ(allo_obj_file(), b);
  EXPECT_EQ(xobj_file(0), a);
}

TEST_F(TablesTest, MergedExternalsCarryHashSlotsPerSegment) {
  int seg = -1;
  MEXTR *m = nullptr;
  // allo_mext reports through seg the segment it used: 1024 records fill segment 0, and the last
  // one opens segment 1.
  for (int k = 0; k < 1025; ++k) m = allo_mext(&seg);
  EXPECT_EQ(seg, 1);
  sharable = 0;  // a static link numbers records by their place in the table
  EXPECT_EQ(mextx(m), 1024);
  EXPECT_EQ(xmext(1024), m);
  ASSERT_NE(mext_hash(0), nullptr);
  ASSERT_NE(mext_hash(1), nullptr);
  // A segment has 2048 hash slots for 1024 records, so 2047 is the last slot of the second
  // segment, and it must start out null.
  EXPECT_EQ(mext_hash(1)[2047], nullptr);
  EXPECT_EQ(stats(stat_mext),
            "Number of mextseg segments used = 2 allocated = 400\n"
            "\t(1024 MEXTR entries per segment)\n"
            "\t(2048 hash entries per segment)\n"
            "\tnumber of MEXTR and hash entries used = 1025 (each)\n"
            "\tsize of MEXTR = " + std::to_string(sizeof(MEXTR)) + "\n"
            "\tsize of hash entry = " + std::to_string(sizeof(MEXTR *)) + "\n");
}

TEST_F(TablesTest, UndefinedListTakesNodesFromTheFreeList) {
  static MEXTR recs[65];
  extlink *nodes[65];
  // Nodes come in blocks of 64, so the 65th needs a second block, 128 in all.
  for (int k = 0; k < 65; ++k) nodes[k] = add_mextlink(&recs[k]);
  EXPECT_EQ(stats(stat_extlink), "Number of extlink entries allocated = 128 (64 per segment)\n"
                                 "\tsize of extlink entry = " +
                                     std::to_string(sizeof(extlink)) + "\n");
  delete_mextlink(nodes[1]);
  int k = 0;
  // The list is circular with used_list as its head, so the walk ends on coming back to it. With
  // record 1 gone, place 0 holds record 0 and every later place k holds record k + 1.
  for (extlink *p = used_list.next; p != &used_list; p = p->next, ++k)
    EXPECT_EQ(p->data, &recs[k < 1 ? k : k + 1]);
  EXPECT_EQ(k, 64);
  // The second block still has 63 unused nodes, yet the one freed last is handed out before them.
  EXPECT_EQ(add_mextlink(&recs[1]), nodes[1]);  // the freed node is first reused
  EXPECT_EQ(used_list.prev->data, &recs[1]);    // at the end of the list
}

TEST_F(TablesTest, DenseNumbersAndIndirectTable) {
  // 1030 entries pass the 1024 of one segment. The two fields get opposite signs, so a mix-up
  // between them would show.
  for (int k = 0; k < 1030; ++k) {
    EXPECT_EQ(allo_mdn(), k);
    *xmdn(k) = MDNR{k, -k};
  }
  EXPECT_EQ(xmdn(1029)->index, -1029);
  // One run of 8193 is a full segment and one entry more, so index 8192, used next, is the first
  // of the second segment.
  EXPECT_EQ(allo_mfi(8193), 0);
  set_mfi(8192, 7);
  EXPECT_EQ(get_mfi(8192), 7);
  EXPECT_EQ(stats(stat_mfi),
            "Number of mfiseg segments used = 2 allocated = 400 (8192 per segment)\n"
            "\tnumber of MFIT entries used = 8193\n"
            "\tsize of MFIT = 4\n");
  EXPECT_EQ(stats(stat_mdn),
            "Number of mdnseg segments used = 2 allocated = 400 (1024 per segment)\n"
            "\tnumber of mdn entries used = 1030\n"
            "\tsize of mdn = 8\n");
}

}  // namespace
