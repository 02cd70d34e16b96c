// Floating-point literals of binasm: conversion, storage and pools.
#include "fplit.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "directives.h"
#include "globals.h"
#include "reader.h"
#include "stglue.h"
#include "symbols.h"

namespace {

// Converts the text of a floating-point literal to target bits and stores them in a segment.
// parsefpconst takes the text from the input and either queues it as a pseudo element or hands it
// to fpstring_to_memory, which picks the decimal or hexadecimal conversion. emit_fp_const and
// emit_pool_const reuse that path for single constants by switching currsegment around the call,
// so it must be restored afterwards. short_s and short_d stand apart and test whether a value fits
// a ten-bit code.
constexpr std::string_view kUnit = "ostrelfp";
// Limits the overflow message of emit_pool_const to one until reset_fplit clears it.
bool pool_too_big = false;

int size_of(unsigned kind) { return kind == ifloat ? 4 : kind == idouble ? 8 : 16; }

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint64_t double_bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

}  // namespace

float round_to_single(double d) {
  // Beyond the largest single (by half an ulp or more) the result is
  // infinity; the conversion itself is left to the hardware.
  volatile double dv = d;
  // The last place of FLT_MAX is worth 2^104, so half of it is 2^103.
  if (std::isfinite(dv) && std::fabs(dv) > double(FLT_MAX) &&
      std::fabs(dv) >= double(FLT_MAX) + std::ldexp(1.0, 103)) {
    // Raised by hand, because returning the constant sets no flag and do_decimal_fp looks for one.
    std::feraiseexcept(FE_OVERFLOW);
    return std::signbit(dv) ? -INFINITY : INFINITY;
  }
  return static_cast<float>(dv);
}

void reset_fplit() { pool_too_big = false; }

// On failure `out` is left as it was; on success it holds the text without its spaces.
bool get_fp_string(uint32_t length, std::string &out) {
  std::string raw;
  if (!binasm_take_text(length, raw)) return false;
  out.clear();
  for (char c : raw)
    if (c != ' ') out += c;
  return true;
}

FpValue do_decimal_fp(const char *text, unsigned kind) {
  FpValue v;
  if (moxieflag) {
    // No value is produced: zero bytes are stored in its place.
    posterror("-M forbidden when assembler runs on a MIPS machine", "", kError);
    return v;
  }
  if (kind == ifloat) {
    // Flags left by earlier arithmetic would otherwise cause a false warning.
    std::feclearexcept(FE_ALL_EXCEPT);
    const float f = round_to_single(std::strtod(text, nullptr));
    if (std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW))
      posterror("Floating exception in conversion to binary", "", kWarning);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    // A single takes the low 32 bits of `hi`; a double takes all 64.
    v.hi = b;
    return v;
  }
  v.hi = double_bits(std::strtod(text, nullptr));
  if (kind == iextended) posterror("Extended-precision floating point not supported", "", kError);
  return v;
}

