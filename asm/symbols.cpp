// Symbols by number, labels bound to locations, forward branches, branch
// patches and the segment images.
#include "symbols.h"

#include "reader.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "bbinst.h"
#include "diag.h"
#include "opcodes.h"
#include "reloc.h"
#include "platform/symtab.h"

std::vector<Symbol> symbols(1);
int32_t lastsym;
SymTable sym_tab, neg_sym_tab;
SegmentImage memory[kNumSegments];

namespace {

constexpr std::string_view kUnit = "ostrelsym";

int32_t nextlabelchain[kNumSegments];  // head of each segment's waiting labels

struct BrPatch {
  uint32_t pattern;
  int32_t offset;
  int32_t target;
};
std::deque<BrPatch> br_patches;

const plat::Codec *codec = &plat::kBigCodec;

// Copies a name into storage that lives as long as the symbols.
std::vector<std::unique_ptr<char[]>> names;
const char *keep_name(std::string_view s) {
  auto p = std::make_unique_for_overwrite<char[]>(s.size() + 1);
  std::memcpy(p.get(), s.data(), s.size());
  p[s.size()] = '\0';
  names.push_back(std::move(p));
  return names.back().get();
}

}  // namespace

const plat::Codec &target_codec() { return *codec; }
void set_target_order() { codec = bigendian ? &plat::kBigCodec : &plat::kLittleCodec; }

int32_t new_symbol_record() {
  symbols.emplace_back();
  return int32_t(symbols.size() - 1);
}

int32_t stp(int32_t n) {
  if (n >= 0) {
    if (n >= sym_tab.alloc_len) {
      assertion_failed("idn < sym_tab.alloc_len", kUnit, 137);
      return 0;
    }
    return sym_tab.slot[n];
  }
  if (n == INT32_MIN || -n >= neg_sym_tab.alloc_len) {
    assertion_failed("idn < neg_sym_tab.alloc_len", kUnit, 141);
    return 0;
  }
  return neg_sym_tab.slot[-n];
}

void init_symptr(int32_t rec, int32_t n) {
  Symbol &s = sym(rec);
  s = Symbol{};
  s.older = lastsym;
  lastsym = rec;
  s.idn = n;
  s.file = currentfile;
  s.line = currentline;
  if (n > 0 && n < INT32_MAX && !fromas0) {
    // A copy: the table's strings move when the table grows.
    const char *name = st_str_idn(n);
    if (name && name != st_noname()) s.name = keep_name(name);
  }
}

int32_t enterstp(int32_t n) {
  // Symbol numbers come from the input; the most negative one has no table slot.
  if (n == INT32_MIN) return stp(n);
  SymTable &t = n >= 0 ? sym_tab : neg_sym_tab;
  const int32_t i = n >= 0 ? n : -n;
  if (i >= t.alloc_len) t.slot = grow<int32_t>(t.alloc_len, i, t.slot, true);
  if (t.slot[i] == 0) {
    const int32_t rec = new_symbol_record();
    t.slot[i] = rec;
    init_symptr(rec, n);
  }
  return t.slot[i];
}

int32_t enterlabel(int32_t n) {
  const int32_t rec = enterstp(n);
  if (!rec) return 0;
  Symbol &s = sym(rec);
  s.file = currentfile;
  s.line = currentline;
  if (s.kind == ' ') s.kind = 'u';
  return rec;
}

int32_t entersym(int32_t n, std::string_view name) {
  const int32_t rec = enterlabel(n);
  if (rec) sym(rec).name = keep_name(name);
  return rec;
}

int32_t defineasym(int32_t n, int seg) {
  const int32_t rec = enterlabel(n);
  if (!rec) return 0;
  Symbol &s = sym(rec);
  const bool redefinition =
      seg == 0 ? s.defined : !(s.kind == 'C' || s.kind == 'U' || s.kind == 'u');
  if (redefinition) {
    posterror(msg::redefinition, s.name, kError);
    return rec;
  }
  s.label_link = nextlabelchain[seg];
  nextlabelchain[seg] = rec;
  if (s.kind == 'C' || s.kind == 'U') s.kind = seg == 0 ? 'T' : 'D';
  else s.kind = seg == 0 ? 't' : 'd';
  if (seg == 1 || seg == 3 || seg == 11) s.small = true;
  s.defined = true;
  s.seg = uint8_t(seg);
  return rec;
}

void definealabel(int seg, int32_t alignment) {
  const bool waiting = nextlabelchain[seg] != 0;
  const bool data = (seg == 1 || seg == 2) && waiting;
  if (data) add_data_to_gp_table(seg, aligning ? alignment : 1);
  if (aligning) align(seg, alignment);
  if (data) prev_sdata[seg].start = seg_ic[seg];
  for (int32_t rec = nextlabelchain[seg]; rec;) {
    Symbol &s = sym(rec);
    const int32_t next = s.label_link;
    s.value = seg_ic[seg];
    s.label_link = 0;
    if (seg == 0) do_forward_branches(rec);
    rec = next;
  }
  nextlabelchain[seg] = 0;
}

void do_forward_branches(int32_t rec) {
  Symbol &s = sym(rec);
  if (s.fwd_refs.empty()) return;
  --fixup_count;
  // The references were pushed on a chain: newest first.
  for (auto it = s.fwd_refs.rbegin(); it != s.fwd_refs.rend(); ++it) {
    const int32_t at = *it;
    const int r = set_branch_target_at(at, s.value - at - 4);
    if (r == 1 || r == 2) append_rld(uint32_t(at), r == 1 ? rec : 0, 0, kJmpRld);
    if (r == 2) build_br_patch(oldpattern, at, rec);
  }
  s.fwd_refs.clear();
  s.fwd_refs.shrink_to_fit();
}

