// Building the dependence graph of a block: the block is read backwards and
// every instruction word decoded into reads and writes of numbered resources;
// each write or read meets the later nodes that touched the same resource and
// adds the arcs that keep the program's meaning.
#include "depgraph.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alias.h"
#include "bbinst.h"
#include "diag.h"
#include "platform/disasm.h"
#include "platform/mipsinsn.h"
#include "symregs.h"
#include "timing.h"
#include "writeback.h"

// Builds the dependence graph of one block from its instruction words. build_dag walks the records
// from last to first and decode turns each word into reads and writes of numbered resources.
// Tables per resource remember which later nodes touched it, so arcs run from the current node to
// later ones. Nodes, arcs and cells live in growing pools linked by index, and the public pointers
// are refreshed when a pool may have moved. The same decoder serves defuse in a mode that records
// register sets alone. The alias table must be filled before the graph is built if its answers are
// to remove memory arcs.
DagNode *bbnode;
DagArc *dag_arcs;
MoreCell *more_cells;
NodeCell *node_cells;

int32_t ready_nodes = kNone;
int32_t branch_node = kNone, force_last = kNone, sync_node = kNone, volatile_node = kNone,
        last_mul = kNone;
bool branch_likely;
RegSet live_in, regs_defined, this_uses, this_defs;
// With the block read backwards, next_node is the node handled just before current_node, hence the
// one that follows it in the source.
int32_t current_node = kNone, next_node = kNone, current_position;
int32_t load_hazard, mtf_hazard, fp_load_hazard;
bool use_symb_regs;
uint32_t symbolic_regs;
// When set, it translates node positions into the record numbers the alias table was filled with.
int32_t *inst_lookup;

// Returns usable storage or ends the run, so callers need no null check. A size of 0 asks for one
// byte, and errno is cleared first so that a stale error is not reported.
void *allocate_check(size_t size) {
  errno = 0;
  void *p = std::malloc(size ? size : 1);
  if (p) return p;
  const int e = errno;
  if (e == 0) {
    std::fprintf(stderr, "ostrel: Fatal error: failed to allocate %d bytes during reorganization\n", int(size));
  } else {
    const char *text = std::strerror(e);
    if (text && *text)
      std::fprintf(stderr, "ostrel: Fatal error: %s, allocating %d bytes during reorganization\n", text,
                   int(size));
    else
      std::fprintf(stderr, "ostrel: Fatal error: error code %d, allocating %d bytes during reorganization\n", e,
                   int(size));
  }
  std::exit(1);
}

