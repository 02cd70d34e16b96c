// Floating-point literals: texts in decimal or in the assembler's
// hexadecimal notation converted to IEEE single, double and extended values
// and stored in the target byte order; the literal pools; and the test for
// the 10-bit short floating immediate.
#pragma once

#include <cstdint>
#include <string>

// The value of a literal: up to 16 bytes, most significant first in hi.
struct FpValue {
  uint64_t hi = 0;  // single: the 32 bits in the low half; double: the 64 bits
  uint64_t lo = 0;  // extended: the last 8 bytes
};

// The current record's literal (kind 13 single, 11 double, 44 extended).
void parsefpconst(unsigned kind);
// The literal's characters without blanks; the input is left at its last
// continuation record.  False when the text runs past the end of the file.
bool get_fp_string(uint32_t length, std::string &out);
void fpstring_to_memory(const char *text, unsigned kind, int32_t repeat);
// d rounded to single as the hardware rounds, infinity beyond the largest
// single; the overflow flag of <cfenv> is raised then.
float round_to_single(double d);
FpValue do_decimal_fp(const char *text, unsigned kind);
FpValue do_hex_fp(const char *text, unsigned kind);
// A constant in .rdata under a new anonymous symbol; returns its record and
// its symbol number.
int32_t emit_fp_const(const char *text, unsigned kind, int32_t &number);
// A constant appended to .lit4 (segment 5) or .lit8 (6): its offset from the
// pool's start as a signed 16-bit displacement.
int32_t emit_pool_const(const char *text, int segment);
int32_t short_s(uint32_t bits);
int32_t short_d(uint32_t high, uint32_t low);
void reset_fplit();
