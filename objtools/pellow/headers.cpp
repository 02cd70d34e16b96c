// pellow's header listings: archive member headers (-a), the file header
// (-f), the optional header (-o) and the section headers (-h).
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {
namespace {

// ctime's text from its fifth character: month, day, time and year.
const char *date_text(long t) {
  const time_t tt = time_t(t);
  // The text lives in ctime's static buffer, so the result holds only until the next call; the
  // callers print it at once.
  const char *s = std::ctime(&tt);
  // "Thu Jan  1 00:00:00 1970\n" gives "Jan  1 00:00:00 1970\n", and the callers' %.20s then cuts
  // the newline. A time that ctime cannot convert gives an empty string.
  return s && std::strlen(s) >= 4 ? s + 4 : "";
}

// Writes the words for a section's flags and pads them to 19 characters, so that the size column
// lines up. "REG, TEXT" counts 3 + 2 + 4 = 9, which leaves 10 spaces.
void prtflags(uint32_t flags) {
  out_str("\t\t  ");
  int count = 0;
  auto word = [&](const char *w) {
    if (count) {
      out_str(", ");
      count += 2;
    }
    out_str(w);
    count += int(std::strlen(w));
  };
  switch (flags & 0x1f) {
    case 0: word("REG"); break;
    case 1: word("DSECT"); break;
    case 2: word("NOLOAD"); break;
    case 8: word("PAD"); break;
    case 16: word("COPY"); break;
    default: break;
  }
  if (flags & STYP_TEXT) word("TEXT");
  static const struct { uint32_t bit; const char *w; } kinds[] = {
      {STYP_DATA, "DATA"},   {STYP_BSS, "BSS"},      {STYP_SBSS, "SBSS"},
      {STYP_SDATA, "SDATA"}, {STYP_RDATA, "RDATA"},  {STYP_UCODE, "UCODE"},
      {STYP_LIB, "LIB"},     {STYP_INIT, "INIT"},    {STYP_LIT8, "LIT8"},
      {STYP_LIT4, "LIT4"},   {S_NRELOC_OVFL, "OVFL"},
  };
  // Stops at the first match, so table order decides between kinds: OVFL appears only when no kind
  // listed before it is set. TEXT is tested apart and can come with one of these.
  for (const auto &k : kinds)
    if (flags & k.bit) {
      word(k.w);
      break;
    }
  for (; count < 19; ++count) out_str(" ");
  out_str("\t  ");
}

}  // namespace

int ahread(LDFILE *h, const char *name) {
  // A plain object is no failure: 1 keeps it in the list for the later listings, where 0 would
  // make each() close and drop it.
  if (TYPE(h) != ARTYPE) return 1;
  underline(name);
  ARCHDR a;
  if (ldahread(h, &a) != LD_SUCCESS) {
    plat::error("cannot ldahread %s\n", name);
    return 0;
  }
  if (!g.vflag)
    out("\t%-14.14s  0x%.8lx  %6d  %6d  0%.6ho  0x%.8lx\n\n", a.ar_name, a.ar_date, a.ar_uid,
        a.ar_gid, (unsigned short)a.ar_mode, a.ar_size);
  else
    out("\t%-14.14s %.20s %6d %6d 0%.6ho 0x%.8lx\n\n", a.ar_name, date_text(a.ar_date), a.ar_uid,
        a.ar_gid, (unsigned short)a.ar_mode, a.ar_size);
  return 1;
}

int fhread(LDFILE *h, const char *name) {
  underline(name);
  filehdr f;
  if (ldfhread(h, &f) != LD_SUCCESS) {
    plat::error("cannot ldfhread %s\n", name);
    return 0;
  }
  // Going through uint32_t first keeps a negative field from being sign-extended where long has 64
  // bits, so %.8lx shows eight digits and not sixteen.
  const unsigned long timdat = uint32_t(f.f_timdat), symptr = uint32_t(f.f_symptr);
  if (!g.vflag) {
    out("\t0%.6ho  %5hu  0x%8lx  0x%.8lx  %10ld  0x%.4hx  0x%.4hx\n\n", f.f_magic, f.f_nscns, timdat,
        symptr, long(f.f_nsyms), f.f_opthdr, f.f_flags);
    return 1;
  }
  out("0%.6ho  %5hu  ", f.f_magic, f.f_nscns);
  out("%.20s  0x%.8lx  %6ld  0x%.4hx  ", date_text(long(timdat)), symptr, long(f.f_nsyms), f.f_opthdr);
  const uint16_t fl = HEADER(h).f_flags;
  out_str((fl & F_AR16WR) ? "DEC16" : (fl & F_AR32WR) ? "DEC32" : "NON DEC");
  static const struct { uint16_t mask; const char *w; } words[] = {
      {F_RELFLG, "RELFLG"}, {F_EXEC, "EXEC"},     {F_LNNO, "LNNO"},      {F_LSYMS, "LSYMS"},
      {F_MINMAL, "MINMAL"}, {F_UPDATE, "UPDATE"}, {F_SWABD, "SWABD"},    {F_PATCH, "PATCH"},
      {0x3000, "CALL_SHARED"}, {0x2000, "SHARABLE"}, {0x1000, "NO_PIC"},
  };
  for (const auto &w : words)
    if (fl & w.mask) {
      out_str("\n\t\t\t\t\t\t\t\t  ");
      out_str(w.w);
    }
  out_str("\n\n");
  return 1;
}

int ohseek(LDFILE *h, const char *name) {
  const unsigned size = HEADER(h).f_opthdr;
  // Leaves before the name is printed, so an object with no optional header shows nothing and
  // still counts as a success.
  if (size == 0) return 1;
  if (g.vflag) out_str("\n");
  underline(name);
  aouthdr a;
  if (ldohread(h, &a) != LD_SUCCESS) {
    plat::error("cannot ldohread %s\n", name);
    return 0;
  }
  if (g.vflag) {
    to_host(h, a, swap_aouthdr);
    out("  %5o 0x%04x %6d %6d %6d 0x%08x 0x%08x 0x%08x 0x%08x\n", int(a.magic), int(a.vstamp), a.tsize,
        a.dsize, a.bsize, unsigned(a.entry), unsigned(a.text_start), unsigned(a.data_start),
        unsigned(a.bss_start));
    out("  0x%08x   0x%08x           0x%08x 0x%08x 0x%08x 0x%08x\n", unsigned(a.gp_value), a.gprmask,
        a.cprmask[0], a.cprmask[1], a.cprmask[2], a.cprmask[3]);
    return 1;
  }
  // The stored bytes in 16-bit groups, first byte high.
  unsigned char bytes[0x10000];
  // Stays 0 when the seek fails, so the length tests below report it. The buffer holds any size
  // that the 16-bit f_opthdr can give.
  size_t got = 0;
  if (ldfseek(h, FILHSZ, SEEK_SET) == 0) got = ldfread(bytes, 1, size, h);
  out_str("\t");
  const unsigned pairs = size / 2;
  for (unsigned k = 0; k < pairs; ++k) {
    // Pair k needs 2k + 2 bytes: with 10 read, pairs 0 to 4 print and k = 5, needing 12, fails.
    if (2 * k + 2 > got) {
      plat::error("cannot FREAD %s\n", name);
      return 0;
    }
    out("%.4hx  ", (unsigned short)(bytes[2 * k] << 8 | bytes[2 * k + 1]));
    if ((k + 1) % 12 == 0) out_str("\n\t");
  }
  if (size & 1) {
    unsigned short v = 0;
    if (got >= size) v = (unsigned short)(bytes[size - 1] << 8);
    else plat::error("cannot FREAD %s\n", name);
    out("%.4hx", v);
  }
  out_str("\n\n");
  return 1;
}

int shread(LDFILE *h, const char *name) {
  underline(name);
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
    const long n = ldnreloc(h, &s);
    if (n == -1) return 0;
    Line l;
    // The name field may fill its eight bytes with no terminator, so left() gets 8 as its reading
    // limit as well as its width.
    l.ch('\t').left(s.s_name, 8, 8).str("  0x").hex(uint32_t(s.s_paddr), 8);
    l.str("  0x").hex(uint32_t(s.s_vaddr), 8).str("  0x").hex(uint32_t(s.s_scnptr), 8);
    l.str("  0x").hex(uint32_t(s.s_relptr), 8).str("  0x").hex(uint32_t(s.s_lnnoptr), 8).ch('\n');
    if (!g.vflag) {
      l.str("\t          0x").hex(s.s_flags, 8).str("              0x").hex(uint32_t(s.s_size), 8);
      l.str("    ").udec((unsigned short)n, 5).str("       ").udec(s.s_nlnno, 5).str("\n\n");
    } else {
      // The text so far must go out before prtflags(), which writes through out_str() and not
      // through l; otherwise the flag words would come before the section's name.
      l.put();
      prtflags(s.s_flags);
      l.str("0x").hex(uint32_t(s.s_size), 8).str("     ").udec((unsigned short)n, 5);
      l.str("     ").udec(s.s_nlnno, 5).str("\n\n");
    }
  }
  // Finding nothing is an error only when -n asked for a name; a range that selects no sections
  // passes.
  if (g.name && !matched) {
    plat::error("section %s not in file %s\n", g.name, name);
    return 0;
  }
  return 1;
}

}  // namespace pellow
