// Navigation of the symbolic tables: files, symbols, procedures, the
// program's own symbols and procedures, and the name searches.  The type
// walker lives in types.cpp.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libobj/symnav.h"
#include "navint.h"
#include "objint.h"

// ----------------------------------------------------------- table access ----
bool nav_hdr(obj *o, HDRR &h) {
  // Decodes the header afresh on each call. h may already be filled when the magic is wrong, so
  // callers must not use it after false.
  if (!o || !o->o_phdrr || !obj_get(o, o->o_phdrr, h)) return false;
  return h.magic == magicSym;
}

bool nav_fdr(obj *o, const HDRR &h, long k, FDR &f) {
  // k is local to the object, so callers take the base off a global number first. A file number of
  // -1 for none is refused here, which lets callers pass it straight in.
  if (k < 0 || k >= h.ifdMax || !o->o_pfdr) return false;
  return obj_get(o, o->o_pfdr + size_t(k) * cbFDR, f);
}
bool nav_pdr(obj *o, const HDRR &h, long k, PDR &p) {
  if (k < 0 || k >= h.ipdMax || !o->o_ppdr) return false;
  return obj_get(o, o->o_ppdr + size_t(k) * cbPDR, p);
}
bool nav_symr(obj *o, const HDRR &h, long k, SYMR &s) {
  if (k < 0 || k >= h.isymMax || !o->o_psymr) return false;
  return obj_get(o, o->o_psymr + size_t(k) * cbSYMR, s);
}
bool nav_extr(obj *o, const HDRR &h, long k, EXTR &e) {
  if (k < 0 || k >= h.iextMax || !o->o_pextr) return false;
  return obj_get(o, o->o_pextr + size_t(k) * cbEXTR, e);
}
bool nav_aux(obj *o, const HDRR &h, long k, int kind, AUXU &a) {
  if (k < 0 || k >= h.iauxMax || !o->o_pauxu) return false;
  return AUX(&a, o, o->o_pauxu + size_t(k) * cbAUXU, kind);
}

// A string of a table of `size` bytes, when it ends inside the table.
static const char *table_string(const char *table, long size, long off) {
  // The scan for the NUL stops at the table's end: with size 10 and offset 7 only three bytes are
  // examined, and without a NUL among them the string is refused.
  if (!table || off < 0 || off >= size) return nullptr;
  return std::memchr(table + off, 0, size_t(size - off)) ? table + off : nullptr;
}
const char *nav_local_string(obj *o, const HDRR &h, const FDR &f, long iss) {
  // A cbSs of 0 or less sets no limit for the file; the object-wide issMax still bounds the
  // string.
  if (iss < 0 || f.issBase < 0 || (f.cbSs > 0 && iss >= f.cbSs)) return nullptr;
  return table_string(o->o_pss, h.issMax, long(f.issBase) + iss);
}
const char *nav_ext_string(obj *o, const HDRR &h, long iss) { return table_string(o->o_pssext, h.issExtMax, iss); }

// ----------------------------------------------------- the program's own ----
namespace {

// name is a strdup copy owned by the table, or null for a nameless symbol; user_symbol_free
// releases it.
struct UserSym {
  char *name;
  long value;
  int st, sc;
  long type;  // user type number (negative) or kIndexNil
};
constexpr int kUserMax = 512;
UserSym g_usym[kUserMax];
uint32_t g_utype[kUserMax];
// Symbol -n lives in slot n. Slots 0 and 1 stay unused because -1 already means none.
int g_nusym = 2;   // next symbol slot: numbers run -2, -3, ...
int g_nutype = 2;  // next type slot

struct UserProc {
  uint32_t address;
  long isym, iline, lnLow, lnHigh;
};
constexpr int kUserProcMax = 16;
UserProc g_uproc[kUserProcMax];
int g_nuproc = 2;

}  // namespace

// The name handed out still belongs to the table and dangles after user_symbol_free. Slots not yet
// given out are refused.
bool nav_user_symbol(long isym, int &st, int &sc, long &value, long &type, const char *&name) {
  long k = -isym;
  if (isym >= -1 || k >= g_nusym) return false;
  const UserSym &u = g_usym[k];
  st = u.st;
  sc = u.sc;
  value = u.value;
  type = u.type;
  name = u.name;
  return true;
}

// Type numbers run downward but a type's words run upward, so type -5 with offset 2 reads slot 7.
// A result of 0 can mean an out-of-range word or a stored zero, such as an array's untouched extra
// words.
uint32_t nav_user_type(long itype, long offset) {
  long k = -itype + offset;
  if (itype >= -1 || k < 2 || k >= g_nutype) return 0;
  return g_utype[k];
}

