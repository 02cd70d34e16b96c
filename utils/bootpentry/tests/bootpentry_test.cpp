// bootpentry through bootpentry_files: the lines it appends, worked out by
// hand from the entry formats, and the failures that must leave both
// tables byte for byte as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "utest.h"

namespace {

// Drives the built programs as child processes and compares exit status, error text and table
// bytes with expected strings. A test starts from a pair of scratch tables, runs the wrapper on
// them through a command line, then reads the files back. The write-failure test instead forks and
// execs the wrapper itself, because the size limit must bind the child and not the test process.
// The last test runs the installed program, whose table paths are fixed, so it first checks that
// their folder is absent.
const std::string kFiles = BOOTPENTRY_FILES_BIN;

struct Tables {
  std::string dir, ethers, boot;
};

// Both tables get the same starting text, so a lost or altered byte of earlier content shows in
// the comparison after a run.
Tables tables(const std::string &name, const std::string &start = "old line\n") {
  Tables t;
  t.dir = ut::scratch(name);
  t.ethers = t.dir + "/ethers";
  t.boot = t.dir + "/bootptab";
  ut::spit(t.ethers, start);
  ut::spit(t.boot, start);
  return t;
}

// The pieces are joined into one command line, so an operand holding a newline or other special
// character must bring its own quotes in args.
ut::Result entry(const Tables &t, const std::string &args) {
  return ut::run(kFiles + " " + t.ethers + " " + t.boot + " " + args);
}

// Asks the system for the address instead of assuming one, since the program writes whatever the
// host lookup yields. Keeps the text before the first blank; empty output gives an empty string,
// which callers can assert on.
std::string localhost_address() {
  std::string out = ut::run("getent ahostsv4 localhost").out;
  return out.substr(0, out.find_first_of(" \t"));
}

TEST(Bootpentry, AppendsBothPairsEachRun) {
  Tables t = tables("append");
  std::string ip = localhost_address();
  ASSERT_FALSE(ip.empty());
  // The two tables spell the same address differently: the Ethernet line has lower-case hex
  // without leading zeros, the boot entry two upper-case digits a byte, so 8 becomes 08 and a3
  // becomes A3.
  const std::string e = "# diskless machine localhost\n8:0:2b:1:2:a3\tlocalhost\n";
  const std::string b = "# diskless machine localhost\nlocalhost:tc=kwilx:ht=ethernet:ha=08002B0102A3:ip=" + ip + ":\n";
  ut::Result r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n" + e);
  EXPECT_EQ(ut::slurp(t.boot), "old line\n" + b);
  // A repeated client is not detected: the same pair of lines goes in a second time.
  r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n" + e + e);
  EXPECT_EQ(ut::slurp(t.boot), "old line\n" + b + b);
}

TEST(Bootpentry, MissingTablesAreCreatedAndTwoOperandsNameTheFamilyAlone) {
  Tables t = tables("create");
  // With the files gone, the program's first open fails with ENOENT and its creating open is the
  // one that succeeds.
  unlink(t.ethers.c_str());
  unlink(t.boot.c_str());
  ut::Result r = entry(t, "0:1:2:3:4:ff localhost");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ut::slurp(t.ethers), "# diskless machine localhost\n0:1:2:3:4:ff\tlocalhost\n");
  EXPECT_EQ(ut::slurp(t.boot), "# diskless machine localhost\nlocalhost:tc=kwil:ht=ethernet:ha=0001020304FF:ip=" +
                                   localhost_address() + ":\n");
}

