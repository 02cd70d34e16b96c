// dump: prints the headers and sections of MIPS ELF objects, executables,
// shared objects and the ELF members of archives, in listings chosen by options.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/records.h"
#include "objtools/names.h"
#include "platform/endian.h"

namespace {

// ---------------------------------------------------------------- options ----

enum Opt { F, H, R, C, HASH, O, REG, DG, DL, DC, L, DT, T, NOPT };
// One command-line option. main sets selected when it meets the name after a dash, and dump_obj
// reads it by the Opt enumerator.
struct Option {
  int selected;
  const char *name;
};
// The order must be that of enum Opt, because main finds an entry by name and dump_obj by
// enumerator: HASH is 4, and entry 4 is "hash". A new option needs its place in both, before NOPT.
Option option[NOPT] = {{0, "f"},  {0, "h"},  {0, "r"},  {0, "c"},  {0, "hash"}, {0, "o"}, {0, "reg"},
                       {0, "Dg"}, {0, "Dl"}, {0, "Dc"}, {0, "L"},  {0, "Dt"},   {0, "t"}};
const char *myname = "dump";

[[noreturn]] void usage() {
  std::fprintf(stderr, "Usage: dump [-%s", option[0].name);
  // The first name was printed with the opening bracket, so the loop starts at 1 and puts a bar
  // before each later name.
  for (int i = 1; i < NOPT; ++i) std::fprintf(stderr, "|%s", option[i].name);
  std::fprintf(stderr, "] file\n");
  std::exit(1);
}

// Installed for all three message hooks of the object library, so what it would report through
// them is dropped.
void quiet(const char *, ...) {}

// ------------------------------------------------------------ name tables ----

// A value without a name prints as its number: a listing never hands a null
// string to a format.
const char *numeric(const char *fmt, unsigned v) {
  // One buffer serves every call, so a result lasts only until the next one. Two of these names in
  // a single printf could both show the later number, which is why the listings print such names
  // in separate calls.
  static char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}
// The fallback is decimal and shares numeric's buffer, so the same limit on its lifetime holds.
const char *named(const char *s, unsigned v) { return s ? s : numeric("%u", v); }

const char *class_name(unsigned v) {
  static const char *const t[] = {"NONE", "32bit", "64bit"};
  // The range test comes before the index, so an unknown class, say 7, reaches named as null and
  // prints as "7".
  return named(v < 3 ? t[v] : nullptr, v);
}
const char *data_name(unsigned v) {
  static const char *const t[] = {"NONE", "2-comp-LSB", "2-comp-MSB"};
  return named(v < 3 ? t[v] : nullptr, v);
}
const char *version_name(unsigned v) {
  static const char *const t[] = {"NONE", "CURRENT"};
  return named(v < 2 ? t[v] : nullptr, v);
}
const char *type_name(unsigned v) {
  static const char *const t[] = {"NONE", "REL", "EXEC", "DYN", "CORE"};
  if (v < 5) return t[v];
  if (v == 0xff00) return "LOPROC";
  if (v == 0xffff) return "HIPROC";
  // The width pads with spaces, not zeros: type 5 prints as "0x   5".
  return numeric("0x%4x", v);
}
const char *machine_name(unsigned v) {
  // Entry 7 is a hole. The test on t[v] sends it to the number, so 7 prints as 0x0007.
  static const char *const t[] = {"NONE", "M32", "SPARC", "386", "68K", "88K", "860", nullptr, "MIPS"};
  if (v < 9 && t[v]) return t[v];
  return numeric("0x%04x", v);
}
const char *second_version_name(unsigned v) {
  if (v == 0) return "NONE";
  if (v == 1) return "CURRENT";
  return numeric("%d", v);
}
std::string elf_flags_name(uint32_t f) {
  std::string s;
  if (f & 2) s += " PIC";
  if (f & 4) s += " CPIC";
  // The two named bits are cleared so that only the rest is printed in hex: 0x1006 gives " PIC
  // CPIC" and then 0x1000 padded to eight places.
  f &= ~uint32_t(6);
  if (f) s += numeric(" 0x%8x", f);
  return s;
}
const char *prog_type_name(uint32_t v) {
  static const char *const t[] = {"NULL", "LOAD", "DYNAMIC", "INTERP", "NOTE", "SHLIB", "PHDR"};
  if (v < 7) return t[v];
  if (v == 0x70000000) return "REGINFO";
  if (v == 0x7fffffff) return "HIPROC";
  return numeric("0x%x", v);
}
// Bits beyond read, write and execute are not shown.
const char *prog_flags_name(uint32_t f) {
  // A buffer of its own, apart from numeric's, overwritten by each call. Flags of 5 give "r-x".
  static char buf[4];
  buf[0] = (f & 4) ? 'r' : '-';
  buf[1] = (f & 2) ? 'w' : '-';
  buf[2] = (f & 1) ? 'x' : '-';
  buf[3] = 0;
  return buf;
}
const char *sect_type_name(uint32_t v) {
  static const char *const t[] = {"NULL",    "PROGBITS", "SYMTAB", "STRTAB", "RELA", "HASH",
                                  "DYNAMIC", "NOTE",     "NOBITS", "REL",    nullptr, "DYNSYM"};
  static const char *const m[] = {"LIBLIST", "MSYM", "CONFLICT", "GPTAB", "UCODE", "MDEBUG", "REGINFO"};
  if (v < 12 && t[v]) return t[v];
  // The processor types are consecutive, so the distance from 0x70000000 is the index: 0x70000006
  // takes entry 6, REGINFO.
  if (v >= 0x70000000 && v <= 0x70000006) return m[v - 0x70000000];
  if (v == 0x7fffffff) return "HIPROC";
  return numeric("0x%x", v);
}
std::string sect_flags_name(uint32_t f) {
  std::string s;
  if (f & 1) s += "WRITE ";
  if (f & 2) s += "ALLOC ";
  if (f & 4) s += "EXECINSTR ";
  return s;
}

// ----------------------------------------------------------- the object ----

// One ELF image with every range checked before it is read.  Fields are
// decoded in the object's own byte order (ident byte 5).
struct Elf {
  // The image is borrowed, not copied. Pointers from bits, str and sname may point into it, so it
  // must outlive this object and the use of those pointers.
  const unsigned char *b = nullptr;
  size_t n = 0;
  const plat::Codec *c = &plat::kBigCodec;
  Elf32_Ehdr eh;
  std::vector<Elf32_Shdr> sh;  // empty when the table is absent or out of the image
  std::vector<Elf32_Phdr> ph;
  bool have_shstr = false;

