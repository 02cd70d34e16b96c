// The feedback driver: its argument sorting and command layout with stub
// zalto and vornic scripts that log their words, its failures, and the
// real chain on the loop program, run under qemu through a zalto wrapper.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fb_reader.h"
#include "prof_test_util.h"

namespace {

using namespace proftest;

std::string cwd() {
  char b[4096];
  return getcwd(b, sizeof b) ? b : ".";
}

void write_script(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  chmod(path.c_str(), 0755);
}

// Entries of a directory other than . and ..
int entries(const std::string &dir) {
  int n = 0;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) n += std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..");
    closedir(d);
  }
  return n;
}

class Feedback : public ::testing::Test {
 protected:
  std::string here, log, tmp, stubs;
  void SetUp() override {
    here = cwd();
    log = here + "/calls.log";
    tmp = here + "/fbtmp";
    stubs = here + "/stubs";
    mkdir(tmp.c_str(), 0755);
    mkdir(stubs.c_str(), 0755);
    const std::string logger = "printf '%s' \"$(basename \"$0\")\" >> " + log +
                               "; for a in \"$@\"; do printf ' [%s]' \"$a\" >> " + log + "; done; echo >> " + log +
                               "\n";
    // The stub zalto leaves, at the path after -o, a script that logs its
    // words as the program's.
    write_script(stubs + "/zalto",
                 "#!/bin/sh\n" + logger +
                     "[ -n \"$ZALTO_FAIL\" ] && exit 3\n"
                     "out=; prev=; for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
                     "[ -n \"$ZALTO_NOOUT\" ] && exit 0\n"
                     "printf '#!/bin/sh\\nprintf prog >> " + log +
                     "; for a in \"$@\"; do printf \" [%%s]\" \"$a\" >> " + log +
                     "; done; echo >> " + log + "\\n' > \"$out\"\nchmod +x \"$out\"\n");
    write_script(stubs + "/vornic", "#!/bin/sh\n" + logger + "exit ${VORNIC_STATUS:-0}\n");
  }
  Result feedback(const std::string &words, const std::string &env = "") {
    unlink(log.c_str());
    return run("env PATH=" + stubs + ":$PATH TMPDIR=" + tmp + " " + env + " " + FEEDBACK_BIN + " " + words);
  }
  // The private directory named in a text.
  std::string private_dir(const std::string &out) {
    std::smatch m;
    std::regex re("(" + tmp + "/feedback[A-Za-z0-9]{6})/");
    return std::regex_search(out, m, re) ? m[1].str() : "<none>";
  }
};

