// The dynamic sections of a dynamic output: sized once the GOT's local part
// is known, filled in pass 2 once every symbol has its value and order.
#include "dynscn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "conv_map.h"
#include "diag.h"
#include "dynlist.h"
#include "dso_layout.h"
#include "dynrel.h"
#include "elfhash.h"
#include "elfhdr.h"
#include "globals.h"
#include "got.h"
#include "layout.h"
#include "liblist.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"
#include "tables.h"

// Builds the dynamic sections in two phases that share the state below. make_dsoscn fixes counts,
// fixed strings and section sizes for the layout; write_dsoscn later sends out the GOT words and
// the section contents and asserts that they match what was counted. The string image grows in
// both phases, fixed names first and symbol names after them, so offsets already handed out stay
// valid. After the last section is written the objects' conversion state and the object list are
// released, and reset_dynscn clears what is left here.
int gotsymno, numsym;
uint32_t ssdso_size, hash_size, dsoname_index, checksum;
int ndyn, dynentries, nconflictlist;

namespace {

constexpr const char *kNoMemory = "Ran out of memory.\n";

// Words of code or read-only data (a table of string addresses) that the
// ELF run-time linker relocates: it makes their segment writable meanwhile.
bool textrel() { return ELFflag && nrefword_ro > 0; }
std::vector<char> ssdso;  // the .dynstr image
// Offsets into ssdso, where 0 means absent: make_dsoscn saves another string first, so neither of
// these can land at 0.
uint32_t dsoversion_index, rpath_index;
list_node *p_conflictlist_head;
// Names that cannot be resolved through .dynstr before it is built.
std::vector<const char *> sym_names;

// Rounds up to a multiple of 16 (20 gives 32, 32 stays 32), with the sum formed in 64 bits.
uint32_t r16(uint64_t v) { return uint32_t((v + 15) & ~uint64_t(15)); }

// Slot 0, the GOT, counts as a section but stays out of dsoscn_t_size, since its words go to
// got_outbuf and not to dso_outbuf.
void set_scn(int slot, const char *name, uint64_t size, int32_t flags) {
  scnhdr &h = dsoscn[slot];
  h = scnhdr{};
  // At most eight characters are copied, and strncpy adds no terminator when the name fills them,
  // as .dynamic does.
  std::strncpy(h.s_name, name, 8);
  if (size > 0x7fffffff) error(1, "%s", kNoMemory);
  h.s_size = int32_t(r16(size));
  h.s_flags = flags;
  ++dso_nscns;
  if (slot != 0) dsoscn_t_size += h.s_size;
}

const plat::Codec &target() { return plat::codec(targetsex == 1 ? 1 : 0); }

// Zero bytes after `n` written bytes up to the size the section was given.
void pad_section(uint32_t n, int slot) {
  static const unsigned char zeros[16] = {};
  // Contents must not outgrow the size the layout worked with. 40 bytes in a section of 48 get 8
  // zeros; a full section gets none.
  TELMAR_ASSERT(n <= uint32_t(dsoscn[slot].s_size));
  for (uint32_t at = n; at < uint32_t(dsoscn[slot].s_size);) {
    const uint32_t k = uint32_t(dsoscn[slot].s_size) - at < 16 ? uint32_t(dsoscn[slot].s_size) - at : 16;
    write_outbuf(dso_outbuf, zeros, long(k));
    at += k;
  }
}

bool in_hide_list(const char *name) {
  for (list_node *l = hide_sym; l; l = l->next)
    if (l->element && std::strcmp(static_cast<const char *>(l->element), name) == 0) return true;
  return false;
}

// make_dsoscn counts the DT_MIPS_RLD_MAP entry by this test and write_dsoscn adds it by the same
// one, so the answer must not change between the two.
bool rld_defined() {
  return prld_obj_head && prld_obj_head->ext.asym.sc != scUndefined &&
         prld_obj_head->ext.asym.sc != scSUndefined;
}

// Counts back init_size bytes from the end of .init, then forward by init_extra: with i_base
// 0x1000, i_size 0x60, init_size 0x20 and no extra the value is 0x1040. 0 means there is no entry.
uint32_t init_value() { return init_size ? i_base + uint32_t(i_size - init_size + init_extra) : 0; }
uint32_t fini_value() { return fini_size && p_fstart ? uint32_t(p_fstart->ext.asym.value) : 0; }

const char *name_of(uint32_t k) { return k < sym_names.size() ? sym_names[k] : nullptr; }

long release_object(void *object, void *, list_node *) {
  release_dynamic_state(static_cast<obj_file *>(object));
  return -1;
}

// Nothing reads the objects' GOT records, local tables or conversion state
// once the GOT is written.
void release_dynamic_objects() {
  // The walk needs the list and the objects' conv_scns, both of which reset_dynlist frees, so it
  // comes first.
  foreach(p_objlist_head, release_object, nullptr);
  reset_dynlist();
}

}  // namespace

