// Whether two byte ranges of one memory area share a byte.
#pragma once

#include <cstdint>

// [o1, o1 + l1) and [o2, o2 + l2) intersect.  The sums are formed in 64
// bits, so offsets near the ends of the 32-bit range compare exactly.
bool overlap(int32_t o1, int32_t l1, int32_t o2, int32_t l2);
