// The option walk in process: what each option leaves in the globals, the
// default directories, the name files and the library arguments under
// -_SYSTYPE_SVR4.
#include <fstream>
#include <string>
#include <vector>

#include "objfile.h"
#include "tables.h"
#include "tt.h"

namespace {

// Global because the hook that fills it is a plain function with no argument for state.
std::vector<std::string> seen;  // what pass 1 was given

// Stands in for reading an input. A name without a leading dash also takes an object record, which
// makes the link count as having an input; a library argument such as -lc is only noted. The
// record keeps the pointer, not a copy.
void record(const char *name) {
  seen.push_back(name);
  if (name[0] != '-') allo_obj_file()->name = const_cast<char *>(name);
}

struct OptionsTest : ::testing::Test {
  void SetUp() override {
    fresh();
    seen.clear();
  }
  void TearDown() override { reset_globals(); }
  // Runs with every input taken into the link, so the run goes on to open
  // and publish an output in the test's directory; inputs that were never
  // read leave nothing to lay out.
  int run(std::vector<std::string> args, std::string *err = nullptr) {
    // Each run starts from fresh globals, so the checks after a run see that run's options alone.
    fresh();
    seen.clear();
    return run_driver(std::move(args), err, [] {
      test_pass1_hook = record;
      test_layout_hook = [] {};
    });
  }
  std::vector<std::string> list(list_node *l) {
    std::vector<std::string> v;
    for (; l; l = l->next) v.push_back(static_cast<const char *>(l->element));
    return v;
  }
};

TEST_F(OptionsTest, ValuesAndPrefixForms) {
  // The status is 1 because no input is named, but the options have been walked by then and the
  // globals can be checked. Most runs here work this way. The value of -f is hex, so 10 gives 16.
  EXPECT_EQ(run({"telmar", "-elf", "-f", "10"}), 1);
  EXPECT_EQ(fflag, 16u);
  EXPECT_EQ(run({"telmar", "-elf", "-f", "DEADbeef"}), 1);
  EXPECT_EQ(fflag, 0xdeadbeefu);
  EXPECT_EQ(run({"telmar", "-kr"}), 1);
  EXPECT_TRUE(rflag && relocatable && sharable == 0 && compact_rlc == 0);
  // The first value is kept and the second dropped, though its argument is still used up.
  EXPECT_EQ(run({"telmar", "-elf", "-p", "a", "-p", "b"}), 1);
  ASSERT_EQ(ptab.size(), 1u);
  EXPECT_STREQ(ptab[0], "a");
  EXPECT_TRUE(seen.empty());  // b was consumed, not taken as an input
  // Whatever follows -i, -c or -M in the same argument does not stop the option from being taken.
  EXPECT_EQ(run({"telmar", "-elf", "-ixyz", "-cfoo", "-Mfoo"}), 1);
  EXPECT_EQ(iflag, 1);
  EXPECT_EQ(cflag, 1);
  EXPECT_EQ(outmagic, 0x123);
  EXPECT_EQ(Gflag, 0);
  EXPECT_EQ(Mflag, 1);
  std::string err;
  EXPECT_EQ(run({"telmar", "-elf", "-i", "x.o"}, &err), 0) << err;
  EXPECT_EQ(iflag, 0);  // lives only until the next input
  // -VS takes its value from the next argument, while -g has it attached.
  EXPECT_EQ(run({"telmar", "-elf", "-non_shared", "-VS", "7", "-g3", "-jmpopt"}), 1);
  EXPECT_EQ(vstamp, 7);
  EXPECT_EQ(gflag, 3);
  EXPECT_EQ(jmpoptflag, 1);
  // The three addresses are read as hex. -T sets rd_base and -B sets sb_base.
  EXPECT_EQ(run({"telmar", "-elf", "-T", "400000", "-D", "10000000", "-B", "abc"}), 1);
  EXPECT_EQ(rd_base, 0x400000u);
  EXPECT_EQ(d_base, 0x10000000u);
  EXPECT_EQ(sb_base, 0xabcu);
  EXPECT_TRUE(Tflag && Dflag && Bflag);
  // An attached string goes to Bstring, while the separate word static sets no_archive and leaves
  // Bstring as it was.
  EXPECT_EQ(run({"telmar", "-elf", "-Bx", "-B", "static"}), 1);
  EXPECT_STREQ(Bstring, "x");
  EXPECT_EQ(no_archive, 1);
}

TEST_F(OptionsTest, GpSizeRules) {
  // In a dynamic link -G counts only ahead of the first input. A static link accepts it later as
  // well, as the third run shows.
  EXPECT_EQ(run({"telmar", "-elf", "x.o", "-G", "4"}), 0);
  EXPECT_EQ(Gflag, 0);  // after an input of a dynamic link
  EXPECT_EQ(run({"telmar", "-elf", "-G", "4", "x.o"}), 0);
  EXPECT_EQ(Gflag, 4);
  EXPECT_EQ(run({"telmar", "-non_shared", "x.o", "-G", "4"}), 0);
  EXPECT_EQ(Gflag, 4);
  // Under this system type a plain -G asks for a shared output and takes no number. The size has
  // to come through the -Wx,-G form, which leaves sharable at 1.
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-elf", "-G"}), 1);
  EXPECT_EQ(sharable, 2);
  EXPECT_EQ(linking_main, 0);
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-elf", "-Wx,-G", "4"}), 1);
  EXPECT_EQ(Gflag, 4);
  EXPECT_EQ(sharable, 1);
}

TEST_F(OptionsTest, SonameFollowsTheOutputName) {
  EXPECT_EQ(run({"telmar", "-elf", "-o", "out", "-shared", "x.o"}), 0);
  EXPECT_EQ(soname, "out");
  EXPECT_EQ(outputfile, "out");
  // A name given with -soname wins over the one taken from -o, even though -o comes later.
  EXPECT_EQ(run({"telmar", "-elf", "-soname", "x", "-o", "out", "-shared", "x.o"}), 0);
  EXPECT_EQ(soname, "x");
  // An empty version string counts as none and leaves the pointer null.
  EXPECT_EQ(run({"telmar", "-elf", "-shared", "-set_version", "", "x.o", "-o", "o2"}), 0);
  EXPECT_EQ(soversion, nullptr);
}

TEST_F(OptionsTest, NameFiles) {
  {
    std::ofstream f("names");
    // The empty lines must not turn into empty names.
    f << "alpha\n\nbeta\n\n\ngamma\n";
  }
  EXPECT_EQ(run({"telmar", "-elf", "-hidden_symbols", "names", "-hidden_symbol", "delta"}), 1);
  // Names from the file and from the single option end up in one list, in command-line order.
  EXPECT_EQ(list(hide_sym), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
  // Long enough to show that a name is not cut or split at some fixed line length.
  std::string longname(600, 'n');
  {
    std::ofstream f("long");
    f << longname << "\nshort";  // the last line without a newline
  }
  EXPECT_EQ(run({"telmar", "-elf", "-hidden_symbols", "long"}), 1);
  EXPECT_EQ(list(hide_sym), (std::vector<std::string>{longname, "short"}));
  // More names than arguments: the table grows.
  {
    std::ofstream f("many");
    for (int k = 0; k < 50; ++k) f << "n" << k << "\n";
  }
  EXPECT_EQ(run({"telmar", "-elf", "-yfoo", "-no_preempt_symbols", "many",
                 "-no_preempt_symbol", "last"}),
            1);
  EXPECT_EQ(yflag, 1);
  EXPECT_EQ(nopreempt_sym, 51);
  // One name from -yfoo, fifty from the file and one from the last option make 52. With foo at
  // index 0, n49 lands at 50. nopreempt_sym counts 51, leaving out foo, which is only traced.
  ASSERT_EQ(ytab.size(), 52u);
  EXPECT_STREQ(ytab[0].name, "foo");
  EXPECT_EQ(ytab[0].trace, 1);
  EXPECT_EQ(ytab[0].nopreempt, 0);
  EXPECT_STREQ(ytab[50].name, "n49");
  EXPECT_EQ(ytab[50].nopreempt, 1);
  EXPECT_STREQ(ytab[51].name, "last");
}

TEST_F(OptionsTest, DefaultDirectories) {
  // The directory part of the program name has no effect on the defaults.
  EXPECT_EQ(run({"/bin/x/telmar", "-elf"}), 1);
  EXPECT_EQ(default_dirs[0], "/usr/ccs/lib/");
  EXPECT_EQ(default_dirs[1], "/usr/lib/cmplrs/cc/");
  EXPECT_EQ(default_dirs[2], "/usr/lib/");
  EXPECT_EQ(default_dirs[3], "/usr/local/lib/");
  EXPECT_EQ(default_dirs[4], "");
  // The version at the end of the program name is appended to the cc directory, giving cc2.10.
  EXPECT_EQ(run({"telmar2.10", "-elf"}), 1);
  EXPECT_EQ(default_dirs[1], "/usr/lib/cmplrs/cc2.10/");
  EXPECT_EQ(telmar_type, 1);
  EXPECT_EQ(run({"ld/corvin3", "-v"}), 1);
  EXPECT_EQ(telmar_type, 2);
  EXPECT_EQ(sharable, 0);
  EXPECT_EQ(countflag, 0);
  EXPECT_EQ(default_dirs[1], "/usr/lib/cmplrs/cc3/");
  // The slashes are evened out: one is put in front of svr4, and the one at its end is not
  // doubled.
  EXPECT_EQ(run({"telmar", "-elf", "-systype", "svr4/"}), 1);
  EXPECT_EQ(default_dirs[0], "/svr4/usr/ccs/lib/");
  EXPECT_EQ(default_dirs[1], "/svr4/usr/lib/cmplrs/cc/");
  EXPECT_EQ(default_dirs[3], "/svr4/usr/local/lib/");
  // No limit on a slot's length.
  std::string deep = "/" + std::string(300, 'd');
  EXPECT_EQ(run({"telmar", "-elf", "-systype", deep, "-v_file", deep}), 1);
  EXPECT_EQ(default_dirs[2], deep + "/usr/lib/");
  EXPECT_EQ(v_filename, deep);
  // -K puts its directory in the first slot and empties the second.
  EXPECT_EQ(run({"telmar", "-elf", "-K" + deep}), 1);
  EXPECT_EQ(default_dirs[0], deep);
  EXPECT_EQ(default_dirs[1], "");
  // A bare -L is stored as an empty entry and also clears the default directories.
  EXPECT_EQ(run({"telmar", "-elf", "-Lone", "-L", "-Ltwo"}), 1);
  EXPECT_EQ(Ltab, (std::vector<std::string>{"one", "", "two"}));
  EXPECT_EQ(default_dirs[0], "");
  // Under this system type the directory comes through -Wx,-K. The plain -Ksd and -KPIC after it
  // must leave the first slot alone.
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-elf", "-Wx,-K/k", "-Ksd", "-KPIC", "-Jsfm"}), 1);
  EXPECT_EQ(default_dirs[0], "/k");
}

TEST_F(OptionsTest, CLibraryUnderSvr4) {
  // -lc brings in the shared C library right behind it, while -lm adds nothing. That extra name
  // has no leading dash, so record gives it an object and the run ends with 0.
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-elf", "-lc", "-lm"}), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"-lc", "/usr/ccs/lib/libc.so.1", "-lm"}));
  // With -abi the C library's place is taken by telmar.so.1, and the interpreter name is set to
  // match.
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-abi", "-elf", "-klc"}), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"-klc", "/usr/ccs/lib/telmar.so.1"}));
  EXPECT_EQ(pt_interp_name, "/usr/lib/telmar.so.1");
  // An interpreter named with -I brings back libc.so.1, even with -abi.
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-abi", "-elf", "-I", "/x/ld.so", "-lc"}), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"-lc", "/usr/ccs/lib/libc.so.1"}));
  // A static link adds no shared library. Only -lc is seen, it takes no object record, and the run
  // ends with 1 for lack of input.
  EXPECT_EQ(run({"telmar", "-_SYSTYPE_SVR4", "-non_shared", "-lc"}), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"-lc"}));
  EXPECT_EQ(check_shared_flag, 0);
}

