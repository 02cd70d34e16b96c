// vornic's listings: the driver, the sorts and the quit rule, banners and
// columns, and every listing of the accumulated profile: procedures by
// samples, cycles and invocations, callers, unexecuted procedures, lines by
// cycles, cycles per instruction, colliding cache blocks and never-run lines.
#include "listing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "feedback.h"
#include "platform/gptab.h"

namespace vornic {

namespace {

// Figures sort ascending and names descending, so a listing walks State::arr from the back to
// print the largest figure, or the first name, at the top. kSortNone stands for the state before
// the first sort.
enum SortMode { kSortNone, kSortOwn, kSortCycles, kSortName, kSortSamples, kSortCalls, kSortDensity };

// Working state shared by the helpers below. listing() resets it on entry, so totals and sort
// state do not leak from one call into the next; it also means that two listings cannot run at the
// same time.
struct State {
  Options *o = nullptr;
  // A copy of the pointers only: sorting it leaves Statistics alone, but marks such as excluded
  // and density are written to the shared records.
  std::vector<ProcRec *> arr;  // the procedure array in its current order
  // Points at the vector in Statistics, which must outlive the listing and keep its order, because
  // do_blocks relies on that order.
  const std::vector<ProcRec *> *by_address = nullptr;
  // Must describe the real order of arr. Code that reorders arr without going through do_sort_by
  // has to reset this, or the next request for the same mode is skipped.
  SortMode sorted_by = kSortNone;
  bool density_done = false;
  int count_calls = 0;  // banner rules printed so far, on either stream
  // Totals.
  // 64 bits: many procedures' 32-bit counts add up beyond 32 bits.
  uint64_t samples = 0, own = 0;
  // Counted over procedures that are not excluded; do_heavy and do_blocks use them only to reserve
  // space.
  uint32_t lines = 0, blocks = 0;
  // Low word first, as in the records; add64, d64 and u64 all expect that layout.
  uint32_t cycles[2] = {};
} st;

// For printing and ratios: a double holds integers exactly up to 2^53, and larger counts are
// rounded.
double d64(const uint32_t v[2]) { return double(v[1]) * 4294967296.0 + double(v[0]); }
// Exact, so sort keys and tests for zero use this form and not d64.
uint64_t u64(const uint32_t v[2]) { return uint64_t(v[1]) << 32 | v[0]; }
// Adds with carry. The low sum wraps exactly when it ends up smaller than the old low word:
// 0xffffffff + 2 gives 1, which is below 0xffffffff, so 1 is carried into the high word.
void add64(uint32_t acc[2], const uint32_t v[2]) {
  uint32_t lo = acc[0] + v[0];
  acc[1] += v[1] + (lo < acc[0]);
  acc[0] = lo;
}

// Indexed by bit number in the kind mask, so the order must match the kKind bits that check()
// tests with 1 << k.
const char *kKindNames[] = {"pc samples", "invocation counts", "basic block counts"};

void print_rule(FILE *f) {
  static const char dashes[] =
      "----------------------------------------------------------------------------------\n";
  std::fputs(dashes, f);
  st.count_calls++;
}

// A form feed starts a new page before each banner but the first. The count is shared by both
// streams, so a banner on standard error makes the next one on standard output begin with a form
// feed too.
void banner(FILE *f, std::initializer_list<const char *> lines) {
  if (st.count_calls) std::fputs("\f\n", f);
  print_rule(f);
  for (const char *l : lines) std::fprintf(f, "*  %-72s*\n", l);
  print_rule(f);
  std::fputs("\n", f);
}

void do_print_none(bool none) { std::fputs(none ? "(none)\n\n" : "\n", stdout); }

// Callers pass the cumulative percentage before the candidate row is added, so the row that
// crosses the limit is still printed. That figure is also cut to a whole number: with a limit of
// 90, a sum of 90.7 counts as 90 and goes on, while 91.0 stops. A count of n lets ranks 1 to n
// through.
bool do_quit(uint32_t rank, double pct, double cum) {
  const uint32_t n = st.o->word[kQuit];
  switch (st.o->quit_mode) {
    case kQuitCount: return rank > n;
    case kQuitPercent: return pct < double(n);
    case kQuitCumulative: return double(uint64_t(cum)) > double(n);
    default: return false;
  }
}

// Ties fall back to the name order, then to the address, so that equal
// figures list alphabetically and every run prints the same rows.
bool name_less(const ProcRec *a, const ProcRec *b) {
  // The arguments are swapped to give descending names, because the array is read from the back.
  // The address comparison is reversed for the same reason, so the lower address prints first.
  int c = std::strcmp(b->name, a->name);
  if (c) return c < 0;
  return a->address > b->address;
}

// Sorts by the key, then by name_less. The tie-break matters because std::sort is not stable and
// would otherwise leave equal figures in an unspecified order.
template <class Key>
void sort_by_key(Key key) {
  std::sort(st.arr.begin(), st.arr.end(), [&](const ProcRec *a, const ProcRec *b) {
    auto ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    return name_less(a, b);
  });
}

void do_sort_by(SortMode mode) {
  // The array keeps its order between listings, so consecutive requests for one mode cost a single
  // sort.
  if (st.sorted_by == mode) return;
  st.sorted_by = mode;
  switch (mode) {
    case kSortOwn: sort_by_key([](const ProcRec *p) { return p->own_invocations; }); break;
    case kSortCycles: sort_by_key([](const ProcRec *p) { return u64(p->cycles); }); break;
    case kSortName: std::sort(st.arr.begin(), st.arr.end(), name_less); break;
    case kSortSamples: sort_by_key([](const ProcRec *p) { return p->samples; }); break;
    case kSortCalls: sort_by_key([](const ProcRec *p) { return p->calls_in; }); break;
    case kSortDensity:
      // Densities are computed once per listing() call and stay in the records. The quotient is
      // rounded up: 10 cycles over 4 instructions gives (10 + 3) / 4 = 3.25, cut to 3. Procedures
      // without instructions are passed over to avoid dividing by zero.
      if (!st.density_done) {
        st.density_done = true;
        for (ProcRec *p : st.arr)
          if (p->instructions) p->density = std::trunc((d64(p->cycles) + p->instructions - 1) / p->instructions);
      }
      sort_by_key([](const ProcRec *p) { return p->density; });
      break;
    default: break;
  }
}

// One of the required kinds is enough, which is why the message joins the names with "or". A false
// result makes listing() skip that one listing; the exit status is not changed.
bool check(int required, int available, const char *option) {
  if (required & available) return true;
  std::string names;
  for (int k = 0; k < 3; ++k)
    if (required & (1 << k)) {
      if (!names.empty()) names += " or ";
      names += kKindNames[k];
    }
  // Pushes out buffered listing text first, so that the message appears in its proper place when
  // both streams go to one terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "Without %s, cannot do %s\n", names.c_str(), option);
  return false;
}

// The text of a procedure's name in the columns: unknown call targets show
// their address.
std::string shown_name(const ProcRec *p) {
  if (p->name[0] != '?') return p->name;
  char b[32];
  std::snprintf(b, sizeof b, "?%#lx", static_cast<unsigned long>(p->address));
  return b;
}

// Returns the column for the next call. An entry too long for an 80-column line gets a line of its
// own, already ended with a comma and newline, so the result is 0 and the next entry starts
// afresh.
int proc_columnify(FILE *f, const ProcRec *p, int width, int column, bool star) {
  std::string name = shown_name(p);
  // The 5 covers the mark, the two parentheses and the separator, with one column to spare.
  if (std::strlen(p->file) + name.size() + 5 < 80) {
    std::string text = name + (star ? '*' : ' ') + "(" + p->file + ")";
    return columnify(f, text.c_str(), width, column, ',');
  }
  if (column) std::fputs(",\n", f);
  std::fprintf(f, "%s%c(%s),\n", name.c_str(), star ? '*' : ' ', p->file);
  return 0;
}

// The common filter of the cycle, line, density and coverage listings. do_inv_procedures applies
// its own test because it does show alternates.
bool listed(const ProcRec *p) { return !p->excluded && !p->is_alternate && p->entered; }

int compare_name_key(const void *key, const void *elem) {
  const char *k = static_cast<const char *>(key);
  const ProcRec *p = *static_cast<ProcRec *const *>(elem);
  // The array holds the names in descending order.
  return std::strcmp(p->name, k);
}

// Needs the array in kSortName order, since names are found by binary search with a comparison
// reversed to match the descending order. A name that is not found sets the status to 1, but the
// remaining names are still marked and the listings still run.
int do_mark_clusions() {
  int status = 0;
  const Options &o = *st.o;
  auto mark = [&](const std::string &name, int value) {
    ProcRec **base = st.arr.data();
    auto *at = static_cast<ProcRec **>(
        psearch(name.c_str(), base, st.arr.size(), sizeof(ProcRec *), compare_name_key));
    // The search may stop at a neighbouring position or at the end, so the end is tested before
    // the element is read and the name is compared again.
    if (at == base + st.arr.size() || std::strcmp((*at)->name, name.c_str()) != 0) {
      std::fprintf(stderr, "Error: -exclude or -only routine '%s' not found\n", name.c_str());
      std::fflush(stderr);
      status = 1;
      return;
    }
    (*at)->excluded = value;
  };
  // Inclusions work by excluding everything and then clearing the named procedures. Exclusions
  // come afterwards, so a name given to both options ends up excluded.
  if (!o.only.empty()) {
    for (ProcRec *p : st.arr) p->excluded = 1;
    for (const std::string &n : o.only) mark(n, 0);
  }
  for (const std::string &n : o.exclude) mark(n, 1);
  return status;
}

// A single line record numbered 0 counts as no information at all.
bool no_line_info(const ProcRec *p) {
  return !p->line_list || (p->lines == 1 && p->line_list->line == 0);
}

// Warns on standard error about procedures below the start of the init section that lack line
// numbers. Without a known init section there is no bound to test against, so nothing is printed.
void do_no_lines(const TextLayout &layout) {
  if (!layout.has_init) return;
  const bool zalto = st.o->word[kZalto] != 0;
  std::vector<std::pair<const ProcRec *, bool>> rows;
  for (const ProcRec *p : st.arr) {
    if (p->excluded || p->is_alternate || p->address >= layout.init_start) continue;
    // A star marks a procedure that was not entered in the data. It is listed even if its lines
    // are known, unless -zalto is on.
    bool star = !zalto && !p->entered;
    if (no_line_info(p) || star) rows.push_back({p, star});
  }
  // Rows are gathered first so that no banner appears when there is nothing to report.
  if (rows.empty()) return;
  std::fflush(stdout);
  banner(stderr, {"We do not know the source line numbers for these routines:"});
  std::fflush(stderr);
  int column = 0;
  for (auto &r : rows) column = proc_columnify(stderr, r.first, 40, column, r.second);
  std::fputs("\n", stderr);
}

// Has to run after do_mark_clusions, because it reads the excluded marks. The totals are the base
// of the percentages in the listings that follow.
void do_sums() {
  // With -Only or -Exclude the excluded procedures also leave the totals, so percentages are
  // shares of what remains. With -only or -exclude they are hidden but still counted, and the
  // shares remain those of the whole run.
  const bool skip = st.o->word[kOnlyAll] || st.o->word[kExcludeAll];
  for (const ProcRec *p : st.arr) {
    if (!p->excluded) {
      st.lines += p->lines;
      st.blocks += p->blocks;
    }
    if (skip && p->excluded) continue;
    st.samples += p->samples;
    st.own += p->own_invocations;
    add64(st.cycles, p->cycles);
  }
}

// Samples are turned into time at 0.01 second each, so 250 samples print as 2.5 seconds.
void do_pc_procedures(const Files &files) {
  do_sort_by(kSortSamples);
  banner(stdout, {"-p[rocedures] using pc-sampling;",
                  "sorted in descending order by total time spent in each procedure;",
                  "unexecuted procedures excluded"});
  const uint64_t t = st.samples;
  std::printf("Each sample covers %.2f byte(s) for %.2g%% of %.4f seconds\n\n", 4 * files.text_per_cell,
              percent(1, t), double(t) * 0.01);
  std::printf("%5s  %10s  %5s  %8s  %s\n\n", "%time", "seconds", "cum %", "cum sec", "procedure (file)");
  uint64_t sum = 0;
  uint32_t rank = 0;
  bool none = true, stopped = false;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    // The rank is the position in the sorted array, and excluded procedures use one up as well.
    ++rank;
    if (p->excluded) continue;
    // In ascending order read from the back, the first procedure without samples means that the
    // rest have none either, so the loop can end here.
    if (!p->samples || do_quit(rank, percent(p->samples, t), percent(sum, t))) {
      // Tells the two reasons for stopping apart: "(none)" is meant for an empty profile, not for
      // rows held back by the quit rule.
      stopped = p->samples != 0;
      break;
    }
    sum += p->samples;
    std::printf("%5.1f  %10.4f  %5.1f  %8.2f %s (%s)\n", percent(p->samples, t), p->samples * 0.01, percent(sum, t),
                double(sum) * 0.01, p->name, p->file);
    none = false;
  }
  do_print_none(none && !stopped);
}

void do_bb_procedures() {
  do_sort_by(kSortCycles);
  banner(stdout, {"-p[rocedures] using basic-block counts;",
                  "sorted in descending order by the number of cycles executed in each",
                  "procedure; unexecuted procedures are excluded"});
  // In megahertz, hence the factor 1e-6 below. At 0 the columns for seconds are left out of the
  // headings and the rows alike, and the tests on f must agree to keep them aligned.
  const double f = st.o->clock;
  std::printf("%.0f cycles", d64(st.cycles));
  if (f > 0) std::printf(" (%.4f seconds at %.2f megahertz)", d64(st.cycles) * 1e-6 / f, f);
  std::printf("\n\n");
  std::printf("%10s %7s %6s", "cycles", "%cycles", "cum %");
  if (f > 0) std::printf(" %8s", "seconds");
  std::printf(" %10s %6s %s\n", "cycles", "bytes", "procedure (file)");
  if (f > 0) std::printf(" %8s", "");
  std::printf(" %35s %6s\n\n", "/call", "/line");
  uint32_t sum[2] = {}, rank = 0;
  bool none = true, stopped = false;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    ++rank;
    if (!listed(p)) continue;
    bool zero = !p->cycles[0] && !p->cycles[1];
    if (zero || do_quit(rank, percent8(p->cycles, st.cycles), percent8(sum, st.cycles))) {
      stopped = !zero;
      break;
    }
    add64(sum, p->cycles);
    std::printf("%10.0f %7.2f %6.2f", d64(p->cycles), percent8(p->cycles, st.cycles), percent8(sum, st.cycles));
    if (f > 0) std::printf(" %8.4f", d64(p->cycles) * 1e-6 / f);
    // Above 2^32 cycles a call's share need not fit 32 bits.
    if (p->own_invocations)
      std::printf(" %10.0f", std::trunc((d64(p->cycles) + p->own_invocations - 1) / p->own_invocations));
    else
      std::printf(" %10c", '?');
    // Average bytes of code per source line, rounded up, at 4 bytes an instruction: 10
    // instructions on 3 lines give (40 + 2) / 3 = 14.
    if (p->lines) std::printf(" %6u", (4 * p->instructions + p->lines - 1) / p->lines);
    else std::printf(" %6c", '?');
    std::printf(" %s (%s)\n", p->name, p->file);
    none = false;
  }
  do_print_none(none && !stopped);
}

