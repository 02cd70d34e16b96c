// vornic on MIPS COFF programs whose symbolic tables the symtab layer writes
// (through the test-only object writer): Pascal nesting, a Fortran alternate
// entry, two procedures at one address, line numbers in the listings, and
// the call-shared listings with lines and a joined alternate name.  The
// expected texts are worked out by hand from the blocks and counts given.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "prof_test_util.h"

namespace {

using namespace proftest;

std::string vornic_bin() { return std::string(VORNIC_BIN); }

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  char b[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(b, sizeof b, f, ap);
  va_end(ap);
  return b;
}

void write_words(const std::string &name, const std::vector<uint32_t> &w) {
  std::string b;
  for (uint32_t v : w)
    for (int s = 24; s >= 0; s -= 8) b.push_back(char(v >> s));
  std::ofstream(name, std::ios::binary) << b;
}

uint32_t be32(const std::string &b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}
void set_be32(std::string &b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = char(v >> (24 - 8 * k));
}

// The text of both fixtures: eight or twelve words, never run (the counts
// are given), that the hash covers.
const std::vector<uint32_t> kText = {0x27bdfff8, 0xafbf0004, 0x24040001, 0x00801021, 0x8fbf0004, 0x03e00008,
                                     0x27bd0008, 0x00000000, 0x24020001, 0x03e00008, 0x00000000, 0x00000000};

uint32_t hash_of(size_t words) {
  uint32_t h = 0;
  for (size_t k = 0; k < words; ++k) h = (h << 5 | h >> 27) ^ kText[k];
  return h;
}

std::string text_directive(size_t words) {
  std::string s = "section .text text vaddr=0x400000\n  words";
  for (size_t k = 0; k < words; ++k) s += fmt(" 0x%x", kText[k]);
  return s + "\n";
}

void make(const std::string &name, const std::string &desc) {
  std::ofstream(name + ".desc") << desc;
  Result r = run(std::string(MKCOFFOBJ_BIN) + " " + name + ".desc " + name);
  ASSERT_EQ(r.status, 0) << r.err;
  run("touch -d 2000-01-01 " + name);
}

// The rows of a line listing: name column of 41 characters on a
// procedure's first row, blanks on the others.
std::string line_row(const std::string &name_file, unsigned line, unsigned bytes, unsigned cycles, double pct) {
  std::string col = name_file.empty() ? std::string(41, ' ') : name_file + " " + std::string(40 - name_file.size(), ' ');
  return col + fmt("%6u %5u %10u %6.2f\n", line, bytes, cycles, pct);
}

// Pascal's outer.inner, Fortran's alternate entry falt within fmain, and
// syn1 and syn2 at one address.  Blocks at words 0, 4, 6, 8 and 10 ran 5,
// 3, 2, 7 and 0 times.
TEST(VornicSymtab, NestingAlternatesAndSynonyms) {
  make("nest", text_directive(12) +
                   "symbols\n"
                   "file 1 p.p lang=1\n"
                   "proc 2 outer value=0x400000\nlines 10 10 11 11\n"
                   "proc 3 inner static value=0x400010\nlines 20 21\nendproc value=8\n"
                   "endproc value=0x18\nendfile\n"
                   "file 4 f.f lang=2\n"
                   "proc 5 fmain value=0x400018\nlines 30 31\n"
                   "proc 6 falt value=0x400020\nlines 32 33\nendproc value=8\n"
                   "endproc value=0x10\nendfile\n"
                   "file 7 s.s lang=3\n"
                   "proc 8 syn1 value=0x400028\nendproc value=8\n"
                   "proc 9 syn2 value=0x400028\nlines 40 41\nendproc value=8\n"
                   "endfile\n");
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t h = hash_of(12);
  write_words("nest.Addrs", {0x0F0E0010, h, 0, 4, 6, 8, 10, 12});
  write_words("nest.Counts", {0x0F0E0011, h, 5, 3, 2, 7, 0});
  Result r = run(vornic_bin() + " -zalto -debug -lines nest");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("new_proc p.p outer.inner 0x400010\n"), std::string::npos) << r.err;
  // The reports of the walk come before the listings.
  size_t listing = r.out.find(std::string(82, '-'));
  ASSERT_NE(listing, std::string::npos);
  const std::string walk = r.out.substr(0, listing);
  EXPECT_NE(walk.find("\n\nfalt is an alternate entry within fmain (f.f)\n"
                      "syn2 and syn1 (s.s) synonymous: using latter\n"),
            std::string::npos)
      << walk;
  // falt's lines and cycles are fmain's: 4 + 14.  44 cycles in all.
  EXPECT_NE(r.err.find("2 fmain, f=f.f, addr=400018, s=0, oi=2, ci=0 c=18, m=1 l=4 i=4\n"
                       "line 30 in proc at 400018, instr 1 cycles 2\n"
                       "line 31 in proc at 400018, instr 1 cycles 2\n"
                       "line 32 in proc at 400018, instr 1 cycles 7\n"
                       "line 33 in proc at 400018, instr 1 cycles 7\n"
                       "3 falt, f=f.f, addr=400020, s=0, oi=7, ci=0 c=0, m=1 l=0 i=0\n"
                       "4 syn2, f=s.s, addr=400028, s=0, oi=0, ci=0 c=0, m=1 l=2 i=2\n"),
            std::string::npos)
      << r.err;
  std::string want = line_row("outer (p.p)", 10, 8, 10, 22.73) + line_row("", 11, 8, 10, 22.73) +
                     line_row("fmain (f.f)", 30, 4, 2, 4.55) + line_row("", 31, 4, 2, 4.55) +
                     line_row("", 32, 4, 7, 15.91) + line_row("", 33, 4, 7, 15.91) +
                     line_row("outer.inner (p.p)", 20, 4, 3, 6.82) + line_row("", 21, 4, 3, 6.82) +
                     line_row("syn2 (s.s)", 40, 4, 0, 0) + line_row("", 41, 4, 0, 0) + "\n";
  size_t rows = r.out.find("%cycles\n\n");
  ASSERT_NE(rows, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(rows + 9), want);
}

