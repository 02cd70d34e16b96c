// -makesuper over small trees of libraries built in the test's own
// directory: the library search, the trace and summary, the new copies
// with their extra DT_NEEDED entry and library list, binding, and the
// limits.  The default directories are moved into the test's directory
// (marlish_dirs) or reached under _RLD_ROOT; the host's /usr/lib is never
// read.
#include <dirent.h>

#include "mtest.h"

namespace {

using mt::Result;

struct Dirs {
  std::string work, lib1, lib2, in;  // lib1 and lib2 end in "/"
  explicit Dirs(const std::string &name) {
    work = mt::tmp() + "/" + name;
    mt::run("rm -rf " + mt::quote(work));
    lib1 = work + "/lib1/";
    lib2 = work + "/lib2/";
    in = work + "/in";
    for (const std::string &d : {work, lib1, lib2, in}) mkdir(d.c_str(), 0755);
  }
  Result run(const std::string &args, const std::string &env = "") const {
    return mt::marlish_dirs(work, lib1, lib2, args, env);
  }
};

uint32_t file_size(const std::string &f) { return uint32_t(mt::slurp(f).size()); }
uint32_t strsz(const std::string &f) { return uint32_t(std::stoul(mt::dyn_value(f, "STRSZ"))); }

std::string text_end_trace(const std::string &f) {
  std::string t;
  for (const char *s : {".dynstr", ".dynsym", ".text", ".init", ".fini", ".rdata", ".liblist", ".dynamic"})
    for (const mt::Section &sec : mt::sections(f))
      if (sec.name == s) t += mt::fmt("textend:::  %s high %x\n", s, sec.addr + sec.size);
  return t;
}

uint32_t value_of(const std::string &f, const std::string &name) {
  for (const mt::Sym &s : mt::dynsyms(f))
    if (s.name == name && s.ndx != "UND") return s.value;
  ADD_FAILURE() << name << " not defined in " << f;
  return 0;
}
uint32_t got_of(const std::string &f, const std::string &name) {
  for (auto &[v, n] : mt::global_got(f))
    if (n == name) return v;
  ADD_FAILURE() << name << " has no GOT entry in " << f;
  return 0;
}

// libtop.so -> liba.so -> libb.so, the whole trace worked out by hand.
TEST(Makesuper, ChainTraceAndSummary) {
  Dirs d("chain");
  mt::build_lib(d.lib1 + "libb.so", "libb.so", {"b0.c"});
  mt::build_lib(d.lib1 + "liba.so", "liba.so", {"a.c"}, d.lib1, {"libb.so"});
  std::string top = mt::build_lib(d.in + "/libtop.so", "libtop.so", {"top1.c"}, d.lib1, {"liba.so"});
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::string A = d.lib1 + "liba.so", B = d.lib1 + "libb.so";
  std::string want =
      "add_dep libtop.so: 1 libs 0\n"
      "added libhead: liba.so of &1\n"
      ">>do_obj of liba.so, &2\n"
      "trying " + A + "\n"
      "add_dep liba.so: 1 libs 0\n"
      "added libhead: libb.so of &2\n"
      ">>do_obj of libb.so, &3\n"
      "trying " + B + "\n"
      "add_dep libb.so: -1 libs 0\n"
      "working on libb.so (libb.so) \n"
      ">>after do_obj of libb.so, &3\n"
      "liba.so doing libb.so\n"
      "working on liba.so (liba.so) \n"
      ">>after do_obj of liba.so, &2\n"
      "adding: libb.so to libtop.so 0\n"
      "libtop.so doing liba.so\n"
      "add_dep liba.so: 1 libs 0\n"
      "added libhead: libb.so of &1\n"
      ">>do_obj of libb.so, &4\n"
      "trying " + B + "\n"
      "already loaded " + B + "\n"
      "working on libb.so (libb.so) \n"
      ">>after do_obj of libb.so, &4\n"
      "liba.so doing libb.so\n"
      "add_dep libb.so: -1 libs 0\n" +
      mt::fmt("./libtop.so: %u\n", file_size(top)) +
      mt::fmt("newlib index %u, newsize %u\n", strsz(top), strsz(top) + 8) + text_end_trace(top) +
      "so_name: libtop.so\n"
      "       Needs: 1\n"
      "          libb.so (0)\n"
      "so_name: liba.so\n"
      "       Needs: 0\n"
      "so_name: libb.so\n"
      "       Needs: 0\n";
  EXPECT_EQ(r.out, want);

  // Only the object that gained a name is written.
  std::string out = d.work + "/libtop.so";
  ASSERT_TRUE(mt::exists(out));
  EXPECT_FALSE(mt::exists(d.work + "/liba.so"));
  EXPECT_FALSE(mt::exists(d.work + "/libb.so"));
  EXPECT_EQ(mt::needed(out), (std::vector<std::string>{"liba.so", "libb.so"}));
  EXPECT_NE(mt::dyn_value(out, "MIPS_FLAGS").find("QUICKSTART"), std::string::npos);
  EXPECT_EQ(mt::dyn_value(out, "SONAME"), "Library soname: [libtop.so]");
  // Bound: the undefined function's GOT entry holds its definition's value.
  EXPECT_EQ(got_of(out, "a_fn"), value_of(A, "a_fn"));
  // The input is unchanged.
  EXPECT_EQ(mt::needed(top), (std::vector<std::string>{"liba.so"}));
}

// libtop.so needs liba.so and libd.so; both reach libc_t.so.
struct Diamond : Dirs {
  std::string top;
  explicit Diamond(const std::string &name, const std::string &top_extra = "") : Dirs(name) {
    std::string c = mt::build_lib(lib1 + "libc_t.so", "libc_t.so", {"c.c"});
    mt::elfpatch(c, "set-tag 0x70000003 0xabc");  // interface checksum
    mt::elfpatch(c, "set-tag 0x70000002 0x1234");  // time stamp
    mt::build_lib(lib1 + "libb.so", "libb.so", {"b.c"}, lib1, {"libc_t.so"});
    mt::build_lib(lib1 + "liba.so", "liba.so", {"a.c"}, lib1, {"libb.so"});
    mt::build_lib(lib1 + "libd.so", "libd.so", {"d.c"}, lib1, {"libc_t.so"});
    top = mt::build_lib(in + "/libtop.so", "libtop.so", {"top.c", "area.c"}, lib1, {"liba.so", "libd.so"}, top_extra);
  }
};

const char *kDiamondSummary =
    "so_name: libtop.so\n"
    "       Needs: 2\n"
    "          libc_t.so (abc)\n"
    "          libb.so (0)\n"
    "so_name: liba.so\n"
    "       Needs: 1\n"
    "          libc_t.so (abc)\n"
    "so_name: libb.so\n"
    "       Needs: 0\n"
    "so_name: libc_t.so\n"
    "       Needs: 0\n"
    "so_name: libd.so\n"
    "       Needs: 0\n";

std::string tail(const std::string &s, const std::string &from) {
  size_t at = s.find(from);
  return at == std::string::npos ? "" : s.substr(at);
}

TEST(Makesuper, DiamondWritesEachObjectThatGainedNames) {
  Diamond d("diamond");
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tail(r.out, "so_name: "), kDiamondSummary);
  // libc_t.so is opened once and met again through libd.so.
  std::string C = d.lib1 + "libc_t.so";
  EXPECT_NE(r.out.find("trying " + C + "\nalready loaded " + C + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(mt::fmt("./libtop.so: %u\n", file_size(d.top))), std::string::npos);
  EXPECT_NE(r.out.find(mt::fmt("./liba.so: %u\n", file_size(d.lib1 + "liba.so"))), std::string::npos);

  std::string top = d.work + "/libtop.so", a = d.work + "/liba.so";
  // One new DT_NEEDED: the last name added.
  EXPECT_EQ(mt::needed(top), (std::vector<std::string>{"liba.so", "libd.so", "libb.so"}));
  EXPECT_EQ(mt::needed(a), (std::vector<std::string>{"libb.so", "libc_t.so"}));
  for (const char *f : {"libb.so", "libc_t.so", "libd.so"}) EXPECT_FALSE(mt::exists(d.work + "/" + f)) << f;
  // Both added names are in the new string table, after the old one.
  uint32_t old = strsz(d.top);
  EXPECT_EQ(strsz(top), old + sizeof "libc_t.so" + sizeof "libb.so");
  uint32_t tab = uint32_t(std::stoul(mt::dyn_value(top, "STRTAB"), nullptr, 0));
  EXPECT_EQ(mt::string_at(top, tab + old), "libc_t.so");
  EXPECT_EQ(mt::string_at(top, tab + old + sizeof "libc_t.so"), "libb.so");
  EXPECT_EQ(got_of(top, "a_fn"), value_of(d.lib1 + "liba.so", "a_fn"));
  EXPECT_EQ(got_of(top, "d_fn"), value_of(d.lib1 + "libd.so", "d_fn"));
  EXPECT_EQ(got_of(a, "b_fn"), value_of(d.lib1 + "libb.so", "b_fn"));
}

// The library list GNU ld never writes, built in the top object's text:
// the written copy's list is longer by one entry per added name, with the
// checksum and time stamp of the library that has the name.
TEST(Makesuper, LibraryListGrows) {
  Diamond d("liblist");
  uint32_t area = 0;
  static const std::regex sym(R"(^\s*\d+:\s+([0-9a-f]+)\s+\d+\s+OBJECT\s+LOCAL\s+\S+\s+\S+\s+liblist_area$)");
  for (const std::string &l : mt::lines(mt::readelf("-s", d.top))) {
    std::smatch m;
    if (std::regex_search(l, m, sym)) area = mt::hex(m[1]);
  }
  ASSERT_NE(area, 0u);
  auto offs = mt::dynstr_offsets(d.top);
  int i = 0;
  for (const char *n : {"liba.so", "libd.so"}) {
    mt::elfpatch(d.top, mt::fmt("set-word 0x%x %u", area + 20 * i, offs.at(n)));
    for (int k = 1; k < 5; ++k) mt::elfpatch(d.top, mt::fmt("set-word 0x%x 0", area + 20 * i + 4 * k));
    ++i;
  }
  mt::elfpatch(d.top, "set-tag 0x70000010 2");
  mt::elfpatch(d.top, mt::fmt("set-tag 0x70000009 0x%x", area));
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(mt::fmt("add_dep libtop.so: 2 libs %x\n", area), 0), 0u) << r.out;
  EXPECT_EQ(tail(r.out, "so_name: "), kDiamondSummary);
  // The new list goes at the old end of the text, the string table after it.
  auto loads = mt::loads(d.top);
  uint32_t p1 = (loads[0].vaddr + loads[0].filesz + 3) & ~3u;
  EXPECT_NE(r.out.find(mt::fmt("p1 %x\n", p1)), std::string::npos) << r.out;
  std::string top = d.work + "/libtop.so";
  EXPECT_EQ(mt::dyn_value(top, "MIPS_LIBLISTNO"), "4");
  EXPECT_EQ(uint32_t(std::stoul(mt::dyn_value(top, "MIPS_LIBLIST"), nullptr, 0)), p1);
  EXPECT_EQ(uint32_t(std::stoul(mt::dyn_value(top, "STRTAB"), nullptr, 0)), p1 + 4 * 20);
  // readelf lists the library list entries (with -d and -A together); the
  // added ones carry the checksum and time stamp of the library named.
  std::vector<std::string> names, stamps, sums;
  static const std::regex row(R"(^\s*\d+: (\S+)\s+(\S+)\s+(\S+)\s+\d+\s+NONE)");
  for (const std::string &l : mt::lines(mt::readelf("-d -A", top))) {
    std::smatch m;
    if (std::regex_search(l, m, row)) {
      names.push_back(m[1]);
      stamps.push_back(m[2]);
      sums.push_back(m[3]);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"liba.so", "libd.so", "libc_t.so", "libb.so"}));
  EXPECT_EQ(sums, (std::vector<std::string>{"0", "0", "0xabc", "0"}));
  ASSERT_EQ(stamps.size(), 4u);
  EXPECT_EQ(stamps[2], "1970-01-01T01:17:40");  // 0x1234 seconds
  EXPECT_EQ(stamps[3], "1970-01-01T00:00:00");
  EXPECT_EQ(mt::needed(top), (std::vector<std::string>{"liba.so", "libd.so", "libb.so"}));
}

