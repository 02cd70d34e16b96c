// Symbolic-table construction over the platform's symbol-table routines.
#include "stglue.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <vector>

#include "diag.h"
#include "globals.h"
#include "symbols.h"
#include "writeback.h"
#include "platform/symtab.h"

// The platform routines expect every program to name its language and merge
// mode and to have a table start-up routine.
int st_lang = 3;
int st_merge = 0;
void st_feinit() {}

// Stays -1 when st_filebegin gives no entry; with fromas0 set, st_fixdef and st_pseudo then return
// without touching the tables.
int32_t asidn = -1;
int32_t asifd = 0;
// Indexed by the level after clamping to 0..3: level 0 passes 2 to st_filebegin, level 2 passes 0,
// and levels 1 and 3 pass through unchanged.
const int32_t map_glevel[4] = {2, 1, 0, 3};

namespace {

// Twenty one-bits, stored as the index of an entry that points at nothing. Code that follows an
// index has to compare with this first.
constexpr long kNoIndex = 1048575;

// Local index of the text symbol still waiting for its end symbol. Zero means none is open.
int32_t lastproc;
// Descriptor that the mask, frame and line kinds of st_pseudo write to. Kind 1 sets it and kind 2
// clears it, so null means no procedure is open.
PDR *ppd;
PDR *ppd1;
// Address given to the last kind 1; the end symbol and the kinds 22 to 24 store their values
// relative to it.
int32_t entpc;
// Value of the last line entry handled, so that a repeat of the same value adds no second entry.
int32_t previc = -1;
struct VReg {
  int32_t offset, reg;
};
std::vector<VReg> vregs;  // at most 32 per procedure

// Maps a symbol's kind letter to its storage class. Where both cases of a letter are listed they
// share a class, because scope is decided separately by is_upper. A letter without a case is
// reported and yields 0.
int storage_class(char kind) {
  switch (kind) {
    case 'A': return 5;
    case 'B': case 'b': return 3;
    case 'C': return 17;
    case 'D': case 'd': return 2;
    case 'E': return 18;
    case 'G': case 'g': return 13;
    case 'R': case 'r': return 15;
    case 'S': case 's': return 14;
    case 'T': case 't': return 1;
    case 'U': return 6;
    case 'V': return 21;
    default: st_error("bad class character %c\n", kind); return 0;
  }
}

bool is_upper(char k) { return k >= 'A' && k <= 'Z'; }

// The local symbol that a dense number names (an external's leads to the
// external's file and local index).
SYMR *symbol_of(int32_t idn, long &ifd, long &isym) {
  DNR *d = st_pdn_idn(idn);
  if (!d) return nullptr;
  ifd = d->rfd;
  isym = d->index;
  // An external carries its own copy of the symbol, but descriptors hang off the local one, so the
  // lookup goes on to that. ifd and isym may be set even when null is returned; st_pseudo prints
  // them in its errors.
  if (d->rfd == kExtIfd) {
    EXTR *e = st_pext_iext(d->index);
    if (!e) return nullptr;
    ifd = e->ifd;
    isym = e->asym.index;
  }
  return st_psym_ifd_isym(ifd, isym);
}

// A procedure symbol's end symbol, named by the first auxiliary entry of
// the procedure (the symbol just past its end); null when the table has
// none that closes this procedure.
SYMR *end_symbol_of(long ifd, long isym, const SYMR &proc) {
  if (proc.st != stProc && proc.st != stStaticProc) return nullptr;
  const AUXU *x = proc.index == uint32_t(kNoIndex) ? nullptr : st_paux_ifd_iaux(ifd, long(proc.index));
  if (!x || x->value() <= 0) return nullptr;
  // The auxiliary value is one past the end symbol: 12 means symbol 11. That symbol must be an end
  // whose index points back at isym, or the table is taken to have none.
  SYMR *e = st_psym_ifd_isym(ifd, long(x->value()) - 1);
  return e && e->st == stEnd && long(e->index) == isym ? e : nullptr;
}

// Ends the previous procedure at the address where the next one starts, which is why st_fixdef has
// to see text symbols in address order.
void close_open_procedure(int32_t value) {
  if (lastproc) st_symadd(0, value, 8, 1, lastproc);
  lastproc = 0;
}

}  // namespace