void do_inv_procedures() {
  do_sort_by(kSortOwn);
  banner(stdout, {"-p[rocedures] using invocation counts;",
                  "sorted in descending order by number of calls per procedure;",
                  "unexecuted procedures are excluded"});
  const uint64_t total = st.own;
  std::printf("%llu invocations total\n\n", static_cast<unsigned long long>(total));
  std::printf("%10s %7s %7s %8s %s\n\n", "calls", "%calls", "cum%", "bytes", "procedure (file)");
  uint64_t sum = 0;
  uint32_t rank = 0;
  bool none = true, stopped = false;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    ++rank;
    if (p->excluded || !p->entered) continue;
    if (!p->own_invocations || do_quit(rank, percent(p->own_invocations, total), percent(sum, total))) {
      stopped = p->own_invocations != 0;
      break;
    }
    sum += p->own_invocations;
    std::printf("%10u %7.2f %7.2f ", p->own_invocations, percent(p->own_invocations, total), percent(sum, total));
    // An alternate entry gets a '?' in place of a size.
    if (p->is_alternate) std::printf("%8c ", '?');
    else std::printf("%8u ", 4 * p->instructions);
    std::printf("%s (%s)\n", p->name, p->file);
    none = false;
  }
  do_print_none(none && !stopped);
}