TEST(Makesuper, SearchOrderRootFirstThenDirectoriesThenPath) {
  Dirs d("search");
  std::string root = d.work + "/root";
  // Under the root the default directories are root + "/" + directory.
  std::string rooted = root + "/" + d.lib1;
  mt::run("mkdir -p " + mt::quote(rooted) + " " + mt::quote(d.work + "/p1") + " " + mt::quote(d.work + "/p2"));
  mt::build_lib(rooted + "libb.so", "libb.so", {"b0.c"});
  mt::build_lib(d.work + "/p2/liba.so", "liba.so", {"a.c"}, rooted, {"libb.so"});
  mt::build_lib(d.in + "/libtop.so", "libtop.so", {"top1.c"}, d.work + "/p2", {"liba.so"});
  // A libb.so of the plain directory that must not be taken.
  mt::build_lib(d.lib1 + "libb.so", "libb_plain.so", {"b0.c"});
  Result r = d.run("-makesuper -l " + d.work + "/p1:" + d.work + "/p2 in/libtop.so", "_RLD_ROOT=" + mt::quote(root));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::string want_a = "trying " + root + "/" + d.lib1 + "liba.so\n" + "trying " + root + "/" + d.lib2 +
                       "liba.so\n" + "trying " + d.work + "/p1/liba.so\n" + "trying " + d.work + "/p2/liba.so\n" +
                       "add_dep liba.so";
  EXPECT_NE(r.out.find(want_a), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("trying " + rooted + "libb.so\nadd_dep libb.so"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("trying " + d.lib1 + "libb.so"), std::string::npos);
  EXPECT_NE(r.out.find("working on libb.so (libb.so) \n"), std::string::npos);
}

// The program itself, with its own default directories under _RLD_ROOT.
TEST(Makesuper, RealDefaultsUnderTheRoot) {
  Dirs d("rldroot");
  std::string root = d.work + "/root";
  mt::run("mkdir -p " + mt::quote(root + "/usr/lib") + " " + mt::quote(root + "/usr/lib/cmplrs/cc"));
  mt::build_lib(root + "/usr/lib/cmplrs/cc/libb.so", "libb.so", {"b0.c"});
  mt::build_lib(root + "/usr/lib/liba.so", "liba.so", {"a.c"}, root + "/usr/lib/cmplrs/cc", {"libb.so"});
  mt::build_lib(d.in + "/libtop.so", "libtop.so", {"top1.c"}, root + "/usr/lib", {"liba.so"});
  Result r = mt::marlish_in(d.work, "-makesuper in/libtop.so", "_RLD_ROOT=" + mt::quote(root));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("trying " + root + "//usr/lib/libb.so\ntrying " + root + "//usr/lib/cmplrs/cc/libb.so\nadd_dep"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(mt::needed(d.work + "/libtop.so"), (std::vector<std::string>{"liba.so", "libb.so"}));
}

TEST(Makesuper, LibraryNotFound) {
  Dirs d("notfound");
  mt::build_lib(d.work + "/libzz.so", "libzz.so", {"b0.c"});
  mt::build_lib(d.in + "/libtop.so", "libtop.so", {"a.c"}, d.work, {"libzz.so"});
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot find libzz.so\n");
  EXPECT_NE(r.out.find("trying " + d.lib2 + "libzz.so\n"), std::string::npos);
}

// Functions that nothing in the set defines end the run.
TEST(Makesuper, SymbolNotFound) {
  Dirs d("nosym");
  mt::build_lib(d.lib1 + "libb.so", "libb.so", {"b.c"});  // needs c_fn but lists no library
  mt::build_lib(d.in + "/libtop.so", "libtop.so", {"a.c"}, d.lib1, {"libb.so"});
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot find symbol c_fn\n");
}

TEST(Makesuper, DependencyCycleIsAnError) {
  Dirs d("cycle");
  mt::build_lib(d.lib1 + "libq.so", "libq.so", {"q.c"});
  mt::build_lib(d.lib1 + "libp.so", "libp.so", {"p.c"}, d.lib1, {"libq.so"});
  mt::build_lib(d.lib1 + "libq.so", "libq.so", {"q.c"}, d.lib1, {"libp.so"});
  mt::build_lib(d.in + "/libtop.so", "libtop.so", {"c.c"}, d.lib1, {"libp.so"}, "-Wl,--no-as-needed");
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("check: Error: the libraries needed by "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" need it again\n"), std::string::npos) << r.err;
}

TEST(Makesuper, NameThatWouldLeaveTheWorkingDirectoryIsRefused) {
  for (const char *soname : {"../evil.so", "sub/libtop.so"}) {
    SCOPED_TRACE(soname);
    Dirs d("unsafe");
    mkdir((d.work + "/sub").c_str(), 0755);
    mt::build_lib(d.lib1 + "libb.so", "libb.so", {"b0.c"});
    mt::build_lib(d.lib1 + "liba.so", "liba.so", {"a.c"}, d.lib1, {"libb.so"});
    mt::build_lib(d.in + "/libtop.so", soname, {"top1.c"}, d.lib1, {"liba.so"});
    mt::fresh(d.work + "/" + soname);
    Result r = d.run("-makesuper in/libtop.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, mt::fmt("check: Error: shared object name %s would be written outside the working directory; "
                             "./%s not written\n",
                             soname, soname));
    EXPECT_NE(r.out.find("so_name: " + std::string(soname) + "\n       Needs: 1\n"), std::string::npos);
    EXPECT_FALSE(mt::exists(d.work + "/" + soname));
  }
}

