// Block descriptors and the branch optimisation over them: a flow graph of
// the written blocks, register liveness, and delay-slot nops replaced by a
// copy of the target's first instruction with the branch moved past it.
#include "branchopt.h"

#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "opcodes.h"
#include "platform/rt.h"
#include "regsets.h"
#include "symbols.h"

// Keeps one descriptor per written block that holds a real instruction, then uses them to copy
// branch targets' first instructions into delay slots that still hold a nop. setblock runs as a
// block is written, summarises its registers and pushes the descriptor on lastblock's chain.
// branchreorder later turns that chain forward, finds successors by decoding the words in segment
// 0, reorders the blocks depth first, iterates liveness and patches the text in place. The order
// of these steps matters: build_graph needs the links in creation order, and traverse overwrites
// them.
BlockDesc *firstblock, *lastblock;
int32_t total_slots, reorg_slots_filled;

namespace {

std::deque<BlockDesc> descriptors;  // every descriptor of the run, never moved

RegSet regs(std::initializer_list<unsigned> list) {
  RegSet s{{0, 0}};
  for (unsigned r : list) s.w[0] |= reg_mask[r].w[0], s.w[1] |= regf_mask[r].w[1];
  return s;
}
RegSet fp_range(unsigned first, unsigned last) {
  RegSet s{{0, 0}};
  for (unsigned r = first; r <= last; ++r) s.w[1] |= regf_mask[32 + r].w[1];
  return s;
}
void add(RegSet &a, const RegSet &b) { a.w[0] |= b.w[0], a.w[1] |= b.w[1]; }
void remove(RegSet &a, const RegSet &b) { a.w[0] &= ~b.w[0], a.w[1] &= ~b.w[1]; }
bool same(const RegSet &a, const RegSet &b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1]; }

uint32_t text_word(int32_t address) { return segment_word(0, address); }
void put_text_word(int32_t address, uint32_t w) { target_codec().w32(segment_bytes(0, address, 4), w); }
// The whole word must lie below both limits: with seg_ic[0] at 16, address 12 passes and 13 does
// not.
bool in_text(int32_t address) { return address >= 0 && address + 4 <= segment_capacity(0) && address + 4 <= seg_ic[0]; }

void print_line(const char *title, std::initializer_list<const RegSet *> sets) {
  rt::Text &out = rt::output();
  rt::write_string(out, title);
  for (const RegSet *s : sets) print_regset(*s);
  rt::writeln(out);
}

void write_stat(const char *title, int32_t filled) {
  rt::Text &out = rt::output();
  rt::write_string(out, title);
  rt::write_integer(out, percentage(filled), 0);
  rt::write_string(out, "% of ");
  rt::write_integer(out, total_slots, 0);
  rt::write_string(out, " branch delay slot(s)");
  rt::writeln(out);
}

}  // namespace

void reset_branchopt() {
  descriptors.clear();
  firstblock = lastblock = nullptr;
  total_slots = reorg_slots_filled = 0;
  frst_index = 0;
}

// Adding half the divisor rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67. With no
// slots seen the result is 0, which also avoids a division by zero.
int32_t percentage(int32_t n) {
  if (total_slots == 0) return 0;
  return (100 * n + total_slots / 2) / total_slots;
}

void print_regset(const RegSet &s) {
  rt::Text &out = rt::output();
  rt::write_string(out, " gp:");
  rt::write_cardinal(out, s.w[0], 8, 16);
  rt::write_string(out, " fp:");
  rt::write_cardinal(out, s.w[1], 8, 16);
}

void diagnose_block(const BlockDesc *b) {
  print_line("regs_defined=", {&b->regs_defined});
  print_line("live_in=", {&b->live_in});
  print_line("live_out=", {&b->live_out});
  print_line("firstinstrdef, lastinstrdef=", {&b->first_defines, &b->last_defines});
}

