// Arithmetic on 32-bit values taken from the ucode (offsets, displacements,
// pending constants): they may lie anywhere in 32 bits, and their sums,
// differences and products wrap as the target's registers and addresses do.
#pragma once

#include <cstdint>

inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
