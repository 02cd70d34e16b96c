// The ucode link (telmar started as corvin) on ucode objects made by the
// test-only COFF writer from ucasm text and mksymt descriptions: the output
// object's headers, its ucode read back record by record (dense numbers,
// labels, externals made local), its symbolic tables read back through the
// symbol-table routines, the -p list, and damaged .ucode sections.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/oracle.h"
#include "coffimg.h"
#include "objfile.h"
#include "platform/endian.h"
#include "platform/symtab.h"
#include "tt.h"
#include "ucode.h"
#include "testsupport/ucode_image.h"
#include "ucode_link.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A ucode object from ucasm text and a mksymt description of its tables.
void ucode_object(const std::string &name, const std::string &ucode_text, const std::string &symbols) {
  spit(name + ".u", ucode_text);
  std::string cmd = std::string(UCASM) + " " + name + ".u " + name + ".B";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  spit(name + ".desc", "magic 0x180\nsection .ucode ucode\n  file " + name + ".B\nsymbols\n" + symbols);
  cmd = std::string(MKCOFFOBJ) + " " + name + ".desc " + name;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A ucode object around hand-made section bytes, written in process: one
// file x.c and the dense numbers 0 (nothing), 1 and 2 (symbols of x.c).
void image_object(const std::string &name, const std::vector<uint8_t> &bytes) {
  CoffImage img;
  img.magic = 0x180;
  img.ah.magic = 0x107;
  img.ah.vstamp = 0x300;
  img.vstamp = 0x300;
  img.sections.push_back(sec(".ucode", STYP_UCODE, Bytes(bytes.begin(), bytes.end())));
  img.files.push_back({"x.c"});
  DNR none, one, two;
  none.rfd = one.rfd = two.rfd = 0;
  none.index = 0xfffff;
  one.index = 0;
  two.index = 1;
  img.dense = {none, one, two};
  const Bytes out = img.build();
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
}

const char kSymsA[] = R"(file 1 a.c lang=1
proc 2 main
endproc
static 3 sa
endfile
global 4 g value=0 class=Data
extern 5 h proc
global 6 c value=8 class=Common
)";

const char kUcodeA[] = R"( BGN  0 3 0
 ENT  J 1 2 0 0 1
 GSYM 4 0 4
 CSYM 6 0 8
 ESYM 5 0 4
 LSYM 3 0 4
L7 LAB  0 0
 LOD  J M 3 0 32
 LOD  J R 1 8 32
 FJP  L7 0
 UJP  L9
L9 LAB  0 0
 LDC  G 32 7
 LDC  F 32 4
 XJP  J L7 L9 0 2
 END  2
 STP  0
)";

const char kSymsB[] = R"(file 1 b.c lang=1
proc 2 h
endproc
endfile
extern 3 main proc
global 4 weird value=0 class=Text type=Global
)";

const char kUcodeB[] = R"( BGN  0 3 0
 ENT  J 1 2 0 0 1
 ESYM 3 0 4
L7 LAB  0 0
 UJP  L7
 LOD  J R 0 0 32
 LOD  J M 1 4 32
 LDC  F 32 2
 END  2
 STP  0
)";

struct Output {
  Bytes file;
  uint32_t magic = 0, nscns = 0, symptr = 0, nsyms = 0, opthdr = 0, flags = 0, timdat = 0;
  std::string scn_name;
  uint32_t s_size = 0, s_scnptr = 0, s_flags = 0;
  std::vector<Bcrec> recs;
  bool read_ok = false;
};

