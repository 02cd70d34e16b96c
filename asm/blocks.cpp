// Block nodes in source order: closing a block copies the block summary of
// the buffer into its node.
#include "blocks.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "alias.h"
#include "bbinst.h"
#include "directives.h"
#include "listing.h"
#include "reorg.h"
#include "scheduler.h"
#include "platform/mipsinsn.h"
#include "symbols.h"
#include "writeback.h"

ChunkedArray<BlockNode> bb_nodes;
// `pfirst` to `plast` is the source-order list, walked through `next`. `p2first` to `p2last` is
// the list the graph passes walk through `chain`. All four are node indices, and -1 means none.
int32_t pfirst = -1, plast = -1, p2first = -1, p2last = -1;
LastBB last_bb;

namespace {
// The texts come from `malloc` in `fill_ascii_pseudo`, so they have to be released with `free`,
// not `delete`.
struct FreeDeleter {
  void operator()(char *p) const { std::free(p); }
};
std::vector<std::unique_ptr<char, FreeDeleter>> pseudo_texts;
// The predecessors of each node, newest first: made only with -xbb.
std::vector<std::vector<int32_t>> bb_preds;

void clear_nodes() {
  bb_nodes.clear();
  bb_preds.clear();
}
}  // namespace

void keep_pseudo_text(char *p) { pseudo_texts.emplace_back(p); }

// The operand table holds pointers into these texts, so both are emptied together, once no record
// needs its operand any more.
void free_pseudo_texts() {
  pseudo_texts.clear();
  clear_pseudo_operands();
}

// `init_inst_heap` calls this before it moves `pinst_first`, while the difference still measures
// the closing block. With `pinst_first` 10 and `cur_pinst` 14, the count is 4: records 11 to 14,
// record 10 being the last one before the block.
void set_closing_record_count(int32_t n) {
  if (plast >= 0) bb_nodes[size_t(plast)].n_records = n;
}

// The first call after a reset only opens node 0. A later call closes the last node from the
// summary globals and, unless final, opens the next one. It has to run before `init_inst_heap`
// clears those globals and after `pinst_first` has moved to the new block.
void chain_bb(bool final) {
  if (plast < 0) {
    clear_nodes();
    bb_nodes.emplace_back();
    bb_nodes[0].first = pinst_first;
    pfirst = plast = 0;
    return;
  }
  int32_t fresh = -1;
  if (!final) {
    fresh = int32_t(bb_nodes.size());
    bb_nodes.emplace_back();
  }
  BlockNode &last = bb_nodes[size_t(plast)];
  last.next = fresh;
  last.closed = true;
  last.br_j = br_j;
  last.reorder = reorderflag;
  last.live_in = xbblive;
  last.live_out = xliveout;
  last.regs_defd = regs_defd;
  if (!final) {
    BlockNode &n = bb_nodes[size_t(fresh)];
    n.prev = plast;
    n.first = pinst_first;
    plast = fresh;
  }
}

void reset_blocks() {
  clear_nodes();
  pfirst = plast = p2first = p2last = -1;
  last_bb = LastBB{};
  free_pseudo_texts();
}

// ---- The graph and the traversal ----

namespace {

RegSet all_regs() { return RegSet{{0xffffffffu, 0xffffffffu}}; }

// The record of a label pseudo's symbol number, without reporting.
int32_t label_record(int32_t n) {
  const SymTable &t = n >= 0 ? sym_tab : neg_sym_tab;
  // `INT32_MIN` has no positive counterpart to negate to. Other negative numbers are looked up by
  // magnitude, so -5 searches `neg_sym_tab` for 5.
  if (n == INT32_MIN) return 0;
  return t.find(n >= 0 ? n : -n);
}

bool block_defines(const BlockNode &b, int32_t symbol) {
  if (!b.closed) return false;
  for (int32_t i = b.n_records; i >= 1; --i) {
    const bb_inst &r = p_head_inst_heap[b.first + i];
    if (r.is_pseudo() && (r.pseudo_kind() == 24 || r.pseudo_kind() == 25) &&
        label_record(r.rld_index) == symbol)
      return true;
  }
  return false;
}

// Searches from the start block itself, so a loop onto its own label is found, then forward, then
// backward. The backward half needs `prev` in source order, so it must run before `walk_graph`
// rewrites that field.
int32_t find_target(int32_t symbol, int32_t start) {
  for (int32_t n = start; n >= 0; n = bb_nodes[size_t(n)].next)
    if (block_defines(bb_nodes[size_t(n)], symbol)) return n;
  for (int32_t n = bb_nodes[size_t(start)].prev; n >= 0; n = bb_nodes[size_t(n)].prev)
    if (block_defines(bb_nodes[size_t(n)], symbol)) return n;
  return -1;
}

void link(int32_t from, int32_t to, bool second) {
  BlockNode &b = bb_nodes[size_t(from)];
  (second ? b.succ2 : b.succ) = to;
  if (xbb_opt && to >= 0) add_predecessor(to, from);
}

}  // namespace

