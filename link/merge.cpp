// The merged external symbol table: one record per name of the link, found
// through per-segment hash slots, and the rules that settle two symbols of
// one name (defined, common, weak, undefined, absolute).
#include "merge.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag.h"
#include "elfinput.h"
#include "globals.h"
#include "tables.h"

int cobol_main_seen;
int32_t scn_rel[32];

// The object that now defines m, and where in its own text or init section
// the definition lies: a call converted in a dynamic link lands past the
// gp set-up of the procedure found there.  e's value is already relocated.
static void set_definition(MEXTR *m, const EXTR &e, obj_file *o) {
  m->defining = o;
  m->def_offset = 0;
  m->code_mode = 0;
  const uint32_t sc = e.asym.sc;
  if ((sc != scText && sc != scInit) || telmar_type == 2 || o->base_flag) return;
  const scnhdr *h = sc == scInit ? o->scn[S_INIT] : o->scn[S_TEXT];
  if (h) m->def_offset = int32_t(uint32_t(e.asym.value) - uint32_t(scn_rel[sc]) - uint32_t(h->s_vaddr));
}
int32_t *pextmap;
int pextmap_count;
OUTBUF *ssext_outbuf, *strtab_outbuf;

namespace {

// The record that first carried the COBOL-main flag; only it keeps it.
MEXTR *cobol_main_record;
// The record now holds the external met last (take_e ran for it).
bool took_external;
// What the current ELF object's .symtab says of its externals.
std::vector<elf_attributes> elf_attrs;
int last_lookup_seg = -1;

constexpr int kMaxProbes = 1024;

bool undef_sc(uint32_t sc) { return sc == scUndefined || sc == scSUndefined; }
bool common_sc(uint32_t sc) { return sc == scCommon || sc == scSCommon; }
bool ucode_link() { return telmar_type == 2; }
// An object file (not a ucode object) of the ucode link.
bool ucode_objfile() { return ucode_link() && cur_obj && cur_obj->objtype == T_COFF; }

// The merged file index of the current object's file `ifd`, -1 when none.
int32_t merged_ifd(int32_t ifd) {
  obj_file *o = cur_obj;
  if (!o || o->fdmap_base < 0 || ifd < 0 || ifd >= o->hdr.ifdMax) return -1;
  return get_fdmap(o->fdmap_base + ifd);
}

// The COBOL-main flag stays only on the first record that had it.
void cobol_rule(MEXTR *m) {
  if (!m->ext.cobol_main) return;
  if (cobol_main_record && cobol_main_record != m) {
    m->ext.cobol_main = 0;
  } else {
    cobol_main_record = m;
    cobol_main_seen = 1;
  }
}

// M takes E: value, type, class, reserved bit, index and the flags half-word.
void take_e(MEXTR *m, const EXTR &e, bool init_class) {
  took_external = true;
  m->ext.asym.value = e.asym.value;
  m->ext.asym.st = e.asym.st;
  uint32_t sc = e.asym.sc;
  if (init_class && cur_obj && cur_obj->init_flag && sc == scText) sc = scInit;
  m->ext.asym.sc = sc;
  m->ext.asym.reserved = e.asym.reserved;
  m->ext.asym.index = e.asym.index;
  m->ext.jmptbl = e.jmptbl;
  m->ext.cobol_main = e.cobol_main;
  m->ext.weakext = e.weakext;
  m->ext.reserved = e.reserved;
  cobol_rule(m);
  m->ext.ifd = merged_ifd(e.ifd);
}

void gpwarn_name(const char *fmt, const char *name) { gpwarn(fmt, name); }

constexpr const char *kLargeSmall =
    "%s: both a large and small symbol (possible gp relocation errors may result)\n";
constexpr const char *kAbsSmall =
    "%s: both an absolute and small symbol (possible gp relocation errors may result)\n";
constexpr const char *kLargeCommonSmallRef =
    "%s: a large common placed in gp area because of a small undefined reference (possible gp "
    "relocation errors may result)\n";
constexpr const char *kLargeCommonSmallCommon =
    "%s: a large common placed in gp area because also defined as small common (possible gp "
    "relocation errors may result)\n";
constexpr const char *kMultiply = "%s: multiply defined\n";
constexpr const char *kCommonText = "%s: both a common and text symbol\n";

void set_ucode_marks(MEXTR *m) {
  if (ucode_objfile()) m->flags |= MF_UREF | MF_UDEF;
}

// Settles the incoming external E (already rebased) against the record M.
void resolve(MEXTR *m, EXTR &e, const char *name) {
  const uint32_t esc = e.asym.sc, msc = m->ext.asym.sc;
  const bool e_undef = undef_sc(esc), m_undef = undef_sc(msc);
  // 0: a static symbol met by name.
  if (e.asym.st == stStatic || m->ext.asym.st == stStatic) {
    error(6, "%s: multiply defined hidden external %s\n", name, "(should have been preserved)");
    return;
  }
  // 1: a reference (or nil) to something that exists.
  if ((e_undef || esc == scNil) && msc != scNil) {
    // An undefined symbol stays weak only while every reference is weak.
    if (m_undef && e_undef && !e.weakext) m->ext.weakext = 0;
    if (ucode_link()) {
      if (cur_obj && cur_obj->objtype == T_COFF)
        m->flags |= MF_UREF;
      else
        m->flags &= uint8_t(~MF_UARREF);
    }
    if (esc == scSUndefined) {
      if ((msc == scData || msc == scBss) && !ucode_link()) {
        gpwarn_name(kLargeSmall, name);
      } else if (msc == scCommon) {
        m->ext.asym.sc = scSCommon;
        if (m->ext.asym.value > Gflag && !ucode_link()) gpwarn_name(kLargeCommonSmallRef, name);
      }
    }
    return;
  }
  // 2: an object file of the ucode link meets a reference.
  if ((m_undef || msc == scNil) && ucode_objfile()) {
    m->flags |= MF_UREF | MF_UDEF;
    if (common_sc(esc)) {
      m->ext.asym.value = e.asym.value;
      m->ext.asym.st = e.asym.st;
      m->ext.asym.sc = esc;
      m->ext.jmptbl = e.jmptbl;
      m->ext.cobol_main = e.cobol_main;
      m->ext.weakext = e.weakext;
      m->ext.reserved = e.reserved;
      cobol_rule(m);
      m->ext.asym.index = indexNil;
      m->ext.ifd = -1;
    }
    return;
  }
  // 3: a nil record meets a reference.
  if (msc == scNil && e_undef) {
    if (!(sharable != 0 && mext_state(m) == MS_SHARED)) add_mextlink(m);
    take_e(m, e, true);
    return;
  }
  // 4: a reference (or nil) meets a definition.
  if (m_undef || msc == scNil) {
    if (mext_state(m) == MS_SHARED) {
      error(10, kMultiply, name);
      return;
    }
    if (msc != scNil) set_mext_state(m, MS_DEFINED);
    set_definition(m, e, cur_obj);
    if (msc == scSUndefined) {
      if (esc == scData || esc == scBss) {
        if (!ucode_link()) gpwarn_name(kLargeSmall, name);
      } else if (esc == scAbs) {
        gpwarn_name(kAbsSmall, name);
      } else if (esc == scCommon) {
        e.asym.sc = scSCommon;
        if (e.asym.value > Gflag && !ucode_link()) gpwarn_name(kLargeCommonSmallRef, name);
      }
    }
    take_e(m, e, true);
    if (m->first_value == 0) m->first_value = e.asym.value;
    return;
  }
  // 5: a common meets a definition or another common.
  if (common_sc(esc)) {
    set_ucode_marks(m);
    if (common_sc(msc)) {
      const int32_t ev = e.asym.value, mv = m->ext.asym.value;
      m->first_value = m->first_value < ev ? m->first_value : ev;
      m->ext.asym.value = mv > ev ? mv : ev;
      if (mv != ev) inconsistent_commons = 1;
      if (esc != msc && !ucode_link()) {
        const int32_t small = esc == scSCommon ? ev : mv;
        if (small > Gflag) gpwarn_name(kLargeCommonSmallCommon, name);
      }
      if (esc == scSCommon) m->ext.asym.sc = scSCommon;
    }
    if (msc == scText && outmagic != 0x107) error(7, kCommonText, name);
    return;
  }
  // 6: a definition replaces a common.
  if (common_sc(msc)) {
    if (ucode_objfile()) {
      m->flags |= MF_UREF | MF_UDEF;
    } else {
      take_e(m, e, false);
    }
    if (esc == scText && outmagic != 0x107) error(7, kCommonText, name);
    return;
  }
  // 7: two absolutes.
  if (esc == scAbs && msc == scAbs) {
    if (e.asym.value != m->ext.asym.value)
      error(6, "absolute symbol: %s has two different values\n", name);
    set_ucode_marks(m);
    return;
  }
  // 8: two weak definitions.
  if (e.weakext && m->ext.weakext) {
    if (cur_obj != m->defining || esc != msc) error(7, kMultiply, name);
    return;
  }
  // 9: a strong definition after a weak one.
  if (m->ext.weakext) {
    if (ucode_objfile()) {
      error(6, kMultiply, name);
    } else if (esc == msc) {
      take_e(m, e, true);
      set_definition(m, e, cur_obj);
    } else {
      error(6, kMultiply, name);
    }
    return;
  }
  // 10: M strong.
  if (e.weakext) return;
  if (outmagic == 0x107 && (m->ext.asym.st == stProc || m->ext.asym.st == stStaticProc)) return;
  error(6, kMultiply, name);
}

// A new record for an object file of the ucode link: every definition
// becomes a reference that the ucode objects must satisfy.
void enter_ucode_objfile(EXTR &e, const char *name, mext_slot slot) {
  MEXTR *m = enter_mext(e, name, slot);
  const uint32_t sc = m->ext.asym.sc;
  if (undef_sc(sc)) {
    m->ext.asym.index = indexNil;
    m->ext.ifd = -1;
    m->flags = uint8_t((m->flags | MF_UREF) & ~MF_UDEF);
    return;
  }
  if (sc == scSData || sc == scSBss) {
    m->ext.asym.sc = scSUndefined;
  } else if (!common_sc(sc) && sc != scNil) {
    m->ext.asym.sc = scUndefined;
  }
  if (common_sc(sc)) {
    m->flags |= MF_UREF;
  } else {
    m->ext.asym.value = 0;
    m->flags &= uint8_t(~MF_UREF);
  }
  m->ext.asym.index = indexNil;
  m->ext.ifd = -1;
  m->flags |= MF_UDEF;
}

// The conversion of a dynamic link moves code by the words it converts and
// finds every code symbol among them: one must lie inside its section (at
// its end at most).
void check_code_symbol(const obj_file *o, const EXTR &e, const char *name) {
  ScnIndex k;
  const char *scn;
  switch (e.asym.sc) {
    case scText: k = S_TEXT, scn = ".text"; break;
    case scInit: k = S_INIT, scn = ".init"; break;
    case scFini: k = S_FINI, scn = ".fini"; break;
    default: return;
  }
  const scnhdr *h = o->scn[k];
  const uint32_t at = h ? uint32_t(h->s_vaddr) : 0, size = h ? uint32_t(h->s_size) : 0;
  if (uint32_t(e.asym.value) - at <= size) return;
  error(4, "external symbol %s at 0x%x lies past the end of its %s section (0x%x bytes)\n", name,
        unsigned(e.asym.value), scn, unsigned(size));
}

// What the ELF symbol tables say of M once the current object's external E
// has met it (`took`: M now holds E); `a` is E's entry of the object's
// .symtab, none for an object that has none.  Every mention may make the
// visibility more constraining; a definition M takes brings its type, size,
// binding and other bits, or none when its object is not ELF; an undefined
// mention gives its type while nothing defines M.
void note_elf_attributes(MEXTR *m, const EXTR &e, const elf_attributes *a, bool took) {
  const uint32_t sc = e.asym.sc;
  const bool defines = !undef_sc(sc) && sc != scNil;
  const bool named = a && a->named;
  if (named) {
    const unsigned vis = a->other & 3u, now = m->elf_other & 3u;
    if (vis != STV_DEFAULT && (now == STV_DEFAULT || vis < now)) m->elf_other = uint8_t((m->elf_other & ~3u) | vis);
  }
  if (took && defines) {
    m->elf_from = named ? EF_DEFINITION : EF_NONE;
    m->elf_type = named ? a->type : uint8_t(STT_NOTYPE);
    m->elf_size = named ? a->size : 0;
    m->elf_unique = named && a->bind == STB_GNU_UNIQUE;
    m->elf_other = uint8_t((m->elf_other & 3u) | (named ? a->other & ~3u : 0u));
  } else if (!defines && named && m->elf_from == EF_NONE && undef_sc(m->ext.asym.sc)) {
    m->elf_from = EF_REFERENCE;
    m->elf_type = a->type;
  }
}

}  // namespace

