// drovel, the statistics program: the run's options and timing parameters,
// the processor presets and the diagnostics every stage ends through.
#pragma once

#include <cstdint>

namespace drovel {

// Run options.
extern const char *name;
extern const char *bbaddrs_name;
extern const char *bbcounts_name;
extern int counts;
extern int use_relocation;
extern int disassemble;
extern double dislimit;
extern int summary;
extern int bbend;

// Timing parameters.
extern double cycle_time;
extern unsigned base_issue_cycles, extra_load_issue_cycles, extra_store_issue_cycles,
    extra_shiftv_issue_cycles;
extern unsigned minstall, branch_penalty;
extern unsigned add_latency, add_repeat, logical_latency, logical_repeat, shift_latency,
    shift_repeat;
extern unsigned load_latency, fp_load_latency, multiply_latency, divide_latency;
extern unsigned parallel_mult, parallel_div;
extern unsigned load_bus_time, store_bus_time;
extern unsigned fp_pipelining, fp_repeat, fp_add_repeat, fp_mul_repeat, fp_div_repeat;
extern unsigned store_scache_time;

// One mask per major opcode 32..63: bit k set means the instruction holds
// the data bus k cycles after it starts.
extern uint32_t _data_bus_use[32];
extern uint32_t mtf_bus_use;

// Floating-point latency tables, 64 function codes by 5 formats (16..20);
// writable because -fadd .. -fcmp edit the selected one for the run.
constexpr int kFpRows = 64, kFpCols = 5;
extern unsigned r2010_latency[kFpRows * kFpCols];
extern unsigned r4010_latency[kFpRows * kFpCols];
extern unsigned vrx_latency[kFpRows * kFpCols];
extern unsigned orion_latency[kFpRows * kFpCols];
extern unsigned *fp_latency;
inline unsigned &fp_entry(unsigned *table, unsigned funct, unsigned fmt) {
  return table[funct * kFpCols + fmt - 16];
}

void do_defaults();
void command_line(int argc, char **argv);
void set_load_bus_time(unsigned n);
void set_store_bus_time(unsigned n);
[[noreturn]] void usage();
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Callers set errno to -1 before a read or seek so that a short read that
// sets no error reports the end of the file.
[[noreturn]] void sysfatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drovel
