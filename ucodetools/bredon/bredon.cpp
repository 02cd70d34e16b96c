// bredon: wraps a binary ucode file and its symbol-table file into a ucode
// object: a file header, one ".ucode" section header, the ucode bytes as
// they are, then the symbolic tables.
//
// Everything about the inputs is checked before the output is created, and
// a failed write removes what was written, so a bad run never leaves a
// broken object under the output's name nor destroys an earlier one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "libobj/records.h"
#include "platform/endian.h"
#include "platform/forward.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "ucode.h"

namespace bredon {
namespace {

constexpr const char *kUsage = "Usage: %s [-o outfile] file.F file.T\n";
constexpr const char *kOpening = "%s: Error: opening %s: ";
constexpr const char *kReadingSymtab = "%s: Error: reading symbol table from %s: ";
constexpr const char *kNotBegin = "%s: Error: expected begin ucode as first ucode\n";
constexpr const char *kFileHeader = "%s: Error: cannot write file header to %s: ";
constexpr const char *kSectionHeader = "%s: Error: cannot write section header to %s: ";
constexpr const char *kUcodes = "%s: Error: cannot write ucodes to %s: ";
constexpr const char *kSymtab = "%s: Error: cannot write symbol table to %s: ";
constexpr const char *kDefaultOutput = "a.out";

constexpr uint32_t kHeadersSize = filehdr::kSize + scnhdr::kSize;  // 60
constexpr int32_t kSymbolCount = 96;  // the symbolic header's size, whatever the tables hold

const char *progname = "bredon";
const char *outname = nullptr;
int outfd = -1;

// Removes a half-written output; a device or pipe named as output is left.
void drop_output() {
  if (outfd < 0) return;
  struct stat st;
  if (fstat(outfd, &st) == 0 && S_ISREG(st.st_mode)) unlink(outname);
  close(outfd);
  outfd = -1;
}

// The message, then the system's text for errno (perror with an empty text).
[[noreturn]] void fail_errno(const char *fmt, const char *name) {
  int saved = errno;
  std::fflush(stdout);
  std::fprintf(stderr, fmt, progname, name);
  errno = saved;
  std::perror("");
  drop_output();
  rt::exit(1);
}

[[noreturn]] void usage() {
  std::fprintf(stderr, kUsage, progname);
  rt::exit(1);
}

void hook(const char *severity, const char *fmt, va_list ap) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: ", progname, severity);
  std::vfprintf(stderr, fmt, ap);
  std::fflush(stderr);
  drop_output();
  rt::exit(1);
}

// Writes every byte; false with errno set when the system refused.
bool write_all(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace
}  // namespace bredon

// The symbol-table library's message hooks: every one ends the run.
void st_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bredon::hook("Error", fmt, ap);
}
void st_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bredon::hook("Warning", fmt, ap);
}
void st_internal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bredon::hook("Internal", fmt, ap);
}

int main(int argc, char **argv) {
  using namespace bredon;
  progname = argv[0];
  st_setmsgname(progname);

  int i = 1;
  while (i < argc && (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "-mips2") ||
                      !std::strcmp(argv[i], "-mips3")))
    i++;
  outname = kDefaultOutput;
  if (i < argc && !std::strcmp(argv[i], "-o")) {
    if (i + 1 >= argc) usage();
    outname = argv[i + 1];
    i += 2;
  }
  if (i + 1 >= argc) usage();
  const char *uname = argv[i];
  const char *tname = argv[i + 1];

  int ufd = open(uname, O_RDONLY);
  if (ufd < 0) fail_errno(kOpening, uname);
  long rc = st_readbinary(tname, 'r');
  if (rc < 0) {
    // An unsound table sets no error number of its own.
    if (rc != -2) errno = EINVAL;
    fail_errno(kReadingSymtab, tname);
  }

  uini();
  ugetinitfd(ufd);
  initur("");
  static Bcrec first;
  static Stringtext chars;
  readuinstr(first, chars);
  if (first.Opc != Ubgn) {
    std::fprintf(stderr, kNotBegin, progname);
    rt::exit(1);
  }
  struct stat st;
  if (lseek(ufd, 0, SEEK_SET) != 0 || fstat(ufd, &st) != 0) fail_errno(kOpening, uname);
  const long n = long(st.st_size);
  // The offsets of the header are 32-bit words.
  if (st.st_size > off_t(INT32_MAX) - off_t(kHeadersSize)) {
    errno = EFBIG;
    fail_errno(kOpening, uname);
  }

  outfd = open(outname, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (outfd < 0) fail_errno(kOpening, outname);

  filehdr fh;
  fh.f_magic = first.I1 != 0 ? MIPSELUMAGIC : MIPSEBUMAGIC;
  fh.f_nscns = 1;
  fh.f_timdat = int32_t(std::time(nullptr));
  fh.f_symptr = int32_t(n + long(kHeadersSize));
  fh.f_nsyms = kSymbolCount;
  fh.f_opthdr = 0;
  fh.f_flags = 0;
  unsigned char fbytes[filehdr::kSize];
  fh.write(fbytes, plat::kBigCodec);

  scnhdr sh;
  std::memcpy(sh.s_name, ".ucode\0\0", 8);
  sh.s_size = int32_t(n);
  sh.s_scnptr = int32_t(kHeadersSize);
  sh.s_flags = STYP_UCODE;
  unsigned char sbytes[scnhdr::kSize];
  sh.write(sbytes, plat::kBigCodec);

  if (!write_all(outfd, fbytes, sizeof fbytes)) fail_errno(kFileHeader, outname);
  if (!write_all(outfd, sbytes, sizeof sbytes)) fail_errno(kSectionHeader, outname);
  errno = 0;
  if (plat::forward(ufd, outfd, n) != n) {
    // A write cut short sets no error number of its own.
    if (errno == 0) errno = EIO;
    fail_errno(kUcodes, outname);
  }
  errno = 0;
  if (st_writest(outfd, -1) != 0) {
    if (errno == 0) errno = EIO;
    fail_errno(kSymtab, outname);
  }
  close(ufd);
  int last = outfd;
  outfd = -1;
  if (close(last) != 0) {
    int saved = errno;
    struct stat ost;
    if (stat(outname, &ost) == 0 && S_ISREG(ost.st_mode)) unlink(outname);
    errno = saved;
    fail_errno(kSymtab, outname);
  }
  rt::exit(0);
}
