// Look-ups in linked shared objects: the first definer in command-line
// order, allocated and unallocated commons, how an external binds to a
// function or data definition, and the three kind-mismatch messages.  The
// shared objects come from telmar (allocated commons) and GNU ld, and
// values are checked against readelf's view of them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dsosym.h"
#include "dynscn.h"
#include "liblist.h"
#include "lists.h"
#include "merge.h"
#include "libobj/records.h"
#include "objfile.h"
#include "sharedinfo.h"
#include "tt.h"

namespace {

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) ADD_FAILURE() << "failed: " << cmd;
  return out;
}

void write(const char *path, const char *text) { std::ofstream(path) << text; }

// readelf --dyn-syms: the index and value of a name.
struct Sym {
  int index = -1;
  uint32_t value = 0;
};
Sym readelf_sym(const std::string &file, const std::string &name) {
  std::istringstream in(run("mips-linux-gnu-readelf -W --dyn-syms " + file));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string num, val, size, type, bind, vis, ndx, nm;
    if (!(f >> num >> val >> size >> type >> bind >> vis >> ndx >> nm) || nm != name) continue;
    return Sym{std::stoi(num), uint32_t(std::stoul(val, nullptr, 16))};
  }
  return {};
}

// readelf -S: a section's address and file offset.
struct Section {
  uint32_t addr = 0, offset = 0;
};
Section section(const std::string &file, const std::string &name) {
  std::istringstream s(run("mips-linux-gnu-readelf -W -S " + file));
  std::string line;
  while (std::getline(s, line)) {
    auto at = line.find(" " + name + " ");
    if (at == std::string::npos) continue;
    std::istringstream f(line.substr(at + name.size() + 2));
    std::string type, addr, off;
    f >> type >> addr >> off;
    return Section{uint32_t(std::stoul(addr, nullptr, 16)), uint32_t(std::stoul(off, nullptr, 16))};
  }
  return {};
}

// The System V ABI's hash function, written out here from its definition.
uint32_t sysv_hash(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    h = (h << 4) + *p;
    const uint32_t g = h & 0xf0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// Built once: liba.so by telmar (c16 and c4 allocated commons), libb.so by
// GNU ld, and liba_cc.so, a copy of liba.so whose c4 is SHN_COMMON.
struct Fixtures {
  Fixtures() {
    write("a.c", "int sq(int x) { return x * x; }\nint value = 7;\nint c16[4];\nint c4;\n");
    write("b.c", "int sq(int x) { return x + x; }\nint only_b = 3;\nint value = 3;\n");
    write("k.c", "int sq(int x) { return x - 1; }\nint only_k = 4;\n");
    // Weak definitions, as the C library holds many of its functions.
    write("w.c", "__attribute__((weak)) int sq(int x) { return 3 * x; }\n"
                 "__attribute__((weak)) int weak_only(int x) { return x; }\n"
                 "__attribute__((weak)) int weak_data = 5;\n");
    const std::string cc = "mips-linux-gnu-gcc -O1 -fcommon -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -c ";
    run(cc + "a.c -o a.o");
    run(cc + "k.c -o k.o");
    run(std::string(TELMAR_BIN) + " -elf -shared -rpath P::Q -o liba.so a.o");
    // A COFF shared object of the same object.
    run(std::string(TELMAR_BIN) + " -shared -o liba_coff.so a.o");
    run("mips-linux-gnu-gcc -shared -fPIC -nostdlib -Wl,--hash-style=sysv -Wl,-soname,libb.so b.c -o libb.so");
    // libk.so defines sq as libb.so does: its .conflict lists it.
    run(std::string(TELMAR_BIN) + " -elf -shared -o libk.so k.o libb.so");
    run("mips-linux-gnu-gcc -shared -fPIC -nostdlib -Wl,--hash-style=sysv -Wl,-soname,libw.so w.c -o libw.so");
    run("cp liba.so liba_cc.so");
    const uint32_t dynsym = section("liba.so", ".dynsym").addr;
    // st_info (global object), st_other, st_shndx SHN_COMMON.
    const int c4 = readelf_sym("liba.so", "c4").index;
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "%s liba_cc.so set-word 0x%x 0x1100fff2", ELFPATCH_BIN,
                  unsigned(dynsym + 16 * c4 + 12));
    run(cmd);
    // A copy whose hash bucket of sq names a symbol far past the table.
    run("cp liba.so liba_chain.so");
    const Section h = section("liba.so", ".hash");
    std::ifstream f("liba.so", std::ios::binary);
    unsigned char nb[4] = {};
    f.seekg(std::streamoff(h.offset));
    f.read(reinterpret_cast<char *>(nb), 4);
    const uint32_t nbucket = uint32_t(nb[0]) << 24 | uint32_t(nb[1]) << 16 | uint32_t(nb[2]) << 8 | nb[3];
    std::snprintf(cmd, sizeof cmd, "%s liba_chain.so set-word 0x%x 0x7ffffff0", ELFPATCH_BIN,
                  unsigned(h.addr + 8 + 4 * (sysv_hash("sq") % nbucket)));
    run(cmd);
    // A copy whose c16 names a string far past .dynstr.
    run("cp liba.so liba_bad.so");
    std::snprintf(cmd, sizeof cmd, "%s liba_bad.so set-word 0x%x 0x7ffffff0", ELFPATCH_BIN,
                  unsigned(dynsym + 16 * readelf_sym("liba.so", "c16").index));
    run(cmd);
  }
};

