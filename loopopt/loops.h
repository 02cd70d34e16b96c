// DO-loop discovery and loop information: the loop records filled from the
// front end's loop markers, the nest tree, iteration counts and the marks of
// loops later phases must leave alone.
#pragma once

#include <cstdint>

void dd_bldinfo();
void dd_dump_loop_info(int32_t curr_do);