void print_line_number(const LineRec *l) {
  if (l && l->line) std::printf("%6u", l->line);
  else std::printf("     ?");
}

// Callers are sorted in a scratch vector, so each procedure's linked list keeps its order.
void do_invocations() {
  do_sort_by(kSortCalls);
  banner(stdout, {"-i[nvocations] using basic-block counts;",
                  "the called procedures are sorted in descending order by number of",
                  "calls; a '?' in the columns marked '#calls' or 'line' means that data",
                  "is unavailable."});
  std::printf("%-16s %-s\n\n", "called procedure", " #calls %calls  from line, calling procedure (file):");
  bool none = true;
  std::vector<const CallRec *> calls;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    if (p->excluded || !p->callers) continue;
    calls.clear();
    for (const CallRec *c = p->callers; c; c = c->next) calls.push_back(c);
    std::stable_sort(calls.begin(), calls.end(), [](const CallRec *a, const CallRec *b) { return a->count < b->count; });
    std::string name = shown_name(p);
    for (size_t j = calls.size(); j-- > 0;) {
      const CallRec *c = calls[j];
      // The name stands only on the first row of its group, the one with the most calls.
      std::printf("%-16s ", j + 1 == calls.size() ? name.c_str() : "");
      // A call record need not have a line, and then neither the caller nor its file is known.
      const ProcRec *from = c->the_line ? c->the_line->proc : nullptr;
      // The share is taken of all calls into this procedure, not of the calls in the whole
      // program.
      if (from && from->entered) std::printf("%7u %6.2f     ", c->count, percent(c->count, p->calls_in));
      else std::printf("%7s %6s     ", "?", "?");
      print_line_number(c->the_line);
      std::printf("  %s (%-s)\n", from ? from->name : "?", from ? from->file : "?");
      none = false;
    }
  }
  do_print_none(none);
}

