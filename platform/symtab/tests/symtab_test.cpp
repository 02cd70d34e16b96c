// The symbol-table routines: a table built through the adding routines and
// written behind an object's sections reads back the same, and GNU objdump
// reads its symbols and line numbers as they were added; GNU as's -mdebug
// tables load through st_readst; damaged tables fail without harm; the
// lookups, hooks and dumps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <tuple>

#include "platform/symtab.h"
#include "testutil.h"

using namespace st_test;

// Link-time hooks: this program defines two of them; the library's
// defaults serve for the rest.
static int g_feinit_calls = 0;
void st_feinit() { ++g_feinit_calls; }
int st_lang = 3;

namespace {

// Encodes a record the way st_writest does, so that two records compare equal exactly when their
// file form does; struct padding and anything write() leaves out play no part.
template <class R>
Bytes enc(const R &r) {
  Bytes b(R::kSize);
  r.write(b.data(), plat::kBigCodec);
  return b;
}

// Everything the current table holds, in a comparable form.
struct Snapshot {
  std::vector<Bytes> recs;
  std::vector<std::string> names;
  std::vector<int32_t> lines;
  bool operator==(const Snapshot &o) const = default;
};

// Walks the files, then the dense numbers and externals, through the public lookups. File
// descriptors are encoded too, bases and line offsets included, so a snapshot matches a table read
// back only if it was taken after st_writest had filled those fields in.
Snapshot snapshot() {
  Snapshot s;
  for (long f = 0; f < st_ifdmax(); ++f) {
    CFDR *c = st_pcfd_ifd(f);
    s.recs.push_back(enc(*c->pfd));
    s.names.push_back(st_str_ifd_iss(f, c->pfd->rss));
    for (int i = 0; i < c->pfd->csym; ++i) {
      s.recs.push_back(enc(c->psym[i]));
      // A lookup may give null for a bad string index; the placeholder keeps such an entry in its
      // place and avoids building a std::string from null.
      const char *n = st_str_ifd_iss(f, c->psym[i].iss);
      s.names.push_back(n ? n : "<none>");
    }
    for (int i = 0; i < c->pfd->caux; ++i) s.lines.push_back(int32_t(c->paux[i].w));
    for (int i = 0; i < c->pfd->cpd; ++i) s.recs.push_back(enc(c->ppd[i]));
    for (int i = 0; i < c->pfd->copt; ++i) s.recs.push_back(enc(c->popt[i]));
    for (int i = 0; i < c->pfd->crfd; ++i) s.lines.push_back(c->prfd[i]);
    for (int i = 0; i < c->pfd->cline; ++i) s.lines.push_back(c->pline[i]);
  }
  CHDRR *h = st_currentpchdr();
  for (int i = 0; i < h->cdn; ++i) s.recs.push_back(enc(h->pdn[i]));
  for (int i = 0; i < h->cext; ++i) {
    s.recs.push_back(enc(h->pext[i]));
    const char *n = st_str_extiss(h->pext[i].asym.iss);
    s.names.push_back(n ? n : "<none>");
  }
  return s;
}

// What the test built: per procedure its address, name, file and lines.
struct Proc {
  std::string name, file;
  uint32_t adr;
  std::vector<int32_t> lines;
};

// The idn_ members are dense numbers as st_idn_index_fext returned them; text_words counts 4-byte
// words and sets the size of the .text section that write_object makes.
struct Built {
  std::vector<Proc> procs;
  long idn_main, idn_helper, idn_two, idn_printf, idn_counter, idn_file1, idn_file2;
  unsigned text_words;
};

// Adds one procedure with its symbol, auxiliary entries, descriptor, lines
// and end symbol to the current file; returns its local symbol index.
long add_proc(Built &b, const char *file, const char *name, bool global, uint32_t adr,
              const std::vector<int32_t> &lines, long *iext) {
  long ifd = st_currentifd();
  CFDR *c = st_pcfd_ifd(ifd);
  // Index of the first of the two auxiliary entries pushed next. It goes into the procedure symbol
  // now, while the entry's value has to wait until the end symbol exists.
  long iaux = long(c->aux.size());
  c->aux.push_back(AUXU{0});
  c->aux.push_back(AUXU{0});
  // The entries went straight into the vector, past the adding routines, so the file's counts and
  // pointers have to be brought into step before anything else uses them.
  c->sync();
  long isym = st_symadd(st_stradd(name), long(adr), global ? stProc : stStaticProc, scText, iaux);
  st_pdadd(isym);
  PDR *p = st_ppd_ifd_isym(ifd, isym);
  p->adr = adr;
  p->lnLow = *std::min_element(lines.begin(), lines.end());
  p->lnHigh = *std::max_element(lines.begin(), lines.end());
  p->regmask = 0x80000000u;
  p->regoffset = -4;
  p->frameoffset = 24;
  for (int32_t l : lines) {
    long at = st_lineadd(l);
    // Fetched again after each st_lineadd, so that nothing here depends on the descriptor staying
    // where it was while the file grows.
    p = st_ppd_ifd_isym(ifd, isym);
    // A negative iline means no lines yet, so only the first line's index is kept as the start of
    // the procedure's range; the packing in st_writest depends on it.
    if (p->iline < 0) p->iline = int32_t(at);
  }
  // The count is 1 only while the file's first procedure is being added, so the file takes that
  // procedure's address: 0 for one.c, 128 for two.c.
  if (st_pcfd_ifd(ifd)->pfd->cpd == 1) st_pcfd_ifd(ifd)->pfd->adr = adr;
  // Each procedure gets the same two variables at the same offsets, 8 and -4, so a lookup by
  // offset can be right only if it stays within the procedure asked for.
  st_symadd(st_stradd("x"), 8, stParam, scAbs, indexNil);
  st_symadd(st_stradd("tmp"), -4, stLocal, scAbs, indexNil);
  // The end symbol shares the procedure's name, holds its size in bytes (24 lines give 96) and
  // points back to the procedure symbol through its index.
  long iend = st_symadd(st_psym_ifd_isym(ifd, isym)->iss, long(4 * lines.size()), stEnd, scText, isym);
  // One past the end symbol. With the procedure at index n, "x" is n+1, "tmp" n+2 and the end
  // symbol n+3, so the entry holds n+4.
  st_paux_ifd_iaux(ifd, iaux)->set_value(int32_t(iend + 1));
  // For a static procedure *iext is left as it was; the caller must then use the returned local
  // index, with 0 as the second argument of st_idn_index_fext.
  if (global) *iext = st_extadd(st_extstradd(name), long(adr), stProc, scText, isym);
  b.procs.push_back({name, file, adr, lines});
  return isym;
}

// Makes a fresh current table with two files, three procedures and four externals (main, counter,
// two, printf). The procedures lie back to back: main has 24 words at 0, helper 8 at 96 and two 6
// at 128.
Built build_table() {
  Built b{};
  st_cuinit();
  b.idn_file1 = st_filebegin("one.c", 0, 1, 2);
  long iext;
  // The lines mix a run of sixteen equal entries with a jump of +18 and one of -21. The lowest
  // line, 9, is not the first, so packing from lnLow starts with a step of +1.
  std::vector<int32_t> main_lines = {10, 10, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12,
                                     12, 12, 12, 12, 12, 12, 12, 12, 12, 30, 9, 9};
  add_proc(b, "one.c", "main", true, 0, main_lines, &iext);
  b.idn_main = st_idn_index_fext(iext, 1);
  // Starts right behind main's 24 words. The steps from 41 to 1000 and from 1001 back to 40 are
  // far larger than those in main. Being static, it is numbered below by its local index.
  long ih = add_proc(b, "one.c", "helper", false, 4 * 24, {40, 41, 42, 41, 1000, 1001, 40, 40}, &iext);
  b.idn_helper = st_idn_index_fext(ih, 0);
  long ic = st_extadd(st_extstradd("counter"), 0x10, stGlobal, scData, indexNil);
  b.idn_counter = st_idn_index_fext(ic, 1);
  st_symadd(st_stradd("hidden"), 4, stStatic, scData, indexNil);
  st_fileend(b.idn_file1);

  b.idn_file2 = st_filebegin("two.c", 0, 1, 2);
  add_proc(b, "two.c", "two", true, 4 * 32, {5, 6, 7, 8, 9, 10}, &iext);
  b.idn_two = st_idn_index_fext(iext, 1);
  long ip = st_extadd(st_extstradd("printf"), 0, stProc, scUndefined, indexNil);
  b.idn_printf = st_idn_index_fext(ip, 1);
  st_fileend(b.idn_file2);
  // 24 + 8 + 6 words: the text is exactly as long as the procedures, so each line entry has one
  // instruction.
  b.text_words = 38;
  return b;
}

// Writes the table behind the sections of a COFF object; returns its path.
std::string write_object(const Built &b, const char *name) {
  std::string path = tmp(name);
  Bytes obj = coff_object(b.text_words);
  spit(path, obj);
  int fd = open(path.c_str(), O_RDWR);
  EXPECT_GE(fd, 0);
  // st_writest takes the descriptor's position as the base of its file offsets. The end of the
  // file is also where coff_object's header says the tables begin: 116 bytes of headers plus 152
  // of text give 268.
  lseek(fd, 0, SEEK_END);
  // The second argument is ignored by st_writest, so -17 here and -1 elsewhere give the same
  // bytes.
  EXPECT_EQ(st_writest(fd, -17), 0);
  close(fd);
  return path;
}

long readst_at(const std::string &path, off_t at) {
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  // The symbolic header is expected at the descriptor's position, so this seek chooses which table
  // is read.
  lseek(fd, at, SEEK_SET);
  long r = st_readst(fd, 'r', 0, nullptr, -1);
  close(fd);
  return r;
}

// ------------------------------------------------- write, then read back ----

TEST(SymtabWrite, TableWrittenBehindSectionsReadsBackTheSame) {
  Built b = build_table();
  std::string path = write_object(b, "rt.o");
  // Must come after write_object: writing sets the bases and line offsets in the live descriptors,
  // and snapshot() compares those as well.
  Snapshot before = snapshot();
  Bytes img = slurp(path);
  uint32_t symptr = plat::ub32(&img[8]);

  ASSERT_EQ(readst_at(path, symptr), 0);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(st_ifdmax(), 2);
  EXPECT_STREQ(st_str_idn(b.idn_main), "main");
  EXPECT_STREQ(st_str_idn(b.idn_helper), "helper");
  EXPECT_STREQ(st_str_idn(b.idn_file2), "two.c");

  // The header's offsets count from the start of the file; read with the
  // host's arithmetic they lead to the tables.
  EXPECT_EQ(plat::ub16(&img[symptr]), 0x7009);
  uint32_t pdoff = plat::ub32(&img[symptr + 28]), ssoff = plat::ub32(&img[symptr + 60]);
  EXPECT_EQ(plat::ub32(&img[symptr + 24]), 3u);  // procedures
  // Packed lines can have any length; st_writest pads them to a multiple of four so that the
  // tables behind them stay aligned.
  EXPECT_EQ(pdoff % 4, 0u);
  EXPECT_GT(pdoff, symptr);
  EXPECT_EQ(plat::ub32(&img[pdoff]), 0u);               // main's address
  // Descriptors are 52 bytes apart and follow the order of adding; helper starts behind main's 24
  // words, at 96.
  EXPECT_EQ(plat::ub32(&img[pdoff + 52 + 0]), 96u);     // helper's
  EXPECT_STREQ(reinterpret_cast<const char *>(&img[ssoff + 1]), "one.c");

  // Writing what was read gives the same bytes again.
  std::string again = tmp("rt2.o");
  // The offsets in the tables are absolute, so the second file needs sections of the same size in
  // front; at another position the bytes would differ.
  spit(again, coff_object(b.text_words));
  int fd = open(again.c_str(), O_RDWR);
  lseek(fd, 0, SEEK_END);
  ASSERT_EQ(st_writest(fd, -1), 0);
  close(fd);
  EXPECT_EQ(slurp(again), img);
}

TEST(SymtabWrite, GnuObjdumpReadsTheSymbols) {
  Built b = build_table();
  std::string path = write_object(b, "sy.o");
  int status;
  std::string out = run("objdump -t " + path, &status);
  ASSERT_EQ(status, 0) << out;
  // "[  3] l 00000060 st e sc 1 indx fffff     helper"
  std::regex re(R"(^\[\s*\d+\] ([el]) ([0-9a-f]{8}) st ([0-9a-f]+) sc ([0-9a-f]+) indx ([0-9a-f]+)\s+(\S+)$)");
  // Multisets, because each procedure adds an "x" and a "tmp" with identical fields; a plain set
  // would not notice if one of them were lost or doubled.
  std::multiset<std::tuple<char, uint32_t, unsigned, unsigned, unsigned, std::string>> seen, want;
  for (const auto &l : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(l, m, re))
      seen.insert({m[1].str()[0], uint32_t(std::stoul(m[2], nullptr, 16)), unsigned(std::stoul(m[3], nullptr, 16)),
                   unsigned(std::stoul(m[4], nullptr, 16)), unsigned(std::stoul(m[5], nullptr, 16)), m[6]});
  }
  for (long f = 0; f < st_ifdmax(); ++f) {
    CFDR *c = st_pcfd_ifd(f);
    for (int i = 0; i < c->pfd->csym; ++i) {
      const SYMR &s = c->psym[i];
      // The value is taken as unsigned to match objdump's eight hex digits: "tmp" at -4 is shown
      // as fffffffc.
      want.insert({'l', uint32_t(s.value), s.st, s.sc, s.index, st_str_ifd_iss(f, s.iss)});
    }
  }
  for (long i = 0; i < st_iextmax(); ++i) {
    const EXTR &e = *st_pext_iext(i);
    want.insert({'e', uint32_t(e.asym.value), e.asym.st, e.asym.sc, e.asym.index, st_str_extiss(e.asym.iss)});
  }
  EXPECT_EQ(seen, want) << out;
}

