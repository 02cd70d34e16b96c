// vornic's listings on profiles built by hand: coverage runs, cache
// overlaps, the heavy and procedure listings with the quit rules, the
// only/exclude marking, sample listings, the list of procedures without
// line numbers and figures beyond 32 bits.  Every expected text is written
// out from the listing formats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "listing.h"

namespace {

using namespace vornic;

// status is whatever the captured function returned: the exit status for listing, but the final
// column in the Columns test.
struct Captured {
  std::string out, err;
  int status = 0;
};

// The text was written through a duplicated descriptor that shares this file's offset, so the
// offset stands at the end and must go back to the start before reading.
std::string read_all(FILE *f) {
  std::string s;
  std::rewind(f);
  char b[4096];
  size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  return s;
}

// Redirects descriptors 1 and 2 to temporary files while fn runs, which catches whatever is
// printed through stdout and stderr without fn knowing. fn has to return normally; after an exit
// or an exception the real streams would not be put back.
Captured capture(const std::function<int()> &fn) {
  // Text already buffered belongs to the real streams and would otherwise turn up in the captured
  // output.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE *o = std::tmpfile(), *e = std::tmpfile();
  int so = dup(1), se = dup(2);
  dup2(fileno(o), 1);
  dup2(fileno(e), 2);
  Captured c;
  c.status = fn();
  // This flush must come before the descriptors are restored, or the tail of fn's output would go
  // to the real streams and be missing from the result.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(so, 1);
  dup2(se, 2);
  close(so);
  close(se);
  c.out = read_all(o);
  c.err = read_all(e);
  std::fclose(o);
  std::fclose(e);
  return c;
}

// A profile under construction.
struct Profile {
  // The records point at one another, and a deque keeps its elements in place when it grows at the
  // end; a vector would move them and leave the pointers dangling. For the same reason a copied
  // Profile would still point into the original.
  std::deque<ProcRec> procs;
  std::deque<LineRec> lines;
  std::deque<BlockRec> blocks;
  std::deque<CallRec> calls;
  Statistics stats;

