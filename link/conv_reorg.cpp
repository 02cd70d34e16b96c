// The instruction reorganizer of converted text: one basic block at a time,
// a dependence graph with latencies and hazards from a fixed timing model,
// then list scheduling with nops only where a hazard or branch delay needs
// them.  All graph state is reset per block through the touched resources.
#include "conv_reorg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "conv_records.h"
#include "globals.h"
#include "platform/disasm.h"
#include "platform/endian.h"
#include "platform/mipsinsn.h"
#include "ucode.h"

namespace {

// ---- the timing model ----
constexpr int add_use = 1, logical_use = 1, shift_use = 1, branch_use = 1, base_use = 1,
              store_use = 1, cop1_use = 1;
// Each operation is modelled by a use time, the cycle in which it needs its operands, and a
// latency until its result can be used. An arc from a definition to a reader gets the definition
// time minus the reader's use time as its delay, with a floor of 1.
constexpr int add_latency = 1, logical_latency = 1, shift_latency = 1;
constexpr int load_latency = 2, fp_load_latency = 2, store_bus_time = 1;
constexpr int multiply_latency = 12, divide_latency = 35, branch_latency = 2;
// Filled in by reorganize_init from the constants above: add_def, logical_def and shift_def become
// 1 + 1 = 2, load_def becomes 1 + 2 = 3, and the three hazards become 2. A zero add_def is how
// reorganize_bb knows the model is not set up yet.
int add_def, logical_def, shift_def, load_def, load_hazard, fp_load_hazard, mtf_hazard;

// ---- resources ----
constexpr int kFpr = 32, kCop = 64, kFcc = 68, kFcsr = 69, kLo = 70, kHi = 71, kMem = 72;
// Memory locations follow the registers in one index space, so kResources must stay kMem +
// kMaxMem, 72 + 256 = 328. A node records at most one location, so a block of kMaxNodes words fits
// in kMaxMem.
constexpr int kResources = 328, kMaxMem = 256, kMaxNodes = 256;
// A base that may alias any other: a register redefined between accesses.
constexpr uint8_t kAnyBase = 255;

struct bb_node;
// An ordering edge from a word to one that must come after it. The delay is in model cycles and
// only steers the choice of the next word, while the hazard is a distance in instruction words
// that nops must enforce if nothing else fills it.
struct arc {
  arc *next;
  uint16_t hazard;
  // Two negative values are special. -1 marks a base increment and a memory access that may swap
  // places if the access's offset is adjusted; it does not count as a predecessor. -2 is plain
  // ordering that does count, but does not raise the successor's ready time.
  int16_t delay;
  bb_node *succ;
};
// One nonzero input word. The field before counts unscheduled predecessors and aftercycles
// estimates the cycles still needed after this word. The field ready is a time in model cycles,
// whereas earliest is a byte address in the output, so the two must not be compared.
struct bb_node {
  uint32_t inst;
  arc *afternodes;
  uint16_t cost, before, aftercycles, ready;
  int64_t earliest;  // -1 once scheduled
  // Words after this one in which its hazard still matters, counted from the word itself. It pads
  // the end of the block, where the reader may be in the next block and has no arc here.
  int32_t maxhazard;
  int32_t index;
};
// A reader of a resource. Because the graph is built backwards, the entries in a list are words
// later in program order than the one being analysed, and they have not yet met the definition
// that feeds them.
struct use_ent {
  use_ent *next;
  int time;
  bb_node *node;
};
struct ready_ent {
  ready_ent *next;
  bb_node *node;
};
struct mem_loc {
  uint8_t base;
  uint8_t size;
  int16_t offset;
};

// Arcs, uses and ready entries come from chunks kept for the run and reused
// from the start by every block.
struct pool {
  // The header sits directly in front of its cap bytes of storage, which is why get starts handing
  // out memory at cur + 1.
  struct chunk {
    chunk *next;
    size_t used, cap;
  };
  chunk *first = nullptr, *cur = nullptr;
  void *get(size_t n) {
    n = (n + 7) & ~size_t(7);
    // A full chunk is left for the next kept one, whose fill count is cleared on entry. A new
    // chunk is allocated only at the end of the list, so a long block's memory is reused by later
    // blocks.
    while (!cur || cur->used + n > cur->cap) {
      if (cur && cur->next) {
        cur = cur->next;
        cur->used = 0;
        continue;
      }
      size_t cap = 16384;
      auto *c = static_cast<chunk *>(allocate_check(long(sizeof(chunk) + cap)));
      c->next = nullptr;
      c->used = 0;
      c->cap = cap;
      if (cur) cur->next = c; else first = c;
      cur = c;
    }
    void *p = reinterpret_cast<char *>(cur + 1) + cur->used;
    cur->used += n;
    return p;
  }
  // Only the first chunk is rewound here, since get clears the others as it reaches them. Arcs,
  // uses and ready entries of the previous block become invalid, so the lists pointing at them
  // must be dropped at the same time, as reset_block does.
  void reset() {
    cur = first;
    if (cur) cur->used = 0;
  }
};
pool mem;

// Filled from the last word of the block to the first, so node 0 is the last nonzero word and
// higher numbers are earlier in the program.
bb_node bbnode[kMaxNodes];
int nnodes;
// With the backward walk, lastdef is the nearest definition later in program order and lastlastdef
// the one after it. The second is needed when an access is allowed to cross the nearest definition
// in use_base.
bb_node *lastdef[kResources], *lastlastdef[kResources];
use_ent *uses[kResources];
bool on_used[kResources], on_defd[kResources];
int defd_registers[kResources], n_defd;
int used_registers[kResources], n_used;
// FP operations that update the control register's status but need no order among themselves. They
// are kept apart from uses so that only an explicit read or write of the register is ordered
// against them.
use_ent *fp_csr_updates;
mem_loc memory_register[kMaxMem];
int n_memory_registers;
bool noalias[32][32];
bool noalias_done;
ready_ent *ready_nodes;
bb_node *branch_node, *sync_node, *last_mul, *current_node, *barrier_node;
bool branch_likely;

[[noreturn]] void internal(const char *what) {
  std::fprintf(stderr, "reorganize: internal: %s\n", what);
  if (telmar_fault_fn) telmar_fault_fn();
  ucode::abort();
}

// This must run before lastdef is written for a resource, since reset_block clears only the
// resources listed here. The flag keeps a resource from being listed twice, so the list cannot
// outgrow kResources.
void touch_def(int r) {
  if (!on_defd[r]) {
    on_defd[r] = true;
    defd_registers[n_defd++] = r;
  }
}
void touch_use(int r) {
  if (!on_used[r]) {
    on_used[r] = true;
    used_registers[n_used++] = r;
  }
}

void remove_ready(bb_node *n) {
  for (ready_ent **p = &ready_nodes; *p; p = &(*p)->next)
    if ((*p)->node == n) {
      *p = (*p)->next;
      return;
    }
}
void push_ready(bb_node *n) {
  auto *e = static_cast<ready_ent *>(mem.get(sizeof(ready_ent)));
  e->node = n;
  e->next = ready_nodes;
  ready_nodes = e;
}

// Sort key of a node's arc list: offset-adjusting arcs first, then the -2 arcs, then the others by
// rising remaining work. The successors' aftercycles are final when their arcs are added, because
// later words are completed first.
long arc_key(const arc *a) {
  if (a->delay == -1) return -2;
  if (a->delay < 0) return -1;
  return long(a->succ->aftercycles) + a->delay;
}
void insert_arc(bb_node *from, arc *a) {
  if (a->delay == -1) {
    a->next = from->afternodes;
    from->afternodes = a;
    return;
  }
  long k = arc_key(a);
  arc **p = &from->afternodes;
  while (*p && arc_key(*p) <= k) p = &(*p)->next;
  a->next = *p;
  *p = a;
}

// Two nodes share at most one arc of each kind, and a repeated dependence only raises its delay
// and hazard. The predecessor count therefore goes up once per arc, matching the single decrement
// when the scheduler walks it.
void add_arc(bb_node *from, bb_node *to, int delay, int hazard) {
  if (from == to) internal("arc to itself");
  for (arc **p = &from->afternodes; *p; p = &(*p)->next) {
    arc *a = *p;
    if (a->succ != to) continue;
    if ((a->delay == -1) != (delay == -1)) continue;
    if (delay > a->delay || hazard > a->hazard) {
      // The arc is taken out and inserted again because a larger delay changes its key. The
      // aftercycles sum in reorganize_bb relies on the sorted order.
      if (delay > a->delay) a->delay = int16_t(delay);
      if (hazard > a->hazard) a->hazard = uint16_t(hazard);
      *p = a->next;
      insert_arc(from, a);
    }
    return;
  }
  auto *a = static_cast<arc *>(mem.get(sizeof(arc)));
  a->delay = int16_t(delay);
  a->hazard = uint16_t(hazard < 0 ? 0 : hazard);
  a->succ = to;
  insert_arc(from, a);
  if (delay != -1) {
    // The successor was put on the ready list when its own analysis ended. Its first predecessor
    // takes it off again, and the scheduler puts it back once the count returns to zero.
    if (to->before == 0) remove_ready(to);
    ++to->before;
  }
}

inline int imax(int a, int b) { return a > b ? a : b; }

void add_use_entry(int r, int t) {
  touch_use(r);
  // A word that reads the register twice (lwl's base that is also the
  // word it merges into) needs it by its earlier read: the later time would
  // let the register's load sit right before it.
  for (use_ent *u = uses[r]; u; u = u->next)
    if (u->node == current_node) {
      if (t < u->time) u->time = t;
      return;
    }
  auto *u = static_cast<use_ent *>(mem.get(sizeof(use_ent)));
  u->time = t;
  u->node = current_node;
  u->next = uses[r];
  uses[r] = u;
}

// Records that the current word writes r. It is ordered before the next definition and before the
// readers gathered since then. Register 0 is skipped because writes to it have no effect on MIPS.
void def_common(int r, int t, int h, bool with_hazard, bool increment) {
  if (r == 0) return;
  bb_node *cur = current_node;
  if (lastdef[r]) add_arc(cur, lastdef[r], 1, 0);
  touch_def(r);
  lastlastdef[r] = lastdef[r];
  lastdef[r] = cur;
  (void)increment;
  // For a load, t = 3 and h = 3 against a reader at time 1 give delay 2 and hazard 2, so one word
  // must stand between them. Without a hazard the arc keeps the order and influences the choice,
  // but causes no nops.
  for (use_ent *u = uses[r]; u; u = u->next)
    if (u->node != cur)
      add_arc(cur, u->node, imax(1, t - u->time), with_hazard ? imax(1, h - u->time) : 0);
  // These readers take their value from this word, so an earlier definition must not be linked to
  // them. It is already kept in front by its arc to this word.
  uses[r] = nullptr;
  if (with_hazard && r == kFcsr) {
    for (use_ent *u = fp_csr_updates; u; u = u->next)
      if (u->node != cur) add_arc(cur, u->node, imax(1, t - u->time), imax(1, h - u->time));
    fp_csr_updates = nullptr;
  }
  // Accesses recorded so far through a general register that is given a new
  // value here used another address: they may alias anything now.
  if (r < 32 && !increment)
    for (int k = 0; k < n_memory_registers; ++k)
      if (memory_register[k].base == r) memory_register[k].base = kAnyBase;
}

void def(int r, int t) { def_common(r, t, 0, false, false); }
void def_with_hazard(int r, int t, int h) { def_common(r, t, h, true, false); }
// Keeps recorded accesses comparable across a base increment. With an increment of 4, a later
// access at offset 0 is at offset 4 from the old base, so its entry becomes 4 and still matches
// earlier accesses at 4.
void def_increment(int r, int t, int imm) {
  if (r == 0) return;
  def_common(r, t, 0, false, true);
  for (int k = 0; k < n_memory_registers; ++k)
    if (memory_register[k].base == r) memory_register[k].offset = int16_t(memory_register[k].offset + imm);
}

// Records a read of r and keeps it in front of the next definition. An instruction that both reads
// and writes a register must call def first: the reverse order would drop its own read from the
// list, and the earlier definition would get no arc to it.
void use_common(int r, int t, int delay, int hazard) {
  if (r == 0) return;
  bb_node *cur = current_node;
  if (lastdef[r] && lastdef[r] != cur) add_arc(cur, lastdef[r], delay, hazard);
  if (r == kFcsr) {
    for (use_ent *u = fp_csr_updates; u; u = u->next)
      if (u->node != cur) add_arc(cur, u->node, 1, 0);
    fp_csr_updates = nullptr;
  }
  add_use_entry(r, t);
}
void use(int r, int t) { use_common(r, t, 1, 0); }
void use_with_defhazard(int r, int t, int h) { use_common(r, t, h, h); }

bool is_increment_of(uint32_t w, int r) {
  uint32_t o = mips::op(w);
  return (o == 8 || o == 9) && int(mips::rs(w)) == r && int(mips::rt(w)) == r;
}

// Lets a memory access and a later addi or addiu of its base change places. The access at 8 before
// an increment of 4 can be issued after it with offset 4. The new offset must fit in 16 bits, and
// register 29 is excluded, so stack accesses stay in front of such an adjustment.
void use_base(int r, int t, int offset) {
  if (r == 0) return;
  bb_node *cur = current_node;
  bb_node *l = lastdef[r];
  if (l && l != cur && r != 29 && is_increment_of(l->inst, r)) {
    int moved = offset - mips::simm16(l->inst);
    if (moved >= -32768 && moved <= 32767) {
      add_arc(l, cur, -1, 0);
      // The access may cross the increment, but not the definition after it, where the base no
      // longer differs by a known amount.
      if (lastlastdef[r] && lastlastdef[r] != cur) add_arc(cur, lastlastdef[r], 1, 0);
      add_use_entry(r, t);
      return;
    }
  }
  use(r, t);
}

// With the same base, the byte ranges decide: 4 bytes at offset 0 and 4 bytes at offset 4 do not
// overlap, as 4 < 0 + 4 fails. With different bases only the noalias table can separate them, and
// kAnyBase conflicts with everything.
bool may_alias(const mem_loc &m, int base, int offset, int size) {
  if (m.base == base && base != kAnyBase)
    return offset < m.offset + m.size && m.offset < offset + size;
  if (m.base < 32 && base < 32 && noalias[m.base][base]) return false;
  return true;
}

int find_or_new_location(int base, int offset, int size, bool *found) {
  for (int k = 0; k < n_memory_registers; ++k) {
    const mem_loc &m = memory_register[k];
    if (m.base == base && m.offset == offset && m.size == size) {
      *found = true;
      return k;
    }
  }
  if (n_memory_registers >= kMaxMem) internal("more than 256 memory locations");
  memory_register[n_memory_registers] = mem_loc{uint8_t(base), uint8_t(size), int16_t(offset)};
  *found = false;
  return n_memory_registers++;
}

// A store is ordered before later loads and stores that may touch the same bytes. Only an exact
// match of base, offset and size lets it take over the location's reader list; for partial
// overlaps the list stays, because other earlier stores may still need those readers.
void def_memory(int base, int offset, int size) {
  bb_node *cur = current_node;
  if (sync_node && sync_node != cur) add_arc(cur, sync_node, 1, 0);
  for (int k = 0; k < n_memory_registers; ++k) {
    if (!may_alias(memory_register[k], base, offset, size)) continue;
    int r = kMem + k;
    if (lastdef[r] && lastdef[r] != cur) add_arc(cur, lastdef[r], 1, 0);
    for (use_ent *u = uses[r]; u; u = u->next)
      if (u->node != cur) add_arc(cur, u->node, imax(1, base_use + store_bus_time - u->time), 0);
  }
  bool found;
  int r = kMem + find_or_new_location(base, offset, size, &found);
  if (found) uses[r] = nullptr;
  touch_def(r);
  lastlastdef[r] = lastdef[r];
  lastdef[r] = cur;
}

// A load is ordered before later stores that may alias it, but not against other loads, so loads
// may pass one another freely.
void use_memory(int base, int offset, int size) {
  bb_node *cur = current_node;
  if (sync_node && sync_node != cur) add_arc(cur, sync_node, 1, 0);
  for (int k = 0; k < n_memory_registers; ++k) {
    if (!may_alias(memory_register[k], base, offset, size)) continue;
    int r = kMem + k;
    if (lastdef[r] && lastdef[r] != cur) add_arc(cur, lastdef[r], 1, 0);
  }
  bool found;
  int r = kMem + find_or_new_location(base, offset, size, &found);
  add_use_entry(r, 2);
}

// Orders an FP operation before a later explicit write or read of the control register, and then
// leaves it in fp_csr_updates, where an earlier explicit access will find it.
void fp_csr_update(int t) {
  bb_node *cur = current_node;
  if (lastdef[kFcsr] && lastdef[kFcsr] != cur) add_arc(cur, lastdef[kFcsr], t - 1, 0);
  for (use_ent *u = uses[kFcsr]; u; u = u->next)
    if (u->node != cur) add_arc(cur, u->node, imax(1, t - u->time), 0);
  auto *u = static_cast<use_ent *>(mem.get(sizeof(use_ent)));
  u->time = 1;
  u->node = cur;
  u->next = fp_csr_updates;
  fp_csr_updates = u;
}

// Notes the block's single branch and whether it is a likely one. A likely branch cancels its
// delay slot when not taken, so a word from before it must not end up there.
void branch() {
  if (branch_node) internal("second branch in a block");
  branch_node = current_node;
  uint32_t w = current_node->inst, o = mips::op(w);
  if (o == 1) {
    uint32_t rt = mips::rt(w);
    branch_likely = rt == 2 || rt == 3 || rt == 18 || rt == 19;
  } else if (o >= 20 && o <= 23) {
    branch_likely = true;
  } else if (o >= 16 && o <= 19) {
    branch_likely = (mips::rt(w) & 2) != 0;
  }
}

// syscall, break and words the analysis does not know: nothing moves across
// them.
void barrier() {
  bb_node *cur = current_node;
  for (int k = 0; k < nnodes; ++k)
    if (&bbnode[k] != cur) add_arc(cur, &bbnode[k], 1, 0);
  barrier_node = cur;
}

const char *const cop1op_name[32] = {
    "mfc1", "dmfc1", "cfc1", "cop1op3", "mtc1", "dmtc1", "ctc1", "cop1op7",
    "bc1", "cop1op9", "cop1op10", "cop1op11", "cop1op12", "cop1op13", "cop1op14", "cop1op15",
    "fmt_s", "fmt_d", "fmt_e", "fmt_q", "fmt_w", "fmt_l", "cop1op22", "cop1op23",
    "cop1op24", "cop1op25", "cop1op26", "cop1op27", "cop1op28", "cop1op29", "cop1op30", "cop1op31"};

// Unlike internal, this reports the word and goes on, treating it as a barrier since its operands
// are not known.
void unexpected(const char *name) {
  std::fprintf(stderr, "reorganize: internal: unexpected opcode %s\n", name);
  if (telmar_fault_fn) telmar_fault_fn();
  barrier();
}

bool big_endian_target() { return conv_order != plat::kLittle; }

int refsize(uint32_t o) { return o >= 32 ? _refsize[o - 32] : 4; }

void load_common(uint32_t w, int size, int offset) {
  int rt = int(mips::rt(w)), rs = int(mips::rs(w));
  current_node->maxhazard = load_hazard;
  def_with_hazard(rt, load_def, load_hazard + 1);
  use_memory(rs, offset, size);
  use_base(rs, base_use, mips::simm16(w));
}
void store_common(uint32_t w, int size, int offset) {
  int rs = int(mips::rs(w));
  def_memory(rs, offset, size);
  use(int(mips::rt(w)), store_use);
  use_base(rs, base_use, mips::simm16(w));
}
// lwl and swl on a big-endian target, lwr and swr on a little-endian one,
// address the word at the offset; the other two three bytes below.
int partial_offset(uint32_t o, int offset) {
  bool left = o == 34 || o == 42;
  return (left == big_endian_target()) ? offset : offset - 3;
}

void analyze_special(uint32_t w) {
  int rs = int(mips::rs(w)), rt = int(mips::rt(w)), rd = int(mips::rd(w));
  uint32_t f = mips::funct(w);
  switch (f) {
    case 0: case 2: case 3:
      def(rd, shift_def); use(rt, shift_use); return;
    case 4: case 6: case 7:
      def(rd, shift_def); use(rt, shift_use); use(rs, shift_use); return;
    case 8:
      branch(); use(rs, branch_use); return;
    case 9:
      branch(); def(rd, add_use); use(rs, branch_use); return;
    case 12: case 13:
      barrier(); return;
    case 15:  // sync: no access moves across it
      barrier(); return;
    case 16: case 18:
      // The next write of HI or LO must be at least 3 words after this read, leaving two words
      // between them. The maxhazard of 3 carries the same distance past the end of the block.
      current_node->maxhazard = 3;
      def(rd, add_def);
      use_with_defhazard(f == 16 ? kHi : kLo, add_use, add_use + 2);
      return;
    case 17: case 19:
      // Writing one half also counts as defining the other, which keeps these words in order with
      // multiplies, divides and reads of either half.
      def(kHi, add_def); def(kLo, add_def); use(rs, add_use); return;
    case 24: case 25:
      def(kHi, add_use + multiply_latency); def(kLo, add_use + multiply_latency);
      use(rt, add_use); use(rs, add_use); return;
    case 26: case 27:
      def(kHi, add_use + divide_latency); def(kLo, add_use + divide_latency);
      use(rt, add_use); use(rs, add_use); return;
    case 32: case 33: case 34: case 35: case 42: case 43:
      def(rd, add_def); use(rt, add_use); use(rs, add_use); return;
    case 36: case 37: case 38: case 39:
      def(rd, logical_def); use(rt, logical_use); use(rs, logical_use); return;
    case 48: case 49: case 50: case 51: case 52: case 54:
      use(rt, add_use); use(rs, add_use); return;
    default:
      unexpected(spec_name[f]);
  }
}

// The result is recorded as a register pair whatever the format, while operands are read as pairs
// only for formats 17 and 18. The kCop limit keeps register 31's partner from running into the
// coprocessor resources.
void analyze_fp(uint32_t w) {
  int fmt = int(mips::rs(w));
  uint32_t f = mips::funct(w);
  int L = r2010_latency[f][fmt - 16];
  int fd = kFpr + int(mips::fd(w)), fs = kFpr + int(mips::fs(w)), ft = kFpr + int(mips::ft(w));
  bool pair = fmt == 17 || fmt == 18;
  auto def_pair = [&](int r, int t) {
    def(r, t);
    if (r + 1 < kCop) def(r + 1, t);
  };
  auto use_opnd = [&](int r) {
    use(r, cop1_use);
    if (pair && r + 1 < kCop) use(r + 1, cop1_use);
  };
  bool known = f <= 7 || (f >= 12 && f <= 15) || f == 32 || f == 33 || f == 36 || f >= 48;
  if (!known) {
    unexpected(cop1func_name[f]);
    return;
  }
  fp_csr_update(L + 1);
  if (f <= 3) {
    def_pair(fd, cop1_use + L);
    use_opnd(ft);
    use_opnd(fs);
    if (f == 2) {
      // A multiply is given a delay of 4 before the next one but no hazard. The scheduler prefers
      // to put other work between them, yet inserts no nops for it.
      if (last_mul) add_arc(current_node, last_mul, 4, 0);
      last_mul = current_node;
    }
  } else if (f >= 48) {
    current_node->maxhazard = 2;
    // The FP branch reads the condition at time 0, so its hazard is 2 - 0 = 2: one word must
    // separate the compare from the branch.
    def_with_hazard(kFcc, cop1_use + L, cop1_use + 1);
    use_opnd(ft);
    use_opnd(fs);
  } else {
    def_pair(fd, cop1_use + L);
    use_opnd(fs);
  }
}

void analyze_cop(uint32_t w) {
  uint32_t o = mips::op(w);
  int z = int(o & 3), sub = int(mips::rs(w)), rt = int(mips::rt(w));
  int fs = kFpr + int(mips::fs(w));
  if (z == 1) {
    switch (sub) {
      case 0:
        current_node->maxhazard = mtf_hazard;
        def_with_hazard(rt, load_def, mtf_hazard + 1);
        use(fs, store_use);
        return;
      case 4:
        current_node->maxhazard = mtf_hazard;
        def_with_hazard(fs, load_def, mtf_hazard + 1);
        use(rt, store_use);
        return;
      case 2:
        // One word more than the other moves, because the scheduler emits this instruction twice
        // and counts the distance from the first copy.
        current_node->maxhazard = mtf_hazard + 1;
        def_with_hazard(rt, load_def + 1, mtf_hazard + 2);
        use(kFcc, store_use);
        use(kFcsr, store_use);
        return;
      case 6:
        current_node->maxhazard = mtf_hazard + 1;
        def_with_hazard(kFcsr, load_def, mtf_hazard + 1);
        def_with_hazard(kFcc, load_def + 1, mtf_hazard + 2);
        use(rt, store_use);
        return;
      case 8:
        branch();
        use(kFcc, 0);
        return;
      case 16: case 17: case 18: case 20:
        analyze_fp(w);
        return;
      default:
        unexpected(cop1op_name[sub]);
        return;
    }
  }
  switch (sub) {
    case 0: case 2:
      current_node->maxhazard = mtf_hazard;
      def_with_hazard(rt, load_def, mtf_hazard + 1);
      use(kCop + z, store_use);
      return;
    case 4: case 6:
      current_node->maxhazard = mtf_hazard;
      def_with_hazard(kCop + z, load_def, mtf_hazard + 1);
      use(rt, store_use);
      return;
    case 8:
      branch();
      use(kCop + z, 0);
      return;
    default:
      if (sub >= 16) {
        def(kCop + z, add_def);
        use(kCop + z, add_use);
      } else {
        unexpected(op_name[o]);
      }
  }
}

void analyze_instruction(uint32_t w) {
  uint32_t o = mips::op(w);
  int rs = int(mips::rs(w)), rt = int(mips::rt(w));
  int off = mips::simm16(w);
  switch (o) {
    case 0: analyze_special(w); return;
    case 1: {
      switch (rt) {
        case 0: case 1: case 2: case 3:
          branch(); use(rs, branch_use); return;
        case 16: case 17: case 18: case 19:
          branch(); def(31, add_use); use(rs, branch_use); return;
        case 8: case 9: case 10: case 11: case 12: case 14:
          use(rs, add_use); return;
        default:
          unexpected(bcond_name[rt]);
          return;
      }
    }
    case 2: branch(); return;
    case 3: branch(); def(31, add_use); return;
    case 4: case 5: case 6: case 7: case 20: case 21: case 22: case 23:
      branch(); use(rt, branch_use); use(rs, branch_use); return;
    case 8: case 9:
      if (rt == rs) def_increment(rt, add_def, off);
      else def(rt, add_def);
      use(rs, add_use);
      return;
    case 10: case 11:
      def(rt, add_def); use(rs, add_use); return;
    case 12: case 13: case 14:
      def(rt, logical_def); use(rs, logical_use); return;
    case 15:
      def(rt, shift_def); use(rs, shift_use); return;
    case 16: case 17: case 18: case 19:
      analyze_cop(w); return;
    case 32: case 33: case 35: case 36: case 37:
      load_common(w, refsize(o), off); return;
    case 34: case 38:
      load_common(w, 4, partial_offset(o, off));
      // These loads merge into the old contents of rt, so they also read it. At time 2, the hazard
      // from an earlier partial load of the same register is 3 - 2 = 1, and the two may be
      // adjacent.
      use(rt, load_latency);
      return;
    case 48:
      // ll: nothing moves in between it and its sc, nor across either.
      load_common(w, refsize(o), off);
      sync_node = current_node;
      barrier();
      return;
    case 55:
      load_common(w, refsize(o), off);
      if (rt + 1 < 32) def_with_hazard(rt + 1, load_def, load_hazard + 1);
      return;
    case 40: case 41: case 43:
      store_common(w, refsize(o), off); return;
    case 42: case 46:
      store_common(w, 4, partial_offset(o, off)); return;
    case 56:
      current_node->maxhazard = load_hazard;
      def_memory(rs, off, refsize(o));
      def_with_hazard(rt, load_def, load_hazard + 1);
      use(rt, store_use);
      use_base(rs, base_use, off);
      sync_node = current_node;
      barrier();
      return;
    case 63:
      store_common(w, refsize(o), off);
      if (rt + 1 < 32) use(rt + 1, store_use);
      return;
    case 49: case 53:
      current_node->maxhazard = fp_load_hazard;
      def_with_hazard(kFpr + rt, fp_load_latency + 1, fp_load_hazard + 1);
      if (o == 53 && rt + 1 < 32) def_with_hazard(kFpr + rt + 1, fp_load_latency + 1, fp_load_hazard + 1);
      use_memory(rs, off, refsize(o));
      use_base(rs, base_use, off);
      return;
    case 57: case 61:
      def_memory(rs, off, refsize(o));
      use(kFpr + rt, store_use);
      if (o == 61 && rt + 1 < 32) use(kFpr + rt + 1, store_use);
      use_base(rs, base_use, off);
      return;
    case 50: case 51: case 54:
      current_node->maxhazard = load_hazard;
      def_with_hazard(kCop + int(o & 3), load_def, load_hazard + 1);
      use_memory(rs, off, refsize(o));
      use_base(rs, base_use, off);
      return;
    case 58: case 59: case 62:
      def_memory(rs, off, refsize(o));
      use(kCop + int(o & 3), store_use);
      use_base(rs, base_use, off);
      return;
    default:
      unexpected(op_name[o]);
  }
}

bool is_fp_op(uint32_t w) { return mips::op(w) == 17 && mips::rs(w) >= 16; }
bool is_fp_div(uint32_t w) {
  uint32_t f = mips::rs(w);
  return mips::op(w) == 17 && (f == 16 || f == 17 || f == 18 || f == 20) && mips::funct(w) == 3;
}
bool is_cfc1(uint32_t w) { return mips::op(w) == 17 && mips::rs(w) == 2; }

// The opcode test only prints a message. The result is the ready time built up from the delays of
// the predecessors already scheduled.
int start_time(const bb_node *n) {
  uint32_t o = mips::op(n->inst);
  if ((o >= 24 && o <= 31) || o == 39 || o == 44 || o == 45 || o == 47 || o == 52 || o == 59 ||
      o == 60)
    std::fprintf(stderr, "unexpected opcode %s\n", op_name[o]);
  else if (o == 0) {
    switch (mips::funct(n->inst)) {
      case 0: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 12: case 13:
      case 15: case 16: case 17: case 18: case 19: case 24: case 25: case 26: case 27:
      case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 42: case 43:
      case 48: case 49: case 50: case 51: case 52: case 54:
        break;
      default:
        std::fprintf(stderr, "unexpected opcode %s\n", spec_name[mips::funct(n->inst)]);
    }
  }
  return n->ready;
}

int latency_of(const bb_node *n) {
  int l = 0;
  for (const arc *a = n->afternodes; a; a = a->next)
    if (a->delay >= 0 && a->delay > l) l = a->delay;
  return l;
}

unsigned node_no(const bb_node *n) { return unsigned(n - bbnode); }

// Clears only what the block touched instead of the whole tables. Resources reach the lists
// through touch_def and touch_use, so a new writer of lastdef or uses must call them too.
void reset_block() {
  for (int k = 0; k < n_defd; ++k) {
    int r = defd_registers[k];
    lastdef[r] = lastlastdef[r] = nullptr;
    on_defd[r] = false;
  }
  for (int k = 0; k < n_used; ++k) {
    int r = used_registers[k];
    uses[r] = nullptr;
    on_used[r] = false;
  }
  n_defd = n_used = 0;
  n_memory_registers = 0;
  sync_node = last_mul = branch_node = current_node = barrier_node = nullptr;
  branch_likely = false;
  fp_csr_updates = nullptr;
  ready_nodes = nullptr;
  nnodes = 0;
  mem.reset();
}

}  // namespace