void do_zero() {
  do_sort_by(kSortName);
  banner(stdout, {"-z[ero] using invocation counts;", "unexecuted procedures, sorted alphabetically by name"});
  int column = 0;
  bool none = true;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    if (p->excluded || !p->entered || p->own_invocations) continue;
    column = proc_columnify(stdout, p, 40, column, false);
    none = false;
  }
  // Ends a line left open. At column 0 the last entry has already ended its own line.
  if (!none && column) std::fputs("\n", stdout);
  do_print_none(none);
}

// One line row; false when the quit rule stops the heavy listing.
bool do_a_line(const ProcRec *p, const ProcRec *prev, const LineRec *l, uint32_t sum[2], uint32_t rank) {
  double pct = percent8(l->cycles, st.cycles);
  // A null sum marks the plain line listing, which has neither a quit rule nor a cumulative
  // column.
  if (sum) {
    if (do_quit(rank, pct, percent8(sum, st.cycles))) return false;
    add64(sum, l->cycles);
  }
  if (prev == p) {
    std::printf("%41s", "");
  } else {
    // Pads name and file to 41 columns, the width of the blank field used for repeated procedures:
    // the space, parentheses and closing space add 4 to the 37. A longer pair keeps one space of
    // padding and pushes its row to the right.
    long pad = 37 - long(std::strlen(p->name)) - long(std::strlen(p->file));
    std::printf("%s (%s) %*s", p->name, p->file, int(std::max(1L, pad)), "");
  }
  print_line_number(l);
  std::printf(" %5u %10.0f %6.2f", 4 * l->instructions, d64(l->cycles), pct);
  if (sum) std::printf(" %6.2f\n", percent8(sum, st.cycles));
  else std::printf("\n");
  return true;
}