  // Adds a procedure that counts as entered, with the same figure for both invocation fields;
  // tests that need a procedure never entered clear the flag afterwards. The totals given here are
  // not derived from the lines added later, so the caller has to keep the two in agreement.
  ProcRec *proc(const char *name, const char *file, uint32_t addr, uint64_t cycles, uint32_t own, uint32_t instrs) {
    ProcRec &p = procs.emplace_back();
    p.name = name;
    p.file = file;
    p.address = addr;
    // A 64-bit figure is kept as two words, low word first: 6000000000 is stored as 1705032704 and
    // 1.
    p.cycles[0] = uint32_t(cycles);
    p.cycles[1] = uint32_t(cycles >> 32);
    p.own_invocations = p.invocations = own;
    p.entered = 1;
    p.instructions = instrs;
    stats.procs.push_back(&p);
    return &p;
  }
  // Appends to the end of the procedure's list, so the lines stand in the order of the calls.
  // Tests add them by ascending line number, with 0 for an unknown line.
  LineRec *line(ProcRec *p, uint32_t n, uint64_t cycles, uint32_t instrs) {
    LineRec &l = lines.emplace_back();
    l.proc = p;
    l.line = n;
    l.cycles[0] = uint32_t(cycles);
    l.cycles[1] = uint32_t(cycles >> 32);
    l.instructions = instrs;
    // Walking with a pointer to the link, not to the record, lets an empty list and a filled one
    // be extended by the same assignment; prev stays null for the first record.
    LineRec **at = &p->line_list;
    LineRec *prev = nullptr;
    while (*at) prev = *at, at = &(*at)->next;
    *at = &l;
    l.prev = prev;
    p->lines++;
    return &l;
  }
  // cache is the block's first word in the cache and instrs the number of words it takes from
  // there, so (0, 3) occupies words 0 to 2.
  BlockRec *block(ProcRec *p, uint32_t cache, uint32_t instrs, uint32_t count, LineRec *l) {
    BlockRec &b = blocks.emplace_back();
    b.cache = cache;
    b.num_instructions = instrs;
    b.count = count;
    b.min_line = l;
    BlockRec **at = &p->block_list;
    while (*at) at = &(*at)->next;
    *at = &b;
    p->blocks++;
    return &b;
  }
  // Puts the new record at the head, so the callers stand in reverse order of the calls made here;
  // a listing that shows them otherwise has sorted them itself. calls_in keeps the sum the
  // percentages can be checked against.
  void call(ProcRec *callee, LineRec *from, uint32_t count) {
    CallRec &c = calls.emplace_back();
    c.the_line = from;
    c.count = count;
    c.next = callee->callers;
    callee->callers = &c;
    callee->caller_records++;
    callee->calls_in += count;
  }
};

// Turns the default listing off, so that only the listings named in flags are printed.
Options listing_options(std::initializer_list<int> flags) {
  Options o;
  o.default_listing = false;
  for (int f : flags) o.word[f] = 1;
  return o;
}

std::string rule() { return std::string(82, '-') + "\n"; }
// The text may have at most 72 characters. With more, the unsigned subtraction wraps round to a
// huge number and the string constructor throws.
std::string box(const std::string &text) { return "*  " + text + std::string(72 - text.size(), ' ') + "*\n"; }
// A banner that follows another one in the run.
std::string banner(std::initializer_list<const char *> lines, bool first = false) {
  // A form feed separates listings, so only the first banner of a run goes without one.
  std::string s = first ? "" : "\f\n";
  s += rule();
  for (const char *l : lines) s += box(l);
  return s + rule() + "\n";
}

const std::string kCoverageBanner =
    banner({"-t[estcoverage] using basic-block counts;", "sorted alphabetically by procedure name;",
            "the compiler emitted code for these lines, but the code was unexecuted"},
           true);

TEST(VornicListing, CoverageRuns) {
  Profile p;
  p.stats.files.kinds = kKindBlockCounts;
  // Lines 10, 11 and 14 unexecuted, no executed record between: one run.
  ProcRec *a = p.proc("alpha", "a.c", 0x1000, 20, 1, 5);
  p.line(a, 9, 20, 2);
  p.line(a, 10, 0, 1);
  p.line(a, 11, 0, 1);
  p.line(a, 14, 0, 1);
  // Line 12 ran between them: two runs.
  ProcRec *b = p.proc("beta", "b.c", 0x2000, 7, 1, 4);
  p.line(b, 10, 0, 1);
  p.line(b, 11, 0, 1);
  p.line(b, 12, 7, 1);
  p.line(b, 14, 0, 1);
  // Line 0 never counts as unexecuted, and ends a run.
  ProcRec *c = p.proc("gamma", "g.c", 0x3000, 3, 1, 4);
  p.line(c, 0, 0, 1);
  p.line(c, 4, 0, 1);
  p.line(c, 5, 3, 1);
  p.line(c, 6, 0, 1);
  // A procedure whose lines all ran prints nothing, nor does one never entered.
  ProcRec *d = p.proc("delta", "d.c", 0x4000, 5, 1, 1);
  p.line(d, 3, 5, 1);
  ProcRec *e = p.proc("eps", "e.c", 0x5000, 0, 0, 1);
  e->entered = 0;
  p.line(e, 3, 0, 1);
  Options o = listing_options({kTestcoverage});
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kCoverageBanner +
                       "alpha (a.c), line(s):\n10-14\n\n"
                       "beta (b.c), line(s):\n10-11,   14\n\n"
                       "gamma (g.c), line(s):\n4,       6\n\n"
                       "\n");

  // Nothing unexecuted at all.
  Profile q;
  q.stats.files.kinds = kKindBlockCounts;
  q.line(q.proc("delta", "d.c", 0x4000, 5, 1, 1), 3, 5, 1);
  Options o2 = listing_options({kTestcoverage});
  EXPECT_EQ(capture([&] { return listing(o2, q.stats, TextLayout()); }).out, kCoverageBanner + "(none)\n\n");
}