  // Comparing with n - off avoids a sum that could wrap, and off <= n is tested first so the
  // subtraction cannot. With n 100, off 96 and len 8, 8 <= 4 fails.
  bool in(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
  // Makes no range check: the caller must have tested the four bytes with bits or in.
  uint32_t w32(size_t off) const { return c->r32(b + off); }

  // A section's bytes, or null when it has none in the image.
  const unsigned char *bits(const Elf32_Shdr &s) const {
    // A NOBITS section has a size but takes up no room in the file, so its offset and size say
    // nothing about readable bytes.
    if (s.sh_type == SHT_NOBITS || !in(s.sh_offset, s.sh_size)) return nullptr;
    return b + s.sh_offset;
  }
  const Elf32_Shdr *sect(uint32_t i) const { return i < sh.size() ? &sh[i] : nullptr; }

  // The NUL-terminated string at off of section i; null when there is none.
  const char *str(uint32_t i, uint32_t off) const {
    const Elf32_Shdr *s = sect(i);
    if (!s) return nullptr;
    const unsigned char *p = bits(*s);
    if (!p || off >= s->sh_size) return nullptr;
    // The NUL must lie inside the section, not just somewhere later in the image; callers hand the
    // result to %s with no length.
    if (!std::memchr(p + off, 0, s->sh_size - off)) return nullptr;
    return reinterpret_cast<const char *>(p + off);
  }
  const char *sname(uint32_t i) const {
    // "N/A" means the object has no section name table, while an empty string means this section's
    // name offset leads to no string. i must be below sh.size().
    if (!have_shstr) return "N/A";
    const char *s = str(eh.e_shstrndx, sh[i].sh_name);
    return s ? s : "";
  }
  // Entries of a table section: 0 when the entry size is 0 or smaller than
  // the record, so that no record is read across its neighbour.
  uint32_t count(const Elf32_Shdr &s, size_t rec) const {
    // This also keeps a zero entry size out of the division below. A larger entry size is
    // accepted, so readers must step by sh_entsize and not by the record's size.
    if (s.sh_entsize < rec || !bits(s)) return 0;
    return s.sh_size / s.sh_entsize;
  }
  // Returns false and leaves out untouched when the table or the index does not exist.
  bool sym(uint32_t symtab, uint32_t j, Elf32_Sym &out) const {
    const Elf32_Shdr *s = sect(symtab);
    if (!s || j >= count(*s, Elf32_Sym::kSize)) return false;
    out.read(b + s->sh_offset + size_t(j) * s->sh_entsize, *c);
    return true;
  }
  // Name of symbol j of table symtab; empty when it has none.
  const char *symname(uint32_t symtab, uint32_t j) const {
    Elf32_Sym y;
    if (!sym(symtab, j, y)) return "";
    // sym has already shown that symtab is a valid index. A symbol table's sh_link names the
    // section holding its strings.
    const char *s = str(sh[symtab].sh_link, y.st_name);
    return s ? s : "";
  }

  // Fails only for an image that is too short or lacks the ELF magic. A header table that does not
  // fit leaves its vector empty, and the listings that loop over it then print no entries.
  bool load(const unsigned char *img, size_t size) {
    b = img;
    n = size;
    if (n < Elf32_Ehdr::kSize || std::memcmp(b, "\177ELF", 4) != 0) return false;
    // Only the value 1 selects little-endian; any other value is read as big-endian. This must be
    // settled before the header is decoded.
    c = b[5] == 1 ? &plat::kLittleCodec : &plat::kBigCodec;
    eh.read(b, *c);
    sh.clear();
    ph.clear();
    // The product is formed in 64 bits before the range check. The table is taken whole or not at
    // all, so the resize never exceeds what the image can hold.
    if (eh.e_shoff && eh.e_shnum && in(eh.e_shoff, uint64_t(eh.e_shnum) * Elf32_Shdr::kSize)) {
      sh.resize(eh.e_shnum);
      for (size_t i = 0; i < sh.size(); ++i) sh[i].read(b + eh.e_shoff + i * Elf32_Shdr::kSize, *c);
    }
    if (eh.e_phoff && eh.e_phnum && in(eh.e_phoff, uint64_t(eh.e_phnum) * Elf32_Phdr::kSize)) {
      ph.resize(eh.e_phnum);
      for (size_t i = 0; i < ph.size(); ++i) ph[i].read(b + eh.e_phoff + i * Elf32_Phdr::kSize, *c);
    }
    // Needs the section table to be read already. Index 0 means the object has no section name
    // table.
    have_shstr = eh.e_shstrndx != 0 && eh.e_shstrndx < sh.size();
    return true;
  }
};

const char *sect_name(const Elf &e, unsigned i) {
  if (i == 0) return "UNDEF";
  // The object's own sections are tried first; the reserved numbers below are matched only for
  // indexes beyond the table.
  if (i < e.sh.size()) return e.sname(i);
  switch (i) {
    case 0xff00: return "ACOMMON";
    case 0xff01: return "TEXT";
    case 0xff02: return "DATA";
    case 0xff1f: return "HIPROC";
    case 0xfff1: return "ABS";
    case 0xfff2: return "COMMON";
  }
  return numeric("0x%4x", i);
}

// ------------------------------------------------------------ string table ----

void dump_strtab(const char *t, size_t size) {
  size_t off = 0;
  while (off < size) {
    // The length is bounded because the last string may lack its NUL, and the precision in the
    // printf stops there too.
    size_t len = strnlen(t + off, size - off);
    if (len) std::printf("\t[%9zu]: %.*s\n", off, int(len), t + off);
    // Steps over the string and its NUL. Empty strings are passed over but still counted: for
    // bytes 0 'a' 'b' 0 'c' 0 the listing shows "ab" at 1 and "c" at 4.
    off += len + 1;
  }
}

// ------------------------------------------------------------ dynamic ----

struct DynTag {
  // Signed, to match the tag argument of find_tag.
  int32_t tag;
  const char *name;
  char form;  // s string, d decimal, x hex, t time stamp
};
// The first 23 entries must stay in tag order without gaps, because find_tag indexes them
// directly. The processor-specific tags after them are searched and may stand in any order.
const DynTag dyn_tags[] = {
    {1, "NEEDED", 's'},    {2, "PLTRELSZ", 'd'}, {3, "PLTGOT", 'x'},   {4, "HASH", 'x'},
    {5, "STRTAB", 'x'},    {6, "SYMTAB", 'x'},   {7, "RELA", 'x'},     {8, "RELASZ", 'd'},
    {9, "RELAENT", 'x'},   {10, "STRSZ", 'd'},   {11, "SYMENT", 'd'},  {12, "INIT", 'x'},
    {13, "FINI", 'x'},     {14, "SONAME", 's'},  {15, "RPATH", 's'},   {16, "SYMBOLIC", 'x'},
    {17, "REL", 'x'},      {18, "RELSZ", 'd'},   {19, "RELENT", 'd'},  {20, "PLTREL", 'x'},
    {21, "DEBUG", 'x'},    {22, "TEXTREL", 'x'}, {23, "JMPREL", 'x'},
    {0x70000001, "MIPS_RLD_VERSION", 'd'},  {0x70000002, "MIPS_TIME_STAMP", 't'},
    {0x70000003, "MIPS_ICHECKSUM", 'x'},    {0x70000004, "MIPS_IVERSION", 's'},
    {0x70000005, "MIPS_FLAGS", 'x'},        {0x70000006, "MIPS_BASE_ADDRESS", 'x'},
    {0x70000008, "MIPS_CONFLICT", 'x'},     {0x70000009, "MIPS_LIBLIST", 'x'},
    {0x7000000a, "MIPS_LOCAL_GOTNO", 'd'},  {0x7000000b, "MIPS_CONFLICTNO", 'd'},
    {0x70000010, "MIPS_LIBLISTNO", 'd'},    {0x70000011, "MIPS_SYMTABNO", 'd'},
};
const DynTag *find_tag(int32_t t) {
  // Tag 14 takes element 13, SONAME. Tag 0 has no entry, as walk_dynamic stops there.
  if (t >= 1 && t <= 23) return &dyn_tags[t - 1];
  for (const DynTag &d : dyn_tags)
    if (d.tag == t) return &d;
  return nullptr;
}

// The entries from image offset off to the terminator, never past the image.
template <class Fn>
void walk_dynamic(const Elf &e, size_t off, Fn fn) {
  for (; e.in(off, 8); off += 8) {
    Elf32_Dyn d;
    d.read(e.b + off, *e.c);
    // The terminator itself is not passed to fn. Without one, the walk ends where fewer than 8
    // bytes of the image remain.
    if (d.d_tag == 0) break;
    fn(d);
  }
}

void dump_dynamic(const Elf &e, size_t off) {
  uint32_t strtab = 0, base = 0;
  // A first pass finds the string table, because entries that need it, such as NEEDED, may come
  // before STRTAB.
  walk_dynamic(e, off, [&](const Elf32_Dyn &d) {
    if (d.d_tag == DT_STRTAB) strtab = d.d_val;
    if (d.d_tag == DT_MIPS_BASE_ADDRESS) base = d.d_val;
  });
  // STRTAB holds an address, and taking off the base address turns it into an image offset:
  // 0x5ffe0400 less 0x5ffe0000 is 0x400. With no base address entry the address itself serves as
  // the offset.
  uint32_t stroff = strtab - base;
  walk_dynamic(e, off, [&](const Elf32_Dyn &d) {
    const DynTag *t = find_tag(d.d_tag);
    if (!t) {
      std::printf("Unknown (0x%08x): 0x%08x\n", uint32_t(d.d_tag), d.d_val);
      return;
    }
    switch (t->form) {
      case 's': {
        // Added in 64 bits so that a large value cannot wrap round to a small offset that passes
        // the check below.
        uint64_t at = uint64_t(stroff) + d.d_val;
        const char *s = "";
        if (at < e.n && std::memchr(e.b + at, 0, e.n - at)) s = reinterpret_cast<const char *>(e.b + at);
        std::printf("\t%20s: %s\n", t->name, s);
        break;
      }
      case 'd': std::printf("\t%20s: %d.\n", t->name, int(d.d_val)); break;
      case 'x': std::printf("\t%20s: 0x%08x\n", t->name, d.d_val); break;
      case 't': {
        time_t tv = d.d_val;
        // ctime's text ends in a newline, so this format has none.
        std::printf("\t%20s: %s", t->name, std::ctime(&tv));
        break;
      }
    }
  });
}

// ------------------------------------------------------------ listings ----

void list_header(const Elf &e, const char *name) {
  const Elf32_Ehdr &h = e.eh;
  std::printf("\n\n\t\t\t***ELF HEADER***\n\t     Ident      Class       Data    Version Type Machine Version2\n"
              "\t     Entry     EHsize   PHoffset     PHsize  nPH            flags\n"
              "\t                        SHoffset     SHsize  nSH         shstrndx\n");
  std::printf("%s:\n", name);
  std::printf("\t0x%2x '%c%c%c' %10s", h.e_ident[0], h.e_ident[1], h.e_ident[2], h.e_ident[3],
              class_name(h.e_ident[4]));
  // Each name gets its own printf because unknown values share numeric's buffer.
  std::printf(" %10s", data_name(h.e_ident[5]));
  std::printf(" %10s", version_name(h.e_ident[6]));
  std::printf(" %4s", type_name(h.e_type));
  std::printf(" %7s", machine_name(h.e_machine));
  std::printf(" %8s\n", second_version_name(h.e_version));
  std::printf("\t0x%08x 0x%08x 0x%08x 0x%08x %4d %16s\n", h.e_entry, unsigned(h.e_ehsize), h.e_phoff,
              unsigned(h.e_phentsize), h.e_phnum, elf_flags_name(h.e_flags).c_str());
  std::printf("\t                      0x%08x 0x%08x %4d %16d\n", h.e_shoff, unsigned(h.e_shentsize),
              h.e_shnum, h.e_shstrndx);
}

void list_progs(const Elf &e) {
  std::printf("\n\n\t\t\t***PROGRAM HEADER***\n    Type     Offset      Vaddr      Paddr     Filesz      Memsz      Align RWX\n\n");
  for (const Elf32_Phdr &p : e.ph) {
    std::printf(" %7s", prog_type_name(p.p_type));
    std::printf(" 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x %3s\n", p.p_offset, p.p_vaddr, p.p_paddr,
                p.p_filesz, p.p_memsz, p.p_align, prog_flags_name(p.p_flags));
  }
}

void list_sections(const Elf &e) {
  std::printf("\n\n\t\t\t***SECTION HEADER***\n\tName             Offset       Addr  Link Entsize\n"
              "\tType               Size      Align  Info Flags\n\n");
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    std::printf("\t%-12s 0x%08x 0x%08x %5d 0x%08x\n", e.sname(i), s.sh_offset, s.sh_addr, int(s.sh_link),
                s.sh_entsize);
    // Both names fit in one call because the flags come as a separate string and never go through
    // numeric.
    std::printf("\t%-12s 0x%08x 0x%08x %5d %s\n\n", sect_type_name(s.sh_type), s.sh_size, s.sh_addralign,
                int(s.sh_info), sect_flags_name(s.sh_flags).c_str());
  }
}

void list_relocs(const Elf &e) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    // Only REL sections are listed; RELA sections have another record layout and are passed over.
    if (s.sh_type != SHT_REL) continue;
    std::printf("\n\n\t\t\t***RELOCATION ENTRIES***\n\t          Offset Symbol Type       Symname\n%s\n",
                e.sname(i));
    uint32_t k = e.count(s, Elf32_Rel::kSize);
    for (uint32_t j = 0; j < k; ++j) {
      Elf32_Rel r;
      r.read(e.b + s.sh_offset + size_t(j) * s.sh_entsize, *e.c);
      // The symbol index is the upper 24 bits and the type the low 8: 0x1203 is symbol 18, type 3.
      uint32_t sym = r.r_info >> 8, type = r.r_info & 0xff;
      std::printf("\t      0x%08x %6d ", r.r_offset, int(sym));
      // sh_link of a relocation section is the index of the symbol table its entries refer to.
      std::printf("%-10s [%s]\n", named(names::reloc_type(type), type), e.symname(s.sh_link, sym));
    }
  }
}