// An empty name just selects file 0 and leaves fromas0 as it was. A real name opens a file entry
// and keeps its file index, so that line entries can switch back to it.
void st_asinit(const char *name, int32_t level) {
  if (!name || !*name) {
    st_setfd(0);
    return;
  }
  fromas0 = true;
  asidn = int32_t(st_filebegin(name, 3, 1, map_glevel[std::clamp(level, 0, 3)]));
  if (asidn != -1) asifd = int32_t(st_currentifd());
}

void st_asend() {
  if (fromas0 && asidn != -1) st_fileend(asidn);
}

// A mode of 0 or more is the dense number of an entry to update; -1 adds a new entry, and -2 with
// kind 't' adds a local procedure. The result is an external index or a local index, depending on
// which was touched.
int32_t st_fixdef(int32_t mode, int32_t iss, int32_t value, char kind) {
  if (fromas0 && asidn == -1) return 0;
  const bool global = is_upper(kind);
  const int type = (kind == 'T' || kind == 't') ? (global ? 6 : 5) : (global ? 1 : 2);
  const int sc = storage_class(kind);
  if (mode >= 0) {
    DNR *d = st_pdn_idn(mode);
    // idn_for_data makes dense numbers with this index. They have no entry to update, so control
    // falls through and adds a new one with string index 0.
    if (d && d->index != kNoIndex) {
      // The dense number names an external entry or a local symbol of a file.
      SYMR *s = nullptr;
      if (d->rfd == kExtIfd) {
        if (EXTR *e = st_pext_iext(d->index)) s = &e->asym;
      } else {
        s = st_psym_ifd_isym(d->rfd, d->index);
      }
      if (s) {
        // An update changes value and storage class but leaves the symbol's type alone.
        s->value = value;
        s->sc = uint32_t(sc);
        return d->index;
      }
    }
    iss = 0;
  }
  if (global && kind != 'T') return int32_t(st_extadd(iss, value, type, sc, kNoIndex));
  // A global procedure gets two entries: a local symbol with its descriptor, and an external whose
  // index leads to it. The name is copied because the two entries use separate string tables.
  if (kind == 'T') {
    close_open_procedure(value);
    lastproc = int32_t(st_symadd(st_stradd(st_str_extiss(iss) ? st_str_extiss(iss) : ""), value, 6,
                                 1, kNoIndex));
    st_pdadd(lastproc);
    const int32_t ext = int32_t(st_extadd(iss, value, 6, 1, lastproc));
    // Must follow st_pdadd and st_extadd: kind 1 goes from the external to the local symbol and
    // then needs its descriptor.
    st_pseudo(1, int32_t(st_idn_index_fext(ext, 1)), value, 0, 0, 0);
    return ext;
  }
  // A local text symbol becomes a procedure only on request through mode -2. With -1 it drops to
  // the last line as a plain label, without a descriptor and without closing the open procedure.
  if (kind == 't' && mode == -2) {
    close_open_procedure(value);
    lastproc = int32_t(st_symadd(iss, value, 14, 1, kNoIndex));
    st_pdadd(lastproc);
    st_pseudo(1, int32_t(st_idn_index_fext(lastproc, 0)), value, 0, 0, 0);
    return lastproc;
  }
  return int32_t(st_symadd(iss, value, type, sc, kNoIndex));
}

void st_fixweakext(int32_t weak, int32_t strong) {
  long ifd = 0, isym = 0;
  DNR *dw = st_pdn_idn(weak);
  if (!dw || dw->rfd != kExtIfd) return;
  EXTR *w = st_pext_iext(dw->index);
  if (!w) return;
  w->weakext = 1;
  // A zero target means weak without an alias, so the mark alone is enough.
  if (strong == 0) return;
  DNR *ds = st_pdn_idn(strong);
  EXTR *s = ds && ds->rfd == kExtIfd ? st_pext_iext(ds->index) : nullptr;
  (void)ifd, (void)isym;
  if (!s) return;
  if (s->asym.sc == 0) {
    const char *wn = st_str_idn(weak), *sn = st_str_idn(strong);
    st_error("%s is alias to an undefined symbol %s\n", wn == st_noname() ? "" : wn,
             sn == st_noname() ? "" : sn);
    return;
  }
  // The strong symbol's fields are copied as they stand now, so its final value must already be in
  // place. Sharing the index makes both names lead to the same local symbol.
  w->asym.value = s->asym.value;
  w->asym.st = s->asym.st;
  w->asym.sc = s->asym.sc;
  w->asym.index = s->asym.index;
}

