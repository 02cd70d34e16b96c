// pellow's command line: the option parser, the version message and the
// usage texts.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {
namespace {

// Each letter is an underscore, a backspace and the letter itself, which overstriking printers and
// many pagers show as underlined.
#define UL_NUMBER "_\bn_\bu_\bm_\bb_\be_\br"
#define UL_NAME "_\bn_\ba_\bm_\be"
#define UL_FCNNAME "_\bf_\bc_\bn_\bn_\ba_\bm_\be"
constexpr char kUz[] = "usage:  pellow [flags] [-z " UL_FCNNAME " [number] | -z" UL_FCNNAME "[,number]] file ... \n";
constexpr char kUn[] = "usage:  pellow [flags] [-n " UL_NAME " | -n" UL_NAME "] file ...\n";
constexpr char kUd1[] = "usage:  pellow [flags] [-d " UL_NUMBER " | -d" UL_NUMBER "] file ...\n";
constexpr char kUd2[] = "usage:  pellow [flags] [-d" UL_NUMBER " | -d " UL_NUMBER "] file...\n";
constexpr char kUpt[] = "usage:  pellow [flags] [+t " UL_NUMBER " | +t" UL_NUMBER "] file ...\n";
constexpr char kUpd1[] = "usage:  pellow [flags] [+d " UL_NUMBER " | +d" UL_NUMBER "] file ...\n";
constexpr char kUpd2[] = "usage:  pellow [flags] [+d" UL_NUMBER " | +d " UL_NUMBER "] file ...\n";
constexpr char kUpz1[] = "usage:  pellow [flags] [+z " UL_NUMBER " | +z" UL_NUMBER "] file ...\n";
constexpr char kUpz2[] = "usage:  pellow [flags] [+z" UL_NUMBER " | +z " UL_NUMBER "] file ...\n";

constexpr char kUsage[] =
    "usage: pellow [flags] _\bf_\bi_\bl_\be ...\n"
    "\t-D\t.dynamic section\n"
    "\t-Ds\t.dynstr section\t\t-Dr\t.rel.dyn section\n"
    "\t-Di\t.reginfo section\t-Dt\t.dynsym section\n"
    "\t-Dc\t.conflict section\t-Dg\t.got section\n"
    "\t-Dl\t.liblist section\t-Dh\t.hash section\n"
    "\t-a\tarchive header\t\t-f\tfile header\n"
    "\t-g\tglobal symbols\t\t-o\toptional header\n"
    "\t-h\tsection headers\t\t-i\tsymbolic info header\n"
    "\t-s\tsection contents\t-r\trelocation info\n"
    "\t-l\tline number info\t-t\tsym table entries\n"
    "\t-c\tstring table\t\t-L\t.lib section\n"
    "\t-F\tfile descriptor table\t-P\tproc descriptor table\n"
    "\t-R\trel file index table\t-v\tdump info symbolically\n"
    "\t-p\tNo headers\t\t-u\tunderlines name of file\n"
    "    -V  print version information\n"
    "\t-zNAME\tline num entries for the spciefied function name\n"
    "\t-dNUM\tsections in (NUM..last section) or (NUM..+dNUM)\n"
    "\t+dNUM\tsections in (1..NUM) or (-dNUM .. +dNUM)\n"
    "\t-nNAME\tinfo about specified NAME. Works with -h,-s,-r,-l,-t\n"
    "\t-tINDEX\tindexed symbol table entry in range (-t..+t/last)\n"
    "\t+tINDEX\tindexed symbol table entry in range (1/-t..+t)\n"
    "\t-zNAME,NUM\tline num entry or a range of line nums for func NAME\n"
    "\t+zNUM\tline numbers for range (-zNAME,NUM..+zNUM)\n";

// Listing of each plain option letter.
int letter_listing(char c) {
  // t, z, D and the other letters handled in setflags() give -1 here, because they take arguments
  // or change settings.
  switch (c) {
    case 'a': return kA;  case 'f': return kF;   case 'o': return kO;   case 'h': return kH;
    case 's': return kS;  case 'r': return kR;   case 'l': return kL;   case 'c': return kC;
    case 'F': return kFd; case 'i': return kI;   case 'P': return kPd;  case 'R': return kRfd;
    case 'G': return kG;  case 'L': return kLib;
    default: return -1;
  }
}

// Takes the letter after D. On -1 setflags() selects .dynamic and reads the same letter again as
// an option of its own: -Da means -D and -a, while -Dsa means -Ds and -a.
int d_listing(char c) {
  switch (c) {
    case 's': return kDs; case 'r': return kDr; case 'i': return kDi; case 't': return kDt;
    case 'c': return kDc; case 'g': return kDg; case 'l': return kDl; case 'h': return kDh;
    default: return -1;
  }
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int isnum(const char *text) {
  for (; *text; ++text)
    if (!digit(*text)) return 0;
  return 1;
}

// stdout is fully buffered, so it is flushed first; otherwise this message on stderr could appear
// ahead of listing text written before it.
void info(const char *fmt, ...) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: Info: ", g.myname);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void usage() { std::fputs(kUsage, stdout); }

// Returns the number of file names, which it packs at the front of args in their given order.
// files never exceeds i, so a name is written only over an argument already read. Option values
// are stepped over with ++i and so do not count as files.
int setflags(int count, char **args) {
  int files = 0;
  for (int i = 0; i < count; ++i) {
    char *a = args[i];
    const bool more = i + 1 < count;
    if (a[0] == '+') {
      // For a lone "+" this points past the terminator, but only the t, d and z cases read through
      // it.
      char *rest = a + 2;
      // -d, +d and +z share one rule: a first digit gives the value.
      auto number = [&](long &to, const char *u1, const char *u2) {
        // "+d5" and "+d 5" both store 5. On an error the target keeps its value and the next
        // argument is not used up.
        if (*rest) {
          if (digit(*rest)) to = std::atol(rest);
          else plat::error("%s", u2);
        } else if (more && digit(args[i + 1][0])) {
          to = std::atol(args[++i]);
        } else {
          plat::error("%s", u1);
        }
      };
      switch (a[1]) {
        case 't':
          flag[kT].selected = 1;
          // +t without a number is accepted: it selects the listing and leaves tstop alone.
          if (*rest) {
            if (digit(*rest)) g.tstop = std::atol(rest);
            else plat::error("%s", kUpt);
          } else if (more && digit(args[i + 1][0])) {
            g.tstop = std::atol(args[++i]);
          }
          break;
        case 'd': number(g.dstop, kUpd1, kUpd2); break;
        case 'z': {
          // number() works on a long while zstop keeps 16 bits, so 70000 is stored as 4464.
          // Starting from the old value leaves zstop unchanged when no number is given.
          long v = g.zstop;
          number(v, kUpz1, kUpz2);
          g.zstop = uint16_t(v);
          break;
        }
        default: plat::error("unknown option \"+%s\" ignored\n", a + 1); break;
      }
      continue;
    }
    if (a[0] != '-') {
      args[files++] = a;
      continue;
    }
    char *p = a + 1;
    bool ends = false;
    // Letters can be run together, as in -afh; ends is set by an option that has used up the rest
    // of the argument. A lone "-" has no letters and does nothing.
    while (*p && !ends) {
      const char c = *p++;
      const int l = letter_listing(c);
      if (l >= 0) {
        flag[l].selected = 1;
        continue;
      }
      switch (c) {
        case 'D': {
          const int d = *p ? d_listing(*p) : -1;
          if (d >= 0) {
            flag[d].selected = 1;
            ++p;
          } else {
            flag[kDyn].selected = 1;
          }
          break;
        }
        case 'g': g.gflag = 1; break;
        case 'v': g.vflag = 1; break;
        case 'p': g.pflag = 1; break;
        case 'u': g.uflag = 1; break;
        case 'V': info("version %d.%d\n", 3, 0); break;
        case 't':
          flag[kT].selected = 1;
          if (*p) {
            // Only an all-digit rest is a start index: -t12 starts at 12, while -tv selects the
            // symbol table and goes on to v.
            if (isnum(p)) {
              g.tstart = std::atol(p);
              ends = true;
            }
          } else {
            ends = true;
            if (more && isnum(args[i + 1])) g.tstart = std::atol(args[++i]);
          }
          break;
        case 'z': {
          flag[kZ].selected = 1;
          ends = true;
          char *zn = p;
          if (!*zn) {
            if (!more) {
              plat::error("%s", kUz);
              break;
            }
            zn = args[++i];
          }
          g.zname = zn;
          // Cuts the name in place in argv: -zmain,10 leaves zname as "main" and zstart as 10.
          if (char *comma = std::strchr(zn, ',')) {
            *comma = '\0';
            if (digit(comma[1])) g.zstart = uint16_t(std::atoi(comma + 1));
          }
          // Tests the count afresh, because i may have moved since more was set. A number here
          // replaces one given after the comma.
          if (i + 1 < count && digit(args[i + 1][0])) g.zstart = uint16_t(std::atoi(args[++i]));
          break;
        }
        case 'n':
          ends = true;
          // Selects no listing by itself; it only narrows those that compare names.
          if (*p) g.name = p;
          else if (more) g.name = args[++i];
          else plat::error("%s", kUn);
          break;
        case 'd':
          if (*p) {
            // -d3 uses up the argument. After any other attached text the letters are read on as
            // options, so -dv reports the usage and still sets vflag.
            if (digit(*p)) {
              g.dstart = std::atol(p);
              ends = true;
            } else {
              plat::error("%s", kUd2);
            }
          } else {
            ends = true;
            if (more && digit(args[i + 1][0])) g.dstart = std::atol(args[++i]);
            else plat::error("%s", kUd1);
          }
          break;
        default: plat::error("unknown option \"%c\"\n", c); break;
      }
    }
  }
  return files;
}

}  // namespace pellow
