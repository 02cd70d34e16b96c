// The symbolic tables: loading them into host order, symbols, procedure
// descriptors, files, line numbers and type texts.
#include <cstdint>
#include <cstring>
#include <string>

#include "ldint.h"

namespace {

// Reads one table of records, decoding each record through its own read(). A negative count, or a
// table that runs outside the view, fails before out is resized, so a damaged header can't cause
// an allocation larger than the file justifies.
template <class R>
bool read_table(const plat::View &v, const plat::Codec &c, int32_t count, int32_t offset,
                std::vector<R> &out) {
  if (count < 0) return false;
  out.clear();
  // An empty table succeeds before its offset is looked at, so the offset of an empty table may
  // hold anything.
  if (count == 0) return true;
  if (offset < 0 || !v.contains_array(uint32_t(offset), uint32_t(count), R::kSize)) return false;
  out.resize(size_t(count));
  for (size_t i = 0; i < out.size(); ++i) out[i].read(v.data() + uint32_t(offset) + i * R::kSize, c);
  return true;
}

bool read_strings(const plat::View &v, int32_t count, int32_t offset, std::vector<char> &out) {
  if (count < 0) return false;
  // The file must hold the strings before anything is allocated for them.
  if (count > 0 && (offset < 0 || !v.contains(uint32_t(offset), uint32_t(count)))) return false;
  // The extra NUL ends the last string even when the file's bytes don't, so ldgetname can hand out
  // plain pointers into the vector.
  out.assign(size_t(count) + 1, '\0');
  if (count > 0) std::memcpy(out.data(), v.data() + uint32_t(offset), size_t(count));
  return true;
}

// A range [base, base + n) inside a table of max entries; empty ranges
// are always fine.
bool in_table(int64_t base, int64_t n, int64_t max) {
  // Comparing n with max - base avoids adding base and n. With max 10, base 8 and n 4, 4 <= 2 is
  // false and the range is refused.
  return n <= 0 || (base >= 0 && base <= max && n <= max - base);
}

// The gate for the public routines: it gives null unless the handle is an object whose load ran to
// the end, so callers may use the tables without testing have_st themselves.
ldfcn_state *state(LDFILE *h) {
  if (!h || !h->_st_ || !h->_st_->is_object || !h->_st_->have_st) return nullptr;
  return h->_st_;
}

// Expands each procedure's packed line numbers into one entry per word.
void expand_lines(ldfcn_state &s) {
  const HDRR &hd = s.st.hdr;
  s.lines.assign(size_t(hd.ilineMax), 0);
  if (hd.ilineMax == 0 || hd.cbLine <= 0) return;
  const unsigned char *packed = s.img.data() + uint32_t(hd.cbLineOffset);
  const int64_t packed_len = hd.cbLine;
  for (const FDR &f : s.fdrs) {
    if (f.cpd <= 0 || f.cline <= 0) continue;
    // ld_load_symbolic doesn't test this range, so it is tested here; a file that fails loses its
    // line numbers but the load goes on.
    if (!in_table(f.cbLineOffset, f.cbLine, packed_len)) continue;
    for (int k = 0; k < f.cpd; ++k) {
      const PDR &p = s.pdrs[f.ipdFirst + k];
      if (p.iline < 0 || p.iline >= f.cline) continue;
      // The procedure's words run to the next procedure's first line.
      int64_t end = f.cline;
      for (int j = k + 1; j < f.cpd; ++j) {
        const PDR &q = s.pdrs[f.ipdFirst + j];
        if (q.iline > p.iline) {
          end = q.iline;
          break;
        }
      }
      // Keeps the length given to the reader from going negative.
      if (p.cbLineOffset < 0 || p.cbLineOffset > f.cbLine) continue;
      symrec::LineReader r(packed + f.cbLineOffset + p.cbLineOffset,
                           size_t(f.cbLine - p.cbLineOffset), p.lnLow);
      for (int64_t w = p.iline; w < end; ++w) {
        int32_t line;
        // Packed data that ends early leaves the rest of the procedure's words at 0.
        if (!r.next(line)) break;
        const int64_t at = int64_t(f.ilineBase) + w;
        if (at >= 0 && at < hd.ilineMax) s.lines[size_t(at)] = line;
      }
    }
  }
}

}  // namespace