// Goes through the 15 records build_dyn_objlist allocates, of which it fills eight; the others
// stay zeroed. The array itself is left for reset_dynlist to free.
void release_conv_state(obj_file *o) {
  std::free(o->proc_table);
  o->proc_table = nullptr;
  if (o->conv_scns)
    for (int i = 0; i < 15; ++i) {
      conv_section &c = o->conv_scns[i];
      // The change records count the words the text had before it grew.
      const bool grown = c.change && c.p_scnhdr && c.type == int32_t(R_SN_TEXT);
      // post_pic_ added extra to s_size. It is taken off for the release and put back afterwards:
      // text grown from 0x400 to 0x440 shows 0x400 during the call. The test is kept in grown
      // because the release may change the record.
      if (grown) c.p_scnhdr->s_size -= c.extra;
      release_conv_section(&c);
      if (grown) c.p_scnhdr->s_size += c.extra;
    }
}

void release_dynamic_state(obj_file *o) { release_conv_state(o); }

// A name on the hide list still gets its dynamic symbol, but write_dsoscn gives it local binding.
int non_hidden(const char *name) { return in_hide_list(name) ? 0 : 1; }

// Add a symbol once: write_dsoscn finds each conflicting symbol one time and asserts that their
// number equals this count.
void add_conflictlist(MEXTR *m) {
  list_add(&p_conflictlist_head, m, "adding conflict list", 1);
  ++nconflictlist;
}

// The list must not be empty, so callers test nconflictlist first.
int is_conflict(const MEXTR *m) {
  TELMAR_ASSERT(p_conflictlist_head);
  for (list_node *l = p_conflictlist_head; l; l = l->next)
    if (l->element == m) return 1;
  return 0;
}

// Returns an offset and not a pointer, because the image may move as it grows. Equal strings are
// not shared. The terminator is stored too: "ab" saved at offset 1 leaves a size of 4.
uint32_t save_ssdso(const char *s) {
  const uint32_t at = uint32_t(ssdso.size());
  try {
    if (ssdso.capacity() == 0) ssdso.reserve(6400);
    ssdso.insert(ssdso.end(), s, s + std::strlen(s) + 1);
  } catch (...) {
    error(1, "%s", kNoMemory);
  }
  ssdso_size = uint32_t(ssdso.size());
  return at;
}

// Lookup handed to elfhashmake. A symbol that write_dsoscn has not reached yet gives null.
const char *get_sym_name(uint32_t k) {
  TELMAR_ASSERT(k < uint32_t(numsym));
  return name_of(k);
}

// The largest power of two up to 8 that does not exceed size: 5 gives 4, and 0 gives 1.
// write_dsoscn stores it as a common symbol's value.
uint32_t alignment_size(uint32_t size) { return size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1; }

// Order matters, terminators between names count as bytes, and the sum wraps at 32 bits. Starting
// from 2, the one byte 'a' (97) gives 33 * 2 + 97 = 163.
uint32_t interface_checksum(uint32_t c, const char *names, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) c = 33 * c + uint8_t(names[i]);
  return c;
}

