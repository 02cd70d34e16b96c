// Pass 2: every input object read again, relocated section by section and
// written into the output buffers, then the link-wide tables.
#include "pass2.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "coffhdr.h"
#include "compact.h"
#include "diag.h"
#include "elfhdr.h"
#include "fdmerge.h"
#include "globals.h"
#include "gptables.h"
#include "loadmap.h"
#include "merge.h"
#include "output.h"
#include "pass1info.h"
#include "pass2info.h"
#include "platform/endian.h"
#include "pools.h"
#include "relocate.h"
#include "rlocals.h"
#include "rsplit.h"
#include "symtab2.h"
#include "tables.h"
#include "jmpopt.h"
#include "ucode_link.h"

namespace {

// Drives the second pass: pass2_driver walks the inputs, and for each one sets cur_obj, which the
// reading, writing and freeing steps share instead of taking an argument. An object's sections are
// gathered into Part records, patched in memory by relocate, then handed to write_obj, which
// appends them to the output buffers. Some output can't be finished per object: .pdata, the
// runtime procedure table and, under jmpoptflag, .text are completed after the loop. The
// byte-order flags have to be set before the first object is written, and each object's pass-2
// data is freed before the next is read.
int32_t round16(int32_t v) { return (v + 15) & ~15; }

// Appends n bytes and, when round is set, moves the buffer's position up to the next multiple of
// 16, so the next contribution starts aligned. From offset 0, 20 bytes leave the position at (20 +
// 15) & ~15 = 32; 32 bytes leave it at 32. An n of zero or less returns before the buffer is
// examined, so an empty section may come with a null buffer.
void write_rounded(OUTBUF *buf, const void *p, int32_t n, bool round) {
  if (n <= 0) return;
  TELMAR_ASSERT(buf);
  if (!buf) return;
  write_outbuf(buf, p, n);
  if (round) lseek_outbuf(buf, round16(buf->offset + buf->nbytes));
}

// One relocatable section of an object: its contents, entries and place.
struct Part {
  int sn;             // COFF section number
  scnhdr *hdr;
  unsigned char *contents;
  reloc *relocs;
  int nreloc;
  uint32_t base;      // output section base
  int32_t start;      // the object's offset in it
};

// The sections of cur_obj in relocation order.
int parts_of(obj_file *o, Part *p) {
  int n = 0;
  auto add = [&](int sn, scnhdr *h, unsigned char *c, reloc *r, int nr, uint32_t base, int32_t start) {
    p[n++] = Part{sn, h, c, r, nr, base, start};
  };
  // An object with init_flag set has its .text placed in the .init output. The base chosen here
  // must agree with the buffers chosen in rel_buffer and write_obj, or the code would be relocated
  // for one place and written to another.
  add(R_SN_TEXT, o->scn[S_TEXT], o->contents[C_TEXT], o->relocs[R_TEXT_I], o->nreloc[R_TEXT_I],
      o->init_flag ? i_base : t_base, o->text_start);
  add(R_SN_INIT, o->scn[S_INIT], o->contents[C_INIT], o->relocs[R_INIT_I], o->nreloc[R_INIT_I], i_base,
      o->init_start);
  add(R_SN_FINI, o->scn[S_FINI], o->contents[C_FINI], o->relocs[R_FINI_I], o->nreloc[R_FINI_I], f_base,
      o->fini_start);
  add(R_SN_RDATA, o->scn[S_RDATA], o->contents[C_RDATA], o->relocs[R_RDATA_I], o->nreloc[R_RDATA_I],
      rd_base, o->rdata_start);
  add(R_SN_XDATA, o->xscn[0].hdr, o->xscn[0].contents, o->xscn[0].relocs, o->xscn[0].nreloc, seg_base[0],
      o->xdata_start);
  add(R_SN_PDATA, o->xscn[1].hdr, o->xscn[1].contents, o->xscn[1].relocs, o->xscn[1].nreloc, seg_base[1],
      o->pdata_start);
  add(R_SN_DATA, o->scn[S_DATA], o->contents[C_DATA], o->relocs[R_DATA_I], o->nreloc[R_DATA_I], d_base,
      o->data_start);
  add(R_SN_SDATA, o->scn[S_SDATA], o->contents[C_SDATA], o->relocs[R_SDATA_I], o->nreloc[R_SDATA_I],
      sd_base, o->sdata_start);
  return n;
}

// The relocation buffer of each section number.
OUTBUF *rel_buffer(const obj_file *o, int sn) {
  switch (sn) {
    case R_SN_TEXT: return o->init_flag ? i_rel_outbuf : t_rel_outbuf;
    case R_SN_INIT: return i_rel_outbuf;
    case R_SN_FINI: return f_rel_outbuf;
    case R_SN_RDATA: return rd_rel_outbuf;
    case R_SN_XDATA: return seg_rel_outbuf[0];
    case R_SN_PDATA: return seg_rel_outbuf[1];
    case R_SN_DATA: return d_rel_outbuf;
    case R_SN_SDATA: return sd_rel_outbuf;
    default: return nullptr;
  }
}

// The static shared libraries an object's .lib section names, each checked
// against those already known.
void check_lib_section(obj_file *o) {
  const scnhdr *h = o->scn[S_LIB];
  unsigned char *p = o->contents[C_LIB];
  if (!h || h->s_size == 0) return;
  if (h->s_paddr <= 0) error(4, "bad .lib section header %s\n", "(s_size != 0 and s_nlib <= 0)");
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  const int64_t size = h->s_size;
  int64_t at = 0;
  for (int32_t k = 0; k < h->s_paddr; ++k) {
    if (!p || at + int64_t(libscn::kSize) > size) error(4, "bad .lib section entry %d %s\n", k, "(size > s_size)");
    libscn e{};
    e.read(p + at, c);
    // The entry's size and path offset count 4-byte words. With size 10 and offset 8, the path
    // occupies bytes 32 to 40 of the entry and the next entry starts at byte 40. The comparison is
    // made in 64 bits so that a large size can't wrap.
    if (e.size <= 0 || int64_t(e.size) * 4 > size - at)
      error(4, "bad .lib section entry %d %s\n", k, "(size > s_size)");
    if (e.offset < 0 || e.offset > e.size) error(4, "bad .lib section entry %d %s\n", k, "(offset > size)");
    // The path runs from the offset to the end of the entry.
    const int64_t from = at + int64_t(e.offset) * 4, to = at + int64_t(e.size) * 4;
    std::string path(reinterpret_cast<const char *>(p + from), size_t(to - from));
    // Cuts the string at its first NUL, which drops the padding that fills the entry up to a whole
    // word.
    path.resize(std::strlen(path.c_str()));
    char *copy = savestr(path.c_str());
    check_shlib(shlib_desc{e.tsize, e.dsize, e.bsize, uint32_t(e.text_start), uint32_t(e.data_start),
                           uint32_t(e.bss_start), copy},
                copy);
    at = to;
  }
  if (at != size) error(4, "bad .lib section %s\n", "(entries sizes don't add up to section size)");
}

// The input's descriptor for pass 2, for an input whose bytes were not kept:
// kept from the previous member of the same archive, otherwise the previous
// one closed and the file opened again.
int last_fd = -1;
const obj_file *last_obj;

// Gives o a descriptor that last_fd continues to own: members of one archive share it, and
// pass2_driver closes the last one. An input still held in memory returns early and leaves last_fd
// and last_obj alone, so a later member can still reuse the open archive.
void reopen(obj_file *o) {
  if (o->image) return;  // its bytes are still in memory
  const bool same_archive = last_obj && o->kind == K_MEMBER && last_obj->kind == K_MEMBER &&
                            last_fd >= 0 && std::strcmp(last_obj->name, o->name) == 0;
  if (!same_archive) {
    if (last_fd >= 0) ::close(last_fd);
    last_fd = ::open(o->name, O_RDONLY);
    if (last_fd < 0) error(1, "Can't re-open file: %s (%s)\n", o->name, std::strerror(errno));
  }
  o->fd = last_fd;
  last_obj = o;
}

}  // namespace