// Returns false only for damaged tables. An object without tables, or with another magic, loads
// successfully but leaves have_st false, so state() refuses it afterwards.
bool ld_load_symbolic(ldfcn_state &s) {
  // Cleared first and set only at the end, so an early return never exposes tables that are partly
  // filled.
  s.have_st = false;
  if (s.fh.f_symptr == 0) return true;
  const plat::View &v = s.img;
  const uint32_t at = uint32_t(s.fh.f_symptr);
  if (!v.contains(at, cbHDRR)) return false;
  const plat::Codec &c = plat::codec(s.order);
  HDRR hd;
  hd.read(v.data() + at, c);
  if (hd.magic != magicSym) return true;  // not symbolic tables we know: none
  if (!read_table(v, c, hd.ifdMax, hd.cbFdOffset, s.fdrs) ||
      !read_table(v, c, hd.ipdMax, hd.cbPdOffset, s.pdrs) ||
      !read_table(v, c, hd.isymMax, hd.cbSymOffset, s.syms) ||
      !read_table(v, c, hd.iextMax, hd.cbExtOffset, s.exts) ||
      !read_table(v, c, hd.iauxMax, hd.cbAuxOffset, s.auxs) ||
      !read_table(v, c, hd.ioptMax, hd.cbOptOffset, s.opts) ||
      !read_table(v, c, hd.idnMax, hd.cbDnOffset, s.dns) ||
      !read_strings(v, hd.issMax, hd.cbSsOffset, s.ss) ||
      !read_strings(v, hd.issExtMax, hd.cbSsExtOffset, s.ssext))
    return false;
  // These counts have not been through read_table; a negative one would turn into a huge size in
  // the resize and assign calls that follow.
  if (hd.crfd < 0 || hd.ilineMax < 0 || hd.cbLine < 0) return false;
  // Each byte of the packed lines stands for at most 16 instruction words:
  // a line count beyond that is no count of this file's lines.
  if (int64_t(hd.ilineMax) > 16 * int64_t(hd.cbLine)) return false;
  if (hd.crfd > 0 && (hd.cbRfdOffset < 0 || !v.contains_array(uint32_t(hd.cbRfdOffset), uint32_t(hd.crfd), 4)))
    return false;
  s.rfds.resize(size_t(hd.crfd));
  for (size_t i = 0; i < s.rfds.size(); ++i) s.rfds[i] = int32_t(c.r32(v.data() + uint32_t(hd.cbRfdOffset) + 4 * i));
  if (hd.cbLine > 0 && (hd.cbLineOffset < 0 || !v.contains(uint32_t(hd.cbLineOffset), uint32_t(hd.cbLine))))
    return false;
  // Every file's ranges must lie inside the tables they index.
  for (const FDR &f : s.fdrs) {
    // Later code indexes the tables with these bases and counts without further tests, including
    // expand_lines, ldgetpd and ldlinit, so one bad range refuses the whole load.
    if (!in_table(f.isymBase, f.csym, hd.isymMax) || !in_table(f.issBase, f.cbSs, hd.issMax) ||
        !in_table(f.ilineBase, f.cline, hd.ilineMax) || !in_table(f.iauxBase, f.caux, hd.iauxMax) ||
        !in_table(f.rfdBase, f.crfd, hd.crfd) || !in_table(f.ioptBase, f.copt, hd.ioptMax) ||
        !in_table(f.ipdFirst, f.cpd, hd.ipdMax))
      return false;
  }
  // String indices made absolute: locals into pss, externals after them.
  for (const FDR &f : s.fdrs)
    for (int32_t i = 0; i < f.csym; ++i) {
      // An index outside the file's own strings becomes issNull. With issBase 100 and cbSs 40, iss
      // 7 becomes 107 while 40 is dropped. Externals are shifted by issMax instead: with issMax
      // 500, 3 becomes 503, which ldgetname splits again.
      SYMR &y = s.syms[size_t(f.isymBase + i)];
      if (y.iss >= 0 && y.iss < f.cbSs) y.iss += f.issBase;
      else y.iss = issNull;
    }
  for (EXTR &e : s.exts)
    if (e.asym.iss >= 0 && e.asym.iss < hd.issExtMax) e.asym.iss += hd.issMax;
    else e.asym.iss = issNull;
  // Must come before expand_lines, which takes its sizes and offsets from this header.
  s.st.hdr = hd;
  expand_lines(s);
  CHDRR &t = s.st;
  // The record borrows the vectors' storage, so the pointers are taken once all of them, lines
  // included, have their final size. Resizing one later would leave its pointer dangling.
  t.pfd = s.fdrs.data();
  t.ppd = s.pdrs.data();
  t.psym = s.syms.data();
  t.pext = s.exts.data();
  t.paux = s.auxs.data();
  t.popt = s.opts.data();
  t.prfd = s.rfds.data();
  t.pdn = s.dns.data();
  t.pss = s.ss.data();
  t.pssext = s.ssext.data();
  t.pline = s.lines.data();
  s.have_st = true;
  return true;
}