// The gp value of the object's register information, 0 without one.
bool is_reginfo(const Elf &e, size_t i) {
  // Either the type or the name is enough, so a section with the name but another type is taken as
  // well.
  return e.sh[i].sh_type == SHT_MIPS_REGINFO || std::strcmp(e.sname(i), ".reginfo") == 0;
}
uint32_t gp_value(const Elf &e) {
  // The first section large enough for a full record decides. The gp value lies at offset 20,
  // after the general mask and four coprocessor masks of 4 bytes each.
  for (size_t i = 0; i < e.sh.size(); ++i)
    if (is_reginfo(e, i) && e.bits(e.sh[i]) && e.sh[i].sh_size >= Elf32_RegInfo::kSize)
      return e.w32(e.sh[i].sh_offset + 20);
  return 0;
}

void list_reginfo(const Elf &e) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    if (!is_reginfo(e, i)) continue;
    std::printf("\n\n\t\t\t***REGISTER INFO***\n\t   Gprmask Cprmask[0] Cprmask[1] CprMask[2] Cprmask[3]    Gpvalue\n\n");
    const Elf32_Shdr &s = e.sh[i];
    if (!e.bits(s) || s.sh_size < Elf32_RegInfo::kSize) continue;
    Elf32_RegInfo r;
    r.read(e.b + s.sh_offset, *e.c);
    std::printf("\t0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x\n", r.ri_gprmask, r.ri_cprmask[0], r.ri_cprmask[1],
                r.ri_cprmask[2], r.ri_cprmask[3], uint32_t(r.ri_gp_value));
  }
}

