// The descriptor's accessors: field readers and writers, derived values,
// elements of the dynamic tables, and sections of either kind.
#include <cstring>

#include "libobj/symrec.h"
#include "objint.h"

// ------------------------------------------------ readers and writers ----
int obj_otype(obj *o) { return o->o_type; }
unsigned char *obj_pfilehdr(obj *o) { return o->o_pfilehdr; }
unsigned char *obj_paouthdr(obj *o) { return o->o_paouthdr; }
unsigned char *obj_pscnhdr(obj *o) { return o->o_pscnhdr; }
unsigned char *obj_phdrr(obj *o) { return o->o_phdrr; }
unsigned char *obj_psymr(obj *o) { return o->o_psymr; }
unsigned char *obj_pextr(obj *o) { return o->o_pextr; }
unsigned char *obj_pelfhdr(obj *o) { return o->o_pelfhdr; }
unsigned char *obj_pproghdr(obj *o) { return o->o_pproghdr; }
unsigned char *obj_psecthdr(obj *o) { return o->o_psecthdr; }
long obj_symbol_base(obj *o) { return o->o_symbol_base; }
long obj_file_base(obj *o) { return o->o_file_base; }
long obj_procedure_base(obj *o) { return o->o_procedure_base; }
long obj_type_base(obj *o) { return o->o_type_base; }

uint32_t obj_base_address(obj *o) { return o->o_base_address; }
void obj_set_base_address(obj *o, uint32_t v) { o->o_base_address = v; }
// Section file offsets are added to o_praw to reach their bytes; obj_section_bits and section_rel
// give up when it is null.
unsigned char *obj_map_address(obj *o) { return o->o_praw; }
void obj_set_map_address(obj *o, unsigned char *p) { o->o_praw = p; }

unsigned char *obj_hash(obj *o) { return o->o_hash; }
// The bare table pointer, with no bounds attached; obj_dynstring is the checked way to one string.
char *obj_dynstr(obj *o) { return reinterpret_cast<char *>(o->o_str); }
unsigned char *obj_dynsym(obj *o) { return o->o_dsym; }
unsigned char *obj_msym(obj *o) { return o->o_msym; }
unsigned char *obj_got(obj *o) { return o->o_got; }
unsigned char *obj_dynrel(obj *o) { return o->o_rel; }
unsigned char *obj_liblist(obj *o) { return o->o_libl; }
unsigned char *obj_conflict(obj *o) { return o->o_conf; }
void obj_set_hash_address(obj *o, unsigned char *p) { o->o_hash = p; }
void obj_set_dynstr_address(obj *o, char *p) { o->o_str = reinterpret_cast<unsigned char *>(p); }
void obj_set_dynsym_address(obj *o, unsigned char *p) { o->o_dsym = p; }
void obj_set_msym_address(obj *o, unsigned char *p) { o->o_msym = p; }
void obj_set_got_address(obj *o, unsigned char *p) { o->o_got = p; }
void obj_set_dynrel_address(obj *o, unsigned char *p) { o->o_rel = p; }
void obj_set_liblist_address(obj *o, unsigned char *p) { o->o_libl = p; }
void obj_set_conflict_address(obj *o, unsigned char *p) { o->o_conf = p; }
unsigned char *obj_extgot(obj *o) { return o->o_extgot; }
void obj_set_extgot(obj *o, unsigned char *p) { o->o_extgot = p; }

int obj_locgotcount(obj *o) { return o->o_locgotno; }
int obj_unrefextno(obj *o) { return o->o_unrefextno; }
int obj_gotsym(obj *o) { return o->o_gotsym; }
void obj_set_locgotcount(obj *o, int v) { o->o_locgotno = v; }
void obj_set_unrefextno(obj *o, int v) { o->o_unrefextno = v; }
void obj_set_gotsym(obj *o, int v) { o->o_gotsym = v; }

uint32_t obj_timestamp(obj *o) { return o->o_tstamp; }
uint32_t obj_ichecksum(obj *o) { return o->o_ichksum; }
uint32_t obj_iversion(obj *o) { return o->o_iversion; }
uint32_t obj_dynflags(obj *o) { return o->o_dyflags; }
uint32_t obj_rldversion(obj *o) { return o->o_rldver; }
void obj_set_timestamp(obj *o, uint32_t v) { o->o_tstamp = v; }
void obj_set_ichecksum(obj *o, uint32_t v) { o->o_ichksum = v; }
void obj_set_iversion(obj *o, uint32_t v) { o->o_iversion = v; }
void obj_set_dynflags(obj *o, uint32_t v) { o->o_dyflags = v; }
void obj_set_rldversion(obj *o, uint32_t v) { o->o_rldver = v; }