void setblock(int32_t start, int32_t end, int32_t before_at) {
  int32_t first = 0, last = 0, first_record = 0;
  for (int32_t i = 1; i <= bbindex; ++i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) continue;
    if (!first_record) first_record = i;
    if (!first && !is_placeholder(r)) first = i;
    last = i;
  }
  // A block of pseudo records and placeholders alone gets no descriptor, and last_bb keeps
  // describing the block before it.
  if (!first) return;
  BlockDesc *d;
  try {
    descriptors.emplace_back();
    d = &descriptors.back();
  } catch (const std::bad_alloc &) {
    new_error();
    ostrel_exit(1);
  }
  d->link = lastblock;
  lastblock = d;
  d->start = start;
  d->end = end;
  d->before_at = before_at >= 0 ? before_at : end - 4;

  const bb_inst &f = pinstruction(first), &l = pinstruction(last);
  // The first word is copied into a slot, not moved: it may be one that
  // must keep its place.  It must be the word the block starts with, not a
  // nop written before it.
  frst_index = first_record;
  // Comparing with text_word means the block's words must already be in segment 0 when setblock
  // runs.
  d->first_eligible = eligibleinbranch(first, false) && in_text(start) && text_word(start) == f.word;
  frst_index = 0;
  d->first_no_trap = no_trap(first);
  d->first_needs_distance = f.opcode == mmfhi || f.opcode == mmflo || fp_compare_ops.has(f.opcode) ||
                            ((fp_hack_flag == 2 || fp_hack_flag == 4 || realdelays) && fpops.has(f.opcode));
  d->first_defines = defs_of(first);
  d->first_uses = uses_of(first);
  d->starts_with_jr = f.opcode == mjr && l.opcode == mnop;

  int32_t before = 0;
  // Finds the nearest real instruction ahead of the last one. It stays 0 in a block of one
  // instruction, whose branch fields then keep their defaults.
  for (int32_t k = last - 1; k >= 1 && !before; --k)
    if (!pinstruction(k).is_pseudo()) before = k;
  last_bb.slot_fill = false;
  if (before && opts.on[kBranchTarget]) {
    const bb_inst &b = pinstruction(before);
    d->branch_opcode = b.opcode;
    d->ends_in_branch = branchops.has(b.opcode);
    d->unconditional = b.opcode == mbeq && b.reg2 == 0 && b.reg3 == 0;
    d->slot_is_nop = d->ends_in_branch && l.opcode == mnop;
    if (d->ends_in_branch) {
      ++total_slots;
      // A slot that already holds something other than a nop counts as filled by the earlier
      // reorganization.
      if (!d->slot_is_nop) ++reorg_slots_filled;
    }
    bool forward = int16_t(b.word & 0xffff) >= 0;
    // The offset field of a branch to a symbol not yet defined says nothing about direction, so
    // such a branch is taken as forward.
    if (b.symbol && !sym(b.symbol).defined) forward = true;
    last_bb.slot_fill = (d->slot_is_nop && !d->unconditional && forward) ||
                        (loadops.has(b.opcode) && l.opcode == mnop);
  }
  d->last_defines = defs_of(last);
  last_bb.desc = d;
  last_bb.noreorder_branch = !reorderflag && is_branch_or_jump(l.opcode);

  // Liveness summary, backwards over the block.
  const RegSet all{{0xffffffffu, 0xffffffffu}};
  // Per instruction, writes are removed before reads are added, so addu $2,$2,$3 leaves both $2
  // and $3 live. The result is what the block reads before writing; compute_lifetimes adds what
  // its successors need.
  for (int32_t i = last; i >= 1; --i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) continue;
    const unsigned rs = (r.word >> 21) & 31;
    if (r.opcode == mjr && rs == 31) {
      add(d->live_in, regs({2, 3, 31}));
      add(d->live_in, fp_range(0, 3));
    } else if ((r.opcode == mjal && r.symbol != mcount_address) || r.opcode == mjalr) {
      add(d->live_in, regs({2, 4, 5, 6, 7, 28, 29}));
      add(d->live_in, fp_range(12, 15));
      if (optflag > 2) {
        add(d->live_in, regs({3, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 30}));
        add(d->live_in, fp_range(12, 31));
      }
      // The registers a call may change go into regs_defined but are not taken out of live_in
      // here. A read of $2 after the call therefore still counts as live before it, unless defs_of
      // names $2.
      add(d->regs_defined, regs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 31}));
      add(d->regs_defined, fp_range(0, 19));
    } else if (r.opcode == mjr || r.opcode == mj) {
      // The destination is not followed, so every register is assumed to be needed there.
      d->live_in = all;
    }
    const RegSet df = defs_of(i);
    add(d->regs_defined, df);
    remove(d->live_in, df);
    add(d->live_in, uses_of(i));
  }
  if (tracereorder) diagnose_block(d);
}

// Derives next from link and leaves firstblock at the far end. It runs once on the creation order
// and again on the order traverse leaves.
void chainnext() {
  BlockDesc *after = nullptr;
  for (BlockDesc *b = lastblock; b; b = b->link) {
    b->next = after;
    after = b;
  }
  firstblock = after;
}

