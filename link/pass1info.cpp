// The input object's headers and pass-1 tables: magic and byte orders, the
// optional and section headers, relocation counts, the symbolic header, the
// string, file, relative-file, external and dense-number tables, the gp
// tables and the literal pools.  Every offset and size is checked against
// the object (plain file or archive member) before anything is allocated or
// read, so a bad object ends in its format error.
#include "pass1info.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "diag.h"
#include "elfinput.h"
#include "globals.h"
#include "inputfile.h"
#include "libobj/obj.h"
#include "pass2info.h"
#include "platform/ldfcn.h"
#include "rlocals.h"

// The magic variant of the whole link, built up object by object in check_magic. Zero means that
// no object has settled it yet, and reset_pass1info puts it back to zero.
int telmar_magic;
scnhdr zero_scnhdr;
// Optional header lent to COFF objects that have none. It is not owned by any object: o->ah may
// point here while ah_store stays null, and only ah_store is freed.
aouthdr default_aouthdr;

namespace {

// The blocks come from malloc, so the smart pointer must release them with free and not with
// delete.
struct FreeDel {
  void operator()(void *p) const { std::free(p); }
};
using Buf = std::unique_ptr<unsigned char, FreeDel>;

constexpr const char *kBeyond = kBeyondObject;
constexpr const char *kNoMemory = "Ran out of memory\n";

// A read of `n` bytes at object offset `off` into `dst`; any failure is the
// format error `msg` with the reason.
void read_at(obj_file *o, uint64_t off, uint64_t n, void *dst, const char *msg) {
  // An empty read succeeds whatever its offset, so a table of zero entries may carry a meaningless
  // offset. The code relies on error not returning at levels 1, 3 and 4; level 6 reports and goes
  // on.
  if (n == 0) return;
  if (!object_holds(o, off, n)) error(4, msg, kBeyond);
  if (!object_read(o, off, dst, size_t(n))) error(4, msg, errno ? std::strerror(errno) : kBeyond);
}

// Reads a block of n bytes, checked against the object first.
unsigned char *read_block(obj_file *o, uint64_t off, uint64_t n, const char *msg) {
  if (!object_holds(o, off, n)) error(4, msg, kBeyond);
  // At least one byte is allocated, so a null result can only mean that memory ran out. The caller
  // owns the block and must release it with free.
  auto *p = static_cast<unsigned char *>(std::malloc(n ? size_t(n) : 1));
  if (!p) error(1, kNoMemory);
  read_at(o, off, n, p, msg);
  return p;
}

// Turns n packed file records into host structures, stepping by R::kSize in the source and by
// sizeof(R) in the result. The caller must have made sure that src holds n * R::kSize bytes; src
// may be null when n is 0, and the result is still non-null. The array is later released with
// plain free, so R must not need a destructor.
template <class R>
R *decode_array(const unsigned char *src, size_t n, const plat::Codec &c) {
  auto *v = static_cast<R *>(std::calloc(n ? n : 1, sizeof(R)));
  if (!v) error(1, kNoMemory);
  for (size_t k = 0; k < n; ++k) {
    new (&v[k]) R();
    v[k].read(src + k * R::kSize, c);
  }
  return v;
}

// One accepted file magic, as seen when read in host order. swapped says that the headers are in
// the other byte order, target gives the object's target order, and a variant of -1 keeps the
// object out of check_magic.
struct MagicRow {
  uint16_t magic;
  int type, target, swapped, variant;
};
// COFF magics come in pairs, plain and byte-swapped: 0x0160 read from headers of the other order
// appears as 0x6001. The ucode magics have no swapped partner, so a ucode object in the other
// order is refused as a bad magic.
constexpr MagicRow kMagics[] = {
    {0x160, T_COFF, 0, 0, 0}, {0x140, T_COFF, 0, 0, 0}, {0x163, T_COFF, 0, 0, 3},
    {0x162, T_COFF, 1, 0, 2}, {0x142, T_COFF, 1, 0, 2}, {0x166, T_COFF, 1, 0, 6},
    {0x6001, T_COFF, 0, 1, 0}, {0x4001, T_COFF, 0, 1, 0}, {0x6301, T_COFF, 0, 1, 3},
    {0x6201, T_COFF, 1, 1, 2}, {0x4201, T_COFF, 1, 1, 2}, {0x6601, T_COFF, 1, 1, 6},
    {0x180, T_UCODE, 0, 0, -1}, {0x182, T_UCODE, 1, 0, -1},
};

// Maps section flags to a slot. With all set, every bit in bits must be present; otherwise one of
// them is enough.
struct ClassRow {
  uint32_t bits;
  bool all;
  int index;  // standard section, or -1 / -2 for .xdata / .pdata
  const char *dup;
};
// The .xdata and .pdata rows share the bit 0x02000000, so they need the full match: flags
// 0x02800000 masked with 0x02400000 leave 0x02000000, which is non-zero but not equal, and the
// .xdata row is passed over. The first matching row wins, so the order of rows matters for a
// section with several bits set.
constexpr ClassRow kClasses[] = {
    {0x20, false, S_TEXT, "more than one .text section in the file\n"},
    {0x80000000, false, S_INIT, "more than one .init section in the file\n"},
    {0x01000000, false, S_FINI, "more than one .fini section in the file\n"},
    {0x100, false, S_RDATA, "more than one .rdata section in the file\n"},
    {0x40, false, S_DATA, "more than one .data section in the file\n"},
    {0x08000000, false, S_LIT8, "more than one .lit8 section in the file\n"},
    {0x10000000, false, S_LIT4, "more than one .lit4 section in the file\n"},
    {0x200, false, S_SDATA, "more than one .sdata section in the file\n"},
    {0x400, false, S_SBSS, "more than one .sbss section in the file\n"},
    {0x80, false, S_BSS, "more than one .bss section in the file\n"},
    {0x800, false, S_UCODE, "more than one .ucode section in the file\n"},
    {0x40000000, false, S_LIB, "more than one .lib section in the file\n"},
    {0x02400000, true, -1, "more than one .xdata section in the file\n"},
    {0x02800000, true, -2, "more than one .pdata section in the file\n"},
};

// Files the section under its one slot in scn or xscn. The slot keeps a pointer into scn_store, so
// that array must stay in place while the slots are used. A filled slot means a duplicate, which
// is why the slots must still be null here and zero_scnhdr is put in only after all sections are
// classified.
void classify(obj_file *o, scnhdr *s, bool skip_unknown) {
  for (const auto &row : kClasses) {
    bool match = row.all ? (s->s_flags & row.bits) == row.bits : (s->s_flags & row.bits) != 0;
    if (!match) continue;
    // Negative indexes map to xscn: -1 gives entry 0 for .xdata and -2 gives entry 1 for .pdata.
    scnhdr **slot = row.index >= 0 ? &o->scn[row.index] : &o->xscn[-row.index - 1].hdr;
    if (*slot) error(4, "%s", row.dup);
    *slot = s;
    if (row.index < 0) o->xscn[-row.index - 1].type = row.index == -1 ? 13 : 14;
    return;
  }
  if (!skip_unknown) error(4, "unknown type of section\n");
}

struct RelocRow {
  int scn;      // standard section, or -1 / -2 for .xdata / .pdata
  const char *msg;
};
// The order of rows is part of the result: the first R_NREL rows fill nreloc by position and the
// rest fill xscn from entry 0, so a row cannot be moved without changing where its count lands.
constexpr RelocRow kRelocRows[] = {
    {S_TEXT, "can't read first relocation entry for text section (%s)\n"},
    {S_INIT, "can't read first relocation entry for init section (%s)\n"},
    {S_FINI, "can't read first relocation entry for fini section (%s)\n"},
    {S_RDATA, "can't read first relocation entry for read only data section (%s)\n"},
    {S_DATA, "can't read first relocation entry for data section (%s)\n"},
    {S_SDATA, "can't read first relocation entry for small data section (%s)\n"},
    {-1, "can't read first relocation entry for xdata section (%s)\n"},
    {-2, "can't read first relocation entry for pdata section (%s)\n"},
};

// Settles how many relocation entries each section has, from one of three sources: the header
// field, the ELF view, or the first entry when the header marks its field as overflowed. Each slot
// must already be non-null, with zero_scnhdr giving a count of 0 for a missing section.
void relocation_counts(obj_file *o, const plat::Codec &hc) {
  for (int k = 0; k < 8; ++k) {
    const RelocRow &row = kRelocRows[k];
    scnhdr *s = row.scn >= 0 ? o->scn[row.scn] : o->xscn[-row.scn - 1].hdr;
    long count = s->s_nreloc;
    if (o->elf) {
      // The view lays every entry of the section out in one run.
      if (s->s_flags != 0) count = elf_nreloc(o->elf, s->s_flags);
    } else if (s->s_flags & S_NRELOC_OVFL) {
      // The header's count field is too small for this section, so the real count is the first
      // word of the first relocation entry, in the byte order of the headers.
      unsigned char first[RELSZ];
      read_at(o, uint32_t(s->s_relptr), RELSZ, first, row.msg);
      count = long(hc.r32(first));
    }
    // The entries must lie inside the object, whatever the count's source.
    if (count < 0 || (count > 0 && !object_holds(o, uint32_t(s->s_relptr), uint64_t(count) * RELSZ)))
      error(4, row.msg, kBeyond);
    if (k < R_NREL)
      o->nreloc[k] = int(count);
    else
      o->xscn[k - R_NREL].nreloc = int(count);
  }
}

void read_coff_headers(obj_file *o) {
  unsigned char fh[FILHSZ];
  read_at(o, 0, FILHSZ, fh, "can't read the file header (%s)\n");
  // The byte order is not known yet, so the magic is read in host order and the table tells
  // whether that was the right one.
  uint16_t magic = plat::rd16(hostsex, fh);
  const MagicRow *row = nullptr;
  for (const auto &r : kMagics)
    if (r.magic == magic) row = &r;
  if (!row) error(4, "bad file magic number\n");
  o->objtype = uint8_t(row->type);
  o->target_order = row->target;
  // Relies on the two byte orders being numbered 0 and 1, so that 1 - hostsex is the other one.
  o->header_order = row->swapped ? 1 - hostsex : hostsex;
  if (row->variant >= 0) check_magic(row->variant);
  const plat::Codec &hc = plat::codec(o->header_order);
  o->fh.read(fh, hc);
  if (o->fh.f_opthdr != 0 && o->fh.f_opthdr != AOUTHSZ) error(4, "optional header of unknown size\n");
  // Optional header and section headers are adjacent and read as one block. Since f_opthdr is
  // either 0 or AOUTHSZ by now, it is also the offset of the first section header within the
  // block.
  uint64_t n = uint64_t(o->fh.f_opthdr) + uint64_t(SCNHSZ) * o->fh.f_nscns;
  Buf rawb(read_block(o, FILHSZ, n, "can't read optional header and section headers (%s)\n"));
  unsigned char *raw = rawb.get();
  if (o->fh.f_opthdr == 0) {
    // Copied again at each use, so that the shared default carries the present value of vstamp and
    // not the one from the last reset.
    default_aouthdr.vstamp = int16_t(vstamp);
    o->ah = &default_aouthdr;
    if (o->objtype == T_COFF) error(6, "no optional header, assuming an OMAGIC file\n");
  } else {
    o->ah_store = static_cast<aouthdr *>(std::calloc(1, sizeof(aouthdr)));
    if (!o->ah_store) error(1, kNoMemory);
    o->ah_store->read(raw, hc);
    o->ah = o->ah_store;
  }
  o->scn_store = decode_array<scnhdr>(raw + o->fh.f_opthdr, o->fh.f_nscns, hc);
  // A shared object may hold sections that no row describes; in other COFF objects these end in an
  // error.
  for (int k = 0; k < o->fh.f_nscns; ++k) classify(o, &o->scn_store[k], o->kind == K_SHARED);
}

// The signatures of the COMDAT section groups the link holds, each from
// the first object that brought it, in link order.
std::unordered_set<std::string> kept_groups;

// A COMDAT group whose signature an object before this one brought is that
// object's already: this object's copy is left out whole, its members'
// code, data, relocations and unwind entries, and the symbols it defines
// become references to the copy kept.
void leave_out_group_copies(obj_file *o) {
  // Depends on objects being read in link order, since the first to bring a signature keeps its
  // group.
  const std::vector<elf_group> groups = elf_section_groups(o->elf);
  if (groups.empty()) return;
  std::vector<bool> out;
  for (const elf_group &g : groups) {
    // The insert both tests and records: second is true when the signature was new, and the group
    // stays. Groups that are not COMDAT are passed over before the insert, so their signatures
    // never displace anything.
    if (!g.comdat || kept_groups.insert(g.signature).second) continue;
    // Allocated at the first group to drop, so an empty vector means that the object is kept
    // whole.
    if (out.empty()) out.assign(size_t(obj_nsections(o->elf)), false);
    for (uint32_t m : g.members)
      if (m < out.size()) out[m] = true;
  }
  if (!out.empty()) obj_leave_out(o->elf, std::move(out));
}

// Gives an ELF object the same COFF-style headers and section slots that read_coff_headers fills,
// so the steps after it need few special cases. member_size must be settled first, as it bounds
// the view and places the tail.
void read_elf_headers(obj_file *o) {
  // A plain file's descriptor may have been read already, when pass 1 looked
  // for dynamic tables.
  if (!o->elf)
    o->elf = o->image ? obj_read_from_memory(nullptr, o->image, size_t(o->member_size))
                      : obj_read_from_fd(nullptr, o->fd, long(o->member_offset), long(o->member_size));
  if (!o->elf) error(4, "bad ELF object\n");
  // The descriptor holds the object's bytes from now on.
  o->image = o->elf->o_praw;
  leave_out_group_copies(o);
  if (const char *unplaced = elf_unplaced_section(o->elf))
    error(4, "section %s holds code or data that the link cannot place\n", unplaced);
  // Each object's part of an output section starts on 16 bytes and no
  // more: a section that needs more would be misplaced.  A ucode link
  // places nothing.
  uint32_t align = 0;
  if (telmar_type != 2)
    if (const char *wide = elf_overaligned_section(o->elf, 16, &align))
      error(4, "section %s needs %u-byte alignment; the link aligns sections to 16 bytes\n", wide,
            unsigned(align));
  scnhdr sh[kSpoofSections]{};
  aouthdr ah{};
  std::vector<unsigned char> tail;
  int n = elf_spoof_coffhdrs(o->elf, &o->fh, &ah, sh, &tail);
  if (n < 0) error(4, "bad ELF object\n");
  // The tail holds bytes made for the view that are not in the object itself. An earlier one is
  // released first, so a repeated read does not leak it.
  std::free(o->tail);
  o->tail = nullptr;
  o->tail_size = 0;
  if (!tail.empty()) {
    o->tail = static_cast<unsigned char *>(std::malloc(tail.size()));
    if (!o->tail) error(1, kNoMemory);
    std::memcpy(o->tail, tail.data(), tail.size());
    // The tail gets offsets past the object's end, rounded up to 16, so they cannot clash with
    // real ones: size 1001 puts it at 1008, and size 1008 leaves it at 1008.
    o->tail_at = (uint64_t(o->member_size) + 15) & ~uint64_t(15);
    o->tail_size = tail.size();
  }
  // What pass 2 needs of the view is taken now, so that the view's parse
  // can go with the pass-1 tables.
  elf_map_sections(o);
  o->objtype = T_COFF;
  o->target_order = obj_codec(o->elf).order;
  // These headers were built in memory, so they are in host order, while target_order follows the
  // object. The symbolic tables therefore take their codec from the ELF descriptor and not from
  // header_order.
  o->header_order = hostsex;
  o->ah_store = static_cast<aouthdr *>(std::calloc(1, sizeof(aouthdr)));
  o->scn_store = static_cast<scnhdr *>(std::calloc(size_t(n ? n : 1), sizeof(scnhdr)));
  if (!o->ah_store || !o->scn_store) error(1, kNoMemory);
  *o->ah_store = ah;
  o->ah = o->ah_store;
  for (int k = 0; k < n; ++k) {
    o->scn_store[k] = sh[k];
    // Entries with no flags stay unclassified, and their slots later fall back to zero_scnhdr.
    if (sh[k].s_flags != 0) classify(o, &o->scn_store[k], true);
  }
}

// Loads the symbolic header, then the tables pass 1 needs, either as one block or table by table.
// The strings stay as raw bytes; the other tables are decoded into host structures. An object
// without symbols leaves all of these pointers as they were.
void read_symbolic(obj_file *o) {
  if (o->fh.f_nsyms == 0) return;
  // Here f_nsyms is the size of the symbolic header in bytes and not a number of symbols.
  if (o->fh.f_nsyms != int32_t(cbHDRR)) error(4, "symbolic header of unknown size\n");
  unsigned char img[cbHDRR];
  read_at(o, uint32_t(o->fh.f_symptr), cbHDRR, img, "can't read symbolic header (%s)\n");
  const plat::Codec &hc = plat::codec(o->elf ? obj_codec(o->elf).order : o->header_order);
  o->hdr.read(img, hc);
  const HDRR &h = o->hdr;
  if (h.magic != 0x7009) error(4, "bad symbolic header (magic number)\n");
  if (!ELFflag && o->objtype == T_UCODE && h.vstamp < 0x11e)
    error(4, "has an old symbol table, must be recompiled\n");
  o->symtab_ordered = uint8_t(ldfsymorder(&o->hdr, o->fh.f_symptr) != 0);

  struct Table {
    int32_t count;
    uint32_t elem;
    int32_t offset;
    const char *msg;
  } t[] = {
      {h.issMax, 1, h.cbSsOffset, "can't read string table (%s)\n"},
      {h.issExtMax, 1, h.cbSsExtOffset, "can't read external string table (%s)\n"},
      {h.ifdMax, cbFDR, h.cbFdOffset, "can't read file table (%s)\n"},
      {h.crfd, 4, h.cbRfdOffset, "can't read file indirect table (%s)\n"},
      {h.iextMax, cbEXTR, h.cbExtOffset, "can't read external symbol table (%s)\n"},
      {o->objtype == T_UCODE ? h.idnMax : 0, cbDNR, h.cbDnOffset,
       "can't read dense number table (%s)\n"},
  };
  unsigned char *raw[6] = {};
  Buf held[6];  // the separately read tables that are decoded and dropped
  uint64_t total = 0;
  // Negative counts are refused before any conversion to an unsigned size, and each table is held
  // to the object's size before it is added up. The products are 64-bit, so a 32-bit count times
  // its element size cannot wrap.
  for (auto &x : t) {
    if (x.count < 0) error(4, x.msg, kBeyond);
    uint64_t bytes = uint64_t(x.count) * x.elem;
    if (bytes > uint64_t(o->member_size)) error(4, x.msg, kBeyond);
    total += bytes;
  }
  if (o->symtab_ordered && total > 0) {
    int first = 0;
    while (t[first].count == 0) ++first;
    // In an ordered object the tables lie back to back, so one read from the first non-empty table
    // covers them. Each position is then a running sum: with 100 string bytes, no external strings
    // and 2 file entries, the strings start at block, raw[1] stays null and the file table starts
    // at block + 100.
    auto *block = read_block(o, uint32_t(t[first].offset), total,
                             "can't read pass 1 symbolic tables (%s)\n");
    // The object owns the whole block; ss and ssext will only point into it and must not be freed
    // on their own.
    o->p1_block = block;
    for (auto &x : t) {
      if (x.count == 0) continue;
      raw[&x - t] = block;
      block += uint64_t(x.count) * x.elem;
    }
  } else {
    for (auto &x : t)
      if (x.count > 0) {
        int k = int(&x - t);
        raw[k] = read_block(o, uint32_t(x.offset), uint64_t(x.count) * x.elem, x.msg);
        if (k == 0) o->ss = reinterpret_cast<char *>(raw[k]);
        else if (k == 1) o->ssext = reinterpret_cast<char *>(raw[k]);
        else held[k].reset(raw[k]);
      }
  }
  // Strings are kept as read; they must end inside their table.
  auto terminate = [](unsigned char *p, int32_t n) {
    // A last string without a terminator loses its final byte instead of running past the table.
    // With this in place, a start offset inside the table is enough to make a string end there
    // too.
    if (p && n > 0) p[n - 1] = '\0';
  };
  terminate(raw[0], h.issMax);
  terminate(raw[1], h.issExtMax);
  if (o->symtab_ordered) {
    o->ss = reinterpret_cast<char *>(raw[0]);
    o->ssext = reinterpret_cast<char *>(raw[1]);
  }
  const plat::Codec &hc2 = plat::codec(o->header_order);
  const plat::Codec &sc = o->elf ? obj_codec(o->elf) : hc2;
  o->fdr = decode_array<FDR>(raw[2], size_t(h.ifdMax), sc);
  o->rfd = static_cast<int32_t *>(std::calloc(size_t(h.crfd ? h.crfd : 1), 4));
  if (!o->rfd) error(1, kNoMemory);
  for (int32_t k = 0; k < h.crfd; ++k) o->rfd[k] = int32_t(sc.r32(raw[3] + 4 * k));
  o->ext = decode_array<EXTR>(raw[4], size_t(h.iextMax), sc);
  if (o->elf && !object_tail(o, uint32_t(o->fh.f_symptr))) elf_place_externals(o);
  if (raw[5]) o->dn = decode_array<DNR>(raw[5], size_t(h.idnMax), sc);
  // Name pointers run parallel to fdr and ext, and are filled after those because the lookups
  // check the entry's address against the decoded arrays. They point into the string tables and
  // die with them.
  o->fd_names = static_cast<const char **>(std::calloc(size_t(h.ifdMax ? h.ifdMax : 1), sizeof(char *)));
  o->ext_names =
      static_cast<const char **>(std::calloc(size_t(h.iextMax ? h.iextMax : 1), sizeof(char *)));
  if (!o->fd_names || !o->ext_names) error(1, kNoMemory);
  for (int32_t k = 0; k < h.ifdMax; ++k) o->fd_names[k] = FDISS_TO_STR(o, &o->fdr[k]);
  for (int32_t k = 0; k < h.iextMax; ++k) o->ext_names[k] = EXTISS_TO_STR(o, &o->ext[k]);
}

// The line-number fields of these four sections serve the gp tables: s_nlnno is the number of
// entries and s_lnnoptr the offset. As with the symbolic tables, an ordered object is read in one
// go and others section by section.
void read_gp_tables(obj_file *o) {
  scnhdr *s[G_N] = {o->scn[S_DATA], o->scn[S_SDATA], o->scn[S_SBSS], o->scn[S_BSS]};
  static const char *const kMsgs[G_N] = {
      "can't read .data section's gp table (%s)\n", "can't read .sdata section's gp table (%s)\n",
      "can't read .sbss section's gp table (%s)\n", "can't read .bss section's gp table (%s)\n"};
  bool any = false;
  for (auto *x : s) any |= x->s_nlnno != 0;
  if (!any) return;
  const plat::Codec &hc = plat::codec(o->header_order);
  long total = ldfgptorder(s[0], s[1], s[2], s[3]);
  o->gpt_ordered = total != -1;
  unsigned char *raw[G_N] = {};
  if (o->gpt_ordered) {
    int first = 0;
    while (s[first]->s_nlnno == 0) ++first;
    Buf blockb(read_block(o, uint32_t(s[first]->s_lnnoptr), uint64_t(total),
                          "can't read gp tables (%s)\n"));
    unsigned char *block = blockb.get();
    uint64_t used = 0;
    for (int k = 0; k < G_N; ++k) {
      uint64_t bytes = uint64_t(s[k]->s_nlnno) * gptab::kSize;
      if (!bytes) continue;
      // The total comes from ldfgptorder and the sizes from the headers, so each table is checked
      // against the block before it is decoded from it.
      if (used + bytes > uint64_t(total)) error(4, "can't read gp tables (%s)\n", kBeyond);
      raw[k] = block + used;
      used += bytes;
    }
    for (int k = 0; k < G_N; ++k)
      if (raw[k]) o->gpt[k] = decode_array<gptab>(raw[k], s[k]->s_nlnno, hc);
  } else {
    for (int k = 0; k < G_N; ++k) {
      if (!s[k]->s_nlnno) continue;
      Buf r(read_block(o, uint32_t(s[k]->s_lnnoptr), uint64_t(s[k]->s_nlnno) * gptab::kSize,
                       kMsgs[k]));
      o->gpt[k] = decode_array<gptab>(r.get(), s[k]->s_nlnno, hc);
    }
  }
}

void read_literals(obj_file *o) {
  scnhdr *l8 = o->scn[S_LIT8], *l4 = o->scn[S_LIT4];
  if (l8->s_size == 0 && l4->s_size == 0) return;
  if (l8->s_size % 8) error(4, ".lit8 section size not a multiple of 8\n");
  if (l4->s_size % 4) error(4, ".lit4 section size not a multiple of 4\n");
  // The multiple tests do not catch negative sizes, since -8 % 8 is 0, so these are refused here
  // before any size is converted to unsigned.
  if (l8->s_size < 0 || l4->s_size < 0) error(4, "can't read literal pool sections (%s)\n", kBeyond);
  long total = ldflitorder(l8, l4);
  o->lits_ordered = total != -1;
  if (o->lits_ordered) {
    if (uint64_t(total) != uint64_t(l8->s_size) + uint64_t(l4->s_size))
      error(4, "can't read literal pool sections (%s)\n", kBeyond);
    scnhdr *first = l8->s_size ? l8 : l4;
    auto *block = read_block(o, uint32_t(first->s_scnptr), uint64_t(total),
                             "can't read literal pool sections (%s)\n");
    o->lit_block = block;
    if (l8->s_size) o->contents[C_LIT8] = block;
    // The .lit4 pool follows .lit8 directly: with 16 bytes of .lit8 and 8 of .lit4, total is 24
    // and .lit4 starts at block + 16. With no .lit8 it starts at the block itself.
    if (l4->s_size) o->contents[C_LIT4] = block + l8->s_size;
  } else {
    if (l8->s_size)
      o->contents[C_LIT8] = read_block(o, uint32_t(l8->s_scnptr), uint32_t(l8->s_size),
                                       "can't read .lit8 section (%s)\n");
    if (l4->s_size)
      o->contents[C_LIT4] = read_block(o, uint32_t(l4->s_scnptr), uint32_t(l4->s_size),
                                       "can't read .lit4 section (%s)\n");
  }
}

}  // namespace

