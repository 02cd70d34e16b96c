// The pass-2 symbolic tables of an object with procedures and lines (the
// test-only COFF writer's lines.desc, in both byte orders): procedure records,
// local symbols, packed lines, auxiliaries and local strings, read in one
// piece and table by table.  Local symbols are checked against objdump.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "objload.h"
#include "pass2info.h"
#include "platform/gptab.h"

namespace {

struct ObjdumpSym {
  uint32_t value, st, sc, index;
  std::string name;
  long end_plus_1 = -1;  // "End+1 symbol: N" of a procedure or file
};

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The local symbols objdump lists ("[  n] l value st X sc Y indx Z name").
std::vector<ObjdumpSym> objdump_locals(const std::string &path, bool le) {
  std::istringstream in(run(std::string("objdump -b ") + (le ? "ecoff-littlemips" : "ecoff-bigmips") +
                            " -t " + path));
  std::vector<ObjdumpSym> v;
  std::string line;
  while (std::getline(in, line)) {
    unsigned idx;
    char kind;
    ObjdumpSym s{};
    char name[256];
    if (std::sscanf(line.c_str(), "[%u] %c %x st %x sc %x indx %x %255s", &idx, &kind, &s.value,
                    &s.st, &s.sc, &s.index, name) == 7 &&
        kind == 'l') {
      s.name = name;
      v.push_back(s);
    } else if (!v.empty() && std::sscanf(line.c_str(), " End+1 symbol: %ld", &v.back().end_plus_1) == 1) {
    }
  }
  return v;
}

std::vector<long> lines_of(const obj_file &o, const PDR &p, size_t n) {
  set_line_stream(o.line + p.cbLineOffset, size_t(o.hdr.cbLine - p.cbLineOffset), p.lnLow);
  std::vector<long> v;
  for (size_t k = 0; k < n; ++k) v.push_back(next_line());
  return v;
}

// The same object with its symbolic tables moved back to back after the
// header, the layout that is read in one piece.
std::vector<unsigned char> back_to_back(const std::vector<unsigned char> &img, bool le) {
  const plat::Codec &c = plat::codec(le ? plat::kLittle : plat::kBig);
  filehdr fh;
  fh.read(img.data(), c);
  HDRR h;
  h.read(img.data() + fh.f_symptr, c);
  std::vector<unsigned char> out(img.begin(), img.begin() + fh.f_symptr + long(cbHDRR));
  auto move = [&](int32_t &offset, int64_t bytes) {
    if (bytes <= 0) return;
    int32_t from = offset;
    offset = int32_t(out.size());
    out.insert(out.end(), img.begin() + from, img.begin() + from + bytes);
  };
  move(h.cbLineOffset, h.cbLine);
  move(h.cbPdOffset, int64_t(h.ipdMax) * cbPDR);
  move(h.cbSymOffset, int64_t(h.isymMax) * cbSYMR);
  move(h.cbOptOffset, int64_t(h.ioptMax) * cbOPTR);
  move(h.cbAuxOffset, int64_t(h.iauxMax) * cbAUXU);
  move(h.cbSsOffset, h.issMax);
  move(h.cbSsExtOffset, h.issExtMax);
  move(h.cbFdOffset, int64_t(h.ifdMax) * cbFDR);
  move(h.cbRfdOffset, int64_t(h.crfd) * 4);
  move(h.cbExtOffset, int64_t(h.iextMax) * cbEXTR);
  // An object with dense numbers has its tables read one by one.
  h.idnMax = 0;
  h.cbDnOffset = 0;
  h.write(out.data() + fh.f_symptr, c);
  return out;
}

struct Read {
  bool le;
  bool one_piece;
};

class Pass2Symbolic : public ::testing::TestWithParam<Read> {
 protected:
  void SetUp() override {
    fresh();
    progname = "telmar";
    sharable = 0;
  }
  void TearDown() override {
    cur_obj = nullptr;
    reset_globals();
  }
};

TEST_P(Pass2Symbolic, TablesAsTheObjectHoldsThem) {
  const bool le = GetParam().le;
  const std::string path = std::string("sym") + (le ? "_le" : "") + ".o";
  ASSERT_EQ(std::system((std::string(MKCOFF) + " " + path + (le ? " le" : "")).c_str()), 0);
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (GetParam().one_piece) img = back_to_back(img, le);
  auto l = load_obj(img);
  ASSERT_EQ(l->status, -1) << l->err;
  obj_file &o = l->rec;
  ASSERT_EQ(o.symtab_ordered, GetParam().one_piece ? 1 : 0);
  ::testing::internal::CaptureStderr();
  int st = exit_status([] { read_pass2_info(1); });
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(st, -1) << err;
  EXPECT_EQ(o.p2_sym_block != nullptr, GetParam().one_piece);

  // Procedures: alpha at 0 (lines 12 13 13 14), beta at 0x10 (20 21 22 22).
  ASSERT_EQ(o.hdr.ipdMax, 2);
  ASSERT_NE(o.pd, nullptr);
  EXPECT_EQ(o.pd[0].adr, 0);
  EXPECT_EQ(o.pd[1].adr, 0x10);
  EXPECT_EQ(o.pd[0].isym, 1);
  EXPECT_EQ(o.pd[1].isym, 3);
  EXPECT_EQ(o.pd[1].iline, 4);
  EXPECT_EQ(o.pd[0].framereg, 29);
  EXPECT_EQ(o.pd[0].pcreg, 31);
  EXPECT_EQ(o.pd[0].frameoffset, 8);
  EXPECT_EQ(o.pd[1].lnLow, 20);
  EXPECT_EQ(o.pd[1].lnHigh, 22);
  ASSERT_NE(o.line, nullptr);
  EXPECT_EQ(lines_of(o, o.pd[0], 4), (std::vector<long>{12, 13, 13, 14}));
  EXPECT_EQ(lines_of(o, o.pd[1], 4), (std::vector<long>{20, 21, 22, 22}));

  // Local symbols, in host order, named through the local strings.
  auto want = objdump_locals(path, le);
  ASSERT_EQ(int32_t(want.size()), o.hdr.isymMax);
  ASSERT_NE(o.sym, nullptr);
  ASSERT_NE(o.ss2, nullptr);
  for (size_t k = 0; k < want.size(); ++k) {
    const SYMR &y = o.sym[k];
    ASSERT_GE(y.iss, 0);
    ASSERT_LT(y.iss, o.hdr.issMax);
    EXPECT_EQ(std::string(o.ss2 + y.iss), want[k].name) << k;
    EXPECT_EQ(uint32_t(y.value), want[k].value) << k;
    EXPECT_EQ(y.st, want[k].st) << k;
    EXPECT_EQ(y.sc, want[k].sc) << k;
    EXPECT_EQ(y.index, want[k].index) << k;
  }
  // Auxiliaries stay in the object's order: a procedure's symbol names
  // the entry that holds the symbol after its end (objdump counts the
  // externals first).
  int procs = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    if (want[k].st != stProc && want[k].st != stStaticProc) continue;
    ++procs;
    const SYMR &y = o.sym[k];
    ASSERT_LT(int32_t(y.index), o.hdr.iauxMax);
    const unsigned char *p = o.aux + 4 * y.index;
    EXPECT_EQ(long(le ? plat::ul32(p) : plat::ub32(p)) + o.hdr.iextMax, want[k].end_plus_1) << k;
  }
  EXPECT_EQ(procs, 2);
  free_pass2_info();
  EXPECT_EQ(o.pd, nullptr);
  EXPECT_EQ(o.sym, nullptr);
  EXPECT_EQ(o.line, nullptr);
  EXPECT_EQ(o.p2_sym_block, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orders, Pass2Symbolic,
                         ::testing::Values(Read{false, true}, Read{true, true}, Read{false, false},
                                           Read{true, false}));

// Cut copies of the object end in a format error, never a read outside it.
TEST(Pass2SymbolicCut, CutObjectsAreFormatErrors) {
  fresh();
  progname = "telmar";
  sharable = 0;
  ASSERT_EQ(std::system((std::string(MKCOFF) + " cut.o").c_str()), 0);
  std::ifstream f("cut.o", std::ios::binary);
  std::vector<unsigned char> img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  int failed = 0;
  for (size_t cut = img.size() - 1; cut > img.size() - 400 && cut > 0; cut -= 7) {
    std::vector<unsigned char> part(img.begin(), img.begin() + long(cut));
    auto l = load_obj(part);
    int st = l->status;
    if (st == -1) {
      ::testing::internal::CaptureStderr();
      st = exit_status([] { read_pass2_info(1); });
      ::testing::internal::GetCapturedStderr();
      if (st == -1) free_pass2_info();
    }
    EXPECT_TRUE(st == 1) << cut;
    failed += st == 1;
    cur_obj = nullptr;
    fresh();
    progname = "telmar";
    sharable = 0;
  }
  EXPECT_GT(failed, 0);
  reset_globals();
}

}  // namespace