// Three library entries in a room of 64 give 60. An unlisted name, a count of 0 or a size above
// the room gives the room back.
uint32_t dynscn_exact_size(const char *name, uint32_t room) {
  uint32_t exact = 0;
  if (std::strcmp(name, ".liblist") == 0) exact = 20u * uint32_t(nliblist);
  else if (std::strcmp(name, ".rel.dyn") == 0) exact = 8u * uint32_t(nrefword);
  else if (std::strcmp(name, ".conflict") == 0) exact = 4u * uint32_t(nconflictlist);
  else if (std::strcmp(name, ".dynsym") == 0) exact = 16u * uint32_t(numsym);
  else if (std::strcmp(name, ".hash") == 0) exact = hash_size;
  return exact != 0 && exact <= room ? exact : room;
}

// Symbol k is external k - 1, because symbol 0 is the null entry. write_dsoscn finds
// DT_MIPS_UNREFEXTNO by the same rule, and the two must stay alike.
int first_global_dynsym() {
  if (neworder)
    for (int k = 1; k < numsym; ++k)
      if (map_xmext(k - 1)->ext.asym.st != stLocal) return k;
  return gotsymno;
}

void make_dsoscn() {
  numsym = imextMax + 1;
  // With neworder the symbols that have GOT entries come last: 10 externals, 4 of them used, give
  // numsym 11 and gotsymno 7, so symbols 7 to 10 have entries.
  gotsymno = neworder ? numsym - num_used_extern : 1;
  hash_size = elfhashinit(uint32_t(numsym), powerof2(uint32_t(numsym)));
  // One word per local entry and per global symbol, rounded to 16 bytes; write_dsoscn fills the
  // rounding with zero words.
  got_size = int32_t(r16(4 * (uint64_t(igotMax) + uint64_t(got_symbol_count()))));
  dso_nscns = 0;
  dsoscn_t_size = 0;
  for (scnhdr &h : dsoscn) h = scnhdr{};
  set_scn(0, ".got", uint32_t(got_size), 0x1000);
  ssdso.clear();
  save_ssdso("");
  // The library list's names went in first, as each shared object was read.
  save_liblist_strings();
  dsoname_index = dsoversion_index = rpath_index = 0;
  if (sharable == 2) {
    if (!soname.empty()) dsoname_index = save_ssdso(soname.c_str());
    if (soversion) dsoversion_index = save_ssdso(soversion);
  } else {
    soname.clear();
  }
  if (sharable == 1 && nliblist) merge_rpath();
  if (rpath) rpath_index = save_ssdso(rpath);
  // Must count exactly what write_dsoscn adds, DT_NULL included. The 17 include DT_INIT and
  // DT_FINI, taken off again at the end when absent. The library term covers DT_MIPS_LIBLISTNO in
  // both cases, plus DT_MIPS_LIBLIST and one DT_NEEDED per library, so two libraries make 4.
  dynentries = 17 + (sharable == 2 ? 2 : 0) + (nliblist ? nliblist + 2 : 1) + (nrefword >= 2 ? 3 : 0) + (nrefword >= 2 && textrel() ? 1 : 0) +
               (rpath_index ? 1 : 0) + (dsoversion_index ? 1 : 0) + (nconflictlist ? 1 : 0) +
               (dsoname_index ? 1 : 0) + (neworder ? 1 : 0) + (rld_defined() ? 1 : 0) -
               (init_size ? 0 : 1) - (fini_size ? 0 : 1);
  set_scn(2, ".dynamic", 8u * uint32_t(dynentries), 0x2000);
  set_scn(8, ".dynsym", 16u * uint64_t(numsym), 0x4000);
  // nrefword includes the null entry at the front, so below 2 there is nothing to relocate and no
  // section.
  if (nrefword >= 2) set_scn(4, ".rel.dyn", 8u * uint64_t(nrefword), 0x8000);
  // The symbols' names are not in the image yet; imssExtMax reserves their room, and write_dsoscn
  // asserts that they fit.
  set_scn(7, ".dynstr", uint64_t(ssdso.size()) + uint64_t(imssExtMax), 0x10000);
  set_scn(9, ".hash", hash_size, 0x20000);
  if (nliblist) set_scn(3, ".liblist", 20u * uint64_t(nliblist), 0x40000);
  if (nconflictlist) set_scn(5, ".conflict", 4u * uint64_t(nconflictlist), 0x100000);
}

