// The array utilities and the 64-bit multiply of the profiling tools,
// shared by the profile reporter, the reorder-list converter and the
// statistics program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace profutil {

uint32_t u_min(uint32_t a, uint32_t b);
uint32_t u_max(uint32_t a, uint32_t b);
// True when the low 8 bits of c are a character code from "0" to "9".
bool isadigit(int c);
// The first character of text that is not a decimal digit (at the latest
// its terminator).
const char *find_nondigit(const char *text);
char *find_nondigit(char *text);
// malloc and realloc that end the program with status 1, after the system's
// error text behind `what`, when no memory is left.  The fourth argument of
// check_realloc is not used.
void *check_alloc(size_t size, const char *what);
void *check_realloc(void *block, size_t size, const char *what, int extra);
// The full product of two 32-bit words as a pair, low word first.
void mul64(uint32_t result[2], uint32_t a, uint32_t b);

}  // namespace profutil
