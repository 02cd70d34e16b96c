// The shared part of the harnesses: working folder, input files and the exit
// guard.  The C library's exit and execv are intercepted at link time
// (--wrap) and long-jump back, since they are declared not to throw; the
// run-time's exit goes through its hook and throws.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/rt.h"

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" int __real_execv(const char *path, char *const argv[]);

namespace fuzz {
namespace {

std::string g_dir;
sigjmp_buf g_jump;
bool g_armed = false;
int g_status = 0;
std::set<int> g_base_fds;
std::vector<std::string> g_restart;
constexpr rlim_t kMaxFileBytes = rlim_t(64) << 20;

std::set<int> open_fds() {
  std::set<int> fds;
  DIR *d = opendir("/proc/self/fd");
  if (!d) return fds;
  int self = dirfd(d);
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != self) fds.insert(fd);
  }
  closedir(d);
  return fds;
}

// Mappings of files in the working folder that an ended run left behind.
void unmap_leftovers() {
  FILE *f = std::fopen("/proc/self/maps", "r");
  if (!f) return;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    const char *path = std::strchr(line, '/');
    if (!path || std::strncmp(path, g_dir.c_str(), g_dir.size()) != 0) continue;
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line, "%lx-%lx", &lo, &hi) == 2) ranges.emplace_back(lo, hi);
  }
  std::fclose(f);
  for (auto &r : ranges) munmap(reinterpret_cast<void *>(r.first), r.second - r.first);
}

void close_new_fds() {
  for (int fd : open_fds())
    if (!g_base_fds.count(fd)) close(fd);
}

[[noreturn]] void jump_back(int status) {
  g_status = status;
  g_armed = false;
  siglongjmp(g_jump, 1);
}

// The run-time's exit is an ordinary C++ function: its end of a run unwinds
// the program's frames, so their destructors close files and free memory.
struct Exited {
  int status;
};
[[noreturn]] void throw_exit(int status) { throw Exited{status}; }

}  // namespace

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  const char *tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/mipsfuzzXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::perror("mkdtemp");
    __real_exit(2);
  }
  g_dir = buf.data();
  // The programs write files several times the size of the data an input
  // declares (palvin writes 16 bytes of binasm for each word of initial
  // values, and a 32-bit target may declare 2 GB): a run may write no file
  // over kMaxFileBytes, and one that tries gets a failed write, as under a
  // user's file-size limit, which the programs report as any write error.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kMaxFileBytes)) {
    limit.rlim_cur = kMaxFileBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  rt::set_exit_hook(throw_exit);
}

const std::string &workdir() { return g_dir; }

std::string put_file(const char *name, const uint8_t *data, size_t size) {
  std::string path = g_dir + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) __real_exit(2);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) __real_exit(2);
    done += size_t(n);
  }
  close(fd);
  return path;
}

ProfiledFiles put_profiled_files(const uint8_t *data, size_t size) {
  auto parts = split_parts(data, size, 3);
  return {put_file("prog", parts[0].data, parts[0].size), put_file("prog.Addrs", parts[1].data, parts[1].size),
          put_file("prog.Counts", parts[2].data, parts[2].size)};
}

namespace {

enum class End { returned, threw, jumped };

// fn's result, or the status of the exit that ended it; how tells which.
int call(int (*fn)(void *), void *arg, End &how) {
  if (sigsetjmp(g_jump, 0)) {
    how = End::jumped;
    return g_status;
  }
  g_armed = true;
  int r;
  try {
    r = fn(arg);
    how = End::returned;
  } catch (const Exited &e) {
    r = e.status;
    how = End::threw;
  }
  g_armed = false;
  return r;
}

void (*g_after)();
int call_after(void *) {
  g_after();
  return 0;
}

}  // namespace

int guarded(int (*fn)(void *), void *arg, void (*after_exit)()) {
  // libFuzzer installs its own SIGXFSZ handler after setup, and that one
  // ends the whole campaign on the first file that reaches the limit: the
  // runs put back the failed write setup asked for.
  static const bool xfsz_ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)xfsz_ignored;
  // The descriptors open before the run are not the run's to close; they
  // are taken at every run, after libFuzzer has made its own copies of the
  // standard streams (-close_fd_mask).
  g_base_fds = open_fds();
  g_restart.clear();
  End how;
  const int r = call(fn, arg, how);
  if (how == End::returned) return r;
  if (after_exit) {
    // The program's own closing may itself end in exit.
    g_after = after_exit;
    End ignored;
    call(call_after, nullptr, ignored);
  }
  // An exit that unwound nothing left the run's files open and mapped.
  if (how == End::jumped) {
    close_new_fds();
    unmap_leftovers();
  }
  return r;
}

void close_run_files() { close_new_fds(); }

namespace {
int (*g_entry)(int, char **);
// Kept between runs: a run that ends by exit leaves no frame to free them.
std::vector<std::string> g_args;
std::vector<char *> g_argv;
int call_entry(void *) { return g_entry(int(g_args.size()), g_argv.data()); }
}  // namespace

int run_main(int (*entry)(int, char **), const std::vector<std::string> &args, void (*after_exit)()) {
  g_entry = entry;
  g_args = args;
  g_argv.clear();
  for (auto &a : g_args) g_argv.push_back(a.data());
  g_argv.push_back(nullptr);
  return guarded(call_entry, nullptr, after_exit);
}

const std::vector<std::string> &restart_args() { return g_restart; }

}  // namespace fuzz

// Outside a guarded run (libFuzzer's own exits) exit ends the process.
extern "C" void __wrap_exit(int status) {
  if (fuzz::g_armed) fuzz::jump_back(status);
  __real_exit(status);
}

extern "C" int __wrap_execv(const char *path, char *const argv[]) {
  if (!fuzz::g_armed) return __real_execv(path, argv);
  for (char *const *a = argv; a && *a; ++a) fuzz::g_restart.emplace_back(*a);
  fuzz::jump_back(0);
}

// The start of a harness that needs nothing but setup(); weak, so a harness
// with more to do at start defines its own.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  return 0;
}
