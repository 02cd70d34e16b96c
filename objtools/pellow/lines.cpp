// pellow's line-number listings: every file's line table (-l) and the
// lines of one function (-z).
#include <cstdio>
#include <cstring>

#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {

// The name of a source file, or null when it has none.
const char *file_name(LDFILE *h, const FDR &f) { return ldgetfdname(h, f); }

// A file's name for the listings: "<stripped>" when the name was stripped,
// "<<bad name>>" when its string cannot be found.
const char *fd_name(LDFILE *h, const FDR &f) {
  if (f.rss == -1) return "<stripped>";
  const char *n = file_name(h, f);
  return n ? n : "<<bad name>>";
}

int olseek(LDFILE *h, const char *name) {
  underline(name);
  out_str("\n");
  const CHDRR *t = SYMTAB(h);
  if (ldfseek(h, t->hdr.cbLineOffset, SEEK_SET) != 0) {
    plat::error("cannot fseek section %d\n", int(t->hdr.cbLineOffset));
    return 0;
  }
  bool matched = false;
  for (int32_t fi = 0; fi < t->hdr.ifdMax; ++fi) {
    const FDR &f = t->pfd[fi];
    const char *fn = file_name(h, f);
    if (g.name && (!fn || std::strcmp(fn, g.name) != 0)) continue;
    matched = true;
    out("\n Lines for file %s:", fd_name(h, f));
    for (int32_t k = 0; k < f.cline; ++k) {
      const int32_t j = f.ilineBase + k;
      if (k % 3 == 0) out_str("\n");
      out("\t%4d. %4d", int(j), int(t->pline[j]));
    }
  }
  out_str("\n");
  if (g.name && !matched) {
    plat::error("section %s not in file %s\n", g.name, name);
    return 0;
  }
  return 1;
}

int zread(LDFILE *h, const char *name) {
  underline(name);
  out_str("\n");
  if (ldtbseek(h) != LD_SUCCESS) {
    plat::error("cannot ldtbseek %s\n", name);
    return 0;
  }
  // -z without a name has nothing to look for; its usage message was given.
  if (!g.zname) {
    out_str("\n");
    return 1;
  }
  long fcn = -1;
  const long nlocal = SYMTAB(h)->hdr.isymMax;
  for (long i = 0; i < nlocal; ++i) {
    SYMR y;
    if (!ldtbread(h, i, &y)) {
      plat::error("cannot ldtbread entry %ld\n", i);
      return 0;
    }
    const char *sn = ldgetname(h, &y);
    if (!sn) sn = "<<bad name>>";
    if (i != 0 && (y.st == stProc || y.st == stStaticProc) && std::strcmp(sn, g.zname) == 0) {
      fcn = i;
      break;
    }
  }
  if (fcn < 0) {
    plat::warning("no function \"%s\" in symbol table\n\n", g.zname);
    return 1;
  }
  underline(g.zname);
  LINENO e;
  if (g.zstart && g.zstop <= g.zstart) {
    if (ldlread(h, fcn, g.zstart, &e)) out("\t   %5hu\n", (unsigned short)e.l_lnno);
    else plat::warning("\t no line number >= %5hu\n", g.zstart);
  } else if (ldlinit(h, fcn) != LD_SUCCESS) {
    plat::warning("\tno line numbers for function\n");
  } else {
    unsigned asked = g.zstart;
    if (!g.zstart) {
      if (!ldlitem(h, 0, &e)) {
        plat::error("cannot ldlitem entry %hu\n", (unsigned short)0);
        return 0;
      }
      out("\t   %5hu\n", (unsigned short)e.l_lnno);
      asked = 1;
    }
    // Each step asks for more than the last, in 16 bits, so the walk ends
    // even on a line number that does not fit them.
    for (;;) {
      if (g.zstop && asked > g.zstop) break;
      if (!ldlitem(h, asked, &e)) break;
      out(g.zstop ? "\t   %5hu\n" : "\t    %5hu\n", (unsigned short)e.l_lnno);
      const unsigned next = (e.l_lnno + 1) & 0xffff;
      if (next <= asked) break;
      asked = next;
    }
  }
  out_str("\n");
  return 1;
}

}  // namespace pellow