// A file whose last procedure runs past its own lines (padding before the
// next file): the words past them have line 0, not the next file's lines.
// Blocks at words 0 and 4 ran 5 and 3 times.  Address files whose entries
// lie past the text, or go on after its end, are refused.
TEST(VornicSymtab, LinesStopAtTheFileAndAddressesAtTheText) {
  make("pad", text_directive(8) +
                  "symbols\n"
                  "file 1 a.c\nproc 2 pa value=0x400000\nlines 10 11\nendproc value=0x10\nendfile\n"
                  "file 3 b.c\nproc 4 pb value=0x400010\nlines 20 21 22 23\nendproc value=0x10\nendfile\n");
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t h = hash_of(8);
  write_words("pad.Addrs", {0x0F0E0010, h, 0, 4, 8});
  write_words("pad.Counts", {0x0F0E0011, h, 5, 3});
  Result r = run(vornic_bin() + " -zalto -debug pad");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("0 pa, f=a.c, addr=400000, s=0, oi=5, ci=0 c=20, m=1 l=3 i=4\n"
                       "line 0 in proc at 400000, instr 2 cycles 10\n"
                       "line 10 in proc at 400000, instr 1 cycles 5\n"
                       "line 11 in proc at 400000, instr 1 cycles 5\n"
                       "1 pb, f=b.c, addr=400010, s=0, oi=3, ci=0 c=12, m=1 l=4 i=4\n"),
            std::string::npos)
      << r.err;

  struct {
    const char *what;
    std::vector<uint32_t> addrs;
  } damaged[] = {
      {"an entry past the text", {0x0F0E0010, h, 0, 4, 20, 8}},
      {"an entry at the text's end before the last", {0x0F0E0010, h, 0, 4, 8, 8}},
      {"entries out of order", {0x0F0E0010, h, 0, 4, 2, 8}},
  };
  for (auto &d : damaged) {
    SCOPED_TRACE(d.what);
    write_words("bad.Addrs", d.addrs);
    write_words("bad.Counts", {0x0F0E0011, h, 5, 3, 1});
    Result b = run(vornic_bin() + " -zalto pad bad.Addrs bad.Counts");
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.err, "vornic: Error: the bbaddrs file does not fit the executable's text\n");
  }
}

