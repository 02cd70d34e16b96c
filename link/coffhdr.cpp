// The MIPS COFF output's file header, optional header and section headers,
// the file offset of every region (contents, relocations, gp tables,
// .comment, the symbolic tables), the output buffers for them, and the
// overlap check of static shared libraries.
#include "coffhdr.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "compact.h"
#include "diag.h"
#include "fdmerge.h"
#include "globals.h"
#include "gptables.h"
#include "layout.h"
#include "merge.h"
#include "output.h"
#include "pass1info.h"
#include "tables.h"

namespace {

namespace text {
constexpr const char *kEntryNotText = "Entry point: %s not in .text section\n";
constexpr const char *kNoMemory = "Ran out of memory\n";
}  // namespace text

// Set in a section's flags when its relocation count exceeds 65535; the 16-bit field then holds
// 65535 and the first relocation entry holds the count.
constexpr uint32_t kOvflFlag = 0x20000000;
constexpr uint32_t kCommentFlags = 0x2100000;

// Separate from hdr_outbuf because the symbolic header lies after the raw data, relocations and gp
// tables, not with the section headers.
OUTBUF *hdrr_outbuf;

// The values index the OutScn array and also set the order in which section headers are written.
// The order of the contents in the file is chosen separately in mcoff_hdr.
enum { TEXT, INIT, FINI, RDATA, XDATA, PDATA, GOT, DATA, LIT8, LIT4, SDATA, SBSS, BSS, LIB, NSCN };

// Sizes and addresses are copies taken when describe runs, while the counts, overflow marks and
// buffers are pointers to the globals, so changes made through them are seen outside this table.
struct OutScn {
  const char *name;
  int32_t size;
  uint32_t addr;
  uint32_t flags;
  int32_t *nreloc;  // null: the section has no relocation entries of its own
  int *ovfl;
  OUTBUF **buf;
  OUTBUF **relbuf;
  int32_t scnptr = 0, relptr = 0, lnnoptr = 0;
  uint16_t nlnno = 0;
};

// Section names fill their 8 bytes without a terminating NUL when they are that long.
void set_name(char (&dst)[8], const char *name) {
  // ".comment" fills all 8 bytes and gets no NUL. A shorter name leaves the remaining bytes of dst
  // as they were.
  const size_t n = std::strlen(name);
  std::memcpy(dst, name, n < 8 ? n : 8);
}

bool zpaged() { return outmagic == 0x10b || outmagic == 0x123; }

// The sections in the order of their headers (the dynamic ones go first).
void describe(OutScn *s) {
  s[TEXT] = {".text", t_size, t_base, STYP_TEXT, &t_nreloc, &t_nreloc_ovfl, &t_outbuf, &t_rel_outbuf};
  s[INIT] = {".init", i_size, i_base, STYP_INIT, &i_nreloc, &i_nreloc_ovfl, &i_outbuf, &i_rel_outbuf};
  s[FINI] = {".fini", f_size, f_base, 0x1000000, &f_nreloc, &f_nreloc_ovfl, &f_outbuf, &f_rel_outbuf};
  s[RDATA] = {".rdata", rd_size, rd_base, STYP_RDATA, &rd_nreloc, &rd_nreloc_ovfl, &rd_outbuf,
              &rd_rel_outbuf};
  s[XDATA] = {".xdata", seg_size[0], seg_base[0], 0x2400000, &seg_nreloc[0], &xd_nreloc_ovfl,
              &seg_outbuf[0], &seg_rel_outbuf[0]};
  s[PDATA] = {".pdata", seg_size[1], seg_base[1], 0x2800000, &seg_nreloc[1], &pd_nreloc_ovfl,
              &seg_outbuf[1], &seg_rel_outbuf[1]};
  // The size stays 0 unless the output is dynamic, when mcoff_hdr takes it from dsoscn[0]. At 0
  // the section takes no room when it is placed.
  s[GOT] = {".got", 0, got_base, 0, nullptr, nullptr, &got_outbuf, nullptr};
  s[DATA] = {".data", d_size, d_base, STYP_DATA, &d_nreloc, &d_nreloc_ovfl, &d_outbuf, &d_rel_outbuf};
  s[LIT8] = {".lit8", l8_size, l8_base, STYP_LIT8, nullptr, nullptr, &l8_outbuf, nullptr};
  s[LIT4] = {".lit4", l4_size, l4_base, STYP_LIT4, nullptr, nullptr, &l4_outbuf, nullptr};
  s[SDATA] = {".sdata", sd_size, sd_base, STYP_SDATA, &sd_nreloc, &sd_nreloc_ovfl, &sd_outbuf,
              &sd_rel_outbuf};
  s[SBSS] = {".sbss", sb_size, sb_base, STYP_SBSS, nullptr, nullptr, nullptr, nullptr};
  s[BSS] = {".bss", b_size, b_base, STYP_BSS, nullptr, nullptr, nullptr, nullptr};
  s[LIB] = {".lib", l_size, 0, STYP_LIB, nullptr, nullptr, &l_outbuf, nullptr};
}


// Appends one encoded header to hdr_outbuf, so the order of calls is the order of the headers in
// the file.
void write_scnhdr(const char *name, int32_t paddr, int32_t vaddr, int32_t size, int32_t scnptr,
                  int32_t relptr, int32_t lnnoptr, uint16_t nreloc, uint16_t nlnno,
                  uint32_t flags, const plat::Codec &c) {
  scnhdr h;
  set_name(h.s_name, name);
  h.s_paddr = paddr;
  h.s_vaddr = vaddr;
  h.s_size = size;
  h.s_scnptr = scnptr;
  h.s_relptr = relptr;
  h.s_lnnoptr = lnnoptr;
  h.s_nreloc = nreloc;
  h.s_nlnno = nlnno;
  h.s_flags = flags;
  unsigned char img[scnhdr::kSize];
  h.write(img, c);
  write_outbuf(hdr_outbuf, img, long(sizeof img));
}

void write_scnhdr(const scnhdr &h, const plat::Codec &c) {
  unsigned char img[scnhdr::kSize];
  h.write(img, c);
  write_outbuf(hdr_outbuf, img, long(sizeof img));
}

// Gives segment seg (0 text, 1 data, 2 bss) as a half-open range: start 0x1000 and size 0x200 end
// at 0x1200. The bounds are set for an empty segment too, because check_shlib compares them before
// it looks at the result.
bool has_room(const shlib_desc &d, int seg, uint32_t *start, uint32_t *end) {
  const int32_t size[3] = {d.tsize, d.dsize, d.bsize};
  const uint32_t at[3] = {d.text_start, d.data_start, d.bss_start};
  *start = at[seg];
  *end = at[seg] + uint32_t(size[seg]);
  return size[seg] != 0;
}

}  // namespace

