// sundal run on real commands: its times against GNU time's, the layout of
// the report, the exit statuses and the signals it ignores while it waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "utest.h"

namespace {

const std::string kSundal = SUNDAL_BIN;

// Seconds of a 12-character time field ("   2:03.45").
double field_seconds(const std::string &f) {
  double total = 0, part = 0, frac = 0, scale = 0;
  for (char c : f) {
    if (c == ' ') continue;
    if (c == ':') {
      total = (total + part) * 60;
      part = 0;
    } else if (c == '.') {
      scale = 1;
    } else if (scale > 0) {
      scale /= 10;
      frac += (c - '0') * scale;
    } else {
      part = part * 10 + (c - '0');
    }
  }
  return total + part + frac;
}

struct Times {
  double real = -1, user = -1, sys = -1;
};

// The report must be "\n", three labelled 12-character fields, "\n".
Times parse_report(const std::string &err) {
  size_t at = err.find("\nreal");
  EXPECT_NE(at, std::string::npos) << err;
  if (at == std::string::npos) return {};
  std::string r = err.substr(at);
  EXPECT_GE(r.size(), 1 + 3 * 17 + 1u) << err;
  if (r.size() < 1 + 3 * 17 + 1) return {};
  EXPECT_EQ(r.substr(0, 5), "\nreal");
  EXPECT_EQ(r[17], '\n');
  EXPECT_EQ(r.substr(18, 4), "user");
  EXPECT_EQ(r[34], '\n');
  EXPECT_EQ(r.substr(35, 4), "sys ");
  EXPECT_EQ(r.substr(51, 2), "\n\n");
  return {field_seconds(r.substr(5, 12)), field_seconds(r.substr(22, 12)), field_seconds(r.substr(39, 12))};
}

Times gnu_time(const std::string &name, const std::string &cmd, std::string *err) {
  std::string gnu = ut::tmp() + "/gnu_" + name;
  ut::Result r = ut::run("/usr/bin/time -o " + gnu + " -f '%e %U %S' " + kSundal + " " + cmd);
  EXPECT_EQ(r.status, 0) << r.err;
  if (err) *err = r.err;
  Times g;
  EXPECT_EQ(std::sscanf(ut::slurp(gnu).c_str(), "%lf %lf %lf", &g.real, &g.user, &g.sys), 3);
  return g;
}

// GNU time measures sundal itself too; what sundal spends on its own start
// and exit (large in a sanitizer build, and more on a loaded machine) is
// measured with a command that does nothing, just before and just after,
// and allowed on top of the 0.1 s.  A loaded machine can still disturb one
// run, so a workload gets three tries; the last reports what it found.
bool against_gnu_time(const std::string &name, const std::string &cmd, double min_real, bool report) {
  SCOPED_TRACE(name);
  Times before = gnu_time(name + "_own", "true", nullptr);
  std::string err;
  Times g = gnu_time(name, cmd, &err);
  Times after = gnu_time(name + "_own", "true", nullptr);
  Times s = parse_report(err);
  Times own{std::max(before.real, after.real), std::max(before.user, after.user), std::max(before.sys, after.sys)};
  // One clock tick of rounding either way is allowed on top of "at most".
  const double tick = 0.011;
  bool ok = s.real <= g.real + tick && s.user <= g.user + tick && s.sys <= g.sys + tick &&
            g.real - s.real <= 0.1 + own.real && g.user - s.user <= 0.1 + own.user &&
            g.sys - s.sys <= 0.1 + own.sys && s.real >= min_real;
  if (!ok && report) {
    EXPECT_LE(s.real, g.real + tick);
    EXPECT_LE(s.user, g.user + tick);
    EXPECT_LE(s.sys, g.sys + tick);
    EXPECT_NEAR(s.real, g.real, 0.1 + own.real);
    EXPECT_NEAR(s.user, g.user, 0.1 + own.user);
    EXPECT_NEAR(s.sys, g.sys, 0.1 + own.sys);
    EXPECT_GE(s.real, min_real);
  }
  return ok;
}

void agrees(const std::string &name, const std::string &cmd, double min_real) {
  for (int attempt = 1; attempt <= 3; ++attempt)
    if (against_gnu_time(name, cmd, min_real, attempt == 3)) return;
}

TEST(SundalRun, TimesAgreeWithGnuTime) {
  agrees("user", "sh -c 'i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done'", 0.2);
  agrees("sys", "dd if=/dev/zero of=/dev/null bs=512 count=400000", 0.1);
  agrees("sleep", "sleep 1.5", 1.50);
}

TEST(SundalRun, SleepShowsRealOfOneAndAHalf) {
  ut::Result r = ut::run(kSundal + " sleep 1.5");
  ASSERT_EQ(r.status, 0);
  Times s = parse_report(r.err);
  EXPECT_GE(s.real, 1.50);
  EXPECT_LT(s.real, 2.5);
}

TEST(SundalRun, Statuses) {
  ut::Result r = ut::run(kSundal + " sh -c 'exit 3'");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.find("Command terminated"), std::string::npos);

