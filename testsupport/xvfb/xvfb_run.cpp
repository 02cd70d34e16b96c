// Runs one test command under an X server of its own: starts Xvfb with
// -displayfd (so tests running side by side never share a display),
// points DISPLAY at it, runs the command, and stops the server however the
// command ends.
//   xvfb_run DEPTH command args...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

pid_t server = -1;

void stop_server() {
  if (server > 0) {
    kill(server, SIGTERM);
    int st;
    waitpid(server, &st, 0);
    server = -1;
  }
}

void on_signal(int sig) {
  if (server > 0) kill(server, SIGTERM);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xvfb_run DEPTH command args...\n");
    return 2;
  }
  std::string depth = argv[1];
  int screens = 1;
  if (size_t x = depth.find('x'); x != std::string::npos) {
    screens = std::atoi(depth.c_str() + x + 1);
    depth.erase(x);
  }
  if (screens < 1 || screens > 16) {
    std::fprintf(stderr, "xvfb_run: 1 to 16 screens\n");
    return 2;
  }
  int fds[2];
  if (pipe(fds) < 0) {
    std::perror("xvfb_run: pipe");
    return 1;
  }
  server = fork();
  if (server < 0) {
    std::perror("xvfb_run: fork");
    return 1;
  }
  if (server == 0) {
    // The server goes when this runner goes, even if it is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset"};
    for (int i = 0; i < screens; ++i) {
      args.push_back("-screen");
      args.push_back(std::to_string(i));
      args.push_back((i == 0 ? "1280x1024x" : "64x64x") + depth);
    }
    std::vector<char *> argp;
    for (std::string &a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    execvp("Xvfb", argp.data());
    std::fprintf(stderr, "xvfb_run: Xvfb: %s\n", std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, on_signal);

  // Xvfb writes the display number and a line end once it accepts clients.
  std::string number;
  for (;;) {
    struct pollfd p = {fds[0], POLLIN, 0};
    int r = poll(&p, 1, 30000);
    if (r <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "xvfb_run: the X server did not start\n");
    stop_server();
    return 1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);

  pid_t test = fork();
  if (test == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "xvfb_run: %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int st = 0;
  while (test > 0 && waitpid(test, &st, 0) < 0 && errno == EINTR) {
  }
  stop_server();
  if (test < 0) return 1;
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return WEXITSTATUS(st);
}