int set_branch_target(uint32_t &word, int32_t displacement) {
  if (displacement % 4 != 0) posterror(msg::branch_not_multiple, "", kWarning);
  const int32_t offset = displacement / 4;
  if (offset >= -32768 && offset <= 32767) {
    word = (word & 0xffff0000u) | (uint32_t(offset) & 0xffff);
    return 0;
  }
  if ((word & 0xffff0000u) == op_template[mbeq]) {
    word = op_template[mj];
    return 1;
  }
  const uint32_t major = word >> 26;
  if ((major >= 4 && major <= 7) || (major == 1 && (((word >> 16) & 7) <= 1))) {
    word = op_template[mj];
    return 2;
  }
  posterror(msg::branch_too_far, "", kError);
  return 0;
}

int set_branch_target_at(int32_t text_offset, int32_t displacement) {
  if (text_offset < 0 || text_offset + 4 > memory[0].alloc_len) {
    assertion_failed("offset < memory[0].alloc_len", kUnit, 402);
    return 0;
  }
  unsigned char *at = memory[0].bytes + text_offset;
  const uint32_t stored = plat::ub32(at);  // the word as it lies in the image
  uint32_t word = codec->r32(at);
  const int r = set_branch_target(word, displacement);
  if (r == 2) oldpattern = stored;
  codec->w32(at, word);
  return r;
}

void build_br_patch(uint32_t pattern, int32_t offset, int32_t target) {
  br_patches.push_back({pattern, offset, target});
  ++br2patch;
}

void get_br_patch(uint32_t &pattern, int32_t &offset, int32_t &target) {
  if (br_patches.empty()) {
    assertion_failed("pbrfirst <> nil", kUnit, 470);
    pattern = 0, offset = 0, target = 0;
    return;
  }
  const BrPatch p = br_patches.front();
  br_patches.pop_front();
  pattern = p.pattern, offset = p.offset, target = p.target;
}

bool br_patch_pending() { return !br_patches.empty(); }

void reserve_segment(int seg, int32_t bytes) {
  SegmentImage &m = memory[seg];
  if (bytes > m.alloc_len) m.bytes = grow<unsigned char>(m.alloc_len, bytes - 1, m.bytes, false);
}

namespace {

void store(unsigned char *p, uint64_t value, int n) {
  if (codec->order == plat::kBig)
    for (int i = 0; i < n; ++i) p[i] = uint8_t(value >> (8 * (n - 1 - i)));
  else
    for (int i = 0; i < n; ++i) p[i] = uint8_t(value >> (8 * i));
}

}  // namespace

void byte_at_a_time(int seg, uint64_t value, int32_t offset, int n) {
  reserve_segment(seg, offset + n);
  store(memory[seg].bytes + offset, value, n);
}

void put_byte_at_a_time(int seg, uint64_t value, int32_t offset, int n) {
  if (offset < 0 || offset + n > memory[seg].alloc_len) {
    assertion_failed("offset + n <= memory.alloc_len", kUnit, 531);
    return;
  }
  store(memory[seg].bytes + offset, value, n);
}

uint64_t get_byte_at_a_time(int seg, int32_t offset, int n) {
  if (offset < 0 || offset + n > memory[seg].alloc_len) {
    assertion_failed("offset + n <= memory.alloc_len", kUnit, 540);
    return 0;
  }
  const unsigned char *p = memory[seg].bytes + offset;
  uint64_t v = 0;
  if (codec->order == plat::kBig)
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  else
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void align(int seg, int32_t n) {
  if (n < 1) n = 1;
  const int32_t from = seg_ic[seg];
  const int64_t to64 = (int64_t(from) + n - 1) / n * n;
  // Past the target's user address space: no sound binasm.
  if (to64 > INT32_MAX) {
    binasm_corrupt();
    return;
  }
  const int32_t to = int32_t(to64);
  if (is_real_segment(seg) && to > from) {
    reserve_segment(seg, to);
    std::memset(memory[seg].bytes + from, 0, size_t(to - from));
  }
  seg_ic[seg] = to;
}

int32_t log2(int32_t n) {
  int32_t k = 0;
  while (n >= 2) n /= 2, ++k;
  return k;
}

int32_t digitcount(int32_t n) {
  int32_t k = 1;
  while (n >= 10) n /= 10, ++k;
  return k;
}

int32_t profile_sequence_length(int32_t i) {
  if (profileflag < 2 || i + 1 > bbindex) return 0;
  const bb_inst &r = pinstruction(i + 1);
  return !r.is_pseudo() && mcount_address && r.symbol == mcount_address ? 3 : 0;
}

void reset_symbols() {
  symbols.assign(1, Symbol{});
  lastsym = 0;
  for (SymTable *t : {&sym_tab, &neg_sym_tab}) {
    std::free(t->slot);
    *t = SymTable{};
  }
  for (SegmentImage &m : memory) {
    std::free(m.bytes);
    m = SegmentImage{};
  }
  for (int32_t &c : nextlabelchain) c = 0;
  br_patches.clear();
  names.clear();
  set_target_order();
}
