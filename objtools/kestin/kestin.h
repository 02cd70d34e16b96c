// kestin's passes.
#pragma once

#include <cstdint>

namespace kestin {

// Reads the options (exits with status 1 after a usage or option error) and
// returns the index of the first file argument.
int parse_options(int argc, char **argv);

// Hexadecimal text to a number; other characters are reported and add
// nothing.
uint32_t htoi(const char *text);

// Lists one file: a plain object, or every member of an archive.
void process(const char *file);

// Diagnostics: standard output is flushed first.
void report(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kestin
