// Reading an input's headers and pass-1 tables: the magic table and its
// rule, section classification, relocation counts, symbolic tables with
// their names, gp tables and literal pools, in both header orders, apart or
// in one piece, at a member offset, through the file or from its bytes read
// at opening; and every bad or cut object ending in its format error.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coffimg.h"
#include "inputfile.h"
#include "pass1info.h"
#include "tables.h"
#include "tt.h"

namespace {

std::vector<unsigned char> lit_bytes(std::initializer_list<unsigned> v) {
  std::vector<unsigned char> b;
  for (unsigned x : v) b.push_back(static_cast<unsigned char>(x));
  return b;
}

// The object the tests start from and then alter. They reach sections by position (0 is .text, 1
// .data, 3 .lit8, 4 .lit4), so a new section belongs at the end. Sizes, relocation counts and
// names here are repeated as expected values below.
CoffImage sample() {
  CoffImage c;
  c.ah.magic = 0x107;
  c.ah.gp_value = 0x8010;
  std::vector<unsigned char> text(16, 0x11), data(8, 0x22), sdata(4, 0x33);
  c.sections.push_back(sec(".text", STYP_TEXT, text, 2));
  c.sections.push_back(sec(".data", STYP_DATA, data, 1, {{0, 0}, {8, 8}}));
  c.sections.push_back(sec(".sdata", STYP_SDATA, sdata, 0, {{0, 0}, {4, 4}}));
  c.sections.push_back(sec(".lit8", STYP_LIT8, lit_bytes({1, 2, 3, 4, 5, 6, 7, 8})));
  c.sections.push_back(sec(".lit4", STYP_LIT4, lit_bytes({9, 10, 11, 12})));
  c.sections.push_back(sec(".bss", STYP_BSS, {}, 0, {}, 64));
  c.files = {{"a.c"}, {""}};
  c.rfds = {0, 1};
  c.externals = {{"main", 0x10, 1, 6, 0}, {"printf", 0, 6, 6, 0}};
  return c;
}

// One input and the outcome of reading it. It owns the descriptor and the record's data, so it has
// to outlive every look at rec.
struct Loaded {
  obj_file rec{};
  int fd = -1;
  std::string err;
  int status = 0;  // -1 when read_pass1_info returned
  ~Loaded() {
    free_obj_file_data(&rec);
    if (fd >= 0) close(fd);
  }
};

// Writes the image behind `offset` junk bytes and reads it as the member
// at that offset: through the file, or with `bytes` from the file's bytes
// as pass 1 reads them when it opens an input.
void load(Loaded &l, const std::vector<unsigned char> &img, int offset = 0, int kind = K_OBJECT,
          int64_t member_size = 0, bool bytes = false) {
  // Counts across all tests, so each load writes a new file and never one that an earlier Loaded
  // still holds open.
  static int seq;
  std::string path = "obj" + std::to_string(seq++) + ".o";
  {
    // The enclosing block closes the stream, which puts all the bytes in the file before open()
    // below.
    std::ofstream f(path, std::ios::binary);
    // Filler that is not zero, so headers looked for at the start of the file instead of at the
    // member are not found.
    std::vector<char> junk(size_t(offset), char(0xee));
    f.write(junk.data(), std::streamsize(junk.size()));
    f.write(reinterpret_cast<const char *>(img.data()), std::streamsize(img.size()));
  }
  l.fd = open(path.c_str(), O_RDONLY);
  l.rec.name = const_cast<char *>("x.o");
  l.rec.fd = l.fd;
  l.rec.kind = uint8_t(kind);
  l.rec.member_offset = offset;
  // A member_size of 0 stands for the whole image, so an empty member can't be asked for.
  l.rec.member_size = member_size ? member_size : int64_t(img.size());
  if (bytes) {
    const input_file in = open_input_file(l.fd);
    // A fatal assertion can only return from a void function, which is why results go into l. If
    // it fails, status stays 0, which is neither the -1 of a clean read nor the 1 of an error.
    ASSERT_NE(in.bytes, nullptr);
    // The pointer is to the member's first byte, not the file's, so the reader's offsets count
    // from the member either way.
    l.rec.image = in.bytes + offset;
  }
  // read_pass1_info takes no argument: it works on the record that cur_obj points at.
  cur_obj = &l.rec;
  ::testing::internal::CaptureStderr();
  l.status = exit_status([] { read_pass1_info(); });
  l.err = ::testing::internal::GetCapturedStderr();
}

// Tests that read several objects call SetUp by hand before a case, to start it from fresh state
// without a new fixture.
struct Pass1Test : ::testing::Test {
  void SetUp() override {
    fresh();
    progname = "telmar";
  }
  void TearDown() override {
    // The record was a local of the test body and is gone by now, so the pointer is dropped before
    // the globals are reset.
    cur_obj = nullptr;
    reset_globals();
  }
};

// How one object is stored: header_order 0 is big-endian and 1 little-endian, apart splits up the
// symbol and gp tables, offset is the junk ahead of it, and bytes selects reading from memory.
struct Layout {
  int header_order;
  bool apart;
  int offset;
  bool bytes;
};

class Pass1Layouts : public Pass1Test, public ::testing::WithParamInterface<Layout> {};

TEST_P(Pass1Layouts, ReadsEveryTable) {
  CoffImage c = sample();
  c.header_order = GetParam().header_order;
  c.apart = GetParam().apart;
  Loaded l;
  load(l, c.build(), GetParam().offset, K_OBJECT, 0, GetParam().bytes);
  ASSERT_EQ(l.status, -1) << l.err;
  EXPECT_EQ(l.err, "");
  obj_file &o = l.rec;
  EXPECT_EQ(o.objtype, T_COFF);
  // Stays 0 in both header orders: the target's order comes from the magic number, not from how
  // the headers were written.
  EXPECT_EQ(o.target_order, 0);
  EXPECT_EQ(o.header_order, GetParam().header_order);
  EXPECT_EQ(o.ah->gp_value, 0x8010);
  EXPECT_EQ(o.scn[S_TEXT]->s_size, 16);
  EXPECT_EQ(o.scn[S_BSS]->s_size, 64);
  // A section the object lacks points at the shared zero header, not at null, so its size can be
  // read without a test.
  EXPECT_EQ(o.scn[S_INIT], &zero_scnhdr);
  EXPECT_EQ(o.xscn[1].hdr, &zero_scnhdr);
  EXPECT_EQ(o.nreloc[R_TEXT_I], 2);
  EXPECT_EQ(o.nreloc[R_DATA_I], 1);
  EXPECT_EQ(o.nreloc[R_INIT_I], 0);
  EXPECT_EQ(o.symtab_ordered, GetParam().apart ? 0 : 1);
  EXPECT_EQ(o.gpt_ordered, GetParam().apart ? 0 : 1);
  // Holds in every layout: apart does not part .lit8 from .lit4.
  EXPECT_EQ(o.lits_ordered, 1);
  ASSERT_EQ(o.hdr.ifdMax, 2);
  EXPECT_STREQ(o.fd_names[0], "a.c");
  // The second file's name is the empty string, which is recorded as null.
  EXPECT_EQ(o.fd_names[1], nullptr);
  ASSERT_EQ(o.hdr.iextMax, 2);
  EXPECT_STREQ(o.ext_names[0], "main");
  EXPECT_STREQ(o.ext_names[1], "printf");
  EXPECT_EQ(o.ext[0].asym.value, 0x10);
  EXPECT_EQ(o.ext[1].asym.sc, 6u);
  EXPECT_EQ(o.rfd[1], 1);
  ASSERT_NE(o.gpt[G_DATA], nullptr);
  EXPECT_EQ(o.gpt[G_DATA][1].g_value, 8);
  EXPECT_EQ(o.gpt[G_SDATA][1].bytes, 4);
  // Unlike a missing section header, a missing gp table is a null pointer and must be tested for.
  EXPECT_EQ(o.gpt[G_SBSS], nullptr);
  EXPECT_EQ(o.contents[C_LIT8][7], 8);
  EXPECT_EQ(o.contents[C_LIT4][0], 9);
  // Gives back the symbol and gp tables of cur_obj, which is still this record, and nulls their
  // pointers.
  free_pass1_info();
  EXPECT_EQ(o.fdr, nullptr);
  EXPECT_EQ(o.ss, nullptr);
  EXPECT_EQ(o.gpt[G_DATA], nullptr);
  EXPECT_NE(o.contents[C_LIT8], nullptr);  // the pools stay for later passes
}

// The first four cross header order with apart at offset 0; the next two move the member into the
// file; the last two repeat the first and sixth from memory. Offset 68 is where an ar archive's
// first member has its data, after 8 bytes of magic and a 60-byte header.
INSTANTIATE_TEST_SUITE_P(Orders, Pass1Layouts,
                         ::testing::Values(Layout{0, false, 0, false}, Layout{1, false, 0, false},
                                           Layout{0, true, 0, false}, Layout{1, true, 0, false},
                                           Layout{0, false, 100, false}, Layout{1, true, 68, false},
                                           Layout{0, false, 0, true}, Layout{1, true, 68, true}));

// Checks first what each magic number says of type and target order, then how check_magic combines
// the variants of successive inputs.
TEST_F(Pass1Test, MagicTableAndRule) {
  struct Case {
    uint16_t magic;  // as written in the header order below
    int header_order;
    int objtype, target, stored;
  } cases[] = {
      {0x160, 0, T_COFF, 0, 0}, {0x140, 0, T_COFF, 0, 0}, {0x163, 0, T_COFF, 0, 0},
      {0x162, 0, T_COFF, 1, 0}, {0x142, 0, T_COFF, 1, 0}, {0x166, 0, T_COFF, 1, 0},
      {0x160, 1, T_COFF, 0, 1}, {0x140, 1, T_COFF, 0, 1}, {0x163, 1, T_COFF, 0, 1},
      {0x162, 1, T_COFF, 1, 1}, {0x142, 1, T_COFF, 1, 1}, {0x166, 1, T_COFF, 1, 1},
      {0x180, 0, T_UCODE, 0, 0}, {0x182, 0, T_UCODE, 1, 0},
  };
  for (const auto &k : cases) {
    SetUp();
    CoffImage c = sample();
    c.magic = k.magic;
    c.header_order = k.header_order;
    Loaded l;
    load(l, c.build());
    ASSERT_EQ(l.status, -1) << std::hex << k.magic << " " << l.err;
    EXPECT_EQ(l.rec.objtype, k.objtype);
    EXPECT_EQ(l.rec.target_order, k.target);
    EXPECT_EQ(l.rec.header_order, k.stored);
  }
  // The rule as the results show it: 0 gives way to a later variant, 2 is raised by 6 but not by
  // 3, and neither 3 nor 6 is lowered by a 2 that follows. So 3, 0, 2, 6 stays at 3, while 2, 6
  // ends at 6.
  struct Seq {
    std::vector<int> variants;
    int result;
  } seqs[] = {{{3, 0, 2, 6}, 3}, {{2, 6}, 6}, {{2, 3}, 2}, {{0, 3}, 3}, {{0}, 0},
              {{6, 2}, 6},       {{2, 2}, 2}};
  for (const auto &s : seqs) {
    // check_magic builds on the value left by the call before, so each sequence has to start from
    // 0.
    telmar_magic = 0;
    for (int v : s.variants) check_magic(v);
    EXPECT_EQ(telmar_magic, s.result);
  }
  // Through the reader: a little-endian MIPS I object, then MIPS II.
  SetUp();
  // No SetUp inside this loop: the second object must meet the value left by the first, as in the
  // sequence 2, 6 above.
  for (uint16_t m : {0x162, 0x166}) {
    CoffImage c = sample();
    c.magic = m;
    Loaded l;
    load(l, c.build());
  }
  EXPECT_EQ(telmar_magic, 6);
}

TEST_F(Pass1Test, ClassificationAndCounts) {
  CoffImage c = sample();
  c.sections[0].flags = STYP_TEXT | STYP_DATA;  // two rows: the first decides
  // With this flag the count comes from the first relocation entry, giving 3 where plain sample()
  // gives 1.
  c.sections[1].flags |= S_NRELOC_OVFL;
  c.sections[1].overflow_count = 3;
  c.sections.push_back(sec(".xdata", 0x02400000, std::vector<unsigned char>(4, 1), 1));
  Loaded l;
  load(l, c.build());
  ASSERT_EQ(l.status, -1) << l.err;
  EXPECT_EQ(l.rec.scn[S_TEXT]->s_size, 16);
  // The size is that of .data, so the section with both flags took the text slot alone and did not
  // make .data a duplicate.
  EXPECT_EQ(l.rec.scn[S_DATA]->s_size, 8);
  EXPECT_EQ(l.rec.nreloc[R_DATA_I], 3);  // from the first entry, below 65536
  // A section type without a slot of its own in scn goes to the xscn list, with its type and
  // relocation count beside it.
  EXPECT_EQ(l.rec.xscn[0].type, 13);
  EXPECT_EQ(l.rec.xscn[0].nreloc, 1);
}

TEST_F(Pass1Test, NoOptionalHeaderAndNoSymbols) {
  // Set before the load because the default optional header takes its version stamp from here.
  vstamp = 0x30a;
  CoffImage c = sample();
  c.opthdr = false;
  c.symbolic = false;
  Loaded l;
  load(l, c.build());
  ASSERT_EQ(l.status, -1);
  EXPECT_EQ(l.err, "telmar:\nx.o: no optional header, assuming an OMAGIC file\n");
  EXPECT_EQ(warnings, 1);
  // The record points at one shared default header, not at a copy of its own.
  EXPECT_EQ(l.rec.ah, &default_aouthdr);
  EXPECT_EQ(l.rec.ah->magic, 0x107);
  EXPECT_EQ(l.rec.ah->vstamp, 0x30a);
  EXPECT_EQ(l.rec.ah->gprmask, 0xffffffffu);
  EXPECT_EQ(l.rec.ah->cprmask[3], 0xffffffffu);
  EXPECT_EQ(l.rec.ah->gp_value, 0);
  // Without symbolic tables the counts are 0, so loops over them do nothing.
  EXPECT_EQ(l.rec.hdr.iextMax, 0);
  EXPECT_NE(l.rec.gpt[G_DATA], nullptr);  // still read
  EXPECT_NE(l.rec.contents[C_LIT4], nullptr);
  // A ucode object draws no warning.
  SetUp();
  CoffImage u = sample();
  u.magic = 0x180;
  u.opthdr = false;
  Loaded lu;
  load(lu, u.build());
  EXPECT_EQ(lu.status, -1);
  EXPECT_EQ(lu.err, "");
}

TEST_F(Pass1Test, Lit4AloneIsReadFromItsOwnOffset) {
  CoffImage c = sample();
  // .lit4 can't be found here as the tail of the .lit8 pool; its own section header has to place
  // it.
  c.sections[3].bytes.clear();  // empty .lit8
  c.sections[4].bytes = lit_bytes({1, 2, 3, 4, 5, 6, 7, 8});
  Loaded l;
  load(l, c.build());
  ASSERT_EQ(l.status, -1) << l.err;
  EXPECT_EQ(l.rec.contents[C_LIT8], nullptr);
  EXPECT_EQ(l.rec.contents[C_LIT4][7], 8);
}

TEST_F(Pass1Test, FormatErrors) {
  // Each row spoils one thing in a new sample. The name "a.c" takes 4 bytes with its terminator,
  // so an rss of 4 is the first value out of range. The .text2 row shows that flags, not names,
  // make a duplicate, and the swapped ucode row that this magic is accepted in one header order
  // only.
  struct Case {
    const char *what;
    void (*change)(CoffImage &);
    const char *message;
    int kind;
  } cases[] = {
      {"magic", [](CoffImage &c) { c.magic = 0x1234; }, "bad file magic number\n", K_OBJECT},
      {"ucode swapped", [](CoffImage &c) { c.magic = 0x180; c.header_order = 1; },
       "bad file magic number\n", K_OBJECT},
      {"duplicate", [](CoffImage &c) { c.sections.push_back(sec(".text2", STYP_TEXT)); },
       "more than one .text section in the file\n", K_OBJECT},
      {"unknown", [](CoffImage &c) { c.sections.push_back(sec(".odd", 0x02100000)); },
       "unknown type of section\n", K_OBJECT},
      {"lit8", [](CoffImage &c) { c.sections[3].bytes.resize(12); },
       ".lit8 section size not a multiple of 8\n", K_OBJECT},
      {"lit4", [](CoffImage &c) { c.sections[4].bytes.resize(6); },
       ".lit4 section size not a multiple of 4\n", K_OBJECT},
      {"rss at cbSs", [](CoffImage &c) { c.files[0].rss_override = 4; },
       "bad rss in file table entry in FDISS_TO_STR\n", K_OBJECT},
      {"rss past strings", [](CoffImage &c) { c.files[1].cbSs_extra = 100; c.files[1].rss_override = 50; },
       "bad rss in file table entry in FDISS_TO_STR\n", K_OBJECT},
      {"old ucode", [](CoffImage &c) { c.magic = 0x180; c.vstamp = 0x11d; },
       "has an old symbol table, must be recompiled\n", K_OBJECT},
  };
  for (const auto &k : cases)
    for (bool bytes : {false, true}) {
      SetUp();
      CoffImage c = sample();
      k.change(c);
      Loaded l;
      load(l, c.build(), 0, k.kind, 0, bytes);
      EXPECT_EQ(l.status, 1) << k.what;
      // The whole text is compared, so a stray warning ahead of the error fails too.
      EXPECT_EQ(l.err, std::string("telmar:\nObject file format error in: x.o: ") + k.message) << k.what;
    }
  // An unknown section of a shared object is passed over.
  SetUp();
  CoffImage c = sample();
  c.sections.push_back(sec(".odd", 0x02100000));
  Loaded l;
  load(l, c.build(), 0, K_SHARED);
  EXPECT_EQ(l.status, -1) << l.err;
}

TEST_F(Pass1Test, OptionalHeaderOfUnknownSize) {
  std::vector<unsigned char> img = sample().build();
  // The field is two bytes at offset 16 of the file header; this is its low byte, so the size
  // becomes 28.
  img[17] = 28;  // f_opthdr, big-endian
  Loaded l;
  load(l, img);
  EXPECT_EQ(l.status, 1);
  EXPECT_EQ(l.err, "telmar:\nObject file format error in: x.o: optional header of unknown size\n");
}

// Every cut of the object, and every byte of its headers and tables
// spoilt, ends either in a clean read or in the format error.
TEST_F(Pass1Test, CutAndSpoiltObjects) {
  for (int order : {0, 1}) {
    CoffImage c = sample();
    c.header_order = order;
    c.apart = order == 1;
    std::vector<unsigned char> img = c.build();
    // Starts at 1 because load takes a member size of 0 as the full image.
    for (size_t n = 1; n < img.size(); n += 3) {
      // The member ends early; the file does not.  Read from the file's
      // bytes it ends in the same error.
      std::string errs[2];
      for (bool bytes : {false, true}) {
        SetUp();
        Loaded l;
        // The bytes past n are really there, so a read beyond the member would succeed; only a
        // check against member_size can produce the error.
        load(l, img, 8, K_OBJECT, int64_t(n), bytes);
        ASSERT_EQ(l.status, 1) << n;
        ASSERT_NE(l.err.find("Object file format error in: x.o: "), std::string::npos) << l.err;
        errs[bytes] = l.err;
      }
      EXPECT_EQ(errs[0], errs[1]) << n;
    }
    for (size_t k = 0; k < img.size(); ++k) {
      // XOR makes sure the byte changes: 0x10 becomes 0xef, then 0x90. The second value flips only
      // the top bit, which makes a small big-endian count or offset negative or huge.
      for (unsigned char v : {0xff, 0x80}) {
        SetUp();
        std::vector<unsigned char> bad = img;
        bad[k] ^= v;
        Loaded l;
        load(l, bad);
        // Both results are allowed, since many bytes, such as section contents, can change without
        // harming the format.
        ASSERT_TRUE(l.status == -1 || l.status == 1) << k;
      }
    }
  }
}

}  // namespace

