// feedback: profiles one executable in one command: instruments it with
// zalto, runs the instrumented copy with the user's arguments, and lists the
// counts with vornic.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Where the private directory of the instrumented copy is made; TMPDIR
// moves it.
const char *const kDefaultTempDir = "/tmp";

const char *const kZaltoFlags[] = {"-quiet", "-noquiet", "-branchcounts", "-nobranchcounts", "-idtrace", "-noidtrace",
                                   "-itrace", "-noitrace", "-dtrace", "-nodtrace", "-mips1", "-mips2"};
const char *const kZaltoValues[] = {"-bbaddrs", "-bbcounts", "-idtrace_file"};
const char *const kVornicFlags[] = {"-zalto", "-procedures", "-heavy", "-lines", "-invocations", "-zero",
                                    "-testcoverage", "-gprof"};
const char *const kVornicValues[] = {"-feedback", "-merge", "-only", "-exclude", "-clock", "-quit"};

template <size_t N>
bool in(const char *const (&table)[N], const char *a) {
  for (const char *t : table)
    if (std::strcmp(t, a) == 0) return true;
  return false;
}

// A command as the words it runs with and the line -v shows.
struct Command {
  std::vector<std::string> words;
  std::string shown;
};

std::string private_dir;

void remove_private_dir() {
  if (private_dir.empty()) return;
  if (DIR *d = opendir(private_dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        unlink((private_dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(private_dir.c_str());
  private_dir.clear();
}

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  remove_private_dir();
  std::exit(status);
}

// Runs a command without a shell, so that no word of the user's can
// change what runs.  -1 when it could not be started, else its exit status
// (128 + the signal that ended it).
int run(const Command &c, bool verbose) {
  if (verbose) std::printf("%s\n", c.shown.c_str());
  std::fflush(stdout);
  std::vector<char *> argv;
  for (const std::string &w : c.words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("feedback: Usage is: feedback [zalto_options] [vornic_options] objfile [arguments to objfile]\n", stderr);
    return 1;
  }
  int verbose = 0;
  std::vector<std::string> zopts, vopts, args;
  std::string object, addrs, counts;
  for (int k = 1; k < argc; ++k) {
    const char *a = argv[k];
    if (!object.empty()) {
      args.push_back(a);
      continue;
    }
    if (a[0] != '-') {
      object = a;
      continue;
    }
    const bool zval = in(kZaltoValues, a), vval = in(kVornicValues, a) || std::strcmp(a, "-o") == 0;
    if ((zval || vval) && k + 1 >= argc) {
      std::fprintf(stderr, "feedback: %s needs a value\n", a);
      return 1;
    }
    if (std::strcmp(a, "-v") == 0) {
      verbose++;
    } else if (in(kZaltoFlags, a)) {
      zopts.push_back(a);
    } else if (zval) {
      zopts.push_back(a);
      zopts.push_back(argv[++k]);
      if (std::strcmp(a, "-bbaddrs") == 0) addrs = argv[k];
      if (std::strcmp(a, "-bbcounts") == 0) counts = argv[k];
    } else if (in(kVornicFlags, a)) {
      vopts.push_back(a);
    } else if (vval) {
      vopts.push_back(std::strcmp(a, "-o") == 0 ? "-feedback" : a);
      vopts.push_back(argv[++k]);
    }
    // Anything else is dropped.
  }
  if (object.empty()) {
    std::fputs("feedback: Usage is: feedback [zalto_options] [vornic_options] objfile [arguments to objfile]\n", stderr);
    return 1;
  }
  // zalto names the data files after the object's base name, in the
  // working directory; vornic is told where they are.
  const size_t slash = object.rfind('/');
  const std::string base = slash == std::string::npos ? object : object.substr(slash + 1);
  if (addrs.empty()) addrs = base + ".Addrs";
  if (counts.empty()) counts = base + ".Counts";

  // A directory of our own for the instrumented copy: nobody can plant a
  // link or swap the file between its writing and its run.
  const char *tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : kDefaultTempDir) + "/feedbackXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    std::perror(tmpl.c_str());
    return 1;
  }
  private_dir = buf.data();
  const std::string copy = private_dir + "/" + base + ".zalto";

  Command z{{"zalto"}, "zalto "};
  for (const std::string &o : zopts) z.words.push_back(o), z.shown += " " + o;
  if (!zopts.empty()) z.shown += " ";
  z.words.insert(z.words.end(), {object, "-o", copy});
  z.shown += object + " -o " + copy;

  // Shown as the path, a blank, then a blank and each argument after a
  // blank of its own.
  Command p{{copy}, copy + "  "};
  for (const std::string &a : args) p.words.push_back(a), p.shown += " " + a;

  Command v{{"vornic"}, "vornic"};
  for (const std::string &o : vopts) v.words.push_back(o), v.shown += " " + o;
  v.words.insert(v.words.end(), {"-zalto", object, addrs, counts});
  v.shown += " -zalto " + object + " " + addrs + " " + counts;

  int st = run(z, verbose);
  if (st < 0) {
    std::fputs("Couldn't execute zalto correctly\n", stderr);
    finish(1);
  }
  // Without a new instrumented copy the counts would be an earlier run's.
  if (st != 0) finish(1);
  // The program's own exit status is its business.
  if (run(p, verbose) < 0) {
    std::fprintf(stderr, "Couldn't execute %s correctly\n", p.shown.c_str());
    finish(1);
  }
  remove_private_dir();
  st = run(v, verbose);
  if (st < 0) {
    std::fputs("Couldn't execute vornic correctly\n", stderr);
    finish(1);
  }
  finish(st == 0 ? 0 : 1);
}