// Reads the local symbols afresh on each call and hands them to the caller, storing nothing in the
// object. It needs only the headers, which free_pass1_info leaves in place. No symbolic header, or
// a count of zero or less, gives an empty vector.
std::vector<SYMR> read_local_symbols(obj_file *o) {
  std::vector<SYMR> out;
  const HDRR &h = o->hdr;
  if (o->fh.f_nsyms == 0 || h.isymMax <= 0) return out;
  const char *msg = "can't read symbol table (%s)\n";
  const uint64_t bytes = uint64_t(h.isymMax) * cbSYMR;
  if (bytes > uint64_t(o->member_size)) error(4, msg, kBeyond);
  Buf raw(read_block(o, uint32_t(h.cbSymOffset), bytes, msg));
  const plat::Codec &c = o->elf ? obj_codec(o->elf) : plat::codec(o->header_order);
  out.resize(size_t(h.isymMax));
  for (size_t k = 0; k < out.size(); ++k) out[k].read(raw.get() + k * cbSYMR, c);
  return out;
}

// Folds one object's variant into the link's. The first non-zero variant sets it, and after that
// only 2 can rise, to 6: variants 2 then 6 give 6, while 3 then 6 stay at 3 and 6 then 2 stay at
// 6.
void check_magic(int variant) {
  if (telmar_magic == 0)
    telmar_magic = variant;
  else if (telmar_magic == 2 && variant >= 6)
    telmar_magic = 6;
}