TEST(VornicListing, CacheOverlaps) {
  Profile p;
  p.stats.files.kinds = kKindBlockCounts;
  ProcRec *a = p.proc("p", "f.c", 0x1000, 300, 100, 3);
  ProcRec *b = p.proc("q", "g.c", 0x2000, 14, 7, 2);
  LineRec *la = p.line(a, 5, 300, 3);
  LineRec *lb = p.line(b, 0, 14, 2);
  // Same cache word, 3 and 2 instructions, counts 100 and 7: two words
  // overlap, demerit 7.
  p.block(a, 0, 3, 100, la);
  // Words 0 to 2 and 0 to 1 share two words, and the smaller of 100 and 7 is 7, so the sum of
  // demerit times overlap is 2 * 7 = 14.
  p.block(b, 0, 2, 7, lb);
  // A block that never ran takes no part; one further on overlaps nothing.
  p.block(a, 1, 4, 0, la);
  // Word 9 lies outside the others, so its count of 50 adds nothing to the sum.
  p.block(b, 9, 1, 50, lb);
  Options o = listing_options({});
  o.word[kBlocks] = 64;
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  EXPECT_EQ(r.out, banner({"-b[locks] using basic block counts",
                           "basic blocks which overlap in the cache; 'demerit' is the number of",
                           "cycles executed in the less-used of the blocks"},
                          true) +
                       "\nSum of (demerit * overlap) for these overlaps: 14\n\n"
                       "Overlap At cache    Demerit   Line File\n"
                       "(words)     word\n\n"
                       "      2        0          7      5 p (f.c)\n"
                       "                                 ? q (g.c)\n"
                       "\n");

  // Shifted by four words: the start is printed in hexadecimal.
  p.blocks[0].cache = p.blocks[1].cache = 0x14;
  Options o2 = listing_options({});
  o2.word[kBlocks] = 64;
  r = capture([&] { return listing(o2, p.stats, TextLayout()); });
  // Both blocks now start at word 20, printed as 0x14, where the start at word 0 was printed as a
  // plain 0.
  EXPECT_NE(r.out.find("      2     0x14          7      5 p (f.c)\n"), std::string::npos) << r.out;

  // No overlap at all.
  p.blocks[1].cache = 3;
  // The first block stays at words 20 to 22 and the second moves to 3 and 4. The block at words 1
  // to 4 would meet it there, but its count is zero, so no pair is left.
  Options o3 = listing_options({});
  o3.word[kBlocks] = 64;
  r = capture([&] { return listing(o3, p.stats, TextLayout()); });
  EXPECT_NE(r.out.find("for these overlaps: 0\n\nOverlap At cache    Demerit   Line File\n(words)     word\n\n(none)\n\n"),
            std::string::npos)
      << r.out;
}

// Four procedures of 50, 30, 15 and 5 cycles (100 in all).
struct Ranked : Profile {
  // With 100 cycles in all, each procedure's percentage equals its cycle count. The invocations 5,
  // 3, 15 and 1 add up to 24 and give a different order from the cycles, so the two procedure
  // forms cannot be confused.
  Ranked() {
    stats.files.kinds = kKindBlockCounts;
    line(proc("big", "b.c", 0x100, 50, 5, 4), 1, 50, 4);
    line(proc("mid", "m.c", 0x200, 30, 3, 2), 2, 30, 2);
    line(proc("small", "s.c", 0x300, 15, 15, 3), 3, 15, 3);
    line(proc("tiny", "t.c", 0x400, 5, 1, 1), 4, 5, 1);
  }
};

const std::string kCycleHead = banner({"-p[rocedures] using basic-block counts;",
                                       "sorted in descending order by the number of cycles executed in each",
                                       "procedure; unexecuted procedures are excluded"},
                                      true) +
                               "100 cycles\n\n"
                               "    cycles %cycles  cum %     cycles  bytes procedure (file)\n"
                               "                               /call  /line\n\n";
// 50 cycles over 5 calls make 10 per call, and 4 instructions of 4 bytes on a single line make 16
// bytes per line. The cumulative column is fixed in these rows, so they fit only where all the
// rows before them are listed too.
const char *kRowBig = "        50   50.00  50.00         10     16 big (b.c)\n";
const char *kRowMid = "        30   30.00  80.00         10      8 mid (m.c)\n";
const char *kRowSmall = "        15   15.00  95.00          1     12 small (s.c)\n";
const char *kRowTiny = "         5    5.00 100.00          5      4 tiny (t.c)\n";

