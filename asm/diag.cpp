// The diagnostics writer, internal assertions, option names, argument
// buffers, growing arrays and the symbol-table library's hooks.
#include "diag.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "globals.h"
#include "platform/rt.h"
#include "platform/symtab.h"

// Writes reports to stderr and keeps the worst severity of the run. A report flushes standard
// output, looks up the current file name in the symbol table, lets name_and_line print the prefix
// and record the severity, then adds its own text. The place comes from the shared currentfile and
// currentline, so these must be set before reporting. Fatal symbol-table reports and a failed
// array growth end in ostrel_exit, while other reports return to their caller. The remaining
// helpers match option names, cut arguments and measure files.
const char *const sev_string[4] = {"Internal", "Error", "Warning", "Info"};

namespace {

// The result is a view into the caller's characters, not a copy; an all-blank text gives an empty
// view.
std::string_view trim_blanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Standard output is flushed before each report, so listings and messages
// interleave as they were produced.
void begin_report() { std::fflush(stdout); }

}  // namespace

void name_and_line(const char *file, int sev) {
  // While an info report is open in verbose mode, a further one returns at once; any other kind
  // first breaks the line and closes it.
  if (verbose && doing_info) {
    if (sev == kInfo) return;
    std::fputc('\n', stderr);
    doing_info = false;
  }
  // Lower numbers are worse, so the minimum keeps the worst seen: a warning (2) after an error (1)
  // leaves 1.
  severity = uint8_t(std::min<int>(severity, sev));
  if (sev == kError) debugflag = 0;
  // An info report gets no prefix; it only marks itself open for the check above.
  if (sev == kInfo) {
    doing_info = true;
    return;
  }
  std::fprintf(stderr, "ostrel: %s: ", sev_string[sev]);
  if (file && *file) std::fputs(file, stderr);
  std::fprintf(stderr, ", line %d: ", currentline);
}

// The symbol-table lookup may itself report an error, which would come back here for the name. The
// recursion flag makes that nested call return an empty name instead of looping.
const char *get_filename() {
  if (currentfile == -1 || recursion) return "";
  recursion = true;
  const char *name = st_str_idn(currentfile);
  recursion = false;
  if (!name || name == st_noname()) return "";
  return name;
}

void call_name_and_line(int sev) { name_and_line(get_filename(), sev); }

void posterror(std::string_view message, const char *extra, int sev) {
  // Recorded before the nowarnflag test, so that with warnexitflag set even a suppressed warning
  // counts towards severity.
  if (warnexitflag) severity = uint8_t(std::min<int>(severity, sev));
  if ((sev == kWarning || sev == kInfo) && nowarnflag) return;
  begin_report();
  call_name_and_line(sev);
  message = trim_blanks(message);
  std::fwrite(message.data(), 1, message.size(), stderr);
  if (extra && *extra) std::fprintf(stderr, ": %s", extra);
  std::fputc('\n', stderr);
}

void postcerror(const char *text, int sev) {
  begin_report();
  call_name_and_line(sev);
  if (text && *text) std::fprintf(stderr, "%s\n", text);
}

void call_perror(int sev, const char *text) {
  // Saved first, because the stdio calls below may change errno.
  const int err = errno;
  begin_report();
  call_name_and_line(sev);
  if (text && *text) std::fprintf(stderr, "%s: ", text);
  std::fprintf(stderr, "%s\n", std::strerror(err));
  std::fflush(stderr);
}

void new_error() {
  call_perror(kError, "");
  std::fflush(stderr);
}

void assertion_failed(std::string_view condition, std::string_view unit, int line) {
  begin_report();
  call_name_and_line(kInternal);
  unit = trim_blanks(unit);
  std::fwrite(unit.data(), 1, unit.size(), stderr);
  std::fprintf(stderr, ", line %d: \n", line);
  // The condition is a NUL-terminated text inside its field.
  condition = condition.substr(0, std::min(condition.find('\0'), condition.size()));
  // Without a NUL, find returns npos and the minimum keeps the whole field.
  if (!condition.empty()) {
    std::fwrite(condition.data(), 1, condition.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
  severity = kInternal;
}

// ---- hooks of the symbol-table library ----

namespace {
// The symbol-table library's three report kinds differ only in the lead,
// the severity and whether the run ends.
void st_report(const char *lead, int sev, const char *fmt, va_list ap) {
  begin_report();
  // The lead precedes the usual prefix, as in "libvessa--ostrel: Error: ".
  std::fputs(lead, stderr);
  call_name_and_line(sev);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
}
}  // namespace

void st_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  st_report("libvessa--", kError, fmt, ap);
  va_end(ap);
  ostrel_exit(1);
}

void st_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  st_report("\nlibvessa--", kWarning, fmt, ap);
  va_end(ap);
}

