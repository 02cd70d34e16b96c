// A table built through the adding routines, with line entries, written
// behind an object's sections, read back through the object library's
// symbolic navigation: the same files, procedures, lines and symbols.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/symnav.h"
#include "platform/gptab.h"
#include "platform/symtab.h"
#include "testutil.h"

using namespace st_test;

namespace {

// One entry of lines stands for one instruction word, so a procedure covers 4 * lines.size() bytes
// from adr.
struct Proc {
  const char *file, *name;
  bool global;
  uint32_t adr;
  std::vector<int32_t> lines;
};

// Addresses follow from the line counts: 21 words put helper at 84, and 5 more put two at 104.
// Procedures of one file must be adjacent, because a change of name opens a new file. In main the
// last line, 9, is lower than the first, so lnLow is not the line of the first word.
const Proc kProcs[] = {
    {"one.c", "main", true, 0, {10, 10, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 30, 9}},
    {"one.c", "helper", false, 84, {40, 41, 4000, 4001, 40}},
    {"two.c", "two", true, 104, {5, 6, 7, 8}},
};
// The sum of all the line counts: 21 + 5 + 4.
constexpr unsigned kTextWords = 30;

std::string build_and_write() {
  st_cuinit();
  long idn = -1;
  const char *open_file = nullptr;
  for (const Proc &p : kProcs) {
    if (!open_file || std::string(open_file) != p.file) {
      if (open_file) st_fileend(idn);
      idn = st_filebegin(p.file, 0, 1, 2);
      open_file = p.file;
    }
    long ifd = st_currentifd();
    // The procedure symbol names its auxiliary entries: the symbol past its
    // end, then its type.
    CFDR *c = st_pcfd_ifd(ifd);
    // Two entries are reserved now because the procedure symbol needs their index, while the first
    // one's value is known only after the end symbol is added.
    long iaux = long(c->aux.size());
    c->aux.push_back(AUXU{0});
    c->aux.push_back(AUXU{0});
    // The vector was changed directly, so the file's pointer and count must be refreshed by hand.
    c->sync();
    long isym = st_symadd(st_stradd(p.name), long(p.adr), p.global ? stProc : stStaticProc, scText, iaux);
    st_pdadd(isym);
    for (int32_t l : p.lines) {
      long at = st_lineadd(l);
      PDR *pd = st_ppd_ifd_isym(ifd, isym);
      // Only the first line added sets the start; later ones find it already at 0 or above.
      if (pd->iline < 0) pd->iline = int32_t(at);
    }
    PDR *pd = st_ppd_ifd_isym(ifd, isym);
    pd->adr = p.adr;
    pd->lnLow = *std::min_element(p.lines.begin(), p.lines.end());
    pd->lnHigh = *std::max_element(p.lines.begin(), p.lines.end());
    // The first procedure of a file also gives the file its address: 0 for one.c, 104 for two.c.
    if (st_pcfd_ifd(ifd)->pfd->cpd == 1) st_pcfd_ifd(ifd)->pfd->adr = p.adr;
    st_symadd(st_stradd("v"), -8, stLocal, scAbs, indexNil);
    // The end symbol's value is the procedure's size in bytes, 84 for main, and its index leads
    // back to the procedure symbol.
    long iend = st_symadd(st_psym_ifd_isym(ifd, isym)->iss, long(4 * p.lines.size()), stEnd, scText, isym);
    // Fills the reserved entry with the symbol past the end. In one.c main is symbol 1, v is 2 and
    // the end is 3, so the entry becomes 4.
    st_paux_ifd_iaux(ifd, iaux)->set_value(int32_t(iend + 1));
    if (p.global) st_extadd(st_extstradd(p.name), long(p.adr), stProc, scText, isym);
  }
  st_fileend(idn);
  st_extadd(st_extstradd("counter"), 0x40, stGlobal, scData, indexNil);

  std::string path = tmp("nav.o");
  spit(path, coff_object(kTextWords));
  int fd = open(path.c_str(), O_RDWR);
  // The symbol table goes behind the sections, so the descriptor is moved to the end before
  // writing.
  lseek(fd, 0, SEEK_END);
  EXPECT_EQ(st_writest(fd, -17), 0);
  close(fd);
  return path;
}

TEST(SymtabNavigation, WrittenTablesReadThroughTheObjectLibrary) {
  std::string path = build_and_write();
  obj o;
  ASSERT_NE(obj_open(&o, path.c_str()), nullptr);

  EXPECT_STREQ(file_name(&o, 0), "one.c");
  EXPECT_STREQ(file_name(&o, 1), "two.c");
  EXPECT_EQ(file_cline(&o, 0), 21 + 5);
  EXPECT_EQ(file_cline(&o, 1), 4);
  // Procedures are numbered across the whole object, not per file, so two, the first in its file,
  // is number 2.
  long ipd = 0;
  for (const Proc &p : kProcs) {
    SCOPED_TRACE(p.name);
    long sym = procedure_symbol(&o, ipd);
    ASSERT_GE(sym, 0);
    EXPECT_STREQ(symbol_name(&o, sym), p.name);
    EXPECT_EQ(symbol_type(&o, sym), int(p.global ? stProc : stStaticProc));
    EXPECT_EQ(procedure_address(&o, ipd), long(p.adr));
    EXPECT_STREQ(file_name(&o, procedure_to_file(&o, ipd)), p.file);
    EXPECT_EQ(procedure_lnLow(&o, ipd), *std::min_element(p.lines.begin(), p.lines.end()));
    EXPECT_EQ(procedure_lnHigh(&o, ipd), *std::max_element(p.lines.begin(), p.lines.end()));
    // The second word is used, so the lookup has to find the procedure containing an address, not
    // just one starting there.
    EXPECT_EQ(address_to_procedure(&o, p.adr + 4), ipd);
    // The procedure's lines, word by word, through the platform's line walk.
    ASSERT_EQ(set_line(&o, procedure_to_file(&o, ipd), ipd, procedure_iline(&o, ipd)), 0);
    std::vector<int32_t> got;
    // next_line() takes no object; it carries on from the position set_line() chose, one word per
    // call.
    for (size_t k = 0; k < p.lines.size(); ++k) got.push_back(int32_t(next_line()));
    EXPECT_EQ(got, p.lines);
    // Its local variable, by name within its scope.
    long v = scope_name_search(&o, sym, "v", 1, 0);
    ASSERT_GE(v, 0);
    EXPECT_EQ(symbol_value(&o, v), -8);
    EXPECT_EQ(symbol_type(&o, v), int(stLocal));
    ++ipd;
  }
  // This name was added only as an external, so no file's local symbols hold it.
  long c = search_externals(&o, "counter", 1);
  ASSERT_GE(c, 0);
  EXPECT_EQ(symbol_value(&o, c), 0x40);
  EXPECT_EQ(symbol_class(&o, c), int(scData));
  EXPECT_GE(search_procedures(&o, "helper", 1), 0);
  obj_close(&o);
}

}  // namespace