namespace {

// A type word for a user symbol: one word, and four more (index type, low,
// high, width) when the type is an array.
long new_user_type(uint32_t type_of) {
  TIR t;
  unsigned char b[4];
  // type_of is in host form, whose fields are laid out as in big-endian images. Writing it out
  // big-endian and decoding with the big-endian codec gives the right fields on either kind of
  // host.
  plat::pb32(b, type_of);
  t.read(b, plat::kBigCodec);
  bool array = t.tq0 == tqArray || t.tq1 == tqArray || t.tq2 == tqArray || t.tq3 == tqArray ||
               t.tq4 == tqArray || t.tq5 == tqArray;
  // An array first in the table takes slots 2 to 6 and gets number -2, so the next type is -7. The
  // whole run is checked before a word is written.
  int need = array ? 5 : 1;
  if (g_nutype + need > kUserMax) obj_msg_fatal("trovan running out of type table space\n");
  long n = -g_nutype;
  g_utype[g_nutype] = type_of;
  for (int i = 1; i < need; ++i) g_utype[g_nutype + i] = 0;
  g_nutype += need;
  return n;
}

}  // namespace

long newsymbol(const char *name, int type, int sclass, uint32_t type_of, long value) {
  if (g_nusym >= kUserMax) obj_msg_fatal("trovan running out of memory space\n");
  char *copy = name ? strdup(name) : nullptr;
  if (name && !copy) obj_msg_fatal("trovan running out of memory space\n");
  UserSym &u = g_usym[g_nusym];
  // Symbol and type numbers advance separately: after a first array symbol -2 with type -2, the
  // second symbol is -3 but its type is -7.
  u = {copy, value, type, sclass, new_user_type(type_of)};
  return -(g_nusym++);
}

void modify_user_symbol(long n, int type, int sclass, uint32_t type_of, long value) {
  long k = -n;
  if (n >= -1 || k >= g_nusym) return;
  UserSym &u = g_usym[k];
  u.st = type;
  u.sc = sclass;
  u.value = value;
  // Each change takes new type words and leaves the old ones in place until user_symbol_free, so a
  // type number read earlier still gives its old description. The symbol keeps its name and
  // number.
  u.type = new_user_type(type_of);
}

// Slots are tried in order of creation, so the oldest of several symbols with the same name wins.
long find_user_symbol(const char *name, int exact) {
  for (int k = 2; k < g_nusym; ++k)
    if (case_streq(g_usym[k].name, name, exact)) return -k;
  return kIndexNil;
}

// Afterwards the same numbers are handed out again, so symbol and type numbers kept from before
// must be dropped. The program's own procedures are not reset.
void user_symbol_free() {
  for (int k = 2; k < g_nusym; ++k) std::free(g_usym[k].name);
  g_nusym = 2;
  g_nutype = 2;
}

long newprocedure(uint32_t address, long isym, long iline, long lnLow, long lnHigh) {
  // A full table answers -1 and is not fatal, unlike newsymbol. Slots 2 to 15 are usable, so the
  // numbers run from -2 to -15.
  if (g_nuproc >= kUserProcMax) return -1;
  g_uproc[g_nuproc] = {address, isym, iline, lnLow, lnHigh};
  return -(g_nuproc++);
}

// ---------------------------------------------------------------- files ----
namespace {

// The last answer of each file search, for one object as it stood.
struct FileMemo {
  // x is compared along with o, so another object placed at the same address with different extra
  // data is not taken for the remembered one. ifd is local to the object.
  const obj *o = nullptr;
  const obj_extra *x = nullptr;
  long ifd = -1;
};

template <class InFile>
long find_file(obj *o, FileMemo &memo, InFile in_file) {
  HDRR h;
  if (!nav_hdr(o, h)) return -1;
  FDR f;
  // The remembered file only gives a place to look first: its descriptor is read and tested again,
  // so an outdated number falls through to the full search. Runs of queries about one file then
  // avoid the linear scan.
  if (memo.o == o && memo.x == o->o_extra && nav_fdr(o, h, memo.ifd, f) && in_file(f)) return memo.ifd + o->o_file_base;
  for (long k = 0; k < h.ifdMax; ++k) {
    if (!nav_fdr(o, h, k, f)) break;
    if (in_file(f)) {
      memo = {o, o->o_extra, k};
      return k + o->o_file_base;
    }
  }
  return -1;
}

// Local number of a global file, with its descriptor.
bool file_at(obj *o, long ifd, HDRR &h, FDR &f) {
  return nav_hdr(o, h) && nav_fdr(o, h, ifd - o->o_file_base, f);
}

}  // namespace

long symbol_to_file(obj *o, long isym) {
  static FileMemo memo;
  HDRR h;
  if (!nav_hdr(o, h)) return -1;
  long ext = isym - o->o_extern_base;
  // An external's record names its file, while a local symbol belongs to the file whose symbol
  // range covers it. An external file index outside the table, such as -1, means none.
  if (ext >= 0 && ext < h.iextMax) {
    EXTR e;
    if (!nav_extr(o, h, ext, e) || e.ifd < 0 || e.ifd >= h.ifdMax) return -1;
    return e.ifd + o->o_file_base;
  }
  long k = isym - o->o_symbol_base;
  if (k < 0 || k >= h.isymMax) return -1;
  // With isymBase 20 and csym 5 the file owns local symbols 20 to 24.
  return find_file(o, memo, [&](const FDR &f) { return k >= f.isymBase && k - f.isymBase < f.csym; });
}

