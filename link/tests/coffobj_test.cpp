// Objects of the test-only COFF writer (testsupport/coffobj) read as pass 1
// reads them: what the readers leave in the record, printed by a small dump,
// agrees with objdump in both header orders; their literal pools and gp
// tables merge as worked out by hand; a ucode object is taken as one.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gptables.h"
#include "objload.h"
#include "pass2info.h"
#include "pools.h"

namespace {

// Collects standard output only. A command that cannot start gives an empty string and its exit
// status is dropped, so a failure shows up in what the caller compares.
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

// Writes the description, runs the writer and returns the object's bytes.
std::vector<unsigned char> make(const std::string &name, const std::string &desc,
                                const std::string &opts = "") {
  {
    // The inner scope closes the stream, so the whole description is on disk before the writer
    // opens it.
    std::ofstream f(name + ".desc");
    f << desc;
  }
  // The object's name also names its description: "ovfl.o" is made from "ovfl.o.desc", with the
  // options last on the command line.
  std::string cmd = std::string(MKCOFFOBJ) + " " + name + ".desc " + name + " " + opts;
  // An ASSERT needs a function returning void, so a failed writer is only recorded here and the
  // caller goes on with whatever file is there.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Indexed by the record's section numbers, so the order must match the S_ constants. It also fixes
// the order in which dump and from_objdump print, which lets the two texts be compared whole.
const char *kSecName[S_NSCN] = {".text", ".init", ".fini", ".rdata", ".data", ".lit8",
                                ".lit4", ".sdata", ".sbss", ".bss", ".lib", ".ucode"};
// Gives each section's index in the record's relocation arrays; -1 marks a section for which dump
// looks up no relocations.
const int kRelOf[S_NSCN] = {R_TEXT_I, R_INIT_I, R_FINI_I, R_RDATA_I, R_DATA_I, -1,
                            -1,       R_SDATA_I, -1,      -1,        -1,       -1};
// These must be spelled as objdump prints them, since the lines are compared as text. The 16
// entries cover every value left by the mask with 15 in dump.
const char *kRelName[16] = {"ABS",   "REFHALF", "REFWORD", "JMPADDR", "REFHI", "REFLO",
                            "GPREL", "LITERAL", "8",       "9",       "10",    "11",
                            "12",    "13",      "14",      "15"};

// What the readers left in the record: sections present with their sizes,
// relocation entries (address and type), externals (name, value, class).
std::string dump(const obj_file &o) {
  std::ostringstream s;
  char line[200];
  for (int k = 0; k < S_NSCN; ++k) {
    // An empty name marks a section the object does not have.
    if (!o.scn[k]->s_name[0]) continue;
    std::snprintf(line, sizeof line, "section %s %x\n", kSecName[k], unsigned(o.scn[k]->s_size));
    s << line;
  }
  for (int k = 0; k < S_NSCN; ++k) {
    if (kRelOf[k] < 0 || !o.relocs[kRelOf[k]]) continue;
    for (int i = 0; i < o.nreloc[kRelOf[k]]; ++i) {
      const reloc &r = o.relocs[kRelOf[k]][i];
      // objdump gives the offset in the section.
      std::snprintf(line, sizeof line, "reloc %s %x %s\n", kSecName[k],
                    unsigned(r.r_vaddr - o.scn[k]->s_vaddr), kRelName[r.r_type & 15]);
      s << line;
    }
  }
  // The value is printed in hex and the class in decimal; from_objdump has to use the same forms.
  for (int i = 0; i < o.hdr.iextMax; ++i) {
    std::snprintf(line, sizeof line, "extern %s %x %u\n", o.ext_names[i],
                  unsigned(o.ext[i].asym.value), unsigned(o.ext[i].asym.sc));
    s << line;
  }
  return s.str();
}

// The same from objdump's -h, -r and -t.
std::string from_objdump(const std::string &path, bool le) {
  const std::string fmt = le ? "ecoff-littlemips" : "ecoff-bigmips";
  std::ostringstream s;
  // Only lines that begin with a number, a name and a hex size pass the scan below, so titles and
  // flag lines drop out.
  std::istringstream h(run("objdump -b " + fmt + " -h " + path));
  std::string line;
  char name[64];
  unsigned idx, size;
  std::vector<std::pair<std::string, unsigned>> secs;
  while (std::getline(h, line))
    if (std::sscanf(line.c_str(), " %u %63s %x", &idx, name, &size) == 3) secs.push_back({name, size});
  // In the record's order.
  for (const char *n : kSecName)
    for (auto &x : secs)
      if (x.first == n) {
        char b[100];
        std::snprintf(b, sizeof b, "section %s %x\n", n, x.second);
        s << b;
      }
  std::istringstream r(run("objdump -b " + fmt + " -r " + path));
  std::string cur;
  std::vector<std::pair<std::string, std::string>> rels;
  while (std::getline(r, line)) {
    if (line.rfind("RELOCATION RECORDS FOR [", 0) == 0) {
      // 24 is the length of the prefix just matched, so "[.text]:" leaves ".text" as the current
      // section.
      cur = line.substr(24, line.find(']') - 24);
      continue;
    }
    unsigned off;
    char type[32];
    // Lines before the first heading must be passed over by the test of cur: a title starting
    // "a.o:" would otherwise scan as offset a and type ".o:".
    if (!cur.empty() && std::sscanf(line.c_str(), "%x %31s", &off, type) == 2) {
      char b[100];
      std::snprintf(b, sizeof b, "reloc %s %x %s\n", cur.c_str(), off, type);
      rels.push_back({cur, b});
    }
  }
  // Regrouped in the record's section order, with the entries of one section kept in the order
  // objdump gave them.
  for (int k = 0; k < S_NSCN; ++k)
    for (auto &x : rels)
      if (x.first == kSecName[k]) s << x.second;
  std::istringstream t(run("objdump -b " + fmt + " -t " + path));
  while (std::getline(t, line)) {
    unsigned value, st, sc, index;
    char kind;
    // All seven fields must be found, and the kind letter e keeps the externals while other
    // symbols are dropped. The class is read as hex here and printed in decimal, like dump's.
    if (std::sscanf(line.c_str(), "[%u] %c %x st %x sc %x indx %x %63s", &idx, &kind, &value, &st, &sc,
                    &index, name) == 7 &&
        kind == 'e') {
      char b[120];
      std::snprintf(b, sizeof b, "extern %s %x %u\n", name, value, sc);
      s << b;
    }
  }
  return s.str();
}

// Every test starts from fresh globals. cur_obj is cleared at the end because tests point it at a
// record held by one of their own locals.
struct CoffObjTest : ::testing::Test {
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

// The addresses follow on from each other: .text has six words, 0x18 bytes, and .rdata starts at
// the next multiple of 16, 0x20. Relocations are given by address, so the one at 0x28 in .data,
// which starts at 0x28, must come out as offset 0. Sections, relocations of five types and both
// kinds of external are thus covered by one description.
const char *kMixed = R"(
section .text text
  words 0x3c010000 0x8c220000 0x0c000000 0 0xc4200000 0x8f820000
  reloc 0 refhi 2
  reloc 4 reflo 2
  reloc 8 jmpaddr 0 extern
  reloc 16 literal 8
  reloc 20 gprel 1 extern
section .rdata rdata vaddr=0x20
  words 1 2
section .data data vaddr=0x28
  words 0
  reloc 0x28 refword 1 extern
  gp 8 0
  gp 0 0
  gp 8 4
section .lit8 lit8 vaddr=0x30
  double 2.5
section .sdata sdata vaddr=0x38
  words 7
  gp 8 0
  gp 0 0
  gp 8 4
section .sbss sbss size=8 vaddr=0x3c
symbols
file 1 m.c lang=1
proc 2 f value=0 line=3
lines 3 3 4 4 5 5
endproc value=0x18
static 3 s value=0x38 class=SData
endfile
global 4 g value=0x28 class=Data
extern 5 h proc
)";

TEST_F(CoffObjTest, DumpAgreesWithObjdump) {
  for (const char *opts : {"", "le"}) {
    // The empty option string is the big-endian run. Each order gets its own file name, so one run
    // cannot read the other's object.
    const bool le = *opts != 0;
    std::string path = std::string("mixed") + (le ? "_le" : "") + ".o";
    auto img = make(path, kMixed, opts);
    auto l = load_obj(img);
    // -1 means that loading ended without a fatal exit; the same holds for the status of
    // read_pass2_info below.
    ASSERT_EQ(l->status, -1) << l->err;
    EXPECT_EQ(l->rec.header_order, le ? 1 : 0);
    EXPECT_EQ(l->rec.target_order, le ? 1 : 0);
    cur_obj = &l->rec;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([] { read_pass2_info(1); }), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    std::string want = from_objdump(path, le);
    // A missing objdump or a changed output format fails here with the text it gave, before the
    // full comparison.
    EXPECT_NE(want.find("extern g 28"), std::string::npos) << want;
    EXPECT_EQ(dump(l->rec), want) << opts;
    free_pass2_info();
  }
}

TEST_F(CoffObjTest, OverflowedRelocationCount) {
  // Five relocations in .text plus the entry holding the count make 6. The single .data entry is
  // expected to stay at 1.
  auto img = make("ovfl.o", kMixed, "ovfl");
  auto l = load_obj(img);
  ASSERT_EQ(l->status, -1) << l->err;
  // The count read from the first entry covers that entry too.
  EXPECT_EQ(l->rec.nreloc[R_TEXT_I], 6);
  EXPECT_EQ(l->rec.nreloc[R_DATA_I], 1);
}

// Literal pools and gp tables of writer objects, merged by hand: a.o has
// 2.5 and 1.0 in .lit8 and 1.0f in .lit4; b.o, named after -nocount, has
// 1.0 (shared) and -0.0 in .lit8.  Their small-data tables {0,4},{8,12}
// and {0,20} make {0,16+32},{8,16+32}; b.o's sizes count at every -G.
TEST_F(CoffObjTest, PoolsAndGpTablesOfWriterObjects) {
  // Called once, before either object, because both objects add to the same merged tables.
  init_merge_gpt();
  auto a = load_obj(make("a.o", R"(
section .text text
  words 0
section .lit8 lit8
  double 2.5 1.0
section .lit4 lit4
  float 1.0
section .sdata sdata
  words 1 2 3
  gp 8 0
  gp 0 4
  gp 8 12
section .sbss sbss size=4
  gp 8 0
  gp 0 4
)"), "a.o");
  ASSERT_EQ(a->status, -1) << a->err;
  ::testing::internal::CaptureStderr();
  // a.o is merged before b.o is loaded, so its doubles come first in the pool: 2.5 at 0 and 1.0 at
  // 8.
  merge_gpts();
  merge_lits();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto b = load_obj(make("b.o", R"(
section .text text
  words 0
section .lit8 lit8
  double 1.0 -0.0
section .sdata sdata
  words 1 2 3 4 5
  gp 8 0
  gp 0 20
)"), "b.o");
  ASSERT_EQ(b->status, -1) << b->err;
  // Cleared only around the merges of b.o, which makes it the object named after -nocount.
  countflag = 0;
  ::testing::internal::CaptureStderr();
  merge_gpts();
  merge_lits();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  countflag = 1;

  // Looks up each word of a literal section in the merged pool. A double covers two words, so it
  // gives two neighbouring offsets.
  auto map = [](LoadedObj &o, ContentIndex c, ScnIndex s) {
    std::vector<uint32_t> v;
    for (int32_t x = 0; x < o.rec.scn[s]->s_size; x += 4) v.push_back(mlit_map(o.rec.contents[c], uint32_t(x)));
    return v;
  };
  EXPECT_EQ(map(*a, C_LIT8, S_LIT8), (std::vector<uint32_t>{0, 4, 8, 12}));
  EXPECT_EQ(map(*a, C_LIT4, S_LIT4), (std::vector<uint32_t>{0}));
  // The 1.0 of b.o lands on the one from a.o at 8, while -0.0 matches nothing and takes a new
  // place at 16.
  EXPECT_EQ(map(*b, C_LIT8, S_LIT8), (std::vector<uint32_t>{8, 12, 16, 20}));
  EXPECT_EQ(nlit8Max, 3);
  // Two of the three doubles are used by b.o, 1.0 and -0.0. Sharing 1.0 with a.o does not take it
  // out of this count.
  EXPECT_EQ(nocount_mlit8(), 2);
  ASSERT_EQ(sd_mgpt.count, 3);
  EXPECT_EQ(sd_mgpt.entries[1].g_value, 0);
  // Sizes are rounded up to 16 before they are added: 4 from a.o becomes 16 and 20 from b.o
  // becomes 32. In the next entry 12 also becomes 16, hence the same sum.
  EXPECT_EQ(sd_mgpt.entries[1].bytes, 16 + 32);
  EXPECT_EQ(sd_mgpt.entries[2].g_value, 8);
  EXPECT_EQ(sd_mgpt.entries[2].bytes, 16 + 32);
  // Entry 0 is the table's header. Only a.o has .sbss, so its 4 bytes, rounded to 16, are the
  // whole sum.
  ASSERT_EQ(sb_mgpt.count, 2);
  EXPECT_EQ(sb_mgpt.entries[1].bytes, 16);
  EXPECT_EQ(missing_gpts, 0);
}

TEST_F(CoffObjTest, UcodeObject) {
  {
    std::ofstream u("tiny.u");
    u << " LDC  J 4 10\n";
  }
  // The assembled file has to exist before make runs, because the description below takes tiny.B
  // as the contents of .ucode.
  std::string cmd = std::string(UCASM) + " tiny.u tiny.B";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto l = load_obj(make("tiny.o", R"(
magic 0x180
section .ucode ucode
  file tiny.B
symbols
file 1 u.c lang=1
endfile
global 2 v value=0 class=Data
)"));
  ASSERT_EQ(l->status, -1) << l->err;
  EXPECT_EQ(l->rec.objtype, T_UCODE);
  EXPECT_GT(l->rec.scn[S_UCODE]->s_size, 0);
  ASSERT_EQ(l->rec.hdr.iextMax, 1);
  EXPECT_STREQ(l->rec.ext_names[0], "v");
}

}  // namespace
