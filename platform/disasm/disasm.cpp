// disassembler, dis_init, disasm and the mnemonic tables.
#include "platform/disasm.h"

#include <cstdio>
#include <cstring>

#include "platform/mipsinsn.h"

namespace {

// The listings decode every MIPS I-IV instruction, whatever the object's
// declared level.
constexpr int kListingIsa = mips::kMaxIsa;

const char *const kDefaultAddrFormat = "%8x:\t";
const char *const kDefaultValueFormat = "%08x\t";

// Set by dis_init.
const char *addr_format = kDefaultAddrFormat;
const char *value_format = kDefaultValueFormat;
const char *const *line_regs = mips::kGprNames;
bool line_targets = true;

// Formats one integer through a printf-style format that the caller gave.
// Only flags, a width, a precision, length modifiers and one of d i u x X o
// c are honoured, for one conversion; "%%" prints a percent sign and every
// other character prints as it stands.  Widths are clamped, so the output
// of a format is bounded by its length plus a small constant.
void put_formatted(char *&out, char *end, const char *fmt, uint32_t value) {
  auto put = [&](char c) {
    if (out < end) *out++ = c;
  };
  bool used = false;
  for (const char *p = fmt; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    const char *q = p + 1;
    char conv_fmt[16] = "%";
    size_t n = 1;
    while (*q && std::strchr("-+ #0", *q)) {
      if (n < 6) conv_fmt[n++] = *q;
      ++q;
    }
    int width = 0, prec = -1;
    for (; *q >= '0' && *q <= '9'; ++q)
      if (width < 1000) width = width * 10 + (*q - '0');
    if (*q == '.') {
      prec = 0;
      for (++q; *q >= '0' && *q <= '9'; ++q)
        if (prec < 1000) prec = prec * 10 + (*q - '0');
    }
    while (*q == 'l' || *q == 'h') ++q;
    const char conv = *q;
    if (!conv || !std::strchr("diuxXoc", conv) || used) {
      // Not a conversion this formatter serves: the rest prints as text.
      put('%');
      continue;
    }
    used = true;
    if (width > 64) width = 64;
    if (prec > 64) prec = 64;
    n += size_t(std::snprintf(conv_fmt + n, sizeof conv_fmt - n, "%d", width));
    if (prec >= 0) n += size_t(std::snprintf(conv_fmt + n, sizeof conv_fmt - n, ".%d", prec));
    if (n + 2 > sizeof conv_fmt) n = sizeof conv_fmt - 2;
    conv_fmt[n++] = conv;
    conv_fmt[n] = '\0';
    char tmp[160];
    int len;
    if (conv == 'd' || conv == 'i')
      len = std::snprintf(tmp, sizeof tmp, conv_fmt, int(value));
    else if (conv == 'c')
      len = std::snprintf(tmp, sizeof tmp, conv_fmt, int(value & 0xff));
    else
      len = std::snprintf(tmp, sizeof tmp, conv_fmt, unsigned(value));
    for (int i = 0; i < len && i < int(sizeof tmp) - 1; ++i) put(tmp[i]);
    p = q;
  }
}

// Fills the optional outputs of disasm.
void describe(uint32_t address, uint32_t word, int *regmask, int *symbol_value,
              int *ls_register) {
  const mips::Insn *in = mips::decode(word, kListingIsa);
  uint32_t mask = 0;
  int32_t value = 0;
  int base = -1;
  if (in) {
    if (in->flags & mips::kReadRs) mask |= 1u << mips::rs(word);
    if (in->flags & mips::kReadRt) mask |= 1u << mips::rt(word);
    if (in->flags & mips::kReadRd) mask |= 1u << mips::rd(word);
    mask &= ~1u;
    if (in->flags & mips::kBranch)
      value = int32_t(address + 4 + (uint32_t(mips::simm16(word)) << 2));
    else if (in->format == mips::Format::J)
      value = int32_t(((address + 4) & 0xf0000000u) | (mips::target26(word) << 2));
    else if (in->flags & (mips::kLoad | mips::kStore))
      value = in->format == mips::Format::Fpx ? 0 : mips::simm16(word);
    if ((in->flags & (mips::kLoad | mips::kStore)) || std::strchr(in->args, 'b'))
      base = int(mips::rs(word));
  }
  if (regmask) *regmask = int(mask);
  if (symbol_value) *symbol_value = value;
  if (ls_register) *ls_register = base;
}

}  // namespace

extern const char *const *const dis_reg_names[2] = {mips::kGprNames, mips::kGprNumeric};

int disassembler(uint32_t address, int regstyle, dis_symname_fn get_symname,
                 dis_regvalue_fn /*get_regvalue*/, dis_getword_fn get_word,
                 dis_header_fn print_header) {
  const uint32_t word = get_word ? get_word() : 0;
  if (print_header) print_header(address, word);
  char text[mips::kInsnTextMax + 1];
  size_t n = mips::format_insn(text, word, address, kListingIsa,
                               regstyle ? mips::kGprNumeric : mips::kGprNames, get_symname, true);
  text[n++] = '\n';
  std::fwrite(text, 1, n, stdout);
  return 4;
}