uint32_t mext_hash_value(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
    h = ((h << 5) | (h >> 27)) + *p;
  return (h * 0x9DD68AB5u) >> 21;
}

mext_slot lookup_mext(const char *name, bool fresh) {
  const uint32_t h = mext_hash_value(name);
  for (int seg = 0;; ++seg) {
    int used = 0;
    MEXTR **slots = mext_segment(seg, &used);
    uint32_t pos = h;
    for (int k = 1; k <= kMaxProbes; ++k) {
      MEXTR *m = slots[pos];
      if (!m) {
        if (used < kMextPerSegment) {
          last_lookup_seg = seg;
          return {seg, int(pos), &slots[pos]};
        }
        break;  // a full segment: the name may only be in a later one
      }
      if (!fresh && !(m->flags & MF_HIDDEN) && std::strcmp(m->name, name) == 0) {
        last_lookup_seg = seg;
        return {seg, int(pos), &slots[pos]};
      }
      pos = (pos + uint32_t(2 * k - 1)) % kMextHashSlots;
    }
    if (used < kMextPerSegment) error(3, "hash table botch in lookup_mext()\n");
  }
}

MEXTR *enter_mext(const EXTR &ext, const char *name, mext_slot slot) {
  if (*slot.at) error(3, "enter botch 1 in enter_mext()\n");
  int seg = -1;
  MEXTR *m = allo_mext(&seg);
  if (seg != slot.seg || seg != last_lookup_seg) error(3, "enter botch 2 in enter_mext()\n");
  m->ext = ext;
  m->ext.asym.iss = imssExtMax;
  m->name = save_mssext(name);
  m->dn = -1;
  m->first_value = ext.asym.value;
  m->common_size = 0;
  m->dyn_marks = 0;
  m->rpd_iss = -1;
  m->dyn_value = 0;
  m->flags = 0;
  m->elf_from = EF_NONE;
  m->elf_type = m->elf_other = m->elf_unique = 0;
  m->elf_size = 0;
  if (cur_obj && cur_obj->base_flag) m->flags |= MF_BASE;
  cobol_rule(m);
  if (cur_obj && cur_obj->init_flag && m->ext.asym.sc == scText) m->ext.asym.sc = scInit;
  const uint32_t sc = m->ext.asym.sc;
  if (undef_sc(sc)) {
    set_mext_state(m, MS_UNDEF);
    add_mextlink(m);
    if (ucode_objfile() && cur_obj->kind == K_MEMBER) m->flags |= MF_UARREF;
  } else if (sc != scNil) {
    set_mext_state(m, MS_DEFINED);
  }
  *slot.at = m;
  return m;
}

