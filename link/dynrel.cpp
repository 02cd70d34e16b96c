// The dynamic relocations of a dynamic output: pass 2 hands over every word
// relocation it has applied; the ones the run-time linker must redo are kept
// and written, sorted by symbol index, as .rel.dyn.
#include "dynrel.h"

#include <algorithm>
#include <vector>

#include "compact.h"
#include "conv_map.h"
#include "diag.h"
#include "globals.h"
#include "got.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"
#include "relocate.h"
#include "tables.h"
#include "telmar.h"

namespace {

std::vector<Elf32_Rel> entries;

bool code_section(uint32_t sn) { return sn == R_SN_TEXT || sn == R_SN_INIT || sn == R_SN_FINI; }

void append(const Elf32_Rel &r) {
  try {
    if (entries.capacity() == entries.size()) entries.reserve(entries.empty() ? 256 : 2 * entries.size());
    entries.push_back(r);
  } catch (...) {
    error(1, "Ran out of memory.\n");
  }
}

}  // namespace

// `word` is the relocated word.  A dynamic program keeps its local words
// (it is not moved); a shared object gives every word an entry, as the
// counting in pass 1 foresaw.
uint32_t add_relscn(const reloc *r, int32_t disp, uint32_t word, uint32_t d) {
  if (entries.empty()) append(Elf32_Rel{0, 0});
  Elf32_Rel e{};
  e.r_offset = uint32_t(r->r_vaddr) + uint32_t(disp);
  bool compact = false, keep;
  uint32_t symbol, runtime_part = 0;
  if (r->r_extern) {
    // Relocation refused an index the object does not map before it came
    // here; a stray one is refused the same way, not followed.
    MEXTR *m = int64_t(r->r_symndx) < cur_obj->hdr.iextMax
                   ? get_extmap(cur_obj->extmap_base + int(r->r_symndx)) : nullptr;
    if (!m) {
      error(4, "bad relocation entry (r_symndx [index])\n");
      telmar_exit(1);
    }
    compact = mext_state(m) == MS_DEFINED && is_instruction_symbol(m);
    if ((dt_flags & RHF_QUICKSTART) && (m->ext.asym.sc == scUndefined || m->ext.asym.sc == scSUndefined) &&
        m->ext.asym.st == stProc && m->addr_taken && mext_state(m) == MS_UNDEF)
      dt_flags &= ~RHF_QUICKSTART;
    symbol = uint32_t(m->outnum) + 1;
    keep = true;
    runtime_part = d;
  } else {
    const uint32_t sect = r->r_symndx;
    compact = code_section(sect);
    const MEXTR *s = sect < 13 ? pextscn[sect] : nullptr;
    symbol = s ? uint32_t(s->outnum) + 1 : 0;
    keep = !linking_main;
    if (s) runtime_part = uint32_t(s->ext.asym.value);
  }
  // The run-time linker of ELF outputs applies R_MIPS_REL32 (it adds the
  // symbol's value to the word it finds); COFF outputs keep their word type.
  e.r_info = (symbol << 8) | (ELFflag ? R_MIPS_REL32 : R_MIPS_32);
  if (keep) append(e);
  if (!sflag && compact) obj_cm_rlc_make(r, word, e.r_offset);
  return keep && ELFflag ? runtime_part : 0;
}

int relscn_entries() { return int(entries.size()); }

void pad_relscn(int n) {
  if (entries.empty()) append(Elf32_Rel{0, 0});
  while (int(entries.size()) < n) append(Elf32_Rel{0, 0});
}
Elf32_Rel relscn_entry(int k) { return entries[size_t(k)]; }

void write_relscn(OUTBUF *buf) {
  if (entries.size() < 2) return;
  std::stable_sort(entries.begin(), entries.end(), [](const Elf32_Rel &a, const Elf32_Rel &b) {
    return int32_t(a.r_info) >> 8 < int32_t(b.r_info) >> 8;
  });
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  unsigned char img[8 * 64];
  size_t k = 0;
  while (k < entries.size()) {
    size_t m = 0;
    for (; m < 64 && k < entries.size(); ++m, ++k) entries[k].write(img + 8 * m, c);
    write_outbuf(buf, img, long(8 * m));
  }
  if (entries.size() % 2) {
    static const unsigned char zeros[8] = {};
    write_outbuf(buf, zeros, 8);
  }
}

void reset_dynrel() {
  entries.clear();
  entries.shrink_to_fit();
}

namespace {
const conv_section *code_record(int sn) {
  const obj_file *o = cur_obj;
  if (!o || !o->conv_scns) return nullptr;
  for (int i = 0; i < 15; ++i) {
    const conv_section &s = o->conv_scns[i];
    if (s.type == sn && s.p_scnhdr && s.map) return &s;
  }
  return nullptr;
}
}  // namespace

// A code address of the current object as the conversion moved it.
uint32_t map_address(uint32_t address, int section_number) {
  const conv_section *s = code_record(section_number);
  if (!s) return address;
  return map_word_address(address, s);
}

int32_t map_base_correction(int section_number) {
  const conv_section *s = code_record(section_number);
  return s ? s->cum_extra : 0;
}
