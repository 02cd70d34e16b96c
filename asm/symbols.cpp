// Symbols by number, labels bound to locations, forward branches, branch
// patches and the segment images.
#include "symbols.h"

#include "reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "bbinst.h"
#include "diag.h"
#include "opcodes.h"
#include "reloc.h"
#include "platform/symtab.h"

// Keeps symbol records behind a number-to-record table, binds labels to segment offsets, and
// stores segment contents as plain bytes with repeated stretches held apart as runs. defineasym
// queues a label on its segment; definealabel then gives the queued labels the location counter
// and, in text, patches the branches that add_forward_ref hung on them. A branch out of reach
// becomes a jump and waits in br_patches until get_br_patch takes it. Record and chain indexes use
// 0 for none, and reset_symbols returns this shared state to its start, taking the byte order from
// bigendian.
ChunkedArray<Symbol> symbols(1);
// Newest record set up by init_symptr and head of the `older` chain that text_label_at walks. A
// record made by new_symbol_record alone is not on that chain.
int32_t lastsym;
SymTable sym_tab, neg_sym_tab;
SegmentImage memory[kNumSegments];

namespace {

constexpr std::string_view kUnit = "ostrelsym";
// Numbers below this are always kept in the array.
constexpr int64_t kDenseSymbols = 65536;

int32_t nextlabelchain[kNumSegments];  // head of each segment's waiting labels

// As do_forward_branches fills it, pattern is the old branch word with its image bytes read
// big-endian whatever the target order, and target is a symbol record, not an offset.
struct BrPatch {
  uint32_t pattern;
  int32_t offset;
  int32_t target;
};
std::deque<BrPatch> br_patches;

// The forward branches waiting on labels: each label's chain runs from its
// fwd_ref through `next`, newest first; entry 0 is unused and ends a chain,
// and entries of bound labels are taken again through free_fwd_refs.
struct FwdRef {
  int32_t at;
  int32_t next;
};
std::vector<FwdRef> fwd_refs(1);
int32_t free_fwd_refs;

const plat::Codec *codec = &plat::kBigCodec;

// Copies a name into storage that lives as long as the symbols.
std::vector<std::unique_ptr<char[]>> names;
// The terminator is added here because a string_view need not have one. Giving a symbol a second
// name leaves the first allocated until reset_symbols.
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

// The array starts with one element, so the first record made here is 1 and index 0 stays free to
// mean none.
int32_t new_symbol_record() {
  symbols.emplace_back();
  return int32_t(symbols.size() - 1);
}

// Looks up without creating. A number inside the array whose slot is still empty gives 0 with no
// assertion; one past the array and absent from `far` asserts first.
int32_t stp(int32_t n) {
  if (n >= 0) {
    if (n >= sym_tab.alloc_len && !sym_tab.far.count(n)) {
      assertion_failed("idn < sym_tab.alloc_len", kUnit, 137);
      return 0;
    }
    return sym_tab.find(n);
  }
  // INT32_MIN is tested first because negating it overflows.
  if (n == INT32_MIN || (-n >= neg_sym_tab.alloc_len && !neg_sym_tab.far.count(-n))) {
    assertion_failed("idn < neg_sym_tab.alloc_len", kUnit, 141);
    return 0;
  }
  return neg_sym_tab.find(-n);
}

// Meant to run once per record: a second call for the newest one would make `older` point at
// itself, and the walk in text_label_at could then go round without end.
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
    // st_noname() is recognised by its address, so an unnamed symbol keeps the default name and
    // takes no storage.
    if (name && name != st_noname()) s.name = keep_name(name);
  }
}