void build_graph() {
  const uint32_t jr_mask = ~(31u << 21), j_mask = 0xfc000000u;
  for (BlockDesc *b = firstblock; b; b = b->next) {
    b->fall = b->target = nullptr;
    // A block of one word has no branch of its own.
    const bool has_branch_word = b->before_at >= b->start && in_text(b->before_at);
    const uint32_t w = has_branch_word ? text_word(b->before_at) : 0;
    if (has_branch_word &&
        ((w & jr_mask) == op_template[mjr] || (w & j_mask) == op_template[mj]))
      continue;
    if (!b->unconditional) b->fall = b->next;
    if (!b->ends_in_branch || !has_branch_word) continue;
    // A far bltzal or bgezal became a jal to its stub: no block target.
    if ((w & j_mask) == op_template[mjal]) continue;
    // The offset counts words from the delay slot: a branch at 0x100 with field 0xfffe goes to
    // 0x104 - 8 = 0xfc.
    const int32_t to = b->before_at + 4 + 4 * int32_t(int16_t(w & 0xffff));
    BlockDesc *r = nullptr;
    // Later blocks are reached by next and earlier ones by link. A branch to its own block's start
    // takes the second path, which begins at b itself.
    if (to > b->start) {
      for (BlockDesc *c = b; c && !r; c = c->next)
        if (c->start == to) r = c;
    } else {
      for (BlockDesc *c = b; c && !r; c = c->link)
        if (c->start == to) r = c;
    }
    // A target inside the block itself or at the end of the text may have no descriptor; target
    // then stays null and the slot is left alone.
    if (!r && (to < b->start || to > b->end) && to != seg_ic[0])
      assertion_failed("r <> nil", "ostrelbranch", 0);
    b->target = r;
  }
}

void traverse(BlockDesc *start) {
  // Depth first, fall-through before target; an explicit stack keeps long
  // chains of blocks off the machine stack.
  struct Frame {
    BlockDesc *b;
    int step;
  };
  std::vector<Frame> stack{{start, 0}};
  start->visited = true;
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.step < 2) {
      BlockDesc *s = f.step++ == 0 ? f.b->fall : f.b->target;
      if (s && !s->visited) {
        s->visited = true;
        // push_back may move the frames, so f must not be used after this.
        stack.push_back({s, 0});
      }
      continue;
    }
    // Both successors are done, so the block joins the new chain after them. chainnext then puts
    // finished blocks first, which lets liveness flow backwards in few passes.
    f.b->link = lastblock;
    lastblock = f.b;
    stack.pop_back();
  }
}

void compute_lifetimes() {
  // live_in starts as the block's own reads and can only grow, so the loop ends. A block that
  // writes $8, with $8 and $9 live after it, gains $9 alone.
  for (bool changed = true; changed;) {
    changed = false;
    for (BlockDesc *b = firstblock; b; b = b->next) {
      RegSet out{{0, 0}};
      if (b->fall) add(out, b->fall->live_in);
      if (b->target) add(out, b->target->live_in);
      b->live_out = out;
      RegSet in = out;
      remove(in, b->regs_defined);
      add(in, b->live_in);
      if (!same(in, b->live_in)) b->live_in = in, changed = true;
    }
  }
}

int32_t fill_branches() {
  int32_t filled = 0;
  for (BlockDesc *b = firstblock; b; b = b->next) {
    BlockDesc *t = b->target;
    if (!t || !b->slot_is_nop || !t->first_eligible) continue;
    // The slot is the word after the branch, whatever nops the block
    // writes after it.
    const int32_t slot = b->before_at + 4;
    if (!in_text(slot) || !in_text(b->before_at) || !in_text(t->start) || text_word(slot) != 0) continue;
    uint32_t br = text_word(b->before_at);
    if (isa == 0) {
      // Copied into a conditional branch's slot, the word runs on the
      // fall-through path too, before code that was never spaced from it.
      const bool ok = b->unconditional || (b->fall && !meets(t->first_defines, b->fall->live_in) &&
                                           t->first_no_trap && !t->first_needs_distance);
      if (!ok) continue;
    } else {
      const uint32_t major = br >> 26;
      // Turns the branch into its likely form, for example major 4 into 20. The slot is then
      // cancelled when the branch is not taken, so the fall-through path needs no register check.
      br |= (major == 1 || (major >= 16 && major <= 19)) ? 1u << 17 : 1u << 30;
    }
    put_text_word(slot, text_word(t->start));
    // The copied instruction must not run twice, so the target moves one word on: field 5 becomes
    // 6. The mask keeps a carry from 0xffff out of the upper half.
    br = (br & 0xffff0000u) | ((br + 1) & 0xffffu);
    put_text_word(b->before_at, br);
    b->slot_is_nop = false;
    --nopsremaining;
    ++filled;
  }
  return filled;
}

void branchreorder() {
  chainnext();
  build_graph();
  // traverse rebuilds this chain from empty. It leaves next alone, so the loop below can still
  // walk the old order and pick up blocks no earlier one reaches.
  lastblock = nullptr;
  for (BlockDesc *b = firstblock; b; b = b->next)
    if (!b->visited) traverse(b);
  chainnext();
  compute_lifetimes();
  const int32_t filled = fill_branches();
  if (listingflag) {
    write_stat("Reorganization filled ", reorg_slots_filled);
    write_stat("Branch optimization filled ", filled);
  }
}