namespace {

// A growing table of plain records whose cells link by index; emptied, not
// freed, after every graph so blocks reuse the storage.
template <typename T>
struct Pool {
  T *data = nullptr;
  int32_t size = 0, cap = 0;
  // Returns the index of an unfilled record. The table may move, so references and pointers into
  // it taken before the call are void; callers keep indices and call sync_pointers.
  int32_t add() {
    if (size == cap) {
      const int32_t ncap = cap ? cap * 2 : 512;
      T *n = static_cast<T *>(allocate_check(sizeof(T) * size_t(ncap)));
      if (size) std::memcpy(n, data, sizeof(T) * size_t(size));
      std::free(data);
      data = n;
      cap = ncap;
    }
    return size++;
  }
};

Pool<DagNode> nodes;
Pool<DagArc> arcs;
Pool<MoreCell> mores;
Pool<NodeCell> cells;

void sync_pointers() {
  bbnode = nodes.data;
  dag_arcs = arcs.data;
  more_cells = mores.data;
  node_cells = cells.data;
}

int32_t new_cell(int32_t next, int32_t time, int32_t node) {
  const int32_t c = cells.add();
  cells.data[c] = {next, time, node};
  node_cells = cells.data;
  return c;
}

// Per-resource state; the memory resources grow with the memory table.
std::vector<int32_t> lastdef, lastlastdef, uses;
// Keeps a resource from entering used twice. The lists defd and used let build_dag reset just the
// resources a block touched; defd may hold repeats, since resetting twice does no harm.
std::vector<uint8_t> on_used;
std::vector<int32_t> defd, used;

struct MemLoc {
  int32_t base;
  int32_t size;
  int32_t offset;  // wider than the word's field: increments may move it
  int32_t symbol;
};
std::vector<MemLoc> memory_register;
int32_t n_memory_registers;

// Later floating-point operations that set status bits. They are gathered here without arcs among
// themselves, so they stay free to pass each other, until a read of the register or a
// hazard-bearing write of it orders them.
int32_t fp_csr_updates = kNone;
int liveset2;  // 1: a live-register pseudo is pending; -1: a syscall used it

void ensure_resources(size_t n) {
  if (lastdef.size() >= n) return;
  lastdef.resize(n, kNone);
  lastlastdef.resize(n, kNone);
  uses.resize(n, kNone);
  on_used.resize(n, 0);
}

DagNode &node(int32_t i) { return nodes.data[i]; }
DagNode &cur() { return nodes.data[current_node]; }

bool movable(const DagNode &n) { return !(n.flags & 2); }

void internal(const char *what, int line) { assertion_failed(what, "depgraph", line); }

// Ready-list removal when a node gains its first predecessor.
void unready(int32_t n) {
  // Walking the link fields rather than the cells makes removing the head the same as removing any
  // other cell.
  for (int32_t *p = &ready_nodes; *p != kNone; p = &cells.data[*p].next)
    if (cells.data[*p].node == n) {
      *p = cells.data[*p].next;
      return;
    }
}

// Arcs are kept ordered by the target's remaining length plus the latency,
// ordering-only and increment arcs counting as smallest.
int32_t arc_key(const DagArc &a) {
  return a.latency < 0 ? INT32_MIN : int32_t(nodes.data[a.target].aftercycles) + a.latency;
}

// The list stays in ascending key order, which the aftercycles sum in build_dag relies on. A new
// arc goes before those of equal key: into 3, 5, 5 a new 5 lands right after the 3.
void insert_arc(int32_t from, int32_t a) {
  const int32_t key = arc_key(arcs.data[a]);
  int32_t after = kNone;
  for (int32_t p = nodes.data[from].afternodes; p != kNone; p = arcs.data[p].next)
    if (arc_key(arcs.data[p]) < key) after = p;
  if (after == kNone) {
    arcs.data[a].next = nodes.data[from].afternodes;
    nodes.data[from].afternodes = a;
  } else {
    arcs.data[a].next = arcs.data[after].next;
    arcs.data[after].next = a;
  }
}

void unlink_arc(int32_t from, int32_t a) {
  for (int32_t *p = &nodes.data[from].afternodes; *p != kNone; p = &arcs.data[*p].next)
    if (*p == a) {
      *p = arcs.data[a].next;
      return;
    }
}

// An increment arc: added straight to the list, the target not counted.
void add_increment_arc(int32_t from, int32_t to) {
  const int32_t a = arcs.add();
  sync_pointers();
  // Since the target's before count is not raised, this arc alone does not keep the target off the
  // ready list.
  arcs.data[a] = {kNone, 0, kIncrement, to};
  insert_arc(from, a);
}

void push_defd(int r) { defd.push_back(r); }
void push_used(int r) {
  if (!on_used[size_t(r)]) on_used[size_t(r)] = 1, used.push_back(r);
}

// C joins the readers of r; a repeated read by C keeps the later time.
void join_uses(int r, int t) {
  int32_t &head = uses[size_t(r)];
  // Looking at the head is enough: cells are pushed in front, so one made by the current node is
  // still the first.
  if (head != kNone && cells.data[head].node == current_node) {
    if (t > cells.data[head].time) cells.data[head].time = t;
  } else {
    head = new_cell(head, t, current_node);
  }
  push_used(r);
}

// Joins a write to the later reads of r. With latency 3 and a read at time 1 the arc gets 2; a
// read at time 3 or later needs just the node's own length. A hazard turns into a distance
// likewise, at least 1. The readers are then dropped, because this write hides earlier ones from
// them.
void true_arcs(int r, int latency, int hazard) {
  for (int32_t c = uses[size_t(r)]; c != kNone; c = cells.data[c].next) {
    const NodeCell cell = cells.data[c];
    const int lat = cell.time < latency ? latency - cell.time : cur().n_insts;
    const int dist = hazard < 0 ? 0 : (cell.time < hazard ? hazard - cell.time : 1);
    add_arc(current_node, cell.node, lat, dist);
  }
  uses[size_t(r)] = kNone;
}

bool renamable(int r) {
  // The mask counts from its top bit: resource 32 is bit 31 and resource 33 is bit 30.
  return use_symb_regs && r >= 32 && r < 64 && (symbolic_regs >> (31 - (r - 32)) & 1);
}

void do_def(int r, int latency, int hazard) {
  // Register 0 cannot hold a value, so writing it creates no dependence.
  if (r <= 0) return;
  addset(this_defs, r);
  if (renamable(r)) process_symbolic_def(r, current_position);
  // Must be taken before true_arcs empties the list. A renamable register with readers waiting
  // gets no arc to its later writer.
  const bool pending = uses[size_t(r)] != kNone;
  if (lastdef[size_t(r)] != kNone && !(renamable(r) && pending))
    add_arc(current_node, lastdef[size_t(r)], cur().n_insts, 0);
  true_arcs(r, latency, hazard);
  // A write with a hazard, as ctc1 makes, must also come before the later operations that update
  // status bits.
  if (r == kResFcsr && hazard >= 0) {
    for (int32_t c = fp_csr_updates; c != kNone; c = cells.data[c].next) {
      const NodeCell cell = cells.data[c];
      add_arc(current_node, cell.node, cell.time < latency ? latency - cell.time : cur().n_insts,
              cell.time < hazard ? hazard - cell.time : 1);
    }
    fp_csr_updates = kNone;
  }
  lastdef[size_t(r)] = current_node;
  push_defd(r);
}

void do_use(int r, int t, int anti_latency, int anti_distance) {
  if (r <= 0) return;
  addset(this_uses, r);
  if (renamable(r)) process_symbolic_use(r, current_position);
  // Keeps this read ahead of the next write. An instruction that also writes r has entered its
  // write already, so lastdef is the node itself, and do_def has made the arc to the later writer.
  if (!renamable(r) && lastdef[size_t(r)] != kNone && lastdef[size_t(r)] != current_node)
    add_arc(current_node, lastdef[size_t(r)], anti_latency, anti_distance);
  if (r == kResFcsr) {
    // The pending updates must follow this read. They can then be dropped, since earlier updates
    // are ordered against the read itself.
    for (int32_t c = fp_csr_updates; c != kNone; c = cells.data[c].next)
      add_arc(current_node, cells.data[c].node, 1, 0);
    fp_csr_updates = kNone;
  }
  join_uses(r, t);
}

// ---- Instruction classes by field ----
bool is_load_major(uint32_t m) { return m == 26 || m == 27 || (m >= 32 && m <= 39) || (m >= 48 && m <= 55); }
// Major 47 is in neither class, so cache instructions do not enter the alias table.
bool is_store_major(uint32_t m) { return (m >= 40 && m <= 46) || m >= 56; }

// The base is gone once such a load has run, so def_increment must not shift its offset. lwc1 is
// not listed because its rt names a floating-point register.
bool writes_own_base(uint32_t w) {
  const uint32_t m = mips::op(w);
  return ((m >= 32 && m <= 39) || m == 48 || m == 52 || m == 55 || m == 26 || m == 27 || m == 56 ||
          m == 60) &&
         mips::rt(w) == mips::rs(w);
}

// Decoding shared by the graph and by `defuse`: in sets-only mode every
// operation only records the registers in this_defs and this_uses.
bool sets_only;

// The added 1 offsets the usual read time of 1, so latency 1 gives an arc of 2 - 1 = 1. Decoders
// enter writes before reads: the other way round, the write would find its own node among the
// readers and ask for an arc to itself.
void w(int r, int latency) {
  if (sets_only) {
    if (r > 0 && r < 64) addset(this_defs, r);
    return;
  }
  do_def(r, latency + 1, -1);
}
void rd_(int r) {
  if (sets_only) {
    if (r > 0 && r < 64) addset(this_uses, r);
    return;
  }
  do_use(r, 1, 1, 0);
}
// Unlike w, takes a latency that already includes the extra 1.
void dwh(int r, int latency, int hazard) {
  if (sets_only) return w(r, 0);
  do_def(r, latency, hazard);
}
void use_t(int r, int t) {
  if (sets_only) return rd_(r);
  do_use(r, t, 1, 0);
}

int partner(int fr) { return fr | 1; }
// Without 32 full-width registers a double fills an even and odd pair, so writing 4 also writes 5.
// An odd number is its own partner and is entered once.
void wpair(int fr, int latency, bool pair) {
  w(32 + fr, latency);
  if (pair && !fp32regs && partner(fr) != fr) w(32 + partner(fr), latency);
}
void rpair(int fr, bool pair) {
  rd_(32 + fr);
  if (pair && !fp32regs && partner(fr) != fr) rd_(32 + partner(fr));
}
void dwh_pair(int fr, int latency, int hazard, bool pair) {
  dwh(32 + fr, latency, hazard);
  if (pair && !fp32regs && partner(fr) != fr) dwh(32 + partner(fr), latency, hazard);
}

void set_maxhazard(int h) {
  if (!sets_only) cur().maxhazard = uint32_t(h < 0 ? 0 : h);
}

void unexpected(uint32_t word) {
  std::fprintf(stderr, "ostrel: internal: unexpected opcode %s\n", opcode_name(word));
}

void all_regs(RegSet &s) { s.w[0] = s.w[1] = 0xffffffffu; }
void unite(RegSet &a, const RegSet &b) {
  a.w[0] |= b.w[0];
  a.w[1] |= b.w[1];
}

// The uses of a control transfer that leaves the block: the pending
// live-register pseudo's sets, else the given set.
void call_uses(const RegSet *fallback) {
  if (liveset2 == 1) {
    this_uses.w[0] |= binlive;
    this_uses.w[1] |= fltlive;
    if (!sets_only) liveset2 = 0;
  } else if (fallback) {
    unite(this_uses, *fallback);
  } else {
    all_regs(this_uses);
  }
}

// An unmovable branch is not made the block's branch_node; order-only arcs tie it to its
// neighbours instead.
void ctl_branch() {
  if (!sets_only && movable(cur())) branch();
}

void mem_ref(bool store, int base, int32_t offset, int size, uint32_t word) {
  if (sets_only) {
    rd_(base);
    return;
  }
  if (store) def_memory(base, offset, size, mips::op(word));
  else use_memory(base, offset, size);
}

// lwl/lwr/ldl/ldr and their stores: the bytes they touch start below the
// offset for the left form on a big-endian target, the right form on a
// little-endian one.
int32_t partial_offset(uint32_t major, int32_t offset, int size) {
  const bool left = major == 34 || major == 26 || major == 42 || major == 44;
  return left == bigendian ? offset - (size - 1) : offset;
}

void decode_fp(uint32_t word) {
  const uint32_t fmt = mips::fmt(word), fn = mips::funct(word);
  const int fs = int(mips::fs(word)), ft = int(mips::ft(word)), fd = int(mips::fd(word));
  const bool dbl = fmt == 17 || fmt == 18;
  const int32_t latency = fp_table_latency(fp_latency, fn, fmt);
  const bool known = (fn <= 15) || fn == 32 || fn == 33 || fn == 36 || fn == 37 || fn >= 48;
  if (!known || latency < 0) return unexpected(word);
  if (!sets_only) fp_csr_update(latency + 1);
  if (fn <= 3) {
    wpair(fd, latency, dbl);
    rpair(fs, dbl);
    rpair(ft, dbl);
    // The arc leads to the next multiply in the source and keeps the two 4 cycles apart. It is
    // left out while symbolic registers are in use.
    if (fn == 2 && !sets_only && !use_symb_regs) {
      if (last_mul != kNone) add_arc(current_node, last_mul, 4, 0);
      last_mul = current_node;
    }
  } else if (fn >= 48) {
    set_maxhazard(2);
    // bc1 reads the condition at time 0, so a compare must lie the full 2 instructions ahead of
    // it.
    dwh(kResFcc, latency + 1, 2);
    rpair(fs, dbl);
    rpair(ft, dbl);
  } else {
    // The result's width is the conversion's target format.
    bool wide = dbl;
    // Source and result may differ in width: cvt.s.d reads a pair and writes one register, while
    // cvt.d.s does the reverse.
    if (fn == 32 || fn == 36 || (fn >= 12 && fn <= 15)) wide = false;
    if (fn == 33 || fn == 37 || (fn >= 8 && fn <= 11)) wide = true;
    wpair(fd, latency, wide);
    rpair(fs, dbl || fmt == 21);
  }
}

void decode_cop1(uint32_t word) {
  const uint32_t sub = mips::rs(word);
  const int rt = int(mips::rt(word)), fs = int(mips::fs(word));
  switch (sub) {
    case 0: case 1:  // mfc1, dmfc1
      set_maxhazard(mtf_hazard);
      dwh(rt, load_latency + 1, mtf_hazard + 1);
      rd_(32 + fs);
      return;
    case 2:  // cfc1
      if (fp_hack_flag == 1 || fp_hack_flag == 4) {
        set_maxhazard(mtf_hazard + 1);
        dwh(rt, load_latency + 2, mtf_hazard + 2);
      } else {
        set_maxhazard(mtf_hazard);
        dwh(rt, load_latency + 1, mtf_hazard + 1);
      }
      if (!sets_only) use_t(kResFcc, 1), use_t(kResFcsr, 1);
      return;
    case 4: case 5:  // mtc1, dmtc1
      set_maxhazard(mtf_hazard);
      dwh(32 + fs, load_latency + 1, mtf_hazard + 1);
      rd_(rt);
      return;
    case 6:  // ctc1
      set_maxhazard(mtf_hazard + 1);
      if (!sets_only) {
        dwh(kResFcsr, load_latency + 1, mtf_hazard + 1);
        dwh(kResFcc, load_latency + 2, mtf_hazard + 2);
      }
      rd_(rt);
      return;
    case 8:  // bc1f, bc1t and the likely forms
      ctl_branch();
      if (!sets_only) use_t(kResFcc, 0);
      return;
    case 16: case 17: case 18: case 19: case 20: case 21: return decode_fp(word);
    case 24: case 25: {  // multiply-add, single and double
      const bool dbl = sub == 25;
      const int latency = mad_latency[sub - 24];
      const int fr = int((word >> 1) & 31);
      if (!sets_only) fp_csr_update(latency + 1);
      wpair(int(mips::fd(word)), latency, dbl);
      rpair(int(mips::ft(word)), dbl);
      rpair(fs, dbl);
      rpair(fr, dbl);
      return;
    }
    default: return unexpected(word);
  }
}

void decode_cop(uint32_t word) {
  const uint32_t sub = mips::rs(word);
  // A coprocessor's whole state is one resource, so a move to any of its registers is ordered
  // against a move from any other.
  const int state = kResCop + int(mips::op(word) & 3);
  const int rt = int(mips::rt(word));
  if (sub == 0 || sub == 1 || sub == 2) {
    set_maxhazard(mtf_hazard);
    dwh(rt, load_latency + 1, mtf_hazard + 1);
    if (!sets_only) use_t(state, 1);
  } else if (sub == 4 || sub == 5 || sub == 6) {
    set_maxhazard(mtf_hazard);
    if (!sets_only) dwh(state, load_latency + 1, mtf_hazard + 1);
    rd_(rt);
  } else if (sub == 8) {
    ctl_branch();
    if (!sets_only) use_t(state, 0);
  } else if (sub >= 16) {
    if (!sets_only) {
      // Counting an operation as both write and read of the state keeps such operations in source
      // order.
      w(state, add_latency);
      use_t(state, 1);
    }
  } else {
    unexpected(word);
  }
}

void decode_special(uint32_t word) {
  const uint32_t fn = mips::funct(word);
  const int rs = int(mips::rs(word)), rt = int(mips::rt(word)), rd = int(mips::rd(word));
  switch (fn) {
    case 0: case 2: case 3: case 56: case 58: case 59: case 60: case 62: case 63:
      w(rd, shift_latency);
      rd_(rt);
      return;
    case 4: case 6: case 7: case 20: case 22: case 23:
      w(rd, shift_latency);
      rd_(rt);
      rd_(rs);
      return;
    case 8:  // jr
      ctl_branch();
      rd_(rs);
      if (sets_only) return;
      if (liveset2 == 1) call_uses(nullptr);
      else if (rs != 31 || !notandm) all_regs(this_uses);
      else unite(this_uses, gjrlive);
      return;
    case 9:  // jalr
      ctl_branch();
      w(rd, 0);
      rd_(rs);
      if (sets_only) return;
      // The callee's registers join the sets directly, not through do_def, so they affect liveness
      // but give no arcs.
      unite(this_defs, gjaldef);
      call_uses(&gjallive);
      if (!sets_only) is_nonleaf = true;
      return;
    case 12:  // syscall
      if (sets_only) return;
      unite(this_defs, gjaldef);
      if (liveset2 == 1) {
        this_uses.w[0] |= binlive;
        this_uses.w[1] |= fltlive;
        // Tells build_dag that the live set came from the pseudo, so that it does not make every
        // register live.
        if (!sets_only) liveset2 = -1;
      } else {
        unite(this_uses, gjallive);
      }
      if (!sets_only) is_nonleaf = true;
      return;
    case 13: return;  // break
    case 16: case 18:  // mfhi, mflo
      set_maxhazard(3);
      w(rd, add_latency);
      // A later write of HI or LO must stay 3 cycles and 3 instructions behind this read.
      if (!sets_only) do_use(fn == 16 ? kResHi : kResLo, 1, 3, 3);
      return;
    case 17: case 19:  // mthi, mtlo
      if (!sets_only) {
        // Either move counts as writing both halves, so it also stays in order with reads of the
        // other one.
        w(kResHi, add_latency);
        w(kResLo, add_latency);
      }
      rd_(rs);
      return;
    case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: {
      const int latency = fn < 26 ? multiply_latency : fn < 28 ? divide_latency
                          : fn < 30 ? dmultiply_latency : ddivide_latency;
      if (!sets_only) {
        w(kResHi, latency);
        w(kResLo, latency);
      }
      rd_(rs);
      rd_(rt);
      return;
    }
    case 32: case 33: case 34: case 35: case 42: case 43: case 44: case 45: case 46: case 47:
      w(rd, add_latency);
      rd_(rs);
      rd_(rt);
      return;
    case 36: case 37: case 38: case 39:
      w(rd, logical_latency);
      rd_(rs);
      rd_(rt);
      return;
    case 48: case 49: case 50: case 51: case 52: case 54:
      rd_(rs);
      rd_(rt);
      return;
    default: return unexpected(word);
  }
}

void decode_regimm(uint32_t word) {
  const uint32_t rt = mips::rt(word);
  const int rs = int(mips::rs(word));
  if (rt <= 3) {
    ctl_branch();
    rd_(rs);
  } else if ((rt >= 8 && rt <= 12) || rt == 14) {
    rd_(rs);
  } else if (rt >= 16 && rt <= 19) {
    ctl_branch();
    // The link register is written whether or not the branch is taken.
    w(31, 0);
    rd_(rs);
  } else {
    unexpected(word);
  }
}

void decode_memory(uint32_t word) {
  const uint32_t m = mips::op(word);
  const int base = int(mips::rs(word)), rt = int(mips::rt(word));
  const int32_t off = mem_offset(word);
  // rt is written before the base is read, so lw $4,0($4) works. use_base gets the encoded offset
  // rather than at, because that is the field an increment would have to correct. In sets-only
  // mode mem_ref enters the base itself.
  auto load = [&](int size, int32_t at) {
    set_maxhazard(load_hazard);
    dwh(rt, load_latency + 1, load_hazard + 1);
    mem_ref(false, base, at, size, word);
    if (!sets_only) use_base(base, 1, off);
  };
  auto store = [&](int size, int32_t at) {
    mem_ref(true, base, at, size, word);
    rd_(rt);
    if (!sets_only) use_base(base, 1, off);
  };
  switch (m) {
    case 32: case 36: return load(1, off);
    case 33: case 37: return load(2, off);
    case 35: case 39: return load(4, off);
    case 55: return load(8, off);
    case 48: case 52:  // ll, lld
      load(m == 48 ? 4 : 8, off);
      // Earlier memory references get an arc to this node through memory_prologue. It is set after
      // the reference is entered, or the node would ask for an arc to itself.
      if (!sets_only) sync_node = current_node;
      return;
    case 34: case 38: case 26: case 27: {
      const int size = (m == 34 || m == 38) ? 4 : 8;
      load(size, partial_offset(m, off, size));
      // The old contents of rt are merged in late. With a load latency of 2, the first half's
      // result counts 3 and is read at 2, so the second half can follow after one cycle.
      use_t(rt, load_latency);
      return;
    }
    case 49: case 53:  // lwc1, ldc1
      set_maxhazard(fp_load_hazard);
      dwh_pair(rt, fp_load_latency + 1, fp_load_hazard + 1, m == 53);
      mem_ref(false, base, off, m == 53 ? 8 : 4, word);
      if (!sets_only) use_base(base, 1, off);
      return;
    case 50: case 54:  // lwc2, ldc2
      set_maxhazard(load_hazard);
      if (!sets_only) dwh(kResCop + 2, load_latency + 1, load_hazard + 1);
      mem_ref(false, base, off, m == 54 ? 8 : 4, word);
      if (!sets_only) use_base(base, 1, off);
      return;
    case 40: return store(1, off);
    case 41: return store(2, off);
    case 43: return store(4, off);
    case 63: return store(8, off);
    case 42: case 46: return store(4, partial_offset(m, off, 4));
    case 44: case 45: return store(8, partial_offset(m, off, 8));
    case 56: case 60:  // sc, scd
      set_maxhazard(load_hazard);
      mem_ref(true, base, off, m == 56 ? 4 : 8, word);
      // sc both stores rt and writes its outcome there, so the register is written and read, in
      // that order.
      dwh(rt, load_latency + 1, load_hazard + 1);
      rd_(rt);
      if (!sets_only) {
        use_base(base, 1, off);
        sync_node = current_node;
      }
      return;
    case 57: case 61:  // swc1, sdc1
      mem_ref(true, base, off, m == 61 ? 8 : 4, word);
      rpair(rt, m == 61);
      if (!sets_only) use_base(base, 1, off);
      return;
    case 58: case 62:  // swc2, sdc2
      mem_ref(true, base, off, m == 62 ? 8 : 4, word);
      if (!sets_only) {
        use_t(kResCop + 2, 1);
        use_base(base, 1, off);
      }
      return;
    case 47:  // cache
      // Entered as an eight-byte read: stores that may overlap it keep their order with it.
      mem_ref(false, base, off, 8, word);
      if (!sets_only) use_base(base, 1, off);
      return;
    default: return unexpected(word);
  }
}

void decode(uint32_t word) {
  const uint32_t m = mips::op(word);
  const int rs = int(mips::rs(word)), rt = int(mips::rt(word));
  switch (m) {
    case 0: return decode_special(word);
    case 1: return decode_regimm(word);
    case 2:  // j
      if (sets_only) return;
      ctl_branch();
      call_uses(nullptr);
      if (!sets_only) is_nonleaf = true;
      return;
    case 3:  // jal
      ctl_branch();
      w(31, 0);
      if (sets_only) return;
      unite(this_defs, gjaldef);
      call_uses(&gjallive);
      is_nonleaf = true;
      return;
    // The branches that compare with zero have 0 in rt, which do_use ignores, so all can share
    // this case.
    case 4: case 5: case 6: case 7: case 20: case 21: case 22: case 23:
      ctl_branch();
      rd_(rs);
      rd_(rt);
      return;
    case 8: case 9:  // addi, addiu
      // Adding a constant to a register in place lets memory references through it cross the
      // addition with a changed offset. A relocated immediate has no final value yet, so it is
      // treated as a plain write.
      if (!sets_only && rs == rt && cur().rld_index == 0) {
        def_increment(rt, add_latency + 1, mips::simm16(word));
      } else {
        w(rt, add_latency);
      }
      rd_(rs);
      return;
    case 10: case 11: case 24: case 25:
      w(rt, add_latency);
      rd_(rs);
      return;
    case 12: case 13: case 14:
      w(rt, logical_latency);
      rd_(rs);
      return;
    case 15: w(rt, shift_latency); return;
    case 16: case 18: case 19: return decode_cop(word);
    case 17: return decode_cop1(word);
    default:
      if (m >= 26) return decode_memory(word);
      return unexpected(word);
  }
}

// Alias table: per instruction, the earlier memory references declared not to
// alias it.  It is sized for the block's records only when the first such
// reference is found: most blocks have none.
std::vector<std::vector<int32_t>> alias_table;
int32_t alias_records;  // the records of the block the table is for
std::vector<int32_t> list_of_defs, list_of_uses;

void add_to_list(int32_t i, const std::vector<int32_t> &earlier) {
  const unsigned bi = mips::rs(pinstruction(i).word);
  for (int32_t j : earlier)
    if (noalias(bi, mips::rs(pinstruction(j).word))) {
      // Records count from 1, hence the extra entry.
      if (alias_table.empty()) alias_table.resize(size_t(alias_records) + 1);
      alias_table[size_t(i)].push_back(j);
    }
}

// The memory-reference arcs of C against the node n that touched an
// overlapping location.
bool may_overlap(const MemLoc &e, int base, int32_t symbol, int32_t offset, int size, int32_t other) {
  // Same base and symbol: the byte ranges decide. A word at 0 and one at 4 are apart, while words
  // at 0 and 2 overlap. def_increment keeps the stored offsets relative to the present value of
  // the base.
  if (e.base == base && e.symbol == symbol) return e.offset < offset + size && offset < e.offset + e.size;
  // Two different named symbols are taken as separate storage. A symbol of 0 means unknown, so the
  // alias table is asked instead.
  if (e.symbol != 0 && symbol != 0 && e.symbol != symbol) return false;
  return other == kNone || !do_not_alias(current_node, other);
}

int32_t memory_entry(int base, int32_t symbol, int32_t offset, int size, bool &fresh) {
  for (int32_t k = 0; k < n_memory_registers; ++k) {
    const MemLoc &e = memory_register[size_t(k)];
    if (e.base == base && e.symbol == symbol && e.offset == offset && e.size == size) {
      fresh = false;
      return k;
    }
  }
  fresh = true;
  if (size_t(n_memory_registers) == memory_register.size()) memory_register.resize(memory_register.size() * 2 + 300);
  memory_register[size_t(n_memory_registers)] = {base, size, offset, symbol};
  // The resource arrays must cover the new location before memory_op indexes them with kResMemory
  // plus its entry.
  ensure_resources(size_t(kResMemory + n_memory_registers + 1));
  return n_memory_registers++;
}

void memory_prologue() {
  if (sync_node != kNone) add_arc(current_node, sync_node, 1, 0);
  // Volatile references are chained to each other, so they keep their source order whatever their
  // addresses.
  if (cur().flags & 1) {
    if (volatile_node != kNone) add_arc(current_node, volatile_node, 1, 0);
    volatile_node = current_node;
  }
}

int32_t ref_symbol(int base) {
  const int32_t s = cur().symbol;
  // Stack references without a symbol get -1, a value of their own, so they do not conflict with
  // named symbols but may still conflict with references whose symbol is 0.
  return (base == 29 && s == 0) ? -1 : s;
}

}  // namespace