// The program run under a file-size limit, as a full disk would stop it;
// the caller ignores SIGXFSZ or leaves it at its default.
ut::Result limited(const Tables &t, rlim_t limit, bool ignore_xfsz) {
  // Standard error is a pipe: the limit would cut a file.
  int fds[2];
  ut::Result r;
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  pid_t pid = fork();
  // The limit and an ignored signal both survive exec, so they are set here before the wrapper
  // starts. The codes 97 and 99 differ from the program's 255, so a failed setup cannot pass for
  // the expected failure. _exit skips the exit handlers and stdio buffers copied from the test
  // process.
  if (pid == 0) {
    struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(97);
    signal(SIGXFSZ, ignore_xfsz ? SIG_IGN : SIG_DFL);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execl(kFiles.c_str(), "bootpentry_files", t.ethers.c_str(), t.boot.c_str(), "8:0:2b:1:2:a3", "localhost", "x",
          (char *)nullptr);
    _exit(99);
  }
  // The parent must drop its copy of the write end, or the read loop below would never see end of
  // file.
  close(fds[1]);
  char buf[512];
  // Drains the pipe before waiting, so a child with much to say cannot block on a full pipe while
  // the parent waits for it.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
  close(fds[0]);
  int st = 0;
  EXPECT_EQ(waitpid(pid, &st, 0), pid);
  // Death by signal maps above 128, as in a shell, so a run killed by SIGXFSZ cannot match the 255
  // expected below.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

// The lines each run appends are 53 bytes to the Ethernet table and
// 61 + the address's length to the boot table.
TEST(Bootpentry, WriteFailureLeavesBothTables) {
  const std::string ip = localhost_address();
  ASSERT_FALSE(ip.empty());
  const std::string e = "# diskless machine localhost\n8:0:2b:1:2:a3\tlocalhost\n";
  const std::string b = "# diskless machine localhost\nlocalhost:tc=kwilx:ht=ethernet:ha=08002B0102A3:ip=" + ip + ":\n";
  ASSERT_EQ(e.size(), 53u);
  // Sizes are chosen against the limits. From 9 bytes, a limit of 30 lets 21 of the 53 through
  // before the next write fails; a limit of 9 lets none through. At 80 the Ethernet table fits (9
  // + 53 = 62), so the boot table fails: one of 40 bytes takes 40 more, one of 100 is already past
  // the limit.
  const std::string old9 = "old line\n", boot40 = std::string(39, 'b') + "\n", boot100 = std::string(99, 'c') + "\n";
  struct Case {
    const char *what;
    std::string ethers, boot;  // the tables' start; "-" for a missing table
    rlim_t limit;
    bool ignore_xfsz;
    bool ethers_fails;  // else the boot table's write fails
  } cases[] = {
      {"the Ethernet table is cut mid-line", old9, old9, 30, true, true},
      {"the Ethernet table cannot grow at all", old9, old9, 9, true, true},
      {"the boot table cannot grow at all", old9, boot100, 80, true, false},
      {"the boot table is cut mid-line", old9, boot40, 80, true, false},
      {"as above, SIGXFSZ at its default", old9, boot40, 80, false, false},
      {"a new Ethernet table is cut", "-", old9, 30, true, true},
      {"a new boot table is cut", old9, "-", 80, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Tables t = tables("limit");
    // The scratch name is the same for each row, so a missing table has to be removed and an
    // existing one rewritten.
    if (c.ethers == "-") unlink(t.ethers.c_str()); else ut::spit(t.ethers, c.ethers);
    if (c.boot == "-") unlink(t.boot.c_str()); else ut::spit(t.boot, c.boot);
    ut::Result r = limited(t, c.limit, c.ignore_xfsz);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "can't write " + (c.ethers_fails ? t.ethers : t.boot) + " file\n");
    if (c.ethers == "-") EXPECT_FALSE(ut::exists(t.ethers)); else EXPECT_EQ(ut::slurp(t.ethers), c.ethers);
    if (c.boot == "-") EXPECT_FALSE(ut::exists(t.boot)); else EXPECT_EQ(ut::slurp(t.boot), c.boot);
    // The listing, sorted by name, also shows that no extra file was left in the folder.
    EXPECT_EQ(ut::run("ls " + t.dir).out, (c.boot == "-" ? "" : "bootptab\n") + std::string(c.ethers == "-" ? "" : "ethers\n"));

    // The next run without the limit appends whole entries to the tables.
    r = entry(t, "8:0:2b:1:2:a3 localhost x");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ut::slurp(t.ethers), (c.ethers == "-" ? "" : c.ethers) + e);
    EXPECT_EQ(ut::slurp(t.boot), (c.boot == "-" ? "" : c.boot) + b);
  }
}

