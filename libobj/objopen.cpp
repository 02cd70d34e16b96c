// Opening an object: reading or mapping the image, recognising ELF and
// COFF, finding segments, symbolic tables and the dynamic section.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "objint.h"

// ------------------------------------------------------------ messages ----
namespace {
void default_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}
// These pointers are never null: each starts at the stderr routine, and obj_set_message_hooks puts
// that routine back when it is given null. The message functions can therefore call through them
// without a check.
obj_msg_fn g_error = default_error, g_warning = default_error, g_fatal = default_error;

// Formats once so that the bound routine receives a plain "%s".
std::string vformat(const char *fmt, va_list ap) {
  // The measuring call uses up the list it is given, so it works on a copy and ap stays fresh for
  // the call that writes. n leaves out the terminating NUL, hence s.size() + 1 below. A format
  // that fails or yields nothing gives an empty string.
  va_list aq;
  va_copy(aq, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, aq);
  va_end(aq);
  std::string s(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
  return s;
}
// A message that ends its line hands the line end to the bound routine in
// its format, where message units that strip and re-add it find it.
void emit(obj_msg_fn fn, std::string &s) {
  if (!s.empty() && s.back() == '\n') {
    s.pop_back();
    fn("%s\n", s.c_str());
  } else {
    fn("%s", s.c_str());
  }
}
}  // namespace

void obj_set_message_hooks(obj_msg_fn error, obj_msg_fn warning, obj_msg_fn fatal) {
  g_error = error ? error : default_error;
  g_warning = warning ? warning : default_error;
  g_fatal = fatal ? fatal : default_error;
}

void obj_msg_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  emit(g_error, s);
}
void obj_msg_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  emit(g_warning, s);
}
// The bound routine may return; the exit below still ends the program with status 1, which the
// noreturn declaration in the header depends on.
void obj_msg_fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  emit(g_fatal, s);
  std::fflush(nullptr);
  std::exit(1);
}

// ---------------------------------------------------------- bookkeeping ----
obj_extra *objx(obj *o) {
  if (!o->o_extra) o->o_extra = new obj_extra();
  return o->o_extra;
}

const plat::Codec &obj_codec(const obj *o) { return plat::codec(o->o_order); }

// The result is borrowed: the bookkeeping still owns the parse, and the pointer dies with the next
// obj_keep_parse, obj_leave_out or obj_init on this object.
obj_parse *obj_kept_parse(const obj *o) { return o && o->o_extra ? o->o_extra->parse.get() : nullptr; }

// Takes ownership of p in either case. An earlier parse is deleted by the reset, and with no
// object to hold it p is deleted at once, so a caller must not go on using p after passing a null
// o.
void obj_keep_parse(obj *o, obj_parse *p) {
  if (o) objx(o)->parse.reset(p);
  else delete p;
}

void obj_leave_out(obj *o, std::vector<bool> sections) {
  if (!o) return;
  objx(o)->left_out = std::move(sections);
  // What was parsed before counted them.
  o->o_extra->parse.reset();
}

// An index past the end of the list reads as not left out, so the empty list that obj_init leaves
// behind means that every section counts.
bool obj_left_out(const obj *o, size_t i) {
  return o && o->o_extra && i < o->o_extra->left_out.size() && o->o_extra->left_out[i];
}

// Forgets every registered block, the owned buffers too, and starts again with the image alone.
// Buffers that should stay reachable have to be added again afterwards.
void obj_reset_regions(obj *o) {
  obj_extra *x = objx(o);
  x->regions.clear();
  if (o->o_praw) x->regions.push_back({o->o_praw, o->o_size});
}

void obj_add_region(obj *o, unsigned char *p, size_t n) {
  if (p) objx(o)->regions.push_back({p, n});
}

// The whole range must lie in one block; neighbouring blocks are not joined. Addresses are
// compared as integers because the blocks are unrelated objects, and the tests subtract rather
// than add so that a huge n cannot wrap. In a block of 100 bytes, 4 bytes at offset 96 pass and 5
// do not. An empty range exactly at the end of a block passes.
bool obj_contains(const obj *o, const void *p, size_t n) {
  if (!o || !p || !o->o_extra) return false;
  auto a = reinterpret_cast<uintptr_t>(p);
  for (const obj_region &r : o->o_extra->regions) {
    auto b = reinterpret_cast<uintptr_t>(r.p);
    if (a >= b && a - b <= r.n && n <= r.n - (a - b)) return true;
  }
  return false;
}

