// The record of the code conversion for the conversion checker: the code of
// each converted object as read, and where the conversion put it.
//
// Lines of the file (numbers in hex unless said otherwise):
//   convdump 1
//   link exe|so            a dynamic executable or a shared object
//   gp ADDR                the output's gp
//   object NAME            one per converted object, then its lines:
//   order big|little
//   igp ADDR               the object's own gp (gp-relative references)
//   scn KIND VADDR SIZE OUT      a data section (KIND: the COFF section
//                          number, decimal) and the output address of its start
//   code KIND VADDR N      a code section of N (decimal) words, then its lines:
//   w WORD OUT FLAGS PLEN  each word as read, the output address of the
//                          first word it contributes (a gp set-up included),
//                          its marks (1 procedure start, 2 branch target,
//                          4 address taken, 8 entry by name, 16 held in
//                          read-only data, 32 an address formed from sp at
//                          or above the gp slot that stays with the locals) and the words of gp set-up before
//                          it (decimal)
//   proc I PLEN GPOFF FRAME TAKEN ALLOCA   a procedure starting at word I
//                          (decimal, as are the fields after it)
//   rel I TYPE local SN    a relocation of word I against section SN
//   rel I TYPE ext NAME DEF      against an external; DEF: its input address
//                          when this object defines it in code, else -
//   rdata VADDR N          the object's read-only data (N words, decimal),
//   drel OFF TYPE local SN|ext NAME DEF   and each of its relocations (OFF:
//                          byte offset, decimal)
//   end
#include "conv_dump.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conv_map.h"
#include "conv_records.h"
#include "globals.h"
#include "objfile.h"
#include "pic.h"
#include "platform/endian.h"
#include "relocate.h"
#include "tables.h"

namespace {

struct snap_rel {
  reloc r;
  std::string name;  // an external's name
  int64_t def = -1;  // its input address when this object defines it in code
};

struct snap_code {
  int type = 0;
  uint32_t vaddr = 0;
  std::vector<uint32_t> words;
  std::vector<snap_rel> rel;
};

struct snapshot {
  obj_file *o = nullptr;
  std::vector<snap_code> code;
  uint32_t rdata_vaddr = 0;
  uint32_t rdata_words = 0;
  std::vector<snap_rel> rdata_rel;
};

std::vector<snapshot> snaps;

const char *dump_file() {
  const char *f = std::getenv("TELMAR_CONV_DUMP");
  return f && *f ? f : nullptr;
}

uint32_t word_of(const obj_file *o, const unsigned char *p) {
  return o->target_order == plat::kLittle ? plat::ul32(p) : plat::ub32(p);
}

snap_rel rel_of(const obj_file *o, const reloc &r) {
  snap_rel s;
  s.r = r;
  if (r.r_extern) {
    const MEXTR *m = get_extmap(o->extmap_base + int(r.r_symndx));
    s.name = m && m->name ? m->name : "?";
    if (m && m->defining == o &&
        (m->ext.asym.sc == scText || m->ext.asym.sc == scInit || m->ext.asym.sc == scFini)) {
      const scnhdr *h = o->scn[m->ext.asym.sc == scText ? S_TEXT : m->ext.asym.sc == scInit ? S_INIT : S_FINI];
      s.def = int64_t(uint32_t(h->s_vaddr) + uint32_t(m->def_offset));
    }
  }
  return s;
}

void put_rel(FILE *f, const char *tag, long at, const snap_rel &s) {
  if (s.r.r_extern)
    std::fprintf(f, "%s %ld %u ext %s ", tag, at, unsigned(s.r.r_type), s.name.c_str());
  else
    std::fprintf(f, "%s %ld %u local %u", tag, at, unsigned(s.r.r_type), unsigned(s.r.r_symndx));
  if (s.r.r_extern) {
    if (s.def >= 0) std::fprintf(f, "%x", unsigned(s.def)); else std::fputc('-', f);
  }
  std::fputc('\n', f);
}

}  // namespace