void addset(RegSet &set, int r) { set.add(r); }

void reorganize_init() {
  // These values feed the distances and maxhazard of loads and moves, so they must be set before
  // build_dag runs.
  if (nops == 1) {
    load_hazard = load_latency;
    mtf_hazard = load_latency;
    fp_load_hazard = fp_load_latency;
  } else {
    load_hazard = 0;
    mtf_hazard = 2;
    fp_load_hazard = 0;
  }
}

void add_arc(int32_t from, int32_t to, int latency, int distance) {
  if (from == to) {
    // Instructions fused into one node may depend on each other; their order inside the node is
    // fixed, so no arc is needed.
    if (!movable(node(from))) return;
    return internal("arc from a node to itself", __LINE__);
  }
  if (latency > INT16_MAX) latency = INT16_MAX;
  for (int32_t a = node(from).afternodes; a != kNone; a = arcs.data[a].next) {
    DagArc &arc = arcs.data[a];
    if (arc.target != to || arc.latency == kIncrement) continue;
    if (!movable(node(to)) && node(to).before == 0) continue;
    // An arc already leading to the target is strengthened instead of doubled, which keeps the
    // target's before count at one per such arc. An order-only arc so gives way to any real
    // latency.
    if (distance > arc.distance) arc.distance = uint16_t(distance);
    if (latency <= arc.latency) return;
    arc.latency = int16_t(latency);
    // The higher latency changes the sort key, so the arc has to be put back in its place.
    unlink_arc(from, a);
    insert_arc(from, a);
    return;
  }
  const int32_t a = arcs.add();
  sync_pointers();
  arcs.data[a] = {kNone, uint16_t(distance), int16_t(latency), to};
  // The first predecessor takes the target off the ready list, where build_dag put it.
  if (node(to).before++ == 0) unready(to);
  insert_arc(from, a);
}

