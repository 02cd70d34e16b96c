// vornic's command line: the option table with its prefix matching, the
// option record every part of the reporter reads, the default data files
// and the banner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornic {

enum OptionIndex {
  kExcludeAll = 0, kOnlyAll = 1, kArchitecture = 2, kBlocks = 3, kClock = 4, kDebug = 5, kDensity = 6,
  kExclude = 7, kFeedback = 8, kGprof = 9, kHeavy = 10, kInvocations = 11, kLines = 12, kMerge = 13,
  kNote = 14, kOnly = 15, kZalto = 16, kProcedures = 17, kQuit = 18, kTestcoverage = 19, kZero = 20,
  kBadFlag = 30,
};

enum Kind { kFlag, kString, kUnsigned, kReal, kList, kQuitKind };
enum QuitMode { kQuitNone, kQuitCount, kQuitPercent, kQuitCumulative };

struct TableEntry {
  const char *name;
  int length;
  int index;
  bool listing;  // a listing-mode option: clears the default listing
  Kind kind;
};
// In ascending character-code order of the names; prefix matching relies
// on it.  A final entry with no name stands for "bad flag".
extern const TableEntry the_table[];

struct Options {
  uint32_t word[31] = {};  // flags, unsigned values (by index)
  std::string text[31];    // string values (by index)
  bool set[31] = {};       // whether a string option was given
  double clock = 0;
  bool default_listing = true;
  std::string executable = "a.out";
  std::vector<std::string> data_files, only, exclude;
  int argc = 0;
  char **argv = nullptr;
  QuitMode quit_mode = kQuitNone;
  long start_time = 0;  // when the listing started: its banner and the feedback file show it
};

// The index of the option the text (without its "-") names, or 30.  Prints
// the "I assume" warning when the text runs past the match or the entry
// before it shares the matched prefix.
int classify_opt(const char *text, const TableEntry *table);
// Parses the command line; the default data files are filled in.
Options get_options(int argc, char **argv);
// ./mon.out when it exists, else the VORNICDIR entries named digits, ".",
// the executable's base name; empty when there are none.
std::vector<std::string> default_mon_out(const std::string &executable, const char *mon_out = "mon.out");
// The banner: the time and the command line.
void timestamp(const Options &o, long now);

}  // namespace vornic
