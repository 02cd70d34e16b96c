// The global offset table of a dynamic output: the records of every
// relocation that may need a slot, the local slots each object takes, the
// page entries through which converted code reaches local data, and the
// words of the table.
#include "got.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conv_decode.h"
#include "conv_map.h"
#include "conv_dump.h"
#include "diag.h"
#include "dynlist.h"
#include "globals.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"
#include "pools.h"
#include "relocate.h"
#include "tables.h"

int got_rdpage_entries;
int nrefword = 1;
int nrefword_ro;
uint32_t refhi[30];

namespace {

constexpr const char *kNoMemory = "Ran out of memory.\n";
// Every object's records and local table, freed when the run's state is
// (held from a pointer, so they stay reachable while the process ends).
std::vector<void *> &owned = *new std::vector<void *>;

void own(void *p) {
  try {
    owned.push_back(p);
  } catch (...) {
    std::free(p);
    error(1, "%s", kNoMemory);
  }
}

// Index record: a record and its section, for the slot sort.
struct got_ofs {
  got_reloc *rec;
  uint32_t section;
};

// The six sections with relocations, in record order.
struct RelScn {
  RelocIndex rel;
  ScnIndex scn;
  ContentIndex contents;
};
constexpr RelScn kRelScns[] = {{R_TEXT_I, S_TEXT, C_TEXT},    {R_INIT_I, S_INIT, C_INIT},
                               {R_FINI_I, S_FINI, C_FINI},    {R_RDATA_I, S_RDATA, C_RDATA},
                               {R_DATA_I, S_DATA, C_DATA},    {R_SDATA_I, S_SDATA, C_SDATA}};

bool code_section(uint32_t sn) { return sn == R_SN_TEXT || sn == R_SN_INIT || sn == R_SN_FINI; }
bool flagged(const got_reloc &r) { return r.flags != 0; }
int32_t sext16(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }

// The word at byte `off` of a section's contents; the offset was checked.
uint32_t word_at(const obj_file *o, const unsigned char *contents, uint32_t off) {
  return plat::rd32(o->target_order, contents + off);
}

[[noreturn]] void bad_entry() {
  error(4, "bad relocation entry (r_vaddr)\n");
  telmar_exit(1);
}

// The byte offset of r_vaddr in a section of `size` bytes, checked so that
// a word (or a halfword) there lies inside the contents.
uint32_t checked_offset(int32_t vaddr, int32_t scn_addr, int32_t size, const unsigned char *contents,
                        int width) {
  const int64_t off = int64_t(vaddr) - scn_addr;
  if (!contents || off < 0 || off + width > size) bad_entry();
  return uint32_t(off);
}

void count_word(const reloc &r, bool read_only) {
  ++ncompactrefword;
  if (linking_main) {
    if (r.r_extern) {
      ++nrefword;
      nrefword_ro += read_only;
    }
    return;
  }
  ++nrefword;
  nrefword_ro += read_only;
}

// The merged external an external entry names, refused as relocation
// refuses it: an index past the object's externals, or one the merge left
// without a record (an external of no class or type).
MEXTR *entry_external(const obj_file *o, const reloc &r, int i, const char *name) {
  if (int64_t(r.r_symndx) >= o->hdr.iextMax) {
    error(4, "bad relocation entry (r_symndx [index])\n");
    telmar_exit(1);
  }
  MEXTR *m = get_extmap(o->extmap_base + int(r.r_symndx));
  if (!m) {
    error(4, "relocation entry for non-relocatable symbol in %s section for entry %d\n", name, i);
    telmar_exit(1);
  }
  return m;
}

// The object's header of the section a local entry names, and its name.
struct NamedSection {
  uint32_t sn;
  ScnIndex scn;
  const char *name;
};
constexpr NamedSection kNamedSections[] = {
    {R_SN_TEXT, S_TEXT, ".text"},   {R_SN_INIT, S_INIT, ".init"},   {R_SN_FINI, S_FINI, ".fini"},
    {R_SN_RDATA, S_RDATA, ".rdata"}, {R_SN_DATA, S_DATA, ".data"},   {R_SN_SDATA, S_SDATA, ".sdata"},
    {R_SN_SBSS, S_SBSS, ".sbss"},   {R_SN_BSS, S_BSS, ".bss"}};

// An address a local entry forms that the conversion looks up among the
// object's words (a jump's target, a code address in a table or a pair of
// halves) must lie in the section the entry names.
void check_local_address(const obj_file *o, const reloc &r, uint32_t value, int i, const char *name) {
  const NamedSection *n = nullptr;
  for (const NamedSection &k : kNamedSections)
    if (k.sn == r.r_symndx) n = &k;
  const scnhdr *h = n ? o->scn[n->scn] : nullptr;
  const uint32_t at = h ? uint32_t(h->s_vaddr) : 0, size = h ? uint32_t(h->s_size) : 0;
  if (value - at < size) return;
  error(4, "relocation entry %d in %s section: the address 0x%x it forms lies outside %s (0x%x bytes)\n", i,
        name, unsigned(value), n ? n->name : "its section", unsigned(size));
}

// Step B over one section's entries.
void mark_reloc(obj_file *o, const reloc *rel, got_reloc *recs, got_ofs *ofs, int n,
                const unsigned char *contents, int32_t scn_addr, int32_t size, bool read_only,
                const char *name, bool code) {
  const int32_t gp = o->ah ? o->ah->gp_value : 0;
  for (int i = 0; i < n; ++i) {
    const reloc &r = rel[i];
    got_reloc &g = recs[i];
    ofs[i].rec = &g;
    ofs[i].section = 0;
    g = got_reloc{0, 0, GOT_UNSET, 0, 0};
    if (r.r_symndx == 0 && r.r_reserved == 0 && r.r_type == 0 && r.r_extern == 0 &&
        r.r_vaddr < scn_addr)
      continue;
    if (r.r_extern) {
      g.flags = GOT_EXTERN;
      g.section = 0;
    } else {
      g.flags = 0;
      g.section = uint8_t(r.r_symndx);
      ofs[i].section = r.r_symndx;
    }
    const int width = r.r_type == R_REFHALF ? 2 : 4;
    const uint32_t off = checked_offset(r.r_vaddr, scn_addr, size, contents, width);
    if (r.r_type != R_ABS && off % width) error(4, "bad relocation entry (r_vaddr unaligned)\n");
    if (r.r_extern) {
      MEXTR *m = entry_external(o, r, i, name);
      m->reloc_ref = 1;
      // A reference of gcc's carries no type (stGlobal): the symbol may
      // turn out a procedure once a shared object defines it.
      if ((is_instruction_symbol(m) || m->ext.asym.st == stGlobal) && r.r_type != R_JMPADDR &&
          (m->ext.asym.sc == scUndefined || m->ext.asym.sc == scSUndefined))
        m->addr_taken = 1;
    }
    switch (r.r_type) {
      case R_REFHALF:
        g.value = uint32_t(int32_t(int16_t(plat::rd16(o->target_order, contents + off))) + int32_t(off));
        g.flags |= GOT_NOSLOT;
        break;
      case R_REFWORD:
        g.value = word_at(o, contents, off);
        g.flags |= GOT_NOSLOT;
        count_word(r, read_only);
        if (!r.r_extern && code_section(r.r_symndx)) check_local_address(o, r, g.value, i, name);
        break;
      case R_JMPADDR: {
        const uint32_t w = word_at(o, contents, off);
        g.value = (w & 0x3ffffff) << 2;
        if (!r.r_extern) g.value |= (uint32_t(r.r_vaddr) + 4) & 0xf0000000u;
        if (!r.r_extern && code) {
          if (!code_section(r.r_symndx))
            error(4, "jump relocation entry %d in %s section names a section that holds no code\n", i, name);
          check_local_address(o, r, g.value, i, name);
        }
        break;
      }
      case R_REFHI: {
        // High halves sharing one low half each take its addend.
        const int j = checked_paired_lo(rel, n, i);
        const reloc &lo = rel[j];
        const uint32_t lo_off = checked_offset(lo.r_vaddr, scn_addr, size, contents, 4);
        const uint32_t w = word_at(o, contents, off);
        const uint32_t low = word_at(o, contents, lo_off);
        if (r.r_extern) {
          g.value = (w & 0xffff) << 16;
        } else {
          g.value = ((w & 0xffff) << 16) + uint32_t(sext16(low));
          if (!code_section(r.r_symndx)) {
            g.value &= 0xffff0000u;
            g.flags |= GOT_DATA_HI;
          } else {
            check_local_address(o, r, g.value, i, name);
          }
        }
        break;
      }
      case R_REFLO:
        if (!r.r_extern && code_section(r.r_symndx)) {
          uint32_t hi;
          if (lone_lo(rel, i) && shared_high_half(rel, n, i, contents, scn_addr, size, o->target_order, &hi, o)) {
            // A code address completed from another pair's lui: code moves
            // in the conversion, so the converted low half loads the whole
            // address from a slot of its own.
            g.value = hi + uint32_t(sext16(word_at(o, contents, off)));
            check_local_address(o, r, g.value, i, name);
          } else {
            g.flags = GOT_NOSLOT;
            g.value = 0;
          }
        } else if (r.r_extern) {
          g.value = uint32_t(sext16(word_at(o, contents, off)));
          g.flags |= GOT_DATA_LO;
        } else {
          g.value = off;
          g.flags |= GOT_DATA_LO;
        }
        break;
      case R_GPREL:
      case R_LITERAL: {
        const int32_t low = sext16(word_at(o, contents, off));
        g.value = r.r_extern ? uint32_t(low) : uint32_t(gp + low);
        break;
      }
      default:
        break;
    }
  }
}

// Flagged records first, then by section and value.
bool ofs_less(const got_ofs &a, const got_ofs &b) {
  const bool fa = flagged(*a.rec), fb = flagged(*b.rec);
  if (fa != fb) return fa;
  if (fa) return false;
  if (a.section != b.section) return a.section < b.section;
  return a.rec->value < b.rec->value;
}

// Step D: the local slots.
uint32_t *get_got_tbl(std::vector<got_ofs> &ofs, int *count) {
  std::stable_sort(ofs.begin(), ofs.end(), ofs_less);
  int d = 0;
  bool have = false;
  uint32_t pv = 0, ps = 0;
  for (got_ofs &x : ofs) {
    if (x.rec->flags & GOT_UNSET) x.rec->value = 0;
    if (flagged(*x.rec)) continue;
    if (!have || x.rec->value != pv || x.section != ps) ++d;
    have = true;
    pv = x.rec->value;
    ps = x.section;
  }
  *count = d;
  if (d == 0) return nullptr;
  auto *tbl = static_cast<uint32_t *>(std::calloc(size_t(2 * d), 4));
  if (!tbl) error(1, "%s", kNoMemory);
  own(tbl);
  int row = -1;
  for (got_ofs &x : ofs) {
    if (flagged(*x.rec)) continue;
    if (row < 0 || x.rec->value != tbl[row] || x.section != tbl[d + row]) {
      ++row;
      tbl[row] = x.rec->value;
      tbl[d + row] = x.section;
    }
    x.rec->got_offset = 4 * (igotMax + row);
  }
  igotMax += d;
  return tbl;
}

// The object's section address and its place in the output section.
bool section_place(uint32_t sn, const obj_file *o, uint32_t *base, int32_t *start, int32_t *addr) {
  ScnIndex s;
  switch (sn) {
    case R_SN_TEXT: *base = t_base; *start = o->text_start; s = S_TEXT; break;
    case R_SN_RDATA: *base = rd_base; *start = o->rdata_start; s = S_RDATA; break;
    case R_SN_DATA: *base = d_base; *start = o->data_start; s = S_DATA; break;
    case R_SN_SDATA: *base = sd_base; *start = o->sdata_start; s = S_SDATA; break;
    case R_SN_SBSS: *base = sb_base; *start = o->sbss_start; s = S_SBSS; break;
    case R_SN_BSS: *base = b_base; *start = o->bss_start; s = S_BSS; break;
    case R_SN_INIT: *base = i_base; *start = o->init_start; s = S_INIT; break;
    case R_SN_FINI: *base = f_base; *start = o->fini_start; s = S_FINI; break;
    default: return false;
  }
  *addr = o->scn[s] ? o->scn[s]->s_vaddr : 0;
  return true;
}

uint32_t literal(uint32_t sn, uint32_t x, const obj_file *o) {
  const bool is8 = sn == R_SN_LIT8;
  const scnhdr *h = o->scn[is8 ? S_LIT8 : S_LIT4];
  const unsigned char *map = o->contents[is8 ? C_LIT8 : C_LIT4];
  const uint32_t off = x - uint32_t(h ? h->s_vaddr : 0);
  if (!h || !map || off >= uint32_t(h->s_size)) {
    error(4, "bad LITERAL relocation entry (offset at %x)\n", unsigned(x));
    return x;
  }
  return (is8 ? l8_base : l4_base) + mlit_map(map, off);
}

// Step F over one section's records.
void fix_local_data_immed(got_reloc *recs, obj_file *o, int n, unsigned char *contents, int32_t size) {
  for (int i = 0; i < n; ++i) {
    got_reloc &g = recs[i];
    g.spare = 0;
    if (g.flags == 0) {
      g.got_offset += 4 * got_page_entries;
      continue;
    }
    uint32_t page, at;
    int lo_at = i + 1;
    if (g.flags == GOT_DATA_HI) {
      // High halves of one section sharing the low half that follows them
      // (the MIPS ABI allows it, gcc -O2 writes it) each pair with it.
      while (lo_at < n && recs[lo_at].flags == GOT_DATA_HI && recs[lo_at].section == g.section) ++lo_at;
      TELMAR_ASSERT(lo_at < n && recs[lo_at].flags == GOT_DATA_LO);
      page = g.value;
      at = recs[lo_at].value;
      put_prevrefhi(page, g.section);
    } else if (g.flags == GOT_DATA_LO) {
      at = g.value;
      page = get_prevrefhi(g.section);
    } else {
      continue;
    }
    if (!contents || int64_t(at) + 4 > size) bad_entry();
    const uint32_t ins = plat::rd32(o->target_order, contents + at);
    const uint32_t lo = ins & 0xffff;
    const uint32_t nw = fixed_immed(g.section, page + lo, o);
    const uint32_t ins2 = (ins & 0xffff0000u) | (nw & 0xffff);
    if (g.flags == GOT_DATA_LO) {
      plat::wr32(o->target_order, contents + at, ins2);
      g.value = lo;
      g.got_offset = int32_t(nw & 0xffff);
      continue;
    }
    recs[lo_at].got_offset = int32_t(nw & 0xffff);
    g.flags = 0;
    // The page entry follows the section the relocation names, not where
    // the address falls: gcc's bound of a loop over an array may lie past
    // the array's end and past its section (in the text after the
    // read-only data, say).
    const bool rdata = g.section == R_SN_RDATA;
    const uint32_t area = rdata ? rd_base : d_base;
    int32_t index = int32_t(((nw + 0x8000) >> 16) - (area >> 16));
    const int pages = rdata ? got_rdpage_entries : got_page_entries - got_rdpage_entries;
    if (index < 0 || index >= pages) {
      error(10, "the address 0x%x that a high half forms lies outside the pages of its section the GOT holds\n",
            unsigned(nw));
      telmar_exit(1);
    }
    if (!rdata) index += got_rdpage_entries;
    if (!(index < MAX_GOT_SIZE))
      error(1, "assertion failed: word < MAX_GOT_SIZE at %s line %d\n", __FILE_NAME__, __LINE__);
    g.got_offset = 4 * index + 4;
  }
}

// A code section's words as the searches for a low half's lui read them:
// its transfers of control, and the branches and jumps to each word, made
// once per section.
struct SectionWords {
  const unsigned char *contents = nullptr;
  int32_t scn_addr = 0;
  int order = 0, nw = 0;
  std::vector<int> pred_start, pred_list;  // the branches to word t: pred_list[pred_start[t] ..]

