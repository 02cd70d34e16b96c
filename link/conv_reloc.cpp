// The code conversion's work on relocations: how much text the conversion
// may add, which instructions go through the GOT or become pc-relative, the
// hand-over of marked instructions to the GOT rewrites, and the move of every
// relocation to its instruction's converted place.
#include "conv_reloc.h"

#include <cstring>

#include "conv_decode.h"
#include "conv_got.h"
#include "conv_map.h"
#include "conv_post.h"
#include "conv_resched.h"
#include "conv_symbols.h"
#include "diag.h"
#include "dso_layout.h"
#include "dynlist.h"
#include "dynscn.h"
#include "globals.h"
#include "got.h"
#include "layout.h"
#include "merge.h"
#include "objfile.h"
#include "platform/mipsinsn.h"
#include "relocate.h"

obj_file *cur_reloc_obj;

namespace {

constexpr uint32_t kOpJ = 2, kOpJal = 3;

bool skipped(const reloc &r) { return !r.r_extern && r.r_symndx == 0; }

MEXTR *ext_of(const reloc &r) { return external_index_to_pmext(int(r.r_symndx)); }

// The word index of a relocation in its section, checked against it.
int index_of(const conv_section *s, const reloc &r) {
  const int64_t off = int64_t(r.r_vaddr) - s->p_scnhdr->s_vaddr;
  if (off < 0 || off / 4 >= section_count(s)) {
    error(4, "bad relocation entry (r_vaddr)\n");
    telmar_exit(1);
  }
  return int(off / 4);
}

got_reloc *record_of(const conv_section *s, int i) { return &immed_table[s->first_rel + i]; }

// Read-only data holding a code address: a switch's jump table (or a
// constant table of procedures).
void mark_table_target(uint32_t target) {
  conv_section *t = addr_to_code_scn(target);
  if (!t || !t->change || !is_code_section(t->type)) return;
  const uint32_t idx = (target - uint32_t(t->p_scnhdr->s_vaddr)) / 4;
  if (idx < uint32_t(section_count(t))) t->change[idx].table_target = 1;
}

// What a relocation refers to, for the passes that look at targets.
uint32_t reloc_value(const reloc &r, const got_reloc &g) {
  switch (r.r_type) {
    case R_REFLO: return uint32_t(g.got_offset);
    case R_GPREL:
    case R_LITERAL: return r.r_extern ? g.value : fixed_immed(r.r_symndx, g.value, cur_obj);
    default: return g.value;
  }
}

// The link editor's own symbols whose relocations the conversion drops.
bool is_ld_symbol(const char *name) {
  static constexpr const char *kNames[] = {"_gp", "_BASE_ADDRESS", "_DYNAMIC_LINK", "_GOT_OFFSET"};
  if (!name) return false;
  for (const char *n : kNames)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

int32_t section_offset(const obj_file *o, int type) {
  switch (type) {
    case R_SN_INIT: return o->init_start;
    case R_SN_FINI: return o->fini_start;
    default: return o->text_start;
  }
}

uint32_t section_base(int type) {
  switch (type) {
    case R_SN_INIT: return i_base;
    case R_SN_FINI: return f_base;
    default: return t_base;
  }
}

[[noreturn]] void assertion(const char *text, int line) {
  error(1, "assertion failed: %s at %s line %d\n", text, __FILE_NAME__, line);
  telmar_exit(1);
}
#define RELOC_ASSERT(e) ((e) ? (void)0 : assertion(#e, __LINE__))

void count_section(conv_section *s) {
  if (!s->p_scnhdr || !s->rel || s->nrel <= 0) return;
  const bool code = is_code_section(s->type);
  for (int i = 0; i < s->nrel; ++i) {
    const reloc &r = s->rel[i];
    if (skipped(r)) continue;
    const got_reloc &g = *record_of(s, i);
    if (code && s->change) {
      const int64_t off = int64_t(r.r_vaddr) - s->p_scnhdr->s_vaddr;
      if (off >= 0 && off / 4 < section_count(s) && chg_proc_start(&s->change[off / 4]))
        relocation_count += 2;
    }
    if (r.r_extern && code) {
      relocation_count += 4;
      continue;
    }
    const uint32_t value = reloc_value(r, g);
    // Whether the target lies in the object: gp-relative values are output
    // addresses, so their input address decides.
    const uint32_t in_value =
        (r.r_type == R_GPREL || r.r_type == R_LITERAL) && !r.r_extern ? g.value : value;
    const bool inside = addr_to_scn(in_value) != nullptr;
    switch (r.r_type) {
      case R_JMPADDR: {
        const uint32_t at = r.r_extern ? post_load_best_guess_addr(s, &r) : uint32_t(r.r_vaddr);
        const int64_t distance = int64_t(value) - (int64_t(at) + 4);
        if (inside && use_indirect(&r, value)) {
          relocation_count += 4;
        } else if (linking_main) {
          const bool jal = s->raw && code && mips::op(get_inst(s, index_of(s, r))) == kOpJal;
          if (!(r.r_extern && jal)) relocation_count += 5;
        } else if (no_bal || (r.r_extern && g.value != 0)) {
          relocation_count += 4;
        } else if (!offsetinbrange(distance, 32768)) {
          relocation_count += 4;
        }
        break;
      }
      case R_REFHI:
        if (inside && use_indirect(&r, value)) relocation_count += 2;
        // Its low half goes with the last high half that shares it.
        if (paired_lo(s->rel, s->nrel, i) == i + 1) ++i;
        break;
      case R_REFLO:
        // A lone low half of a local code address loads it from the GOT.
        if (!r.r_extern && is_text_ref(&r))
          relocation_count += 2;
        else if (inside && use_indirect(&r, value))
          relocation_count += 2;
        break;
      case R_GPREL:
      case R_LITERAL:
        if (inside && use_indirect(&r, value)) relocation_count += 2;
        break;
      default: break;
    }
  }
}

// The pc-relative form of a call or jump whose target is in reach.
void make_pcrel(conv_section *s, reloc &r, int idx, int64_t distance) {
  change_rec *c = &s->change[idx];
  const uint32_t w = get_inst(s, idx);
  const uint32_t off = r.r_extern ? 0 : uint32_t(distance / 4);
  uint32_t nw;
  if (mips::op(w) == kOpJal) {
    nw = make_inst(_bal, 0, 0, off);
  } else if (mips::op(w) == kOpJ) {
    nw = make_inst(_b, 0, 0, off);
    set_chg_jmp_branch(c, 1);
  } else {
    assertion("FALSE", __LINE__);
  }
  set_chg_indirect(c, 0);
  if (r.r_extern) change_to_pcrel(&r); else disable_reloc(&r);
  put_inst(s, idx, nw);
  setup_change_regs(nw, c);
}

void mark_jump(conv_section *s, reloc &r, const got_reloc &g, int idx, uint32_t value) {
  change_rec *c = &s->change[idx];
  const uint32_t w = get_inst(s, idx);
  const bool jal = mips::op(w) == kOpJal;
  if (!r.r_extern) set_target_info(value, false, true, jal);
  const uint32_t at = r.r_extern ? post_load_best_guess_addr(s, &r) : uint32_t(r.r_vaddr);
  const int64_t distance = int64_t(value) - (int64_t(at) + 4);
  if (r.r_extern && is_no_preempt(ext_of(r)->name)) {
    set_chg_indirect(c, 0);
  } else if (use_indirect(&r, value)) {
    set_chg_indirect(c, 1);
  } else if (linking_main && r.r_extern && mips::op(w) != kOpJ) {
    set_chg_indirect(c, 0);
    // The field stays the addend: the relocation pass finds the callee's
    // place in its object itself and lands past its gp prologue.
    if (w & ~0xfc000000u) assertion("!(inst->word & ~0xfc000000)", __LINE__);
  } else if (linking_main) {
    set_chg_indirect(c, 1);
  } else if (no_bal || (r.r_extern && g.value != 0) || !offsetinbrange(distance, 32768)) {
    set_chg_indirect(c, 1);
  } else if (!r.r_extern && addr_to_code_scn(value) != s) {
    // A branch reaches only within its own section's converted text.
    set_chg_indirect(c, 1);
  } else {
    make_pcrel(s, r, idx, distance);
  }
}

}  // namespace

void reset_conv_reloc() { cur_reloc_obj = nullptr; }

bool offsetinbrange(int64_t offset, int64_t margin) {
  return offset - margin >= -131071 && offset + margin < 131072;
}

uint32_t post_load_best_guess_addr(const conv_section *s, const reloc *r) {
  const obj_file *o = cur_obj;
  return uint32_t(r->r_vaddr) - uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(section_offset(o, s->type)) +
         section_base(s->type);
}

bool is_no_preempt(const char *name) {
  if (!name) return false;
  const size_t n = size_t(yflag) + size_t(nopreempt_sym);
  for (size_t k = 0; k < n && k < ytab.size(); ++k)
    if (ytab[k].nopreempt && ytab[k].name && std::strcmp(ytab[k].name, name) == 0) return true;
  return !non_hidden(name);
}

bool is_text_ref(const reloc *r) {
  if (r->r_extern) return is_instruction_symbol(ext_of(*r));
  return r->r_symndx == R_SN_TEXT || r->r_symndx == R_SN_INIT || r->r_symndx == R_SN_FINI;
}

uint32_t nreloc(const scnhdr *h, const reloc *first) {
  if (h->s_relptr == 0) return 0;
  if (h->s_flags & S_NRELOC_OVFL) return first ? uint32_t(first->r_vaddr) : 0;
  return h->s_nreloc;
}

void disable_reloc(reloc *r) {
  r->r_extern = 0;
  r->r_symndx = 0;
}

void change_to_pcrel(reloc *r) { r->r_type = R_PCREL16; }

long count_relocations(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  cur_reloc_obj = o;
  cur_obj = o;
  immed_table = o->got_relocs;
  if (o->conv_scns && immed_table)
    for (int k = 0; k < 15; ++k) count_obj_relocations(&o->conv_scns[k], nullptr, nullptr);
  immed_table = nullptr;
  return -1;
}

long count_obj_relocations(void *section, void *, list_node *) {
  count_section(static_cast<conv_section *>(section));
  return -1;
}

void set_target_info(uint32_t target, bool address_taken, bool is_target, bool is_proc) {
  conv_section *t = addr_to_code_scn(target);
  if (!t) t = addr_to_scn(target);
  if (!t) assertion("target_section", __LINE__);
  if (!t->change || !is_code_section(t->type)) return;
  const uint32_t idx = (target - uint32_t(t->p_scnhdr->s_vaddr)) / 4;
  if (idx >= uint32_t(section_count(t))) return;
  change_rec *c = &t->change[idx];
  set_chg_is_target(c, is_target);
  if (address_taken && !chg_addr_taken(c)) set_chg_addr_taken(c, 1);
  if (chg_proc_start(c)) return;
  if (is_proc) {
    set_chg_proc_start(c, 1);
    ++cur_obj->num_procs;
    return;
  }
  if (idx < 2 || chg_proc_start(&t->change[idx - 1])) return;
  // A target right after a return and its delay slot starts a new procedure
  // as far as the table's size goes.
  for (int k = int(idx) - 2;; --k) {
    const uint32_t w = get_inst(t, k);
    if (mips::op(w) != 0) break;
    if (mips::funct(w) == 8 && mips::rs(w) == RA) {
      ++cur_obj->num_procs;
      break;
    }
    if (k == 0 || chg_proc_start(&t->change[k])) break;
  }
}

long preprocess_relocations(conv_section *s, int pass) {
  if (!s->p_scnhdr || !s->rel || s->nrel <= 0 || !immed_table) return -1;
  const bool code = is_code_section(s->type) && s->change;
  for (int i = 0; i < s->nrel; ++i) {
    reloc &r = s->rel[i];
    if (skipped(r)) continue;
    if ((r.r_type == R_JMPADDR) != (pass == 1)) continue;
    got_reloc &g = *record_of(s, i);
    if (r.r_extern && r.r_type != R_REFWORD && is_ld_symbol(ext_of(r)->name)) {
      r.r_type = R_ABS;
      continue;
    }
    const int idx = code ? index_of(s, r) : -1;
    change_rec *c = code ? &s->change[idx] : nullptr;
    conv_got_at(code ? s : nullptr, idx);
    uint32_t value = reloc_value(r, g);
    if (r.r_extern) {
      const MEXTR *m = ext_of(r);
      if (code) {
        set_chg_indirect(c, 1);
        if (m->ext.asym.sc == scUndefined) {
          if (r.r_type == R_REFHI) {
            const int j = paired_lo(s->rel, s->nrel, i);
            RELOC_ASSERT(j < s->nrel && s->rel[j].r_type == R_REFLO);
            set_chg_indirect(&s->change[index_of(s, s->rel[j])], 1);
            if (j == i + 1) ++i;
          }
          continue;
        }
        value = uint32_t(m->ext.asym.value) + g.value;
      } else {
        value = g.value;
      }
    }
    const bool no_preempt = r.r_extern && is_no_preempt(ext_of(r)->name);
    auto mark = [&](change_rec *x) {
      if (!x) return;
      if (no_preempt) set_chg_indirect(x, 0);
      else if (use_indirect(&r, value)) set_chg_indirect(x, 1);
    };
    switch (r.r_type) {
      case R_JMPADDR:
        if (code) mark_jump(s, r, g, idx, value);
        break;
      case R_REFWORD:
        if (!r.r_extern && is_text_ref(&r)) {
          set_target_info(value, true, true, false);
          if (s->type == R_SN_RDATA) mark_table_target(value);
        }
        break;
      case R_REFHI: {
        const int j = paired_lo(s->rel, s->nrel, i);
        RELOC_ASSERT(j < s->nrel && s->rel[j].r_type == R_REFLO);
        if (!r.r_extern && is_text_ref(&r)) set_target_info(value, true, true, false);
        if (code) {
          change_rec *lo = &s->change[index_of(s, s->rel[j])];
          if (no_preempt) {
            set_chg_indirect(c, 0);
          } else if (use_indirect(&r, value)) {
            set_chg_indirect(c, 1);
          }
          // The halves go together: a high half loaded from the GOT holds
          // the whole address, and its low half must then add the addend
          // alone, not the symbol's low bits once more.
          set_chg_indirect(lo, chg_indirect(c));
        }
        if (j == i + 1) ++i;
        break;
      }
      case R_REFLO:
        // A low half no high half goes with (compilers share one lui
        // between two low halves).
        if (c) set_chg_lone_reflo(c, 1);
        if (!r.r_extern && is_text_ref(&r)) {
          // A code address: it comes whole from a GOT slot of its own (its
          // record holds the address when the shared lui was found), and
          // its procedure may be entered through it.
          if (g.flags == 0) set_target_info(g.value, true, true, false);
          if (c) set_chg_indirect(c, 1);
          break;
        }
        if (c && !r.r_extern) {
          // The pair's address, for telling a jump table's word: the lui
          // the low half shares, as the input has it.
          uint32_t hi;
          if (shared_high_half(s->rel, s->nrel, i, s->raw, s->p_scnhdr->s_vaddr, s->p_scnhdr->s_size,
                               conv_order, &hi, cur_obj))
            g.spare = hi | 1;
        }
        mark(c);
        break;
      case R_GPREL:
      case R_LITERAL: mark(c); break;
      default: break;
    }
  }
  return -1;
}

long process_relocations(conv_section *s) {
  if (!s->p_scnhdr || !s->rel || s->nrel <= 0 || !immed_table) return -1;
  const bool code = is_code_section(s->type) && s->change;
  // Procedures are asked in ascending order within one section.
  proc = nullptr;
  for (int i = 0; i < s->nrel; ++i) {
    reloc &r = s->rel[i];
    if (skipped(r)) continue;
    got_reloc *g = record_of(s, i);
    if (r.r_extern) {
      const MEXTR *m = ext_of(r);
      g->got_offset = 4 * (igotMax + int32_t(m->outnum) - gotsymno) + 4;
    }
    const uint32_t t = r.r_type;
    const bool code_type = t == R_JMPADDR || t == R_REFHI || t == R_REFLO || t == R_GPREL || t == R_LITERAL;
    if (code_type && !is_code_section(s->type)) {
      error(10, "relocation not expected\n");
      continue;
    }
    if (!code) continue;
    const int idx = index_of(s, r);
    change_rec *c = &s->change[idx];
    if (chg_indirect(c)) {
      conv_got_at(s, idx);
      switch (t) {
        case R_JMPADDR: indirect_jmp(&r, s, idx, g); break;
        case R_REFHI: indirect_refhi(&r, s, idx, g); break;
        case R_REFLO:
          if (!r.r_extern && is_text_ref(&r) && chg_lone_reflo(c))
            indirect_code_lo(&r, s, idx, g);
          else
            indirect_load_store(&r, s, idx, g);
          break;
        case R_GPREL:
        case R_LITERAL: indirect_load_store(&r, s, idx, g); break;
        default: continue;
      }
      disable_reloc(&r);
    } else if (t == R_REFHI && linking_main) {
      // Each high half sharing a low half computes the same address; the
      // low half takes it from the first and its entry is then disabled.
      const int j = paired_lo(s->rel, s->nrel, i);
      RELOC_ASSERT(j < s->nrel && s->rel[j].r_type == R_REFLO);
      const got_reloc *lo = record_of(s, j);
      uint32_t v;
      if (r.r_extern) {
        // A symbol of the program itself: both halves take its address now.
        v = uint32_t(ext_of(r)->ext.asym.value) + g->value + lo->value;
        reloc &lr = s->rel[j];
        const int li = index_of(s, lr);
        put_inst(s, li, (get_inst(s, li) & 0xffff0000u) | (v & 0xffff));
        disable_reloc(&lr);
      } else {
        v = fixed_immed(g->section, g->value + lo->value, cur_obj);
      }
      put_inst(s, idx, (get_inst(s, idx) & 0xffff0000u) | (((v + 0x8000) >> 16) & 0xffff));
      disable_reloc(&r);
    }
  }
  return -1;
}

long post_process_relocations(conv_section *s) {
  if (!s->p_scnhdr || !is_code_section(s->type) || !s->map || !s->change) return -1;
  const bool rescheduled = reorg_flag && s->newmap;
  for (int i = 0; i < s->nrel && s->rel; ++i) {
    reloc &r = s->rel[i];
    if (skipped(r)) continue;
    const int idx = index_of(s, r);
    const change_rec *chg = &s->change[idx];
    const int k = chg->inst ? MAXINST - int(chg_pre_index(chg)) : 0;
    uint32_t a = s->map[idx] + 4u * uint32_t(k);
    if (chg_proc_start(chg)) a += 4u * addr_to_proc(uint32_t(r.r_vaddr))->prologue_len;
    if (rescheduled) {
      RELOC_ASSERT(chg_type(chg) != DELETE);
      const uint32_t base = uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->cum_extra);
      const uint32_t slot = (a - base) / 4;
      RELOC_ASSERT(slot < uint32_t(int64_t(s->p_scnhdr->s_size) + s->extra) / 4);
      const int32_t tmp = int32_t(s->newmap[slot]);
      if (!chg_proc_start(chg)) RELOC_ASSERT(tmp != -1);
      a = base + 4u * uint32_t(tmp);
    }
    r.r_vaddr = int32_t(a);
    if (s->type == R_SN_TEXT) r.r_vaddr -= s->cum_extra;
  }
  const int32_t size = s->p_scnhdr->s_size + s->extra;
  if (rescheduled && size != 0) {
    // The map has one entry per input word and one after the last: it is
    // walked over the input size, never the grown one.
    adjustmap(s->map, uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->cum_extra), s->p_scnhdr->s_size,
              reinterpret_cast<const int32_t *>(s->newmap), size / 4);
    std::free(s->newmap);
    s->newmap = nullptr;
  }
  dump_gp_rel(s);
  return -1;
}
