// glimmet: scans a page from the IS60's flat bed, or a run of pages from its
// feeder, and writes each as an XWD image.  The device is opened and the
// window sent before any output exists.  A page for a regular file is
// written under a temporary name beside the file (a symbolic link's target)
// and renamed once its last read returns 0, so a failed or interrupted page
// leaves no partial file and an earlier file of that name as it was; pipes,
// devices and standard output are written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glimmet.h"
#include "platform/endian.h"
#include "platform/is60.h"
#include "xwd.h"

namespace {

constexpr char kUsage[] = "Usage: glimmet [-f] [-c] [-b#] [-h##] [-aWxH+w+h] [-d#] [-m#] [-G#] file\n";
constexpr char kBadBounds[] = "Bad parameters on width/height/x/y\n";
constexpr int kDevice = 255;  // status after device, scanner and usage errors
constexpr int kFailed = 1;    // status after the other failures

struct Settings {
  long long bufsz = 1048576;
  signed char gamma = 0;
  int halftone = 0, halftone_id = 0;
  int nbp = 1;
  int fakenbp = 0;
  int omode = 0;
  long long width = 4980, height = 6900, x = 0, y = 0;
  int xdpi = 600, ydpi = 600;
  int areaflag = 0, dflag = 0;
  int setparam = 0;
  int adfmode = 0, continueflag = 0;
};
Settings set;

int fd = -1;
unsigned char win[is60::kWindowSize];

// The page being written, for the interrupt handler: its temporary name.
char pending_temp[PATH_MAX];
volatile sig_atomic_t have_pending = 0;

[[noreturn]] void fail(int status, const char *msg) {
  std::fflush(stdout);
  std::fputs(msg, stderr);
  std::exit(status);
}

[[noreturn]] void fail_errno(int status, const char *what) {
  int err = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(err));
  std::exit(status);
}

// The number at the start of `s` as atoi reads it, without overflow: a
// value past the long long range comes back at its end.
long long leading_number(const char *s) {
  errno = 0;
  char *end;
  long long v = std::strtoll(s, &end, 10);
  return end == s ? 0 : v;
}

bool fits_int(long long v) { return v >= INT_MIN && v <= INT_MAX; }

void parse_area(const char *arg) {
  long long w = leading_number(arg);
  const char *p = std::strchr(arg, 'x');
  if (!p) fail(kDevice, "missing read area Y length\n");
  long long h = leading_number(p + 1);
  const char *q = std::strchr(p, '+');
  if (!q) return;  // without the offsets the option sets nothing
  long long ax = leading_number(q + 1);
  const char *r = std::strchr(q + 1, '+');
  if (!r) fail(kDevice, "missing read area Y offset\n");
  long long ay = leading_number(r + 1);
  if (!fits_int(w) || !fits_int(h) || !fits_int(ax) || !fits_int(ay)) fail(kFailed, kBadBounds);
  long long rounded = (w + 7) / 8 * 8;
  if (!fits_int(rounded)) fail(kFailed, kBadBounds);
  set.width = rounded;
  set.height = h;
  set.x = ax;
  set.y = ay;
  ++set.areaflag;
  set.setparam = 1;
}

