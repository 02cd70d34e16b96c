// yondle's command line: options recognised as whole words, each value the
// next argument, every error reported before the usage text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "platform/rt.h"
#include "yondle.h"

namespace yondle {
namespace {

// Scans the arguments once from left to right and stores the results in g. A table gives each
// option a kind, which decides whether the next argument is consumed; flags are set through
// pointers in that table, the others are told apart by the letter after the dash. Errors are only
// counted during the scan, and a nonzero count at the end leads to the usage text and exit status
// 1.
enum class Kind : uint8_t { file, value, flag, ignored };

struct Option {
  const char *word;
  Kind kind;
  // Null for the other kinds, which get_command_line never writes through.
  int32_t *flag;  // for flags: the global set to `set`
  int32_t set;
};

const Option *lookup(const char *arg) {
  // The table keeps addresses inside g across calls; they stay valid because reset_globals assigns
  // to g in place.
  static const Option kOptions[] = {
      {"-o", Kind::file, nullptr, 0},          {"-t", Kind::file, nullptr, 0},
      {"-f", Kind::file, nullptr, 0},          {"-i", Kind::file, nullptr, 0},
      {"-G", Kind::value, nullptr, 0},         {"-bmax", Kind::value, nullptr, 0},
      {"-space_time", Kind::value, nullptr, 0}, {"-Olimit", Kind::value, nullptr, 0},
      {"-growth_limit", Kind::value, nullptr, 0},
      {"-inline_all", Kind::flag, &g.inline_all, 1},
      {"-noinline", Kind::flag, &g.doinline, 0},
      {"-no_promotion", Kind::flag, &g.do_promotion, 0},
      {"-no_init_to_ass", Kind::flag, &g.do_init_to_ass, 0},
      {"-debug", Kind::flag, &g.debug, 1},
      {"-v", Kind::flag, &g.verbose, 1},
      {"-g0", Kind::ignored, nullptr, 0},      {"-g1", Kind::ignored, nullptr, 0},
      {"-g2", Kind::ignored, nullptr, 0},      {"-g3", Kind::ignored, nullptr, 0},
      {"-O0", Kind::ignored, nullptr, 0},      {"-O1", Kind::ignored, nullptr, 0},
      {"-O2", Kind::ignored, nullptr, 0},      {"-O3", Kind::ignored, nullptr, 0},
      {"-O4", Kind::ignored, nullptr, 0},      {"-trapuv", Kind::ignored, nullptr, 0},
      {"-mips2", Kind::ignored, nullptr, 0},
  };
  for (const Option &o : kOptions)
    if (std::strcmp(o.word, arg) == 0) return &o;
  return nullptr;
}

// A message may use fewer arguments than are passed; printf ignores the surplus.
void say(const char *fmt, const char *a = nullptr, const char *b = nullptr) {
  std::fprintf(stderr, fmt, g.progname, a, b);
}

// A file option met twice keeps its first name.
void set_file(const char *&slot, const char *twice_msg, const char *value, int &errors) {
  // An empty slot is null, so a second run in one process needs reset_globals first.
  if (slot) {
    say(twice_msg, slot, value);
    errors++;
  } else {
    slot = value;
  }
}

}  // namespace

void get_command_line(int argc, char **argv) {
  int errors = 0;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    // A lone dash is not taken as the input file; it goes to the lookup and is reported.
    if (arg[0] != '-') {
      if (g.infile) {
        say(msg::kInfileTwice, g.infile, arg);
        errors++;
      } else {
        g.infile = arg;
      }
      continue;
    }
    const Option *o = lookup(arg);
    if (!o) {
      say(msg::kNotRecognized, arg);
      errors++;
      continue;
    }
    switch (o->kind) {
      case Kind::flag:
        *o->flag = o->set;
        // Continues the argument loop, so no value is consumed.
        continue;
      case Kind::ignored:
        continue;
      case Kind::file:
      case Kind::value:
        break;
    }
    if (i + 1 >= argc) {
      say(o->kind == Kind::file ? msg::kNoFilename : msg::kNoValue, arg);
      errors++;
      continue;
    }
    // The value is taken as it stands, even with a leading dash: "-o -v" names the output file
    // "-v" and does not set verbose.
    const char *value = argv[++i];
    // One letter is enough because the options that take a value all differ in it; a new one
    // sharing a letter would land in the wrong case.
    switch (arg[1]) {
      case 'o': set_file(g.outfile, msg::kOutfileTwice, value, errors); break;
      case 't': set_file(g.symfile, msg::kSymfileTwice, value, errors); break;
      case 'f': set_file(g.feedbackfile, msg::kFeedbackTwice, value, errors); break;
      // The file is read during the scan, before later arguments are checked.
      case 'i': read_inlinefile(value); break;
      // atoi gives 0 for text that is not a number, with no error counted.
      case 'G': g.gvalue = std::atoi(value); break;
      case 'b': g.olimit = std::atoi(value); break;
      case 's': g.space_time_tradeoff = float(std::atof(value)); break;
      default: break;  // -Olimit and -growth_limit take their value and ignore it
    }
  }
  // Without arguments no message is printed, but the count still forces the usage text.
  if (argc <= 1) {
    errors += 2;
  } else {
    if (!g.infile) {
      say(msg::kNoInfile);
      errors++;
    }
    if (!g.outfile) {
      say(msg::kNoOutfile);
      errors++;
    }
    if (g.feedbackfile && !g.symfile) {
      say(msg::kNoSymfile);
      errors++;
    }
  }
  if (errors) {
    std::fprintf(stderr, msg::kUsage, g.progname);
    rt::exit(1);
  }
}

}  // namespace yondle