long type_to_file(obj *o, long iaux) {
  static FileMemo memo;
  long k = iaux - o->o_type_base;
  return find_file(o, memo, [&](const FDR &f) { return k >= f.iauxBase && k - f.iauxBase < f.caux; });
}

long procedure_to_file(obj *o, long ipd) {
  static FileMemo memo;
  long k = ipd - o->o_procedure_base;
  return find_file(o, memo, [&](const FDR &f) {
    // ipdFirst is unsigned, so its "none" value has to be excluded by name; it would otherwise
    // count as procedure 65535.
    return f.ipdFirst != ipdFirstNil && k >= f.ipdFirst && k - f.ipdFirst < f.cpd;
  });
}

unsigned char *file_pfd(obj *o, long ifd) {
  HDRR h;
  FDR f;
  if (!file_at(o, ifd, h, f)) return nullptr;
  // The pointer leads to the descriptor's image bytes in the object, which still need decoding;
  // file_at has already checked that it lies in the table.
  return o->o_pfdr + size_t(ifd - o->o_file_base) * cbFDR;
}

long file_symbol(obj *o, long ifd) {
  HDRR h;
  FDR f;
  // A file without symbols answers -1, since its base would name a symbol that is not its own.
  if (!file_at(o, ifd, h, f) || f.csym <= 0) return -1;
  return o->o_symbol_base + f.isymBase;
}
long file_lineindex(obj *o, long ifd) {
  HDRR h;
  FDR f;
  if (!file_at(o, ifd, h, f) || f.cline <= 0) return -1;
  // The line index counts within this object; no base for the object list is added.
  return f.ilineBase;
}
long file_cline(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? f.cline : -1;
}
long file_cbLineOffset(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? f.cbLineOffset : -1;
}
int file_lang(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? int(f.lang) : -1;
}
int file_glevel(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? int(f.glevel) : -1;
}
long file_symbol_count(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? f.csym : -1;
}
long file_type_base(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? o->o_type_base + f.iauxBase : -1;
}
long file_string_base(obj *o, long ifd) {
  HDRR h;
  FDR f;
  return file_at(o, ifd, h, f) ? f.issBase : -1;
}
const char *file_name(obj *o, long ifd) {
  HDRR h;
  FDR f;
  if (!file_at(o, ifd, h, f) || f.rss == issNull) return nullptr;
  return nav_local_string(o, h, f, f.rss);
}

// The file that relative file `rfd` of local file `lifd` names (local).
long nav_rfd_file(obj *o, const HDRR &h, const FDR &f, long rfd) {
  if (rfd < 0) return -1;
  // With a relative file table, entry rfdBase + rfd holds the file's index: rfdBase 10 and rfd 2
  // read entry 12. Without a table the relative number is itself the file number. The result is
  // not checked against ifdMax here, so callers do that.
  if (h.crfd > 0 && o->o_prfd) {
    long k = long(f.rfdBase) + rfd;
    uint32_t v;
    if (k < 0 || k >= h.crfd || !obj_get32(o, o->o_prfd + size_t(k) * cbRFDT, v)) return -1;
    return long(int32_t(v));
  }
  return rfd;
}

int foreach_rfd(obj *o, long ifd, rfd_fn fn, void *a, void *b, void *c) {
  HDRR h;
  FDR f;
  if (!file_at(o, ifd, h, f)) return -1;
  if (f.crfd > 0) {
    // The count comes from the file: no more entries than the table it
    // indexes holds (or, without one, than there are files).
    const long limit = h.crfd > 0 && o->o_prfd ? long(h.crfd) : long(std::max<int32_t>(h.ifdMax, 0));
    const long n = std::min<long>(f.crfd, limit);
    for (long k = 0; k < n; ++k) {
      long file = nav_rfd_file(o, h, f, k);
      // An entry naming a file outside the table is passed over, and the walk goes on with the
      // next one.
      if (file < 0 || file >= h.ifdMax) continue;
      int r = fn(o, file + o->o_file_base, a, b, c);
      if (r != -1) return r;
    }
    return -1;
  }
  // A file that lists no relative files is treated as related to every file of the object, itself
  // included.
  for (long k = 0; k < h.ifdMax; ++k) {
    int r = fn(o, k + o->o_file_base, a, b, c);
    if (r != -1) return r;
  }
  return -1;
}

long address_to_file(obj *o, uint32_t address) {
  // Goes through the procedures, so the answer is the file of the nearest procedure at or below
  // the address.
  long ipd = address_to_procedure(o, address);
  return ipd < 0 ? -1 : procedure_to_file(o, ipd);
}