MEXTR *slookup_mext(const char *name) { return *lookup_mext(name, false).at; }

MEXTR *senter_mext(const char *name) {
  mext_slot s = lookup_mext(name, false);
  if (*s.at) return *s.at;
  EXTR e;
  e.ifd = -1;
  e.asym.st = stGlobal;
  e.asym.sc = scUndefined;
  e.asym.index = indexNil;
  // Not an input's symbol: the current object's -i and -A marks do not apply.
  obj_file *keep = cur_obj;
  cur_obj = nullptr;
  MEXTR *m = enter_mext(e, name, s);
  cur_obj = keep;
  return m;
}

MEXTR *map_xmext(int number) {
  if (sharable != 0 && pextmap) {
    if (number < 0 || number >= pextmap_count) error(3, "bad imext index in xmext()\n");
    number = pextmap[number];
  }
  return xmext(number);
}

void init_reloc_ext() {
  obj_file *o = cur_obj;
  // Displacements wrap as the target's 32-bit addresses do.
  auto diff = [](int64_t total, int32_t vaddr) { return int32_t(uint32_t(total) - uint32_t(vaddr)); };
  auto rel = [&](uint32_t sc, int32_t total, int scn) { scn_rel[sc] = diff(total, o->scn[scn]->s_vaddr); };
  if (o->init_flag) {
    scn_rel[scText] = diff(i_size, o->scn[S_TEXT]->s_vaddr);
    scn_rel[scInit] = diff(int64_t(i_size) + ((int64_t(o->scn[S_TEXT]->s_size) + 15) & ~int64_t(15)),
                           o->scn[S_INIT]->s_vaddr);
  } else {
    rel(scText, t_size, S_TEXT);
    rel(scInit, i_size, S_INIT);
  }
  rel(scFini, f_size, S_FINI);
  rel(scRData, rd_size, S_RDATA);
  scn_rel[scXData] = diff(seg_size[0], o->xscn[0].hdr->s_vaddr);
  scn_rel[scPData] = diff(seg_size[1], o->xscn[1].hdr->s_vaddr);
  rel(scData, d_size, S_DATA);
  rel(scSData, sd_size, S_SDATA);
  rel(scSBss, sb_size, S_SBSS);
  rel(scBss, b_size, S_BSS);
}

