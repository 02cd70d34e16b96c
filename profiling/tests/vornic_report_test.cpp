// vornic's listings against reality: programs instrumented by zalto and run
// under qemu, their listings compared with stored listings (golden/report_*)
// or texts worked out here from qemu's own count of every address, the
// procedures nm finds in each object, objdump's instructions and the trip
// counts the C source fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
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

std::string rule() { return std::string(82, '-') + "\n"; }
std::string banner(std::initializer_list<const char *> lines, bool first = false) {
  std::string s = first ? "" : "\f\n";
  s += rule();
  for (const char *l : lines) s += "*  " + std::string(l) + std::string(72 - std::string(l).size(), ' ') + "*\n";
  return s + rule() + "\n";
}

// Descending by a figure; equal figures alphabetically.
template <class Key>
std::vector<const Proc *> ranked(const std::vector<Proc> &procs, Key key) {
  std::vector<const Proc *> v;
  for (const Proc &p : procs) v.push_back(&p);
  std::sort(v.begin(), v.end(), [&](const Proc *a, const Proc *b) {
    if (key(a) != key(b)) return key(a) > key(b);
    return a->name < b->name;
  });
  return v;
}

struct Program {
  const char *prog;
  std::vector<std::string> objects;
};

std::string golden(const std::string &name) { return slurp(std::string(REPORT_GOLDEN) + "/" + name); }

// The source files vornic names are the compiler's temporaries: the stored
// listings carry "@FILE1@", "@FILE2@", ... in link order in their place,
// and a name column padded to 40 characters as the placeholder would be.
std::vector<std::string> source_files(const std::vector<Proc> &procs) {
  std::vector<std::string> files;
  for (const Proc &p : procs)
    if (std::find(files.begin(), files.end(), p.file) == files.end()) files.push_back(p.file);
  return files;
}
std::string neutral(const std::string &s, const std::vector<std::string> &files) {
  std::istringstream in(s);
  std::string out;
  for (std::string l; std::getline(in, l);) {
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string real = " (" + files[k] + ")", ph = " (@FILE" + std::to_string(k + 1) + "@)";
      const size_t at = l.find(real);
      if (at != std::string::npos && at > 0 && l.find(' ') == at) {
        // A leading name column: the display, a space and padding to 41.
        const size_t end = at + real.size(), spaces = l.find_first_not_of(' ', end);
        const size_t want = 1 + size_t(std::max(1, 40 - int(end)));
        if (spaces != std::string::npos && spaces - end >= want) {
          const size_t width = at + ph.size();
          l = l.substr(0, at) + ph + std::string(1 + size_t(std::max(1, 40 - int(width))), ' ') + l.substr(end + want);
        }
      }
      for (size_t p = 0; (p = l.find(real, p)) != std::string::npos;) l.replace(p, real.size(), ph);
    }
    out += l + "\n";
  }
  return out;
}

// qemu's figures for each procedure, the ones the stored listings were
// worked out from.
std::string proc_counts(const std::vector<Proc> &procs) {
  return neutral([&] {
    std::string s;
    for (const Proc &p : procs) {
      s += fmt("%s (%s): %u words, %llu cycles, %llu entries", p.name.c_str(), p.file.c_str(), p.instrs,
               (unsigned long long)p.cycles, (unsigned long long)p.own);
      for (const Proc::Site &site : p.sites)
        s += fmt("; called from %s %llu times", site.from->name.c_str(), (unsigned long long)site.count);
      s += "\n";
    }
    return s;
  }(), source_files(procs));
}

// The eight listings of the loop program and static_exe, without line
// numbers (GNU's assembler writes none, so every line column is "?"),
// against stored listings worked out from qemu's figures for each
// procedure: its words, cycles, entries and call sites.  Those figures are
// stored beside the listings and checked against qemu's on every run, so
// that a changed compiler shows as changed counts, not as a fault of the
// listings.
TEST(VornicReport, ListingsEqualTheStoredOnes) {
  const Program programs[] = {{"loops", {"loops.o"}}, {"static_exe", {"fx1.o", "fx2.o"}}};
  for (const Program &pg : programs) {
    SCOPED_TRACE(pg.prog);
    instrument_and_run({pg.prog, false});
    std::vector<Proc> procs = measure(pg.prog, pg.objects);
    ASSERT_FALSE(procs.empty());
    const std::string name = std::string("report_") + pg.prog;
    EXPECT_EQ(proc_counts(procs), golden(name + "_counts.txt"))
        << "qemu's counts differ from those the stored listings were worked out from";
    Result r = run(vornic_bin() + " -zalto -procedures -clock 100 -invocations -heavy -lines -density -testcoverage "
                   "-zero " + pg.prog);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    size_t at = r.out.find(rule());
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(neutral(r.out.substr(at), source_files(procs)), golden(name + ".txt"));

    // Trip counts the source fixes.
    std::map<std::string, uint64_t> own;
    for (const Proc &p : procs) own[p.name] = p.own;
    if (pg.prog == std::string("loops")) {
      EXPECT_EQ(own["leaf"], 10u);
      EXPECT_EQ(own["fall"], 8u);
      EXPECT_EQ(own["depth"], 6u);
      EXPECT_EQ(own["put_num"], 5u);
      EXPECT_EQ(own["main"], 1u);
    } else {
      EXPECT_EQ(own["classify"], 5u);
      EXPECT_EQ(own["widen"], 0u);
    }
  }
}