void symbolic_counts(HDRR &h) {
  // Cleared before the sflag test, so a stripped output has every count at zero and later code
  // makes no tables from them.
  h = HDRR{};
  if (sflag) return;
  // The per-file counts are only checked against each object's own tables when
  // the tables are copied, later; a damaged or enormous input must not wrap the
  // header's 32-bit totals before then.
  int64_t pd = 0, line = 0, cb_line = 0, sym = 0, opt = 0, aux = 0, ss = 0;
  for (int k = 0; k < imfdMax; ++k) {
    const FDR &f = xmfd(k)->fdr;
    pd += f.cpd;
    // With xflag only the procedure counts are kept. The other totals stay 0, and the header then
    // claims one file descriptor and no file indirections.
    if (xflag) continue;
    line += f.cline;
    cb_line += f.cbLine;
    sym += f.csym;
    opt += f.copt;
    aux += f.caux;
    ss += f.cbSs;
  }
  // The totals are copied into this table, so it has to be built after the loop that sums them.
  const struct {
    int64_t total;
    int32_t *field;
    const char *what;
  } kTotals[] = {{pd, &h.ipdMax, "procedure"},
                 {line, &h.ilineMax, "line number"},
                 {cb_line, &h.cbLine, "line table byte"},
                 {sym, &h.isymMax, "local symbol"},
                 {opt, &h.ioptMax, "optimization"},
                 {aux, &h.iauxMax, "auxiliary"},
                 {ss, &h.issMax, "local string byte"}};
  for (const auto &t : kTotals) {
    if (t.total > INT32_MAX || t.total < INT32_MIN)
      error(5, "the output's %s count %lld does not fit its header\n", t.what, (long long)t.total);
    *t.field = int32_t(t.total);
  }
  h.issExtMax = imssExtMax;
  h.ifdMax = xflag ? 1 : imfdMax;
  h.crfd = xflag ? 0 : imfiMax;
  h.iextMax = imextMax;
}

