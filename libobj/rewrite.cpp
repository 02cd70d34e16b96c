// Rewriting objects: a descriptor in mode 3 owns private copies of every
// header, segment and table of an opened object; the copies are changed
// through the accessors and written out as a complete new file at close.
//
// The classic layout kept each buffer's address in a 32-bit header word
// (text and data start words of the COFF optional header, physical address
// words of ELF program headers, address words of unallocated sections).
// Those words keep their file values here; the buffers are kept beside the
// headers in the descriptor's bookkeeping.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libobj/symrec.h"
#include "objint.h"

namespace {

// ---------------------------------------------------------- buffers ----
unsigned char *dup_bytes(obj *src, const unsigned char *p, size_t n, size_t cap) {
  // The buffer holds cap zeroed bytes, and at least one, so an empty request still yields a
  // pointer. cap must not be smaller than n. A source range that obj_contains rejects is not an
  // error here: the buffer just stays zero.
  auto *b = static_cast<unsigned char *>(std::calloc(cap ? cap : 1, 1));
  if (!b) obj_msg_fatal("obj_rewrite: cannot allocate memory for a copy of %zu bytes\n", cap);
  if (p && n && obj_contains(src, p, n)) std::memcpy(b, p, n);
  return b;
}

// The regions of a rewrite copy are its owned buffers.
void refresh_regions(obj *o) {
  obj_extra *x = objx(o);
  // The list is rebuilt from nothing because it stores raw pointers and lengths; run this again
  // after a listed buffer moves or changes size, or the regions keep describing freed storage.
  x->regions.clear();
  auto add = [&](unsigned char *p, size_t n) {
    if (p) x->regions.push_back({p, n});
  };
  add(x->hdrbuf.data(), x->hdrbuf.size());
  add(x->shdrbuf.data(), x->shdrbuf.size());
  for (size_t i = 0; i < x->seg_buf.size(); ++i) add(x->seg_buf[i], x->seg_len[i]);
  add(x->coff_text, x->coff_text_len);
  add(x->coff_data, x->coff_data_len);
  for (auto *v : {&x->sym_hdr, &x->sym_fd, &x->sym_pd, &x->sym_sym, &x->sym_ext, &x->sym_aux,
                  &x->sym_line, &x->sym_opt, &x->sym_dn, &x->sym_rfd})
    add(v->data(), v->size());
  add(reinterpret_cast<unsigned char *>(x->sym_ss.data()), x->sym_ss.size());
  add(reinterpret_cast<unsigned char *>(x->sym_ssext.data()), x->sym_ssext.size());
  add(x->built_libl.data(), x->built_libl.size());
  for (size_t i = 0; i < x->sec_buf.size(); ++i)
    if (x->sec_buf[i]) add(x->sec_buf[i], x->sec_len[i]);
}

// n counts bytes and elements alike, so V must hold one-byte elements. A null, empty or
// out-of-range source leaves dst empty.
template <class V>
void copy_table(obj *src, V &dst, const void *p, size_t n) {
  dst.clear();
  if (!p || !n) return;
  auto *b = static_cast<const typename V::value_type *>(p);
  if (obj_contains(src, b, n)) dst.assign(b, b + n);
}

// Points the symbolic-table pointers of a copy at its own tables.
void point_symbolic(obj *o) {
  obj_extra *x = objx(o);
  // An empty table gives a null pointer rather than data() of an empty vector. Since the pointers
  // go straight into vector storage, they must be set again after an insert or resize.
  auto at = [](auto &v) { return v.empty() ? nullptr : reinterpret_cast<unsigned char *>(v.data()); };
  o->o_phdrr = at(x->sym_hdr);
  o->o_pfdr = at(x->sym_fd);
  o->o_ppdr = at(x->sym_pd);
  o->o_psymr = at(x->sym_sym);
  o->o_pextr = at(x->sym_ext);
  o->o_pauxu = at(x->sym_aux);
  o->o_pline = at(x->sym_line);
  o->o_prfd = at(x->sym_rfd);
  o->o_pss = x->sym_ss.empty() ? nullptr : x->sym_ss.data();
  o->o_pssext = x->sym_ssext.empty() ? nullptr : x->sym_ssext.data();
}

bool is_debug_section(const Elf32_Shdr &s) { return s.sh_type == SHT_MIPS_DEBUG; }

unsigned char *elf_phdr(obj *o, int i) { return o->o_pproghdr + size_t(i) * PHDRSZ; }

int phnum(obj *o) {
  Elf32_Ehdr eh;
  return obj_get(o, o->o_pelfhdr, eh) ? eh.e_phnum : 0;
}

// The text segment's program header of an ELF copy, -1 when none.
int text_phdr(obj *o) {
  for (int i = 0; i < phnum(o); ++i) {
    Elf32_Phdr ph;
    obj_get(o, elf_phdr(o, i), ph);
    // Bit 4 is read permission and bit 2 write permission: flags 5 (read, execute) mask to 4 and
    // match, while flags 6 (read, write) stay 6 and do not. The first match wins.
    if (ph.p_type == PT_LOAD && (ph.p_flags & 6) == 4) return i;
  }
  return -1;
}
}  // namespace

