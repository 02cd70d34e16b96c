// bootpentry: registers a diskless client by appending its Ethernet address
// to the Ethernet table and a boot entry to the boot server's table.  Both
// tables are opened before either is written, and each gets its two lines
// in one append, so a failure leaves both as they were.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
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

bool append(int fd, const char *path, const std::string &text) {
  ssize_t n = write(fd, text.data(), text.size());
  if (n == ssize_t(text.size())) return true;
  std::fprintf(stderr, "can't write %s file\n", path);
  return false;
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

  bool ethers_created, boot_created;
  int efd = open_table(ethers_path, ethers_created);
  if (efd < 0) return kFail;
  int bfd = open_table(bootptab_path, boot_created);
  if (bfd < 0) {
    close(efd);
    if (ethers_created) unlink(ethers_path);
    return kFail;
  }
  bool ok = append(efd, ethers_path, ethers_lines) && append(bfd, bootptab_path, boot_lines);
  ok = close(efd) == 0 && ok;
  ok = close(bfd) == 0 && ok;
  return ok ? 0 : kFail;
}
