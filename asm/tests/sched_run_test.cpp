// Scheduled blocks run: random straight-line blocks of arithmetic, loads,
// stores (through two bases that may alias), byte stores of sign-extended
// values, copies, base increments and multiplies
// are scheduled with and without the peephole passes, run under qemu-mips,
// and must end with the value the host computes for the source order; the
// platform's hazard test judges the MIPS I delays of the same words.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "emit.h"
#include "globals.h"
#include "opcodes.h"
#include "platform/disasm.h"
#include "scheduler.h"
#include "state.h"
#include "symbols.h"
#include "testsupport/oracle.h"
#include "timing.h"

namespace {

enum Kind { kAlu, kShift, kAddiu, kLui, kLoad, kStore, kMul, kBaseStep, kStoreByte };
struct Op {
  Kind kind;
  unsigned mop;
  unsigned a, b, c;  // registers (and the base of memory operations)
  int32_t imm;
};

const unsigned kRegs[] = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The host's model: registers, and 16 words below the stack pointer; $4
// and $29 are kept as offsets from the stack pointer.
struct Machine {
  uint32_t r[32]{};
  uint32_t lo = 0;
  uint32_t mem[16]{};
  uint32_t &word_at(unsigned base, int32_t off) { return mem[(int32_t(r[base]) + off + 64) / 4]; }
  void exec(const Op &o) {
    switch (o.kind) {
      case kAlu: {
        const uint32_t x = r[o.b], y = r[o.c];
        uint32_t v = 0;
        switch (o.mop) {
          case maddu: v = x + y; break;
          case msubu: v = x - y; break;
          case mxor: v = x ^ y; break;
          case mor: v = x | y; break;
          case mand: v = x & y; break;
          case mslt: v = int32_t(x) < int32_t(y); break;
          case msltu: v = x < y; break;
        }
        r[o.a] = v;
        break;
      }
      case kShift:
        r[o.a] = o.mop == msll ? r[o.b] << o.imm : o.mop == msrl ? r[o.b] >> o.imm : uint32_t(int32_t(r[o.b]) >> o.imm);
        break;
      case kAddiu: case kBaseStep: r[o.a] = r[o.b] + uint32_t(o.imm); break;
      case kLui: r[o.a] = uint32_t(o.imm) << 16; break;
      case kLoad: r[o.a] = word_at(o.b, o.imm); break;
      case kStore: word_at(o.b, o.imm) = r[o.a]; break;
      case kStoreByte: {  // the word's last byte on a big-endian target
        uint32_t &w = word_at(o.b, o.imm - 3);
        w = (w & ~0xffu) | (r[o.a] & 0xff);
        break;
      }
      case kMul: lo = r[o.b] * r[o.c], r[o.a] = lo; break;
    }
    r[0] = 0;
  }
};

void emit(const Op &o) {
  switch (o.kind) {
    case kAlu: emitalu3(o.mop, o.a, o.b, o.c); break;
    case kShift: emitshift(o.mop, o.a, o.b, o.imm); break;
    case kAddiu: case kBaseStep: emitalui(maddiu, o.a, o.b, o.imm); break;
    case kLui: emitalui(mlui, o.a, 0, o.imm); break;
    case kLoad: emitloadstore(mlw, o.a, o.imm, o.b); break;
    case kStore: emitloadstore(msw, o.a, o.imm, o.b); break;
    case kStoreByte: emitloadstore(msb, o.a, o.imm, o.b); break;
    case kMul:
      emitalu3(mmult, 0, o.b, o.c);
      emitreg2(mmflo, o.a, 64);
      break;
  }
}

std::vector<Op> random_block(unsigned seed) {
  std::mt19937 g(seed);
  auto pick = [&](size_t n) { return size_t(g() % n); };
  auto reg = [&] { return kRegs[pick(std::size(kRegs))]; };
  std::vector<Op> ops;
  ops.push_back({kAddiu, 0, 4, 29, 0, -64});
  for (unsigned r : kRegs) ops.push_back({kAddiu, 0, r, 0, 0, int32_t(g() % 60000) - 30000});
  for (int k = 0; k < 16; ++k) ops.push_back({kStore, 0, reg(), 29, 0, -64 + 4 * k});
  int32_t base4 = -64;  // $4 relative to $sp
  const unsigned alu[] = {maddu, msubu, mxor, mor, mand, mslt, msltu};
  const unsigned shifts[] = {msll, msrl, msra};
  for (int n = 0; n < 45; ++n) {
    switch (pick(11)) {
      case 9: {  // a copy of a scratch result, which the passes retarget
        const unsigned d = reg();
        ops.push_back({kAlu, alu[pick(7)], 25, reg(), reg(), 0});
        ops.push_back({kAlu, maddu, d, 25, 0, 0});
        if (pick(2)) ops.push_back({kAlu, maddu, reg(), d, reg(), 0});
        break;
      }
      case 10: {  // a sign-extended byte stored: the passes drop the shifts
        const unsigned t = 24, v = 25, w = reg();
        ops.push_back({kShift, msll, t, w, 0, 24});
        ops.push_back({kShift, msra, v, t, 0, 24});
        ops.push_back({kStoreByte, 0, v, 29, 0, -64 + 4 * int32_t(pick(16)) + 3});
        break;
      }
      case 0: case 1: ops.push_back({kAlu, alu[pick(7)], reg(), reg(), reg(), 0}); break;
      case 2: ops.push_back({kShift, shifts[pick(3)], reg(), reg(), 0, int32_t(pick(32))}); break;
      case 3: ops.push_back({kAddiu, 0, reg(), reg(), 0, int32_t(g() % 2000) - 1000}); break;
      case 4: {  // through $4, which moves, or through $sp
        const bool via4 = pick(2);
        const int32_t off = via4 ? int32_t(pick(16)) * 4 - 64 - base4 : -64 + 4 * int32_t(pick(16));
        ops.push_back({pick(2) ? kLoad : kStore, 0, reg(), via4 ? 4u : 29u, 0, off});
        break;
      }
      case 5: {
        const int32_t step = pick(2) ? 4 : -4;
        if (base4 + step >= -64 && base4 + step <= -4) {
          base4 += step;
          ops.push_back({kBaseStep, 0, 4, 4, 0, step});
        }
        break;
      }
      case 6: ops.push_back({kMul, 0, reg(), reg(), reg(), 0}); break;
      case 7: ops.push_back({kLui, 0, reg(), 0, 0, int32_t(pick(65536))}); break;
      default: ops.push_back({kLoad, 0, reg(), 29, 0, -64 + 4 * int32_t(pick(16))}); break;
    }
  }
  // Fold everything into $2, then into its low byte, the exit status.
  for (unsigned r : kRegs)
    if (r != 2) ops.push_back({kAlu, mxor, 2, 2, r, 0});
  for (int32_t s : {16, 8}) {
    ops.push_back({kShift, msrl, 3, 2, 0, s});
    ops.push_back({kAlu, mxor, 2, 2, 3, 0});
  }
  return ops;
}

std::vector<uint32_t> schedule(const std::vector<Op> &ops, bool peep, int level) {
  reset_assembler();
  reset_timing();
  reset_sched();
  if (level == 2) {
    reorganize_mips2();
    isa = 1;
    fp_hack_flag = 0;
  }
  bigendian = true;
  sexchange = false;
  set_target_order();
  reorderflag = true;
  peep_opt = peep;
  symregs_opt = false;
  notandm = true;
  gjrlive = RegSet{{1u << (31 - 2) | 1u << (31 - 31) | 1u << (31 - 29), 0}};
  init_inst_heap();
  for (const Op &o : ops) emit(o);
  emitreg2(mjr, 31, 64);
  traverse_bb();
  std::vector<uint32_t> w;
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) w.push_back(target_codec().r32(memory[0].bytes + at));
  return w;
}

