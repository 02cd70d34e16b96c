// The dynamic part's message printers.
#include "dynmsg.h"

#include <cstdarg>
#include <cstdio>

#include "globals.h"

// Prints printf-style messages on standard error, each headed by the program's name and its kind;
// the three printers share one helper, and internal() then ends the run.
int no_warnings = 0;

namespace {

void say(const char *head, const char *fmt, va_list ap) {
  // Pending standard output goes first, so the two streams keep their order on a shared terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s:", progname, head);
  std::vfprintf(stderr, fmt, ap);
}

}  // namespace

void Info(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Info", fmt, ap);
  va_end(ap);
}

void warning(const char *fmt, ...) {
  if (no_warnings) return;
  va_list ap;
  va_start(ap, fmt);
  say("Warning", fmt, ap);
  va_end(ap);
}

void internal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Internal", fmt, ap);
  va_end(ap);
  std::fflush(stderr);
  if (telmar_fault_fn) telmar_fault_fn();
  telmar_exit(1);
}
