// Writing a rewrite copy out as a complete object: file offsets, section
// contents, the symbolic tables at a page boundary after them, then the
// headers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "libobj/symrec.h"
#include "objint.h"

namespace {

struct Out {
  int fd;
  bool ok = true;
  uint64_t end = 0;  // highest byte written so far

  bool put(uint64_t off, const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    size_t done = 0;
    while (ok && done < n) {
      ssize_t r = pwrite(fd, b + done, n - done, off_t(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) ok = false;
      else done += size_t(r);
    }
    if (ok) end = std::max(end, off + n);
    return ok;
  }
  bool zeros(uint64_t off, uint64_t n) {
    static const unsigned char z[4096] = {};
    while (ok && n) {
      size_t k = size_t(std::min<uint64_t>(n, sizeof z));
      put(off, z, k);
      off += k;
      n -= k;
    }
    return ok;
  }
};

uint64_t roundup(uint64_t x, uint64_t a) { return (x + a - 1) / a * a; }

constexpr uint16_t kZmagic = 0x10b;  // demand-paged COFF executable
constexpr uint64_t kCoffPage = 4096;

// A section's bytes in the copy: the segment buffers, or its own buffer;
// `held` is how many of its bytes the copy has.
unsigned char *contents(obj *o, int i, uint32_t addr, uint32_t size, bool alloc, size_t &held) {
  obj_extra *x = objx(o);
  held = 0;
  if (size_t(i) < x->sec_buf.size() && x->sec_buf[size_t(i)]) {
    held = std::min<size_t>(size, x->sec_len[size_t(i)]);
    return x->sec_buf[size_t(i)];
  }
  if (!alloc) return nullptr;
  unsigned char *p = obj_vtop(o, addr);
  if (!p) return nullptr;
  held = std::min<size_t>(size, obj_extent(o, p));
  return p;
}

// A section grown past the bytes the copy holds gets zeros for the rest.
void write_section(Out &out, uint64_t off, const unsigned char *p, size_t held, size_t n) {
  if (!out.put(off, p, held) || !out.zeros(off + held, n - held))
    obj_msg_fatal("obj_rewrite:write_section:write failed\n");
}

// The symbolic tables at off, in the classic order, with the header's
// offsets set.  Optimization entries and dense numbers, which the classic
// writer could not write, follow the external symbols.  Returns the offset
// after the last table.
uint64_t write_symbolic(obj *o, Out &out, uint64_t off) {
  obj_extra *x = objx(o);
  const plat::Codec &c = obj_codec(o);
  HDRR h;
  h.read(o->o_phdrr, c);
  uint64_t hdr_at = off;
  off += cbHDRR;
  auto table = [&](const std::vector<unsigned char> &v, int64_t bytes, int32_t &field, bool align) {
    uint64_t n = uint64_t(std::max<int64_t>(0, bytes));
    if (n == 0) {
      field = 0;
      return;
    }
    field = int32_t(off);
    size_t have = std::min<size_t>(v.size(), size_t(n));
    out.put(off, v.data(), have);
    if (have < n) out.zeros(off + have, n - have);
    off += n;
    if (align && off % 4) {
      out.zeros(off, 4 - off % 4);
      off = roundup(off, 4);
    }
  };
  auto chars = [](const std::vector<char> &v) {
    return std::vector<unsigned char>(v.begin(), v.end());
  };
  table(x->sym_line, h.cbLine, h.cbLineOffset, true);
  table(x->sym_pd, int64_t(h.ipdMax) * cbPDR, h.cbPdOffset, false);
  table(x->sym_sym, int64_t(h.isymMax) * cbSYMR, h.cbSymOffset, false);
  table(x->sym_aux, int64_t(h.iauxMax) * cbAUXU, h.cbAuxOffset, false);
  table(chars(x->sym_ss), h.issMax, h.cbSsOffset, true);
  table(chars(x->sym_ssext), h.issExtMax, h.cbSsExtOffset, true);
  table(x->sym_fd, int64_t(h.ifdMax) * cbFDR, h.cbFdOffset, false);
  table(x->sym_rfd, int64_t(h.crfd) * cbRFDT, h.cbRfdOffset, false);
  table(x->sym_ext, int64_t(h.iextMax) * cbEXTR, h.cbExtOffset, false);
  table(x->sym_dn, int64_t(h.idnMax) * cbDNR, h.cbDnOffset, false);
  table(x->sym_opt, int64_t(h.ioptMax) * cbOPTR, h.cbOptOffset, false);
  h.write(o->o_phdrr, c);
  out.put(hdr_at, o->o_phdrr, cbHDRR);
  return off;
}

bool write_coff(obj *o, Out &out) {
  obj_extra *x = objx(o);
  const plat::Codec &c = obj_codec(o);
  int n = obj_nsections(o);
  // Section headers in address order, those at address 0 last.
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  auto vaddr = [&](int i) { return uint32_t(c.r32(o->o_pscnhdr + size_t(i) * SCNHSZ + 12)); };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    uint32_t va = vaddr(a), vb = vaddr(b);
    if ((va == 0) != (vb == 0)) return vb == 0;
    return va < vb;
  });
  std::vector<unsigned char> sorted(size_t(n) * SCNHSZ);
  std::vector<unsigned char *> bufs(static_cast<size_t>(n));
  std::vector<size_t> lens(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    std::memcpy(&sorted[size_t(k) * SCNHSZ], o->o_pscnhdr + size_t(order[size_t(k)]) * SCNHSZ, SCNHSZ);
    bufs[size_t(k)] = x->sec_buf.size() > size_t(order[size_t(k)]) ? x->sec_buf[size_t(order[size_t(k)])] : nullptr;
    lens[size_t(k)] = x->sec_len.size() > size_t(order[size_t(k)]) ? x->sec_len[size_t(order[size_t(k)])] : 0;
  }
  if (!sorted.empty()) std::memcpy(o->o_pscnhdr, sorted.data(), sorted.size());
  x->sec_buf = bufs;
  x->sec_len = lens;

