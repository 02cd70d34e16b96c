// GNU as's words for lines of MIPS I assembly, for the code conversion's
// tests: one word per line, in order, runs of zero words included.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "conv_records.h"
#include "testsupport/oracle.h"

inline std::vector<uint32_t> conv_assemble(const std::vector<std::string> &lines, int isa = 1) {
  static int serial = 0;
  // Test programs run side by side: the process number keeps their files apart.
  std::string base = ::testing::TempDir() + "conv_asm_" + std::to_string(getpid()) + "_" +
                     std::to_string(serial++);
  {
    std::ofstream f(base + ".s");
    f << "\t.set noreorder\n\t.set noat\n\t.set nomacro\n\t.text\nL0:\n";
    for (auto &l : lines) f << "\t" << l << "\n";
  }
  int st = 0;
  std::string err = oracle::run("mips-linux-gnu-as -march=mips" + std::to_string(isa) + " -mabi=32 -o " +
                                    base + ".o " + base + ".s 2>&1",
                                &st);
  EXPECT_EQ(st, 0) << err;
  auto out = oracle::parse_objdump(oracle::run("mips-linux-gnu-objdump -d -z " + base + ".o", &st));
  EXPECT_EQ(st, 0);
  std::vector<uint32_t> words;
  for (auto &l : out) words.push_back(l.word);
  // The section is padded to 16 bytes.
  EXPECT_GE(words.size(), lines.size());
  if (words.size() > lines.size()) words.resize(lines.size());
  return words;
}

// The words of a converted section in order, prologues aside: each
// record's words before, the instruction itself unless deleted, its words
// after.
inline std::vector<uint32_t> conv_emitted(const conv_section &s) {
  std::vector<uint32_t> out;
  for (int i = 0; i < section_count(&s); ++i) {
    const change_rec *c = &s.change[i];
    if (c->inst)
      for (int k = int(chg_pre_index(c)); k < MAXINST; ++k) out.push_back(c->inst[k]);
    if (chg_type(c) != DELETE) out.push_back(get_inst(&s, i));
    if (c->inst)
      for (int k = 0; k < int(chg_post_count(c)); ++k) out.push_back(c->inst[k]);
  }
  return out;
}

// The converted section holds exactly what GNU as makes of `want`.
inline void expect_conv_text(const conv_section &s, const std::vector<std::string> &want) {
  std::vector<uint32_t> w = conv_assemble(want);
  std::vector<uint32_t> got = conv_emitted(s);
  ASSERT_EQ(got.size(), w.size());
  for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(got[i], w[i]) << "word " << i << ": expected " << want[i];
}
