// Symbolic-table navigation on objects made by the cross tools, on the COFF
// executable against objdump, and on tables written by the symbol-table
// layer (GNU as writes no line entries).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "libobj/obj.h"
#include "libobj/symnav.h"
#include "platform/symtab.h"
#include "tools.h"

namespace {

std::string tmp(const std::string &name) {
  return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + name;
}

// name -> value of the ELF symbol table's functions (readelf -s).
std::map<std::string, uint32_t> elf_functions(const std::string &file, bool global_only = false) {
  std::map<std::string, uint32_t> m;
  static const std::regex re(R"(^\s*\d+:\s+([0-9a-f]{8})\s+\d+\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s+(\S+)$)");
  for (const std::string &l : lt::lines(lt::run("mips-linux-gnu-readelf -s -W " + file))) {
    std::smatch sm;
    if (!std::regex_search(l, sm, re) || sm[4] == "UND") continue;
    if (global_only ? sm[3] != "GLOBAL" : sm[2] != "FUNC") continue;
    m[sm[5]] = lt::hex(sm[1]);
  }
  return m;
}

struct Opened {
  obj o{};
  bool ok;
  explicit Opened(const std::string &p) { ok = obj_open(&o, p.c_str()) != nullptr; }
  ~Opened() {
    if (ok) obj_close(&o);
  }
};

int collect_proc(obj *o, long ipd, void *arg) {
  auto *m = static_cast<std::map<std::string, long> *>(arg);
  const char *n = symbol_name(o, procedure_symbol(o, ipd));
  if (n) (*m)[n] = ipd;
  return -1;
}

TEST(Navigation, JoinedObjectsFilesProceduresAndSymbols) {
  std::string path = lt::fixture("joined_r.o");
  Opened d(path);
  ASSERT_TRUE(d.ok);
  obj *o = &d.o;
  // Procedures: names and addresses as the ELF symbol table has them.
  std::map<std::string, long> procs;
  EXPECT_EQ(foreach_obj_procedure(o, collect_proc, &procs), -1);
  auto funcs = elf_functions(path);
  ASSERT_EQ(procs.size(), funcs.size());
  auto fx1 = elf_functions(lt::fixture("fx1.o")), fx2 = elf_functions(lt::fixture("fx2.o"));
  for (auto &[name, addr] : funcs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(procs.count(name));
    long ipd = procs[name];
    EXPECT_EQ(procedure_address(o, ipd), long(addr));
    EXPECT_EQ(search_procedures(o, name.c_str(), 1), ipd);
    // The file that defines it: fx1.c's functions in file 0, fx2.c's in 1.
    EXPECT_EQ(procedure_to_file(o, ipd), fx1.count(name) ? 0 : 1);
    EXPECT_TRUE(fx1.count(name) || fx2.count(name));
    EXPECT_EQ(address_to_procedure(o, addr + 4), ipd);
    EXPECT_EQ(address_to_file(o, addr), procedure_to_file(o, ipd));
    long sym = procedure_symbol(o, ipd);
    EXPECT_EQ(real_address_to_symbol(o, addr + 4), sym);
    long end = end_symbol(o, sym);
    ASSERT_GT(end, sym);
    EXPECT_EQ(symbol_type(o, end), 8);  // stEnd
    EXPECT_STREQ(symbol_name(o, end), name.c_str());
    EXPECT_EQ(symbol_to_outer_scope_symbol(o, end), sym);
    EXPECT_EQ(procedure_lnLow(o, ipd), -1);  // GNU as writes no lines
    EXPECT_NE(procedure_ppd(o, ipd), nullptr);
  }
  // Two files, named by their assembler sources, with their symbols.
  long files = 0;
  auto strings = lt::run("mips-linux-gnu-readelf -p .mdebug " + path);
  for (long f = 0; file_symbol(o, f) >= 0; ++f, ++files) {
    const char *n = file_name(o, f);
    ASSERT_NE(n, nullptr);
    EXPECT_NE(strings.find(n), std::string::npos) << n;
    EXPECT_STREQ(symbol_name(o, file_symbol(o, f)), n);
    EXPECT_EQ(symbol_type(o, file_symbol(o, f)), 11);
    EXPECT_EQ(search_files(o, n, 1, 1, 0), f);
    EXPECT_EQ(file_cline(o, f), 0);
    EXPECT_EQ(file_lineindex(o, f), -1);
  }
  EXPECT_EQ(files, 2);
  // Statics of each file by name, exactly or not.
  long hidden = file_scope_name_search(o, 0, "hidden", 1, 0);
  ASSERT_GE(hidden, 0);
  EXPECT_EQ(symbol_type(o, hidden), 2);  // stStatic
  EXPECT_EQ(symbol_to_file(o, hidden), 0);
  EXPECT_EQ(file_scope_name_search(o, 0, "HIDDEN", 0, 0), hidden);
  EXPECT_EQ(file_scope_name_search(o, 0, "HIDDEN", 1, 0), -1);
  EXPECT_EQ(file_scope_name_search(o, 0, "calls", 1, 0), -1);
  EXPECT_GE(file_scope_name_search(o, 1, "calls", 1, 0), 0);
  // From a symbol of file 0: its scope, the files it refers to (itself
  // only), the program's own symbols, then the externals.
  EXPECT_EQ(find_symbol(o, hidden, "hidden", 1, 0), hidden);
  EXPECT_EQ(find_symbol(o, hidden, "calls", 1, 0), -1);
  EXPECT_EQ(find_symbol(o, hidden, "ratio", 1, 0), search_externals(o, "ratio", 1));
  EXPECT_GE(find_symbol(o, hidden, "ratio", 1, 0), o->o_extern_base);
  // Externals: every defined global of the ELF table, with its value; a
  // procedure's external answers with its local procedure symbol.
  for (auto &[name, value] : elf_functions(path, true)) {
    SCOPED_TRACE(name);
    long s = search_externals(o, name.c_str(), 1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(symbol_value(o, s), long(value));
    if (funcs.count(name)) {
      EXPECT_LT(s, o->o_extern_base);
      EXPECT_EQ(symbol_type(o, s), 6);
    }
  }
  EXPECT_EQ(search_cobol_main(o), -1);
}

TEST(Navigation, NumbersOutsideTheObjectAnswerNone) {
  Opened d(lt::fixture("joined_r.o"));
  ASSERT_TRUE(d.ok);
  obj *o = &d.o;
  for (long ipd : {-1L, 6L, 1000L}) {
    EXPECT_EQ(procedure_symbol(o, ipd), -1);
    EXPECT_EQ(procedure_address(o, ipd), -1);
    EXPECT_EQ(procedure_iline(o, ipd), -1);
    EXPECT_EQ(procedure_lnLow(o, ipd), -1);
    EXPECT_EQ(procedure_lnHigh(o, ipd), -1);
    EXPECT_EQ(procedure_cbLineOffset(o, ipd), -1);
    EXPECT_EQ(procedure_to_file(o, ipd), -1);
    EXPECT_EQ(procedure_ppd(o, ipd), nullptr);
  }
  EXPECT_EQ(symbol_name(o, 100000), nullptr);
  EXPECT_EQ(symbol_to_file(o, -7), -1);
  EXPECT_EQ(file_name(o, 2), nullptr);
  EXPECT_EQ(address_to_procedure(o, 0x7fff0000), -1);
  // The same file answers twice in a row, the second time remembered.
  EXPECT_EQ(symbol_to_file(o, 1), 0);
  EXPECT_EQ(symbol_to_file(o, 2), 0);
  EXPECT_EQ(symbol_to_file(o, 12), 1);
}

// Remembered answers belong to their object: the same number asked of
// another object is answered from that object's tables.
TEST(Navigation, RememberedFileIsCheckedAgainstItsObject) {
  Opened a(lt::fixture("joined_r.o")), b(lt::fixture("fx2.o"));
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(symbol_to_file(&a.o, 12), 1);
  EXPECT_EQ(symbol_to_file(&b.o, 12), -1);  // fx2.o has fewer local symbols
  EXPECT_EQ(symbol_to_file(&b.o, 1), 0);
  EXPECT_EQ(symbol_to_file(&a.o, 1), 0);
}

TEST(Navigation, GlobalNumbersAcrossAList) {
  objList *list = nullptr;
  obj *a = add_obj(&list, lt::fixture("fx1.o").c_str());
  obj *b = add_obj(&list, lt::fixture("fx2.o").c_str());
  ASSERT_TRUE(a && b);
  long ipd = search_procedures(b, "helper", 1);
  ASSERT_GE(ipd, obj_procedure_base(b));
  EXPECT_EQ(procedure_to_obj(list, ipd), b);
  EXPECT_EQ(procedure_to_file(b, ipd), obj_file_base(b));
  long s = procedure_symbol(b, ipd);
  EXPECT_EQ(symbol_to_obj(list, s), b);
  EXPECT_STREQ(symbol_name(b, s), "helper");
  EXPECT_EQ(address_to_symbol(list, 0xdead0000), -1);
  obj_close(a);
  obj_close(b);
  while (list) free(objList_change(&list, list, nullptr, "t", 4));
}

// The COFF executable's externals against binutils-multiarch objdump -t.
TEST(Navigation, CoffSymbolsMatchObjdump) {
  std::string path = lt::fixture("static.coff");
  Opened d(path);
  ASSERT_TRUE(d.ok);
  obj *o = &d.o;
  static const std::regex re(R"(^\[\s*(\d+)\] e ([0-9a-f]{8}) st (\d+) sc (\d+) indx ([0-9a-f]+)\s+(\S+)$)");
  int n = 0;
  for (const std::string &l : lt::lines(lt::run("objdump -t " + path))) {
    std::smatch m;
    if (!std::regex_search(l, m, re)) continue;
    long isym = o->o_extern_base + std::stol(m[1]);
    EXPECT_STREQ(symbol_name(o, isym), m[6].str().c_str());
    EXPECT_EQ(uint32_t(symbol_value(o, isym)), lt::hex(m[2]));
    EXPECT_EQ(symbol_type(o, isym), std::stoi(m[3]));
    EXPECT_EQ(symbol_class(o, isym), std::stoi(m[4]));
    EXPECT_EQ(symbol_isym(o, isym), long(lt::hex(m[5])));
    ++n;
  }
  EXPECT_GT(n, 10);
  EXPECT_GE(search_externals(o, "MAIN", 0), 0);
  EXPECT_EQ(search_externals(o, "MAIN", 1), -1);
}

// A table written by the symbol-table layer, wrapped in a minimal COFF
// object: one file, a procedure with lines, a text block and a long name.
struct Written {
  std::string path;
  std::vector<int32_t> lines{10, 10, 11, 12, 12, 12, 30, 31, 9, 9};
  std::string longname = "/very/" + std::string(300, 'd') + "/deep_file_name.c";
};

Written write_table() {
  Written w;
  st_cuinit();
  long idn = st_filebegin(w.longname.c_str(), 1, 0, 2);
  long iss = st_stradd("fn");
  long isym = st_symadd(iss, 0x400100, 6, 1, kIndexNil);
  long ipd = st_pdadd(isym);
  CFDR *f = st_pcfd_ifd(0);
  f->ppd[ipd].adr = 0x400100;
  f->ppd[ipd].iline = 0;
  f->ppd[ipd].lnLow = 9;
  f->ppd[ipd].lnHigh = 31;
  for (int32_t l : w.lines) st_lineadd(l);
  st_symadd(st_stradd(""), 0x40, 7, 1, kIndexNil);   // a text block at 0x40
  st_symadd(st_stradd(""), 0x48, 8, 1, 2);           // its end
  st_symadd(st_stradd("fn"), 0x50, 8, 1, 1);        // the procedure's end
  st_fileend(idn);
  w.path = tmp("lines.coff");
  int fd = open(w.path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  unsigned char fh[32] = {};
  plat::pb16(fh, 0x160);
  plat::pb32(fh + 8, 32);   // symbolic header offset
  plat::pb32(fh + 12, 96);
  write(fd, fh, sizeof fh);
  EXPECT_EQ(st_writest(fd, 0), 0);
  close(fd);
  return w;
}

TEST(Navigation, LinesOfTablesWrittenBySymbolTableLayer) {
  Written w = write_table();
  Opened d(w.path);
  ASSERT_TRUE(d.ok);
  obj *o = &d.o;
  EXPECT_EQ(file_cline(o, 0), long(w.lines.size()));
  EXPECT_EQ(file_lineindex(o, 0), 0);
  EXPECT_EQ(file_lang(o, 0), 1);
  EXPECT_EQ(file_glevel(o, 0), 2);
  ASSERT_EQ(search_procedures(o, "fn", 1), 0);
  EXPECT_EQ(procedure_iline(o, 0), 0);
  EXPECT_EQ(procedure_lnLow(o, 0), 9);
  EXPECT_EQ(procedure_lnHigh(o, 0), 31);
  EXPECT_EQ(procedure_lnlow(o, 0), 9);
  EXPECT_EQ(procedure_lnhigh(o, 0), 31);
  EXPECT_EQ(procedure_address(o, 0), 0x400100);
  // The packed lines decode, word by word, to the lines added.
  long off = procedure_cbLineOffset(o, 0);
  ASSERT_GE(off, 0);
  HDRR h;
  h.read(obj_phdrr(o), obj_codec(o));
  symrec::LineReader r(o->o_pline + off, size_t(h.cbLine - off), int32_t(procedure_lnLow(o, 0)));
  for (int32_t want : w.lines) {
    int32_t got;
    ASSERT_TRUE(r.next(got));
    EXPECT_EQ(got, want);
  }
  // A text block of value 0x40 is named from its value.
  long blk = file_symbol(o, 0) + 2;
  EXPECT_STREQ(symbol_name(o, blk), "_block40");
  EXPECT_EQ(symbol_to_outer_scope_symbol(o, blk), file_symbol(o, 0) + 1);
  // Names longer than any fixed buffer.
  EXPECT_EQ(search_files(o, w.longname.c_str(), 1, 1, 0), 0);
  EXPECT_EQ(search_files(o, "deep_file_name", 0, 1, 1), 0);
  EXPECT_EQ(search_files(o, "DEEP_FILE_NAME.C", 1, 0, 1), 0);
  EXPECT_EQ(search_files(o, "deep_file_name.c", 1, 1, 0), -1);
  std::string upper = w.longname;
  for (char &c : upper) c = char(toupper(c));
  EXPECT_EQ(case_strcmp(upper.c_str(), w.longname.c_str()), 0);
  EXPECT_NE(case_strcmp((upper + "x").c_str(), w.longname.c_str()), 0);
}

TEST(Navigation, ProgramsOwnSymbolsAndProcedures) {
  user_symbol_free();
  EXPECT_EQ(find_user_symbol("x", 1), kIndexNil);
  long a = newsymbol("Alpha", 2, 2, 0x06000000, 42);
  long b = newsymbol("beta", 2, 2, 0, 7);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(find_user_symbol("alpha", 0), -2);
  EXPECT_EQ(find_user_symbol("alpha", 1), kIndexNil);
  EXPECT_STREQ(symbol_name(nullptr, a), "Alpha");
  EXPECT_EQ(symbol_value(nullptr, b), 7);
  modify_user_symbol(b, 4, 3, 0, 9);
  EXPECT_EQ(symbol_type(nullptr, b), 4);
  EXPECT_EQ(symbol_value(nullptr, b), 9);
  EXPECT_EQ(find_symbol(nullptr, 0, "BETA", 0, 0), -3);
  type_walker w{};
  w.start = symbol_iaux(nullptr, a);
  EXPECT_LT(w.start, -1);
  EXPECT_EQ(type_deref(nullptr, &w), tqNil);
  EXPECT_EQ(w.bt, 6);
  user_symbol_free();
  EXPECT_EQ(find_user_symbol("Alpha", 0), kIndexNil);
  EXPECT_EQ(symbol_name(nullptr, a), nullptr);

  EXPECT_TRUE(case_streq("Main", "main", 0));
  EXPECT_FALSE(case_streq("Main", "main", 1));
  EXPECT_TRUE(case_streq(nullptr, nullptr, 1));
  EXPECT_FALSE(case_streq(nullptr, "a", 0));

  long first = newprocedure(0x1000, -2, 0, 1, 2);
  EXPECT_EQ(first, -2);
  EXPECT_EQ(procedure_address(nullptr, first), 0x1000);
  long last = first;
  for (int i = 0; i < 13; ++i) last = newprocedure(0x2000, -2, 0, 1, 2);
  EXPECT_EQ(last, -15);
  EXPECT_EQ(newprocedure(0x3000, -2, 0, 1, 2), -1);
}

// Relative indices: 12 bits of file, 20 of index; file 4095 means the file
// is in the next entry, so the index takes two entries.
TEST(Navigation, RelativeIndexWithEscapeTakesTwoEntries) {
  Opened d(lt::fixture("joined_r.o"));
  ASSERT_TRUE(d.ok);
  obj *o = &d.o;
  const plat::Codec &c = obj_codec(o);
  long base = file_type_base(o, 0);
  ASSERT_EQ(base, 0);
  c.w32(o->o_pauxu, (4095u << 20) | 3u);  // big-endian layout: rfd then index
  c.w32(o->o_pauxu + 4, 0);               // the file: relative file 0, itself
  c.w32(o->o_pauxu + 8, (0u << 20) | 2u);  // no escape
  type_walker w{};
  w.iaux = base;
  long first = file_symbol(o, 0);
  EXPECT_EQ(get_rndx(o, &w, 0), first + 3);
  EXPECT_EQ(w.iaux, base + 2);
  EXPECT_EQ(get_rndx(o, &w, 0), first + 2);
  EXPECT_EQ(w.iaux, base + 3);
  c.w32(o->o_pauxu + 4, 1);
  EXPECT_EQ(get_aux(o, base + 1), 1);
  EXPECT_EQ(aux_isym(o, base + 1), file_symbol(o, 0) + 1);
}

// Corrupt symbolic tables: every navigation routine answers or refuses.
TEST(Navigation, CorruptTablesGiveErrorsNotCrashes) {
  auto img = lt::slurp(lt::fixture("joined_r.o"));
  std::string off = lt::run("mips-linux-gnu-readelf -S -W " + lt::fixture("joined_r.o") +
                            " | awk '{for (i = 1; i <= NF; i++) if ($i == \"MIPS_DEBUG\") print $(i + 2), $(i + 3)}'");
  uint32_t at = lt::hex(off.substr(0, off.find(' '))), size = lt::hex(off.substr(off.find(' ') + 1));
  std::mt19937 rng(99);
  int opened = 0;
  for (int round = 0; round < 600; ++round) {
    auto b = img;
    for (int k = 0; k < 6; ++k) {
      size_t p = at + rng() % size;
      if (round % 2) b[p] = uint8_t(rng());
      else b[p] ^= 0x80;
    }
    obj o{};
    o.o_praw = static_cast<unsigned char *>(malloc(b.size()));
    memcpy(o.o_praw, b.data(), b.size());
    o.o_size = b.size();
    testing::internal::CaptureStderr();
    bool ok = obj_init(&o, OM_READ) != nullptr;
    testing::internal::GetCapturedStderr();
    if (ok) {
      ++opened;
      for (long ipd = -1; ipd < 8; ++ipd) {
        long s = procedure_symbol(&o, ipd);
        (void)symbol_name(&o, s);
        (void)end_symbol(&o, s);
        (void)procedure_address(&o, ipd);
        (void)procedure_iline(&o, ipd);
        (void)procedure_to_file(&o, ipd);
      }
      for (long s = -1; s < 40; ++s) {
        (void)symbol_name(&o, s);
        (void)symbol_value(&o, s);
        (void)symbol_iaux(&o, s);
        (void)symbol_isym(&o, s);
        (void)symbol_to_file(&o, s);
        (void)end_symbol(&o, s);
        (void)symbol_to_outer_scope_symbol(&o, s);
        (void)symbol_check_enum(&o, s);
        type_walker w{};
        w.start = symbol_iaux(&o, s);
        for (int q = 0; q < 8 && type_deref(&o, &w) != tqNil; ++q) {
        }
      }
      for (long f = -1; f < 4; ++f) {
        (void)file_name(&o, f);
        (void)file_scope_name_search(&o, f, "main", 0, 0);
        (void)search_files(&o, "x", 0, 0, 1);
      }
      (void)search_externals(&o, "main", 1);
      (void)search_procedures(&o, "main", 0);
      (void)real_address_to_symbol(&o, 0x50);
      (void)find_symbol(&o, 3, "hidden", 1, 0);
    }
    free(o.o_praw);
    o.o_praw = nullptr;
    obj_close(&o);
  }
  EXPECT_GT(opened, 0);
}

}  // namespace

// A file descriptor claiming 0x46464646 relative files: the walk over them
// is bounded by the tables they index, so a look-up that falls through to
// them answers at once.
TEST(Navigation, RelativeFileCountBoundedByItsTable) {
  auto img = lt::slurp(lt::fixture("joined_r.o"));
  std::string off = lt::run("mips-linux-gnu-readelf -S -W " + lt::fixture("joined_r.o") +
                            " | awk '{for (i = 1; i <= NF; i++) if ($i == \"MIPS_DEBUG\") print $(i + 2)}'");
  const uint32_t md = lt::hex(off);
  auto be32 = [&](size_t p) {
    return uint32_t(uint8_t(img[p])) << 24 | uint32_t(uint8_t(img[p + 1])) << 16 |
           uint32_t(uint8_t(img[p + 2])) << 8 | uint32_t(uint8_t(img[p + 3]));
  };
  const uint32_t fd0 = be32(md + 76);  // cbFdOffset
  ASSERT_GT(be32(md + 72), 0u);        // ifdMax
  for (int k = 0; k < 4; ++k) img[fd0 + 56 + size_t(k)] = char(0x46);  // FDR 0's crfd
  obj o{};
  o.o_praw = static_cast<unsigned char *>(malloc(img.size()));
  memcpy(o.o_praw, img.data(), img.size());
  o.o_size = img.size();
  ASSERT_NE(obj_init(&o, OM_READ), nullptr);
  long hidden = file_scope_name_search(&o, 0, "hidden", 1, 0);
  ASSERT_GE(hidden, 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(find_symbol(&o, hidden, "no_such_name", 1, 0), -1);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 2.0);
  obj_close(&o);
}