  // A demand-paged executable (ZMAGIC) is mapped page by page: each of its
  // sections must lie at a file offset congruent with its address modulo
  // the page size.
  aouthdr ah0;
  ah0.read(o->o_paouthdr, c);
  const bool paged = uint16_t(ah0.magic) == kZmagic;
  uint64_t off = roundup(FILHSZ + AOUTHSZ + SCNHSZ * uint64_t(n), 16);
  for (int i = 0; i < n; ++i) {
    scnhdr s;
    s.read(o->o_pscnhdr + size_t(i) * SCNHSZ, c);
    uint32_t va = uint32_t(s.s_vaddr);
    if (paged && va != 0 && s.s_scnptr != 0 && s.s_size != 0)
      off += (va % kCoffPage + kCoffPage - off % kCoffPage) % kCoffPage;
    else if (va == o->o_data_start && va != 0) off = roundup(off, kCoffPage);
    // Only sections with file bytes take room, wherever their address
    // lies: an optional header whose bss start is off cannot make two
    // sections share their bytes.
    if (s.s_scnptr != 0 && s.s_size != 0) {
      s.s_scnptr = int32_t(off);
      off += uint32_t(s.s_size);
    }
    s.write(o->o_pscnhdr + size_t(i) * SCNHSZ, c);
  }
  out.zeros(o->o_text_size, obj_data_size(o));
  if (!out.ok) return false;
  if (unsigned char *h = obj_find_section(o, ".dynamic")) {
    if (unsigned char *d = obj_vtop(o, section_vaddr(o, h))) obj_update_dynamic(o, d);
  }
  for (int i = 0; i < n; ++i) {
    scnhdr s;
    s.read(o->o_pscnhdr + size_t(i) * SCNHSZ, c);
    if (s.s_scnptr == 0 || s.s_size == 0) continue;
    size_t held;
    unsigned char *p = contents(o, i, uint32_t(s.s_vaddr), uint32_t(s.s_size), s.s_vaddr != 0, held);
    if (p) write_section(out, uint32_t(s.s_scnptr), p, held, uint32_t(s.s_size));
  }
  off = roundup(std::max(off, out.end), 4096);
  out.zeros(out.end, off - std::min(off, out.end));
  filehdr fh;
  fh.read(o->o_pfilehdr, c);
  fh.f_symptr = 0;
  if (o->o_phdrr) {
    fh.f_symptr = int32_t(off);
    fh.f_nsyms = int32_t(cbHDRR);
    off = write_symbolic(o, out, off);
  }
  fh.f_opthdr = AOUTHSZ;
  fh.write(o->o_pfilehdr, c);
  aouthdr ah;
  ah.read(o->o_paouthdr, c);
  ah.text_start = int32_t(o->o_text_start);
  ah.data_start = int32_t(o->o_data_start);
  ah.tsize = int32_t(o->o_text_size);
  ah.dsize = int32_t(obj_data_size(o));
  ah.bss_start = int32_t(o->o_bss_start);
  ah.bsize = int32_t(o->o_bss_size);
  ah.entry = int32_t(o->o_entry);
  ah.write(o->o_paouthdr, c);
  out.put(0, x->hdrbuf.data(), x->hdrbuf.size());
  return out.ok;
}

