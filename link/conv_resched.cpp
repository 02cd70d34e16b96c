// Rescheduling of converted text: the text is cut into basic blocks, each
// rescheduled by the reorganizer or stripped of needless nops, while gp entry
// sequences and branches with their delay slots stay as they are; branch
// offsets are repaired and `newmap` records where every converted word went.
#include "conv_resched.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "conv_decode.h"
#include "conv_post.h"
#include "conv_reorg.h"
#include "diag.h"
#include "globals.h"
#include "lists.h"
#include "objfile.h"
#include "platform/disasm.h"
#include "platform/mipsinsn.h"

namespace {

constexpr int kMaxBlock = 256;
// Words reorganize_bb may write for one block: each node with its nops
// (a floating divide's, up to three for a hazard, a doubled cfc1) and the
// end bound's.
constexpr int kSchedRoom = 8 * kMaxBlock + 16;

int cfc1_index[20];
int num_cfc1;

#define RESCHED_ASSERT(e) \
  ((e) ? (void)0 : error(1, "assertion failed: %s at %s line %d\n", #e, __FILE_NAME__, __LINE__))

inline bool is_nop(uint32_t w) { return w == 0; }
inline bool is_cfc1(uint32_t w) { return mips::op(w) == 17 && mips::rs(w) == 2; }
inline bool is_jalr(uint32_t w) { return mips::op(w) == 0 && mips::funct(w) == 9; }

// May a nop between o1 and next go, with nops_after more nops still between
// them?  Beyond the pair the hazard test sees, the word after next must stay
// two words clear of a read of HI or LO in o1.
bool nop_removable(uint32_t o2, uint32_t o1, uint32_t next, uint32_t next2, int nops_after) {
  if (is_br_or_jp(o1)) return false;
  if (need_nop(o2, o1, next) > nops_after) return false;
  return nops_after > 0 || need_nop(o1, 0, next2) == 0;
}

// The first non-nop word at or after k (0 past the end), and the nops
// skipped on the way.
uint32_t next_word(const uint32_t *text, int k, int n, int *skipped) {
  int s = 0;
  while (k < n && is_nop(text[k])) ++k, ++s;
  if (skipped) *skipped = s;
  return k < n ? text[k] : 0;
}

// False when a branch no longer reaches its target's new place (blocks the
// scheduler made longer in between): the text is then left as it was.
bool fixup_branches(const uint32_t *text, int start, int end, const int32_t *newmap, uint32_t *outbb) {
  for (int i = start; i < end; ++i) {
    uint32_t w = text[i];
    if (!(inst_class(w) & PCREL)) continue;
    int32_t newofs = newmap[i];
    RESCHED_ASSERT(newofs != -1);
    int64_t dest = int64_t(i) + 1 + mips::simm16(w);
    if (dest == i + 1) continue;
    RESCHED_ASSERT(dest >= start && dest < end);
    int32_t newdest = newmap[dest];
    RESCHED_ASSERT(newdest != -1);
    RESCHED_ASSERT(is_br_or_jp(outbb[newofs]));
    bool link_over_slot = mips::op(w) == 1 && (mips::rt(w) & 0x1c) == 16 && dest == i + 2;
    if (!(inst_class(text[dest]) & PCREL) && !link_over_slot)
      if (text[dest] != outbb[newdest])
        error(1, "assertion failed: text[dest].word == outbb[newdest].word at %s line %d\n", __FILE_NAME__,
              __LINE__);
    int32_t off = newdest - newofs - 1;
    if (off < -32768 || off > 32767) return false;
    outbb[newofs] = (outbb[newofs] & ~mips::kMaskImm) | (uint32_t(off) & mips::kMaskImm);
  }
  return true;
}

}  // namespace

int force_noreorg(const obj_file *o) {
  if (!o) return 0;
  for (const list_node *l = noreorg_obj; l; l = l->next) {
    const char *name = static_cast<const char *>(l->element);
    if (!name) continue;
    if ((o->name && std::strcmp(name, o->name) == 0) || (o->ar_name && std::strcmp(name, o->ar_name) == 0))
      return 1;
  }
  return 0;
}

bool is_br_or_jp(uint32_t w) {
  uint32_t o = mips::op(w);
  if (o == 2 || o == 3) return true;
  if (o == 0) {
    uint32_t f = mips::funct(w);
    if (f == 8 || f == 9 || f == 12 || f == 13) return true;
  }
  return (inst_class(w) & PCREL) != 0;
}

int arch_analomy(uint32_t *block, int count) {
  num_cfc1 = 0;
  for (int k = 0; k + 1 < count; ++k) {
    if (is_cfc1(block[k]) && block[k + 1] == block[k]) {
      RESCHED_ASSERT(num_cfc1 < 20);
      cfc1_index[num_cfc1++] = k + 1;
      block[k + 1] = 0;
      ++k;
    }
  }
  return num_cfc1;
}

void undoarch_analomy(uint32_t *block, int count) {
  for (int k = 0; k < num_cfc1; ++k)
    if (cfc1_index[k] > 0 && cfc1_index[k] < count) block[cfc1_index[k]] = block[cfc1_index[k] - 1];
  num_cfc1 = 0;
}

// The doubled cfc1 words of a block (each pair the scheduler writes back
// as one), counted as arch_analomy takes them.
int cfc1_pairs(const uint32_t *block, int count) {
  int n = 0;
  for (int k = 0; k + 1 < count; ++k)
    if (is_cfc1(block[k]) && block[k + 1] == block[k]) ++n, ++k;
  return n;
}

int reorg_bb(const uint32_t *text, int from, int to, uint32_t address, int32_t *map, int32_t map_base,
             int schedule, uint32_t *out) {
  int count = to - from + 1;
  if (count <= 0) return 0;
  // A block with more cfc1 pairs than the scheduler keeps places for is
  // copied as it stands, as a block too long to schedule is.
  if (count > kMaxBlock || !schedule || cfc1_pairs(text + from, count) > int(std::size(cfc1_index))) {
    for (int k = 0; k < count; ++k) {
      out[k] = text[from + k];
      map[k] = map_base + k;
    }
    return count;
  }
  uint32_t block[kMaxBlock];
  std::memcpy(block, text + from, sizeof(uint32_t) * size_t(count));
  arch_analomy(block, count);
  return reorganize_bb(out, block, count, address, map, map_base);
}

int remove_nop(const uint32_t *text, int from, int to, int n, uint32_t, int32_t *map, int32_t map_base,
               uint32_t *outbb, int accum) {
  RESCHED_ASSERT(to >= from);
  int written = 0;
  for (int i = from; i <= to; ++i) {
    uint32_t w = text[i];
    if (i > from && is_nop(w)) {
      int at = accum + written;
      uint32_t o1 = at >= 1 ? outbb[at - 1] : 0, o2 = at >= 2 ? outbb[at - 2] : 0;
      int skipped = 0;
      uint32_t next = next_word(text, i + 1, n, &skipped);
      int k = i + 1 + skipped;
      uint32_t next2 = k + 1 < n ? text[k + 1] : 0;
      if (nop_removable(o2, o1, next, next2, skipped)) continue;
    }
    map[i - from] = map_base + written;
    outbb[accum + written++] = w;
  }
  return written;
}

void adjustmap(uint32_t *map, uint32_t start, int32_t size, const int32_t *newmap, int32_t words) {
  int entries = size / 4 + 1;
  uint32_t prev = start;
  for (int i = 0; i < entries; ++i) {
    int32_t t = newmap[(map[i] - start) / 4];
    map[i] = t < 0 ? prev : start + 4u * uint32_t(t);
    prev = map[i];
  }
  // (A dropped last word would otherwise take the place of the word before
  // it in the input, and the words that one became would lie past the end.)
  int32_t last = -1;
  for (int32_t k = 0; k < words; ++k) last = std::max(last, newmap[k]);
  if (last >= 0 && entries > 0) map[entries - 1] = start + 4u * uint32_t(last);
}

unsigned char *newreorg_obj(conv_section *s, int *out_words, int schedule) {
  const uint32_t addu_t9 = mips::RS(GP) | mips::RT(T9) | mips::RD(GP) | 0x21;
  const uint32_t addu_ra = mips::RS(GP) | mips::RT(RA) | mips::RD(GP) | 0x21;
  const int n = int((int64_t(s->p_scnhdr->s_size) + s->extra) / 4);
  const int nin = section_count(s);
  const uint32_t start = uint32_t(s->p_scnhdr->s_vaddr) + uint32_t(s->cum_extra);
  s->newmap = nullptr;
  if (n <= 0 || nin <= 0) return nullptr;
  const int f = int((s->map[0] - start) / 4);
  TELMAR_ASSERT(f >= 0 && f <= n);

  std::vector<uint32_t> text(size_t(n) + 2, 0);
  for (int k = 0; k < n; ++k) {
    const unsigned char *p = s->raw + 4 * k;
    text[size_t(k)] = conv_order == plat::kLittle ? plat::ul32(p) : plat::ub32(p);
  }
  // Block leaders (1) and procedure entries (2) at the new places of the
  // marked input instructions.
  std::vector<uint8_t> lead(size_t(n) + 1, 0);
  for (int i = 0; i < nin; ++i) {
    const change_rec *c = &s->change[i];
    if (!chg_is_target(c) && !chg_proc_start(c)) continue;
    uint32_t at = (s->map[i] - start) / 4;
    if (at < uint32_t(n)) lead[at] |= uint8_t(chg_proc_start(c) ? 3 : 1);
  }
  // The jumps of branches rewritten to reach: copied as they stand (4).
  std::vector<std::pair<int, int>> runs;
  far_runs(s, &runs);
  std::vector<int32_t> run_len;
  if (!runs.empty()) run_len.assign(size_t(n), 0);
  for (const auto &r : runs) {
    TELMAR_ASSERT(r.first >= f && r.first + r.second <= n);
    lead[size_t(r.first)] |= 4;
    run_len[size_t(r.first)] = r.second;
  }

  auto *outbb = static_cast<uint32_t *>(std::malloc(4 * (size_t(n) + 100)));
  if (!outbb) {
    error(7, "couldn't malloc output buffer in reorg\n");
    totalout += uint32_t(n - f);
    return nullptr;
  }
  auto *newmap = static_cast<int32_t *>(std::malloc(4 * size_t(n)));
  if (!newmap) {
    std::free(outbb);
    error(7, "couldn't malloc map buffer in reorg\n");
    totalout += uint32_t(n - f);
    return nullptr;
  }
  std::memset(outbb, 0xff, 4 * (size_t(n) + 100));
  std::memset(newmap, 0xff, 4 * size_t(n));
  // A block too long to schedule is copied through the same buffer, so it
  // must hold the longest block the text can have as well.
  std::unique_ptr<uint32_t[]> sched(new uint32_t[std::max(size_t(kSchedRoom), size_t(n))]);

  auto leave_alone = [&]() -> unsigned char * {
    std::free(outbb);
    std::free(newmap);
    s->newmap = nullptr;
    totalout += uint32_t(n - f);
    if (reorginfo && vflag) std::printf("no gain from reorg, leaving text alone\n");
    return nullptr;
  };

  int accum = 0;
  for (; accum < f; ++accum) outbb[accum] = text[size_t(accum)];
  int idx = f;
  bool first_block = true;
  int pinned = -1;  // the output place of the last nop kept for a target
  std::vector<uint8_t> handled(size_t(n), 0);
  while (idx < n) {
    // A gp entry sequence at a procedure entry is copied with its
    // displacement re-split for the entry's new place.
    if ((lead[size_t(idx)] & 2) && !handled[size_t(idx)]) {
      handled[size_t(idx)] = 1;
      const uint32_t *t = &text[size_t(idx)];
      int len = 0, lui = 0;
      if (n - idx >= 6 && t[4] == addu_ra && mips::op(t[2]) == 15 && mips::op(t[3]) == 9) {
        len = 6;
        lui = 2;
      } else if (n - idx >= 3 && t[2] == addu_t9 && mips::op(t[0]) == 15 && mips::op(t[1]) == 9) {
        len = 3;
        lui = 0;
      }
      if (len) {
        if (accum + len > n) return leave_alone();
        int32_t delta = 4 * (idx - accum);
        uint32_t d = (mips::imm16(t[lui]) << 16) + uint32_t(mips::simm16(t[lui + 1])) + uint32_t(delta);
        uint32_t lo = d & 0xffff, hi = (d - uint32_t(int32_t(int16_t(lo)))) >> 16;
        for (int k = 0; k < len; ++k) {
          uint32_t w = t[k];
          if (k == lui) w = (w & ~mips::kMaskImm) | hi;
          if (k == lui + 1) w = (w & ~mips::kMaskImm) | lo;
          newmap[idx + k] = accum;
          outbb[accum++] = w;
        }
        idx += len;
        if (accum >= n) return leave_alone();
        continue;
      }
    }

    if (lead[size_t(idx)] & 4) {
      const int len = run_len[size_t(idx)];
      if (accum + len > n) return leave_alone();
      for (int k = 0; k < len; ++k) {
        newmap[idx + k] = accum;
        outbb[accum++] = text[size_t(idx + k)];
      }
      pinned = accum - 1;
      idx += len;
      first_block = false;
      if (accum >= n) return leave_alone();
      continue;
    }

    const int bstart = idx;
    int e = idx;
    while (e < n && !(e > bstart && lead[size_t(e)]) && !(inst_class(text[size_t(e)]) & BRANCH)) ++e;
    const bool ended_branch = e < n && !(e > bstart && lead[size_t(e)]);
    int block_end = e;  // exclusive
    bool jalr_case = false, dropped = false;
    if (ended_branch && is_jalr(text[size_t(e)]) && e + 1 < n && is_nop(text[size_t(e) + 1]) &&
        !lead[size_t(e) + 1]) {
      jalr_case = true;
      block_end = e + 2;
    } else if ((ended_branch || e == n) && block_end - bstart > 1 && is_nop(text[size_t(block_end) - 1])) {
      uint32_t before = text[size_t(block_end) - 2];
      uint32_t cls = inst_class(before);
      bool load_used = ended_branch && (cls & LOAD) && !(cls & COP_LOAD) && mips::rt(before) != 0 &&
                       uses_reg(text[size_t(e)], nullptr, int(mips::rt(before)), false);
      // A block copied as it stands keeps the nop where a hazard needs it.
      uint32_t br = ended_branch ? text[size_t(e)] : 0, slot = ended_branch ? text[size_t(e) + 1] : 0;
      uint32_t two_before = block_end - bstart > 2 ? text[size_t(block_end) - 3] : 0;
      if (!load_used && nop_removable(two_before, before, br, slot, 0)) {
        dropped = true;
        --block_end;
      }
    }

    // A nop that a branch, a jump or a table reaches stays where it is, at
    // the head of its block: the scheduler would drop it and leave the
    // target without a place, and a word loaded in the delay slot of a
    // branch to it may need it.
    int from = bstart;
    if (lead[size_t(bstart)] && is_nop(text[size_t(bstart)]) && block_end > bstart) {
      if (accum + 1 > n) return leave_alone();
      newmap[bstart] = accum;
      pinned = accum;
      outbb[accum++] = 0;
      from = bstart + 1;
      first_block = false;
    }
    const int B = accum;
    if (block_end > from) {
      int w = reorg_bb(text.data(), from, block_end - 1, start + 4u * uint32_t(from), newmap + from, B,
                       schedule, sched.get());
      if (remove_flag && w >= block_end - from) {
        for (int k = from; k < block_end + (dropped ? 1 : 0); ++k) newmap[k] = -1;
        int last = block_end - 1 + (dropped ? 1 : 0);
        if (accum + (last - from + 1) > n) return leave_alone();
        accum += remove_nop(text.data(), from, last, n, start + 4u * uint32_t(from), newmap + from, B,
                            outbb, accum);
      } else {
        if (accum + w > n) return leave_alone();
        std::memcpy(outbb + accum, sched.get(), 4 * size_t(w));
        accum += w;
      }
      // The nop that ends the output before this block may go.
      if (!first_block && B >= 3 && accum > B && is_nop(outbb[B - 1]) && B - 1 != pinned) {
        uint32_t second = accum > B + 1 ? outbb[B + 1] : 0;
        bool ok = nop_removable(outbb[B - 3], outbb[B - 2], outbb[B], second, 0);
        bool place = from > 0 && newmap[from - 1] == B - 1;
        if (ok && place && !is_nop(outbb[B - 2])) ok = false;
        if (ok) {
          if (place) newmap[from - 1] = B - 2;
          std::memmove(outbb + B - 1, outbb + B, 4 * size_t(accum - B));
          for (int k = from; k < block_end + (dropped ? 1 : 0); ++k)
            if (newmap[k] >= 0) --newmap[k];
          --accum;
        }
      }
      first_block = false;
    }
    if (ended_branch && !jalr_case) {
      uint32_t br = text[size_t(e)];
      uint32_t slot = e + 1 < n ? text[size_t(e) + 1] : 0;
      if (accum >= 3 && accum > f && is_nop(outbb[accum - 1]) && accum - 1 != pinned) {
        bool ok = nop_removable(outbb[accum - 3], outbb[accum - 2], br, slot, 0);
        bool place = e > 0 && newmap[e - 1] == accum - 1;
        if (ok && place && !is_nop(outbb[accum - 2])) ok = false;
        if (ok) {
          if (place) newmap[e - 1] = accum - 2;
          --accum;
        }
      }
      if (accum + 2 > n) return leave_alone();
      newmap[e] = accum;
      outbb[accum++] = br;
      if (e + 1 < n) {
        newmap[e + 1] = accum;
        outbb[accum++] = slot;
      }
      idx = e + 2;
      first_block = false;
    } else {
      idx = block_end + (dropped ? 1 : 0);
    }
    if (accum >= n) return leave_alone();
    RESCHED_ASSERT(idx > bstart);
  }

  if (!fixup_branches(text.data(), f, n, newmap, outbb)) return leave_alone();
  *out_words = accum;
  // The call-stub room is no converted instruction: the count of text kept
  // in order leaves it out, and so does this one.
  totalout += uint32_t(accum - f);
  s->newmap = reinterpret_cast<uint32_t *>(newmap);
  // The words in the object's byte order, in place.
  auto *bytes = reinterpret_cast<unsigned char *>(outbb);
  for (int k = 0; k < accum; ++k) {
    uint32_t w = outbb[k];
    if (conv_order == plat::kLittle) plat::pl32(bytes + 4 * k, w); else plat::pb32(bytes + 4 * k, w);
  }
  return bytes;
}

uint32_t find_jmp_label(const uint32_t *text, int count, uint32_t text_start_words, std::vector<bool> &label) {
  label.assign(size_t(count) + 1, false);
  label[size_t(count)] = true;
  uint32_t h = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t w = text[i];
    h = ((h << 5) | (h >> 27)) ^ w;
    uint32_t o = mips::op(w);
    if (inst_class(w) & PCREL) {
      int64_t d = int64_t(i) + 1 + mips::simm16(w);
      if (d >= 0 && d < count) label[size_t(d)] = true;
    } else if (o == 2 || o == 3) {
      int64_t d = int64_t(((uint32_t(i) + text_start_words + 1) & 0xfc000000u) | mips::target26(w)) -
                  int64_t(text_start_words);
      if (d >= 0 && d < count) label[size_t(d)] = true;
    }
    if (is_br_or_jp(w)) {
      bool sys = o == 0 && (mips::funct(w) == 12 || mips::funct(w) == 13);
      int after = sys ? i + 1 : i + 2;
      if (after <= count) label[size_t(after)] = true;
      if (o == 0 && mips::funct(w) == 8)
        for (int k = i + 2; k < count && text[k] == 0; ++k) label[size_t(k) + 1] = true;
    }
  }
  return h;
}

void find_table_label(const uint32_t *table, int count, uint32_t text_start, int text_count,
                      std::vector<bool> &label) {
  if (label.size() < size_t(text_count) + 1) label.resize(size_t(text_count) + 1, false);
  for (int k = 0; k < count; ++k) {
    uint32_t d = (table[k] - text_start) / 4;
    if (table[k] >= text_start && d < uint32_t(text_count)) label[d] = true;
  }
}

void debug_print_inst(const uint32_t *text, int from, int to, uint32_t address, const int32_t *map) {
  char line[DIS_LINE_MAX];
  for (int i = from; i <= to; ++i) {
    disasm(line, address + 4u * uint32_t(i - from), text[i], nullptr, nullptr, nullptr);
    std::printf("\t%4d\t%s\n", map ? map[i - from] : i, line);
  }
}