// The meaning of the arguments depends on kind: a is a dense number for the symbol and line kinds,
// but the register mask itself for 7 and 8.
void st_pseudo(int32_t kind, int32_t a, int32_t value, int32_t b, intptr_t c, int32_t mode) {
  if (fromas0 && asidn == -1) return;
  long ifd = 0, isym = 0;
  switch (kind) {
    case 1: {
      ppd1 = nullptr;
      SYMR *s = symbol_of(a, ifd, isym);
      PDR *p = s ? st_ppd_ifd_isym(ifd, isym) : nullptr;
      if (!p) st_error("cannot get ppd from (%d,%d)\n", int(ifd), int(isym));
      if (!p) return;
      ppd = p;
      // Minus one means no line recorded yet; kind 5 replaces iline with the first line entry's
      // index.
      p->iline = -1, p->iopt = -1, p->lnHigh = -1;
      // These defaults double as marks: a framereg other than 29 or a nonzero mask tells kinds 7
      // to 9 that the directive was already given.
      p->framereg = 29, p->pcreg = 31;
      p->regmask = p->fregmask = 0;
      p->lnLow = int32_t(c);
      p->adr = uint32_t(value);
      entpc = value;
      s->value = value;
      // The file's first descriptor also sets the address of the file entry.
      if (CFDR *f = st_pcfd_ifd(ifd); f && f->pd.size() && &f->pd[0] == p) f->fd.adr = uint32_t(value);
      return;
    }
    case 10: {
      SYMR *s = symbol_of(a, ifd, isym);
      PDR *p = s ? st_ppd_ifd_isym(ifd, isym) : nullptr;
      if (!p) st_error("cannot get ppd1 from (%d,%d)\n", int(ifd), int(isym));
      if (!p) return;
      // ppd stays on the main procedure, so masks and frame still go there; the secondary entry
      // picks up just its first line index.
      ppd1 = p;
      p->iopt = -1, p->iline = -1, p->lnHigh = -1;
      p->regmask = p->fregmask = 0;
      p->framereg = p->pcreg = 0;
      p->lnLow = int32_t(c);
      // The secondary entry's own descriptor takes its address.
      p->adr = uint32_t(value);
      s->value = value;
      return;
    }
    case 2: {
      ppd1 = nullptr;
      vregs.clear();
      ppd = nullptr;
      // The procedure symbol keeps its address; the size goes to the end
      // symbol that closes it, as the symbolic-table format means them.
      SYMR *s = symbol_of(a, ifd, isym);
      if (!s) return;
      if (s->st == stProc || s->st == stStaticProc) s = end_symbol_of(ifd, isym, *s);
      // With an entry at 0x400 and an end at 0x460, the end symbol gets 0x60.
      if (s) s->value = value - entpc;
      return;
    }
    case 22: case 23: case 24: {
      SYMR *s = symbol_of(a, ifd, isym);
      if (s) s->value = value - entpc;
      return;
    }
    case 5: {
      if (!ppd || value == previc) return;
      previc = value;
      // The line goes to the file that holds the symbol a names.
      DNR *d = st_pdn_idn(a);
      if (d && d->rfd != kExtIfd) ifd = d->rfd;
      CFDR *f = st_pcfd_ifd(ifd);
      // Taken before st_lineadd, so it is the index the new entry is about to receive.
      const int32_t cline = f ? int32_t(f->line.size()) : 0;
      if (ppd->iline == -1) ppd->iline = cline;
      if (ppd1 && ppd1->iline == -1) ppd1->iline = cline;
      ppd->lnHigh = std::max(ppd->lnHigh, b);
      st_setfd(ifd);
      st_lineadd(b);
      // st_setfd moved the current file; later additions of the first pass belong to its own file
      // again.
      if (fromas0) st_setfd(asifd);
      return;
    }
    case 6: {
      SYMR *v = st_psym_idn_offset(a, value);
      if (!v) {
        // These modes let a missing variable pass silently.
        if (mode == 1 || mode == 2) return;
        st_error("st_pseudo: no var with idn (%d) offset (%d)\n", int(a), int(value));
        return;
      }
      v->sc = v->sc == 16 ? 19 : 4;
      // The value stops being an offset and becomes the register number.
      v->value = b;
      if (vregs.size() < 32) vregs.push_back({value, b});
      return;
    }
    case 7:
      if (!ppd) st_error("can't set .mask before encountering .ent\n");
      else if (ppd->regmask) st_error("only one .mask allowed per .ent\n");
      else ppd->regmask = uint32_t(a), ppd->regoffset = value;
      return;
    case 8:
      if (!ppd) st_error("can't set .fmask before encountering .ent\n");
      else if (ppd->fregmask) st_error("only one .fmask allowed per .ent\n");
      else ppd->fregmask = uint32_t(a), ppd->fregoffset = value;
      return;
    case 9:
      if (!ppd) st_error("can't set .frame before encountering .ent\n");
      else if (ppd->framereg != 29) st_error("only one .frame allowed per .ent\n");
      else ppd->framereg = int16_t(b), ppd->frameoffset = value, ppd->pcreg = int16_t(c);
      return;
    default: st_error("bad pseudo-op\n");
  }
}