void parse_options(int argc, char **argv) {
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "+fch:G:m:d:a:b:")) != -1) {
    switch (c) {
      case 'f': set.adfmode = 1; break;
      case 'c': set.continueflag = 1; break;
      case 'b': {
        long long n = leading_number(optarg);
        if (n == 1) break;
        if (n != 4 && n != 6 && n != 8) fail(kDevice, "bits/pixel must be 1, 4, 6, or 8.\n");
        set.omode = 1;
        set.setparam = 1;
        if (n == 6) {
          set.nbp = 8;
          set.fakenbp = 1;
        } else {
          set.nbp = int(n);
        }
        break;
      }
      case 'h': {
        char code = optarg[0];
        if (code != '2' && code != '3') fail(kFailed, "Halftone code 2 or 3\n");
        char id = code ? optarg[1] : 0;
        if (id >= '1' && id <= '9')
          set.halftone_id = id - '0';
        else if (id == 'a')
          set.halftone_id = 10;
        else if (id == ' ' || id == 0)
          set.halftone_id = 1;
        else
          fail(kFailed, "Halftone id 1, 2, .. 9, a\n");
        set.halftone = code - '0';
        // The halftone asked for reaches the scanner even alone.
        set.setparam = 1;
        break;
      }
      case 'G': {
        set.gamma = static_cast<signed char>(leading_number(optarg));
        if (set.gamma < 0 || set.gamma > 3) fail(kFailed, "Gamma ID 0, 1, 2, or 3\n");
        if (set.gamma != 0) set.setparam = 1;
        break;
      }
      case 'm': {
        long long n = leading_number(optarg);
        // The buffer is bufsz + 4096 bytes; a size below 1 or past what
        // that can hold is refused.
        if (n < 1 || n > INT_MAX - 4096) fail(kDevice, kUsage);
        set.bufsz = n;
        break;
      }
      case 'd': {
        long long n = leading_number(optarg);
        if (n < 60 || n > 2540) {
          std::fprintf(stderr, "invalid DPI value %d\n", fits_int(n) ? int(n) : n < 0 ? INT_MIN : INT_MAX);
          std::exit(kDevice);
        }
        set.xdpi = set.ydpi = int(n);
        ++set.dflag;
        set.setparam = 1;
        if (!set.areaflag) {
          set.width = set.width * n / 600;
          set.height = set.height * n / 600;
          set.x = set.y = 0;
        }
        break;
      }
      case 'a': parse_area(optarg); break;
      default: fail(kDevice, kUsage);
    }
  }
}

void checkbounds() {
  long long widest = set.xdpi > 600 ? 4992 : 4992LL * set.xdpi / 600;
  long long longest = 35600LL * set.xdpi / 2540;
  if (set.x < 0 || set.x > widest || set.width < 0) fail(kFailed, kBadBounds);
  if (set.x + set.width > widest) set.width = widest - set.x;
  if (set.y < 0 || set.y > longest || set.height < 0) fail(kFailed, kBadBounds);
  if (set.y + set.height > longest) set.height = longest - set.y;
}

void newparam() {
  if (is60::window(fd, is60::SCN_GET_WINDOW, win) < 0) fail_errno(kDevice, "ioctl SCN_GET_WINDOW");
  if (set.halftone) {
    win[27] = static_cast<unsigned char>(set.halftone);
    win[28] = static_cast<unsigned char>(set.halftone_id);
  }
  win[26] = static_cast<unsigned char>(set.fakenbp ? 6 : set.nbp);
  unsigned bits46 = set.nbp == 1 ? 3 : 1;
  if (set.nbp != 1) win[25] = 2;
  win[42] = static_cast<unsigned char>((win[42] & 0x80) | (bits46 << 4) | (unsigned(set.gamma) & 0x0f));
  plat::pb16(win + 2, static_cast<uint16_t>(set.xdpi));
  plat::pb16(win + 4, static_cast<uint16_t>(set.ydpi));
  plat::pb32(win + 6, static_cast<uint32_t>(set.x));
  plat::pb32(win + 10, static_cast<uint32_t>(set.y));
  plat::pb32(win + 14, static_cast<uint32_t>(set.width));
  plat::pb32(win + 18, static_cast<uint32_t>(set.height));
  if (is60::window(fd, is60::SCN_SET_WINDOW, win) < 0) fail_errno(kDevice, "ioctl SCN_SET_WINDOW");
}

// The signals that end a run as the interrupt does.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// On the interrupt (and a hang-up, quit or termination): eject the sheet,
// take away the page being written, end.  Only calls that are safe in a
// signal handler.
void unloadpaper(int) {
  int ejected = is60::control(fd, is60::SCN_MEDIUM_POSITION, 0);
  if (have_pending) unlink(pending_temp);
  _exit(ejected < 0 ? kDevice : kFailed);
}