// ------------------------------------------------------------ obj_rewrite ----
obj *obj_rewrite(obj *newobj, obj *o, const char *name) {
  // newobj is overwritten while o is still being read, so the two must differ. The layout checks
  // that follow come before the output is opened, so a rejected layout leaves an existing file of
  // that name untouched.
  if (!newobj || !o || !name || newobj == o) return nullptr;
  // The copy holds the data segment from its start up to the bss, and the
  // file it becomes holds those bytes too: a layout whose data does not
  // lie in the file it came from cannot be rewritten.
  if (o->o_bss_start < o->o_data_start ||
      uint64_t(o->o_data_fileoff) + (o->o_bss_start - o->o_data_start) > o->o_size) {
    obj_msg_error("obj_rewrite: the data segment of %s is not in the file\n", o->o_name ? o->o_name : "");
    return nullptr;
  }
  // Likewise every section's bytes: the new file is laid out from them.
  for (int i = 0, n = obj_section_count(o); i < n; ++i) {
    unsigned char *h = obj_shdr_at(o, i);
    uint64_t off = 0, size = 0;
    if (o->o_type == OT_COFF) {
      scnhdr s;
      if (!obj_get(o, h, s)) return nullptr;
      if (s.s_scnptr != 0) off = uint32_t(s.s_scnptr), size = uint32_t(s.s_size);
    } else {
      Elf32_Shdr s;
      if (!obj_get(o, h, s)) return nullptr;
      if (s.sh_type != SHT_NOBITS) off = s.sh_offset, size = s.sh_size;
    }
    if (size && off + size > o->o_size) {
      obj_msg_error("obj_rewrite: section %d of %s is not in the file\n", i, o->o_name ? o->o_name : "");
      return nullptr;
    }
  }
  // A COFF copy gives the bss room in its data buffer: a bss the target's
  // user address space (below 0x80000000) cannot hold is no bss to copy.
  if (o->o_type == OT_COFF &&
      uint64_t(o->o_data_start) + obj_data_size(o) + uint64_t(o->o_bss_size) > 0x80000000u) {
    obj_msg_error("obj_rewrite: the bss of %s (0x%x bytes) runs past the user address space\n",
                  o->o_name ? o->o_name : "", unsigned(o->o_bss_size));
    return nullptr;
  }
  // Replacing an input in place: write a temporary beside it and rename it
  // over the input once the whole object has been written.
  std::string target = name, tmp;
  struct stat st;
  // Device and inode together identify the file, so another path or a hard link to the input is
  // recognised as well. A zero inode in o_statb counts as no match.
  if (stat(name, &st) == 0 && o->o_statb.st_ino != 0 && st.st_dev == o->o_statb.st_dev &&
      st.st_ino == o->o_statb.st_ino) {
    tmp = target + ".XXXXXX";
    // mkstemp replaces the six X characters inside tmp itself, so tmp then holds the real name. It
    // creates the file for its owner only, hence the fchmod.
    int fd = mkstemp(tmp.data());
    if (fd < 0) return nullptr;
    fchmod(fd, 0755);
    close(fd);
  } else {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0) return nullptr;
    close(fd);
  }

  *newobj = *o;
  newobj->o_extra = nullptr;
  obj_extra *x = objx(newobj);
  obj_set_name(newobj, name);
  x->final_name = tmp.empty() ? "" : target;
  if (!tmp.empty()) x->tmp_name = tmp;
  newobj->o_mode = OM_WRITE;
  newobj->o_praw = nullptr;
  newobj->o_size = 0;
  newobj->o_pfilehdr = newobj->o_paouthdr = newobj->o_pscnhdr = nullptr;
  newobj->o_pelfhdr = newobj->o_pproghdr = newobj->o_psecthdr = nullptr;
  newobj->o_hash = newobj->o_str = newobj->o_dsym = newobj->o_msym = nullptr;
  newobj->o_got = newobj->o_extgot = newobj->o_rel = newobj->o_libl = newobj->o_conf = nullptr;

  unsigned char *dynamic = nullptr;
  size_t dynsize = 0;
  intptr_t text_delta = 0, data_delta = 0;
  if (o->o_type == OT_COFF) {
    filehdr fh;
    obj_get(o, o->o_pfilehdr, fh);
    size_t n = fh.f_nscns;
    // One block holds file header, optional header and section headers in that order. Space for
    // the optional header is reserved even if the source has none, and then stays zero.
    x->hdrbuf.assign(FILHSZ + AOUTHSZ + SCNHSZ * n, 0);
    std::memcpy(x->hdrbuf.data(), o->o_pfilehdr, FILHSZ);
    if (o->o_paouthdr) std::memcpy(x->hdrbuf.data() + FILHSZ, o->o_paouthdr, AOUTHSZ);
    if (n) std::memcpy(x->hdrbuf.data() + FILHSZ + AOUTHSZ, o->o_pscnhdr, SCNHSZ * n);
    newobj->o_pfilehdr = x->hdrbuf.data();
    newobj->o_paouthdr = x->hdrbuf.data() + FILHSZ;
    newobj->o_pscnhdr = x->hdrbuf.data() + FILHSZ + AOUTHSZ;
    // Offset 16 is the optional header size in the COFF file header. It must say AOUTHSZ, since
    // the section headers now start exactly that far past the file header, whatever the source
    // recorded.
    obj_codec(newobj).w16(newobj->o_pfilehdr + 16, AOUTHSZ);
    // Text, and data with room for the bss after it.
    size_t tlen = o->o_text_size, dlen = obj_data_size(o), blen = o->o_bss_size;
    if (dlen > o->o_size) dlen = 0;
    x->coff_text = dup_bytes(o, obj_image_vtop(o, o->o_text_start), tlen, tlen);
    x->coff_text_len = tlen;
    // Only dlen bytes are copied; the blen bytes after them stay zero, as a bss must start out.
    x->coff_data = dup_bytes(o, obj_image_vtop(o, o->o_data_start), dlen, dlen + blen);
    x->coff_data_len = dlen + blen;
    x->mallocs.push_back(x->coff_text);
    x->mallocs.push_back(x->coff_data);
    // Sections outside the segments keep their own contents.
    x->sec_buf.assign(n, nullptr);
    x->sec_len.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      scnhdr s;
      s.read(o->o_pscnhdr + i * SCNHSZ, obj_codec(o));
      uint32_t va = uint32_t(s.s_vaddr), sz = uint32_t(s.s_size);
      bool in_text = va >= o->o_text_start && va - o->o_text_start < tlen;
      bool in_data = va >= o->o_data_start && va - o->o_data_start < dlen + blen;
      // Contents inside text or data are already in those buffers, and a second copy could drift
      // apart from them. Such sections keep a null sec_buf entry.
      if (s.s_scnptr == 0 || sz == 0 || in_text || in_data) continue;
      x->sec_buf[i] = dup_bytes(o, o->o_praw + uint32_t(s.s_scnptr), sz, sz);
      x->sec_len[i] = sz;
      x->mallocs.push_back(x->sec_buf[i]);
    }
    // A delta is the file address minus the buffer address, so subtracting it from an address
    // gives the pointer in the copy: with text at 0x400000, address 0x400100 becomes coff_text +
    // 0x100.
    text_delta = intptr_t(o->o_text_start) - intptr_t(reinterpret_cast<uintptr_t>(x->coff_text));
    data_delta = intptr_t(o->o_data_start) - intptr_t(reinterpret_cast<uintptr_t>(x->coff_data));
  } else if (o->o_type == OT_ELF) {
    Elf32_Ehdr eh;
    obj_get(o, o->o_pelfhdr, eh);
    x->hdrbuf.assign(ELFHSZ + PHDRSZ * size_t(eh.e_phnum), 0);
    std::memcpy(x->hdrbuf.data(), o->o_pelfhdr, ELFHSZ);
    if (eh.e_phnum) std::memcpy(x->hdrbuf.data() + ELFHSZ, o->o_pproghdr, PHDRSZ * size_t(eh.e_phnum));
    newobj->o_pelfhdr = x->hdrbuf.data();
    newobj->o_pproghdr = eh.e_phnum ? x->hdrbuf.data() + ELFHSZ : nullptr;
    obj_codec(newobj).w32(newobj->o_pelfhdr + 28, ELFHSZ);  // program headers follow the header
    x->shdrbuf.assign(SHDRSZ * size_t(eh.e_shnum), 0);
    if (eh.e_shnum && o->o_psecthdr) std::memcpy(x->shdrbuf.data(), o->o_psecthdr, x->shdrbuf.size());
    newobj->o_psecthdr = eh.e_shnum ? x->shdrbuf.data() : nullptr;
    x->seg_buf.assign(eh.e_phnum, nullptr);
    x->seg_len.assign(eh.e_phnum, 0);
    for (int i = 0; i < eh.e_phnum; ++i) {
      Elf32_Phdr ph;
      ph.read(o->o_pproghdr + size_t(i) * PHDRSZ, obj_codec(o));
      if (ph.p_type != PT_LOAD) continue;
      // Only the p_filesz bytes are held. Unlike the COFF data buffer, an ELF segment buffer gets
      // no extra room for the bss.
      x->seg_buf[size_t(i)] = dup_bytes(o, o->o_praw + ph.p_offset, ph.p_filesz, ph.p_filesz);
      x->seg_len[size_t(i)] = ph.p_filesz;
      x->mallocs.push_back(x->seg_buf[size_t(i)]);
      if ((ph.p_flags & 6) == 4)
        text_delta = intptr_t(ph.p_vaddr) - intptr_t(reinterpret_cast<uintptr_t>(x->seg_buf[size_t(i)]));
      else if ((ph.p_flags & 6) == 6 && data_delta == 0)
        data_delta = intptr_t(ph.p_vaddr) - intptr_t(reinterpret_cast<uintptr_t>(x->seg_buf[size_t(i)]));
    }
    x->sec_buf.assign(eh.e_shnum, nullptr);
    x->sec_len.assign(eh.e_shnum, 0);
    for (int i = 0; i < eh.e_shnum && o->o_psecthdr; ++i) {
      Elf32_Shdr sh;
      sh.read(o->o_psecthdr + size_t(i) * SHDRSZ, obj_codec(o));
      // Allocated sections are left to the segment buffers and debug sections to the symbolic
      // tables copied below, and SHT_NOBITS sections have no file bytes.
      if ((sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0 || is_debug_section(sh) || sh.sh_type == SHT_NOBITS)
        continue;
      x->sec_buf[size_t(i)] = dup_bytes(o, o->o_praw + sh.sh_offset, sh.sh_size, sh.sh_size);
      x->sec_len[size_t(i)] = sh.sh_size;
      x->mallocs.push_back(x->sec_buf[size_t(i)]);
    }
  } else {
    delete newobj->o_extra;
    newobj->o_extra = nullptr;
    return nullptr;
  }

  // The symbolic tables, every one of them: the copy must not lean on the
  // source's image, which goes away when the source is closed.
  if (o->o_phdrr && obj_codec(o).r16(o->o_phdrr) == 0x7009) {
    // A negative count is clamped to zero; cast to size_t directly it would turn into a huge
    // length.
    auto w = [&](int k) { return size_t(std::max<long>(0, obj_hdr_word(o, k))); };
    auto at = [&](int k) { return w(k) ? o->o_praw + w(k) : nullptr; };
    copy_table(o, x->sym_hdr, o->o_phdrr, cbHDRR);
    copy_table(o, x->sym_line, o->o_pline, w(HW_cbLine));
    copy_table(o, x->sym_pd, o->o_ppdr, w(HW_ipdMax) * cbPDR);
    copy_table(o, x->sym_sym, o->o_psymr, w(HW_isymMax) * cbSYMR);
    copy_table(o, x->sym_aux, o->o_pauxu, w(HW_iauxMax) * cbAUXU);
    copy_table(o, x->sym_ss, o->o_pss, w(HW_issMax));
    copy_table(o, x->sym_ssext, o->o_pssext, w(HW_issExtMax));
    copy_table(o, x->sym_fd, o->o_pfdr, w(HW_ifdMax) * cbFDR);
    copy_table(o, x->sym_rfd, o->o_prfd, w(HW_crfd) * cbRFDT);
    copy_table(o, x->sym_ext, o->o_pextr, w(HW_iextMax) * cbEXTR);
    copy_table(o, x->sym_opt, at(HW_cbOptOffset), w(HW_ioptMax) * cbOPTR);
    copy_table(o, x->sym_dn, at(HW_cbDnOffset), w(HW_idnMax) * cbDNR);
    point_symbolic(newobj);
  } else {
    // Without a recognised symbolic header the pointers inherited from the shallow copy must go,
    // or they would still lead into the source.
    newobj->o_phdrr = nullptr;
    newobj->o_pfdr = newobj->o_ppdr = newobj->o_psymr = newobj->o_pextr = nullptr;
    newobj->o_pauxu = newobj->o_pline = newobj->o_prfd = nullptr;
    newobj->o_pss = newobj->o_pssext = nullptr;
  }
  refresh_regions(newobj);

  // The dynamic fields again, from the copy of the dynamic section.
  int n = obj_section_count(newobj);
  for (int i = 0; i < n; ++i) {
    unsigned char *h = obj_shdr_at(newobj, i);
    if (o->o_type == OT_COFF) {
      scnhdr s;
      obj_get(newobj, h, s);
      if (s.s_flags & STYP_DYNAMIC) {
        // The section address is resolved through newobj, so that dynamic refers to the copied
        // bytes and not the source image. If several sections qualify, the last one is used.
        dynamic = obj_vtop(newobj, uint32_t(s.s_vaddr));
        dynsize = uint32_t(s.s_size);
      }
    } else {
      Elf32_Shdr s;
      obj_get(newobj, h, s);
      if (s.sh_type == SHT_DYNAMIC) {
        dynamic = obj_vtop(newobj, s.sh_addr);
        dynsize = s.sh_size;
      }
    }
  }
  if (dynamic) {
    x->dyn_end = dynamic + dynsize;
    if (!obj_get_dynamic_info(dynamic, newobj, text_delta, data_delta))
      obj_msg_fatal("obj_get_dynamic_info failed\n");
    refresh_regions(newobj);
  }
  obj_bump_generation();
  return newobj;
}

