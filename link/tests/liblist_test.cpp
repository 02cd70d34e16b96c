// The library list on hand-worked inputs: recorded names, versions and
// flags as Elf32_Lib bytes, the merged run-time search path, the library
// comparison with its C-library aliases, and the quickstart check with and
// without transitive linking.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dynscn.h"
#include "liblist.h"
#include "lists.h"
#include "objfile.h"
#include "sharedinfo.h"
#include "tt.h"

namespace {

// The list, its count, the flags and the search path are all globals, so each test begins from
// fresh() and clears up with reset_globals().
struct Liblist : ::testing::Test {
  void SetUp() override { fresh(); }
  void TearDown() override { reset_globals(); }
};

// Fields not named here stay zero. The strings are stored as bare pointers, so the caller's must
// outlive the record; a null soname stands for a library that records no name of its own.
shared_info so(const char *soname, uint32_t ts, uint32_t ck, const char *iversion, const char *rp) {
  shared_info i{};
  i.soname = soname;
  i.time_stamp = ts;
  i.ichecksum = ck;
  i.iversion = iversion;
  i.rpath = rp;
  return i;
}

// Makes a member of the kind free_liblist_member() takes: zeroed heap memory with its own copy of
// each string. version may be null and then stays null, as strdup() may not be given a null
// pointer; name and so_path must be given.
liblist_member *needed(const char *name, uint32_t ts, uint32_t ck, const char *version, const char *so_path) {
  auto *m = static_cast<liblist_member *>(std::calloc(1, sizeof(liblist_member)));
  m->name = strdup(name);
  m->time_stamp = ts;
  m->checksum = ck;
  m->version = version ? strdup(version) : nullptr;
  m->so_path = strdup(so_path);
  return m;
}

// Puts m on the global list that the quickstart tests pass as the libraries needed by shared
// objects.
void add_needed(liblist_member *m) { list_add(&p_allliblist_head, m, "test", 1); }

TEST(LiblistVersion, LastComponent) {
  struct {
    // Empty components do not count, wherever they stand: "a::b:" ends in one, yet gives "b", and
    // a string of separators alone gives null.
    const char *in, *want;  // want none: no component
  } cases[] = {{"sgi1.0:sgi2.0", "sgi2.0"}, {"sgi1.0", "sgi1.0"}, {"a::b:", "b"},
               {"", nullptr},           {":", nullptr},       {"::", nullptr}};
  for (const auto &c : cases) {
    char *got = get_last_version(c.in, ":");
    if (c.want)
      EXPECT_STREQ(got, c.want) << c.in;
    else
      EXPECT_EQ(got, nullptr) << c.in;
    // The result is a heap string the caller releases; free() accepts the null of the last three
    // rows.
    std::free(got);
  }
}

TEST_F(Liblist, RecordsAsElf32LibInBothByteOrders) {
  shared_info a = so("libz.so.1", 0x11223344, 0xaabbccdd, "sgi1.0:sgi4.0", nullptr);
  shared_info b = so(nullptr, 0, 0, nullptr, nullptr);
  // The flags of a record come from this global at the time of the add, so it is set before each
  // call: 1 ends up in the first record and 2 in the second.
  liblist_flags = 1;
  add_liblist(-1, "/x/libz.so", &a);
  liblist_flags = 2;
  // With no soname to record, the path itself becomes the name.
  add_liblist(-1, "/tmp/libq.so", &b);
  EXPECT_EQ(nliblist, 2);
  // .dynstr: "" at 0, "libz.so.1" at 1, "sgi4.0" at 11, "/tmp/libq.so" at 18.
  save_ssdso("");
  // The offsets follow from the lengths with their NULs: 1 + 10 = 11, 11 + 7 = 18, 18 + 13 = 31.
  // Only "sgi4.0", the last component of the version, is stored.
  save_liblist_strings();
  EXPECT_EQ(ssdso_size, 31u);
  // Five words a record: name offset, time stamp, checksum, version offset, flags. The second
  // record has no version, so its offset is 0, the empty string at the start of .dynstr.
  const unsigned char want_be[40] = {0, 0, 0, 1,  0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd, 0, 0, 0, 11,
                                     0, 0, 0, 1,  0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0,  0, 0, 0, 2};
  unsigned char got[40];
  write_liblist(got, 0);
  EXPECT_EQ(0, std::memcmp(got, want_be, 40));
  const unsigned char want_le[20] = {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xdd, 0xcc, 0xbb, 0xaa,
                                     11, 0, 0, 0, 1, 0, 0, 0};
  // The second argument picks the byte order, 0 for big-endian and 1 for little-endian. Both
  // records are written again, but only the first 20 bytes are compared.
  write_liblist(got, 1);
  EXPECT_EQ(0, std::memcmp(got, want_le, 20));
}

TEST_F(Liblist, SearchPathsMergeInOrderWithoutRepeats) {
  // The result is the length of the first component, up to the colon or the end of the string; a
  // leading colon gives 0.
  EXPECT_EQ(walk_rpath("ab:c"), 2u);
  EXPECT_EQ(walk_rpath(":x"), 0u);
  EXPECT_EQ(walk_rpath("abc"), 3u);
  const std::string given = "A:B";  // the command line's string: never released
  set_rpath(given.c_str());
  EXPECT_EQ(find_rpath("B", 1), 1);
  // A match needs a whole component: the two characters "A:" are not one, and A:B has no empty
  // component to find.
  EXPECT_EQ(find_rpath("A:", 2), 0);
  EXPECT_EQ(find_rpath("", 0), 0);
  // B is there already, so only C is added, giving A:B:C. The null path changes nothing, and C:D
  // then adds just D.
  merge_one_rpath("B:C");
  merge_one_rpath(nullptr);
  merge_one_rpath("C:D");
  EXPECT_STREQ(rpath, "A:B:C:D");
  // The merged path has to be built in new memory, since rpath began as a pointer to this string.
  EXPECT_EQ(given, "A:B");
}

TEST_F(Liblist, EmptyComponentsAreKeptAndNoPathGivenStartsFresh) {
  merge_one_rpath("X::Y");
  // The leading empty component is added although the path already has one, X is dropped as a
  // repeat and Z is added: X, empty, Y, empty, Z.
  merge_one_rpath(":X:Z");
  EXPECT_STREQ(rpath, "X::Y::Z");
}

TEST_F(Liblist, CompareWithTheCLibraryAliases) {
  struct {
    const char *mine;
    uint32_t ts, ck;
    const char *mver, *need;
    uint32_t nts, nck;
    const char *nver;
    // 0 is a match, -1 another library, and 1 the same name with a different time stamp, checksum
    // or version. Versions count only when both sides have one. The aliases work one way:
    // /usr/lib/libc.so.1 on the link line meets a need for libc.so, but not the reverse.
    long want;
  } cases[] = {
      {"libx.so", 5, 6, "v1", "libx.so", 5, 6, "v1", 0},
      {"libx.so", 5, 6, "v1", "liby.so", 5, 6, "v1", -1},
      {"/usr/lib/libc.so.1", 5, 6, nullptr, "libc.so", 5, 6, nullptr, 0},
      {"libc.so", 5, 6, nullptr, "/usr/ccs/lib/libc.so", 5, 6, nullptr, 0},
      {"/usr/lib/libc.so.1", 5, 6, nullptr, "/usr/ccs/lib/libc.so", 5, 6, nullptr, 0},
      {"libc.so", 5, 6, nullptr, "/usr/lib/libc.so.1", 5, 6, nullptr, -1},
      {"libx.so", 5, 6, "v1", "libx.so", 5, 7, "v1", 1},
      {"libx.so", 5, 6, "v1", "libx.so", 4, 6, "v1", 1},
      {"libx.so", 5, 6, "v1", "libx.so", 5, 6, "v2", 1},
      {"libx.so", 5, 6, nullptr, "libx.so", 5, 6, "v2", 0},
      {"libx.so", 5, 6, "v1", "libx.so", 5, 6, nullptr, 0},
  };
  for (const auto &c : cases) {
    liblist_entry e{};
    e.name = const_cast<char *>(c.mine);
    e.time_stamp = c.ts;
    e.checksum = c.ck;
    e.version = const_cast<char *>(c.mver);
    liblist_member *m = needed(c.need, c.nts, c.nck, c.nver, "x");
    EXPECT_EQ(compare_liblist(&e, m, nullptr), c.want) << c.mine << " / " << c.need;
    // Only m is released; e is a local whose strings are literals.
    free_liblist_member(m);
  }
}

// Kept at namespace scope because the hook that fills it is a lambda without captures.
std::vector<std::string> pass1_args;

struct Quick : Liblist {
  void SetUp() override {
    // The base must run first: its fresh() would otherwise come after the libc record is added.
    Liblist::SetUp();
    pass1_args.clear();
    shared_info c = so(nullptr, 10, 20, nullptr, nullptr);
    add_liblist(-1, "/usr/lib/libc.so.1", &c);
  }
};

TEST_F(Quick, EveryNeededLibraryMatches) {
  // Found through the alias to /usr/lib/libc.so.1, with equal stamp and checksum. The check
  // returns -1 when quickstart holds and 0 when it is lost.
  add_needed(needed("libc.so", 10, 20, nullptr, "liba.so"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_quickstart_liblist(p_liblist_head, p_allliblist_head), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Quick, MismatchStopsEvenWhenLinkingTransitively) {
  for (int t : {0, 1}) {
    reset_liblist();
    nliblist = 0;
    shared_info c = so(nullptr, 10, 20, nullptr, nullptr);
    add_liblist(-1, "/usr/lib/libc.so.1", &c);
    transitive_link = t;
    // Checksum 21 against the recorded 20. libm.so is missing as well, but the libc.so line must
    // be the last one printed.
    add_needed(needed("libc.so", 10, 21, nullptr, "liba.so"));
    add_needed(needed("libm.so", 1, 2, nullptr, "liba.so"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_quickstart_liblist(p_liblist_head, p_allliblist_head), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.ends_with(
              "INFO: \"libc.so\" specified in the \"liba.so\"'s liblist does not match the one specified in the "
              "link-line -- NON-QUICKSTART\n"))
        << err;
    EXPECT_TRUE(pass1_args.empty());
  }
}

TEST_F(Quick, MissingLibraryWithoutTransitiveLinking) {
  add_needed(needed("libm.so", 1, 2, nullptr, "liba.so"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_quickstart_liblist(p_liblist_head, p_allliblist_head), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("INFO: \"libm.so\" specified in the \"liba.so\"'s liblist was not specified in the "
                     "link-line -- NON-QUICKSTART \n"),
            std::string::npos)
      << err;
}

// The line names the shared object whose list names the library, not the
// input the link read last.
TEST_F(Quick, TheInformationLineNamesTheSharedObjectWhoseListItIs) {
  obj_file last{};
  last.name = const_cast<char *>("main.o");
  cur_obj = &last;
  add_needed(needed("libm.so", 1, 2, nullptr, "/lib/liba.so"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_quickstart_liblist(p_liblist_head, p_allliblist_head), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n/lib/liba.so: INFO: \"libm.so\" specified in the \"/lib/liba.so\"'s liblist was not "
                     "specified in the link-line -- NON-QUICKSTART \n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("main.o"), std::string::npos) << err;
  // The check must leave cur_obj as it found it, even though its message names another object.
  EXPECT_EQ(cur_obj, &last);
  // last is about to go out of scope, so the global must not keep pointing at it.
  cur_obj = nullptr;
}

TEST_F(Quick, TransitiveLinkingAddsLibrariesTheAddedOnesNeedToo) {
  transitive_link = 1;
  // Linking a library reads it: its record joins the output's list and
  // what it needs joins the walk.
  test_pass1_hook = [](const char *arg) {
    pass1_args.emplace_back(arg);
    // Without the '+', the recorded name equals the needed one, and the stamp 1 and checksum 2
    // below match it too.
    const std::string n = arg[0] == '+' ? arg + 1 : arg;
    shared_info i = so(nullptr, 1, 2, nullptr, nullptr);
    add_liblist(-1, n.c_str(), &i);
    // This adds to the list while the check is walking it, so the walk must also reach members
    // added after it began.
    if (n == "libm.so") add_needed(needed("/opt/libn.so", 1, 2, nullptr, "libm.so"));
  };
  add_needed(needed("libc.so", 10, 20, nullptr, "liba.so"));
  add_needed(needed("libm.so", 1, 2, nullptr, "liba.so"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_quickstart_liblist(p_liblist_head, p_allliblist_head), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  test_pass1_hook = nullptr;
  // A bare name arrives with '+' in front, a name with a directory as it is.
  EXPECT_EQ(pass1_args, (std::vector<std::string>{"+libm.so", "/opt/libn.so"}));
  EXPECT_NE(err.find("INFO: \"libm.so\" specified in the \"liba.so\"'s liblist was not specified in the "
                     "link-line, will perform transitive-link \n"),
            std::string::npos);
  EXPECT_NE(err.find("INFO: \"/opt/libn.so\" specified in the \"libm.so\"'s liblist was not specified in the "
                     "link-line, will perform transitive-link \n"),
            std::string::npos);
  // libc from SetUp, then libm and libn from the hook.
  EXPECT_EQ(nliblist, 3);
}

TEST_F(Quick, SilencedMessagesStillDropQuickstart) {
  Sflag = 1;
  add_needed(needed("libm.so", 1, 2, nullptr, "liba.so"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_quickstart_liblist(p_liblist_head, p_allliblist_head), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
