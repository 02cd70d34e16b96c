// An input's section contents and relocation entries, read section by
// section or in one piece into a buffer reused across objects, and the
// pass-2 symbolic tables (lines, procedures, locals, optimisation and
// auxiliary entries, local strings).  Offsets and sizes are checked against
// the object before anything is allocated or read.
#include "pass2info.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "diag.h"
#include "elfinput.h"
#include "globals.h"
#include "inputfile.h"
#include "libobj/obj.h"
#include "platform/ldfcn.h"

// Loads what pass 2 needs of cur_obj and releases it again. read_pass2_info either reads each
// section into its own allocation or, when the sections lie in order, reads them at once into p1
// and decodes their relocation entries into p2. Those two buffers outlive the object and grow on
// demand, so pointers into them hold only until the next read. free_pass2_info tells the two cases
// apart by ownership flags and address ranges, and must run before another object is loaded;
// reset_pass2info drops the buffers themselves.
unsigned char *p1;
size_t p1size;
reloc *p2;
// Counts reloc records, whereas p1size counts bytes.
size_t p2size;

namespace {

constexpr const char *kBeyond = kBeyondObject;
constexpr const char *kNoMemory = "Ran out of memory\n";

// Checks the range before reading, so an offset or size past the object's end is reported and not
// attempted. msg takes two strings when arg is given and one when it is null. A failed read with
// errno at zero is described as lying beyond the object.
void read_at(obj_file *o, uint64_t off, uint64_t n, void *dst, const char *msg, const char *arg) {
  if (!object_holds(o, off, n)) error(4, msg, arg ? arg : kBeyond, kBeyond);
  if (!object_read(o, off, dst, size_t(n))) {
    const char *why = errno ? std::strerror(errno) : kBeyond;
    if (arg)
      error(4, msg, arg, why);
    else
      error(4, msg, why);
  }
}

// Asks for at least one byte, because malloc(0) may return null and that would look like running
// out of memory.
void *xmalloc(uint64_t n) {
  void *p = std::malloc(n ? size_t(n) : 1);
  if (!p) error(1, kNoMemory);
  return p;
}

// Entries of one section into host COFF records.
void decode_relocs(obj_file *o, const unsigned char *raw, long count, reloc *out) {
  if (o->elf) {
    Coff_Reloc(raw, count, o, out);
    return;
  }
  const plat::Codec &c = plat::codec(o->header_order);
  for (long k = 0; k < count; ++k) out[k].read(raw + size_t(k) * RELSZ, c);
}

// The sections with contents, in the one-piece order; lit8/lit4 take room
// without a pointer.
struct Piece {
  scnhdr *hdr;
  unsigned char **contents;  // none for the literal pools
  uint8_t *own;
};

// Turns n packed file records into host structures. The input advances by R::kSize and the output
// by sizeof(R), which may differ. The array comes from malloc, so it is released with free; a
// count of zero still yields a valid pointer.
template <class R>
R *decode(const unsigned char *raw, int32_t n, const plat::Codec &c) {
  auto *v = static_cast<R *>(xmalloc(uint64_t(n > 0 ? n : 1) * sizeof(R)));
  for (int32_t k = 0; k < n; ++k) {
    new (&v[k]) R();
    v[k].read(raw + size_t(k) * R::kSize, c);
  }
  return v;
}

void read_symbolic2(obj_file *o) {
  const HDRR &h = o->hdr;
  const plat::Codec &c = o->elf ? obj_codec(o->elf) : plat::codec(o->header_order);
  // The local symbols of an ELF object's .mdebug are placed file by file.
  const bool elf_mdebug = o->elf && !object_tail(o, uint32_t(o->fh.f_symptr));
  // Reads the file descriptors again only when they are needed and no longer held. fdr_reread
  // records that this copy belongs to pass 2, so that free_pass2_info releases it and leaves a
  // table kept from earlier alone.
  if ((sharable > 0 || elf_mdebug) && !o->fdr && h.ifdMax > 0) {
    uint64_t n = uint64_t(h.ifdMax) * cbFDR;
    std::unique_ptr<unsigned char, decltype(&std::free)> raw(
        static_cast<unsigned char *>(xmalloc(n)), &std::free);
    read_at(o, uint32_t(h.cbFdOffset), n, raw.get(), "can't read file table (%s)\n", nullptr);
    o->fdr = decode<FDR>(raw.get(), h.ifdMax, c);
    o->fdr_reread = 1;
  }
  // The dense number table is not among the six read below. If one exists, a single block of the
  // six sizes can't be relied on to cover them, so each table is read separately.
  if (h.idnMax != 0) o->symtab_ordered = 0;
  struct Table {
    int32_t count;
    uint32_t elem;
    int32_t offset;
    const char *msg;
  } t[] = {
      {h.cbLine, 1, h.cbLineOffset, "can't read line number table (%s)\n"},
      {h.ipdMax, cbPDR, h.cbPdOffset, "can't read procedure table (%s)\n"},
      {h.isymMax, cbSYMR, h.cbSymOffset, "can't read symbol table (%s)\n"},
      {h.ioptMax, cbOPTR, h.cbOptOffset, "can't read optimization table (%s)\n"},
      {h.iauxMax, cbAUXU, h.cbAuxOffset, "can't read auxillary table (%s)\n"},
      {h.issMax, 1, h.cbSsOffset, "can't read string table (%s)\n"},
  };
  uint64_t total = 0;
  for (auto &x : t) {
    // Bounding each table by the member's size rejects negative and absurd counts before any
    // allocation. The products are formed in 64 bits, so they can't wrap.
    if (x.count < 0 || uint64_t(x.count) * x.elem > uint64_t(o->member_size))
      error(4, x.msg, kBeyond);
    total += uint64_t(x.count) * x.elem;
  }
  unsigned char *raw[6] = {};
  std::unique_ptr<unsigned char, decltype(&std::free)> held[6] = {
      {nullptr, &std::free}, {nullptr, &std::free}, {nullptr, &std::free},
      {nullptr, &std::free}, {nullptr, &std::free}, {nullptr, &std::free}};
  if (o->symtab_ordered && total > 0) {
    // total > 0 guarantees a table with a nonzero count, so the search for the first one stops
    // inside the array.
    int first = 0;
    while (t[first].count == 0) ++first;
    auto *block = static_cast<unsigned char *>(xmalloc(total));
    o->p2_sym_block = block;
    read_at(o, uint32_t(t[first].offset), total, block, "can't read pass 2 symbolic tables (%s)\n",
            nullptr);
    // Hands each table its place in the block. With 10 bytes of line data and some procedures,
    // raw[0] is the block's start and raw[1] is the start plus 10; empty tables keep a null
    // pointer and take no room.
    for (auto &x : t) {
      if (!x.count) continue;
      raw[&x - t] = block;
      block += uint64_t(x.count) * x.elem;
    }
  } else {
    for (auto &x : t) {
      if (!x.count) continue;
      int k = int(&x - t);
      uint64_t n = uint64_t(x.count) * x.elem;
      // The string table, index 5, gets one extra byte for a terminator. Until released, each
      // buffer is owned by held, which also frees the raw procedure, symbol and optimisation
      // records once they are decoded.
      raw[k] = static_cast<unsigned char *>(xmalloc(n + (k == 5 ? 1 : 0)));
      held[k].reset(raw[k]);
      read_at(o, uint32_t(x.offset), n, raw[k], x.msg, nullptr);
    }
    // Lines, auxiliaries and strings are kept as read.
    o->line = held[0].release();
    o->aux = held[4].release();
    if (raw[5]) raw[5][h.issMax] = '\0';
    o->ss2 = reinterpret_cast<char *>(held[5].release());
  }
  if (o->symtab_ordered) {
    o->line = raw[0];
    o->aux = raw[4];
    o->ss2 = reinterpret_cast<char *>(raw[5]);
    // The single block has no spare byte after the strings, so the terminator takes the last
    // string byte. With issMax 100 it goes to index 99, while the separate read puts it at index
    // 100.
    if (raw[5] && h.issMax > 0) raw[5][h.issMax - 1] = '\0';
  }
  // These three become separate host arrays whichever way the raw bytes were read, so
  // free_pass2_info frees them apart from the block.
  if (raw[1]) o->pd = decode<PDR>(raw[1], h.ipdMax, c);
  if (raw[2]) o->sym = decode<SYMR>(raw[2], h.isymMax, c);
  // Has to wait until the symbols are decoded; the file descriptors were made available at the
  // top.
  if (elf_mdebug) elf_place_locals(o);
  if (raw[3]) o->opt = decode<OPTR>(raw[3], h.ioptMax, c);
}

}  // namespace