void dis_init(const char *addr_fmt, const char *value_fmt, const char *const *reg_names,
              int print_targets) {
  addr_format = addr_fmt ? addr_fmt : kDefaultAddrFormat;
  value_format = value_fmt ? value_fmt : kDefaultValueFormat;
  line_regs = reg_names ? reg_names : mips::kGprNames;
  line_targets = print_targets != 0;
}

int disasm(char *buffer, uint32_t address, uint32_t word, int *regmask, int *symbol_value,
           int *ls_register) {
  describe(address, word, regmask, symbol_value, ls_register);
  if (!buffer) return 4;
  // Address and word first, the instruction text after them; the text keeps
  // its room, the prefix is cut if a format asks for too much.
  char *out = buffer;
  char *prefix_end = buffer + (DIS_LINE_MAX - 1 - mips::kInsnTextMax);
  put_formatted(out, prefix_end, addr_format, address);
  put_formatted(out, prefix_end, value_format, word);
  out += mips::format_insn(out, word, address, kListingIsa, line_regs, nullptr, line_targets);
  *out = '\0';
  return 4;
}

// ---- Mnemonic tables ------------------------------------------------------
// Reserved values carry a made-up name so messages that print them stay
// readable.

const char *const op_name[64] = {
    "special", "regimm", "j",     "jal",    "beq",   "bne",   "blez",  "bgtz",
    "addi",    "addiu",  "slti",  "sltiu",  "andi",  "ori",   "xori",  "lui",
    "cop0",    "cop1",   "cop2",  "cop1x",  "beql",  "bnel",  "blezl", "bgtzl",
    "daddi",   "daddiu", "ldl",   "ldr",    "op28",  "jalx",  "op30",  "op31",
    "lb",      "lh",     "lwl",   "lw",     "lbu",   "lhu",   "lwr",   "lwu",
    "sb",      "sh",     "swl",   "sw",     "sdl",   "sdr",   "swr",   "cache",
    "ll",      "lwc1",   "lwc2",  "pref",   "lld",   "ldc1",  "ldc2",  "ld",
    "sc",      "swc1",   "swc2",  "op59",   "scd",   "sdc1",  "sdc2",  "sd"};

const char *const spec_name[64] = {
    "sll",    "movc",   "srl",    "sra",    "sllv",    "spec05",  "srlv",   "srav",
    "jr",     "jalr",   "movz",   "movn",   "syscall", "break",   "spec14", "sync",
    "mfhi",   "mthi",   "mflo",   "mtlo",   "dsllv",   "spec21",  "dsrlv",  "dsrav",
    "mult",   "multu",  "div",    "divu",   "dmult",   "dmultu",  "ddiv",   "ddivu",
    "add",    "addu",   "sub",    "subu",   "and",     "or",      "xor",    "nor",
    "spec40", "spec41", "slt",    "sltu",   "dadd",    "daddu",   "dsub",   "dsubu",
    "tge",    "tgeu",   "tlt",    "tltu",   "teq",     "spec53",  "tne",    "spec55",
    "dsll",   "spec57", "dsrl",   "dsra",   "dsll32",  "spec61",  "dsrl32", "dsra32"};

const char *const bcond_name[32] = {
    "bltz",    "bgez",    "bltzl",   "bgezl",   "bcond04", "bcond05", "bcond06", "bcond07",
    "tgei",    "tgeiu",   "tlti",    "tltiu",   "teqi",    "bcond13", "tnei",    "bcond15",
    "bltzal",  "bgezal",  "bltzall", "bgezall", "bcond20", "bcond21", "bcond22", "bcond23",
    "bcond24", "bcond25", "bcond26", "bcond27", "bcond28", "bcond29", "bcond30", "bcond31"};

const char *const cop1func_name[64] = {
    "add",     "sub",     "mul",     "div",     "sqrt",    "abs",     "mov",     "neg",
    "round.l", "trunc.l", "ceil.l",  "floor.l", "round.w", "trunc.w", "ceil.w",  "floor.w",
    "fpop16",  "movcf",   "movz",    "movn",    "fpop20",  "recip",   "rsqrt",   "fpop23",
    "fpop24",  "fpop25",  "fpop26",  "fpop27",  "fpop28",  "fpop29",  "fpop30",  "fpop31",
    "cvt.s",   "cvt.d",   "fpop34",  "fpop35",  "cvt.w",   "cvt.l",   "fpop38",  "fpop39",
    "fpop40",  "fpop41",  "fpop42",  "fpop43",  "fpop44",  "fpop45",  "fpop46",  "fpop47",
    "c.f",     "c.un",    "c.eq",    "c.ueq",   "c.olt",   "c.ult",   "c.ole",   "c.ule",
    "c.sf",    "c.ngle",  "c.seq",   "c.ngl",   "c.lt",    "c.nge",   "c.le",    "c.ngt"};
