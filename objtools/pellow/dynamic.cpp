// pellow's listings of the dynamic-linking sections of MIPS ABI objects:
// .dynamic, .dynstr, .rel.dyn, .reginfo, .dynsym, .conflict, .got,
// .liblist and .hash.  Every offset and index read from them is checked
// against the table it indexes before use.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "objtools/names.h"
#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {
namespace {

// Records are first swapped to host order, so one codec serves objects of both byte orders.
const plat::Codec &host() { return plat::codec(gethostsex()); }

// A section by name, its header in host order; false when there is none.
bool find(LDFILE *h, const char *sec, scnhdr &s) {
  if (!ldnshread(h, sec, &s)) return false;
  to_host(h, s, swap_scnhdr);
  return true;
}

// A whole section read into a zero-filled block with a NUL after it.
struct Table {
  std::vector<unsigned char> b;
  // The section's own length, without the added NUL; bounds checks go by this, not by b.size().
  size_t size = 0;
};

int read_table(LDFILE *h, const scnhdr &s, const char *sec, const char *name, Table &t,
               const char *alloc_msg = nullptr) {
  const uint64_t off = uint32_t(s.s_scnptr), size = uint32_t(s.s_size);
  // Summed in 64 bits so that offset 0xfffffff0 plus size 0x20 can't wrap, and tested before the
  // allocation so a damaged size asks for no huge block.
  if (off + size > uint64_t(object_size(h))) {
    plat::error("cannot FREAD %s section for %s\n", sec, name);
    return 0;
  }
  try {
    t.b.assign(size_t(size) + 1, 0);
  } catch (const std::bad_alloc &) {
    // A caller's own message takes the file name alone; the default takes section and file name.
    if (alloc_msg) plat::error(alloc_msg, name);
    else plat::error("cannot ALLOC memory for %s section for %s\n", sec, name);
    return 0;
  }
  t.size = size_t(size);
  if (!read_at(h, long(off), t.b.data(), t.size)) {
    plat::error("cannot FREAD %s section for %s\n", sec, name);
    return 0;
  }
  return 1;
}

// Names in .dynstr and symbols of .dynsym, with the checked look-ups.
struct Dyn {
  LDFILE *h;
  // sym stays empty until .dynsym is read into it, and until then symbol finds nothing.
  Table str, sym;
  const char *string(uint32_t off) const {
    // An offset below size points at text that ends within the block, thanks to the NUL read_table
    // adds.
    return off < str.size ? reinterpret_cast<const char *>(str.b.data()) + off : nullptr;
  }
  size_t nsyms() const { return sym.size / Elf32_Sym::kSize; }
  bool symbol(uint32_t i, Elf32_Sym &y) const {
    if (i >= nsyms()) return false;
    unsigned char img[Elf32_Sym::kSize];
    // Works on a copy, because swapping in place would turn the same record back on the next
    // look-up.
    std::memcpy(img, sym.b.data() + size_t(i) * Elf32_Sym::kSize, sizeof img);
    if (LDSWAP(h)) swap_dynsym(img, gethostsex());
    y.read(img, host());
    return true;
  }
  const char *name_of(const Elf32_Sym &y) const {
    const char *n = string(y.st_name);
    return n ? n : "<<bad name>>";
  }
  const char *symbol_name(uint32_t i) const {
    Elf32_Sym y;
    return symbol(i, y) ? name_of(y) : "<<bad symbol>>";
  }
};

// A name from a table, or the value in decimal where the table has none.
const char *named(const char *n, uint32_t v, char (&buf)[16]) {
  if (n) return n;
  // The caller owns the buffer, so two numbers can appear in one out call; a 32-bit value needs at
  // most 11 bytes with its NUL.
  std::snprintf(buf, sizeof buf, "%u", v);
  return buf;
}

// Reads `n` records of `size` bytes at the stream's position one by one,
// converting each; false (with the read message) when one is missing.
template <class R>
bool next_record(LDFILE *h, R &r, void (*swap)(void *, int), const char *sec, const char *name) {
  unsigned char img[R::kSize];
  // Reads from the current position, so a caller must seek to the section first.
  if (ldfread(img, R::kSize, 1, h) != 1) {
    plat::error("cannot FREAD %s section for %s\n", sec, name);
    return false;
  }
  if (LDSWAP(h)) swap(img, gethostsex());
  r.read(img, host());
  return true;
}

bool seek(LDFILE *h, const scnhdr &s, const char *sec, const char *name) {
  if (ldfseek(h, uint32_t(s.s_scnptr), SEEK_SET) != 0) {
    plat::error("cannot FREAD %s section for %s\n", sec, name);
    return false;
  }
  return true;
}

// How an entry's value prints: as a .dynstr string, in decimal, in hexadecimal or as a date.
enum Form { kStr, kDec, kHex, kTime };
struct Tag {
  int32_t tag;
  const char *name;
  Form form;
};
// Searched from the start by tag_of, so order doesn't matter; a tag left out, such as 16, prints
// as Unknown.
constexpr Tag kTags[] = {
    {1, "NEEDED", kStr},    {2, "PLTRELSZ", kDec},   {3, "PLTGOT", kHex},   {4, "HASH", kHex},
    {5, "STRTAB", kHex},    {6, "SYMTAB", kHex},     {7, "RELA", kHex},     {8, "RELASZ", kDec},
    {9, "RELAENT", kHex},   {10, "STRSZ", kDec},     {11, "SYMENT", kDec},  {12, "INIT", kHex},
    {13, "FINI", kHex},     {14, "SONAME", kStr},    {15, "RPATH", kStr},   {17, "REL", kHex},
    {18, "RELSZ", kDec},    {19, "RELENT", kDec},    {20, "PLTREL", kHex},  {21, "DEBUG", kHex},
    {22, "TEXTREL", kHex},  {23, "JMPREL", kHex},
    {0x70000001, "MIPS_RLD_VERSION", kDec},  {0x70000002, "MIPS_TIME_STAMP", kTime},
    {0x70000003, "MIPS_ICHECKSUM", kHex},    {0x70000004, "MIPS_IVERSION", kStr},
    {0x70000005, "MIPS_FLAGS", kHex},        {0x70000006, "MIPS_BASE_ADDRESS", kHex},
    {0x70000007, "MIPS_MSYM", kHex},         {0x70000008, "MIPS_CONFLICT", kHex},
    {0x70000009, "MIPS_LIBLIST", kHex},      {0x7000000a, "MIPS_LOCAL_GOTNO", kDec},
    {0x7000000b, "MIPS_CONFLICTNO", kDec},   {0x70000010, "MIPS_LIBLISTNO", kDec},
    {0x70000011, "MIPS_SYMTABNO", kDec},     {0x70000012, "MIPS_UNREFEXTNO", kDec},
    {0x70000013, "MIPS_GOTSYM", kDec},       {0x70000014, "MIPS_HIPAGENO", kDec},
    {0x70000016, "MIPS_RLD_MAP", kHex},
};

const Tag *tag_of(int32_t t) {
  for (const Tag &k : kTags)
    if (k.tag == t) return &k;
  return nullptr;
}

const char *ctime_text(uint32_t v) {
  const time_t t = time_t(v);
  const char *s = std::ctime(&t);
  return s ? s : "\n";
}

// The strings and, when asked, the symbols; 1 when a section is missing,
// 0 after a failure, 2 when both are there.
int load(Dyn &d, const char *name, bool syms, const char *alloc_msg = nullptr) {
  scnhdr s;
  if (!find(d.h, ".dynstr", s)) return 1;
  if (!read_table(d.h, s, ".dynstr", name, d.str, alloc_msg)) return 0;
  // Success is 2 so that callers can return the other two results unchanged.
  if (!syms) return 2;
  if (!find(d.h, ".dynsym", s)) return 1;
  if (!read_table(d.h, s, ".dynsym", name, d.sym)) return 0;
  return 2;
}

}  // namespace

