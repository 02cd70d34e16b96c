// Instruction text from a word: mnemonic and operands as the row's pattern
// spells them.
#include <cstring>

#include "platform/mipsinsn.h"

namespace mips {
namespace {

// A bounded writer: output past the end is dropped, the NUL always fits.
class Out {
 public:
  // cap must be at least 1, because the NUL is stored at once; this also makes a buffer that
  // receives no text a valid empty string.
  Out(char *buf, size_t cap) : buf_(buf), cap_(cap) { buf_[0] = '\0'; }
  // len_ stops at cap_ - 1, which leaves the last byte for the NUL. Text that does not fit is cut,
  // and len() counts only what was stored.
  void ch(char c) {
    if (len_ + 1 < cap_) buf_[len_++] = c;
    buf_[len_] = '\0';
  }
  void str(const char *s) {
    while (*s) ch(*s++);
  }
  void hex(uint32_t v) {  // 0x%x
    str("0x");
    rawhex(v);
  }
  // Digits are produced from the lowest up and then emitted in reverse. Eight places hold any
  // 32-bit value, and the do loop makes 0 print as one digit.
  void rawhex(uint32_t v) {  // %x
    char tmp[8];
    int n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v);
    while (n) ch(tmp[--n]);
  }
  // The sign is removed in unsigned arithmetic, so the lowest value works too: 0x80000000 negates
  // to itself and prints as -2147483648, ten digits that just fill tmp.
  void dec(int32_t v) {
    uint32_t u = uint32_t(v);
    if (v < 0) {
      ch('-');
      u = 0u - u;
    }
    char tmp[10];
    int n = 0;
    do {
      tmp[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    while (n) ch(tmp[--n]);
  }
  void udec(uint32_t u) { dec(int32_t(u & 0x7fffffffu)); }  // small values only
  size_t len() const { return len_; }

 private:
  char *buf_;
  size_t cap_;
  size_t len_ = 0;
};

void fpr(Out &o, uint32_t r) {
  o.str("$f");
  o.udec(r);
}

void copreg(Out &o, uint32_t r) {
  o.ch('$');
  o.udec(r);
}

void target(Out &o, uint32_t addr, SymbolNamer namer) {
  // With a name the address has no 0x prefix, as in 400100 <main>; without one it prints as
  // 0x400100.
  const char *name = namer ? namer(addr) : nullptr;
  if (name) {
    o.rawhex(addr);
    o.str(" <");
    o.str(name);
    o.ch('>');
  } else {
    o.hex(addr);
  }
}

}  // namespace

size_t format_insn(char *out, uint32_t word, uint32_t address, int isa_level,
                   const char *const *gpr, SymbolNamer namer, bool absolute_targets) {
  // The caller's buffer must hold kInsnTextMax bytes including the NUL, so the returned length is
  // at most one less.
  Out o(out, kInsnTextMax);
  if (!gpr) gpr = kGprNames;
  const Insn *in = decode(word, isa_level);
  if (!in) {
    o.str(".word\t");
    o.hex(word);
    return o.len();
  }
  o.str(in->name);
  // Operands go to a side buffer first: some patterns print nothing (a
  // syscall without code), and then no tab follows the mnemonic.
  char ops[kInsnTextMax];
  Out a(ops, sizeof ops);
  for (const char *p = in->args; *p; ++p) {
    switch (*p) {
      case 'd': a.str(gpr[rd(word)]); break;
      case 's': case 'b': a.str(gpr[rs(word)]); break;
      case 't': a.str(gpr[rt(word)]); break;
      case 'z': a.str(gpr[0]); break;
      case '<': a.hex(sa(word)); break;
      case 'j': case 'o': a.dec(simm16(word)); break;
      case 'x': a.hex(imm16(word)); break;
      // The offset counts words from the following instruction: at 0x400100 a field of 0xffff is
      // -1, giving 0x400104 - 4 = 0x400100. The shift is done unsigned so that negative offsets
      // wrap correctly.
      case 'p':
        if (absolute_targets)
          target(a, address + 4 + (uint32_t(simm16(word)) << 2), namer);
        else
          a.hex(imm16(word));
        break;
      // The field supplies the low 28 bits, and the top four come from the address of the next
      // instruction.
      case 'a':
        if (absolute_targets)
          target(a, ((address + 4) & 0xf0000000u) | (target26(word) << 2), namer);
        else
          a.hex(target26(word));
        break;
      case 'S': fpr(a, fs(word)); break;
      case 'T': fpr(a, ft(word)); break;
      case 'D': fpr(a, fd(word)); break;
      case 'R': fpr(a, fr(word)); break;
      case 'E': copreg(a, rt(word)); break;
      case 'G': copreg(a, rd(word)); break;
      case 'H': {
        const char *n = cp0_name(isa_level, rd(word));
        if (n) a.str(n); else copreg(a, rd(word));
        break;
      }
      case 'P': {
        const char *n = cp0_name(isa_level, rt(word));
        if (n) a.str(n); else copreg(a, rt(word));
        break;
      }
      case 'K': {
        const char *n = fcr_name(rd(word));
        if (n) a.str(n); else copreg(a, rd(word));
        break;
      }
      case 'k': a.hex(rt(word)); break;
      case 'h': a.hex(fs(word)); break;
      case 'N': a.str("$fcc"); a.udec((word >> 18) & 7); break;
      case 'M': a.str("$fcc"); a.udec((word >> 8) & 7); break;
      case 'c': a.hex(word & 0x01ffffffu); break;
      case 'Y': {
        uint32_t code = (word >> 6) & 0xfffffu;
        if (code) a.hex(code);
        break;
      }
      case 'B': {
        uint32_t hi = (word >> 16) & 0x3ffu, lo = (word >> 6) & 0x3ffu;
        // The first code is printed even when it is zero if the second is not, so that the second
        // keeps its place: 0 and 5 give 0x0,0x5, while 7 and 0 give 0x7.
        if (hi || lo) {
          a.hex(hi);
          if (lo) {
            a.ch(',');
            a.hex(lo);
          }
        }
        break;
      }
      case 'q': {
        uint32_t code = (word >> 6) & 0x3ffu;
        // The comma belongs to the code, so a zero code leaves no trailing comma after the
        // operands before it.
        if (code) {
          a.ch(',');
          a.hex(code);
        }
        break;
      }
      // Characters that are not operand letters, such as commas and parentheses, are copied as
      // they stand.
      default: a.ch(*p); break;
    }
  }
  if (a.len()) {
    o.ch('\t');
    o.str(ops);
  }
  return o.len();
}

}  // namespace mips