FpValue do_hex_fp(const char *text, unsigned kind) {
  FpValue v;
  const char *p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  for (int i = 0; i < 2 && *p; ++i) ++p;  // "0x"
  // The digit string: at most 24 hexadecimal digits, the first at the top.
  unsigned __int128 digits = 0;
  int ndigits = 0;
  auto put = [&](int d) {
    // Digit k, counted from 0, lands at bit 92 - 4k, so the 24th ends at bit 0. Further digits are
    // counted but dropped without rounding.
    if (ndigits < 24) digits |= (unsigned __int128)(unsigned(d)) << (92 - 4 * ndigits);
    ++ndigits;
  };
  int nonzero = 0;
  bool bad_integer = false;
  for (; *p && *p != '.' && *p != 'h'; ++p) {
    const int d = hexval(*p);
    if (d <= 0) continue;
    // Zeros are skipped and a single 1 is accepted: "01" passes, while "11" and "2" do not.
    if (++nonzero > 1 || d != 1) bad_integer = true;
    if (nonzero == 1) put(d);
  }
  if (bad_integer) posterror("Only \"1\" or \"0\" allowed left of binary point", text, kError);
  const bool denormal = nonzero == 0;
  // Keeps the place of the integer digit, so that the fraction starts at the second digit in
  // either case.
  if (denormal) put(0);
  if (*p == '.')
    for (++p; *p && *p != 'h'; ++p) {
      const int d = hexval(*p);
      if (d >= 0) put(d);
    }
  const int bias = kind == ifloat ? 127 : kind == idouble ? 1023 : 16383;
  const int64_t limit = kind == ifloat ? 255 : kind == idouble ? 2047 : 32767;
  // Without an 'h' part the exponent is 0, which is stored as the bias.
  int64_t field = bias;
  if (*p == 'h') {
    ++p;
    // After "h0x" the digits are the stored field itself; otherwise a decimal exponent gets the
    // bias added. For a double, "h1" and "h0x400" both give 1024.
    if (p[0] == '0' && p[1] == 'x') {
      field = 0;
      for (p += 2; *p; ++p) {
        const int d = hexval(*p);
        if (d < 0) break;
        // Growth stops once the limit is passed, so a long digit string cannot overflow `field`
        // and is still reported.
        if (field <= limit) field = field * 16 + d;
      }
    } else {
      field = int64_t(std::strtol(p, nullptr, 10)) + bias;
    }
  }
  if (field < 0 || field > limit) {
    posterror("Exponent out of range", text, kError);
    // The limit is all ones, so it works as a mask and keeps the exponent out of the sign bit.
    field &= limit;
  }
  // A leading 0 calls for a stored exponent of 0, as in "0x0.8h0x0".
  if (denormal && field != 0 && kind != iextended) posterror("Illegally denormalized fraction", text, kError);
  const unsigned __int128 mask96 = ((unsigned __int128)1 << 96) - 1;
  // Shifting by 4 drops the integer digit. The extended format stores that bit, so a shift by 3
  // leaves it at the top of the 96 bits.
  const unsigned __int128 frac = (digits << (kind == iextended ? 3 : 4)) & mask96;
  const uint64_t top64 = uint64_t(frac >> 32);
  const uint64_t sign = negative ? 1 : 0;
  if (kind == ifloat) {
    v.hi = sign << 31 | uint64_t(field) << 23 | (top64 >> 41);
  } else if (kind == idouble) {
    // Takes the top 52 fraction bits. "0x1.8" has field 1023 and fraction 8 at the top, which
    // gives 0x3ff8000000000000, or 1.5.
    v.hi = sign << 63 | uint64_t(field) << 52 | (top64 >> 12);
  } else {
    v.hi = sign << 63 | uint64_t(field) << 48;
    v.lo = top64;
  }
  return v;
}

void fpstring_to_memory(const char *text, unsigned kind, int32_t repeat) {
  if (kind != ifloat && kind != idouble && kind != iextended) {
    assertion_failed("which = ifloat", kUnit, 300);
    return;
  }
  const int seg = currsegment;
  const int32_t alignment = kind == ifloat || (isa >= 1 && opts.align == 2) ? 4 : 8;
  // Must come before seg_ic is read below, since aligning can move it.
  definealabel(seg, alignment);
  // Finds the 'x' with or without a sign in front. The tests run left to right, so none reads past
  // the terminator.
  const bool hex = text[0] && (text[1] == 'x' || (text[1] && text[2] == 'x'));
  if (hex && moxieflag) posterror("brisant does not support hex floating point with -M", "", kError);
  const FpValue v = hex ? do_hex_fp(text, kind) : do_decimal_fp(text, kind);
  if (!is_real_segment(seg)) {
    assertion_failed("CurrSegment in realsegments", kUnit, 320);
    return;
  }
  if (seg_ic[seg] % 4 != 0 && aligning && opts.align >= 2)
    posterror(".float or .double not on word boundary", "", kError);
  const int n = size_of(kind);
  // The product is formed in 64 bits, so a large repeat count cannot wrap around.
  if (repeat > 0 && !room_for(seg, int64_t(repeat) * n)) return;
  if (repeat > 1) {
    unsigned char pattern[16];
    if (n == 16) {
      // The halves follow the target's byte order: `hi` comes first on a big-endian target.
      store_target(pattern, bigendian ? v.hi : v.lo, 8);
      store_target(pattern + 8, bigendian ? v.lo : v.hi, 8);
    } else {
      store_target(pattern, v.hi, n);
    }
    // When the run is not taken, the loop below stores the copies one by one.
    if (append_run(seg, pattern, n, int64_t(repeat) * n)) return;
  }
  for (int32_t i = 0; i < repeat; ++i) {
    const int32_t l = seg_ic[seg];
    if (n == 16) {
      byte_at_a_time(seg, bigendian ? v.hi : v.lo, l, 8);
      byte_at_a_time(seg, bigendian ? v.lo : v.hi, l + 8, 8);
    } else {
      byte_at_a_time(seg, v.hi, l, n);
    }
    seg_ic[seg] = l + n;
  }
}