struct DsoSym : ::testing::Test {
  static void SetUpTestSuite() { static Fixtures once; }
  void SetUp() override {
    fresh();
    sharable = 1;
  }
  void TearDown() override { reset_globals(); }
  void link(const char *path) {
    int fd = open(path, O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    shared_info info;
    ASSERT_EQ(get_shared_info(fd, 0, long(lseek(fd, 0, SEEK_END)), &info, nullptr, path), 1) << path;
    add_dyn_symtab(fd, &info);
    ++nliblist;
    free_shared_info(&info);
    close(fd);
  }
  static MEXTR ext(const char *name, uint32_t sc, uint32_t st, int32_t value) {
    MEXTR m{};
    m.name = name;
    m.ext.asym.sc = sc;
    m.ext.asym.st = st;
    m.ext.asym.value = value;
    return m;
  }
};

TEST_F(DsoSym, FirstDefinerInCommandLineOrder) {
  link("libb.so");
  link("liba.so");
  const Sym b = readelf_sym("libb.so", "sq");
  EXPECT_EQ(lookup_dsoext("sq", scUndefined), b.index);
  MEXTR m = ext("sq", scUndefined, stGlobal, 0);
  EXPECT_EQ(fixup_dsoext(&m, b.index), 1);
  EXPECT_EQ(m.dyn_value, b.value);
  EXPECT_EQ(mext_state(&m), MS_SHARED);
  EXPECT_EQ(m.ext.asym.st, uint32_t(stProc));
  const Sym v = readelf_sym("libb.so", "value");
  EXPECT_EQ(lookup_dsoext("value", scUndefined), v.index);
  EXPECT_STREQ(get_dso_sym_name(uint32_t(v.index)), "value");
  EXPECT_EQ(lookup_dsoext("c16", scUndefined), readelf_sym("liba.so", "c16").index);
  EXPECT_EQ(lookup_dsoext("only_b", scUndefined), readelf_sym("libb.so", "only_b").index);
  EXPECT_EQ(lookup_dsoext("nothere", scUndefined), 0);
}

TEST_F(DsoSym, WeakDefinitionsBindAndGlobalOnesWin) {
  // readelf must see the weak binding the test relies on.
  const std::string syms = run("mips-linux-gnu-readelf -W --dyn-syms libw.so");
  ASSERT_NE(syms.find(" WEAK "), std::string::npos) << syms;
  link("libw.so");
  link("libb.so");
  const Sym w = readelf_sym("libw.so", "weak_only");
  EXPECT_EQ(lookup_dsoext("weak_only", scUndefined), w.index);
  MEXTR f = ext("weak_only", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&f), 1);
  EXPECT_EQ(f.dyn_value, w.value);
  EXPECT_EQ(mext_state(&f), MS_SHARED);
  const Sym wd = readelf_sym("libw.so", "weak_data");
  MEXTR d = ext("weak_data", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&d), 1);
  EXPECT_EQ(d.dyn_value, wd.value);
  // libw.so comes first but holds sq weak: libb.so's global one is taken,
  // and the look-up leaves libb.so current for the binding.
  const Sym b = readelf_sym("libb.so", "sq");
  EXPECT_EQ(lookup_dsoext("sq", scUndefined), b.index);
  MEXTR s = ext("sq", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&s), 1);
  EXPECT_EQ(s.dyn_value, b.value);
}

