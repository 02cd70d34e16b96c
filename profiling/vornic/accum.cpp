// vornic's accumulation: the walk of the text turned into procedure, line
// and block records and a call graph, from basic-block files or from the
// program-counter sample files.
#include "accum.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "platform/endian.h"
#include "platform/gptab.h"
#include "profmsg.h"
#include "profutil.h"

namespace vornic {

namespace {

// Charges execution counts and profile samples to the code they belong to while a caller walks the
// text. init_instr opens the data files and resets save, the state the walk's functions share;
// new_proc, new_line and then new_instruction or zal_instruction follow the text upwards, and
// finish_instr settles the last procedure. Figures gather in the current line, pass to the
// procedure when that line is left, and pass on to the main entry if the procedure is an alternate
// one. Block addresses and sample cells are read forward in step with the walk, so it cannot turn
// back. reset_accum clears the records before another run.
struct Save {
  ProcRec *current_proc = nullptr;
  LineRec *current_line = nullptr;
  BlockRec *current_block = nullptr;
  ProcRec *last_nonalternate = nullptr;
  uint32_t pc = 0;
  // Executions of the block being walked. Each instruction is charged this many cycles until the
  // next block replaces the figure.
  uint32_t bbcount = 0;
  // All ones means that no block is left. No address is greater, so the skipping loop in new_proc
  // stops there.
  uint32_t next_bb_addr = 0xFFFFFFFFu;
  uint32_t next_bb_count = 0;
  // Cells already taken from every sample file. The streams advance together, so a later request
  // reads only the cells beyond this one.
  uint32_t cells_done = 0;
  uint32_t mcount_jal = 0;
  int kinds = 0;
  uint32_t blocks_made = 0;
  // Set after a counted mcount call, so that the instruction in its delay slot is passed over
  // without a charge.
  bool skip = false;
  bool zalto = false;
  bool debug = false;
  uint32_t cache_size = 0;
  uint32_t text_start = 0;
  // Index 0 is a real block only as the first entry of the address file; get_next_bb drops later
  // zeros.
  bool first_bb = true;
} save;

Statistics stats;
Options *opts = nullptr;
// The records link to each other by plain pointers. A deque keeps existing elements in place when
// one is added at its end, which a vector would not; nothing is removed before reset_accum.
std::deque<LineRec> line_arena;
std::deque<BlockRec> block_arena;
std::deque<CallRec> call_arena;
std::deque<ChildRec> child_arena;
std::deque<ProcRec> proc_arena;
std::vector<std::vector<uint32_t>> percount_words;  // per-instruction files, after their header

[[noreturn]] void damaged(const char *what) {
  std::fflush(stdout);
  std::fprintf(stderr, "vornic: Error: %s\n", what);
  std::exit(1);
}

[[noreturn]] void read_failed(const char *what) {
  std::fflush(stdout);
  if (errno) std::perror(what);
  else std::fprintf(stderr, "%s: unexpected end of file\n", what);
  std::exit(1);
}

// Adds a two-word number, low word first. The low sum has wrapped if it is less than what it
// started from: {0xFFFFFFFF, 0} plus {2, 0} gives low word 1, a carry, and so {1, 1}.
void add64(uint32_t acc[2], const uint32_t v[2]) {
  uint32_t lo = acc[0] + v[0];
  acc[1] += v[1] + (lo < acc[0]);
  acc[0] = lo;
}
// The reverse of add64, with a borrow when the low word is too small: {1, 1} minus {2, 0} gives
// {0xFFFFFFFF, 0}.
void sub64(uint32_t acc[2], const uint32_t v[2]) {
  uint32_t lo = acc[0] - v[0];
  acc[1] -= v[1] + (acc[0] < v[0]);
  acc[0] = lo;
}
double d64(const uint32_t v[2]) { return double(v[1]) * 4294967296.0 + double(v[0]); }

// A partial word at the end of the file counts as no word, just like a clean end.
bool read_word(FILE *f, int order, uint32_t &out) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  out = plat::rd32(order, b);
  return true;
}

void put_merge(uint32_t v) {
  unsigned char b[4];
  plat::pb32(b, v);
  if (std::fwrite(b, 1, 4, stats.files.merge1) != 4) {
    std::fflush(stdout);
    std::perror("merge output file");
    std::exit(1);
  }
}

// One count from every basic-block count file, summed; 0 once the first is
// at its end.
uint32_t zal_bb_count() {
  uint32_t sum = 0;
  for (size_t k = 0; k < stats.files.counts.size(); ++k) {
    uint32_t v;
    if (!read_word(stats.files.counts[k].f, stats.files.counts[k].order, v)) {
      // The first file sets the length. Its end is an ordinary end of data and nothing is merged,
      // but a later file that runs out sooner cannot be summed entry by entry.
      if (k == 0) return 0;
      damaged("a bbcounts file ends before the first one");
    }
    sum += v;
  }
  // Counts that get_next_bb drops pass through here too, so the merged file keeps a word for every
  // entry and its positions still match the address file.
  if (stats.files.merge1) put_merge(sum);
  return sum;
}

// Every block of the address file starts inside the text, in ascending
// order (taken-branch entries are 0); its last word, the text's size in
// words, was checked when it was opened.  The walk need not reach every
// block, so the whole file is checked before it.
void check_addrs(uint32_t text_words) {
  FILE *f = stats.files.addrs;
  const char *bad = "the bbaddrs file does not fit the executable's text";
  if (stats.files.addrs_size % 4) damaged(bad);
  // Leaves out the 8 header bytes and the final size word: a 28-byte file holds 20 / 4 - 1 = 4
  // entries.
  const long entries = (stats.files.addrs_size - 8) / 4 - 1;
  uint32_t prev = 0, idx;
  for (long k = 0; k < entries; ++k) {
    if (!read_word(f, plat::kBig, idx)) read_failed("bbaddrs file");
    // A zero after the first entry leaves prev alone, so the order is checked between real blocks
    // only.
    if (idx == 0 && k > 0) continue;
    if (idx < prev || idx >= text_words) damaged(bad);
    prev = idx;
  }
  // Back to the first entry, where get_next_bb starts reading.
  if (std::fseek(f, 8, SEEK_SET) != 0) read_failed("bbaddrs file");
}

// Moves the one-block lookahead on. Addresses and counts are read in lockstep, one count for each
// address entry, so a dropped entry must still use up its count.
void get_next_bb() {
  uint32_t idx;
  if (!read_word(stats.files.addrs, plat::kBig, idx)) {
    save.next_bb_addr = 0xFFFFFFFFu;
    save.next_bb_count = 0;
    return;
  }
  if (!save.first_bb) {
    // Taken-branch counters start no block: their counts are dropped.
    while (idx == 0) {
      zal_bb_count();
      if (!read_word(stats.files.addrs, plat::kBig, idx)) {
        save.next_bb_addr = 0xFFFFFFFFu;
        save.next_bb_count = 0;
        return;
      }
    }
  }
  save.first_bb = false;
  // Computed in 64 bits so that an address past the 32-bit range becomes the end marker instead of
  // wrapping to a low address.
  uint64_t a = uint64_t(save.text_start) + 4ull * idx;
  save.next_bb_addr = a > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(a);
  save.next_bb_count = zal_bb_count();
}

// The procedure's totals take in a line only when the walk leaves it, so they lack the current
// line's figures until then.
void leave_line() {
  ProcRec *p = save.current_proc;
  LineRec *l = save.current_line;
  add64(p->cycles, l->cycles);
  p->instructions += l->instructions;
}
// Takes back what leave_line added, since the line will be added whole when it is left again. A
// line left with 10 cycles that gains 5 more must add 15 in the end, not 25.
void revisit_line() {
  ProcRec *p = save.current_proc;
  LineRec *l = save.current_line;
  sub64(p->cycles, l->cycles);
  p->instructions -= l->instructions;
}

// Counts the record in its procedure but does not link it; new_line puts it in the list.
LineRec *make_line(uint32_t n) {
  line_arena.emplace_back();
  LineRec *l = &line_arena.back();
  l->proc = save.current_proc;
  l->line = n;
  save.current_proc->lines++;
  return l;
}

void new_block(uint32_t address, uint32_t count) {
  block_arena.emplace_back();
  BlockRec *b = &block_arena.back();
  if (save.cache_size) {
    // Each block made earlier shifts the address down by 12 bytes. With a cache size of 0x4000,
    // address 0x400100 and two earlier blocks, 0x4000E8 leaves 0xE8, which is word 58.
    b->cache = ((address - 12u * save.blocks_made) % save.cache_size) / 4;
    save.blocks_made++;
  }
  b->count = count;
  b->min_line = save.current_line;
  // Outside zalto mode a block opens at a profiling call, and the instruction before that call was
  // already counted in the previous block. It is part of the call sequence, so it is taken out
  // again.
  if (!save.zalto && save.current_block && save.current_block->num_instructions > 0)
    save.current_block->num_instructions--;
  ProcRec *p = save.current_proc;
  // current_block has to be the list's tail whenever the list is not empty; new_proc clears it, so
  // a procedure starts with no blocks.
  if (!p->block_list) p->block_list = b;
  else save.current_block->next = b;
  save.current_block = b;
  p->blocks++;
}

void do_callgraph_stuff(uint32_t count, uint32_t target) {
  // A target the walk has not reached yet gets a nameless record here, which new_proc later finds
  // by address and fills in, callers kept.
  ProcRec *callee = find_proc(target);
  call_arena.emplace_back();
  CallRec *c = &call_arena.back();
  c->the_line = save.current_line;
  c->count = count;
  c->next = callee->callers;
  callee->callers = c;
  callee->caller_records++;
  callee->calls_in += count;
  ProcRec *me = save.current_proc;
  // The callee keeps one record per call site, the caller one per distinct callee. Two calls to
  // the same procedure with counts 3 and 4 make two CallRecs but a single ChildRec with count 7.
  for (ChildRec *k = me->children; k; k = k->next)
    if (k->callee == callee) {
      k->count += count;
      return;
    }
  child_arena.emplace_back();
  ChildRec *k = &child_arena.back();
  k->callee = callee;
  k->count = count;
  k->next = me->children;
  me->children = k;
}

// Hands an alternate entry's lines, blocks and totals to the last main entry. The current line
// must have been left first, or its figures would be missing from the sums. Callers, children and
// invocation counts stay with the alternate entry.
void coalesce() {
  ProcRec *a = save.current_proc, *m = save.last_nonalternate;
  if (!m) return;  // an alternate entry before any main entry keeps its own figures
  std::printf("%s is an alternate entry within %s (%s)\n", a->name, m->name, m->file);
  if (a->line_list) {
    LineRec *last = m->line_list;
    while (last && last->next) last = last->next;
    if (last) {
      last->next = a->line_list;
      a->line_list->prev = last;
    } else {
      m->line_list = a->line_list;
    }
    // Call records point at these same lines, so from here on they lead to the main entry.
    for (LineRec *l = a->line_list; l; l = l->next) l->proc = m;
  }
  if (a->block_list) {
    BlockRec *last = m->block_list;
    while (last && last->next) last = last->next;
    if (last) last->next = a->block_list;
    else m->block_list = a->block_list;
  }
  m->samples += a->samples;
  add64(m->cycles, a->cycles);
  m->lines += a->lines;
  m->blocks += a->blocks;
  m->instructions += a->instructions;
  // Emptied so that nothing is counted under both procedures.
  a->line_list = nullptr;
  a->block_list = nullptr;
  a->samples = 0;
  a->cycles[0] = a->cycles[1] = 0;
  a->lines = a->blocks = a->instructions = 0;
}

// Samples of the cells up to byte offset d from the text start.
uint32_t get_pc_samples(uint32_t d) {
  const double s = stats.files.text_per_cell;
  // Rounds up to whole cells of text_per_cell + 2 bytes. With text_per_cell 2, offset 9 gives (9 +
  // 3) / 4 = 3 cells, so a cell shared by two procedures goes to the earlier one.
  uint64_t cells = uint64_t((double(d) + s + 1) / (s + 2));
  uint64_t max_cells = plat::ub32(stats.files.first_header + 12) / 2;
  // The header's sample size is in bytes, two per cell. The limit lets finish_instr ask for
  // everything left by passing a huge offset.
  if (cells > max_cells) cells = max_cells;
  if (cells <= save.cells_done) return 0;
  uint32_t n = uint32_t(cells - save.cells_done);
  save.cells_done = uint32_t(cells);
  uint32_t total = 0;
  std::vector<uint16_t> acc(n, 0);
  for (FILE *f : stats.files.samples) {
    std::vector<unsigned char> buf(size_t(n) * 2);
    // read_failed tells a short file from a system error by errno, so a stale value must not
    // survive to that point.
    errno = 0;
    if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) read_failed("profile data file");
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t v = plat::ub16(buf.data() + 2 * i);
      total += v;
      acc[i] = uint16_t(acc[i] + v);
    }
  }
  if (stats.files.merge1)
    for (uint32_t i = 0; i < n; ++i) {
      unsigned char b[2];
      plat::pb16(b, acc[i]);
      if (std::fwrite(b, 1, 2, stats.files.merge1) != 2) {
        std::fflush(stdout);
        std::perror("merge output file");
        std::exit(1);
      }
    }
  return total;
}