TEST_F(Feedback, CommandsAndWords) {
  struct Case {
    std::string words, out, calls;  // D stands for the private directory
  } cases[] = {
      {"-v prog 1 2", "zalto prog -o D/prog.zalto\nD/prog.zalto   1 2\nvornic -zalto prog prog.Addrs prog.Counts\n",
       "zalto [prog] [-o] [D/prog.zalto]\nprog [1] [2]\nvornic [-zalto] [prog] [prog.Addrs] [prog.Counts]\n"},
      {"-v -quiet prog", "zalto  -quiet prog -o D/prog.zalto\nD/prog.zalto  \nvornic -zalto prog prog.Addrs prog.Counts\n",
       "zalto [-quiet] [prog] [-o] [D/prog.zalto]\nprog\nvornic [-zalto] [prog] [prog.Addrs] [prog.Counts]\n"},
      {"-v -bbaddrs x.Addrs -heavy prog",
       "zalto  -bbaddrs x.Addrs prog -o D/prog.zalto\nD/prog.zalto  \nvornic -heavy -zalto prog x.Addrs prog.Counts\n",
       "zalto [-bbaddrs] [x.Addrs] [prog] [-o] [D/prog.zalto]\nprog\n"
       "vornic [-heavy] [-zalto] [prog] [x.Addrs] [prog.Counts]\n"},
      {"-x -v -o f.fb -quit 3 dir/prog -v",
       "zalto dir/prog -o D/prog.zalto\nD/prog.zalto   -v\nvornic -feedback f.fb -quit 3 -zalto dir/prog prog.Addrs prog.Counts\n",
       "zalto [dir/prog] [-o] [D/prog.zalto]\nprog [-v]\n"
       "vornic [-feedback] [f.fb] [-quit] [3] [-zalto] [dir/prog] [prog.Addrs] [prog.Counts]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words);
    Result r = feedback(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string d = private_dir(r.out);
    EXPECT_EQ(r.out, std::regex_replace(c.out, std::regex("D/"), d + "/"));
    EXPECT_EQ(slurp(log), std::regex_replace(c.calls, std::regex("D/"), d + "/"));
    EXPECT_EQ(entries(tmp), 0) << "the private directory is removed";
  }
  // Without -v nothing is printed.
  Result q = feedback("prog");
  EXPECT_EQ(q.out, "");
  EXPECT_EQ(q.status, 0);
}

// Words with blanks, quotes and shell syntax reach the program unchanged
// and run nothing.
TEST_F(Feedback, ArgumentsAreNotShellText) {
  unlink("pwned");
  Result r = feedback("-o 'f b;touch pwned' prog 'a b' ';touch pwned' '$(touch pwned)' '\"q\"'");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string calls = slurp(log);
  EXPECT_NE(calls.find("prog [a b] [;touch pwned] [$(touch pwned)] [\"q\"]\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("vornic [-feedback] [f b;touch pwned] [-zalto]"), std::string::npos) << calls;
  EXPECT_NE(access("pwned", F_OK), 0);
}

TEST_F(Feedback, Failures) {
  const std::string usage =
      "feedback: Usage is: feedback [zalto_options] [vornic_options] objfile [arguments to objfile]\n";
  Result none = feedback("");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, usage);
  // A value option as the last word.
  Result last = feedback("-bbcounts");
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.err, "feedback: -bbcounts needs a value\n");
  // A failing zalto: neither the program nor vornic runs.
  Result zf = feedback("prog 1", "ZALTO_FAIL=1");
  EXPECT_EQ(zf.status, 1);
  EXPECT_EQ(slurp(log), "zalto [prog] [-o] [" + private_dir(slurp(log)) + "/prog.zalto]\n");
  EXPECT_EQ(entries(tmp), 0);
  // A failing vornic.
  Result vf = feedback("prog", "VORNIC_STATUS=2");
  EXPECT_EQ(vf.status, 1);
  // Commands that cannot be started.
  Result nz = run("env PATH=/nonexistent TMPDIR=" + tmp + " " + FEEDBACK_BIN + " prog");
  EXPECT_EQ(nz.status, 1);
  EXPECT_EQ(nz.err, "Couldn't execute zalto correctly\n");
  Result np = feedback("-v prog 7", "ZALTO_NOOUT=1");
  EXPECT_EQ(np.status, 1);
  std::string d = private_dir(np.out);
  EXPECT_EQ(np.err, "Couldn't execute " + d + "/prog.zalto   7 correctly\n");
  EXPECT_EQ(slurp(log).find("vornic"), std::string::npos);
  std::string nv_dir = here + "/novornic";
  mkdir(nv_dir.c_str(), 0755);
  symlink((stubs + "/zalto").c_str(), (nv_dir + "/zalto").c_str());
  Result nv = run("env PATH=" + nv_dir + ":/usr/bin:/bin TMPDIR=" + tmp + " " + FEEDBACK_BIN + " prog");
  EXPECT_EQ(nv.status, 1);
  EXPECT_EQ(nv.err, "Couldn't execute vornic correctly\n");
  EXPECT_EQ(entries(tmp), 0);
}

// The real chain: zalto (through a wrapper that runs the instrumented copy
// under qemu), the program, vornic; the object named with a directory.
TEST_F(Feedback, RealChain) {
  std::string real = here + "/real";
  mkdir(real.c_str(), 0755);
  write_script(real + "/zalto",
               "#!/bin/sh\nout=; prev=; for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n" +
                   std::string(ZALTO_BIN) +
                   " \"$@\" || exit $?\nmv \"$out\" \"$out.bin\"\n"
                   "printf '#!/bin/sh\\nexec qemu-mips \"%s\" \"$@\"\\n' \"$out.bin\" > \"$out\"\nchmod +x \"$out\"\n");
  unlink((real + "/vornic").c_str());
  ASSERT_EQ(symlink(VORNIC_BIN, (real + "/vornic").c_str()), 0);
  mkdir("sub", 0755);
  run("cp " + fx("loops") + " sub/loops");
  unlink("loops.Counts");
  unlink("f.fb");
  Result r = run("env PATH=" + real + ":$PATH TMPDIR=" + tmp + " " + FEEDBACK_BIN + " -quiet -procedures -o f.fb sub/loops x");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("*  -p[rocedures] using basic-block counts;"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("145 18 21 420 2 x\n"), std::string::npos) << "the program's own output";
  EXPECT_EQ(entries(tmp), 0);
  // The counts of a run with one argument, from qemu.
  std::vector<Proc> procs = measure("loops", {"loops.o"});
  fbtest::File f = fbtest::parse(slurp("f.fb"));
  ASSERT_EQ(f.entries.size(), procs.size());
  for (const fbtest::Entry &e : f.entries) {
    std::string name = fbtest::proc_name(f, e.w[0]);
    SCOPED_TRACE(name);
    auto p = std::find_if(procs.begin(), procs.end(), [&](const Proc &x) { return x.name == name; });
    ASSERT_NE(p, procs.end());
    EXPECT_EQ(e.w[2], p->own);
    // measure runs without arguments; only main's argument path differs.
    if (name != "main") {
      EXPECT_EQ(uint64_t(e.w[4]) << 32 | e.w[3], p->cycles);
    }
  }
}

}  // namespace