// ------------------------------------------------------------- mapping ----
unsigned char *obj_copy_vtop(obj *o, uint32_t a) {
  // Maps a file address to its byte in the owned buffers, or null if none holds it. Lengths come
  // from the buffers, so bytes added by obj_extend_text_segment are reachable at once. COFF bss
  // addresses resolve because coff_data includes the bss.
  obj_extra *x = objx(o);
  if (o->o_type == OT_ELF) {
    for (int i = 0; i < phnum(o); ++i) {
      Elf32_Phdr ph;
      obj_get(o, elf_phdr(o, i), ph);
      if (ph.p_type != PT_LOAD || size_t(i) >= x->seg_buf.size() || !x->seg_buf[size_t(i)]) continue;
      if (a >= ph.p_vaddr && a - ph.p_vaddr < x->seg_len[size_t(i)]) return x->seg_buf[size_t(i)] + (a - ph.p_vaddr);
    }
    return nullptr;
  }
  if (a >= o->o_text_start && a - o->o_text_start < x->coff_text_len) return x->coff_text + (a - o->o_text_start);
  if (a >= o->o_data_start && a - o->o_data_start < x->coff_data_len) return x->coff_data + (a - o->o_data_start);
  return nullptr;
}

// Pointer fields into [old, old + n) follow their block to fresh storage.
void obj_rebase_pointers(obj *o, unsigned char *old, size_t n, unsigned char *fresh) {
  // The comparison is on integers because old may already have been released by realloc and must
  // not be dereferenced.
  auto fix = [&](unsigned char *&p) {
    if (!p) return;
    auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(old);
    // The bound is inclusive so that a pointer just past the block's last byte moves too. With old
    // at 0x1000, n 0x100 and fresh at 0x8000, 0x1040 becomes 0x8040.
    if (a >= b && a - b <= n) p = fresh + (a - b);
  };
  for (unsigned char **p : {&o->o_hash, &o->o_str, &o->o_dsym, &o->o_msym, &o->o_got, &o->o_extgot,
                            &o->o_rel, &o->o_libl, &o->o_conf})
    fix(*p);
  for (char **s : {&o->o_rpath, &o->o_soname}) {
    auto *u = reinterpret_cast<unsigned char *>(*s);
    fix(u);
    *s = reinterpret_cast<char *>(u);
  }
}