void add_predecessor(int32_t node, int32_t pred) {
  if (size_t(node) >= bb_preds.size()) bb_preds.resize(size_t(node) + 1);
  std::vector<int32_t> &p = bb_preds[size_t(node)];
  // A conditional branch to the very next block links the same pair twice; the predecessor is kept
  // once.
  for (int32_t q : p)
    if (q == pred) return;
  p.insert(p.begin(), pred);
}

// Turns the `prev` list ending at `p2last` into a forward `chain` list starting at `p2first`. It
// serves twice: first over source order, then over the finish order that `walk_graph` leaves in
// `prev`.
void chain_graph() {
  int32_t before = -1;
  for (int32_t n = p2last; n >= 0;) {
    BlockNode &b = bb_nodes[size_t(n)];
    b.chain = before;
    before = n;
    n = b.prev;
  }
  p2first = before;
}

// Sets the successors of each node on the chain. On a conditional branch `succ` is the
// fall-through and `succ2` the target; an exit that can't be followed has every register live.
void build_bb_graph() {
  for (int32_t n = p2first; n >= 0; n = bb_nodes[size_t(n)].chain) {
    BlockNode &b = bb_nodes[size_t(n)];
    b.succ = b.succ2 = -1;
    // `br_j` 0 means no control transfer, since record 0 lies before the block; control falls into
    // the next block.
    if (b.n_records == 0 || b.br_j == 0) {
      link(n, b.next, false);
      continue;
    }
    const bb_inst &r = p_head_inst_heap[b.first + b.br_j];
    if (!r.symbol) {
      if (r.opcode == mjalr) link(n, b.next, false);
      else if (r.opcode != mjr) b.live_out = all_regs(), b.br_j = 0;
      continue;
    }
    if (r.opcode == mjr || r.opcode == mj) continue;
    if (r.opcode == mjalr || r.opcode == mjal) {
      link(n, b.next, false);
      continue;
    }
    // `beq $0, $0` is taken unconditionally, so it gets no fall-through edge and its target goes
    // in `succ`.
    const bool always = r.opcode == mbeq && r.reg2 == 0 && r.reg3 == 0;
    const int32_t target = find_target(r.symbol, n);
    if (target < 0) {
      b.live_out = all_regs();
      if (!always) link(n, b.next, false);
      continue;
    }
    if (always) {
      link(n, target, false);
    } else {
      link(n, b.next, false);
      link(n, target, true);
    }
  }
}

void walk_graph(int32_t start) {
  // Depth first, successor before second successor; a node is finished
  // after both.  An explicit stack keeps long chains of blocks off the
  // machine stack.
  struct Frame {
    int32_t node;
    int step;
  };
  std::vector<Frame> stack{{start, 0}};
  bb_nodes[size_t(start)].visited = true;
  while (!stack.empty()) {
    Frame &f = stack.back();
    BlockNode &b = bb_nodes[size_t(f.node)];
    if (f.step < 2) {
      // The step advances before the push, because `push_back` may move the frames and leave `f`
      // dangling.
      const int32_t s = f.step++ == 0 ? b.succ : b.succ2;
      if (s >= 0 && !bb_nodes[size_t(s)].visited) {
        bb_nodes[size_t(s)].visited = true;
        stack.push_back({s, 0});
      }
      continue;
    }
    // Reuses `prev` to link nodes in finish order; the source-order back links are gone from here
    // on, while `next` stays intact.
    b.prev = p2last;
    p2last = f.node;
    stack.pop_back();
  }
}

// Repeats until no `live_in` changes. Bits are only added, so it terminates. Finish order tends to
// visit successors first, which lets liveness travel backward in few rounds.
void livetime_graph() {
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t n = p2first; n >= 0; n = bb_nodes[size_t(n)].chain) {
      BlockNode &b = bb_nodes[size_t(n)];
      for (int32_t s : {b.succ, b.succ2})
        if (s >= 0)
          for (int w = 0; w < 2; ++w) b.live_out.w[w] |= bb_nodes[size_t(s)].live_in.w[w];
      for (int w = 0; w < 2; ++w) {
        // A register live on exit is live on entry unless the block writes it: `live_out` 0110
        // with `regs_defd` 0010 adds 0100.
        const uint32_t in = b.live_in.w[w] | (b.live_out.w[w] & ~b.regs_defd.w[w]);
        if (in != b.live_in.w[w]) b.live_in.w[w] = in, changed = true;
      }
    }
  }
}