void do_lines() {
  do_sort_by(kSortCycles);
  banner(stdout, {"-l[ines] using basic-block counts;", "grouped by procedure, sorted by cycles executed per procedure;",
                  "'?' means that line number information is not available."});
  std::printf("%-40s %6s %5s %10s %6s\n\n", "procedure (file)", "line", "bytes", "cycles", "%cycles");
  bool none = true;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    if (!listed(p)) continue;
    const ProcRec *prev = nullptr;
    for (const LineRec *l = p->line_list; l; l = l->next) {
      do_a_line(p, prev, l, nullptr, 0);
      prev = p;
      none = false;
    }
  }
  do_print_none(none);
}

// Ranks the lines of all procedures together. Each row passes a null previous procedure to
// do_a_line, so the name is printed every time.
void do_heavy() {
  std::vector<const LineRec *> lines;
  lines.reserve(st.lines);
  for (const ProcRec *p : st.arr)
    if (!p->excluded && !p->is_alternate)
      for (const LineRec *l = p->line_list; l; l = l->next) lines.push_back(l);
  // Equal cycles list by procedure name, then by line.
  std::sort(lines.begin(), lines.end(), [](const LineRec *a, const LineRec *b) {
    if (u64(a->cycles) != u64(b->cycles)) return u64(a->cycles) < u64(b->cycles);
    if (a->proc != b->proc) return name_less(a->proc, b->proc);
    return a->line > b->line;
  });
  banner(stdout, {"-h[eavy] using basic-block counts;",
                  "sorted in descending order by the number of cycles executed in each",
                  "line; unexecuted lines are excluded"});
  std::printf("%-40s %6s %5s %10s %6s %6s\n\n", "procedure (file)", "line", "bytes", "cycles", "%", "cum %");
  // The last element is the largest, so zero there means that no line was executed.
  if (lines.empty() || u64(lines.back()->cycles) == 0) {
    do_print_none(true);
    return;
  }
  uint32_t sum[2] = {}, rank = 0;
  for (size_t k = lines.size(); k-- > 0;) {
    const LineRec *l = lines[k];
    if (u64(l->cycles) == 0) break;
    if (!do_a_line(l->proc, nullptr, l, sum, ++rank)) break;
  }
  std::printf("\n");
}