int32_t enterstp(int32_t n) {
  // Symbol numbers come from the input; the most negative one has no table slot.
  if (n == INT32_MIN) return stp(n);
  SymTable &t = n >= 0 ? sym_tab : neg_sym_tab;
  const int32_t i = n >= 0 ? n : -n;
  // The array may be a few times larger than the symbols made so far: a
  // program's numbers are dense, a damaged file's need not be.
  if (i >= t.alloc_len && int64_t(i) < kDenseSymbols + 8 * int64_t(symbols.size())) {
    // With symbols.size() at 1000 the limit is 65536 + 8000 = 73536: number 70000 grows the array,
    // while 80000 goes to `far`.
    t.slot = grow<int32_t>(t.alloc_len, i, t.slot, true);
    // Numbers the array now covers must leave `far`, since lookups below alloc_len read the array
    // alone. The map is ordered, so the loop can stop at the first number still outside.
    while (!t.far.empty() && t.far.begin()->first < t.alloc_len) {
      t.slot[t.far.begin()->first] = t.far.begin()->second;
      t.far.erase(t.far.begin());
    }
  }
  // Indexing the map makes a zero entry for an unseen number, so 0 means "no record yet" in both
  // places. The reference stays good across new_symbol_record, which touches just `symbols`.
  int32_t &slot = i < t.alloc_len ? t.slot[i] : t.far[i];
  if (slot != 0) return slot;
  const int32_t rec = new_symbol_record();
  slot = rec;
  init_symptr(rec, n);
  return rec;
}

// File and line are refreshed on an existing record too, so they tell where the symbol was last
// entered.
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

// A redefinition is reported and the record still returned, but the label is not queued again.
// Between this call and definealabel, `defined` is already set while `value` is not yet the
// label's offset.
int32_t defineasym(int32_t n, int seg) {
  const int32_t rec = enterlabel(n);
  if (!rec) return 0;
  Symbol &s = sym(rec);
  // Text goes by `defined`, other segments by kind: once the kind is 't', 'T', 'd' or 'D', another
  // data label for the symbol is refused.
  const bool redefinition =
      seg == 0 ? s.defined : !(s.kind == 'C' || s.kind == 'U' || s.kind == 'u');
  if (redefinition) {
    posterror(msg::redefinition, s.name, kError);
    return rec;
  }
  s.label_link = nextlabelchain[seg];
  nextlabelchain[seg] = rec;
  // The case of the letter carries over: 'U' in segment 2 becomes 'D', while 'u' becomes 'd'.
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
  // This call comes before align, while the counter still stands at the end of the earlier data.
  // The new start is taken after align, so the gap is not part of the item that begins here.
  if (data) add_data_to_gp_table(seg, aligning ? alignment : 1);
  if (aligning) align(seg, alignment);
  if (data) prev_sdata[seg].start = seg_ic[seg];
  for (int32_t rec = nextlabelchain[seg]; rec;) {
    Symbol &s = sym(rec);
    // Read before label_link is cleared below, or the rest of the chain would be lost.
    const int32_t next = s.label_link;
    s.value = seg_ic[seg];
    s.label_link = 0;
    // The value must be set by now, as the branch displacements are computed from it.
    if (seg == 0) do_forward_branches(rec);
    rec = next;
  }
  nextlabelchain[seg] = 0;
}

void do_forward_branches(int32_t rec) {
  Symbol &s = sym(rec);
  if (!s.fwd_ref) return;
  // Balances the one increment add_forward_ref made for the label's first branch, however many are
  // waiting.
  --fixup_count;
  int32_t last = 0;
  for (int32_t k = s.fwd_ref; k; last = k, k = fwd_refs[size_t(k)].next) {
    const int32_t at = fwd_refs[size_t(k)].at;
    // Displacements count from the word after the branch: a branch at 100 to a label at 140 gets
    // 140 - 100 - 4 = 36, stored as 9 words.
    const int r = set_branch_target_at(at, s.value - at - 4);
    // A jump holds an absolute address and so needs a relocation. An unconditional one names the
    // label itself; a conditional one names record 0, as its label goes into the queued patch
    // instead.
    if (r == 1 || r == 2) append_rld(uint32_t(at), r == 1 ? rec : 0, 0, kJmpRld);
    if (r == 2) build_br_patch(oldpattern, at, rec);
  }
  // `last` is the oldest entry, whose link was 0, so the whole chain is put in front of the free
  // list in one step.
  fwd_refs[size_t(last)].next = free_fwd_refs;
  free_fwd_refs = s.fwd_ref;
  s.fwd_ref = 0;
}

