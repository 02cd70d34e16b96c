// Pass 1 on real inputs: the library search with -v's lines, archives made
// by the ECOFF archiver, by GNU ar and by the test's own writer, members
// chosen by undefined symbols (checked against GNU ld), -all and -exclude,
// byte orders, long member names and damaged archives.
#include <algorithm>
#include <set>
#include <sstream>

#include "merge.h"
#include "p1util.h"
#include "tables.h"

namespace {

std::vector<std::string> lines_with(const std::string &text, const std::string &prefix) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) r.push_back(l);
  return r;
}

// Members telmar -v reports loading from `archive`, as "archive(member):" lines.
std::set<std::string> loaded_members(const std::string &err, const std::string &archive) {
  std::set<std::string> r;
  for (const auto &l : lines_with(err, archive + "("))
    if (l.back() == ':' && l.find(' ') == std::string::npos)
      r.insert(l.substr(archive.size() + 1, l.size() - archive.size() - 3));
  return r;
}

using Pass1Test = Pass1Dir;

// ---- library search ----

struct SearchCase {
  std::vector<std::string> args;
  std::vector<std::string> tried;  // relative to the work directory
};

TEST_F(Pass1Test, LibrarySearchTriesTheFormsOfEachDirectoryInOrder) {
  const std::vector<SearchCase> cases = {
      // A dynamic link: the shared form, then the archive, per directory.
      {{"-elf", "-L", "-Ld1", "-Ld2", "-lm"}, {"d1/libm.so", "d1/libm.a", "d2/libm.so", "d2/libm.a"}},
      {{"-elf", "-L", "-Ld1", "-no_archive", "-lm"}, {"d1/libm.so"}},
      {{"-elf", "-L", "-Ld1", "-Bx", "-lm"}, {"d1/libm.sox", "d1/libm.so", "d1/libm.a"}},
      {{"-elf", "-L", "-Ld1", "-minabi", "-lnsl"}, {"d1/libnsl.so", "d1/libnsl.a"}},
      {{"-elf", "-L", "-Ld1", "-minabi", "-lm"}, {"d1/libm.a"}},
      {{"-elf", "-non_shared", "-L", "-Ld1", "-lm"}, {"d1/libm.a"}},
      {{"-elf", "-L", "-Ld1", "-kltools"}, {"d1/libtools.b"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"telmar", "-v"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    std::vector<std::string> want;
    for (const auto &t : c.tried) want.push_back("Trying to open file " + t);
    EXPECT_EQ(lines_with(r.out, "Trying"), want) << c.args.back();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Can't locate file for: " + c.args.back()), std::string::npos) << r.err;
  }
}

TEST_F(Pass1Test, DefaultDirectoriesFollowTheLDirectoriesUntilAnEmptySlot) {
  mkdirs("usr/lib");
  RunResult r = run({"telmar", "-v", "-elf", "-Ld1", "-lm"});
  std::vector<std::string> want;
  for (const std::string &d : std::vector<std::string>{"d1/", dir + "/usr/ccs/lib/", dir + "/usr/lib/cmplrs/cc/",
                                                      dir + "/usr/lib/", dir + "/usr/local/lib/"}) {
    want.push_back("Trying to open file " + d + "libm.so");
    want.push_back("Trying to open file " + d + "libm.a");
  }
  EXPECT_EQ(lines_with(r.out, "Trying"), want);
  EXPECT_NE(r.err.find("Can't locate file for: -lm\n"), std::string::npos);
  r = run({"telmar", "-elf", "-Bx", "-L", "-lm"});
  EXPECT_NE(r.err.find("Can't locate file for: -lm with -Bx\n"), std::string::npos) << r.err;
}

TEST_F(Pass1Test, PlusNameTriesTheCurrentDirectoryThenTheFirstDefault) {
  RunResult r = run({"telmar", "-v", "-elf", "+crt1.o"});
  std::vector<std::string> tried = lines_with(r.out, "Trying");
  ASSERT_GE(tried.size(), 2u);
  EXPECT_EQ(tried[0], "Trying to open file crt1.o");
  EXPECT_EQ(tried[1], "Trying to open file " + dir + "/usr/ccs/lib/crt1.o");
  // Found in the default directory: it is taken into the link.
  mkdirs("usr/ccs/lib");
  copy(fx("f2.o"), dir + "/usr/ccs/lib/crt1.o");
  r = run({"telmar", "-v", "-elf", "-non_shared", "+crt1.o"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Opened file " + dir + "/usr/ccs/lib/crt1.o\n"), std::string::npos);
  EXPECT_EQ(imextMax > 0 && slookup_mext("f2") != nullptr, true);
}

TEST_F(Pass1Test, APathThatDoesNotOpenIsReported) {
  RunResult r = run({"telmar", "-elf", "nothere.o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "telmar:\nCan't open: nothere.o (No such file or directory)\n");
}

// ---- archives ----

TEST_F(Pass1Test, ArchiveLoadsTheMembersGnuLdTakes) {
  copy(fx("main.o"), "main.o");
  copy(fx("libx.a"), "libx.a");
  copy(fx("libg.a"), "libg.a");
  RunResult r = run({"telmar", "-non_shared", "-S", "-v", "main.o", "-L.", "-lx"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> ours = loaded_members(r.err, "./libx.a");
  // GNU ld (which cannot read the COFF table) on an archive of the same objects.
  ASSERT_EQ(std::system("mips-linux-gnu-ld -r -t -t -o gnu.o main.o libg.a > gnu.txt 2>/dev/null; "
                        "test -s gnu.txt"),
            0);
  std::set<std::string> gnu;
  const Bytes listing = read_file("gnu.txt");
  for (const auto &l : lines_with(std::string(listing.begin(), listing.end()), "(libg.a)"))
    gnu.insert(l.substr(8));
  EXPECT_EQ(ours, gnu);
  EXPECT_EQ(ours, (std::set<std::string>{"f1.o", "f2.o"}));
  EXPECT_NE(slookup_mext("f2"), nullptr);
  EXPECT_EQ(slookup_mext("f3"), nullptr);
  // A dynamic link's search falls back on the archive and says so under -v.
  r = run({"telmar", "-elf", "-v", "main.o", "-L.", "-lx"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nUsing archive ./libx.a for -lx\n"), std::string::npos) << r.err;
  EXPECT_EQ(loaded_members(r.err, "./libx.a"), (std::set<std::string>{"f1.o", "f2.o"}));
}

TEST_F(Pass1Test, SharedObjectInputs) {
  const std::string so = std::string(FIXTURE_DIR) + "/libx.so";
  RunResult r = run({"telmar", "-non_shared", so});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "telmar:\nCan't link shared object " + so + " in non-shared link\n");
  copy(fx("main.o"), "main.o");
  r = run({"telmar", "-elf", "-S", "-v", "main.o", so});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\n" + so + ":\n"), std::string::npos) << r.err;
  EXPECT_EQ(iobj_fileMax, 1);  // the shared object's record is gone again
}

TEST_F(Pass1Test, ArchiveNamedWhileNothingIsUndefinedIsNotRead) {
  copy(fx("f2.o"), "f2.o");
  write_file("libbad.a", Bytes{'!', '<', 'a', 'r', 'c', 'h', '>', '\n', 'j', 'u', 'n', 'k'});
  RunResult r = run({"telmar", "-non_shared", "-S", "f2.o", "-L.", "-lbad"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(Pass1Test, AllLoadsEveryMemberButTheExcludedOne) {
  copy(fx("libx.a"), "libx.a");
  copy(fx("f2.o"), "f2.o");
  struct Case {
    std::vector<std::string> opts;
    std::set<std::string> loaded;
  } cases[] = {
      {{"-all"}, {"f1.o", "f2.o", "f3.o"}},
      {{"-all", "-exclude", "f3.o"}, {"f1.o", "f2.o"}},
      {{"-exclude", "f3.o"}, {}},  // nothing undefined: the archive is not searched
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"telmar", "-non_shared", "-S", "-v", "-N"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.push_back("libx.a");
    RunResult r = run(args);
    EXPECT_EQ(loaded_members(r.err, "libx.a"), c.loaded) << r.err;
  }
  // -exclude alone changes nothing: main.o still pulls f1 and f2.
  copy(fx("main.o"), "main.o");
  RunResult r = run({"telmar", "-non_shared", "-S", "-v", "-exclude", "f1.o", "main.o", "libx.a"});
  EXPECT_EQ(loaded_members(r.err, "libx.a"), (std::set<std::string>{"f1.o", "f2.o"}));
}

TEST_F(Pass1Test, TableNamingASymbolItsMemberLacksIsAnError) {
  ArchiveSpec s;
  s.members = {{"f3.o", read_file(fx("f3.o"))}, {"f1.o", read_file(fx("f1.o"))}};
  s.toc = {{"f1", 0}, {"f3", 0}};  // f1 points at f3.o
  write_file("liblie.a", build_archive(s));
  copy(fx("main.o"), "main.o");
  RunResult r = run({"telmar", "-non_shared", "-S", "main.o", "liblie.a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "telmar:\nObject file format error in: liblie.a(f3.o): Error in archive table of "
                   "contents\n");
}

TEST_F(Pass1Test, UnusableArchivesAreSkippedWithAMessage) {
  copy(fx("main.o"), "main.o");
  // Members alone: neither our table of contents nor a symbol index.
  ArchiveSpec plain;
  plain.with_toc = false;
  plain.members = {{"f1.o", read_file(fx("f1.o"))}};
  write_file("libg.a", build_archive(plain));
  RunResult r = run({"telmar", "-non_shared", "main.o", "libg.a"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "telmar:\nArchive: libg.a has no table of contents (not searched)\n"
                   "         add one with 'ar ts'\n");
  r = run({"telmar", "-non_shared", "-S", "main.o", "libg.a"});
  EXPECT_EQ(r.err, "");
  struct Case {
    char order, kind, stale;
    const char *msg;
  } cases[] = {
      {'B', 'E', 'X', "Archive: lib.a out of date (not searched)\n         update with 'ar ts'\n"},
      {'B', 'U', '_', "Archive: lib.a is not an object archive (not searched)\n"},
      {'L', 'E', '_', "Archive: lib.a of wrong target sex (not searched)\n"},
  };
  for (const auto &c : cases) {
    ArchiveSpec s;
    s.members = {{"f1.o", read_file(fx("f1.o"))}};
    s.toc = {{"f1", 0}};
    s.order = c.order;
    s.kind = c.kind;
    s.stale = c.stale;
    write_file("lib.a", build_archive(s));
    r = run({"telmar", "-non_shared", "main.o", "lib.a"});
    EXPECT_EQ(r.err, std::string("telmar:\n") + c.msg);
    EXPECT_EQ(r.status, 0);
  }
}

// GNU ar's archive (as Debian's ar and libgcc.a are): its System V symbol
// index, the "/" member, is searched as the table of contents is.
TEST_F(Pass1Test, GnuArchivesAreSearchedByTheirSymbolIndex) {
  copy(fx("main.o"), "main.o");
  copy(fx("libg.a"), "libg.a");
  RunResult r = run({"telmar", "-non_shared", "-v", "main.o", "libg.a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("table of contents"), std::string::npos) << r.err;
  EXPECT_EQ(loaded_members(r.err, "libg.a"), (std::set<std::string>{"f1.o", "f2.o"}));
  r = run({"telmar", "-non_shared", "-v", "-all", "main.o", "libg.a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(loaded_members(r.err, "libg.a"), (std::set<std::string>{"f1.o", "f2.o", "f3.o"}));

  // The index as ar wrote it: a big-endian count, the member offsets, the
  // names (f3, f2, f1 in member order).
  const Bytes good = read_file(fx("libg.a"));
  ASSERT_EQ(std::string(good.begin() + 8, good.begin() + 24), "/               ");
  const size_t idx = 8 + 60;
  ASSERT_EQ(plat::rd32(plat::kBig, good.data() + idx), 3u);
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    const char *msg;
  } cases[] = {
      {"count past the member", idx, 0x10000000, "Bad archive hash table in: libd.a\n"},
      {"a member offset past the archive", idx + 4, 0x7ffffff0, "Bad archive hash table in: libd.a\n"},
      {"a member offset inside the magic", idx + 8, 4, "Bad archive hash table in: libd.a\n"},
      // One name more than the names the member holds.
      {"a fourth name", idx, 4, "Bad archive hash table in: libd.a\n"},
  };
  for (const Case &c : cases) {
    Bytes b = good;
    plat::wr32(plat::kBig, b.data() + c.at, c.value);
    write_file("libd.a", b);
    r = run({"telmar", "-non_shared", "main.o", "libd.a"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, std::string("telmar:\n") + c.msg) << c.what;
  }
  // An index too short for its count: two bytes, the members after it.
  const size_t idx_size = std::stoul(std::string(good.begin() + 8 + 48, good.begin() + 8 + 58));
  const std::string two = ar_header("/", 2) + std::string(2, '\0');
  Bytes b(good.begin(), good.begin() + 8);
  b.insert(b.end(), two.begin(), two.end());
  b.insert(b.end(), good.begin() + long(idx + ((idx_size + 1) & ~size_t(1))), good.end());
  write_file("libd.a", b);
  r = run({"telmar", "-non_shared", "main.o", "libd.a"});
  EXPECT_EQ(r.err, "telmar:\nArchive: libd.a table of contents bad size\n");
  // The 64-bit index is not read: the archive is passed over.
  b = good;
  std::memcpy(b.data() + 8, "/SYM64/         ", 16);
  write_file("lib64.a", b);
  r = run({"telmar", "-non_shared", "main.o", "lib64.a"});
  EXPECT_NE(r.err.find("Archive: lib64.a has a 64-bit symbol index (not searched)\n"), std::string::npos)
      << r.err;
  const MEXTR *f1 = slookup_mext("f1");
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(int(f1->ext.asym.sc), scUndefined);
}

TEST_F(Pass1Test, ObjectOfTheOtherByteOrderIsSkipped) {
  copy(fx("main.o"), "main.o");
  copy(fx("f2_le.o"), "f2_le.o");
  RunResult r = run({"telmar", "-non_shared", "-S", "main.o", "f2_le.o"});
  EXPECT_EQ(r.err, "telmar:\nf2_le.o: wrong target sex (not loaded)\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(iobj_fileMax, 1);
  EXPECT_EQ(slookup_mext("f2"), nullptr);
  // Under -all the walk goes on past a member that was not loaded.
  ArchiveSpec s;
  s.members = {{"f2_le.o", read_file(fx("f2_le.o"))}, {"f3.o", read_file(fx("f3.o"))}};
  s.toc = {{"f3", 1}};
  write_file("libmix.a", build_archive(s));
  r = run({"telmar", "-non_shared", "-S", "-all", "main.o", "libmix.a"});
  EXPECT_EQ(r.err, "telmar:\nlibmix.a(f2_le.o): wrong target sex (not loaded)\n");
  EXPECT_NE(slookup_mext("f3"), nullptr);
}

TEST_F(Pass1Test, LongMemberNamesAppearInMessages) {
  // The ECOFF archiver's own long-name member.
  copy(fx("liblong.a"), "liblong.a");
  copy(fx("main.o"), "main.o");
  RunResult r = run({"telmar", "-non_shared", "-S", "-v", "main.o", "liblong.a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(loaded_members(r.err, "liblong.a"),
            (std::set<std::string>{"a_member_with_a_long_name.o", "f2.o"}));
  r = run({"telmar", "-non_shared", "-S", "-v", "-all", "-N", "liblong.a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(loaded_members(r.err, "liblong.a"),
            (std::set<std::string>{"a_member_with_a_long_name.o", "f2.o"}));
  // "/" and "//" ahead of the table.
  ArchiveSpec s;
  s.gnu_front = true;
  s.members = {{"another_rather_long_name.o", read_file(fx("f1.o"))},
               {"dup_with_a_long_long_name.o", read_file(fx("dup.o"))}};
  s.toc = {{"f1", 0}};
  write_file("libgnu.a", build_archive(s));
  r = run({"telmar", "-non_shared", "-all", "main.o", "libgnu.a"});
  EXPECT_EQ(r.err, "telmar:\nlibgnu.a(dup_with_a_long_long_name.o): f1: multiply defined\n");
  r = run({"telmar", "-non_shared", "-all", "-exclude", "dup_with_a_long_long_name.o", "main.o",
           "libgnu.a"});
  EXPECT_EQ(r.err, "");
}

TEST_F(Pass1Test, DamagedArchivesEndInAMessage) {
  ArchiveSpec s;
  s.gnu_front = true;
  s.members = {{"another_rather_long_name.o", read_file(fx("f1.o"))}, {"f2.o", read_file(fx("f2.o"))}};
  s.toc = {{"f1", 0}, {"f2", 1}};
  const Bytes good = build_archive(s);
  copy(fx("main.o"), "main.o");
  // Every truncation, then a byte changed at a series of places.
  std::vector<Bytes> bad;
  for (size_t n = 8; n < good.size(); n += (n < 400 ? 1 : 97)) bad.emplace_back(good.begin(), good.begin() + long(n));
  for (size_t at = 8; at < 400; at += 3)
    for (unsigned char v : {0x00, 0xff, 0x39}) {
      Bytes b = good;
      b[at] = v;
      bad.push_back(b);
    }
  for (const auto &b : bad) {
    write_file("libd.a", b);
    RunResult r = run({"telmar", "-non_shared", "-S", "main.o", "libd.a"});
    // Either the link works or it ends in a message of its own.
    if (r.status != 0) {
      EXPECT_NE(r.err.find("telmar:\n"), std::string::npos);
    }
  }
  // A table whose entries point outside the archive or outside its names.
  Bytes b = good;
  size_t toc = 8 + 60 + 4 + 60;  // "/" member and its 4 bytes
  toc = std::string(good.begin(), good.end()).find("__________E");
  ASSERT_NE(toc, std::string::npos);
  Bytes c = b;
  plat::wr32(plat::kBig, c.data() + toc + 60 + 8, 0x7ffffff0);  // member offset
  write_file("libd.a", c);
  RunResult r = run({"telmar", "-non_shared", "main.o", "libd.a"});
  EXPECT_EQ(r.err, "telmar:\nBad archive hash table in: libd.a\n");
  c = b;
  plat::wr32(plat::kBig, c.data() + toc + 60 + 4, 5000);  // name offset
  write_file("libd.a", c);
  r = run({"telmar", "-non_shared", "main.o", "libd.a"});
  EXPECT_EQ(r.err, "telmar:\nBad archive hash table in: libd.a\n");
  c = b;
  plat::wr32(plat::kBig, c.data() + toc + 60, 0x10000000);  // count
  write_file("libd.a", c);
  r = run({"telmar", "-non_shared", "main.o", "libd.a"});
  EXPECT_EQ(r.err, "telmar:\nBad archive hash table in: libd.a\n");
}

}  // namespace
