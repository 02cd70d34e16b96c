// sundal: runs one command and reports its real, user and system times on
// standard error, with optional activity and process-accounting reports
// produced by outside commands started at their configured full paths.
#include <fcntl.h>
#include <pwd.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "sundal.h"

const char *sadc_path = "/usr/lib/sa/sadc";
const char *sar_path = "/usr/sbin/sar";
const char *acctcom_path = "/usr/bin/acctcom";
const char *sa_tmp_dir = "/tmp";

namespace {

constexpr char kUsage[] = "Usage: sundal [-s][-o][-p[-fhkmrt]] cmd";
constexpr char kMissing[] = "Missing command";
constexpr char kTryAgain[] = "Try again.\n";
constexpr char kNoAcct1[] = "Information from -p and -o options not available\n";
constexpr char kNoAcct2[] = " because process accounting is not operational.\n";
constexpr char kAbnormal[] = "Command terminated abnormally.\n";
constexpr char kNoRecords[] = "\nNo process records found!\n";
constexpr int kMaxWords = 20;  // words of one accounting line that are looked at

struct State {
  int sflg = 0, oflg = 0, pflg = 0;
  std::vector<std::string> acct_opts;  // "-f", "-h", ... once per occurrence
  std::string sa_dir;                  // private folder of the activity file
  std::string fname;                   // the activity file; empty unless -s
};
State st;

void remove_activity_file() {
  if (!st.fname.empty()) unlink(st.fname.c_str());
  if (!st.sa_dir.empty()) rmdir(st.sa_dir.c_str());
}

[[noreturn]] void diag(const char *msg) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", msg);
  remove_activity_file();
  std::exit(1);
}

// Hours, minutes and seconds of the local time, as ctime shows them.
std::string hmstime() {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

// Starts an outside command at its full path with the program's own ids.
// Its standard output goes to `out_fd` when that is given.  A command that
// cannot be started says so in the shell's words; the run goes on.
pid_t start_outside(const std::vector<std::string> &args, int out_fd, int close_fd) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (close_fd >= 0) close(close_fd);
    if (out_fd >= 0 && out_fd != 1) dup2(out_fd, 1);
    execv(argv[0], argv.data());
    dprintf(2, "%s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  if (pid < 0) std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
  return pid;
}

void wait_for(pid_t pid) {
  if (pid <= 0) return;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void run_collector() {
  wait_for(start_outside({sadc_path, "1", "1", st.fname}, -1, -1));
}

void run_reporter() {
  wait_for(start_outside({sar_path, "-ubdycwaqvmpgrkADS", "-f", st.fname}, 2, -1));
}

// The private folder and the activity file's name in it.  When the folder
// cannot be made, the activity report is left out.
void make_activity_file() {
  std::string tmpl = std::string(sa_tmp_dir) + "/sundalXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    std::fprintf(stderr, "%s: %s\n", sa_tmp_dir, std::strerror(errno));
    st.sflg = 0;
    return;
  }
  st.sa_dir = buf.data();
  st.fname = st.sa_dir + "/qov" + std::to_string(long(getpid()));
}

std::string login_name() {
  if (struct passwd *pw = getpwuid(getuid())) return pw->pw_name;
  return std::to_string(long(getuid()));
}

// The terminal of standard input less its leading "/dev/", or empty.
std::string terminal_name() {
  if (!isatty(0)) return "";
  const char *t = ttyname(0);
  if (!t) return "";
  std::string_view v(t);
  if (v.substr(0, 5) == "/dev/") v.remove_prefix(5);
  return std::string(v);
}

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (words.size() < kMaxWords) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

void accounting_report(const std::string &start, const std::string &end) {
  std::vector<std::string> args{acctcom_path, "-S", start, "-E", end, "-u", login_name()};
  std::string tty = terminal_name();
  if (!tty.empty()) {
    args.push_back("-l");
    args.push_back(tty);
  }
  args.push_back("-i");
  for (const std::string &o : st.acct_opts) args.push_back(o);

  int fds[2];
  if (pipe(fds) < 0) {
    std::fprintf(stderr, "%s: %s\n", acctcom_path, std::strerror(errno));
    return;
  }
  pid_t pid = start_outside(args, fds[1], fds[0]);
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  if (!in) {
    close(fds[0]);
    wait_for(pid);
    return;
  }

  long nlines = 0;
  int chars_col = -1, blocks_col = -1;
  int64_t chars_sum = 0, blocks_sum = 0;
  char *line = nullptr;
  size_t cap = 0;
  ssize_t len;
  // A line counts only with the character that ends it; an empty line or
  // a last line without its end stops the reading.
  while ((len = getline(&line, &cap, in)) > 1 && line[len - 1] == '\n') {
    std::string_view text(line, size_t(len - 1));
    if (st.pflg) std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    if (!st.oflg) continue;
    std::vector<std::string_view> words = split_words(text);
    ++nlines;
    if (nlines == 3) {
      for (size_t k = 0; k < words.size(); ++k) {
        if (words[k] == "CHARS") chars_col = int(k) + 2;
        if (words[k] == "BLOCKS") blocks_col = int(k) + 2;
      }
    } else if (nlines >= 5) {
      // A column the heading did not name, or one past the end of this
      // line, adds nothing.
      auto value = [&](int col) -> int64_t {
        if (col < 0 || size_t(col) >= words.size()) return 0;
        return std::strtoll(std::string(words[size_t(col)]).c_str(), nullptr, 10);
      };
      chars_sum += value(chars_col);
      blocks_sum += value(blocks_col);
    }
  }
  std::free(line);
  std::fclose(in);
  wait_for(pid);
  if (st.oflg) {
    if (nlines < 5)
      std::fputs(kNoRecords, stderr);
    else
      std::fprintf(stderr, "\nCHARS TRNSFD = %lld\nBLOCKS READ  = %lld\n", (long long)chars_sum,
                   (long long)blocks_sum);
  }
}

int64_t hundredths(clock_t ticks, long hz) { return int64_t(ticks) * 100 / hz; }

}  // namespace