// The comparison is strict here, unlike in obj_contains: a pointer just past the end of a block
// has no bytes left and yields 0 unless another block starts there.
size_t obj_extent(const obj *o, const void *p) {
  if (!o || !p || !o->o_extra) return 0;
  auto a = reinterpret_cast<uintptr_t>(p);
  for (const obj_region &r : o->o_extra->regions) {
    auto b = reinterpret_cast<uintptr_t>(r.p);
    if (a >= b && a - b < r.n) return r.n - (a - b);
  }
  return 0;
}

char *obj_cstr(const obj *o, const char *p) {
  if (!o || !p || !o->o_extra) return nullptr;
  auto a = reinterpret_cast<uintptr_t>(p);
  for (const obj_region &r : o->o_extra->regions) {
    auto b = reinterpret_cast<uintptr_t>(r.p);
    if (a >= b && a - b < r.n) {
      // The first block that holds p decides. A string that reaches the end of that block without
      // a NUL is refused, so callers may run ordinary string functions on what they get back.
      size_t left = r.n - (a - b);
      if (std::memchr(p, 0, left)) return const_cast<char *>(p);
      return nullptr;
    }
  }
  return nullptr;
}

// --------------------------------------------------------- the mapping ----
namespace {

// The image address of [address, address + n) when an image read into
// memory holds all of it, else 0.
unsigned char *image_at(obj *o, uint64_t fileoff, uint64_t n) {
  // Takes a file offset, not an object address. Testing fileoff first keeps the subtraction from
  // wrapping. An empty range at the very end of the file passes and gives a pointer that must not
  // be read.
  if (fileoff > o->o_size || n > o->o_size - fileoff) return nullptr;
  return o->o_praw + fileoff;
}

}  // namespace

// Only the single byte at the address is known to be in the image; a caller that wants more checks
// the length itself, as obj_init does with obj_contains. Addresses without bytes in the file, such
// as bss, give null.
unsigned char *obj_image_vtop(obj *o, uint32_t a) {
  if (!o->o_praw) return nullptr;
  if (o->o_type == OT_ELF && o->o_pproghdr) {
    Elf32_Ehdr eh;
    if (!obj_get(o, o->o_pelfhdr, eh)) return nullptr;
    for (int i = 0; i < eh.e_phnum; ++i) {
      Elf32_Phdr ph;
      if (!obj_get(o, o->o_pproghdr + size_t(i) * PHDRSZ, ph)) break;
      if (ph.p_type != PT_LOAD) continue;
      // p_filesz, not p_memsz, is the limit, because the rest of the segment is zero fill with
      // nothing behind it in the file. With p_vaddr 0x10000000 and p_offset 0x2000, address
      // 0x10000010 is found at file offset 0x2010.
      if (a >= ph.p_vaddr && a - ph.p_vaddr < ph.p_filesz)
        return image_at(o, uint64_t(ph.p_offset) + (a - ph.p_vaddr), 1);
    }
    return nullptr;
  }
  if (o->o_type == OT_COFF) {
    // Sections say where their bytes are even when the optional header's
    // segment words do not match the file's layout.
    int n = obj_section_count(o);
    for (int i = 0; i < n; ++i) {
      scnhdr s;
      if (!obj_get(o, obj_shdr_at(o, i), s)) break;
      // These sections occupy addresses but no file bytes, so matching one would hand back
      // unrelated contents.
      if (s.s_flags & (STYP_BSS | STYP_SBSS) || s.s_scnptr == 0) continue;
      uint32_t va = uint32_t(s.s_vaddr), sz = uint32_t(s.s_size);
      if (a >= va && a - va < sz) return image_at(o, uint64_t(uint32_t(s.s_scnptr)) + (a - va), 1);
    }
  }
  // Reached for COFF addresses that no section claims, such as headers loaded with the text. The
  // data range stops at o_bss_start for the same reason that bss sections are passed over above.
  if (a >= o->o_text_start && a - o->o_text_start < o->o_text_size)
    return image_at(o, uint64_t(objx(o)->text_fileoff) + (a - o->o_text_start), 1);
  if (a >= o->o_data_start && a < o->o_bss_start)
    return image_at(o, uint64_t(o->o_data_fileoff) + (a - o->o_data_start), 1);
  return nullptr;
}

// ------------------------------------------------------ symbolic header ----
long obj_hdr_word(const obj *o, int w) {
  // Zero stands for three cases: no header, a word outside the storage, and a stored zero. The
  // word is signed, so 0xffffffff comes back as -1.
  if (!o->o_phdrr) return 0;
  uint32_t v;
  if (!obj_get32(o, o->o_phdrr + 4 * w, v)) return 0;
  return int32_t(v);
}