  void make(const unsigned char *c, int32_t addr, int32_t size, int ord) {
    contents = c, scn_addr = addr, order = ord;
    nw = c && size > 0 ? size / 4 : 0;
    pred_start.assign(size_t(nw) + 1, 0);
    for (int k = 0; k < nw; ++k) {
      int t;
      if (target(k, &t) && t >= 0 && t < nw) ++pred_start[size_t(t) + 1];
    }
    for (int k = 0; k < nw; ++k) pred_start[size_t(k) + 1] += pred_start[size_t(k)];
    pred_list.assign(size_t(pred_start[size_t(nw)]), 0);
    std::vector<int> fill(pred_start.begin(), pred_start.end() - 1);
    for (int k = 0; k < nw; ++k) {
      int t;
      if (target(k, &t) && t >= 0 && t < nw) pred_list[size_t(fill[size_t(t)]++)] = k;
    }
  }
  uint32_t word(int k) const { return plat::rd32(order, contents + 4 * k); }
  // A branch's or jump's target (j: a place of the section, relocated
  // against it).
  bool target(int k, int *t) const {
    const uint32_t w = word(k), o = w >> 26, rt = (w >> 16) & 31;
    if (o == 4 || o == 5 || o == 6 || o == 7 || (o == 1 && (rt == 0 || rt == 1))) {
      *t = k + 1 + int(int16_t(w & 0xffff));
      return true;
    }
    if (o == 2) {
      *t = int((((uint32_t(scn_addr) + 4u * uint32_t(k) + 4) & 0xf0000000u) | ((w & 0x3ffffff) << 2)) -
               uint32_t(scn_addr)) / 4;
      return true;
    }
    return false;
  }
  static bool unconditional(uint32_t w) {  // b, j, jr
    const uint32_t o = w >> 26;
    return (o == 4 && ((w >> 21) & 31) == 0 && ((w >> 16) & 31) == 0) || o == 2 || (o == 0 && (w & 63) == 8);
  }
  static bool is_call(uint32_t w) {
    const uint32_t o = w >> 26;
    return o == 3 || (o == 0 && (w & 63) == 9) || (o == 1 && (((w >> 16) & 31) & 0x1e) == 16);
  }
  const int *preds_begin(int t) const { return pred_list.data() + pred_start[size_t(t)]; }
  const int *preds_end(int t) const { return pred_list.data() + pred_start[size_t(t) + 1]; }
};

// Which lui reaches each low half of a section by the code's own flow,
// worked out for every low half of a section at once: per base register, a
// forward flow over the section's blocks of what the register holds (no lui
// yet, the value of one lui, or anything else), so that the cost is the
// section's size times the registers asked about, not the distance from
// each low half back to its lui.  The state before a word is "mixed" when
// some way into it meets another write of the register, a call, a
// procedure's entry, a place that data words or unknown jumps reach, or two
// luis of different values.
class HighHalfFlow {
 public:
  static constexpr int32_t kNone = -1;   // no lui on any way in
  static constexpr int32_t kMixed = -2;  // see above

