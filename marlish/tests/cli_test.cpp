// The command line: usage and option errors, options that take values,
// the object that is not dynamic, and the COFF magic number.
#include "mtest.h"

namespace {

using mt::Result;

const std::string kUsage =
    "check: Error: Usage: marlish [-v | -t hexnumber | -no_library_replacement | -o outfile ] obj\n";

TEST(Cli, NoObjectGivesTheUsage) {
  for (const char *args : {"", "-c", "-v -o out"}) {
    SCOPED_TRACE(args);
    Result r = mt::marlish(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Cli, UnknownOptions) {
  // Recognised by the second letter; m and n only as whole words.
  for (const char *opt : {"-x", "-", "-mag", "-makesuperx", "-magicx", "-no_library", "-n", "-Z"}) {
    SCOPED_TRACE(opt);
    mt::fresh(mt::tmp() + "/a.out");
    Result r = mt::marlish(std::string(opt) + " " + mt::fixture("libx.so"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("check: Error: option ") + opt + " unknown\n");
    EXPECT_FALSE(mt::exists(mt::tmp() + "/a.out"));
  }
}

TEST(Cli, OptionWithoutItsValue) {
  struct {
    const char *opt, *text;
  } cases[] = {{"-i", "missing version number"},   {"-l", "missing telmar_library_path"},
               {"-magic", "missing magic value"},  {"-o", "missing output file name"},
               {"-t", "missing time value"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.opt);
    Result r = mt::marlish(mt::quote(mt::fixture("libx.so")) + " " + c.opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("check: Error: ") + c.text + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Cli, LettersAfterTheSecondAreIgnored) {
  // "-check" is -c, "-verbose" is -v, "-wide" is -w.
  Result r = mt::marlish("-check -verbose -wide -o longopts.so " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);  // GNU ld orders libx.so's GOT symbols otherwise than the check wants
  EXPECT_EQ(r.out.rfind("verbose: initialize object\nrld version 1 checking symbols (4 to 11):\n", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("check: Error: value out of order for symbol "), std::string::npos) << r.err;
  EXPECT_TRUE(mt::exists(mt::tmp() + "/longopts.so"));
}

TEST(Cli, MakesuperRefusesOtherChanges) {
  for (const char *other : {"-c", "-i v2"}) {
    SCOPED_TRACE(other);
    Result r = mt::marlish(std::string("-makesuper ") + other + " " + mt::quote(mt::fixture("libx.so")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "makesuper is not supported with other object change optionn");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, UnreadableObject) {
  mt::fresh(mt::tmp() + "/never.so");
  Result r = mt::marlish("-o never.so no_such_file");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Error: cannot open no_such_file\n");
  EXPECT_FALSE(mt::exists(mt::tmp() + "/never.so"));
}

TEST(Cli, OutputThatCannotBeCreated) {
  Result r = mt::marlish("-o no/such/dir/out " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Fatal: cannot create no/such/dir/out\n");
}

TEST(Cli, FailedWriteEndsWithStatusOne) {
  Result r = mt::marlish("-o /dev/full " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("check: Error: obj_write failed\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("check: Error: cannot write /dev/full\n"), std::string::npos) << r.err;
  // An output that existed before the run is never removed.
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Cli, NonDynamicObjectIsStillRewritten) {
  mt::fresh(mt::tmp() + "/a.out");
  std::string in = mt::fixture("static_exe");
  Result r = mt::marlish_in(mt::tmp(), "-c " + mt::quote(in));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "object " + in + " is not a dynamic object\n");
  EXPECT_EQ(r.err, "");
  std::string out = mt::tmp() + "/a.out";  // the default output
  ASSERT_TRUE(mt::exists(out));
  EXPECT_EQ(mt::readelf("-l", out), mt::readelf("-l", in));
  EXPECT_EQ(mt::run("qemu-mips " + out).out, "fixture ok\n");
}

TEST(Cli, MagicOfACoffObject) {
  std::string in = mt::fixture("static.coff");
  std::string img = mt::slurp(in);
  unsigned old = (unsigned(uint8_t(img[0])) << 8) | uint8_t(img[1]);
  // "0x" is no part of a hexadecimal value: the x is reported and skipped.
  Result r = mt::marlish("-magic 0x163 -o magic.coff " + mt::quote(in));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "object " + in + " is not a dynamic object\n" + mt::fmt("magic changed from 0x%x to 0x163\n", old));
  EXPECT_EQ(r.err, "check: Error: Badly formed hex number: 0x163\n");
  std::string out = mt::slurp(mt::tmp() + "/magic.coff");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(uint8_t(out[0]), 0x01);
  EXPECT_EQ(uint8_t(out[1]), 0x63);
  // objdump still reads it as a MIPS COFF (0x163 is the MIPS II magic).
  EXPECT_NE(mt::tool("objdump -f " + mt::quote(mt::tmp() + "/magic.coff")).find("ecoff-bigmips"), std::string::npos);
}

TEST(Cli, MagicRefusedOnElf) {
  mt::fresh(mt::tmp() + "/magic.so");
  Result r = mt::marlish("-magic 160 -o magic.so " + mt::quote(mt::fixture("libx.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Fatal: I can't change magic on non-coff files\n");
  EXPECT_FALSE(mt::exists(mt::tmp() + "/magic.so"));  // nothing half-made is left
}

TEST(Cli, NonMipsElfIsRefused) {
  std::string bad = mt::tmp() + "/notmips.so";
  std::string img = mt::slurp(mt::fixture("libx.so"));
  img[18] = 0;
  img[19] = 3;  // e_machine EM_386
  mt::spit(bad, img);
  Result r = mt::marlish("-o x.so " + mt::quote(bad));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "check: Fatal: I don't handle Elf non MIPS binaries\n");
}

}  // namespace