namespace {

// Grows one owned buffer; the new bytes are zero.
bool grow_buffer(obj *o, unsigned char *&buf, size_t &len, size_t newlen) {
  // buf and len are references to the owner's fields. They are assigned only after the mallocs
  // entry and the descriptor's pointers have been updated, since both steps need the old address;
  // the regions come last, from the final values.
  auto *b = static_cast<unsigned char *>(std::realloc(buf, newlen ? newlen : 1));
  if (!b) obj_msg_fatal("obj_rewrite: cannot allocate memory for a copy of %zu bytes\n", newlen);
  if (newlen > len) std::memset(b + len, 0, newlen - len);
  obj_extra *x = objx(o);
  for (auto &m : x->mallocs)
    if (m == buf) m = b;
  if (b != buf) obj_rebase_pointers(o, buf, len, b);
  buf = b;
  len = newlen;
  refresh_regions(o);
  return true;
}

unsigned char *section_named(obj *o, const char *name) { return obj_find_section(o, name); }

}  // namespace

// Grows text at its end without moving its start address, and returns 0, or -1 with nothing
// changed. Section headers are not adjusted; obj_set_section_size does that separately. Growing
// may move the buffer, so pointers a caller obtained earlier through obj_copy_vtop must be looked
// up again.
int obj_extend_text_segment(obj *o, long increment) {
  if (o->o_mode != OM_WRITE || increment < 0) return -1;
  uint64_t size = uint64_t(o->o_text_size) + uint64_t(increment);
  if (obj_shared(o) && size > MAXTSZ) {
    obj_msg_error("text segment of %s would grow to 0x%llx bytes, more than the 0x%x a shared object may have\n",
                  o->o_name ? o->o_name : "", static_cast<unsigned long long>(size), MAXTSZ);
    return -1;
  }
  if (size > 0xffffffffu) return -1;
  obj_extra *x = objx(o);
  if (o->o_type == OT_COFF) {
    grow_buffer(o, x->coff_text, x->coff_text_len, size_t(size));
  } else {
    int t = text_phdr(o);
    if (t < 0) return -1;
    Elf32_Phdr ph;
    obj_get(o, elf_phdr(o, t), ph);
    size_t seglen = x->seg_len[size_t(t)] + size_t(increment);
    grow_buffer(o, x->seg_buf[size_t(t)], x->seg_len[size_t(t)], seglen);
    ph.p_filesz = uint32_t(seglen);
    ph.p_memsz = uint32_t(seglen);
    ph.write(elf_phdr(o, t), obj_codec(o));
  }
  o->o_text_size = uint32_t(size);
  return 0;
}