TEST(VornicListing, CycleFormAndQuitModes) {
  // Each mode reads the number n in its own way. At 10 percent, small with 15 stays and tiny with
  // 5 goes. At 50 percent cumulative, big reaches exactly 50 and mid is still listed, while small,
  // coming after 80, is not.
  struct Case {
    QuitMode mode;
    uint32_t n;
    std::vector<std::string> exclude;
    std::string rows;
  } cases[] = {
      {kQuitNone, 0, {}, std::string(kRowBig) + kRowMid + kRowSmall + kRowTiny + "\n"},
      // The excluded procedure still takes its position among the top
      // three, and small's cumulative column follows big only.
      {kQuitCount, 3, {"mid"}, std::string(kRowBig) + "        15   15.00  65.00          1     12 small (s.c)\n\n"},
      {kQuitPercent, 10, {}, std::string(kRowBig) + kRowMid + kRowSmall + "\n"},
      {kQuitCumulative, 50, {}, std::string(kRowBig) + kRowMid + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.mode));
    Ranked p;
    Options o = listing_options({kProcedures});
    o.quit_mode = c.mode;
    o.word[kQuit] = c.n;
    o.exclude = c.exclude;
    Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
    EXPECT_EQ(r.status, 0);
    // The cycle form comes first; the invocation form follows.
    std::string cycle = r.out.substr(0, r.out.find("\f\n"));
    // Only the text before the second banner is compared, so the invocation form is not checked
    // here.
    EXPECT_EQ(cycle, kCycleHead + c.rows);
  }
}

TEST(VornicListing, InvocationFormClockAndBanners) {
  Ranked p;
  Options o = listing_options({kProcedures});
  // A clock rate adds the seconds column. At 100 megahertz the 100 cycles last one microsecond,
  // which four decimals show as 0.0000.
  o.clock = 100;
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  std::string expected =
      banner({"-p[rocedures] using basic-block counts;",
              "sorted in descending order by the number of cycles executed in each",
              "procedure; unexecuted procedures are excluded"},
             true) +
      "100 cycles (0.0000 seconds at 100.00 megahertz)\n\n"
      "    cycles %cycles  cum %  seconds     cycles  bytes procedure (file)\n"
      "                                        /call  /line\n\n"
      "        50   50.00  50.00   0.0000         10     16 big (b.c)\n"
      "        30   30.00  80.00   0.0000         10      8 mid (m.c)\n"
      "        15   15.00  95.00   0.0000          1     12 small (s.c)\n"
      "         5    5.00 100.00   0.0000          5      4 tiny (t.c)\n"
      "\n" +
      banner({"-p[rocedures] using invocation counts;", "sorted in descending order by number of calls per procedure;",
              "unexecuted procedures are excluded"}) +
      "24 invocations total\n\n"
      "     calls  %calls    cum%    bytes procedure (file)\n\n"
      "        15   62.50   62.50       12 small (s.c)\n"
      "         5   20.83   83.33       16 big (b.c)\n"
      "         3   12.50   95.83        8 mid (m.c)\n"
      "         1    4.17  100.00        4 tiny (t.c)\n"
      "\n";
  // The second form ranks by calls, so small leads with 15 of 24, or 62.50 percent, and big
  // follows with 20.83 to reach 83.33.
  EXPECT_EQ(r.out, expected);
}

TEST(VornicListing, OnlyWithUnknownNameListsNothing) {
  Ranked p;
  Options o = listing_options({kProcedures});
  o.only = {"nosuch"};
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: -exclude or -only routine 'nosuch' not found\n");
  // An unknown name makes the status 1 but does not stop the listing: the heading still gives the
  // full 100 cycles, with no procedure under it.
  EXPECT_EQ(r.out.substr(0, r.out.find("\f\n")), kCycleHead + "(none)\n\n");

  // -only with a known name: that one alone; the totals still count all
  // procedures, -Only leaves the others out of them.
  Ranked q;
  Options o2 = listing_options({kProcedures});
  o2.only = {"mid"};
  r = capture([&] { return listing(o2, q.stats, TextLayout()); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find("\f\n")), kCycleHead + "        30   30.00  30.00         10      8 mid (m.c)\n\n");
  Ranked s;
  Options o3 = listing_options({kProcedures});
  o3.only = {"mid"};
  // This flag takes the unlisted procedures out of the total, so mid's 30 cycles become 100
  // percent of 30 where they were 30 percent of 100.
  o3.word[kOnlyAll] = 1;
  r = capture([&] { return listing(o3, s.stats, TextLayout()); });
  EXPECT_NE(r.out.find("30 cycles\n\n"), std::string::npos);
  EXPECT_NE(r.out.find("        30  100.00 100.00         10      8 mid (m.c)\n"), std::string::npos) << r.out;
}