// The default listings, a name left out, a quit rule, an unknown name and
// a block listing without its cache size, on the loop program.
TEST(VornicReport, DefaultsAndSelections) {
  instrument_and_run({"loops", false});
  Result all = run(vornic_bin() + " -zalto loops");
  ASSERT_EQ(all.status, 0) << all.err;
  // Without listing options: the two procedure forms and the heavy listing.
  size_t cyc = all.out.find("*  -p[rocedures] using basic-block counts;");
  size_t inv = all.out.find("*  -p[rocedures] using invocation counts;");
  size_t heavy = all.out.find("*  -h[eavy] using basic-block counts;");
  EXPECT_TRUE(cyc != std::string::npos && inv != std::string::npos && heavy != std::string::npos) << all.out;
  EXPECT_TRUE(cyc < inv && inv < heavy);
  // Two banners in a row are separated by a form feed and a newline.
  EXPECT_NE(all.out.find("\n\n\f\n" + rule() + "*  -p[rocedures] using invocation counts;"), std::string::npos);
  EXPECT_EQ(all.out.find("-l[ines]"), std::string::npos);

  Result ex = run(vornic_bin() + " -zalto -procedures -exclude main -quit 2 loops");
  ASSERT_EQ(ex.status, 0) << ex.err;
  // main, excluded, still takes the first of the two positions of the
  // cycle form: put_num alone is listed.
  std::string cycle_part = ex.out.substr(ex.out.find("cycles\n\n"), ex.out.find("\f\n") - ex.out.find("cycles\n\n"));
  EXPECT_EQ(cycle_part.find("main ("), std::string::npos);
  EXPECT_NE(cycle_part.find("put_num ("), std::string::npos);
  EXPECT_EQ(cycle_part.find("fall ("), std::string::npos);

  Result none = run(vornic_bin() + " -zalto -only nosuch loops");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: -exclude or -only routine 'nosuch' not found\n");
  EXPECT_NE(none.out.find("   /call  /line\n\n(none)\n\n"), std::string::npos) << none.out;

  Result blocks = run(vornic_bin() + " -zalto loops -blocks");
  EXPECT_EQ(blocks.status, 0);
  EXPECT_EQ(blocks.out.find(rule()), std::string::npos) << blocks.out;

  Result arch = run(vornic_bin() + " -zalto -architecture loops");
  EXPECT_EQ(arch.err, "-architecture not yet implemented\n");
}

// Count files from a generator: every block of the loop program ran 10^8
// times, so each procedure's cycles are 10^8 times its instructions, the
// program's pass 2^32, and every procedure has 10^8 invocations.
TEST(VornicReport, TotalsBeyond32Bits) {
  instrument_and_run({"loops", false});
  std::vector<Proc> procs = measure("loops", {"loops.o"});
  std::vector<uint32_t> addrs = words_be(slurp("loops.Addrs"));
  ASSERT_GE(addrs.size(), 3u);
  const uint64_t k = 100000000;
  std::string c;
  auto put = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) c.push_back(char(v >> s));
  };
  put(0x0F0E0011);
  put(addrs[1]);
  for (size_t i = 2; i + 1 < addrs.size(); ++i) put(uint32_t(k));  // the last entry ends the text
  std::ofstream("big.Counts", std::ios::binary) << c;
  Result r = run(vornic_bin() + " -zalto -procedures loops loops.Addrs big.Counts");
  ASSERT_EQ(r.status, 0) << r.err;
  uint64_t instrs = 0;
  for (const Proc &p : procs) instrs += p.instrs;
  EXPECT_NE(r.out.find(fmt("\n%llu cycles\n", (unsigned long long)(k * instrs))), std::string::npos) << r.out;
  for (const Proc &p : procs) {
    SCOPED_TRACE(p.name);
    // Cycles per call: trunc((k * n + k - 1) / k) = n.
    std::string row = fmt("%10llu %7.2f", (unsigned long long)(k * p.instrs), 100.0 * p.instrs / instrs);
    size_t at = r.out.find(row);
    ASSERT_NE(at, std::string::npos) << row << "\n" << r.out;
    std::string rest = r.out.substr(at + row.size() + 7, r.out.find('\n', at) - at - row.size() - 7);
    EXPECT_EQ(rest, fmt(" %10u %6u %s (%s)", p.instrs, 4 * p.instrs, p.name.c_str(), p.file.c_str()));
    EXPECT_NE(r.out.find(fmt("%10llu %7.2f", (unsigned long long)k, 100.0 / double(procs.size()))), std::string::npos);
  }
  EXPECT_NE(r.out.find(fmt("%llu invocations total\n", (unsigned long long)(k * procs.size()))), std::string::npos);
}

// A program linked with .init right after .text: the procedures below it
// that have no line numbers (all of them: GNU's assembler writes none) are
// listed on standard error, in descending name order, two to a line.
TEST(VornicReport, ProceduresWithoutLineNumbers) {
  std::ofstream("init.s") << ".section .init,\"ax\"\n nop\n nop\n";
  std::ofstream("init.ld") << "SECTIONS {\n . = 0x400000;\n .text : { *(.text) }\n .init : { *(.init) }\n"
                              " .rodata : { *(.rodata*) }\n . = 0x10000000;\n"
                              " .data : { *(.data) *(.sdata) *(.sbss) *(.bss) *(COMMON) }\n _gp = . + 0x7ff0;\n}\n";
  ASSERT_EQ(run("mips-linux-gnu-as -march=mips1 init.s -o init.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-ld -e __start -T init.ld " + fx("start_args.o") + " " + fx("loops.o") +
                " init.o -o loops_init").status,
            0);
  ASSERT_EQ(run(zalto_bin() + " loops_init -quiet").status, 0);
  run("qemu-mips ./loops_init.zalto");
  std::string file;
  {
    std::istringstream in(run("strings -a loops_init").out);
    std::string l;
    while (std::getline(in, l))
      if (l.size() > 2 && l[0] == '/' && l.compare(l.size() - 2, 2, ".s") == 0) file = l;
  }
  ASSERT_FALSE(file.empty());
  Result r = run(vornic_bin() + " -zalto -zero loops_init");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each entry goes to the next multiple of 40 after its comma while it
  // fits within 80 columns.
  auto entry = [&](const std::string &n) { return n + " (" + file + ")"; };
  auto pair = [&](const std::string &a, const std::string &b) {
    std::string first = entry(a) + ",";
    return first + std::string(40 - first.size(), ' ') + entry(b);
  };
  EXPECT_EQ(r.err, banner({"We do not know the source line numbers for these routines:"}, true) +
                       pair("sys_write", "put_num") + ",\n" + pair("main", "leaf") + ",\n" + pair("fall", "depth") +
                       "\n");
  // The listing on standard output follows that banner: its own opens
  // with a form feed.
  EXPECT_NE(r.out.find("\f\n" + rule() + "*  -z[ero] using invocation counts;"), std::string::npos) << r.out;
}

