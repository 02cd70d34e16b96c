/*
 * Compares each range's start with the other's end, so ranges that merely touch do not overlap.
 */
#include "overlap.h"

bool overlap(int32_t o1, int32_t l1, int32_t o2, int32_t l2) {
  return int64_t(o2) + l2 > o1 && o2 < int64_t(o1) + l1;
}
