// The message unit and checked allocation.
#include "profmsg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace profmsg {

int suppress_warnings = 0;

namespace {

Variant g_variant = kVornic;

struct Prefixes {
  const char *warning, *error, *fatal, *internal;
};
// Rows are picked by the numeric value of Variant, so they must stay in the enum's order: kVornic
// is row 0, kCheck row 1.
constexpr Prefixes kPrefixes[] = {
    {"vornic: Warning: ", "vornic: Error: ", "vornic: Fatal: ", "vornic: Internal: "},
    {"check: Warning: ", "check: Error: ", "check: Fatal: ", "check: Internal: "},
};
const Prefixes &pfx() { return kPrefixes[g_variant]; }

[[noreturn]] void stop_run() {
  std::fflush(nullptr);
  std::exit(1);
}

}  // namespace

void set_variant(Variant v) { g_variant = v; }
Variant variant() { return g_variant; }

namespace {

// Formats in two passes, first measuring and then filling, so a message of any length fits. A null
// format or prefix counts as empty text.
void write_message(int with_errno, int saved, const char *prefix, const char *fmt, va_list ap) {
  std::string f = fmt ? fmt : "";
  // Just one newline goes: "x\n\n" still prints an empty line after x.
  if (!f.empty() && f.back() == '\n') f.pop_back();
  va_list aq;
  // The measuring pass uses up its argument list, so it works on a copy and leaves ap intact for
  // the pass that writes.
  va_copy(aq, ap);
  int n = std::vsnprintf(nullptr, 0, f.c_str(), aq);
  va_end(aq);
  std::string line = prefix ? prefix : "";
  if (n > 0) {
    std::string body(size_t(n), '\0');
    // The size passed counts the terminating NUL, which lands on the string's own terminator.
    std::vsnprintf(body.data(), body.size() + 1, f.c_str(), ap);
    line += body;
  }
  if (with_errno) {
    line += " : ";
    line += std::strerror(saved);
  }
  line += '\n';
  // Standard output first, so that listings and messages keep their order.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void error_routine(int stop, int with_errno, const char *prefix, const char *fmt, va_list ap) {
  // Taken before any other call, since formatting and flushing may change errno before its text is
  // looked up.
  const int saved = errno;
  // The message's storage is gone before a stop ends the run: an exit that
  // returns to a caller (the fuzzing harness) unwinds no frame.
  write_message(with_errno, saved, prefix, fmt, ap);
  if (stop) stop_run();
}

// Expands to several statements, declares ap and expects a parameter named fmt, so it can't be the
// body of an unbraced if.
#define PROFMSG_VA(stop, with_errno, prefix)        \
  va_list ap;                                        \
  va_start(ap, fmt);                                 \
  error_routine(stop, with_errno, prefix, fmt, ap);  \
  va_end(ap)

void info(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

void warning(const char *fmt, ...) {
  if (suppress_warnings) return;
  PROFMSG_VA(0, 0, pfx().warning);
}

void error(const char *fmt, ...) { PROFMSG_VA(g_variant == kVornic, 0, pfx().error); }
void myperror(const char *fmt, ...) { PROFMSG_VA(0, 1, pfx().error); }
void fatal(const char *fmt, ...) {
  PROFMSG_VA(1, 0, pfx().fatal);
  // error_routine isn't declared noreturn, so this call is what keeps the [[noreturn]] promise in
  // the compiler's eyes.
  stop_run();
}
void fatal_perror(const char *fmt, ...) {
  PROFMSG_VA(1, 1, pfx().fatal);
  stop_run();
}
void internal(const char *fmt, ...) {
  PROFMSG_VA(1, 0, pfx().internal);
  stop_run();
}
void panic(const char *fmt, ...) {
  PROFMSG_VA(1, 0, pfx().internal);
  stop_run();
}
void message(const char *fmt, ...) { PROFMSG_VA(0, 0, ""); }

void *smalloc(size_t size) {
  // malloc(0) may return null, which would be mistaken for running out of memory; one byte is
  // requested instead.
  void *p = std::malloc(size ? size : 1);
  if (!p) {
    error("error return from malloc cannot allocate memory\n");
    // Reached under kCheck, where error returns; without it the caller would receive a null
    // pointer.
    stop_run();
  }
  return p;
}

void *scalloc(size_t count, size_t size) {
  void *p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) {
    error("error return from calloc cannot allocate memory\n");
    stop_run();
  }
  return p;
}

char *savestr(const char *text) {
  size_t n = std::strlen(text) + 1;
  auto *p = static_cast<char *>(smalloc(n));
  std::memcpy(p, text, n);
  return p;
}

void *find_files(const char *) { return nullptr; }

}  // namespace profmsg
