// rumbel: prints the symbolic tables of one object: those after a COFF or
// ucode object's file header, an ELF file's .mdebug section, or a bare
// symbol-table file.  It only finds the tables; the symbol-table library
// loads and prints them.
//
// Every read is checked and the library checks every table it loads, so a
// damaged file ends in this program's messages; no fault handler is needed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libobj/records.h"
#include "platform/endian.h"
#include "platform/rt.h"
#include "platform/symtab.h"

// The words and the front-end hook the symbol-table library expects of
// every program that uses it.
int st_lang = 0;
int st_merge = 0;
void st_feinit() {}

namespace {

constexpr const char *kUsage =
    "Usage: rumbel [-options] {object|symfile}\n"
    "\t-a\tdense numbers\n"
    "\t-b\texternals\n"
    "\t-c\tsymbols\n"
    "\t-d\tprocedures\n"
    "\t-f\tfile descriptors\n"
    "\t-g\tauxiliaries\n"
    "\t-h\tlines\n"
    "\t-i\trelative file descriptors\n"
    "\t-n #\tnext arg is index of file to be dumped\n";
constexpr const char *kNoSymtab = "%s: Error: no symbol table, exiting\n";
constexpr const char *kCorrupted = "%s: Error: corrupted binary will try to dump\n";
// A read that found the file shorter than the record asked for sets no
// error number; it is reported in perror's form with this text.
constexpr const char *kShortFile = "unexpected end of file";

const char *progname = "rumbel";
const char *file = nullptr;
int fd = -1;

[[noreturn]] void usage() {
  std::fflush(stdout);
  std::fputs(kUsage, stderr);
  rt::exit(1);
}

[[noreturn]] void no_symtab() {
  std::fflush(stdout);
  std::fprintf(stderr, kNoSymtab, progname);
  rt::exit(1);
}

// Reads n bytes at off; a failure or a short read ends the run with the
// system's message for the file (or the short-file text).
void read_at(void *buf, size_t n, uint64_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, static_cast<char *>(buf) + done, n - done, off_t(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      std::perror(file);
      rt::exit(1);
    }
    if (r == 0) {
      std::fprintf(stderr, "%s: %s\n", file, kShortFile);
      rt::exit(1);
    }
    done += size_t(r);
  }
}

long mask_bit(char c) {
  switch (c) {
    case 'a': return ST_PDNS;
    case 'b': return ST_PEXTS;
    case 'c': return ST_PSYMS;
    case 'd': return ST_PPDS;
    case 'f': return ST_PFDS;
    case 'g': return ST_PAUXS;
    case 'h': return ST_PLINES;
    case 'i': return ST_PRFDS;
    default: return 0;
  }
}

bool is_coff_magic(uint16_t m) {
  switch (m) {
    case 0x140: case 0x142: case 0x160: case 0x162: case 0x163: case 0x166: case 0x180: case 0x182:
      return true;
    default:
      return false;
  }
}

bool is_swapped_coff_magic(uint16_t m) {
  switch (m) {
    case 0x4001: case 0x4201: case 0x6001: case 0x6201: case 0x6301: case 0x6601:
      return true;
    default:
      return false;
  }
}

long load_at(uint64_t off) {
  if (lseek(fd, off_t(off), SEEK_SET) < 0) return -1;
  return st_readst(fd, 'r', 0, nullptr, -1);
}

// The first .mdebug section of an ELF file, its header read in the file's
// own byte order.
long load_elf(const unsigned char *eh) {
  const plat::Codec &c = plat::codec(eh[5] == 1 ? plat::kLittle : plat::kBig);
  uint64_t shoff = c.r32(eh + 32);
  uint64_t shentsize = c.r16(eh + 46);
  uint64_t shnum = c.r16(eh + 48);
  uint64_t shstrndx = c.r16(eh + 50);
  if (shoff == 0 || shnum == 0 || shentsize < SHDRSZ || shstrndx >= shnum) no_symtab();

  unsigned char sh[SHDRSZ];
  read_at(sh, SHDRSZ, shoff + shstrndx * shentsize);
  uint64_t stroff = c.r32(sh + 16), strsize = c.r32(sh + 20);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::perror(file);
    rt::exit(1);
  }
  if (strsize > uint64_t(st.st_size)) {
    std::fprintf(stderr, "%s: %s\n", file, kShortFile);
    rt::exit(1);
  }
  std::vector<char> names(strsize + 1, '\0');
  read_at(names.data(), strsize, stroff);
  for (uint64_t i = 0; i < shnum; i++) {
    read_at(sh, SHDRSZ, shoff + i * shentsize);
    uint32_t name = c.r32(sh);
    if (name < strsize && std::strcmp(names.data() + name, ".mdebug") == 0) return load_at(c.r32(sh + 16));
  }
  no_symtab();
}

}  // namespace

int main(int argc, char **argv) {
  progname = argv[0];
  st_setmsgname(progname);

  long mask = 0;
  long index = -1;
  int next = 1;
  if (argc > 1 && argv[1][0] == '-') {
    next = 2;
    for (const char *p = argv[1] + 1; *p; p++) {
      if (*p == 'n') {
        if (next >= argc) usage();
        index = std::atoi(argv[next++]);
      } else if (long bit = mask_bit(*p)) {
        mask |= bit;
      } else {
        usage();
      }
    }
  }
  if (mask == 0) mask = -1;
  if (next >= argc) usage();
  file = argv[next];

  fd = open(file, O_RDONLY);
  if (fd < 0) {
    std::perror(file);
    rt::exit(1);
  }
  unsigned char head[ELFHSZ];
  read_at(head, filehdr::kSize, 0);
  uint16_t magic = plat::ub16(head);
  long rc;
  if (is_coff_magic(magic) || is_swapped_coff_magic(magic)) {
    filehdr fh;
    fh.read(head, is_coff_magic(magic) ? plat::kBigCodec : plat::kLittleCodec);
    if (fh.f_symptr == 0 || fh.f_nsyms == 0) no_symtab();
    rc = load_at(uint32_t(fh.f_symptr));
  } else {
    read_at(head, ELFHSZ, 0);
    if (std::memcmp(head, "\177ELF", 4) != 0) {
      close(fd);
      fd = -1;
      rc = st_readbinary(file, 'r');
    } else {
      rc = load_elf(head);
    }
  }
  // What loaded is still printed, but the run ends as a failure.
  if (rc != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, kCorrupted, progname);
  }
  if (index < 0) st_dump(nullptr, mask);
  else st_printfd(stdout, index, mask);
  std::fflush(stdout);
  rt::exit(rc != 0 ? 1 : 0);
}