int obj_dynrelsz(obj *o) { return o->o_rlsize; }
int obj_dynrelent(obj *o) { return o->o_rlent; }
int obj_dynsymcount(obj *o) { return o->o_symcount; }
int obj_dynsyment(obj *o) { return o->o_syent; }
int obj_dynstrsz(obj *o) { return o->o_stsize; }
int obj_liblistcount(obj *o) { return o->o_llcount; }
int obj_conflictcount(obj *o) { return o->o_cfcount; }
void obj_set_dynrelsz(obj *o, int v) { o->o_rlsize = v; }
void obj_set_dynrelent(obj *o, int v) { o->o_rlent = v; }
void obj_set_dynsymcount(obj *o, int v) { o->o_symcount = v; }
void obj_set_dynsyment(obj *o, int v) { o->o_syent = v; }
void obj_set_dynstrsz(obj *o, int v) { o->o_stsize = v; }
void obj_set_liblistcount(obj *o, int v) { o->o_llcount = v; }
void obj_set_conflictcount(obj *o, int v) { o->o_cfcount = v; }

char *obj_rpath(obj *o) { return o->o_rpath; }
char *obj_soname(obj *o) { return o->o_soname; }
char *obj_name(obj *o) { return o->o_name; }
char *obj_path(obj *o) { return o->o_path; }
void obj_set_rpath(obj *o, char *s) { o->o_rpath = s; }
void obj_set_soname(obj *o, char *s) { o->o_soname = s; }
void obj_set_path(obj *o, char *s) { o->o_path = s; }

uint32_t obj_text_start(obj *o) { return o->o_text_start; }
uint32_t obj_text_size(obj *o) { return o->o_text_size; }
uint32_t obj_data_start(obj *o) { return o->o_data_start; }
uint32_t obj_bss_start(obj *o) { return o->o_bss_start; }
uint32_t obj_bss_size(obj *o) { return o->o_bss_size; }
void obj_set_text_start(obj *o, uint32_t v) { o->o_text_start = v; }
void obj_set_text_size(obj *o, uint32_t v) { o->o_text_size = v; }
void obj_set_data_start(obj *o, uint32_t v) { o->o_data_start = v; }
void obj_set_bss_start(obj *o, uint32_t v) { o->o_bss_start = v; }
void obj_set_bss_size(obj *o, uint32_t v) { o->o_bss_size = v; }

uint32_t obj_init_address(obj *o) { return o->o_init; }
uint32_t obj_fini_address(obj *o) { return o->o_fini; }
uint32_t obj_entry_address(obj *o) { return o->o_entry; }
uint32_t obj_rld_map(obj *o) { return o->o_rld_map; }
int obj_fd(obj *o) { return o->o_fd; }
void obj_set_init_address(obj *o, uint32_t v) { o->o_init = v; }
void obj_set_fini_address(obj *o, uint32_t v) { o->o_fini = v; }
void obj_set_entry_address(obj *o, uint32_t v) { o->o_entry = v; }
void obj_set_rld_map(obj *o, uint32_t v) { o->o_rld_map = v; }
void obj_set_fd(obj *o, int fd) { o->o_fd = fd; }

int obj_rldflags(obj *o) { return o->o_rldflag; }
// Adds bits to those already there: 2 set on 1 leaves 3. Clearing takes obj_unset_rldflag.
void obj_set_rldflag(obj *o, int bits) { o->o_rldflag |= bits; }
void obj_unset_rldflag(obj *o, int bits) { o->o_rldflag &= ~bits; }

// -------------------------------------------------------- derived values ----
intptr_t obj_map_diff(obj *o) {
  // Added to a pointer into the image, the result gives the target address. Both sides are made
  // signed first because the image often lies above its base address: base 0x400000 with the image
  // at 0x10000000 gives -0xFC00000.
  return intptr_t(o->o_base_address) - intptr_t(reinterpret_cast<uintptr_t>(o->o_praw));
}
intptr_t obj_map_diff_trovan(obj *o) { return o->o_mode == OM_EXECUTE ? obj_map_diff(o) : 0; }
// Derived at each call, so moving either start changes it: 0x10000000 and 0x10002000 give 0x2000.
// The bss start must not lie below the data start, or the unsigned difference wraps.
uint32_t obj_data_size(obj *o) { return o->o_bss_start - o->o_data_start; }
char *obj_dynstrtab(obj *o) { return reinterpret_cast<char *>(o->o_str); }