// Only COFF keeps the bss in a buffer, so for ELF just the count and the section header change.
// The size limit is on data and bss together, and applies to shared objects only.
int obj_extend_bss_segment(obj *o, long increment) {
  if (o->o_mode != OM_WRITE || increment < 0) return -1;
  uint64_t total = uint64_t(obj_data_size(o)) + o->o_bss_size + uint64_t(increment);
  if (obj_shared(o) && total > MAXDSZ) {
    obj_msg_error("data and bss of %s would grow to 0x%llx bytes, more than the 0x%x a shared object may have\n",
                  o->o_name ? o->o_name : "", static_cast<unsigned long long>(total), MAXDSZ);
    return -1;
  }
  obj_extra *x = objx(o);
  if (o->o_type == OT_COFF) grow_buffer(o, x->coff_data, x->coff_data_len, x->coff_data_len + size_t(increment));
  o->o_bss_size += uint32_t(increment);
  unsigned char *h = section_named(o, ".bss");
  if (!h) h = section_named(o, ".sbss");
  if (h) {
    const plat::Codec &c = obj_codec(o);
    size_t off = o->o_type == OT_COFF ? 16 : 20;
    c.w32(h + off, c.r32(h + off) + uint32_t(increment));
  }
  return 0;
}

// Changes only the size word in the header; no buffer or segment is resized. Returns -1 when there
// is no section of that name.
int obj_set_section_size(obj *o, const char *name, uint32_t size) {
  unsigned char *h = section_named(o, name);
  if (!h) return -1;
  obj_codec(o).w32(h + (o->o_type == OT_COFF ? 16 : 20), size);
  return 0;
}