void list_symbols(const Elf &e, bool stat, bool dyn) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    // One pass serves both options, so with both selected the tables appear in section order.
    if (!((stat && s.sh_type == SHT_SYMTAB) || (dyn && s.sh_type == SHT_DYNSYM))) continue;
    std::printf("\n\n\t\t\t***SYMBOL TABLE***\n\tName                             Value   Size   Bind    Type Shndx Other\n%s\n",
                e.sname(i));
    uint32_t k = e.count(s, Elf32_Sym::kSize);
    for (uint32_t j = 0; j < k; ++j) {
      Elf32_Sym y;
      // The result needs no test: j is below the same count that sym checks against.
      e.sym(i, j, y);
      const char *nm = e.str(s.sh_link, y.st_name);
      // Binding is the high four bits and type the low four: 0x12 is binding 1, type 2.
      unsigned bind = y.st_info >> 4, type = y.st_info & 15;
      std::printf("[%5d] %-27s 0x%08x %6d", int(j), nm ? nm : "", y.st_value, int(y.st_size));
      std::printf(" %6s", named(names::sym_bind(bind), bind));
      std::printf(" %7s", named(names::sym_type(type), type));
      std::printf(" %5s %d\n", sect_name(e, y.st_shndx), y.st_other);
    }
  }
}

