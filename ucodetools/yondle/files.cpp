// yondle's files: the input ucode and symbol table read whole, the feedback
// file, the force file of procedure names, the output written in one piece,
// and the fatal-error routine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "messages.h"
#include "platform/endian.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "yondle.h"

// The symbol-table library calls this hook after every load; yondle has no
// front-end set-up of its own, so it does nothing.
void st_feinit() {}

namespace yondle {
namespace {

constexpr uint32_t kFeedbackStamp = 0x64656566;  // "deef"
constexpr int kForceLine = 256;

std::vector<FILE *> forcefiles;  // open until the program ends

// Reads the whole file into a fresh array; the fatal messages name what
// failed.  One read may deliver less than asked, so it reads until every
// byte is in.
void read_whole(const char *name, const char *open_msg, const char *read_msg, const char *alloc_msg,
                unsigned char **start, unsigned char **end) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) fatal(open_msg, name);
  struct stat st;
  if (fstat(fd, &st) != 0) fatal(msg::kStatus, name);
  size_t size = size_t(st.st_size);
  auto *buf = static_cast<unsigned char *>(std::malloc(size ? size : 1));
  if (!buf) fail(alloc_msg, g.progname, int(size));
  size_t done = 0;
  while (done < size) {
    ssize_t r = read(fd, buf + done, size - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;  // the file became shorter while read
      fatal(read_msg, name);
    }
    done += size_t(r);
  }
  close(fd);
  *start = buf;
  *end = buf + size;
}

bool on_list(const name_node *list, const char *name) {
  if (!name || !*name) return false;
  for (; list; list = list->next)
    if (std::strcmp(list->name, name) == 0) return true;
  return false;
}

}  // namespace

[[noreturn]] void fail(const char *fmt, ...) {
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  rt::exit(1);
}

[[noreturn]] void fatal(const char *fmt, ...) {
  int e = errno;
  std::fflush(stdout);
  // glibc names every error number it has a text for.
  if (e > 0 && strerrorname_np(e)) std::fprintf(stderr, msg::kFatalPrefix, g.progname, std::strerror(e));
  else std::fprintf(stderr, msg::kFatalUnknown, g.progname, e);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  rt::exit(1);
}

void *xalloc(size_t bytes, const char *what) {
  void *p = std::calloc(1, bytes ? bytes : 1);
  if (!p) fail(msg::kNoMemory, g.progname, static_cast<long long>(bytes), what);
  return p;
}

void get_ufile(unsigned char **start, unsigned char **end) {
  read_whole(g.infile, msg::kOpenInput, msg::kReadInput, msg::kNoUcodeArray, start, end);
  if (g.symfile && st_readbinary(g.symfile, 'r') < 0) fail(msg::kReadbinary, g.progname, g.symfile);
}

void get_feedback_file(unsigned char **start, unsigned char **end) {
  *start = *end = nullptr;
  if (!g.doinline || !g.feedbackfile) return;
  unsigned char *b, *e;
  read_whole(g.feedbackfile, msg::kOpenFeedback, msg::kReadFeedback, msg::kNoFeedbackBuffer, &b, &e);
  // A file shorter than the stamp shows the bytes it has as the number.
  uint32_t stamp = 0;
  for (const unsigned char *q = b; q < e && q < b + 4; q++) stamp = stamp << 8 | *q;
  if (e - b < 4 || stamp != kFeedbackStamp) fail(msg::kStamp, g.progname, stamp, kFeedbackStamp);
  *start = b;
  *end = e;
}

void put_ufile(const unsigned char *start, const unsigned char *end) {
  int fd = open(g.outfile, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) fatal(msg::kOpenOutput, g.outfile);
  size_t size = size_t(end - start), done = 0;
  while (done < size) {
    ssize_t w = write(fd, start + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int e = w < 0 ? errno : EIO;
      // No half-written program is left under the output's name; a device
      // named as output is left alone.
      struct stat st;
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) unlink(g.outfile);
      close(fd);
      errno = e;
      fatal(msg::kWriteOutput, g.outfile);
    }
    done += size_t(w);
  }
  if (close(fd) != 0) {
    int e = errno;
    unlink(g.outfile);
    errno = e;
    fatal(msg::kWriteOutput, g.outfile);
  }
}

void read_inlinefile(const char *path) {
  FILE *f = std::fopen(path, "r");
  if (!f) fail(msg::kForcefileOpen, g.progname, path);
  forcefiles.push_back(f);
  char line[kForceLine];
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    if ((line[0] != '+' && line[0] != '-') || len == 0 || line[len - 1] != '\n')
      fail(msg::kForcefileLine, g.progname, path, line);
    line[len - 1] = '\0';
    auto *node = static_cast<name_node *>(std::malloc(sizeof(name_node) + 4));
    if (!node) fail(msg::kNamelist, g.progname);
    std::strcpy(node->name, line + 1);
    name_node *&head = line[0] == '+' ? g.head_inline : g.head_noinline;
    node->next = head;
    head = node;
  }
}

void close_forcefiles() {
  for (FILE *f : forcefiles) std::fclose(f);
  forcefiles.clear();
}

int dont_inline(const char *name) { return on_list(g.head_noinline, name) ? 1 : 0; }
int force_inline(const char *name) { return on_list(g.head_inline, name) ? 1 : 0; }

}  // namespace yondle