TEST_F(DsoSym, WeakDefinitionFoundAfterAGlobalOneIsIgnored) {
  link("libb.so");
  link("libw.so");
  const Sym b = readelf_sym("libb.so", "sq");
  MEXTR s = ext("sq", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&s), 1);
  EXPECT_EQ(s.dyn_value, b.value);
  // A weak definition in a later object is still found when no global one exists.
  MEXTR f = ext("weak_only", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&f), 1);
  EXPECT_EQ(f.dyn_value, readelf_sym("libw.so", "weak_only").value);
}

TEST_F(DsoSym, DataAndLazyFunctionBinding) {
  link("liba.so");
  const Sym v = readelf_sym("liba.so", "value");
  MEXTR d = ext("value", scUndefined, stGlobal, 0x1234);
  EXPECT_EQ(is_dsosym(&d), 1);
  EXPECT_EQ(d.ext.asym.value, 0);
  EXPECT_EQ(d.dyn_value, v.value);
  lazy_eval = 1;
  MEXTR f = ext("sq", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&f), 1);
  EXPECT_EQ(f.dyn_value, 0u);
  EXPECT_EQ(mext_state(&f), MS_SHARED);
}

TEST_F(DsoSym, CommonsAgainstAllocatedCommons) {
  link("liba.so");
  const Sym c16 = readelf_sym("liba.so", "c16");
  MEXTR a = ext("c16", scCommon, stGlobal, 8);
  EXPECT_EQ(is_dsosym(&a), 1);
  EXPECT_EQ(a.dyn_value, c16.value);
  EXPECT_EQ(a.common_size, 8);
  EXPECT_EQ(mext_state(&a), MS_UNDEF);
  EXPECT_EQ(dsoacommon(c16.index), 1);
  MEXTR b = ext("c4", scCommon, stGlobal, 8);
  EXPECT_EQ(is_dsosym(&b), 0);
  EXPECT_EQ(b.dyn_value, 0u);
  EXPECT_EQ(dsoacommon(readelf_sym("liba.so", "sq").index), 0);
  EXPECT_EQ(dt_flags & 1, 1);
}

TEST_F(DsoSym, UnallocatedCommonIsNotFoundAndCostsQuickstart) {
  link("liba_cc.so");
  EXPECT_EQ(lookup_dsoext("c4", scUndefined), 0);
  EXPECT_EQ(dt_flags & 1, 1);
  EXPECT_EQ(lookup_dsoext("c4", scCommon), 0);
  EXPECT_EQ(dt_flags & 1, 0);
}

TEST_F(DsoSym, KindMismatchMessages) {
  link("liba.so");
  testing::internal::CaptureStderr();
  MEXTR c = ext("sq", scCommon, stGlobal, 4);
  EXPECT_EQ(is_dsosym(&c), 0);
  MEXTR d = ext("sq", scUndefined, stNil, 0);
  EXPECT_EQ(is_dsosym(&d), 1);
  MEXTR t = ext("value", scUndefined, stProc, 0);
  EXPECT_EQ(is_dsosym(&t), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("sq: common but defined as text in a shared object\n"), std::string::npos) << err;
  EXPECT_NE(err.find("sq: data but defined as text in a shared object\n"), std::string::npos) << err;
  EXPECT_NE(err.find("value: text but defined as data in a shared object\n"), std::string::npos) << err;
}

