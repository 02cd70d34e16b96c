// The run-time of the fixed-width-string programs.
#include "platform/rt.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alloc.h"

namespace rt {

// ---- blank-padded strings ----

std::string_view padded(const char *s, size_t cap) {
  // The scan stops at the first NUL or at cap, then trailing blanks are stripped, so blanks inside
  // the text survive: "a b" padded to 12 bytes gives "a b". The view points into s and is valid
  // only as long as that buffer.
  size_t n = 0;
  while (n < cap && s[n] != '\0') n++;
  while (n > 0 && s[n - 1] == ' ') n--;
  return std::string_view(s, n);
}

std::string_view cut_at_blank(const char *s, size_t cap) {
  size_t n = 0;
  while (n < cap && s[n] != '\0' && s[n] != ' ') n++;
  return std::string_view(s, n);
}

void pad_copy(char *dst, size_t cap, std::string_view text) {
  // Longer text is cut without notice and no NUL is ever written, so readers of dst have to be
  // given cap as well.
  size_t n = text.size() < cap ? text.size() : cap;
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, ' ', cap - n);
}

// Unlike padded, this does not look for a NUL: a NUL byte counts as text, and only blanks at the
// end are dropped.
size_t trimmed_len(const char *s, size_t cap) {
  while (cap > 0 && s[cap - 1] == ' ') cap--;
  return cap;
}

// ---- text files ----

Text::~Text() {
  // The three standard streams are only borrowed, so std_ keeps them from being closed here and in
  // close.
  if (fp_ && !std_) std::fclose(fp_);
}

Text &input() {
  static Text t;
  // The binding is made on demand. If the file was reset to a named file and then closed, fp_ is
  // null again and the next call goes back to stdin.
  if (!t.fp_) {
    t.fp_ = stdin;
    t.std_ = true;
    t.name_ = "input";
  }
  return t;
}

Text &output() {
  static Text t;
  if (!t.fp_) {
    t.fp_ = stdout;
    t.std_ = true;
    t.name_ = "output";
  }
  return t;
}

Text &err() {
  static Text t;
  if (!t.fp_) {
    t.fp_ = stderr;
    t.std_ = true;
    t.name_ = "err";
  }
  return t;
}

namespace {

[[noreturn]] void open_failure(const std::string &name) {
  // errno is saved first because the flush may overwrite it before strerror needs it.
  int e = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(e));
  rt::exit(1);
}

}  // namespace

bool reset(Text &f, std::string_view name) {
  close(f);
  f.name_.assign(name);
  f.fp_ = std::fopen(f.name_.c_str(), "r");
  if (!f.fp_) open_failure(f.name_);
  f.std_ = false;
  return true;
}

void rewrite(Text &f, std::string_view name) {
  close(f);
  f.name_.assign(name);
  f.fp_ = std::fopen(f.name_.c_str(), "w");
  if (!f.fp_) open_failure(f.name_);
  f.std_ = false;
}

void close(Text &f) {
  if (f.fp_ && !f.std_) std::fclose(f.fp_);
  // A standard stream keeps its fp_, so closing it has no effect and it can still be used. For a
  // named file the null makes a second close harmless.
  if (!f.std_) f.fp_ = nullptr;
}

int peek_char(Text &f) {
  if (!f.stream()) return -1;
  int c = std::getc(f.stream());
  // The character goes back into the stream, so the next read sees it again. One character of
  // push-back is what the C library guarantees, and no more is needed here.
  if (c != EOF) std::ungetc(c, f.stream());
  return c == EOF ? -1 : c;
}

int next_char(Text &f) {
  if (!f.stream()) return -1;
  int c = std::getc(f.stream());
  return c == EOF ? -1 : c;
}

bool eof(Text &f) { return peek_char(f) < 0; }

bool eoln(Text &f) {
  int c = peek_char(f);
  // End of file counts as end of line, so a loop that runs until eoln also ends on a last line
  // without a newline.
  return c < 0 || c == '\n';
}

void readln(Text &f) {
  int c;
  do c = next_char(f);
  while (c >= 0 && c != '\n');
}

void write_string(Text &f, const char *text, size_t length, size_t width) {
  // Width 0 means the natural length without trailing blanks. A larger width right-justifies, and
  // a smaller one keeps the leading characters: "ab  " gives "ab" at 0, "   ab  " at 7 and "ab "
  // at 3.
  if (width == 0) {
    while (length > 0 && text[length - 1] == ' ') length--;
  } else if (width > length) {
    write_blanks(f, width - length);
  } else {
    length = width;
  }
  std::fwrite(text, 1, length, f.stream());
}

void write_string(Text &f, std::string_view text) { std::fwrite(text.data(), 1, text.size(), f.stream()); }

void write_char(Text &f, char c) { std::putc(c, f.stream()); }