// Program-counter samples: the loop program linked between an "eprol" and
// an "etext" label, and a sample file whose cells (one 16-bit cell per
// instruction word) hold samples in the middle of three procedures.
TEST(VornicReport, SampleForm) {
  std::ofstream("eprol.s") << ".text\n.globl eprol\neprol:\n";
  std::ofstream("etext.s") << ".text\n.globl etext\netext:\n";
  ASSERT_EQ(run("mips-linux-gnu-as -march=mips1 eprol.s -o eprol.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-as -march=mips1 etext.s -o etext.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-ld -e __start eprol.o " + fx("start_args.o") + " " + fx("loops.o") +
                " etext.o -o loops_s").status,
            0);
  std::map<std::string, uint32_t> at;
  for (auto &[a, n] : nm_text("loops_s")) at[n] = a;
  const uint32_t lo = at.at("eprol"), hi = at.at("etext"), n = (hi - lo) / 4;
  std::vector<uint16_t> cells(n, 0);
  cells[(at.at("main") - lo) / 4 + 10] = 300;
  cells[(at.at("leaf") - lo) / 4 + 3] = 100;
  cells[(at.at("depth") - lo) / 4 + 5] = 50;
  std::string f;
  auto put = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(char(v >> s));
  };
  put(0x0F0E0001);
  put(lo);
  put(hi);
  put(2 * n);
  put(0);
  for (uint16_t c : cells) f.push_back(char(c >> 8)), f.push_back(char(c));
  std::ofstream("s.mon", std::ios::binary) << f;
  std::string file;
  {
    std::istringstream in(run("strings -a loops_s").out);
    std::string l;
    while (std::getline(in, l))
      if (l.size() > 2 && l[0] == '/' && l.compare(l.size() - 2, 2, ".s") == 0) file = l;
  }
  Result r = run(vornic_bin() + " -procedures -heavy loops_s s.mon");
  ASSERT_EQ(r.status, 0) << r.err;
  // -heavy needs block counts; the sample listing still appears.
  EXPECT_EQ(r.err, "Without basic block counts, cannot do -heavy\n");
  size_t from = r.out.find(rule());
  ASSERT_NE(from, std::string::npos);
  // 450 samples: 1 is 0.22 %; 4.5 seconds at 100 samples a second.  Each
  // 2-byte cell covers 4 bytes of text, which the header gives as 4 x 2.
  EXPECT_EQ(r.out.substr(from),
            banner({"-p[rocedures] using pc-sampling;", "sorted in descending order by total time spent in each procedure;",
                    "unexecuted procedures excluded"},
                   true) +
                "Each sample covers 8.00 byte(s) for 0.22% of 4.5000 seconds\n\n"
                "%time     seconds  cum %   cum sec  procedure (file)\n\n"
                " 66.7      3.0000   66.7      3.00 main (" + file + ")\n"
                " 22.2      1.0000   88.9      4.00 leaf (" + file + ")\n"
                " 11.1      0.5000  100.0      4.50 depth (" + file + ")\n"
                "\n");
}

// A program assembled from this source with -mdebug: the assembler records
// each instruction's source line, so the line listings show real numbers.
// main calls "inner", a label inside f where no procedure starts, twice,
// runs a loop of five trips, and skips the lines after "never".
const char *kMidSource =
    "        .set noreorder\n"        // 1
    "        .text\n"                 // 2
    "        .globl __start\n"        // 3
    "        .ent __start\n"          // 4
    "__start:\n"                      // 5
    "        jal     main\n"          // 6
    "        nop\n"                   // 7
    "        move    $4, $0\n"        // 8
    "        li      $2, 4001\n"      // 9
    "        syscall\n"               // 10
    "        .end __start\n"          // 11
    "        .globl main\n"           // 12
    "        .ent main\n"             // 13
    "main:\n"                         // 14
    "        addiu   $sp, $sp, -8\n"  // 15
    "        sw      $31, 4($sp)\n"   // 16
    "        jal     inner\n"         // 17
    "        nop\n"                   // 18
    "        jal     inner\n"         // 19
    "        nop\n"                   // 20
    "        li      $8, 5\n"         // 21
    "loop:\n"                         // 22
    "        addiu   $8, $8, -1\n"    // 23
    "        bnez    $8, loop\n"      // 24
    "        nop\n"                   // 25
    "        bnez    $8, never\n"     // 26
    "        nop\n"                   // 27
    "        lw      $31, 4($sp)\n"   // 28
    "        jr      $31\n"           // 29
    "        addiu   $sp, $sp, 8\n"   // 30
    "never:\n"                        // 31
    "        addiu   $9, $9, 1\n"     // 32
    "        addiu   $9, $9, 2\n"     // 33
    "        nop\n"                   // 34
    "        jr      $31\n"           // 35
    "        nop\n"                   // 36
    "        .end main\n"             // 37
    "        .globl f\n"              // 38
    "        .ent f\n"                // 39
    "f:\n"                            // 40
    "        nop\n"                   // 41
    "        nop\n"                   // 42
    "inner:\n"                        // 43
    "        jr      $31\n"           // 44
    "        nop\n"                   // 45
    "        .end f\n";               // 46