// -------------------------------------------------------------- symbols ----
bool nav_symbol(obj *o, long isym, NavSym &s) {
  // Clearing first gives the fields that a kind does not fill their defaults. Numbers below -1 are
  // settled before o is touched, so the program's own symbols need no object.
  s = NavSym{};
  if (isym < -1) {
    const char *name;
    long type;
    if (!nav_user_symbol(isym, s.st, s.sc, s.value, type, name)) return false;
    s.kind = NavSym::kUser;
    // For the program's own symbols index holds a negative type number that is already global, and
    // as_index therefore adds no base to it.
    s.index = type;
    s.name = name;
    return true;
  }
  HDRR h;
  if (!nav_hdr(o, h)) return false;
  long ext = isym - o->o_extern_base;
  if (ext >= 0 && ext < h.iextMax) {
    EXTR e;
    if (!nav_extr(o, h, ext, e)) return false;
    s.kind = NavSym::kExternal;
    s.st = int(e.asym.st);
    s.sc = int(e.asym.sc);
    s.value = e.asym.value;
    s.index = e.asym.index;
    s.ifd = e.ifd;
    s.cobol_main = e.cobol_main != 0;
    s.name = nav_ext_string(o, h, e.asym.iss);
    return true;
  }
  long k = isym - o->o_symbol_base;
  if (k < 0 || k >= h.isymMax) return false;
  SYMR r;
  if (!nav_symr(o, h, k, r)) return false;
  s.kind = NavSym::kLocal;
  s.st = int(r.st);
  s.sc = int(r.sc);
  s.value = r.value;
  s.index = r.index;
  // A local symbol that no file covers still succeeds, but with ifd -1, no name and default
  // bounds. Callers that need the file's range must allow for this.
  long f = symbol_to_file(o, isym);
  s.ifd = f < 0 ? -1 : f - o->o_file_base;
  FDR fd;
  if (s.ifd >= 0 && nav_fdr(o, h, s.ifd, fd)) {
    s.name = nav_local_string(o, h, fd, r.iss);
    s.file_first = o->o_symbol_base + fd.isymBase;
    s.file_count = fd.csym;
    s.type_base = o->o_type_base + fd.iauxBase;
  }
  return true;
}

int symbol_type(obj *o, long isym) {
  NavSym s;
  return nav_symbol(o, isym, s) ? s.st : -1;
}
int symbol_class(obj *o, long isym) {
  NavSym s;
  return nav_symbol(o, isym, s) ? s.sc : -1;
}

long symbol_value(obj *o, long isym) {
  NavSym s;
  // Failure gives 0 here, not the -1 of the neighbouring queries, so the result alone does not
  // tell a missing symbol from a value of 0.
  if (!nav_symbol(o, isym, s)) return 0;
  if (s.kind == NavSym::kExternal) return s.value - long(obj_map_diff_trovan(o));
  if (s.kind == NavSym::kLocal && s.st == int(stMember)) {
    // A member of a common block: the external of the block's name, plus
    // the member's own offset in bits.
    long outer = symbol_to_outer_scope_symbol(o, isym);
    NavSym b;
    if (outer >= 0 && nav_symbol(o, outer, b) && b.st == int(stBlock) && b.sc == int(scCommon) && b.name) {
      HDRR h;
      nav_hdr(o, h);
      for (long e = 0; e < h.iextMax; ++e) {
        NavSym x;
        if (!nav_symbol(o, o->o_extern_base + e, x)) break;
        // An undefined external does not place the block, so only a defined one of the same name
        // may supply the address.
        if (x.sc == int(scUndefined) || x.sc == int(scSUndefined) || !x.name) continue;
        // The member's value is in bits and the external's in bytes: a member at bit 64 of a block
        // at 0x1000 gives 0x1008.
        if (std::strcmp(x.name, b.name) == 0) return x.value + s.value / 8;
      }
    }
  }
  return s.value;
}

namespace {

// The symbol's file first symbol / type base; for an external, its file's.
bool file_bases(obj *o, const NavSym &s, long &first, long &type_base) {
  if (s.kind == NavSym::kLocal) {
    first = s.file_first;
    type_base = s.type_base;
    return s.ifd >= 0;
  }
  HDRR h;
  FDR f;
  // An external's index is relative to the file its record names, so that file's descriptor
  // supplies the bases. The program's own symbols have none and are refused.
  if (s.kind != NavSym::kExternal || !nav_hdr(o, h) || !nav_fdr(o, h, s.ifd, f)) return false;
  first = o->o_symbol_base + f.isymBase;
  type_base = o->o_type_base + f.iauxBase;
  return true;
}

long as_index(obj *o, const NavSym &s, long v, bool type) {
  // The nil index must pass through before a base is added, or it would turn into an
  // ordinary-looking number. Callers therefore have two cases to test, kIndexNil for no index and
  // -1 for failure.
  if (v == kIndexNil) return kIndexNil;
  if (s.kind == NavSym::kUser) return type ? s.index : v;
  long first, tb;
  if (!file_bases(o, s, first, tb)) return -1;
  // Index 7 in a file whose auxiliary entries start at global number 300 becomes 307.
  return v + (type ? tb : first);
}

}  // namespace