int32_t idn_for_undef(const char *name) {
  st_setfd(0);
  const long i = st_extadd(st_extstradd(name), 0, 1, 6, kNoIndex);
  return int32_t(st_idn_index_fext(i, 1));
}

int32_t idn_for_data() { return int32_t(st_idn_index_fext(kNoIndex, 1)); }

int32_t enter_undef_sym(const char *name) {
  const int32_t idn = idn_for_undef(name);
  enterstp(idn);
  return stp(idn);
}

void emit_symbols() {
  std::vector<int32_t> text;  // first-pass text symbols, by address
  int32_t n = 0;
  for (int32_t r = lastsym; r; r = sym(r).next) {
    Symbol &s = sym(r);
    if (s.idn <= 0) continue;
    // For these kinds the entry's value field carries the size, not an address.
    const int32_t value = (s.kind == 'C' || s.kind == 'E' || s.kind == 'V') ? s.size : s.value;
    if (fromas0) {
      if (!s.name || !*s.name) continue;
      // A source-file symbol has no storage class: it names a file, not a
      // location.
      if (s.kind == 'F') continue;
      s.iss = int32_t(is_upper(s.kind) ? st_extstradd(s.name) : st_stradd(s.name));
      if (s.kind == 'T' || s.kind == 't') {
        // Keeps text sorted by address. A symbol with an equal address goes in front of those
        // already there, so of two at 0x20 the one visited later comes first.
        auto at = std::find_if(text.begin(), text.end(), [&](int32_t t) { return sym(t).value >= s.value; });
        text.insert(at, r);
      } else {
        s.st_index = st_fixdef(-1, s.iss, value, s.kind);
      }
      s.sym_number = ++n;
    } else {
      if (s.idn == INT32_MAX) continue;
      // Undefined symbols that nothing refers to are left out of the update.
      if ((s.kind == 'U' || s.kind == 'V' || s.kind == 'u') && s.ref_count == 0) continue;
      const char *name = st_str_idn(s.idn);
      if (!name || name == st_noname()) continue;
      s.st_index = st_fixdef(s.idn, 0, value, s.kind);
      s.sym_number = ++n;
    }
  }
  for (int32_t r : text) {
    Symbol &s = sym(r);
    const bool frame = s.has_frame;
    // st_fixdef comes first because it opens the descriptor and clears the masks and frame that
    // the following calls fill in.
    s.st_index = st_fixdef(s.kind == 't' && frame ? -2 : -1, s.iss, s.value, s.kind);
    if (frame) st_pseudo(9, 0, s.frame_size, s.frame_reg, s.return_reg == 64 ? 0 : s.return_reg, debugflag);
    if (s.has_mask) st_pseudo(7, s.mask, s.mask_offset, 0, 0, debugflag);
    if (s.has_fmask) st_pseudo(8, s.fmask, s.fmask_offset, 0, 0, debugflag);
  }
  // A separate last walk, since aliases copy values that the passes above have just stored.
  for (int32_t r = lastsym; r; r = sym(r).next)
    if (sym(r).weak) st_fixweakext(sym(r).idn, sym(r).weak_target);
}

// The descriptor pointers lead into the tables, so they have to be dropped before another unit is
// assembled.
void reset_stglue() {
  asidn = -1;
  asifd = 0;
  lastproc = 0;
  ppd = ppd1 = nullptr;
  entpc = 0;
  previc = -1;
  vregs.clear();
}
