// The platform library's own error, warning and fatal messages.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gptab.h"

namespace plat {
namespace {

std::string g_name;

void say(const char *severity, const char *fmt, va_list ap) {
  // Pending standard output goes out first, so the two streams keep their order on a shared
  // terminal.
  std::fflush(stdout);
  // With no program name the severity is dropped too, so an error and a warning look alike.
  if (!g_name.empty()) std::fprintf(stderr, "%s: %s: ", g_name.c_str(), severity);
  std::vfprintf(stderr, fmt, ap);
  std::fflush(stderr);
}

}  // namespace

// Null becomes the empty name, since a std::string must not be assigned a null pointer.
void set_msgname(const char *name) { g_name = name ? name : ""; }
const char *msgname() { return g_name.c_str(); }

void error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Error", fmt, ap);
  va_end(ap);
}

void warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Warning", fmt, ap);
  va_end(ap);
}

void fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Fatal", fmt, ap);
  va_end(ap);
  std::exit(1);
}

}  // namespace plat