class RunDir {
 public:
  RunDir() {
    char tmpl[] = "/tmp/sched_run_XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
  }
  ~RunDir() {
    if (!dir_.empty()) oracle::run("rm -rf " + dir_);
  }
  const std::string &path() const { return dir_; }

 private:
  std::string dir_;
};

// Links the words as main behind the fixtures' start code; the exit status.
int run_words(const RunDir &dir, const std::string &name, const std::vector<uint32_t> &words) {
  const std::string base = dir.path() + "/" + name;
  {
    std::ofstream s(base + ".s");
    s << "\t.text\n\t.globl main\n\t.ent main\nmain:\n\t.set noreorder\n" << oracle::words_body(words)
      << "\t.end main\n";
  }
  const std::string cc = "mips-linux-gnu-gcc -march=mips1 -mfp32 -mno-abicalls -fno-pic -c ";
  std::string err = oracle::run(cc + base + ".s -o " + base + ".o 2>&1");
  err += oracle::run(cc + START_S + " -o " + base + "_start.o 2>&1");
  err += oracle::run("mips-linux-gnu-ld -static -e __start -o " + base + " " + base + "_start.o " + base +
                     ".o 2>&1");
  EXPECT_EQ(err, "") << "the GNU cross tools must be installed (scripts/setup.sh)";
  int status = -1;
  oracle::run("qemu-mips " + base, &status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScheduledBlocks, RunAsTheSourceOrderComputes) {
  RunDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (unsigned seed = 1; seed <= 5; ++seed) {
    const std::vector<Op> ops = random_block(seed);
    Machine m;
    m.r[29] = 0;
    for (const Op &o : ops) m.exec(o);
    const int want = int(m.r[2] & 0xff);
    for (int level : {1, 2})
      for (bool peep : {false, true}) {
        const std::vector<uint32_t> w = schedule(ops, peep, level);
        // MIPS II interlocks: only the MIPS I words must keep the delays.
        if (level == 1) {
          for (size_t i = 1; i < w.size(); ++i)
            EXPECT_EQ(need_nop(i >= 2 ? w[i - 2] : 0, w[i - 1], w[i]), 0) << "seed " << seed << " word " << i;
        }
        EXPECT_EQ(run_words(dir, "s" + std::to_string(seed) + (peep ? "p" : "") + std::to_string(level), w), want)
            << "seed " << seed << " MIPS " << level << (peep ? " with" : " without") << " the peephole passes";
      }
  }
}

}  // namespace