char *obj_dynstring(obj *o, long offset) {
  // A table size of zero or less refuses every offset here, before a pointer is formed.
  if (!o->o_str || offset < 0 || offset >= o->o_stsize) return nullptr;
  char *s = reinterpret_cast<char *>(o->o_str) + offset;
  // When the whole table is not within the descriptor's storage, it cannot be scanned up to
  // o_stsize, so obj_cstr decides on the string instead.
  if (!obj_contains(o, o->o_str, size_t(o->o_stsize))) return obj_cstr(o, s);
  // The string must end inside the table: with a size of 10 and offset 7, only three bytes are
  // searched for the NUL, and without one the result is null.
  return std::memchr(s, 0, size_t(o->o_stsize - offset)) ? s : nullptr;
}

// The stored version is an offset into the dynamic strings, as is o_iversion below, so either
// result is null when that offset is outside the table.
char *obj_rldversion_string(obj *o) { return obj_dynstring(o, long(o->o_rldver)); }
char *obj_interface_version(obj *o) { return obj_dynstring(o, long(o->o_iversion)); }
// A count of -1 is a marker, not a size. The element readers need no special case for it, since
// elem refuses every index against a negative count.
int obj_conflict_foreign(obj *o) { return o->o_cfcount == -1; }
int obj_liblist_foreign(obj *o) { return o->o_llcount == -1; }
// These flag tests return the masked bit itself, so compare with zero, not with 1.
int obj_is_mapped(obj *o) { return o->o_rldflag & ORF_MAPPED; }
int obj_was_modified(obj *o) { return o->o_rldflag & ORF_MODIFIED; }
int obj_chksum_changed(obj *o) { return o->o_rldflag & ORF_CHKSUM; }
int obj_was_moved(obj *o) { return o->o_rldflag & ORF_MOVED; }
int obj_followed_csc(obj *o) { return o->o_rldflag & ORF_CSC; }
int obj_msym_exists(obj *o) { return o->o_msym != nullptr; }
int obj_msym_not_exists(obj *o) { return o->o_msym == nullptr; }

long hdr_symptr(obj *o) {
  // Gives 0 both for a descriptor that is not COFF and for a file header that cannot be read.
  filehdr fh;
  return o->o_type == OT_COFF && obj_get(o, o->o_pfilehdr, fh) ? fh.f_symptr : 0;
}

// ------------------------------------------------------ table elements ----
namespace {

// Element i of a table of count entries of size bytes, 0 when i is not one
// of them or the entry is not inside the descriptor's storage.
unsigned char *elem(obj *o, unsigned char *base, long i, long count, size_t size) {
  // The index is checked before the address is formed. The count alone is not enough, as it can
  // come from the image itself (the hash table's does), hence the storage check after it.
  if (!base || i < 0 || i >= count) return nullptr;
  unsigned char *p = base + size_t(i) * size;
  return obj_contains(o, p, size) ? p : nullptr;
}

uint32_t word_at(obj *o, unsigned char *p, size_t off) {
  // A missing entry reads as 0, so callers cannot tell it from a stored 0. The offset must lie
  // within the entry size that elem checked.
  return p ? obj_codec(o).r32(p + off) : 0;
}

unsigned char *dynsym(obj *o, int i) { return elem(o, o->o_dsym, i, o->o_symcount, Elf32_Sym::kSize); }
// The msym table runs parallel to the dynamic symbols, one entry for each, so o_symcount bounds
// both.
unsigned char *msym(obj *o, int i) { return elem(o, o->o_msym, i, o->o_symcount, Elf32_Msym::kSize); }
unsigned char *lib(obj *o, int i) { return elem(o, o->o_libl, i, o->o_llcount, Elf32_Lib::kSize); }

}  // namespace

char *obj_dynsym_name(obj *o, int i) {
  unsigned char *p = dynsym(o, i);
  // The entry is tested before its first word is used: word_at would turn a missing entry into
  // offset 0, which can be a valid string.
  return p ? obj_dynstring(o, long(word_at(o, p, 0))) : nullptr;
}
// Offsets follow the ELF symbol layout: name at 0, value at 4, size at 8, then the info byte at 12
// and the section index at 14.
uint32_t obj_dynsym_value(obj *o, int i) { return word_at(o, dynsym(o, i), 4); }
uint32_t obj_dynsym_size(obj *o, int i) { return word_at(o, dynsym(o, i), 8); }
unsigned obj_sym_info(obj *o, int i) {
  unsigned char *p = dynsym(o, i);
  return p ? p[12] : 0;
}
unsigned obj_sym_shndx(obj *o, int i) {
  unsigned char *p = dynsym(o, i);
  return p ? obj_codec(o).r16(p + 14) : 0;
}