// Offsets must already be set by hdrr_Offsets. An empty table gets no buffer, so its slot keeps
// its earlier value. Line numbers are decided by the caller because a dynamic output wants that
// buffer even when the count is 0.
void mk_symbolic_outbufs(const HDRR &hdrr, bool lines) {
  if (lines) mk_outbuf(&line_outbuf, hdrr.cbLineOffset);
  const struct {
    int32_t count, offset;
    OUTBUF **slot;
  } kTables[] = {{hdrr.ipdMax, hdrr.cbPdOffset, &pd_outbuf},
                 {hdrr.isymMax, hdrr.cbSymOffset, &sym_outbuf},
                 {hdrr.ioptMax, hdrr.cbOptOffset, &opt_outbuf},
                 {hdrr.iauxMax, hdrr.cbAuxOffset, &aux_outbuf},
                 {hdrr.issMax, hdrr.cbSsOffset, &ss_outbuf},
                 {hdrr.issExtMax, hdrr.cbSsExtOffset, &ssext_outbuf},
                 {hdrr.ifdMax, hdrr.cbFdOffset, &fd_outbuf},
                 {hdrr.crfd, hdrr.cbRfdOffset, &fi_outbuf},
                 {hdrr.iextMax, hdrr.cbExtOffset, &ext_outbuf}};
  for (const auto &t : kTables)
    if (t.count > 0) mk_outbuf(t.slot, t.offset);
}

// Lays the tables end to end from offset, stores each start in h and returns the offset after the
// last one. The multipliers are entry sizes in bytes: from offset 1000, 3 procedures put
// cbPdOffset at 1000 and the next table at 1156.
int32_t hdrr_Offsets(HDRR &h, int32_t offset) {
  if (!relocatable) {
    // A final link keeps its .comment contents between the symbolic header and the first table, so
    // the tables start that much later. The same obj_cm_size call gives the section its s_size in
    // mcoff_hdr.
    cm_rel_size_1 = obj_cm_size(ncompactrefword);
    offset += cm_rel_size_1;
  }
  auto place = [&offset](int32_t count, int32_t &field, int64_t bytes) {
    if (count > 0) {
      field = offset;
      offset = int32_t(int64_t(offset) + bytes);
    } else {
      field = 0;
    }
  };
  // The rounded size is stored back in the header, so the recorded size and the room taken agree.
  // The two string tables are treated the same way below.
  if (h.ilineMax > 0) h.cbLine = int32_t(round(uint32_t(h.cbLine), 4));
  place(h.ilineMax, h.cbLineOffset, h.cbLine);
  place(h.ipdMax, h.cbPdOffset, int64_t(h.ipdMax) * 52);
  place(h.isymMax, h.cbSymOffset, int64_t(h.isymMax) * 12);
  place(h.ioptMax, h.cbOptOffset, int64_t(h.ioptMax) * 12);
  place(h.iauxMax, h.cbAuxOffset, int64_t(h.iauxMax) * 4);
  if (h.issMax > 0) h.issMax = int32_t(round(uint32_t(h.issMax), 4));
  place(h.issMax, h.cbSsOffset, h.issMax);
  if (h.issExtMax > 0) h.issExtMax = int32_t(round(uint32_t(h.issExtMax), 4));
  place(h.issExtMax, h.cbSsExtOffset, h.issExtMax);
  place(h.ifdMax, h.cbFdOffset, int64_t(h.ifdMax) * 72);
  place(h.crfd, h.cbRfdOffset, int64_t(h.crfd) * 4);
  place(h.iextMax, h.cbExtOffset, int64_t(h.iextMax) * 16);
  place(h.idnMax, h.cbDnOffset, int64_t(h.idnMax) * 8);
  return offset;
}

