// Pass 2's symbolic tables on hand-made objects: relocated symbols and
// procedures, tables of a shared file descriptor written once, -x output,
// the runtime procedure and function tables, and malformed descriptors.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coffhdr.h"
#include "merge.h"
#include "output.h"
#include "platform/endian.h"
#include "symtab2.h"
#include "tables.h"
#include "tt.h"

// Something refers to the runtime procedure table.
static MEXTR procedure_table_sym{};

namespace {

// Builds a symbol whose fields are all zero but those given. The default index has all twenty bits
// set, ECOFF's nil index.
SYMR symr(int32_t value, uint32_t st, uint32_t sc, uint32_t index = 0xfffff) {
  SYMR s{};
  s.value = value;
  s.st = st;
  s.sc = sc;
  s.index = index;
  return s;
}

// Only the address and symbol vary. The other values are fixed and mostly nonzero, so the tests
// can recognise them: lnLow 3 must become 0 under -x, and framereg 29 and frameoffset 24 must
// reach the runtime table.
PDR pdr(uint32_t adr, int32_t isym) {
  PDR p{};
  p.adr = adr;
  p.isym = isym;
  p.iline = 0;
  p.iopt = 0;
  p.regmask = 0x80000000;
  p.frameoffset = 24;
  p.framereg = 29;
  p.pcreg = 31;
  p.lnLow = 3;
  p.lnHigh = 9;
  p.cbLineOffset = 0;
  return p;
}

// An object with its tables held by the test.
struct Obj {
  // The object file handed to the code under test. It holds plain pointers into the vectors below,
  // so these must not grow after seal(), and an Obj must not be copied, since its section pointers
  // lead into its own hdr array.
  obj_file o{};
  scnhdr hdr[S_NSCN]{};
  std::vector<FDR> fdr;
  std::vector<SYMR> sym;
  std::vector<PDR> pd;
  std::vector<EXTR> ext;
  std::vector<unsigned char> line, aux;
  std::string ss;

