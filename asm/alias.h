// Register-pair alias declarations: which base registers address memory that
// never overlaps, for the scheduler's memory disambiguation.
#pragma once

#include <cstdint>

// noalias[a][b]: memory through base registers a and b never overlaps.
bool noalias(unsigned a, unsigned b);
// Asks for the table to be reset before its next use.
void do_init_noalias();
// kind 0: r1 and r2 may alias; kind 1: they may not (both orders).
void reorg_noalias(int kind, int32_t r1, int32_t r2);