uint32_t obj_dynsym_hash_value(obj *o, int i) {
  if (o->o_msym) {
    // A stored hash of 0 counts as not filled in, and an index outside the table also reads as 0;
    // both fall through to get_dynsym_hash_value.
    uint32_t h = obj_msym_ms_hash_value(o, i);
    if (h) return h;
  }
  return get_dynsym_hash_value(o, i);
}

uint32_t obj_msym_ms_hash_value(obj *o, int i) { return word_at(o, msym(o, i), 0); }
uint32_t obj_msym_ms_info(obj *o, int i) { return word_at(o, msym(o, i), 4); }
void obj_set_msym_ms_hash_value(obj *o, int i, uint32_t v) {
  // A write to an entry that does not exist is dropped without a report, here and in the other
  // element setters.
  if (unsigned char *p = msym(o, i)) obj_codec(o).w32(p, v);
}
void obj_set_msym_ms_info(obj *o, int i, uint32_t v) {
  if (unsigned char *p = msym(o, i)) obj_codec(o).w32(p + 4, v);
}
// The index is the upper 24 bits of the info word: 0x1203 gives 0x12. Symbols without an msym
// entry give 0.
uint32_t obj_dynsym_rel_index(obj *o, int i) { return obj_msym_ms_info(o, i) >> 8; }

// The hash table opens with two words, the bucket count and the chain count; both must be in
// storage before either is read. Without them the counts are 0 and each bucket or chain look-up
// gives 0.
uint32_t obj_nbucket(obj *o) { return obj_contains(o, o->o_hash, 8) ? word_at(o, o->o_hash, 0) : 0; }
uint32_t obj_nchain(obj *o) { return obj_contains(o, o->o_hash, 8) ? word_at(o, o->o_hash, 4) : 0; }
uint32_t obj_hash_bucket(obj *o, int i) {
  // Buckets start right after the two count words, at byte 8.
  return word_at(o, elem(o, o->o_hash ? o->o_hash + 8 : nullptr, i, long(obj_nbucket(o)), 4), 0);
}
uint32_t obj_hash_chain(obj *o, int i) {
  // Chains follow the last bucket, so their place depends on the bucket count: three buckets put
  // them at byte 8 + 12 = 20.
  unsigned char *chains = o->o_hash ? o->o_hash + 8 + 4 * size_t(obj_nbucket(o)) : nullptr;
  return word_at(o, elem(o, chains, i, long(obj_nchain(o)), 4), 0);
}

// Returns the index of the first symbol that match accepts, 0 when the chain ends without one or
// there are no buckets, and -1 when the chain is broken. Index 0 can stand for "not found" because
// it ends chains and is never offered to match.
long obj_hash_walk(obj *o, uint32_t hash, obj_hash_match match, void *arg) {
  uint32_t nb = obj_nbucket(o), nc = obj_nchain(o);
  if (nb == 0) return 0;
  // Hash 10 with four buckets starts at bucket 2.
  uint32_t k = obj_hash_bucket(o, int(hash % nb));
  // Distinct members are at most nchain - 1 (index 0 ends a chain), so one
  // more step than that means the chain comes back on itself.
  for (uint32_t steps = 0; k != 0; ++steps) {
    // Tested before match is called, so match never sees an index at or above the chain count.
    // Without this, obj_hash_chain would read such an index as 0 and a broken chain would look
    // like a normal end.
    if (k >= nc || steps >= nc) return -1;
    if (match(o, k, arg)) return long(k);
    k = obj_hash_chain(o, int(k));
  }
  return 0;
}

namespace {
// Local entries plus one for each symbol from o_gotsym on: 5 local, 20 symbols and o_gotsym 12
// give 5 + 8 = 13.
long got_entries(obj *o) { return long(o->o_locgotno) + (o->o_symcount - o->o_gotsym); }
}  // namespace

uint32_t obj_locgot(obj *o, int i) {
  return word_at(o, elem(o, o->o_got, i, o->o_locgotno, 4), 0);
}
void obj_set_local_got(obj *o, int i, uint32_t v) {
  if (unsigned char *p = elem(o, o->o_got, i, o->o_locgotno, 4)) obj_codec(o).w32(p, v);
}
uint32_t obj_dynsym_got(obj *o, int i) {
  // Global entries are in symbol order from o_gotsym: with o_gotsym 12, symbol 14 has slot 2. A
  // symbol below o_gotsym gets a negative slot, which elem refuses.
  long k = long(i) - o->o_gotsym;
  // o_extgot is indexed from the first global entry, so the local count is taken off again to
  // leave the number of globals.
  return word_at(o, elem(o, o->o_extgot, k, got_entries(o) - o->o_locgotno, 4), 0);
}
void obj_set_dynsym_got(obj *o, int i, uint32_t v) {
  long k = long(i) - o->o_gotsym;
  if (unsigned char *p = elem(o, o->o_extgot, k, got_entries(o) - o->o_locgotno, 4))
    obj_codec(o).w32(p, v);
}