TEST_F(DsoSym, NameOutsideTheStringTableEndsInAMessage) {
  testing::internal::CaptureStderr();
  const int status = exit_status([&] {
    link("liba_bad.so");
    lookup_dsoext("c16", scCommon);
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("assertion failed"), std::string::npos) << err;
}

// The three words of each object's .dynamic, against readelf's view.
TEST_F(DsoSym, DynamicInformationOfEachObject) {
  link("liba.so");
  link("libb.so");
  link("libk.so");
  struct Want {
    const char *file;
    uint32_t conflicts;
    const char *rpath;
  } want[] = {{"liba.so", 0, "P::Q"}, {"libb.so", 0, nullptr}, {"libk.so", 1, nullptr}};
  list_node *l = p_dso_hash_symtab_head;
  for (const Want &w : want) {
    ASSERT_NE(l, nullptr);
    dso_info info;
    getdsoinfo(static_cast<dso_symtab *>(l->element), &info);
    std::istringstream d(run(std::string("mips-linux-gnu-readelf -W -d ") + w.file));
    std::string line;
    uint32_t symtabno = 0;
    while (std::getline(d, line))
      if (line.find("(MIPS_SYMTABNO)") != std::string::npos) symtabno = uint32_t(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 0));
    EXPECT_EQ(info.symtabno, symtabno) << w.file;
    EXPECT_NE(symtabno, 0u) << w.file;
    EXPECT_EQ(info.conflictno, w.conflicts) << w.file;
    if (w.rpath)
      EXPECT_STREQ(info.rpath, w.rpath) << w.file;
    else
      EXPECT_EQ(info.rpath, nullptr) << w.file;
    l = l->next;
  }
  dso_symtab *c = static_cast<dso_symtab *>(p_dso_hash_symtab_head->next->next->element);
  const Sym sq = readelf_sym("libk.so", "sq");
  EXPECT_EQ(in_conflict(uint32_t(sq.index), c->o, 1), 1);
  EXPECT_EQ(in_conflict(uint32_t(readelf_sym("libk.so", "only_k").index), c->o, 1), 0);
  EXPECT_EQ(in_conflict(uint32_t(sq.index), c->o, 0), 0);
  dso_info none{1, 1, "x"};
  getdsoinfo(nullptr, &none);
  EXPECT_EQ(none.symtabno + none.conflictno, 0u);
  EXPECT_EQ(none.rpath, nullptr);
}

// Names two linked objects define, and the link does not, become undefined
// conflicts (functions as procedures); a definition the object lists in its
// own .conflict does not count.
TEST_F(DsoSym, NamesDefinedTwiceBecomeConflicts) {
  link("liba.so");
  link("libb.so");
  MEXTR *own = senter_mext("value");  // the link's own: left alone
  do_hidden_conflict();
  MEXTR *sq = slookup_mext("sq");
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(sq->ext.asym.sc, uint32_t(scUndefined));
  EXPECT_EQ(sq->ext.asym.st, uint32_t(stProc));
  EXPECT_EQ(is_conflict(sq), 1);
  EXPECT_EQ(is_conflict(own), 0);
  EXPECT_EQ(slookup_mext("only_b"), nullptr);
  EXPECT_EQ(slookup_mext("c16"), nullptr);
  EXPECT_EQ(nconflictlist, 1);
  EXPECT_EQ(symindsolist("only_b", static_cast<dso_symtab *>(p_dso_hash_symtab_head->element)), 1);
  EXPECT_EQ(symindsolist("only_b", static_cast<dso_symtab *>(p_dso_hash_symtab_head->next->element)), 0);
}

TEST_F(DsoSym, ConflictListedDefinitionsAndASingleObjectAddNothing) {
  link("libk.so");
  do_hidden_conflict();  // one library-list entry: nothing to do
  EXPECT_EQ(nconflictlist, 0);
  link("libb.so");
  do_hidden_conflict();  // libk.so's sq is in its .conflict
  EXPECT_EQ(slookup_mext("sq"), nullptr);
  EXPECT_EQ(nconflictlist, 0);
}

// A COFF shared object is searched through its own tables.
TEST_F(DsoSym, CoffSharedObjectIsLookedUp) {
  link("liba_coff.so");
  std::istringstream t(run("mips-linux-gnu-objdump -t liba_coff.so"));
  std::string line;
  uint32_t want = 0;
  while (std::getline(t, line))
    if (line.find("] e ") != std::string::npos && line.size() > 3 && line.compare(line.size() - 3, 3, " sq") == 0)
      want = uint32_t(std::stoul(line.substr(line.find("] e ") + 4), nullptr, 16));
  ASSERT_NE(want, 0u);
  MEXTR f = ext("sq", scUndefined, stGlobal, 0);
  EXPECT_EQ(is_dsosym(&f), 1);
  EXPECT_EQ(f.dyn_value, want);
  EXPECT_EQ(lookup_dsoext("nothere", scUndefined), 0);
}

TEST_F(DsoSym, DamagedHashChainEndsInAMessage) {
  testing::internal::CaptureStderr();
  const int status = exit_status([&] {
    link("liba_chain.so");
    lookup_dsoext("sq", scUndefined);
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Object file format error in: liba_chain.so: hash chain outside its table\n"), std::string::npos) << err;
}

}  // namespace
