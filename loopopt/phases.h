// The per-procedure phases the driver runs after reading; those whose work
// has not been built yet leave the procedure unchanged.
#pragma once

#include <cstdint>
#include <cstdio>



void bb_main();
void bb_free_symbols();
// Recomputes which statements define each symbol, after renumbering.
void bb_redefine_symbols();
void dd_main();
void build_loop_graph(int32_t curr_do);