// Returns a malloc block that the caller owns. Offset and size are taken as unsigned 32-bit values
// after the negative size is refused, and the range is checked before allocating so that a bad
// header can't cause a huge request.
unsigned char *obj_read(const scnhdr *s, const char *name) {
  obj_file *o = cur_obj;
  const char *msg = "can't read 'raw data' for %s section (%s)\n";
  if (s->s_size < 0 || !object_holds(o, uint32_t(s->s_scnptr), uint32_t(s->s_size)))
    error(4, msg, name, kBeyond);
  auto *p = static_cast<unsigned char *>(xmalloc(uint32_t(s->s_size)));
  std::unique_ptr<unsigned char, decltype(&std::free)> guard(p, &std::free);
  read_at(o, uint32_t(s->s_scnptr), uint32_t(s->s_size), p, msg, name);
  return guard.release();
}

// Reads the packed entries into a temporary block and returns a separate malloc array of host
// records, which the caller owns.
reloc *rlc_read(long count, const scnhdr *s, const char *name) {
  obj_file *o = cur_obj;
  const char *msg = "can't read relocation entries for %s section (%s)\n";
  uint64_t n = uint64_t(count) * RELSZ;
  if (count < 0 || !object_holds(o, uint32_t(s->s_relptr), n)) error(4, msg, name, kBeyond);
  std::unique_ptr<unsigned char, decltype(&std::free)> raw(
      static_cast<unsigned char *>(xmalloc(n)), &std::free);
  read_at(o, uint32_t(s->s_relptr), n, raw.get(), msg, name);
  auto *out = static_cast<reloc *>(xmalloc(uint64_t(count) * sizeof(reloc)));
  decode_relocs(o, raw.get(), count, out);
  return out;
}