TEST(VornicReport, LineListingsOfAnAssembledProgram) {
  std::ofstream("mid.s") << kMidSource;
  ASSERT_EQ(run("mips-linux-gnu-as -march=mips1 -mdebug mid.s -o mid.o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-ld -e __start mid.o -o mid").status, 0);
  ASSERT_EQ(run(zalto_bin() + " mid -quiet").status, 0);
  ASSERT_EQ(run("qemu-mips ./mid.zalto").status, 0);
  uint32_t inner = 0;
  for (auto &[a, n] : nm_text("mid"))
    if (n == "inner") inner = a;
  ASSERT_NE(inner, 0u);
  Result r = run(vornic_bin() + " -zalto -heavy -invocations -testcoverage -zero -lines mid");
  ASSERT_EQ(r.status, 0) << r.err;

  // Per line: its procedure and the times it ran, from the source above.
  struct L {
    const char *proc;
    unsigned line, cycles;
  };
  std::vector<L> lines;
  for (unsigned l = 6; l <= 10; ++l) lines.push_back({"__start", l, 1});
  for (unsigned l = 15; l <= 21; ++l) lines.push_back({"main", l, 1});
  for (unsigned l = 23; l <= 25; ++l) lines.push_back({"main", l, 5});
  for (unsigned l = 26; l <= 30; ++l) lines.push_back({"main", l, 1});
  for (unsigned l = 32; l <= 36; ++l) lines.push_back({"main", l, 0});
  for (unsigned l = 41; l <= 42; ++l) lines.push_back({"f", l, 0});
  for (unsigned l = 44; l <= 45; ++l) lines.push_back({"f", l, 2});
  const double total = 36;  // 5 + 27 + 4
  auto name_col = [](const std::string &p) { return p + " (mid.s) " + std::string(size_t(37 - p.size() - 5), ' '); };

  std::string heavy = banner({"-h[eavy] using basic-block counts;",
                              "sorted in descending order by the number of cycles executed in each",
                              "line; unexecuted lines are excluded"},
                             true) +
                      "procedure (file)" + std::string(27, ' ') + "line bytes     cycles      %  cum %\n\n";
  std::vector<L> by = lines;
  std::stable_sort(by.begin(), by.end(), [](const L &a, const L &b) {
    if (a.cycles != b.cycles) return a.cycles > b.cycles;
    return std::string(a.proc) < b.proc;  // then by line: already ascending
  });
  double sum = 0;
  for (const L &l : by) {
    if (!l.cycles) break;
    sum += l.cycles;
    heavy += name_col(l.proc) + fmt("%6u %5u %10u %6.2f %6.2f\n", l.line, 4u, l.cycles, 100.0 * l.cycles / total,
                                    100.0 * sum / total);
  }
  heavy += "\n";

  char target[32];
  std::snprintf(target, sizeof target, "?%#x", inner);
  std::string inv = banner({"-i[nvocations] using basic-block counts;",
                            "the called procedures are sorted in descending order by number of",
                            "calls; a '?' in the columns marked '#calls' or 'line' means that data",
                            "is unavailable."}) +
                    "called procedure  #calls %calls  from line, calling procedure (file):\n\n" +
                    fmt("%-16s       1  50.00         17  main (mid.s)\n", target) +
                    "                       1  50.00         19  main (mid.s)\n"
                    "main                   1 100.00          6  __start (mid.s)\n\n";
  std::string cov = banner({"-t[estcoverage] using basic-block counts;", "sorted alphabetically by procedure name;",
                            "the compiler emitted code for these lines, but the code was unexecuted"}) +
                    "f (mid.s), line(s):\n41-42\n\n"
                    "main (mid.s), line(s):\n32-36\n\n"
                    "\n";
  // f was reached (its first block exists) but never called.
  std::string zero =
      banner({"-z[ero] using invocation counts;", "unexecuted procedures, sorted alphabetically by name"}) +
      "f (mid.s)\n\n";
  std::string ls = banner({"-l[ines] using basic-block counts;",
                           "grouped by procedure, sorted by cycles executed per procedure;",
                           "'?' means that line number information is not available."}) +
                   "procedure (file)" + std::string(27, ' ') + "line bytes     cycles %cycles\n\n";
  // The words that pad the text after f belong to f, without a line.
  uint32_t end = 0;
  objdump_words("mid", &end);
  const uint32_t pad = (end - (inner + 8)) / 4;
  for (const char *p : {"main", "__start", "f"}) {  // 27, 5 and 4 cycles
    bool first = true;
    if (std::string(p) == "f" && pad) {
      ls += name_col(p) + fmt("     ? %5u %10u %6.2f\n", 4 * pad, 0u, 0.0);
      first = false;
    }
    for (const L &l : lines)
      if (std::string(l.proc) == p) {
        ls += (first ? name_col(p) : std::string(41, ' ')) +
              fmt("%6u %5u %10u %6.2f\n", l.line, 4u, l.cycles, 100.0 * l.cycles / total);
        first = false;
      }
  }
  ls += "\n";
  size_t at = r.out.find(rule());
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.out.substr(at), heavy + inv + cov + zero + ls);
}

// Entries joined the way the listings join them at width 40: a comma, then
// the next multiple of 40 while the entry still ends by column 80, else a
// new line.  An entry whose name and file leave less than 5 columns of 80
// goes on a line of its own, with its comma.
struct Entry {
  std::string name, file;
  bool star;
};
std::string joined(const std::vector<Entry> &entries) {
  std::string s;
  size_t col = 0;
  for (const Entry &en : entries) {
    std::string e = en.name + (en.star ? "*" : " ") + "(" + en.file + ")";
    if (en.name.size() + en.file.size() + 5 >= 80) {
      if (col) s += ",\n";
      s += e + ",\n";
      col = 0;
      continue;
    }
    if (col) {
      s += ",";
      ++col;
      size_t w = (col + 40) / 40 * 40;
      if (w + e.size() <= 80) {
        s += std::string(w - col, ' ');
        col = w;
      } else {
        s += "\n";
        col = 0;
      }
    }
    s += e;
    col += e.size();
  }
  return s;
}

// Invocation counts from a sample file's count area: the loop program
// built with -pg (each procedure calls _mcount, a small stand-in here),
// between eprol and etext, with .init after .text; the count of each
// _mcount call is the procedure's trip count from the C source.  fx2's
// procedures, built without -pg, are never entered.
void build_loops_pg(bool with_eprol = true) {
  std::ofstream("mcount.s") << "        .set noreorder\n        .set noat\n        .text\n        .globl _mcount\n"
                               "        .ent _mcount\n_mcount:\n        move    $26, $31\n        move    $31, $1\n"
                               "        jr      $26\n        addiu   $sp, $sp, 8\n        .end _mcount\n";
  std::ofstream("eprol.s") << ".text\n.globl eprol\neprol:\n";
  std::ofstream("etext.s") << ".text\n.globl etext\netext:\n";
  std::ofstream("init.s") << ".section .init,\"ax\"\n nop\n nop\n";
  std::ofstream("pg.ld") << "SECTIONS {\n . = 0x400000;\n .text : { *(.text) }\n .init : { *(.init) }\n"
                            " .rodata : { *(.rodata*) }\n . = 0x10000000;\n"
                            " .data : { *(.data) *(.sdata) *(.sbss) *(.bss) *(COMMON) }\n _gp = . + 0x7ff0;\n}\n";
  for (const char *f : {"mcount", "eprol", "etext", "init"})
    ASSERT_EQ(run(std::string("mips-linux-gnu-as -march=mips1 ") + f + ".s -o " + f + ".o").status, 0);
  ASSERT_EQ(run("mips-linux-gnu-gcc -O0 -pg -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -c " +
                std::string(FIXTURE_SRC) + "/loops.c -o loops_pg.o")
                .status,
            0);
  ASSERT_EQ(run(std::string("mips-linux-gnu-ld -e __start -T pg.ld ") + (with_eprol ? "eprol.o " : "") +
                fx("start_args.o") + " loops_pg.o " + fx("fx2.o") + " mcount.o etext.o init.o -o loops_pg")
                .status,
            0);
  // The program still runs and prints what the plain one prints.
  ASSERT_EQ(run("qemu-mips ./loops_pg").out, "145 18 21 420 1 \n");
}

