// telmar's diagnostics: the ten message classes, the clean-up before a fatal
// class ends the run, the deferred gp warnings and the -y trace lines.
#include "diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "libobj/cmrlc.h"
#include "libobj/obj.h"
#include "messages.h"
#include "objfile.h"
#include "output.h"
#include "platform/gptab.h"
#include "tables.h"

// Decides what happens to each message the linker reports. error, fatal and the three library
// hooks are thin variadic wrappers around verror, which picks by class number what is counted,
// what is printed and whether the run ends. Texts given to gpwarn take another path: they are
// saved in a string space until dump_gpwarn writes them out together. The flags and the string
// space are shared file state, which reset_diag puts back for a fresh run.
void show_stats();

namespace {

constexpr char kAssertion[] = "assertion failed";

bool name_line_printed;
bool gpwarn_printed;
StringSpace gpwarn_space(false, true, msg::kGpwarnMemory);

void print_input_prefix(FILE *f = stderr) {
  if (!cur_obj || cur_obj->kind == K_SHARED) return;
  if (cur_obj->ar_name)
    std::fprintf(f, "%s(%s): ", cur_obj->name, cur_obj->ar_name);
  else
    std::fprintf(f, "%s: ", cur_obj->name);
}

void verror(int cls, const char *fmt, va_list ap) {
  // Silenced classes leave before anything is counted, so under Sflag they cannot affect the exit
  // status.
  if ((cls == 7 || cls == 8) && Sflag) return;
  // Classes 6 and 9 are counted even when bit 0 of warn_lev mutes them, because telmar_main still
  // uses the count for the exit status.
  if (cls == 6 || cls == 9) {
    ++warnings;
    if (warn_lev & 1) return;
  }
  std::fflush(stdout);
  if (!name_line_printed) {
    std::fprintf(stderr, msg::kNameLine, progname);
    name_line_printed = true;
  }
  if (cls < 1 || cls > 10) return;
  // Class 10 raises the error count yet returns below, so the run goes on but ends with status 1.
  if (cls <= 5 || cls == 10) ++errors;
  switch (cls) {
    case 3: std::fprintf(stderr, msg::kInternalError, progname); break;
    case 4:
      std::fputs(msg::kFormatError, stderr);
      print_input_prefix();
      break;
    case 5: std::fprintf(stderr, msg::kInternalLimit, progname); break;
    case 6:
    case 7:
    case 10: print_input_prefix(); break;
    default: break;
  }
  std::vfprintf(stderr, fmt, ap);
  // From here on only classes 1 to 5 remain, and they discard the output and exit.
  if (cls > 5) return;
  // An internal error or a failed assertion is the program's own fault.
  if (telmar_fault_fn && (cls == 3 || (cls == 1 && std::strncmp(fmt, kAssertion, sizeof kAssertion - 1) == 0))) {
    std::fflush(stderr);
    telmar_fault_fn();
  }
  cleanup_output();
  if (cls == 2) std::fprintf(stderr, msg::kUsage, progname, progname);
  if (cls == 5) {
    close_output();
    if (qflag) show_stats();
  }
  telmar_exit(1);
}

void lib_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(10, fmt, ap);
  va_end(ap);
}
void lib_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(9, fmt, ap);
  va_end(ap);
}
void lib_fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(1, fmt, ap);
  va_end(ap);
}

struct ClassName {
  int sc;
  const char *name;
};
constexpr ClassName kClassNames[] = {
    {0, "nil"},         {1, "text"},       {22, "init"},           {2, "data"},
    {3, "bss"},         {4, "register"},   {5, "absolute"},        {6, "undefined"},
    {21, "small undefined"}, {8, "bit field"}, {13, "small data"}, {14, "small bss"},
    {15, "read only data"},  {16, "var parameter"}, {17, "common"}, {18, "small common"},
    {26, "Fini"},
};

}  // namespace

void error(int cls, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(cls, fmt, ap);
  va_end(ap);
}

void fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(1, fmt, ap);
  va_end(ap);
  telmar_exit(1);  // reached only when a test's exit hook returns
}

void cleanup_output() { discard_output(); }

void bind_library_messages() {
  obj_set_message_hooks(lib_error, lib_warning, lib_fatal);
  cm_set_message_hook(lib_fatal);
  plat::set_msgname(progname);
}

// The text is cut to what fits in buf: vsnprintf returns the full length, so a 1500-character
// message gives n = 1500, clamped to the 1023 characters stored.
void gpwarn(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (n > int(sizeof buf) - 1) n = int(sizeof buf) - 1;
  gpwarn_space.save(buf, size_t(n));
}

void dump_gpwarn() {
  if (gpwarn_printed) return;
  // Set before the warn_lev test, so a muted dump also counts as done.
  gpwarn_printed = true;
  if (warn_lev & 1) return;
  std::fflush(stdout);
  for (int k = 0; k < gpwarn_space.chunks_used(); ++k) {
    const auto &c = gpwarn_space.chunk(k);
    std::fwrite(c.data, 1, size_t(c.used), stderr);
  }
}

// For classes 17 and 18 value is printed as a size; otherwise it is unused. Class 1 with
// is_external gives "definition of external text main".
void tracesym(int32_t value, int sc, const char *name, int is_external) {
  print_input_prefix(stdout);
  const char *cname = nullptr;
  for (const auto &c : kClassNames)
    if (c.sc == sc) cname = c.name;
  char unknown[32];
  // A class missing from the table, such as 9, is shown by its number.
  if (!cname) {
    std::snprintf(unknown, sizeof unknown, "storage class %d", sc);
    cname = unknown;
  }
  if (sc == 17 || sc == 18) {
    std::fprintf(stdout, "definition of %s %s size %d\n", cname, name, int(value));
    return;
  }
  std::fputs(sc == 6 || sc == 21 ? "reference to " : "definition of ", stdout);
  if (is_external) std::fputs("external ", stdout);
  std::fprintf(stdout, "%s %s\n", cname, name);
}

void reset_diag() {
  name_line_printed = false;
  gpwarn_printed = false;
  gpwarn_space.clear();
}
