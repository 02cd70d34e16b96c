// Runs hand-written MIPS text as a static program under qemu-mips, for the
// conversion tests that check converted code still computes its result.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testsupport/oracle.h"

// Assembles TEXT (noreorder, entry __start) with GNU as for MIPS I, links
// it with GNU ld and runs it; the program's exit status, or -1.
inline int run_program(const std::string &tag, const std::string &text) {
  std::string base = ::testing::TempDir() + "conv_run_" + std::to_string(getpid()) + "_" + tag;
  {
    std::ofstream f(base + ".s");
    f << "\t.set noreorder\n\t.set noat\n\t.text\n\t.globl __start\n__start:\n" << text;
  }
  int st = 0;
  std::string out = oracle::run("mips-linux-gnu-as -march=mips1 -mabi=32 -o " + base + ".o " + base +
                                    ".s 2>&1 && mips-linux-gnu-ld -e __start -o " + base + " " + base +
                                    ".o 2>&1 && qemu-mips " + base + "; echo \"status=$?\"",
                                &st);
  size_t at = out.rfind("status=");
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
}