// Dividing instead of masking lets a be any alignment, not just a power of two; zero means no
// rounding. For x 0x1234 and a 0x1000, 0x2233 / 0x1000 is 2, giving 0x2000. x + a - 1 must fit in
// 32 bits.
uint32_t ldroundup(uint32_t x, uint32_t a) { return a ? (x + a - 1) / a * a : x; }

uint32_t obj_gpvalue(obj *o) {
  if (o->o_type == OT_COFF) {
    aouthdr ah;
    return obj_get(o, o->o_paouthdr, ah) ? uint32_t(ah.gp_value) : 0;
  }
  for (int i = 0; i < phnum(o); ++i) {
    Elf32_Phdr ph;
    obj_get(o, elf_phdr(o, i), ph);
    if (ph.p_type != PT_MIPS_REGINFO) continue;
    Elf32_RegInfo ri;
    // A rewrite copy has no o_praw, so the record is found by address; an opened input uses the
    // file offset.
    unsigned char *p = o->o_mode == OM_WRITE ? obj_vtop(o, ph.p_vaddr)
                       : o->o_praw ? o->o_praw + ph.p_offset : nullptr;
    return obj_get(o, p, ri) ? uint32_t(ri.ri_gp_value) : 0;
  }
  return 0;
}

// Appends the name, then a record that refers to it by offset, and returns that record's place in
// sym_ext. The pointer lasts only until the table grows again. name must be a terminated string
// outside sym_ssext, because insert may not be given a range from its own vector.
unsigned char *obj_add_global_abs_symbol(obj *o, const char *name, uint32_t value) {
  if (o->o_mode != OM_WRITE || !o->o_phdrr) return nullptr;
  obj_extra *x = objx(o);
  const plat::Codec &c = obj_codec(o);
  long iss = long(x->sym_ssext.size());
  x->sym_ssext.insert(x->sym_ssext.end(), name, name + std::strlen(name) + 1);
  EXTR e{};
  e.ifd = 0;
  e.asym.iss = int32_t(iss);
  e.asym.value = int32_t(value);
  e.asym.st = stGlobal;
  e.asym.sc = scAbs;
  e.asym.index = uint32_t(indexNil);
  size_t at = x->sym_ext.size();
  x->sym_ext.resize(at + cbEXTR);
  e.write(x->sym_ext.data() + at, c);
  // Both vectors may have moved, so the pointers are set again before the header counts are
  // updated: HW_issExtMax in bytes, HW_iextMax in records.
  point_symbolic(o);
  obj_set_hdr_word(o, HW_issExtMax, long(x->sym_ssext.size()));
  obj_set_hdr_word(o, HW_iextMax, long(x->sym_ext.size() / cbEXTR));
  refresh_regions(o);
  obj_bump_generation();
  return x->sym_ext.data() + at;
}

