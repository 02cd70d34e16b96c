// Test support: ucode records built in code, written to a binary file and
// read back through loopopt's reader with its state reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ucode.h"

namespace lt {

Bcrec lod(Datatype dt, Memtype mt, int32_t block, int32_t offset, int32_t length);
Bcrec str(Datatype dt, Memtype mt, int32_t block, int32_t offset, int32_t length);
Bcrec lda(Memtype mt, int32_t block, int32_t offset, int32_t length, int32_t base);
Bcrec ldc(int32_t value);
Bcrec op(Uopcode opc, Datatype dt = Jdt);
Bcrec lab(int32_t label);
Bcrec jump(Uopcode opc, int32_t label);  // Ufjp, Utjp, Uujp
Bcrec ent(int32_t block);
Bcrec end(int32_t block);
Bcrec optn(int32_t i1);
// A comment: the text must outlive the record.
Bcrec comm(const std::string &text);

void write_ucode(const std::string &path, const std::vector<Bcrec> &recs);
std::vector<unsigned char> read_bytes(const std::string &path);
std::vector<unsigned char> encode(const std::vector<Bcrec> &recs);

// Resets loopopt's state and prepares what the driver prepares at start-up.
class LoopoptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes recs to a file and opens it as the ucode input.
  void open_input(const std::vector<Bcrec> &recs);
  std::string path(const std::string &name) const;
};

}  // namespace lt