void list_strings_and_dynamic(const Elf &e, bool strs, bool dyn) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    if (strs && s.sh_type == SHT_STRTAB) {
      std::printf("\n\n\t\t\t***STRING TABLE***\n\n");
      std::printf("%s\n", e.sname(i));
      if (const unsigned char *p = e.bits(s)) dump_strtab(reinterpret_cast<const char *>(p), s.sh_size);
    } else if (dyn && s.sh_type == SHT_DYNAMIC) {
      std::printf("\n\n\t\t\t***DYNAMIC SECTION***\n\n\n%s\n", e.sname(i));
      // The check only makes sure that the section lies in the image. The walk then runs to the
      // terminator and does not use the section's size.
      if (e.bits(s)) dump_dynamic(e, s.sh_offset);
    }
  }
}

void list_hash(const Elf &e) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    if (s.sh_type != SHT_HASH) continue;
    const unsigned char *p = e.bits(s);
    uint32_t nb = 0, nc = 0;
    // The first two words are the number of buckets and the number of chain entries; both stay 0
    // when the section cannot hold them.
    if (p && s.sh_size >= 8) {
      nb = e.w32(s.sh_offset);
      nc = e.w32(s.sh_offset + 4);
    }
    std::printf("\n\n\t\t\t***HASH SECTION***\n\t       Hash   Symbols\n\n%s (hash table size = %d)\n", e.sname(i),
                int(nb));
    // Two header words, the buckets and the chains must all fit: 3 buckets and 10 chain entries
    // need 15 words, or 60 bytes. This check covers the unchecked w32 reads below.
    if (!p || uint64_t(nb) + nc + 2 > s.sh_size / 4) continue;
    size_t buckets = s.sh_offset + 8, chains = buckets + size_t(nb) * 4;
    for (uint32_t k = 0; k < nb; ++k) {
      uint32_t v = e.w32(buckets + size_t(k) * 4);
      // Symbol 0 marks an empty bucket, and in a chain it marks the end.
      if (!v) continue;
      std::printf("\t[0x%08x]: %d [%s]\n", k, int(v), e.symname(s.sh_link, v));
      // A cycle in the chains ends after as many steps as there are entries.
      uint32_t c = v < nc ? e.w32(chains + size_t(v) * 4) : 0;
      for (uint32_t steps = 0; c && steps < nc; ++steps) {
        std::printf(" \t              %d [%s]\n", int(c), e.symname(s.sh_link, c));
        // Each chain word is the next symbol's index and doubles as the index of the next chain
        // word. One outside the table ends the chain instead of being read.
        c = c < nc ? e.w32(chains + size_t(c) * 4) : 0;
      }
    }
  }
}

