// The dependence information file: per procedure, one byte per ordered pair
// of the indirect references of each innermost loop, and a reader for it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ptunroll.h"

// Appends the current procedure's section; false when the file could not be
// written (the message is printed).  A procedure abandoned on the way adds
// nothing.
bool dd_dump_dd(std::FILE *info_file);
// The procedure's block number: the I1 of its first Uent, else 0.
int32_t find_rout_block_no();
// Numbers the indirect loads and stores of a loop; their count.
int32_t find_size_of_matrix(int32_t loop);
// Starts a new run: the running offset back to 0 (tests).
void dd_info_reset();

// ---- reader ----
struct header_struct {
  int32_t magic_num;
  int32_t size_of_header;
  int32_t size_of_cur_struct;
  int32_t routine;
  int32_t num_loops;
  int32_t *array_offset;
  int32_t *array_sizes;
};

void dd_initialize(const char *filename);
void set_routine(int32_t routine);
void dd_dep_info(int32_t loop, int32_t i, int32_t j, int32_t *kind, int32_t *distance);
uint8_t *find_address(uint8_t *matrix, int32_t i, int32_t j, int32_t stride);
void dd_close();
// The section read last (tests).
const header_struct &dd_current_header();
