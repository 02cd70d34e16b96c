// Auxiliary entries and the type walker.
#include "libobj/symnav.h"
#include "navint.h"
#include "objint.h"

// Decodes auxiliary type entries into host form and walks a symbol's type description one
// qualifier at a time. Its state is a type_walker: set_bt loads the type word at the walker's
// position together with the entries that belong to it, and next_tq then hands out the qualifiers
// outermost first. Each read moves the position on, so the order of reads has to match the order
// of the entries. Indices are global across files, and those below -1 name the program's own types
// and count downward.
bool AUX(AUXU *out, obj *o, const unsigned char *entry, int kind) {
  if (!out || !obj_contains(o, entry, cbAUXU)) return false;
  *out = AUXU::from_image(entry, o->o_aux_order, kind);
  return true;
}

namespace {

// Entry iaux (global; negative for the program's own types) in host form.
bool entry_at(obj *o, long iaux, int kind, AUXU &a) {
  if (iaux < -1) {
    long start = iaux;  // user type numbers count down
    a.w = nav_user_type(start, 0);
    return -start >= 2;
  }
  HDRR h;
  return nav_hdr(o, h) && nav_aux(o, h, iaux - o->o_type_base, kind, a);
}

// The position moves even when the read fails, and away from zero in both ranges: 7 becomes 8, -5
// becomes -6.
bool read_next(obj *o, type_walker *w, int kind, AUXU &a) {
  bool ok = entry_at(o, w->iaux, kind, a);
  w->iaux += w->iaux < -1 ? -1 : 1;
  return ok;
}

// A failed read gives 0, which a caller cannot tell from a stored 0.
long plain_next(obj *o, type_walker *w) {
  AUXU a;
  return read_next(o, w, 2, a) ? a.value() : 0;
}

int qualifier(const TIR &t, int pos) {
  // Outermost first: qualifier 5 down to qualifier 0.
  switch (pos) {
    case 0: return int(t.tq5);
    case 1: return int(t.tq4);
    case 2: return int(t.tq3);
    case 3: return int(t.tq2);
    case 4: return int(t.tq1);
    case 5: return int(t.tq0);
    default: return tqNil;
  }
}

TIR host_tir(uint32_t w) {
  AUXU a;
  a.w = w;
  return a.ti();
}

}  // namespace

long get_aux(obj *o, long iaux) {
  AUXU a;
  return entry_at(o, iaux, 2, a) ? a.value() : -1;
}

// The entry counts from its file's first symbol: with first symbol 200, a stored 12 gives 212.
long aux_isym(obj *o, long iaux) {
  AUXU a;
  if (!entry_at(o, iaux, 2, a)) return -1;
  long f = type_to_file(o, iaux);
  long first = f < 0 ? -1 : file_symbol(o, f);
  return first < 0 ? -1 : first + a.value();
}

// Setting started makes type_deref skip its initial load, so set_bt has to run before qualifiers
// are taken from the new position.
void set_paux(obj *, type_walker *w, long iaux) {
  w->iaux = iaux;
  w->started = 1;
}

long get_rndx(obj *o, type_walker *w, int for_type) {
  long at = w->iaux;
  AUXU a;
  if (!read_next(o, w, 1, a)) return -1;
  RNDXR r = a.rndx();
  long rfd = long(r.rfd), index = long(r.index);
  // 4095 means the file number fills the next entry. It is read before the nil test so that the
  // walker passes both entries either way.
  if (rfd == 4095) rfd = plain_next(o, w);
  if (index == kIndexNil) return kIndexNil;
  if (at < -1) return index;  // the program's own types name their symbols directly
  HDRR h;
  FDR f, target;
  long file = type_to_file(o, at);
  if (file < 0 || !nav_hdr(o, h) || !nav_fdr(o, h, file - o->o_file_base, f)) return -1;
  long lt = nav_rfd_file(o, h, f, rfd);
  if (!nav_fdr(o, h, lt, target)) return -1;
  return for_type ? o->o_type_base + target.iauxBase + index : o->o_symbol_base + target.isymBase + index;
}

void get_range(obj *o, long iaux, type_walker *w) {
  w->iaux = iaux;
  w->index_type = get_rndx(o, w, 1);
  w->low = plain_next(o, w);
  w->high = plain_next(o, w);
}

void set_bt(obj *o, type_walker *w) {
  AUXU a;
  w->nq = 0;
  w->width = -1;
  w->sym = -1;
  w->array_end = 0;
  if (!read_next(o, w, 0, a)) {
    w->bt = -1;
    w->ti = 0;
    return;
  }
  w->ti = a.w;
  TIR t = a.ti();
  w->bt = int(t.bt);
  // The width comes directly after the type word, ahead of any type reference, so it must be read
  // first.
  if (t.fBitfield) w->width = int(plain_next(o, w));
  switch (w->bt) {
    case btStruct: case btUnion: case btEnum: case btTypedef:
      w->sym = get_rndx(o, w, 0);
      break;
    case btRange:
      get_range(o, w->iaux, w);
      break;
    case btSet: case btIndirect:
      w->index_type = get_rndx(o, w, 1);
      break;
    default:
      break;
  }
}

int next_tq(obj *o, type_walker *w) {
  // The bound ends a chain of continued or indirect types that loops back on itself.
  for (int guard = 0; guard < 64; ++guard) {
    if (w->bt < 0) return tqNil;
    TIR t = host_tir(w->ti);
    while (w->nq < 6 && qualifier(t, w->nq) == tqNil) ++w->nq;
    if (w->nq < 6) {
      int pos = w->nq++;
      int q = qualifier(t, pos);
      w->tq = q;
      if (q == tqArray) {
        // A run of arrays keeps five entries each, the last array's first.
        if (pos == 0 || qualifier(t, pos - 1) != tqArray) {
          int k = 1;
          while (pos + k < 6 && qualifier(t, pos + k) == tqArray) ++k;
          // With iaux 20 and two arrays the run ends at 30; the outer array reads from 25, the
          // inner from 20.
          w->array_end = w->iaux + 5 * k * (w->iaux < -1 ? -1 : 1);
          w->run_first = pos;
        }
        int i = pos - w->run_first;
        // A copy does the reading, so w stays at the start of the run until its last array is
        // returned.
        type_walker e = *w;
        e.iaux = w->array_end - 5 * (i + 1) * (w->iaux < -1 ? -1 : 1);
        w->index_type = get_rndx(o, &e, 1);
        w->low = plain_next(o, &e);
        w->high = plain_next(o, &e);
        w->elem_width = plain_next(o, &e);
        if (pos + 1 >= 6 || qualifier(t, pos + 1) != tqArray) w->iaux = w->array_end;
      }
      return q;
    }
    if (t.continued) {
      set_bt(o, w);
      continue;
    }
    if (w->bt == btIndirect && w->index_type >= 0 && w->index_type != kIndexNil) {
      w->iaux = w->index_type;
      set_bt(o, w);
      continue;
    }
    w->tq = tqNil;
    return tqNil;
  }
  w->tq = tqNil;
  return tqNil;
}

int type_deref(obj *o, type_walker *w) {
  if (!w->started) {
    w->started = 1;
    w->iaux = w->start;
    set_bt(o, w);
  }
  return next_tq(o, w);
}

// Gives 1 when the type's first qualifier is tqNil; the basic type is not examined.
int symbol_check_enum(obj *o, long isym) {
  long iaux = symbol_iaux(o, isym);
  if (iaux == -1 || iaux == kIndexNil) return 0;
  type_walker w{};
  w.start = iaux;
  return type_deref(o, &w) == tqNil;
}