TEST(VornicListing, HeavyAndLines) {
  Profile p;
  p.stats.files.kinds = kKindBlockCounts;
  ProcRec *a = p.proc("p", "f.c", 0x100, 40, 1, 3);
  p.line(a, 3, 30, 2);
  p.line(a, 4, 10, 1);
  ProcRec *b = p.proc("q", "g.c", 0x200, 60, 2, 3);
  p.line(b, 0, 60, 3);
  Options o = listing_options({kHeavy, kLines});
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  // The procedure column is 41 characters wide: 8 for a name such as "q (g.c) " and 33 blanks.
  // Where -lines repeats a procedure, the whole column is left blank.
  std::string pad33(33, ' ');
  // Every recorded line ran: the heavy listing ends after the last one.
  std::string expected =
      banner({"-h[eavy] using basic-block counts;", "sorted in descending order by the number of cycles executed in each",
              "line; unexecuted lines are excluded"},
             true) +
      "procedure (file)                           line bytes     cycles      %  cum %\n\n"
      "q (g.c) " + pad33 + "     ?    12         60  60.00  60.00\n"
      "p (f.c) " + pad33 + "     3     8         30  30.00  90.00\n"
      "p (f.c) " + pad33 + "     4     4         10  10.00 100.00\n"
      "\n" +
      banner({"-l[ines] using basic-block counts;", "grouped by procedure, sorted by cycles executed per procedure;",
              "'?' means that line number information is not available."}) +
      "procedure (file)                           line bytes     cycles %cycles\n\n"
      "q (g.c) " + pad33 + "     ?    12         60  60.00\n"
      "p (f.c) " + pad33 + "     3     8         30  30.00\n" +
      std::string(41, ' ') + "     4     4         10  10.00\n"
      "\n";
  // The heavy form ranks single lines, 60, 30 and 10. The lines form ranks procedures by their
  // totals, 60 for q and 40 for p, and keeps each one's lines together.
  EXPECT_EQ(r.out, expected);

  // No line ran.
  Profile z;
  z.stats.files.kinds = kKindBlockCounts;
  z.line(z.proc("p", "f.c", 0x100, 0, 1, 1), 3, 0, 1);
  Options o2 = listing_options({kHeavy});
  r = capture([&] { return listing(o2, z.stats, TextLayout()); });
  const std::string tail = " cum %\n\n(none)\n\n";
  // Without this check, output shorter than the tail would make the unsigned subtraction below
  // wrap round, and substr would throw.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(VornicListing, DensityAndZero) {
  Ranked p;
  // Never run after entry: listed by -zero only.
  ProcRec *idle = p.proc("idle", "i.c", 0x500, 0, 0, 2);
  p.line(idle, 9, 0, 2);
  Options o = listing_options({kDensity, kZero});
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  // Densities: big 50/4 -> 13, mid 30/2 -> 15, small 15/3 -> 5, tiny 5.
  // small and tiny tie at 5 and list alphabetically.
  std::string expected =
      banner({"-d[ensity] using basic block counts", "procedures with nonzero cycles, sorted by cycles-per-instruction"},
             true) +
      "    cycles        cum      cum procedure (file)\n"
      "    /instr     cycles   instrs\n\n"
      "        15         30        2 mid (m.c)\n"
      "        13         80        6 big (b.c)\n"
      "         5         95        9 small (s.c)\n"
      "         5        100       10 tiny (t.c)\n" +
      banner({"-z[ero] using invocation counts;", "unexecuted procedures, sorted alphabetically by name"}) +
      "idle (i.c)\n\n";
  // The cumulative columns follow the density order: mid's 30 cycles and 2 instructions, then
  // big's 50 and 4 for 80 and 6. No blank line stands between the last density row and the next
  // form feed.
  EXPECT_EQ(r.out, expected);
}

