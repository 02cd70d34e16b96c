// STAND-IN until the processor timing tables join this tree: the multiplier
// latencies at their defaults.  Delete this file when the timing unit that
// defines multiply_latency and dmultiply_latency is merged.
#include "macros.h"

int32_t multiply_latency = 12;
int32_t dmultiply_latency = 18;