void st_internal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  st_report("libvessa--", kInternal, fmt, ap);
  va_end(ap);
  ostrel_exit(1);
}

void st_printf_2(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void st_printf_3(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// ---- options and arguments ----

const char opt_strings[kNumOptions + 1][32] = {
    "-EB", "-EL", "-G", "-M", "-NR", "-O", "-O0", "-O1", "-O2", "-O3",
    "-O4", "-R", "-RD", "-T", "-fli", "-f", "-f0", "-f1", "-f2", "-f3",
    "-f4", "-g", "-g0", "-g1", "-g2", "-g3", "-l", "-o", "-p", "-p0",
    "-p1", "-p2", "-p3", "-r", "-t", "-v", "-w", "-w1", "-w2", "-w3",
    "-newreorg", "-no_const_opts", "-no_lui_opts", "-no_div_rem_opts", "-no_branch_to_jump",
    "-no_autoinc_b", "-no_autoinc_load", "-no_at_compression", "-no_swapping", "-no_branch_target",
    "-oldreorg", "-mips2", "-mips3", "-mips4", "-nopool", "-align8", "-align16", "-align32",
    "-align64", "-align_common", "-gp_warn", "-non_pic", "-r3000", "-r4000", "-r6000",
    "-r6000LHU", "-r6000LWL", "-trapuv", "-nopeep", "-peepdbg", "-noswpipe", "-swpdbg",
    "-nosymregs", "-xbb", "-excpt", "-diag", "-mednat", "-dwopcode", "-64data", "-fp32reg",
    "",
};

// The match is exact, and the result is the row number, so reordering opt_strings changes what
// callers receive. An unknown name gives kNumOptions.
int which_opt(const char *name) {
  for (int i = 0; i < kNumOptions; ++i)
    if (std::strcmp(name, opt_strings[i]) == 0) return i;
  return kNumOptions;
}

namespace {

template <size_t N>
void get_string(int i, char (&buf)[N]) {
  rt::get_arg(i, buf, N);
  // Guarantees that the loop finds a blank, so a 32-byte buffer holds at most 31 characters of
  // text.
  buf[N - 1] = ' ';
  // null_terminate: the text ends at its first blank.
  const size_t limit = std::min<size_t>(N, 1024);
  for (size_t k = 0; k < limit; ++k)
    if (buf[k] == ' ') {
      buf[k] = '\0';
      return;
    }
}

}  // namespace

void get_lstring(int i, char (&buf)[32]) { get_string(i, buf); }
void get_sstring(int i, char (&buf)[1024]) { get_string(i, buf); }

// Length of an 80-character blank-padded message without its padding; an all-blank one counts as
// the full 80.
int eindex(const char *message) {
  int n = 80;
  while (n > 0 && message[n - 1] == ' ') --n;
  return n == 0 ? 80 : n;
}

// Makes element index valid, and count changes only on success. From 0, index 5 gives 1024
// elements; from 1024, index 1024 gives 2048 and index 5000 gives 5001. The old pointer is ignored
// when count is 0, and otherwise must be replaced by the result, since realloc may move the block.
void *grow_array(int32_t &count, int32_t index, size_t element_size, void *old, bool zero_fill) {
  const int32_t before = count;
  // 64 bits wide, so doubling a large count cannot overflow before the range check.
  int64_t want;
  if (count == 0) want = index < 1024 ? 1024 : int64_t(index) + 1;
  else {
    want = int64_t(count) * 2;
    if (want <= index) want = int64_t(index) + 1;
  }
  void *p = nullptr;
  if (want <= INT32_MAX && size_t(want) <= SIZE_MAX / element_size) {
    // Cleared so that a stale value is not reported as the cause of a failed allocation.
    errno = 0;
    p = count == 0 ? std::malloc(size_t(want) * element_size)
                   : std::realloc(old, size_t(want) * element_size);
    if (!p && errno == 0) errno = ENOMEM;
  } else {
    errno = ENOMEM;
  }
  if (!p) {
    new_error();
    ostrel_exit(1);
  }
  count = int32_t(want);
  // Only the added elements are cleared; the earlier ones keep their contents.
  if (zero_fill)
    std::memset(static_cast<char *>(p) + size_t(before) * element_size, 0,
                size_t(want - before) * element_size);
  return p;
}

long filesize(FILE *f) {
  if (!f) return -1;
  // fstat sees what has reached the file, so output still in the stdio buffer is not counted.
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return -1;
  return long(st.st_size);
}

void ltoa(long n, char (&buf)[32]) { std::snprintf(buf, sizeof buf, "%ld", n); }

void ostrel_exit(int status) { rt::exit(status); }