  explicit Obj(const char *name) {
    o.name = const_cast<char *>(name);
    for (int k = 0; k < S_NSCN; ++k) o.scn[k] = &hdr[k];
    o.extmap_base = o.fdmap_base = -1;
  }
  // Points the object at its tables and maps its files onto merged ones.
  void seal(std::vector<int> mfds, std::vector<MEXTR *> exts = {}) {
    // Entry k of mfds is the merged descriptor for this object's file k, and entry k of exts the
    // merged record for its external k. Two objects that name the same merged descriptor share
    // that file, as a header does. Empty tables become null pointers with a count of 0.
    o.fdr = fdr.data();
    o.sym = sym.empty() ? nullptr : sym.data();
    o.pd = pd.empty() ? nullptr : pd.data();
    o.ext = ext.empty() ? nullptr : ext.data();
    o.line = line.empty() ? nullptr : line.data();
    o.aux = aux.empty() ? nullptr : aux.data();
    o.ss2 = ss.empty() ? nullptr : ss.data();
    o.hdr.ifdMax = int32_t(fdr.size());
    o.hdr.isymMax = int32_t(sym.size());
    o.hdr.ipdMax = int32_t(pd.size());
    o.hdr.iextMax = int32_t(ext.size());
    o.hdr.cbLine = int32_t(line.size());
    o.hdr.ilineMax = int32_t(line.size()) * 2;
    // Auxiliary entries are four bytes each, while the vector holds bytes.
    o.hdr.iauxMax = int32_t(aux.size() / 4);
    o.hdr.issMax = int32_t(ss.size());
    o.fdmap_base = allo_fdmap(int(mfds.size()));
    // allo_fdmap returns where this object's run starts in the table common to all objects, so
    // every index is taken relative to fdmap_base.
    for (size_t k = 0; k < mfds.size(); ++k) set_fdmap(o.fdmap_base + int(k), mfds[k]);
    if (!exts.empty()) {
      o.extmap_base = allo_extmap(int(exts.size()));
      for (size_t k = 0; k < exts.size(); ++k) set_extmap(o.extmap_base + int(k), exts[k]);
    }
  }
};

// Makes a descriptor with its symbol and procedure ranges. Bases that are not given are -1, for
// tables the file has no part in, and counts not given are 0. Files without procedures pass 0xffff
// as ipdFirst.
FDR file(int32_t isymBase, int32_t csym, int ipdFirst, int cpd) {
  FDR f{};
  f.isymBase = isymBase;
  f.csym = csym;
  f.ipdFirst = uint16_t(ipdFirst);
  f.cpd = int16_t(cpd);
  f.ilineBase = f.ioptBase = f.iauxBase = f.issBase = -1;
  return f;
}

// Stores a copy of f and returns its index. Callers rely on the copy: they change f afterwards to
// describe the next file, and the merged entry keeps the earlier values.
int new_mfd(const FDR &f) {
  const int k = allo_mfd();
  *xmfd(k) = MFDR{};
  xmfd(k)->fdr = f;
  return k;
}

// Enters the name and gives it an already final value, as if addresses had been assigned. rpd_iss
// starts at -1; a test that expects a name offset in the runtime table sets it.
MEXTR *new_mext(const char *name, int32_t value, uint32_t st, uint32_t sc) {
  MEXTR *m = senter_mext(name);
  m->ext.asym.value = value;
  m->ext.asym.st = st;
  m->ext.asym.sc = sc;
  m->rpd_iss = -1;
  return m;
}

struct SymTest : ::testing::Test {
  void SetUp() override {
    fresh();
    sharable = 0;
    // With these byte order settings the buffers hold big-endian words, which is how words() reads
    // them.
    headersex = targetsex = hostsex = 0;
    for (OUTBUF **b : {&pd_outbuf, &sym_outbuf, &line_outbuf, &opt_outbuf, &aux_outbuf, &ss_outbuf})
      mk_outbuf(b, 0);
  }
  void TearDown() override {
    // cur_obj points at an Obj local to the test body, which is gone by now, so it is cleared
    // before the globals are reset.
    cur_obj = nullptr;
    reset_globals();
  }
  // Reads a buffer as big-endian words so that fields can be checked by position: a symbol takes
  // three words with its value second, a procedure thirteen with its address first. Trailing bytes
  // short of a word are ignored.
  static std::vector<uint32_t> words(const OUTBUF *b) {
    std::vector<uint32_t> w;
    for (int32_t k = 0; k + 4 <= b->nbytes; k += 4) w.push_back(plat::ub32(b->data + k));
    return w;
  }
  // Runs f and returns its exit status, or -1 if it returned normally; what it wrote to stderr
  // goes to err.
  template <class F>
  int ends(F f, std::string *err) {
    ::testing::internal::CaptureStderr();
    int st = exit_status(f);
    *err = ::testing::internal::GetCapturedStderr();
    return st;
  }
};

TEST_F(SymTest, LocalSymbolsMoveBySection) {
  Obj a("a.o");
  a.hdr[S_DATA].s_vaddr = 0x1000;
  a.hdr[S_BSS].s_vaddr = 0x2000;
  a.hdr[S_TEXT].s_size = 0x100;
  // A symbol moves by the section's output base plus the object's start in it, less the section's
  // old address. For data, 0x1004 - 0x1000 + 0x10000000 + 0x40 gives 0x10000044; for bss, 0x2008 -
  // 0x2000 + 0x10010000 + 0x10 gives 0x10010018.
  d_base = 0x10000000, a.o.data_start = 0x40;
  b_base = 0x10010000, a.o.bss_start = 0x10;
  t_base = 0x400000, a.o.text_start = 0x200;
  std::vector<SYMR> s = {symr(0x1004, stStatic, scData),  symr(0x2008, stStatic, scBss),
                         symr(7, stConstant, scAbs),       symr(0x20, stProc, scText),
                         symr(0x24, stLabel, scText),      symr(0x28, stBlock, scText),
                         symr(0x1000, 16, scData),         symr(5, 16, 16)};
  cur_obj = &a.o;
  reloc_sym_tab(s.data(), int32_t(s.size()));
  EXPECT_EQ(s[0].value, 0x10000044);
  EXPECT_EQ(s[1].value, 0x10010018);
  EXPECT_EQ(s[2].value, 7);
  EXPECT_EQ(s[3].value, 0x400220);
  EXPECT_EQ(s[4].value, 0x400224);
  // The block keeps its value although its class is scText, like the procedure and label above, so
  // the symbol's type counts as well as its class.
  EXPECT_EQ(s[5].value, 0x28);
  EXPECT_EQ(s[6].value, 0x10000040);
  // A symbol of type 16 moves with its section and then has its class changed to 16; one that
  // already has class 16, the next, keeps its value.
  EXPECT_EQ(s[6].sc, 16u);
  EXPECT_EQ(s[7].value, 5);
  // The base file's symbols keep their values.
  a.o.base_flag = 1;
  std::vector<SYMR> b = {symr(0x1004, stStatic, scData)};
  reloc_sym_tab(b.data(), 1);
  EXPECT_EQ(b[0].value, 0x1004);
  a.o.base_flag = 0;
  // A static symbol may not be in the text section, and the relocation ends the link instead of
  // guessing a base.
  std::vector<SYMR> bad = {symr(0, stStatic, scText)};
  std::string err;
  EXPECT_EQ(ends([&] { reloc_sym_tab(bad.data(), 1); }, &err), 1);
  EXPECT_NE(err.find("bad sc for stStatic symbol"), std::string::npos);
}

TEST_F(SymTest, SharedHeaderWrittenOnce) {
  // a.o: its own file (2 symbols, 1 procedure) and the header h.h (1
  // symbol); b.o: h.h again and its own file (1 symbol).
  t_base = 0x400000;
  // These are the merged descriptors with a.o's layout for the header: symbol 2 and string offset
  // 4, after a.o's own file.
  FDR fa = file(0, 2, 0, 1), fh = file(2, 1, 0xffff, 0), fb = file(1, 1, 0xffff, 0);
  fa.issBase = 0, fa.cbSs = 4;
  fh.issBase = 4, fh.cbSs = 4;
  fb.issBase = 0, fb.cbSs = 4;
  const int ma = new_mfd(fa), mh = new_mfd(fh), mb = new_mfd(fb);
  // From here fh has the header where b.o holds it, at the start of its symbols and strings. The
  // merged copy made above keeps 2 and 4.
  fh.isymBase = 0;
  fh.issBase = 0;

  Obj a("a.o");
  a.hdr[S_TEXT].s_size = 0x40;
  a.fdr = {fa, fh};
  a.sym = {symr(0x0, stProc, scText, 1), symr(0x10, stLabel, scText), symr(0x11, stTypedef, scInfo)};
  a.pd = {pdr(0, 0)};
  a.ss = std::string("f\0\0\0h\0\0\0", 8);
  // Both objects map their h.h to mh; that shared index is what lets the second writer see the
  // header as already written.
  a.seal({ma, mh});
  Obj b("b.o");
  b.hdr[S_TEXT].s_size = 0x40;
  b.o.text_start = 0x40;
  b.fdr = {fh, fb};
  b.sym = {symr(0x33, stTypedef, scInfo), symr(0x8, stLabel, scText)};
  b.ss = std::string("bb\0\0", 4);
  b.seal({mh, mb});

  // The writer works on cur_obj, and order matters: a.o comes first, so it is the one that writes
  // the header.
  cur_obj = &a.o;
  write_obj_symbolic();
  cur_obj = &b.o;
  write_obj_symbolic();
  // Symbol values: a's at 0x400000 on, b's label moved by 0x400040.
  const std::vector<uint32_t> sym = words(sym_outbuf);
  // Four symbols of three words: two from a.o, one from the header and one from b.o. Five would
  // mean the header was written twice.
  ASSERT_EQ(sym.size(), 4u * 3u);
  EXPECT_EQ(sym[1], 0x400000u);
  EXPECT_EQ(sym[4], 0x400010u);
  // 0x11 is a.o's copy of the header symbol; b.o's copy, 0x33, must not appear.
  EXPECT_EQ(sym[7], 0x11u);
  // The label at 8 in b.o, whose text starts 0x40 into the output: 0x400000 + 0x40 + 8.
  EXPECT_EQ(sym[10], 0x400048u);
  EXPECT_EQ(ss_outbuf->nbytes, 12);
  EXPECT_EQ(std::memcmp(ss_outbuf->data, "f\0\0\0h\0\0\0bb\0\0", 12), 0);
  // Renumbered bases and moved addresses.
  EXPECT_EQ(xmfd(ma)->fdr.isymBase, 0);
  EXPECT_EQ(xmfd(mh)->fdr.isymBase, 2);
  // Bases count what was written before: two symbols of a.o and one of the header put b.o's own
  // file at 3, and two string runs of four bytes put its strings at 8.
  EXPECT_EQ(xmfd(mb)->fdr.isymBase, 3);
  EXPECT_EQ(xmfd(mb)->fdr.issBase, 8);
  EXPECT_EQ(xmfd(ma)->fdr.adr, 0x400000u);
  EXPECT_EQ(xmfd(mb)->fdr.adr, 0x400040u);
  EXPECT_TRUE(xmfd(mh)->written);
  // Without a runtime procedure table the procedure of a file with local
  // symbols keeps its own address: readers take it from the symbol.
  const std::vector<uint32_t> pd = words(pd_outbuf);
  ASSERT_EQ(pd.size(), 13u);
  EXPECT_EQ(pd[0], 0u);
}

TEST_F(SymTest, StrippedLocalsKeepProcedures) {
  // -x: procedures only, their line fields cleared; a procedure whose
  // symbol has an external names the external's output number.
  xflag = 1;
  t_base = 0x400000;
  // Entered first so that f does not get the first output number; a field merely left at zero
  // would then not pass for f's number.
  MEXTR *pad = new_mext("pad", 0, stGlobal, scData);
  MEXTR *f = new_mext("f", 0x400020, stProc, scText);
  const int m = new_mfd(file(0, 3, 0, 2));
  Obj a("a.o");
  a.fdr = {xmfd(m)->fdr};
  a.sym = {symr(0x0, stStaticProc, scText, 1), symr(0x20, stProc, scText, 2), symr(0, stEnd, scText)};
  a.pd = {pdr(0, 0), pdr(0x20, 1)};
  EXTR e{};
  e.ifd = 0;
  // This external stands for the second procedure. The first, a static one, has none.
  e.asym = symr(0x20, stProc, scText, 1);
  a.ext = {e};
  a.line = {1, 2, 3, 4};
  a.seal({m}, {f});
  (void)pad;
  cur_obj = &a.o;
  write_obj_symbolic();
  EXPECT_EQ(sym_outbuf->nbytes, 0);
  EXPECT_EQ(line_outbuf->nbytes, 0);
  const std::vector<uint32_t> pd = words(pd_outbuf);
  // Two procedures of thirteen words each; the second starts at word 13.
  ASSERT_EQ(pd.size(), 26u);
  // adr, isym, iline ... lnLow, lnHigh, cbLineOffset.
  EXPECT_EQ(pd[0], 0x400000u);
  // The static procedure has no external to name, so its symbol index becomes -1.
  EXPECT_EQ(int32_t(pd[1]), -1);
  EXPECT_EQ(int32_t(pd[2]), -1);
  // lnLow was 3 and is cleared, since the line table it belongs to is not written.
  EXPECT_EQ(pd[10], 0u);
  EXPECT_EQ(pd[13], 0x400020u);
  EXPECT_EQ(pd[14], uint32_t(mextx(f)));
  EXPECT_EQ(int32_t(pd[15]), -1);
  EXPECT_EQ(pd[23], 0u);
  // Procedures from stripped files are gathered under one descriptor, which here counts both.
  EXPECT_EQ(stripped_fd.cpd, 2);
}

TEST_F(SymTest, FileWithoutLocalsAndRuntimeTable) {
  // A file without local symbols still gets its procedure addresses moved;
  // a procedure with "P_exception_info" gets that value in its rpd entry.
  t_base = 0x400000;
  p_procedure_table = &procedure_table_sym;
  // Five entries: the first stays zero, two are filled by the objects, one is spare, and the last
  // holds the highest address so that it sorts to the end.
  rpd.assign(5, RPDR{});
  rpd[4].adr = 0xffffffff;
  MEXTR *p = new_mext("P", 0x400100, stProc, scText);
  // A made-up name offset, looked for in irpss below.
  p->rpd_iss = 12;
  new_mext("P_exception_info", 0x10000200, stGlobal, scData);
  MEXTR *q = new_mext("Q", 0x400180, stProc, scText);

  const int m1 = new_mfd(file(-1, 0, 0, 1));
  Obj a("a.o");
  a.hdr[S_TEXT].s_size = 0x100;
  a.o.text_start = 0x180;
  a.fdr = {xmfd(m1)->fdr};
  // The file has no local symbols, so isym 0 is an index into the object's externals and leads to
  // Q.
  a.pd = {pdr(0, 0)};
  EXTR eq{};
  eq.asym = symr(0, stProc, scText);
  a.ext = {eq};
  a.seal({m1}, {q});
  cur_obj = &a.o;
  write_obj_symbolic();
  const int m2 = new_mfd(file(0, 1, 0, 1));
  Obj b("b.o");
  b.hdr[S_TEXT].s_size = 0x100;
  // b.o is written second but lies below a.o, 0x100 against 0x180, so the entries are out of order
  // until the sort.
  b.o.text_start = 0x100;
  b.fdr = {xmfd(m2)->fdr};
  b.sym = {symr(0, stProc, scText, 0)};
  b.pd = {pdr(0, 0)};
  EXTR ep{};
  ep.asym = symr(0, stProc, scText, 0);
  b.ext = {ep};
  b.seal({m2}, {p});
  cur_obj = &b.o;
  write_obj_symbolic();

  const std::vector<uint32_t> pd = words(pd_outbuf);
  ASSERT_EQ(pd.size(), 26u);
  EXPECT_EQ(pd[0], 0x400180u);
  EXPECT_EQ(pd[1], uint32_t(mextx(q)));
  // Here the address is moved although the file has local symbols, unlike in
  // SharedHeaderWrittenOnce: a runtime procedure table is wanted.
  EXPECT_EQ(pd[13], 0x400100u);
  EXPECT_EQ(rpd[1].adr, 0x400180u);
  // Q has no matching "Q_exception_info" symbol, so its field stays 0.
  EXPECT_EQ(rpd[1].exception_info, 0u);
  EXPECT_EQ(rpd[1].framereg, 29);
  EXPECT_EQ(rpd[2].adr, 0x400100u);
  EXPECT_EQ(rpd[2].irpss, 12);
  EXPECT_EQ(rpd[2].exception_info, 0x10000200u);
  EXPECT_EQ(rpd[2].frameoffset, 24);
  // Sorted by address, the end marker last.
  std::sort(rpd.begin(), rpd.end(), rpd_compar);
  // The first entry and the spare one are both zero and sort to the front, which puts the lower
  // procedure at index 2 and the marker at 4.
  EXPECT_EQ(rpd[0].adr, 0u);
  EXPECT_EQ(rpd[2].adr, 0x400100u);
  EXPECT_EQ(rpd[4].adr, 0xffffffffu);
}

TEST_F(SymTest, RuntimeFunctionTable) {
  // Makes a 20-byte entry whose second word follows from its address, so a sort that moved
  // addresses alone would be noticed.
  auto entry = [](uint32_t adr) {
    std::vector<unsigned char> e(20, 0);
    plat::pb32(e.data(), adr);
    plat::pb32(e.data() + 4, adr + 0x10);
    return e;
  };
  for (int n : {3, 2}) {
    // Room for five entries: a zero one in front, three functions and an end marker. With two
    // functions the unused place stays zero and sorts to the front too.
    start_pdata(5 * 20);
    // 0x80000000 must sort after 0x400300, which holds only if addresses are compared as unsigned.
    const uint32_t adrs[] = {0x400300, 0x80000000, 0x400100};
    std::vector<unsigned char> all;
    for (int k = 0; k < n; ++k) {
      auto e = entry(adrs[k]);
      all.insert(all.end(), e.begin(), e.end());
    }
    add_pdata(all.data(), int32_t(all.size()));
    finish_pdata();
    EXPECT_EQ(pdata_loc, 5) << n;
    std::vector<uint32_t> first;
    for (int k = 0; k < 5; ++k) first.push_back(plat::ub32(&pdata[size_t(k) * 20]));
    if (n == 3)
      EXPECT_EQ(first, (std::vector<uint32_t>{0, 0x400100, 0x400300, 0x80000000, 0xffffffff}));
    else
      EXPECT_EQ(first, (std::vector<uint32_t>{0, 0, 0x400300, 0x80000000, 0xffffffff}));
    // Whole entries move with their address.
    EXPECT_EQ(plat::ub32(&pdata[2 * 20 + 4]), 0x400310u) << n;
  }
}

TEST_F(SymTest, MalformedDescriptorsEndTheLink) {
  // One bad descriptor with the object's procedures and the message expected. Each object has two
  // symbols and one external, so base 2, or base 1 with a count of 2, runs just past the end.
  struct Case {
    const char *what;
    FDR f;
    std::vector<PDR> pd;
    const char *msg;
  } cases[] = {
      {"isymBase", file(2, 1, 0xffff, 0), {}, "bad isymBase in file table entry"},
      {"csym", file(1, 2, 0xffff, 0), {}, "bad csym in file table entry"},
      {"ipdFirst", file(0, 2, 1, 1), {pdr(0, 0)}, "bad ipdFirst in file table entry"},
      {"cpd", file(0, 2, 0, 2), {pdr(0, 0)}, "bad cpd in file table entry"},
      // A procedure symbol one past the file's symbols.
      {"isym", file(0, 2, 0, 1), {pdr(0, 2)}, "bad isym in proc table entry\n"},
      {"external isym", file(-1, 0, 0, 1), {pdr(0, 1)}, "bad isym in proc table entry\n"},
  };
  for (Case &c : cases) {
    // The case before ended in the middle of writing, so tables, buffers and the runtime table are
    // all set up again.
    fresh();
    p_procedure_table = &procedure_table_sym;
    rpd.assign(4, RPDR{});
    // The merged entry and the object's own get the same bad values, so the check is met whichever
    // of the two is read.
    const int m = new_mfd(c.f);
    Obj a("a.o");
    a.fdr = {c.f};
    a.sym = {symr(0, stProc, scText), symr(4, stLabel, scText)};
    a.pd = c.pd;
    EXTR e{};
    a.ext = {e};
    a.seal({m});
    cur_obj = &a.o;
    for (OUTBUF **b : {&pd_outbuf, &sym_outbuf, &line_outbuf, &opt_outbuf, &aux_outbuf, &ss_outbuf})
      mk_outbuf(b, 0);
    std::string err;
    // Status 1 means the link was ended on purpose; -1 would mean the bad descriptor was accepted.
    EXPECT_EQ(ends(write_obj_symbolic, &err), 1) << c.what;
    EXPECT_NE(err.find(c.msg), std::string::npos) << c.what << ": " << err;
  }
}

}  // namespace