TEST(SymtabWrite, GnuObjdumpReadsTheLineNumbers) {
  Built b = build_table();
  std::string path = write_object(b, "ln.o");
  int status;
  // The text is all zero words, which objdump skips in a disassembly unless -z is given; without
  // it many line entries would have no instruction to check against.
  std::string out = run("objdump -d -l -z " + path, &status);
  ASSERT_EQ(status, 0) << out;
  std::regex where(R"(^(\S+):(\d+)$)"), insn(R"(^\s+([0-9a-f]+):\t)");
  std::map<uint32_t, std::pair<std::string, int>> got;
  // A location line holds for the instructions after it until the next one, so the last one seen
  // is carried along.
  std::pair<std::string, int> cur{"", -1};
  for (const auto &l : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(l, m, where))
      cur = {m[1], std::stoi(m[2])};
    else if (std::regex_search(l, m, insn))
      got[uint32_t(std::stoul(m[1], nullptr, 16))] = cur;
  }
  int checked = 0;
  for (const Proc &p : b.procs)
    for (size_t k = 0; k < p.lines.size(); ++k) {
      uint32_t a = p.adr + 4 * uint32_t(k);
      ASSERT_TRUE(got.count(a)) << a;
      EXPECT_EQ(got[a].first, p.file) << p.name << " word " << k;
      EXPECT_EQ(got[a].second, p.lines[k]) << p.name << " word " << k;
      ++checked;
    }
  EXPECT_EQ(checked, 24 + 8 + 6);
}

