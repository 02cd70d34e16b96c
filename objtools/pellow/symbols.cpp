// pellow's symbol table (-t) and local string table (-c) listings.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "pellow.h"
#include "platform/gptab.h"
#include "platform/symtab.h"


namespace pellow {
namespace {

// Lists symbols by index, and the local strings by their offset in the string table. For each
// symbol tbread starts a Line with the index, print_main appends the value and either raw
// hexadecimal numbers or, under vflag, names and a type description, and tbread ends the line.
// strseek bypasses the symbols and splits the string bytes at their NULs.
void print_main(LDFILE *h, Line &l, const char *name, const SYMR &y, long index) {
  l.ch(' ').left(name, 10).str("0x").hex(uint32_t(y.value), 8).str("  ");
  if (!g.vflag) {
    l.str("  0x").hex((unsigned short)y.sc, 2).str("     0x").hex((unsigned short)y.st, 2);
    l.str("      0x").hex(unsigned(y.index), 4);
    return;
  }
  l.ch(' ').left(st_msc_ascii[y.sc & 31], 10).ch(' ').left(st_mst_ascii[y.st & 63], 10);
  // A symbol without a type description prints nothing more.
  char buf[1024];
  ldgetsymstr(h, &y, index, buf);
  buf[sizeof buf - 1] = '\0';
  l.str(buf);
}

}  // namespace

int tbread(LDFILE *h, const char *name) {
  const HDRR &hd = SYMTAB(h)->hdr;
  const long total = long(hd.isymMax) + long(hd.iextMax);
  if (total == 0) {
    plat::error("%s has no symbols\n", name);
    out_str("\n");
    return 1;
  }
  underline(name);
  if (!g.tstop) g.tstop = g.tstart;
  const long first = g.tstart;
  long last = total - 1;
  // With total 120, a lone start of 5 lists only entry 5, a stop of 500 ends at 119, and two zeros
  // list everything.
  if (g.tstop && g.tstop < last) last = g.tstop;
  if (ldtbseek(h) != LD_SUCCESS) {
    plat::error("cannot ldtbseek %s\n", name);
    return 0;
  }
  for (long i = first; i <= last; ++i) {
    SYMR y;
    if (!ldtbread(h, i, &y)) {
      plat::error("cannot ldtbread entry %ld\n", i);
      return 0;
    }
    const char *sn = ldgetname(h, &y);
    // Made anew for each symbol: its destructor hands the line to out_raw before the next ldtbread
    // can fail and report.
    Line l;
    l.ch('[').dec(i).str("]\t");
    print_main(h, l, sn ? sn : "<<bad name>>", y, i);
    l.ch('\n');
  }
  out_str("\n");
  return 1;
}

int strseek(LDFILE *h, const char *name) {
  underline(name);
  const HDRR &hd = SYMTAB(h)->hdr;
  const long offset = hd.cbSsOffset, size = hd.issMax;
  if (TYPE(h) == ARTYPE) {
    ARCHDR a;
    if (ldahread(h, &a) != LD_SUCCESS) {
      plat::error("cannot ldahread archive header\n");
      return 0;
    }
    // An ELF member is read as a larger image whose offsets run past the
    // member's own size: the bound is whichever of the two is larger.
    const long end = std::max(long(a.ar_size), object_size(h));
    // Strings that would start at or past the end are nothing to list, not a failure: with end
    // 1000, offsets from 999 up return here.
    if (offset + 1 >= end) return 1;
  }
  if (ldfseek(h, offset, SEEK_SET) != 0) {
    plat::error("cannot seek to end of symbol table\n");
    return 0;
  }
  std::vector<char> s(size_t(size > 0 ? size : 0));
  const size_t got = s.empty() ? 0 : ldfread(s.data(), 1, s.size(), h);
  std::string text;
  bool after_nul = true;
  for (size_t k = 0; k < got; ++k) {
    const char c = s[k];
    // Runs of NULs give no empty lines: the bytes NUL a b NUL NUL c NUL list "ab" at [1] and "c"
    // at [5].
    if (c == '\0') {
      if (!after_nul) text += '\n';
      after_nul = true;
      continue;
    }
    if (after_nul) {
      char lead[32];
      text.append(lead, size_t(std::snprintf(lead, sizeof lead, "\t[%ld]\t    ", long(k))));
      after_nul = false;
    }
    text += c;
  }
  // What arrived is listed before a short read is reported as a failure.
  out_raw(text.data(), text.size());
  if (long(got) < size) {
    plat::error("cannot read string table\n");
    return 0;
  }
  out_str("\n");
  return 1;
}

}  // namespace pellow
