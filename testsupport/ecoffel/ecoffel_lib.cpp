// ecoffel: rewrites a MIPS COFF relocatable object whose headers, relocation
// entries, gp tables and symbolic tables are big-endian (as the assembler
// writes them for every target) into little-endian order, so that tools
// reading `ecoff-littlemips` take an -EL object.  Section contents are left
// as they are: they are already in the target's order.  Test-only; the
// conversion is also the little-endian form of testsupport's COFF writer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "libobj/records.h"
#include "libobj/symnav.h"
#include "libobj/symrec.h"
#include "platform/endian.h"
#include "ecoffel.h"

namespace {

int fail(const char *what) {
  std::fprintf(stderr, "ecoffel: %s\n", what);
  return 1;
}

enum : signed char { kTypeInfo = 0, kRelIndex = 1, kPlain = 2 };

// Marks the kinds of the entries of one type description that starts at
// entry i of a file whose entries are [lo, hi): a type information word, a
// relative index after it for a structure, union, enumeration, typedef or
// range (with the file index word when its file field is 0xfff), the bounds
// of a range, the bit width, an array's index type, bounds and element
// width per array qualifier, and the next word when the type continues.
void mark_type(const unsigned char *aux, long i, long lo, long hi, std::vector<signed char> &kind) {
  auto rndx = [&](long &k) {
    if (k < lo || k >= hi) return;
    kind[size_t(k)] = kRelIndex;
    RNDXR r{};
    r.read(aux + k * 4, plat::kBigCodec);
    ++k;
    if (r.rfd == 0xfff) ++k;  // the file index: a plain word
  };
  for (int words = 0; i >= lo && i < hi && words < 64; ++words) {
    kind[size_t(i)] = kTypeInfo;
    TIR t{};
    t.read(aux + i * 4, plat::kBigCodec);
    ++i;
    if (t.fBitfield) ++i;
    const uint32_t bt = t.bt;
    if (bt == btStruct || bt == btUnion || bt == btEnum || bt == btTypedef || bt == btRange ||
        bt == btSet || bt == btIndirect)
      rndx(i);
    if (bt == btRange) i += 2;
    const uint32_t tq[6] = {t.tq0, t.tq1, t.tq2, t.tq3, t.tq4, t.tq5};
    for (uint32_t q : tq)
      if (q == tqArray) {
        rndx(i);
        i += 3;
      }
    if (!t.continued) return;
  }
}

}  // namespace