// The object's dynamic entries: from its first DYNAMIC section, or from the
// DYNAMIC program header when it has no section headers.
bool dynamic_offset(const Elf &e, size_t &off) {
  for (const Elf32_Shdr &s : e.sh)
    if (s.sh_type == SHT_DYNAMIC && e.bits(s)) return off = s.sh_offset, true;
  // Program headers are consulted only when there is no section table at all. Their offset is not
  // checked here, as walk_dynamic tests each entry against the image.
  if (e.sh.empty())
    for (const Elf32_Phdr &p : e.ph)
      if (p.p_type == PT_DYNAMIC) return off = p.p_offset, true;
  return false;
}

void list_got(const Elf &e) {
  // Without register information gp is 0, and the column of gp offsets then shows plain addresses.
  uint32_t gp = gp_value(e);
  uint32_t local = 0, gotsym = 0;
  size_t doff;
  if (dynamic_offset(e, doff))
    walk_dynamic(e, doff, [&](const Elf32_Dyn &d) {
      if (d.d_tag == DT_MIPS_LOCAL_GOTNO) local = d.d_val;
      if (d.d_tag == DT_MIPS_GOTSYM) gotsym = d.d_val;
    });
  uint32_t dynsym = 0;
  // 0 can stand for "none found" because section 0 is the null section. The first dynamic symbol
  // table is used.
  for (size_t i = 0; i < e.sh.size() && !dynsym; ++i)
    if (e.sh[i].sh_type == SHT_DYNSYM) dynsym = uint32_t(i);
  for (size_t i = 0; i < e.sh.size(); ++i) {
    if (std::strcmp(e.sname(i), ".got") != 0) continue;
    const Elf32_Shdr &s = e.sh[i];
    std::printf("\n\n\t\t\t***GLOBAL OFFSET SECTION***\n%s\n", e.sname(i));
    uint32_t k = e.count(s, 4);
    for (uint32_t j = 0; j < k; ++j) {
      uint32_t addr = s.sh_addr + 4 * j;
      // The difference is shown as signed, the way code reaches the entry: address 0x10000010 with
      // gp 0x10008000 prints -32752(gp).
      std::printf("\t[0x%08x]: 0x%08x %d(gp)", addr, e.w32(s.sh_offset + size_t(j) * s.sh_entsize),
                  int(addr - gp));
      // Entries after the local ones match the dynamic symbols one for one from gotsym on. With 5
      // local entries and gotsym 12, entry 7 belongs to symbol 14. If no local count was found, no
      // names are printed.
      if (dynsym && local && j >= local) std::printf(" [%s]", e.symname(dynsym, j - local + gotsym));
      std::printf("\n");
    }
  }
}

void list_liblist(const Elf &e) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    if (s.sh_type != SHT_MIPS_LIBLIST) continue;
    std::printf("\n\n\t\t\t***LIBRARY LIST SECTION***\n\tName         Time-Stamp           CheckSum   Flags Version\n%s\n",
                e.sname(i));
    if (!e.bits(s)) continue;
    // The section's sh_info gives the number of entries, and room limits it to the whole records
    // that the section's size allows.
    uint32_t k = s.sh_info, room = s.sh_size / Elf32_Lib::kSize;
    if (k > room) k = room;  // never past the section
    for (uint32_t j = 0; j < k; ++j) {
      Elf32_Lib l;
      l.read(e.b + s.sh_offset + size_t(j) * Elf32_Lib::kSize, *e.c);
      const char *nm = e.str(s.sh_link, l.l_name), *ver = e.str(s.sh_link, l.l_version);
      time_t t = l.l_time_stamp;
      const char *ct = std::ctime(&t);
      // Skipping 4 characters drops the weekday, and 20 more end just before ctime's newline, as
      // in "Jan  1 00:00:00 1970".
      std::printf("\t%-12s %.20s 0x%08x", nm ? nm : "", ct ? ct + 4 : "", l.l_checksum);
      std::printf(" %5s %s\n", named(names::liblist_flags(l.l_flags), l.l_flags), ver ? ver : "");
    }
  }
}

void list_conflict(const Elf &e) {
  for (size_t i = 0; i < e.sh.size(); ++i) {
    const Elf32_Shdr &s = e.sh[i];
    if (s.sh_type != SHT_MIPS_CONFLICT) continue;
    std::printf("\n\n\t\t\t***CONFLICT SECTION***\n\t Name\n\n%s\n", e.sname(i));
    if (!e.bits(s)) continue;
    // Each word is a symbol index into the table named by sh_link; a partial word at the end is
    // ignored.
    for (uint32_t j = 0; j < s.sh_size / 4; ++j)
      std::printf("\t[%-27s]\n", e.symname(s.sh_link, e.w32(s.sh_offset + size_t(j) * 4)));
  }
}

