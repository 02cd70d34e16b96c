// Test-only: writes a small MIPS COFF relocatable object with symbolic
// tables and line numbers, the kind the GNU tools here cannot produce (the
// ldfcn and kestin tests read it).
//
//   ldfcn_mkcoff OUT [le] [ovfl]
//
// .text holds two procedures, alpha (0x0-0xf, lines 12 13 13 14) and beta
// (0x10-0x1f, lines 20 21 22 22), in source file "lines.c"; .data two
// words.  .text has two relocations: a REFHI of .data at 0x0 and a JMPADDR
// of the undefined external gamma at 0x8.  "le" writes a little-endian
// object (every record little-endian, magic 0x162); "ovfl" marks .text's
// relocation count as overflowed, the true count in a first entry.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libobj/records.h"
#include "libobj/symrec.h"

namespace {

std::vector<unsigned char> out;

template <class R>
void put(size_t at, const R &r, const plat::Codec &c) {
  if (out.size() < at + R::kSize) out.resize(at + R::kSize);
  r.write(out.data() + at, c);
}

void put32(size_t at, uint32_t v, const plat::Codec &c) {
  if (out.size() < at + 4) out.resize(at + 4);
  c.w32(out.data() + at, v);
}

size_t align(size_t v) { return (v + 3) & ~size_t(3); }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ldfcn_mkcoff OUT [le] [ovfl]\n");
    return 2;
  }
  bool le = false, ovfl = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "le")) le = true;
    if (!std::strcmp(argv[i], "ovfl")) ovfl = true;
  }
  const plat::Codec &c = plat::codec(le ? plat::kLittle : plat::kBig);

  const uint32_t text[] = {
      0x3c040000,  // lui a0,0x0          (REFHI .data)
      0x8c880000,  // lw t0,0(a0)
      0x0c000000,  // jal 0               (JMPADDR gamma)
      0x00000000,  // nop
      0x27bdfff8,  // addiu sp,sp,-8
      0x1000fffa,  // b 0x0
      0x03e00008,  // jr ra
      0x27bd0008,  // addiu sp,sp,8
  };
  const uint32_t data[] = {0x11223344, 0x55667788};
  const size_t nscns = 2, text_off = FILHSZ + AOUTHSZ + nscns * SCNHSZ;
  const size_t data_off = text_off + sizeof text;
  const size_t rel_off = data_off + sizeof data;

  // Relocations of .text.
  std::vector<reloc> rels;
  reloc r{};
  r.r_vaddr = 0x0; r.r_symndx = 3; r.r_type = 4; r.r_extern = 0;  // REFHI .data
  rels.push_back(r);
  r.r_vaddr = 0x8; r.r_symndx = 1; r.r_type = 3; r.r_extern = 1;  // JMPADDR gamma
  rels.push_back(r);
  if (ovfl) {
    reloc count{};
    count.r_vaddr = int32_t(rels.size() + 1);
    rels.insert(rels.begin(), count);
  }
  const size_t sym_off = align(rel_off + rels.size() * RELSZ);

  // Symbolic tables.
  std::string ss;  // local strings of the one file
  auto str = [&](std::string &t, const char *s) {
    int32_t at = int32_t(t.size());
    t += s;
    t += '\0';
    return at;
  };
  const int32_t iss_file = str(ss, "lines.c"), iss_alpha = str(ss, "alpha"), iss_beta = str(ss, "beta");
  std::string ssext;
  const int32_t xss_alpha = str(ssext, "alpha"), xss_gamma = str(ssext, "gamma");

  auto sym = [](int32_t iss, int32_t value, uint32_t st, uint32_t sc, uint32_t index) {
    SYMR y{};
    y.iss = iss; y.value = value; y.st = st; y.sc = sc; y.index = index;
    return y;
  };
  std::vector<SYMR> syms = {
      sym(iss_file, 0, stFile, scText, 6), sym(iss_alpha, 0x0, stProc, scText, 0),
      sym(iss_alpha, 0x10, stEnd, scText, 1), sym(iss_beta, 0x10, stProc, scText, 1),
      sym(iss_beta, 0x10, stEnd, scText, 3), sym(iss_file, 0, stEnd, scText, 0)};
  std::vector<AUXU> aux(3);
  aux[0].set_value(3);  // alpha: the symbol after its end
  aux[1].set_value(5);  // beta
  aux[2].set_value(0);
  std::vector<EXTR> exts(2);
  exts[0] = EXTR{};
  exts[0].ifd = 0;
  exts[0].asym = sym(xss_alpha, 0x0, stProc, scText, 0);
  exts[1] = EXTR{};
  exts[1].ifd = -1;
  exts[1].asym = sym(xss_gamma, 0, stProc, scUndefined, uint32_t(indexNil));

  const LINER alpha_lines[] = {12, 13, 13, 14}, beta_lines[] = {20, 21, 22, 22};
  std::vector<unsigned char> packed;
  const size_t alpha_bytes = symrec::pack_lines(alpha_lines, 4, 12, packed);
  symrec::pack_lines(beta_lines, 4, 20, packed);

  PDR pa{}, pb{};
  pa.adr = 0x0; pa.isym = 1; pa.iline = 0; pa.lnLow = 12; pa.lnHigh = 14; pa.cbLineOffset = 0;
  pa.framereg = 29; pa.pcreg = 31; pa.frameoffset = 8;
  pb = pa;
  pb.adr = 0x10; pb.isym = 3; pb.iline = 4; pb.lnLow = 20; pb.lnHigh = 22;
  pb.cbLineOffset = int32_t(alpha_bytes);

  FDR f{};
  f.adr = 0; f.rss = iss_file; f.issBase = 0; f.cbSs = int32_t(ss.size());
  f.isymBase = 0; f.csym = int32_t(syms.size()); f.ilineBase = 0; f.cline = 8;
  f.ipdFirst = 0; f.cpd = 2; f.iauxBase = 0; f.caux = int32_t(aux.size());
  f.lang = 1; f.fBigendian = le ? 0 : 1; f.glevel = 0;
  f.cbLineOffset = 0; f.cbLine = int32_t(packed.size());

  HDRR h{};
  h.magic = magicSym;
  h.vstamp = 0x30b;
  size_t at = sym_off + cbHDRR;
  h.ilineMax = 8; h.cbLine = int32_t(packed.size()); h.cbLineOffset = int32_t(at); at = align(at + packed.size());
  h.ipdMax = 2; h.cbPdOffset = int32_t(at); at += 2 * cbPDR;
  h.isymMax = int32_t(syms.size()); h.cbSymOffset = int32_t(at); at += syms.size() * cbSYMR;
  h.iauxMax = int32_t(aux.size()); h.cbAuxOffset = int32_t(at); at += aux.size() * cbAUXU;
  h.issMax = int32_t(ss.size()); h.cbSsOffset = int32_t(at); at = align(at + ss.size());
  h.issExtMax = int32_t(ssext.size()); h.cbSsExtOffset = int32_t(at); at = align(at + ssext.size());
  h.ifdMax = 1; h.cbFdOffset = int32_t(at); at += cbFDR;
  h.iextMax = int32_t(exts.size()); h.cbExtOffset = int32_t(at); at += exts.size() * cbEXTR;

  // Headers.
  filehdr fh{};
  fh.f_magic = le ? MIPSELMAGIC : MIPSEBMAGIC;
  fh.f_nscns = uint16_t(nscns);
  fh.f_symptr = int32_t(sym_off);
  fh.f_nsyms = int32_t(cbHDRR);
  fh.f_opthdr = AOUTHSZ;
  put(0, fh, c);
  aouthdr ah{};
  ah.magic = 0x107; ah.vstamp = 0x30b; ah.tsize = sizeof text; ah.dsize = sizeof data;
  ah.text_start = 0; ah.data_start = sizeof text; ah.bss_start = sizeof text + sizeof data;
  put(FILHSZ, ah, c);
  scnhdr st{}, sd{};
  std::memcpy(st.s_name, ".text\0\0\0", 8);
  st.s_vaddr = st.s_paddr = 0; st.s_size = sizeof text; st.s_scnptr = int32_t(text_off);
  st.s_relptr = int32_t(rel_off);
  st.s_nreloc = ovfl ? 0xffff : uint16_t(rels.size());
  st.s_flags = STYP_TEXT | (ovfl ? uint32_t(S_NRELOC_OVFL) : 0u);
  std::memcpy(sd.s_name, ".data\0\0\0", 8);
  sd.s_vaddr = sd.s_paddr = sizeof text; sd.s_size = sizeof data; sd.s_scnptr = int32_t(data_off);
  sd.s_flags = STYP_DATA;
  put(FILHSZ + AOUTHSZ, st, c);
  put(FILHSZ + AOUTHSZ + SCNHSZ, sd, c);

  // Contents: instruction words and data in the target's order.
  for (size_t i = 0; i < sizeof text / 4; ++i) put32(text_off + 4 * i, text[i], c);
  for (size_t i = 0; i < sizeof data / 4; ++i) put32(data_off + 4 * i, data[i], c);
  for (size_t i = 0; i < rels.size(); ++i) {
    if (out.size() < rel_off + (i + 1) * RELSZ) out.resize(rel_off + (i + 1) * RELSZ);
    rels[i].write(out.data() + rel_off + i * RELSZ, c);
  }

  // Symbolic tables.
  put(sym_off, h, c);
  out.resize(at);
  std::memcpy(out.data() + h.cbLineOffset, packed.data(), packed.size());
  put(size_t(h.cbPdOffset), pa, c);
  put(size_t(h.cbPdOffset) + cbPDR, pb, c);
  for (size_t i = 0; i < syms.size(); ++i) put(size_t(h.cbSymOffset) + i * cbSYMR, syms[i], c);
  for (size_t i = 0; i < aux.size(); ++i) put(size_t(h.cbAuxOffset) + i * cbAUXU, aux[i], c);
  std::memcpy(out.data() + h.cbSsOffset, ss.data(), ss.size());
  std::memcpy(out.data() + h.cbSsExtOffset, ssext.data(), ssext.size());
  put(size_t(h.cbFdOffset), f, c);
  for (size_t i = 0; i < exts.size(); ++i) put(size_t(h.cbExtOffset) + i * cbEXTR, exts[i], c);

  FILE *fp = std::fopen(argv[1], "wb");
  if (!fp || std::fwrite(out.data(), 1, out.size(), fp) != out.size() || std::fclose(fp) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
