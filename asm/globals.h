// Program-wide state of ostrel: the command-line settings, the .set states,
// the position in the input and the per-run counters, as plain globals that
// every pass reads.  reset_globals gives them their start-up values, so tests
// can run the assembler's logic more than once in one process.
#pragma once

#include <cstdint>

// ---- Command-line settings (defaults before the options are read) ----
extern bool bigendian;        // -EB / -EL: byte order of the object (host order: big)
extern bool isbigendianhost;  // the conventions' big-endian workstation
extern bool sexchange;        // bigendian differs from the host's order
extern int32_t gprelsize;     // -G: largest datum in the gp-relative segments (8)
extern int32_t optflag;       // -O0..-O4 (1)
extern int32_t debugflag;     // -g0..-g3 (0); any Error clears it
extern int32_t profileflag;   // -p0..-p3 (1)
extern int32_t fp_hack_flag;  // -f0..-f4 and the processor options (4)
extern uint8_t isa;           // 0 MIPS I, 1 MIPS II, 2 MIPS III, 3 MIPS IV
extern bool newreorg;         // dependence-graph scheduler rather than the classic one
extern bool peep_opt, swpipe_opt, symregs_opt, xbb_opt, peep_debug;
extern int32_t swpipe_debug;
extern bool tracereorder;     // -R
extern bool reorder;          // -r
extern bool realdelays;       // -RD
extern bool moxieflag;        // -M
extern bool float_li_flag;    // -fli
extern bool fp_pool_flag;     // cleared by -nopool
extern bool non_pic_flag;
extern bool r6000_lhu_flag;   // -r6000LHU
extern bool excpt_opt;        // -excpt
extern bool diag_flag, mednat, dwopcode, sixtyfour_data, fp32regs;
extern bool listingflag;      // -l
extern bool verbose;          // -v
extern bool nowarnflag;       // warnings and infos are not printed
extern bool warnexitflag;     // warnings make the exit status 1
extern int32_t fp_coprocessor; // 1: floating-point words are rewritten to coprocessor 2's opcodes

// The optimisation switches and their counters.
enum OptSwitch : int {
  kConstOpts = 0, kLuiOpts, kDivRemOpts, kBranchToJump, kAutoincB, kAutoincLoad,
  kAtCompression, kSwapping, kBranchTarget, kOptSwitchCount
};
struct Opts {
  bool on[kOptSwitchCount];
  int32_t count[kOptSwitchCount];
  uint8_t align;  // 0-3: 8, 16, 32 or 64-bit alignment (3)
  bool align_common;
  bool gp_warn;
};
extern Opts opts;

// ---- .set states ----
extern bool reorderflag;   // reordering allowed (also cleared by -NR)
extern bool macroflag;
extern bool atflag;        // false under .set noat
extern bool volatileflag;
extern bool movableflag;

// ---- Diagnostics ----
extern uint8_t severity;   // worst severity posted: 0 Internal .. 3 Info, 4 none
extern bool doing_info;    // an Info line is open (verbose)
extern bool recursion;     // the file name is being fetched

// ---- Position ----
extern int32_t currentline;
extern int32_t currentfile;   // dense number of the source file name, -1 none
extern uint8_t currsegment;   // 0 text
extern uint16_t current_mem_tag;
extern uint8_t fpop_src3;     // fourth register of a four-operand fp operation
extern bool sp_addu;          // an addition to $sp is being expanded
extern bool ent_pending;      // a procedure entry waits for its profiling sequence
extern bool fromas0;          // the input came from the first pass

// ---- Counters of the run ----
extern int32_t nopinserted;
extern int32_t nopsremaining;

// ---- Procedure ----
extern uint32_t gprmask;   // registers written in the current procedure
extern uint32_t fprmask;
extern int32_t non_reorg_flag;  // 16384 once an instruction was pinned

// Register sets of the call and return live information: two words, general
// registers then floating-point registers, register r of a word at bit 31 - r.
struct RegSet {
  uint32_t w[2];
  // Register r (1-63) in or out of the set; 0 and numbers past 63 never
  // are members.
  void add(int r) {
    if (r > 0 && r < 64) w[r >> 5] |= 1u << (31 - (r & 31));
  }
  void remove(int r) {
    if (r > 0 && r < 64) w[r >> 5] &= ~(1u << (31 - (r & 31)));
  }
  bool has(int r) const { return r > 0 && r < 64 && (w[r >> 5] >> (31 - (r & 31)) & 1); }
};
extern RegSet gjallive, gjaldef, gjrlive;
extern int32_t liveset;    // a live-register pseudo is pending (2 once used)
extern uint32_t binlive, fltlive;  // its integer and floating-point sets
extern bool notandm;       // return-live mode

void reset_globals();

// ---- Segments, labels and branches ----
inline constexpr int kNumSegments = 13;
extern int32_t seg_ic[kNumSegments];  // location counter per segment, in bytes
extern uint32_t realsegments;         // segments whose contents are kept (bit per segment)
extern bool aligning;                 // automatic alignment on
extern int32_t shftaddr;              // shifted-address mode for half words
extern int32_t fixup_count;           // symbols that still have forward references
extern int32_t br2patch;              // branch patch records ever added
extern uint32_t oldpattern;           // the branch word the last conversion replaced

// ---- Procedure state written back from pseudo records ----
extern bool currfunc_hasedata;
extern bool is_nonleaf;
extern int32_t currfunc_handle, currfunc_data, currfunc_prolog, currfunc_start;
extern int32_t mcount_address;  // the symbol record of _mcount (0 none)
extern int32_t s_pool_symbol, d_pool_symbol;  // the literal-pool symbol records
