// sundal's outside commands, replaced by stand-in scripts that log the
// arguments they receive one per line and print fixed tables: the activity
// collector and reporter, the accounting report and its totals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "utest.h"

namespace {

// Replaces the outside commands with shell scripts in a scratch folder and passes their paths to
// the program as its first three arguments, ahead of sundal's own options. The scripts append to
// one shared log, so the order of its lines is the order in which the commands ran. The tests
// compare that log, the exit status and standard error with what the options call for. The
// accounting script prints the table file, so a test that reaches it writes that file before the
// run.
const std::string kCmds = SUNDAL_CMDS_BIN;

struct Standins {
  std::string dir, log, sadc, sar, acct, table;
};

void script(const std::string &path, const std::string &body) {
  ut::spit(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// Each stand-in logs "name" then its arguments, each on a line of its own.
Standins standins(const std::string &name) {
  Standins s;
  s.dir = ut::scratch(name);
  s.log = s.dir + "/log";
  s.sadc = s.dir + "/sadc";
  s.sar = s.dir + "/sar";
  s.acct = s.dir + "/acctcom";
  s.table = s.dir + "/table";
  // Quoting "$@" and "$a" keeps an argument with spaces on one line, so line counts in the log
  // equal argument counts.
  std::string logargs = "for a in \"$@\"; do echo \"$a\" >>" + s.log + "; done\n";
  // The third argument is the activity file in both scripts: it follows "1 1" here, and the option
  // letters and "-f" in the reporter. Each sample adds one line to it, which the reporter counts.
  script(s.sadc, "echo '[sadc]' >>" + s.log + "\n" + logargs + "echo sample >>\"$3\"\n");
  script(s.sar, "echo '[sar]' >>" + s.log + "\n" + logargs +
                    "echo \"report of $(wc -l <\"$3\") samples\"\n");
  script(s.acct, "echo '[acctcom]' >>" + s.log + "\n" + logargs + "cat " + s.table + "\n");
  return s;
}

ut::Result sundal(const Standins &s, const std::string &args, const std::string &acct = "") {
  return ut::run(kCmds + " " + s.sadc + " " + s.sar + " " + (acct.empty() ? s.acct : acct) + " " + args);
}

std::string login() { return ut::run("id -un").out.substr(0, ut::run("id -un").out.size() - 1); }

// Checks the length, both colons and the two outer digits, not the range of the fields.
bool is_hms(const std::string &t) {
  return t.size() == 8 && t[2] == ':' && t[5] == ':' && isdigit(t[0]) && isdigit(t[7]);
}

TEST(SundalOutside, ActivitySamplesAndReport) {
  Standins s = standins("activity");
  ut::Result r = sundal(s, "-s true");
  ASSERT_EQ(r.status, 0) << r.err;
  // Two samples of "1 1 FILE", then the reporter on the same file.
  std::vector<std::string> all = ut::lines(ut::slurp(s.log));
  // Three calls of a name and three arguments each make 12 lines; the check also guards the
  // indexing of all[3].
  ASSERT_EQ(all.size(), 12u) << ut::slurp(s.log);
  // The file name differs from run to run, so it is taken from the first call and must recur in
  // the other two.
  std::vector<std::string> expect = {"[sadc]", "1", "1", all[3], "[sadc]", "1", "1", all[3],
                                     "[sar]", "-ubdycwaqvmpgrkADS", "-f", all[3]};
  EXPECT_EQ(all, expect);
  // The file lives in a private folder under TMPDIR, named for the process.
  std::string fname = expect[3];
  EXPECT_EQ(fname.rfind(ut::tmp() + "/sundal", 0), 0u) << fname;
  EXPECT_NE(fname.find("/qov"), std::string::npos);
  // Both the file and its folder must be gone once the program has ended.
  EXPECT_FALSE(ut::exists(fname));
  EXPECT_FALSE(ut::exists(fname.substr(0, fname.rfind('/'))));
  // The reporter's output goes to standard error, after the times.
  EXPECT_EQ(r.out, "");
  size_t times = r.err.find("\nreal");
  size_t report = r.err.find("report of 2 samples\n");
  // A report that was not found would be npos, the largest value, and would pass the order check
  // below.
  ASSERT_NE(report, std::string::npos) << r.err;
  EXPECT_LT(times, report);
}

TEST(SundalOutside, MissingCollectorIsReportedAndTheRunGoesOn) {
  Standins s = standins("nocollector");
  std::string missing = s.dir + "/nosadc";
  ut::Result r = ut::run(kCmds + " " + missing + " " + s.sar + " " + s.acct + " -s sh -c 'exit 4'");
  EXPECT_EQ(r.status, 4);
  // 28 is the length of ": No such file or directory" with its line end.
  EXPECT_EQ(r.err.substr(0, missing.size() + 28), missing + ": No such file or directory\n") << r.err;
  EXPECT_NE(r.err.find("\nreal"), std::string::npos);
}

TEST(SundalOutside, AccountingArguments) {
  Standins s = standins("acctargs");
  ut::spit(s.table, "");
  ut::Result r = sundal(s, "-p -f -f -k -t true");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> log = ut::lines(ut::slurp(s.log));
  // Eight lines from the name to "-i" and four options; "-l" has no place here, so standard input
  // must not be a terminal.
  ASSERT_EQ(log.size(), 12u) << ut::slurp(s.log);
  EXPECT_EQ(log[0], "[acctcom]");
  EXPECT_EQ(log[1], "-S");
  EXPECT_TRUE(is_hms(log[2])) << log[2];
  EXPECT_EQ(log[3], "-E");
  EXPECT_TRUE(is_hms(log[4])) << log[4];
  // With zero-padded fields, string order is time order within a day.
  EXPECT_LE(log[2], log[4]);
  EXPECT_EQ(log[5], "-u");
  EXPECT_EQ(log[6], login());
  EXPECT_EQ(log[7], "-i");
  EXPECT_EQ(std::vector<std::string>(log.begin() + 8, log.end()),
            (std::vector<std::string>{"-f", "-f", "-k", "-t"}));
}

TEST(SundalOutside, TerminalOptionUnderATerminal) {
  Standins s = standins("acctterm");
  ut::spit(s.table, "");
  // script runs the command on a pseudo-terminal, which is what makes sundal add "-l" and the
  // terminal's name.
  ut::Result r = ut::run("script -qc " +
                         ut::quote(kCmds + " " + s.sadc + " " + s.sar + " " + s.acct + " -p true") +
                         " /dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> log = ut::lines(ut::slurp(s.log));
  ASSERT_EQ(log.size(), 10u) << ut::slurp(s.log);
  EXPECT_EQ(log[7], "-l");
  EXPECT_EQ(log[8].rfind("pts/", 0), 0u) << log[8];
  EXPECT_EQ(log[9], "-i");
}

const char kTable[] =
    "ACCOUNTING RECORDS FROM: 10:00:00\n"
    "COMMAND START END\n"
    "NAME USER CHARS BLOCKS\n"
    "----\n"
    "ls me 10:00:00 10:00:01 1200 7\n"
    "sh me 10:00:01 10:00:01 34 5\n"
    "cat me 10:00:01 10:00:02 99999999999 1\n"
    "short\n";

TEST(SundalOutside, PrintsTheRecords) {
  Standins s = standins("acctp");
  ut::spit(s.table, kTable);
  ut::Result r = sundal(s, "-p true");
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.err.find("ACCOUNTING");
  ASSERT_NE(at, std::string::npos) << r.err;
  // Comparing to the end of the output shows that the table is copied unchanged, "short" included,
  // and that nothing follows it.
  EXPECT_EQ(r.err.substr(at), kTable);
  EXPECT_EQ(r.err.find("CHARS TRNSFD"), std::string::npos);
}

TEST(SundalOutside, Totals) {
  Standins s = standins("accto");
  ut::spit(s.table, kTable);
  // The sums are 1200 + 34 + 99999999999 and 7 + 5 + 1; the first needs more than 32 bits.
  ut::Result r = sundal(s, "-o true");
  ASSERT_EQ(r.status, 0) << r.err;
  // The heading's third line puts CHARS at word 2 and BLOCKS at word 3, so
  // the values stand at words 4 and 5; "short" has neither.
  EXPECT_NE(r.err.find("\n\nCHARS TRNSFD = 100000001233\nBLOCKS READ  = 13\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ACCOUNTING"), std::string::npos);

  // A heading without the column names adds nothing.
  ut::spit(s.table, "a\nb\nNAME USER\n-\nls me 5 6 7 8 9\n");
  r = sundal(s, "-o true");
  EXPECT_NE(r.err.find("\nCHARS TRNSFD = 0\nBLOCKS READ  = 0\n"), std::string::npos) << r.err;

  // Four lines are heading only; records start at the fifth.
  ut::spit(s.table, "a\nb\nNAME USER CHARS BLOCKS\n-\n");
  r = sundal(s, "-o true");
  EXPECT_EQ(r.err.substr(r.err.size() - 27), "\nNo process records found!\n");
}

TEST(SundalOutside, MissingAccountingCommand) {
  Standins s = standins("noacct");
  ut::Result r = sundal(s, "-o -p sh -c 'exit 2'", s.dir + "/noacctcom");
  EXPECT_EQ(r.status, 2);
  const std::string notice =
      "Information from -p and -o options not available\n"
      " because process accounting is not operational.\n";
  // The line end after the notice is the one that opens the time report, so nothing may come
  // between them.
  EXPECT_EQ(r.err.substr(0, notice.size() + 1), notice + "\n");
  EXPECT_NE(r.err.find("\nreal"), std::string::npos);
  EXPECT_EQ(r.err.find("No process records"), std::string::npos);
  EXPECT_FALSE(ut::exists(s.log));
}

}  // namespace