uint32_t obj_rel_off(obj *o, int i) {
  // o_rlsize is in bytes, so 80 bytes of 8-byte entries make ten, and a partial entry at the end
  // is not counted. Casting the entry size to long keeps the division signed, so a negative size
  // admits no index.
  return word_at(o, elem(o, o->o_rel, i, o->o_rlsize / long(Elf32_Rel::kSize), Elf32_Rel::kSize), 0);
}
uint32_t obj_rel_info(obj *o, int i) {
  // The info word comes back undivided, with symbol index and relocation type still packed
  // together.
  return word_at(o, elem(o, o->o_rel, i, o->o_rlsize / long(Elf32_Rel::kSize), Elf32_Rel::kSize), 4);
}
uint32_t obj_conflict_symbol(obj *o, int i) {
  return word_at(o, elem(o, o->o_conf, i, o->o_cfcount, 4), 0);
}

char *obj_liblist_name(obj *o, int i) {
  unsigned char *p = lib(o, i);
  return p ? obj_dynstring(o, long(word_at(o, p, 0))) : nullptr;
}
uint32_t obj_liblist_tstamp(obj *o, int i) { return word_at(o, lib(o, i), 4); }
uint32_t obj_liblist_csum(obj *o, int i) { return word_at(o, lib(o, i), 8); }
// This is the raw string offset; obj_liblist_version_str turns the same word into text.
uint32_t obj_liblist_version(obj *o, int i) { return word_at(o, lib(o, i), 12); }
char *obj_liblist_version_str(obj *o, int i) {
  unsigned char *p = lib(o, i);
  return p ? obj_dynstring(o, long(word_at(o, p, 12))) : nullptr;
}
uint32_t obj_liblist_flags(obj *o, int i) { return word_at(o, lib(o, i), 16); }

namespace {
bool str_differ(const char *a, const char *b) {
  // Two missing strings count as equal, one missing string as different; strcmp must not be given
  // a null.
  if (!a || !b) return a != b;
  return std::strcmp(a, b) != 0;
}
}  // namespace

// Here and in the three checks below, o holds the actual values and entry i of lobj's library list
// holds the recorded ones. The result is nonzero when they differ.
int obj_interface_not_match(obj *o, obj *lobj, int i) {
  return str_differ(obj_interface_version(o), obj_liblist_version_str(lobj, i));
}
int obj_checksum_not_match(obj *o, obj *lobj, int i) {
  // A missing entry reads as checksum 0, so it still matches an o whose checksum is 0.
  return obj_liblist_csum(lobj, i) != o->o_ichksum;
}
int obj_name_not_match(obj *o, obj *lobj, int i) {
  return str_differ(obj_liblist_name(lobj, i), o->o_soname);
}
int obj_tstamp_not_match(obj *o, obj *lobj, int i) {
  return obj_liblist_tstamp(lobj, i) != o->o_tstamp;
}
int obj_different_name(obj *a, obj *b) { return str_differ(a->o_soname, b->o_soname); }

// ------------------------------------------------------------ sections ----
int obj_section_count(obj *o) {
  // The count is 0 while the header table is absent, which lets loops over the sections skip the
  // descriptor without a test of their own.
  if (o->o_type == OT_COFF) return o->o_pscnhdr ? obj_nsections(o) : 0;
  if (o->o_type == OT_ELF) return o->o_psecthdr ? obj_nsections(o) : 0;
  return 0;
}

unsigned char *obj_shdr_at(obj *o, int i) {
  if (i < 0 || i >= obj_section_count(o)) return nullptr;
  unsigned char *base = o->o_type == OT_COFF ? o->o_pscnhdr : o->o_psecthdr;
  unsigned char *p = base + size_t(i) * (o->o_type == OT_COFF ? SCNHSZ : SHDRSZ);
  // COFF and ELF section headers are both 40 bytes, so one size serves the check for either kind.
  return obj_contains(o, p, SCNHSZ) ? p : nullptr;
}

void obj_section(Elf32_Shdr *out, obj *o, int i) {
  *out = Elf32_Shdr{};
  if (o->o_type != OT_ELF) return;
  obj_get(o, obj_shdr_at(o, i), *out);
}

int obj_shstrndx(obj *o) {
  Elf32_Ehdr eh;
  // Index 0 is ELF's undefined section, so 0 doubles as "no section-name table".
  return o->o_type == OT_ELF && obj_get(o, o->o_pelfhdr, eh) ? eh.e_shstrndx : 0;
}

