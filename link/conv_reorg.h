// The instruction reorganizer of converted text: a dependence graph over one
// basic block of MIPS I/II words under a fixed timing model, list-scheduled
// again with nops only where a hazard or a branch delay needs them.
#pragma once

#include <cstdint>

// The derived timing values; the driver calls it for a dynamic link and for
// -remove.
void reorganize_init();
// The base-register pairs whose memory never overlaps ($sp/$gp, $sp/$0,
// $gp/$0).
void do_init_noalias();

// Schedules `count` (at most 256) words at `in` whose first lies at `address`
// into `out`; map[i] receives the output position + map_base of every input
// word emitted (dropped nops get none).  Returns the words written.
int reorganize_bb(uint32_t *out, const uint32_t *in, int count, uint32_t address, int32_t *map,
                  int32_t map_base);

// Memory of the reorganizer; a failure is fatal (status 1).
void *allocate_check(long size);

// The reorganizer's floating-point latency by function code and format
// (rs - 16), and access size by major opcode 32-63.
extern const int32_t r2010_latency[64][5];
extern const uint8_t _refsize[32];
