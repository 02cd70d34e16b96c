// Assembly of converted code: each input word with the words its change
// record adds, a gp prologue at each procedure entry that needs one, and
// branch offsets rebuilt over the new addresses.
#include "conv_post.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "compact.h"
#include "conv_decode.h"
#include "conv_map.h"
#include "conv_process.h"
#include "conv_resched.h"
#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "platform/mipsinsn.h"

namespace {

// Instruction indices of gp set-ups per code section kind: [kind][form].
std::vector<int> gp_rel[3][2];

int kind_slot(int kind) {
  switch (kind) {
    case R_SN_TEXT: return 0;
    case R_SN_INIT: return 1;
    case R_SN_FINI: return 2;
    default: return -1;
  }
}

struct writer {
  unsigned char *base;
  size_t cap;   // bytes
  size_t pos;   // bytes
  uint32_t words = 0;
  void put(uint32_t w) {
    TELMAR_ASSERT(pos + 4 <= cap);
    if (conv_order == plat::kLittle) plat::pl32(base + pos, w); else plat::pb32(base + pos, w);
    pos += 4;
    ++words;
  }
};

void write_prologue(writer &out, const conv_section *s, int i, const proc_entry *q) {
  int32_t d = int32_t(uint32_t(gp_value) - s->map[i] +
                      (uint32_t(s->p_scnhdr->s_vaddr) - uint32_t(s->p_scnhdr->s_paddr)) +
                      65536u * uint32_t(extra_text_sections));
  if (q->prologue_len == 6) d = int32_t(uint32_t(d) - 12);
  uint32_t lo = uint32_t(d) & 0xffff;
  uint32_t hi = (uint32_t(d) - uint32_t(int32_t(int16_t(lo)))) >> 16;
  if (q->prologue_len == 3) {
    out.put(make_inst(_lui, 0, GP, hi));
    out.put(make_inst(_addiu, GP, GP, lo));
    out.put(make_inst(_addu, GP, T9, GP));
    if (!sflag) make_gprel(i, s->type);
  } else if (q->prologue_len == 6) {
    out.put(make_inst(_addiu, RA, T9, 0));
    out.put(make_inst(_bal, 0, 0, 1));
    out.put(make_inst(_lui, 0, GP, hi));
    out.put(make_inst(_addiu, GP, GP, lo));
    out.put(make_inst(_addu, GP, RA, GP));
    out.put(make_inst(_addiu, T9, RA, 0));
    if (!sflag) make_gprel(i, -s->type);
  }
}

// The offset of the branch at i over the new addresses.
void rebuild_branch(conv_section *s, int i, int n) {
  uint32_t w = get_inst(s, i);
  int64_t t = int64_t(i) + 1 + mips::simm16(w);
  TELMAR_ASSERT(t >= 0 && t < n && s->map[t] != 0);
  int64_t off = int64_t(s->map[t]) - int64_t(s->map[i + 1]);
  uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  uint32_t at = vaddr + 4u * uint32_t(i), target = vaddr + 4u * uint32_t(t);
  if (mips::op(w) == 1 && (mips::rt(w) & 0x1c) == 16) {
    const proc_entry *caller = addr_to_proc(at);
    const proc_entry *callee = addr_to_proc(target);
    if ((caller->needs_gp || callee->addr_taken) && callee->scn == s && callee->first == t)
      off += 4 * callee->prologue_len;
  } else if (chg_proc_start(&s->change[t])) {
    const proc_entry *p = addr_to_proc(at);
    if (addr_to_proc(target) == p) off += 4 * p->prologue_len;
  }
  TELMAR_ASSERT(off >= -131072 && off <= 131068);
  put_inst(s, i, (w & ~mips::kMaskImm) | (uint32_t(off / 4) & mips::kMaskImm));
}

}  // namespace

void reset_post() {
  for (auto &k : gp_rel)
    for (auto &l : k) l.clear();
}

void make_gprel(int index, int kind) {
  int slot = kind_slot(kind < 0 ? -kind : kind);
  TELMAR_ASSERT(slot >= 0);
  gp_rel[slot][kind < 0 ? 1 : 0].push_back(index);
}

void dump_gp_rel(const conv_section *s) {
  int slot = kind_slot(s->type);
  if (slot < 0) return;
  uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr), paddr = uint32_t(s->p_scnhdr->s_paddr);
  for (int form = 0; form < 2; ++form) {
    for (int index : gp_rel[slot][form]) {
      uint32_t address = s->map[index] - vaddr + paddr;
      if (form == 0)
        obj_cm_rlc_make_gprel(address, uint32_t(gp_value) - address, 4);
      else
        obj_cm_rlc_make_gprel2(address + 8, uint32_t(gp_value) - address - 12, 4);
    }
    gp_rel[slot][form].clear();
  }
}

long post_process_instructions(conv_section *s) {
  make_instruction_map(s);
  const int n = section_count(s);
  if (!is_code_section(s->type) || n <= 0) return -1;
  origtotal += uint32_t(n);
  int64_t bytes = int64_t(s->p_scnhdr->s_size) + s->extra;
  TELMAR_ASSERT(bytes >= 0);
  // Held until the text is complete: a fatal end on the way leaves nothing behind.
  std::unique_ptr<unsigned char, decltype(&std::free)> held(
      static_cast<unsigned char *>(std::malloc(size_t(bytes) + 4)), &std::free);
  unsigned char *new_raw = held.get();
  if (!new_raw) error(1, "cannot malloc new_raw at %s line %d\n", __FILE_NAME__, __LINE__);
  std::memset(new_raw, 0xff, size_t(bytes));
  writer out{new_raw, size_t(bytes), 0};
  // The call stubs go first in the text that holds them.
  if (s->type == R_SN_TEXT && stubs_pobjfile == cur_obj) out.pos = 16u * uint32_t(num_undefined_text);

  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  for (int i = 0; i < n; ++i) {
    change_rec *c = &s->change[i];
    TELMAR_ASSERT(out.pos == size_t(s->map[i] - vaddr - uint32_t(s->cum_extra)));
    uint32_t w = get_inst(s, i);
    if ((inst_class(w) & PCREL) && mips::simm16(w) != 0) rebuild_branch(s, i, n);
    if (chg_proc_start(c)) write_prologue(out, s, i, addr_to_proc(vaddr + 4u * uint32_t(i)));
    if (c->inst)
      for (int k = int(chg_pre_index(c)); k < MAXINST; ++k) out.put(c->inst[k]);
    if (chg_type(c) != DELETE) out.put(get_inst(s, i));
    // The buffer stays until the section's state goes: the relocations
    // find their instruction's place in it.
    if (c->inst)
      for (int k = 0; k < int(chg_post_count(c)); ++k) out.put(c->inst[k]);
  }
  totalin += out.words;
  s->raw = held.release();
  int words = int(bytes / 4);
  if (total_extra != 0 && s->type == R_SN_TEXT && reorg_flag &&
      !(cur_obj && (cur_obj->fh.f_flags & F_NO_REORG)) && !force_noreorg(cur_obj)) {
    // -remove keeps the order and only drops needless nops.
    int out_words = 0;
    if (unsigned char *r = newreorg_obj(s, &out_words, reorg_flag == 1)) {
      std::free(s->raw);
      s->raw = r;
      words = out_words;
    }
  } else {
    totalout += out.words;
    if (reorginfo) std::printf("processing binary with no_reorder flag on\n");
  }
  check_violations(s->raw, words);
  return -1;
}