long symbol_iaux(obj *o, long isym) {
  NavSym s;
  return nav_symbol(o, isym, s) ? as_index(o, s, s.index, true) : -1;
}
long symbol_isym(obj *o, long isym) {
  NavSym s;
  return nav_symbol(o, isym, s) ? as_index(o, s, s.index, false) : -1;
}
long symbol_value_iaux(obj *o, long isym) {
  NavSym s;
  // Same conversion as symbol_iaux, but applied to the value field, for symbols whose value is
  // itself an index.
  return nav_symbol(o, isym, s) ? as_index(o, s, s.value, true) : -1;
}
long symbol_value_isym(obj *o, long isym) {
  NavSym s;
  return nav_symbol(o, isym, s) ? as_index(o, s, s.value, false) : -1;
}

const char *symbol_name(obj *o, long isym) {
  NavSym s;
  if (!nav_symbol(o, isym, s)) return nullptr;
  if (s.st == int(stBlock) && s.sc == int(scText)) {
    // Text blocks get a made-up name from their value, so value 0x40 gives _block40. The buffer is
    // shared and the next such call overwrites it; copy the name to keep it.
    static char buf[32];
    std::snprintf(buf, sizeof buf, "_block%lx", static_cast<unsigned long>(uint32_t(s.value)));
    return buf;
  }
  return s.name;
}

long procedure_end_symbol(obj *o, long isym) {
  NavSym s;
  if (!nav_symbol(o, isym, s) || s.kind != NavSym::kLocal) return -1;
  // Without an auxiliary entry there is no recorded end, so the symbol closes itself.
  if (s.index == kIndexNil) return isym;
  HDRR h;
  AUXU a;
  // The index names an auxiliary entry whose plain word is the file-relative number just past the
  // end symbol. With file_first 100 and a word of 12 the end is 111. type_base is global, so the
  // object's base comes off before the lookup.
  if (!nav_hdr(o, h) || !nav_aux(o, h, s.type_base - o->o_type_base + s.index, 2, a)) return -1;
  long end = s.file_first + a.value() - 1;
  return end >= s.file_first && end < s.file_first + s.file_count ? end : -1;
}

long end_symbol(obj *o, long isym) {
  NavSym s;
  if (!nav_symbol(o, isym, s)) return -1;
  if (s.st == int(stProc) || s.st == int(stStaticProc)) return procedure_end_symbol(o, isym);
  if ((s.st == int(stBlock) || s.st == int(stFile)) && s.kind == NavSym::kLocal && s.index != kIndexNil) {
    // Blocks and files keep the number just past their end directly in the index field, with no
    // auxiliary entry between.
    long end = s.file_first + s.index - 1;
    return end >= s.file_first && end < s.file_first + s.file_count ? end : -1;
  }
  return -1;
}

// The start of the scope an end symbol closes, -1 when it names none.
long nav_scope_start(obj *, const NavSym &e) {
  if (e.kind != NavSym::kLocal || e.index == kIndexNil) return -1;
  long start = e.file_first + e.index;
  // An end symbol's index is the file-relative number of its start. One outside the file's symbols
  // is refused, so a walk cannot be sent into another file.
  return start >= e.file_first && start < e.file_first + e.file_count ? start : -1;
}

long symbol_to_outer_scope_symbol(obj *o, long isym) {
  NavSym s;
  if (!nav_symbol(o, isym, s) || s.kind != NavSym::kLocal) return -1;
  // For a block only the enclosing procedure counts; for other symbols an enclosing block will do
  // as well.
  bool want_proc = s.st == int(stBlock);
  // Walking backward, a closed scope is met at its end symbol and jumped over whole. A start
  // reached without its end therefore encloses isym.
  for (long k = isym - 1; k >= s.file_first; --k) {
    NavSym t;
    if (!nav_symbol(o, k, t)) return -1;
    if (t.st == int(stEnd)) {
      long start = nav_scope_start(o, t);
      if (start < 0 || start >= k) return -1;  // a loop or a forward link: stop
      k = start;  // the loop steps over the nested scope's start
      continue;
    }
    if (t.st == int(stProc) || t.st == int(stStaticProc)) return k;
    if (t.st == int(stBlock) && !want_proc) return k;
  }
  return -1;
}

long real_address_to_symbol(obj *o, uint32_t address) {
  long ipd = address_to_procedure(o, address);
  if (ipd < 0) return -1;
  long psym = procedure_symbol(o, ipd);
  if (psym < 0) return -1;
  long base = procedure_address(o, ipd);
  long end = end_symbol(o, psym);
  NavSym p;
  if (!nav_symbol(o, psym, p)) return psym;
  // Without a recorded end the scan runs towards the file's last symbol.
  if (end < 0) end = p.file_first + p.file_count - 1;
  // Open text blocks, innermost last; the procedure's own first block does
  // not count.
  std::vector<std::pair<long, long>> open;  // (symbol, start address)
  long best = psym;
  bool first_block = true;
  for (long k = psym + 1; k < end && k - psym < 100000; ++k) {
    NavSym t;
    if (!nav_symbol(o, k, t)) break;
    if (t.st == int(stBlock) && t.sc == int(scText)) {
      // Block and end values are offsets from the procedure's address, not addresses.
      long start = base + t.value;
      if (first_block) {
        first_block = false;
        // The first block is pushed with symbol -1 so that its end symbol still pops its own
        // entry, while it can never be chosen as the answer.
        open.push_back({-1, start});
        continue;
      }
      open.push_back({k, start});
    } else if (t.st == int(stEnd) && t.sc == int(scText) && !open.empty()) {
      long bend = base + t.value;
      auto blk = open.back();
      open.pop_back();
      if (blk.first >= 0 && uint32_t(blk.second) <= address && address < uint32_t(bend)) best = blk.first;
    }
  }
  // These blocks had no end symbol in the range scanned, so only their start can be tested.
  for (auto &blk : open)
    if (blk.first >= 0 && uint32_t(blk.second) <= address) best = blk.first;
  return best;
}