// Reads nothing: the tables were loaded whole, so the mask has no effect and the result only tells
// whether they are there.
int ldreadst(LDFILE *h, int /*mask*/) { return state(h) ? LD_SUCCESS : LD_FAILURE; }

// Locals and externals share one index space, locals first. With 10 locals and 3 externals, index
// 12 is the last external and 13 fails.
int ldtbread(LDFILE *h, long index, SYMR *out) {
  ldfcn_state *s = state(h);
  if (!s || !out || index < 0) return LD_FAILURE;
  const long nloc = long(s->syms.size());
  if (index < nloc) {
    *out = s->syms[size_t(index)];
    return LD_SUCCESS;
  }
  if (index - nloc < long(s->exts.size())) {
    *out = s->exts[size_t(index - nloc)].asym;
    return LD_SUCCESS;
  }
  return LD_FAILURE;
}

// Expects the absolute string index made at load time, below issMax for locals and from there on
// for externals. The pointer belongs to the handle's tables.
const char *ldgetname(LDFILE *h, const SYMR *sym) {
  ldfcn_state *s = state(h);
  if (!s || !sym || sym->iss < 0) return nullptr;
  const int32_t nloc = s->st.hdr.issMax;
  if (sym->iss < nloc) return s->ss.data() + sym->iss;
  if (sym->iss - nloc < s->st.hdr.issExtMax) return s->ssext.data() + (sym->iss - nloc);
  return nullptr;
}

const char *ldgetfdname(LDFILE *h, const FDR &fd) {
  // Reading checked the file's strings against the table, so an index
  // inside them is one of the table's.
  if (fd.rss < 0 || fd.rss >= fd.cbSs) return nullptr;
  SYMR y{};
  // A stand-alone symbol carrying the absolute index lets ldgetname do the look-up.
  y.iss = fd.issBase + fd.rss;
  return ldgetname(h, &y);
}

namespace {

// A file-relative index made absolute; one no 32-bit table can reach names
// nothing (-1).
int32_t absolute_index(int32_t relative, int32_t base) {
  // The sum is made in 64 bits so that it can't overflow: 2147483640 + 10 gives -1 rather than
  // wrapping.
  const int64_t at = int64_t(relative) + base;
  return at > INT32_MAX ? -1 : int32_t(at);
}

}  // namespace

int ldgetpd(LDFILE *h, long index, PDR *out) {
  ldfcn_state *s = state(h);
  if (!s || !out || index < 0 || index >= long(s->pdrs.size())) return LD_FAILURE;
  // Works on a copy, because the table must stay file-relative: ldlinit adds the bases itself.
  PDR p = s->pdrs[size_t(index)];
  // The file whose procedures include this one gives the bases.
  for (const FDR &f : s->fdrs)
    if (f.cpd > 0 && index >= f.ipdFirst && index < f.ipdFirst + f.cpd) {
      p.adr += f.adr;
      // Negative indices mean none and stay as they are; isym 4 in a file with isymBase 20 becomes
      // 24.
      if (p.isym >= 0) p.isym = absolute_index(p.isym, f.isymBase);
      if (p.iline >= 0) p.iline = absolute_index(p.iline, f.ilineBase);
      break;
    }
  *out = p;
  return LD_SUCCESS;
}

long ldgetrfd(LDFILE *h, long rfd) {
  ldfcn_state *s = state(h);
  if (!s || rfd < 0 || rfd >= long(s->rfds.size())) return -1;
  return s->rfds[size_t(rfd)];
}

// Gives the file whose local symbols include isym. Externals yield -1, as the files' ranges end
// within isymMax.
long ld_ifd_symnum(LDFILE *h, long isym) {
  ldfcn_state *s = state(h);
  if (!s || isym < 0) return -1;
  for (size_t i = 0; i < s->fdrs.size(); ++i) {
    const FDR &f = s->fdrs[i];
    if (isym >= f.isymBase && isym < int64_t(f.isymBase) + f.csym) return long(i);
  }
  return -1;
}

// ---- Line numbers -------------------------------------------------------------------

