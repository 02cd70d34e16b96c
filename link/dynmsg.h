// The message printers of the dynamic part and the code conversion: an
// information line, a warning and an internal failure, each headed by the
// program's name, on standard error.
#pragma once

void Info(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints and ends the run with status 1.
[[noreturn]] void internal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Silences warning(); nothing sets it, so warnings always show.
extern int no_warnings;
