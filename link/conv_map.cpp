// Per-section conversion state, the procedure table with its growth, the
// procedure look-ups, and the old-to-new address map of converted code.
#include "conv_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conv_decode.h"
#include "conv_live.h"
#include "conv_post.h"
#include "conv_process.h"
#include "diag.h"
#include "dynmsg.h"
#include "globals.h"
#include "merge.h"
#include "objfile.h"
#include "tables.h"

int proc_table_size;
int cur_proc = -1;
proc_entry *proc;
obj_file *stubs_pobjfile;
int pic_verbose;
int conv_order;
int conv_interlocked;

namespace {
int proc_limit;  // entries current_proc may step through
}

void reset_conversion() {
  proc_table_size = 0;
  cur_proc = -1;
  proc = nullptr;
  stubs_address = 0;
  stubs_pobjfile = nullptr;
  init_extra = fini_extra = 0;
  gp_value = 0;
  pic_verbose = 0;
  conv_order = 0;
  conv_interlocked = 0;
  proc_limit = 0;
  reset_process();
  reset_post();
  reset_find_reg();
  reset_liveness();
}

bool conv_tracing() {
  if (v_filename.empty() || !cur_obj || !cur_obj->name) return false;
  return v_filename == "ALL" || v_filename == cur_obj->name;
}

void setup_conv_section(conv_section *s) {
  uint32_t size = uint32_t(s->p_scnhdr->s_size);
  uint32_t n = size / 4;
  if (s->type == R_SN_RDATA && int32_t(size) > 0) {
    s->has_rel = static_cast<unsigned char *>(std::calloc(n ? n : 1, 1));
    if (!s->has_rel) error(1, "cannot malloc section->has_rel at %s line %d\n", __FILE_NAME__, __LINE__);
  }
  if (!is_code_section(s->type)) return;
  auto *c = static_cast<change_rec *>(std::calloc(n + 1, sizeof(change_rec)));
  if (!c) error(1, "cannot malloc section->change at %s line %d\n", __FILE_NAME__, __LINE__);
  s->change = c + 1;
  s->nchange = int32_t(n);
  // Zeroed, so that the map of an empty section reads as nothing moved.
  s->map = static_cast<uint32_t *>(std::calloc(n + 1, sizeof(uint32_t)));
  if (!s->map) error(1, "cannot malloc section->map at %s line %d\n", __FILE_NAME__, __LINE__);
}

void release_conv_section(conv_section *s) {
  std::free(s->has_rel);
  s->has_rel = nullptr;
  if (s->change) {
    // The section's size may have changed since: free what was made.
    for (int32_t i = 0; i < s->nchange; ++i) std::free(s->change[i].inst);
    std::free(s->change - 1);
  }
  s->change = nullptr;
  s->nchange = 0;
  std::free(s->map);
  s->map = nullptr;
  std::free(s->newmap);
  s->newmap = nullptr;
}

void start_proc_table(obj_file *o) {
  int n = o->num_procs;
  proc_table_size = n + n / 4 + 5;
  std::free(o->proc_table);
  o->proc_table = static_cast<proc_entry *>(std::calloc(size_t(proc_table_size), sizeof(proc_entry)));
  if (!o->proc_table) error(1, "cannot malloc obj->proc_table at %s line %d\n", __FILE_NAME__, __LINE__);
  cur_proc = -1;
  o->num_procs = 0;
  proc = nullptr;
  proc_limit = 0;
}

proc_entry *new_proc(obj_file *o) {
  if (o->num_procs >= proc_table_size) {
    int grown = proc_table_size + proc_table_size / 4 + 5;
    long at = proc ? long(proc - o->proc_table) : -1;
    auto *t = static_cast<proc_entry *>(std::realloc(o->proc_table, size_t(grown) * sizeof(proc_entry)));
    if (!t) error(1, "cannot malloc obj->proc_table at %s line %d\n", __FILE_NAME__, __LINE__);
    std::memset(static_cast<void *>(t + proc_table_size), 0,
                size_t(grown - proc_table_size) * sizeof(proc_entry));
    o->proc_table = t;
    proc_table_size = grown;
    // The entry current_proc holds moves with the table.
    if (at >= 0) proc = t + at;
    if (pic_verbose) Info("Reallocating proc table\n");
  }
  cur_proc = o->num_procs++;
  proc_entry *p = &o->proc_table[cur_proc];
  std::memset(static_cast<void *>(p), 0, sizeof *p);
  return p;
}

proc_entry *addr_to_proc(uint32_t addr) {
  proc_entry *t = cur_obj->proc_table;
  int lo = 0, hi = cur_obj->num_procs - 1;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (t[mid].old_addr <= addr) lo = mid; else hi = mid - 1;
  }
  if (hi < 0 || addr < t[lo].old_addr)
    error(1, "addr_to_proc: anomaly (%d, %d) old_addr == 0x%x\n", lo, cur_obj->num_procs - 1, addr);
  while (lo + 1 < cur_obj->num_procs && t[lo + 1].old_addr <= addr) ++lo;
  return &t[lo];
}

proc_entry *current_proc(uint32_t addr) {
  // Relocation entries need not come in address order (an assembler puts a
  // high half's entry right before that of its low half, which may lie in
  // a later procedure): an address below the current procedure is looked
  // up afresh.
  if (!proc || addr < proc->old_addr) {
    proc = addr_to_proc(addr);
    proc_limit = cur_obj->num_procs;
    return proc;
  }
  proc_entry *end = cur_obj->proc_table + proc_limit;
  while (proc + 1 < end && proc[1].old_addr != 0 && proc[1].old_addr <= addr) ++proc;
  return proc;
}

