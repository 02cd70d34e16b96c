// A simulated IS60 scanner for tests, never linked by an installed
// program.  The device path names a directory that stands for the scanner:
//   window     the window block the get request returns (255 bytes; a
//              shorter file is padded with zeros)
//   page       the bytes of each page
//   sheets     the number of sheets in the feeder (text; default 0); a feed
//              request on an empty feeder fails with error number 28
//   maxread    the largest count one read returns (text; default no limit)
//   fail       lines "get N", "set N", "adf N", "medium N" or "read N": that
//              request (or every read) fails with error number N
//   wait_read  when present, a read waits until a signal ends the program
// It appends to "log" one line per request with its argument ("SET_WINDOW"
// with the 255 bytes in hexadecimal), and keeps the last block sent in
// "sent_window".  A feed restarts the page; the flat bed gives it once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/is60.h"

namespace is60 {

const char *device_path = "/dev/is60";

namespace {

struct Scanner {
  std::string dir;
  unsigned char window[kWindowSize] = {};
  std::vector<unsigned char> page;
  size_t pos = 0;
  long sheets = 0;
  size_t maxread = 0;  // 0: no limit
  int fail_get = 0, fail_set = 0, fail_adf = 0, fail_medium = 0, fail_read = 0;
  bool wait_read = false;
  int log_fd = -1;
};
Scanner sim;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Appends one line to the log with write alone, so that a signal handler
// may log its eject.
void log_line(const char *name, long value, bool with_value, const unsigned char *block = nullptr) {
  if (sim.log_fd < 0) return;
  char buf[16 + 2 * kWindowSize + 32];
  size_t n = 0;
  for (const char *p = name; *p; ++p) buf[n++] = *p;
  if (with_value) {
    buf[n++] = ' ';
    char digits[24];
    int d = 0;
    unsigned long v = value < 0 ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
    do {
      digits[d++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0) buf[n++] = '-';
    while (d) buf[n++] = digits[--d];
  }
  if (block) {
    static const char hex[] = "0123456789abcdef";
    buf[n++] = ' ';
    for (size_t i = 0; i < kWindowSize; ++i) {
      buf[n++] = hex[block[i] >> 4];
      buf[n++] = hex[block[i] & 15];
    }
  }
  buf[n++] = '\n';
  ssize_t w = write(sim.log_fd, buf, n);
  (void)w;
}

int fail_with(int err) {
  errno = err;
  return -1;
}

}  // namespace

int open_device(const char *path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  sim = Scanner{};
  sim.dir = path;
  std::string w = slurp(sim.dir + "/window");
  std::memcpy(sim.window, w.data(), w.size() < kWindowSize ? w.size() : kWindowSize);
  std::string p = slurp(sim.dir + "/page");
  sim.page.assign(p.begin(), p.end());
  sim.sheets = std::atol(slurp(sim.dir + "/sheets").c_str());
  long maxread = std::atol(slurp(sim.dir + "/maxread").c_str());
  sim.maxread = maxread > 0 ? size_t(maxread) : 0;
  std::istringstream fails(slurp(sim.dir + "/fail"));
  std::string what;
  int err;
  while (fails >> what >> err) {
    if (what == "get") sim.fail_get = err;
    else if (what == "set") sim.fail_set = err;
    else if (what == "adf") sim.fail_adf = err;
    else if (what == "medium") sim.fail_medium = err;
    else if (what == "read") sim.fail_read = err;
  }
  struct stat st;
  sim.wait_read = stat((sim.dir + "/wait_read").c_str(), &st) == 0;
  sim.log_fd = open((sim.dir + "/log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return fd;
}

int window(int, unsigned long request, unsigned char block[kWindowSize]) {
  if (request == SCN_GET_WINDOW) {
    log_line("GET_WINDOW", 0, false);
    if (sim.fail_get) return fail_with(sim.fail_get);
    std::memcpy(block, sim.window, kWindowSize);
    return 0;
  }
  if (request == SCN_SET_WINDOW) {
    log_line("SET_WINDOW", 0, false, block);
    if (sim.fail_set) return fail_with(sim.fail_set);
    std::ofstream(sim.dir + "/sent_window", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(block), kWindowSize);
    return 0;
  }
  return fail_with(EINVAL);
}

int control(int, unsigned long request, int value) {
  if (request == SCN_SELECT_ADF) {
    log_line("SELECT_ADF", value, true);
    return sim.fail_adf ? fail_with(sim.fail_adf) : 0;
  }
  if (request == SCN_MEDIUM_POSITION) {
    log_line("MEDIUM_POSITION", value, true);
    if (sim.fail_medium) return fail_with(sim.fail_medium);
    if (value == 1) {
      if (sim.sheets <= 0) return fail_with(ENOSPC);
      --sim.sheets;
      sim.pos = 0;
    }
    return 0;
  }
  return fail_with(EINVAL);
}

ssize_t read_page(int, void *buf, size_t count) {
  if (sim.fail_read) return fail_with(sim.fail_read);
  if (sim.wait_read)
    for (;;) pause();
  size_t n = sim.page.size() - sim.pos;
  if (count < n) n = count;
  if (sim.maxread && sim.maxread < n) n = sim.maxread;
  if (n) std::memcpy(buf, sim.page.data() + sim.pos, n);
  sim.pos += n;
  return ssize_t(n);
}

}  // namespace is60
