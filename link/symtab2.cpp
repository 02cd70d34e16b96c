// Pass 2's symbolic tables: local symbols and procedure descriptors moved to
// the output, each merged file descriptor's tables written once and
// renumbered to their place in the merged tables, and the entries of the
// runtime procedure table.
#include "symtab2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "conv_lines.h"
#include "diag.h"
#include "globals.h"
#include "merge.h"
#include "output.h"
#include "platform/endian.h"
#include "relocate.h"
#include "rsplit.h"
#include "tables.h"

SymBases sym_bases;
FDR stripped_fd;
std::vector<unsigned char> pdata;
int32_t pdata_loc;
std::vector<RPDR> rpd;

namespace {

// The storage classes of static symbols and the sections they name.
struct ScSection {
  uint32_t sc, sn;
};
constexpr ScSection kStaticSections[] = {
    {scData, R_SN_DATA},   {scBss, R_SN_BSS},     {scSData, R_SN_SDATA}, {scSBss, R_SN_SBSS},
    {scRData, R_SN_RDATA}, {scXData, R_SN_XDATA}, {scPData, R_SN_PDATA},
};

constexpr uint32_t kStaParam16 = 16;  // symbol type and storage class 16

const plat::Codec &header_codec() { return plat::codec(header_swapped ? headersex : hostsex); }

// Writes `n` records of type R encoded in the output's header order.
template <class R>
void write_records(OUTBUF *buf, const R *rec, int32_t n) {
  if (n <= 0) return;
  TELMAR_ASSERT(buf);
  if (!buf) return;
  const plat::Codec &c = header_codec();
  unsigned char img[256 * R::kSize];
  int32_t k = 0;
  while (k < n) {
    const int32_t m = std::min<int32_t>(n - k, 256);
    for (int32_t j = 0; j < m; ++j) rec[k + j].write(img + size_t(j) * R::kSize, c);
    write_outbuf(buf, img, long(m) * long(R::kSize));
    k += m;
  }
}

void write_bytes(OUTBUF *buf, const void *p, long n) {
  if (n <= 0) return;
  TELMAR_ASSERT(buf);
  if (buf) write_outbuf(buf, p, n);
}

// A table range of a file descriptor: base and count inside the object's
// `total`; the first message if the base is outside, the second if the
// count runs past the end.
void check_range(int64_t base, int64_t count, int64_t total, const char *bad_base,
                 const char *bad_count) {
  if (base < 0 || base >= total) error(4, "%s", bad_base);
  if (count < 0 || count > total - base) error(4, "%s", bad_count);
}

bool has_syms(const FDR &f) { return f.isymBase != -1 && f.csym != 0; }

// The object's external that the procedure symbol `isym` of file `ifd`
// defines.
MEXTR *proc_external(const obj_file *o, int ifd, int32_t isym) {
  for (int32_t j = 0; j < o->hdr.iextMax; ++j) {
    const EXTR &e = o->ext[j];
    if (e.ifd == ifd && int32_t(e.asym.index) == isym && e.asym.st == stProc)
      return get_extmap(o->extmap_base + j);
  }
  return nullptr;
}

std::string info_name;  // a procedure's name followed by "_exception_info"

}  // namespace

int32_t text_displacement(const obj_file *o) {
  if (o->base_flag) return 0;
  int32_t d = 0;
  section_displacement(o, R_SN_TEXT, &d);
  return d;
}

void reloc_sym_tab(SYMR *sym, int32_t count) {
  obj_file *o = cur_obj;
  if (o->base_flag) return;
  const bool ucode = telmar_type == 2;
  for (int32_t k = 0; k < count; ++k) {
    SYMR &s = sym[k];
    switch (s.st) {
      case stStatic:
      case stConstant:
      case kStaParam16: {
        if (s.st == kStaParam16 && ucode) break;
        if (s.sc == scAbs || s.sc == scCommon || (s.st == kStaParam16 && s.sc == kStaParam16)) {
          if (s.st == kStaParam16) s.sc = kStaParam16;
          break;
        }
        uint32_t sn = 0;
        for (const ScSection &m : kStaticSections)
          if (m.sc == s.sc) sn = m.sn;
        int32_t d = 0;
        if (!sn || !section_displacement(o, sn, &d)) error(4, "bad sc for stStatic symbol");
        s.value = int32_t(uint32_t(s.value) + uint32_t(d));  // addresses wrap as the target's do
        if (s.st == kStaParam16) s.sc = kStaParam16;
        break;
      }
      case stLabel:
      case stProc:
      case stStaticProc:
        if (sharable) {
          if (s.sc == scText && o->scn[S_TEXT]->s_size == 0) break;
          s.value = int32_t(map_text_address(o, uint32_t(s.value)) + t_base);
        } else {
          s.value = int32_t(uint32_t(s.value) + uint32_t(text_displacement(o)));
        }
        break;
      default: break;
    }
    if (s.st == stStatic || s.st == stLabel || s.st == stProc || s.st == stStaticProc)
      rsplit_mdebug_value(s.sc, &s.value);
  }
}

