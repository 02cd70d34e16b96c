// The load maps telmar prints on request: where every input section went
// (-m), which files and members were linked (-M), and the static shared
// libraries' segments.
#include "loadmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coffhdr.h"
#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "tables.h"

namespace {

using ulong = unsigned long;

// The map's addresses and sizes are hexadecimal of at least two digits,
// blank-padded to eight: a zero flag beside a precision pads nothing.

// One output section of the map: its name, place and size, and how to find
// an object's contribution to it.
struct MapSection {
  const char *name;
  uint32_t base;
  int32_t size;
  int scn;             // the object's header (ScnIndex), or -1 for .xdata/.pdata
  int xscn;            // 0 .xdata, 1 .pdata
  int32_t obj_file::*start;
  bool addressed;      // the literal pools list no addresses
};

const scnhdr *header_of(const obj_file *o, const MapSection &m) {
  return m.scn >= 0 ? o->scn[m.scn] : o->xscn[m.xscn].hdr;
}

class MapPrinter {
 public:
  explicit MapPrinter(const MapSection &m) : m_(m) {}

  void output_line(const char *tail = nullptr) {
    if (printed_) return;
    printed_ = true;
    if (tail) std::printf("\n%-8.8s\t\t\t%8.2lx\t%8.2lx (ROM base %8x)\n", m_.name, ulong(m_.base),
                          ulong(uint32_t(m_.size)), unsigned(rom_base));
    else std::printf("\n%-8.8s\t\t\t%8.2lx\t%8.2lx\n", m_.name, ulong(m_.base), ulong(uint32_t(m_.size)));
  }
  // An object's section of the given header placed at the object's start
  // within the output section.
  void object_line(const obj_file *o, const scnhdr *h, int32_t start, bool rom_data = false) {
    if (!h || h->s_size == 0) return;
    output_line(rom_data ? "" : nullptr);
    if (m_.addressed)
      std::printf("\t\t%-8.8s\t%8.2lx\t%8.2lx %s", h->s_name, ulong(m_.base + uint32_t(start)),
                  ulong(uint32_t(h->s_size)), o->name);
    else
      std::printf("\t\t%-8.8s\t\t\t%8.2lx %s", h->s_name, ulong(uint32_t(h->s_size)), o->name);
    if (o->kind == K_MEMBER && o->ar_name) std::printf("(%s)\n", o->ar_name);
    else std::printf("\n");
  }
  void extra_line(const char *what, uint32_t base, int32_t size) {
    output_line();
    std::printf("\t\t%-8.8s\t%8.2lx\t%8.2lx (%s)\n", m_.name, ulong(base), ulong(uint32_t(size)), what);
  }

 private:
  const MapSection &m_;
  bool printed_ = false;
};

template <class F>
void for_each_object(F f) {
  for (int i = 0; i < iobj_fileMax; ++i) {
    const obj_file *o = xobj_file(i);
    if (o->kind != K_SHARED) f(o);
  }
}

}  // namespace

void sysVloadmap() {
  std::printf("\t\tLINK EDITOR MEMORY MAP\n\n");
  std::printf("\noutput\t\tinput\t\tvirtual");
  std::printf("\nsection\t\tsection\t\taddress\t\tsize\n");
  const MapSection maps[] = {
      {".text", t_base, t_size, S_TEXT, 0, &obj_file::text_start, true},
      {".init", i_base, i_size, S_INIT, 0, &obj_file::init_start, true},
      {".fini", f_base, f_size, S_FINI, 0, &obj_file::fini_start, true},
      {".rdata", rd_base, rd_size, S_RDATA, 0, &obj_file::rdata_start, true},
      {".xdata", seg_base[0], seg_size[0], -1, 0, &obj_file::xdata_start, true},
      {".pdata", seg_base[1], seg_size[1], -1, 1, &obj_file::pdata_start, true},
      {".data", d_base, d_size, S_DATA, 0, &obj_file::data_start, true},
      {".lit8", l8_base, l8_size, S_LIT8, 0, nullptr, false},
      {".lit4", l4_base, l4_size, S_LIT4, 0, nullptr, false},
      {".sdata", sd_base, sd_size, S_SDATA, 0, &obj_file::sdata_start, true},
      {".sbss", sb_base, sb_size, S_SBSS, 0, &obj_file::sbss_start, true},
      {".bss", b_base, b_size, S_BSS, 0, &obj_file::bss_start, true},
  };
  for (const MapSection &m : maps) {
    MapPrinter p(m);
    const bool rom_data = rom_flag && m.scn == S_DATA;
    for_each_object([&](const obj_file *o) {
      const int32_t start = m.start ? o->*m.start : 0;
      if (m.scn == S_TEXT) {
        if (!o->init_flag) p.object_line(o, o->scn[S_TEXT], start);
      } else if (m.scn == S_INIT) {
        if (o->init_flag) p.object_line(o, o->scn[S_TEXT], o->text_start);
        p.object_line(o, o->scn[S_INIT], start);
      } else {
        p.object_line(o, header_of(o, m), start, rom_data);
      }
    });
    if (m.scn == S_RDATA) {
      p.output_line();
      if (rom_flag)
        std::printf("\t\t\t\t%8.2lx\t%8.2lx %s\n", ulong(rom_table_start), ulong(uint32_t(rom_table_size)),
                    "DATA_INIT_TABLE");
    }
    if (m.scn == S_SBSS && sc_size > 0) p.extra_line("scommon", sc_base, sc_size);
    if (m.scn == S_BSS && c_size > 0) p.extra_line("common", c_base, c_size);
  }
}

void bsd42loadmap() {
  const obj_file *prev = nullptr;
  for_each_object([&](const obj_file *o) {
    const bool member = o->kind == K_MEMBER;
    const bool same_archive = member && prev && prev->kind == K_MEMBER &&
                              (prev->name == o->name || std::strcmp(prev->name, o->name) == 0);
    if (!same_archive) std::printf("%s\n", o->name);
    if (member) std::printf("\t%s\n", o->ar_name ? o->ar_name : "");
    prev = o;
  });
}

void libsysVloadmap() {
  std::printf("\n\t\tSHARED LIBRARY MAP\n\n");
  std::printf("segment\t\tstart\t\tsize\t\ttarget shared library\n");
  // Description 0 is the output itself; the libraries follow it.
  const size_t n = s_paddr > 0 ? std::min(size_t(s_paddr) + 1, shlibs.size()) : 0;
  for (size_t k = 1; k < n; ++k) {
    const shlib_desc &l = shlibs[k];
    const char *path = l.name ? l.name : "";
    if (l.tsize) std::printf(" text\t\t%08x\t%08x\t%s\n", unsigned(l.text_start), unsigned(l.tsize), path);
    if (l.dsize) std::printf(" data\t\t%08x\t%08x\t%s\n", unsigned(l.data_start), unsigned(l.dsize), path);
    if (l.bsize) std::printf(" bss\t\t%08x\t%08x\t%s\n", unsigned(l.bss_start), unsigned(l.bsize), path);
    std::printf("\n");
  }
}

char *savestr(const char *s) {
  const size_t n = std::strlen(s) + 1;
  auto *p = static_cast<char *>(std::malloc(n));
  if (!p) error(1, "Ran out of memory\n");
  std::memcpy(p, s, n);
  return p;
}
