// vornic's command line, default data files and banner.
#include "options.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vornic {

// Must stay in strcmp order, capitals first, because classify_opt stops scanning once the common
// prefix gets shorter. The number after each name has to equal its length. The listing flag marks
// options that switch off the default listings, and the null name ends the table.
const TableEntry the_table[] = {
    {"Exclude", 7, kExcludeAll, false, kList},    {"Only", 4, kOnlyAll, false, kList},
    {"architecture", 12, kArchitecture, true, kFlag}, {"blocks", 6, kBlocks, true, kUnsigned},
    {"clock", 5, kClock, false, kReal},           {"debug", 5, kDebug, false, kFlag},
    {"density", 7, kDensity, true, kFlag},        {"exclude", 7, kExclude, false, kList},
    {"feedback", 8, kFeedback, true, kString},    {"gprof", 5, kGprof, true, kFlag},
    {"heavy", 5, kHeavy, true, kFlag},            {"invocations", 11, kInvocations, true, kFlag},
    {"lines", 5, kLines, true, kFlag},            {"merge", 5, kMerge, true, kString},
    {"note", 4, kNote, false, kString},           {"only", 4, kOnly, false, kList},
    {"procedures", 10, kProcedures, true, kFlag}, {"quit", 4, kQuit, false, kQuitKind},
    {"testcoverage", 12, kTestcoverage, true, kFlag}, {"zalto", 5, kZalto, false, kFlag},
    {"zero", 4, kZero, true, kFlag},              {nullptr, 0, kBadFlag, false, kFlag},
};

namespace {

int common_prefix(const char *a, const char *b) {
  int n = 0;
  while (a[n] && b[n] && a[n] == b[n]) ++n;
  return n;
}

// The value word of a string-like option: the next word unless it is
// missing or another option.
const char *take_value(int argc, char **argv, int &k, const char *word) {
  // Moves the caller's index past the value. A word starting with '-' is left in place to be read
  // as the next option.
  if (k + 1 < argc && argv[k + 1][0] != '-') return argv[++k];
  std::fprintf(stderr, "Warning: Missing argument after %s\n", word);
  return nullptr;
}

// A decimal number; returns the position after its digits.
const char *take_unsigned(const char *value, uint32_t &out, bool &negative) {
  // Leaves the rest of the word to the caller: "90cum%" gives 90 and returns "cum%". A word
  // without digits gives 0 and returns its text after any blanks and sign. Values too large stay
  // at 0xffffffff, and since v is capped after each digit the 64-bit product cannot overflow.
  const char *p = value;
  while (*p == ' ' || *p == '\t') ++p;  // as the C library's conversion does
  negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + uint64_t(*p++ - '0'), v = v > 0xffffffffu ? 0xffffffffu : v;
  out = uint32_t(v);
  return p;
}

}  // namespace

// Accepts abbreviations by longest common prefix, and of equal candidates the last one wins. For
// "de", debug and density both match 2 characters, exclude matches 0 and ends the scan, so density
// is chosen with a warning. Text sharing no first letter with an entry gives kBadFlag.
int classify_opt(const char *text, const TableEntry *table) {
  int best = -1, best_len = 0;
  int tlen = int(std::strlen(text));
  for (int k = 0; table[k].name; ++k) {
    int n = common_prefix(text, table[k].name);
    if (n < best_len) break;
    best = k;
    best_len = n;
    // An exact match ends the search, so a later name with the same beginning cannot replace it.
    if (n == table[k].length && n == tlen) break;
  }
  if (best_len == 0) return kBadFlag;
  // Characters beyond the match, as in "heavyx", earn a warning but are still accepted as heavy.
  bool warn = tlen > best_len;
  if (!warn && best > 0) {
    // Names sharing a prefix are adjacent in the sorted table, so looking at the one before is
    // enough to detect an ambiguous abbreviation.
    const TableEntry &prev = table[best - 1];
    warn = prev.length >= best_len && std::strncmp(prev.name, text, size_t(best_len)) == 0;
  }
  if (warn) std::fprintf(stderr, "Warning: I assume -%s means -%s\n", text, table[best].name);
  return table[best].index;
}