// Writes the used part of each chunk in turn, so the strings lie without gaps in the file. The
// first chunk without data ends the list.
void write_rpss() {
  if (!rpss_outbuf) return;
  const StringSpace &sp = rpss_space();
  for (int k = 0; k < sp.allocated(); ++k) {
    const StringSpace::Chunk &c = sp.chunk(k);
    if (!c.data) break;
    write_outbuf(rpss_outbuf, c.data, c.used);
  }
}

// Works in a fixed order: counts, relocation offsets, file and optional headers, content offsets,
// buffers, and only then the encoded headers, which need all the offsets. hdrsize and nscns come
// from the caller and must agree with the headers written at the end, where empty sections are
// left out.
void mcoff_hdr(int hdrsize, int num_undefs, int nscns) {
  // headersex sets the byte order the headers are encoded in, while targetsex, further down,
  // chooses the magic number.
  const plat::Codec &codec = headersex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  const bool dynamic = sharable > 0;
  const bool comment = !sflag && !relocatable;
  HDRR &hdrr = out_hdrr;
  symbolic_counts(hdrr);

  OutScn s[NSCN];
  // Copies the section sizes and addresses, so the layout must be final by now.
  describe(s);
  if (dynamic) s[GOT].size = dsoscn[0].s_size;

  // Relocation entries and gp tables exist in relocatable outputs only.
  int32_t sd_gpt_count = 0, sb_gpt_count = 0;
  for (auto &x : s)
    if (x.nreloc) {
      if (!relocatable) *x.nreloc = 0;
      // One more entry is needed to carry the count itself: 70000 relocations become 70001, and
      // the first entry will hold 70001. A count of exactly 65535 still fits and is left alone.
      if (*x.nreloc > 65535) ++*x.nreloc;
    }
  if (relocatable) {
    if (d_size > 0 || sd_size > 0) sd_gpt_count = sd_mgpt.count;
    if (b_size > 0 || sb_size > 0) sb_gpt_count = sb_mgpt.count;
  }

  // The end of the raw data: the relocation entries, the gp tables and the
  // symbolic information follow it.
  int64_t raw_end;
  if (zpaged() || dynamic) {
    // Here the extents already cover everything up to the end of the data, so only .lib is added.
    // This matches where .lib is placed further down.
    raw_end = int64_t(z_tsize) + z_dsize + l_size;
  } else {
    // .sbss and .bss are left out because they have no bytes in the file.
    raw_end = hdrsize;
    for (int k : {TEXT, INIT, FINI, RDATA, XDATA, PDATA, DATA, LIT8, LIT4, SDATA, LIB})
      raw_end += s[k].size;
  }
  int64_t at = raw_end;
  // Entries are 8 bytes each. With raw_end 4096, 2 entries for .rdata and 3 for .text, .rdata's
  // start at 4096, .text's at 4112, and the next free offset is 4136. Final links have zeroed the
  // counts, so nothing is placed.
  for (int k : {RDATA, XDATA, PDATA, TEXT, INIT, FINI, DATA, SDATA}) {
    if (*s[k].nreloc == 0) continue;
    s[k].relptr = int32_t(at);
    at += 8 * int64_t(*s[k].nreloc);
  }
  const int32_t sd_gpt_off = int32_t(at);
  at += 8 * int64_t(sd_gpt_count);
  const int32_t sb_gpt_off = int32_t(at);
  at += 8 * int64_t(sb_gpt_count);
  // The symbolic header follows the gp tables directly. In a final link, which has neither
  // relocations nor gp tables, this is raw_end.
  const int32_t symptr = int32_t(at);

  filehdr &fh = out_filehdr;
  fh = filehdr{};
  const bool little = targetsex == 1;
  fh.f_magic = telmar_magic < 3 ? (little ? MIPSELMAGIC : MIPSEBMAGIC)
                                : (little ? MIPSELMAGIC_2 : MIPSEBMAGIC_2);
  fh.f_nscns = uint16_t(nscns);
  // With Yflag the stamp is 0, so it does not make two links of the same inputs differ.
  fh.f_timdat = Yflag ? 0 : int32_t(std::time(nullptr));
  fh.f_opthdr = uint16_t(AOUTHSZ);
  if (!sflag) {
    // This field holds the byte size of the symbolic header, not a number of symbols. Both it and
    // f_symptr stay 0 in a stripped output.
    fh.f_nsyms = int32_t(HDRR::kSize);
    fh.f_symptr = symptr;
  }
  uint32_t flags = relocatable ? 0 : F_RELFLG | F_LNNO;
  if (num_undefs == 0) flags |= F_EXEC;
  if (xflag) flags |= F_LSYMS;
  flags |= 0x8000;
  if (sharable == 2)
    flags |= F_MIPS_SHARABLE;
  else if (sharable != 0)
    flags |= F_MIPS_CALL_SHARED;
  fh.f_flags = uint16_t(flags);

  aouthdr ah;
  ah.magic = int16_t(outmagic);
  ah.vstamp = int16_t(vstamp);
  if (zpaged()) {
    ah.tsize = int32_t(z_tsize);
    ah.dsize = int32_t(z_dsize);
    ah.bsize = int32_t(z_bsize);
    // The headers are loaded as the start of the text: with the first section at 0x4001b0 and
    // hdrsize 0x1b0, text_start is 0x400000.
    ah.text_start = int32_t((dynamic ? dsoscn_base : rd_base) - uint32_t(hdrsize));
    ah.data_start = int32_t(data_base);
    ah.bss_start = int32_t(data_base + z_dsize);
  } else if (outmagic == 0x107) {
    // For this magic the read-only data counts as data and comes after the text; the file offsets
    // below follow the same split.
    ah.tsize = int32_t(size_sum(t_size, i_size, f_size));
    ah.dsize = int32_t(size_sum(rd_size, seg_size[0], seg_size[1], d_size, l8_size, l4_size, sd_size));
    ah.bsize = int32_t(size_sum(sb_size, b_size));
    ah.text_start = int32_t(t_base);
    ah.data_start = int32_t(rd_base);
    ah.bss_start = int32_t(sb_base);
  } else {
    // Otherwise the read-only data counts as text and comes first, so text_start is rd_base.
    ah.tsize = int32_t(size_sum(rd_size, seg_size[0], seg_size[1], t_size, i_size, f_size));
    ah.dsize = int32_t(size_sum(d_size, l8_size, l4_size, sd_size));
    ah.bsize = int32_t(size_sum(sb_size, b_size));
    ah.text_start = int32_t(rd_base);
    ah.data_start = int32_t(d_base);
    ah.bss_start = int32_t(sb_base);
  }
  if (entrypt) {
    ah.entry = entrypt->ext.asym.value;
    if (entrypt->ext.asym.sc != scText) error(8, text::kEntryNotText, entrypt->name);
  } else if (dynamic && num_undefined_text > 0) {
    // The stubs take 16 bytes for each undefined function, so with 3 of them the entry point is 48
    // bytes past stubs_address, right after the last stub.
    ah.entry = int32_t(stubs_address + 16u * uint32_t(num_undefined_text));
  } else {
    ah.entry = int32_t(t_base);
  }
  ah.gprmask = gprmask;
  for (int k = 0; k < 4; ++k) ah.cprmask[k] = cprmask[k];
  ah.gp_value = int32_t(gp_value);
  // Must wait until the segment starts and sizes in ah are set, since they become the first
  // description that libraries are checked against.
  if (s_paddr > 0) init_check_shlib(ah);

  // File offsets of the contents, in file order.
  int64_t off = hdrsize;
  if (dynamic) {
    // Addresses and file offsets advance together from dsoscn_base and hdrsize. Entry 0 is left
    // out because it describes .got, which lies with the data and is placed there.
    uint32_t addr = dsoscn_base;
    for (int e = 1; e < 10; ++e) {
      if (dsoscn[e].s_size == 0) continue;
      dsoscn[e].s_scnptr = int32_t(off);
      dsoscn[e].s_paddr = dsoscn[e].s_vaddr = int32_t(addr);
      addr += uint32_t(dsoscn[e].s_size);
      off += dsoscn[e].s_size;
    }
  }
  auto place = [&off, &s](int k) {
    s[k].scnptr = int32_t(off);
    off += s[k].size;
  };
  if (outmagic != 0x107)
    for (int k : {RDATA, XDATA, PDATA}) place(k);
  for (int k : {TEXT, INIT, FINI}) place(k);
  if (outmagic == 0x107)
    for (int k : {RDATA, XDATA, PDATA}) place(k);
  // Data starts at z_tsize however far the text sections reached, in agreement with the tsize
  // given in the optional header.
  if (zpaged()) off = z_tsize;
  place(DATA);
  // need_big_got puts .got ahead of the literals and small data instead of after them.
  if (need_big_got) {
    for (int k : {GOT, LIT8, LIT4, SDATA}) place(k);
  } else {
    for (int k : {LIT8, LIT4, SDATA, GOT}) place(k);
  }
  // The .got header is written from dsoscn[0], not from the table, so the offset has to be copied
  // back.
  if (dynamic) dsoscn[0].s_scnptr = s[GOT].scnptr;
  if (zpaged()) off = int64_t(z_tsize) + z_dsize;
  place(LIB);
  if (comment) cm_scnptr = int32_t(off);

  // gp tables ride in the line-number fields of their sections.
  if (sd_gpt_count > 0) {
    // The table goes with .sdata if that section has contents, else with .data. A non-zero count
    // means at least one of them is non-empty, so the chosen section does get a header.
    OutScn &g = s[SDATA].size != 0 ? s[SDATA] : s[DATA];
    g.lnnoptr = sd_gpt_off;
    g.nlnno = uint16_t(sd_gpt_count);
  }
  if (sb_gpt_count > 0) {
    OutScn &g = s[SBSS].size != 0 ? s[SBSS] : s[BSS];
    g.lnnoptr = sb_gpt_off;
    g.nlnno = uint16_t(sb_gpt_count);
  }

  if (comment) {
    cm_scnhdr = scnhdr{};
    set_name(cm_scnhdr.s_name, ".comment");
    cm_scnhdr.s_size = obj_cm_size(ncompactrefword);
    cm_scnhdr.s_nreloc = uint16_t(compact_rlc ? obj_cm_nrlc() : 0);
    cm_scnhdr.s_flags = kCommentFlags;
    // The contents start right after the symbolic header, in the room hdrr_Offsets leaves before
    // the first table.
    cm_scnhdr.s_scnptr = symptr + int32_t(HDRR::kSize);
  }

  if (!sflag) {
    hdrr.magic = magicSym;
    hdrr.vstamp = int16_t(vstamp);
    if (dynamic) {
      // A dynamic output puts its line numbers last. Hiding the count makes hdrr_Offsets give them
      // no room; it is then restored and the table placed after the external symbols, which take
      // 16 bytes each.
      const int32_t lines = hdrr.ilineMax;
      hdrr.ilineMax = 0;
      hdrr_Offsets(hdrr, symptr + int32_t(HDRR::kSize));
      hdrr.ilineMax = lines;
      hdrr.cbLineOffset = hdrr.cbExtOffset + 16 * hdrr.iextMax;
    } else {
      hdrr_Offsets(hdrr, symptr + int32_t(HDRR::kSize));
    }
  }

  // The buffers, each at its region's offset.
  if (!sflag) mk_outbuf(&cm_outbuf, symptr + int32_t(HDRR::kSize));
  mk_outbuf(&hdr_outbuf, 0);
  mk_outbuf(&t_outbuf, s[TEXT].scnptr);
  if (dynamic) mk_outbuf(&dso_outbuf, dsoscn[2].s_scnptr);
  for (int k : {INIT, FINI, RDATA, XDATA, PDATA})
    if (s[k].size != 0) mk_outbuf(s[k].buf, s[k].scnptr);
  if (dynamic) mk_outbuf(&got_outbuf, s[GOT].scnptr);
  mk_outbuf(&d_outbuf, s[DATA].scnptr);
  if (irpdMax > 0 && (!relocatable || dflag)) {
    // Both runtime tables lie inside .data, so their file offset is that of .data plus their
    // distance from its first address. With .data at 0x2000 in the file and at 0x10000000 in
    // memory, a symbol at 0x10000040 gives 0x2040. With rom_flag the distance is counted from
    // rom_base.
    const uint32_t data_addr = rom_flag ? rom_base : d_base;
    if (ld._procedure_table)
      mk_outbuf(&rpd_outbuf, s[DATA].scnptr + int32_t(uint32_t(ld._procedure_table->ext.asym.value) -
                                                      data_addr));
    if (ld._procedure_string_table) {
      mk_outbuf(&rpss_outbuf,
                s[DATA].scnptr +
                    int32_t(uint32_t(ld._procedure_string_table->ext.asym.value) - data_addr));
      write_rpss();
    }
  }
  for (int k : {LIT8, LIT4, SDATA, LIB}) mk_outbuf(s[k].buf, s[k].scnptr);
  if (relocatable) {
    for (int k : {TEXT, INIT, FINI, RDATA, XDATA, PDATA, DATA, SDATA})
      if (*s[k].nreloc != 0) mk_outbuf(s[k].relbuf, s[k].relptr);
    if (sd_gpt_count > 0) mk_outbuf(&sd_gpt_outbuf, sd_gpt_off);
    if (sb_gpt_count > 0) mk_outbuf(&sb_gpt_outbuf, sb_gpt_off);
  }
  if (!sflag) {
    mk_outbuf(&hdrr_outbuf, symptr);
    // Runs after hdrr_Offsets because each buffer takes its position from the header.
    mk_symbolic_outbufs(hdrr, hdrr.ilineMax > 0 || dynamic);
  }

  // The headers, in the header byte order.
  unsigned char img[AOUTHSZ];
  fh.write(img, codec);
  write_outbuf(hdr_outbuf, img, long(FILHSZ));
  ah.write(img, codec);
  write_outbuf(hdr_outbuf, img, long(AOUTHSZ));
  // These headers come before the fixed sections, and empty ones are skipped here just as they
  // were when offsets were given out.
  if (dynamic)
    for (int e = 1; e < 10; ++e)
      if (dsoscn[e].s_size != 0) write_scnhdr(dsoscn[e], codec);
  for (int k = TEXT; k < NSCN; ++k) {
    OutScn &x = s[k];
    if (k == GOT) {
      if (dynamic && dsoscn[0].s_size != 0) write_scnhdr(dsoscn[0], codec);
      continue;
    }
    // An empty section gets no header, whatever offset it was given.
    if (x.size == 0) continue;
    uint32_t f = x.flags;
    uint16_t n = 0;
    if (x.nreloc && *x.nreloc != 0) {
      // The count still includes the extra entry added above. The header can only say 65535, so
      // the flag and *x.ovfl record that the real number is elsewhere.
      if (*x.nreloc > 65535) {
        n = 65535;
        f |= kOvflFlag;
        *x.ovfl = 1;
      } else {
        n = uint16_t(*x.nreloc);
      }
    }
    // .sbss and .bss take memory but no file bytes, so their header gives 0 as the file offset.
    const bool nofile = k == SBSS || k == BSS;
    const int32_t paddr = k == LIB ? s_paddr : int32_t(x.addr);
    write_scnhdr(x.name, paddr, int32_t(x.addr), x.size, nofile ? 0 : x.scnptr,
                 n ? x.relptr : 0, x.lnnoptr, n, x.nlnno, f, codec);
  }
  if (comment) write_scnhdr(cm_scnhdr, codec);
  if (!sflag) {
    unsigned char h[HDRR::kSize];
    hdrr.write(h, codec);
    write_outbuf(hdrr_outbuf, h, long(sizeof h));
  }

  // A count that does not fit in 16 bits travels in the first entry.
  if (relocatable)
    for (int k : {TEXT, INIT, FINI, RDATA, XDATA, PDATA, DATA, SDATA}) {
      // Written now so that it comes ahead of the section's own relocations in the buffer;
      // anything written there earlier would take its place as the first entry.
      if (*s[k].nreloc <= 65535) continue;
      unsigned char r[8];
      codec.w32(r, uint32_t(*s[k].nreloc));
      codec.w32(r + 4, 0);
      write_outbuf(*s[k].relbuf, r, 8);
    }
}