// The output's headers by hand (big-endian) and its ucode through the
// ucode library's reader.
Output read_output(const std::string &path) {
  Output o;
  o.file = slurp(path);
  const Bytes &f = o.file;
  if (f.size() < 60) return o;
  o.magic = plat::ub16(&f[0]);
  o.nscns = plat::ub16(&f[2]);
  o.timdat = plat::ub32(&f[4]);
  o.symptr = plat::ub32(&f[8]);
  o.nsyms = plat::ub32(&f[12]);
  o.opthdr = plat::ub16(&f[16]);
  o.flags = plat::ub16(&f[18]);
  o.scn_name.assign(reinterpret_cast<const char *>(&f[20]), 8);
  o.s_size = plat::ub32(&f[20 + 16]);
  o.s_scnptr = plat::ub32(&f[20 + 20]);
  o.s_flags = plat::ub32(&f[20 + 36]);
  if (o.s_scnptr + uint64_t(o.s_size) > f.size()) return o;
  ucode::WordInput in;
  in.set_memory(&f[o.s_scnptr], o.s_size);
  static char chars[kStringtextLen];
  for (;;) {
    Bcrec r;
    ucode::Status s = ucode::read_record(in, r, chars, sizeof chars);
    if (s == ucode::Status::eof) break;
    if (s != ucode::Status::ok) return o;
    o.recs.push_back(r);
  }
  o.read_ok = true;
  return o;
}

struct UcodeLinkTest : ::testing::Test {
  // The two objects most tests link, made once.
  static void SetUpTestSuite() {
    ucode_object("a.o", kUcodeA, kSymsA);
    ucode_object("b.o", kUcodeB, kSymsB);
  }
  void SetUp() override {
    fresh();
    uini();
  }
  void TearDown() override { reset_globals(); }

  int link(std::vector<std::string> args, std::string *err = nullptr) {
    args.insert(args.begin(), "corvin");
    std::string e;
    int st = run_driver(args, &e);
    if (err) *err = e;
    reset_globals();
    telmar_exit_fn = throw_exit;
    return st;
  }
};

// Opcode, then I1 for each record of the expected ucode.
struct Want {
  Uopcode opc;
  int32_t i1;
};

void expect_records(const std::vector<Bcrec> &got, const std::vector<Want> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(int(got[k].Opc), int(want[k].opc)) << "record " << k;
    EXPECT_EQ(got[k].I1, want[k].i1) << "record " << k;
  }
}