// Gives the name of a file entry, or null when rss is -1. An entry outside the decoded table is
// the caller's error, level 3; bad offsets are the object's, level 4. With issBase 90, rss 15,
// cbSs 20 and issMax 100 both single bounds hold, but the sum 105 is refused. The string belongs
// to the object.
const char *FDISS_TO_STR(obj_file *o, const FDR *e) {
  if (!o->fdr || e < o->fdr || e >= o->fdr + o->hdr.ifdMax) error(3, "bad pointer to FDISS_TO_STR\n");
  if (e->rss == -1) return nullptr;
  if (e->issBase < 0 || e->issBase >= o->hdr.issMax)
    error(4, "bad issBase in file table entry in FDISS_TO_STR\n");
  if (e->rss < 0 || e->rss >= e->cbSs) error(4, "bad rss in file table entry in FDISS_TO_STR\n");
  // The two bounds alone let issBase + rss pass the end of the strings.
  if (int64_t(e->issBase) + e->rss >= o->hdr.issMax)
    error(4, "bad rss in file table entry in FDISS_TO_STR\n");
  return o->ss + e->issBase + e->rss;
}

// Same contract as FDISS_TO_STR, but iss counts from the start of the external strings and no
// value stands for a missing name.
const char *EXTISS_TO_STR(obj_file *o, const EXTR *e) {
  if (!o->ext || e < o->ext || e >= o->ext + o->hdr.iextMax) error(3, "bad pointer to EXTISS_TO_STR\n");
  if (e->asym.iss < 0 || e->asym.iss >= o->hdr.issExtMax)
    error(4, "bad asym.iss for external symbol in EXTISS_TO_STR\n");
  return o->ssext + e->asym.iss;
}