XwdPage page_description() {
  XwdPage p;
  p.nbp = set.nbp;
  p.shown_bpp = set.fakenbp ? 6 : set.nbp;
  p.omode = set.omode;
  p.dpi = set.xdpi;
  p.width = int(set.width);
  p.height = int(set.height);
  // Whole bytes for every pixel of a line.
  p.bytes_per_line = static_cast<uint32_t>((set.width * set.nbp + 7) / 8);
  return p;
}

// Takes away the page being written; a signal meanwhile waits, so that
// the handler never sees the name half-dropped.
void drop_pending() {
  sigset_t block = stop_signals(), old;
  sigprocmask(SIG_BLOCK, &block, &old);
  if (have_pending) {
    unlink(pending_temp);
    have_pending = 0;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A pipe or a terminal may take a block in parts; a regular file that
// takes less than all of it reports why on the next write.
void write_all(int out, const unsigned char *data, size_t n) {
  while (n > 0) {
    ssize_t w = write(out, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      int err = errno;
      drop_pending();
      errno = err;
      fail_errno(kDevice, "write output");
    }
    data += w;
    n -= size_t(w);
  }
}

void write_xwd_header(int out) {
  XwdPage p = page_description();
  std::vector<unsigned char> header = xwd_header(p), name = xwd_name_bytes(p), map = xwd_colormap(p);
  write_all(out, header.data(), header.size());
  write_all(out, name.data(), name.size());
  write_all(out, map.data(), map.size());
}

void scanpage(int out, unsigned char *buf) {
  write_xwd_header(out);
  for (;;) {
    ssize_t n = is60::read_page(fd, buf, size_t(set.bufsz));
    if (n == 0) return;
    if (n < 0) {
      int err = errno;
      drop_pending();
      errno = err;
      fail_errno(kDevice, "is60 read error");
    }
    write_all(out, buf, size_t(n));
  }
}

// Where a page goes: a descriptor written in place, or a temporary file
// renamed onto `final_path` when the page is whole.
struct Output {
  int fd = -1;
  bool through_temp = false;
  std::string final_path;
};

// `name` with the symbolic links of its last component followed, so that a
// rename replaces the file a link points at and not the link.
bool follow_links(const std::string &name, std::string &target) {
  target = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    if (size_t(n) == sizeof link - 1) {
      errno = ENAMETOOLONG;
      return false;
    }
    link[n] = 0;
    size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return false;
}

// Creates the temporary file beside `final_name` that a page is written to.
int create_temp(const std::string &final_name, mode_t mode) {
  std::string tmpl = final_name + ".XXXXXX";
  if (tmpl.size() >= sizeof pending_temp) {
    errno = ENAMETOOLONG;
    return -1;
  }
  sigset_t block = stop_signals(), old;
  sigprocmask(SIG_BLOCK, &block, &old);
  std::memcpy(pending_temp, tmpl.c_str(), tmpl.size() + 1);
  int out = mkstemp(pending_temp);
  int err = errno;
  if (out >= 0) {
    have_pending = 1;
    fchmod(out, mode);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return out;
}

// Opens where the page named `name` goes; false with errno set when it
// cannot be written.  A new file gets `new_mode`; a regular file keeps its
// mode and owner.  A regular file that cannot be replaced as it is (a hard
// link, a folder the user cannot write, an owner the user cannot give) is
// written in place, as the file itself allows.
bool open_output(const std::string &name, mode_t new_mode, Output &out) {
  out = Output{};
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    if (!follow_links(name, out.final_path)) return false;
    out.fd = create_temp(out.final_path, new_mode);
    out.through_temp = out.fd >= 0;
    return out.fd >= 0;
  }
  struct stat so;
  if (fstat(1, &so) == 0 && so.st_dev == st.st_dev && so.st_ino == st.st_ino) {
    // Standard output, under any name: the caller's descriptor as it is.
    out.fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    return out.fd >= 0;
  }
  if (!S_ISREG(st.st_mode)) {
    out.fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return out.fd >= 0;
  }
  if (!follow_links(name, out.final_path)) return false;
  // The file must be writable as it stands, as it would be for a write in
  // place; this descriptor is also the fallback.
  int direct = open(out.final_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (direct < 0) return false;
  if (st.st_nlink == 1) {
    int temp = create_temp(out.final_path, st.st_mode & 07777);
    struct stat ts;
    if (temp >= 0 && fstat(temp, &ts) == 0 &&
        ((ts.st_uid == st.st_uid && ts.st_gid == st.st_gid) || fchown(temp, st.st_uid, st.st_gid) == 0) &&
        fchmod(temp, st.st_mode & 07777) == 0) {
      close(direct);
      out.fd = temp;
      out.through_temp = true;
      return true;
    }
    if (temp >= 0) {
      close(temp);
      drop_pending();
    }
  }
  if (ftruncate(direct, 0) != 0) {
    int err = errno;
    close(direct);
    errno = err;
    return false;
  }
  out.fd = direct;
  return true;
}

void finish_page(const Output &out) {
  if (close(out.fd) != 0) {
    int err = errno;
    drop_pending();
    errno = err;
    fail_errno(kDevice, "write output");
  }
  if (!out.through_temp) return;
  sigset_t block = stop_signals(), old;
  sigprocmask(SIG_BLOCK, &block, &old);
  if (rename(pending_temp, out.final_path.c_str()) != 0) {
    int err = errno;
    drop_pending();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    fail_errno(kDevice, "write output");
  }
  have_pending = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int glimmet_main(int argc, char **argv) {
  set = Settings{};
  parse_options(argc, argv);
  checkbounds();

  void *raw = std::malloc(size_t(set.bufsz) + 4096);
  if (!raw) fail(kFailed, "malloc() failed\n");
  auto *buf = reinterpret_cast<unsigned char *>((reinterpret_cast<uintptr_t>(raw) + 4095) & ~uintptr_t(4095));

  if (optind >= argc) {
    std::fputs(kUsage, stderr);
    fail(kFailed, "Need a file name\n");
  }
  std::string operand = argv[optind];
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = 0644 & ~mask;

  fd = is60::open_device(is60::device_path);
  if (fd < 0) fail_errno(kDevice, "open");
  if (set.setparam) newparam();
  if (is60::control(fd, is60::SCN_SELECT_ADF, set.adfmode ? 1 : 0) < 0) fail_errno(kDevice, "ioctl SCN_SELECT_ADF");
  struct sigaction sa = {};
  sa.sa_handler = unloadpaper;
  sa.sa_mask = stop_signals();
  sigaction(SIGINT, &sa, nullptr);
  // A hang-up, quit or termination the caller ignores (nohup) stays ignored.
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction was;
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
  }

  if (!set.adfmode) {
    Output out;
    if (!open_output(operand, mode, out)) {
      int err = errno;
      std::fprintf(stderr, "%s: ", operand.c_str());
      errno = err;
      fail_errno(kDevice, "open");
    }
    scanpage(out.fd, buf);
    finish_page(out);
    return 0;
  }

  for (int i = 1;; ++i) {
    if (i == 100) fail(kFailed, "Too many pages\n");
    if (is60::control(fd, is60::SCN_MEDIUM_POSITION, 1) < 0) {
      if (errno != ENOSPC) fail_errno(kDevice, "ioctl SCN_MEDIUM_POSITION");
      std::fflush(stdout);
      std::fputs("Done and check ADF unit\n", stderr);
      if (is60::control(fd, is60::SCN_MEDIUM_POSITION, 0) < 0) fail_errno(kDevice, "ioctl SCN_MEDIUM_POSITION");
      return 0;
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", i);
    std::string name = operand + digits;
    Output out;
    if (!open_output(name, mode, out)) fail_errno(kDevice, "open output failed");
    scanpage(out.fd, buf);
    finish_page(out);
    if (!set.continueflag) {
      std::printf("Press any key to scan next page:");
      std::fflush(stdout);
      std::getchar();
    }
  }
}