// Works on cur_obj after its contents have been relocated. An object with base_flag set
// contributes only its symbolic tables. The .pdata section is missing from the list below because
// it goes to add_pdata and is written once for the whole link.
void write_obj() {
  obj_file *o = cur_obj;
  if (!o->base_flag) {
    const bool round_text = sharable == 0;
    struct Out {
      scnhdr *h;
      unsigned char *c;
      OUTBUF *buf;
      bool round;
    } outs[] = {
        {o->scn[S_TEXT], o->contents[C_TEXT], o->init_flag ? i_outbuf : t_outbuf, round_text},
        {o->scn[S_INIT], o->contents[C_INIT], i_outbuf, round_text},
        {o->scn[S_FINI], o->contents[C_FINI], f_outbuf, round_text},
        {o->xscn[0].hdr, o->xscn[0].contents, seg_outbuf[0], true},
        {o->scn[S_RDATA], o->contents[C_RDATA], rd_outbuf, true},
        {o->scn[S_DATA], o->contents[C_DATA], d_outbuf, true},
        {o->scn[S_SDATA], o->contents[C_SDATA], sd_outbuf, true},
        {o->scn[S_LIB], o->contents[C_LIB], l_outbuf, true},
    };
    // The entries first: those of a relocatable output that keeps sections
    // apart move their fields' addends to the sections kept.
    if (relocatable) {
      Part parts[8];
      const int n = parts_of(o, parts);
      const plat::Codec &c = plat::codec(header_swapped ? headersex : hostsex);
      for (int k = 0; k < n; ++k) {
        const Part &p = parts[k];
        if (p.nreloc <= 0 || !p.relocs) continue;
        OUTBUF *buf = rel_buffer(o, p.sn);
        TELMAR_ASSERT(buf);
        // With section splitting active the call also receives the contents, since the addends
        // stored in them may have to change. That is why this loop runs before the contents are
        // written.
        if (ELFflag && rsplit_active()) {
          rsplit_write_relocs(buf, o, p.sn, p.contents, p.hdr ? p.hdr->s_size : 0, p.start, p.relocs, p.nreloc);
          continue;
        }
        if (ELFflag) {
          write_elf_relocs(buf, p.relocs, p.nreloc);
          continue;
        }
        // Entries are encoded in batches of up to 128, at 8 bytes each, to keep the buffer on the
        // stack. 300 entries go out as 128, 128 and 44.
        unsigned char img[8 * 128];
        for (int i = 0; i < p.nreloc; i += 128) {
          const int m = std::min(p.nreloc - i, 128);
          for (int j = 0; j < m; ++j) p.relocs[i + j].write(img + 8 * j, c);
          write_outbuf(buf, img, 8L * m);
        }
      }
    }
    for (const Out &s : outs) {
      if (!s.h || s.h->s_size == 0) continue;
      // Under jmpoptflag ordinary .text is held back for jmpopt, which runs after the loop. Text
      // bound for .init is still written here.
      if (&s == &outs[0] && jmpoptflag && !o->init_flag) continue;
      write_rounded(s.buf, s.c, s.h->s_size, s.round);
    }
    if (o->xscn[1].hdr && o->xscn[1].hdr->s_size) add_pdata(o->xscn[1].contents, o->xscn[1].hdr->s_size);
    write_input_locals(o);
  }
  write_obj_symbolic();
}