TEST(Makesuper, NoSpareDynamicEntry) {
  Dirs d("nospare");
  mt::build_lib(d.lib1 + "libb.so", "libb.so", {"b0.c"});
  mt::build_lib(d.lib1 + "liba.so", "liba.so", {"a.c"}, d.lib1, {"libb.so"});
  std::string top = mt::build_lib(d.in + "/libtop.so", "libtop.so", {"top1.c"}, d.lib1, {"liba.so"});
  mt::elfpatch(top, "fill-spare 0x70000002");
  Result r = d.run("-makesuper in/libtop.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("check: Error: no spare entry in the dynamic section of libtop.so for another DT_NEEDED; "
                       "./libtop.so not written\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(mt::exists(d.work + "/libtop.so"));
}

// Many small libraries: one object file linked under many names.
struct Many : Dirs {
  explicit Many(const std::string &name, int n) : Dirs(name) {
    mt::tool("mips-linux-gnu-gcc -fPIC -c " + mt::quote(mt::src("c.c")) + " -o " + mt::quote(work + "/c.o"));
    std::string deps, links;
    for (int i = 0; i < n; ++i) {
      std::string so = mt::fmt("libm%d.so", i);
      links += "mips-linux-gnu-ld -shared --hash-style=sysv -soname " + so + " " + mt::quote(work + "/c.o") +
               " -o " + mt::quote(lib1 + so) + " & ";
      deps += " -l:" + so;
    }
    mt::tool(links + "wait");
    mt::tool("mips-linux-gnu-gcc -shared -nostdlib -Wl,--hash-style=sysv -Wl,-soname,libhub.so -Wl,--no-as-needed " +
             mt::quote(mt::src("b0.c")) + " -L" + mt::quote(lib1) + deps + " -o " + mt::quote(lib1 + "libhub.so"));
    mt::build_lib(in + "/libtop.so", "libtop.so", {"c.c"}, lib1, {"libhub.so"}, "-Wl,--no-as-needed");
  }
};

TEST(Makesuper, TablesHaveLimits) {
  {
    Many m("limit20", 20);  // exactly as many added names as a record holds
    Result r = m.run("-makesuper in/libtop.so");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("so_name: libtop.so\n       Needs: 20\n"), std::string::npos);
    // The names come off the hub's list last first, so libm0.so is added last.
    EXPECT_NE(r.out.find("          libm19.so (0)\n"), std::string::npos);
    EXPECT_EQ(mt::needed(m.work + "/libtop.so"), (std::vector<std::string>{"libhub.so", "libm0.so"}));
  }
  {
    Many m("limit21", 21);
    Result r = m.run("-makesuper in/libtop.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "check: Error: more than 20 libraries to add to libtop.so\n");
    EXPECT_FALSE(mt::exists(m.work + "/libtop.so"));
  }
  {
    Many m("limit100", 99);  // libtop, libhub and 99 more: one object too many
    Result r = m.run("-makesuper in/libtop.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "check: Error: more than 100 objects to load: " + m.lib1 + "libm98.so\n");
  }
}

}  // namespace

namespace {

// Binding moves the words that relocations of the bound function point
// at by as much as its GOT entry moved, for relocations of type 8 (the one
// dynamic relocation type the check accepts); other types are left alone.
TEST(Makesuper, BindingAdjustsTypeEightRelocationsOnly) {
  for (uint32_t type : {3u, 8u}) {
    SCOPED_TRACE(type);
    Dirs d("bindrel");
    mt::build_lib(d.lib1 + "libc_t.so", "libc_t.so", {"c.c"});
    std::string b = mt::build_lib(d.lib1 + "libb.so", "libb.so", {"b.c"}, d.lib1, {"libc_t.so"});
    std::string top = mt::build_lib(d.in + "/libtop.so", "libtop.so", {"tb.c"}, d.lib1, {"libb.so"});
    // The relocation of t_ptr, against b_fn.
    uint32_t t_ptr = 0, b_index = 0;
    for (const mt::Sym &s : mt::dynsyms(top)) {
      if (s.name == "t_ptr") t_ptr = s.value;
      if (s.name == "b_fn") b_index = uint32_t(s.num);
    }
    ASSERT_NE(t_ptr, 0u);
    int k = 0, at = -1;
    for (auto [off, info] : mt::dynrels(top)) {
      if (off == t_ptr) {
        EXPECT_EQ(info, (b_index << 8) | 3u);
        at = k;
      }
      ++k;
    }
    ASSERT_GE(at, 0);
    uint32_t rel = mt::section(top, ".rel.dyn").addr;
    mt::elfpatch(top, mt::fmt("set-word 0x%x 0x%x", rel + 8 * at + 4, (b_index << 8) | type));
    uint32_t word = mt::word_at(top, t_ptr), old_got = got_of(top, "b_fn"), value = value_of(b, "b_fn");
    ASSERT_NE(old_got, value);
    Result r = d.run("-makesuper in/libtop.so");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = d.work + "/libtop.so";
    EXPECT_EQ(got_of(out, "b_fn"), value);
    EXPECT_EQ(mt::word_at(out, t_ptr), type == 8 ? word + (value - old_got) : word);
    // The relocation itself is kept.
    EXPECT_EQ(mt::dynrels(out), mt::dynrels(top));
  }
}

}  // namespace