void reloc_ext(EXTR &e, const char *name) {
  switch (e.asym.sc) {
    case scText: case scData: case scBss: case scSData: case scSBss: case scRData: case scInit:
    case scXData: case scPData: case scFini:
      e.asym.value = int32_t(uint32_t(e.asym.value) + uint32_t(scn_rel[e.asym.sc]));
      return;
    case scAbs: case scUndefined: case scSUndefined: case scCommon: case scSCommon:
      return;
    default:
      error(4, "bad sc in external symbol: %s\n", name);
  }
}

int32_t scale_back(const SYMR &sym) { return sym.value - scn_rel[sym.sc & 31]; }

void merge_ext() {
  obj_file *o = cur_obj;
  init_reloc_ext();
  const int n = o->hdr.iextMax;
  const int base = allo_extmap(n);
  o->extmap_base = base;
  if (ucode_link() || o->base_flag)
    elf_attrs.clear();
  else
    elf_external_attributes(o, elf_attrs);
  const elf_attributes *attrs = elf_attrs.empty() ? nullptr : elf_attrs.data();
  for (int i = 0; i < n; ++i) {
    EXTR e = o->ext[i];
    const char *name = o->ext_names[i];
    const uint32_t st = e.asym.st, sc = e.asym.sc;
    if (st == stNil || (st == stStaticProc && sc != scText) || (sc == scNil && !ucode_link())) {
      set_extmap(base + i, nullptr);
      continue;
    }
    if (yflag)
      for (const auto &y : ytab)
        if (y.trace && y.name && std::strcmp(y.name, name) == 0)
          tracesym(e.asym.value, int(sc), name, 1);
    if (sharable != 0 && !o->base_flag) check_code_symbol(o, e, name);
    if (!ucode_link() && !o->base_flag) reloc_ext(e, name);
    const bool static_proc = st == stStaticProc && sc == scText;
    mext_slot slot = lookup_mext(name, static_proc);
    MEXTR *m = *slot.at;
    if (!m) {
      if (ucode_objfile()) {
        enter_ucode_objfile(e, name, slot);
        set_extmap(base + i, nullptr);
        continue;
      }
      m = enter_mext(e, name, slot);
      m->ext.ifd = merged_ifd(e.ifd);
      if (static_proc) m->flags |= MF_HIDDEN;
      set_definition(m, e, o);
      set_extmap(base + i, m);
      if (!ucode_link()) note_elf_attributes(m, e, attrs ? attrs + i : nullptr, true);
      continue;
    }
    took_external = false;
    resolve(m, e, name);
    set_extmap(base + i, ucode_objfile() ? nullptr : m);
    if (!ucode_link()) note_elf_attributes(m, e, attrs ? attrs + i : nullptr, took_external);
  }
}