void add_forward_ref(Symbol &s, int32_t text_offset) {
  if (!s.fwd_ref) ++fixup_count;
  int32_t k = free_fwd_refs;
  if (k) {
    free_fwd_refs = fwd_refs[size_t(k)].next;
  } else {
    // Entries are named by index because push_back may move the pool.
    k = int32_t(fwd_refs.size());
    fwd_refs.push_back({});
  }
  fwd_refs[size_t(k)] = {text_offset, s.fwd_ref};
  s.fwd_ref = k;
}

size_t forward_ref_count(const Symbol &s) {
  size_t n = 0;
  for (int32_t k = s.fwd_ref; k; k = fwd_refs[size_t(k)].next) ++n;
  return n;
}

int set_branch_target(uint32_t &word, int32_t displacement) {
  // The warning does not stop the patch; the division below drops the remainder.
  if (displacement % 4 != 0) posterror(msg::branch_not_multiple, "", kWarning);
  const int32_t offset = displacement / 4;
  // The 16-bit field counts words, so the reach is -131072 to 131068 bytes.
  if (offset >= -32768 && offset <= 32767) {
    word = (word & 0xffff0000u) | (uint32_t(offset) & 0xffff);
    return 0;
  }
  if ((word & 0xffff0000u) == op_template[mbeq]) {
    word = op_template[mj];
    return 1;
  }
  const uint32_t major = word >> 26;
  // bc1f and bc1t test the condition bit in their stub as well; their
  // likely forms, whose slot runs only when taken, have no such stub.
  const bool fp_branch = major == 17 && ((word >> 21) & 31) == 8 && !(word & (2u << 16));
  // Majors 4 to 7 are beq, bne, blez and bgtz. Under major 1 the test takes bltz (0) and bgez (1)
  // and leaves out their likely forms (2 and 3).
  if ((major >= 4 && major <= 7) || (major == 1 && (((word >> 16) & 7) <= 1)) || fp_branch) {
    word = op_template[mj];
    return 2;
  }
  // The word stays unchanged and the result is 0, so do_forward_branches adds no relocation or
  // patch for it.
  posterror(msg::branch_too_far, "", kError);
  return 0;
}

int set_branch_target_at(int32_t text_offset, int32_t displacement) {
  if (text_offset < 0 || text_offset + 4 > segment_capacity(0)) {
    assertion_failed("offset < memory[0].alloc_len", kUnit, 402);
    return 0;
  }
  unsigned char *at = segment_bytes(0, text_offset, 4);
  const uint32_t stored = plat::ub32(at);  // the word as it lies in the image
  uint32_t word = codec->r32(at);
  const int r = set_branch_target(word, displacement);
  // oldpattern is overwritten by the next conditional branch that turns into a jump, so a caller
  // must use it before patching another.
  if (r == 2) oldpattern = stored;
  codec->w32(at, word);
  return r;
}

void build_br_patch(uint32_t pattern, int32_t offset, int32_t target) {
  br_patches.push_back({pattern, offset, target});
  ++br2patch;
}

// Check br_patch_pending first: on an empty queue this asserts and hands back zeros.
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

bool text_label_at(int32_t offset) {
  for (int32_t rec = lastsym; rec; rec = sym(rec).older) {
    const Symbol &s = sym(rec);
    if (s.defined && s.seg == 0 && s.value == offset) return true;
  }
  return false;
}