void dump_obj(obj *o, const char *name) {
  // Anything that is not ELF is passed over silently, so an archive may hold other members. The
  // listings below follow this fixed order, not the order of the options.
  if (!o || o->o_type != OT_ELF) return;
  Elf e;
  if (!e.load(o->o_praw, o->o_size)) return;
  if (option[F].selected) list_header(e, name);
  if (option[O].selected) list_progs(e);
  if (option[H].selected) list_sections(e);
  if (option[R].selected) list_relocs(e);
  if (option[REG].selected) list_reginfo(e);
  if (option[T].selected || option[DT].selected) list_symbols(e, option[T].selected, option[DT].selected);
  // Applies only without section headers; with them, list_strings_and_dynamic finds the dynamic
  // section. The two never both print, since that function loops over the empty section table.
  if (option[L].selected && e.sh.empty())
    for (const Elf32_Phdr &p : e.ph)
      if (p.p_type == PT_DYNAMIC) {
        std::printf("\n\n\t\t\t***DYNAMIC SECTION***\n\n\n\n");
        dump_dynamic(e, p.p_offset);
      }
  if (option[C].selected || option[L].selected) list_strings_and_dynamic(e, option[C].selected, option[L].selected);
  if (option[HASH].selected) list_hash(e);
  if (option[DG].selected) list_got(e);
  if (option[DL].selected) list_liblist(e);
  if (option[DC].selected) list_conflict(e);
}

// ------------------------------------------------------------ archives ----

obj *desc = nullptr;
// Members named "/n" are looked up here, so the table has to come before them in the archive.
std::vector<char> longnames;  // the last "//" member, kept for the rest of the run

// The object at [off, off + size) of fd through the one reused descriptor.
void read_and_dump(int fd, long off, long size, const char *name) {
  // The previous descriptor goes back in for reuse. On failure desc keeps its old value and the
  // caller's walk goes on to the next member.
  obj *r = obj_read_from_fd(desc, fd, off, size, true);
  if (!r) return;
  desc = r;
  dump_obj(r, name);
}

// Whether the last failed read came up short rather than failing: a short
// read leaves errno as it was, so the system's message would say "Success".
bool short_read = false;

bool pread_all(int fd, void *buf, size_t n, off_t off) {
  auto *p = static_cast<unsigned char *>(buf);
  while (n) {
    ssize_t k = pread(fd, p, n, off);
    // An interrupted read is tried again from the same place; a partial one moves p, n and off on
    // and continues.
    if (k < 0 && errno == EINTR) continue;
    // Zero bytes means the end of the file was reached before n bytes came. It is set after each
    // read so that read_error knows whether errno means anything.
    short_read = k == 0;
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
    off += k;
  }
  return true;
}

// A failed or short read of the file being dumped, named.
void read_error(const char *file) {
  if (short_read) std::fprintf(stderr, "dump: %s: read: the file is too short\n", file);
  else std::fprintf(stderr, "dump: %s: read: %s\n", file, std::strerror(errno));
}

void dump_elf_ar_symtab(int fd, long off, long size, const char *file) {
  std::printf("\n\n\t\t\t***ELF ARCHIVE SYMBOL TABLE***\n\n");
  unsigned char cb[4];
  // No read takes place in this case, so the flag is set by hand to get the "too short" message.
  if (size < 4) short_read = true;
  if (size < 4 || !pread_all(fd, cb, 4, off)) {
    read_error(file);
    return;
  }
  // The count and the offsets are big-endian in this archive table whatever the byte order of the
  // members.
  uint32_t n = plat::ub32(cb);
  // The count is believed only as far as the member holds its offsets.
  uint64_t want = uint64_t(n) * 4;
  if (want > uint64_t(size - 4)) {
    short_read = true;
    read_error(file);
    // The listing goes on with what fits after the error is reported: a member of 100 bytes
    // claiming 50 symbols is cut to 24, which leaves no room for names.
    n = uint32_t((size - 4) / 4);
    want = uint64_t(n) * 4;
  }
  size_t namelen = size_t(size - 4 - long(want));
  std::vector<unsigned char> offs;
  std::vector<char> strs;
  try {
    offs.resize(want);
    // The extra byte holds a NUL, so strlen on the last name stops inside the buffer.
    strs.resize(namelen + 1);
  } catch (const std::bad_alloc &) {
    std::perror("calloc");
    return;
  }
  // The member is laid out as the count, then the offsets, then the names, each name ended by a
  // NUL.
  if (!pread_all(fd, offs.data(), want, off + 4) || !pread_all(fd, strs.data(), namelen, off + 4 + long(want))) {
    read_error(file);
    return;
  }
  strs[namelen] = 0;
  size_t p = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Names pair with offsets by position. When the names run out first, the remaining offsets
    // print with an empty name.
    const char *nm = p < namelen ? &strs[p] : "";
    std::printf("\t[%9d]: 0x%08x %s\n", int(i), plat::ub32(&offs[size_t(i) * 4]), nm);
    if (p < namelen) p += std::strlen(nm) + 1;
  }
}

void elf_set_ar_strtab(int fd, long off, long size, const char *file) {
  // Read into a separate vector and swapped in only when complete, so a failed read leaves the
  // earlier table in use.
  std::vector<char> t;
  try {
    t.resize(size_t(size));
  } catch (const std::bad_alloc &) {
    std::perror("calloc");
    return;
  }
  if (!pread_all(fd, t.data(), t.size(), off)) {
    read_error(file);
    return;
  }
  longnames.swap(t);
  std::printf("\n\n\t\t\t***ELF ARCHIVE STRING TABLE***\n");
  dump_strtab(longnames.data(), longnames.size());
}