// Lists each non-empty string with its offset; for the bytes NUL "ab" NUL "c" the offsets are 1
// and 4. The text is gathered and written in one go.
void dump_strtab(const char *table, size_t size, int reversed) {
  std::string text;
  for (size_t off = 0; off < size;) {
    if (table[off] == '\0') {
      ++off;
      continue;
    }
    size_t len = 0;
    while (off + len < size && table[off + len]) ++len;
    char lead[32];
    text.append(lead, size_t(std::snprintf(lead, sizeof lead, "\t[%9d]: ", int(off))));
    if (reversed) text.append(std::string(table + off, len).rbegin(), std::string(table + off, len).rend());
    else text.append(table + off, len);
    text += '\n';
    // Steps over the NUL as well; after a last string without one, off passes size and the loop
    // ends.
    off += len + 1;
  }
  out_raw(text.data(), text.size());
}

int dynread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, false, "cannot ALLOC memory for ELF_DYNSTR section for %s\n");
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".dynamic", s)) return 1;
  if (!seek(h, s, ".dynamic", name)) return 0;
  for (;;) {
    Elf32_Dyn e;
    if (!next_record(h, e, swap_dynamic, ".dynamic", name)) return 0;
    // DT_NULL ends the list; a failed read before it ends the listing with 0.
    if (e.d_tag == DT_NULL) break;
    const Tag *t = tag_of(e.d_tag);
    if (!t) {
      out("Unknown (0x%08x): 0x%08x\n", unsigned(e.d_tag), e.d_val);
      continue;
    }
    switch (t->form) {
      case kStr:
        if (const char *str = d.string(e.d_val)) out("\t%20s: %s\n", t->name, str);
        else out("\t%20s: corrupted symindex 0x%08x\n", t->name, e.d_val);
        break;
      case kDec: out("\t%20s: %d.\n", t->name, int(e.d_val)); break;
      case kHex: out("\t%20s: 0x%08x\n", t->name, e.d_val); break;
      case kTime: out("\t%20s: (0x%08x) %s\n", t->name, e.d_val, ctime_text(e.d_val)); break;
    }
  }
  return 1;
}

