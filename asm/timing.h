// The processor timing model the dependence graph and the list scheduler read
// every latency, repeat rate and hazard from: program-wide variables that start
// as a MIPS I processor with its floating-point unit, and the routines the
// instruction-set and processor options call to switch to another model.
#pragma once

#include <cstdint>

// Rows are the function field of a coprocessor-1 operation, columns its format
// field 16 (single), 17 (double), 18, 19 and 20 (word).
using FpLatencyTable = int32_t[64][5];
inline constexpr int kFpFormatBase = 16;

extern int32_t branch_latency, branch_repeat;
extern int32_t add_latency, add_repeat;
extern int32_t logical_latency, logical_repeat;
extern int32_t shift_latency, shift_repeat;
extern int32_t load_latency, fp_load_latency;
extern int32_t load_bus_time, store_bus_time, fp_load_bus_time, fp_store_bus_time;
extern int32_t multiply_latency, divide_latency, dmultiply_latency, ddivide_latency;
extern int32_t fp_repeat, fp_add_repeat, fp_mul_repeat, fp_div_repeat;
extern uint8_t mad_latency[2];  // multiply-add: single, double
extern int32_t nops;            // 1: loads and coprocessor moves are not interlocked
extern int32_t fp_pipelining;   // floating-point unit model 1..7
extern const int32_t (*fp_latency)[5];

// The five constant latency tables, one per model.
extern const FpLatencyTable &r3010_latency, &mips2_latency, &r4000_latency, &r6000_latency,
    &mips4_latency;
// R4000 model: the cycles after issue in which an operation holds the adder
// and the shifter stage (bit i: busy i cycles after issue).
extern const FpLatencyTable &r4010_a, &r4010_s;

void reorganize_mips2();
void reorganize_r4000();
void reorganize_r6000();
void reorganize_mips4();

// The starting (MIPS I) model; part of the program's start-up state.
void reset_timing();

// Result latency of a floating-point operation from the model's table.  The
// 64-bit fixed-point format (21) has no column: it is timed like the word
// column of the same row.  Returns -1 for a format outside the tables.
int32_t fp_table_latency(const int32_t (*table)[5], uint32_t function, uint32_t format);