void write_blanks(Text &f, size_t n) {
  static const char kBlanks[64] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n > 0) {
    // Blanks go out in blocks of at most 64, so n = 70 takes two writes, of 64 and 6.
    size_t k = n < sizeof kBlanks ? n : sizeof kBlanks;
    std::fwrite(kBlanks, 1, k, f.stream());
    n -= k;
  }
}

namespace {

void write_number(Text &f, bool negative, uint64_t magnitude, int width, int radix) {
  if (radix < 2 || radix > 16) radix = 10;
  // Radix 2 is the longest case: 64 digits and a sign make 65 characters, which fit in 72.
  char digits[72];
  size_t n = 0;
  // Digits come out lowest first and are reversed below. The test is at the end so that zero still
  // yields one digit.
  do {
    digits[n++] = "0123456789abcdef"[magnitude % unsigned(radix)];
    magnitude /= unsigned(radix);
  } while (magnitude != 0);
  if (negative) digits[n++] = '-';
  // The sign is already counted in n, so -42 at width 6 gets three blanks. A number wider than the
  // field is written whole, unlike a string.
  if (width > 0 && size_t(width) > n) write_blanks(f, size_t(width) - n);
  char out[72];
  for (size_t i = 0; i < n; i++) out[i] = digits[n - 1 - i];
  std::fwrite(out, 1, n, f.stream());
}

}  // namespace

void write_integer(Text &f, int64_t value, int width, int radix) {
  // Negating in unsigned arithmetic avoids the signed overflow of INT64_MIN, whose magnitude
  // becomes 9223372036854775808.
  uint64_t mag = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  write_number(f, value < 0, mag, width, radix);
}

void write_cardinal(Text &f, uint64_t value, int width, int radix) { write_number(f, false, value, width, radix); }

void writeln(Text &f) { std::putc('\n', f.stream()); }

void flush(Text &f) {
  if (f.stream()) std::fflush(f.stream());
}

// ---- arguments ----

namespace {
int g_argc = 0;
char **g_argv = nullptr;
}  // namespace

void init_args(int argc, char **argv) {
  g_argc = argc;
  // Only the pointer is kept, so the caller's array must outlive every get_arg call.
  g_argv = argv;
}

int argc() { return g_argc; }

void get_arg(int i, char *buf, size_t cap) {
  if (i < 0 || i >= g_argc || !g_argv || !g_argv[i]) {
    std::memset(buf, ' ', cap);
    return;
  }
  pad_copy(buf, cap, g_argv[i]);
}

// ---- dynamic records ----

void *newrec(size_t bytes) {
  void *p = xmalloc(bytes);
  if (!p) {
    std::fflush(stdout);
    std::fputs("new: out of memory\n", stderr);
    rt::exit(1);
  }
  return p;
}

void dispose(void *p) { xfree(p); }

// ---- clock, case errors, exit ----

int64_t clock(int) {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  // User CPU time in milliseconds, without system time: 2 s and 345678 us give 2345.
  return int64_t(ru.ru_utime.tv_sec) * 1000 + ru.ru_utime.tv_usec / 1000;
}

void caseerror(int page, int line, const char *file) {
  // Flushing stdout first keeps the report after the program's earlier output when both go to the
  // same place. The function then returns, so the run continues.
  std::fflush(stdout);
  std::fprintf(stderr, kCaseErrorFormat, page, line, file);
}

namespace {

constexpr int kMaxHooks = 16;
void (*g_hooks[kMaxHooks])();
int g_nhooks = 0;
bool g_exiting = false;
void (*g_exit_hook)(int) = nullptr;

void run_hooks() {
  // The flag makes the second call do nothing when exit has already run the routines and std::exit
  // then calls this through atexit.
  if (g_exiting) return;
  g_exiting = true;
  // Routines run in reverse order of registration, as atexit does.
  for (int i = g_nhooks - 1; i >= 0; i--) g_hooks[i]();
}

}  // namespace

void at_exit(void (*fn)()) {
  // Registering run_hooks with atexit makes the routines run also when the program returns from
  // main or calls std::exit directly.
  if (g_nhooks == 0) std::atexit(run_hooks);
  for (int i = 0; i < g_nhooks; i++)
    if (g_hooks[i] == fn) return;
  if (g_nhooks < kMaxHooks) g_hooks[g_nhooks++] = fn;
}

void set_exit_hook(void (*hook)(int status)) { g_exit_hook = hook; }

void exit(int status) {
  if (g_exit_hook && !g_exiting) {
    run_hooks();
    std::fflush(nullptr);
    // Cleared before the hook is called because the hook may leave by throwing. Otherwise the next
    // exit in this process would be taken for a failure during exit and skip the routines.
    g_exiting = false;
    g_exit_hook(status);
  }
  if (g_exiting) {
    // A hook failed while the program was already ending.
    std::fflush(nullptr);
    // _Exit runs no atexit handlers and need not flush stdio, hence the flush just before it.
    std::_Exit(status);
  }
  run_hooks();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace rt
