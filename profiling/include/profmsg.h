// The message unit and the checked allocators shared by the profile
// reporter and the shared-object checker.  Every diagnostic goes to
// standard error as one line behind the program's prefix ("vornic: Error: "
// ...); `info` writes to standard output.  A program picks its variant once
// at start-up: the reporter's, where `error` ends the run, or the checker's
// ("check: " prefixes), where `error` returns and the program keeps its own
// exit status.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace profmsg {

enum Variant { kVornic, kCheck };
void set_variant(Variant v);
Variant variant();

// Non-zero: warnings print nothing.
extern int suppress_warnings;

// The core: drops one trailing newline from the format, writes the prefix
// and the message, then " : " and the system's text for errno and a newline
// (with_errno) or a newline; stop ends the run with status 1.
void error_routine(int stop, int with_errno, const char *prefix, const char *fmt, va_list ap);

void info(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void myperror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_perror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void internal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void panic(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Allocation that never returns a null pointer: running out of memory is
// reported through `error` and ends the run with status 1.
void *smalloc(size_t size);
void *scalloc(size_t count, size_t size);
char *savestr(const char *text);
// Kept for its callers; it finds nothing.
void *find_files(const char *name);

}  // namespace profmsg