  // The section's words and relocations, the luis by address and the code
  // addresses that data words hold.
  void build(const SectionWords &words, int32_t size, const reloc *rel, int nrel,
             const std::vector<std::pair<int32_t, std::pair<uint64_t, uint32_t>>> *by_addr,
             const std::vector<uint32_t> &code_words);
  // The state before relocation j's word, its base register `reg`: kNone,
  // kMixed, or the index of a (key, high half) pair.
  int32_t state(int j, int reg);
  std::pair<uint64_t, uint32_t> value(int32_t id) const { return vals_[size_t(id)]; }

 private:
  struct Query {
    int reg, at, j;
    bool operator<(const Query &b) const { return reg != b.reg ? reg < b.reg : at < b.at; }
  };
  int block_of(int k) const {
    return int(std::upper_bound(heads_.begin(), heads_.end(), k) - heads_.begin()) - 1;
  }
  int32_t gen(int k) const;
  void solve(int reg);

  int32_t scn_addr_ = 0;
  int nw_ = 0;
  const std::vector<std::pair<int32_t, std::pair<uint64_t, uint32_t>>> *by_addr_ = nullptr;
  std::vector<std::pair<uint64_t, uint32_t>> vals_;  // the distinct (key, high half) of the luis
  std::vector<uint32_t> written_;                    // per word: the registers it writes
  std::vector<int> heads_;                           // the first word of each block
  std::vector<uint32_t> block_written_;              // per block: the registers its words write
  std::vector<uint8_t> block_mixed_;                 // per block: mixed whatever comes in
  std::vector<int> succ_start_, succ_;               // the blocks each block's end leads to
  std::vector<Query> queries_;                       // every relocation's word, by register
  std::vector<int32_t> answer_;                      // per relocation: its state, once solved
  uint32_t solved_ = 0;                              // the registers solved
  std::vector<int32_t> in_, out_;                    // per block, for the register being solved
  std::vector<int> work_;
};

void HighHalfFlow::build(const SectionWords &words, int32_t size, const reloc *rel, int nrel,
                         const std::vector<std::pair<int32_t, std::pair<uint64_t, uint32_t>>> *by_addr,
                         const std::vector<uint32_t> &code_words) {
  const unsigned char *contents = words.contents;
  const int32_t scn_addr = words.scn_addr;
  const int order = words.order;
  scn_addr_ = scn_addr;
  by_addr_ = by_addr;
  nw_ = words.nw;
  solved_ = 0;
  vals_.clear();
  for (const auto &b : *by_addr) vals_.push_back(b.second);
  std::sort(vals_.begin(), vals_.end());
  vals_.erase(std::unique(vals_.begin(), vals_.end()), vals_.end());
  const int nw = nw_;
  auto word = [&](int k) { return words.word(k); };
  auto unconditional = SectionWords::unconditional;
  auto is_call = SectionWords::is_call;
  const std::vector<int> &pred_start = words.pred_start, &pred_list = words.pred_list;
  // Per word: registers written, whether data reaches it, whether it follows
  // a branch's delay slot.
  written_.assign(size_t(nw), 0);
  std::vector<uint8_t> data_reached(size_t(nw), 0), after_branch(size_t(nw), 0);
  for (int k = 0; k < nw; ++k) {
    written_[size_t(k)] = regs_written(word(k));
    int t;
    if (words.target(k, &t) && k + 2 < nw) after_branch[size_t(k) + 2] = 1;
  }
  for (uint32_t a : code_words) {
    const uint32_t d = a - uint32_t(scn_addr);
    if (d % 4 == 0 && d / 4 < uint32_t(nw)) data_reached[d / 4] = 1;
  }
  // The ways into word p: straight on from p - 1, unless p - 1 is the delay
  // slot of an unconditional transfer; and from the delay slot of each
  // branch to p (a branch's delay slot runs before its target).  A word
  // with one way in straight on continues its block.
  auto straight = [&](int p) { return p > 0 && !(p >= 2 && unconditional(word(p - 2))); };
  auto mixed = [&](int p) {
    const bool s = straight(p);
    if (data_reached[size_t(p)]) return true;
    if (!s && pred_start[size_t(p)] == pred_start[size_t(p) + 1]) return true;
    if (s && p >= 2 && is_call(word(p - 2))) return true;  // the callee runs in between
    for (int q = pred_start[size_t(p)]; q < pred_start[size_t(p) + 1]; ++q) {
      const int b = pred_list[size_t(q)];
      if (!is_call(word(b)) && b + 1 >= nw) return true;
    }
    return false;
  };
  heads_.clear();
  block_mixed_.clear();
  block_written_.clear();
  for (int p = 0; p < nw; ++p) {
    const bool m = mixed(p);
    if (p == 0 || m || !straight(p) || pred_start[size_t(p)] != pred_start[size_t(p) + 1] ||
        after_branch[size_t(p)]) {
      heads_.push_back(p);
      block_mixed_.push_back(m ? 1 : 0);
      block_written_.push_back(0);
    }
    block_written_.back() |= written_[size_t(p)];
  }
  // Every way into a block comes from the end of another (a branch's delay
  // slot ends its block).
  const int nb = int(heads_.size());
  std::vector<std::pair<int, int>> edges;  // (from, to)
  for (int b = 0; b < nb; ++b) {
    if (block_mixed_[size_t(b)]) continue;
    const int h = heads_[size_t(b)];
    if (straight(h)) edges.push_back({block_of(h - 1), b});
    for (int q = pred_start[size_t(h)]; q < pred_start[size_t(h) + 1]; ++q) {
      const int br = pred_list[size_t(q)];
      if (!is_call(word(br))) edges.push_back({block_of(br + 1), b});
    }
  }
  succ_start_.assign(size_t(nb) + 1, 0);
  for (const auto &e : edges) ++succ_start_[size_t(e.first) + 1];
  for (int b = 0; b < nb; ++b) succ_start_[size_t(b) + 1] += succ_start_[size_t(b)];
  succ_.assign(edges.size(), 0);
  {
    std::vector<int> fill(succ_start_.begin(), succ_start_.end() - 1);
    for (const auto &e : edges) succ_[size_t(fill[size_t(e.first)]++)] = e.second;
  }
  // The words the relocations name, by base register.
  queries_.clear();
  answer_.assign(size_t(std::max(nrel, 0)), kMixed);
  for (int j = 0; j < nrel; ++j) {
    const int64_t off = int64_t(rel[j].r_vaddr) - scn_addr;
    if (off < 0 || off + 4 > size) continue;
    const int at = int(off / 4);
    if (at <= 0 || at >= nw) continue;
    const int reg = int((plat::rd32(order, contents + off) >> 21) & 31);
    queries_.push_back({reg, at, j});
  }
  std::sort(queries_.begin(), queries_.end());
}

// What word k, which writes the register, leaves in it: the value of its
// lui (a lui with a high-half relocation), else anything.
int32_t HighHalfFlow::gen(int k) const {
  const int32_t addr = scn_addr_ + 4 * k;
  auto it = std::lower_bound(by_addr_->begin(), by_addr_->end(),
                             std::make_pair(addr, std::make_pair(uint64_t(0), 0u)));
  if (it == by_addr_->end() || it->first != addr) return kMixed;
  return int32_t(std::lower_bound(vals_.begin(), vals_.end(), it->second) - vals_.begin());
}

void HighHalfFlow::solve(int reg) {
  solved_ |= 1u << reg;
  const uint32_t bit = 1u << reg;
  const int nb = int(heads_.size());
  auto end_of = [&](int b) { return b + 1 < nb ? heads_[size_t(b) + 1] : nw_; };
  // A block that writes the register leaves its last write's value.
  in_.assign(size_t(nb), kNone);
  out_.assign(size_t(nb), kNone);
  work_.clear();
  std::vector<uint8_t> writes(size_t(nb), 0);
  for (int b = 0; b < nb; ++b) {
    if (block_mixed_[size_t(b)]) in_[size_t(b)] = kMixed;
    if (block_written_[size_t(b)] & bit) {
      for (int k = end_of(b) - 1;; --k)
        if (written_[size_t(k)] & bit) {
          out_[size_t(b)] = gen(k);
          break;
        }
      writes[size_t(b)] = 1;
      work_.push_back(b);
    } else if (in_[size_t(b)] == kMixed) {
      out_[size_t(b)] = kMixed;
      work_.push_back(b);
    }
  }
  // Each block's state only falls (none, one value, mixed): each is taken
  // up again at most twice.
  while (!work_.empty()) {
    const int b = work_.back();
    work_.pop_back();
    const int32_t o = out_[size_t(b)];
    if (o == kNone) continue;
    for (int q = succ_start_[size_t(b)]; q < succ_start_[size_t(b) + 1]; ++q) {
      const int t = succ_[size_t(q)];
      int32_t &in = in_[size_t(t)];
      const int32_t m = in == kNone ? o : in == o ? in : kMixed;
      if (m == in) continue;
      in = m;
      if (!writes[size_t(t)]) {
        out_[size_t(t)] = m;
        work_.push_back(t);
      }
    }
  }
  // The words asked about, in order: from each block's start up to them.
  auto first = std::lower_bound(queries_.begin(), queries_.end(), Query{reg, 0, 0});
  int b = -1, k = 0;
  int32_t cur = kNone;
  for (auto it = first; it != queries_.end() && it->reg == reg; ++it) {
    const int nbk = block_of(it->at);
    if (nbk != b) {
      b = nbk;
      k = heads_[size_t(b)];
      cur = in_[size_t(b)];
    }
    for (; k < it->at; ++k)
      if (written_[size_t(k)] & bit) cur = gen(k);
    answer_[size_t(it->j)] = cur;
  }
}

int32_t HighHalfFlow::state(int j, int reg) {
  if (j < 0 || size_t(j) >= answer_.size() || reg < 0 || reg > 31) return kMixed;
  if (!(solved_ & (1u << reg))) solve(reg);
  return answer_[size_t(j)];
}

// One section's lui entries by symbol, register and address, made once for
// the section whose lone low halves are asked about (shared_high_half).
struct LuiIndex {
  struct Lui {
    uint64_t key;  // extern bit, symbol, register
    int32_t vaddr;
    uint32_t hi;
    bool operator<(const Lui &b) const { return key != b.key ? key < b.key : vaddr < b.vaddr; }
  };
  static uint64_t key(const reloc &r, uint32_t reg) {
    return (uint64_t(r.r_extern) << 40) | (uint64_t(r.r_symndx) << 8) | reg;
  }
  std::vector<Lui> luis;
  std::vector<std::pair<int32_t, std::pair<uint64_t, uint32_t>>> by_addr;  // the luis by address
  std::vector<uint32_t> code_words;  // code addresses the object's data holds
  // For the search back from a low half: the section's branches to each
  // word, and the words a search has met (those marked with its stamp).
  SectionWords words;
  std::vector<int> work;
  bool preds_made = false;
  std::vector<uint32_t> seen;
  uint32_t stamp = 0;
  // The whole section's flow, for the low halves whose lui is far.
  HighHalfFlow flow;
  bool flow_made = false;
  // The steps the searches back may still take in this section: many low
  // halves far from their lui would cost their number times the distance.
  int64_t near_steps_left = 0;
  const reloc *rel = nullptr;
  const unsigned char *contents = nullptr;
  int n = -1;
  int32_t scn_addr = 0, size = 0;
  int order = -1;
  const obj_file *o = nullptr;
};
LuiIndex &lui_index = *new LuiIndex;

// The high halves that reach the base register of the low half at word
// `lo_at` on every way into it, by the code's own flow backwards: each way
// must meet a lui of the same symbol and register (with a high-half
// relocation: `luis` by address) before anything else writes the register.
// No when some way meets another write, a call, a procedure's entry or a
// place that data words or unknown jumps reach, or when the ways disagree.
// The search is the cheaper where the lui is near, as it mostly is; past
// kNearWords words it says "far", and the section's flow answers instead.
// The flow answers as the search does; once it is made it answers every
// later low half of the section, and the searches of a section together
// take at most kNearStepsPerWord steps a word of it before it is made.
enum class Reach { kYes, kNo, kFar };
constexpr int kNearWords = 256;
constexpr int kNearStepsPerWord = 4;
Reach reaching_high_half(const unsigned char *contents, int32_t scn_addr, int32_t size, int order,
                         LuiIndex &x, uint64_t key, int reg, int lo_at, uint32_t *hi) {
  const std::vector<uint32_t> &code_words = x.code_words;
  const auto &luis = x.by_addr;
  const int nw = size / 4;
  if (!contents || lo_at <= 0 || lo_at >= nw) return Reach::kNo;
  if (!x.preds_made) {
    x.words.make(contents, scn_addr, size, order);
    x.seen.assign(size_t(nw), 0);
    x.stamp = 0;
    x.preds_made = true;
  }
  const SectionWords &sw = x.words;
  auto word = [&](int k) { return sw.word(k); };
  auto unconditional = SectionWords::unconditional;
  auto is_call = SectionWords::is_call;
  if (++x.stamp == 0) {
    std::fill(x.seen.begin(), x.seen.end(), 0u);
    x.stamp = 1;
  }
  const uint32_t stamp = x.stamp;
  std::vector<int> &work = x.work;
  work.clear();
  bool found = false, bad = false;
  auto lui_at = [&](int k, uint32_t *h) {
    auto it = std::lower_bound(luis.begin(), luis.end(), std::make_pair(scn_addr + 4 * k,
                                                                       std::make_pair(uint64_t(0), 0u)));
    if (it == luis.end() || it->first != scn_addr + 4 * k || it->second.first != key) return false;
    *h = it->second.second;
    return true;
  };
  // Looks at word k, run just before the place the search came from.
  auto examine = [&](int k) {
    if (k < 0) {
      bad = true;
      return;
    }
    const uint32_t w = word(k);
    if (sets_reg(w, nullptr, reg, false)) {
      uint32_t h;
      if (!lui_at(k, &h) || (found && h != *hi)) {
        bad = true;
        return;
      }
      found = true;
      *hi = h;
      return;
    }
    if (x.seen[size_t(k)] != stamp) {
      x.seen[size_t(k)] = stamp;
      work.push_back(k);
    }
  };
  // From the low half's own word back.
  work.push_back(lo_at);
  x.seen[size_t(lo_at)] = stamp;
  int steps = 0;
  while (!work.empty() && !bad) {
    if (++steps > kNearWords || --x.near_steps_left < 0) return Reach::kFar;
    const int p = work.back();
    work.pop_back();
    const bool data_reached = std::binary_search(code_words.begin(), code_words.end(),
                                                 uint32_t(scn_addr + 4 * p));
    bool straight = p > 0 && !(p >= 2 && unconditional(word(p - 2)));
    const int *pb = sw.preds_begin(p), *pe = sw.preds_end(p);
    if (data_reached || (!straight && pb == pe)) {
      bad = true;
      break;
    }
    if (straight) {
      if (p >= 2 && is_call(word(p - 2))) {
        bad = true;  // the callee runs in between
        break;
      }
      examine(p - 1);
    }
    for (const int *pp = pb; pp != pe; ++pp) {
      const int b = *pp;
      if (is_call(word(b))) continue;
      // The branch's delay slot runs before its target.
      if (b + 1 >= nw) {
        bad = true;
        break;
      }
      examine(b + 1);
    }
  }
  return found && !bad ? Reach::kYes : Reach::kNo;
}

conv_section *code_record(obj_file *o, uint32_t sn) {
  if (!o->conv_scns) return nullptr;
  for (int i = 0; i < 15; ++i)
    if (o->conv_scns[i].type == int32_t(sn) && o->conv_scns[i].p_scnhdr) return &o->conv_scns[i];
  return nullptr;
}

}  // namespace