void parsefpconst(unsigned kind) {
  const binasm_rec &r = binasm_current();
  // Read before get_fp_string moves the input past the text.
  const int32_t repeat = r.value2();
  std::string text;
  if (!get_fp_string(uint32_t(r.value1()), text)) return;
  // In segment 0 the literal becomes a pseudo element, so it keeps its place among instructions
  // still waiting in the buffer.
  if (currsegment == 0) {
    // `text` ends with this call but the element is used later, so it needs its own copy.
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (!copy) {
      new_error();
      return;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    keep_pseudo_text(copy);
    fill_pseudo(14, int32_t(kind), repeat, 0, copy, nullptr);
    return;
  }
  fpstring_to_memory(text.c_str(), kind, repeat);
}

// Creates a new symbol in segment 9 and stores the value there. The caller gets the record as the
// result and the number through `number`.
int32_t emit_fp_const(const char *text, unsigned kind, int32_t &number) {
  number = idn_for_data();
  enterstp(number);
  const int32_t rec = enterlabel(number);
  defineasym(number, 9);
  const uint8_t saved = currsegment;
  currsegment = 9;
  fpstring_to_memory(text, kind, 1);
  currsegment = saved;
  return rec;
}

int32_t emit_pool_const(const char *text, int segment) {
  // A signed 16-bit offset reaches only 65536 bytes of pool.
  if (seg_ic[segment] >= 65536) {
    if (!pool_too_big) posterror("Too many float literals--compile with \"-Wb,-nopool\"", "", kError);
    pool_too_big = true;
    return 0;
  }
  // Taken before the store, which is right as long as each pool holds items of one size and needs
  // no padding.
  const int32_t offset = seg_ic[segment];
  const uint8_t saved = currsegment;
  currsegment = uint8_t(segment);
  fpstring_to_memory(text, segment == 5 ? ifloat : idouble, 1);
  currsegment = saved;
  // Folds the offset into signed 16 bits: 40000 becomes -25536.
  return offset >= 32768 ? offset - 65536 : offset;
}

// The code is the sign times 512 plus nine bits; 511 stands for zero and 1024 for a value that
// does not fit. 1.0 is 0x3f800000 and gives 496.
int32_t short_s(uint32_t s) {
  if (s == 0) return 511;
  const uint32_t f = (s >> 19) & 511;
  // Bits 28 and 29 must repeat this bit and bit 30 must be its opposite, so the dropped bits can
  // be rebuilt. 1.9375 would yield 511 and is refused, as that code means zero.
  const uint32_t top = f >> 8;
  if ((s & 0x7ffff) != 0 || ((s >> 30) & 1) == top || ((s >> 29) & 1) != top || ((s >> 28) & 1) != top ||
      f == 511)
    return 1024;
  return int32_t((s >> 31) * 512 + f);
}

int32_t short_d(uint32_t h, uint32_t l) {
  if (l != 0) return 1024;
  // Both zeros have a code here: 511, or 1023 when negative. short_s returns 1024 for a negative
  // zero.
  if ((h & 0x7fffffffu) == 0) return int32_t((h >> 31) * 512 + 511);
  const uint32_t f = (h >> 16) & 511;
  const uint32_t top = f >> 8;
  if ((h & 0xffff) != 0 || ((h >> 30) & 1) == top) return 1024;
  // The double's exponent is three bits longer, so five bits must repeat `top` instead of two. 1.0
  // again gives 496.
  for (int b = 25; b <= 29; ++b)
    if (((h >> b) & 1) != top) return 1024;
  if (f == 511) return 1024;
  return int32_t((h >> 31) * 512 + f);
}