long address_to_symbol(objList *list, uint32_t address) {
  obj *o = address_to_obj(list, address);
  return o ? real_address_to_symbol(o, address) : -1;
}

// ----------------------------------------------------------- procedures ----
namespace {

bool proc_at(obj *o, long ipd, HDRR &h, PDR &p, long &lifd) {
  if (!nav_hdr(o, h) || !nav_pdr(o, h, ipd - o->o_procedure_base, p)) return false;
  long f = procedure_to_file(o, ipd);
  // A procedure that no file covers still succeeds with lifd -1. nav_fdr refuses that number, and
  // each caller then decides whether it can do without the file.
  lifd = f < 0 ? -1 : f - o->o_file_base;
  return true;
}

// Gives null for ordinary numbers and for negative ones not handed out. The latter then go on to
// the object's table, where the range check refuses them.
const UserProc *user_proc(long ipd) {
  long k = -ipd;
  return ipd < -1 && k < g_nuproc ? &g_uproc[k] : nullptr;
}

}  // namespace

long procedure_symbol(obj *o, long ipd) {
  if (const UserProc *u = user_proc(ipd)) return u->isym;
  HDRR h;
  PDR p;
  long lifd;
  FDR f;
  if (!proc_at(o, ipd, h, p, lifd) || !nav_fdr(o, h, lifd, f)) return -1;
  if (p.isym < 0 || p.isym == kIndexNil) return -1;
  // In a file with symbols isym counts from the file's first one: symbol base 1000, isymBase 200
  // and isym 5 give 1205. In a file without symbols it counts among the object's externals.
  if (f.csym > 0) {
    if (p.isym >= f.csym) return -1;
    return o->o_symbol_base + f.isymBase + p.isym;
  }
  if (p.isym >= h.iextMax) return -1;
  return o->o_extern_base + p.isym;
}

unsigned char *procedure_ppd(obj *o, long ipd) {
  HDRR h;
  PDR p;
  long lifd;
  if (!proc_at(o, ipd, h, p, lifd)) return nullptr;
  return o->o_ppdr + size_t(ipd - o->o_procedure_base) * cbPDR;
}

long procedure_address(obj *o, long ipd) {
  if (const UserProc *u = user_proc(ipd)) return u->address;
  HDRR h;
  PDR p;
  long lifd;
  if (!proc_at(o, ipd, h, p, lifd)) return -1;
  long sym = procedure_symbol(o, ipd);
  NavSym s;
  // The symbol's value takes precedence over the descriptor's adr, which serves only when no
  // symbol is found. The cast keeps addresses from 0x80000000 up from turning negative where long
  // has 64 bits, since a negative result means none.
  if (sym >= 0 && nav_symbol(o, sym, s)) return uint32_t(symbol_value(o, sym));
  return p.adr;
}

long procedure_iline(obj *o, long ipd) {
  if (const UserProc *u = user_proc(ipd)) return u->iline;
  HDRR h;
  PDR p;
  long lifd;
  FDR f;
  if (!proc_at(o, ipd, h, p, lifd) || p.iline < 0) return -1;
  if (!nav_fdr(o, h, lifd, f)) return p.iline;
  // A file starting at line entry 500 and a procedure at 20 give 520. When the file is unknown the
  // relative number is returned as it is.
  return long(f.ilineBase) + p.iline;
}

long procedure_lnLow(obj *o, long ipd) {
  if (const UserProc *u = user_proc(ipd)) return u->lnLow;
  HDRR h;
  PDR p;
  long lifd;
  return proc_at(o, ipd, h, p, lifd) ? p.lnLow : -1;
}
long procedure_lnHigh(obj *o, long ipd) {
  if (const UserProc *u = user_proc(ipd)) return u->lnHigh;
  HDRR h;
  PDR p;
  long lifd;
  return proc_at(o, ipd, h, p, lifd) ? p.lnHigh : -1;
}
long procedure_lnlow(obj *o, long ipd) { return procedure_lnLow(o, ipd); }
long procedure_lnhigh(obj *o, long ipd) { return procedure_lnHigh(o, ipd); }

long procedure_cbLineOffset(obj *o, long ipd) {
  HDRR h;
  PDR p;
  long lifd;
  FDR f;
  if (!proc_at(o, ipd, h, p, lifd)) return -1;
  // The procedure's offset counts from its file's packed lines, so both are added. The program's
  // own procedures have no packed lines and already failed in proc_at.
  if (!nav_fdr(o, h, lifd, f)) return p.cbLineOffset;
  return long(f.cbLineOffset) + p.cbLineOffset;
}

