// bootpentry: registers a diskless client by appending its Ethernet address
// to the Ethernet table and a boot entry to the boot server's table.  Both
// tables are opened before either is written; when an append fails, each
// table is cut back to its earlier size, so a failure leaves both as they
// were.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bootpentry.h"

const char *ethers_path = "/etc/inet/ethers";
const char *bootptab_path = "/etc/inet/bootptab";

namespace {

constexpr int kFail = 255;

// Text written into a boot-table field: anything else could end the field
// or the entry and add options or entries of its own.
bool safe_field(std::string_view s) {
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

// The table opened for appending, created when missing (as "a+" does);
// `created` tells whether this open made it, so that a later failure can
// take it away again.
int open_table(const char *path, bool &created) {
  created = false;
  int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
  }
  if (fd < 0) std::fprintf(stderr, "can't open %s file\n", path);
  return fd;
}

// One table being appended to: its size before this run, so that a failed
// run can cut it back, and whether this run created it.
struct Table {
  const char *path;
  int fd = -1;
  bool created = false;
  off_t size = 0;
};

bool open_and_measure(Table &t) {
  t.fd = open_table(t.path, t.created);
  if (t.fd < 0) return false;
  struct stat st;
  if (fstat(t.fd, &st) != 0) {
    std::fprintf(stderr, "can't open %s file\n", t.path);
    return false;
  }
  t.size = st.st_size;
  return true;
}

bool append(const Table &t, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(t.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "can't write %s file\n", t.path);
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Takes back what this run wrote: a table it created goes, another is cut
// back to its earlier size.
void restore(const Table &t) {
  if (t.created) {
    unlink(t.path);
  } else if ((t.fd >= 0 ? ftruncate(t.fd, t.size) : truncate(t.path, t.size)) != 0) {
    std::fprintf(stderr, "can't restore %s file\n", t.path);
  }
}

}  // namespace

int bootpentry_main(int argc, char **argv) {
  if (argc < 3) return kFail;
  const char *addr_text = argv[1];
  const char *host = argv[2];
  const char *suffix = argc > 3 ? argv[3] : "";

  struct ether_addr *ea = ether_aton(addr_text);
  if (!ea) {
    std::fprintf(stderr, "%s is not a valid ethernet address, try again\n", addr_text);
    return kFail;
  }
  struct ether_addr addr = *ea;
  if (!safe_field(host)) {
    std::fprintf(stderr, "%s is not a valid host name, try again\n", host);
    return kFail;
  }
  if (!safe_field(suffix)) {
    std::fprintf(stderr, "%s is not a valid template suffix, try again\n", suffix);
    return kFail;
  }
  struct hostent *he = gethostbyname(host);
  if (!he || he->h_addrtype != AF_INET || !he->h_addr_list[0]) {
    std::fprintf(stderr, "can't find %s in hosts database\n", host);
    return kFail;
  }
  struct in_addr in;
  std::memcpy(&in, he->h_addr_list[0], sizeof in);
  std::string ip = inet_ntoa(in);

  static const char hex[] = "0123456789ABCDEF";
  std::string hw;
  for (unsigned char b : addr.ether_addr_octet) {
    hw += hex[b >> 4];
    hw += hex[b & 15];
  }
  std::string comment = std::string("# diskless machine ") + host + "\n";
  std::string ethers_lines = comment + ether_ntoa(&addr) + "\t" + host + "\n";
  std::string boot_lines = comment + host + ":tc=kwil" + suffix + ":ht=ethernet:ha=" + hw + ":ip=" + ip + ":\n";

  // A file-size limit makes an append fail like a full disk instead of
  // ending the run between the two tables; the interrupt and its kin wait
  // until both tables are whole again.
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t hold, old_mask;
  sigemptyset(&hold);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&hold, sig);
  sigprocmask(SIG_BLOCK, &hold, &old_mask);

  Table ethers{ethers_path}, boot{bootptab_path};
  bool ok = open_and_measure(ethers) && open_and_measure(boot) && append(ethers, ethers_lines) &&
            append(boot, boot_lines);
  // Only a table this run opened is restored; one it could not open is
  // left alone.
  if (!ok)
    for (Table *t : {&ethers, &boot})
      if (t->fd >= 0) restore(*t);
  // A close can still report a failed write (a full disk over the
  // network); both tables are then taken back by name.
  bool closed = true;
  for (Table *t : {&ethers, &boot}) {
    if (t->fd >= 0 && close(t->fd) != 0 && ok) {
      std::fprintf(stderr, "can't write %s file\n", t->path);
      closed = false;
    }
    t->fd = -1;
  }
  if (!closed) {
    restore(ethers);
    restore(boot);
    ok = false;
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return ok ? 0 : kFail;
}