// A member's name: "name/" loses its slash; "/n" is entry n of the long-name
// table, which ends at its "/\n" (or a NUL, a newline or the table's end); a
// "/n" without a table, or with n outside it, keeps the field as written.
std::string elf_get_ar_filename(const char *hdr) {
  // The name field is 16 bytes, padded at the end with spaces or NULs; last becomes the index of
  // its final real character.
  int last = 15;
  while (last >= 0 && (hdr[last] == ' ' || hdr[last] == 0)) --last;
  if (last < 0) return "";
  // The slash marks the end of a short name, so "foo.o/" gives "foo.o" and a name may contain
  // spaces.
  if (hdr[last] == '/') return std::string(hdr, size_t(last));
  if (hdr[0] == '/' && last >= 1) {
    size_t off = 0;
    bool digits = true;
    for (int k = 1; k <= last; ++k) {
      if (hdr[k] < '0' || hdr[k] > '9') digits = false;
      else off = off * 10 + size_t(hdr[k] - '0');
    }
    // Something like "/12x" is not a table reference and falls through to the field as written, as
    // does an offset past the table.
    if (digits && off < longnames.size()) {
      size_t e = off;
      while (e < longnames.size() && longnames[e] != 0 && longnames[e] != '\n' &&
             !(longnames[e] == '/' && e + 1 < longnames.size() && longnames[e + 1] == '\n'))
        ++e;
      return std::string(&longnames[off], e - off);
    }
  }
  return std::string(hdr, size_t(last + 1));
}

void walk_archive(int fd, off_t fsize, const char *file) {
  // The first member header follows the 8 bytes of archive magic, and each header is 60 bytes
  // long.
  long off = 8;
  char hdr[60];
  while (off + 60 <= fsize && pread_all(fd, hdr, 60, off)) {
    // The size field is ten decimal characters; anything else, or a size
    // past the file's end, ends the walk.
    long size = 0;
    bool ok = false;
    for (int k = 48; k < 58; ++k) {
      // Leading spaces are skipped and the first space after a digit ends the number. A field with
      // no digit leaves ok false.
      if (hdr[k] >= '0' && hdr[k] <= '9') size = size * 10 + (hdr[k] - '0'), ok = true;
      else if (hdr[k] == ' ' && ok) break;
      else if (hdr[k] != ' ') { ok = false; break; }
    }
    long body = off + 60;
    if (!ok || size > fsize - body) break;
    // A member with this name prefix is stepped over with no output. It is tested first so that it
    // does not reach the ordinary member branch.
    if (std::strncmp(hdr, "__________E", 11) == 0) {
    } else if (hdr[0] == '/' && (hdr[1] == ' ' || hdr[1] == 0)) {
      dump_elf_ar_symtab(fd, body, size, file);
    } else if (hdr[0] == '/' && hdr[1] == '/' && (hdr[2] == ' ' || hdr[2] == 0)) {
      elf_set_ar_strtab(fd, body, size, file);
    } else {
      // Names such as "/18" arrive here too, because the two branches above require a space or NUL
      // after the slashes.
      std::string name = elf_get_ar_filename(hdr);
      read_and_dump(fd, body, size, name.c_str());
    }
    // Members start at even offsets: a body at 68 of size 5 is followed by a pad byte, and the
    // next header is at 74. The step uses the header's size, so a member that could not be read
    // does not stop the walk.
    off = body + size + (size & 1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  myname = argv[0];
  if (argc < 2) usage();
  // Must come before the first object is read, or the library's messages would not be silenced for
  // it.
  obj_set_message_hooks(quiet, quiet, quiet);
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] == '-') {
      int k = 0;
      while (k < NOPT && std::strcmp(a + 1, option[k].name) != 0) ++k;
      if (k == NOPT) {
        std::fflush(stdout);
        std::fprintf(stderr, "dump: bad option -%s\n", a + 1);
        std::exit(1);
      }
      // Arguments are taken left to right, so an option affects only the files after it and stays
      // on. In "-f a.o -h b.o" the first file gets one listing and the second gets both.
      option[k].selected = 1;
      continue;
    }
    int fd = open(a, O_RDONLY);
    // A file that cannot be opened ends the whole run, so later files are not looked at. The same
    // goes for one shorter than 8 bytes.
    if (fd < 0) {
      // Listings already buffered go out before the error text, which keeps the two in order when
      // they share a destination.
      std::fflush(stdout);
      std::perror("open");
      std::exit(1);
    }
    char magic[8];
    if (!pread_all(fd, magic, 8, 0)) {
      std::fflush(stdout);
      read_error(a);
      std::exit(1);
    }
    // Moving the file position does not disturb pread_all, which gives its own offset on each
    // read.
    off_t fsize = lseek(fd, 0, SEEK_END);
    if (fsize < 0) fsize = 0;
    if (std::memcmp(magic, "!<arch>\n", 8) == 0) walk_archive(fd, fsize, a);
    else read_and_dump(fd, 0, long(fsize), a);
    close(fd);
  }
  std::fflush(stdout);
  return 0;
}
