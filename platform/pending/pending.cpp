// Temporary-and-rename output files.  The temporaries' names live in static
// slots so that a signal handler can remove them without allocating.
#include "platform/pending.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace plat {
namespace {

constexpr int kSlots = 8;
char g_names[kSlots][PATH_MAX];
volatile sig_atomic_t g_armed[kSlots];

// Blocks the signals that end a run while a slot changes state, so a
// handler never sees a file that exists but is not yet armed.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    sigaddset(&s, SIGQUIT);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

PendingFile::~PendingFile() { discard(); }

const char *PendingFile::temp_name() const { return slot_ >= 0 ? g_names[slot_] : ""; }

bool PendingFile::create(const std::string &final_name, mode_t mode) {
  discard();
  std::string dir = ".";
  auto slash = final_name.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : final_name.substr(0, slash);
  std::string templ = dir + (dir.back() == '/' ? "" : "/") + ".tmpXXXXXX";
  if (templ.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  SignalBlock block;
  int slot = -1;
  for (int i = 0; i < kSlots; ++i)
    if (!g_armed[i]) { slot = i; break; }
  if (slot < 0) {
    errno = EMFILE;
    return false;
  }
  std::memcpy(g_names[slot], templ.c_str(), templ.size() + 1);
  int fd = ::mkostemp(g_names[slot], O_CLOEXEC);
  if (fd < 0) return false;
  g_armed[slot] = 1;
  slot_ = slot;
  fd_ = fd;
  final_ = final_name;
  if (::fchmod(fd, mode) != 0) {
    int e = errno;
    discard();
    errno = e;
    return false;
  }
  return true;
}

bool PendingFile::publish() {
  if (slot_ < 0) {
    errno = EBADF;
    return false;
  }
  if (fd_ >= 0) {
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) return false;
  }
  SignalBlock block;
  if (::rename(g_names[slot_], final_.c_str()) != 0) return false;
  g_armed[slot_] = 0;
  slot_ = -1;
  return true;
}

void PendingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (slot_ < 0) return;
  SignalBlock block;
  ::unlink(g_names[slot_]);
  g_armed[slot_] = 0;
  slot_ = -1;
}

void discard_pending_from_signal() {
  for (int i = 0; i < kSlots; ++i)
    if (g_armed[i]) {
      ::unlink(g_names[i]);
      g_armed[i] = 0;
    }
}

}  // namespace plat