TEST(Bootpentry, FailuresChangeNeitherTable) {
  // These runs fail while the operands are checked or the host is looked up, before either table
  // is opened. A colon would end a boot-table field and a newline the whole line, hence the
  // refusals. The .invalid domain is reserved and does not resolve.
  struct Case {
    const char *args;
    const char *err;
  } cases[] = {
      {"8:0:2g:1:2:a3 localhost x", "8:0:2g:1:2:a3 is not a valid ethernet address, try again\n"},
      {"8:0:2b:1:2:a3 no-such-host.invalid x", "can't find no-such-host.invalid in hosts database\n"},
      {"8:0:2b:1:2:a3 localhost 'x:hd=/'", "x:hd=/ is not a valid template suffix, try again\n"},
      {"8:0:2b:1:2:a3 'local\nhost' x", "local\nhost is not a valid host name, try again\n"},
      {"8:0:2b:1:2:a3 'localhost:hd=/' x", "localhost:hd=/ is not a valid host name, try again\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Tables t = tables("fail");
    ut::Result r = entry(t, c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ut::slurp(t.ethers), "old line\n");
    EXPECT_EQ(ut::slurp(t.boot), "old line\n");
  }
}

TEST(Bootpentry, UnopenableBootTableLeavesTheEthernetTable) {
  Tables t = tables("dirboot");
  unlink(t.boot.c_str());
  // A directory cannot be opened for writing, even by root, which removing permissions would not
  // ensure. The Ethernet table is opened first, so it is already open when this fails.
  mkdir(t.boot.c_str(), 0755);
  ut::Result r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "can't open " + t.boot + " file\n");
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n");

  // An Ethernet table this run would have created is not left behind.
  unlink(t.ethers.c_str());
  r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_FALSE(ut::exists(t.ethers));
}

TEST(Bootpentry, UnopenableEthernetTable) {
  Tables t = tables("direthers");
  unlink(t.ethers.c_str());
  // The Ethernet table comes first in the chain of opens, so its failure stops the run before the
  // boot table is touched.
  mkdir(t.ethers.c_str(), 0755);
  ut::Result r = entry(t, "8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "can't open " + t.ethers + " file\n");
  EXPECT_EQ(ut::slurp(t.boot), "old line\n");
}

TEST(Bootpentry, TooFewOperandsEndSilently) {
  Tables t = tables("few");
  // Gives the program no operand, then one; it needs two and returns 255 before printing or
  // opening a table.
  for (const char *args : {"", "8:0:2b:1:2:a3"}) {
    ut::Result r = entry(t, args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out + r.err, "");
  }
  EXPECT_EQ(ut::slurp(t.ethers), "old line\n");
}

// The installed program's tables are the workstation's; this machine has no
// such folder, so the run ends at the first open and writes nothing.
TEST(Bootpentry, InstalledProgramNamesItsDefaultTable) {
  // A fatal assertion, so the program is not started when the folder exists.
  ASSERT_FALSE(ut::exists("/etc/inet")) << "the test would write into the host's tables";
  ut::Result r = ut::run(std::string(BOOTPENTRY_BIN) + " 8:0:2b:1:2:a3 localhost x");
  EXPECT_EQ(r.status, 255);
  // Creating a file does not create its missing folder, so the second open fails too and the
  // message names the first table.
  EXPECT_EQ(r.err, "can't open /etc/inet/ethers file\n");
}

}  // namespace
