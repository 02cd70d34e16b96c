// drovel's block timing model: each executed block is replayed from a
// clean pipeline state, every wait and issue cycle weighted by the block's
// count, while the same walk classifies the instructions for the reports
// and, with -disassemble, lists the block with its timing.  The
// floating-point unit is one of seven models chosen by fp_pipelining.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drovel.h"
#include "inputs.h"
#include "platform/disasm.h"
#include "profutil.h"

namespace drovel {

namespace {

// The SPECIAL major opcode's class goes by the first four letters of its
// name, the prefix its unnamed function codes ("spec01" ...) carry too.
struct ShortName {
  // Four letters plus the terminator; the zero initialiser supplies the terminator, so a longer
  // name is cut ("special" becomes "spec") and a shorter one still ends properly.
  char text[5];
  constexpr explicit ShortName(const char *full) : text{} {
    for (int i = 0; i < 4 && full[i]; i++) text[i] = full[i];
  }
};
constexpr ShortName kSpecialClass("special");

}  // namespace

// The index is the event number used for opcount: a major opcode as it stands, 64 + funct, 128 +
// rt, 160 + fp funct, then the pseudo-instructions from 224. Entries must keep their places, since
// analyze_bb computes these numbers arithmetically and the k constants such as kBc1f rely on the
// order of the last group.
const char *const opname_fixed[kOps] = {
    // 0..63: major opcodes
    kSpecialClass.text, "bcond", "j", "jal", "beq", "bne", "blez", "bgtz", "addi", "addiu", "slti", "sltiu", "andi", "ori", "xori",
    "lui", "cop0", "cop1", "cop2", "cop3", "beql", "bnel", "blezl", "bgtzl", "op18", "op19", "op1a", "op1b", "op1c",
    "op1d", "op1e", "op1f", "lb", "lh", "lwl", "lw", "lbu", "lhu", "lwr", "op27", "sb", "sh", "swl", "sw", "op2c",
    "op2d", "swr", "op2f", "ll", "lwc1", "lwc2", "lwc3", "op34", "ldc1", "ldc2", "ldc3", "sc", "swc1", "swc2", "swc3",
    "op3c", "sdc1", "sdc2", "sdc3",
    // 64..127: opcode 0 by function
    "sll", "spec01", "srl", "sra", "sllv", "spec05", "srlv", "srav", "jr", "jalr", "spec12", "spec13", "syscall",
    "break", "spec16", "spec17", "mfhi", "mthi", "mflo", "mtlo", "spec24", "spec25", "spec26", "spec27", "mult",
    "multu", "div", "divu", "spec34", "spec35", "spec36", "spec37", "add", "addu", "sub", "subu", "and", "or", "xor",
    "nor", "spec50", "spec51", "slt", "sltu", "spec54", "spec55", "spec56", "spec57", "tge", "tgeu", "tlt", "tltu",
    "teq", "spec65", "tne", "spec67", "spec70", "spec71", "spec72", "spec73", "spec74", "spec75", "spec76", "spec77",
    // 128..159: opcode 1 by rt
    "bltz", "bgez", "bltzl", "bgezl", "bcond04", "bcond05", "bcond06", "bcond07", "tgei", "tgeiu", "tlti", "tltiu",
    "teqi", "bcond0e", "tnei", "bcond0f", "bltzal", "bgezal", "bltzall", "bgezall", "bcond14", "bcond15", "bcond16",
    "bcond17", "bcond18", "bcond19", "bcond1a", "bcond1b", "bcond1c", "bcond1d", "bcond1e", "bcond1f",
    // 160..223: floating-point arithmetic by function
    "fadd", "fsub", "fmul", "fdiv", "fsqrt", "fabs", "fmov", "fneg", "fop08", "fop09", "fop0a", "fop0b", "round",
    "trunc", "ceil", "floor", "fop10", "fop11", "fop12", "fop13", "fop14", "fop15", "fop16", "fop17", "fop18", "fop19",
    "fop1a", "fop1b", "fop1c", "fop1d", "fop1e", "fop1f", "fcvts", "fcvtd", "fcvte", "fop23", "fcvtw", "fop25",
    "fop26", "fop27", "fop28", "fop29", "fop2a", "fop2b", "fop2c", "fop2d", "fop2e", "fop2f", "c.f", "c.un", "c.eq",
    "c.ueq", "c.olt", "c.ult", "c.ole", "c.ule", "c.sf", "c.ngle", "c.seq", "c.ngl", "c.lt", "c.nge", "c.le", "c.ngt",
    // 224..243: pseudo-instructions
    "nop", "lnop", "bnop", "jnop", "beqz", "bnez", "beqzl", "bnezl", "move", "li", "mtc1", "mfc1", "ctc1", "cfc1",
    "bc1f", "bc1t", "bc1fl", "bc1tl", "b", "bal"};

// A working copy that may be reordered; opname_fixed stays in index order so the copy can be
// rebuilt.
const char *opname[kOps];
namespace {
// The report sorts opname; every run and every fresh model starts from the
// index order.
struct OpnameInit {
  // Fills the names during static initialisation, so a first run needs no model_reset.
  OpnameInit() { std::copy(opname_fixed, opname_fixed + kOps, opname); }
} opname_init;
}  // namespace

Totals tot;

namespace {

// One row of the R4010 stage masks: the function codes it covers and the
// A and S masks of the S, D and W formats.
struct MaskRow {
  unsigned first, last;
  // The three columns are the S, D and W formats, in that order; a zero mask reserves nothing.
  uint32_t a[3], s[3];
};
constexpr MaskRow kMaskRows[] = {
    {0, 1, {0x6, 0x6, 0}, {0xa, 0xa, 0}},                                // add, sub
    {2, 2, {0x20, 0x40, 0}, {0, 0, 0}},                                  // mul
    {3, 3, {0xf000e, 0x6, 0}, {0xf000e, 0x6, 0}},                        // div
    {4, 4, {0xfffffffe, 0xfffffffe, 0}, {0xfffffffe, 0xfffffffe, 0}},    // sqrt
    {5, 5, {0x2, 0x2, 0}, {0x2, 0x2, 0}},                                // abs
    {7, 7, {0x2, 0x2, 0}, {0x2, 0x2, 0}},                                // neg
    {12, 15, {0xe, 0xe, 0}, {0xe, 0xe, 0}},                              // round/trunc/ceil/floor.w
    {32, 32, {0, 0x1e, 0x1e}, {0, 0x1e, 0x1e}},                          // cvt.s
    {33, 33, {0x2, 0, 0x1e}, {0x2, 0, 0x1e}},                            // cvt.d
    {36, 36, {0xe, 0xe, 0}, {0xe, 0xe, 0}},                              // cvt.w
    {48, 63, {0xe, 0xe, 0}, {0xe, 0xe, 0}},                              // c.f .. c.ngt
};
struct MaskTables {
  // Five slots per function code, indexed by funct * 5 + fmt - 16. fp_latency is indexed the same
  // way, so the strides must stay equal.
  uint32_t a[64 * 5] = {}, s[64 * 5] = {};
  constexpr MaskTables() {
    for (const MaskRow &r : kMaskRows)
      for (unsigned f = r.first; f <= r.last; f++) {
        // Formats 16, 17 and 20 land in slots 0, 1 and 4; slots 2 and 3 stay zero. For funct 2 in
        // format 17 the index is 2 * 5 + 1 = 11, which receives 0x40 in the A table.
        const unsigned fmts[3] = {16, 17, 20};
        for (int k = 0; k < 3; k++) {
          a[f * 5 + fmts[k] - 16] = r.a[k];
          s[f * 5 + fmts[k] - 16] = r.s[k];
        }
      }
  }
};
constexpr MaskTables kMasks;

}  // namespace

const uint32_t (&r4010_a)[64 * 5] = kMasks.a;
const uint32_t (&r4010_s)[64 * 5] = kMasks.s;

// A shift that accepts any count: a negative count or a zero value gives 0, and 32 or more gives
// all ones, where a plain shift would be undefined. Callers that add to or subtract from the
// result must test for all ones first, or the sum would wrap to 0.
uint32_t shl_sat(uint32_t v, int64_t n) {
  if (n < 0 || v == 0) return 0;
  if (n >= 32) return 0xffffffffu;
  return v << n;
}

namespace {

// Held in 64 bits so that the "previous instruction" test kNone + 4 wraps to 3, which no
// word-aligned address can equal.
constexpr uint64_t kNone = ~0ull;  // no last load, branch or jump

// Block state.
struct Block {
  // t is the current cycle counted from the start of the block; tfetch is t as it stood before the
  // current instruction waited for anything, so t - tfetch is that instruction's stall.
  uint32_t t, tfetch;
  // The cycle from which each register's value can be read. Zero means ready from the start of the
  // block.
  uint32_t register_ready[32];
  // Major opcode of the last instruction that recorded itself through destination(); 0 at block
  // start.
  uint32_t register_def[32];
  uint32_t add_ready, logical_ready, shift_unit_ready;
  // muldiv_opc is the function code of the last instruction to set HI or LO; it decides whether a
  // later mfhi or mflo charges its wait to multiply or to divide. With 0, nothing in this block
  // has set them and there is no wait.
  uint32_t muldiv_ready, muldiv_opc;
  uint32_t scache_ready;
  // Bit i of data_bus_reserved means the bus is taken at cycle data_bus_updated + i. The mask has
  // to be shifted by the elapsed cycles before it is compared with a new request.
  uint32_t data_bus_reserved, data_bus_updated;
  // The floating-point unit.
  uint32_t fp_register_ready[32], fp_register_def[32];
  // fp_unit_done is when the most recently timed operation finishes; fp_unit_ready is when model 8
  // lets the next one start, whichever unit it needs.
  uint32_t fp_unit_done, fp_unit_ready;
  uint32_t fp_add_unit_ready, fp_multiply_unit_ready, fp_divide_unit_ready;
  uint32_t fp_cond_ready;
  uint32_t fp_add_unit_reserved, fp_add_unit_updated;
  // Reservation masks of the R4010 stages, all relative to fp_add_unit_updated.
  uint32_t r4010_w_reserved, r4010_a_reserved, r4010_s_reserved;
  uint64_t last_load, last_branch, last_jump;
  // Set by a branch-likely instruction and consumed by the next one, its delay slot.
  bool annul;
} b;

// Procedure attribution, kept across blocks.
size_t pt = 0;
// Index of the last procedure whose first block was seen, or -1 before there is one. The two
// totals below are snapshots taken at that moment, from which the procedure's own share is later
// worked out by subtraction.
long lastpt = -1;
C64 lastinstructions, lastcycles;
const char *pending_label = nullptr;

// Adds to a low-word-first pair. The low sum is smaller than the old low word exactly when it
// wrapped, and that comparison is the carry: 0xffffffff + 1 gives low word 0 and carries 1.
void add64(C64 &c, uint64_t v) {
  uint32_t lo = uint32_t(v), hi = uint32_t(v >> 32);
  uint32_t s = c.w[0] + lo;
  c.w[1] += hi + (s < c.w[0]);
  c.w[0] = s;
}
// c += a * b through the full 32 x 32 product.
void addmul(C64 &c, uint32_t a, uint32_t b2) {
  uint32_t p[2];
  profutil::mul64(p, a, b2);
  add64(c, uint64_t(p[1]) << 32 | p[0]);
}
// The borrow is taken when the low word of a is below that of b2; the caller must pass a >= b2 for
// a meaningful result.
C64 minus(const C64 &a, const C64 &b2) {
  C64 r;
  r.w[0] = a.w[0] - b2.w[0];
  r.w[1] = a.w[1] - b2.w[1] - (a.w[0] < b2.w[0]);
  return r;
}

int32_t simm(uint32_t w) { return int16_t(w & 0xffff); }

// Histogram of signed field widths. The sign of the bin tells the sign of the value, and bin 17 is
// zero: 5 needs 3 bits and goes to bin 20, while -5 has complement 4, also 3 bits, so w is -4 and
// the bin is 13. -1 gets w = -1, bin 16.
void bitlength(uint32_t *hist, int32_t v, uint32_t count) {
  int w = 0;
  if (v > 0) {
    for (uint32_t u = uint32_t(v); u; u >>= 1) ++w;
  } else if (v < 0) {
    int k = 0;
    for (uint32_t u = ~uint32_t(v); u; u >>= 1) ++k;
    w = -1 - k;
  }
  // Keeps the bin within 0..33, so the histograms handed in need 34 entries.
  w = std::clamp(w, -17, 16);
  hist[w + 17] += count;
}

// Results run from 0 for zero to 32, so a histogram indexed by this needs 33 bins.
uint32_t bit_length(uint32_t v) {
  uint32_t n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

}  // namespace

// True for jumps as well as branches, including jr and jalr (functions 8 and 9). For opcode 1, rt
// 8 to 14 are excluded, and for coprocessor opcodes rs must be 8.
bool isbranch(uint32_t w) {
  uint32_t op = w >> 26, rt = (w >> 16) & 31, rs = (w >> 21) & 31, funct = w & 63;
  if (op == 0) return funct == 8 || funct == 9;
  if ((op >= 2 && op <= 7) || (op >= 20 && op <= 23)) return true;
  if (op == 1) return rt < 8 || rt > 14;
  if (op >= 16 && op <= 19) return rs == 8;
  return false;
}

// Covers the integer loads, ll, lwc1 and ldc1. Store conditional (op 56) is left out although it
// also writes a register.
bool isload(uint32_t w) {
  uint32_t op = w >> 26;
  return (op >= 32 && op <= 38) || op == 48 || op == 49 || op == 53;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit.
int bitcount(uint32_t m) {
  int n = 0;
  for (; m; m &= m - 1) ++n;
  return n;
}

// Clears what outlives a block: totals, name order and procedure attribution. The block state
// needs no clearing here because analyze_bb starts each block with a fresh one. Results already
// stored in procedure_table are left in place.
void model_reset() {
  tot = Totals();
  std::copy(opname_fixed, opname_fixed + kOps, opname);
  pt = 0;
  lastpt = -1;
  lastinstructions = lastcycles = C64();
  pending_label = nullptr;
}

// Expects count, bbcount, takencount and untakencount to hold the current block's figures. code[n]
// must be readable, since each instruction also looks at the word after it; the spare zero word of
// text provides this at the end of the range. map may be null. Blocks must arrive in ascending
// address order, because the procedure index pt only moves forward.
void analyze_bb(const uint32_t *code, const uint32_t *map, uint32_t n, uint32_t address) {
  const uint32_t cnt = count;
  // Block start.
  tot.maxcount = std::max(tot.maxcount, cnt);
  add64(tot.bbs, cnt);
  tot.s_bbs += 1;
  // Blocks of 20 or more instructions share the last bin.
  tot.bbdist[std::min(n, 20u)] += cnt;
  tot.maxbbsize = std::max(tot.maxbbsize, n);
  // An empty block would divide by zero and take the logarithm of zero. The two sums are the raw
  // material of harmonic and geometric mean block sizes.
  if (n) {
    tot.bbsize_h += double(cnt) / n;
    tot.bbsize_g += double(cnt) * std::log(double(n));
  }
  if (!procedure_table.empty()) {
    while (procedure_table[pt].address < address && pt + 1 < procedure_table.size()) ++pt;
    Procedure &p = procedure_table[pt];
    // The index test keeps the end marker from being treated as a procedure. A block that starts
    // at no procedure's address is attributed to the last procedure entered.
    if (p.address == address && pt < n_procedures) {
      pending_label = p.name;  // a procedure without a name leaves no label
      tot.framesize_bits[bit_length(p.framesize)] += cnt;
      tot.registers_saved[bitcount(p.regmask) + bitcount(p.fregmask)] += cnt;
      // Executions of the entry block stand for the number of calls.
      p.calls = cnt;
      if (lastpt >= 0) {
        // Entering a new procedure closes the previous one: its share is the totals now less the
        // totals at its own entry. If instructions stood at 1000 then and 1600 now, it receives
        // 600. finish_blocks does the same for the last procedure.
        C64 i = minus(tot.instructions, lastinstructions), c = minus(tot.cycles, lastcycles);
        procedure_table[size_t(lastpt)].instructions[0] = i.w[0];
        procedure_table[size_t(lastpt)].instructions[1] = i.w[1];
        procedure_table[size_t(lastpt)].cycles[0] = c.w[0];
        procedure_table[size_t(lastpt)].cycles[1] = c.w[1];
      }
      lastpt = long(pt);
      lastinstructions = tot.instructions;
      lastcycles = tot.cycles;
    }
  }
  // The label waits for the first listed block, which may come after the entry block when that one
  // is below the threshold.
  const bool listed = disassemble && cnt >= dislimit1;
  if (listed && pending_label) {
    std::printf("%s:\n", pending_label);
    pending_label = nullptr;
  }
  b = Block();
  // A zero here would claim a load, branch or jump at address 0, so the markers need a value that
  // matches nothing.
  b.last_load = b.last_branch = b.last_jump = kNone;

  for (uint32_t k = 0; k < n; ++k) {
    // For the last instruction, next is the word just past the block.
    const uint32_t word = code[k], next = code[k + 1];
    const uint32_t at = address + 4 * k;
    const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31,
                   sa = (word >> 6) & 31, funct = word & 63;
    const uint32_t uimm = word & 0xffff;
    const int32_t si = simm(word);

    // 1-2: this instruction's count, and its counting.
    uint32_t c = cnt;
    // The delay slot of a branch-likely instruction is annulled when the branch falls through, yet
    // still takes a cycle. With bbcount 100 and untakencount 30, 30 annulled slots cost 30 cycles
    // and the instruction itself is weighted by c = 70.
    if (b.annul) {
      add64(tot.annulled_instructions, untakencount);
      add64(tot.cycles, untakencount);
      c = bbcount - untakencount;
      // Only the one instruction after the branch is affected, so the flag is dropped at once.
      b.annul = false;
    }
    add64(tot.instructions, c);
    tot.opcount[op] += c;
    tot.s_opcount[op] += 1;
    tot.s_instructions += 1;
    // Must be taken before the first wait; the tail measures the stall from here.
    b.tfetch = b.t;
    uint32_t issue = base_issue_cycles;
    if (map && map[k]) tot.relocated_instructions += c;

    // Moves the clock to cycle x if it is not there yet and charges the gap to one counter. With t
    // = 5, x = 8 and c = 100, 300 cycles are charged and t becomes 8. A later wait sees the moved
    // clock, so overlapping delays are charged once, to whichever wait comes first; reordering
    // waits changes the breakdown.
    auto wait = [&](uint32_t x, C64 &counter) {
      if (b.t < x) {
        addmul(counter, x - b.t, c);
        b.t = x;
      }
    };
    // The same rule for counters kept in a single word.
    auto wait32 = [&](uint32_t x, uint32_t &counter) {
      if (b.t < x) {
        counter += (x - b.t) * c;
        b.t = x;
      }
    };
    // Counts the read even when the value is ready. Register 0 never waits, as its ready time
    // stays 0.
    auto source = [&](uint32_t r) {
      tot.register_use[r] += c;
      wait(b.register_ready[r], tot.result_wait_cycles);
    };
    // Call after the waits, since the latency runs from the cycle at which the instruction really
    // starts. Register 0 is constant, so it gets no ready time and cannot stall a reader.
    auto destination = [&](uint32_t r, uint32_t latency) {
      if (r) b.register_ready[r] = b.t + latency;
      b.register_def[r] = op;
      tot.register_use[r] += c;
    };
    // Waits for the unit, then holds it for `repeat` cycles from the start, which can be fewer
    // than the result latency when the unit is pipelined.
    auto unit = [&](uint32_t &ready, uint32_t &busy, uint32_t repeat) {
      wait32(ready, busy);
      ready = b.t + repeat;
    };
    auto add_unit = [&] { unit(b.add_ready, tot.add_busy_cycles, add_repeat); };
    auto logical_unit = [&] { unit(b.logical_ready, tot.logical_busy_cycles, logical_repeat); };
    auto shift_unit = [&] { unit(b.shift_unit_ready, tot.shift_busy_cycles, shift_repeat); };
    // Bit i of mask asks for the bus i cycles after the start. Example: bit 2 was reserved at
    // cycle 4 and a request 0b10 comes at cycle 5. Shifting by d = 1 gives 0b10, a clash, so one
    // cycle is lost; at cycle 6 r is 0b1, the request fits, and 0b11 is stored.
    auto bus = [&](uint32_t mask) {
      uint32_t d = b.t - b.data_bus_updated;
      // After 32 cycles every old reservation has passed, and a shift of that size would be
      // undefined.
      if (d < 32) {
        uint32_t r = b.data_bus_reserved >> d;
        while (mask & r) {
          add64(tot.data_bus_wait_cycles, c);
          r >>= 1;
          b.t += 1;
        }
        b.data_bus_reserved = r | mask;
      } else {
        b.data_bus_reserved = mask;
      }
      b.data_bus_updated = b.t;
    };
    // Moves this instruction from one event to another without changing the sum. It must already
    // have been counted under `own`, or the subtraction would wrap.
    auto reclassify = [&](uint32_t own, uint32_t e) {
      tot.opcount[own] -= c;
      tot.opcount[e] += c;
      tot.s_opcount[own] -= 1;
      tot.s_opcount[e] += 1;
    };
    // Registers 28 and 29 are the global and stack pointers by MIPS convention, and get histograms
    // of their own.
    auto displacement = [&] {
      bitlength(rs == 28 ? tot.gp_displacement_bits : rs == 29 ? tot.sp_displacement_bits : tot.loadstore_bits, si, c);
    };
    // Statistics of a conditional branch; the clock is not touched.
    auto cbranch = [&] {
      if (si < 0) {
        tot.backwardtaken += takencount;
        tot.backwarduntaken += untakencount;
      } else {
        tot.forwardtaken += takencount;
        tot.forwarduntaken += untakencount;
      }
      // Treats the branch as predicted by its own majority direction, with the minority as misses.
      // Taken 30 and untaken 70 count as predicted untaken with 30 misses; a tie counts as taken.
      if (takencount < untakencount) {
        tot.staticuntakens += c;
        tot.staticuntakenmiss += takencount;
      } else {
        tot.statictakens += c;
        tot.statictakenmiss += untakencount;
      }
      // An all-zero word is a nop, here one that fills the delay slot. The last counter takes the
      // executions that follow the rule "backward taken, forward untaken".
      if (next == 0) {
        tot.takenbnop += takencount;
        tot.untakenbnop += untakencount;
        tot.fubtbnop += si < 0 ? takencount : untakencount;
      }
      if (isload(next)) tot.branch_load_count += c;
    };
    auto branch_common = [&] {
      b.last_branch = at;
      // Offsets count from the delay slot, so 2 leads to at + 12: the branch jumps over exactly
      // one instruction.
      if (si == 2) tot.skip += c;
      bitlength(tot.branch_bits, si, c);
    };

    // The floating-point unit.
    const uint32_t fmt = rs;
    // The stall is charged to the operation that produced the register, so the report can tell
    // which results are waited for.
    auto fp_source_wait = [&](uint32_t r) {
      wait32(b.fp_register_ready[r], tot.fpop_wait_cycles[b.fp_register_def[r]]);
    };
    // Same sliding window as the bus, for cycles of the shared add unit.
    auto fp_add_unit_wait = [&](uint32_t mask) {
      uint32_t d = b.t - b.fp_add_unit_updated;
      if (d < 32) {
        uint32_t r = b.fp_add_unit_reserved >> d;
        while (r & mask) {
          add64(tot.fp_add_unit_wait_cycles, c);
          r >>= 1;
          b.t += 1;
        }
        b.fp_add_unit_reserved = r | mask;
      } else {
        b.fp_add_unit_reserved = mask;
      }
      b.fp_add_unit_updated = b.t;
      return b.t;
    };
    // The R4010's write-back, A and S stages, each reserved by its own mask.
    auto r4010_reserve = [&](uint32_t w, uint32_t a, uint32_t s2) {
      uint32_t d = b.t - b.fp_add_unit_updated;
      if (d < 32) {
        uint32_t rw = b.r4010_w_reserved >> d, ra = b.r4010_a_reserved >> d, rs2 = b.r4010_s_reserved >> d;
        while ((w & rw) || (a & ra) || (s2 & rs2)) {
          add64(tot.fp_add_unit_wait_cycles, c);
          rw >>= 1;
          ra >>= 1;
          rs2 >>= 1;
          b.t += 1;
        }
        b.r4010_w_reserved = rw | w;
        b.r4010_a_reserved = ra | a;
        b.r4010_s_reserved = rs2 | s2;
      } else {
        b.r4010_w_reserved = w;
        b.r4010_a_reserved = a;
        b.r4010_s_reserved = s2;
      }
      b.fp_add_unit_updated = b.t;
    };
    // Adds a second, finer entry; the major opcode was counted already.
    auto count_as = [&](uint32_t e) {
      tot.opcount[e] += c;
      tot.s_opcount[e] += 1;
    };
    auto fp_illegal = [&] {
      std::fflush(stdout);
      std::fprintf(stderr, "Illegal fp instruction %.8x at 16#%x\n", word, at);
    };
    // The unit model of fp_pipelining for an operation of latency L.
    auto fp_unit = [&](uint32_t L) {
      const bool mul = funct == 2, divsqrt = funct == 3 || funct == 4;
      // A unit's own ready time: t plus its occupancy, never before t's block start.
      auto later = [&](int64_t k) { return uint32_t(std::max<int64_t>(int64_t(b.t) + k, 0)); };
      switch (fp_pipelining) {
        case 1:
          if (mul) {
            wait(b.fp_multiply_unit_ready, tot.fp_multiply_unit_wait_cycles);
            // The multiply takes the add unit in its first and last cycles: L = 4 gives 8 + 1 =
            // 0b1001. From L = 33 the shift saturates and adding 1 would wrap to an empty mask.
            const uint32_t m = shl_sat(1, int64_t(L) - 1);
            fp_add_unit_wait(m == 0xffffffffu ? m : m + 1);
            b.fp_multiply_unit_ready = b.t + L;
          } else if (funct == 3) {
            wait(b.fp_divide_unit_ready, tot.fp_divide_unit_wait_cycles);
            // A divide takes the first cycle and the last three: L = 19 gives bits 0, 16, 17 and
            // 18.
            const uint32_t m = shl_sat(7, int64_t(L) - 3);
            fp_add_unit_wait(m == 0xffffffffu ? m : m + 1);
            b.fp_divide_unit_ready = b.t + L;
          } else {
            // Other operations hold the add unit throughout: L = 4 gives 0b1111.
            const uint32_t m = shl_sat(1, L);
            fp_add_unit_wait(m == 0xffffffffu ? m : m - 1);
          }
          break;
        case 2:
        case 3: {
          if (mul) wait(b.fp_multiply_unit_ready, tot.fp_multiply_unit_wait_cycles);
          else if (divsqrt) wait(b.fp_divide_unit_ready, tot.fp_divide_unit_wait_cycles);
          const uint32_t index = funct * 5 + fmt - 16;
          // Write-back is one cycle, L after the start; the A and S stages follow the tables.
          r4010_reserve(shl_sat(1, L), r4010_a[index], r4010_s[index]);
          // The next multiply may start 4 cycles before this one's result is due, while a divide
          // or square root holds its unit for the whole latency.
          if (mul) b.fp_multiply_unit_ready = later(int64_t(L) - 4);
          else if (divsqrt) b.fp_divide_unit_ready = b.t + L;
          break;
        }
        case 5:
          if (funct == 0 || funct == 1) {
            wait(b.fp_add_unit_ready, tot.fp_add_unit_wait_cycles);
            b.fp_add_unit_ready = b.t + L;
          } else if (mul) {
            wait(b.fp_add_unit_ready, tot.fp_add_unit_wait_cycles);
            wait(b.fp_multiply_unit_ready, tot.fp_multiply_unit_wait_cycles);
            // In this model a multiply keeps the adder for 2 cycles and the multiplier for 6,
            // whatever its latency.
            b.fp_multiply_unit_ready = b.t + 6;
            b.fp_add_unit_ready = b.t + 2;
          } else {
            // Operations other than add, subtract and multiply start once the previous
            // floating-point operation is done.
            wait(b.fp_unit_done, tot.fp_other_wait_cycles);
            b.fp_add_unit_ready = b.t + L;
          }
          break;
        case 6:
        case 7:
        case 8: {
          if (fp_pipelining == 8) wait(b.fp_unit_ready, tot.fp_other_wait_cycles);
          // A reference, so the assignments below update the chosen unit itself.
          uint32_t &ready = mul ? b.fp_multiply_unit_ready : divsqrt ? b.fp_divide_unit_ready : b.fp_add_unit_ready;
          C64 &waited = mul       ? tot.fp_multiply_unit_wait_cycles
                        : divsqrt ? tot.fp_divide_unit_wait_cycles
                                  : tot.fp_add_unit_wait_cycles;
          wait(ready, waited);
          // The models differ in how long a unit stays busy: 6 for the full latency, 7 for one
          // cycle less while also reserving a single result cycle, 8 for the repeat time. The caps
          // by L keep a repeat from exceeding the latency.
          if (fp_pipelining == 6) {
            ready = b.t + L;
          } else if (fp_pipelining == 7) {
            fp_add_unit_wait(shl_sat(1, int64_t(L) - 1));
            ready = b.t + L - 1;
          } else {
            ready = b.t + std::min(mul ? fp_mul_repeat : divsqrt ? fp_div_repeat : fp_add_repeat, L);
            b.fp_unit_ready = b.t + std::min(fp_repeat, L);
          }
          break;
        }
        default:  // 0: the unit_done waits serialise the unit
          break;
      }
    };
    auto fp_arith = [&] {
      count_as(160 + funct);
      const uint32_t L = fp_latency[funct * 5 + fmt - 16];
      // Operand shapes: two sources, one source, or a compare, which writes the condition instead
      // of a register.
      const bool two = funct <= 3, cmp = funct >= 48,
                 one = (funct >= 4 && funct <= 7) || (funct >= 12 && funct <= 15) || funct == 32 || funct == 33 ||
                       funct == 36;
      // Rejected operations have been counted but get no operand waits and no result; the tail
      // still charges their issue cycles.
      if (L == 0 || L > 200 || !(two || one || cmp)) {
        fp_illegal();
        return;
      }
      const uint32_t ft = rt, fs = rd, fd = sa;
      if (two || cmp) {
        tot.fpop_use_count[b.fp_register_def[ft]] += c;
        tot.fpop_use_count[b.fp_register_def[fs]] += c;
        tot.fp_register_use[ft] += c;
        tot.fp_register_use[fs] += c;
        if (two) tot.fp_register_use[fd] += c;
      } else {
        tot.fpop_use_count[b.fp_register_def[fs]] += c;
        tot.fp_register_use[fs] += c;
        tot.fp_register_use[fd] += c;
      }
      // 162 is fmul, so this counts an add or subtract fed by a multiply, once even if both
      // operands are products.
      if ((funct == 0 || funct == 1) && (b.fp_register_def[ft] == 162 || b.fp_register_def[fs] == 162))
        tot.fp_muladd_count += c;
      // A double occupies an even register and its odd partner; register
      // 31 has no partner.
      auto operand = [&](uint32_t r) {
        fp_source_wait(r);
        if (fmt == 17 && r < 31) fp_source_wait(r + 1);
      };
      if (two || cmp) {
        operand(ft);
        operand(fs);
      } else {
        operand(fs);
      }
      // Operand waits come first and unit waits second; a stall covered by both goes to the
      // operand.
      fp_unit(L);
      if (cmp) {
        b.fp_cond_ready = b.t + L;
      } else {
        b.fp_register_ready[fd] = b.t + L;
        b.fp_register_def[fd] = 160 + funct;
        // The partner of register 31 would lie past the end of the arrays.
        if (fd < 31) {
          b.fp_register_ready[fd + 1] = b.t + L;
          b.fp_register_def[fd + 1] = 160 + funct;
        }
      }
      // Cycles during which the previous operation is still running. With fp_unit_done = 20, t =
      // 15 and L = 8 the overlap is 5; with L = 3 it is 3. It has to be computed before
      // fp_unit_done is replaced.
      if (b.t < b.fp_unit_done) tot.fp_overlap_cycles += std::min(b.fp_unit_done - b.t, L) * c;
      b.fp_unit_done = b.t + L;
    };
    auto cop1 = [&] {
      // Model 0 runs one floating-point operation at a time, so each coprocessor instruction waits
      // for the last to finish.
      if (fp_pipelining == 0) wait(b.fp_unit_done, tot.fp_other_wait_cycles);
      const uint32_t fs = rd;
      switch (fmt) {
        case 8:
          // Bit 0 of rt selects branch on true and bit 1 the likely form, matching the order bc1f,
          // bc1t, bc1fl, bc1tl in the name table.
          count_as(kBc1f + (rt & 3));
          b.last_branch = at;
          cbranch();
          if (si == 2) tot.skip += c;
          bitlength(tot.branch_bits, si, c);
          wait(b.fp_cond_ready, tot.fp_cond_wait_cycles);
          if (rt & 2) b.annul = true;
          break;
        case 4:
          count_as(kMtc1);
          source(rt);
          tot.fp_register_use[fs] += c;
          bus(mtf_bus_use);
          b.fp_register_ready[fs] = b.t + load_latency;
          b.fp_register_def[fs] = kMtc1;
          break;
        case 0:
          count_as(kMfc1);
          // rt is written here, not read, so it is counted without a wait.
          tot.register_use[rt] += c;
          tot.fp_register_use[fs] += c;
          tot.fpop_use_count[b.fp_register_def[fs]] += c;
          fp_source_wait(fs);
          bus(mtf_bus_use);
          if (rt) b.register_ready[rt] = b.t + load_latency;
          break;
        case 6:
          count_as(kCtc1);
          source(rt);
          // Control register moves wait for running operations to finish, in each of the models.
          wait(b.fp_unit_done, tot.fp_other_wait_cycles);
          bus(mtf_bus_use);
          b.fp_unit_done = b.t + load_latency;
          break;
        case 2:
          count_as(kCfc1);
          tot.register_use[rt] += c;
          wait(b.fp_unit_done, tot.fp_other_wait_cycles);
          bus(mtf_bus_use);
          if (rt) b.register_ready[rt] = b.t + load_latency;
          break;
        case 16:
        case 17:
        case 20: fp_arith(); break;
        default: fp_illegal(); break;
      }
    };

    // 4: branch target statistics.
    if ((op >= 2 && op <= 7) || (op >= 20 && op <= 23) || (op == 1 && (rt < 8 || rt > 14)) ||
        (op >= 16 && op <= 19 && rs == 8)) {
      int64_t idx;
      // Turns the target into an index into text. Jumps replace the low 28 bits of the delay
      // slot's address; branches add the offset. At 0x400010 with text_offset 0x100000 and si = 3,
      // the index is 4 + 3 + 1 = 8.
      if (op == 2 || op == 3)
        idx = int64_t((((at + 4) & 0xF0000000u) | ((word & 0x3FFFFFFu) << 2)) / 4) - int64_t(text_offset);
      else
        idx = int64_t(at / 4) - int64_t(text_offset) + si + 1;
      // Targets outside the text range are skipped, since there is no word to inspect.
      if (idx >= 0 && idx < int64_t(text_words)) {
        if (isbranch(text[size_t(idx)])) {
          tot.branch_to_branch += c;
          tot.branch_to_branch_taken += c - untakencount;
        }
        // The delay slot repeats the word just before the target, so a branch aimed one word
        // earlier would execute the same instruction there.
        if (idx >= 1 && text[size_t(idx - 1)] == next) tot.branch_target_opt += c;
      }
    }

    // 5-6: the class rules.
    if (op == 62 || op == 63) {
      std::fflush(stdout);
      std::fprintf(stderr, "Illegal instruction %.8x at 16#%x\n", word, at);
    } else if (op == 0) {
      const uint32_t own = 64 + funct;
      tot.opcount[own] += c;
      tot.s_opcount[own] += 1;
      source(rs);
      source(rt);
      switch (funct) {
        case 0:
          // A shift into register 0 is a nop. It is classed by what directly precedes it: a load,
          // a branch, a jump or none of these.
          if (rd == 0) {
            uint32_t e = uint64_t(at) == b.last_load + 4     ? kLnop
                         : uint64_t(at) == b.last_branch + 4 ? kBnop
                         : uint64_t(at) == b.last_jump + 4   ? kJnop
                                                              : kNop;
            reclassify(own, e);
            break;
          }
          [[fallthrough]];
        case 2:
        case 3:
          bitlength(tot.shift_bits, int32_t(sa), c);
          shift_unit();
          destination(rd, shift_latency);
          break;
        case 4:
        case 6:
        case 7:
          shift_unit();
          destination(rd, shift_latency);
          addmul(tot.shiftv_cycles, extra_shiftv_issue_cycles, c);
          issue += extra_shiftv_issue_cycles;
          break;
        case 8:
        case 9:
          // Register 31 holds return addresses by convention, so other registers mean a jump that
          // is not an ordinary return.
          if (rs != 31) tot.jr_non31 += c;
          b.last_jump = at;
          break;
        case 12:
        case 13: break;
        case 16:
        case 18:
          // A move from HI or LO waits for the last writer; mthi and mtlo are charged with the
          // multiplies.
          if (b.muldiv_opc == 24 || b.muldiv_opc == 25 || b.muldiv_opc == 17 || b.muldiv_opc == 19)
            wait(b.muldiv_ready, tot.mul_wait_cycles);
          else if (b.muldiv_opc == 26 || b.muldiv_opc == 27)
            wait(b.muldiv_ready, tot.div_wait_cycles);
          if (fp_pipelining == 5) issue = 2;
          destination(rd, logical_latency);
          break;
        case 17:
        case 19:
          b.muldiv_opc = funct;
          b.muldiv_ready = b.t + logical_latency;
          break;
        case 24:
        case 25:
        case 26:
        case 27: {
          const bool mul = funct < 26;
          const uint32_t latency = mul ? multiply_latency : divide_latency;
          // Model 5 does integer multiply and divide on the floating-point side: they wait for it
          // and then occupy its adder.
          if (fp_pipelining == 5) {
            wait(b.fp_unit_done, tot.fp_other_wait_cycles);
            b.fp_add_unit_ready = b.t + latency;
            issue = 4;
          }
          b.muldiv_ready = b.t + latency;
          b.muldiv_opc = funct;
          // Without parallel execution the instruction blocks issue for its full latency. The
          // clock then reaches muldiv_ready by the next instruction, so a following mfhi is not
          // charged again.
          if ((mul ? parallel_mult : parallel_div) == 0) {
            addmul(mul ? tot.mul_wait_cycles : tot.div_wait_cycles, latency, c);
            issue = latency;
          }
          break;
        }
        case 32:
        case 33:
        case 34:
        case 35:
        case 42:
        case 43:
          add_unit();
          destination(rd, add_latency);
          break;
        case 36:
        case 37:
        case 38:
        case 39:
          logical_unit();
          destination(rd, logical_latency);
          break;
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        // Traps compare on the adder and write no register.
        case 54: add_unit(); break;
        default:
          std::fflush(stdout);
          std::fprintf(stderr, "Illegal %s instruction %.8x at 16#%x\n", kSpecialClass.text, word, at);
          break;
      }
    } else if (op == 1) {
      // An rt of 17 with register 0 as source always branches, which makes it the bal
      // pseudo-instruction.
      const uint32_t e = (rt == 17 && rs == 0) ? uint32_t(kBal) : 128 + rt;
      tot.opcount[e] += c;
      tot.s_opcount[e] += 1;
      source(rs);
      // These are the trap forms: their 16-bit field is a comparison value, not a branch offset.
      if (rt >= 8 && rt <= 14) {
        bitlength(tot.slti_bits, si, c);
      } else {
        b.last_branch = at;
        cbranch();
        if (si == 2) tot.skip += c;
        bitlength(tot.branch_bits, si, c);
        if (rt & 2) b.annul = true;
      }
    } else if (op == 2 || op == 3) {
      b.last_jump = at;
    } else if (op == 4 || op == 5 || op == 20 || op == 21) {
      // Register 1 is the assembler's temporary, where expanded compare-and-branch sequences leave
      // their intermediate result.
      if (rs == 1) tot.slt_branch += c;
      if (rt == 1) tot.li_branch += c;
      source(rs);
      source(rt);
      branch_common();
      // Comparing a register with itself always succeeds, so this is an unconditional branch and
      // stays out of the taken/untaken statistics.
      if (op == 4 && rs == rt) {
        reclassify(op, kB);
      } else {
        cbranch();
        if (rs == 0 || rt == 0)
          reclassify(op, op == 4 ? kBeqz : op == 5 ? kBnez : op == 20 ? kBeqzl : kBnezl);
      }
      if (op == 20 || op == 21) b.annul = true;
    } else if (op == 6 || op == 7 || op == 22 || op == 23) {
      source(rs);
      source(rt);
      b.last_branch = at;
      cbranch();
      if (si == 2) tot.skip += c;
      bitlength(tot.branch_bits, si, c);
      if (op >= 22) b.annul = true;
    } else if (op == 8 || op == 9) {
      // Detects an address or constant built from lui (op 15) plus a low half. The test must
      // precede destination(), which overwrites the entry when rt and rs are the same register.
      if (b.register_def[rs] == 15) tot.addui_count += c;
      source(rs);
      add_unit();
      destination(rt, add_latency);
      // Register 0 is tested first, so loading the constant 0 counts as li rather than as a move.
      if (rs == 0) {
        reclassify(op, kLi);
        bitlength(tot.li_bits, si, c);
      } else if (si == 0) {
        reclassify(op, kMove);
      } else {
        bitlength(tot.addi_bits, si, c);
      }
    } else if (op == 10 || op == 11) {
      source(rs);
      add_unit();
      destination(rt, add_latency);
      bitlength(tot.slti_bits, si, c);
    } else if (op == 12) {
      source(rs);
      logical_unit();
      destination(rt, logical_latency);
      // Logical immediates are zero-extended, so 0xffff is 16 bits wide here, not -1.
      bitlength(tot.log_bits, int32_t(uimm), c);
    } else if (op == 13 || op == 14) {
      source(rs);
      logical_unit();
      destination(rt, logical_latency);
      if (rs == 0) {
        reclassify(op, kLi);
        bitlength(tot.li_bits, int32_t(uimm), c);
      } else if (uimm == 0) {
        reclassify(op, kMove);
      } else {
        bitlength(tot.log_bits, int32_t(uimm), c);
      }
    } else if (op == 15) {
      source(rs);
      shift_unit();
      destination(rt, shift_latency);
      bitlength(tot.lui_bits, int32_t(uimm), c);
    } else if ((op >= 32 && op <= 38) || op == 48) {
      source(rs);
      tot.base_register_use[rs] += c;
      tot.register_use[rt] += c;
      b.last_load = at;
      // The table starts at opcode 32. Bus waits may advance t, so the ready time is set after
      // them.
      bus(_data_bus_use[op - 32]);
      if (rt) b.register_ready[rt] = b.t + load_latency;
      if (isload(next)) tot.load_load_count += c;
      issue += extra_load_issue_cycles;
      displacement();
    } else if (op == 40 || op == 41 || op == 42 || op == 43 || op == 46 || op == 56) {
      source(rs);
      tot.base_register_use[rs] += c;
      source(rt);
      // Store conditional also returns a result in rt, so it counts as a load for the nop classes
      // and gets a load latency.
      if (op == 56) b.last_load = at;
      issue += extra_store_issue_cycles;
      // The previous store must have left the secondary cache before this one asks for the bus.
      wait(b.scache_ready, tot.data_bus_wait_cycles);
      bus(_data_bus_use[op - 32]);
      b.scache_ready = b.t + store_scache_time;
      if (op == 56 && rt) b.register_ready[rt] = b.t + load_latency;
      displacement();
    } else if (op == 17) {
      cop1();
    } else if (op == 49 || op == 53) {
      source(rs);
      tot.base_register_use[rs] += c;
      tot.fp_register_use[rt] += c;
      b.last_load = at;
      if (fp_pipelining == 0) wait(b.fp_unit_done, tot.fp_other_wait_cycles);
      bus(_data_bus_use[op - 32]);
      b.fp_register_ready[rt] = b.t + fp_load_latency;
      b.fp_register_def[rt] = op;
      if (op == 53 && rt < 31) {
        b.fp_register_ready[rt + 1] = b.t + fp_load_latency;
        b.fp_register_def[rt + 1] = op;
      }
      if (isload(next)) tot.load_load_count += c;
      issue += extra_load_issue_cycles;
      displacement();
    } else if (op == 57 || op == 61) {
      source(rs);
      tot.base_register_use[rs] += c;
      tot.fp_register_use[rt] += c;
      tot.fpop_use_count[b.fp_register_def[rt]] += c;
      fp_source_wait(rt);
      // A double store reads the register pair, and both halves must be ready.
      if (op == 61 && rt < 31) fp_source_wait(rt + 1);
      if (fp_pipelining == 0) wait(b.fp_unit_done, tot.fp_other_wait_cycles);
      issue += extra_store_issue_cycles;
      wait(b.scache_ready, tot.data_bus_wait_cycles);
      bus(_data_bus_use[op - 32]);
      b.scache_ready = b.t + store_scache_time;
      displacement();
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "Illegal instruction %.8x at 16#%x\n", word, at);
    }

    // 7: the tail.
    const uint32_t stall = b.t - b.tfetch;
    tot.stall_count[std::min(stall, 20u)] += c;
    // A stall, once it happens, lasts at least minstall cycles: with minstall 3, a 1-cycle stall
    // is stretched by 2. No stall stays none.
    if (stall > 0 && stall < minstall) {
      b.t = b.tfetch + minstall;
      tot.minstall_cycles += (minstall - stall) * c;
    }
    if (listed) {
      if (b.t != b.tfetch) std::printf("\t\t\t\t/* %u cycle interlock */\n", b.t - b.tfetch);
      // The time shown is the cycle of issue, after the stall.
      std::printf("%4u ", b.t);
      bool line_shown = false;
      if (lastpt >= 0) {
        const Procedure &p = procedure_table[size_t(lastpt)];
        if (p.first_line != -1) {
          // Lines are stored per instruction word, so the word distance from the procedure's start
          // is added to its first index; the range test covers addresses beyond the table.
          int64_t index = int64_t(p.first_line) + (int64_t(at) - int64_t(p.address)) / 4;
          if (index >= 0 && index < int64_t(line_numbers.size())) {
            std::printf("%4u ", uint32_t(line_numbers[size_t(index)]));
            line_shown = true;
          }
        }
      }
      if (!line_shown) std::printf("     ");
      char text_line[DIS_LINE_MAX];
      disasm(text_line, at, word, nullptr, nullptr, nullptr);
      std::fputs(text_line, stdout);
      if (issue >= 2) std::printf("\t/* %d cycles */", int(issue));
      std::printf("\n");
    }
    // Charged for executions that leave the straight path. It goes to the totals and not to b.t,
    // so later instructions of the block keep their timing.
    if (branch_penalty && isbranch(word)) {
      addmul(tot.cycles, branch_penalty, c - untakencount);
      addmul(tot.nonsequential_cycles, branch_penalty, c - untakencount);
    }
    addmul(tot.instruction_issue_cycles, issue, c);
    b.t += issue;
    uint32_t p[2];
    // Stall and issue cycles together, times this instruction's own weight.
    profutil::mul64(p, b.t - b.tfetch, c);
    add64(tot.cycles, uint64_t(p[1]) << 32 | p[0]);
    tot.bbcyclesdist[std::min(n, 20u)] += p[0];
  }

  // Block end.
  if (bbend) {
    // Results still under way when the block ends are waited for here, since the next block starts
    // with a clean state and could not see them. The wait is weighted by bbcount because it
    // belongs to the block and not to one instruction.
    b.tfetch = b.t;
    b.t = std::max({b.t, b.fp_unit_done, b.muldiv_ready});
    uint32_t p[2];
    profutil::mul64(p, b.t - b.tfetch, bbcount);
    add64(tot.bbend_cycles, p[0]);
    if (listed && b.t != b.tfetch)
      std::printf("\t\t\t\t/* %u cycle interlock attributed to bbend */\n", b.t - b.tfetch);
    add64(tot.cycles, uint64_t(p[1]) << 32 | p[0]);
    tot.bbcyclesdist[std::min(n, 20u)] += p[0];
  }
  if (listed) {
    // dinst is the sum over all blocks; the test avoids dividing by zero.
    std::printf("/* %u total cycles executed %u times (%.2g%% of instructions) */\n", b.t, bbcount,
                dinst ? double(n) * bbcount / double(dinst) * 100 : 0.0);
    if (takencount || untakencount)
      std::printf("/* branch taken %u times (%.1f%%) */\n", takencount,
                  bbcount ? double(takencount) / bbcount * 100 : 0.0);
  }
}

// Call once after the last block and before the procedure figures are read: no later procedure
// entry comes to close the last one. Without any procedure seen there is nothing to store.
void finish_blocks() {
  if (lastpt < 0) return;
  C64 i = minus(tot.instructions, lastinstructions), c = minus(tot.cycles, lastcycles);
  Procedure &p = procedure_table[size_t(lastpt)];
  p.instructions[0] = i.w[0];
  p.instructions[1] = i.w[1];
  p.cycles[0] = c.w[0];
  p.cycles[1] = c.w[1];
}

}  // namespace drovel
