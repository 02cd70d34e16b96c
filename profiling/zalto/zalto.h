// zalto, the basic-block instrumenter: the program-wide state its passes
// share (options, the text range, the per-instruction tables, the stolen
// registers) and the entry points of its passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libobj/obj.h"

namespace zalto {

// ---------------------------------------------------------------- options --
struct Options {
  int quiet = 0, verbose = 0, bsdsigtramp = 0, rld = 1, textdata = 1, stackcheck = 0;
  int aligncheck = 0, kernel = 0, include_libs = 0, dobbclock = 0, datawatch = 0;
  int branchcounts = 0, itrace = 0, dtrace = 0, old_trace = 0, debug_trace = 0;
  int target_isa = 0;  // 0 MIPS I, 1 MIPS II
  uint32_t writetrap = 0;
  uint32_t idtrace_sample_interval = 0;
  uint32_t idtrace_fd = 19;
  uint32_t data_table = 0;
  bool have_data_table = false;
  std::string infile, outfile, entrypts_name, skipaddrs_name, bbaddrs_name, bbcounts_name;
  std::string basename;
};
extern Options opt;

// Skip ranges, sorted, closed by a sentinel whose start is 0xFFFFFFFF.
struct Range {
  uint32_t start, end;
};
extern std::vector<Range> skipaddrs;
extern std::vector<uint32_t> entrypts;

// ------------------------------------------------------------ the input ----
struct Input {
  obj pin{};
  obj pout{};
  bool have_out = false;
  int otype = 0;
  int order = 0;  // byte order of the instruction words (plat::kBig/kLittle)
  uint32_t magic = 0x160;
  uint32_t text_lo = 0, text_hi = 0, text_offset = 0, text_size = 0, oldentry = 0;
  uint32_t rdata_vaddr = 0, rdata_size = 0;
  std::vector<uint32_t> rdata;  // the read-only data words, as values
  uint32_t n = 0;               // instruction words in the text range
  std::vector<uint32_t> text;   // the instruction words, as values, n + 2 (two zero words after)
  // The executable segment that holds the text range, and the next loadable
  // segment above it (0 when none).
  uint32_t seg_end = 0, seg_file_end = 0, next_seg = 0;
  bool have_next_seg = false;
  uint32_t newpc_offset = 0;  // word address of the new text
  uint32_t fptr = 0;          // file offset of the new text
  std::string out_tmp;        // temporary name the output is written under
};
extern Input in;

// Per-instruction tables.
extern std::vector<uint32_t> map;  // n + 2 words
extern std::vector<uint32_t> label_bits, skip_bits;
inline bool bit(const std::vector<uint32_t> &a, uint32_t i) {
  return i / 32 < a.size() && (a[i / 32] & (0x80000000u >> (i % 32)));
}
inline void set_bit(std::vector<uint32_t> &a, uint32_t i) {
  if (i / 32 < a.size()) a[i / 32] |= 0x80000000u >> (i % 32);
}
inline bool leader(uint32_t i) { return bit(label_bits, i); }
inline bool skipped(uint32_t i) { return !skip_bits.empty() && bit(skip_bits, i); }

extern uint32_t text_hash;
extern int tempreg1, tempreg2, tempreg3;
extern uint32_t takencounts0;  // taken-branch counters the translation made

// ---------------------------------------------------------- messages ----
void warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void sysfatal(int err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void internal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Names of files written under a temporary name; a fatal end removes them.
void add_temporary(const std::string &path);
void drop_temporary(const std::string &path);
// A temporary file in the directory of `final`, created with the mode given
// less the umask; its name is returned.
std::string make_temporary(const std::string &final, int mode);

// ------------------------------------------------------- instruction kinds --
inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t fn_of(uint32_t w) { return w & 63; }
inline int32_t off_of(uint32_t w) { return int32_t(int16_t(uint16_t(w & 0xffff))); }
// A conditional branch in the sense of the taken-branch counters.
bool is_cond_branch(uint32_t w);
// Any branch or jump (a delay slot holding one denies a taken counter).
bool is_branch_or_jump(uint32_t w);
// The branches that start blocks (conditional and unconditional).
bool is_branch(uint32_t w);
// Does instruction i get a taken-branch counter (under -branchcounts)?
bool has_taken_counter(uint32_t i);

// ------------------------------------------------------------- the passes ---
int zalto_main(int argc, char **argv);
void open_files();
void check_room(uint32_t new_end);
void pass1();
void pass1a();
void pass2();
void startup();
void pass3();
void end_text();
void finish_output();
void poxie();
void check_taken_counts();
void write_addrs();

// Results of sizing and emission.
extern uint32_t n_counters;       // counters counted by the sizing pass
extern uint32_t code_words;       // words of translated code
extern uint32_t jump_table_address;
extern std::vector<uint32_t> newtext;  // the emitted words, from newpc_offset

}  // namespace zalto