void rsplit_mdebug_value(uint32_t sc, int32_t *value) {
  // .mdebug gives a symbol's value from its own ELF section's start (gas's
  // rule, which readers of ELF objects follow): one in a section a
  // relocatable output keeps apart counts from that section.
  if (!ELFflag || !rflag || !rsplit_active()) return;
  uint16_t ndx = 0;
  uint32_t v = uint32_t(*value);
  rsplit_class_symbol(sc, &ndx, &v);
  *value = int32_t(v);
}

void update_pd_tab(MFDR *f, int32_t first, int ifd) {
  obj_file *o = cur_obj;
  FDR &fd = f->fdr;
  const bool locals = has_syms(fd);
  const bool fill_rpd = p_procedure_table && !relocatable;
  stripped_fd.cpd = int16_t(stripped_fd.cpd + fd.cpd);
  for (int32_t k = 0; k < fd.cpd; ++k) {
    PDR &p = o->pd[fd.ipdFirst + k];
    MEXTR *found = nullptr;
    if (locals) {
      if (p.isym < 0 || p.isym >= fd.csym) error(4, "bad isym in proc table entry\n");
      const SYMR &s = o->sym[fd.isymBase + p.isym];
      p.adr = uint32_t(s.value);
      if (s.st == stProc) found = proc_external(o, ifd, p.isym);
      if (xflag && (s.st != stProc || found)) {
        p.isym = s.st == stProc ? mextx(found) : -1;
        p.iline = p.iopt = -1;
        p.lnLow = p.lnHigh = p.cbLineOffset = 0;
      }
    } else {
      p.adr += uint32_t(text_displacement(o));
      if (p.isym != -1) {
        if (p.isym < 0 || p.isym >= o->hdr.iextMax) error(4, "bad isym in proc table entry\n");
        MEXTR *m = get_extmap(o->extmap_base + p.isym);
        p.isym = m ? mextx(m) : -1;
      }
    }
    if (!fill_rpd) continue;
    const size_t at = size_t(first) + size_t(k) + 1;
    TELMAR_ASSERT(at + 1 < rpd.size());
    if (at + 1 >= rpd.size()) continue;
    RPDR &r = rpd[at];
    r.adr = p.adr;
    r.regmask = p.regmask;
    r.regoffset = p.regoffset;
    r.fregmask = p.fregmask;
    r.fregoffset = p.fregoffset;
    r.frameoffset = p.frameoffset;
    r.framereg = p.framereg;
    r.pcreg = p.pcreg;
    r.reserved = 0;
    r.irpss = 0;
    r.exception_info = 0;
    if (found) {
      r.irpss = found->rpd_iss;
      info_name.assign(found->name ? found->name : "");
      info_name += "_exception_info";
      if (const MEXTR *x = slookup_mext(info_name.c_str())) r.exception_info = uint32_t(x->ext.asym.value);
    }
  }
}

bool rpd_compar(const RPDR &a, const RPDR &b) { return a.adr < b.adr; }

bool pdata_compar(const unsigned char *a, const unsigned char *b) {
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  return c.r32(a) < c.r32(b);
}

void start_pdata(int32_t size) {
  pdata.assign(size > 0 ? size_t(size) : 0, 0);
  pdata_loc = 1;
}

void add_pdata(const unsigned char *contents, int32_t size) {
  const int32_t n = size / 20;
  if (n <= 0 || !contents) return;
  const size_t at = size_t(pdata_loc) * 20;
  TELMAR_ASSERT(at + size_t(n) * 20 <= pdata.size());
  if (at + size_t(n) * 20 > pdata.size()) return;
  std::memcpy(&pdata[at], contents, size_t(n) * 20);
  pdata_loc += n;
}

void finish_pdata() {
  int32_t n = pdata_loc + 1;
  if (n % 2 == 0) ++n;
  TELMAR_ASSERT(size_t(n) * 20 <= pdata.size());
  if (size_t(n) * 20 > pdata.size()) return;
  pdata_loc = n;
  plat::codec(targetsex == 1 ? 1 : 0).w32(&pdata[size_t(n - 1) * 20], 0xffffffffu);
  // Sort whole entries by their first word.
  std::vector<uint32_t> order(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) order[size_t(k)] = uint32_t(k);
  std::stable_sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) {
    return pdata_compar(&pdata[size_t(a) * 20], &pdata[size_t(b) * 20]);
  });
  std::vector<unsigned char> sorted(static_cast<size_t>(n) * 20);
  for (int32_t k = 0; k < n; ++k) std::memcpy(&sorted[size_t(k) * 20], &pdata[size_t(order[size_t(k)]) * 20], 20);
  std::memcpy(pdata.data(), sorted.data(), sorted.size());
}