bool is_instruction_symbol(const MEXTR *e) {
  const uint32_t sc = e->ext.asym.sc, st = e->ext.asym.st;
  if (sc == scText || sc == scInit) return st != stNil;
  if (sc == scUndefined) return st == stProc;
  if (sc == scNil) return st == stStaticProc;
  return false;
}

uint32_t *alloc_got(obj_file *o, got_reloc **relocs, int *local_count) {
  *relocs = nullptr;
  *local_count = 0;
  TELMAR_ASSERT(o->xscn[0].nreloc == 0 && o->xscn[1].nreloc == 0);
  int64_t n = 0;
  for (const RelScn &s : kRelScns) n += o->nreloc[s.rel] > 0 ? o->nreloc[s.rel] : 0;
  if (n == 0) return nullptr;
  auto *recs = static_cast<got_reloc *>(std::calloc(size_t(n), sizeof(got_reloc)));
  if (!recs) error(1, "%s", kNoMemory);
  own(recs);
  std::vector<got_ofs> ofs;
  try {
    ofs.resize(size_t(n));
  } catch (...) {
    error(1, "%s", kNoMemory);
  }
  int64_t at = 0;
  for (const RelScn &s : kRelScns) {
    const int cnt = o->nreloc[s.rel];
    if (cnt <= 0) continue;
    const scnhdr *h = o->scn[s.scn];
    char name[9] = {};
    if (h) std::memcpy(name, h->s_name, 8);
    mark_reloc(o, o->relocs[s.rel], recs + at, ofs.data() + at, cnt, o->contents[s.contents],
               h ? h->s_vaddr : 0, h ? h->s_size : 0, s.rel != R_DATA_I && s.rel != R_SDATA_I, name,
               s.rel == R_TEXT_I || s.rel == R_INIT_I || s.rel == R_FINI_I);
    at += cnt;
  }
  *relocs = recs;
  return get_got_tbl(ofs, local_count);
}