// Indexed by function code and then by format minus 16. A double multiply, function 2 with format
// 17, reads 5; combinations without an entry read 0.
const int32_t r2010_latency[64][5] = {
    /* add */ {2, 2, 0, 0, 0}, /* sub */ {2, 2, 0, 0, 0}, /* mul */ {4, 5, 0, 0, 0},
    /* div */ {12, 19, 0, 0, 0}, {}, /* abs */ {1, 1, 0, 0, 0}, /* mov */ {1, 1, 0, 0, 0},
    /* neg */ {1, 1, 0, 0, 0}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /* cvt.s */ {1, 2, 0, 0, 3}, /* cvt.d */ {1, 1, 0, 0, 3}, {}, {}, /* cvt.w */ {2, 2, 0, 0, 0},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}};

const uint8_t _refsize[32] = {1, 2, 4, 4, 1, 2, 4, 8, 1, 2, 4, 4, 4, 4, 4, 8,
                              4, 4, 4, 4, 8, 8, 8, 8, 4, 4, 4, 4, 8, 8, 8, 8};

// Does not return null: a failure, or a size of zero or less, prints a message and exits. Clearing
// errno first keeps an old error from being reported as the cause.
void *allocate_check(long size) {
  errno = 0;
  void *p = size > 0 ? xmalloc(size_t(size)) : nullptr;
  if (p) return p;
  int e = errno;
  if (e == 0)
    std::fprintf(stderr, "reorganize: Fatal error: failed to allocate %d bytes\n", int(size));
  else if (e > 0 && e < 134)
    std::fprintf(stderr, "reorganize: Fatal error: %s, allocating %d bytes\n", std::strerror(e), int(size));
  else
    std::fprintf(stderr, "reorganize: Fatal error: error code %d, allocating %d bytes\n", e, int(size));
  std::exit(1);
}