namespace {

// The first run that ends after offset x.
std::vector<SegmentRun>::iterator run_after(SegmentImage &m, int64_t x) {
  // Runs are sorted and do not overlap, so their ends ascend too. With runs [4096, 8192) and
  // [12288, 20480), offset 8192 finds the second; callers must still test `at` to know whether the
  // offset is inside.
  return std::upper_bound(m.runs.begin(), m.runs.end(), x,
                          [](int64_t v, const SegmentRun &r) { return v < int64_t(r.at) + r.len; });
}

// Bytes of the runs below offset x (a run that x falls in counts up to x).
int64_t run_bytes_below(SegmentImage &m, int64_t x) {
  if (m.runs.empty()) return 0;
  const auto it = run_after(m, x);
  if (it == m.runs.end()) return m.run_bytes;
  // With those same two runs, offset 16384 has 4096 + 4096 = 8192 run bytes below it, so its place
  // in m.bytes would be 8192.
  return it->before + std::max<int64_t>(0, x - it->at);
}

uint8_t run_byte(const SegmentRun &r, int64_t x) { return r.pattern[(x - r.at) % r.plen]; }

void reserve_physical(SegmentImage &m, int64_t bytes) {
  // grow takes the highest index needed, not a length.
  if (bytes > m.alloc_len) m.bytes = grow<unsigned char>(m.alloc_len, int32_t(bytes - 1), m.bytes, false);
}

// Turns the part of every run that lies in [lo, hi) into bytes.  Happens
// only when something is written into a repeated stretch, which the
// directives never do themselves.
void unrun(SegmentImage &m, int64_t lo, int64_t hi) {
  // One pass handles one run. Writing 4 bytes at 8192 into the run [4096, 12288) leaves [4096,
  // 8192), four plain bytes and [8196, 12288), and run_bytes falls from 8192 to 8188.
  for (;;) {
    const auto it = run_after(m, lo);
    if (it == m.runs.end() || it->at >= hi) return;
    // A copy, because the vector is changed below.
    const SegmentRun r = *it;
    const size_t k = size_t(it - m.runs.begin());
    const int64_t end = int64_t(r.at) + r.len;
    const int64_t a = std::max<int64_t>(r.at, lo), b = std::min(end, hi);
    // The run holds no bytes, so the window goes where the run sits.
    const int64_t at_phys = r.at - r.before;
    const int64_t old_len = std::max(m.used, at_phys);
    reserve_physical(m, old_len + (b - a));
    std::memmove(m.bytes + at_phys + (b - a), m.bytes + at_phys, size_t(old_len - at_phys));
    m.used = old_len + (b - a);
    for (int64_t x = a; x < b; ++x) m.bytes[at_phys + (x - a)] = run_byte(r, x);
    std::vector<SegmentRun> parts;
    if (a > r.at) {
      SegmentRun head = r;
      head.len = int32_t(a - r.at);
      parts.push_back(head);
    }
    if (b < end) {
      SegmentRun tail = r;
      tail.at = int32_t(b);
      tail.len = int32_t(end - b);
      // The pattern is rotated to begin at the tail's own start. With four bytes per pattern and a
      // cut 6 bytes in, the tail starts with the old pattern[2].
      for (int i = 0; i < r.plen; ++i) tail.pattern[i] = run_byte(r, b + i);
      parts.push_back(tail);
    }
    m.runs.erase(m.runs.begin() + std::ptrdiff_t(k));
    m.runs.insert(m.runs.begin() + std::ptrdiff_t(k), parts.begin(), parts.end());
    m.run_bytes -= b - a;
    // Offsets before k are untouched, but later runs have fewer run bytes below them, so `before`
    // is rebuilt from here on.
    int64_t before = k > 0 ? m.runs[k - 1].before + m.runs[k - 1].len : 0;
    for (size_t i = k; i < m.runs.size(); ++i) {
      m.runs[i].before = before;
      before += m.runs[i].len;
    }
  }
}

}  // namespace

