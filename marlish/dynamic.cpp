// The dynamic section and the end of the text: finding and setting dynamic
// entries, growing the text of a rewrite copy to hold a moved table,
// installing a grown string table, and the two identity changes made
// before the rewrite (interface version, library replacement).
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "marlish.h"
#include "messages.h"
#include "profmsg.h"

// ----------------------------------------------------- dynamic entries ----
DynSpan dyn_span(obj *o) {
  DynSpan d;
  unsigned char *p = obj_dynamic(o);
  if (!p) return d;
  uint32_t type = obj_otype(o) == OT_COFF ? uint32_t(STYP_DYNAMIC) : uint32_t(SHT_DYNAMIC);
  long h = foreach_section(o, find_section_bytype, &type);
  if (h == -1) return d;
  size_t want = section_size(o, reinterpret_cast<unsigned char *>(h)) / 8;
  size_t k = 0;
  while (k < want && obj_contains(o, p + 8 * k, 8)) ++k;
  d.p = p;
  d.slots = k;
  return d;
}

unsigned char *dyn_entry(obj *o, int32_t tag) {
  DynSpan d = dyn_span(o);
  const plat::Codec &c = obj_codec(o);
  for (size_t k = 0; k < d.slots; ++k) {
    int32_t t = int32_t(c.r32(d.p + 8 * k));
    if (t == tag) return d.p + 8 * k;
    if (t == DT_NULL) break;
  }
  return nullptr;
}

void set_dyn(obj *o, int32_t tag, uint32_t value, const char *tag_name) {
  unsigned char *e = dyn_entry(o, tag);
  if (!e) die(msg::kMissingDynTag, name_of(o), tag_name);
  obj_codec(o).w32(e + 4, value);
}

const char *name_of(obj *o) {
  const char *s = obj_soname(o);
  if (s && *s) return s;
  return obj_name(o) ? obj_name(o) : "";
}

long lookup_dynsym(obj *o, const char *name) {
  // A damaged chain reads as a name the object lacks.
  auto same = [](obj *d, uint32_t k, void *n) {
    const char *s = obj_dynsym_name(d, int(k));
    return int(s && std::strcmp(s, static_cast<const char *>(n)) == 0);
  };
  long k = obj_hash_walk(o, elfhash(name), same, const_cast<char *>(name));
  return k > 0 ? k : -1;
}

const plat::Codec &text_codec(const obj *o) { return plat::codec(o->o_aux_order); }

// --------------------------------------------------------- the text end ----
namespace {

uint32_t round4(uint32_t x) { return (x + 3) & ~3u; }

// The data segment's program header of an ELF copy: its address and
// alignment; false when there is none.
bool elf_data_segment(obj *n, uint32_t &vaddr, uint32_t &align) {
  Elf32_Ehdr eh;
  if (!obj_contains(n, obj_pelfhdr(n), Elf32_Ehdr::kSize)) return false;
  eh.read(obj_pelfhdr(n), obj_codec(n));
  for (int i = 0; i < eh.e_phnum; ++i) {
    unsigned char *p = obj_pproghdr(n) + size_t(i) * PHDRSZ;
    if (!obj_contains(n, p, PHDRSZ)) return false;
    Elf32_Phdr ph;
    ph.read(p, obj_codec(n));
    if (ph.p_type == PT_LOAD && (ph.p_flags & 6) == 6 && ph.p_vaddr == obj_data_start(n)) {
      vaddr = ph.p_vaddr;
      align = ph.p_align;
      return true;
    }
  }
  return false;
}

// Section headers of a rewrite copy by index.
int section_count(obj *n) { return obj_nsections(n); }
unsigned char *section_at(obj *n, int i) {
  size_t sz = obj_otype(n) == OT_COFF ? SCNHSZ : SHDRSZ;
  unsigned char *base = obj_otype(n) == OT_COFF ? obj_pscnhdr(n) : obj_psecthdr(n);
  if (!base) return nullptr;
  unsigned char *p = base + size_t(i) * sz;
  return obj_contains(n, p, sz) ? p : nullptr;
}

}  // namespace

// The table goes after everything the text segment holds.  An ELF data
// segment must stay at a file offset congruent to its address modulo its
// alignment, and the text may not run into it: the text grows by whole
// alignment units when the data follows it, and not at all past the data.
TextRoom grow_text(obj *n, uint32_t bytes) {
  uint64_t old_end = uint64_t(obj_text_start(n)) + obj_text_size(n);
  uint64_t start = (old_end + 3) & ~uint64_t(3);
  uint64_t inc = start - old_end + bytes;
  uint64_t limit = 0;  // the address the text may not pass, 0 for none
  if (obj_otype(n) == OT_ELF) {
    uint32_t dv = 0, align = 0;
    if (elf_data_segment(n, dv, align) && dv >= old_end) {
      if (align > 1) {
        uint64_t have = (uint64_t(obj_text_size(n)) + inc) % align, want = dv % align;
        inc += (want + align - have) % align;
      }
      limit = dv;
    }
  } else if (obj_data_start(n) > obj_text_start(n) && obj_data_start(n) >= old_end) {
    limit = obj_data_start(n);
  }
  if ((limit && old_end + inc > limit) || old_end + inc > 0xffffffffu ||
      obj_extend_text_segment(n, long(inc)) != 0)
    die(msg::kNoRoomInText, name_of(n), unsigned(bytes));
  return TextRoom{uint32_t(start), uint32_t(old_end + inc)};
}

