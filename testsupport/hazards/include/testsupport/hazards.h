// Test helper: finds the MIPS I pipeline hazards in the words of a text
// section as objdump lists them, and any branch or jump in a delay slot.  Every window of three words along the
// paths the code can take (delay slots into the fall-through and the branch
// target) is judged by the disassembler's need_nop, which decides from the
// words alone; none of the assembler's tables are read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/disasm.h"
#include "platform/mipsinsn.h"
#include "testsupport/oracle.h"

namespace hazards {

struct Hazard {
  uint32_t address;  // of the word that comes too early
  int nops;          // nops it would need before it (0: a transfer in a delay slot)
  std::string text;  // "before / last / next" as objdump lists them
};

// The words that may follow word k in execution.  The slot of a call is
// followed by the callee, whose return sequence separates it from the
// return point, so no window spans a call.
inline std::vector<size_t> successors(const std::vector<oracle::Line> &l, size_t k) {
  std::vector<size_t> s;
  const size_t n = l.size();
  auto flags = [&](size_t i) -> uint64_t {
    const mips::Insn *in = mips::decode(l[i].word, mips::kMaxIsa);
    return in ? in->flags : 0;
  };
  auto add = [&](size_t i) {
    if (i < n) s.push_back(i);
  };
  const uint64_t f = flags(k);
  if (f & mips::kDelaySlot) {
    add(k + 1);
    const bool always = mips::op(l[k].word) == mips::kBeq && mips::rs(l[k].word) == 0 && mips::rt(l[k].word) == 0;
    if ((f & mips::kLikely) && !always) add(k + 2);
    return s;
  }
  if (k > 0 && (flags(k - 1) & mips::kDelaySlot)) {
    const uint32_t w = l[k - 1].word;
    const uint64_t bf = flags(k - 1);
    if (bf & mips::kWriteRa) return s;  // a call
    if (bf & mips::kBranch) {
      const int64_t target = int64_t(l[k - 1].address) + 4 + 4 * int64_t(int16_t(w & 0xffff));
      for (size_t i = 0; i < n; ++i)
        if (int64_t(l[i].address) == target) s.push_back(i);
      const bool always = mips::op(w) == mips::kBeq && mips::rs(w) == 0 && mips::rt(w) == 0;
      if (!always && !(bf & mips::kLikely)) add(k + 1);
    } else if (mips::op(w) == mips::kJ) {
      const uint32_t target = (w & 0x03ffffffu) << 2;
      for (size_t i = 0; i < n; ++i)
        if (l[i].address == target) s.push_back(i);
    }
    // jr: the path leaves the section.
    return s;
  }
  add(k + 1);
  return s;
}

// Every hazard of the listing; an empty result means none.
inline std::vector<Hazard> check(const std::vector<oracle::Line> &l) {
  std::vector<Hazard> found;
  std::vector<std::vector<size_t>> succ(l.size());
  for (size_t k = 0; k < l.size(); ++k) succ[k] = successors(l, k);
  auto judge = [&](uint32_t before, size_t b, size_t c, const std::string &first) {
    const int nops = need_nop(before, l[b].word, l[c].word);
    if (nops > 0)
      found.push_back({l[c].address, nops, first + " / " + l[b].text + " / " + l[c].text});
  };
  if (!l.empty())
    for (size_t c : succ[0]) judge(0, 0, c, "(start)");
  for (size_t a = 0; a < l.size(); ++a)
    for (size_t b : succ[a])
      for (size_t c : succ[b]) judge(l[a].word, b, c, l[a].text);
  auto flags = [&](size_t i) -> uint64_t {
    const mips::Insn *in = mips::decode(l[i].word, mips::kMaxIsa);
    return in ? in->flags : 0;
  };
  for (size_t a = 0; a < l.size(); ++a) {
    const uint64_t fa = flags(a);
    // A branch or jump in the delay slot of another: no processor runs it
    // as the program means (qemu stops it as an illegal instruction).
    if ((fa & mips::kDelaySlot) && a + 1 < l.size() && (flags(a + 1) & mips::kDelaySlot))
      found.push_back({l[a + 1].address, 0, l[a].text + " / " + l[a + 1].text + " (a transfer in a delay slot)"});
    // The delay slot of jr, jal and jalr runs into code not known here: a
    // result still pending there reaches it too early.
    if ((fa & mips::kJump) && (fa & mips::kDelaySlot) && mips::op(l[a].word) != mips::kJ && a + 1 < l.size() &&
        (flags(a + 1) & mips::kLoadDelay))
      found.push_back({l[a + 1].address, 1, l[a].text + " / " + l[a + 1].text + " / (unknown)"});
    // A ctc1 needs two words before a branch on the condition bit; the
    // three-word windows ask for one only.
    if (fa & mips::kWriteFcsr)
      for (size_t b : succ[a])
        for (size_t c : succ[b])
          if ((flags(c) & mips::kReadFcc) && (flags(c) & mips::kBranch))
            found.push_back({l[c].address, 1, l[a].text + " / " + l[b].text + " / " + l[c].text});
  }
  return found;
}

// The listing of an object's text through objdump -d -z.
inline std::vector<oracle::Line> listing(const std::string &object, const std::string &flags = "") {
  return oracle::parse_objdump(oracle::run("mips-linux-gnu-objdump -d -z -M gpr-names=numeric " + flags +
                                           " " + object + " 2>/dev/null"));
}

inline std::string describe(const std::vector<Hazard> &h) {
  std::string s;
  char at[32];
  for (const Hazard &x : h) {
    std::snprintf(at, sizeof at, "%x: %d nop(s): ", x.address, x.nops);
    s += at + x.text + "\n";
  }
  return s;
}

}  // namespace hazards