  r = ut::run(kSundal + " sh -c 'kill -9 $$'");
  EXPECT_EQ(r.status, 137);
  EXPECT_EQ(r.err.substr(0, 31), "Command terminated abnormally.\n");
  parse_report(r.err);

  r = ut::run(kSundal + " nosuch");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 34), "nosuch: No such file or directory\n");
  parse_report(r.err);

  r = ut::run(kSundal);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Missing command\n");

  r = ut::run(kSundal + " -x true");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Usage: sundal [-s][-o][-p[-fhkmrt]] cmd\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("real"), std::string::npos);
}

// Option letters after the command belong to the command.
TEST(SundalRun, CommandOptionsStayWithTheCommand) {
  std::string d = ut::scratch("lsdir");
  ut::spit(d + "/afile", "12345");
  ut::Result want = ut::run("cd " + d + " && ls -l");
  ut::Result r = ut::run("cd " + d + " && " + kSundal + " ls -l");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want.out);
  EXPECT_NE(r.out.find("afile"), std::string::npos);
  EXPECT_EQ(r.err.find("Usage"), std::string::npos);
}

TEST(SundalRun, InterruptWhileWaitingLeavesItRunning) {
  int errpipe[2];
  ASSERT_EQ(pipe(errpipe), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    dup2(errpipe[1], 2);
    close(errpipe[0]);
    execl(kSundal.c_str(), "sundal", "sh", "-c", "trap '' INT; sleep 1; exit 5", (char *)nullptr);
    _exit(99);
  }
  close(errpipe[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  kill(pid, SIGQUIT);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(errpipe[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(errpipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "sundal was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 5);
  Times s = parse_report(err);
  EXPECT_GE(s.real, 1.0);
}

// Started by a process that ignores SIGCHLD, the program still learns how
// the command ended and what it spent.
TEST(SundalRun, IgnoredChildSignalFromTheCaller) {
  std::string dir = ut::scratch("ignchld");
  auto run = [&](const char *script) {
    std::string err_path = dir + "/err";
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGCHLD, SIG_IGN);
      if (!std::freopen(err_path.c_str(), "w", stderr)) _exit(98);
      execl(kSundal.c_str(), "sundal", "sh", "-c", script, (char *)nullptr);
      _exit(99);
    }
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    return std::make_pair(WEXITSTATUS(status), ut::slurp(err_path));
  };
  auto [status, err] = run("exit 3");
  EXPECT_EQ(status, 3) << err;
  parse_report(err);

  std::tie(status, err) = run("kill -9 $$");
  EXPECT_EQ(status, 137) << err;
  EXPECT_EQ(err.substr(0, 31), "Command terminated abnormally.\n");

  // A shell loop spends well over a tenth of a second of user time.
  std::tie(status, err) = run("i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done");
  EXPECT_EQ(status, 0) << err;
  Times s = parse_report(err);
  EXPECT_GE(s.user, 0.1) << err;
  EXPECT_GE(s.real, s.user) << err;
}

}  // namespace