void do_density() {
  banner(stdout, {"-d[ensity] using basic block counts", "procedures with nonzero cycles, sorted by cycles-per-instruction"});
  std::fflush(stdout);
  do_sort_by(kSortDensity);
  size_t look = st.arr.size();
  // The count limits the array positions looked at, so procedures skipped by listed() use it up
  // too. The percentage forms of -quit have no effect here.
  if (st.o->quit_mode == kQuitCount && st.o->word[kQuit] < look) look = st.o->word[kQuit];
  std::printf(" %9s %10s %8s %s\n", "cycles", "cum", "cum", "procedure (file)");
  std::printf(" %9s %10s %8s\n\n", "/instr", "cycles", "instrs");
  uint32_t sum[2] = {}, instrs = 0;
  for (size_t n = 0; n < look; ++n) {
    const ProcRec *p = st.arr[st.arr.size() - 1 - n];
    if (!listed(p)) continue;
    // Zero cycles give density 0, which sorts to the far end, so the loop can stop here.
    if (!p->cycles[0] && !p->cycles[1]) break;
    add64(sum, p->cycles);
    instrs += p->instructions;
    std::printf(" %9.0f %10.0f %8u %s (%s)\n", p->density, d64(sum), instrs, p->name, p->file);
  }
}

// One pair of blocks sharing cache words: size is the number of shared words, start the first of
// them, and demerit the smaller execution count.
struct Overlap {
  uint32_t size, start, demerit;
  const BlockRec *a, *b;
  const ProcRec *pa, *pb;
};