int dstrread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, false);
  if (l != 2) return l;
  // Strings have no byte order: they print as stored in either kind of object.
  dump_strtab(reinterpret_cast<const char *>(d.str.b.data()), d.str.size, 0);
  return 1;
}

// Loads both tables before seeking to .rel.dyn, because the records are then read in sequence from
// the one stream.
int drelread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, true);
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".rel.dyn", s)) return 1;
  if (!seek(h, s, ".rel.dyn", name)) return 0;
  // The division drops a trailing part record.
  const uint32_t n = uint32_t(s.s_size) / Elf32_Rel::kSize;
  for (uint32_t i = 0; i < n; ++i) {
    Elf32_Rel r;
    if (!next_record(h, r, swap_rel_dyn, ".rel.dyn", name)) return 0;
    // The low byte is the type and the upper 24 bits the symbol: 0x503 is symbol 5, type 3,
    // "RELWORD".
    const uint32_t si = ELF32_R_SYM(r.r_info), type = ELF32_R_TYPE(r.r_info);
    char tb[16], yb[16];
    Elf32_Sym y;
    // y is filled only on success, so its uses below depend on have.
    const bool have = d.symbol(si, y);
    out("\t      0x%08x %6d ", r.r_offset, int(si));
    out("%-10s [%s] \t%s \t%s\n", named(names::reloc_type(type), type, tb),
        have ? d.name_of(y) : "<<bad symbol>>",
        have ? named(names::sym_type(ELF32_ST_TYPE(y.st_info)), ELF32_ST_TYPE(y.st_info), yb) : "",
        have ? sect_name(h, y.st_shndx) : "");
  }
  return 1;
}