TEST(VornicListing, InvocationsWithUnknownTarget) {
  Profile p;
  p.stats.files.kinds = kKindBlockCounts;
  ProcRec *m = p.proc("main", "m.c", 0x100, 50, 1, 10);
  LineRec *l12 = p.line(m, 12, 40, 8);
  LineRec *l0 = p.line(m, 14, 10, 2);
  ProcRec *f = p.proc("f", "f.c", 0x200, 30, 4, 3);
  p.line(f, 3, 30, 3);
  ProcRec *never = p.proc("cold", "c.c", 0x300, 0, 0, 2);
  never->entered = 0;
  LineRec *lc = p.line(never, 7, 0, 2);
  // The name '?' marks a call target that is not known; the listing adds the address to tell such
  // targets apart, giving ?0x340.
  ProcRec *unknown = p.proc("?", "?", 0x340, 0, 0, 0);
  unknown->entered = 0;
  p.call(f, l12, 3);
  p.call(f, l0, 1);
  // This record has count 0 and a caller that was never entered, so its row shows '?' for both
  // figures and comes after the counted ones.
  p.call(f, lc, 0);
  p.call(unknown, l12, 2);
  Options o = listing_options({kInvocations});
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  std::string expected =
      banner({"-i[nvocations] using basic-block counts;",
              "the called procedures are sorted in descending order by number of",
              "calls; a '?' in the columns marked '#calls' or 'line' means that data", "is unavailable."},
             true) +
      "called procedure  #calls %calls  from line, calling procedure (file):\n\n"
      "f                      3  75.00         12  main (m.c)\n"
      "                       1  25.00         14  main (m.c)\n"
      "                       ?      ?          7  cold (c.c)\n"
      "?0x340                 2 100.00         12  main (m.c)\n"
      "\n";
  // f was called 3 + 1 = 4 times, which gives 75.00 and 25.00 percent. Percentages are taken per
  // called procedure, so the single caller of ?0x340 has 100.00.
  EXPECT_EQ(r.out, expected);
}

TEST(VornicListing, SamplesOnly) {
  Profile p;
  p.stats.files.kinds = kKindSamples;
  // Shown as 8.00 bytes in the heading, four times this figure.
  p.stats.files.text_per_cell = 2;
  // The samples add up to 100, so each is 1 percent, and the heading's 1.0000 seconds make it a
  // hundredth of a second: 60 samples are 0.6000 seconds. c has none and is left out.
  p.proc("a", "a.c", 0x100, 0, 0, 0)->samples = 60;
  p.proc("b", "b.c", 0x200, 0, 0, 0)->samples = 40;
  p.proc("c", "c.c", 0x300, 0, 0, 0)->samples = 0;
  Options o = listing_options({kProcedures, kHeavy});
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  EXPECT_EQ(r.status, 0);
  // A listing that the data cannot support is refused with a message, but the others are still
  // printed and the status stays 0.
  EXPECT_EQ(r.err, "Without basic block counts, cannot do -heavy\n");
  EXPECT_EQ(r.out, banner({"-p[rocedures] using pc-sampling;",
                           "sorted in descending order by total time spent in each procedure;",
                           "unexecuted procedures excluded"},
                          true) +
                       "Each sample covers 8.00 byte(s) for 1% of 1.0000 seconds\n\n"
                       "%time     seconds  cum %   cum sec  procedure (file)\n\n"
                       " 60.0      0.6000   60.0      0.60 a (a.c)\n"
                       " 40.0      0.4000  100.0      1.00 b (b.c)\n"
                       "\n");
  // -zero needs invocation or block counts.
  Options o2 = listing_options({kZero});
  r = capture([&] { return listing(o2, p.stats, TextLayout()); });
  EXPECT_EQ(r.err, "Without invocation counts or basic block counts, cannot do -zero\n");
  EXPECT_EQ(r.out, "");
}