int sundal_main(int argc, char **argv) {
  st = State{};
  // A caller that ignores SIGCHLD would have the system reap the command
  // (and the outside commands) before wait could learn how it ended.
  signal(SIGCHLD, SIG_DFL);
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "+sopfhkmrt")) != -1) {
    switch (c) {
      case 's': ++st.sflg; break;
      case 'o': ++st.oflg; break;
      case 'p': ++st.pflg; break;
      case 'f': case 'h': case 'k': case 'm': case 'r': case 't':
        st.acct_opts.push_back(std::string("-") + char(c));
        break;
      default: diag(kUsage);
    }
  }
  if (optind >= argc) diag(kMissing);
  char **cmd = argv + optind;

  if ((st.oflg || st.pflg) && access(acctcom_path, X_OK) != 0) {
    std::fputs(kNoAcct1, stderr);
    std::fputs(kNoAcct2, stderr);
    st.oflg = st.pflg = 0;
  }
  if (st.sflg) {
    make_activity_file();
    if (st.sflg) run_collector();
  }
  std::string start_time, end_time;
  if (st.oflg || st.pflg) start_time = hmstime();

  struct tms before, after;
  clock_t t0 = times(&before);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) diag(kTryAgain);
  if (child == 0) {
    setegid(getgid());
    execvp(cmd[0], cmd);
    dprintf(2, "%s: %s\n", cmd[0], std::strerror(errno));
    _exit(1);
  }

  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  int status = 0;
  for (;;) {
    pid_t w = waitpid(child, &status, 0);
    if (w == child) break;
    if (w < 0 && errno != EINTR) {
      std::fprintf(stderr, "%s: cannot learn how the command ended: %s\n", cmd[0], std::strerror(errno));
      remove_activity_file();
      return 1;
    }
  }
  if ((status & 0xff) != 0) std::fputs(kAbnormal, stderr);
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);

  clock_t t1 = times(&after);
  if (st.oflg || st.pflg) end_time = hmstime();
  if (st.sflg) run_collector();

  long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0) hz = 100;
  std::fputs("\n", stderr);
  printt(stderr, "real", hundredths(t1 - t0, hz));
  printt(stderr, "user", hundredths(after.tms_cutime - before.tms_cutime, hz));
  printt(stderr, "sys ", hundredths(after.tms_cstime - before.tms_cstime, hz));
  std::fputs("\n", stderr);

  if (st.oflg || st.pflg) accounting_report(start_time, end_time);
  if (st.sflg) {
    run_reporter();
    remove_activity_file();
  }
  // A command a signal ended is reported as a shell reports it, never as
  // success.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return (status >> 8) & 0xff;
}