void add_carried_arc(int32_t from, int32_t to, int latency) {
  const int32_t a = arcs.add();
  sync_pointers();
  arcs.data[a] = {node(from).carried, 0, int16_t(std::min(latency, int(INT16_MAX))), to};
  // Carried arcs have their own unsorted list and do not count in before, so they do not affect
  // readiness.
  node(from).carried = a;
}

void def(int r, int latency) { do_def(r, latency, -1); }
void def_with_hazard(int r, int latency, int hazard) { do_def(r, latency, hazard); }
void use(int r, int read_time) { do_use(r, read_time, 1, 0); }
void use_with_defhazard(int r, int read_time, int hazard) { do_use(r, read_time, hazard, hazard); }

void def_increment(int r, int latency, int32_t c) {
  if (r <= 0) return;
  addset(this_defs, r);
  const int32_t old = lastdef[size_t(r)];
  if (old != kNone) add_arc(current_node, old, cur().n_insts, 0);
  // Remembered for use_base: a reference that may cross this increment must still stay ahead of
  // the write after it.
  lastlastdef[size_t(r)] = old;
  // Restates the known locations in terms of the base before the increment. After addiu $4,$4,8 a
  // later 0($4) becomes offset 8, which an earlier 8($4) can be compared with.
  for (int32_t k = 0; k < n_memory_registers; ++k)
    if (memory_register[size_t(k)].base == r) memory_register[size_t(k)].offset += c;
  // Readers that may cross the increment stay listed, so that an earlier write of r still reaches
  // them. tail points into the cell pool, so nothing in this loop may add a cell.
  int32_t kept = kNone, *tail = &kept;
  for (int32_t cl = uses[size_t(r)]; cl != kNone;) {
    const int32_t next = cells.data[cl].next;
    const NodeCell cell = cells.data[cl];
    DagNode &n = node(cell.node);
    const uint32_t m = mips::op(n.word);
    const int32_t moved = mem_offset(n.word) + c;
    // Crossing is refused for the stack pointer, relocated offsets, loads that overwrite their
    // base and offsets outside 16 bits. Those readers get an ordinary arc.
    if (r != 29 && m >= 32 && int(mips::rs(n.word)) == r && n.rld_index == 0 && !writes_own_base(n.word) &&
        moved >= -32768 && moved <= 32767 && cell.node != current_node) {
      // The word now carries the offset that is right ahead of the increment, and the increment
      // arc marks the pair.
      n.word = with_offset(n.word, moved);
      add_increment_arc(current_node, cell.node);
      *tail = cl;
      tail = &cells.data[cl].next;
      cells.data[cl].next = kNone;
    } else {
      add_arc(current_node, cell.node, cell.time < latency ? latency - cell.time : cur().n_insts, 0);
    }
    cl = next;
  }
  uses[size_t(r)] = kept;
  lastdef[size_t(r)] = current_node;
  push_defd(r);
  if (kept != kNone) push_used(r);
}

