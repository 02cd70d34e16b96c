// need_nop: the hazards the MIPS I pipeline does not interlock, judged from
// the instruction words alone.
#include "platform/disasm.h"
#include "platform/mipsinsn.h"

namespace {

using namespace mips;

// What one instruction reads or writes, as bit sets: general registers,
// floating-point registers, and the remaining resources.
struct Effects {
  uint32_t gpr = 0;
  uint32_t fpr = 0;
  uint32_t other = 0;
};

enum Other : uint32_t {
  kHi = 1, kLo = 2, kFcc = 4, kFcsr = 8, kCop0 = 16,  // kCop0 << z for coprocessor z
};

uint32_t fpr_bits(uint32_t reg, bool pair) {
  return pair ? (3u << (reg & 30)) : (1u << reg);
}

Effects reads(const Insn &in, uint32_t w) {
  Effects e;
  const uint64_t f = in.flags;
  if (f & kReadRs) e.gpr |= 1u << rs(w);
  if (f & kReadRt) e.gpr |= 1u << rt(w);
  if (f & kReadRd) e.gpr |= 1u << rd(w);
  const bool pair = f & kReadFsPair;
  if (f & kReadFs) e.fpr |= fpr_bits(fs(w), pair);
  if (f & kReadFt) e.fpr |= fpr_bits(ft(w), pair);
  if (f & kReadFr) e.fpr |= fpr_bits(fr(w), pair);
  if (f & kReadFd) e.fpr |= fpr_bits(fd(w), pair);
  if (f & kReadHi) e.other |= kHi;
  if (f & kReadLo) e.other |= kLo;
  if (f & kReadFcc) e.other |= kFcc;
  if (f & kReadFcsr) e.other |= kFcsr;
  if (f & kReadCop) e.other |= kCop0 << (op(w) & 3);
  e.gpr &= ~1u;
  return e;
}

// The results of `in` that the next instruction cannot use yet.
Effects delayed_writes(const Insn &in, uint32_t w) {
  Effects e;
  const uint64_t f = in.flags;
  if (f & kLoadDelay) {
    if (f & kWriteRt) e.gpr |= 1u << rt(w);
    if (f & kWriteFt) e.fpr |= fpr_bits(ft(w), f & kWriteFtPair);
    if (f & kWriteFd) e.fpr |= fpr_bits(fd(w), f & kWriteFdPair);
    if (f & kWriteCop) e.other |= kCop0 << (op(w) & 3);
  }
  // Moves into the coprocessors land a cycle late as well.
  if (f & kCopMove) {
    if (f & kWriteFs) e.fpr |= 1u << fs(w);
    if (f & kWriteFcsr) e.other |= kFcsr | kFcc;
    if ((f & kWriteCop) && !(f & kWriteFs)) e.other |= kCop0 << (op(w) & 3);
  }
  // A compare's condition is not ready for the branch right after it.
  if (f & kFpCompare) e.other |= kFcc;
  // Coprocessor loads.
  if ((f & kLoad) && (f & kWriteCop)) e.other |= kCop0 << (op(w) & 3);
  e.gpr &= ~1u;
  return e;
}

bool overlap(const Effects &a, const Effects &b) {
  return (a.gpr & b.gpr) || (a.fpr & b.fpr) || (a.other & b.other);
}

bool is_partial_load(uint32_t w) { return op(w) == 34 || op(w) == 38; }  // lwl, lwr

}  // namespace

int need_nop(uint32_t before_last, uint32_t last, uint32_t next) {
  constexpr int isa = kMaxIsa;
  const Insn *n = decode(next, isa);
  if (!n) return 0;
  int nops = 0;

  const Insn *l = decode(last, isa);
  if (l) {
    const Effects late = delayed_writes(*l, last);
    Effects use = reads(*n, next);
    // lwl and lwr of one register merge their halves without waiting: the
    // second reads the register only as the half it keeps.
    if (is_partial_load(last) && is_partial_load(next) && rt(last) == rt(next))
      use.gpr &= ~(1u << rt(next)) | (1u << rs(next));
    if (overlap(late, use)) nops = 1;
  }

  // HI and LO: a multiply, divide or move into HI/LO must come at least two
  // instructions after the last read of them.
  if (n->flags & (kWriteHi | kWriteLo)) {
    const uint64_t hilo = kReadHi | kReadLo;
    if (l && (l->flags & hilo)) {
      nops = 2;
    } else {
      const Insn *b = decode(before_last, isa);
      if (b && (b->flags & hilo) && nops < 1) nops = 1;
    }
  }
  return nops;
}
