// The run-time of the fixed-width-string programs: blank-padded names,
// text files read a character at a time and written with the width rules
// of those programs, command-line arguments as padded strings, dynamic
// records, the processor clock, the unmatched-case report, and an exit
// that flushes every stream and the buffers other layers register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace rt {

// ---- blank-padded strings ----

// The text of a padded name: up to the first NUL, at most cap characters,
// trailing blanks dropped.
std::string_view padded(const char *s, size_t cap);
// The text up to the first NUL or blank, at most cap characters (file names
// of the word layer end there).
std::string_view cut_at_blank(const char *s, size_t cap);
// Copy text into a cap-character field and fill the rest with blanks.
void pad_copy(char *dst, size_t cap, std::string_view text);
// Length of a padded field without its trailing blanks (0 when all blank).
size_t trimmed_len(const char *s, size_t cap);

// ---- text files ----

// One text file: opened for reading by reset or for writing by rewrite, or
// bound to a standard stream.  Reading keeps one character of look-ahead.
class Text {
 public:
  Text() = default;
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  ~Text();

  FILE *stream() const { return fp_; }
  bool is_open() const { return fp_ != nullptr; }
  const std::string &name() const { return name_; }

 private:
  friend Text &input();
  friend Text &output();
  friend Text &err();
  friend bool reset(Text &, std::string_view);
  friend void rewrite(Text &, std::string_view);
  friend void close(Text &);

  FILE *fp_ = nullptr;
  std::string name_;
  bool std_ = false;  // a standard stream: never closed here
};

Text &input();   // standard input
Text &output();  // standard output
Text &err();     // the error file: standard error

// Opens the named file for reading (trailing blanks of the name ignored).
// A file that cannot be opened ends the run: the system's message for the
// name on standard error, status 1.  Reopening rewinds.
bool reset(Text &f, std::string_view name);
inline bool reset(Text &f, const char *padded_name, size_t cap) { return reset(f, padded(padded_name, cap)); }
// Creates or truncates the named file for writing; failure ends the run as
// for reset.
void rewrite(Text &f, std::string_view name);
inline void rewrite(Text &f, const char *padded_name, size_t cap) { rewrite(f, padded(padded_name, cap)); }
void close(Text &f);

// Reading.  peek_char and next_char answer -1 at end of file.
int peek_char(Text &f);
int next_char(Text &f);
bool eof(Text &f);
bool eoln(Text &f);     // at a newline or at end of file
void readln(Text &f);   // skips the rest of the line and its newline

// Writing.  write_string: width 0 writes the text without its trailing
// blanks; a width above the length writes width - length blanks and then the
// whole text; any other width writes the first width characters.
void write_string(Text &f, const char *text, size_t length, size_t width);
void write_string(Text &f, std::string_view text);
void write_char(Text &f, char c);
void write_blanks(Text &f, size_t n);
// Numbers right-aligned in width columns (0: no padding; a longer number is
// written whole), in radix 2 to 16 with lower-case digits.
void write_integer(Text &f, int64_t value, int width, int radix = 10);
void write_cardinal(Text &f, uint64_t value, int width, int radix = 10);
void writeln(Text &f);
void flush(Text &f);

// ---- arguments ----

void init_args(int argc, char **argv);
int argc();
// Argument i (0 is the program) as a blank-padded copy in cap characters;
// an index past the last argument gives blanks.
void get_arg(int i, char *buf, size_t cap);

// ---- dynamic records ----

// A record from the default arena heap; out of memory ends the run with a
// message and status 1.
void *newrec(size_t bytes);
void dispose(void *p);

// ---- clock, case errors, exit ----

// Processor (user) time of the process in milliseconds.
int64_t clock(int kind = 1);

inline constexpr const char *kCaseErrorFormat =
    "No case matches value in case statement on page %d line %d file %s.\n";
// Reports an unmatched case on standard error and returns.
void caseerror(int page, int line, const char *file);

// Registers a routine that runs once when the program ends, by exit below or
// by returning from main (buffers of other layers flush through it).
void at_exit(void (*fn)());
// Runs the registered routines, flushes every stream and ends the process.
// A routine that itself ends the run while this is under way ends it at
// once with its status.
[[noreturn]] void exit(int status);
// A driver that runs a program's logic many times in one process (a fuzzing
// harness) ends each run here instead: exit then runs the registered
// routines, makes them runnable again and calls the hook, which must not
// return (it long-jumps back into the driver).  Null restores the default.
void set_exit_hook(void (*hook)(int status));

}  // namespace rt