// The mirror of def_increment, for a reference ahead of the increment in the source. 8($4) before
// addiu $4,$4,8 could follow it as 0($4), so an increment arc replaces the ordering arc if that
// offset fits. The word itself is not changed here.
void use_base(int r, int t, int32_t offset) {
  if (r <= 0) return;
  const int32_t inc = lastdef[size_t(r)];
  bool corrected = false;
  if (inc != kNone && inc != current_node && r != 29 && cur().rld_index == 0) {
    const DagNode &n = node(inc);
    const uint32_t m = mips::op(n.word);
    if ((m == 8 || m == 9) && int(mips::rs(n.word)) == r && int(mips::rt(n.word)) == r && n.rld_index == 0) {
      const int32_t moved = offset - mips::simm16(n.word);
      if (moved >= -32768 && moved <= 32767) {
        corrected = true;
        add_increment_arc(inc, current_node);
        if (lastlastdef[size_t(r)] != kNone) add_arc(current_node, lastlastdef[size_t(r)], 1, 0);
      }
    }
  }
  addset(this_uses, r);
  if (!corrected && inc != kNone && inc != current_node) add_arc(current_node, inc, 1, 0);
  join_uses(r, t);
}

namespace {

// Compares the reference with every location seen later in the block. A load is ordered against
// later writers, a store against later writers and readers; two loads need no arc unless volatile
// or ll/sc order asks for one. Loads read at time 2, so with a store_bus_time of 4 the arc from a
// store to a load gets 5 - 2 = 3.
void memory_op(bool store, int base, int32_t offset, int size) {
  memory_prologue();
  const int32_t symbol = ref_symbol(base);
  const int latency_limit = store_bus_time + 1;
  for (int32_t k = 0; k < n_memory_registers; ++k) {
    const MemLoc e = memory_register[size_t(k)];
    const size_t res = size_t(kResMemory + k);
    const bool exact = e.base == base && e.symbol == symbol && e.offset == offset && e.size == size;
    const int32_t writer = lastdef[res];
    if (writer != kNone && writer != current_node && may_overlap(e, base, symbol, offset, size, writer))
      add_arc(current_node, writer, store ? cur().n_insts : 1, 0);
    if (!store) continue;
    for (int32_t c = uses[res]; c != kNone; c = cells.data[c].next) {
      const NodeCell cell = cells.data[c];
      if (cell.node == current_node || !may_overlap(e, base, symbol, offset, size, cell.node)) continue;
      add_arc(current_node, cell.node, cell.time < latency_limit ? latency_limit - cell.time : cur().n_insts, 0);
    }
    // This store covers the same bytes, so a store further up reaches those readers through it.
    if (exact) uses[res] = kNone;
  }
  bool fresh;
  // Entered after the scan, so the reference is not compared with itself.
  const int32_t k = memory_entry(base, symbol, offset, size, fresh);
  const int r = kResMemory + k;
  if (store) {
    lastdef[size_t(r)] = current_node;
    push_defd(r);
  } else {
    join_uses(r, 2);
  }
}

}  // namespace

