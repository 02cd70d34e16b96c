// pellow's section contents (-s) and relocation (-r) listings.
#include <cstdio>
#include <cstring>
#include <vector>

#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {
namespace {

// Two upper-case hexadecimal digits per byte value.
struct HexMap {
  char p[256][2];
  constexpr HexMap() : p() {
    const char *d = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      p[i][0] = d[i >> 4];
      p[i][1] = d[i & 15];
    }
  }
};
constexpr HexMap map;

const char *const rtype[16] = {"ABS",   "REFHALF",  "REFWORD",  "JMPADDR",   "REFHI",
                               "REFLO", "GPREL",    "LITERAL",  "REFHI_64",  "REFLO_64",
                               "REFWORD_64"};

// Formats bytes as pairs, 12 pairs a line; `pairs` counts across calls so
// that a section read in blocks prints as if read in one go.
void hex_block(const unsigned char *b, size_t n, size_t &pairs, std::vector<char> &text) {
  text.clear();
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    text.insert(text.end(), map.p[b[i]], map.p[b[i]] + 2);
    text.insert(text.end(), map.p[b[i + 1]], map.p[b[i + 1]] + 2);
    text.push_back(' ');
    text.push_back(' ');
    if (++pairs % 12 == 0) {
      text.push_back('\n');
      text.push_back('\t');
    }
  }
  if (i < n) text.insert(text.end(), map.p[b[i]], map.p[b[i]] + 2);
  out_raw(text.data(), text.size());
}

}  // namespace

int sseek(LDFILE *h, const char *name) {
  underline(name);
  out_str("\n");
  const Range r = section_range(h);
  bool matched = false;
  // Kept from member to member of an archive: no allocation or clearing
  // for each one.
  static std::vector<unsigned char> block(1 << 16);
  static std::vector<char> text;
  for (int i = r.first; i <= r.last; ++i) {
    scnhdr s;
    if (ldshread(h, unsigned(i), &s) != LD_SUCCESS) {
      plat::error("cannot ldshread section %d\n", i);
      return 0;
    }
    if (!name_whole(s)) continue;
    matched = true;
    underline(scn_name(s).c_str());
    if (s.s_scnptr == 0) {
      out_str("\n");
      continue;
    }
    if (ldsseek(h, unsigned(i)) != LD_SUCCESS) {
      plat::error("cannot ldsseek section %d\n", i);
      return 0;
    }
    out_str("\t");
    size_t left = uint32_t(s.s_size), pairs = 0;
    while (left) {
      // Whole blocks of an even size keep the pairs intact.
      const size_t want = left < block.size() ? left : block.size();
      const size_t got = ldfread(block.data(), 1, want, h);
      hex_block(block.data(), got, pairs, text);
      left -= got;
      if (got < want) {
        // The object ends inside the section: what was there is listed.
        out_str("\n");
        plat::error("cannot FREAD %s\n", name);
        return 0;
      }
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

int rseek(LDFILE *h, const char *name) {
  underline(name);
  out_str("\n");
  LDFILE *syms = nullptr;
  if (g.vflag) {
    syms = ldaopen(g.origname, h);
    if (!syms) {
      plat::error("cannot open %s\n", name);
      return 0;
    }
  }
  auto fail = [&]() {
    if (syms) ldaclose(syms);
    return 0;
  };
  const long nlocal = SYMTAB(h) ? SYMTAB(h)->hdr.isymMax : -1;
  const Range r = section_range(h);
  bool matched = false;
  static std::vector<unsigned char> raw;  // kept from member to member
  for (int i = r.first; i <= r.last; ++i) {
    scnhdr s;
    if (ldshread(h, unsigned(i), &s) != LD_SUCCESS) {
      plat::error("cannot ldshread section %d\n", i);
      return fail();
    }
    if (!name_8(s)) continue;
    matched = true;
    underline(scn_name(s).c_str());
    const long n = ldnreloc(h, &s);
    if (n == -1) return fail();
    if (n == 0) {
      out_str("\n");
      continue;
    }
    if (ldrseek(h, unsigned(i)) != LD_SUCCESS) {
      plat::error("cannot ldrseek section %d\n", i);
      return fail();
    }
    raw.resize(size_t(n) * RELSZ);
    const size_t got = ldfread(raw.data(), RELSZ, size_t(n), h);
    // The section's lines go out together; whatever may say something on
    // the way (a message, a symbol look-up) finds the lines before it out.
    Line l;
    for (long k = 0; k < n; ++k) {
      if (size_t(k) >= got) {
        l.put();
        plat::error("cannot FREAD %s\n", name);
        return fail();
      }
      unsigned char *e = raw.data() + size_t(k) * RELSZ;
      if (LDSWAP(h)) swap_reloc(e, 1, gethostsex());
      reloc rel;
      rel.read(e, plat::codec(gethostsex()));
      l.str("\t0x").hex(uint32_t(rel.r_vaddr), 8).str("  ").dec(long(rel.r_symndx), 10).str("  ");
      if (!g.vflag) {
        l.dec(int(rel.r_type), 6).ch('\t').dec(int(rel.r_extern)).ch('\n');
        continue;
      }
      l.str(rtype[rel.r_type & 15] ? rtype[rel.r_type & 15] : "UNKNOWN");
      l.ch('\t').str(rel.r_extern ? "external" : "local").str("     ");
      if (rel.r_extern) {
        // Without a symbolic header there are no symbols to count from.
        const char *sn = nullptr;
        SYMR y;
        l.put();
        if (nlocal >= 0 && ldtbread(syms, long(rel.r_symndx) + nlocal, &y)) sn = ldgetname(syms, &y);
        l.str(sn ? sn : "<<bad name>>").ch('\n');
      } else {
        l.dec(int(rel.r_symndx)).ch('\n');
      }
    }
    l.ch('\n');
  }
  if (g.name && !matched) {
    plat::error("section %s not in file %s", g.name, name);
    return fail();
  }
  if (syms) ldaclose(syms);
  return 1;
}

}  // namespace pellow