uint32_t take_room(TextRoom &r, uint32_t size) {
  uint32_t at = r.next;
  if (uint64_t(at) + round4(size) > r.end) die(msg::kNoRoomInText, name_of(cur_obj), unsigned(size));
  r.next = at + round4(size);
  return at;
}

void update_scnhdr(obj *n, const char *name, uint32_t size, uint32_t address) {
  unsigned char *h = obj_find_section(n, name);
  if (!h || obj_otype(n) != OT_COFF) return;
  const plat::Codec &c = obj_codec(n);
  scnhdr moved;
  moved.read(h, c);
  for (int i = 0, k = section_count(n); i < k && moved.s_scnptr != 0; ++i) {
    unsigned char *p = section_at(n, i);
    if (!p || p == h) continue;
    scnhdr s;
    s.read(p, c);
    if (s.s_scnptr == 0 || uint64_t(uint32_t(s.s_scnptr)) + uint32_t(s.s_size) != uint32_t(moved.s_scnptr))
      continue;
    if (std::strncmp(s.s_name, ".dynamic", 8) == 0) old_dynamic_size = uint32_t(s.s_size);
    s.s_size += moved.s_size;
    s.write(p, c);
    break;
  }
  moved.s_size = int32_t(size);
  moved.s_vaddr = moved.s_paddr = int32_t(address);
  moved.s_scnptr = int32_t(address - obj_base_address(n));
  moved.write(h, c);
}

void move_elf_section(obj *n, const char *name, uint32_t old_addr, uint32_t size, uint32_t address) {
  if (obj_otype(n) != OT_ELF) return;
  unsigned char *h = obj_find_section(n, name);
  if (!h) return;
  Elf32_Shdr s;
  s.read(h, obj_codec(n));
  if (s.sh_addr != old_addr) return;
  s.sh_addr = address;
  s.sh_size = size;
  s.write(h, obj_codec(n));
}

namespace {

// The sections the text end was found from; each is printed as a trace.
const char *const kTextSections[] = {".dynstr", ".dynsym", ".text", ".init",
                                     ".fini",   ".rdata",  ".liblist", ".dynamic"};

void print_text_end(obj *n) {
  for (const char *name : kTextSections) {
    unsigned char *h = obj_find_section(n, name);
    if (!h) continue;
    std::printf(msg::kTextEnd, name, unsigned(section_vaddr(n, h) + section_size(n, h)));
  }
}

}  // namespace

void install_strtab(obj *n, const std::vector<char> &table, TextRoom &room) {
  uint32_t size = uint32_t(table.size());
  print_text_end(n);
  uint32_t at = take_room(room, size);
  unsigned char *p = obj_vtop(n, at);
  if (!obj_contains(n, p, size)) die(msg::kNoRoomInText, name_of(n), unsigned(size));
  unsigned char *strtab = dyn_entry(n, DT_STRTAB);
  if (!strtab || !dyn_entry(n, DT_STRSZ)) die(msg::kMissingDynTag, name_of(n), strtab ? "DT_STRSZ" : "DT_STRTAB");
  uint32_t old_addr = obj_codec(n).r32(strtab + 4);
  char *old = obj_dynstr(n);
  size_t old_size = size_t(obj_dynstrsz(n) > 0 ? obj_dynstrsz(n) : 0);
  std::memcpy(p, table.data(), size);
  update_scnhdr(n, ".dynstr", size, at);
  move_elf_section(n, ".dynstr", old_addr, size, at);
  set_dyn(n, DT_STRTAB, at, "DT_STRTAB");
  auto *fresh = reinterpret_cast<char *>(p);
  // The names the descriptor holds keep their offsets in the new table.
  auto rebase = [&](char *s) -> char * {
    if (s && old && s >= old && size_t(s - old) < old_size) return fresh + (s - old);
    return s;
  };
  obj_set_soname(n, rebase(obj_soname(n)));
  obj_set_rpath(n, rebase(obj_rpath(n)));
  obj_set_dynstr_address(n, fresh);
  obj_set_dynstrsz(n, int(size));
}