void conv_dump_snapshot(obj_file *o) {
  if (!dump_file() || !o || !o->conv_scns) return;
  snapshot s;
  s.o = o;
  for (int i = 0; i < 15; ++i) {
    const conv_section &c = o->conv_scns[i];
    if (!c.p_scnhdr) continue;
    const uint32_t n = uint32_t(c.p_scnhdr->s_size) / 4;
    if (is_code_section(c.type) && c.raw && n > 0) {
      snap_code k;
      k.type = c.type;
      k.vaddr = uint32_t(c.p_scnhdr->s_vaddr);
      for (uint32_t w = 0; w < n; ++w) k.words.push_back(word_of(o, c.raw + 4 * w));
      for (int r = 0; c.rel && r < c.nrel; ++r) k.rel.push_back(rel_of(o, c.rel[r]));
      s.code.push_back(std::move(k));
    } else if (c.type == R_SN_RDATA && n > 0) {
      s.rdata_vaddr = uint32_t(c.p_scnhdr->s_vaddr);
      s.rdata_words = n;
      for (int r = 0; c.rel && r < c.nrel; ++r) s.rdata_rel.push_back(rel_of(o, c.rel[r]));
    }
  }
  snaps.push_back(std::move(s));
}

void conv_dump_write() {
  const char *name = dump_file();
  if (!name || snaps.empty()) return;
  FILE *f = std::fopen(name, "w");
  if (!f) return;
  std::fprintf(f, "convdump 1\nlink %s\ngp %x\n", linking_main ? "exe" : "so", unsigned(gp_value));
  obj_file *saved = cur_obj;
  for (const snapshot &s : snaps) {
    obj_file *o = s.o;
    cur_obj = o;
    std::fprintf(f, "object %s", o->name ? o->name : "?");
    if (o->ar_name) std::fprintf(f, "(%s)", o->ar_name);
    std::fprintf(f, "\norder %s\nigp %x\n", o->target_order == plat::kLittle ? "little" : "big",
                 unsigned(o->ah ? o->ah->gp_value : 0));
    static constexpr struct { ScnIndex scn; uint32_t sn; } kData[] = {
        {S_RDATA, R_SN_RDATA}, {S_DATA, R_SN_DATA}, {S_SDATA, R_SN_SDATA},
        {S_SBSS, R_SN_SBSS},   {S_BSS, R_SN_BSS}};
    for (const auto &k : kData) {
      const scnhdr *h = o->scn[k.scn];
      int32_t disp = 0;
      if (!h || h->s_size <= 0 || !section_displacement(o, k.sn, &disp)) continue;
      std::fprintf(f, "scn %u %x %x %x\n", unsigned(k.sn), unsigned(h->s_vaddr), unsigned(h->s_size),
                   unsigned(uint32_t(h->s_vaddr) + uint32_t(disp)));
    }
    for (const snap_code &k : s.code) {
      const conv_section *c = nullptr;
      for (int i = 0; i < 15; ++i)
        if (o->conv_scns[i].type == k.type && o->conv_scns[i].map) c = &o->conv_scns[i];
      int32_t disp = 0;
      if (!c || !section_displacement(o, uint32_t(k.type), &disp)) continue;
      std::fprintf(f, "code %d %x %zu\n", k.type, unsigned(k.vaddr), k.words.size());
      for (size_t i = 0; i < k.words.size(); ++i) {
        const change_rec *r = &c->change[i];
        const unsigned marks = chg_proc_start(r) | chg_is_target(r) << 1 | chg_addr_taken(r) << 2 |
                               chg_ext_entry(r) << 3 | unsigned(r->table_target) << 4 |
                               unsigned(r->local_bound) << 5;
        const unsigned plen =
            chg_proc_start(r) && o->proc_table ? addr_to_proc(k.vaddr + 4u * uint32_t(i))->prologue_len : 0;
        std::fprintf(f, "w %08x %x %x %u\n", unsigned(k.words[i]),
                     unsigned(c->map[i] - uint32_t(c->cum_extra) + uint32_t(disp)), marks, plen);
      }
      for (int p = 0; p < o->num_procs && o->proc_table; ++p) {
        const proc_entry &e = o->proc_table[p];
        if (e.scn != c) continue;
        std::fprintf(f, "proc %d %d %d %d %d %d\n", int(e.first), int(e.prologue_len), int(e.gpoffset),
                     int(e.frame_size), int(e.addr_taken), int(e.alloca_state));
      }
      for (const snap_rel &r : k.rel)
        put_rel(f, "rel", long((uint32_t(r.r.r_vaddr) - k.vaddr) / 4), r);
    }
    if (s.rdata_words) {
      std::fprintf(f, "rdata %x %u\n", unsigned(s.rdata_vaddr), unsigned(s.rdata_words));
      for (const snap_rel &r : s.rdata_rel)
        put_rel(f, "drel", long(uint32_t(r.r.r_vaddr) - s.rdata_vaddr), r);
    }
  }
  cur_obj = saved;
  std::fprintf(f, "end\n");
  std::fclose(f);
  snaps.clear();
}
