// Benchmark helper: runs a command a number of times with its output
// discarded and prints the total wall time in seconds and the largest peak
// resident size (KiB) of its runs, taken from the children's rusage.
//
//   runstat COUNT COMMAND [ARGS...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: runstat COUNT COMMAND [ARGS...]\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  long peak = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) < 0) return 2;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
      std::fprintf(stderr, "runstat: %s failed\n", argv[2]);
      return 1;
    }
    if (ru.ru_maxrss > peak) peak = ru.ru_maxrss;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.4f %ld\n", s, peak);
  return 0;
}