void merge_so_undef() {
  obj_file *o = cur_obj;
  for (int i = 0; i < o->hdr.iextMax; ++i) {
    const EXTR &e = o->ext[i];
    if (!undef_sc(e.asym.sc)) continue;
    const char *name = o->ext_names[i];
    if (slookup_mext(name)) continue;
    auto *m = static_cast<MEXTR *>(std::calloc(1, sizeof(MEXTR)));
    size_t len = std::strlen(name);
    auto *copy = static_cast<char *>(std::malloc(len + 1));
    if (!m || !copy) error(1, "Ran out of memory for mext tables\n");
    std::memcpy(copy, name, len + 1);
    m->ext = e;
    m->name = copy;
    m->dn = -1;
    m->first_value = e.asym.value;
    m->dyn_marks = DM_SO_UNDEF;
    m->rpd_iss = -1;
    add_mextlink(m);
  }
}

MEXTR *found_so_undef(const char *name) { return slookup_mext(name); }

void free_so_undef(MEXTR *m) {
  std::free(const_cast<char *>(m->name));
  std::free(m);
}

void write_mssext() {
  const StringSpace &sp = mssext_space();
  for (int k = 0; k < sp.allocated(); ++k) {
    const StringSpace::Chunk &c = sp.chunk(k);
    if (!c.data) break;
    if (ssext_outbuf) write_outbuf(ssext_outbuf, c.data, c.used);
    if (ELFflag && strtab_outbuf) write_outbuf(strtab_outbuf, c.data, c.used);
  }
}

void reset_merge() {
  cobol_main_seen = 0;
  cobol_main_record = nullptr;
  last_lookup_seg = -1;
  elf_attrs.clear();
  for (auto &r : scn_rel) r = 0;
  pextmap = nullptr;
  pextmap_count = 0;
  ssext_outbuf = strtab_outbuf = nullptr;
}
