// Command line and messages.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "globals.h"
#include "kestin.h"
#include "messages.h"

namespace kestin {

void report(const char *fmt, ...) {
  // main gives stdout a full 64 KB buffer, so without the flush a message could come out ahead of
  // listing lines printed before it.
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void fail(const char *fmt, ...) {
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::exit(1);
}

uint32_t htoi(const char *text) {
  uint32_t v = 0;
  for (const char *p = text; *p; ++p) {
    // The shift comes before the digit test, so a bad character still takes a place: "1g2" gives
    // 0x102. Past eight digits the top ones fall off.
    v <<= 4;
    if (*p >= '0' && *p <= '9') v += uint32_t(*p - '0');
    else if (*p >= 'a' && *p <= 'f') v += uint32_t(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') v += uint32_t(*p - 'A' + 10);
    else report(msg::kBadHex, text);
  }
  return v;
}

int parse_options(int argc, char **argv) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char *a = argv[i];
    if (a[1] == 'I') {
      if (!prefix.empty()) report(msg::kInfoOnlyOneI, kProgram);
      else prefix = a + 2;
      continue;
    }
    // Flags can't be grouped: "-dS" and a lone "-" both end the program here.
    if (a[1] == '\0' || a[2] != '\0') fail(msg::kInfoIgnored, kProgram, a);
    switch (a[1]) {
      case 'h': hflag = 1; break;
      case 'd': dflag = true; break;
      case 'S': sourceflag = true; break;
      case 'a': aflag = true; break;
      case 'p':
        if (i + 1 >= argc) fail(msg::kUsage, kProgram);
        pflag = true;
        // Taking the value with ++i keeps the loop from reading it as an option, even when it
        // starts with '-'.
        pname = argv[++i];
        break;
      case 's':
        if (i + 1 >= argc) fail(msg::kUsage, kProgram);
        sflag = true;
        sname = argv[++i];
        break;
      case 'A':
        if (i + 2 >= argc) fail("%s", msg::kNeedTwoHex);
        A_start = htoi(argv[i + 1]);
        A_end = htoi(argv[i + 2]);
        i += 2;
        // The comparison is unsigned; equal start and end pass.
        if (A_end < A_start) fail("%s", msg::kBadEnd);
        Aflag = true;
        break;
      default: fail(msg::kInfoIgnored, kProgram, a);
    }
  }
  if (i >= argc) fail(msg::kUsage, kProgram);
  return i;
}

}  // namespace kestin