int ldlinit(LDFILE *h, long fcnindx) {
  ldfcn_state *s = state(h);
  if (!s) return LD_FAILURE;
  // Dropped before the search, so after a failure ldlitem refuses instead of answering for the
  // previous procedure.
  s->lfunc = false;
  for (size_t fi = 0; fi < s->fdrs.size(); ++fi) {
    const FDR &f = s->fdrs[fi];
    for (int k = 0; k < f.cpd; ++k) {
      const PDR &p = s->pdrs[size_t(f.ipdFirst + k)];
      // fcnindx is the absolute index of the procedure's symbol, while p.isym counts from the
      // file's first symbol.
      if (p.isym < 0 || int64_t(f.isymBase) + p.isym != fcnindx) continue;
      if (p.iline < 0 || p.iline >= f.cline) return LD_FAILURE;
      int64_t end = f.cline;
      // Takes the smallest first line above this one over all the file's procedures, so their
      // order doesn't matter here.
      for (int j = 0; j < f.cpd; ++j) {
        const PDR &q = s->pdrs[size_t(f.ipdFirst + j)];
        if (q.iline > p.iline && q.iline < end) end = q.iline;
      }
      s->lfirst = f.ilineBase + p.iline;
      s->lcount = long(end - p.iline);
      s->ladr = f.adr + p.adr;
      s->lfunc = true;
      return LD_SUCCESS;
    }
  }
  return LD_FAILURE;
}

int ldlitem(LDFILE *h, unsigned linenum, LINENO *out) {
  ldfcn_state *s = state(h);
  if (!s || !s->lfunc || !out) return LD_FAILURE;
  for (long i = 0; i < s->lcount; ++i) {
    const size_t at = size_t(s->lfirst + i);
    if (at >= s->lines.size()) break;
    if (s->lines[at] >= 0 && uint32_t(s->lines[at]) >= linenum) {
      out->l_lnno = uint32_t(s->lines[at]);
      out->l_paddr = s->ladr + uint32_t(4 * i);
      return LD_SUCCESS;
    }
  }
  return LD_FAILURE;
}

// Leaves the procedure selected, so ldlitem can be called again for further lines.
int ldlread(LDFILE *h, long fcnindx, unsigned linenum, LINENO *out) {
  if (ldlinit(h, fcnindx) != LD_SUCCESS) return LD_FAILURE;
  return ldlitem(h, linenum, out);
}

// ---- Type texts --------------------------------------------------------------------

namespace {

// The type code is the position in the table, so the order of the names matters; codes past the
// end give "?".
const char *basic_type(uint32_t bt) {
  static const char *const names[] = {
      "nil",      "addr",   "char",      "unsigned char", "short", "unsigned short", "int",
      "unsigned int", "long", "unsigned long", "float", "double", "struct", "union", "enum",
      "typedef", "range",  "set",       "complex",       "double complex", "indirect",
      "fixed decimal", "float decimal", "string", "bit", "picture", "void"};
  return bt < sizeof names / sizeof names[0] ? names[bt] : "?";
}

}  // namespace

// Writes the symbol's type as text and returns buf, left empty when there is no type to show. buf
// must hold 1024 bytes.
char *ldgetsymstr(LDFILE *h, const SYMR *sym, long /*isym*/, char *buf) {
  if (!buf) return buf;
  buf[0] = '\0';
  ldfcn_state *s = state(h);
  if (!s || !sym || sym->index == uint32_t(indexNil)) return buf;
  // Symbols whose index names an auxiliary type word: the basic type, then
  // its qualifiers from the innermost out.
  switch (sym->st) {
    case stGlobal: case stStatic: case stParam: case stLocal: case stMember: case stTypedef:
    case stProc: case stStaticProc: break;
    default: return buf;
  }
  // A procedure's first auxiliary entry is its end; the type follows it.
  int64_t ti = int64_t(sym->index) + ((sym->st == stProc || sym->st == stStaticProc) ? 1 : 0);
  if (ti < 0 || ti >= int64_t(s->auxs.size())) return buf;
  // The word is decoded from the raw image with s->target, not taken from the loaded auxs. With
  // cbAuxOffset 1000, entry 6 lies at 1024.
  const uint32_t at = uint32_t(s->st.hdr.cbAuxOffset) + uint32_t(ti) * 4;
  if (!s->img.contains(at, 4)) return buf;
  const TIR t = AUXU::from_image(s->img.data() + at, s->target, 0).ti();
  std::string text = basic_type(t.bt);
  const uint32_t tq[6] = {t.tq0, t.tq1, t.tq2, t.tq3, t.tq4, t.tq5};
  // Pointer, procedure and array marks go at the end, volatile and const at the front. Basic type
  // 6 with qualifiers 1 and 3 reads "int * []", with 1 and 6 "const int *". Other codes add
  // nothing and don't end the loop.
  for (uint32_t q : tq) {
    switch (q) {
      case 1: text += " *"; break;     // pointer
      case 2: text += " ()"; break;    // procedure
      case 3: text += " []"; break;    // array
      case 5: text = "volatile " + text; break;
      case 6: text = "const " + text; break;
      default: break;
    }
  }
  // strncpy fills the remainder with zeros, so all 1023 bytes are written even for a short text; a
  // longer one is cut and ended by the next line.
  std::strncpy(buf, text.c_str(), 1023);
  buf[1023] = '\0';
  return buf;
}
