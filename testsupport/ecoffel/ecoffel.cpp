// ecoffel: rewrites a MIPS COFF relocatable object whose headers, relocation
// entries, gp tables and symbolic tables are big-endian (as the assembler
// writes them for every target) into little-endian order, so that tools
// reading `ecoff-littlemips` take an -EL object.  Section contents are left
// as they are: they are already in the target's order.  Test-only.
//
//   ecoffel in.o out.o
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "libobj/records.h"
#include "libobj/symrec.h"
#include "platform/endian.h"

namespace {

int fail(const char *what) {
  std::fprintf(stderr, "ecoffel: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return fail("usage: ecoffel in.o out.o");
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> f(std::istreambuf_iterator<char>(in), {});
  const size_t size = f.size();
  auto fits = [&](long off, long count, long each) {
    return off >= 0 && count >= 0 && size_t(off) <= size &&
           (each == 0 || size_t(count) <= (size - size_t(off)) / size_t(each));
  };
  if (!fits(0, 1, filehdr::kSize + aouthdr::kSize)) return fail("not an object");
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
    if (h.iauxMax > 0) return fail("auxiliary entries are not converted");
    struct Table {
      long off, count, each;
      void (*swap)(void *, long, int);
    } tables[] = {
        {h.cbFdOffset, h.ifdMax, cbFDR, swap_fd},   {h.cbSymOffset, h.isymMax, cbSYMR, swap_sym},
        {h.cbExtOffset, h.iextMax, cbEXTR, swap_ext}, {h.cbPdOffset, h.ipdMax, cbPDR, swap_pd},
        {h.cbDnOffset, h.idnMax, cbDNR, swap_dn},   {h.cbOptOffset, h.ioptMax, cbOPTR, swap_opt},
        {h.cbRfdOffset, h.crfd, cbRFDT, swap_fi},
    };
    for (const Table &t : tables) {
      if (t.count <= 0) continue;
      if (!fits(t.off, t.count, t.each)) return fail("symbolic table past the end");
      t.swap(f.data() + t.off, t.count, 1);
    }
    swap_hdr(hp, 1);
  }
  swap_aouthdr(f.data() + filehdr::kSize, 1);
  swap_filehdr(f.data(), 1);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char *>(f.data()), std::streamsize(f.size()));
  return out ? 0 : fail("cannot write the output");
}