bool write_elf(obj *o, Out &out) {
  const plat::Codec &c = obj_codec(o);
  Elf32_Ehdr eh;
  eh.read(o->o_pelfhdr, c);
  int n = eh.e_shnum;
  auto shdr = [&](int i) { return o->o_psecthdr + size_t(i) * SHDRSZ; };

  uint64_t off = roundup(ELFHSZ + PHDRSZ * uint64_t(eh.e_phnum), 16);
  for (int i = 0; i < n; ++i) {
    Elf32_Shdr s;
    s.read(shdr(i), c);
    if (!(s.sh_flags & SHF_ALLOC)) continue;
    if (s.sh_addr == o->o_data_start && s.sh_addr != 0) off = roundup(off, 4096);
    if (s.sh_addr < o->o_bss_start) off += s.sh_size;
  }
  const uint64_t data_off = obj_data_fileoff(o);
  out.zeros(o->o_text_size, data_off - o->o_text_size + obj_data_size(o));
  if (!out.ok) return false;
  for (int i = 0; i < n; ++i) {
    Elf32_Shdr s;
    s.read(shdr(i), c);
    if (s.sh_type == SHT_DYNAMIC && (s.sh_flags & SHF_ALLOC)) {
      if (unsigned char *d = obj_vtop(o, s.sh_addr)) obj_update_dynamic(o, d);
    }
  }
  // Bytes of a loadable segment that no section describes (a table placed
  // at the end of a grown text) are written with their segment.
  obj_extra *x = objx(o);
  for (int i = 0; i < eh.e_phnum && size_t(i) < x->seg_buf.size(); ++i) {
    if (!x->seg_buf[size_t(i)]) continue;
    Elf32_Phdr ph;
    ph.read(o->o_pproghdr + size_t(i) * PHDRSZ, c);
    long fo = obj_vtofo(o, ph.p_vaddr);
    if (fo >= 0 && !out.put(uint64_t(fo), x->seg_buf[size_t(i)], x->seg_len[size_t(i)])) return false;
  }
  for (int i = 0; i < n; ++i) {
    Elf32_Shdr s;
    s.read(shdr(i), c);
    if (!(s.sh_flags & SHF_ALLOC) || s.sh_type == SHT_NOBITS || s.sh_addr == 0 || s.sh_size == 0) continue;
    long fo = obj_vtofo(o, s.sh_addr);
    size_t held;
    unsigned char *p = contents(o, i, s.sh_addr, s.sh_size, true, held);
    if (fo < 0 || !p) continue;
    write_section(out, uint64_t(fo), p, held, s.sh_size);
    s.sh_offset = uint32_t(fo);
    s.write(shdr(i), c);
  }
  // The data written at their addresses may run past the estimate.
  off = roundup(std::max(off, out.end), 4096);
  out.zeros(out.end, off - std::min(off, out.end));
  uint64_t sym_at = 0, sym_end = 0;
  if (o->o_phdrr) {
    sym_at = off;
    off = sym_end = write_symbolic(o, out, off);
  }
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    unsigned char *p = o->o_pproghdr + size_t(i) * PHDRSZ;
    ph.read(p, c);
    ph.p_paddr = ph.p_vaddr;
    if (ph.p_type == PT_LOAD && (ph.p_flags & 6) == 4) {
      ph.p_filesz = ph.p_memsz = o->o_text_size - std::min(o->o_text_size, ph.p_offset);
    } else if (ph.p_type == PT_LOAD && (ph.p_flags & 6) == 6 && ph.p_vaddr == o->o_data_start) {
      ph.p_filesz = obj_data_size(o);
      ph.p_memsz = obj_data_size(o) + o->o_bss_size;
      ph.p_offset = uint32_t(data_off);
    } else if (ph.p_type != PT_LOAD && ph.p_filesz != 0) {
      // Segments inside the text or data (dynamic, TLS, notes, ...) keep
      // their place relative to the segment that holds them.
      const long fo = obj_vtofo(o, ph.p_vaddr);
      if (fo >= 0) ph.p_offset = uint32_t(fo);
    }
    ph.write(p, c);
  }
  if (eh.e_phnum) out.put(eh.e_phoff, o->o_pproghdr, PHDRSZ * size_t(eh.e_phnum));
  off = roundup(off, 4);
  for (int i = 0; i < n; ++i) {
    Elf32_Shdr s;
    s.read(shdr(i), c);
    if (s.sh_type == SHT_MIPS_DEBUG) {
      if (o->o_phdrr) {
        s.sh_offset = uint32_t(sym_at);
        s.sh_size = uint32_t(sym_end - sym_at);
      }
    } else if (!(s.sh_flags & SHF_ALLOC) && s.sh_size && s.sh_type != SHT_NOBITS) {
      size_t held;
      unsigned char *p = contents(o, i, 0, s.sh_size, false, held);
      if (p) write_section(out, off, p, held, s.sh_size);
      s.sh_offset = uint32_t(off);
      off += roundup(s.sh_size, 4);
    } else if (!(s.sh_flags & SHF_ALLOC) && s.sh_type == SHT_NOBITS) {
      s.sh_offset = uint32_t(off);
    } else {
      continue;
    }
    s.write(shdr(i), c);
  }
  eh.e_shoff = n ? uint32_t(off) : 0;
  eh.e_entry = o->o_entry;
  eh.e_phoff = eh.e_phnum ? uint32_t(ELFHSZ) : 0;
  eh.write(o->o_pelfhdr, c);
  out.put(0, o->o_pelfhdr, ELFHSZ);
  if (n) out.put(off, o->o_psecthdr, SHDRSZ * size_t(n));
  return out.ok;
}

