// The arithmetic of MIPS relocation fields that the assembler's local
// resolution and the link editor's relocation share: the high half with its
// carry, the addend of a high/low pair, the range tests and the one
// read-modify-write of a field in a section's byte order.
#pragma once

#include <cstdint>

#include "platform/endian.h"

namespace relfield {

inline constexpr int32_t sext16(uint32_t w) { return int32_t(int16_t(uint16_t(w & 0xffff))); }

// The high half that pairs with a sign-extended low half of v: adding
// 0x8000 first carries into it whenever the low half reads as negative.
inline constexpr uint32_t hi16_carry(uint32_t v) { return ((v + 0x8000u) >> 16) & 0xffff; }

// The 32-bit addend a LUI / low-instruction pair holds between them.
inline constexpr uint32_t hilo_addend(uint32_t hi_insn, uint32_t lo_insn) {
  return ((hi_insn & 0xffff) << 16) + uint32_t(sext16(lo_insn));
}

// A signed 16-bit field holds v.
inline constexpr bool fits_s16(int64_t v) { return v >= -32768 && v <= 32767; }

// How far v lies outside the signed 16-bit range: positive above it,
// negative below it, 0 inside.
inline constexpr int64_t s16_excess(int64_t v) {
  return v > 32767 ? v - 32767 : v < -32768 ? v + 32768 : 0;
}

// A branch displacement from the delay slot fits the 16-bit word count.
inline constexpr bool fits_branch(int64_t off) { return off >= -131072 && off <= 131068; }

// A J-format jump from the instruction at `from` reaches `to`: both lie in
// the same 256 MB region as the delay slot.
inline constexpr bool jump_reaches(uint32_t from, uint32_t to) {
  return ((from + 4) & 0xf0000000u) == (to & 0xf0000000u);
}

// The field kinds a relocation writes: a halfword, the low 16 bits of a
// word, the 26-bit target of a jump, or a whole word.
enum class Field { Half, Low16, Jump26, Word };

inline constexpr uint32_t field_mask(Field f) {
  switch (f) {
    case Field::Half: return 0xffff;
    case Field::Low16: return 0xffff;
    case Field::Jump26: return 0x03ffffff;
    case Field::Word: return 0xffffffff;
  }
  return 0;
}
inline constexpr int field_width(Field f) { return f == Field::Half ? 2 : 4; }

// Reads the field's container (2 or 4 bytes at p, in the codec's order).
inline uint32_t read_field(const unsigned char *p, Field f, const plat::Codec &c) {
  return f == Field::Half ? c.r16(p) : c.r32(p);
}

// Stores v into the field's bits of the container at p, leaving the rest of
// the container (opcode and registers) as it was.  The caller has checked
// that the container lies inside the section.
inline void place_field(unsigned char *p, Field f, uint32_t v, const plat::Codec &c) {
  const uint32_t m = field_mask(f);
  if (f == Field::Half) {
    c.w16(p, uint16_t(v & m));
    return;
  }
  c.w32(p, (c.r32(p) & ~m) | (v & m));
}

}  // namespace relfield
