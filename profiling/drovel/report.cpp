// drovel's report: the header, the cycle breakdown and miscellaneous
// statistics, then the distributions (stalls, block sizes, instruction
// concentration, register saves, frame sizes, opcodes, immediate widths,
// register use) and the procedure profile.  Every ratio is a double; a zero
// divisor that no condition guards prints what the C library prints.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drovel.h"
#include "inputs.h"

namespace drovel {

// Turns the totals left by the timing model into printed text, with print as the entry that calls
// the sections in a fixed order. The order matters because sections hand values on: the cycle
// breakdown leaves fp_result_wait_cycles for the miscellaneous statistics, those leave loads and
// stores for the register save table, and that leaves procedure_entries for the frame sizes. Some
// sections also destroy their input: the concentration table repacks the block arrays, and the
// opcode table sorts the counts that oc looks up by index.
double dinstructions, dcycles;
// Set by print_miscellaneous_statistics and used again as divisors in print_register_save_restore.
uint32_t loads, stores;
// Summed in print_cycle_breakdown from the waits per producing opcode; the miscellaneous
// statistics need it for their interlock total.
double fp_result_wait_cycles;
// A copy of opname in index order, taken just before opname is sorted, so that the static counts
// can be sorted with names of their own.
const char *s_opname[kOps];

namespace {

uint32_t procedure_entries;  // set by the save/restore report

// The executed count of the opcode entry of that name.
uint32_t oc(const char *n) {
  // Searches opname_fixed, whose order does not change, and uses the position in tot.opcount. That
  // holds only until print_opcode_frequency sorts the counts; after that the position would pick
  // some other opcode's count.
  for (int k = 0; k < kOps; k++)
    if (std::strcmp(opname_fixed[k], n) == 0) return tot.opcount[k];
  std::abort();  // a name missing from the table is a fault of this file
}
// The lists passed in must not name an opcode twice, as it would be added twice.
uint32_t sum(std::initializer_list<const char *> names) {
  uint32_t s = 0;
  for (const char *n : names) s += oc(n);
  return s;
}

// A counting line: the count, then its share of the instructions.
void line32(const char *fmt, uint32_t v) { std::printf(fmt, v, double(v) / dinstructions); }
// The same for a 64-bit counter. It is printed as a double, so the format must use %10.0f where
// line32 uses %10u.
void line64(const char *fmt, const C64 &v) { std::printf(fmt, v.d(), v.d() / dinstructions); }

// Descending by count, equal counts kept in index order.
void insertion_sort(uint32_t *count, const char **names) {
  // Moves names along with counts. The test is strict, so equal counts do not pass each other: 5,
  // 0, 7, 5 becomes 7, 5, 5, 0 with the first 5 still ahead. Zeros collect at the end, which lets
  // the printing loops stop at the first one.
  for (int i = 1; i < kOps; i++) {
    uint32_t c = count[i];
    const char *n = names[i];
    int j = i - 1;
    for (; j >= 0 && count[j] < c; j--) {
      count[j + 1] = count[j];
      names[j + 1] = names[j];
    }
    count[j + 1] = c;
    names[j + 1] = n;
  }
}

}  // namespace

// Adds up the 34 buckets of a bit-width table, which gives the number of values recorded in it.
uint32_t table_sum(const uint32_t *h) {
  uint32_t s = 0;
  for (int k = 0; k < 34; k++) s += h[k];
  return s;
}

// Prints total time first and then where the cycles went. Most lines are left out when their
// counter is zero. With -summary this is the whole report after the header.
void print_cycle_breakdown() {
  const double D = dinstructions;
  // Seconds are cycles times the cycle time; 1e-6 divided by the cycle time is the clock in MHz,
  // so 5e-8 prints as 20.0.
  std::printf("%10.0f (%5.3f) cycles (%.4gs @ %.1fMHz)\n", dcycles, dcycles / D, dcycles * cycle_time,
              1e-6 / cycle_time);
  // With a base of 0 the issue cycles no longer equal the instruction count, so the measured
  // figure is printed. Otherwise the instructions themselves are the base line, at 1.000 each.
  if (base_issue_cycles == 0)
    line64("\n%10.0f (%5.3f) instruction issue cycles\n", tot.instruction_issue_cycles);
  else
    std::printf("%10.0f (1.000) instructions\n", D);
  // The high word is the number of times the low word passed 2^32, so it serves directly as the
  // overflow count.
  if (tot.cycles.w[1])
    std::printf(
        "Warning: 32-bit overflow occurred %u times in cycles calculation.\n"
        "\t The 64-bit total instruction and cycle counts are correct,\n"
        "\t but other statistics (32-bit counts) may be affected.\n",
        tot.cycles.w[1]);
  // Tests both words, so a count that is an exact multiple of 2^32 is still printed.
  auto l64 = [](const char *fmt, const C64 &v) {
    if (v.u()) line64(fmt, v);
  };
  auto l32 = [](const char *fmt, uint32_t v) {
    if (v) line32(fmt, v);
  };
  l64("%10.0f (%5.3f) instructions annulled by untaken branch likely\n", tot.annulled_instructions);
  l64("%10.0f (%5.3f) cycles lost on non-sequential fetch\n", tot.nonsequential_cycles);
  l64("%10.0f (%5.3f) alu/shift/load result interlock cycles\n", tot.result_wait_cycles);
  l32("%10u (%5.3f) add unit busy cycles\n", tot.add_busy_cycles);
  l32("%10u (%5.3f) shift unit busy cycles\n", tot.shift_busy_cycles);
  l32("%10u (%5.3f) logical unit busy cycles\n", tot.logical_busy_cycles);
  l64("%10.0f (%5.3f) data bus busy cycles\n", tot.data_bus_wait_cycles);
  if (tot.mul_wait_cycles.u())
    std::printf("%10.0f (%5.3f) multiply interlock cycles (%u cycles)\n", tot.mul_wait_cycles.d(),
                tot.mul_wait_cycles.d() / D, multiply_latency);
  if (tot.div_wait_cycles.u())
    std::printf("%10.0f (%5.3f) divide interlock cycles (%u cycles)\n", tot.div_wait_cycles.d(),
                tot.div_wait_cycles.d() / D, divide_latency);
  if (tot.shiftv_cycles.u())
    std::printf("%10.0f (%5.3f) variable shift extra issue cycles (%u total issue)\n", tot.shiftv_cycles.d(),
                tot.shiftv_cycles.d() / D, base_issue_cycles + extra_shiftv_issue_cycles);
  // Started from zero and added in double, so the sum over the opcodes cannot wrap at 32 bits.
  fp_result_wait_cycles = 0;
  for (uint32_t v : tot.fpop_wait_cycles) fp_result_wait_cycles += v;
  if (fp_result_wait_cycles != 0)
    std::printf("%10.0f (%5.3f) floating point result interlock cycles\n", fp_result_wait_cycles,
                fp_result_wait_cycles / D);
  l64("%10.0f (%5.3f) floating point add unit interlock cycles\n", tot.fp_add_unit_wait_cycles);
  l64("%10.0f (%5.3f) floating point multiply unit interlock cycles\n", tot.fp_multiply_unit_wait_cycles);
  l64("%10.0f (%5.3f) floating point divide unit interlock cycles\n", tot.fp_divide_unit_wait_cycles);
  l64("%10.0f (%5.3f) floating point compare interlock cycles\n", tot.fp_cond_wait_cycles);
  l64("%10.0f (%5.3f) other floating point interlock cycles\n", tot.fp_other_wait_cycles);
  // Uses line64 directly and not l64, so this line appears even when the count is zero.
  line64("%10.0f (%5.3f) interlock cycles due to basic block boundary\n", tot.bbend_cycles);
  if (minstall)
    std::printf("%10u (%5.3f) cycles to satisfy %u-cycle minimum stall\n", tot.minstall_cycles,
                double(tot.minstall_cycles) / D, minstall);
}

// Groups the opcode counts into classes and prints each class with its ratios. It must run before
// print_opcode_frequency, because oc, sum and the index loops need tot.opcount in index order. It
// also sets loads and stores for a later section.
void print_miscellaneous_statistics() {
  const double D = dinstructions;
  const uint32_t nops = sum({"nop", "lnop", "bnop", "jnop"});
  const uint32_t shifts = sum({"sll", "srl", "sra", "sllv", "srlv", "srav"});
  const uint32_t logicals = sum({"andi", "ori", "xori", "lui", "and", "or", "xor", "nor", "li", "move"});
  const uint32_t traps =
      sum({"tge", "tgeu", "tlt", "tltu", "teq", "tne", "tgei", "tgeiu", "tlti", "tltiu", "teqi", "tnei"});
  uint32_t fpops = 0, compares = 0;
  // The 64 entries just below kNop are the floating-point operations; the last sixteen of them,
  // from 208, are the compares.
  for (int k = 160; k <= 223; k++) fpops += tot.opcount[k];
  for (int k = 208; k <= 223; k++) compares += tot.opcount[k];
  // Moves are not counted as flops, while compares and conversions are. The alu count below takes
  // all of fpops, moves included.
  const uint32_t flops = fpops - oc("fmov");
  const uint32_t alu = sum({"addi", "addiu", "slti", "sltiu", "mfhi", "mthi", "mflo", "mtlo", "mult", "multu", "div",
                            "divu", "add", "addu", "sub", "subu", "slt", "sltu"}) +
                       logicals + shifts + traps + fpops;
  loads = sum({"lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr", "lwc1", "ldc1"});
  stores = sum({"sb", "sh", "sw", "swl", "swr", "swc1", "sdc1"});
  const uint32_t bus_use = loads + stores + sum({"mtc1", "mfc1", "ctc1", "cfc1"});
  const uint32_t partial = sum({"lb", "lbu", "lh", "lhu", "lwl", "lwr", "sb", "sh", "swl", "swr"});
  const uint32_t calls = sum({"jal", "jalr", "bal"});
  // A subset of the conditional branches, and added into them below. The unconditional b joins
  // only in branches, and bal is counted as a call.
  const uint32_t likelies = sum({"beql", "bnel", "blezl", "bgtzl", "bltzl", "bgezl", "bltzall", "bgezall", "beqzl",
                                 "bnezl", "bc1fl", "bc1tl"});
  const uint32_t conditional = likelies + sum({"beq", "bne", "blez", "bgtz", "bltz", "bgez", "bltzal", "bgezal",
                                               "beqz", "bnez", "bc1f", "bc1t"});
  const uint32_t branches = conditional + oc("b");
  // Buckets 0 to 16 hold the negative displacements, the half that print_bitlength shows as
  // 1-extended; 17 to 33 hold the rest.
  uint32_t backward = 0;
  for (int k = 0; k <= 16; k++) backward += tot.branch_bits[k];
  // The sum of five kinds of wait, and the divisor for the shares printed further down. Waits for
  // a compare result are not part of it.
  const double fp_interlocks = fp_result_wait_cycles + tot.fp_add_unit_wait_cycles.d() +
                               tot.fp_multiply_unit_wait_cycles.d() + tot.fp_divide_unit_wait_cycles.d() +
                               tot.fp_other_wait_cycles.d();
  // Both stay zero when no branch directions were recorded, and the lines that depend on them are
  // then skipped.
  const uint32_t taken = tot.backwardtaken + tot.forwardtaken;
  const uint32_t untaken = tot.backwarduntaken + tot.forwarduntaken;

  line32("%10u (%5.3f) nops\n", nops);
  line32("%10u (%5.3f) alu (including logicals, shifts, traps)\n", alu);
  line32("%10u (%5.3f) logicals (including moves and li)\n", logicals);
  line32("%10u (%5.3f) shifts\n", shifts);
  if (traps) line32("%10u (%5.3f) traps\n", traps);

  line32("%10u (%5.3f) loads\n", loads);
  line32("%10u (%5.3f) stores\n", stores);
  line32("%10u (%5.3f) loads+stores\n", loads + stores);
  line32("%10u (%5.3f) load followed by load\n", tot.load_load_count);
  line32("%10u (%5.3f) data bus use\n", bus_use);
  line32("%10u (%5.3f) partial word references\n", partial);
  line32("%10u (%5.3f) sp+gp load/stores\n", table_sum(tot.sp_displacement_bits) + table_sum(tot.gp_displacement_bits));

  // Millions of flops per second of modelled time: 2 million flops in 4 million cycles of 50 ns
  // take 0.2 s and give 10 mflop/s.
  std::printf("%10u (%5.3f) flops (%.3g mflop/s @ %.1fMHz)\n", flops, double(flops) / D,
              double(flops) / (1e6 * dcycles * cycle_time), 1e-6 / cycle_time);
  if (compares) line32("%10u (%5.3f) floating point compares\n", compares);
  if (flops) line32("%10u (%5.3f) overlapped floating point cycles\n", tot.fp_overlap_cycles);

  line32("%10u (%5.3f) conditional branches\n", conditional);
  if (likelies) line32("%10u (%5.3f) branch likelies\n", likelies);
  if (tot.branch_load_count) line32("%10u (%5.3f) load in branch delay slot\n", tot.branch_load_count);
  if (tot.branch_to_branch) line32("%10u (%5.3f) branch to branch\n", tot.branch_to_branch);
  if (tot.branch_to_branch_taken) line32("%10u (%5.3f) branch to branch taken\n", tot.branch_to_branch_taken);
  if (tot.branch_target_opt)
    line32("%10u (%5.3f) branch delay filled with target-1 instruction\n", tot.branch_target_opt);

  if (taken) {
    line32("%10u (%5.3f) untaken conditional branches\n", untaken);
    line32("%10u (%5.3f) taken conditional branches\n", taken);
    line32("%10u (%5.3f) taken conditional branches with bnop\n", tot.takenbnop);
    line32("%10u (%5.3f) untaken conditional branches with bnop\n", tot.untakenbnop);
    line32("%10u (%5.3f) direction-predicted conditional branches with bnop\n", tot.fubtbnop);
    // Conditional branches that were taken, plus the jumps, calls and unconditional branches,
    // which always leave the straight line.
    line32("%10u (%5.3f) non-sequential fetches\n",
           taken + sum({"b", "j", "jal", "jr", "jalr", "bal"}));
  }

  line64("%10.0f (%5.3f) basic blocks\n", tot.bbs);
  line32("%10u (%5.3f) calls\n", calls);
  line32("%10u (%5.3f) non-R31 JR\n", tot.jr_non31);
  line32("%10u (%5.3f) addui opportunities\n", tot.addui_count);
  line32("%10u (%5.3f) fp multiply/add opportunities\n", tot.fp_muladd_count);
  line32("%10u (%5.3f) skip\n", tot.skip);
  if (tot.relocated_instructions) line32("%10u (%5.3f) instructions with relocation\n", tot.relocated_instructions);
  std::printf("\n");

  const uint32_t lnop = oc("lnop"), bnop = oc("bnop");
  // The guards in this part keep a class that did not occur from being used as a divisor.
  if (loads) {
    if (lnop) std::printf("%.3f load nops per load\n", double(lnop) / loads);
    if (tot.result_wait_cycles.u())
      std::printf("%.3f result interlocks per load\n", tot.result_wait_cycles.d() / loads);
  }
  const uint32_t refs = loads + stores;
  if (refs) {
    std::printf("%.3f stores per memory reference\n", double(stores) / refs);
    std::printf("%.3f partial word references per reference\n", double(partial) / refs);
  }
  if (stores && tot.data_bus_wait_cycles.u())
    std::printf("%.3f data bus wait cycles per store\n", tot.data_bus_wait_cycles.d() / stores);
  std::printf("\n");

  std::printf("%5.1f instructions per basic block\n", D / tot.bbs.d());
  if (branches) {
    std::printf("%5.1f instructions per branch\n", D / branches);
    std::printf("%.3f backward branches per branch\n", double(backward) / branches);
    std::printf("%.3f branch nops per branch\n", double(bnop) / branches);
  }
  if (conditional) {
    const double cb = conditional;
    std::printf("%.3f SLTs per conditional branch\n", double(sum({"slt", "sltu", "slti", "sltiu"})) / cb);
    std::printf("%.3f BEQ/BNE on SLT result per conditional branch\n", tot.slt_branch / cb);
    std::printf("%.3f BEQ/BNE on LI result per conditional branch\n", tot.li_branch / cb);
    if (likelies) std::printf("%.3f branch likelies per conditional branch\n", likelies / cb);
    if (taken) {
      std::printf("%.3f taken branches per conditional branch\n", taken / cb);
      std::printf("%.3f forward taken branches per conditional branch\n", tot.forwardtaken / cb);
      std::printf("%.3f forward untaken branches per conditional branch\n", tot.forwarduntaken / cb);
      std::printf("%.3f backward taken branches per conditional branch\n", tot.backwardtaken / cb);
      std::printf("%.3f backward untaken branches per conditional branch\n", tot.backwarduntaken / cb);
    }
  }
  if (calls) {
    std::printf("%.3g cycles per call\n", dcycles / calls);
    std::printf("%.3g instructions per call\n\n", D / calls);
  }
  // Both counts are divisors, so both must be nonzero. With 300 predicted untaken and 700
  // predicted taken the shares are 30% and 70%, while each miss rate is taken within its own
  // group.
  if (tot.staticuntakens && tot.statictakens) {
    const double u = tot.staticuntakens, t = tot.statictakens;
    std::printf("feedback-based conditional branch prediction:\n");
    std::printf("%7.1f%% branches predicted untaken, %4.1f%% misses, %5.2f%% per instruction\n", u / (u + t) * 100,
                tot.staticuntakenmiss / u * 100, tot.staticuntakenmiss / D * 100);
    std::printf("%7.1f%% branches predicted taken,   %4.1f%% misses, %5.2f%% per instruction\n\n", t / (u + t) * 100,
                tot.statictakenmiss / t * 100, tot.statictakenmiss / D * 100);
  }
  if (nops) {
    const double n = nops;
    std::printf("%4.1f%% load nops per nop\n", lnop / n * 100);
    std::printf("%4.1f%% branch nops per nop\n", bnop / n * 100);
    std::printf("%4.1f%% jump nops per nop\n", oc("jnop") / n * 100);
    // The plain nop entry holds those that were not classed as load, branch or jump nops.
    std::printf("%4.1f%% other nops per nop\n", oc("nop") / n * 100);
    std::printf("\n");
  }
  if (flops) {
    std::printf("%.3g fp mul/add opportunities per fmul\n", double(tot.fp_muladd_count) / double(oc("fmul")));
    std::printf("%.3g fp interlocks per flop\n", fp_interlocks / flops);
    if (fp_interlocks != 0) {
      std::printf("%.3f floating point add unit interlocks per interlock\n",
                  tot.fp_add_unit_wait_cycles.d() / fp_interlocks);
      std::printf("%.3f floating point multiply unit interlocks per interlock\n",
                  tot.fp_multiply_unit_wait_cycles.d() / fp_interlocks);
      std::printf("%.3f floating point divide unit interlocks per interlock\n",
                  tot.fp_divide_unit_wait_cycles.d() / fp_interlocks);
      std::printf("%.3f other floating point interlocks per interlock\n", tot.fp_other_wait_cycles.d() / fp_interlocks);
      std::printf("%.3f floating point result interlocks per interlock\n", fp_result_wait_cycles / fp_interlocks);
      // opname is still in index order here, so i names the operation whose result was waited for.
      // The average stall is its wait cycles divided by its recorded uses.
      for (int i = 0; i < kOps; i++)
        if (tot.fpop_wait_cycles[i])
          std::printf("  %.3f on %s result (%.1f cycle average stall)\n", tot.fpop_wait_cycles[i] / fp_interlocks,
                      opname[i], double(tot.fpop_wait_cycles[i]) / double(tot.fpop_use_count[i]));
    }
    std::printf("\n");
  }
}

// Rows 0 to 19 are exact stall lengths, and slot 20 collects everything longer. Each row gives its
// share and the running share of instructions, of stalls and of stall cycles.
void print_stall_distribution() {
  // T is the cycles beyond one per instruction; the last three column pairs are built on cycles,
  // measured against D or T.
  const double D = dinstructions, T = dcycles - dinstructions;
  double S = 0;
  // Starts at 1, because slot 0 counts the instructions that did not stall.
  for (int n = 1; n <= 20; n++) S += tot.stall_count[n];
  std::printf("Stall distribution:\n");
  std::printf("   N   N-stalls     per instr     per stall     cycles     per instr  per stall cyc\n");
  double run_k = 0, run_s = 0, run_cyc = 0;
  for (uint32_t n = 0; n < 20; n++) {
    const uint32_t k = tot.stall_count[n];
    if (!k) continue;
    run_k += k;
    std::printf("%4u %10u %5.1f%% %5.1f%%", n, k, k / D * 100, run_k / D * 100);
    // Row 0 has no stall cycles, so it ends after the two instruction columns.
    if (n >= 1) {
      run_s += k;
      const double cyc = double(n) * k;
      run_cyc += cyc;
      std::printf(" %5.1f%% %5.1f%%", k / S * 100, run_s / S * 100);
      std::printf(" %10u %5.1f%% %5.1f%%", n * k, cyc / D * 100, run_cyc / D * 100);
      std::printf(" %5.1f%% %5.1f%%", cyc / T * 100, run_cyc / T * 100);
    }
    std::printf("\n");
  }
  if (const uint32_t k = tot.stall_count[20]) {
    run_k += k;
    run_s += k;
    // The lengths in the last slot are not known one by one, so it gets the cycles the rows above
    // did not explain: with T = 500 and 380 already shown, 120 remain. The running share thus ends
    // at 100%.
    const double R = T - run_cyc;
    std::printf(">=%2u %10u %5.1f%% %5.1f%% %5.1f%% %5.1f%% %10.0f %5.1f%% %5.1f%% %5.1f%% %5.1f%%\n", 20u, k,
                k / D * 100, run_k / D * 100, k / S * 100, run_s / S * 100, R, R / D * 100, T / D * 100, R / T * 100,
                (run_cyc + R) / T * 100);
  }
  std::printf("\n");
}

// Prints the block sizes by count and by instructions, and picks up the median and quartiles on
// the same pass by interpolating inside a row.
void print_bb_distribution() {
  const double D = dinstructions, B = tot.bbs.d();
  // cb, ci and pb are blocks, instructions and percent of blocks before the current row, so they
  // are advanced at the end of the loop. run_d and run_b already include the row.
  double cb = 0, ci = 0, pb = 0, run_d = 0, run_b = 0;
  // nan marks a point that was not found or cannot be worked out, and it is printed as such.
  double median = std::nan(""), qb[4], qi[4];
  for (int k = 0; k < 4; k++) qb[k] = qi[k] = std::nan("");
  // A slot past the last quartile can only come from rounding, or from
  // annulled delay slots that make the block sizes count more instructions
  // than ran; it has nowhere to go.
  auto slot = [](double v) { return v >= 0 && v < 4 ? int(v) : -1; };
  std::printf("Basic block size in instructions distribution:\n");
  std::printf("size      count     per instr        per bb      instr     per instr   cpi\n");
  for (uint32_t s = 0; s < 20; s++) {
    const uint32_t c = tot.bbdist[s];
    if (!c) continue;
    // Overwritten for each row that starts at or before the halfway point, so the last such row
    // decides. With 4 blocks of size 2 and 6 of size 5, the first gives 2 + 5/4 and the second
    // replaces it with 5 + 1/6, about 5.2.
    if (B * 0.5 - cb >= 0) median = s + (B * 0.5 - cb) / c;
    const double instr = double(c) * s;
    // q is the quarter in which the row starts, and its upper end is interpolated. With D = 100,
    // 20 instructions before and 40 in the row of size 4, q is 0 and the result is 4 + (25 - 20) /
    // 40. A quarter in which no row starts keeps its nan.
    if (int q = slot(ci / D * 4); q >= 0) qi[q] = s + ((q + 1) * 0.25 * D - ci) / instr;
    if (int v = slot(pb / 25); v >= 0) qb[v] = s + ((v + 1) * 25 - pb) / (c / B * 100);
    run_d += c;
    run_b += c;
    std::printf("%4u %10u %5.1f%% %5.1f%% %5.1f%% %5.1f%% %10.0f %5.1f%% %5.1f%% %5.2f\n", s, c, c / D * 100,
                run_d / D * 100, c / B * 100, run_b / B * 100, instr, instr / D * 100, (ci + instr) / D * 100,
                tot.bbcyclesdist[s] / instr);
    cb += c;
    ci += instr;
    pb += c / B * 100;
  }
  if (const uint32_t c = tot.bbdist[20]) {
    // Sizes of 20 and more share one slot, so a point inside it cannot be interpolated.
    if (B * 0.5 - cb >= 0) median = std::nan("");
    if (int q = slot(ci / D * 4); q >= 0) qi[q] = std::nan("");
    // As with the stalls, the open slot takes the instructions left over by the exact rows.
    const double R = D - ci;
    run_d += c;
    run_b += c;
    std::printf(">=%2u %10u %5.1f%% %5.1f%% %5.1f%% %5.1f%% %10.0f %5.1f%% %5.1f%% %5.2f\n", 20u, c, c / D * 100,
                run_d / D * 100, c / B * 100, run_b / B * 100, R, R / D * 100, 100.0, tot.bbcyclesdist[20] / R);
    // The slot accounts for all remaining instructions, so the arithmetic mean below becomes D /
    // B.
    ci = D;
  }
  // The harmonic mean needs the sum of 1/size over the executed blocks in bbsize_h, the geometric
  // mean the sum of ln(size) in bbsize_g.
  std::printf(
      "Basic block size\n  harmonic mean    %5.1f\n  geometric mean   %5.1f\n  arithmetic mean  %5.1f\n"
      "  median           %5.1f\n",
      B / tot.bbsize_h, std::exp(tot.bbsize_g / B), ci / B, median);
  std::printf("  at basic block quartiles: 1 %.1f %.1f %.1f %u\n", qb[0], qb[1], qb[2], tot.maxbbsize);
  std::printf("  at instruction quartiles: 1 %.1f %.1f %.1f %u\n", qi[0], qi[1], qi[2], tot.maxbbsize);
  std::printf("\n");
}

// Shows how much of the run is covered by the 1, 2, 4, 8 and so on most executed instructions. It
// overwrites bbcounts and bbaddrs, so nothing that needs the blocks can run after it.
void print_instruction_concentration() {
  const double D = dinstructions;
  std::printf("Instruction concentration:\n");
  // The executed blocks as (count, length) pairs, packed at the front of
  // the block arrays.
  uint32_t pairs = 0;
  // Packing in place works because pairs never gets ahead of i: at most one pair is stored per
  // block visited.
  for (uint32_t i = 0; i < ncounts;) {
    const uint32_t nx = next_block(i);
    if (bbcounts[i]) {
      // Read before the stores below, which may hit this same entry when pairs equals i. The
      // difference is used directly as a number of instructions.
      const uint32_t length = bbaddrs[nx] - bbaddrs[i];
      bbcounts[pairs] = bbcounts[i];
      bbaddrs[pairs] = length;
      pairs++;
    }
    i = nx;
  }
  // Shell sort, most executed first.
  uint32_t h = 1;
  while (h * 3 + 1 < pairs) h = h * 3 + 1;
  // The gaps run 1, 4, 13, 40 and so on, and h / 3 steps back through them to 0, which ends the
  // loop; 100 pairs start at 40. The sort may reorder equal counts, but that does not change the
  // output, since their instructions weigh the same.
  for (; h >= 1; h /= 3) {
    for (uint32_t i = h; i < pairs; i++) {
      const uint32_t c = bbcounts[i], l = bbaddrs[i];
      uint32_t j = i;
      for (; j >= h && bbcounts[j - h] < c; j -= h) {
        bbcounts[j] = bbcounts[j - h];
        bbaddrs[j] = bbaddrs[j - h];
      }
      bbcounts[j] = c;
      bbaddrs[j] = l;
    }
  }
  // c is the next size to print, e and a are the static instructions before and after the current
  // block, and d is what the blocks before it executed.
  uint64_t c = 1, e = 0, a = 0;
  double d = 0;
  for (uint32_t k = 0; k < pairs; k++) {
    const uint32_t count = bbcounts[k], length = bbaddrs[k];
    a = e + length;
    // One long block can cross several powers of two. Take blocks of count 100, length 3 and count
    // 10, length 5, so D = 350. The first prints 1 at 28.6% and 2 at 57.1%; the second prints 4 at
    // (300 + 10) / 350 = 88.6% and 8 at 100%.
    while (a >= c) {
      std::printf("%10u %5.1f%%\n", uint32_t(c), (d + double(count) * double(c - e)) / D * 100);
      c *= 2;
    }
    d += double(count) * length;
    e = a;
  }
  // The closing line gives the number of distinct instructions that were executed.
  std::printf("%10u 100.0%%\n\n", uint32_t(a));
}

// Weighs procedure entries by how many registers they save. Needs loads and stores from the
// miscellaneous statistics, and leaves the entry count for the frame size table.
void print_register_save_restore() {
  const double D = dinstructions;
  // E counts entries and W registers saved: 10 entries with 3 registers add 10 to E and 30 to W.
  uint32_t E = 0, W = 0;
  for (uint32_t n = 0; n < 65; n++) {
    E += tot.registers_saved[n];
    W += n * tot.registers_saved[n];
  }
  procedure_entries = E;
  std::printf("Callee registers saved/restored at entry/exit:\n");
  std::printf("   N      entry entry%%   cum%%  regs%%   cum%% instr%%   cum%%\n");
  double run_e = 0, run_w = 0;
  for (uint32_t n = 0; n < 65; n++) {
    const uint32_t e = tot.registers_saved[n];
    if (!e) continue;
    const double regs = double(n) * e;
    run_e += e;
    run_w += regs;
    // The factor 200 is a percentage times two, since each register costs one save and one
    // restore: 50 registers in 1000 instructions make 10%.
    std::printf("  %2u %10u %5.1f%% %5.1f%% %5.1f%% %5.1f%% %5.1f%% %5.1f%%\n", n, e, e / double(E) * 100,
                run_e / E * 100, regs / W * 100, run_w / W * 100, regs / D * 200, run_w / D * 200);
  }
  std::printf("Total procedure entries: %u\n", E);
  std::printf("Total register save/restore instructions: %u (%.1f%%)\n", W, W / D * 200);
  std::printf("Average registers saved per entry: %.1f\n", double(W) / double(E));
  // The saves are set against stores and the restores against loads, so each uses W once; the
  // combined share counts W twice.
  std::printf(
      "Register saves: %.1f%% of stores, register restores: %.1f%% of loads\n  save+restore: %.1f%% of "
      "loads+stores\n\n",
      double(W) / stores * 100, double(W) / loads * 100, double(W) / (double(loads) + stores) * 200);
}

void print_framesize_distribution() {
  const uint32_t E = procedure_entries;
  std::printf("Frame size distribution in bits:\n");
  uint32_t running = 0;
  // Stops once all entries are accounted for. With no entries it stops at once, so E is not used
  // as a divisor.
  for (uint32_t i = 0; i <= 32 && running != E; i++) {
    const uint32_t a = tot.framesize_bits[i];
    if (!a) continue;
    running += a;
    std::printf("%4u %10u %5.1f%% %5.1f%%\n", i, a, a / double(E) * 100, running / double(E) * 100);
  }
  std::printf("\n");
}

// Sorts tot.opcount and opname together for good. Anything that looks up a dynamic count by index
// has to run earlier.
void print_opcode_frequency() {
  const double D = dinstructions;
  std::printf("Opcode distribution:\n");
  // Must come before the sort, or the static table would pair its counts with names in the wrong
  // order.
  std::copy(opname, opname + kOps, s_opname);
  // The class totals, known by their entries before the sort moves them.
  const char *const classes[3] = {opname_fixed[0], opname_fixed[1], opname_fixed[17]};
  insertion_sort(tot.opcount, opname);
  double running = 0;
  // The counts are in descending order, so the first zero ends the list.
  for (int k = 0; k < kOps && tot.opcount[k]; k++) {
    const uint32_t c = tot.opcount[k];
    // Compares pointers, not text, which works as long as opname holds the same pointers as
    // opname_fixed. Class totals are marked and kept out of the running share.
    if (std::find(classes, classes + 3, opname[k]) != classes + 3) {
      std::printf("%8s %10u %7.2f%% *instruction class*\n", opname[k], c, c / D * 100);
    } else {
      running += c;
      std::printf("%8s %10u %7.2f%% %6.1f%%\n", opname[k], c, c / D * 100, running / D * 100);
    }
  }
  std::printf("\n");
}

// The table is split in the middle: h[17 + i] counts values that need i bits when zero-extended,
// h[16 - i] those that need i bits when one-extended. A table without entries prints nothing.
void print_bitlength(const uint32_t *h, const char *title) {
  const uint32_t total = table_sum(h);
  if (!total) return;
  const double t = total;
  std::printf("%s %6.1f%%\n", title, t / dinstructions * 100);
  std::printf("size                0-extend                1-extend sign-extend\n");
  uint32_t rz = 0, ro = 0, rs = 0;
  for (int i = 0; i <= 16; i++) {
    const uint32_t z = h[17 + i], o = h[16 - i];
    rz += z;
    ro += o;
    std::printf("%4d%10u%6.1f%%%6.1f%%%10u%6.1f%%%6.1f%%", i, z, z / t * 100, rz / t * 100, o, o / t * 100,
                ro / t * 100);
    if (i >= 1) {
      // A signed field of i bits has i - 1 bits beside the sign, so it adds the two buckets one
      // step nearer the middle. For i = 1 these are h[17] and h[16], for i = 3 h[19] and h[14].
      rs += h[16 + i] + h[17 - i];
      std::printf(" %6.1f%%", rs / t * 100);
    }
    std::printf("\n");
    // All values fit a signed field of this width, so wider rows would add nothing.
    if (i >= 1 && rs == total) break;
  }
  std::printf("\n");
}

// Sorts the static counts together with s_opname, which print_opcode_frequency must have filled
// before. The shares are of static instructions, not of executed ones.
void print_static_opcode_frequency() {
  insertion_sort(tot.s_opcount, s_opname);
  std::printf("%u static instructions\n", tot.s_instructions);
  std::printf("%u static basic blocks\n", tot.s_bbs);
  std::printf("%.1f static instructions per basic block\n", double(tot.s_instructions) / double(tot.s_bbs));
  std::printf("Static opcode frequency\n");
  for (int k = 0; k < kOps && tot.s_opcount[k]; k++)
    std::printf("%8s %10u %7.2f%%\n", s_opname[k], tot.s_opcount[k],
                double(tot.s_opcount[k]) / double(tot.s_instructions) * 100);
  std::printf("\n");
}

void print_register_use() {
  uint32_t total = 0, fptotal = 0;
  // Register 0 always reads as zero on MIPS and is left out; f0 is an ordinary register, so the
  // floating-point loops start at 0.
  for (int i = 1; i < 32; i++) total += tot.register_use[i];
  for (int i = 0; i < 32; i++) fptotal += tot.fp_register_use[i];
  if (total) {
    std::printf("Register usage\n         use count    %%reg base count  %%reg\n");
    // The base column is also a share of all register uses, not of base uses alone, so the two
    // percentages in a row can be compared.
    for (uint32_t i = 1; i < 32; i++)
      if (tot.register_use[i])
        std::printf("  r%u\t%10u%7.2f%%%11u%7.2f%%\n", i, tot.register_use[i],
                    tot.register_use[i] / double(total) * 100, tot.base_register_use[i],
                    tot.base_register_use[i] / double(total) * 100);
    std::printf("\n");
  }
  if (fptotal) {
    std::printf("Float register usage\n");
    for (uint32_t i = 0; i < 32; i++)
      if (tot.fp_register_use[i])
        std::printf("  f%u\t%10u%7.2f%%\n", i, tot.fp_register_use[i], tot.fp_register_use[i] / double(fptotal) * 100);
  }
}

// Lists the procedures that took the most cycles, at most 40 of them. It reorders procedure_table.
void print_profile() {
  auto cycles = [](const Procedure &p) { return uint64_t(p.cycles[1]) << 32 | p.cycles[0]; };
  // Only the first n_procedures entries take part. Procedures with equal cycles keep their table
  // order.
  std::stable_sort(procedure_table.begin(), procedure_table.begin() + n_procedures,
                   [&](const Procedure &a, const Procedure &b) { return cycles(a) > cycles(b); });
  std::printf("\n    cycles %%cycles  cum%%     instrs  c/i      calls     c/call name\n");
  double running = 0;
  for (uint32_t k = 0; k < std::min<uint32_t>(n_procedures, 40); k++) {
    const Procedure &p = procedure_table[k];
    const uint64_t cyc = cycles(p);
    // Sorted by cycles, so the remaining procedures have none either; this also keeps empty
    // entries out of the divisions.
    if (!cyc) break;
    const double c = double(cyc), ins = double(uint64_t(p.instructions[1]) << 32 | p.instructions[0]);
    running += c;
    std::printf("%10.0f %5.1f%% %5.1f%% %10.0f %4.1f %10u %10.0f ", c, c / dcycles * 100, running / dcycles * 100, ins,
                c / ins, p.calls, c / p.calls);
    // A procedure without a name is shown by its address.
    if (p.name)
      std::printf("%s\n", p.name);
    else
      std::printf("0x%x\n", p.address);
  }
}

// Sets the two totals that the sections divide by, then calls the sections in the order their
// shared data requires. Moving a call means checking what it reads and what it sorts or
// overwrites.
void print(int argc, char **argv) {
  // The form feed starts the report on a new page after the listing.
  if (disassemble) std::putchar('\f');
  std::printf("drovel");
  for (int k = 1; k < argc; ++k) std::printf(" %s", argv[k]);
  std::printf(":\n");
  dinstructions = tot.instructions.d();
  dcycles = tot.cycles.d();
  // Nearly all ratios divide by the instruction count, so an empty run ends here. The header is
  // flushed first so that it comes out before the message on stderr.
  if (dinstructions == 0) {
    std::fflush(stdout);
    std::fputs("no instructions executed?\n", stderr);
    std::exit(1);
  }
  print_cycle_breakdown();
  if (summary) return;
  std::printf("\n");
  print_miscellaneous_statistics();
  print_stall_distribution();
  print_bb_distribution();
  // 42949672.96 is 2^32 / 100, so the quotient is a percentage of the 32-bit range: a count of
  // 2147483648 prints as 50%.
  std::printf("maximum basic block count %u (%.0f%% of overflow)\n", tot.maxcount, tot.maxcount / 42949672.96);
  std::printf("\n");
  print_instruction_concentration();
  print_register_save_restore();
  print_framesize_distribution();
  print_opcode_frequency();
  const struct {
    const uint32_t *h;
    const char *title;
  } widths[] = {
      {tot.shift_bits, "SHIFT immediate"},
      {tot.addi_bits, "ADD immediate"},
      {tot.slti_bits, "SLT/SLTU immediate"},
      {tot.log_bits, "AND/OR/XOR immediate"},
      {tot.li_bits, "Load immediate"},
      {tot.lui_bits, "LUI"},
      {tot.branch_bits, "Branch displacement"},
      {tot.sp_displacement_bits, "SP-based load/store displacement"},
      {tot.gp_displacement_bits, "GP-based load/store displacement"},
      {tot.loadstore_bits, "Load/store displacement"},
  };
  // Tables without entries are skipped inside print_bitlength, so the list can name them all.
  for (const auto &w : widths) print_bitlength(w.h, w.title);
  print_static_opcode_frequency();
  print_register_use();
  if (!procedure_table.empty()) print_profile();
}

}  // namespace drovel