namespace {

// Returns what the command prints on standard output. Its exit status is dropped, so a failed
// command shows only as missing text.
std::string run_cmd(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The reader's sections against objdump's view of the same object.
TEST_F(Pass1Test, SectionsAsObjdumpSeesThem) {
  for (int order : {0, 1}) {
    SetUp();
    CoffImage c = sample();
    c.symbolic = false;
    c.header_order = order;
    c.magic = order ? 0x162 : 0x160;  // objdump reads headers in the target's order
    auto img = c.build();
    std::string path = "dump" + std::to_string(order) + ".o";
    {
      std::ofstream f(path, std::ios::binary);
      f.write(reinterpret_cast<const char *>(img.data()), std::streamsize(img.size()));
    }
    std::string target = order ? "ecoff-littlemips" : "ecoff-bigmips";
    std::string out = run_cmd("mips-linux-gnu-objdump -b " + target + " -h " + path);
    Loaded l;
    // Loaded at offset 0, so the file offsets in its section headers compare directly with those
    // objdump prints.
    load(l, img);
    ASSERT_EQ(l.status, -1) << l.err;
    struct Want {
      const char *name;
      int index;
    } wants[] = {{".text", S_TEXT}, {".data", S_DATA}, {".sdata", S_SDATA},
                 {".lit8", S_LIT8},  {".lit4", S_LIT4}, {".bss", S_BSS}};
    for (const auto &w : wants) {
      std::istringstream in(out);
      std::string line;
      bool seen = false;
      while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string idx, name, size, vma, lma, off;
        // Headings, flag lines and other sections lack six fields or have another second word, and
        // are skipped.
        if (!(ls >> idx >> name >> size >> vma >> lma >> off) || name != w.name) continue;
        seen = true;
        // objdump prints sizes in hex without a prefix, hence base 16: 00000010 is the 16 bytes of
        // .text.
        EXPECT_EQ(uint32_t(l.rec.scn[w.index]->s_size), std::stoul(size, nullptr, 16)) << w.name;
        // .bss takes no room in the file, so its offset is not compared.
        if (w.index != S_BSS) {
          EXPECT_EQ(uint32_t(l.rec.scn[w.index]->s_scnptr), std::stoul(off, nullptr, 16)) << w.name;
        }
      }
      // Without this an empty listing would pass, as no comparison above would run.
      EXPECT_TRUE(seen) << w.name << "\n" << out;
    }
  }
}

}  // namespace