void obj_set_hdr_word(obj *o, int w, long v) {
  if (o->o_phdrr) obj_put32(o, o->o_phdrr + 4 * w, uint32_t(v));
}

// Points the table pointers at their offsets from base (the image, or the
// start of the symbolic tables).  False when a table does not fit.
bool obj_map_symbolic(obj *o, unsigned char *hdr, unsigned char *base) {
  // Everything is cleared first because the loop below sets a pointer only for a table with
  // entries; an empty table must read as null rather than keep an address from an earlier image.
  o->o_pline = o->o_pauxu = o->o_prfd = o->o_ppdr = o->o_pfdr = o->o_psymr = o->o_pextr = nullptr;
  o->o_pssext = o->o_pss = nullptr;
  const plat::Codec &c = obj_codec(o);
  // A wrong magic is not a failure: the object still opens, with a warning and with all the table
  // pointers null. The caller must have made sure that hdr has 96 bytes, since the last word read,
  // HW_cbExtOffset, is number 23 and starts at byte 92.
  if (c.r16(hdr) != 0x7009) {
    obj_msg_warning("Symbol table header magic is 0x%x\n", c.r16(hdr));
    return true;
  }
  // Widening through int32_t keeps the sign, so damaged counts show up as negative, and lets a
  // count times the record size be formed in 64 bits.
  auto word = [&](int w) { return int64_t(int32_t(c.r32(hdr + 4 * w))); };
  struct T {
    int count, offset;
    int64_t elem;
    unsigned char **out;
  };
  unsigned char *pss = nullptr, *pssext = nullptr;
  // Each row gives the count word, the offset word, the record size and where the pointer goes.
  // Rows with no destination are still checked against the storage. The line table is sized by
  // HW_cbLine, which counts bytes, so HW_ilineMax is tested on its own after the loop.
  const T tabs[] = {
      {HW_cbLine, HW_cbLineOffset, 1, &o->o_pline},
      {HW_idnMax, HW_cbDnOffset, 8, nullptr},
      {HW_ipdMax, HW_cbPdOffset, 52, &o->o_ppdr},
      {HW_isymMax, HW_cbSymOffset, 12, &o->o_psymr},
      {HW_ioptMax, HW_cbOptOffset, 12, nullptr},
      {HW_iauxMax, HW_cbAuxOffset, 4, &o->o_pauxu},
      {HW_issMax, HW_cbSsOffset, 1, &pss},
      {HW_issExtMax, HW_cbSsExtOffset, 1, &pssext},
      {HW_ifdMax, HW_cbFdOffset, 72, &o->o_pfdr},
      {HW_crfd, HW_cbRfdOffset, 4, &o->o_prfd},
      {HW_iextMax, HW_cbExtOffset, 16, &o->o_pextr},
  };
  for (const T &t : tabs) {
    int64_t n = word(t.count), off = word(t.offset);
    if (n < 0) return false;
    // The offset of an empty table is not looked at, so an odd value there does not refuse the
    // object.
    if (n == 0) continue;
    if (off < 0 || !obj_contains(o, base + off, size_t(n * t.elem))) return false;
    if (t.out) *t.out = base + off;
  }
  if (word(HW_ilineMax) < 0) return false;
  o->o_pss = reinterpret_cast<char *>(pss);
  o->o_pssext = reinterpret_cast<char *>(pssext);
  // External symbols are numbered straight after the local ones: with o_symbol_base 0 and 120
  // local symbols, the first external is 120.
  o->o_extern_base = o->o_symbol_base + word(HW_isymMax);
  return true;
}