namespace {

// The section-name table: the image's copy, or in a rewrite copy the table
// that will be written.
const char *shstrtab(obj *o, size_t &len) {
  int k = obj_shstrndx(o);
  Elf32_Shdr sh;
  if (k == 0 || !obj_get(o, obj_shdr_at(o, k), sh)) return nullptr;
  if (o->o_mode == OM_WRITE) {
    obj_extra *x = objx(o);
    // The header index also selects the buffer; a section with no buffer has no names to give.
    if (size_t(k) >= x->sec_buf.size() || !x->sec_buf[size_t(k)]) return nullptr;
    len = sh.sh_size;
    return reinterpret_cast<const char *>(x->sec_buf[size_t(k)]);
  }
  if (!o->o_praw || !obj_contains(o, o->o_praw + sh.sh_offset, sh.sh_size)) return nullptr;
  len = sh.sh_size;
  return reinterpret_cast<const char *>(o->o_praw + sh.sh_offset);
}

const char *elf_name(obj *o, uint32_t off) {
  size_t len = 0;
  const char *t = shstrtab(o, len);
  // The name must end within the table: at offset 15 of 20 bytes, the NUL has to be among the last
  // five.
  if (!t || off >= len || !std::memchr(t + off, 0, len - off)) return nullptr;
  return t + off;
}

// COFF names may fill all eight bytes; hand out NUL-terminated copies from
// a small ring so that a few names can be held at once.
const char *coff_name(const unsigned char *hdr) {
  static char ring[8][9];
  static int next = 0;
  // The index wraps at eight, so a returned name lasts until the eighth later call overwrites it.
  // Copy it to keep it longer.
  char *b = ring[next++ & 7];
  std::memcpy(b, hdr, 8);
  b[8] = '\0';
  return b;
}

}  // namespace

const char *obj_section_index_name(obj *o, int i) {
  // Never returns null, so the result can be printed as it is: "N/A" means there is no name table,
  // as for any COFF descriptor, and an empty string means this header or name could not be read.
  if (obj_shstrndx(o) == 0) return "N/A";
  Elf32_Shdr sh;
  if (!obj_get(o, obj_shdr_at(o, i), sh)) return "";
  const char *n = elf_name(o, sh.sh_name);
  return n ? n : "";
}

const char *obj_section_name(obj *o, const unsigned char *shdr) {
  Elf32_Shdr sh;
  if (!obj_get(o, shdr, sh)) return nullptr;
  return elf_name(o, sh.sh_name);
}

unsigned char *obj_section_bits(obj *o, const unsigned char *shdr) {
  Elf32_Shdr sh;
  if (!o->o_praw || !obj_get(o, shdr, sh)) return nullptr;
  unsigned char *p = o->o_praw + sh.sh_offset;
  // A NOBITS section takes no room in the file, so its sh_size must not be measured against the
  // image; length 0 checks just the position.
  return obj_contains(o, p, sh.sh_type == SHT_NOBITS ? 0 : sh.sh_size) ? p : nullptr;
}

unsigned char *obj_section_index_bits(obj *o, int i) {
  return obj_section_bits(o, obj_shdr_at(o, i));
}

uint32_t section_vaddr(obj *o, const unsigned char *hdr) {
  if (o->o_type == OT_COFF) {
    scnhdr s;
    return obj_get(o, hdr, s) ? uint32_t(s.s_vaddr) : 0;
  }
  Elf32_Shdr sh;
  return obj_get(o, hdr, sh) ? sh.sh_addr : 0;
}

uint32_t section_size(obj *o, const unsigned char *hdr) {
  if (o->o_type == OT_COFF) {
    scnhdr s;
    return obj_get(o, hdr, s) ? uint32_t(s.s_size) : 0;
  }
  Elf32_Shdr sh;
  return obj_get(o, hdr, sh) ? sh.sh_size : 0;
}

const char *section_name(obj *o, const unsigned char *hdr) {
  // A COFF name is a short-lived copy from the ring, while an ELF name points into the name table
  // itself.
  if (o->o_type == OT_COFF) return obj_contains(o, hdr, SCNHSZ) ? coff_name(hdr) : nullptr;
  return obj_section_name(o, hdr);
}