// Line entries that no procedure owns (before the first procedure's, or
// in a file without procedures) are counted by the file and must come back.
TEST(SymtabWrite, LinesOutsideProceduresComeBack) {
  st_cuinit();
  st_filebegin("a.c", 0, 0, 0);
  for (int l : {7, 8, 8, 100}) st_lineadd(l);
  long isym = st_symadd(0, 0, stProc, scText, indexNil);
  long ipd = st_pdadd(isym);
  st_lineadd(20);
  st_lineadd(21);
  PDR &p = st_pcfd_ifd(0)->ppd[ipd];
  // Set by hand, as st_lineadd is not relied on to do it. Entries 4 and 5 become the procedure's,
  // packed from lnLow 20, which leaves 0 to 3 as the leading stream.
  p.iline = 4;
  p.lnLow = 20;
  st_filebegin("b.c", 0, 0, 0);
  // With no procedure in the file, all three entries form the leading stream.
  for (int l : {3, 2, 1}) st_lineadd(l);
  std::string path = tmp("lead.T");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_EQ(st_writest(fd, -1), 0);
  close(fd);
  ASSERT_EQ(st_readbinary(path.c_str(), 'r'), 0);
  CFDR *a = st_pcfd_ifd(0), *b = st_pcfd_ifd(1);
  EXPECT_EQ(std::vector<int32_t>(a->pline, a->pline + a->pfd->cline), (std::vector<int32_t>{7, 8, 8, 100, 20, 21}));
  EXPECT_EQ(std::vector<int32_t>(b->pline, b->pline + b->pfd->cline), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(a->ppd[0].iline, 4);
}

// ------------------------------------------------------ GNU as's tables ----

TEST(SymtabGnu, MdebugTablesLoadThroughReadst) {
  for (const char *name : {"fx1.o", "fx2.o", "joined_r.o", "fx1_le.o", "fx2_le.o", "static_exe"}) {
    SCOPED_TRACE(name);
    std::string path = fixture(name);
    Bytes img = slurp(path);
    Section md = elf_section(img, ".mdebug");
    ASSERT_NE(md.offset, 0u);
    // Byte 5 of an ELF file gives its byte order, and 2 means big-endian; the tables are expected
    // in the same order.
    int o = img[5] == 2 ? plat::kBig : plat::kLittle;
    const unsigned char *h = &img[md.offset];
    // Reads header words straight from the file image, without the library's record decoding, so
    // the counts below are an independent check.
    auto word = [&](int off) { return long(int32_t(plat::rd32(o, h + off))); };
    ASSERT_EQ(readst_at(path, md.offset), 0);

    CHDRR *ch = st_currentpchdr();
    EXPECT_EQ(ch->order, o);
    EXPECT_EQ(st_ifdmax(), word(72));
    EXPECT_EQ(st_iextmax(), word(88));
    EXPECT_EQ(ch->cdn, word(16));
    // The header holds totals over all files, so the per-file counts have to add up to them.
    long syms = 0, procs = 0, auxs = 0;
    std::set<std::string> names;
    for (long f = 0; f < st_ifdmax(); ++f) {
      CFDR *c = st_pcfd_ifd(f);
      syms += c->pfd->csym;
      procs += c->pfd->cpd;
      auxs += c->pfd->caux;
      for (int i = 0; i < c->pfd->csym; ++i) {
        const char *n = st_str_ifd_iss(f, c->psym[i].iss);
        ASSERT_NE(n, nullptr);
        names.insert(n);
      }
      // Compares addresses, not contents: looking a procedure up by its symbol must lead to this
      // very descriptor, so no two in a file may share a symbol.
      for (int i = 0; i < c->pfd->cpd; ++i) EXPECT_EQ(st_ppd_ifd_isym(f, c->ppd[i].isym), &c->ppd[i]);
    }
    EXPECT_EQ(syms, word(32));
    EXPECT_EQ(procs, word(24));
    EXPECT_EQ(auxs, word(48));
    for (long i = 0; i < st_iextmax(); ++i) {
      const char *n = st_str_extiss(st_pext_iext(i)->asym.iss);
      ASSERT_NE(n, nullptr);
      names.insert(n);
    }
    // Every symbol objdump shows (sections aside) is in the tables.
    int status;
    std::string out = run("mips-linux-gnu-objdump -t " + path, &status);
    ASSERT_EQ(status, 0);
    // "00000004 l     O .data\t00000004 hidden"; flag 6 is 'd' for sections.
    std::regex sym(R"(^[0-9a-f]{8} (.{7}) \S+\t[0-9a-f]{8} (\S+)$)");
    int shown = 0;
    for (const auto &l : lines_of(out)) {
      std::smatch m;
      if (!std::regex_match(l, m, sym) || m[1].str()[5] == 'd') continue;
      EXPECT_TRUE(names.count(m[2])) << m[2];
      ++shown;
    }
    // Keeps the test from passing when the pattern matches none of objdump's lines.
    EXPECT_GT(shown, 3);
  }
}

// The tables of a COFF executable that GNU objcopy wrote: what objdump
// lists of them is what the loaded table holds.
TEST(SymtabGnu, CoffExecutableTablesMatchObjdump) {
  std::string path = fixture("static.coff");
  Bytes img = slurp(path);
  // The offset is read from bytes 8 to 11, so a missing or short fixture has to stop the test
  // here.
  ASSERT_GE(img.size(), 20u);
  uint32_t symptr = plat::ub32(&img[8]);
  ASSERT_NE(symptr, 0u);
  ASSERT_EQ(readst_at(path, symptr), 0);
  int status;
  std::string out = run("objdump -t " + path, &status);
  ASSERT_EQ(status, 0);
  std::regex re(R"(^\[\s*\d+\] ([el]) ([0-9a-f]{8}) st ([0-9a-f]+) sc ([0-9a-f]+) indx ([0-9a-f]+)\s+(\S+)$)");
  std::multiset<std::tuple<char, uint32_t, unsigned, unsigned, unsigned, std::string>> seen, have;
  for (const auto &l : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(l, m, re))
      seen.insert({m[1].str()[0], uint32_t(std::stoul(m[2], nullptr, 16)), unsigned(std::stoul(m[3], nullptr, 16)),
                   unsigned(std::stoul(m[4], nullptr, 16)), unsigned(std::stoul(m[5], nullptr, 16)), m[6]});
  }
  for (long f = 0; f < st_ifdmax(); ++f) {
    CFDR *c = st_pcfd_ifd(f);
    for (int i = 0; i < c->pfd->csym; ++i) {
      const SYMR &sy = c->psym[i];
      have.insert({'l', uint32_t(sy.value), sy.st, sy.sc, sy.index, st_str_ifd_iss(f, sy.iss)});
    }
  }
  for (long i = 0; i < st_iextmax(); ++i) {
    const EXTR &e = *st_pext_iext(i);
    have.insert({'e', uint32_t(e.asym.value), e.asym.st, e.asym.sc, e.asym.index, st_str_extiss(e.asym.iss)});
  }
  // Two empty sets would be equal too, so the listing must have yielded a fair number of symbols
  // first.
  EXPECT_GT(seen.size(), 10u);
  EXPECT_EQ(have, seen);
}