TEST_F(UcodeLinkTest, TwoObjectsJoinIntoOneUcodeObject) {
  std::string err;
  ASSERT_EQ(link({"-Y", "-o", "u.o", "a.o", "b.o"}, &err), 0) << err;
  // The text symbol of type Global draws the counted warning.
  EXPECT_NE(err.find("symbol: weird storage class scText with non-stProc symbol type\n"), std::string::npos) << err;

  Output o = read_output("u.o");
  ASSERT_TRUE(o.read_ok);
  EXPECT_EQ(o.magic, 0x180u);
  EXPECT_EQ(o.nscns, 1u);
  EXPECT_EQ(o.timdat, 0u);
  EXPECT_EQ(o.nsyms, 96u);
  EXPECT_EQ(o.opthdr, 0u);
  EXPECT_EQ(o.flags, 4u);
  EXPECT_EQ(o.scn_name, std::string(".ucode\0\0", 8));
  EXPECT_EQ(o.s_scnptr, 60u);
  EXPECT_EQ(o.s_flags, 0x800u);
  // Each input loses its BGN (4 words) and STP (2 words); the output gets one of each.
  const size_t a = slurp("a.o.B").size(), b = slurp("b.o.B").size();
  EXPECT_EQ(o.s_size, a - 24 + b - 24 + 24);
  EXPECT_EQ(o.symptr, 60 + o.s_size);

  // Dense numbers: a's 0..6 come first as merged 0..6 (main 2, g 4, h 5,
  // c 6); b's 0 and 1 become 7 and 8, its h is 5, its main 2, weird 9.
  // Labels: a's 7 and 9 become 1 and 2, b's 7 becomes 3.  No -p: every
  // defined external is local now.
  expect_records(o.recs, {{Ubgn, 0},  {Uent, 2},  {Ulsym, 4}, {Ulsym, 6}, {Unop, 0}, {Unop, 0},
                          {Unop, 0},  {Ulsym, 3}, {Ulab, 1},  {Ulod, 3},  {Ulod, 0}, {Ufjp, 1},
                          {Uujp, 2},  {Ulab, 2},  {Uldc, 0},  {Uldc, 0},  {Uxjp, 1}, {Uend, 2},
                          {Uent, 5},  {Unop, 0},  {Unop, 0},  {Unop, 0},  {Ulab, 3}, {Uujp, 3},
                          {Ulod, 0},  {Ulod, 8},  {Uldc, 0},  {Uend, 5},  {Ustp, 0}});
  if (o.recs.size() != 29) return;
  EXPECT_EQ(o.recs[0].Length, 3);  // version 3.0
  EXPECT_EQ(o.recs[0].offset, 0);
  EXPECT_EQ(o.recs[1].Extrnal, 0);  // main's entry is no longer external
  EXPECT_EQ(o.recs[3].Lexlev, 3);   // an 8-byte common aligned as 8
  EXPECT_EQ(o.recs[3].Length, 8);
  EXPECT_EQ(o.recs[14].Constval.Ival, 1);  // the label constant: a's label 7
  EXPECT_EQ(o.recs[15].Constval.Ival, 4);  // the procedure constant: g's dense number
  EXPECT_EQ(o.recs[16].Label2, 2u);
  EXPECT_EQ(o.recs[18].Extrnal, 0);
  EXPECT_EQ(o.recs[26].Constval.Ival, 5);  // b's 2 is h

  // kimber prints it as one program.
  Bytes ucode(o.file.begin() + 60, o.file.begin() + 60 + o.s_size);
  {
    std::ofstream f("u.B", std::ios::binary);
    f.write(reinterpret_cast<const char *>(ucode.data()), std::streamsize(ucode.size()));
  }
  std::string text = oracle::run(std::string(KIMBER) + " -n u.B 2>&1");
  EXPECT_EQ(text.rfind(" BGN  0 3 0\n", 0), 0u) << text;
  EXPECT_NE(text.find(" STP  0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" STP  0\n"), text.size() - 8) << text;

  // The symbolic header: no lines, so the procedure table (main and h)
  // follows the header at once; ten dense numbers.
  const unsigned char *hd = &o.file[o.symptr];
  EXPECT_EQ(plat::ub16(hd), 0x7009u);
  EXPECT_EQ(plat::ub32(hd + 4), 0u);   // ilineMax
  EXPECT_EQ(plat::ub32(hd + 12), 0u);  // cbLineOffset
  EXPECT_EQ(plat::ub32(hd + 16), 10u);  // idnMax
  EXPECT_EQ(plat::ub32(hd + 24), 2u);   // ipdMax
  EXPECT_EQ(plat::ub32(hd + 28), o.symptr + 96);

  // The symbolic tables, read back where the header says.
  int fd = ::open("u.o", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, o.symptr, SEEK_SET), off_t(o.symptr));
  ASSERT_EQ(st_readst(fd, 'r', 0, nullptr, -1), 0);
  ::close(fd);
  CHDRR *h = st_currentpchdr();
  EXPECT_EQ(h->hdr.magic, 0x7009);
  EXPECT_EQ(h->hdr.vstamp, 0x300);
  ASSERT_EQ(st_ifdmax(), 2);
  ASSERT_EQ(st_iextmax(), 5);
  struct Ext {
    const char *name;
    uint32_t sc, st;
    int32_t value;
  } exts[] = {{"main", scText, stStaticProc, 0},
              {"g", scData, stStatic, 0},
              {"h", scText, stStaticProc, 0},
              {"c", scBss, stStatic, 8},
              {"weird", scText, stGlobal, 0}};
  for (int k = 0; k < 5; ++k) {
    EXTR *e = st_pext_iext(k);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(st_str_extiss(e->asym.iss), exts[k].name);
    EXPECT_EQ(e->asym.sc, exts[k].sc) << exts[k].name;
    EXPECT_EQ(e->asym.st, exts[k].st) << exts[k].name;
    EXPECT_EQ(e->asym.value, exts[k].value) << exts[k].name;
  }
  EXPECT_EQ(h->hdr.idnMax, 10);
  struct Dn {
    int n;
    int32_t rfd, index;
  } dns[] = {{0, 0, 0xfffff}, {1, 0, 0}, {2, 0x7fffffff, 0}, {4, 0x7fffffff, 1}, {5, 0x7fffffff, 2},
             {6, 0x7fffffff, 3}, {7, 1, 0xfffff}, {8, 1, 0}, {9, 0x7fffffff, 4}};
  for (const Dn &d : dns) {
    DNR *p = st_pdn_idn(d.n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rfd, d.rfd) << d.n;
    EXPECT_EQ(p->index, d.index) << d.n;
  }

  // -Y: the same link again is the same file.
  ASSERT_EQ(link({"-Y", "-o", "u2.o", "a.o", "b.o"}), 0);
  EXPECT_EQ(slurp("u2.o"), o.file);
}

TEST_F(UcodeLinkTest, KeepListAndTargetOrder) {
  // The same objects for a little-endian target: only the magic differs.
  for (const char *n : {"a", "b"}) {
    Bytes obj = slurp(std::string(n) + ".o");
    ASSERT_GT(obj.size(), 2u);
    obj[1] = 0x82;
    std::ofstream f(std::string(n) + "le.o", std::ios::binary);
    f.write(reinterpret_cast<const char *>(obj.data()), std::streamsize(obj.size()));
  }
  // Tabs and newlines separate the names; the last has no newline.
  spit("keep", "nosuch\tmain\n\n  g");
  std::string err;
  ASSERT_EQ(link({"-p", "keep", "-o", "u.o", "ale.o", "ble.o"}, &err), 0) << err;
  Output o = read_output("u.o");
  ASSERT_TRUE(o.read_ok);
  EXPECT_EQ(o.magic, 0x182u);  // a little-endian target; the headers stay big-endian
  EXPECT_EQ(o.flags, 4u);
  EXPECT_EQ(o.symptr, 60 + o.s_size);
  expect_records(o.recs, {{Ubgn, 0},  {Uent, 2},  {Ugsym, 4}, {Ulsym, 6}, {Unop, 0}, {Unop, 0},
                          {Unop, 0},  {Ulsym, 3}, {Ulab, 1},  {Ulod, 3},  {Ulod, 0}, {Ufjp, 1},
                          {Uujp, 2},  {Ulab, 2},  {Uldc, 0},  {Uldc, 0},  {Uxjp, 1}, {Uend, 2},
                          {Uent, 5},  {Uesym, 2}, {Ulab, 3},  {Uujp, 3},  {Ulod, 0}, {Ulod, 8},
                          {Uldc, 0},  {Uend, 5},  {Ustp, 0}});
  if (o.recs.size() == 27) {
    EXPECT_EQ(o.recs[1].Extrnal, 1);   // main stays external
    EXPECT_EQ(o.recs[18].Extrnal, 0);  // h does not
  }
  int fd = ::open("u.o", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::lseek(fd, o.symptr, SEEK_SET);
  ASSERT_EQ(st_readst(fd, 'r', 0, nullptr, -1), 0);
  ::close(fd);
  ASSERT_EQ(st_iextmax(), 5);
  EXPECT_EQ(st_pext_iext(0)->asym.st, uint32_t(stProc));
  EXPECT_EQ(st_pext_iext(1)->asym.st, uint32_t(stGlobal));
  EXPECT_EQ(st_pext_iext(2)->asym.st, uint32_t(stStaticProc));

  // A name of 4095 characters is taken, one of 4096 is not.
  spit("long", std::string(4095, 'x') + "\nmain");
  EXPECT_EQ(link({"-p", "long", "-o", "u.o", "ale.o", "ble.o"}, &err), 0) << err;
  spit("long", "main " + std::string(4096, 'x'));
  EXPECT_EQ(link({"-p", "long", "-o", "u.o", "ale.o", "ble.o"}, &err), 1);
  EXPECT_NE(err.find("Symbol name too long in: long\n"), std::string::npos) << err;
  EXPECT_EQ(link({"-p", "absent", "-o", "u.o", "ale.o", "ble.o"}, &err), 1);
  EXPECT_NE(err.find("Can't open: absent (No such file or directory)\n"), std::string::npos) << err;
}

// Damaged sections end the link with the object named and status 1.
TEST_F(UcodeLinkTest, DamagedSectionsAreRefused) {
  using ucode_test::Image;
  auto bgn = [] { return Image().w0(Ubgn, 0, 0, 0).w(0).w(3).w(0); };
  auto stp = [] { return Image().w0(Ustp, 0, 0, 0).w(0); };
  auto nop = [] { return Image().w0(Unop, 0, 0, 0); };
  // LOD J M dn: opcode, type, memory, level; I1; offset; length.
  auto lod = [](uint32_t dn) { return Image().w0(Ulod, Jdt, Mmt, 0).w(dn).w(32).w(0); };
  auto ujp = [](uint32_t l) { return Image().w0(Uujp, 0, 0, 0).w(l); };
  struct Case {
    const char *what;
    Image img;
    const char *message;
  } cases[] = {
      {"no stp", bgn().append(nop()).append(nop()).append(nop()), "no STP ucode\n"},
      {"no bgn", nop().append(bgn()).append(stp()), "no BGN ucode\n"},
      {"after stp", bgn().append(stp()).append(nop()), "ucode after STP ucode\n"},
      {"cut record", bgn().append(lod(2)).truncated(16 + 8),
       "readuinstr: ucode input ends inside a record\n"},
      {"bad opcode", bgn().append(Image().w0(200, 0, 0, 0)).append(stp()),
       "readuinstr: ucode record with an unknown opcode\n"},
      {"bad count", bgn().append(Image().w0(Uldc, Mdt, 0, 0).w(0).w(8).w(4).w(1000)).append(stp()),
       "readuinstr: ucode record with a bad character count\n"},
      {"dense number past the table", bgn().append(lod(3)).append(stp()), "bad dense number in ucode\n"},
      {"negative dense number", bgn().append(lod(0xffffffff)).append(stp()), "bad dense number in ucode\n"},
      {"dense number of nothing", bgn().append(lod(0)).append(stp()),
       "reference to non-existent symbol ucode\n"},
      {"stray bytes", bgn().append(stp()).raw({1, 2}), "bad size of ucode section\n"},
      {"end record inside", bgn().append(stp()).append(Image().w0(Ueof, 0, 0, 0)).append(nop()),
       "bad size of ucode section\n"},
      {"negative label", bgn().append(ujp(0xfffffffb)).append(stp()), "bad label in get_labmap()\n"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    image_object("bad.o", c.img.bytes());
    std::string err;
    std::remove("u.o");
    EXPECT_EQ(link({"-o", "u.o", "bad.o"}, &err), 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (std::string(c.message).rfind("bad label", 0) != 0) {
      EXPECT_NE(err.find("Object file format error in: bad.o: "), std::string::npos) << err;
    }
    EXPECT_NE(::access("u.o", F_OK), 0);  // nothing left behind
  }

  // Label numbers far apart cost a segment each, not a map up to them.
  image_object("far.o", bgn().append(ujp(0x7fffffff)).append(ujp(5)).append(ujp(0x7fffffff)).append(stp()).bytes());
  ASSERT_EQ(link({"-o", "u.o", "far.o"}), 0);
  Output o = read_output("u.o");
  expect_records(o.recs, {{Ubgn, 0}, {Uujp, 1}, {Uujp, 2}, {Uujp, 1}, {Ustp, 0}});

  // Bits flipped through a sound section: a message or a link, never a crash.
  Image good = bgn().append(lod(2)).append(ujp(7)).append(Image().w0(Uldc, Mdt, 0, 0).w(0).w(8).w(3).w(1).raw({'a', 'b', 'c', 0}))
                   .append(stp());
  image_object("good.o", good.bytes());
  const Bytes obj = slurp("good.o");
  ASSERT_GT(obj.size(), 20u + 56 + 40);
  // The section's place from its header behind the file and optional headers.
  const size_t scn = 20 + plat::ub16(&obj[16]);
  const size_t at = plat::ub32(&obj[scn + 20]), size = plat::ub32(&obj[scn + 16]);
  ASSERT_EQ(size, good.size());
  ASSERT_LE(at + size, obj.size());
  unsigned seed = 12345;
  for (int k = 0; k < 40; ++k) {
    seed = seed * 1103515245u + 12345u;
    Bytes b = obj;
    const size_t bit = (seed >> 8) % (size * 8);
    b[at + bit / 8] = uint8_t(b[at + bit / 8] ^ (1u << (bit % 8)));
    {
      std::ofstream f("flip.o", std::ios::binary);
      f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }
    const int st = link({"-o", "u.o", "flip.o"});
    EXPECT_TRUE(st == 0 || st == 1) << "bit " << bit;
  }
}

// Two ucode objects, each with a label 7 of its own, linked by corvin and
// carried on: the output's ucode and its tables (written back as a
// symbol-table file) through palvin, then assembled, linked with a C driver
// and run under qemu-mips.
const char kE2eA[] = R"( BGN  0 3 0
 OPTN 0 3
 ENT  J 1 10 1 1 1
 PDEF J P 10 0 4 1
 DEF  P 4
 LOD  J P 10 0 4
 LDC  J 4 0
 LES  J
 FJP  L7 0
 LDC  J 4 -1
 STR  J R 0 8 4
 RET 
L7 LAB  0 0
 LOD  J P 10 0 4
 LDC  J 4 2
 MPY  J
 STR  J R 0 8 4
 RET 
 END  10
 STP  0
)";

const char kE2eB[] = R"( BGN  0 3 0
 OPTN 0 3
 ENT  J 1 10 1 1 1
 PDEF J P 10 0 4 1
 DEF  P 4
 LOD  J P 10 0 4
 LDC  J 4 100
 GRT  J
 TJP  L7 0
 LOD  J P 10 0 4
 LDC  J 4 1
 ADD  J
 STR  J R 0 8 4
 RET 
L7 LAB  0 0
 LDC  J 4 100
 STR  J R 0 8 4
 RET 
 END  10
 STP  0
)";

TEST_F(UcodeLinkTest, LinkedUcodeCompilesAndRuns) {
  ucode_object("ea.o", kE2eA, "file 1 \"ea.c\"\nproc 10 twice\nendproc\nendfile\n");
  ucode_object("eb.o", kE2eB, "file 1 \"eb.c\"\nproc 10 upto100\nendproc\nendfile\n");
  spit("keep", "twice upto100\n");
  std::string err;
  ASSERT_EQ(link({"-p", "keep", "-o", "e.o", "ea.o", "eb.o"}, &err), 0) << err;
  Output o = read_output("e.o");
  ASSERT_TRUE(o.read_ok);
  {
    std::ofstream f("u.F", std::ios::binary);
    f.write(reinterpret_cast<const char *>(&o.file[60]), std::streamsize(o.s_size));
  }
  int fd = ::open("e.o", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::lseek(fd, o.symptr, SEEK_SET);
  ASSERT_EQ(st_readst(fd, 'r', 0, nullptr, -1), 0);
  ::close(fd);
  fd = ::open("u.T", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(st_writest(fd, -1), 0);
  ::close(fd);
  spit("driver.c", R"(#include <stdio.h>
int twice(int);
int upto100(int);
int main(void) {
  printf("%d %d %d %d %d %d\n", twice(-4), twice(0), twice(21), upto100(5), upto100(100), upto100(1000));
  return 0;
}
)");
  // twice: -1 below 0, else doubled; upto100: one more unless above 100, else 100.
  spit("expected.txt", "-1 0 42 6 101 100\n");
  const std::string bin = std::getenv("MIPS_BIN_DIR") ? std::getenv("MIPS_BIN_DIR") : "";
  const std::string src = std::getenv("MIPS_SRC_DIR") ? std::getenv("MIPS_SRC_DIR") : "";
  std::string cmd = bin + "/codegen/palvin -O0 -o u.G u.F > palvin.log 2>&1 && " + src +
                    "/testsupport/binasm/binasm_run.sh -k run u.G u.T driver.c expected.txt > run.log 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << oracle::run("cat palvin.log run.log");
}

TEST_F(UcodeLinkTest, LabelMapStatistics) {
  reset_labels();
  EXPECT_EQ(get_newlabel(7), 1);
  EXPECT_EQ(get_newlabel(300), 2);
  EXPECT_EQ(get_newlabel(7), 1);
  reset_labels();
  EXPECT_EQ(get_newlabel(7), 3);  // never reused across objects
  ::testing::internal::CaptureStdout();
  stat_labmap();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Number of labmapseg segments used = 2 allocated = 400 (1024 per segment)\n"
            "\tsize of labmap entry = 4\n");
  // The alignment classes of local commons by size.
  const struct {
    int32_t size;
    int cls;
  } align[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {100, 3}};
  for (auto &a : align) EXPECT_EQ(ucode_align_class(a.size), a.cls) << a.size;
}

}  // namespace
