// Explicit byte-order access to file images.  Every record of every format is
// read and written field by field through these; nothing casts file bytes to
// a host struct.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

// Byte order as the formats number it: 0 big-endian, 1 little-endian.
enum ByteOrder : int { kBig = 0, kLittle = 1 };

inline uint16_t ub16(const void *p) {
  auto b = static_cast<const unsigned char *>(p);
  return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t ub32(const void *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}
inline uint64_t ub64(const void *p) {
  auto b = static_cast<const unsigned char *>(p);
  return (uint64_t(ub32(b)) << 32) | ub32(b + 4);
}
inline uint16_t ul16(const void *p) {
  auto b = static_cast<const unsigned char *>(p);
  return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t ul32(const void *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
inline uint64_t ul64(const void *p) {
  auto b = static_cast<const unsigned char *>(p);
  return ul32(b) | (uint64_t(ul32(b + 4)) << 32);
}

inline void pb16(void *p, uint16_t v) {
  auto b = static_cast<unsigned char *>(p);
  b[0] = uint8_t(v >> 8); b[1] = uint8_t(v);
}
inline void pb32(void *p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
inline void pb64(void *p, uint64_t v) {
  auto b = static_cast<unsigned char *>(p);
  pb32(b, uint32_t(v >> 32)); pb32(b + 4, uint32_t(v));
}
inline void pl16(void *p, uint16_t v) {
  auto b = static_cast<unsigned char *>(p);
  b[0] = uint8_t(v); b[1] = uint8_t(v >> 8);
}
inline void pl32(void *p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
inline void pl64(void *p, uint64_t v) {
  auto b = static_cast<unsigned char *>(p);
  pl32(b, uint32_t(v)); pl32(b + 4, uint32_t(v >> 32));
}

// A codec chosen once per file from its magic or the conventions.  The
// reads and writes are inline tests of the order rather than calls through
// pointers, so the compiler folds them into every field access and the
// branch, the same for a whole file, is always predicted.
struct Codec {
  ByteOrder order;
  uint16_t r16(const void *p) const { return order == kLittle ? ul16(p) : ub16(p); }
  uint32_t r32(const void *p) const { return order == kLittle ? ul32(p) : ub32(p); }
  uint64_t r64(const void *p) const { return order == kLittle ? ul64(p) : ub64(p); }
  void w16(void *p, uint16_t v) const { order == kLittle ? pl16(p, v) : pb16(p, v); }
  void w32(void *p, uint32_t v) const { order == kLittle ? pl32(p, v) : pb32(p, v); }
  void w64(void *p, uint64_t v) const { order == kLittle ? pl64(p, v) : pb64(p, v); }
};

inline constexpr Codec kBigCodec{kBig};
inline constexpr Codec kLittleCodec{kLittle};

inline const Codec &codec(int order) { return order == kLittle ? kLittleCodec : kBigCodec; }

inline uint16_t rd16(int order, const void *p) { return order == kLittle ? ul16(p) : ub16(p); }
inline uint32_t rd32(int order, const void *p) { return order == kLittle ? ul32(p) : ub32(p); }
inline void wr16(int order, void *p, uint16_t v) { order == kLittle ? pl16(p, v) : pb16(p, v); }
inline void wr32(int order, void *p, uint32_t v) { order == kLittle ? pl32(p, v) : pb32(p, v); }

inline uint16_t bswap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t bswap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

}  // namespace plat
