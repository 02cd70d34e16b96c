// The disassembler over arbitrary words: decoding and formatting at every
// ISA level, both register styles, the listing-line form with its register
// mask and target, the program-style printer, and the hazard test.
#include <cstdio>
#include <cstring>

#include "harness.h"
#include "platform/disasm.h"
#include "platform/mipsinsn.h"

namespace {

const uint8_t *g_words;
size_t g_nwords, g_next;

uint32_t word_at(size_t i) {
  const uint8_t *p = g_words + 4 * i;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t next_word() { return g_next < g_nwords ? word_at(g_next++) : 0; }
const char *namer(uint32_t address) { return (address & 0x10) ? "sym" : nullptr; }
void header(uint32_t, uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t opts = data[0];
  g_words = data + 1;
  g_nwords = (size - 1) / 4;
  const uint32_t base = (opts & 1) ? 0x400000u : 0xfffffff0u;  // the top end wraps targets
  dis_init((opts & 2) ? "%x: " : nullptr, (opts & 4) ? "[%08x] " : nullptr,
           dis_reg_names[(opts >> 3) & 1], (opts >> 4) & 1);
  char line[DIS_LINE_MAX];
  char text[mips::kInsnTextMax];
  for (size_t i = 0; i < g_nwords; ++i) {
    uint32_t w = word_at(i), addr = base + uint32_t(4 * i);
    for (int level = 1; level <= mips::kMaxIsa; ++level) {
      (void)mips::decode(w, level);
      size_t n = mips::format_insn(text, w, addr, level, mips::kGprNames, namer, level & 1);
      if (n >= sizeof text) __builtin_trap();
    }
    int regmask = 0, value = 0, lsreg = 0;
    (void)disasm(line, addr, w, &regmask, &value, &lsreg);
    if (std::strlen(line) >= sizeof line) __builtin_trap();
    if (i >= 2) (void)need_nop(word_at(i - 2), word_at(i - 1), w);
  }
  g_next = 0;
  for (size_t i = 0; i < g_nwords && i < 64; ++i)
    (void)disassembler(base + uint32_t(4 * i), (opts >> 5) & 1, namer, nullptr, next_word, header);
  std::fflush(stdout);
  return 0;
}