// Every header used here must be non-null, with absent sections pointing at one whose sizes are
// zero. Symbolic tables are read only in pass 2 and only when the object has any.
void read_pass2_info(int in_pass2) {
  obj_file *o = cur_obj;
  scnhdr **S = o->scn;
  scnhdr *xd = o->xscn[0].hdr, *pd = o->xscn[1].hdr;
  o->scns_ordered = 0;
  // The one-piece read is considered only in pass 2, and not for ucode or ELF inputs.
  if (in_pass2 && S[S_UCODE]->s_size == 0 && !o->elf)
    o->scns_ordered = uint8_t(ldfscnorder(S[S_TEXT], S[S_INIT], S[S_FINI], S[S_RDATA], xd, pd,
                                          S[S_DATA], S[S_LIT8], S[S_LIT4], S[S_SDATA],
                                          S[S_LIB]) != 0);
  // In pass 2 of a link with sharable nonzero the section contents and entries are skipped,
  // leaving only the symbolic tables to load.
  bool read_sections = in_pass2 == 0 || sharable == 0;
  // Relocation sections in reading order: the six standard ones and the two
  // extended ones between .rdata and .data.
  struct Rel {
    scnhdr *hdr;
    int *count;
    reloc **dst;
    const char *name;
  } rels[] = {
      {S[S_TEXT], &o->nreloc[R_TEXT_I], &o->relocs[R_TEXT_I], "text"},
      {S[S_INIT], &o->nreloc[R_INIT_I], &o->relocs[R_INIT_I], "init"},
      {S[S_FINI], &o->nreloc[R_FINI_I], &o->relocs[R_FINI_I], "fini"},
      {S[S_RDATA], &o->nreloc[R_RDATA_I], &o->relocs[R_RDATA_I], "rdata"},
      {xd, &o->xscn[0].nreloc, &o->xscn[0].relocs, "xdata"},
      {pd, &o->xscn[1].nreloc, &o->xscn[1].relocs, "pdata"},
      {S[S_DATA], &o->nreloc[R_DATA_I], &o->relocs[R_DATA_I], "data"},
      {S[S_SDATA], &o->nreloc[R_SDATA_I], &o->relocs[R_SDATA_I], "sdata"},
  };
  if (read_sections && !o->scns_ordered) {
    struct Sep {
      scnhdr *hdr;
      unsigned char **dst;
      uint8_t *own;
      const char *name;
    } seps[] = {
        {S[S_TEXT], &o->contents[C_TEXT], &o->contents_own[C_TEXT], "text"},
        {S[S_INIT], &o->contents[C_INIT], &o->contents_own[C_INIT], "init"},
        {S[S_FINI], &o->contents[C_FINI], &o->contents_own[C_FINI], "fini"},
        {S[S_RDATA], &o->contents[C_RDATA], &o->contents_own[C_RDATA], "rdata"},
        {xd, &o->xscn[0].contents, &o->xcontents_own[0], "xdata"},
        {pd, &o->xscn[1].contents, &o->xcontents_own[1], "pdata"},
        {S[S_DATA], &o->contents[C_DATA], &o->contents_own[C_DATA], "data"},
        {S[S_SDATA], &o->contents[C_SDATA], &o->contents_own[C_SDATA], "sdata"},
        {S[S_UCODE], &o->contents[C_UCODE], &o->contents_own[C_UCODE], "ucode"},
        {S[S_LIB], &o->contents[C_LIB], &o->contents_own[C_LIB], "lib"},
    };
    for (auto &x : seps)
      if (x.hdr->s_size != 0) {  // a negative size is refused by obj_read
        *x.dst = obj_read(x.hdr, x.name);
        *x.own = 1;
      }
    for (auto &r : rels)
      if (*r.count) *r.dst = rlc_read(*r.count, r.hdr, r.name);
  } else if (read_sections) {
    // One piece: contents in file order, then the relocation entries.
    Piece pieces[] = {
        {S[S_TEXT], &o->contents[C_TEXT], nullptr}, {S[S_INIT], &o->contents[C_INIT], nullptr},
        {S[S_FINI], &o->contents[C_FINI], nullptr}, {S[S_RDATA], &o->contents[C_RDATA], nullptr},
        {xd, &o->xscn[0].contents, nullptr},        {pd, &o->xscn[1].contents, nullptr},
        {S[S_DATA], &o->contents[C_DATA], nullptr}, {S[S_LIT8], nullptr, nullptr},
        {S[S_LIT4], nullptr, nullptr},              {S[S_SDATA], &o->contents[C_SDATA], nullptr},
        {S[S_LIB], &o->contents[C_LIB], nullptr},
    };
    bool jmp = jmpoptflag != 0;
    const int first_piece = jmp ? 1 : 0;
    // jmpopt needs every object's text after the loop, but p1 is reused by the next object. So
    // .text gets a block of its own and the one-piece read starts at the following section.
    if (jmp && S[S_TEXT]->s_size > 0) {
      o->contents[C_TEXT] = obj_read(S[S_TEXT], "text");
      o->contents_own[C_TEXT] = 1;
    }
    uint64_t bytes = 0, nrel = 0;
    for (int k = first_piece; k < 11; ++k) {
      if (pieces[k].hdr->s_size < 0) error(4, "can't read 'raw data' and relocation sections (%s)\n", kBeyond);
      bytes += uint32_t(pieces[k].hdr->s_size);
    }
    for (int k = first_piece; k < 8; ++k) nrel += uint64_t(*rels[k].count);
    // Under jmp the relocation entries are read separately further down, so they are left out of
    // the size of this read.
    uint64_t total = jmp ? bytes : bytes + nrel * RELSZ;
    if (total > 0) {
      int first = first_piece;
      while (first < 11 && pieces[first].hdr->s_size == 0) ++first;
      int firstrel = first_piece;
      while (firstrel < 7 && *rels[firstrel].count == 0) ++firstrel;
      // The read starts at the first section with contents. If there is none, total > 0 means some
      // section has entries, and the read starts at the first of those.
      uint32_t at = first < 11 ? uint32_t(pieces[first].hdr->s_scnptr)
                               : uint32_t(rels[firstrel].hdr->s_relptr);
      const char *msg = jmp ? "can't read sections' 'raw data' (%s)\n"
                            : "can't read 'raw data' and relocation sections (%s)\n";
      if (!object_holds(o, at, total)) error(4, msg, kBeyond);
      // Grows only: after a 4000-byte object, a 3000-byte one reuses the same buffer. The old
      // bytes are not copied, since they belonged to an object already released.
      if (p1size < total) {
        std::free(p1);
        p1 = static_cast<unsigned char *>(xmalloc(total));
        p1size = size_t(total);
      }
      read_at(o, at, total, p1, msg, nullptr);
      unsigned char *q = p1;
      for (int k = first_piece; k < 11; ++k) {
        if (pieces[k].contents && pieces[k].hdr->s_size > 0) *pieces[k].contents = q;
        // Advances over the literal pools too, although they get no pointer. With .data of 0x40
        // bytes at q, .lit8 of 0x10 and .lit4 of 8, .sdata is found at q + 0x58.
        q += uint32_t(pieces[k].hdr->s_size);
      }
      // q now stands just past the contents, where the relocation entries begin in the same order
      // as rels.
      if (!jmp) {
        if (p2size < nrel) {
          std::free(p2);
          p2 = static_cast<reloc *>(xmalloc(nrel * sizeof(reloc)));
          p2size = size_t(nrel);
        }
        reloc *r = p2;
        for (auto &x : rels) {
          if (!*x.count) continue;
          decode_relocs(o, q, *x.count, r);
          *x.dst = r;
          q += size_t(*x.count) * RELSZ;
          r += *x.count;
        }
      }
    }
    if (jmp) {
      // .text's entries on their own; the rest one by one into their own blocks.
      for (auto &x : rels)
        if (*x.count) *x.dst = rlc_read(*x.count, x.hdr, x.name);
    }
  }
  if (in_pass2 && o->fh.f_nsyms != 0) read_symbolic2(o);
}