// ----------------------------------------------------------- recognising ----
namespace {

struct CoffMagic {
  uint16_t magic;
  int target;  // byte order of the target; -1 headers reversed
};
// The last row holds the same six values with their two bytes exchanged, 0x160 becoming 0x6001.
// They are listed to be recognised, but init_coff turns them down together with unknown magics, as
// both leave target below zero.
constexpr CoffMagic kCoffMagics[] = {
    {0x160, plat::kBig},   {0x163, plat::kBig},   {0x140, plat::kBig},
    {0x162, plat::kLittle}, {0x166, plat::kLittle}, {0x142, plat::kLittle},
    {0x6001, -1}, {0x6301, -1}, {0x4001, -1}, {0x6201, -1}, {0x6601, -1}, {0x4201, -1},
};

// Puts back to empty what the recognisers derive from an image. The image pointer, size, type and
// byte order are left alone. obj_init runs it before recognition and again when recognition fails,
// so no half-filled layout remains.
void clear_derived(obj *o) {
  o->o_target_swapped = 0;
  o->o_symbolic = 0;
  o->o_pfilehdr = o->o_paouthdr = o->o_pscnhdr = o->o_phdrr = nullptr;
  o->o_pfdr = o->o_ppdr = o->o_psymr = o->o_pextr = o->o_pline = o->o_prfd = o->o_pauxu = nullptr;
  o->o_pssext = o->o_pss = nullptr;
  o->o_pelfhdr = o->o_pproghdr = o->o_psecthdr = nullptr;
  o->o_soname = o->o_rpath = nullptr;
  o->o_base_address = o->o_text_start = o->o_text_size = 0;
  o->o_data_start = o->o_bss_start = o->o_bss_size = o->o_entry = 0;
  o->o_hash = o->o_str = o->o_dsym = o->o_msym = o->o_got = o->o_extgot = nullptr;
  o->o_rel = o->o_libl = o->o_conf = nullptr;
  o->o_dyflags = o->o_rldver = o->o_tstamp = o->o_ichksum = o->o_iversion = 0;
  o->o_locgotno = o->o_symcount = o->o_syent = o->o_stsize = o->o_rlsize = o->o_rlent = 0;
  o->o_llcount = o->o_cfcount = 0;
  o->o_init = o->o_fini = o->o_rld_map = 0;
  o->o_unrefextno = o->o_gotsym = 0;
  o->o_data_fileoff = 0;
  o->o_extern_base = o->o_symbol_base;
  objx(o)->text_fileoff = 0;
}

// ELF recognition; false for a malformed file.
bool init_elf(obj *o, int mode, uint32_t &dynaddr, uint32_t &dynsize, bool &have_dyn) {
  if (o->o_size < ELFHSZ) return false;
  const unsigned char *id = o->o_praw;
  if (id[4] != 1) return false;  // 32-bit files only
  // The order has to be settled from the identification bytes before any header is read, since
  // obj_codec picks its codec from o_order.
  if (id[5] == 1) o->o_order = plat::kLittle;
  else if (id[5] == 2) o->o_order = plat::kBig;
  else return false;
  o->o_aux_order = o->o_order;
  o->o_target_swapped = o->o_order != gethostsex();
  o->o_type = OT_ELF;
  o->o_pelfhdr = o->o_praw;
  Elf32_Ehdr eh;
  eh.read(o->o_praw, obj_codec(o));
  if (eh.e_machine != EM_MIPS) return false;  // another machine's object is none of ours
  if (eh.e_phnum) {
    if (eh.e_phentsize != PHDRSZ) return false;
    o->o_pproghdr = image_at(o, eh.e_phoff, uint64_t(eh.e_phnum) * PHDRSZ);
    if (!o->o_pproghdr) return false;
  }
  // Section headers, and through them the symbolic header, are looked for only in OM_READ; in
  // other modes both stay null. The search ends at the first SHT_MIPS_DEBUG section.
  if (mode == OM_READ && eh.e_shnum) {
    if (eh.e_shentsize != SHDRSZ) return false;
    o->o_psecthdr = image_at(o, eh.e_shoff, uint64_t(eh.e_shnum) * SHDRSZ);
    if (!o->o_psecthdr) return false;
    for (int i = 0; i < eh.e_shnum; ++i) {
      Elf32_Shdr sh;
      sh.read(o->o_psecthdr + size_t(i) * SHDRSZ, obj_codec(o));
      if (sh.sh_type == SHT_MIPS_DEBUG) {
        o->o_phdrr = image_at(o, sh.sh_offset, 96);
        if (!o->o_phdrr && !objx(o)->keep_damaged) return false;
        break;
      }
    }
  }
  o->o_entry = eh.e_entry;
  bool have_data = false;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    ph.read(o->o_pproghdr + size_t(i) * PHDRSZ, obj_codec(o));
    if (ph.p_type == PT_LOAD) {
      // Besides keeping each segment inside the file, this guarantees that p_memsz - p_filesz
      // below cannot wrap when the bss size is taken.
      if (!image_at(o, ph.p_offset, ph.p_filesz) || ph.p_memsz < ph.p_filesz) return false;
      // Bits 4 and 2 are read and write. Flags 5 (read, execute) give 4 and count as text; 6 and 7
      // give 6 and count as data. Other combinations are ignored here.
      if ((ph.p_flags & 6) == 4) {
        // The start is moved back to the address that file offset 0 would have, so the text range
        // also covers the headers and text_fileoff can stay 0. A segment at 0x400100 with offset
        // 0x100 and 0x900 file bytes gives start 0x400000 and size 0xa00.
        o->o_text_start = ph.p_vaddr - ph.p_offset;
        o->o_base_address = o->o_text_start;
        o->o_text_size = ph.p_offset + ph.p_filesz;
      } else if ((ph.p_flags & 6) == 6) {
        // The first writable segment supplies the data and the bss behind it. A later writable one
        // is taken as the bss, its full memory size included, and replaces those two values.
        if (!have_data) {
          have_data = true;
          o->o_data_start = ph.p_vaddr;
          o->o_bss_start = ph.p_vaddr + ph.p_filesz;
          o->o_bss_size = ph.p_memsz - ph.p_filesz;
          o->o_data_fileoff = ph.p_offset;
        } else {
          o->o_bss_start = ph.p_vaddr;
          o->o_bss_size = ph.p_memsz;
        }
      }
    } else if (ph.p_type == PT_DYNAMIC) {
      dynaddr = ph.p_vaddr;
      dynsize = ph.p_filesz;
      have_dyn = true;
    }
  }
  return true;
}