uint32_t obj_end(obj *o) {
  uint32_t nb = obj_nbucket(o);
  if (!nb) return 0;
  uint32_t h = elfhash("end");
  // Masking equals the remainder only for a power of two: 13 & 7 and 13 % 8 are both 5, but with 6
  // buckets 13 % 6 is 1 while 13 & 5 is 5. Bit 2 of the flags selects the division.
  uint32_t b = (o->o_dyflags & 2) ? h % nb : h & (nb - 1);
  uint32_t k = obj_hash_bucket(o, int(b)), found = 0;
  bool have = false;
  // The chain is followed at most once round the table.
  for (uint32_t steps = 0; k != 0 && steps <= obj_nchain(o); ++steps) {
    const char *n = obj_dynsym_name(o, int(k));
    // A match at the head of the chain ends the search; a match further on is kept while the walk
    // continues, so the last one counts.
    if (n && std::strcmp(n, "end") == 0) {
      found = k;
      have = true;
      if (steps == 0) break;  // the bucket's own symbol
    }
    k = obj_hash_chain(o, int(k));
  }
  return have ? obj_dynsym_value(o, int(found)) : 0;
}

// Copies the descriptor's values back over entries already in the table. It adds none: a value
// whose tag is absent is not stored. Each entry is a 4-byte tag and a 4-byte value, and the walk
// ends at DT_NULL or where obj_contains rejects the entry.
void obj_update_dynamic(obj *o, unsigned char *dynamic) {
  const plat::Codec &c = obj_codec(o);
  bool saw_init = false, saw_fini = false;
  for (unsigned char *d = dynamic; obj_contains(o, d, 8); d += 8) {
    int32_t tag = int32_t(c.r32(d));
    if (tag == DT_NULL) break;
    uint32_t v;
    switch (tag) {
      case DT_STRSZ: v = uint32_t(o->o_stsize); break;
      case DT_INIT: v = o->o_init; saw_init = true; break;
      case DT_FINI: v = o->o_fini; saw_fini = true; break;
      case DT_RELSZ: v = uint32_t(o->o_rlsize); break;
      case DT_MIPS_RLD_VERSION: v = o->o_rldver; break;
      case DT_MIPS_TIME_STAMP: v = o->o_tstamp; break;
      case DT_MIPS_ICHECKSUM: v = o->o_ichksum; break;
      case DT_MIPS_FLAGS: v = o->o_dyflags; break;
      case DT_MIPS_LOCAL_GOTNO: v = uint32_t(o->o_locgotno); break;
      case DT_MIPS_CONFLICTNO: v = uint32_t(o->o_cfcount); break;
      case DT_MIPS_LIBLISTNO: v = uint32_t(o->o_llcount); break;
      case DT_MIPS_SYMTABNO: v = uint32_t(o->o_symcount); break;
      case DT_MIPS_UNREFEXTNO: v = uint32_t(o->o_unrefextno); break;
      case DT_MIPS_GOTSYM: v = uint32_t(o->o_gotsym); break;
      case DT_MIPS_RLD_MAP: v = o->o_rld_map; break;
      case DT_NEEDED: case DT_PLTGOT: case DT_HASH: case DT_STRTAB: case DT_SYMTAB:
      case DT_SYMENT: case DT_SONAME: case DT_RPATH: case DT_REL: case DT_RELENT:
      case DT_MIPS_IVERSION: case DT_MIPS_BASE_ADDRESS: case DT_MIPS_MSYM:
      case DT_MIPS_CONFLICT: case DT_MIPS_LIBLIST: case DT_MIPS_HIPAGENO:
        // Inside the switch, continue goes on to the next entry and so skips the write below;
        // these tags keep the value they have.
        continue;
      default:
        std::printf("DT(0x%x) not handled\n", uint32_t(tag));
        continue;
    }
    c.w32(d + 4, v);
  }
  if (o->o_init && !saw_init) std::printf(".init undone\n");
  if (o->o_fini && !saw_fini) std::printf(".fini undone\n");
}