// Description 0 is the output, then each static shared library checked.
std::vector<shlib_desc> shlibs;

// Starts the list afresh with the output's own segments, so each library is checked against the
// output too. The name points into outputfile, which must not change while the checks run.
void init_check_shlib(const aouthdr &a) {
  shlibs.clear();
  try {
    // Room for the output and s_paddr libraries; a failed allocation is reported as an error.
    shlibs.reserve(size_t(s_paddr) + 1);
  } catch (...) {
    error(1, "%s", text::kNoMemory);
  }
  shlibs.push_back({a.tsize, a.dsize, a.bsize, uint32_t(a.text_start),
                    rom_flag ? rom_base : uint32_t(a.data_start), uint32_t(a.bss_start),
                    outputfile.c_str()});
}

// Compares each segment of lib with each segment of everything already listed, then adds lib so
// that later libraries are checked against it. The messages are indexed by lib's segment first,
// then the known one's.
void check_shlib(const shlib_desc &lib, const char *name) {
  static const char *const kMessages[3][3] = {
      {"text segment of %s overlaps with text segment of %s\n",
       "text segment of %s overlaps with data segment of %s\n",
       "text segment of %s overlaps with bss segment of %s\n"},
      {"data segment of %s overlaps with text segment of %s\n",
       "data segment of %s overlaps with data segment of %s\n",
       "data segment of %s overlaps with bss segment of %s\n"},
      {"bss segment of %s overlaps with text segment of %s\n",
       "bss segment of %s overlaps with data segment of %s\n",
       "bss segment of %s overlaps with bss segment of %s\n"}};
  for (int ls = 0; ls < 3; ++ls) {
    uint32_t l_start, l_end;
    const bool l_full = has_room(lib, ls, &l_start, &l_end);
    for (const shlib_desc &known : shlibs)
      for (int ks = 0; ks < 3; ++ks) {
        uint32_t k_start, k_end;
        const bool k_full = has_room(known, ks, &k_start, &k_end);
        // Ranges that only touch do not overlap: against 0x1000 to 0x2000, a segment from 0x1800
        // hits and one from 0x2000 does not. One emptiness test in each branch is enough, because
        // the comparison there can only hold when the other segment is non-empty.
        const bool hit = k_start < l_start ? (l_start < k_end && l_full)
                                           : (l_end > k_start && k_full);
        if (hit) error(9, kMessages[ls][ks], name, known.name);
      }
  }
  // Added only after the loops, so the library is not compared with itself. The name pointer is
  // kept, so the caller's string must outlast the checks.
  shlib_desc copy = lib;
  copy.name = name;
  shlibs.push_back(copy);
}

// Clears the state that would otherwise carry over into the next link in the same process.
void reset_coffhdr() {
  hdrr_outbuf = nullptr;
  shlibs.clear();
}