void make_instruction_map(conv_section *s) {
  const int n = section_count(s);
  if (n < 0 || !is_code_section(s->type)) return;
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  const bool text = s->type == R_SN_TEXT;
  s->cum_extra = text ? total_extra : total_init_extra;
  if (n == 0) {
    // Nothing to convert, but its addresses still move with the growth
    // before it; the stub room waits for a text with instructions.
    s->map[0] = vaddr + uint32_t(s->cum_extra);
    return;
  }
  if (text && !stubs_pobjfile) {
    // The call stubs sit at the start of the first converted text.
    s->extra += 16 * num_undefined_text;
    stubs_pobjfile = cur_obj;
    stubs_address = uint32_t(cur_obj->text_start);
  }
  const int32_t start_extra = s->extra;
  int32_t extra;
  start_far_branches(s);
  // Made again while the words that rewrite branches out of reach grow the
  // code (and carry further branches out of reach).
  do {
    extra = start_extra;
    for (int i = 0; i < n; ++i) {
      uint32_t a = vaddr + 4u * uint32_t(i);
      s->map[i] = a + uint32_t(s->cum_extra) + uint32_t(extra);
      const change_rec *c = &s->change[i];
      if (chg_proc_start(c)) {
        proc_entry *p = addr_to_proc(a);
        if (p->scn == s && p->first == i) {
          bool needs = (p->addr_taken && p->gpoffset != 0) || p->needs_gp || (p->regs_used & (1u << 28));
          p->prologue_len = needs ? (p->addr_taken ? 3 : 6) : 0;
        }
        // A start mark inside a procedure receives the prologue again.
        extra += 4 * p->prologue_len;
      }
      if (c->inst)
        extra += 4 * ((MAXINST - int(chg_pre_index(c))) + int(chg_post_count(c)));
      else
        extra += 4 * int(chg_post_count(c));
      if (chg_type(c) == DELETE) extra -= 4;
      extra += 4 * far_words(s, i);
    }
    s->map[n] = uint32_t(s->cum_extra) + uint32_t(extra) + vaddr + 4u * uint32_t(n - 1);
  } while (plan_far_branches(s));
  s->extra = extra;
  if (text) {
    total_extra += extra;
  } else {
    total_init_extra += extra;
    if (s->type == R_SN_INIT && init_proc_name) init_extra += extra;
    if (s->type == R_SN_FINI && fini_proc_name) fini_extra += extra;
  }
}

uint32_t map_address(uint32_t addr, const conv_section *s) {
  if (!s) return addr;
  if (is_code_section(s->type)) {
    // The map holds the words the section had when it was converted; its
    // size has grown since.
    const uint32_t i = (addr - uint32_t(s->p_scnhdr->s_vaddr)) / 4;
    TELMAR_ASSERT(i <= uint32_t(s->nchange));
    return s->map[i];
  }
  if (s->type == R_SN_SBSS || s->type == R_SN_BSS) return addr + uint32_t(igotMax);
  return addr;
}

uint32_t map_word_address(uint32_t addr, const conv_section *s) {
  // The map covers the words converted, not the section as it has grown.
  if (s && is_code_section(s->type) && (addr - uint32_t(s->p_scnhdr->s_vaddr)) / 4 > uint32_t(s->nchange))
    return addr + uint32_t(s->cum_extra) + uint32_t(s->extra);
  return map_address(addr, s);
}

uint32_t map_section_end(const conv_section *s) {
  return uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->p_scnhdr->s_size) + uint32_t(s->cum_extra) +
         uint32_t(s->extra);
}

uint32_t map_code_size(const conv_section *s, uint32_t addr, uint32_t size) {
  if (!s || !s->map || !is_code_section(s->type) || s->nchange <= 0) return size;
  const uint32_t off = addr - uint32_t(s->p_scnhdr->s_vaddr);
  const uint64_t words = uint64_t(s->nchange), end = uint64_t(off) + size;
  if (off % 4 != 0 || off / 4 >= words || end > 4 * words) return size;
  const uint64_t last = (end + 3) / 4;
  // map[n] is the new place of the section's last word.
  const uint32_t new_end = last == words ? s->map[last] + 4 : s->map[last];
  return new_end - s->map[off / 4];
}

MEXTR *external_index_to_pext(int i) { return get_extmap(cur_obj->extmap_base + i); }
MEXTR *external_index_to_pmext(int i) { return get_extmap(cur_obj->extmap_base + i); }
int32_t external_index_to_address(int i) { return map_xmext(i)->ext.asym.value; }

// Instructions print as their input addresses (-1 for none): the table keeps
// word indices, not pointers.
void dump() {
  std::printf("num procs = %d\n", cur_obj->num_procs);
  for (int k = 0; k < cur_obj->num_procs; ++k) {
    const proc_entry &p = cur_obj->proc_table[k];
    auto at = [&](int32_t i) {
      return i < 0 || !p.scn ? 0xffffffffu : uint32_t(p.scn->p_scnhdr->s_vaddr) + 4u * uint32_t(i);
    };
    const char *ra = p.ra_state == RA_SAVED ? "ra" : p.ra_state == RA_NORA ? "nora" : "";
    std::printf("0x%08x %-3s %-4s %-1s fs=%02d fp=%2d 0x%08x (0x%08x,0x%08x,0x%08x)\n", p.old_addr,
                p.addr_taken ? "Ext" : "Loc", ra, p.continued ? "A" : "", p.frame_size, p.frame_reg,
                p.regs_used, at(p.first), at(p.furthest_branch), at(p.furthest_target));
  }
}