unsigned char *section_raw(obj *o, const unsigned char *hdr) {
  if (o->o_type == OT_COFF) {
    scnhdr s;
    if (!obj_get(o, hdr, s) || s.s_size == 0) return nullptr;
    // A rewrite copy is reached by address, not by the file offset that the header still carries.
    if (o->o_mode == OM_WRITE) return obj_vtop(o, uint32_t(s.s_vaddr));
    unsigned char *p = o->o_praw + uint32_t(s.s_scnptr);
    return obj_contains(o, p, uint32_t(s.s_size)) ? p : nullptr;
  }
  Elf32_Shdr sh;
  if (!obj_get(o, hdr, sh) || sh.sh_size == 0 || sh.sh_type == SHT_NOBITS) return nullptr;
  if (o->o_mode == OM_WRITE) {
    // Only allocated sections have an address to look up; the others are found by section number
    // in sec_buf.
    if (sh.sh_flags & SHF_ALLOC) return obj_vtop(o, sh.sh_addr);
    obj_extra *x = objx(o);
    // Recovers the section number from the header's position, so hdr must point into this
    // descriptor's own table: 120 bytes in is section 3.
    size_t k = size_t((hdr - o->o_psecthdr) / SHDRSZ);
    return k < x->sec_buf.size() ? x->sec_buf[k] : nullptr;
  }
  return obj_section_bits(o, hdr);
}

unsigned char *section_rel(obj *o, const unsigned char *hdr) {
  scnhdr s;
  if (o->o_type != OT_COFF || !obj_get(o, hdr, s) || !o->o_praw) return nullptr;
  long n = section_nrel(o, hdr);
  if (n <= 0) return nullptr;
  unsigned char *p = o->o_praw + uint32_t(s.s_relptr);
  // The whole run of n entries has to be in storage, not just the first, so the caller can step
  // through all section_nrel of them.
  return obj_contains(o, p, size_t(n) * RELSZ) ? p : nullptr;
}

long section_nrel(obj *o, const unsigned char *hdr) {
  scnhdr s;
  if (o->o_type != OT_COFF || !obj_get(o, hdr, s)) return 0;
  // The header's count field is used only while the overflow flag is clear.
  if (!(s.s_flags & S_NRELOC_OVFL)) return s.s_nreloc;
  // The count overflowed: the first entry's address word holds it, in the
  // target's byte order.
  unsigned char *p = o->o_praw ? o->o_praw + uint32_t(s.s_relptr) : nullptr;
  if (!obj_contains(o, p, RELSZ)) return 0;
  return long(plat::rd32(o->o_aux_order, p));
}

int section_type(obj *o, const unsigned char *hdr) {
  if (o->o_type == OT_ELF) {
    Elf32_Shdr sh;
    if (!obj_get(o, hdr, sh) || !(sh.sh_flags & SHF_ALLOC)) return 0;
    // Executable is tested first, so a section that is also NOBITS is 1, not 6.
    if (sh.sh_flags & SHF_EXECINSTR) return 1;
    if (sh.sh_type == SHT_NOBITS) return 6;
    return 0;
  }
  scnhdr s;
  if (!obj_get(o, hdr, s)) return 0;
  // The whole flags word is compared, not single bits: 0x20 gives 1, but 0x21 gives 0.
  switch (s.s_flags) {
    case 0x20: return 1;
    case 0x100: return 2;
    case 0x40: return 3;
    case 0x200: return 4;
    case 0x400: return 5;
    case 0x80: return 6;
    case 0x80000000: return 7;
    case 0x8000000: return 8;
    case 0x10000000: return 9;
    default: return 0;
  }
}

long foreach_section(obj *o, long (*fn)(obj *, unsigned char *, void *), void *arg) {
  int n = obj_section_count(o);
  for (int i = 0; i < n; ++i) {
    unsigned char *h = obj_shdr_at(o, i);
    // An unreadable header ends the walk, and the sections after it are not visited.
    if (!h) break;
    long r = fn(o, h, arg);
    // A callback returns -1 to go on; any other value, 0 included, stops the walk and becomes the
    // result.
    if (r != -1) return r;
  }
  return -1;
}

namespace {
// The header pointer travels as a long to fit the callback's return type, so long must be as wide
// as a pointer. obj_find_section turns it back.
long found(unsigned char *h) { return long(reinterpret_cast<intptr_t>(h)); }
}  // namespace

long find_section_byname(obj *o, unsigned char *hdr, void *name) {
  const char *want = static_cast<const char *>(name);
  if (o->o_type == OT_COFF) {
    // COFF names have eight bytes and perhaps no NUL, so only eight are compared: asking for
    // ".conflict" finds ".conflic".
    return std::strncmp(reinterpret_cast<const char *>(hdr), want, 8) == 0 ? found(hdr) : -1;
  }
  if (o->o_mode == OM_EXECUTE) {
    obj_msg_error("find_section_byname:OM_EXECUTE not supported\n");
    return -1;
  }
  const char *n = obj_section_name(o, hdr);
  return n && std::strcmp(n, want) == 0 ? found(hdr) : -1;
}

