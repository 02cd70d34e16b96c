// Test support: record builders, binary ucode files, and the per-test reset
// of loopopt's program state.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "globals.h"
#include "print.h"
#include "uctree.h"
#include "ucutil.h"

namespace lt {

namespace {
// A deque does not move its elements on push_back, so the pointers handed out by comm stay valid.
// In a vector, growth would move short strings along with their characters.
std::deque<std::string> texts;  // comment texts the records point at
}

// The offset is written to both offset and Constval.Ival, so the two fields must be changed
// together. All other fields start at zero.
Bcrec lod(Datatype dt, Memtype mt, int32_t block, int32_t offset, int32_t length) {
  Bcrec r{};
  r.Opc = Ulod;
  r.Dtype = dt;
  r.Mtype = mt;
  r.I1 = block;
  r.offset = r.Constval.Ival = offset;
  r.Length = length;
  return r;
}

Bcrec str(Datatype dt, Memtype mt, int32_t block, int32_t offset, int32_t length) {
  Bcrec r = lod(dt, mt, block, offset, length);
  r.Opc = Ustr;
  return r;
}

// The base offset likewise goes into both offset2 and Label2.
Bcrec lda(Memtype mt, int32_t block, int32_t offset, int32_t length, int32_t base) {
  Bcrec r = lod(Adt, mt, block, offset, length);
  r.Opc = Ulda;
  r.offset2 = base;
  r.Label2 = uint32_t(base);
  return r;
}

Bcrec ldc(int32_t value) {
  Bcrec r{};
  r.Opc = Uldc;
  r.Dtype = Jdt;
  r.Length = 4;
  r.Constval.Ival = r.offset = value;
  return r;
}

Bcrec op(Uopcode opc, Datatype dt) {
  Bcrec r{};
  r.Opc = opc;
  r.Dtype = dt;
  return r;
}

Bcrec lab(int32_t label) {
  Bcrec r{};
  r.Opc = Ulab;
  r.I1 = label;
  return r;
}

Bcrec jump(Uopcode opc, int32_t label) {
  Bcrec r{};
  r.Opc = opc;
  r.I1 = label;
  return r;
}

Bcrec ent(int32_t block) {
  Bcrec r{};
  r.Opc = Uent;
  r.Dtype = Jdt;
  r.I1 = block;
  r.Lexlev = 1;
  return r;
}

Bcrec end(int32_t block) {
  Bcrec r{};
  r.Opc = Uend;
  r.I1 = block;
  return r;
}

Bcrec optn(int32_t i1) {
  Bcrec r{};
  r.Opc = Uoptn;
  r.I1 = i1;
  return r;
}

// The text is measured by Ival, not by its terminator, and Chars points into the stored copy, so
// the argument may be a temporary.
Bcrec comm(const std::string &text) {
  texts.push_back(text);
  Bcrec r{};
  r.Opc = Ucomm;
  r.Constval.Ival = int32_t(text.size());
  r.Constval.Chars = texts.back().data();
  return r;
}

std::vector<unsigned char> encode(const std::vector<Bcrec> &recs) {
  std::vector<unsigned char> bytes;
  for (const Bcrec &r : recs) ucode::encode_record(r, bytes);
  return bytes;
}

// ASSERT_NE works only in a function returning void, and a failure leaves this function but not
// its caller.
void write_ucode(const std::string &path, const std::vector<Bcrec> &recs) {
  std::vector<unsigned char> bytes = encode(recs);
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives an empty vector, just like an empty file. c is an int so that
// a 0xff byte is not mistaken for EOF.
std::vector<unsigned char> read_bytes(const std::string &path) {
  std::vector<unsigned char> data;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  int c;
  while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return data;
}

// The suite and test names keep tests from sharing files. It must be called while a test is
// running, as current_test_info is null otherwise.
std::string LoopoptTest::path(const std::string &name) const {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::temp_directory_path() /
          (std::string(info->test_suite_name()) + "_" + info->name() + "_" + name))
      .string();
}

// The resets come before the set-up calls, so a test does not depend on what ran earlier in the
// process.
void LoopoptTest::SetUp() {
  reset_globals();
  uc_reader_reset_all();
  uc_nodes_reset();
  pr_srcline_reset();
  uini();
  dd_initSpace(1, 1);
  st_alloc(20);
  init_block_tab();
}

void LoopoptTest::TearDown() {
  if (ucode::word_input().is_open()) ugetclose();
  reset_globals();
  uc_reader_reset_all();
  uc_nodes_reset();
  pr_srcline_reset();
}

// May be called repeatedly in one test. The same file is rewritten each time, so the previous
// input is closed first.
void LoopoptTest::open_input(const std::vector<Bcrec> &recs) {
  if (ucode::word_input().is_open()) ugetclose();
  std::string p = path("in.F");
  write_ucode(p, recs);
  initur(p.c_str());
}

}  // namespace lt