TEST(VornicListing, ProceduresWithoutLineNumbers) {
  Profile p;
  p.stats.files.kinds = kKindBlockCounts;
  ProcRec *b = p.proc("beta", "b.c", 0x100, 10, 1, 2);
  p.line(b, 0, 10, 2);
  ProcRec *a = p.proc("alpha", "a.c", 0x200, 0, 0, 2);
  a->entered = 0;
  p.line(a, 5, 0, 2);
  ProcRec *c = p.proc("with_lines", "w.c", 0x300, 4, 1, 2);
  p.line(c, 5, 4, 2);
  ProcRec *g = p.proc("gamma", "g.c", 0x900, 3, 1, 1);  // at .init and beyond
  p.line(g, 0, 3, 1);
  TextLayout layout;
  layout.has_init = true;
  layout.init_start = 0x900;
  Options o = listing_options({kZero});
  Captured r = capture([&] { return listing(o, p.stats, layout); });
  EXPECT_EQ(r.err, banner({"We do not know the source line numbers for these routines:"}, true) +
                       "beta (b.c),                             alpha*(a.c)\n");
  // The banner on standard output follows it after a form feed.
  EXPECT_EQ(r.out.substr(0, 2), "\f\n");
  // With -zalto nothing is starred, and entered procedures with lines are left out.
  Options o2 = listing_options({kZero});
  o2.word[kZalto] = 1;
  r = capture([&] { return listing(o2, p.stats, layout); });
  EXPECT_EQ(r.err, banner({"We do not know the source line numbers for these routines:"}, true) + "beta (b.c)\n");
  // Without .init, no list.
  Options o3 = listing_options({kZero});
  r = capture([&] { return listing(o3, p.stats, TextLayout()); });
  EXPECT_EQ(r.err, "");
}

TEST(VornicListing, FiguresBeyond32Bits) {
  Profile p;
  p.stats.files.kinds = kKindBlockCounts;
  // 6e9 and 2e9 cycles, invocations of 60 and 20 million (a hundred times
  // either passes 2^32).
  p.line(p.proc("hot", "h.c", 0x100, 6000000000ull, 60000000, 3), 1, 6000000000ull, 3);
  // This figure fits in 32 bits by itself; it is the sum of 14000000000 and the 6000000000 of the
  // other two procedures that do not.
  p.line(p.proc("warm", "w.c", 0x200, 2000000000ull, 20000000, 1), 2, 2000000000ull, 1);
  p.line(p.proc("once", "o.c", 0x300, 6000000000ull, 1, 1), 3, 6000000000ull, 1);
  Options o = listing_options({kProcedures});
  Captured r = capture([&] { return listing(o, p.stats, TextLayout()); });
  EXPECT_NE(r.out.find("14000000000 cycles\n"), std::string::npos) << r.out;
  // 6e9 of 14e9 is 42.857 %; a call of "once" takes all its 6e9 cycles.
  // hot and once tie and list alphabetically.
  EXPECT_NE(r.out.find("6000000000   42.86  42.86        100     12 hot (h.c)\n"), std::string::npos) << r.out;
  // The widest case: one call takes all the cycles, so the cycles-per-call column needs ten digits
  // too. The cumulative figure is 12 of 14, or 85.71.
  EXPECT_NE(r.out.find("6000000000   42.86  85.71 6000000000      4 once (o.c)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2000000000   14.29 100.00        100      4 warm (w.c)\n"), std::string::npos) << r.out;
  // The one call of once shows in this total but is too small to move hot's share from 75.00.
  EXPECT_NE(r.out.find("80000001 invocations total\n"), std::string::npos);
  EXPECT_NE(r.out.find("  60000000   75.00   75.00       12 hot (h.c)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  20000000   25.00  100.00        4 warm (w.c)\n"), std::string::npos) << r.out;
}

TEST(VornicListing, Columns) {
  // Entries go to the next multiple of the width after the separator, and
  // to a new line when they would pass column 80.
  Captured r = capture([] {
    // Column 0 means a fresh line, so no separator is written; each later call first writes the
    // one that closes the entry before it. That is why the last entry has none after it.
    int c = columnify(stdout, "abc", 9, 0, ',');
    c = columnify(stdout, "de", 9, c, ',');
    c = columnify(stdout, "012345678901234567890123456789012345678901234567890123456789012", 9, c, ',');
    c = columnify(stdout, "x", 9, c, ',');
    return c;
  });
  // After "de," the column is 12 and the next stop 18, where 63 characters would end at 81, so a
  // new line is begun. There the separator ends at 64, the next stop is 72, and x leaves the
  // column at 73.
  EXPECT_EQ(r.out, "abc,     de,\n012345678901234567890123456789012345678901234567890123456789012,        x");
  EXPECT_EQ(r.status, 73);
  // A hundred times 50000000 is 5000000000, which does not fit in 32 bits.
  EXPECT_DOUBLE_EQ(percent(50000000, 100000000), 50.0);
  // A total of zero gives 0 and not a division by zero, which matters for profiles in which
  // nothing ran.
  EXPECT_DOUBLE_EQ(percent(1, 0), 0.0);
}

}  // namespace