void obj_map_dynamic(obj *o, uint32_t text_low, uint32_t text_length, const uint32_t *text_map,
                     uint32_t data_low, uint32_t data_length, const uint32_t *data_map) {
  // The maps have one entry per 4 bytes and hold complete new addresses: with text_low 0x400000,
  // address 0x400010 yields text_map[4]. Text is tried first, and data and out are set only when
  // the result is true.
  auto map = [&](uint32_t a, bool &data, uint32_t &out) {
    if (a >= text_low && a - text_low < text_length) {
      out = text_map[(a - text_low) / 4];
      data = false;
      return true;
    }
    if (a >= data_low && a - data_low < data_length) {
      out = data_map[(a - data_low) / 4];
      data = true;
      return true;
    }
    return false;
  };
  const plat::Codec &c = obj_codec(o);
  int nrel = o->o_rlsize / int(Elf32_Rel::kSize);
  for (int i = 0; i < o->o_symcount; ++i) {
    unsigned char *sym = o->o_dsym ? o->o_dsym + size_t(i) * Elf32_Sym::kSize : nullptr;
    if (!obj_contains(o, sym, Elf32_Sym::kSize)) break;
    uint32_t old = c.r32(sym + 4), nv;
    bool in_data;
    if (!old || !map(old, in_data, nv)) continue;
    c.w32(sym + 4, nv);
    if (!in_data) continue;
    // A word that holds a data symbol's address must change with it, so the whole relocation table
    // is searched for this symbol; text symbols skip this.
    for (int r = 0; r < nrel; ++r) {
      uint32_t info = obj_rel_info(o, r);
      if (ELF32_R_SYM(info) != uint32_t(i)) continue;
      // R_MIPS_REL32, the entries of ELF outputs, names the same word.
      if (ELF32_R_TYPE(info) != R_MIPS_32 && ELF32_R_TYPE(info) != R_MIPS_REL32) {
        obj_msg_warning("obj_map_dynamic: Don't know what to do with Elf relocation type %d\n",
                        int(ELF32_R_TYPE(info)));
        continue;
      }
      uint32_t off = obj_rel_off(o, r);
      unsigned char *w = obj_vtop(o, off);
      if (!obj_contains(o, w, 4)) continue;
      if (c.r32(w) != old) obj_msg_warning("Bad contents for relocation at 0x%x\n", off);
      c.w32(w, nv);
    }
  }
  // The GOT: leading local entries with zero low halves are page entries.
  long total = long(o->o_locgotno) + (o->o_symcount - o->o_gotsym);
  long i = 0;
  for (; i < o->o_locgotno; ++i) {
    unsigned char *g = o->o_got + 4 * i;
    // Page entries such as 0x10010000 are passed over unmapped; the first entry with a nonzero low
    // half stops this loop, and mapping starts there since i carries on.
    if (!obj_contains(o, g, 4) || (c.r32(g) & 0xffff) != 0) break;
  }
  for (; i < total; ++i) {
    unsigned char *g = o->o_got ? o->o_got + 4 * i : nullptr;
    if (!obj_contains(o, g, 4)) break;
    uint32_t nv;
    bool in_data;
    if (map(c.r32(g), in_data, nv)) c.w32(g, nv);
  }
}