// The symbol loop has to run before .dynamic is built, which needs the final string size, the
// checksum and the first non-local symbol. Sections then go out in slot order, each padded to its
// full size so that the next one starts where the layout put it.
void write_dsoscn() {
  const plat::Codec &c = target();
  std::vector<unsigned char> dynsym;
  std::vector<uint32_t> conflicts;
  try {
    dynsym.assign(16 * size_t(numsym), 0);
    sym_names.assign(size_t(numsym), nullptr);
    conflicts.reserve(size_t(nconflictlist));
  } catch (...) {
    error(1, "%s", kNoMemory);
  }
  sym_names[0] = "";
  elfhashinit(uint32_t(numsym), powerof2(uint32_t(numsym)));
  elfhashmake("", get_sym_name);

  // The GOT: its local part, then one global entry per symbol from gotsymno.
  write_local_got();
  unsigned char w[4];
  int64_t got_written = 4 * int64_t(igotMax);

  // Symbol names are appended from here without a break, so the checksum can read them as one run
  // of bytes.
  const uint32_t names_start = uint32_t(ssdso.size());
  uint32_t sizes = 0;
  int unrefextno = 0;
  for (int k = 1; k < numsym; ++k) {
    MEXTR *e = map_xmext(k - 1);
    TELMAR_ASSERT(e);
    const uint32_t st = e->ext.asym.st, sc = e->ext.asym.sc;
    if (neworder && !unrefextno && st != stLocal) unrefextno = k;
    if (k >= gotsymno) {
      c.w32(w, global_got_value(e));
      write_outbuf(got_outbuf, w, 4);
      got_written += 4;
    }
    Elf32_Sym s{};
    s.st_name = save_ssdso(e->name);
    sym_names[size_t(k)] = e->name;
    s.st_value = uint32_t(e->ext.asym.value);
    s.st_size = uint32_t(e->common_size);
    // Added up before the cases below change st_size, so the checksum sees common sizes alone.
    sizes += s.st_size;
    int binding = e->ext.weakext ? STB_WEAK : STB_GLOBAL;
    // Local binding (0) overrides weak and global.
    if (st == stLocal || (e->defining && e->defining->hidden_flag) || !non_hidden(e->name)) binding = 0;
    s.st_info = uint8_t((binding << 4) + (elfsymbol_type(e) & 0xf));
    if (e->common_size != 0) {
      TELMAR_ASSERT(sc != scText && sc != scInit && sc != scFini);
      if (sc == scBss || sc == scSBss) {
        // Storage was allocated in this output, so st_value stays an address, unlike the
        // SHN_COMMON case, where it is an alignment.
        s.st_shndx = SHN_MIPS_ACOMMON;
      } else {
        // A common bound to a linked shared object's definition lives there:
        // any value here would be taken by the run-time linker as its
        // address, binding the GOT entry and the shared object's own
        // references to it.
        s.st_value = e->dyn_value ? 0 : alignment_size(e->alignment);
        s.st_shndx = SHN_COMMON;
      }
    } else {
      switch (sc) {
        case scText: case scInit: case scFini: s.st_shndx = SHN_MIPS_TEXT; break;
        case scData: case scBss: case scSData: case scSBss: case scRData: s.st_shndx = SHN_MIPS_DATA; break;
        case scAbs: s.st_shndx = SHN_ABS; break;
        case scCommon: case scSCommon:
          s.st_value = 0;
          s.st_size = 4;
          s.st_shndx = SHN_COMMON;
          break;
        case scUndefined: case scSUndefined:
          s.st_shndx = SHN_UNDEF;
          if (st != stProc && st != stLabel) {
            // The value of such a symbol is a size, not an address, so it moves to st_size.
            s.st_size = s.st_value;
            s.st_value = 0;
          } else if (st == stProc && e->addr_taken) {
            // The run-time linker takes an undefined procedure's value for
            // a lazy-binding stub, to which it leaves the GOT entry: an
            // address taken must be the procedure's own, bound at load.
            s.st_value = 0;
          }
          break;
        default: error(1, "Don't know what to do with sc == %d\n", int(sc));
      }
    }
    s.write(&dynsym[16 * size_t(k)], c);
    elfhashmake(e->name, get_sym_name);
    // The count is tested first: it keeps is_conflict from being called on an empty list and ends
    // the search once every conflict is found.
    if (int(conflicts.size()) < nconflictlist && is_conflict(e)) conflicts.push_back(uint32_t(k));
  }
  TELMAR_ASSERT(int(conflicts.size()) == nconflictlist);
  for (; got_written < got_size; got_written += 4) {
    c.w32(w, 0);
    write_outbuf(got_outbuf, w, 4);
  }
  // Every symbol is local, or neworder is off.
  if (!unrefextno) unrefextno = gotsymno;
  checksum = interface_checksum(sizes, ssdso.data() + names_start,
                                uint32_t(ssdso.size()) - names_start);
  TELMAR_ASSERT(ssdso.size() <= size_t(dsoscn[7].s_size));

  // .dynamic
  std::vector<Elf32_Dyn> dyn;
  auto add = [&](int32_t tag, uint32_t val) { dyn.push_back(Elf32_Dyn{tag, val}); };
  const MEXTR *rld = rld_defined() ? prld_obj_head : nullptr;
  if (dsoname_index) add(DT_SONAME, dsoname_index);
  if (rld) add(int32_t(DT_MIPS_RLD_MAP), uint32_t(rld->ext.asym.value));
  if (sharable == 2) {
    add(int32_t(DT_MIPS_TIME_STAMP), uint32_t(std::time(nullptr)));
    add(int32_t(DT_MIPS_ICHECKSUM), checksum);
  }
  if (dsoversion_index) add(int32_t(DT_MIPS_IVERSION), dsoversion_index);
  if (nconflictlist) add(int32_t(DT_MIPS_CONFLICT), uint32_t(dsoscn[5].s_vaddr));
  add(int32_t(DT_MIPS_CONFLICTNO), uint32_t(nconflictlist));
  add(int32_t(DT_MIPS_RLD_VERSION), 1);
  add(DT_HASH, uint32_t(dsoscn[9].s_vaddr));
  add(DT_STRTAB, uint32_t(dsoscn[7].s_vaddr));
  add(DT_SYMTAB, uint32_t(dsoscn[8].s_vaddr));
  add(DT_STRSZ, uint32_t(ssdso.size()));
  add(DT_SYMENT, 16);
  add(DT_PLTGOT, got_base);
  add(int32_t(DT_MIPS_SYMTABNO), uint32_t(imextMax + 1));
  add(int32_t(DT_MIPS_BASE_ADDRESS), base_address);
  add(int32_t(DT_MIPS_LOCAL_GOTNO), uint32_t(igotMax));
  if (neworder) add(int32_t(DT_MIPS_GOTSYM), uint32_t(gotsymno));
  add(int32_t(DT_MIPS_HIPAGENO), uint32_t(got_page_entries));
  if (nrefword >= 2) {
    add(DT_RELSZ, 8u * uint32_t(nrefword));
    add(DT_RELENT, 8);
    add(DT_REL, uint32_t(dsoscn[4].s_vaddr));
    if (textrel()) add(DT_TEXTREL, 0);
  }
  if (rpath_index) add(DT_RPATH, rpath_index);
  add(int32_t(DT_MIPS_LIBLISTNO), uint32_t(nliblist));
  if (nliblist) add(int32_t(DT_MIPS_LIBLIST), uint32_t(dsoscn[3].s_vaddr));
  TELMAR_ASSERT(nliblist == 0 || p_liblist_head != nullptr);
  for (list_node *l = p_liblist_head; l; l = l->next)
    add(DT_NEEDED, static_cast<liblist_entry *>(l->element)->name_index);
  // The run-time linker calls a shared object's DT_INIT and DT_FINI at the
  // object's base plus the value whatever it is: a zero entry stays out.
  if (init_value()) add(DT_INIT, init_value());
  if (fini_value()) add(DT_FINI, fini_value());
  if (nolibrepl) dt_flags |= RHF_NO_LIBRARY_REPLACEMENT;
  // add_relscn may clear RHF_QUICKSTART while pass 2 relocates, so the flags are final only after
  // the relocations have been applied.
  add(int32_t(DT_MIPS_FLAGS), uint32_t(dt_flags));
  add(int32_t(DT_MIPS_UNREFEXTNO), uint32_t(unrefextno));
  add(DT_NULL, 0);
  ndyn = int(dyn.size());
  // DT_INIT and DT_FINI were counted by init_size and fini_size, so where one of those is nonzero
  // its value must be nonzero too.
  TELMAR_ASSERT(ndyn == dynentries);
  unsigned char img[8];
  for (const Elf32_Dyn &d : dyn) {
    d.write(img, c);
    write_outbuf(dso_outbuf, img, 8);
  }
  pad_section(8u * uint32_t(ndyn), 2);

  if (nliblist) {
    std::vector<unsigned char> lib(20u * uint32_t(nliblist));
    write_liblist(lib.data(), targetsex);
    write_outbuf(dso_outbuf, lib.data(), long(lib.size()));
    pad_section(uint32_t(lib.size()), 3);
  }

  // .rel.dyn: pass 1 foresaw as many entries as pass 2 collected.
  if (nrefword >= 2) {
    // Makes up a shortfall with null entries; a surplus fails the assertion.
    pad_relscn(nrefword);
    TELMAR_ASSERT(relscn_entries() == nrefword);
    write_relscn(dso_outbuf);
    // write_relscn has already padded an odd count: 5 entries are 40 bytes and 48 written.
    pad_section(r16(8u * uint32_t(nrefword)), 4);
  }
  if (nconflictlist) {
    for (uint32_t k : conflicts) {
      c.w32(w, k);
      write_outbuf(dso_outbuf, w, 4);
    }
    pad_section(4u * uint32_t(nconflictlist), 5);
  }
  write_outbuf(dso_outbuf, ssdso.data(), long(ssdso.size()));
  pad_section(uint32_t(ssdso.size()), 7);
  write_outbuf(dso_outbuf, dynsym.data(), long(dynsym.size()));
  pad_section(uint32_t(dynsym.size()), 8);
  std::vector<unsigned char> hash(hash_size);
  for (uint32_t i = 0; i < hash_size / 4; ++i) c.w32(&hash[4 * i], pelfhashtab[i]);
  write_outbuf(dso_outbuf, hash.data(), long(hash.size()));
  pad_section(hash_size, 9);
  release_dynamic_objects();
}

void reset_dynscn() {
  gotsymno = numsym = 0;
  ssdso_size = hash_size = dsoname_index = checksum = 0;
  ndyn = dynentries = nconflictlist = 0;
  ssdso.clear();
  ssdso.shrink_to_fit();
  sym_names.clear();
  sym_names.shrink_to_fit();
  dsoversion_index = rpath_index = 0;
  // Frees the nodes alone; the symbols they point to are not owned here.
  while (p_conflictlist_head) {
    list_node *next = p_conflictlist_head->next;
    std::free(p_conflictlist_head);
    p_conflictlist_head = next;
  }
}