// Runs the whole load on cur_obj in a fixed order: size, headers, empty slots, then the tables
// whose places those headers give.
void read_pass1_info() {
  obj_file *o = cur_obj;
  // No size recorded means that the object runs from member_offset to the end of the file. A
  // failed seek returns -1 and so yields size 0, which ends in the error just below.
  if (o->member_size <= 0) {
    off_t end = ::lseek(o->fd, 0, SEEK_END);
    o->member_size = end > o->member_offset ? int64_t(end - o->member_offset) : 0;
  }
  unsigned char word[4];
  if (o->member_size < 4 || !object_read(o, 0, word, 4))
    error(4, "can't read first word of %s : %s", o->name,
          o->member_size >= 4 && errno ? std::strerror(errno) : kBeyond);
  // The ELF magic is read as a big-endian word, so the test is the same on either host order.
  if (plat::ub32(word) == 0x7F454C46)
    read_elf_headers(o);
  else
    read_coff_headers(o);
  // Must follow the header step, where a non-null slot counts as a duplicate, and precede the
  // table steps, which read through the slots unchecked.
  for (auto &s : o->scn)
    if (!s) s = &zero_scnhdr;
  for (auto &x : o->xscn)
    if (!x.hdr) x.hdr = &zero_scnhdr;
  relocation_counts(o, plat::codec(o->header_order));
  read_symbolic(o);
  read_gp_tables(o);
  read_literals(o);
}