TEST_F(OptionsTest, KindOfLinkOnceAnInputIsRead) {
  std::string err;
  EXPECT_EQ(run({"telmar", "-non_shared", "x.o", "-r"}, &err), 0);
  EXPECT_EQ(relocatable, 1);  // agrees with a static link
  // Once x.o is read the kind of link is settled, so an option that contradicts it is an error.
  // Repeating -shared, as in the next run, changes nothing and passes.
  EXPECT_EQ(run({"telmar", "-elf", "x.o", "-N"}, &err), 1);
  EXPECT_EQ(err, "telmar:\n-N: incompatible with shared link\n"
                 "telmar: Usage: telmar [options] file [...]\n");
  EXPECT_EQ(run({"telmar", "-elf", "-shared", "x.o", "-shared"}, &err), 0);
  EXPECT_EQ(run({"telmar", "-countall", "-nocount"}, &err), 1);
  EXPECT_EQ(err, "telmar:\nUnknown flag: -nocount\n"
                 "telmar: Usage: telmar [options] file [...]\n");
  EXPECT_EQ(run({"telmar", "-elf", "-nocount"}, &err), 1);
  EXPECT_EQ(countflag, 0);
  // -noro and -exclude take the object names as their values, so no input is left and the status
  // is 1.
  EXPECT_EQ(run({"telmar", "-elf", "-noro", "a.o", "-exclude", "b.o", "-rpath", "/r"}, &err), 1);
  EXPECT_EQ(list(noreorg_obj), std::vector<std::string>{"a.o"});
  EXPECT_EQ(list(exclude_object), std::vector<std::string>{"b.o"});
}