void reserve_segment(int seg, int32_t bytes) {
  SegmentImage &m = memory[seg];
  reserve_physical(m, int64_t(bytes) - run_bytes_below(m, bytes));
}

bool append_run(int seg, const unsigned char *pattern, int plen, int64_t len) {
  if (seg < 0 || seg >= kNumSegments || len < kSegmentRunMin || len > INT32_MAX) return false;
  if (plen != 1 && plen != 2 && plen != 4 && plen != 8 && plen != 16) return false;
  SegmentImage &m = memory[seg];
  SegmentRun r;
  r.at = seg_ic[seg];
  r.len = int32_t(len);
  // Right only for a run placed after the existing ones, so the counter must stand at or past the
  // end of the last run.
  r.before = m.run_bytes;
  r.plen = uint8_t(plen);
  std::memcpy(r.pattern, pattern, size_t(plen));
  m.runs.push_back(r);
  m.run_bytes += len;
  seg_ic[seg] = int32_t(seg_ic[seg] + len);
  return true;
}

// The pointer is good until the image next grows or shifts, so do not hold it across another call
// that may do either.
unsigned char *segment_bytes(int seg, int32_t offset, int32_t n) {
  SegmentImage &m = memory[seg];
  if (!m.runs.empty()) unrun(m, offset, int64_t(offset) + n);
  const int64_t at = int64_t(offset) - run_bytes_below(m, offset);
  reserve_physical(m, at + n);
  m.used = std::max(m.used, at + n);
  return m.bytes + at;
}

SegmentRun *segment_run_at(int seg, int32_t x) {
  SegmentImage &m = memory[seg];
  if (m.runs.empty()) return nullptr;
  const auto it = run_after(m, x);
  return it != m.runs.end() && it->at <= x ? &*it : nullptr;
}

// Outside the allocated image the result is 0. With runs present the word is gathered byte by
// byte, since it may straddle a run's edge.
uint32_t segment_word(int seg, int32_t offset) {
  const SegmentImage &m = memory[seg];
  if (m.runs.empty()) {
    if (offset < 0 || int64_t(offset) + 4 > m.alloc_len) return 0;
    return codec->r32(m.bytes + offset);
  }
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = segment_byte(seg, offset + i);
  return codec->r32(b);
}

uint8_t segment_byte(int seg, int32_t offset) {
  SegmentImage &m = memory[seg];
  if (!m.runs.empty()) {
    const auto it = run_after(m, offset);
    if (it != m.runs.end() && it->at <= offset) return run_byte(*it, offset);
  }
  const int64_t at = int64_t(offset) - run_bytes_below(m, offset);
  return at >= 0 && at < m.alloc_len ? m.bytes[at] : 0;
}

// `put` must not change the segment: it receives pointers into the image while the runs are being
// walked.
void for_segment_pieces(int seg, int32_t size, const std::function<void(const unsigned char *, size_t)> &put) {
  reserve_segment(seg, size);
  const SegmentImage &m = memory[seg];
  constexpr size_t kPiece = 1 << 16;
  std::vector<unsigned char> piece;
  int64_t pos = 0, phys = 0;
  auto plain = [&](int64_t n) {
    for (int64_t done = 0; done < n;) {
      const size_t k = size_t(std::min<int64_t>(n - done, kPiece));
      put(m.bytes + phys, k);
      phys += int64_t(k), done += int64_t(k);
    }
  };
  for (const SegmentRun &r : m.runs) {
    if (r.at >= size) break;
    plain(r.at - pos);
    // Every pattern length divides the piece, so each piece starts in phase.
    const int64_t end = std::min<int64_t>(int64_t(r.at) + r.len, size);
    // One filled buffer serves the whole run: 150000 bytes go out as 65536, 65536 and 18928.
    piece.resize(size_t(std::min<int64_t>(kPiece, std::max<int64_t>(end - r.at, 0))));
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = r.pattern[i % r.plen];
    for (int64_t x = r.at; x < end;) {
      const size_t k = size_t(std::min<int64_t>(end - x, kPiece));
      put(piece.data(), k);
      x += int64_t(k);
    }
    pos = end;
  }
  if (size > pos) plain(size - pos);
}

