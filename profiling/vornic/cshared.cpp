// vornic for call-shared programs: the per-object address and count files
// and the listings made by walking each object's procedures, charging their
// blocks and following their line numbers.
#include "cshared.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/symnav.h"
#include "libobj/symrec.h"
#include "platform/endian.h"
#include "platform/gptab.h"
#include "process.h"
#include "profmsg.h"

namespace vornic {

namespace {

// Loads and checks each object's block addresses and counts, then spreads the counts over its
// procedures and source lines and prints listings by cycles, calls and lines. do_zalto drives it:
// load_info fills a Zalprof for every object before get_info walks any of them, and the print
// functions run once all objects are charged. The walk shares the global W, whose totals,
// procedures and lines span the program while its block list and cursor belong to the object at
// hand. Blocks are handed out by a cursor that only moves forward, so procedures are expected in
// ascending address order.
constexpr uint32_t kAddrsMagic = 0x0F0E0010, kCountsMagic = 0x0F0E0011;

// error ends the run; the exit keeps the compiler sure of it.
#define fail(...) (profmsg::error(__VA_ARGS__), std::exit(1))

// The object's text range as instruction words: for ELF every executable
// section, gaps included; for COFF .text, .init and .fini in a row.
bool text_words(obj *ob, uint32_t *base, std::vector<uint32_t> *words) {
  if (obj_otype(ob) == OT_ELF) return elf_text_range(ob, base, words);
  if (obj_otype(ob) != OT_COFF) fail("Bad obj type");
  words->clear();
  const plat::Codec &c = obj_codec(ob);
  bool first = true;
  // .text must be there, as it sets the base; the other two may be absent.
  for (const char *name : {".text", ".init", ".fini"}) {
    unsigned char *h = obj_find_section(ob, name);
    if (!h) {
      if (first) return false;
      continue;
    }
    uint32_t addr = section_vaddr(ob, h), size = section_size(ob, h);
    if (first) *base = addr;
    first = false;
    const unsigned char *raw = section_raw(ob, h);
    // Word k must lie at base + 4 * k, since blocks and procedures are located by index. After a
    // .text of 0x100 words at 0x400000, the next section has to start at 0x400400.
    if (size % 4 || uint64_t(addr) != uint64_t(*base) + 4 * words->size() || (size && !obj_contains(ob, raw, size)))
      return false;
    for (uint32_t k = 0; k < size; k += 4) words->push_back(c.r32(raw + k));
  }
  return true;
}

// The size comes from the caller; a file that yields fewer bytes fails.
bool read_whole(const std::string &name, std::vector<unsigned char> &out, long size) {
  FILE *f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  out.resize(size_t(size));
  bool ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  std::fclose(f);
  return ok;
}

// ------------------------------------------------------------ listing ----

struct PRec {
  int flags = 0;  // bit 0: alternate entry of the one before; bit 1: has alternates
  uint32_t blocks = 0, executed_instructions = 0, executed_blocks = 0;
  uint32_t invocations = 0;
  // Index in the line table where this procedure's records begin; searches for a line stop there.
  long first_line = 0;
  obj *ob = nullptr;
  long index = 0;
  uint32_t instructions = 0;
  double cycles = 0;
  long lowest = -1;
  std::string name, file, display;
};

struct LRec {
  double cycles = 0;
  // Points into W.procs, which therefore must not be resized once lines are being charged.
  PRec *proc = nullptr;
  long line = 0;
  bool flag = false;  // not above the highest line appended before it
  uint32_t count = 0;  // distinct executed instructions, 24 bits
};

struct Block {
  uint32_t start = 0, end = 0;  // instruction indices
  uint32_t count = 0;
};

// State of one run. Totals, procs and lines build up over all objects, whereas z, blocks, cur,
// first_proc and nprocs are set afresh by get_info for each.
struct Walk {
  const Options *o = nullptr;
  std::vector<PRec> procs;
  std::vector<LRec> lines;
  // Sum of the objects' line counts, used as an upper limit on the line table and not to allocate
  // it.
  long maxlines = 0;
  double cycles = 0, calls = 0;
  uint32_t executed_blocks = 0;
  // The object at hand.
  const Zalprof *z = nullptr;
  std::vector<Block> blocks;
  size_t cur = 0;
  long first_proc = 0, nprocs = 0;
};

Walk W;

PRec &rec(long ipd) { return W.procs[size_t(ipd)]; }

uint32_t addr_of(long word) { return W.z->text_start + 4 * uint32_t(word); }

// The block that holds an address, or the number of blocks.
size_t block_holding(uint32_t address) {
  uint32_t w = (address - W.z->text_start) / 4;
  // The end is exclusive, so a block with equal start and end holds no address.
  for (size_t k = 0; k < W.blocks.size(); ++k)
    if (W.blocks[k].start <= w && w < W.blocks[k].end) return k;
  return W.blocks.size();
}

std::string base_name(obj *ob, long i) {
  const char *n = symbol_name(ob, procedure_symbol(ob, i));
  if (n) return n;
  char buf[32];
  std::snprintf(buf, sizeof buf, "proc_at_0x%x", uint32_t(procedure_address(ob, i)));
  return buf;
}

bool in_text(long address) {
  // -1 stands for an unknown address. The length in bytes is computed in 64 bits so that it cannot
  // wrap for a large text.
  return address != -1 && uint32_t(address) >= W.z->text_start &&
         uint32_t(address) - W.z->text_start < 4 * uint64_t(W.z->text_words) && address % 4 == 0;
}

// Gives procedure i its names and, for a main entry, the blocks from its address up to the next
// main entry. Entries must be handled in ascending order: a main entry marks its alternates and
// sets their invocations before their own turn comes.
void get_procedure_info(obj *ob, long i) {
  PRec &p = rec(i);
  p.ob = ob;
  p.index = i;
  const long last = W.first_proc + W.nprocs;
  const long address = procedure_address(ob, i);
  // The alternate entries that follow a main entry are known before it is
  // named, so that entries sharing its address join its name.
  long next = i + 1;
  // An entry with an address and line numbers but no highest line counts as an alternate one. The
  // first entry that does not fit this ends the run.
  if (!(p.flags & 1)) {
    for (; next < last; ++next) {
      long a = procedure_address(ob, next);
      if (a == -1 || procedure_lnhigh(ob, next) != -1 || procedure_iline(ob, next) == -1) break;
      rec(next).flags |= 1;
      p.flags |= 2;
    }
  }
  p.name = base_name(ob, i);
  if (p.flags) {
    // Entries at one address become a single name, such as a/b.
    for (long j = i + 1; j < last && (rec(j).flags & 1) && procedure_address(ob, j) == address; ++j)
      p.name += "/" + base_name(ob, j);
  }
  const char *f = file_name(ob, procedure_to_file(ob, i));
  p.file = f ? f : "";
  p.display = p.name + " (" + p.file + ")";
  p.lowest = procedure_lnlow(ob, i);
  // The main entry has already set this entry's invocations and takes its blocks, so only the
  // names were needed.
  if (p.flags & 1) return;

  if (address == -1) fail("cannot get address for procedure %d in %s\n", int(i), obj_name(ob));
  // A procedure outside the object's text owns no blocks.
  if (!in_text(address)) return;
  const uint32_t s = (uint32_t(address) - W.z->text_start) / 4;

  // Blocks that end at or before the procedure belong to nobody.
  double skipped = 0;
  long first_ran = -1;
  // The cursor never goes back, so each block is passed over or charged at most once. Passed
  // blocks that did run are added up for the warning.
  while (W.cur < W.blocks.size() && W.blocks[W.cur].end <= s) {
    const Block &b = W.blocks[W.cur];
    if (b.count) {
      if (first_ran < 0) first_ran = long(b.start);
      skipped += double(b.count) * (b.end - b.start);
    }
    ++W.cur;
  }
  if (first_ran >= 0) {
    // If the cursor ran off the end, the last block supplies the address for the message.
    size_t at = W.cur < W.blocks.size() ? W.cur : W.blocks.size() - 1;
    profmsg::warning("skipped executed basic blocks from 0x%x up to 0x%x for %d cycles\n", addr_of(first_ran),
                     addr_of(W.blocks[at].start), int(skipped));
  }
  if (W.cur < W.blocks.size() && s < W.blocks[W.cur].start)
    profmsg::warning("missing basic blocks from 0x%x up to 0x%x\n", uint32_t(address), addr_of(W.blocks[W.cur].start));

  // Its alternate entries, and its end.
  uint32_t e = W.z->text_words;
  for (long j = i + 1; j < last; ++j) {
    long a = procedure_address(ob, j);
    if (rec(j).flags & 1) {
      if (in_text(a)) {
        size_t k = block_holding(uint32_t(a));
        if (k < W.blocks.size()) {
          // An alternate entry was entered as often as the block holding its address ran.
          rec(j).invocations = W.blocks[k].count;
          W.calls += W.blocks[k].count;
        }
      }
      continue;
    }
    if (in_text(a)) e = (uint32_t(a) - W.z->text_start) / 4;
    break;
  }
  // Entries sharing the main entry's address are the main entry.
  for (long j = i + 1; j < last && (rec(j).flags & 1) && procedure_address(ob, j) == address; ++j) {
    // The main entry takes the count of this same block below. Leaving it here as well would count
    // those calls twice.
    W.calls -= rec(j).invocations;
    rec(j).invocations = 0;
  }

  if (W.cur < W.blocks.size()) {
    p.invocations = W.blocks[W.cur].count;
    W.calls += p.invocations;
  }
  p.first_line = long(W.lines.size());
  const long iline = procedure_iline(ob, i);
  // Puts the line reader at the procedure's first instruction; from there next_line gives one line
  // per instruction.
  if (iline != -1) set_line(ob, procedure_to_file(ob, i), i, iline);
  if (W.o->word[kProcedures]) std::printf("%s\n", p.display.c_str());

  long highest = p.lowest;
  int number = 0;
  for (; W.cur < W.blocks.size(); ++W.cur) {
    const Block &b = W.blocks[W.cur];
    // Only blocks wholly inside the procedure are charged. The cursor stays on the first one that
    // is not, for the next procedure to consider.
    if (b.start < s || b.end > e) break;
    const uint32_t words = b.end - b.start;
    p.instructions += words;
    // Every instruction in a block runs as often as the block: a count of 5 over 3 words is 15
    // cycles.
    p.cycles += double(b.count) * words;
    W.cycles += double(b.count) * words;
    p.blocks++;
    if (b.count) {
      p.executed_instructions += words;
      p.executed_blocks++;
      W.executed_blocks++;
    }
    if (W.o->word[kProcedures]) std::printf("\tBlock #%d has %d counts\n", number, int(b.count));
    ++number;
    if (iline == -1) continue;
    for (uint32_t k = 0; k < words; ++k) {
      // Read even for a block that never ran, because skipping one would shift the lines of all
      // later instructions.
      long ln = next_line();
      if (!b.count) continue;
      long found = -1;
      for (long r = long(W.lines.size()) - 1; r >= p.first_line; --r) {
        if (W.lines[size_t(r)].line == ln) {
          found = r;
          break;
        }
        // An unflagged record was above everything appended before it, so if it is below ln, no
        // earlier record can match. With 10, 12, 11 (flagged) and 20, a search for 15 passes 20
        // and 11 and stops at 12.
        if (!W.lines[size_t(r)].flag && W.lines[size_t(r)].line < ln) break;
      }
      if (found < 0) {
        if (long(W.lines.size()) >= W.maxlines) fail("overrun line table\n");
        LRec l;
        l.proc = &p;
        l.line = ln;
        l.flag = !(ln > highest);
        if (ln > highest) highest = ln;
        W.lines.push_back(l);
        found = long(W.lines.size()) - 1;
      }
      // Looked up by index after the append, since push_back may have moved the records.
      LRec &l = W.lines[size_t(found)];
      // Each instruction is visited once, so cycles grows by its executions and count by one.
      l.cycles += b.count;
      l.count = (l.count + 1) & 0xFFFFFF;
    }
  }
}

void get_info(obj *ob, const Zalprof &z) {
  W.z = &z;
  W.blocks.clear();
  W.cur = 0;
  // An entry 0 after the first is a taken-branch counter, not a block.
  std::vector<size_t> at;
  // Keeps positions, not addresses, so that each block can still find its own count after the
  // zeros are dropped.
  for (size_t k = 0; k < z.nblocks; ++k)
    if (k == 0 || z.addrs[k] != 0) at.push_back(k);
  for (size_t j = 0; j < at.size(); ++j) {
    Block b;
    b.start = z.addrs[at[j]];
    // A block runs to the start of the next one, the last to the end of the text. Entries 0, 4, 0,
    // 9 with 12 words make blocks 0-4, 4-9 and 9-12, with counts from positions 0, 1 and 3.
    b.end = j + 1 < at.size() ? z.addrs[at[j + 1]] : z.text_words;
    b.count = z.counts[at[j]];
    W.blocks.push_back(b);
  }
  W.first_proc = ob->o_procedure_base;
  W.nprocs = 0;
  if (unsigned char *hp = obj_phdrr(ob)) {
    // An object without a symbolic header has no procedures to charge, so its blocks go unlisted.
    HDRR h;
    h.read(hp, obj_codec(ob));
    W.nprocs = h.ipdMax > 0 ? h.ipdMax : 0;
  }
  for (long i = W.first_proc; i < W.first_proc + W.nprocs; ++i) get_procedure_info(ob, i);
}

const char *const kRule78 = "------------------------------------------------------------------------------\n";

void box(std::initializer_list<const char *> lines) {
  std::printf("\n\f\n%s", kRule78);
  // Padding to 74 plus the stars and spaces makes 78 columns, the width of the rule.
  for (const char *l : lines) std::printf("* %-74s *\n", l);
  std::printf("%s", kRule78);
}

void name_and_line(const PRec &p) {
  std::printf(" %s (%s", p.name.c_str(), p.file.c_str());
  if (p.lowest != 0 && p.lowest != -1) std::printf(" line %ld", p.lowest);
  std::printf(")\n");
}

// Descending by a figure; equal figures keep the program's procedure order.
template <class T, class Key>
std::vector<T *> sorted_desc(std::vector<T> &v, Key key) {
  // Sorts pointers and leaves the table in place, so LRec::proc stays valid; the table must not
  // grow while the result is in use.
  std::vector<T *> r;
  for (T &x : v) r.push_back(&x);
  std::stable_sort(r.begin(), r.end(), [&](const T *a, const T *b) { return key(*a) > key(*b); });
  return r;
}

void print_cycles() {
  box({"-p[rocedures] using basic block counts;", " sorted in descending order by number of cycles per procedure;",
       " unexecuted procedures are excluded;", " cycle/inst column contains cycles divided by the static inst count;"});
  std::printf("\n%.0f cycles\n\n", W.cycles);
  std::printf("%10s %7s %6s", "cycles", "%cycles", "cum %");
  std::printf(" %10s %6s %s\n", "cycles", "cycles", "procedure (file)");
  std::printf(" %35s %6s\n\n", "/call", "/inst");
  double sum = 0;
  for (PRec *p : sorted_desc(W.procs, [](const PRec &r) { return r.cycles; })) {
    // Zeros sort last, so the first one ends the listing. It also means that the division by
    // W.cycles is not reached when nothing ran.
    if (p->cycles == 0) break;
    double pc = p->cycles * 100 / W.cycles;
    sum += pc;
    std::printf("%10.0f %7.2f %6.2f", p->cycles, pc, sum);
    // Rounds up: 10 cycles over 3 calls gives (10 + 3 - 1) / 3 = 4. With no known calls there is
    // nothing to divide by.
    if (p->invocations) std::printf(" %10u", uint32_t((p->cycles + p->invocations - 1) / p->invocations));
    else std::printf(" %10c", '?');
    if (p->instructions) std::printf(" %6u", uint32_t((p->cycles + p->instructions - 1) / p->instructions));
    else std::printf(" %6c", '?');
    name_and_line(*p);
  }
}

void print_calls() {
  box({"-p[rocedures] using invocation counts;", " sorted in descending order by number of calls per procedure;",
       " unexecuted procedures are excluded;", " inst column is a static number of instructions;",
       " %coverage column contains the percent inst executed;"});
  std::printf("\n%.0f calls\n\n", W.calls);
  std::printf("%10s %7s %7s %9s %9s %s\n\n", "calls", "%calls", "cum%", "inst", "%coverage", "procedure (file)");
  double sum = 0;
  for (PRec *p : sorted_desc(W.procs, [](const PRec &r) { return r.invocations; })) {
    // An alternate entry owns no instructions of its own.
    if (!p->invocations || (!p->executed_instructions && !(p->flags & 1))) break;
    double pc = p->invocations * 100.0 / W.calls;
    sum += pc;
    std::printf("%10u %7.2f %7.2f", p->invocations, pc, sum);
    // Its instructions are counted under the main entry, so a coverage figure would have no base
    // here.
    if (p->flags & 1) std::printf(" %9s %8s", "alternate", "entry");
    else std::printf(" %9u %9.2f", p->instructions, p->executed_instructions * 100.0 / p->instructions);
    name_and_line(*p);
  }
}

void print_lines() {
  box({"-h[eavy] using basic block counts;", " sorted in descending order by number of cycles per line;",
       " unexecuted lines are excluded;", " inst column contains distinct executed instructions for this line;"});
  std::printf("\n%-40s %6s %5s %10s %6s %6s\n\n", "procedure (file)", "line", "inst", "cycles", "%", "cum %");
  double sum = 0;
  for (LRec *l : sorted_desc(W.lines, [](const LRec &r) { return r.cycles; })) {
    if (l->cycles == 0) break;
    double pc = l->cycles * 100 / W.cycles;
    sum += pc;
    std::printf("%-40s %6d %5d %10.0f %6.2f %6.2f\n", l->proc->display.c_str(), int(l->line), int(l->count), l->cycles,
                pc, sum);
  }
}

}  // namespace

// Takes a ring as well as a list that ends in null, and stops on coming back to the start. The
// line counts are added to what maxlines already holds.
int count_objs(objList *list, long *maxlines) {
  int n = 0;
  if (!list) return 0;
  objList *node = list;
  do {
    obj *ob = static_cast<obj *>(node->data);
    ++n;
    if (unsigned char *hp = obj_phdrr(ob)) {
      HDRR h;
      h.read(hp, obj_codec(ob));
      if (h.ilineMax > 0) *maxlines += h.ilineMax;
    }
    node = node->next;
  } while (node && node != list);
  return n;
}

void load_info(const Options &o, obj *ob, Zalprof &z) {
  const std::string name = obj_name(ob);
  z.addrs_name = name + ".Addrs";
  z.counts_name = name + ".Counts";
  if (o.word[kDebug]) std::printf("\tcalculating bbhash\n");
  std::vector<uint32_t> text;
  if (!text_words(ob, &z.text_start, &text)) fail("cannot read %s section\n", ".text");
  z.text_words = uint32_t(text.size());
  // Rotates the hash left by 5 bits and mixes in the word, so the order of the words matters. From
  // 1, word 0x10 gives 0x20 ^ 0x10 = 0x30.
  for (uint32_t w : text) z.hash = ((z.hash << 5) | (z.hash >> 27)) ^ w;

  // The address file, big-endian.
  const char *an = z.addrs_name.c_str();
  struct stat st;
  {
    FILE *f = std::fopen(an, "rb");
    if (!f) fail("cannot open addrs file %s", an);
    std::fclose(f);
  }
  if (stat(an, &st) != 0) fail("cannot stat addrs file %s(%d)", an, 0);
  // Magic, hash and terminator at the least, whole words.
  if (st.st_size < 12 || st.st_size % 4 || st.st_size > 0x7FFFFFF0) fail("cannot read addrs array for file %s", an);
  std::vector<unsigned char> buf;
  if (!read_whole(an, buf, long(st.st_size))) fail("cannot read addrs array for file %s", an);
  if (plat::ub32(buf.data()) != kAddrsMagic) fail("bad magic in addrs file %s(0x%x)", an, plat::ub32(buf.data()));
  // A file made for a different text fails here, before its indices are used on this one.
  if (plat::ub32(buf.data() + 4) != z.hash)
    fail("bad hash in addrs file %s(0x%x expected 0x%x)", an, plat::ub32(buf.data() + 4), z.hash);
  // All words but magic, hash and terminator: 28 bytes give 7 - 3 = 4 entries. The terminator is
  // loaded too, which is why addrs holds one more.
  z.nblocks = uint32_t(st.st_size / 4 - 3);
  z.addrs.resize(z.nblocks + 1);
  for (size_t k = 0; k <= z.nblocks; ++k) z.addrs[k] = plat::ub32(buf.data() + 8 + 4 * k);
  // Block starts lie in the text, in ascending order.
  for (uint32_t k = 0, prev = 0; k < z.nblocks; ++k) {
    uint32_t a = z.addrs[k];
    // Taken-branch entries are left out of the order check, and get_info drops them later.
    if (k && !a) continue;
    if (a > z.text_words || a < prev) fail("bad block index in addrs file %s(0x%x)", an, a);
    prev = a;
  }

  // The count file, in the byte order of the program that wrote it.
  const char *cn = z.counts_name.c_str();
  z.counts.assign(size_t(z.nblocks), 0);
  {
    FILE *f = std::fopen(cn, "rb");
    if (!f) fail("cannot open counts file %s", cn);
    std::fclose(f);
  }
  if (stat(cn, &st) != 0) fail("cannot stat counts file %s(%d)", cn, 0);
  // One count per entry after magic and hash, with no terminator: 4 entries need exactly 24 bytes.
  if (uint64_t(st.st_size) != 4ull * z.nblocks + 8)
    fail("counts file (%s) size (%d) not compatable with addrs file", cn, int(st.st_size));
  if (!read_whole(cn, buf, long(st.st_size))) fail("cannot read zalprof->counts array for file %s", cn);
  uint32_t magic = plat::ub32(buf.data());
  int order = plat::kBig;
  // If the magic only makes sense read the other way round, the file is little-endian, and its
  // hash and counts are read that way too.
  if (magic != kCountsMagic && plat::ul32(buf.data()) == kCountsMagic) order = plat::kLittle, magic = kCountsMagic;
  if (magic != kCountsMagic) fail("bad magic in zalprof->counts file %s(0x%x)", cn, magic);
  uint32_t h = plat::rd32(order, buf.data() + 4);
  if (h != z.hash) fail("bad hash in zalprof->counts file %s(0x%x expected 0x%x)", cn, h, z.hash);
  for (size_t k = 0; k < z.nblocks; ++k) z.counts[k] = plat::rd32(order, buf.data() + 8 + 4 * k);
  if (o.word[kDebug]) std::printf("\t# of basic blocks = %d\n", int(z.nblocks));
}

void do_zalto(const Options &o, objList *list) {
  W = Walk();
  W.o = &o;
  // Counted first so that zal gets its final size at once. The loop below goes by n, because a
  // ring has no null at its end.
  int n = count_objs(list, &W.maxlines);
  std::vector<Zalprof> zal(static_cast<size_t>(n));
  std::vector<obj *> objs;
  long nprocs = 0;
  objList *node = list;
  for (int k = 0; k < n; ++k, node = node->next) {
    obj *ob = static_cast<obj *>(node->data);
    objs.push_back(ob);
    load_info(o, ob, zal[size_t(k)]);
    if (unsigned char *hp = obj_phdrr(ob)) {
      HDRR h;
      h.read(hp, obj_codec(ob));
      // One past the highest procedure number of any object, since the objects' number ranges
      // share one table.
      if (h.ipdMax > 0) nprocs = std::max(nprocs, long(ob->o_procedure_base) + h.ipdMax);
    }
  }
  // Sized in full before get_info runs, because line records keep pointers into it.
  W.procs.assign(size_t(nprocs), PRec());
  // The line table grows as lines are charged: a damaged header may claim
  // far more lines than the object holds.
  if (o.word[kDebug]) profmsg::info("maxlines = %d\n", int(W.maxlines));
  // Starts only when every object's files have passed their checks, so a bad file ends the run
  // before any listing.
  for (int k = 0; k < n; ++k) get_info(objs[size_t(k)], zal[size_t(k)]);
  print_cycles();
  print_calls();
  print_lines();
  std::fflush(stdout);
}

void reset_cshared() { W = Walk(); }

}  // namespace vornic