// Sweeps the executed blocks in order of first cache word and records each pair whose word ranges
// meet. A block is compared only with later ones until one starts beyond its end, so dense overlap
// costs quadratic time and space.
void do_blocks() {
  struct Item {
    const BlockRec *b;
    const ProcRec *p;
  };
  std::vector<Item> items;
  items.reserve(st.blocks);
  // In address order, so that blocks at one cache word keep it.
  for (const ProcRec *p : *st.by_address)
    if (!p->excluded && !p->is_alternate)
      for (const BlockRec *b = p->block_list; b; b = b->next)
        if (b->count) items.push_back({b, p});
  std::stable_sort(items.begin(), items.end(), [](const Item &x, const Item &y) { return x.b->cache < y.b->cache; });
  std::vector<Overlap> overlaps;
  overlaps.reserve(items.size());
  uint64_t total = 0;
  for (size_t r = 0; r < items.size(); ++r) {
    const BlockRec *a = items[r].b;
    // An empty block covers no words, and the subtraction below would give a wrong last word for
    // it.
    if (!a->num_instructions) continue;
    const uint64_t last_a = uint64_t(a->cache) + a->num_instructions - 1;
    for (size_t s = r + 1; s < items.size(); ++s) {
      const BlockRec *b = items[s].b;
      if (last_a < b->cache) break;  // sorted by first word: no later block reaches back
      if (!b->num_instructions) continue;
      const uint64_t last_b = uint64_t(b->cache) + b->num_instructions - 1;
      // The later block starts at or after a, so the shared range begins at b. With a on words 16
      // to 23 and b on 20 to 27, it is 23 - 20 + 1 = 4 words.
      uint32_t size = uint32_t(std::min(last_a, last_b) - b->cache + 1);
      uint32_t demerit = std::min(a->count, b->count);
      overlaps.push_back({size, b->cache, demerit, a, b, items[r].p, items[s].p});
      // Continuing that case, counts of 100 and 30 give a demerit of 30 and add 30 * 4 = 120. The
      // total covers all pairs, including those that -quit keeps from being printed.
      total += uint64_t(demerit) * size;
    }
  }
  std::stable_sort(overlaps.begin(), overlaps.end(),
                   [](const Overlap &x, const Overlap &y) { return x.demerit < y.demerit; });
  banner(stdout, {"-b[locks] using basic block counts",
                  "basic blocks which overlap in the cache; 'demerit' is the number of",
                  "cycles executed in the less-used of the blocks"});
  std::fflush(stdout);
  size_t look = overlaps.size();
  if (st.o->quit_mode == kQuitCount && st.o->word[kQuit] < look) look = st.o->word[kQuit];
  std::printf("\nSum of (demerit * overlap) for these overlaps: %llu\n\n", static_cast<unsigned long long>(total));
  std::printf("%7s %8s %10s %6s %s\n", "Overlap", "At cache", "Demerit", "Line", "File");
  std::printf("%7s %8s\n\n", "(words)", "word");
  for (size_t n = 0; n < look; ++n) {
    const Overlap &v = overlaps[overlaps.size() - 1 - n];
    std::printf("%7u %#8lx %10u ", v.size, static_cast<unsigned long>(v.start), v.demerit);
    print_line_number(v.a->min_line);
    std::printf(" %s (%s)\n", v.pa->name, v.pa->file);
    std::printf("%28s", "");
    print_line_number(v.b->min_line);
    std::printf(" %s (%s)\n", v.pb->name, v.pb->file);
  }
  do_print_none(overlaps.empty());
}