void pass2_driver() {
  // A sharable link's lines are counted as its objects' rebuilt lines are
  // written; the header is written again when the output closes.
  if (sharable > 0) {
    out_hdrr.ilineMax = 0;
    out_hdrr.cbLine = 0;
  }
  if (telmar_type == 1) {
    if (mflag) sysVloadmap();
    if (Mflag) bsd42loadmap();
  }
  // Both flags compare against the host's order and are read by the writers called further down,
  // so they are set before any object is processed.
  target_swapped = (targetsex == 1 ? 1 : 0) != hostsex;
  header_swapped = (headersex == 1 ? 1 : 0) != hostsex;
  if (seg_size[1]) start_pdata(seg_size[1]);
  if (p_procedure_table && !relocatable && irpdMax > 0) {
    // The table is sized for the whole link and zeroed; its last record gets the largest 32-bit
    // address before any object is handled.
    rpd.assign(size_t(irpdMax), RPDR{});
    rpd.back().adr = 0xffffffffu;
  }
  if (telmar_type == 2) ucode_output_begin();
  for (int i = 0; i < iobj_fileMax; ++i) {
    obj_file *o = xobj_file(i);
    if (o->kind == K_SHARED) continue;
    cur_obj = o;
    if (vflag) {
      if (o->kind == K_MEMBER && o->ar_name) std::fprintf(stderr, "%s(%s):\n", o->name, o->ar_name);
      else std::fprintf(stderr, "%s:\n", o->name);
    }
    // The order matters: reopen supplies the descriptor that read_pass2_info may read through, and
    // both depend on cur_obj being set.
    reopen(o);
    read_pass2_info(1);
    if (telmar_type == 1 && !o->base_flag) {
      Part parts[8];
      const int n = parts_of(o, parts);
      for (int k = 0; k < n; ++k) {
        const Part &p = parts[k];
        if (p.nreloc <= 0 || !p.hdr || !p.relocs) continue;
        // Passes the section's address in the input and its final one. A base of 0x400000 with the
        // object's part starting at 0x120 gives 0x400120.
        relocate(p.contents, p.relocs, p.hdr->s_size, p.nreloc, uint32_t(p.hdr->s_vaddr),
                 p.base + uint32_t(p.start), p.hdr, p.hdr->s_flags, p.sn);
      }
      check_lib_section(o);
    }
    if (telmar_type == 1 || o->objtype == T_UCODE) {
      if (telmar_type == 2 && o->contents[C_UCODE] && o->scn[S_UCODE]->s_size)
        ucode_relocate(o->contents[C_UCODE], o->scn[S_UCODE]->s_size);
      write_obj();
    }
    // Must come before the next object is read, because that read may overwrite or replace the
    // shared section buffers this object's pointers lead into.
    free_pass2_info();
  }
  if (sharable > 0) write_dsoscn();
  // Issued after the loop, so these bytes follow the .init and .fini contributions written for the
  // objects.
  if (init_size && pinitraw) write_rounded(i_outbuf, pinitraw, init_size, true);
  if (fini_size && pfiniraw) write_rounded(f_outbuf, pfiniraw, fini_size, true);
  if (!sflag && !relocatable && cm_outbuf && cm_have_entries()) obj_cm_scn_write(&cm_scnhdr, cm_outbuf, target_swapped);
  if (rom_flag) write_rounded(rd_outbuf, p_rom_table_buf, 36, true);
  if (last_fd >= 0) ::close(last_fd);
  last_fd = -1;
  last_obj = nullptr;
  if (telmar_type == 1 && mflag && s_paddr > 0) libsysVloadmap();
  if (telmar_type == 2) ucode_output_end();
  write_mlits();
  if (relocatable) write_gpts(header_swapped, headersex);
  if (!sflag) write_output_tables();
  // The .pdata contents were collected by add_pdata during the loop. They are written only after
  // finish_pdata, in one piece and without rounding.
  if (seg_size[1]) {
    finish_pdata();
    write_rounded(seg_outbuf[1], pdata.data(), int32_t(pdata.size()), false);
  }
  if (p_procedure_table && !relocatable && !rpd.empty()) {
    // write_records_rpd emits the records in vector order, so the sort has to come first.
    std::sort(rpd.begin(), rpd.end(), rpd_compar);
    write_records_rpd();
  }
  // Uses the text and text relocations that free_pass2_info leaves in place under jmpoptflag, so
  // it has to run before free_obj_file_data below.
  if (jmpoptflag) jmpopt();
  print_gp_summary();
  // Nothing after pass 2 reads the inputs: their descriptors, headers and
  // maps go.
  for (int i = 0; i < iobj_fileMax; ++i)
    if (xobj_file(i)->kind != K_SHARED) free_obj_file_data(xobj_file(i));
}