// The count area's word for the profiling call at pc, summed over the files.
uint32_t slot_count(uint32_t pc) {
  uint32_t sample_bytes = plat::ub32(stats.files.first_header + 12);
  uint32_t count_bytes = plat::ub32(stats.files.first_header + 16);
  // Needs pc at or above the text start, which new_instruction checks. A call 32 bytes into the
  // text uses slot (32 + 8) / 8 = 5, found 20 bytes into the count area.
  uint64_t slot = (uint64_t(pc) - save.text_start + 8) / 8;
  if (slot >= count_bytes / 4) return 0;
  long off = long(20 + uint64_t(sample_bytes) + 4 * slot);
  uint32_t sum = 0;
  for (CountStream &c : stats.files.counts) {
    uint32_t v;
    errno = 0;
    if (std::fseek(c.f, off, SEEK_SET) != 0 || !read_word(c.f, plat::kBig, v)) read_failed("profile data file");
    sum += v;
  }
  // The sum goes to the same offset as in the input files, so the merged file keeps their layout.
  if (stats.files.merge2) {
    unsigned char b[4];
    plat::pb32(b, sum);
    if (std::fseek(stats.files.merge2, off, SEEK_SET) != 0 || std::fwrite(b, 1, 4, stats.files.merge2) != 4) {
      std::fflush(stdout);
      std::perror("merge output file");
      std::exit(1);
    }
  }
  return sum;
}