void def_memory(int base, int32_t offset, int size, uint32_t) { memory_op(true, base, offset, size); }
void use_memory(int base, int32_t offset, int size) { memory_op(false, base, offset, size); }

void branch() {
  // The graph has room for one movable branch per block; a second is an internal error.
  if (branch_node != kNone) return internal("second branch in a block", __LINE__);
  branch_node = current_node;
  const uint32_t w = cur().word, m = mips::op(w);
  branch_likely = (m >= 20 && m <= 23) || (m == 1 && (mips::rt(w) == 2 || mips::rt(w) == 3 ||
                                                       mips::rt(w) == 18 || mips::rt(w) == 19)) ||
                  (m >= 16 && m <= 19 && mips::rs(w) == 8 && (mips::rt(w) & 2));
  // The slot of a likely branch must not run when the branch is not taken, so the instruction
  // after it may not move ahead.
  if (branch_likely && next_node != kNone) add_arc(current_node, next_node, cur().n_insts, 0);
}

// Orders a floating-point operation before later explicit writes and reads of the status register,
// then adds it to fp_csr_updates. It gets no arc to other such operations.
void fp_csr_update(int latency) {
  if (lastdef[kResFcsr] != kNone) add_arc(current_node, lastdef[kResFcsr], latency - 1, 0);
  for (int32_t c = uses[kResFcsr]; c != kNone; c = cells.data[c].next) {
    const NodeCell cell = cells.data[c];
    add_arc(current_node, cell.node, cell.time < latency ? latency - cell.time : cur().n_insts, 0);
  }
  fp_csr_updates = new_cell(fp_csr_updates, 1, current_node);
}