TEST_F(OptionsTest, HexReader) {
  EXPECT_EQ(htoi(""), 0);
  EXPECT_EQ(htoi("ff"), 255);
  EXPECT_EQ(htoi("7FFFFFFF"), 0x7fffffff);
  // htoi is called here outside run_driver, so the test sets the name that starts the message and
  // the exit function that lets exit_status get the status back.
  progname = "telmar";
  telmar_exit_fn = throw_exit;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status([] { htoi("-1"); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "telmar:\nBadly formed hex number: -1\ntelmar: Usage: telmar [options] file [...]\n");
}

TEST_F(OptionsTest, StatisticsAfterTheRun) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run({"telmar", "-non_shared", "-q", "a.o", "b.o"}), 0);
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  const char *heads[] = {"telmar: internal data structure statistics:\n",
                         "Number of mextseg segments used = 0 allocated = 0\n",
                         "Number of mssextseg segments used = 0",
                         "Number of extmapseg",
                         "Number of extlink entries allocated = 0 (64 per segment)\n",
                         "Number of mfdseg",
                         "Number of mssfdseg",
                         "Number of fdmapseg",
                         "Number of mfiseg",
                         "Number of obj_fileseg segments used = 1 allocated = 400 (16 per segment)\n\tnumber of obj_file entries used = 2\n",
                         "Number of mdnseg",
                         "Number of dnmapseg"};
  // Each search starts just past the previous match, so the headings must appear in this order.
  // Entries cut short check only the start of a line. The two object entries come from record, one
  // each for a.o and b.o, and fit in one segment of 16.
  size_t at = 0;
  for (const char *h : heads) {
    size_t p = out.find(h, at);
    ASSERT_NE(p, std::string::npos) << h;
    at = p + 1;
  }
}

}  // namespace
