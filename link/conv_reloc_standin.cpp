// Stand-ins for the conversion's relocation phases until the relocation unit
// replaces this file: nothing is marked or sent through the GOT, so only code
// without relocations in its text converts correctly; the relocations still
// follow their instructions to their new places.
#include <cstdlib>

#include "conv_map.h"
#include "conv_post.h"
#include "conv_resched.h"
#include "diag.h"
#include "globals.h"

long preprocess_relocations(conv_section *, int) { return -1; }
long process_relocations(conv_section *) { return -1; }

long post_process_relocations(conv_section *s) {
  if (!s->p_scnhdr || !is_code_section(s->type) || !s->map || !s->change) return -1;
  const int n = section_count(s);
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  const uint32_t base = vaddr + uint32_t(s->cum_extra);
  const int64_t words = (int64_t(s->p_scnhdr->s_size) + s->extra) / 4;
  for (int k = 0; k < s->nrel && s->rel; ++k) {
    reloc &r = s->rel[k];
    if (!r.r_extern && r.r_symndx == 0) continue;
    const uint32_t idx = (uint32_t(r.r_vaddr) - vaddr) / 4;
    TELMAR_ASSERT(idx < uint32_t(n));
    const change_rec *c = &s->change[idx];
    uint32_t a = s->map[idx] + 4u * uint32_t(c->inst ? MAXINST - int(chg_pre_index(c)) : 0);
    if (chg_proc_start(c)) a += 4u * addr_to_proc(uint32_t(r.r_vaddr))->prologue_len;
    if (reorg_flag && s->newmap) {
      TELMAR_ASSERT(chg_type(c) != DELETE);
      const uint32_t slot = (a - base) / 4;
      TELMAR_ASSERT(slot < uint64_t(words));
      const int32_t t = int32_t(s->newmap[slot]);
      TELMAR_ASSERT(chg_proc_start(c) || t != -1);
      a = base + 4u * uint32_t(t);
    }
    r.r_vaddr = int32_t(a);
    if (s->type == R_SN_TEXT) r.r_vaddr -= s->cum_extra;
  }
  if (reorg_flag && s->newmap && words != 0) {
    // The map has one entry per input word and one after the last.
    adjustmap(s->map, base, s->p_scnhdr->s_size, reinterpret_cast<const int32_t *>(s->newmap));
    std::free(s->newmap);
    s->newmap = nullptr;
  }
  dump_gp_rel(s);
  return -1;
}