void analyze_instruction(uint32_t word) {
  sets_only = false;
  decode(word);
}

// Uses decode without touching the graph. The two sets and liveset2 are saved and put back, so a
// build under way is not disturbed. liveset2 is cleared meanwhile so a pending pseudo cannot leak
// into the answer.
void defuse(uint32_t word, RegSet &defs, RegSet &uses_out) {
  const RegSet save_defs = this_defs, save_uses = this_uses;
  const int save_live = liveset2;
  liveset2 = 0;
  this_defs = this_uses = RegSet{{0, 0}};
  sets_only = true;
  decode(word);
  sets_only = false;
  defs = this_defs;
  uses_out = this_uses;
  this_defs = save_defs;
  this_uses = save_uses;
  liveset2 = save_live;
}

// Returns the number of nodes, which are numbered from the end of the block. The pools are emptied
// by size alone; every index from an earlier graph is void from here on.
int32_t build_dag(int32_t n) {
  nodes.size = arcs.size = mores.size = cells.size = 0;
  ensure_resources(size_t(kResMemory + 300));
  if (memory_register.size() < 300) memory_register.resize(300);
  ready_nodes = branch_node = force_last = sync_node = volatile_node = last_mul = kNone;
  fp_csr_updates = kNone;
  branch_likely = false;
  live_in = regs_defined = RegSet{{0, 0}};
  n_memory_registers = 0;
  defd.clear();
  used.clear();
  liveset2 = 0;
  next_node = kNone;
  int32_t last_unmovable = kNone;
  for (int32_t i = n; i >= 1; --i) {
    current_position = i;
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) {
      // The pseudo lends two of its fields to the live-register masks. Reading backwards, they
      // serve the nearest transfer above it.
      if (r.pseudo_kind() == 28) {
        binlive = uint32_t(r.rld_index);
        fltlive = uint32_t(r.immediate);
        liveset2 = 1;
      }
      continue;
    }
    uint32_t word;
    int32_t rld = 0, line = 0, symbol = 0, flags = 0, file = 0;
    get_bb(i, word, rld, line, symbol, flags, file);
    const bool mov = !(flags & 2);
    // A movable nop gets no node: the spacing it gave is expressed by arc distances and maxhazard.
    if (mov && word == 0) continue;
    bool fresh = true;
    if (!mov && next_node != kNone && !movable(node(next_node))) {
      // Fused: the node now starts with this instruction.
      current_node = next_node;
      // The node takes on the earlier instruction and pushes its former one on more. For unmovable
      // A, B, C the node ends as A with more listing B, then C, and n_insts 3.
      const int32_t m = mores.add();
      sync_pointers();
      DagNode &c = cur();
      mores.data[m] = {c.more, c.word, c.rld_index, c.symbol, c.position};
      c.more = m;
      c.word = word;
      c.rld_index = rld;
      c.symbol = symbol;
      c.flags = flags;
      c.position = i;
      c.line = line;
      c.file = file;
      ++c.n_insts;
      fresh = false;
    } else {
      current_node = nodes.add();
      sync_pointers();
      cur() = DagNode{word, rld, symbol, line, file, flags, i, kNone, kNone, kNone, 1, 0, 0, 0, 0, 0};
      if (!mov && last_unmovable != kNone) add_arc(current_node, last_unmovable, kOrderOnly, 0);
      // At optimisation level 0 neighbouring nodes are chained, which fixes the source order.
      if (optflag == 0 && next_node != kNone) add_arc(current_node, next_node, 1, 0);
    }
    this_uses = this_defs = RegSet{{0, 0}};
    analyze_instruction(word);
    if (fresh) {
      const uint32_t m = mips::op(word), fn = mips::funct(word);
      const bool sys = m == 0 && (fn == 12 || fn == 13);
      if (mov && sys) {
        // No arc stands behind this count, so the node cannot become ready by the release of
        // predecessors alone; force_last tells where it is.
        ++cur().before;
        force_last = current_node;
        if (fn == 12 && liveset2 == -1) liveset2 = 0;
        else all_regs(this_uses);
      } else {
        if (last_unmovable != kNone && last_unmovable != current_node)
          add_arc(current_node, last_unmovable, kOrderOnly, 0);
        // A node enters the list with no known predecessor. add_arc takes it off again if an
        // earlier instruction turns out to need it later.
        if (cur().before == 0) ready_nodes = new_cell(ready_nodes, 0, current_node);
      }
    }
    if (!mov) last_unmovable = current_node;
    for (int k = 0; k < 2; ++k) {
      // Reads are added after writes are removed, so a register both read and written stays live
      // above the instruction.
      live_in.w[k] = this_uses.w[k] | (live_in.w[k] & ~this_defs.w[k]);
      regs_defined.w[k] |= this_defs.w[k];
    }
    DagNode &c = cur();
    // These nodes must precede the branch: they are too long or too slow for the delay slot, or
    // the branch is likely. Others get no arc here and so may end up in the slot.
    if (branch_node != kNone && current_node != branch_node &&
        (branch_likely || int32_t(c.maxhazard) >= branch_latency || c.n_insts > 1))
      add_arc(current_node, branch_node, 1, 0);
    int32_t run = 0;
    for (int32_t a = c.afternodes; a != kNone; a = arcs.data[a].next) {
      const DagArc &arc = arcs.data[a];
      if (arc.latency <= 0) continue;
      const DagNode &t = node(arc.target);
      // Estimates the cycles left after this node. Targets come in ascending order and cannot
      // share a cycle: two targets of one instruction with nothing after them, both at latency 1,
      // give 1 and then 2. Order-only and increment arcs were skipped above.
      run = std::max(run + int32_t(t.n_insts), int32_t(t.aftercycles) + arc.latency);
    }
    if (c.maxhazard >= 2) run = std::max(run, int32_t(c.maxhazard) - 1);
    if (current_node == branch_node) run = std::max(run, branch_latency - 1);
    else if (branch_node != kNone && run == branch_latency - 1) run = branch_latency;
    c.aftercycles = uint16_t(std::min<int32_t>(run, 0xffff));
    next_node = current_node;
  }
  fp_csr_updates = kNone;
  // Resets just what this block touched. A stale entry would make the next block build arcs to
  // nodes that no longer exist.
  for (int r : defd) lastdef[size_t(r)] = lastlastdef[size_t(r)] = kNone;
  for (int r : used) uses[size_t(r)] = kNone, on_used[size_t(r)] = 0;
  defd.clear();
  used.clear();
  return nodes.size;
}