void do_testcoverage() {
  do_sort_by(kSortName);
  banner(stdout, {"-t[estcoverage] using basic-block counts;", "sorted alphabetically by procedure name;",
                  "the compiler emitted code for these lines, but the code was unexecuted"});
  bool any = false;
  for (size_t k = st.arr.size(); k-- > 0;) {
    const ProcRec *p = st.arr[k];
    if (!listed(p)) continue;
    bool printed = false, pending = false;
    uint32_t first = 0, last = 0;
    int column = 0;
    auto flush = [&] {
      if (!pending) return;
      char b[32];
      if (first == last) std::snprintf(b, sizeof b, "%u", first);
      else std::snprintf(b, sizeof b, "%u-%u", first, last);
      column = columnify(stdout, b, 9, column, ',');
      pending = false;
    };
    for (const LineRec *l = p->line_list; l; l = l->next) {
      // A record with cycles, or with line number 0, ends the open range.
      if (l->line && !l->cycles[0] && !l->cycles[1]) {
        if (!printed) std::printf("%s (%s), line(s):\n", p->name, p->file);
        printed = true;
        if (!pending) first = l->line;
        last = l->line;
        pending = true;
      } else {
        flush();
      }
    }
    // A range that reaches the end of the list has no later record to close it.
    flush();
    if (printed) std::printf("\n\n");
    any |= printed;
  }
  do_print_none(!any);
}

}  // namespace

// Prints one entry at the next multiple of width and returns the column after it, which the caller
// passes back in. Column 0 means the start of a line and takes neither separator nor padding.
int columnify(FILE *f, const char *text, int width, int column, char separator) {
  const int len = int(std::strlen(text));
  if (column) {
    if (separator) {
      std::fputc(separator, f);
      column++;
    }
    // The next tab stop strictly after the column. With width 40, an entry ending at 12 becomes 13
    // after its comma, and the next one starts at 40.
    int w = (column + width) / width * width;
    // An entry that would pass column 80 starts a new line, after the separator has been written
    // on the old one.
    if (w + len <= 80) {
      if (column >= w) w++;
      std::fprintf(f, "%*s", w - column, "");
      column = w;
    } else {
      std::fputc('\n', f);
      column = 0;
    }
  }
  std::fputs(text, f);
  return column + len;
}

// Computed in double precision: a hundred times a 32-bit count does not fit
// 32 bits.
double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }
double percent8(const uint32_t part[2], const uint32_t whole[2]) {
  double w = d64(whole);
  return w != 0 ? 100.0 * d64(part) / w : 0.0;
}

// The order of steps matters: name sort, marks, totals, then listings. It also writes the default
// choices into the caller's options.
int listing(Options &o, Statistics &s, const TextLayout &layout) {
  st = State();
  st.o = &o;
  st.arr = s.procs;
  st.by_address = &s.procs;
  const int kinds = s.files.kinds;
  if (o.default_listing) {
    o.word[kProcedures] = 1;
    if (kinds & (kKindInvocations | kKindBlockCounts)) o.word[kHeavy] = 1;
  }
  // do_mark_clusions searches by name and depends on this order.
  do_sort_by(kSortName);
  int status = do_mark_clusions();
  if (kinds & (kKindInvocations | kKindBlockCounts)) do_no_lines(layout);
  do_sums();
  if (o.word[kProcedures]) {
    if (kinds & kKindSamples) do_pc_procedures(s.files);
    if (kinds & kKindBlockCounts) do_bb_procedures();
    if (kinds & (kKindInvocations | kKindBlockCounts)) do_inv_procedures();
  }
  if (o.word[kHeavy] && check(kKindBlockCounts, kinds, "-heavy")) do_heavy();
  if (o.word[kDensity] && check(kKindBlockCounts, kinds, "-density")) do_density();
  if (o.word[kBlocks] && check(kKindBlockCounts, kinds, "-blocks")) do_blocks();
  if (o.word[kInvocations] && check(kKindBlockCounts, kinds, "-invocations")) do_invocations();
  if (o.word[kTestcoverage] && check(kKindBlockCounts, kinds, "-testcoverage")) do_testcoverage();
  if (o.word[kZero] && check(kKindInvocations | kKindBlockCounts, kinds, "-zero")) do_zero();
  if (o.word[kLines] && check(kKindBlockCounts, kinds, "-lines")) do_lines();
  if (s.files.feedback) {
    // write_feedback expects ascending cycles. Excluded procedures are still in the array and are
    // passed along.
    do_sort_by(kSortCycles);
    std::fflush(stdout);
    write_feedback(o, st.arr, s.files.feedback);
  }
  std::fflush(stdout);
  if (o.word[kArchitecture]) std::fputs("-architecture not yet implemented\n", stderr);
  return status;
}

}  // namespace vornic