// Takes n up to 8. The value 0x0102 with n = 2 is stored as 01 02 big-endian and 02 01
// little-endian.
void store_target(unsigned char *p, uint64_t value, int n) {
  if (codec->order == plat::kBig)
    for (int i = 0; i < n; ++i) p[i] = uint8_t(value >> (8 * (n - 1 - i)));
  else
    for (int i = 0; i < n; ++i) p[i] = uint8_t(value >> (8 * i));
}

void byte_at_a_time(int seg, uint64_t value, int32_t offset, int n) {
  store_target(segment_bytes(seg, offset, n), value, n);
}

// Unlike byte_at_a_time, this refuses to grow the image: the bytes must already lie within its
// capacity.
void put_byte_at_a_time(int seg, uint64_t value, int32_t offset, int n) {
  if (offset < 0 || offset + n > segment_capacity(seg)) {
    assertion_failed("offset + n <= memory.alloc_len", kUnit, 531);
    return;
  }
  store_target(segment_bytes(seg, offset, n), value, n);
}

// Reading inside a run turns that part into plain bytes, which segment_word avoids.
uint64_t get_byte_at_a_time(int seg, int32_t offset, int n) {
  if (offset < 0 || offset + n > segment_capacity(seg)) {
    assertion_failed("offset + n <= memory.alloc_len", kUnit, 540);
    return 0;
  }
  const unsigned char *p = segment_bytes(seg, offset, n);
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
  // Every word of text comes through here: a power of two needs no division.
  const int64_t to64 = from >= 0 && (n & (n - 1)) == 0 ? (int64_t(from) + n - 1) & ~int64_t(n - 1)
                                                        : (int64_t(from) + n - 1) / n * n;
  // Past the target's user address space: no sound binasm.
  if (to64 > INT32_MAX) {
    binasm_corrupt();
    return;
  }
  const int32_t to = int32_t(to64);
  // Other segments have just their counter moved, as they keep no contents. From 5 with n = 8 the
  // counter goes to 8, and a real segment gets three zero bytes.
  if (is_real_segment(seg) && to > from) {
    static constexpr unsigned char kZero[1] = {0};
    // append_run has moved the counter itself, hence the early return.
    if (append_run(seg, kZero, 1, to - from)) return;
    std::memset(segment_bytes(seg, from, to - from), 0, size_t(to - from));
  }
  seg_ic[seg] = to;
}

// Rounds down, so 5 gives 2; anything below 2 gives 0.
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
  // The bound on bbindex keeps pinstruction from being asked for a record past the last.
  if (profileflag < 2 || i + 1 > bbindex) return 0;
  const bb_inst &r = pinstruction(i + 1);
  return !r.is_pseudo() && mcount_address && r.symbol == mcount_address ? 3 : 0;
}

void reset_symbols() {
  symbols.clear();
  symbols.emplace_back();
  lastsym = 0;
  for (SymTable *t : {&sym_tab, &neg_sym_tab}) {
    // Slots and image bytes are raw memory with no destructor to release them, so they must be
    // freed before the pointers are overwritten.
    std::free(t->slot);
    t->slot = nullptr;
    t->alloc_len = 0;
    t->far.clear();
  }
  for (SegmentImage &m : memory) {
    std::free(m.bytes);
    m = SegmentImage{};
  }
  for (int32_t &c : nextlabelchain) c = 0;
  br_patches.clear();
  fwd_refs.assign(1, FwdRef{});
  free_fwd_refs = 0;
  names.clear();
  set_target_order();
}