// ---------------------------------------------------- interface version ----
namespace {

// Dynamic tags whose values are offsets into the dynamic string table.
constexpr int32_t kStringTags[] = {DT_NEEDED, DT_SONAME, DT_RPATH, 29 /* DT_RUNPATH */,
                                   0x6ffffefa /* DT_CONFIG */, 0x6ffffefb /* DT_DEPAUDIT */,
                                   0x6ffffefc /* DT_AUDIT */, 0x7ffffffd /* DT_AUXILIARY */,
                                   0x7fffffff /* DT_FILTER */};
// Tables that name strings in ways this program does not read (symbol
// versions): with one of them present every string counts as shared.
constexpr int32_t kOpaqueTags[] = {0x6ffffffc /* DT_VERDEF */, 0x6ffffffe /* DT_VERNEED */};

// True when another name uses any of the bytes [off, off + len) of the
// dynamic string table, so that the string there cannot be overwritten.
bool string_shared(obj *o, uint32_t off, uint32_t len) {
  const char *tab = obj_dynstr(o);
  if (off > 0 && tab[off - 1] != '\0') return true;  // the tail of another string
  auto inside = [&](uint32_t r) { return r >= off && r < off + len; };
  const plat::Codec &c = obj_codec(o);
  DynSpan d = dyn_span(o);
  for (size_t k = 0; k < d.slots; ++k) {
    int32_t tag = int32_t(c.r32(d.p + 8 * k));
    uint32_t v = c.r32(d.p + 8 * k + 4);
    if (tag == DT_NULL) break;
    for (int32_t t : kOpaqueTags)
      if (tag == t) return true;
    for (int32_t t : kStringTags)
      if (tag == t && inside(v)) return true;
  }
  for (int i = 0; i < obj_dynsymcount(o); ++i) {
    unsigned char *s = obj_dynsym(o) + size_t(i) * Elf32_Sym::kSize;
    if (!obj_contains(o, s, Elf32_Sym::kSize)) break;
    if (inside(c.r32(s))) return true;
  }
  if (dyn_entry(o, DT_MIPS_LIBLIST)) {
    for (int i = 0; i < obj_liblistcount(o); ++i) {
      unsigned char *l = obj_liblist(o) + size_t(i) * Elf32_Lib::kSize;
      if (!obj_contains(o, l, Elf32_Lib::kSize)) break;
      if (inside(c.r32(l)) || inside(c.r32(l + 12))) return true;
    }
  }
  return false;
}

}  // namespace

IversionPlan plan_iversion(obj *o, const char *version) {
  uint32_t off = obj_iversion(o);
  const char *old = off ? obj_interface_version(o) : nullptr;
  if (!old) die("%s", msg::kNoIversion);
  IversionPlan p;
  p.offset = off;
  uint32_t len = uint32_t(std::strlen(old));
  p.in_place = len >= std::strlen(version) && !string_shared(o, off, len + 1);
  return p;
}

std::vector<char> apply_iversion(obj *n, const IversionPlan &plan, const char *version) {
  size_t vlen = std::strlen(version);
  if (plan.in_place) {
    char *s = obj_dynstring(n, long(plan.offset));
    if (!s || !obj_contains(n, s, vlen + 1)) die("%s", msg::kNoIversion);
    std::memcpy(s, version, vlen + 1);
    return {};
  }
  const char *tab = obj_dynstr(n);
  size_t size = size_t(obj_dynstrsz(n) > 0 ? obj_dynstrsz(n) : 0);
  if (!obj_contains(n, tab, size)) die("%s", msg::kNoIversion);
  std::vector<char> grown(tab, tab + size);
  grown.insert(grown.end(), version, version + vlen + 1);
  set_dyn(n, DT_MIPS_IVERSION, uint32_t(size), "DT_MIPS_IVERSION");
  obj_set_iversion(n, uint32_t(size));
  new_strsz = uint32_t(grown.size());
  return grown;
}

// --------------------------------------------------- library replacement ----
void forbid_library_replacement(obj *o) {
  long k = lookup_dynsym(o, "__dynamic_link_loc");
  uint32_t at = k > 0 ? obj_dynsym_value(o, int(k)) : 0;
  if (k <= 0 || at <= obj_text_start(o)) {
    error_text(msg::kNoDynLinkLoc);
    exit_code = 1;
    return;
  }
  const plat::Codec &c = text_codec(o);
  for (uint32_t i = 0; i < 1000; ++i) {
    unsigned char *w = obj_vtop(o, at + 4 * i);
    unsigned char *next = obj_vtop(o, at + 4 * i + 4);
    if (!obj_contains(o, w, 4) || !obj_contains(o, next, 4)) break;
    if (c.r32(w) != 0x3C080000) continue;
    uint32_t second = c.r32(next);
    if (second == 0x25080002) {
      c.w32(next, 0x25080001);
      return;
    }
    if (second == 0x25080000 || second == 0x25080001) return;
  }
  profmsg::error(msg::kNoDynLinkInsn, at);
  exit_code = 1;
}