namespace {

// The procedure descriptors of file `ifd`: moved, written and renumbered.
void write_procs(obj_file *o, MFDR *f, int ifd, bool update) {
  FDR &fd = f->fdr;
  if (fd.ipdFirst == 0xffff || fd.cpd == 0) return;
  check_range(fd.ipdFirst, fd.cpd, o->pd ? o->hdr.ipdMax : 0, "bad ipdFirst in file table entry",
              "bad cpd in file table entry");
  if (update) update_pd_tab(f, sym_bases.ipdFirst, ifd);
  write_records(pd_outbuf, o->pd + fd.ipdFirst, fd.cpd);
  fd.ipdFirst = uint16_t(sym_bases.ipdFirst);
  sym_bases.ipdFirst += fd.cpd;
}

// The line rebuild of a converted object in a sharable link: one buffer
// that each file's new lines are written to the start of.
struct LineRebuild {
  conv_section *text = nullptr;
  std::vector<unsigned char> buf;
  int32_t old_cbLine = 0, old_ilineMax = 0;  // the object's own counts, restored at the end
  bool on = false;

  bool active() const { return on; }
  void start(const obj_file *o) {
    const int64_t size = line_buffer_size(o, text);
    if (size > INT32_MAX) error(1, "Ran out of memory\n");
    buf.assign(size_t(size), 0);
    old_cbLine = o->hdr.cbLine;
    old_ilineMax = o->hdr.ilineMax;
    on = true;
  }
  // File F's lines rebuilt into the buffer, the output header's counts grown
  // by them.
  void file(obj_file *o, FDR &fd) {
    o->hdr.ilineMax = 0;
    o->hdr.cbLine = 0;
    if (fd.ilineBase != -1 && fd.cline != 0) {
      // The file's own bytes must lie in the object's.
      if (fd.cbLineOffset < 0 || fd.cbLineOffset > old_cbLine) error(4, "bad cbLineOffset in file table entry");
      if (fd.cbLine < 0 || fd.cbLine > old_cbLine - fd.cbLineOffset) error(4, "bad cbLine in file table entry");
      int32_t n = 0;
      if (fd.ipdFirst != ipdFirstNil && fd.cpd != 0) {
        check_range(fd.ipdFirst, fd.cpd, o->pd ? o->hdr.ipdMax : 0, "bad ipdFirst in file table entry",
                    "bad cpd in file table entry");
        const unsigned char *old = o->line + fd.cbLineOffset;
        n = newfix_lines(&fd, o->pd + fd.ipdFirst, &o->hdr, old, fd.cbLine, buf.data(), o->proc_table, text,
                         int32_t(buf.size()));
      } else {
        // Lines belong to procedures: a file without any keeps none.
        fd.cline = fd.cbLine = fd.cbLineOffset = fd.ilineBase = 0;
      }
      sym_bases.clines += n;
    }
    out_hdrr.cbLine += o->hdr.cbLine;
    out_hdrr.ilineMax += o->hdr.ilineMax;
    if (!(out_hdrr.cbLine == sym_bases.clines))
      error(1, "assertion failed: hdrr.cbLine == clines at %s line %d\n", __FILE_NAME__, __LINE__);
  }
  void finish(obj_file *o) {
    if (!on) return;
    o->hdr.cbLine = old_cbLine;
    o->hdr.ilineMax = old_ilineMax;
  }
};

void check_syms(const obj_file *o, const FDR &fd) {
  check_range(fd.isymBase, fd.csym, o->sym ? o->hdr.isymMax : 0, "bad isymBase in file table entry",
              "bad csym in file table entry");
}

}  // namespace