int compare_addr(const void *key, const void *elem) {
  uint32_t a = *static_cast<const uint32_t *>(key);
  uint32_t b = (*static_cast<ProcRec *const *>(elem))->address;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

InitResult init_instr(Options &o, int nprocs, uint32_t mcount, uint32_t text_base, uint32_t eprol, uint32_t etext,
                      uint32_t hash, uint32_t text_size) {
  opts = &o;
  save = Save();
  // If either bound is unknown, the range is passed on as 0 rather than as a meaningless
  // difference.
  uint32_t range = (eprol == 0xFFFFFFFFu || etext == 0xFFFFFFFFu) ? 0 : etext - eprol;
  stats.files = open_files(o, range, hash, text_size);
  save.zalto = o.word[kZalto] != 0;
  save.debug = o.word[kDebug] != 0;
  save.cache_size = o.word[kBlocks];
  save.kinds = stats.files.kinds;
  // Sample cells are counted from eprol, so with sample files the offsets must start there too.
  save.text_start = stats.files.samples.empty() ? text_base : eprol;
  InitResult r;
  r.samples = (save.kinds & kKindSamples) && !stats.files.samples.empty();
  r.kind = (save.kinds & kKindBlockCounts) ? 3 : (save.kinds & kKindInvocations) ? 2 : 1;
  // The counts are reached through the calls to mcount, which cannot be recognised without its
  // address.
  if (!save.zalto && (save.kinds & (kKindInvocations | kKindBlockCounts)) && mcount == 0xFFFFFFFFu) {
    std::fflush(stdout);
    std::fputs("Cannot find the value of 'mcount' in the symbol table\n", stderr);
    std::exit(1);
  }
  // The exact jal word that calls mcount: for address 0x00400200 the field is 0x100080 and the
  // word 0x0C100080.
  save.mcount_jal = (3u << 26) | ((mcount >> 2) & 0x3FFFFFFu);
  for (const CountStream &c : stats.files.percounts) {
    std::vector<uint32_t> w;
    uint32_t v;
    while (read_word(c.f, c.order, v)) w.push_back(v);
    percount_words.push_back(std::move(w));
  }
  // Has to come before the first get_next_bb, because the check reads the same stream and then
  // rewinds it.
  if (save.zalto && stats.files.addrs) check_addrs(text_size / 4);
  if (save.zalto) get_next_bb();
  stats.procs.reserve(size_t(nprocs > 0 ? nprocs : 1));
  return r;
}

ProcRec *find_proc(uint32_t address) {
  ProcRec **base = stats.procs.data();
  auto *at = static_cast<ProcRec **>(psearch(&address, base, stats.procs.size(), sizeof(ProcRec *), compare_addr));
  size_t pos = size_t(at - base);
  // On a miss, pos serves as the insertion point, which keeps procs ordered by address. Insertion
  // moves the pointers in the vector, but not the ProcRecs in the arena.
  if (pos < stats.procs.size() && stats.procs[pos]->address == address) return stats.procs[pos];
  proc_arena.emplace_back();
  ProcRec *p = &proc_arena.back();
  p->address = address;
  stats.procs.insert(stats.procs.begin() + long(pos), p);
  if (save.debug) std::fprintf(stderr, "Creating proc at %#lx\n", static_cast<unsigned long>(address));
  return p;
}

void new_proc(const char *file, const char *name, uint32_t address, uint32_t gmask, uint32_t fmask, int excluded,
              int alternate) {
  if (save.debug) std::fprintf(stderr, "new_proc %s %s %#lx\n", file, name, static_cast<unsigned long>(address));
  ProcRec *cur = save.current_proc;
  // A second name for the current address only renames the record; its lines, counts and position
  // in the walk carry on.
  if (cur && cur->address == address) {
    std::printf("%s and %s (%s) synonymous: using latter\n", name, cur->name, cur->file);
    cur->name = name;
    cur->file = file;
    return;
  }
  if (cur) {
    // The samples up to the new procedure belong to the one just finished. The comparison keeps
    // the offset from going below zero.
    if (!save.zalto && !stats.files.samples.empty() && (save.kinds & kKindSamples) &&
        save.text_start < address - 4)
      cur->samples += get_pc_samples(address - 4 - save.text_start);
    // The order matters: the last line's figures must be in the procedure before coalesce moves
    // its totals.
    if (save.current_line) leave_line();
    if (cur->is_alternate) coalesce();
  }
  ProcRec *p = find_proc(address);
  p->name = name;
  p->file = file;
  p->gmask = gmask;
  p->fmask = fmask;
  p->excluded = excluded;
  p->is_alternate = alternate;
  if (!alternate) save.last_nonalternate = p;
  save.current_proc = p;
  save.current_line = nullptr;
  save.current_block = nullptr;
  // Instructions ahead of the procedure's first block are charged nothing rather than the previous
  // procedure's count.
  save.bbcount = 0;
  save.pc = address;
  save.skip = false;
  // Passes over blocks in text that belongs to no procedure. Without this, zal_instruction would
  // take the first leftover block for a damaged file.
  if (save.zalto)
    while (address > save.next_bb_addr) get_next_bb();
}

void new_line(uint32_t n) {
  if (save.debug) std::fprintf(stderr, "new_line %u pc=%#lx\n", n, static_cast<unsigned long>(save.pc));
  ProcRec *p = save.current_proc;
  if (!p->line_list) {
    p->line_list = save.current_line = make_line(n);
    return;
  }
  LineRec *l = save.current_line;
  if (!l) l = p->line_list;
  if (l->line == 0 && save.current_line) {
    l->line = n;
    return;
  }
  if (l->line == n) {
    save.current_line = l;
    return;
  }
  if (save.current_line) leave_line();
  LineRec *found = nullptr, *after = nullptr;  // after: the record the new one follows
  for (LineRec *q = p->line_list; q; q = q->next) {
    if (q->line == n) {
      found = q;
      break;
    }
    if (q->line < n) after = q;
  }
  if (found) {
    save.current_line = found;
    revisit_line();
    return;
  }
  LineRec *nl = make_line(n);
  if (!after) {
    nl->next = p->line_list;
    p->line_list->prev = nl;
    p->line_list = nl;
  } else {
    nl->prev = after;
    nl->next = after->next;
    if (after->next) after->next->prev = nl;
    after->next = nl;
  }
  save.current_line = nl;
}

static uint32_t line_no() { return save.current_line ? save.current_line->line : 0; }

bool new_instruction(uint32_t word) {
  if (save.skip) {
    save.skip = false;
    save.pc += 4;
    return false;
  }
  if (!save.current_line) new_line(0);
  uint32_t opcode = word >> 26;
  // A jal holds 26 bits of word address and takes the top four bits from pc: at 0x00400010, word
  // 0x0C100080 calls 0x00400200.
  uint32_t target = (save.pc & 0xF0000000u) | ((word & 0x3FFFFFFu) << 2);
  bool is_mcount = word == save.mcount_jal;
  if (!is_mcount) {
    // Only jal names its target in the word; a call through a register adds nothing to the call
    // graph.
    if (opcode == 3) do_callgraph_stuff(save.bbcount, target);
    if (save.debug)
      std::fprintf(stderr, "Adding %u * %u cycles to line %u at pc %#lx\n", save.bbcount, 1u, line_no(),
                   static_cast<unsigned long>(save.pc));
    uint32_t c[2];
    profutil::mul64(c, 1, save.bbcount);
    add64(save.current_line->cycles, c);
    save.current_line->instructions++;
    if (save.current_block) save.current_block->num_instructions++;
  } else if (save.kinds & (kKindInvocations | kKindBlockCounts)) {
    // The instruction before the call belongs to the profiling sequence.
    LineRec *l = save.current_line;
    // Undoes the charge for the instruction before the call. This must happen while bbcount still
    // holds the old block's count, which slot_count is about to replace.
    uint32_t c[2] = {save.bbcount, 0};
    if (l->cycles[1] || l->cycles[0] >= save.bbcount) sub64(l->cycles, c);
    if (l->instructions) l->instructions--;
    if (save.text_start < save.pc) {
      save.bbcount = slot_count(save.pc);
      new_block(save.pc - 4, save.bbcount);
    }
    ProcRec *p = save.current_proc;
    // The first count met in a procedure is taken as its number of invocations; later blocks leave
    // it alone.
    if (!p->entered) {
      p->own_invocations = save.bbcount;
      p->entered = 1;
    }
    if (save.debug)
      std::fprintf(stderr, "bb %u pc %#lx line %u\n", save.bbcount, static_cast<unsigned long>(save.pc + 8),
                   line_no());
    save.skip = true;
  }
  save.pc += 4;
  return is_mcount;
}

bool zal_instruction(uint32_t word) {
  if (!save.current_line) new_line(0);
  uint32_t opcode = word >> 26;
  uint32_t target = (save.pc & 0xF0000000u) | ((word & 0x3FFFFFFu) << 2);
  uint32_t extra = 0;
  uint32_t idx = (save.pc - save.text_start) / 4;
  for (const std::vector<uint32_t> &w : percount_words)
    if (idx < w.size()) extra += w[idx];
  // The walk should meet each block start exactly. Having passed one means that the addresses do
  // not match this text.
  if (save.pc > save.next_bb_addr) damaged("the bbaddrs file does not fit the executable's text");
  if (save.pc == save.next_bb_addr) {
    // Taken before get_next_bb, which overwrites the lookahead with the following block.
    save.bbcount = save.next_bb_count;
    get_next_bb();
    new_block(save.pc, save.bbcount);
    ProcRec *p = save.current_proc;
    if (!p->entered) {
      p->own_invocations = save.bbcount;
      p->entered = 1;
    }
    if (save.debug)
      std::fprintf(stderr, "bb %u pc %#lx line %u\n", save.bbcount, static_cast<unsigned long>(save.pc), line_no());
  }
  // Comes after the block change, so a jal that opens a block is recorded with that block's count.
  if (opcode == 3) do_callgraph_stuff(save.bbcount, target);
  // One cycle per execution, plus the extra figures for this very instruction: a count of 100 and
  // an extra of 7 charge 107.
  uint32_t c[2] = {save.bbcount, 0};
  uint32_t e[2] = {extra, 0};
  add64(save.current_line->cycles, c);
  add64(save.current_line->cycles, e);
  save.current_line->instructions++;
  if (save.current_block) save.current_block->num_instructions++;
  save.pc += 4;
  return false;
}

Statistics &finish_instr() {
  ProcRec *cur = save.current_proc;
  if (cur) {
    // The last procedure gets the samples up to the end of the sampled
    // range, and is coalesced like any other alternate entry.
    if (!save.zalto && !stats.files.samples.empty() && (save.kinds & kKindSamples))
      cur->samples += get_pc_samples(0xFFFFFFF0u);
    if (save.current_line) leave_line();
    save.current_line = nullptr;
    if (cur->is_alternate) coalesce();
  }
  if (save.debug) {
    for (size_t i = 0; i < stats.procs.size(); ++i) {
      ProcRec *p = stats.procs[i];
      std::fprintf(stderr, "%u %s, f=%s, addr=%x, s=%u, oi=%u, ci=%u c=%u, m=%u l=%u i=%u\n", unsigned(i),
                   p->name ? p->name : "?", p->file ? p->file : "?", p->address, p->samples, p->own_invocations,
                   p->calls_in, p->cycles[0], unsigned(p->entered), p->lines, p->instructions);
      for (LineRec *l = p->line_list; l; l = l->next)
        std::fprintf(stderr, "line %u in proc at %x, instr %u cycles %.0f\n", l->line, p->address, l->instructions,
                     d64(l->cycles));
      for (CallRec *c = p->callers; c; c = c->next)
        std::fprintf(stderr, "caller at line %u, calls %u\n", c->the_line ? c->the_line->line : 0xFFFFFFFFu,
                     c->count);
    }
  }
  // Covers every record, so a call target that the walk never reached ends up with 0 invocations.
  for (ProcRec *p : stats.procs) p->invocations = p->own_invocations;
  return stats;
}

void reset_accum() {
  // A count stream of a sample file may be the sample stream itself.
  Files &f = stats.files;
  // The set holds a shared stream once, so it is closed once; files that were not opened appear as
  // null and are passed over.
  std::set<FILE *> open{f.feedback, f.merge1, f.merge2, f.addrs};
  open.insert(f.samples.begin(), f.samples.end());
  for (const CountStream &c : f.counts) open.insert(c.f);
  for (const CountStream &c : f.percounts) open.insert(c.f);
  for (FILE *h : open)
    if (h) std::fclose(h);
  stats = Statistics();
  opts = nullptr;
  save = Save();
  line_arena.clear();
  block_arena.clear();
  call_arena.clear();
  child_arena.clear();
  proc_arena.clear();
  percount_words.clear();
}

}  // namespace vornic