void reorganize_init() {
  add_def = add_use + add_latency;
  logical_def = logical_use + logical_latency;
  shift_def = shift_use + shift_latency;
  load_def = base_use + load_latency;
  load_hazard = load_latency;
  fp_load_hazard = fp_load_latency;
  mtf_hazard = load_latency;
}

// Treats accesses based on registers 29, 28 and 0 as separate areas: stack, global data and
// absolute addresses. Both index orders are set because may_alias looks up the pair in whichever
// order it comes.
void do_init_noalias() {
  std::memset(noalias, 0, sizeof noalias);
  noalias[29][28] = noalias[28][29] = true;
  noalias[29][0] = noalias[0][29] = true;
  noalias[28][0] = noalias[0][28] = true;
  noalias_done = true;
}

// Schedules one block into out and returns the number of words written, which can exceed count
// because of added nops. For each input word emitted, map receives map_base plus its place in out.
// Dropped zero words leave their map entries as the caller set them.
int reorganize_bb(uint32_t *out, const uint32_t *in, int count, uint32_t address, int32_t *map,
                  int32_t map_base) {
  if (add_def == 0) reorganize_init();
  reset_block();
  if (!noalias_done) do_init_noalias();
  if (count > kMaxNodes) internal("block of more than 256 instructions");
  int written = 0;
  int64_t a = address;
  const int64_t start = address;
  bool nop_copied = false;
  int first = 0;
  if (keep1order && count > 0 && in[0] == 0) {
    out[written++] = 0;
    map[0] = map_base;
    a += 4;
    first = 1;
    nop_copied = true;
    if (reorganize_dump) std::printf("NOP in first instruction, copied\n");
  }

  // The graph, from the last word to the first.
  bb_node *first_node = nullptr;
  for (int i = count - 1; i >= first; --i) {
    // Old nops are dropped, and the scheduler creates those the new order needs.
    if (in[i] == 0) continue;
    bb_node *n = &bbnode[nnodes++];
    *n = bb_node{};
    n->inst = in[i];
    n->cost = 1;
    n->index = i;
    current_node = n;
    if (barrier_node) add_arc(n, barrier_node, 1, 0);
    analyze_instruction(in[i]);
    push_ready(n);
    // Words with a hazard of 2 or more must precede the branch, so that a load, for example, does
    // not land in the delay slot and leave its hazard to the branch target. With a likely branch
    // this applies to the other earlier words too.
    if (branch_node && branch_node != n &&
        (branch_likely || n->maxhazard >= branch_latency))
      add_arc(n, branch_node, 1, 0);
    int s = 0;
    // Successors are taken in rising order of work, and each needs a slot of its own. Two
    // successors with aftercycles 0 and delay 1 give max(0 + 1, 1) = 1 and then max(1 + 1, 1) = 2.
    for (const arc *x = n->afternodes; x; x = x->next)
      if (x->delay >= 0) s = imax(s + x->succ->cost, int(x->succ->aftercycles) + x->delay);
    if (n->maxhazard >= 2) s = imax(s, n->maxhazard - 1);
    if (n == branch_node) s = imax(s, branch_latency - 1);
    else if (branch_node && s + 1 == branch_latency) s = branch_latency;
    n->aftercycles = uint16_t(s);
    first_node = n;
  }
  // Keeps the block's first word first by making it a predecessor of the other nodes. A stronger
  // arc that already exists is left as it is, since -2 does not exceed its delay.
  if (keep1order && !nop_copied && nnodes >= 2)
    for (int k = 0; k < nnodes; ++k)
      if (&bbnode[k] != first_node) add_arc(first_node, &bbnode[k], -2, 0);

  if (reorganize_dump) {
    for (int k = nnodes - 1; k >= 0; --k) {
      const bb_node *n = &bbnode[k];
      std::printf("Node %3u: inst %.8x\n", unsigned(k), n->inst);
      std::printf("\tbefore %u, aftercycles %u, maxhazard %u\n", unsigned(n->before),
                  unsigned(n->aftercycles), unsigned(n->maxhazard));
      std::printf("\tafternodes:");
      for (const arc *x = n->afternodes; x; x = x->next) {
        std::printf(" %u/%d", node_no(x->succ), int(x->delay));
        if (x->hazard) std::printf("/%u", unsigned(x->hazard));
      }
      std::printf("\n");
    }
    std::printf("Initial nodes:");
    for (const ready_ent *r = ready_nodes; r; r = r->next) std::printf(" %u", node_no(r->node));
    std::printf("\n\n");
  }

  // List scheduling.
  int remaining = nnodes;
  // The address up to which the block must be filled so that hazards of its last words are over
  // when the next block starts.
  int64_t end_bound = a;
  const bb_node *prev = nullptr;
  bool emitted_any = false;
  while (ready_nodes) {
    bb_node *best = nullptr;
    int best_t = 0, best_l = 0;
    for (ready_ent *r = ready_nodes; r; r = r->next) {
      bb_node *n = r->node;
      int t = start_time(n);
      int l = latency_of(n);
      if (n == branch_node) {
        // The branch waits until at most one other word is left, which then takes the delay slot.
        // If that word may not yet stand at a + 4, it goes first instead.
        if (remaining > branch_latency) continue;
        // The word left for the delay slot must be able to go there.
        bool fits = true;
        for (ready_ent *q = ready_nodes; q; q = q->next)
          if (q->node != n && q->node->earliest > a + 4) fits = false;
        if (!fits) continue;
      }
      if (reorganize_dump)
        std::printf(" considering node %u, time = %u, aftercycles = %u, latency = %u\n", node_no(n),
                    unsigned(t), unsigned(n->aftercycles), unsigned(l));
      // Earliest start wins, then the most remaining work, the longest latency and the lowest
      // permitted address. On a full tie the first list entry stays, which is the one pushed last.
      bool better = !best || t < best_t ||
                    (t == best_t && (n->aftercycles > best->aftercycles ||
                                     (n->aftercycles == best->aftercycles &&
                                      (l > best_l || (l == best_l && n->earliest < best->earliest)))));
      if (better) {
        best = n;
        best_t = t;
        best_l = l;
      }
    }
    if (!best) {
      // Only the branch is left out: take another ready word first.
      best = ready_nodes->node;
      for (ready_ent *r = ready_nodes; r; r = r->next)
        if (r->node != branch_node) {
          best = r->node;
          break;
        }
      best_t = best->ready;
    }
    if (reorganize_dump) std::printf("Picking node %u\n", node_no(best));
    // An FP divide gets a nop in front when it follows an FP operation directly, or when it opens
    // the scheduled words and what precedes it is not known here.
    if (is_fp_div(best->inst) && (!emitted_any || (prev && is_fp_op(prev->inst)))) {
      out[written++] = 0;
      a += 4;
    }
    while (a < best->earliest) {
      out[written++] = 0;
      a += 4;
    }
    remove_ready(best);
    for (arc *x = best->afternodes; x; x = x->next) {
      bb_node *s = x->succ;
      if (x->delay == -1) {
        // An access that was issued before the increment already used the old base and keeps its
        // offset. Otherwise the increment is subtracted, so offset 8 with an increment of 4
        // becomes 4.
        if (s->earliest == -1) continue;
        uint32_t so = mips::op(s->inst);
        if (!((mips::op(best->inst) == 8 || mips::op(best->inst) == 9) && so >= 32))
          internal("wrong base-increment arc");
        int32_t moved = mips::simm16(s->inst) - mips::simm16(best->inst);
        s->inst = (s->inst & ~mips::kMaskImm) | (uint32_t(moved) & mips::kMaskImm);
        continue;
      }
      if (x->delay >= 0 && best_t + x->delay > s->ready) s->ready = uint16_t(best_t + x->delay);
      if (x->hazard) {
        // A hazard of 2 sets the successor's earliest address to a + 8, leaving one word in
        // between. If no other ready word fills it, the loop before the next pick writes a nop.
        int64_t e = a + 4 * int64_t(x->hazard);
        if (e > s->earliest) s->earliest = e;
        if (e + 4 > end_bound) end_bound = e + 4;
      }
      if (s->before == 0) internal("predecessor count below zero");
      if (--s->before == 0) push_ready(s);
    }
    // A load issued last, with maxhazard 2, gives a + 8 and therefore one nop after it, so the
    // next block may use the result at once.
    if (a + 4 * int64_t(best->maxhazard) > end_bound) end_bound = a + 4 * int64_t(best->maxhazard);
    if (best == branch_node && !branch_likely && a + 4 * branch_latency > end_bound)
      end_bound = a + 4 * branch_latency;
    map[best->index] = map_base + written;
    out[written++] = best->inst;
    a += 4;
    // The map entry names the first copy. The second takes one of the three words of hazard
    // distance, so a reader still has one further word in between.
    if (is_cfc1(best->inst)) {
      out[written++] = best->inst;
      a += 4;
    }
    // Marks the node as scheduled for a base increment picked later, which must then leave its
    // offset alone.
    best->earliest = -1;
    prev = best;
    emitted_any = true;
    --remaining;
  }
  while (a < end_bound) {
    out[written++] = 0;
    a += 4;
  }
  // Words left over mean that the ready list ran dry while predecessors were still counted; they
  // are missing from out and have no map entry.
  if (remaining > 0) std::fprintf(stderr, "internal error: count = %d\n", remaining);
  (void)start;
  // Drops the pointers into this block's nodes and pool memory, so nothing of it is carried into
  // the next call.
  reset_block();
  return written;
}