bool init_coff(obj *o, int mode, uint32_t &dynaddr, uint32_t &dynsize, bool &have_dyn) {
  if (o->o_size < FILHSZ) return false;
  uint16_t magic = plat::ub16(o->o_praw);  // the headers are in host order
  int target = -2;
  for (const CoffMagic &m : kCoffMagics)
    if (m.magic == magic) target = m.target;
  if (target < 0) return false;  // not an object, or headers in the other order
  o->o_type = OT_COFF;
  o->o_order = gethostsex();
  o->o_aux_order = target;
  o->o_target_swapped = target != gethostsex();
  o->o_pfilehdr = o->o_praw;
  filehdr fh;
  fh.read(o->o_praw, obj_codec(o));
  // The optional header is either absent or large enough to read in full. Its stated length, not
  // AOUTHSZ, locates the section table that follows.
  if (fh.f_opthdr != 0 && fh.f_opthdr < AOUTHSZ) return false;
  o->o_pscnhdr = image_at(o, FILHSZ + uint64_t(fh.f_opthdr), uint64_t(fh.f_nscns) * SCNHSZ);
  if (!o->o_pscnhdr) return false;
  if (fh.f_opthdr) {
    o->o_paouthdr = o->o_praw + FILHSZ;
    aouthdr ah;
    ah.read(o->o_paouthdr, obj_codec(o));
    o->o_text_start = uint32_t(ah.text_start);
    o->o_text_size = uint32_t(ah.tsize);
    o->o_data_start = uint32_t(ah.data_start);
    o->o_bss_start = uint32_t(ah.bss_start);
    o->o_bss_size = uint32_t(ah.bsize);
    o->o_entry = uint32_t(ah.entry);
  }
  o->o_data_fileoff = o->o_text_size;
  for (int i = 0; i < fh.f_nscns; ++i) {
    scnhdr s;
    s.read(o->o_pscnhdr + size_t(i) * SCNHSZ, obj_codec(o));
    // The comparison stops at 8 characters because a COFF name field is 8 bytes wide and this name
    // fills it, leaving no room for a NUL. A section at address 0 counts as no dynamic section.
    if (std::strncmp(s.s_name, ".dynamic", 8) == 0) {
      dynaddr = uint32_t(s.s_vaddr);
      dynsize = uint32_t(s.s_size);
      have_dyn = dynaddr != 0;
    }
    // Where the text and data sections say their segment starts in the file.
    if ((s.s_flags & 0xffff) == STYP_TEXT && s.s_scnptr && uint32_t(s.s_vaddr) >= o->o_text_start &&
        uint32_t(s.s_vaddr) - o->o_text_start <= uint32_t(s.s_scnptr))
      objx(o)->text_fileoff = uint32_t(s.s_scnptr) - (uint32_t(s.s_vaddr) - o->o_text_start);
  }
  // Data follows text in the file, so this has to wait until the loop has settled text_fileoff.
  // With o_text_start 0x400000, a text section at 0x4001b0 whose bytes start at 0x2b0 gives
  // text_fileoff 0x100; a text size of 0x1000 then puts the data at 0x1100. If no text section
  // qualifies, text_fileoff remains 0.
  o->o_data_fileoff = objx(o)->text_fileoff + o->o_text_size;
  // The optional header's segments must be in the file it heads.
  if (!image_at(o, objx(o)->text_fileoff, o->o_text_size) || o->o_bss_start < o->o_data_start ||
      !image_at(o, o->o_data_fileoff, o->o_bss_start - o->o_data_start))
    return false;
  if (mode == OM_READ && fh.f_symptr != 0) {
    o->o_phdrr = image_at(o, uint32_t(fh.f_symptr), 96);
    if (!o->o_phdrr) return false;
  }
  return true;
}

}  // namespace