int drinforead(LDFILE *h, const char *name) {
  underline(name);
  scnhdr s;
  if (!find(h, ".reginfo", s)) return 1;
  if (!seek(h, s, ".reginfo", name)) return 0;
  Elf32_RegInfo r;
  // Reads a single record, whatever the section's size.
  if (!next_record(h, r, swap_reginfo, ".reginfo", name)) return 0;
  out("\t0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x\n", r.ri_gprmask, r.ri_cprmask[0], r.ri_cprmask[1],
      r.ri_cprmask[2], r.ri_cprmask[3], unsigned(r.ri_gp_value));
  return 1;
}

int dsymread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  // Strings are enough here: the symbols come one at a time from the stream, so d.sym stays empty.
  const int l = load(d, name, false);
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".dynsym", s)) return 1;
  if (!seek(h, s, ".dynsym", name)) return 0;
  const uint32_t n = uint32_t(s.s_size) / Elf32_Sym::kSize;
  for (uint32_t i = 0; i < n; ++i) {
    Elf32_Sym y;
    if (!next_record(h, y, swap_dynsym, ".dynsym", name)) return 0;
    char bb[16], tb[16];
    // The high four bits are the binding, the low four the type: 0x12 is GLOBAL FUNC.
    const uint32_t bind = ELF32_ST_BIND(y.st_info), type = ELF32_ST_TYPE(y.st_info);
    out("[%5d] %-27s 0x%08x %6d %6s %7s %5s %d\n", int(i), d.name_of(y), y.st_value, int(y.st_size),
        named(names::sym_bind(bind), bind, bb), named(names::sym_type(type), type, tb),
        sect_name(h, y.st_shndx), int(y.st_other));
  }
  return 1;
}

int dcnflctread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, true);
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".conflict", s)) return 1;
  if (!seek(h, s, ".conflict", name)) return 0;
  const uint32_t n = uint32_t(s.s_size) / Elf32_Conflict::kSize;
  for (uint32_t i = 0; i < n; ++i) {
    Elf32_Conflict c;
    if (!next_record(h, c, swap_conflict, ".conflict", name)) return 0;
    // Each record is just an index into .dynsym; one out of range prints as a bad symbol.
    out("\t[%-27s]\n", d.symbol_name(c.c_index));
  }
  return 1;
}

// Gathers the two .dynamic counts, the symbols and the gp value before walking .got, as the lines
// are built from them.
int dgotread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, false);
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".dynamic", s)) return 1;
  if (!seek(h, s, ".dynamic", name)) return 0;
  // When a tag is missing its value stays 0; with no local count, entry 0 is already paired with a
  // symbol.
  uint32_t local = 0, gotsym = 0;
  for (;;) {
    Elf32_Dyn e;
    if (!next_record(h, e, swap_dynamic, ".dynamic", name)) return 0;
    if (e.d_tag == DT_NULL) break;
    if (e.d_tag == DT_MIPS_LOCAL_GOTNO) local = e.d_val;
    if (e.d_tag == DT_MIPS_GOTSYM) gotsym = e.d_val;
  }
  if (!find(h, ".dynsym", s)) return 1;
  if (!read_table(h, s, ".dynsym", name, d.sym)) return 0;
  aouthdr a;
  if (ldohread(h, &a) != LD_SUCCESS) {
    plat::error("cannot ldohread %s\n", name);
    return 0;
  }
  to_host(h, a, swap_aouthdr);
  if (!find(h, ".got", s)) return 1;
  // The seek comes last because the reads above move the same stream.
  if (!seek(h, s, ".got", name)) return 0;
  const uint32_t n = uint32_t(s.s_size) / Elf32_Got::kSize;
  for (uint32_t i = 0; i < n; ++i) {
    Elf32_Got w;
    if (!next_record(h, w, swap_got, ".got", name)) return 0;
    const uint32_t at = uint32_t(s.s_vaddr) + 4 * i;
    // The signed distance from gp: an entry at 0x10000000 with gp at 0x10007ff0 prints -32752(gp).
    out("\t[%10d]: 0x%08x %d(gp), %08x", int(i), w.g_index, int(at - uint32_t(a.gp_value)), at);
    // Entries past the local ones follow .dynsym from gotsym on: with 3 local entries and gotsym
    // 10, entry 5 is symbol 12.
    if (i >= local) out(" [%s]", d.symbol_name(i - local + gotsym));
    out_str("\n");
  }
  return 1;
}