// Drops the tables that only pass 1 needs from cur_obj. Section headers, literal pools and the
// section map stay until free_obj_file_data. Each pointer is cleared, so a second call, as
// free_obj_file_data makes, does no harm.
void free_pass1_info() {
  obj_file *o = cur_obj;
  // The ELF view's parse: pass 2 reads the object through the section map
  // and headers taken from it.
  if (o->elf) obj_keep_parse(o->elf, nullptr);
  if (o->symtab_ordered && o->p1_block) {
    std::free(o->p1_block);
  } else {
    std::free(o->ss);
    std::free(o->ssext);
  }
  o->p1_block = nullptr;
  o->ss = o->ssext = nullptr;
  std::free(o->fdr);
  std::free(o->fd_names);
  std::free(o->rfd);
  std::free(o->ext);
  std::free(o->ext_names);
  std::free(o->dn);
  o->fdr = nullptr;
  o->fd_names = nullptr;
  o->rfd = nullptr;
  o->ext = nullptr;
  o->ext_names = nullptr;
  o->dn = nullptr;
  for (auto &g : o->gpt) {
    std::free(g);
    g = nullptr;
  }
  std::free(o->gpt_block);
  o->gpt_block = nullptr;
}

void free_obj_file_data(obj_file *o) {
  // Both release functions work on cur_obj, so it is switched to this object and then put back for
  // the caller.
  obj_file *keep = cur_obj;
  cur_obj = o;
  free_pass1_info();
  free_pass2_info();
  cur_obj = keep;
  // When lit_block is set, both contents pointers lie inside it, so only the block may be freed.
  if (o->lit_block) {
    std::free(o->lit_block);
  } else {
    std::free(o->contents[C_LIT8]);
    std::free(o->contents[C_LIT4]);
  }
  o->lit_block = nullptr;
  o->contents[C_LIT8] = o->contents[C_LIT4] = nullptr;
  std::free(o->scn_store);
  std::free(o->ah_store);
  o->scn_store = nullptr;
  o->ah_store = nullptr;
  std::free(o->scnmap);
  o->scnmap = nullptr;
  o->nscnmap = 0;
  std::free(o->extidx);
  o->extidx = nullptr;
  o->nextidx = 0;
  // Comes after free_pass1_info, which still uses the descriptor.
  if (o->elf) obj_close(o->elf);
  o->elf = nullptr;
  o->image = nullptr;
  free_input_locals(o);
  std::free(o->tail);
  o->tail = nullptr;
  o->tail_size = 0;
}

// Needed before the first object of each link, as it also gives default_aouthdr its contents.
// Without clearing kept_groups, a second link in the same process would leave out groups that only
// the earlier one had kept.
void reset_pass1info() {
  telmar_magic = 0;
  kept_groups.clear();
  zero_scnhdr = scnhdr{};
  default_aouthdr = aouthdr{};
  default_aouthdr.magic = 0x107;
  default_aouthdr.vstamp = int16_t(vstamp);
  default_aouthdr.gprmask = 0xffffffffu;
  for (auto &m : default_aouthdr.cprmask) m = 0xffffffffu;
}
