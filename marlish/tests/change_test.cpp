// The changes marlish makes: the time stamp, the interface version (in
// place, or in a grown string table at the end of the text), and the
// instruction that lets the run-time linker replace libraries.
#include <ctime>

#include "mtest.h"

namespace {

using mt::Result;

// How readelf shows a MIPS time stamp: the UTC date of the value.
std::string readelf_stamp(uint32_t v) {
  time_t t = time_t(v);
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "Time Stamp: %Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

std::string stamped_copy(const std::string &from, const std::string &name) {
  std::string f = mt::tmp() + "/" + name;
  mt::copy(from, f);
  mt::elfpatch(f, "set-tag 0x70000002 0");  // GNU ld writes no time stamp entry
  return f;
}

TEST(Stamp, SharedObjectGetsTheNewTimeStamp) {
  std::string dir = mt::tmp() + "/stamp";
  mkdir(dir.c_str(), 0755);
  std::string lib = stamped_copy(mt::build_lib(dir + "/lib.so", "lib.so", {"c.c"}), "stamp/lib.so");
  Result r = mt::marlish_in(dir, "-t 1234abcd -o out lib.so");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(mt::dyn_value(dir + "/out", "MIPS_TIME_STAMP"), readelf_stamp(0x1234abcd));
  // Upper-case digits are as good.
  r = mt::marlish_in(dir, "-t 7FFFFFFF -o out2 lib.so");
  EXPECT_EQ(mt::dyn_value(dir + "/out2", "MIPS_TIME_STAMP"), readelf_stamp(0x7fffffff));
  // Nothing else in the dynamic section moved.
  auto a = mt::dynamic_entries(lib), b = mt::dynamic_entries(dir + "/out");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != "MIPS_TIME_STAMP") {
      EXPECT_EQ(a[i].value, b[i].value) << a[i].type;
    }
}

TEST(Stamp, DynamicProgramStillRuns) {
  std::string exe = stamped_copy(mt::fixture("dyn_exe"), "dyn_stamped");
  Result r = mt::marlish("-t 5eed -o dyn_out " + exe);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string out = mt::tmp() + "/dyn_out";
  EXPECT_EQ(mt::dyn_value(out, "MIPS_TIME_STAMP"), readelf_stamp(0x5eed));
  std::string env = "-L /usr/mips-linux-gnu -E LD_LIBRARY_PATH=" + std::string(FIXTURE_DIR);
  Result before = mt::run("qemu-mips " + env + " " + mt::fixture("dyn_exe"));
  Result after = mt::run("qemu-mips " + env + " " + out);
  EXPECT_EQ(before.out, "45 42\n");
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(after.status, before.status);
}

TEST(Stamp, WithoutAnEntryForItTheRunFails) {
  Result r = mt::marlish("-t 1 -o nostamp.so " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no DT_MIPS_TIME_STAMP entry"), std::string::npos) << r.err;
}

// ------------------------------------------------------- interface version ----
// GNU ld writes no interface version: a run path entry becomes one, so the
// version is a string the linker put in .dynstr.
std::string versioned_lib(const std::string &dir, const std::string &soname, const std::string &version) {
  mkdir(dir.c_str(), 0755);
  std::string f = mt::build_lib(dir + "/" + soname, soname, {"c.c"}, "", {},
                                "-Wl,--disable-new-dtags,-rpath," + version);
  mt::elfpatch(f, "retag 15 0x70000004");
  return f;
}

uint32_t dyn_hex(const std::string &f, const std::string &type) {
  return uint32_t(std::stoul(mt::dyn_value(f, type), nullptr, 0));
}
uint32_t strsz(const std::string &f) { return uint32_t(std::stoul(mt::dyn_value(f, "STRSZ"))); }

// readelf shows the version string itself.
std::string version_of(const std::string &f) {
  std::string v = mt::dyn_value(f, "MIPS_IVERSION");
  const std::string head = "Interface Version: ";
  EXPECT_EQ(v.rfind(head, 0), 0u) << v;
  return v.rfind(head, 0) == 0 ? v.substr(head.size()) : "";
}

TEST(Iversion, NoLongerVersionIsWrittenInPlace) {
  std::string dir = mt::tmp() + "/iv_place";
  std::string lib = versioned_lib(dir, "libv.so", "sgi2.0");
  ASSERT_EQ(version_of(lib), "sgi2.0");
  for (const char *v : {"sgi3.1", "v4"}) {
    SCOPED_TRACE(v);
    Result r = mt::marlish_in(dir, std::string("-i ") + v + " -o out libv.so");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    std::string out = dir + "/out";
    EXPECT_EQ(version_of(out), v);
    // At the old string's offset (the table was not moved).
    EXPECT_EQ(dyn_hex(out, "STRTAB"), dyn_hex(lib, "STRTAB"));
    EXPECT_EQ(mt::string_at(out, dyn_hex(out, "STRTAB") + mt::dynstr_offsets(lib).at("sgi2.0")), v);
    EXPECT_EQ(strsz(out), strsz(lib));  // the table keeps its size
    EXPECT_EQ(mt::dyn_value(out, "SONAME"), mt::dyn_value(lib, "SONAME"));
  }
}

// A longer version goes into a copy of the table at the end of the text.
void expect_grown(const std::string &dir, const std::string &lib, const std::string &version) {
  Result r = mt::marlish_in(dir, "-i " + version + " -o out " + mt::quote(lib));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The trace of the text end: the candidate sections the input has.
  std::string trace;
  for (const char *s : {".dynstr", ".dynsym", ".text", ".init", ".fini", ".rdata", ".liblist", ".dynamic"})
    for (const mt::Section &sec : mt::sections(lib))
      if (sec.name == s) trace += mt::fmt("textend:::  %s high %x\n", s, sec.addr + sec.size);
  EXPECT_EQ(r.out, trace);
  std::string out = dir + "/out";
  uint32_t old_size = strsz(lib);
  EXPECT_EQ(strsz(out), old_size + version.size() + 1);
  EXPECT_EQ(mt::string_at(out, dyn_hex(out, "STRTAB") + old_size), version);
  EXPECT_EQ(version_of(out), version);
  // The table sits at the end of the old text segment, rounded to a word.
  auto in_loads = mt::loads(lib), out_loads = mt::loads(out);
  ASSERT_EQ(out_loads.size(), in_loads.size());
  uint32_t old_end = in_loads[0].vaddr + in_loads[0].filesz;
  EXPECT_EQ(dyn_hex(out, "STRTAB"), (old_end + 3) & ~3u);
  // Names keep their offsets: readelf finds them through the new table.
  EXPECT_EQ(mt::dyn_value(out, "SONAME"), mt::dyn_value(lib, "SONAME"));
  EXPECT_EQ(mt::needed(out), mt::needed(lib));
  // The section header follows the table.
  mt::Section s = mt::section(out, ".dynstr");
  EXPECT_EQ(s.addr, dyn_hex(out, "STRTAB"));
  EXPECT_EQ(s.size, strsz(out));
  // The text grew in whole alignment units, so the data keeps a file
  // offset congruent to its address; the data did not move in memory.
  for (size_t i = 1; i < out_loads.size(); ++i) {
    EXPECT_EQ(out_loads[i].vaddr, in_loads[i].vaddr);
    EXPECT_EQ(out_loads[i].off % out_loads[i].align, out_loads[i].vaddr % out_loads[i].align);
  }
  EXPECT_LE(out_loads[0].vaddr + out_loads[0].memsz, out_loads[1].vaddr);
  EXPECT_EQ(mt::readelf("--dyn-syms", out), mt::readelf("--dyn-syms", lib));
}

TEST(Iversion, LongerVersionGrowsTheTable) {
  std::string dir = mt::tmp() + "/iv_grow";
  expect_grown(dir, versioned_lib(dir, "libv.so", "sgi1.0"), "sgi1.0-with-a-long-suffix");
}

// The version "sh.so" is the tail of the name "libsh.so" in GNU ld's table:
// writing a shorter version over it would change the shared object name.
TEST(Iversion, SharedBytesAreNeverOverwritten) {
  std::string dir = mt::tmp() + "/iv_shared";
  std::string lib = versioned_lib(dir, "libsh.so", "sh.so");
  ASSERT_EQ(mt::dynstr_offsets(lib).count("sh.so"), 0u);  // only inside "libsh.so"
  ASSERT_EQ(version_of(lib), "sh.so");
  expect_grown(dir, lib, "v2");
  EXPECT_EQ(mt::dyn_value(dir + "/out", "SONAME"), "Library soname: [libsh.so]");
}

TEST(Iversion, GrownProgramStillRuns) {
  std::string dir = mt::tmp() + "/iv_exe";
  mkdir(dir.c_str(), 0755);
  std::string exe = dir + "/exe";
  std::string main_c = std::string(getenv("MIPS_SRC_DIR")) + "/testsupport/fixtures/dynmain.c";
  mt::tool("mips-linux-gnu-gcc -Wl,--hash-style=sysv " + mt::quote(main_c) + " -L" + mt::quote(FIXTURE_DIR) +
           " -lx -Wl,--disable-new-dtags,-rpath,v1 -o " + mt::quote(exe));
  mt::elfpatch(exe, "retag 15 0x70000004");
  Result r = mt::marlish_in(dir, "-i version-two-of-the-interface -o out exe");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = dir + "/out";
  EXPECT_EQ(version_of(out), "version-two-of-the-interface");
  std::string env = "-L /usr/mips-linux-gnu -E LD_LIBRARY_PATH=" + std::string(FIXTURE_DIR);
  EXPECT_EQ(mt::run("qemu-mips " + env + " " + out).out, "45 42\n");
}

TEST(Iversion, ObjectWithoutOne) {
  mt::fresh(mt::tmp() + "/nov.so");
  Result r = mt::marlish("-i v2 -o nov.so " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Fatal: obj has no iversion to begin with\n");
  EXPECT_FALSE(mt::exists(mt::tmp() + "/nov.so"));
}

// ----------------------------------------------------- library replacement ----
TEST(Replacement, InstructionAndFlagAreChanged) {
  std::string dir = mt::tmp() + "/repl";
  mkdir(dir.c_str(), 0755);
  std::string lib = mt::build_lib(dir + "/libdl.so", "libdl.so", {"dynlink.S"});
  mt::elfpatch(lib, "set-tag 0x70000005 6");  // NOTPOT and bit value 4
  uint32_t loc = 0;
  for (const mt::Sym &s : mt::dynsyms(lib))
    if (s.name == "__dynamic_link_loc") loc = s.value;
  ASSERT_NE(loc, 0u);
  ASSERT_EQ(mt::word_at(lib, loc + 4), 0x3C080000u);
  ASSERT_EQ(mt::word_at(lib, loc + 8), 0x25080002u);
  Result r = mt::marlish_in(dir, "-no_library_replacement -o out libdl.so");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  std::string out = dir + "/out";
  EXPECT_EQ(mt::word_at(out, loc + 8), 0x25080001u);
  EXPECT_EQ(mt::word_at(out, loc + 4), 0x3C080000u);
  EXPECT_EQ(mt::word_at(out, loc), mt::word_at(lib, loc));
  EXPECT_EQ(mt::dyn_value(out, "MIPS_FLAGS"), "NOTPOT");  // bit value 4 cleared
  // A pair already changed is left alone, and so is the object.
  r = mt::marlish_in(dir, "-no_library_replacement -o out2 out");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(mt::word_at(dir + "/out2", loc + 8), 0x25080001u);
}

TEST(Replacement, MissingSymbolOrInstruction) {
  std::string dir = mt::tmp() + "/repl_missing";
  mkdir(dir.c_str(), 0755);
  mt::build_lib(dir + "/libnp.so", "libnp.so", {"nopair.S"});
  Result r = mt::marlish_in(dir, "-no_library_replacement -o out libnp.so");
  EXPECT_EQ(r.status, 1);
  uint32_t loc = 0;
  for (const mt::Sym &s : mt::dynsyms(dir + "/libnp.so"))
    if (s.name == "__dynamic_link_loc") loc = s.value;
  EXPECT_EQ(r.err, mt::fmt("check: Error: Cannot find instruction that sets DYNAMIC_LINK at %x\n", loc));
  EXPECT_TRUE(mt::exists(dir + "/out"));
  r = mt::marlish("-no_library_replacement -o norepl.so " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Error: Cannot find location of DYNAMIC_LINK\n");
}

}  // namespace