// ------------------------------------------------------- damaged tables ----

Bytes written_T() {
  // The table is written alone from offset 0, so its header and file offsets can be used directly
  // as indexes into the returned bytes.
  build_table();
  std::string p = tmp("good.T");
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  EXPECT_EQ(st_writest(fd, -1), 0);
  close(fd);
  return slurp(p);
}

TEST(SymtabDamage, MissingOrUnreadableFileIsMinusTwo) {
  errno = 0;
  EXPECT_EQ(st_readbinary(tmp("no-such.T").c_str(), 'r'), -2);
  EXPECT_EQ(errno, ENOENT);
  // A directory exists but cannot be read as a file; it has to give the same result as a missing
  // one. The choice of directory follows tmp().
  EXPECT_EQ(st_readbinary(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp", 'r'), -2);
  EXPECT_EQ(st_readbinary(nullptr, 'r'), -2);
}

TEST(SymtabDamage, EveryTruncationFails) {
  Bytes good = written_T();
  std::string p = tmp("cut.T");
  spit(p, good);
  // Shows that the whole file loads, so the failures below come from the cut alone.
  ASSERT_EQ(st_readbinary(p.c_str(), 'r'), 0);
  // Even a cut of one byte must fail: the externals are written last, without padding, so the
  // final byte belongs to a record.
  for (size_t n = 0; n < good.size(); ++n) {
    spit(p, Bytes(good.begin(), good.begin() + long(n)));
    ASSERT_EQ(st_readbinary(p.c_str(), 'r'), -1) << "cut at " << n;
    ASSERT_NE(readst_at(p, 0), 0) << "cut at " << n;
    FILE *null = std::fopen("/dev/null", "w");
    st_dump(null, -1);  // what was sound can still be shown
    std::fclose(null);
  }
}

TEST(SymtabDamage, CountsTooLargeFail) {
  Bytes good = written_T();
  // Offset of the file descriptors. They are 72 bytes each, so the last patch, at 72 + 28, hits
  // the same field in the second file as "file lines" does in the first.
  uint32_t fdoff = plat::ub32(&good[76]);
  struct Patch {
    const char *what;
    size_t at;
    uint32_t value;
  };
  const Patch patches[] = {
      {"symbol count", 32, 0x7fffffff},    {"dense numbers", 16, 0x10000000},
      {"line entries", 4, 0x7fffffff},     {"negative string bytes", 56, 0xffffff00},
      {"file count", 72, 1000},            {"table offset", 36, 0xfffffff0},
      {"file symbols", fdoff + 20, 100000}, {"file lines", fdoff + 28, 0x7fffffff},
      {"file strings", fdoff + 12, 1 << 30}, {"file first symbol", fdoff + 16, 0xffffffff},
      {"file procedures", fdoff + 40, 0x0005ffff}, {"second file lines", fdoff + 72 + 28, 100000},
  };
  std::string p = tmp("big.T");
  for (const auto &c : patches) {
    SCOPED_TRACE(c.what);
    // Starts from the good bytes each time, so that each case has just one wrong word.
    Bytes b = good;
    plat::pb32(&b[c.at], c.value);
    spit(p, b);
    EXPECT_EQ(st_readbinary(p.c_str(), 'r'), -1);
    EXPECT_NE(readst_at(p, 0), 0);
  }
  // Header not a symbolic header at all.
  Bytes b = good;
  // Changes the first byte of the magic number 0x7009. After the refusal the current table must
  // have no files rather than keep the previous ones.
  b[0] = 0x12;
  spit(p, b);
  EXPECT_EQ(st_readbinary(p.c_str(), 'r'), -1);
  EXPECT_EQ(st_ifdmax(), 0);
}

TEST(SymtabDamage, RandomCorruptionNeverHarms) {
  Bytes good = written_T();
  // The fixed seed makes every run try the same 400 files.
  std::mt19937 rng(7);
  std::string p = tmp("fuzz.T");
  FILE *null = std::fopen("/dev/null", "w");
  for (int k = 0; k < 400; ++k) {
    Bytes b = good;
    int flips = 1 + int(rng() % 6);
    for (int i = 0; i < flips; ++i) {
      size_t at = rng() % b.size();
      b[at] = uint8_t(rng());
    }
    spit(p, b);
    long r = st_readbinary(p.c_str(), 'r');
    // Success is allowed as well: a changed byte may fall inside a name or get its old value
    // again.
    EXPECT_TRUE(r == 0 || r == -1);
    st_dump(null, -1);
    // Lookups, dump and writing run whatever the read returned, and their results are ignored;
    // they only have to survive what was loaded. The range reaches past both ends of the dense
    // numbers.
    for (long n = -1; n < 40; ++n) {
      st_str_idn(n);
      st_psym_idn_offset(n, 8);
    }
    int fd = open(tmp("fuzz.out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    st_writest(fd, -1);
    close(fd);
  }
  std::fclose(null);
}

// ---------------------------------------------------------------- lookups ----

TEST(SymtabLookup, DenseNumbersAndNames) {
  Built b = build_table();
  // These compare pointers: an invalid number gives the very string st_noname() returns, so a
  // caller can tell it from a real name. The count cdn itself is already one past the last number.
  EXPECT_EQ(st_str_idn(0), st_noname());
  EXPECT_EQ(st_str_idn(-5), st_noname());
  EXPECT_EQ(st_str_idn(st_currentpchdr()->cdn), st_noname());
  EXPECT_EQ(st_str_idn(st_idn_index_fext(indexNil, 1)), st_noname());  // anonymous external
  EXPECT_STREQ(st_str_idn(b.idn_file1), "one.c");
  EXPECT_STREQ(st_str_idn(b.idn_counter), "counter");
  EXPECT_STREQ(st_str_idn(b.idn_printf), "printf");
  EXPECT_EQ(st_fglobal_idn(b.idn_main), 1);
  EXPECT_EQ(st_fglobal_idn(b.idn_helper), 0);
  EXPECT_EQ(st_fglobal_idn(999), 0);
  DNR *d = st_pdn_idn(b.idn_printf);
  ASSERT_NE(d, nullptr);
  // An external's dense number carries kExtIfd in place of a file index, while helper, local to
  // the first file, has 0.
  EXPECT_EQ(d->rfd, kExtIfd);
  EXPECT_EQ(st_pdn_idn(b.idn_helper)->rfd, 0);
  EXPECT_EQ(st_pdn_idn(-1), nullptr);
  EXPECT_EQ(st_str_extiss(-1), nullptr);
  EXPECT_EQ(st_str_extiss(1 << 20), nullptr);
  EXPECT_EQ(st_str_ifd_iss(7, 0), nullptr);
  // Index 0 is valid and gives the empty name, unlike the out-of-range indexes above, which give
  // null.
  EXPECT_STREQ(st_str_extiss(0), "");
  EXPECT_EQ(st_psym_ifd_isym(0, 10000), nullptr);
  EXPECT_EQ(st_pext_iext(-1), nullptr);
  EXPECT_EQ(st_paux_ifd_iaux(1, 99), nullptr);
  EXPECT_EQ(st_ppd_ifd_isym(0, 0), nullptr);  // the file symbol has no procedure
  EXPECT_EQ(st_pcfd_ifd(2), nullptr);
  // The file symbol's index is one past its end symbol.
  CFDR *c = st_pcfd_ifd(0);
  EXPECT_EQ(c->psym[0].st, stFile);
  EXPECT_EQ(c->psym[c->psym[0].index - 1].st, stEnd);
}

TEST(SymtabLookup, VariableByOffsetWithinItsProcedure) {
  Built b = build_table();
  SYMR *x = st_psym_idn_offset(b.idn_main, 8);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->st, stParam);
  SYMR *t = st_psym_idn_offset(b.idn_helper, -4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->st, stLocal);
  // Both have a "tmp" at -4 with equal fields, so only the addresses show that the search kept to
  // the right procedure.
  EXPECT_NE(t, st_psym_idn_offset(b.idn_main, -4));  // each procedure its own
  // Nothing lies at exactly 12; the nearest variable, at 8, must not be returned instead.
  EXPECT_EQ(st_psym_idn_offset(b.idn_main, 12), nullptr);
  EXPECT_EQ(st_psym_idn_offset(b.idn_counter, 8), nullptr);  // not a procedure of a file
  EXPECT_EQ(st_psym_idn_offset(12345, 8), nullptr);
}

TEST(SymtabLookup, NamesStayValidAfterGrowthAndNewTables) {
  Built b = build_table();
  const char *n = st_str_idn(b.idn_main);
  const char *f = st_str_idn(b.idn_file2);
  // Makes the first file current again, so that st_stradd has a file whose strings it can grow.
  st_setfd(0);
  for (int i = 0; i < 20000; ++i) {
    st_stradd("a-rather-long-name-that-fills-the-string-table-quickly");
    st_extstradd("another-long-name-for-the-external-strings");
  }
  // The pointers taken above are used after their table has been replaced, so name storage must
  // neither move as it grows nor go away with the table.
  st_cuinit();
  EXPECT_STREQ(n, "main");
  EXPECT_STREQ(f, "two.c");
}

TEST(SymtabLookup, SixteenBitFirstProcedureLimit) {
  st_cuinit();
  for (int f = 0; f < 3; ++f) {
    st_filebegin("f.c", 0, 0, 0);
    // The three files' first procedures are 0, 32767 and 65534, which still fit the descriptor's
    // 16-bit field.
    for (int i = 0; i < 32767; ++i) st_pdadd(0);
  }
  st_filebegin("g.c", 0, 0, 0);
  std::string p = tmp("limit.T");
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  EXPECT_EQ(st_writest(fd, -1), 0);  // the last file has no procedures
  st_pdadd(0);
  // Back to the start for a second try. The refusal comes while the bases are worked out, before
  // any byte is written.
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(st_writest(fd, -1), -1);  // its first procedure would be 98301
  close(fd);
}

// ------------------------------------------------------ hooks and dumps ----

TEST(SymtabHooks, ProgramHooksOverrideDefaults) {
  // Other tests also call st_cuinit, so only the difference counts, not the total.
  int before = g_feinit_calls;
  st_cuinit();
  EXPECT_EQ(g_feinit_calls, before + 1);
  // -1 for the language and the merge flag asks for the hooks' values, which the next checks look
  // for.
  st_filebegin("x.s", -1, -1, 0);
  EXPECT_EQ(st_pcfd_ifd(0)->pfd->lang, 3u);  // this program's st_lang
  EXPECT_EQ(st_pcfd_ifd(0)->pfd->fMerge, 0u);  // the default st_merge
  EXPECT_EQ(st_filebegin(nullptr, 0, 0, 0), -1);
}

TEST(SymtabHooksDeathTest, MisuseGoesThroughTheInternalHook) {
  st_setmsgname("tester");
  // The statement runs in a child process, so neither its exit nor its new table reaches this one;
  // the message name set above is inherited by the child.
  EXPECT_EXIT(
      {
        st_cuinit();
        st_setfd(4);
      },
      testing::ExitedWithCode(1), "tester: Internal: st_setfd: file index 4 out of range");
  EXPECT_EXIT(
      {
        st_cuinit();
        st_symadd(0, 0, 0, 0, 0);
      },
      testing::ExitedWithCode(1), "st_symadd: no current file");
  // The name is global state, so it is cleared for the tests that follow.
  st_setmsgname("");
}

TEST(SymtabDump, ShowsTheKindsOfTheMask) {
  Built b = build_table();
  std::string p = tmp("dump.txt");
  FILE *fp = std::fopen(p.c_str(), "w");
  st_dump(fp, -1);
  st_printfd(fp, 1, ST_PSYMS);
  // A file index that does not exist is reported in the output and does not end the program.
  st_printfd(fp, 9, -1);
  std::fclose(fp);
  Bytes d = slurp(p);
  std::string s(d.begin(), d.end());
  EXPECT_NE(s.find("File 0: one.c"), std::string::npos);
  EXPECT_NE(s.find("Dense numbers ("), std::string::npos);
  EXPECT_NE(s.find("Externals (4)"), std::string::npos);
  EXPECT_NE(s.find("printf"), std::string::npos);
  EXPECT_NE(s.find("    10     10     11"), std::string::npos);  // main's lines
  EXPECT_NE(s.find("no file 9"), std::string::npos);

  // Opening with "w" empties the file; otherwise the searches below for absent headings would find
  // those of the first dump.
  fp = std::fopen(p.c_str(), "w");
  st_dump(fp, ST_PEXTS);
  std::fclose(fp);
  d = slurp(p);
  s.assign(d.begin(), d.end());
  EXPECT_NE(s.find("Externals (4)"), std::string::npos);
  EXPECT_EQ(s.find("Local symbols"), std::string::npos);
  EXPECT_EQ(s.find("Dense numbers ("), std::string::npos);
  EXPECT_STREQ(st_mst_ascii[stStaticProc], "StaticProc");
  EXPECT_STREQ(st_msc_ascii[scUndefined], "Undefined");
  EXPECT_STREQ(st_mlang_ascii[3], "Assembler");
  (void)b;
}

TEST(SymtabOpen, OpenobjCreatesAndTruncates) {
  std::string p = tmp("open.o");
  // The 100 old bytes make truncation visible: without it the file would still be 100 bytes long
  // after the two-byte write.
  spit(p, Bytes(100, 1));
  int fd = st_openobj(p.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "ab", 2), 2);
  close(fd);
  EXPECT_EQ(slurp(p).size(), 2u);
  EXPECT_EQ(st_sizeofsymhdr(), 96);
  EXPECT_EQ(st_openobj(tmp("no/such/dir/x.o").c_str()), -1);
}

}  // namespace