constexpr uint64_t kMaxPage = 0x10000;

// Whether every loadable segment of an ELF copy lands at a file offset
// congruent with its address modulo its alignment, as loaders need to map
// it.  The text keeps its offset and the data goes where obj_data_fileoff
// puts it; a layout that cannot keep the rule is refused before anything
// is written.
bool elf_layout_loadable(obj *o) {
  Elf32_Ehdr eh;
  if (!obj_get(o, o->o_pelfhdr, eh)) return false;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    if (!obj_get(o, o->o_pproghdr + size_t(i) * PHDRSZ, ph)) return false;
    if (ph.p_type != PT_LOAD) continue;
    uint64_t off = ph.p_offset;
    const bool data = (ph.p_flags & 6) == 6 && ph.p_vaddr == o->o_data_start;
    if (data) off = obj_data_fileoff(o);
    // An alignment is a power of two; and the zeros between the text and
    // the data never need to pass the largest page a MIPS loader maps by,
    // which a small file asking for a huge alignment would otherwise make
    // the copy pad with gigabytes.
    const bool bad_align = (ph.p_align & (ph.p_align - 1)) != 0 || (data && off - o->o_text_size > kMaxPage);
    if (off + (((ph.p_flags & 6) == 6) ? obj_data_size(o) : 0) > 0xffffffffu || bad_align ||
        (ph.p_align > 1 && off % ph.p_align != ph.p_vaddr % ph.p_align)) {
      obj_msg_error("obj_write: %s: segment %d at address 0x%x cannot be placed at a file offset congruent "
                    "with it modulo its alignment 0x%x\n",
                    o->o_name ? o->o_name : "", i, unsigned(ph.p_vaddr), unsigned(ph.p_align));
      return false;
    }
  }
  return true;
}

}  // namespace

obj *obj_write(obj *o) {
  if (!o || o->o_mode != OM_WRITE || !o->o_extra) return nullptr;
  if (o->o_type == OT_ELF && !elf_layout_loadable(o)) return nullptr;
  obj_extra *x = objx(o);
  const char *path = x->tmp_name.empty() ? o->o_name : x->tmp_name.c_str();
  if (!path) return nullptr;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0755);
  if (fd < 0) return nullptr;
  Out out{fd};
  bool ok = o->o_type == OT_COFF ? write_coff(o, out) : o->o_type == OT_ELF ? write_elf(o, out) : false;
  if (close(fd) != 0) ok = false;
  return ok ? o : nullptr;
}