void dump_bb(int32_t n, const char *title) {
  std::printf("----- basic block %s -----\n", title);
  char text[mips::kInsnTextMax];
  for (int32_t i = 1; i <= n; ++i) {
    const bb_inst &r = pinstruction(i);
    std::printf(" INST %d: %s", i, r.movable ? "" : "!");
    if (r.is_pseudo()) {
      std::printf("# %d\n", r.pseudo_kind());
    } else {
      mips::format_insn(text, r.word, 0, mips::kMaxIsa, mips::kGprNumeric, nullptr, false);
      std::printf("%s\n", text);
    }
  }
}

void dump_bbchain(int32_t node) {
  const BlockNode &b = bb_nodes[size_t(node)];
  std::printf("\nBASIC BLOCK: 0x%x\nsucessors: ", unsigned(node));
  if (b.succ >= 0) std::printf("[0] = 0x%x", unsigned(b.succ));
  if (b.succ2 >= 0) std::printf(", [1] = 0x%x", unsigned(b.succ2));
  std::printf("\npredecessors: ");
  // `bb_preds` grows only as far as the highest node with a predecessor, so a later node may have
  // no entry.
  if (size_t(node) < bb_preds.size())
    for (int32_t p : bb_preds[size_t(node)]) std::printf("0x%x, ", unsigned(p));
  std::printf("\n");
}

void write_block_in_order(int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) put_bb_pseudo(r);
    else appendtextword(r.word, r.rld_index, r.symbol, r.line, r.file);
  }
}

// Closes the last block, optionally builds the graph and liveness, writes each block in source
// order, then empties the buffer for reuse.
void traverse_bb() {
  set_closing_record_count(cur_pinst - pinst_first);
  currsegment = 0;
  chain_bb(true);
  p2last = plast;
  if (peep_opt || symregs_opt) {
    chain_graph();
    build_bb_graph();
    // The finish list starts empty, so the first node finished gets `prev` -1 and ends the second
    // `chain_graph`. Starting from each unvisited node also brings in blocks that no branch
    // reaches.
    p2last = -1;
    for (int32_t n = pfirst; n >= 0; n = bb_nodes[size_t(n)].next)
      if (!bb_nodes[size_t(n)].visited) walk_graph(n);
    chain_graph();
    livetime_graph();
  }
  do_init_noalias();
  for (int32_t n = pfirst; n >= 0; n = bb_nodes[size_t(n)].next) {
    const BlockNode &b = bb_nodes[size_t(n)];
    // `pinstruction` counts from `pinst_first`, so this selects the block for the dump and the
    // scheduler.
    pinst_first = ppseudo_first = b.first;
    if (xbb_opt) dump_bbchain(n);
    const int32_t text_start = seg_ic[0];
    if (reorder) dump_bb(b.n_records, "before reorganization");
    if (newreorg && b.reorder) {
      new_reorganize(b.n_records, n);
    } else {
      // `reorganize` takes no arguments: the block's length and reorder mode are handed over in
      // these globals and restored afterwards.
      const int32_t saved_bbindex = bbindex;
      const bool saved_reorder = reorderflag;
      bbindex = b.n_records;
      reorderflag = b.reorder;
      reorganize();
      bbindex = saved_bbindex;
      reorderflag = saved_reorder;
    }
    if (reorder && b.n_records > 0) {
      std::printf("----- basic block after reorganization-----\n");
      std::fflush(stdout);
      // Starts at the first whole word, so a start of 5 rounds up to 8.
      for (int32_t at = (text_start + 3) & ~3; at + 4 <= seg_ic[0]; at += 4) disasm_text_acc(at / 4);
    }
  }
  // Far branches found while these blocks were written get their stubs
  // right behind them.
  write_br_patches();
  clear_nodes();
  pfirst = plast = p2first = p2last = -1;
  // The heap mapping is kept and only its cursor rewinds; the next `init_inst_heap` starts again
  // from record 0.
  pinst_first = ppseudo_first = cur_pinst = 0;
  free_pseudo_texts();
}