// Works on raw bytes without a descriptor. It lets a caller tell a 32-bit ELF file for another
// machine from a malformed one, as obj_init answers null to both. Short input, 64-bit files and
// anything that is not ELF give false.
bool obj_elf_foreign(const unsigned char *p, size_t n) {
  if (!p || n < ELFHSZ || std::memcmp(p, "\177ELF", 4) != 0 || p[4] != 1) return false;
  if (p[5] != 1 && p[5] != 2) return false;
  Elf32_Ehdr eh;
  eh.read(p, plat::codec(p[5] == 1 ? plat::kLittle : plat::kBig));
  return eh.e_machine != EM_MIPS;
}

// o_praw and o_size must be set beforehand. The result is o itself, or null when the image is
// refused; o is not freed then and remains the caller's.
obj *obj_init(obj *o, int mode) {
  if (!o || !o->o_praw) return nullptr;
  o->o_mode = mode;
  // The image may be another one at the same address (a member read over
  // the previous one): nothing parsed from the old one stays.
  objx(o)->parse.reset();
  objx(o)->left_out.clear();
  // Has to come before recognition: obj_contains accepts nothing until the image is registered,
  // and the symbolic and dynamic tables are checked through it.
  obj_reset_regions(o);
  clear_derived(o);
  uint32_t dynaddr = 0, dynsize = 0;
  bool have_dyn = false, ok;
  if (o->o_size >= 4 && std::memcmp(o->o_praw, "\177ELF", 4) == 0)
    ok = init_elf(o, mode, dynaddr, dynsize, have_dyn);
  else
    ok = init_coff(o, mode, dynaddr, dynsize, have_dyn);
  if (!ok) {
    clear_derived(o);
    return nullptr;
  }
  if (o->o_phdrr && !obj_map_symbolic(o, o->o_phdrr, o->o_praw)) {
    if (!objx(o)->keep_damaged) return nullptr;
    // The symbolic tables read as absent, whatever the walk had mapped.
    o->o_phdrr = nullptr;
    o->o_pline = o->o_pauxu = o->o_prfd = o->o_ppdr = o->o_pfdr = o->o_psymr = o->o_pextr = nullptr;
    o->o_pssext = o->o_pss = nullptr;
    o->o_extern_base = o->o_symbol_base;
  }
  // This is only the default. It must precede the dynamic walk, where a DT_MIPS_BASE_ADDRESS entry
  // may replace it.
  o->o_base_address = o->o_text_start;
  obj_bump_generation();
  if (have_dyn) {
    unsigned char *dyn = obj_image_vtop(o, dynaddr);
    if (!dyn || !obj_contains(o, dyn, dynsize)) {
      if (!objx(o)->keep_damaged) return nullptr;
      have_dyn = false;
    }
  }
  if (have_dyn) {
    unsigned char *dyn = obj_image_vtop(o, dynaddr);
    // A delta is object address minus host address, so subtracting it turns an address into a
    // pointer. Text and data each need their own, because the distance between them in memory need
    // not match their distance in the file.
    auto text_delta = intptr_t(o->o_text_start) - intptr_t(reinterpret_cast<uintptr_t>(o->o_praw + objx(o)->text_fileoff));
    auto data_delta = intptr_t(o->o_data_start) - intptr_t(reinterpret_cast<uintptr_t>(o->o_praw + o->o_data_fileoff));
    // Handed over through the bookkeeping, since the call takes no length. The walk clears it on
    // reading, so it bounds that one walk only.
    objx(o)->dyn_end = dyn + dynsize;
    if (!obj_get_dynamic_info(dyn, o, text_delta, data_delta)) return nullptr;
  }
  return o;
}

// --------------------------------------------------------- dynamic info ----
namespace {

// Done in integers because the value comes straight from the file and may point anywhere. The
// result is unchecked and must pass obj_contains before it is read.
unsigned char *at_delta(uint32_t value, intptr_t delta) {
  return reinterpret_cast<unsigned char *>(uintptr_t(intptr_t(value) - delta));
}

char g_empty[1] = "";

}  // namespace