TEST(VornicReport, InvocationCountsFromProfilingCalls) {
  build_loops_pg();
  ASSERT_FALSE(HasFatalFailure());

  std::map<std::string, uint32_t> at;
  for (auto &[a, n] : nm_text("loops_pg")) at[n] = a;
  const uint32_t lo = at.at("eprol"), hi = at.at("etext");
  uint32_t end = 0;
  auto words = objdump_words("loops_pg", &end);
  const std::map<std::string, uint32_t> trips = {{"sys_write", 1}, {"leaf", 10}, {"depth", 6},
                                                 {"fall", 8},      {"put_num", 5}, {"main", 1}};
  std::vector<uint32_t> counts((hi - lo) / 8, 0);
  const uint32_t jal = (3u << 26) | ((at.at("_mcount") >> 2) & 0x3FFFFFF);
  std::vector<std::pair<uint32_t, std::string>> procs;  // the C procedures by address
  for (auto &[n, a] : at)
    if (trips.count(n) || n == "helper" || n == "widen") procs.push_back({a, n});
  std::sort(procs.begin(), procs.end());
  int calls = 0;
  for (auto &[a, w] : words)
    if (w == jal) {
      std::string in;
      for (auto &[pa, pn] : procs)
        if (pa <= a) in = pn;
      counts.at((a - lo + 8) / 8) = trips.at(in);
      ++calls;
    }
  EXPECT_EQ(calls, 6);
  std::string f;
  auto put = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(char(v >> s));
  };
  put(0x0F0E0002);
  put(lo);
  put(hi);
  put(0);
  put(uint32_t(4 * counts.size()));
  for (uint32_t c : counts) put(c);
  std::ofstream("pg.mon", std::ios::binary) << f;
  std::vector<std::string> files;
  {
    std::istringstream in(run("strings -a loops_pg").out);
    std::string l;
    while (std::getline(in, l))
      if (l.size() > 2 && l[0] == '/' && l.compare(l.size() - 2, 2, ".s") == 0) files.push_back(l);
  }
  ASSERT_EQ(files.size(), 2u);  // loops.c, then fx2.c

  Result r = run(vornic_bin() + " loops_pg pg.mon");
  ASSERT_EQ(r.status, 0) << r.err;
  // Below .init, every procedure lacks line numbers; those never entered
  // are starred.  Descending names.
  auto entry = [&](const std::string &n, bool star, int file) { return Entry{n, files[size_t(file)], star}; };
  EXPECT_EQ(r.err, banner({"We do not know the source line numbers for these routines:"}, true) +
                       joined({entry("widen", true, 1), entry("sys_write", false, 0), entry("put_num", false, 0),
                               entry("main", false, 0), entry("leaf", false, 0), entry("helper", true, 1),
                               entry("fall", false, 0), entry("depth", false, 0)}) +
                       "\n" + "Without basic block counts, cannot do -heavy\n");
  // Bytes: each procedure's words up to the next one (the last, widen,
  // runs to the end of .init) less the profiling sequence's three.
  auto bytes = [&](const std::string &n) {
    size_t k = 0;
    while (procs[k].second != n) ++k;
    uint32_t next = k + 1 < procs.size() ? procs[k + 1].first : end;
    return next - procs[k].first - 12;
  };
  std::string expected = banner({"-p[rocedures] using invocation counts;",
                                 "sorted in descending order by number of calls per procedure;",
                                 "unexecuted procedures are excluded"}) +
                         "31 invocations total\n\n     calls  %calls    cum%    bytes procedure (file)\n\n";
  double sum = 0;
  for (const char *n : {"leaf", "fall", "depth", "put_num", "main", "sys_write"}) {
    uint32_t c = trips.at(n);
    sum += c;
    expected += fmt("%10u %7.2f %7.2f %8u %s (%s)\n", c, 100.0 * c / 31, 100.0 * sum / 31, bytes(n), n, files[0].c_str());
  }
  expected += "\n";
  size_t from = r.out.find("\f\n");
  ASSERT_NE(from, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(from), expected);
}