namespace {

// The output header's totals are summed over every file before any file's
// counts are checked against its own tables, so they must not wrap.
TEST_F(SymTest, HeaderTotalsThatPassThirtyOneBitsEndTheLink) {
  // Pairs the count in a file descriptor with the header total it is added to, as pointers to
  // members, so one loop covers six kinds.
  struct Case {
    const char *what;
    int32_t FDR::*count;
    int32_t HDRR::*total;
  } cases[] = {{"line number", &FDR::cline, &HDRR::ilineMax},
               {"line table byte", &FDR::cbLine, &HDRR::cbLine},
               {"local symbol", &FDR::csym, &HDRR::isymMax},
               {"optimization", &FDR::copt, &HDRR::ioptMax},
               {"auxiliary", &FDR::caux, &HDRR::iauxMax},
               {"local string byte", &FDR::cbSs, &HDRR::issMax}};
  for (const Case &c : cases) {
    // The second file adds 0 or 1 to a first file of 2147483647: the largest total that fits must
    // pass, and one more must be refused.
    for (int32_t second : {0, 1}) {
      fresh();
      sflag = xflag = 0;
      FDR f = file(-1, 0, 0xffff, 0);
      f.*c.count = INT32_MAX;
      new_mfd(f);
      f.*c.count = second;
      new_mfd(f);
      HDRR h{};
      std::string err;
      const int st = ends([&] { symbolic_counts(h); }, &err);
      if (second == 0) {
        EXPECT_EQ(st, -1) << c.what;  // returned
        // The total must come out exactly, neither wrapped nor cut.
        EXPECT_EQ(h.*c.total, INT32_MAX) << c.what;
        EXPECT_EQ(h.ifdMax, 2) << c.what;
        continue;
      }
      EXPECT_EQ(st, 1) << c.what;
      EXPECT_NE(err.find(std::string("the output's ") + c.what + " count 2147483648 does not fit"),
                std::string::npos)
          << err;
    }
  }
  // Procedure counts are 16 bits a file: a full 32-bit total needs too many
  // files to build here, so only their sum is checked.
  fresh();
  FDR f = file(-1, 0, 0xffff, 0);
  f.cpd = INT16_MAX;
  new_mfd(f);
  new_mfd(f);
  HDRR h{};
  symbolic_counts(h);
  // 65534 is more than the 16-bit count of one file can hold, so the sum must be kept in a wider
  // type.
  EXPECT_EQ(h.ipdMax, 2 * INT16_MAX);
}

}  // namespace