// Returns 1 on success and 0 to refuse the object. The entries are first collected as they stand,
// in any order, and checked only after the walk, because a table and its size come from separate
// entries. A repeated tag overwrites the earlier value, except DT_NEEDED, which adds to the list.
int obj_get_dynamic_info(unsigned char *dynamic, obj *o, intptr_t text_delta, intptr_t data_delta) {
  obj_extra *x = objx(o);
  o->o_cfcount = -1;
  o->o_llcount = -1;
  o->o_msym = nullptr;
  o->o_symbolic = 0;
  x->needed.clear();
  x->needed.reserve(10);
  uint32_t soname = 0, rpath = 0;
  bool have_rpath = false;
  const plat::Codec &c = obj_codec(o);
  // The walk stays inside the dynamic section when its size is known.
  unsigned char *end = x->dyn_end;
  x->dyn_end = nullptr;
  // An entry is 8 bytes, a tag word and a value word. The walk ends at DT_NULL, at the end of the
  // section when that is known, or at the end of the storage block, so a missing terminator does
  // not carry it further.
  for (unsigned char *d = dynamic; obj_contains(o, d, 8) && (!end || end - d >= 8); d += 8) {
    int32_t tag = int32_t(c.r32(d));
    uint32_t v = c.r32(d + 4);
    if (tag == DT_NULL) break;
    switch (tag) {
      case DT_NEEDED: x->needed.push_back(v); break;
      // The global offset table lies in the data segment, unlike the other tables here, hence the
      // data delta.
      case DT_PLTGOT: o->o_got = at_delta(v, data_delta); break;
      case DT_HASH: o->o_hash = at_delta(v, text_delta); break;
      case DT_STRTAB: o->o_str = at_delta(v, text_delta); break;
      case DT_SYMTAB: o->o_dsym = at_delta(v, text_delta); break;
      case DT_REL: o->o_rel = at_delta(v, text_delta); break;
      case DT_STRSZ: o->o_stsize = int(v); break;
      case DT_SYMENT: o->o_syent = int(v); break;
      case DT_RELSZ: o->o_rlsize = int(v); break;
      case DT_RELENT: o->o_rlent = int(v); break;
      // The object's own addresses: a host pointer does not fit the word.
      case DT_INIT: o->o_init = v; break;
      case DT_FINI: o->o_fini = v; break;
      // Only the offset is kept for now, as DT_STRTAB may come later in the section.
      case DT_SONAME: soname = v; break;
      case DT_RPATH: rpath = v; have_rpath = true; break;
      case DT_SYMBOLIC: o->o_symbolic = 1; break;
      case DT_MIPS_RLD_VERSION: o->o_rldver = v; break;
      case DT_MIPS_TIME_STAMP: o->o_tstamp = v; break;
      case DT_MIPS_ICHECKSUM: o->o_ichksum = v; break;
      case DT_MIPS_IVERSION: o->o_iversion = v; break;
      case DT_MIPS_FLAGS: o->o_dyflags = v; break;
      case DT_MIPS_BASE_ADDRESS: o->o_base_address = v; break;
      case DT_MIPS_CONFLICT: o->o_conf = at_delta(v, text_delta); break;
      case DT_MIPS_LIBLIST: o->o_libl = at_delta(v, text_delta); break;
      case DT_MIPS_LOCAL_GOTNO: o->o_locgotno = int(v); break;
      case DT_MIPS_CONFLICTNO: o->o_cfcount = int(v); break;
      case DT_MIPS_LIBLISTNO: o->o_llcount = int(v); break;
      case DT_MIPS_SYMTABNO: o->o_symcount = int(v); break;
      case DT_MIPS_UNREFEXTNO: o->o_unrefextno = int(v); break;
      case DT_MIPS_GOTSYM: o->o_gotsym = int(v); break;
      case DT_MIPS_RLD_MAP: o->o_rld_map = v; break;
      default: break;
    }
  }
  auto fits = [&](unsigned char *p, int64_t count, int64_t elem) {
    if (count < 0) return false;
    return obj_contains(o, p, size_t(count * elem));
  };
  // A damaged entry refuses the object, or for an inspecting reader drops
  // what it describes (the table then reads as absent).
  const bool keep = x->keep_damaged;
  // The symbol table is checked first because the GOT check below depends on o_symcount, which may
  // be zeroed here.
  if (!o->o_dsym) o->o_symcount = 0;
  if (o->o_symcount < 0 || (o->o_dsym && !fits(o->o_dsym, o->o_symcount, Elf32_Sym::kSize))) {
    if (!keep) return 0;
    o->o_dsym = nullptr, o->o_symcount = 0;
  }
  if (o->o_stsize < 0 || (o->o_str && !fits(o->o_str, o->o_stsize, 1))) {
    if (!keep) return 0;
    o->o_str = nullptr, o->o_stsize = 0;
  }
  if (o->o_rlsize < 0 || (o->o_rel && !fits(o->o_rel, o->o_rlsize, 1))) {
    if (!keep) return 0;
    o->o_rel = nullptr, o->o_rlsize = 0;
  }
  bool bad_got = o->o_locgotno < 0 || o->o_gotsym < 0 || (o->o_symcount && o->o_gotsym > o->o_symcount);
  if (!bad_got && o->o_got) {
    // The table holds the local entries, then one word for each symbol from o_gotsym on. With 5
    // local entries, 30 symbols and o_gotsym 20 that is 15 words, or 60 bytes.
    int64_t n = int64_t(o->o_locgotno) + std::max(0, o->o_symcount - o->o_gotsym);
    bad_got = !fits(o->o_got, n, 4);
  }
  if (bad_got) {
    if (!keep) return 0;
    // Setting o_gotsym to the symbol count says that no symbol has an entry in the table.
    o->o_got = nullptr, o->o_locgotno = 0, o->o_gotsym = o->o_symcount;
  }
  if (o->o_hash) {
    // The two count words must be readable before they can be used to size the rest. With 3
    // buckets and 10 chains the table is 2 + 3 + 10 = 15 words.
    bool bad = !fits(o->o_hash, 2, 4);
    if (!bad) {
      uint64_t nb = c.r32(o->o_hash), nc = c.r32(o->o_hash + 4);
      bad = nb + nc > 0x3fffffff || !fits(o->o_hash, int64_t(2 + nb + nc), 4);
    }
    if (bad) {
      if (!keep) return 0;
      o->o_hash = nullptr;
    }
  }
  // A count of -1 says the table is foreign: nothing of it is read.
  if (o->o_libl && o->o_llcount != -1 && !fits(o->o_libl, o->o_llcount, Elf32_Lib::kSize)) {
    if (!keep) return 0;
    o->o_libl = nullptr, o->o_llcount = -1;
  }
  // A count below -1 is turned down by fits, just like a list that runs past its block.
  if (o->o_conf && o->o_cfcount != -1 && !fits(o->o_conf, o->o_cfcount, 4)) {
    if (!keep) return 0;
    o->o_conf = nullptr, o->o_cfcount = -1;
  }
  // The first entry that belongs to a symbol, just past the local ones: 20 bytes in when there are
  // 5. It is taken after the checks, so a dropped table gives null here too.
  o->o_extgot = o->o_got ? o->o_got + 4 * size_t(o->o_locgotno) : nullptr;

  // Strings must end inside the string table.
  auto dynstr = [&](uint32_t off) -> char * {
    // o_stsize cannot be negative by now, so the conversion to unsigned keeps its value.
    if (!o->o_str || off >= uint32_t(o->o_stsize)) return nullptr;
    char *s = reinterpret_cast<char *>(o->o_str) + off;
    return std::memchr(s, 0, size_t(o->o_stsize) - off) ? s : nullptr;
  };
  // A flag is needed because 0 is a possible offset and cannot mean that the entry was missing.
  if (have_rpath) {
    o->o_rpath = dynstr(rpath);
    if (!o->o_rpath) {
      if (!keep) return 0;
      o->o_rpath = g_empty;
    }
  } else {
    o->o_rpath = g_empty;
  }
  // Without a DT_SONAME entry the offset is still 0, so the lookup takes whatever string starts
  // the table.
  o->o_soname = o->o_str ? dynstr(soname) : g_empty;
  if (!o->o_soname) {
    if (!keep) return 0;
    o->o_soname = g_empty;
  }

  // Gives users of the library list one form to read even if the object only has DT_NEEDED
  // entries, or if its own list was dropped above. Each record is zero except for its first word,
  // the name offset. The storage belongs to the bookkeeping and is registered as a region, without
  // which obj_contains would refuse the records.
  if (!o->o_libl && !x->needed.empty()) {
    x->built_libl.assign(x->needed.size() * Elf32_Lib::kSize, 0);
    for (size_t i = 0; i < x->needed.size(); ++i)
      c.w32(x->built_libl.data() + i * Elf32_Lib::kSize, x->needed[i]);
    o->o_libl = x->built_libl.data();
    o->o_llcount = int(x->needed.size());
    x->regions.push_back({o->o_libl, x->built_libl.size()});
  }
  return 1;
}