// Sample files of each kind for the -pg program, written by the generator:
// cells chosen inside each procedure (one 16-bit cell per word of
// [eprol, etext)), and at each profiling call's slot the executions qemu
// gives that call.  Each procedure's samples are the cells of its range,
// the last one's included; its own invocations are its call's count; with
// counts, each of its instructions after the profiling sequence costs that
// count, and the sequence itself costs nothing.
TEST(VornicReport, SampleFileKindsAgainstQemu) {
  build_loops_pg();
  ASSERT_FALSE(HasFatalFailure());
  std::map<std::string, uint32_t> at;
  for (auto &[a, n] : nm_text("loops_pg")) at[n] = a;
  const uint32_t lo = at.at("eprol"), hi = at.at("etext");
  uint32_t end = 0;
  auto words = objdump_words("loops_pg", &end);
  auto q = qemu_counts("qemu-mips", "./loops_pg", "");
  const uint32_t jal = (3u << 26) | ((at.at("_mcount") >> 2) & 0x3FFFFFF);
  struct P {
    std::string name;
    uint32_t addr = 0, next = 0, call = 0;  // call: its profiling call, 0 for none
    uint32_t samples = 0;
  };
  std::vector<P> procs;
  for (const char *n : {"sys_write", "leaf", "depth", "fall", "put_num", "main", "helper", "widen"})
    procs.push_back({n, at.at(n)});
  std::sort(procs.begin(), procs.end(), [](const P &a, const P &b) { return a.addr < b.addr; });
  ASSERT_EQ(procs.back().name, "widen");
  std::string cells;
  for (size_t k = 0; k < procs.size(); ++k) {
    P &p = procs[k];
    p.next = k + 1 < procs.size() ? procs[k + 1].addr : end;
    for (uint32_t a = p.addr; a < p.next && !p.call; a += 4)
      if (words[a] == jal) p.call = a;
    // Samples in the middle of the procedure, different for each.
    uint32_t mid = (p.addr + (p.next - p.addr) / 2 - lo) / 4;
    p.samples = uint32_t(7 * k + 3);
    cells += fmt("s %u %u\n", mid, p.samples);
    if (p.call) cells += fmt("c %u %llu\n", (p.call - lo + 8) / 8, (unsigned long long)q[p.call]);
  }
  ASSERT_NE(procs[1].call, 0u);
  std::ofstream("cells.txt") << cells;
  auto finish = [](const std::string &err) {
    static const std::regex re(R"(^\d+ (\S+), f=\S*, addr=\S+, s=(\d+), oi=(\d+), ci=\d+ c=(\d+), m=\d+ l=\d+ i=(\d+)$)");
    std::map<std::string, std::vector<uint64_t>> r;
    std::istringstream in(err);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
      if (std::regex_match(l, m, re))
        r[m[1]] = {std::stoull(m[2]), std::stoull(m[3]), std::stoull(m[4]), std::stoull(m[5])};
    return r;
  };
  for (int kind : {1, 2, 4, 7}) {
    SCOPED_TRACE(kind);
    const uint32_t sbytes = kind & 1 ? (hi - lo) / 2 : 0, cbytes = kind & 6 ? (hi - lo) / 2 : 0;
    std::string gen = fmt("%s k%d.mon %d 0x%x 0x%x %u %u", MKMONOUT_BIN, kind, kind, lo, hi, sbytes, cbytes);
    // The generator refuses values for an area the file does not have.
    std::string keep;
    {
      std::istringstream in(cells);
      std::string l;
      while (std::getline(in, l))
        if ((l[0] == 's' && sbytes) || (l[0] == 'c' && cbytes)) keep += l + "\n";
    }
    std::ofstream("cells.k") << keep;
    ASSERT_EQ(run(gen + " < cells.k").status, 0);
    Result r = run(vornic_bin() + " -debug loops_pg k" + std::to_string(kind) + ".mon");
    ASSERT_EQ(r.status, 0) << r.err;
    auto got = finish(r.err);
    for (const P &p : procs) {
      SCOPED_TRACE(p.name);
      ASSERT_EQ(got.count(p.name), 1u);
      const std::vector<uint64_t> &g = got[p.name];
      EXPECT_EQ(g[0], kind & 1 ? p.samples : 0);
      const uint64_t own = p.call && (kind & 6) ? q[p.call] : 0;
      EXPECT_EQ(g[1], own);
      EXPECT_EQ(own, p.call && (kind & 6) ? q[p.addr] : 0);  // the call runs once per entry
      if (kind & 6) {
        EXPECT_EQ(g[2], own * ((p.next - (p.call ? p.call + 8 : p.next)) / 4));
        EXPECT_EQ(g[3], (p.next - p.addr) / 4 - (p.call ? 3 : 0));
      }
    }
  }
  // Two sample files with one header sum up.
  std::ofstream("cells.s") << [&] {
    std::string k;
    std::istringstream in(cells);
    std::string l;
    while (std::getline(in, l))
      if (l[0] == 's') k += l + "\n";
    return k;
  }();
  ASSERT_EQ(run(fmt("%s k1b.mon 1 0x%x 0x%x %u 0 < cells.s", MKMONOUT_BIN, lo, hi, (hi - lo) / 2)).status, 0);
  Result two = run(vornic_bin() + " -debug loops_pg k1.mon k1b.mon");
  ASSERT_EQ(two.status, 0) << two.err;
  auto g2 = finish(two.err);
  for (const P &p : procs) EXPECT_EQ(g2[p.name][0], 2ull * p.samples) << p.name;
  // Another header: refused.
  ASSERT_EQ(run(fmt("%s k1c.mon 1 0x%x 0x%x %u 0 < /dev/null", MKMONOUT_BIN, lo, hi + 4, (hi - lo) / 2)).status, 0);
  Result other = run(vornic_bin() + " loops_pg k1.mon k1c.mon");
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err, "Header of file 'k1c.mon' disagrees with that of previous mon.out file\n");
  // With -zalto a sample file is refused at once.
  Result z = run(vornic_bin() + " -zalto loops_pg k1.mon");
  EXPECT_EQ(z.status, 1);
  EXPECT_EQ(z.err, "Cannot use mon.out file 'k1.mon' with -zalto\n");

  // Truncated and bit-flipped sample files end cleanly.
  const std::string good = slurp("k7.mon");
  for (int step = 0; step < 8; ++step) {
    std::string b = good;
    if (step % 2) b.resize(b.size() * size_t(step) / 8);
    else b[(b.size() * size_t(step) / 8 + 3) % b.size()] ^= char(0x5a);
    std::ofstream("bad.mon", std::ios::binary) << b;
    Result d = run(vornic_bin() + " -procedures -heavy loops_pg bad.mon");
    EXPECT_TRUE(d.status == 0 || d.status == 1) << step << ": " << d.status << d.err;
    EXPECT_EQ(d.err.find("Sanitizer"), std::string::npos) << d.err;
  }

  // Without eprol the sampled range is unknown.
  build_loops_pg(false);
  ASSERT_FALSE(HasFatalFailure());
  run("touch -d 2000-01-01 loops_pg");
  Result no = run(vornic_bin() + " loops_pg k1.mon");
  EXPECT_EQ(no.status, 1);
  EXPECT_EQ(no.err,
            "Symbol 'eprol' or 'etext' missing from text (you must either compile program\n"
            "with '-p' and use 'vornic', or process it with 'zalto' and use 'vornic -zalto')\n");
}