int dliblstread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, false);
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".liblist", s)) return 1;
  if (!seek(h, s, ".liblist", name)) return 0;
  const uint32_t n = uint32_t(s.s_size) / Elf32_Lib::kSize;
  for (uint32_t i = 0; i < n; ++i) {
    Elf32_Lib e;
    if (!next_record(h, e, swap_liblist, ".liblist", name)) return 0;
    const char *ln = d.string(e.l_name), *ver = d.string(e.l_version);
    char fb[16];
    // Skips the weekday and keeps 20 characters, through the year and without the newline, as in
    // "Jan  1 00:00:00 1970".
    out("\t%-12s %.20s 0x%08x %5s %s\n", ln ? ln : "<<bad name>>", ctime_text(e.l_time_stamp) + 4,
        e.l_checksum, named(names::liblist_flags(e.l_flags), e.l_flags, fb), ver ? ver : "<<bad name>>");
  }
  return 1;
}

int dhashread(LDFILE *h, const char *name) {
  underline(name);
  Dyn d{h, {}, {}};
  const int l = load(d, name, true);
  if (l != 2) return l;
  scnhdr s;
  if (!find(h, ".hash", s)) return 1;
  Table t;
  if (!read_table(h, s, ".hash", name, t)) return 0;
  const size_t words = t.size / 4;
  auto word = [&](size_t k) {
    unsigned char w[4];
    // Copies the word so that t keeps the file's order and can be read again.
    std::memcpy(w, t.b.data() + 4 * k, 4);
    if (LDSWAP(h)) objrec::reverse(w, 4);
    return host().r32(w);
  };
  // Without room for the two counts there is just the heading, and no error.
  if (words < 2) return 1;
  // Word 0 counts buckets and word 1 chains; buckets start at word 2, chains after the last
  // bucket.
  const uint64_t nbucket = word(0), nchain = word(1);
  // Buckets and chains are read only inside the table, and a chain walk
  // takes at most as many steps as there are chain entries.
  const uint64_t buckets = nbucket < words - 2 ? nbucket : words - 2;
  // With 20 words, 5 buckets and a claimed 30 chains, 13 chains are left. When the bucket count is
  // cut down, the room is 0 and no chain is read.
  const uint64_t chain_room = words - 2 - buckets;
  const uint64_t chains = nchain < chain_room ? nchain : chain_room;
  auto chain = [&](uint64_t c, uint32_t &next) {
    if (c >= chains) return false;
    next = word(size_t(2 + nbucket + c));
    return true;
  };
  for (uint64_t i = 0; i < buckets; ++i) {
    const uint32_t b = word(size_t(2 + i));
    // Symbol index 0 marks an empty bucket.
    if (b == 0) continue;
    out("\t[0x%08x]: %d [%s]\n", unsigned(i), int(b), d.symbol_name(b));
    uint32_t c;
    if (!chain(b, c)) continue;
    // The step count stops a chain that loops, such as 3 to 4 to 3.
    for (uint64_t steps = 0; c != 0 && steps < chains; ++steps) {
      out(" \t              %d [%s]\n", int(c), d.symbol_name(c));
      // The first argument is passed by value, so c can be both the entry read and the place for
      // the next one.
      if (!chain(c, c)) break;
    }
  }
  return 1;
}

}  // namespace pellow