long find_section_bytype(obj *o, unsigned char *hdr, void *type) {
  uint32_t t = *static_cast<uint32_t *>(type);
  if (o->o_type == OT_COFF) {
    scnhdr s;
    // Every bit of t must be set, but others may be too, so t is a mask here; for ELF below it is
    // one exact section type.
    return obj_get(o, hdr, s) && (s.s_flags & t) == t ? found(hdr) : -1;
  }
  Elf32_Shdr sh;
  return obj_get(o, hdr, sh) && sh.sh_type == t ? found(hdr) : -1;
}

unsigned char *obj_find_section(obj *o, const char *name) {
  // The cast only fits the callback's void pointer; the name is just read.
  long r = foreach_section(o, find_section_byname, const_cast<char *>(name));
  return r == -1 ? nullptr : reinterpret_cast<unsigned char *>(intptr_t(r));
}

unsigned char *address_to_section(obj *o, uint32_t address) {
  int n = obj_section_count(o);
  for (int i = 0; i < n; ++i) {
    unsigned char *h = obj_shdr_at(o, i);
    uint32_t va = section_vaddr(o, h), sz = section_size(o, h);
    // Subtracting avoids the overflow that va + sz could have: a section at 0xFFFFF000 of size
    // 0x1000 would end at 0 in 32 bits. The first match in table order wins.
    if (address >= va && address - va < sz) return h;
    // The address just past a section of type 6 also belongs to it, so an end-of-bss address finds
    // a section: start 0x10001000 and size 0x200 accept 0x10001200. The sum is 64-bit so that it
    // cannot wrap.
    if (section_type(o, h) == 6 && uint64_t(va) + sz == address) return h;
  }
  return nullptr;
}

// -------------------------------------------------------------- mapping ----
unsigned char *obj_vtop(obj *o, uint32_t address) {
  if (o->o_mode == OM_WRITE) return obj_copy_vtop(o, address);
  return obj_image_vtop(o, address);
}

uint64_t obj_data_fileoff(obj *o) {
  // Outside ELF, a rewrite copy has its data directly after the text, with no alignment gap.
  if (o->o_type != OT_ELF) return o->o_mode == OM_WRITE ? o->o_text_size : o->o_data_fileoff;
  if (o->o_mode != OM_WRITE) return o->o_data_fileoff;
  // A loader maps a segment by whole pages: its offset must be congruent
  // with its address modulo its alignment.  The data follows the text at
  // the first such offset.
  uint64_t align = 1;
  Elf32_Ehdr eh;
  if (obj_get(o, o->o_pelfhdr, eh))
    for (int i = 0; i < eh.e_phnum; ++i) {
      Elf32_Phdr ph;
      if (!obj_get(o, o->o_pproghdr + size_t(i) * PHDRSZ, ph)) break;
      // Picks the loadable segment that is both readable and writable and starts exactly at the
      // data. If none does, align stays 1 and no gap is added.
      if (ph.p_type == PT_LOAD && (ph.p_flags & 6) == 6 && ph.p_vaddr == o->o_data_start) {
        // Alignments 0 and 1 both mean no constraint; 0 must not get through, as it is a divisor
        // below.
        if (ph.p_align > 1) align = ph.p_align;
        break;
      }
    }
  const uint64_t end = o->o_text_size;
  // Adding align before subtracting keeps the unsigned sum from going below zero. Text end 0x5234,
  // data at 0x10000400 and alignment 0x1000 need a gap of 0x1CC, giving 0x5400; an end that
  // already fits gets none.
  return end + (o->o_data_start % align + align - end % align) % align;
}

long obj_vtofo(obj *o, uint32_t address) {
  if (address < o->o_text_start) return -1;
  // Text starts at offset 0 in a rewrite copy, and also where the descriptor has no extra record
  // to say otherwise.
  const uint64_t text_off = o->o_mode == OM_WRITE || !o->o_extra ? 0 : objx(o)->text_fileoff;
  if (address - o->o_text_start < o->o_text_size) return long(text_off + (address - o->o_text_start));
  // The upper limit is inclusive, so the end of the data has an offset too: data at 0x10000000,
  // bss at 0x10002000 and data offset 0x5000 turn 0x10002000 into 0x7000. Addresses further into
  // the bss have no bytes in the file and give -1.
  if (address >= o->o_data_start && address - o->o_data_start <= o->o_bss_start - o->o_data_start)
    return long(obj_data_fileoff(o) + (address - o->o_data_start));
  return -1;
}