int got_symbol_count() { return neworder ? num_used_extern : imextMax; }

namespace {
int64_t round16(int64_t v) { return (v + 15) & ~int64_t(15); }
// The page entries data and read-only data of these sizes take.
int64_t data_pages(int64_t data, int64_t rdata) { return (data + 0x11fff) / 65536 + 1 + (rdata + 0x11fff) / 65536; }
}  // namespace

void check_got_pages(const obj_file *o) {
  auto size = [&](ScnIndex k) { return o->scn[k] ? int64_t(uint32_t(o->scn[k]->s_size)) : 0; };
  const int64_t data = round16(size(S_LIT8)) + round16(size(S_LIT4)) + size(S_DATA) + size(S_SDATA) +
                       size(S_SBSS) + size(S_BSS);
  if (data_pages(data, size(S_RDATA)) + 1 <= MAX_GOT_SIZE) return;
  error(10, "its data sections take 0x%llx bytes, more than the %d GOT page entries of 64 KB reach\n",
        static_cast<unsigned long long>(data + size(S_RDATA)), MAX_GOT_SIZE);
  telmar_exit(1);
}

int make_local_data_got() {
  auto r16 = round16;
  const int64_t data = r16(int64_t(nlit8Max) * 8) + r16(int64_t(nlit4Max) * 4) + d_size + sd_size +
                       sb_size + b_size + 0x11fff;
  const int64_t g = r16(4 * (int64_t(igotMax) + got_symbol_count()));
  if (vflag) std::fprintf(stderr, "Adding %d to GOT entries\n", int(g / 65536));
  const int64_t rd = (int64_t(rd_size) + 0x11fff) / 65536 + 1;
  const int64_t pages64 = data / 65536 + 1 + g / 65536 + rd;
  if (pages64 > MAX_GOT_SIZE)
    error(5, "the output's data needs %lld GOT page entries, more than %d\n", static_cast<long long>(pages64),
          MAX_GOT_SIZE);
  const int pages = int(pages64);
  got_page_entries = pages;
  got_rdpage_entries = int(rd);
  igotMax += pages;
  return pages;
}