// -only, -Only, -exclude and -Exclude on the loop program: which
// procedures the cycle form lists, and which the total counts (all of
// them, or with the capitalised forms only the included ones), against
// qemu's figures.  A name that matches nothing sets status 1 and the
// listings still appear.
TEST(VornicReport, OnlyAndExcludeAgainstQemu) {
  instrument_and_run({"loops", false});
  std::vector<Proc> procs = measure("loops", {"loops.o"});
  ASSERT_FALSE(procs.empty());
  std::map<std::string, uint64_t> cycles;
  uint64_t all = 0;
  for (const Proc &p : procs) cycles[p.name] = p.cycles, all += p.cycles;
  auto listed = [&](std::set<std::string> names) {
    std::vector<const Proc *> v;
    for (const Proc *p : ranked(procs, [](const Proc *p) { return p->cycles; }))
      if (p->cycles && names.count(p->name)) v.push_back(p);
    std::vector<std::string> r;
    for (const Proc *p : v) r.push_back(p->name);
    return r;
  };
  std::set<std::string> every;
  for (const Proc &p : procs) every.insert(p.name);
  auto but = [&](const std::string &n) {
    std::set<std::string> s = every;
    s.erase(n);
    return s;
  };
  struct Case {
    std::string args;
    std::vector<std::string> names;
    uint64_t total;
    int status;
    std::string err;
  } cases[] = {
      {"-only leaf -only fall", listed({"leaf", "fall"}), all, 0, ""},
      {"-Only leaf -only fall", listed({"leaf", "fall"}), cycles["leaf"] + cycles["fall"], 0, ""},
      {"-exclude leaf -exclude nosuch", listed(but("leaf")), all, 1,
       "Error: -exclude or -only routine 'nosuch' not found\n"},
      {"-Exclude leaf", listed(but("leaf")), all - cycles["leaf"], 0, ""},
      {"-only leaf -exclude leaf", {}, all, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(vornic_bin() + " -zalto -procedures " + c.args + " loops");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    size_t from = r.out.find("*  -p[rocedures] using basic-block counts;");
    ASSERT_NE(from, std::string::npos) << r.out;
    std::istringstream in(r.out.substr(from, r.out.find("\f", from) - from));
    std::string l;
    std::vector<std::string> names;
    uint64_t total = 0;
    static const std::regex row(R"(^\s+\d+\s+[\d.]+\s+[\d.]+\s+\S+\s+\S+ (\S+) \(.*\)$)"), head(R"(^(\d+) cycles$)");
    std::smatch m;
    while (std::getline(in, l)) {
      if (std::regex_match(l, m, row)) names.push_back(m[1]);
      if (std::regex_match(l, m, head)) total = std::stoull(m[1]);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(total, c.total);
    // The first row's share is of that total.
    if (!names.empty()) {
      EXPECT_NE(r.out.find(fmt("%7.2f", 100.0 * double(cycles[names[0]]) / double(c.total))), std::string::npos);
    }
  }
}

// Line numbers for GNU-built programs: each program built again with -g
// (the same text) gives its DWARF line table, which the test-only tool
// writes into the symbolic tables of the plain program, one line per
// instruction word.  The -heavy, -density, -lines and -testcoverage
// listings then equal stored listings worked out from qemu's counts mapped
// through that line table; those counts by procedure and line are stored
// beside them and checked on every run.
struct DwarfProgram {
  const char *prog;
  std::vector<std::string> sources;
  const char *start;
  std::vector<std::string> objects;
};

// The rows of the -heavy listing, whose order among lines of equal cycles
// is not fixed: every row is one expected row (cumulative column aside),
// the cycles never rise, and each cumulative figure follows from the rows
// above it in the order printed.
void expect_heavy_rows(const std::string &got, std::vector<std::pair<std::string, uint64_t>> want, uint64_t total) {
  std::vector<std::string> rows;
  std::istringstream in(got);
  for (std::string l; std::getline(in, l);) rows.push_back(l + "\n");
  ASSERT_EQ(rows.size(), want.size()) << got;
  std::multiset<std::string> expected;
  for (auto &[text, c] : want) expected.insert(text);
  static const std::regex cyc(R"((\d+) +[0-9.]+$)");
  uint64_t sum = 0, last = UINT64_MAX;
  for (const std::string &r : rows) {
    ASSERT_GT(r.size(), 8u);
    const std::string head = r.substr(0, r.size() - 8), cum = r.substr(r.size() - 8);
    auto it = expected.find(head);
    ASSERT_NE(it, expected.end()) << "unexpected heavy row: " << r;
    expected.erase(it);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(head, m, cyc)) << r;
    const uint64_t c = std::stoull(m[1]);
    EXPECT_LE(c, last) << r;
    last = c;
    sum += c;
    EXPECT_EQ(cum, fmt(" %6.2f\n", 100.0 * double(sum) / double(total))) << r;
  }
}

void check_dwarf_lines(const DwarfProgram &pg) {
  SCOPED_TRACE(pg.prog);
  const std::string prog = pg.prog, g = prog + "_g", l = prog + "_l";
  std::string objs;
  for (const std::string &src : pg.sources) {
    const std::string o = src.substr(0, src.size() - 2) + "_g.o";
    ASSERT_EQ(run("mips-linux-gnu-gcc -O0 -g -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -c " +
                  std::string(FIXTURE_SRC) + "/" + src + " -o " + o).status, 0);
    objs += " " + o;
  }
  ASSERT_EQ(run("mips-linux-gnu-ld -e __start " + fx(pg.start) + objs + " -o " + g).status, 0);
  uint32_t end = 0, end_g = 0;
  auto words = objdump_words(fx(prog), &end);
  ASSERT_EQ(objdump_words(g, &end_g), words);
  // DWARF rows: address -> line, or -1 where a sequence ends.
  std::map<uint32_t, long> rows;
  {
    std::istringstream in(run("mips-linux-gnu-readelf --debug-dump=decodedline " + g).out);
    std::string line;
    static const std::regex re(R"(^\S+\s+(\d+|-)\s+0x([0-9a-f]+))");
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, re))
        rows[uint32_t(std::stoul(m[2], nullptr, 16))] = m[1] == "-" ? -1 : std::stol(m[1]);
  }
  ASSERT_FALSE(rows.empty());
  auto line_at = [&](uint32_t a) -> long {
    auto it = rows.upper_bound(a);
    if (it == rows.begin()) return 0;
    --it;
    return it->second < 0 ? 0 : it->second;
  };
  std::string lines;
  for (auto &[a, w] : words) lines += fmt("%x %ld\n", a, line_at(a));
  std::ofstream(prog + ".lines") << lines;
  run("cp " + fx(prog) + " " + l);
  ASSERT_EQ(run(std::string(MDLINES_BIN) + " " + l + " < " + prog + ".lines").status, 0);
  ASSERT_EQ(run(zalto_bin() + " " + l + " -quiet").status, 0);
  unlink((l + ".Counts").c_str());
  run("qemu-mips ./" + l + ".zalto");

  std::vector<Proc> procs = measure(prog, pg.objects);
  ASSERT_FALSE(procs.empty());
  auto q = qemu_counts("qemu-mips", fx(prog), "");
  // Per procedure, its lines in ascending order: words and cycles.
  struct L {
    uint32_t words = 0;
    uint64_t cycles = 0;
  };
  std::vector<const Proc *> by_name;
  for (const Proc &p : procs) by_name.push_back(&p);
  std::sort(by_name.begin(), by_name.end(), [](const Proc *a, const Proc *b) { return a->name < b->name; });
  auto lines_of = [&](const Proc *p) {
    std::map<long, L> m;
    uint32_t next = end;
    for (const Proc &o : procs)
      if (o.addr > p->addr && o.addr < next) next = o.addr;
    for (uint32_t a = p->addr; a < next; a += 4) {
      L &x = m[line_at(a)];
      x.words++;
      x.cycles += q.count(a) ? q[a] : 0;
    }
    return m;
  };
  // qemu's counts by procedure and line: the ones the stored listings were
  // worked out from.
  const std::vector<std::string> files = source_files(procs);
  std::string line_counts;
  for (const Proc *p : by_name)
    for (auto &[n, x] : lines_of(p))
      line_counts += fmt("%s line %ld: %u words, %llu cycles\n", p->name.c_str(), n, x.words, (unsigned long long)x.cycles);
  const std::string name = "report_" + prog;
  EXPECT_EQ(line_counts, golden(name + "_line_counts.txt"))
      << "qemu's counts by line differ from those the stored listings were worked out from";
  Result r = run(vornic_bin() + " -zalto -heavy -density -lines -testcoverage " + l);
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find(rule());
  ASSERT_NE(at, std::string::npos);
  const std::string want = golden(name + "_lines.txt"), out = neutral(r.out.substr(at), files);
  // The heavy listing's head, then its rows in any order among equal
  // cycles, then the other listings as stored.
  const size_t head = want.find("cum %\n\n");
  ASSERT_NE(head, std::string::npos);
  const size_t body = head + 7, want_tail = want.find("\n\f\n", body), tail = out.find("\n\f\n", body);
  ASSERT_NE(want_tail, std::string::npos);
  ASSERT_NE(tail, std::string::npos);
  ASSERT_EQ(out.substr(0, body), want.substr(0, body));
  std::vector<std::pair<std::string, uint64_t>> stored;
  uint64_t stored_total = 0;
  {
    std::istringstream in(want.substr(body, want_tail - body));
    static const std::regex cyc(R"((\d+) +[0-9.]+$)");
    std::smatch m;
    for (std::string l; std::getline(in, l);) {
      ASSERT_GT(l.size(), 7u);
      const std::string text = l.substr(0, l.size() - 7);
      ASSERT_TRUE(std::regex_search(text, m, cyc)) << l;
      stored.push_back({text, std::stoull(m[1])});
      stored_total += stored.back().second;
    }
  }
  expect_heavy_rows(out.substr(body, tail - body), stored, stored_total);
  EXPECT_EQ(out.substr(tail), want.substr(want_tail));
}