void write_obj_symbolic() {
  obj_file *o = cur_obj;
  const HDRR &h = o->hdr;
  const bool fill_rpd = p_procedure_table && !relocatable;
  if (sflag) {
    if (!fill_rpd) return;
    for (int i = 0; i < h.ifdMax; ++i) {
      MFDR *f = xmfd(get_fdmap(o->fdmap_base + i));
      if (f->written) continue;
      FDR &fd = f->fdr;
      if (has_syms(fd)) {
        check_syms(o, fd);
        reloc_sym_tab(o->sym + fd.isymBase, fd.csym);
      }
      if (fd.ipdFirst != 0xffff && fd.cpd != 0) {
        check_range(fd.ipdFirst, fd.cpd, o->pd ? h.ipdMax : 0, "bad ipdFirst in file table entry",
                    "bad cpd in file table entry");
        update_pd_tab(f, sym_bases.ipdFirst, i);
        sym_bases.ipdFirst += fd.cpd;
      }
      f->written = 1;
    }
    return;
  }
  // A converted object's line numbers are rebuilt for its new code, file by
  // file, into one buffer; the object's own line counts then describe the
  // file at hand.  Without local symbols (-x) no lines are written, so none
  // are rebuilt or counted.
  LineRebuild lr;
  if (sharable > 0) {
    lr.text = converted_text(o);
    if (lr.text && !xflag && o->line && h.cbLine > 0) lr.start(o);
    fix_procs(o, 0);
    sort_procs(o);
  }
  for (int i = 0; i < h.ifdMax; ++i) {
    MFDR *f = xmfd(get_fdmap(o->fdmap_base + i));
    if (lr.active() && !f->written) lr.file(o, f->fdr);
    if (f->written) continue;
    FDR &fd = f->fdr;
    const bool locals = has_syms(fd);
    if (locals) {
      check_syms(o, fd);
      reloc_sym_tab(o->sym + fd.isymBase, fd.csym);
    }
    // Converted code: the descriptors follow their procedures to the new
    // addresses (the relocated symbols' values) before they are written;
    // the file's lines were rebuilt from the old ones just above.
    if (sharable > 0) fix_file_procs(o, i, 16);
    if (xflag) {
      write_procs(o, f, i, true);
    } else {
      write_procs(o, f, i, fill_rpd || !locals);
      if (fd.ilineBase != -1 && fd.cline != 0) {
        check_range(fd.ilineBase, fd.cline, h.ilineMax, "bad ilineBase in file table entry",
                    "bad cline in file table entry");
        if (fd.cbLineOffset < 0 || fd.cbLineOffset > h.cbLine)
          error(4, "bad cbLineOffset in file table entry");
        if (fd.cbLine < 0 || fd.cbLine > h.cbLine - fd.cbLineOffset || (fd.cbLine && !o->line))
          error(4, "bad cbLine in file table entry");
        if (lr.active()) {
          write_bytes(line_outbuf, lr.buf.data(), fd.cbLine);
          sym_bases.tlines += fd.cbLine;
          if (!(sym_bases.clines == sym_bases.tlines))
            error(1, "assertion failed: clines == tlines at %s line %d\n", __FILE_NAME__, __LINE__);
        } else {
          write_bytes(line_outbuf, o->line + fd.cbLineOffset, fd.cbLine);
          // A sharable link's header counts only what pass 2 writes.
          if (sharable > 0) {
            out_hdrr.ilineMax += fd.cline;
            out_hdrr.cbLine += fd.cbLine;
          }
        }
        fd.ilineBase = sym_bases.ilineBase;
        fd.cbLineOffset = sym_bases.cbLineOffset;
        sym_bases.ilineBase += fd.cline;
        sym_bases.cbLineOffset += fd.cbLine;
      }
      if (locals) {
        write_records(sym_outbuf, o->sym + fd.isymBase, fd.csym);
        fd.isymBase = sym_bases.isymBase;
        sym_bases.isymBase += fd.csym;
      }
      if (fd.ioptBase != -1 && fd.copt != 0) {
        check_range(fd.ioptBase, fd.copt, o->opt ? h.ioptMax : 0, "bad ioptBase in file table entry",
                    "bad copt in file table entry");
        write_records(opt_outbuf, o->opt + fd.ioptBase, fd.copt);
        fd.ioptBase = sym_bases.ioptBase;
        sym_bases.ioptBase += fd.copt;
      }
      if (fd.iauxBase != -1 && fd.caux != 0) {
        check_range(fd.iauxBase, fd.caux, o->aux ? h.iauxMax : 0, "bad iauxBase in file table entry",
                    "bad caux in file table entry");
        write_bytes(aux_outbuf, o->aux + size_t(fd.iauxBase) * 4, long(fd.caux) * 4);
        fd.iauxBase = sym_bases.iauxBase;
        sym_bases.iauxBase += fd.caux;
      }
      if (fd.issBase != -1 && fd.cbSs != 0) {
        check_range(fd.issBase, fd.cbSs, o->ss2 ? h.issMax : 0, "bad issBase in file table entry",
                    "bad cbSs in file table entry");
        write_bytes(ss_outbuf, o->ss2 + fd.issBase, fd.cbSs);
        fd.issBase = sym_bases.issBase;
        sym_bases.issBase += fd.cbSs;
      }
    }
    f->written = 1;
    fd.adr += uint32_t(text_displacement(o));
  }
  lr.finish(o);
}

void reset_symtab2() {
  sym_bases = SymBases{};
  stripped_fd = FDR{};
  pdata.clear();
  pdata_loc = 0;
  rpd.clear();
  info_name.clear();
}