bool lone_lo(const reloc *rel, int j) {
  if (j <= 0) return true;
  const reloc &h = rel[j - 1];
  return !(h.r_type == R_REFHI && h.r_extern == rel[j].r_extern && h.r_symndx == rel[j].r_symndx);
}

// The code addresses the object's data words hold (switch tables, tables
// of procedures): places reached otherwise than by the code's own branches.
static std::vector<uint32_t> data_code_words(const obj_file *o) {
  std::vector<uint32_t> out;
  if (!o) return out;
  for (const RelScn &s : kRelScns) {
    const int cnt = o->nreloc[s.rel];
    const reloc *rel = o->relocs[s.rel];
    const scnhdr *h = o->scn[s.scn];
    const unsigned char *contents = o->contents[s.contents];
    if (cnt <= 0 || !rel || !h || !contents) continue;
    for (int k = 0; k < cnt; ++k) {
      const reloc &r = rel[k];
      const int64_t off = int64_t(r.r_vaddr) - h->s_vaddr;
      if (r.r_type != R_REFWORD || r.r_extern || !code_section(r.r_symndx) || off < 0 || off + 4 > h->s_size)
        continue;
      out.push_back(word_at(o, contents, uint32_t(off)));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool shared_high_half(const reloc *rel, int n, int j, const unsigned char *contents, int32_t scn_addr,
                      int32_t size, int order, uint32_t *hi, const obj_file *o) {
  LuiIndex &x = lui_index;
  auto word = [&](const reloc &r, uint32_t *w) {
    const int64_t off = int64_t(r.r_vaddr) - scn_addr;
    if (!contents || off < 0 || off + 4 > size) return false;
    *w = plat::rd32(order, contents + off);
    return true;
  };
  if (j < 0 || j >= n) return false;
  // (The section's own place and the object too: another section's
  // relocations and contents may come at the addresses freed by this one's.)
  if (x.rel != rel || x.n != n || x.contents != contents || x.scn_addr != scn_addr || x.size != size ||
      x.o != o || x.order != order) {
    x.luis.clear();
    x.by_addr.clear();
    for (int k = 0; k < n; ++k) {
      uint32_t w;
      if (rel[k].r_type != R_REFHI || !word(rel[k], &w) || (w >> 26) != 15) continue;  // lui
      x.luis.push_back({LuiIndex::key(rel[k], (w >> 16) & 31), rel[k].r_vaddr, (w & 0xffff) << 16});
      x.by_addr.push_back({rel[k].r_vaddr, {LuiIndex::key(rel[k], (w >> 16) & 31), (w & 0xffff) << 16}});
    }
    std::sort(x.luis.begin(), x.luis.end());
    std::sort(x.by_addr.begin(), x.by_addr.end());
    x.code_words = data_code_words(o);
    x.flow_made = false;
    x.preds_made = false;
    x.near_steps_left = int64_t(kNearStepsPerWord) * (size > 0 ? size / 4 : 0) + kNearWords;
    x.rel = rel, x.n = n, x.contents = contents, x.scn_addr = scn_addr, x.size = size, x.o = o, x.order = order;
  }
  uint32_t lo;
  if (!word(rel[j], &lo)) return false;
  const LuiIndex::Lui probe{LuiIndex::key(rel[j], (lo >> 21) & 31), rel[j].r_vaddr, 0};
  // The luis that reach the low half by the code's flow (a lui in the delay
  // slot of a branch to it, say), when the flow shows them all.
  if (o) {
    const int reg = int((lo >> 21) & 31);
    const Reach near = x.flow_made ? Reach::kFar
                                   : reaching_high_half(contents, scn_addr, size, order, x, probe.key, reg,
                                                        int((rel[j].r_vaddr - scn_addr) / 4), hi);
    if (near == Reach::kYes) return true;
    if (near == Reach::kFar) {
      if (!x.flow_made) {
        x.flow.build(x.words, size, rel, n, &x.by_addr, x.code_words);
        x.flow_made = true;
      }
      const int32_t st = x.flow.state(j, reg);
      if (st >= 0 && x.flow.value(st).first == probe.key) {
        *hi = x.flow.value(st).second;
        return true;
      }
    }
  }
  // Otherwise the nearest one before it.
  auto it = std::lower_bound(x.luis.begin(), x.luis.end(), probe);
  if (it == x.luis.begin() || (it - 1)->key != probe.key) return false;
  *hi = (it - 1)->hi;
  return true;
}

void put_prevrefhi(uint32_t page, uint32_t section) {
  if (section < 30) refhi[section] = page;
}
uint32_t get_prevrefhi(uint32_t section) { return section < 30 ? refhi[section] : 0; }

uint32_t fixed_immed(uint32_t sn, uint32_t x, const obj_file *o) {
  if (sn == R_SN_LIT8 || sn == R_SN_LIT4) return literal(sn, x, o);
  uint32_t base;
  int32_t start, addr;
  // The init and fini sections go the way of the others; an unknown
  // section number leaves the address as it is.
  if (!section_place(sn, o, &base, &start, &addr)) return x;
  return base + uint32_t(start) + x - uint32_t(addr);
}

long fix_local_data_got(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  // The code as read, before its low halves take their output bits.
  conv_dump_snapshot(o);
  got_reloc *recs = o->got_relocs;
  if (!recs) return -1;
  int64_t at = 0;
  for (const RelScn &s : kRelScns) {
    const int cnt = o->nreloc[s.rel];
    if (cnt <= 0) continue;
    fix_local_data_immed(recs + at, o, cnt, o->contents[s.contents],
                         o->scn[s.scn] ? o->scn[s.scn]->s_size : 0);
    at += cnt;
  }
  return -1;
}

void prepic_fix_got() { foreach(p_objlist_head, fix_local_data_got, nullptr); }

long fix_got(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  const int n = o->local_got_count;
  uint32_t *tbl = o->local_got_table;
  if (!tbl) return -1;
  for (int k = 0; k < n; ++k) {
    const uint32_t sn = tbl[n + k];
    uint32_t &v = tbl[k];
    uint32_t base;
    int32_t start, addr;
    if (sn == R_SN_LIT8 || sn == R_SN_LIT4) {
      v = literal(sn, v, o);
    } else if (section_place(sn, o, &base, &start, &addr)) {
      if (code_section(sn)) {
        const conv_section *c = code_record(o, sn);
        const uint32_t mapped = c && c->map ? map_word_address(v, c) - uint32_t(c->cum_extra) : v;
        v = base + uint32_t(start) - uint32_t(addr) + mapped;
      } else {
        v += base + uint32_t(start) - uint32_t(addr);
      }
    }
  }
  return -1;
}

long dump_got(void *object, void *, list_node *) {
  auto *o = static_cast<obj_file *>(object);
  const int n = o->local_got_count;
  if (!o->local_got_table || n <= 0) return -1;
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  unsigned char buf[256];
  for (int k = 0; k < n;) {
    int m = 0;
    for (; m < 64 && k < n; ++m, ++k) c.w32(buf + 4 * m, o->local_got_table[k]);
    write_outbuf(got_outbuf, buf, 4L * m);
  }
  return -1;
}

void write_local_got() {
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  unsigned char w[4];
  c.w32(w, 0);
  write_outbuf(got_outbuf, w, 4);
  for (int k = 0; k < got_page_entries; ++k) {
    const uint32_t base = k < got_rdpage_entries ? rd_base : d_base;
    const int kk = k < got_rdpage_entries ? k : k - got_rdpage_entries;
    c.w32(w, uint32_t((int32_t(base) / 65536 + kk) << 16));
    write_outbuf(got_outbuf, w, 4);
  }
  foreach(p_objlist_head, dump_got, nullptr);
}

uint32_t global_got_value(const MEXTR *e) {
  const uint32_t sc = e->ext.asym.sc;
  if (sc == scUndefined || sc == scSUndefined) {
    if (e->ext.asym.st == stProc && e->addr_taken) return e->dyn_value;
    if (lazy_eval == 0 && mext_state(e) == MS_SHARED) return e->dyn_value;
    return uint32_t(e->ext.asym.value);
  }
  if ((sc == scCommon || sc == scSCommon) && e->common_size != 0) return e->dyn_value;
  return uint32_t(e->ext.asym.value);
}

void reset_got() {
  for (void *p : owned) std::free(p);
  owned.clear();
  owned.shrink_to_fit();
  got_rdpage_entries = 0;
  nrefword = 1;
  nrefword_ro = 0;
  std::memset(refhi, 0, sizeof refhi);
  lui_index.luis.clear();
  lui_index.luis.shrink_to_fit();
  lui_index.by_addr.clear();
  lui_index.by_addr.shrink_to_fit();
  lui_index.code_words.clear();
  lui_index.code_words.shrink_to_fit();
  lui_index.words = SectionWords();
  lui_index.seen.clear();
  lui_index.seen.shrink_to_fit();
  lui_index.preds_made = false;
  lui_index.flow = HighHalfFlow();
  lui_index.flow_made = false;
  lui_index.near_steps_left = 0;
  lui_index.rel = nullptr;
  lui_index.contents = nullptr;
  lui_index.n = -1;
  lui_index.o = nullptr;
}