int ecoffel_convert(std::vector<unsigned char> &f) {
  const size_t size = f.size();
  auto fits = [&](long off, long count, long each) {
    return off >= 0 && count >= 0 && size_t(off) <= size &&
           (each == 0 || size_t(count) <= (size - size_t(off)) / size_t(each));
  };
  if (!fits(0, 1, filehdr::kSize)) return fail("not an object");
  filehdr fh{};
  fh.read(f.data(), plat::kBigCodec);
  const long scn0 = long(filehdr::kSize) + fh.f_opthdr;
  if (!fits(scn0, fh.f_nscns, scnhdr::kSize)) return fail("section headers past the end");
  for (long i = 0; i < fh.f_nscns; ++i) {
    unsigned char *p = f.data() + scn0 + i * long(scnhdr::kSize);
    scnhdr sh{};
    sh.read(p, plat::kBigCodec);
    long nreloc = sh.s_nreloc;
    if ((sh.s_flags & S_NRELOC_OVFL) && fits(sh.s_relptr, 1, 8))
      nreloc = long(plat::ub32(f.data() + sh.s_relptr));
    if (nreloc) {
      if (!fits(sh.s_relptr, nreloc, 8)) return fail("relocations past the end");
      swap_reloc(f.data() + sh.s_relptr, nreloc, 1);
    }
    if (sh.s_nlnno && sh.s_lnnoptr) {
      if (!fits(sh.s_lnnoptr, sh.s_nlnno, 8)) return fail("gp table past the end");
      swap_gpt(f.data() + sh.s_lnnoptr, sh.s_nlnno, 1);
    }
    swap_scnhdr(p, 1);
  }
  if (fh.f_symptr) {
    if (!fits(fh.f_symptr, 1, 96)) return fail("symbolic header past the end");
    unsigned char *hp = f.data() + fh.f_symptr;
    HDRR h{};
    h.read(hp, plat::kBigCodec);
    // Auxiliary entries convert by their kind, which only the symbols that
    // name them tell; entries no symbol reaches are plain words.
    std::vector<signed char> kinds(size_t(std::max<long>(h.iauxMax, 0)), kPlain);
    if (h.iauxMax > 0) {
      if (!fits(h.cbAuxOffset, h.iauxMax, cbAUXU) || !fits(h.cbFdOffset, h.ifdMax, cbFDR) ||
          !fits(h.cbSymOffset, h.isymMax, cbSYMR) || !fits(h.cbExtOffset, h.iextMax, cbEXTR))
        return fail("symbolic table past the end");
      const unsigned char *aux = f.data() + h.cbAuxOffset;
      std::vector<FDR> fds(size_t(std::max<long>(h.ifdMax, 0)));
      for (size_t k = 0; k < fds.size(); ++k) fds[k].read(f.data() + h.cbFdOffset + k * cbFDR, plat::kBigCodec);
      // A symbol of a type-bearing kind names its type description; a
      // procedure names the entry of its end symbol first.
      auto symbol = [&](const FDR &d, const SYMR &s) {
        const long lo = d.iauxBase, hi = long(d.iauxBase) + d.caux;
        if (lo < 0 || hi > h.iauxMax || lo > hi || s.index == uint32_t(indexNil)) return;
        const long i = lo + long(s.index);
        switch (s.st) {
          case stProc: case stStaticProc:
            if (i < hi) mark_type(aux, i + 1, lo, hi, kinds);
            break;
          case stGlobal: case stStatic: case stParam: case stLocal: case stMember:
          case stTypedef: case stStaParam:
            mark_type(aux, i, lo, hi, kinds);
            break;
          default: break;
        }
      };
      for (const FDR &d : fds)
        for (long k = 0; k < d.csym; ++k) {
          const long at = long(d.isymBase) + k;
          if (at < 0 || at >= h.isymMax) break;
          SYMR s{};
          s.read(f.data() + h.cbSymOffset + at * long(cbSYMR), plat::kBigCodec);
          symbol(d, s);
        }
      // An external procedure's index is its local symbol, not a type.
      for (long k = 0; k < h.iextMax; ++k) {
        EXTR e{};
        e.read(f.data() + h.cbExtOffset + k * long(cbEXTR), plat::kBigCodec);
        if (e.ifd >= 0 && e.ifd < h.ifdMax && e.asym.st != stProc && e.asym.st != stStaticProc)
          symbol(fds[size_t(e.ifd)], e.asym);
      }
    }
    struct Table {
      long off, count, each;
      void (*swap)(void *, long, int);
    } tables[] = {
        {h.cbFdOffset, h.ifdMax, cbFDR, swap_fd},   {h.cbSymOffset, h.isymMax, cbSYMR, swap_sym},
        {h.cbExtOffset, h.iextMax, cbEXTR, swap_ext}, {h.cbPdOffset, h.ipdMax, cbPDR, swap_pd},
        {h.cbDnOffset, h.idnMax, cbDNR, swap_dn},   {h.cbOptOffset, h.ioptMax, cbOPTR, swap_opt},
        {h.cbRfdOffset, h.crfd, cbRFDT, swap_fi},
    };
    // The files now say their auxiliary entries are little-endian.
    if (h.iauxMax > 0)
      for (long k = 0; k < h.ifdMax; ++k) {
        unsigned char *p = f.data() + h.cbFdOffset + k * long(cbFDR);
        FDR d{};
        d.read(p, plat::kBigCodec);
        d.fBigendian = 0;
        d.write(p, plat::kBigCodec);
      }
    for (const Table &t : tables) {
      if (t.count <= 0) continue;
      if (!fits(t.off, t.count, t.each)) return fail("symbolic table past the end");
      t.swap(f.data() + t.off, t.count, 1);
    }
    // Into the other order by hand: the library converts entries only into
    // the host's order.
    unsigned char *aux = f.data() + (h.iauxMax > 0 ? h.cbAuxOffset : 0);
    for (size_t k = 0; k < kinds.size(); ++k) {
      unsigned char *e = aux + k * cbAUXU;
      if (kinds[k] == kTypeInfo) TIR::convert(e, 1);
      else if (kinds[k] == kRelIndex) RNDXR::convert(e, 1);
      else std::reverse(e, e + 4);
    }
    swap_hdr(hp, 1);
  }
  if (fh.f_opthdr >= aouthdr::kSize) {
    if (!fits(long(filehdr::kSize), 1, aouthdr::kSize)) return fail("optional header past the end");
    swap_aouthdr(f.data() + filehdr::kSize, 1);
  }
  swap_filehdr(f.data(), 1);
  return 0;
}