// The first word that is neither an option nor an option's value is the executable, and later ones
// are data files. Faulty options only cause warnings, and parsing goes on.
Options get_options(int argc, char **argv) {
  Options o;
  o.argc = argc;
  o.argv = argv;
  bool have_exe = false;
  for (int k = 1; k < argc; ++k) {
    const char *word = argv[k];
    if (word[0] != '-') {
      if (!have_exe) o.executable = word, have_exe = true;
      else o.data_files.push_back(word);
      continue;
    }
    int index = classify_opt(word + 1, the_table);
    if (index == kBadFlag) {
      std::fprintf(stderr, "Warning: bad flag: %s\n", word);
      continue;
    }
    // An index other than kBadFlag came from this table, so the search finds an entry.
    const TableEntry *e = nullptr;
    for (int j = 0; the_table[j].name; ++j)
      if (the_table[j].index == index) e = &the_table[j];
    if (e->listing) o.default_listing = false;
    switch (e->kind) {
      case kFlag:
        if (o.word[index]) std::fprintf(stderr, "Warning: duplicate flag: %s\n", word);
        o.word[index] = 1;
        break;
      case kString: {
        if (o.set[index]) std::fprintf(stderr, "Warning: duplicate flag: %s\n", word);
        const char *v = take_value(argc, argv, k, word);
        // A missing value is stored as empty text, and the option still counts as set.
        o.text[index] = v ? v : "";
        o.set[index] = true;
        break;
      }
      case kUnsigned:
      case kQuitKind: {
        if (o.word[index]) std::fprintf(stderr, "Warning: duplicate flag: %s\n", word);
        const char *v = take_value(argc, argv, k, word);
        if (!v) break;
        uint32_t n;
        bool negative;
        const char *rest = take_unsigned(v, n, negative);
        // take_value refuses words that start with '-', so a minus sign gets this far only behind
        // leading blanks.
        if (negative) {
          // The value is not kept: a count cannot be negative.
          std::fprintf(stderr, "Should be a nonnegative integer: %s\n", v);
          break;
        }
        o.word[index] = n;
        if (e->kind == kUnsigned) {
          if (*rest) std::fprintf(stderr, "Warning: garbage at end of argument: %s\n", v);
        } else if (!*rest) {
          o.quit_mode = kQuitCount;
        } else if (std::strcmp(rest, "%") == 0) {
          o.quit_mode = kQuitPercent;
        } else if (std::strcmp(rest, "cum%") == 0) {
          o.quit_mode = kQuitCumulative;
        } else {
          std::fprintf(stderr, "Warning: garbage at end of argument: %s\n", v);
        }
        break;
      }
      case kReal:
        if (o.clock > 0) std::fprintf(stderr, "Warning: duplicate flag: %s\n", word);
        // The value is optional and taken only if the next word starts with a digit or a point. In
        // "-clock prog" the word prog is left to be the executable and the clock becomes 8.0.
        if (k + 1 < argc && ((argv[k + 1][0] >= '0' && argv[k + 1][0] <= '9') || argv[k + 1][0] == '.'))
          o.clock = std::strtod(argv[++k], nullptr);
        else
          o.clock = 8.0;
        break;
      // Each use of the option takes one name, and repeated uses add to the list.
      case kList: {
        const char *v = take_value(argc, argv, k, word);
        if (index == kOnly || index == kOnlyAll) {
          if (v) o.only.push_back(v);
        } else if (v) {
          o.exclude.push_back(v);
        }
        // The capital forms share the name lists but also set a word, which do_sums reads to drop
        // excluded procedures from the totals.
        if (index == kOnlyAll || index == kExcludeAll) o.word[index] = 1;
        break;
      }
      default:
        std::fprintf(stderr, "Internal error on: %s\n", word);
        break;
    }
  }
  if (o.data_files.empty()) {
    // With -zalto the search for default files is skipped, and the .Addrs and .Counts pair is used
    // directly.
    if (!o.word[kZalto]) o.data_files = default_mon_out(o.executable);
    if (o.data_files.empty()) {
      o.data_files.push_back(o.executable + ".Addrs");
      o.data_files.push_back(o.executable + ".Counts");
    }
  }
  return o;
}

// A file in the current directory wins. Otherwise the directory named by VORNICDIR is searched for
// digits, a point and the program's base name: for "bin/app", "123.app" matches while "app.123"
// and "123.app.old" do not. An empty result leaves the choice to get_options.
std::vector<std::string> default_mon_out(const std::string &executable, const char *mon_out) {
  std::vector<std::string> files;
  struct stat st;
  if (stat(mon_out, &st) == 0) {
    files.push_back(std::string("./") + mon_out);
    return files;
  }
  const char *dir = std::getenv("VORNICDIR");
  if (!dir || !*dir) return files;
  size_t slash = executable.rfind('/');
  std::string base = slash == std::string::npos ? executable : executable.substr(slash + 1);
  DIR *d = opendir(dir);
  if (!d) return files;  // unreadable: as if empty
  while (struct dirent *e = readdir(d)) {
    const char *n = e->d_name;
    size_t digits = 0;
    while (n[digits] >= '0' && n[digits] <= '9') ++digits;
    if (digits == 0 || n[digits] != '.' || base != n + digits + 1) continue;
    files.push_back(std::string(dir) + "/" + n);
  }
  closedir(d);
  return files;
}

void timestamp(const Options &o, long now) {
  time_t t = time_t(now);
  char when[64] = "";
  if (const char *c = std::ctime(&t)) {
    std::snprintf(when, sizeof when, "%s", c);
    // ctime ends its text with a newline, which would break the heading in two.
    size_t l = std::strlen(when);
    if (l && when[l - 1] == '\n') when[l - 1] = 0;
  }
  std::printf("Profile listing generated %s with:\n   ", when);
  // Arguments containing a space are quoted so that their bounds stay visible.
  for (int k = 0; k < o.argc; ++k) std::printf(std::strchr(o.argv[k], ' ') ? "'%s' " : "%s ", o.argv[k]);
  std::printf("\n\n");
}

}  // namespace vornic