// Clears cur_obj's pointers as it frees, so a second call finds nothing left to release. Text and
// its entries survive under jmpoptflag.
void free_pass2_info() {
  obj_file *o = cur_obj;
  // The jump optimisation reads every object's text after the last one.
  bool jmp = jmpoptflag != 0;
  // Recognises pointers into the shared buffer, which must not be passed to free. The test needs
  // p1 to be the buffer the object was loaded into.
  auto in_p1 = [](const void *p) {
    return p1 && p >= static_cast<const void *>(p1) && p < static_cast<const void *>(p1 + p1size);
  };
  auto in_p2 = [](const void *p) {
    return p2 && p >= static_cast<const void *>(p2) && p < static_cast<const void *>(p2 + p2size);
  };
  for (int k = 0; k < C_N; ++k) {
    if (k == C_LIT8 || k == C_LIT4) continue;
    if (k == C_TEXT && jmp) continue;
    if (o->contents[k] && o->contents_own[k] && !in_p1(o->contents[k])) std::free(o->contents[k]);
    o->contents[k] = nullptr;
    o->contents_own[k] = 0;
  }
  for (int k = 0; k < 2; ++k) {
    if (o->xscn[k].contents && o->xcontents_own[k] && !in_p1(o->xscn[k].contents))
      std::free(o->xscn[k].contents);
    o->xscn[k].contents = nullptr;
    o->xcontents_own[k] = 0;
    // Entries have no ownership flag, so lying outside p2 is what marks them as an allocation of
    // their own.
    if (o->xscn[k].relocs && !in_p2(o->xscn[k].relocs)) std::free(o->xscn[k].relocs);
    o->xscn[k].relocs = nullptr;
  }
  for (int k = 0; k < R_NREL; ++k) {
    if (k == R_TEXT_I && jmp) continue;
    if (o->relocs[k] && !in_p2(o->relocs[k])) std::free(o->relocs[k]);
    o->relocs[k] = nullptr;
  }
  // With a single block, line, aux and ss2 point inside it and only the block may be freed;
  // otherwise each is its own allocation.
  if (o->p2_sym_block) {
    std::free(o->p2_sym_block);
  } else {
    std::free(o->line);
    std::free(o->aux);
    std::free(o->ss2);
  }
  o->p2_sym_block = nullptr;
  o->line = o->aux = nullptr;
  o->ss2 = nullptr;
  std::free(o->pd);
  std::free(o->sym);
  std::free(o->opt);
  o->pd = nullptr;
  o->sym = nullptr;
  o->opt = nullptr;
  if (o->fdr_reread) {
    std::free(o->fdr);
    o->fdr = nullptr;
    o->fdr_reread = 0;
  }
}

// Any contents or entries still pointing into these buffers become invalid, so objects must be
// released first. Zeroing the sizes makes the next one-piece read allocate afresh.
void reset_pass2info() {
  std::free(p1);
  p1 = nullptr;
  p1size = 0;
  std::free(p2);
  p2 = nullptr;
  p2size = 0;
}