// Coverage runs from line tables the test-only tool writes.  One procedure
// of each program gets lines: executed words line 12, its first unexecuted
// words 10, 11 and then 14; every other word line 0, which never shows in
// the list.  In static_exe's widen, which never runs, that is one run
// 10-14; in the loop program's main, which ran, the executed line 12 cuts
// it into 10-11 and 14, put into columns 9 wide.
std::string coverage_with_lines(const char *prog, const std::vector<std::string> &objects, const char *name,
                                std::string *file) {
  uint32_t end = 0;
  auto words = objdump_words(fx(prog), &end);
  std::vector<Proc> procs = measure(prog, objects);
  auto q = qemu_counts("qemu-mips", fx(prog), "");
  const Proc *p = nullptr;
  for (const Proc &x : procs)
    if (x.name == name) p = &x;
  if (!p) return "no procedure " + std::string(name);
  *file = p->file;
  std::map<uint32_t, long> line;
  const long unexecuted[] = {10, 11, 14};
  int missed = 0;
  for (uint32_t a = p->addr; a < p->addr + 4 * p->instrs; a += 4)
    line[a] = q.count(a) ? 12 : unexecuted[std::min(missed++, 2)];
  if (missed < 3) return "too few unexecuted words";
  std::string table;
  for (auto &[a, w] : words) table += fmt("%x %ld\n", a, line.count(a) ? line[a] : 0L);
  const std::string copy = std::string(prog) + "_cover";
  std::ofstream(copy + ".lines") << table;
  run("cp " + fx(prog) + " " + copy);
  if (run(std::string(MDLINES_BIN) + " " + copy + " < " + copy + ".lines").status) return "mdlines failed";
  if (run(zalto_bin() + " " + copy + " -quiet").status) return "zalto failed";
  unlink((copy + ".Counts").c_str());
  run("qemu-mips ./" + copy + ".zalto");
  Result r = run(vornic_bin() + " -zalto -testcoverage " + copy);
  if (r.status) return "vornic: " + r.err;
  size_t at = r.out.find(rule());
  return at == std::string::npos ? r.out : r.out.substr(at);
}

TEST(VornicReport, CoverageRunsFromWrittenLineTables) {
  const std::string head = banner({"-t[estcoverage] using basic-block counts;", "sorted alphabetically by procedure name;",
                                   "the compiler emitted code for these lines, but the code was unexecuted"},
                                  true);
  std::string file;
  std::string got = coverage_with_lines("static_exe", {"fx1.o", "fx2.o"}, "widen", &file);
  EXPECT_EQ(got, head + "widen (" + file + "), line(s):\n10-14\n\n\n");
  got = coverage_with_lines("loops", {"loops.o"}, "main", &file);
  EXPECT_EQ(got, head + "main (" + file + "), line(s):\n10-11,   14\n\n\n");
  // A procedure left at line 0 lists "?" for its line.
  Result r = run(vornic_bin() + " -zalto -lines loops_cover");
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nput_num \\([^)]*\\) +\\? +[0-9]+ "))) << r.out;
}

TEST(VornicReport, LineNumbersFromDwarf) {
  check_dwarf_lines({"loops", {"loops.c"}, "start_args.o", {"loops.o"}});
  check_dwarf_lines({"static_exe", {"fx1.c", "fx2.c"}, "start.o", {"fx1.o", "fx2.o"}});
}

}  // namespace
