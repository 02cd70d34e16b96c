// mdlines: gives each procedure of a big-endian MIPS ELF program one line
// entry per instruction word in the symbolic tables of its .mdebug
// section, which GNU's assembler leaves without lines.  Test-only.
//
//   mdlines PROG < lines
//
// Each line of input is "ADDRESS LINE" (hexadecimal address, decimal line)
// for one instruction word; words not named get line 0.  A procedure owns
// the words from its address to the next procedure's, the last one up to
// the highest address named.  The tables are read and written through the
// symtab layer; the new tables go to the end of the file and the section
// header is pointed at them.  Exit status 0, or 2 with a message.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "platform/symtab.h"

namespace {

[[noreturn]] void fail(const std::string &m) {
  std::fprintf(stderr, "mdlines: %s\n", m.c_str());
  std::exit(2);
}

bool read_at(int fd, long off, void *buf, size_t n) { return pread(fd, buf, n, off) == ssize_t(n); }

uint32_t be32_at(int fd, long off) {
  unsigned char b[4];
  if (!read_at(fd, off, b, 4)) fail("short file");
  return plat::ub32(b);
}
uint16_t be16_at(int fd, long off) {
  unsigned char b[2];
  if (!read_at(fd, off, b, 2)) fail("short file");
  return uint16_t(b[0] << 8 | b[1]);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) fail("usage: mdlines PROG < lines");
  st_setmsgname("mdlines");
  int fd = open(argv[1], O_RDWR);
  if (fd < 0) fail(std::string("cannot open ") + argv[1]);
  unsigned char id[6];
  if (!read_at(fd, 0, id, 6) || std::memcmp(id, "\x7f" "ELF", 4) != 0 || id[4] != 1 || id[5] != 2)
    fail("not a big-endian 32-bit ELF file");
  const uint32_t shoff = be32_at(fd, 0x20);
  const uint16_t shentsize = be16_at(fd, 0x2e), shnum = be16_at(fd, 0x30), shstrndx = be16_at(fd, 0x32);
  if (shentsize < 40 || shstrndx >= shnum) fail("bad section headers");
  const uint32_t strs = be32_at(fd, long(shoff) + long(shstrndx) * shentsize + 16);
  long mdebug = -1;
  for (uint16_t i = 0; i < shnum; ++i) {
    long h = long(shoff) + long(i) * shentsize;
    char name[8] = {};
    if (!read_at(fd, long(strs) + be32_at(fd, h), name, 7)) continue;
    if (std::strcmp(name, ".mdebug") == 0) mdebug = h;
  }
  if (mdebug < 0) fail("no .mdebug section");
  if (lseek(fd, long(be32_at(fd, mdebug + 16)), SEEK_SET) < 0 || st_readst(fd, 'a', 0, nullptr, -1) != 0)
    fail("cannot read the symbolic tables");

  std::map<uint32_t, long> line_of;
  uint32_t end = 0;
  std::string a, l;
  while (std::cin >> a >> l) {
    uint32_t addr = uint32_t(std::strtoul(a.c_str(), nullptr, 16));
    line_of[addr] = std::strtol(l.c_str(), nullptr, 10);
    end = std::max(end, addr + 4);
  }

  // Every procedure, by address, to find where each one ends.
  std::vector<uint32_t> starts;
  for (long ifd = 0; ifd < st_ifdmax(); ++ifd) {
    CFDR *f = st_pcfd_ifd(ifd);
    for (const PDR &p : f->pd) starts.push_back(f->fd.adr + p.adr);
  }
  std::sort(starts.begin(), starts.end());
  for (long ifd = 0; ifd < st_ifdmax(); ++ifd) {
    CFDR *f = st_pcfd_ifd(ifd);
    f->line.clear();
    for (PDR &p : f->pd) {
      // A procedure's address counts from its file's.
      const uint32_t from = f->fd.adr + p.adr;
      auto next = std::upper_bound(starts.begin(), starts.end(), from);
      const uint32_t stop = next == starts.end() ? end : *next;
      p.iline = int32_t(f->line.size());
      p.lnLow = p.lnHigh = -1;
      for (uint32_t w = from; w < stop; w += 4) {
        auto it = line_of.find(w);
        long n = it == line_of.end() ? 0 : it->second;
        f->line.push_back(int32_t(n));
        if (p.lnLow < 0 || n < p.lnLow) p.lnLow = int32_t(n);
        if (n > p.lnHigh) p.lnHigh = int32_t(n);
      }
      if (stop <= from) p.iline = -1;
    }
    f->sync();
  }

  off_t at = lseek(fd, 0, SEEK_END);
  if (at < 0) fail("cannot seek");
  static const char pad[4] = {};
  if (at % 4 && write(fd, pad, size_t(4 - at % 4)) != ssize_t(4 - at % 4)) fail("cannot write");
  at = lseek(fd, 0, SEEK_END);
  if (st_writest(fd, -1) != 0) fail("cannot write the symbolic tables");
  const off_t size = lseek(fd, 0, SEEK_END) - at;
  unsigned char b[8];
  plat::pb32(b, uint32_t(at));
  plat::pb32(b + 4, uint32_t(size));
  if (pwrite(fd, b, 8, mdebug + 16) != 8 || close(fd) != 0) fail("cannot update the section header");
  return 0;
}