// The same kind of program marked call-shared: a with its alternate entry
// b at its own address (b has a line index and no highest line), c, and d
// that never ran.  Blocks at words 0, 4 and 6 ran 5, 3 and 0 times.
TEST(VornicSymtab, CallSharedListingWithLines) {
  make("cs", text_directive(8) +
                 "symbols\n"
                 "file 1 c.f lang=2\n"
                 "proc 2 a value=0x400000\nlines 10 10 11 11\n"
                 "proc 3 b value=0x400000\nlines 10\nendproc value=0\n"
                 "endproc value=0x10\n"
                 "proc 4 c value=0x400010\nlines 20 21\nendproc value=8\n"
                 "proc 5 d value=0x400018\nlines 30 31\nendproc value=8\n"
                 "endfile\n");
  ASSERT_FALSE(HasFatalFailure());
  // Call-shared (both bits of 0x3000 in the file header's flags), and b's
  // highest line taken away.
  std::string img = slurp("cs");
  ASSERT_GT(img.size(), 20u);
  img[18] = char(uint8_t(img[18]) | 0x30);
  const uint32_t symptr = be32(img, 8);
  ASSERT_LT(uint64_t(symptr) + 96, img.size());
  const uint32_t pd = be32(img, symptr + 28), npd = be32(img, symptr + 24);
  ASSERT_EQ(npd, 4u);
  ASSERT_EQ(be32(img, pd + 52 + 0), 0x400000u);  // b
  ASSERT_NE(be32(img, pd + 52 + 8), 0xFFFFFFFFu);  // with a line index
  set_be32(img, pd + 52 + 44, 0xFFFFFFFFu);
  std::ofstream("cs", std::ios::binary) << img;
  run("touch -d 2000-01-01 cs");
  const uint32_t h = hash_of(8);
  write_words("cs.Addrs", {0x0F0E0010, h, 0, 4, 6, 8});
  write_words("cs.Counts", {0x0F0E0011, h, 5, 3, 0});

  Result r = run(vornic_bin() + " -zalto -procedures cs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string rule = std::string(78, '-') + "\n";
  std::string want =
      "a/b (c.f)\n\tBlock #0 has 5 counts\n"
      "c (c.f)\n\tBlock #0 has 3 counts\n"
      "d (c.f)\n\tBlock #0 has 0 counts\n"
      "\n\f\n" + rule +
      "* -p[rocedures] using basic block counts;                                    *\n"
      "*  sorted in descending order by number of cycles per procedure;             *\n"
      "*  unexecuted procedures are excluded;                                       *\n"
      "*  cycle/inst column contains cycles divided by the static inst count;       *\n" +
      rule +
      "\n26 cycles\n\n"
      "    cycles %cycles  cum %     cycles cycles procedure (file)\n"
      "                               /call  /inst\n\n"
      "        20   76.92  76.92          4      5 a/b (c.f line 10)\n"
      "         6   23.08 100.00          2      3 c (c.f line 20)\n"
      "\n\f\n" + rule +
      "* -p[rocedures] using invocation counts;                                     *\n"
      "*  sorted in descending order by number of calls per procedure;              *\n"
      "*  unexecuted procedures are excluded;                                       *\n"
      "*  inst column is a static number of instructions;                           *\n"
      "*  %coverage column contains the percent inst executed;                      *\n" +
      rule +
      "\n8 calls\n\n"
      "     calls  %calls    cum%      inst %coverage procedure (file)\n\n"
      "         5   62.50   62.50         4    100.00 a/b (c.f line 10)\n"
      "         3   37.50  100.00         2    100.00 c (c.f line 20)\n"
      "\n\f\n" + rule +
      "* -h[eavy] using basic block counts;                                         *\n"
      "*  sorted in descending order by number of cycles per line;                  *\n"
      "*  unexecuted lines are excluded;                                            *\n"
      "*  inst column contains distinct executed instructions for this line;        *\n" +
      rule +
      "\nprocedure (file)                           line  inst     cycles      %  cum %\n\n"
      "a/b (c.f)                                    10     2         10  38.46  38.46\n"
      "a/b (c.f)                                    11     2         10  38.46  76.92\n"
      "c (c.f)                                      20     1          3  11.54  88.46\n"
      "c (c.f)                                      21     1          3  11.54 100.00\n";
  size_t body = r.out.find(" \n\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(r.out.substr(body + 3), want);
}

// The refusals of the executable's layout, each with its text and status 1.
TEST(VornicSymtab, LayoutRefusals) {
  const std::string text = "section .text text vaddr=0x400000\n  words 0 0 0 0\n";
  struct Case {
    std::string name, desc, args, err;
  } cases[] = {
      {"notext", "section .data data vaddr=0x10000000\n  words 1 2\n", "", "Cannot read text section header\n"},
      {"initgap", text + "section .init init vaddr=0x400020\n  words 0\n", "", ".init section must follow .text section\n"},
      {"finigap", text + "section .init init vaddr=0x400010\n  words 0\nsection .fini fini vaddr=0x400018\n  words 0\n",
       "", ".fini section must follow .text section\n"},
      {"lib", text + "section .lib lib\n  words 8 8 0 0 0 0 0 0\n", "",
       "Sorry, to use 'vornic' you must relink with non-shared libraries\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.name, c.desc);
    ASSERT_FALSE(HasFatalFailure());
    Result r = run(vornic_bin() + " -zalto " + c.name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  Result r = run(vornic_bin() + " -zalto nosuch");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vornic: Error: Cannot open nosuch\n");

  // A call-shared program: the options its listing cannot serve, the first
  // of -feedback, -density, -testcoverage and -merge that is set.
  make("cshared", text);
  ASSERT_FALSE(HasFatalFailure());
  std::string img = slurp("cshared");
  img[18] = char(uint8_t(img[18]) | 0x30);
  std::ofstream("cshared", std::ios::binary) << img;
  for (const char *opts : {"-merge m -testcoverage -feedback f", "-merge m -testcoverage", "-merge m"}) {
    SCOPED_TRACE(opts);
    Result o = run(vornic_bin() + " -zalto " + opts + " cshared");
    EXPECT_EQ(o.status, 1);
    const char *first = std::string(opts).find("-feedback") != std::string::npos ? "-feedback"
                        : std::string(opts).find("-testcoverage") != std::string::npos ? "-testcoverage"
                                                                                       : "-merge";
    EXPECT_EQ(o.err, fmt("Option %s is not supported for shared object yet\n", first));
  }
  // Bits 0x2000 alone: a shared object.
  img[18] = char((uint8_t(img[18]) & ~0x30) | 0x20);
  std::ofstream("cshared", std::ios::binary) << img;
  Result so = run(vornic_bin() + " -zalto cshared");
  EXPECT_EQ(so.status, 1);
  EXPECT_EQ(so.err, "Profiling shared libraries is not currently supported\n");
}

// An alternate entry at an address of its own keeps the calls that enter
// there and is listed among the calls as an alternate entry; having no
// instructions of its own does not end the call listing.  Blocks at words
// 0, 2 and 4 ran 5, 9 and 3 times; e enters a at word 2.
TEST(VornicSymtab, CallSharedAlternateOfItsOwn) {
  make("alt", text_directive(8) +
                  "symbols\n"
                  "file 1 e.f lang=2\n"
                  "proc 2 a value=0x400000\nlines 10 10 11 11\n"
                  "proc 3 e value=0x400008\nlines 11\nendproc value=0\n"
                  "endproc value=0x10\n"
                  "proc 4 c value=0x400010\nlines 20 20 20 20\nendproc value=0x10\n"
                  "endfile\n");
  ASSERT_FALSE(HasFatalFailure());
  std::string img = slurp("alt");
  img[18] = char(uint8_t(img[18]) | 0x30);
  const uint32_t symptr = be32(img, 8), pd = be32(img, symptr + 28);
  ASSERT_EQ(be32(img, pd + 52), 0x400008u);  // e
  set_be32(img, pd + 52 + 44, 0xFFFFFFFFu);
  std::ofstream("alt", std::ios::binary) << img;
  run("touch -d 2000-01-01 alt");
  const uint32_t h = hash_of(8);
  write_words("alt.Addrs", {0x0F0E0010, h, 0, 2, 4, 8});
  write_words("alt.Counts", {0x0F0E0011, h, 5, 9, 3});
  Result r = run(vornic_bin() + " -zalto alt");
  ASSERT_EQ(r.status, 0) << r.err;
  // a: 2 words x 5 + 2 x 9 = 28 cycles; c: 4 x 3 = 12.  Calls: 5 + 9 + 3.
  EXPECT_NE(r.out.find("\n40 cycles\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n17 calls\n\n"
                       "     calls  %calls    cum%      inst %coverage procedure (file)\n\n"
                       "         9   52.94   52.94 alternate    entry e (e.f line 11)\n"
                       "         5   29.41   82.35         4    100.00 a (e.f line 10)\n"
                       "         3   17.65  100.00         4    100.00 c (e.f line 20)\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
