// pellow's symbolic-table listings: the symbolic header (-i), file
// descriptors (-F), procedure descriptors (-P), relative file indices (-R),
// and the gp tables of the sections (-G).
#include <cstdio>
#include <cstring>

#include "pellow.h"
#include "platform/gptab.h"
#include "platform/symtab.h"

namespace pellow {

// Four of the listings print the symbolic tables reached through SYMTAB(h), so they need a handle
// whose symbolic header is loaded; gtab instead reads gp tables from the object, section by
// section. The header's counts bound the rest: fdprint, pdprint and rfdprint walk the file
// descriptors, and the last two use each descriptor's first index and count to find its own
// entries in a shared table. Output goes out as it is formatted, so a read that fails midway
// returns 0 with the earlier lines already listed.
int symheadprint(LDFILE *h, const char *name) {
  const HDRR &d = SYMTAB(h)->hdr;
  out("%s:\n", name);
  out("  0x%04x %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d\n", unsigned(uint16_t(d.vstamp)), d.ipdMax, d.ifdMax,
      d.ilineMax, d.issMax, d.isymMax, d.issExtMax, d.idnMax, d.crfd, d.iextMax, d.iauxMax);
  out("  %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d\n", d.cbLine, d.cbPdOffset, d.cbFdOffset, d.cbLineOffset,
      d.cbSsOffset, d.cbSymOffset, d.cbSsExtOffset, d.cbDnOffset, d.cbRfdOffset, d.cbExtOffset, d.cbAuxOffset);
  return 1;
}

int fdprint(LDFILE *h, const char *name) {
  const CHDRR *t = SYMTAB(h);
  out("%s:\n", name);
  for (int32_t i = 0; i < t->hdr.ifdMax; ++i) {
    const FDR &f = t->pfd[i];
    const char *n = fd_name(h, f);
    const size_t len = std::strlen(n);
    // Keeps the end of a long name, where source paths differ: 25 characters start at n + 7 and
    // show the last 18.
    out("  %-18s", len > 18 ? n + (len - 18) : n);
    out("0x%08x %5d %5d %5d %5d %5d %5d %5s %3s\n", f.adr, f.cbLineOffset, f.isymBase, f.ilineBase,
        int(f.ipdFirst), f.iauxBase, f.rfdBase, f.fMerge ? "merge" : " --- ", f.fBigendian ? "eb" : "el");
    // The blanks, a space and an 8-wide number end in column 30, like the address above (2 + 18 +
    // 10), which keeps both rows aligned.
    out("%21s %8d %5d %5d %5d %5d %5d %5d  %s\n", "", int(f.glevel), f.cbLine, f.csym, f.cline, int(f.cpd),
        f.caux, f.crfd, st_mlang_ascii[f.lang & 31]);
  }
  return 1;
}

int pdprint(LDFILE *h, const char *name) {
  const CHDRR *t = SYMTAB(h);
  out("\n%s:\n", name);
  for (int32_t i = 0; i < t->hdr.ifdMax; ++i) {
    const FDR &f = t->pfd[i];
    out("  %-18s", fd_name(h, f));
    out("[%d for %d]\n", int(f.ipdFirst), int(f.cpd));
    for (long k = f.ipdFirst; k < long(f.ipdFirst) + f.cpd; ++k) {
      PDR p;
      if (!ldgetpd(h, k, &p)) return 0;
      const char *pn = "<stripped>";
      uint32_t adr = p.adr;
      // An isym of -1 means no symbol: the placeholder and the descriptor's own address stand.
      // Otherwise the symbol supplies both name and address.
      if (p.isym != -1) {
        // The routines count a procedure's symbol from its file's first
        // local; a file without locals names its procedures by externals.
        const long isym = f.csym == 0 ? long(p.isym) - f.isymBase + t->hdr.isymMax : long(p.isym);
        // With csym 0, isymBase 40, isymMax 100 and p.isym 43, isym is 103: the fourth external,
        // as externals follow the locals.
        SYMR y;
        if (!ldtbread(h, isym, &y)) return 0;
        pn = ldgetname(h, &y);
        if (!pn) pn = "<<bad name>>";
        adr = uint32_t(y.value);
      }
      out("    %-16s ", pn);
      out("0x%08x %5d %5d %5d  0x%08x %6d %6d %2d\n", adr, p.isym, p.iline, p.iopt, p.regmask, p.regoffset,
          p.frameoffset, int(p.framereg));
      out("%30s %6d %5d %5d  0x%08x %6d %6s %2d\n", "", p.cbLineOffset, p.lnLow, p.lnHigh, p.fregmask,
          p.fregoffset, "", int(p.pcreg));
    }
  }
  return 1;
}

int rfdprint(LDFILE *h, const char *name) {
  const CHDRR *t = SYMTAB(h);
  out("\n%s:\n", name);
  for (int32_t i = 0; i < t->hdr.ifdMax; ++i) {
    const FDR &f = t->pfd[i];
    out("  %-18s[%d for %d]\n", fd_name(h, f), f.rfdBase, f.crfd);
    for (long r = f.rfdBase; r < long(f.rfdBase) + f.crfd; ++r) {
      const long fi = ldgetrfd(h, r);
      // The index comes from the object, so it is checked before it selects a descriptor; a bad
      // one is listed and the loop goes on.
      const char *fn = (fi >= 0 && fi < t->hdr.ifdMax) ? fd_name(h, t->pfd[fi]) : "<<bad file index>>";
      out("\t[%3d]\t%d\t\"%s\"\n", int(r - f.rfdBase), int(fi), fn);
    }
  }
  return 1;
}

int gtab(LDFILE *h, const char *name) {
  underline(name);
  out_str("\n");
  const Range r = section_range(h);
  bool matched = false;
  for (int i = r.first; i <= r.last; ++i) {
    scnhdr s;
    if (ldshread(h, unsigned(i), &s) != LD_SUCCESS) {
      plat::error("cannot ldshread section %d\n", i);
      return 0;
    }
    if (!name_whole(s)) continue;
    matched = true;
    underline(scn_name(s).c_str());
    // The section header's line-number fields locate the gp table here: s_lnnoptr is its offset,
    // s_nlnno its count of 8-byte entries.
    if (s.s_lnnoptr == 0 || s.s_nlnno == 0) {
      out_str("\n");
      continue;
    }
    if (ldfseek(h, uint32_t(s.s_lnnoptr), SEEK_SET) != 0) {
      plat::error("cannot seek section's gnum table %d\n", i);
      return 0;
    }
    for (unsigned k = 0; k < s.s_nlnno; ++k) {
      unsigned char e[8];
      if (ldfread(e, 8, 1, h) != 1) {
        plat::error("cannot read section's gnum table %d\n", i);
        return 0;
      }
      if (LDSWAP(h)) swap_gpt(e, 1, gethostsex());
      gptab gp;
      gp.read(e, plat::codec(gethostsex()));
      // Entry 0 holds the -G value of the compilation, the others a value and a size: a count of 3
      // gives one heading and two rows.
      if (k == 0) out("\tCompiled with -G %d\n\n\t-G\tsection size\n", gp.g_value);
      else out("\t%d\t%d\n", gp.g_value, gp.bytes);
    }
    out_str("\n");
  }
  out_str("\n");
  if (g.name && !matched) {
    plat::error("section: %s not in file: %s\n", g.name, name);
    return 0;
  }
  return 1;
}

}  // namespace pellow