long address_to_procedure(obj *o, uint32_t address) {
  // Addresses outside the sections are refused first, because the search below would give the last
  // procedure to every higher address.
  if (!address_to_section(o, address)) return -1;
  HDRR h;
  if (!nav_hdr(o, h) || h.ipdMax <= 0) return -1;
  // Finds the last procedure starting at or below the address, which requires the descriptors to
  // be in ascending address order. With starts 0x400, 0x480 and 0x500, address 0x4a0 settles on
  // the second one.
  long lo = 0, hi = h.ipdMax - 1, found = -1;
  while (lo <= hi) {
    long mid = lo + (hi - lo) / 2;
    long a = procedure_address(o, o->o_procedure_base + mid);
    if (a >= 0 && uint32_t(a) <= address) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found < 0 ? -1 : o->o_procedure_base + found;
}

int foreach_obj_procedure(obj *o, int (*fn)(obj *, long, void *), void *arg) {
  HDRR h;
  if (!nav_hdr(o, h)) return -1;
  for (long k = 0; k < h.ipdMax; ++k) {
    int r = fn(o, o->o_procedure_base + k, arg);
    if (r != -1) return r;
  }
  return -1;
}

int foreach_procedure(obj *o, long ifd, int (*fn)(obj *, long, void *), void *arg) {
  HDRR h;
  FDR f;
  if (!file_at(o, ifd, h, f) || f.ipdFirst == ipdFirstNil) return -1;
  for (long k = 0; k < f.cpd; ++k) {
    long ipd = long(f.ipdFirst) + k;
    // cpd comes from the file, so the walk also stops at the end of the object's procedure table.
    if (ipd >= h.ipdMax) break;
    int r = fn(o, o->o_procedure_base + ipd, arg);
    if (r != -1) return r;
  }
  return -1;
}

// ------------------------------------------------------------- searches ----
int case_strcmp(const char *a, const char *b) {
  // Compared character by character: no copy, so no length limit.
  for (;; ++a, ++b) {
    // tolower is undefined for negative values other than EOF, so characters above 127 must go
    // through unsigned char.
    int ca = std::tolower(static_cast<unsigned char>(*a)), cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

int case_streq(const char *a, const char *b, int exact) {
  // Two missing names count as equal, while a missing name does not match a string.
  if (!a || !b) return a == b;
  // Only a positive exact asks for matching case; zero and negative values ignore it.
  return exact > 0 ? std::strcmp(a, b) == 0 : case_strcmp(a, b) == 0;
}

namespace {

bool is_file_symbol(const NavSym &s) { return s.st == int(stFile) && s.sc == int(scInfo); }

// Searches the symbols of one scope, from `last` back to `first`.
long search_scope(obj *o, long first, long last, const char *name, int exact, int want_file, int depth) {
  // Common blocks are searched by recursion through their types, and this limit ends a chain of
  // types that leads back to itself.
  if (depth > 8) return -1;
  for (long k = last; k >= first; --k) {
    NavSym t;
    if (!nav_symbol(o, k, t)) return -1;
    long cand = k;
    NavSym c = t;
    if (t.st == int(stEnd)) {
      long start = nav_scope_start(o, t);
      if (start < 0 || start > k) return -1;
      NavSym s;
      if (!nav_symbol(o, start, s)) return -1;
      bool nested_code = s.st == int(stProc) || s.st == int(stStaticProc) || s.st == int(stBlock);
      // The scope that begins at first is the one being searched, so it is entered even when it is
      // not a procedure or block.
      if (!nested_code && start != first) {
        // A nested scope of another kind: its name may match, its inside not.
        if (case_streq(s.name, name, exact) && (is_file_symbol(s) == (want_file != 0))) return start;
        k = start;
        continue;
      }
      cand = start;
      c = s;
      // k stays at the end symbol, so after a mismatch the scan continues among the symbols inside
      // the nested procedure or block. On a match the answer is the scope's start, not its end.
      if (!case_streq(c.name, name, exact)) continue;
    } else if (!case_streq(t.name, name, exact)) {
      if (t.st == int(stStatic) && t.sc == int(scCommon)) {
        // A common block: search the members its type names.
        long iaux = symbol_iaux(o, k);
        type_walker w{};
        w.start = iaux;
        if (iaux >= 0 && iaux != kIndexNil) {
          type_deref(o, &w);
          NavSym blk;
          if (w.sym >= 0 && nav_symbol(o, w.sym, blk)) {
            long bend = end_symbol(o, w.sym);
            if (bend > w.sym) {
              long r = search_scope(o, w.sym + 1, bend, name, exact, want_file, depth + 1);
              if (r >= 0) return r;
            }
          }
        }
      }
      continue;
    }
    // A matching name of the wrong kind does not end the search: want_file accepts only file
    // symbols, and without it they are passed over.
    if (is_file_symbol(c) == (want_file != 0)) return cand;
  }
  return -1;
}

}  // namespace

long scope_name_search(obj *o, long isym, const char *name, int exact, int want_file) {
  NavSym s;
  if (!name || !nav_symbol(o, isym, s) || s.kind != NavSym::kLocal) return -1;
  long end = end_symbol(o, isym);
  // A symbol that opens no scope is its own upper limit. The search then runs back to the file's
  // first symbol, so later declarations are found before earlier ones.
  if (end < 0) end = isym;
  return search_scope(o, s.file_first, end, name, exact, want_file, 0);
}

long file_scope_name_search(obj *o, long ifd, const char *name, int exact, int want_file) {
  long first = file_symbol(o, ifd);
  if (first < 0 || !name) return -1;
  // The file's first symbol serves as the scope. When it is a file symbol its end closes the whole
  // file, so all of the file's symbols are searched.
  return scope_name_search(o, first, name, exact, want_file);
}

long search_externals(obj *o, const char *name, int exact) {
  HDRR h;
  if (!name || !nav_hdr(o, h)) return -1;
  for (long e = 0; e < h.iextMax; ++e) {
    NavSym x;
    if (!nav_symbol(o, o->o_extern_base + e, x)) break;
    if (x.sc == int(scUndefined) || x.sc == int(scSUndefined) || !case_streq(x.name, name, exact)) continue;
    FDR f;
    // A procedure's external can lead through its index to the file's local symbol, which is
    // preferred because end_symbol and the scope searches work only on locals. If the index does
    // not lead to an stProc, the external's own number is returned.
    if (x.ifd >= 0 && x.index != kIndexNil && nav_fdr(o, h, x.ifd, f) && x.index < f.csym) {
      long local = o->o_symbol_base + f.isymBase + x.index;
      if (symbol_type(o, local) == int(stProc)) return local;
    }
    return o->o_extern_base + e;
  }
  return -1;
}

long search_cobol_main(obj *o) {
  HDRR h;
  if (!nav_hdr(o, h)) return -1;
  for (long e = 0; e < h.iextMax; ++e) {
    NavSym x;
    if (!nav_symbol(o, o->o_extern_base + e, x)) break;
    if (x.cobol_main) return o->o_extern_base + e;
  }
  return -1;
}

long search_procedures(obj *o, const char *name, int exact) {
  HDRR h;
  if (!name || !nav_hdr(o, h)) return -1;
  for (long k = 0; k < h.ipdMax; ++k) {
    long ipd = o->o_procedure_base + k;
    // A procedure without a symbol gives -1, for which symbol_name answers null; that does not
    // match a non-null name, so the loop needs no separate check.
    if (case_streq(symbol_name(o, procedure_symbol(o, ipd)), name, exact)) return ipd;
  }
  return -1;
}

long search_files(obj *o, const char *name, int keep_suffix, int exact, int base_only) {
  HDRR h;
  if (!name || !nav_hdr(o, h)) return -1;
  for (long k = 0; k < h.ifdMax; ++k) {
    long ifd = o->o_file_base + k;
    const char *fn = file_name(o, ifd);
    if (!fn) continue;
    std::string s = fn;  // any length: no fixed buffer
    if (base_only) {
      auto slash = s.rfind('/');
      // The directory goes before the suffix, and only the last suffix is cut: lib/a.b.c with both
      // reductions becomes a.b. The name asked for is not reduced, so the caller must pass it in
      // the same short form.
      if (slash != std::string::npos) s.erase(0, slash + 1);
    }
    if (!keep_suffix) {
      auto dot = s.rfind('.');
      if (dot != std::string::npos) s.erase(dot);
    }
    if (case_streq(s.c_str(), name, exact)) return ifd;
  }
  return -1;
}

namespace {
struct FindArgs {
  const char *name;
  int exact, want_file;
  long answer;
};
// Adapts the name search to foreach_rfd: -1 moves on to the next file and 0 stops. The symbol
// number travels through answer because the callback returns only an int.
int find_in_file(obj *o, long file, void *a, void *, void *) {
  auto *fa = static_cast<FindArgs *>(a);
  long r = file_scope_name_search(o, file, fa->name, fa->exact, fa->want_file);
  if (r < 0) return -1;
  fa->answer = r;
  return 0;
}
}  // namespace

long find_symbol(obj *o, long isym, const char *name, int exact, int want_file) {
  NavSym s;
  // Without a local symbol to start from there is no scope, so only the program's own symbols are
  // searched, not the externals.
  if (!o || !nav_symbol(o, isym, s) || s.kind != NavSym::kLocal) {
    long u = find_user_symbol(name, exact);
    return u == kIndexNil ? -1 : u;
  }
  // The order decides which duplicate wins: the enclosing scope, then the related files, then the
  // program's own symbols, and last the externals.
  long r = scope_name_search(o, isym, name, exact, want_file);
  if (r >= 0) return r;
  long ifd = symbol_to_file(o, isym);
  FindArgs fa{name, exact, want_file, -1};
  if (ifd >= 0 && foreach_rfd(o, ifd, find_in_file, &fa, nullptr, nullptr) == 0) return fa.answer;
  long u = find_user_symbol(name, exact);
  if (u != kIndexNil) return u;
  return search_externals(o, name, exact);
}