// Under xflag a single descriptor replaces the per-file ones, and the externals are redirected to
// file 0 in place. This must precede the loop that writes them.
void write_output_tables() {
  const plat::Codec &c = plat::codec(header_swapped ? headersex : hostsex);
  unsigned char img[72];
  if (xflag) {
    stripped_fd.adr = t_base;
    stripped_fd.issBase = -1;
    stripped_fd.lang = 4;
    stripped_fd.glevel = 2;
    stripped_fd.write(img, c);
    TELMAR_ASSERT(fd_outbuf);
    if (fd_outbuf) write_outbuf(fd_outbuf, img, 72);
    for (int i = 0; i < imextMax; ++i) {
      MEXTR *m = xmext(i);
      m->ext.ifd = 0;
      m->ext.asym.index = 0xfffff;
    }
  } else {
    for (int i = 0; i < imfdMax; ++i) {
      xmfd(i)->fdr.write(img, c);
      TELMAR_ASSERT(fd_outbuf);
      if (fd_outbuf) write_outbuf(fd_outbuf, img, 72);
    }
    write_mfi(header_swapped);
  }
  // With sharable nonzero and a pextmap present, only the mapped externals are written. The same
  // count goes to write_elfsyms, which keeps both symbol tables the same length.
  const int n = (sharable != 0 && pextmap) ? pextmap_count : imextMax;
  if (ELFflag) write_elfsyms(n);
  for (int i = 0; i < n; ++i) {
    MEXTR *m = map_xmext(i);
    // Works on a copy, so the adjusted value reaches the written record while the linker's own
    // symbol keeps its value.
    EXTR x = m->ext;
    rsplit_mdebug_value(x.asym.sc, &x.asym.value);
    x.write(img, c);
    TELMAR_ASSERT(ext_outbuf);
    if (ext_outbuf) write_outbuf(ext_outbuf, img, 16);
  }
  write_mssext();
  if (telmar_type == 2) write_mdn();
}

// Encodes in the target's order, whereas the symbolic tables above use the order chosen for
// headers. Each record takes 40 bytes.
void write_records_rpd() {
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  unsigned char img[40];
  TELMAR_ASSERT(rpd_outbuf);
  if (!rpd_outbuf) return;
  for (const RPDR &r : rpd) {
    r.write(img, c);
    write_outbuf(rpd_outbuf, img, 40);
  }
}

// Prints nothing unless range errors were counted and at least one of the two excess totals is
// nonzero.
void print_gp_summary() {
  if (!gp_range_errors || (!total_positive_excess && !total_negative_excess)) return;
  std::printf("gp relocation out-of-range for small data or bss by,\n");
  std::printf("     %10d in the positive direction,\n", int(total_positive_excess));
  std::printf("     %10d in the negative direction.\n", int(total_negative_excess));
}
