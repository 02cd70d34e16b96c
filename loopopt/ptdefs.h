// Pi-block records of the transformation phase.
#pragma once

#include <cstdint>

// Records that describe a pi-block as a linked chain: the block names its first member slot and a
// count, and a slot holds a statement and the next slot.
enum pt_kind : int32_t { pt_SEQUENTIAL = 0, pt_PARALLEL = 1, pt_SERIAL = 2, pt_REGISTER = 3 };

struct piblock_struct {
  int32_t first_member;
  int32_t last_member;
  int32_t no_members;
  pt_kind kind;
  int16_t level;
  int16_t min_parallel_level;
  int16_t min_nesting;
  int16_t loop_no;
  uint8_t done;
};

struct pb_member_struct {
  int32_t cur_stmt;
  int32_t next_stmt;
};

struct pb_local_struct {
  int16_t valid_stmt;
  int16_t on_stack;
  int32_t dfno;
  int32_t lowlink;
  int16_t visited;
  int16_t parallel_level;
};