void push_ready(int32_t n) { ready_nodes = new_cell(ready_nodes, 0, n); }

void print_dag(int32_t n) {
  // Nodes are numbered backwards, so counting down prints them in source order.
  for (int32_t i = n - 1; i >= 0; --i) {
    const DagNode &d = node(i);
    std::printf("Node %3u: inst %.8x, relocation %u, lineno %u\n", unsigned(i), d.word, unsigned(d.rld_index),
                unsigned(d.line));
    std::printf("\tbefore %u, aftercycles %u, maxhazard %u\n", unsigned(d.before), unsigned(d.aftercycles),
                unsigned(d.maxhazard));
    std::printf("\tafternodes:");
    for (int32_t a = d.afternodes; a != kNone; a = arcs.data[a].next) {
      std::printf(" %u/%d", unsigned(arcs.data[a].target), int(arcs.data[a].latency));
      if (arcs.data[a].distance) std::printf("/%u", unsigned(arcs.data[a].distance));
    }
    std::printf("\n");
  }
  std::printf("Initial nodes:");
  for (int32_t c = ready_nodes; c != kNone; c = cells.data[c].next) std::printf(" %u", unsigned(cells.data[c].node));
  std::printf("\n\n");
}

void deallocate_dag(int32_t n) {
  for (int32_t i = 0; i < n && i < nodes.size; ++i) {
    DagNode &d = node(i);
    d.afternodes = d.carried = d.more = kNone;
  }
  nodes.size = arcs.size = mores.size = cells.size = 0;
  ready_nodes = kNone;
}

void free_use_list(int32_t) {
  // Cells live in the graph's table and go with it.
}

void allocate_alias_table(int32_t n) {
  // Must come before update_alias_table, which ignores records beyond this count. The table itself
  // stays empty until a first pair is found.
  alias_table.clear();
  alias_records = n;
  list_of_defs.clear();
  list_of_uses.clear();
}

// Records must be passed in rising order, for the lists hold the references seen so far. A load is
// checked against earlier stores and a store against both kinds, while two loads have no need of
// an entry.
void update_alias_table(int32_t i) {
  if (i <= 0 || i > alias_records) return;
  const uint32_t m = mips::op(pinstruction(i).word);
  if (is_load_major(m)) {
    add_to_list(i, list_of_defs);
    list_of_uses.push_back(i);
  } else if (is_store_major(m)) {
    add_to_list(i, list_of_defs);
    add_to_list(i, list_of_uses);
    list_of_defs.push_back(i);
  }
}

void free_alias_table(int32_t) {
  alias_table.clear();
  alias_records = 0;
  list_of_defs.clear();
  list_of_uses.clear();
}

bool do_not_alias(int32_t n1, int32_t n2) {
  int32_t p1 = node(n1).position, p2 = node(n2).position;
  if (inst_lookup) p1 = inst_lookup[p1], p2 = inst_lookup[p2];
  // Pairs are filed under the later record: for positions 3 and 7, entry 7 is searched for 3. An
  // empty table or a position out of range answers false, so the two references may alias.
  if (p1 < p2) std::swap(p1, p2);
  if (p1 <= 0 || size_t(p1) >= alias_table.size()) return false;
  for (int32_t j : alias_table[size_t(p1)])
    if (j == p2) return true;
  return false;
}

const char *opcode_name(uint32_t word) {
  const uint32_t m = mips::op(word);
  if (m == 0) return spec_name[mips::funct(word)];
  if (m == 1) return bcond_name[mips::rt(word)];
  // Coprocessor 1 moves and branches have an rs below 16 and fall through to the name of the major
  // opcode.
  if (m == 17 && mips::rs(word) >= 16) return cop1func_name[mips::funct(word)];
  return op_name[m];
}
