// Symbolic floating-point registers: the live ranges the dependence graph
// records while it walks a block backwards, the pool real registers come
// from, and the renaming of each word as the scheduler writes it out.
#include "symregs.h"

#include <cstdio>
#include <cstdlib>

#include "bbinst.h"
#include "blocks.h"
#include "depgraph.h"
#include "globals.h"
#include "platform/mipsinsn.h"
#include "swpipe.h"
#include "timing.h"

// Chooses which floating-point registers of a block may be renamed, tracks their values as live
// ranges, and gives each range a real register as words are scheduled. init_symregs starts a
// block, process_symbolic_def and process_symbolic_use build the ranges, set_avail_regs fills the
// pool, update_live_ranges settles values carried between iterations, and assign_real_regs
// rewrites words. The reference counts built up in the first stage are used up in the last, so
// both must count operands alike. Without fp32regs an even/odd pair shares one range list and is
// handed out as one register.
uint32_t swp_regs;
// Both arrays are indexed by range_list. Ranges in sv_live_range are compared with indexes mapped
// by own(), so they must be in the block's own order.
LiveRange *live_range[32], *sv_live_range[32];
// A stack: registers are taken from the top, and slot 0 goes last. max_avail_regs keeps the
// starting depth, against which is_node_better measures pressure.
int32_t avail_regs[32], avail_reg_top, max_avail_regs;

namespace {

// Register 0 is the top bit: $f0 is 0x80000000 and $f20 is 0x800. Anything outside 0 to 31, such
// as -1 for no operand, gives an empty mask.
uint32_t bit(int fpreg) { return fpreg >= 0 && fpreg < 32 ? 1u << (31 - fpreg) : 0; }

// The registers a renaming of fpreg moves together.
uint32_t pair_bits(int fpreg) { return fp32regs ? bit(fpreg) : bit(fpreg & ~1) | bit(fpreg | 1); }

// Registers an operand names: a double names the pair's odd half too.
uint32_t operand_bits(int fpreg, bool dbl) {
  if (fpreg < 0) return 0;
  uint32_t b = bit(fpreg);
  if (dbl && !fp32regs && (fpreg | 1) != fpreg) b |= bit(fpreg | 1);
  return b;
}

// The ranges push_range made and free_live_ranges has not yet deleted, in
// live_range and sv_live_range together.
int64_t ranges_held;

bool pipelining() { return current_state.moved_count > 0; }

// A record's index in the block's own order.
int32_t own(int32_t index) {
  // Without a lookup table the index is already in the block's order; negative markers pass
  // through unchanged.
  if (inst_lookup && index >= 0) return inst_lookup[index];
  return index;
}

bool odd_half(int fpreg) { return !fp32regs && (fpreg & 1); }

LiveRange *push_range(int k) {
  // The -1 values mark fields not yet known. The walk goes backwards, so the front of the list is
  // the range opened most recently and the one still being extended.
  LiveRange *r = new LiveRange{-1, -1, -1, 0, 0, live_range[k]};
  ++ranges_held;
  live_range[k] = r;
  return r;
}

LiveRange *range_for_use(int k, int32_t index) {
  // A use at the same index as a definition belongs to the earlier value: at index 7 it matches a
  // range defined at 3 and last used at 7, not one defined at 7. A range with no definition has -1
  // and so matches too.
  for (LiveRange *r = live_range[k]; r; r = r->next)
    if (r->def < index && index <= r->last_use) return r;
  return nullptr;
}

// Counts are kept per register half, so a double is worth two unless fp32regs is set.
int references(bool dbl) { return dbl && !fp32regs ? 2 : 1; }

void print_ranges() {
  for (int k = 0; k < 32; ++k)
    for (const LiveRange *r = live_range[k]; r; r = r->next)
      std::printf(" list %d: def %d, last use %d, reg %d, flags %x, count %d\n", k, r->def, r->last_use, r->reg,
                  unsigned(r->flags), r->count);
}

uint32_t set_field(uint32_t word, int shift, int reg) {
  return (word & ~(31u << shift)) | (uint32_t(reg) & 31) << shift;
}

}  // namespace

// With pairs, $f6 and $f7 share list 3, and lists 16 to 31 stay empty.
int range_list(int fpreg) { return fp32regs ? fpreg : fpreg / 2; }
bool is_symbolic(int fpreg) { return fpreg >= 0 && fpreg < 32 && (symbolic_regs & bit(fpreg)); }

// True with no operand filled in means the word has nothing to rename here; false means its form
// is not taken apart, and init_symregs then keeps its registers fixed.
bool fp_operands(uint32_t w, FpOperands &o) {
  o = FpOperands{};
  const uint32_t m = mips::op(w);
  const int ft = int(mips::ft(w)), fs = int(mips::fs(w)), fd = int(mips::fd(w));
  switch (m) {
    case 49: case 53:  // lwc1, ldc1
      o.dest = int8_t(ft), o.dest_dbl = m == 53, o.dest_shift = 16;
      return true;
    case 57: case 61:  // swc1, sdc1
      o.src[0] = int8_t(ft), o.src_dbl[0] = m == 61, o.src_shift[0] = 16;
      return true;
    case 17: break;
    default: return true;
  }
  const uint32_t sub = mips::rs(w), fn = mips::funct(w);
  switch (sub) {
    case 0: case 1:  // mfc1, dmfc1: the graph takes one register either way
      o.src[0] = int8_t(fs), o.src_shift[0] = 11;
      return true;
    case 4: case 5:
      o.dest = int8_t(fs), o.dest_shift = 11;
      return true;
    case 2: case 6: case 8: return true;
    case 16: case 17: case 18: case 19: case 20: case 21: break;
    default: return false;
  }
  const bool dbl = sub == 17 || sub == 18;
  if (fn <= 3) {
    o.dest = int8_t(fd), o.dest_dbl = dbl, o.dest_shift = 6;
    o.src[0] = int8_t(fs), o.src_dbl[0] = dbl, o.src_shift[0] = 11;
    o.src[1] = int8_t(ft), o.src_dbl[1] = dbl, o.src_shift[1] = 16;
    return true;
  }
  // Compares have two sources and no destination register, as their result is the condition bit.
  if (fn >= 48) {
    o.src[0] = int8_t(fs), o.src_dbl[0] = dbl, o.src_shift[0] = 11;
    o.src[1] = int8_t(ft), o.src_dbl[1] = dbl, o.src_shift[1] = 16;
    return true;
  }
  if (fn <= 15 || fn == 32 || fn == 33 || fn == 36 || fn == 37) {
    // A conversion's result may differ in width from its source. For cvt.d.s, sub is 16 and fn is
    // 33, so the source stays single while the destination names a pair.
    bool wide = dbl;
    if (fn == 32 || fn == 36 || (fn >= 12 && fn <= 15)) wide = false;
    if (fn == 33 || fn == 37 || (fn >= 8 && fn <= 11)) wide = true;
    o.dest = int8_t(fd), o.dest_dbl = wide, o.dest_shift = 6;
    // Format 21 is a 64-bit integer, so its source fills a pair just as a double does.
    o.src[0] = int8_t(fs), o.src_dbl[0] = dbl || sub == 21, o.src_shift[0] = 11;
    return true;
  }
  return false;
}

void init_symregs(int32_t block, uint32_t fmask) {
  const BlockNode &b = bb_nodes[size_t(block)];
  // Brings the mask into the order of bit(), so it can be combined with the live sets.
  const uint32_t saved = flip_bits(fmask);
  const uint32_t livein = b.live_in.w[1], liveout = b.live_out.w[1];
  // $f0..$f19 are the caller's to lose; a callee-saved register only when
  // this procedure saves it.
  symbolic_regs = ~(livein | liveout) & (0xfffff000u | saved);
  // A register is renamed only where every reference to it is one the
  // renaming can rewrite: not in calls, returns, unmovable runs or forms it
  // does not take apart.
  for (int32_t i = 1; i <= b.n_records; ++i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) continue;
    RegSet defs, uses;
    defuse(r.word, defs, uses);
    const uint32_t fp = defs.w[1] | uses.w[1];
    if (!fp) continue;
    FpOperands o;
    bool ok = fp_operands(r.word, o) && r.movable;
    // A double in an odd register names no pair: the graph sees one register
    // where the rewrite would count two, so such a word keeps its registers.
    if (ok && !fp32regs)
      ok = !(o.dest_dbl && (o.dest & 1)) && !(o.src_dbl[0] && (o.src[0] & 1)) && !(o.src_dbl[1] && (o.src[1] & 1));
    if (ok) {
      const uint32_t d = operand_bits(o.dest, o.dest_dbl);
      const uint32_t u = operand_bits(o.src[0], o.src_dbl[0]) | operand_bits(o.src[1], o.src_dbl[1]);
      // The decoded operands must be exactly what defuse reports. A reference the decoder misses
      // would keep its old register number while the others were renamed.
      ok = d == defs.w[1] && u == uses.w[1];
    }
    // One unsuitable word takes its registers out for the whole block, not just for that word.
    if (!ok) symbolic_regs &= ~fp;
  }
  current_state.time = 0;
  current_state.increment = 0;
  current_state.symbolic = 0;
  current_state.moved_count = 0;
  current_state.backedge_regs = 0;
  num_times_called = num_fp_stalls = 0;
  final_schedule = false;
  // Starts with all the symbolic registers; process_symbolic_def and set_avail_regs then take some
  // away.
  swp_regs = symbolic_regs;
  if (swpipe_debug >= 7) std::printf("\nFMASK = %08x, livein = %08x, liveout = %08x\n", saved, livein, liveout);
}

// `reg` numbers the floating-point registers from 32. Ranges grow backwards, so `def` ends up as
// the earliest definition merged into the range.
void process_symbolic_def(int reg, int32_t index) {
  const int n = reg - 32, k = range_list(n);
  if (!live_range[k]) {
    push_range(k);
    // No range yet means nothing further down reads this value. The unpipelined walk then bars the
    // register from carrying a value between iterations.
    if (!pipelining()) swp_regs &= ~pair_bits(n);
  }
  const uint8_t defbit = odd_half(n) ? kDefOdd : kDefEven;
  LiveRange *head = live_range[k];
  if (!(head->flags & defbit)) {
    // The range's other half is already defined further down. If a saved range spans this record
    // and ends by that definition, the two are separate values and must not share a range.
    if (pipelining() && head->def >= 0 && index < head->def) {
      const int32_t at = own(index), end = own(head->def);
      for (const LiveRange *s = sv_live_range[k]; s; s = s->next)
        if (s->def <= at && at < s->last_use && s->last_use <= end) {
          head = push_range(k);
          break;
        }
    }
  } else if (!pipelining()) {
    // This half already has a definition and no use has come since, or process_symbolic_use would
    // have opened a new range. The register loses its place in swp_regs.
    swp_regs &= ~pair_bits(n);
  } else if (swp_regs & bit(n)) {
    // A register in swp_regs gets a separate range here; for one outside it, the definition joins
    // the existing range and so shares its real register.
    head = push_range(k);
  }
  head->flags |= defbit;
  ++head->count;
  head->def = index;
}

void process_symbolic_use(int reg, int32_t index) {
  const int n = reg - 32, k = range_list(n);
  LiveRange *head = live_range[k];
  // A definition in the head range lies further down, so this use reads an older value. Uses at 9
  // and 4 with a definition at 6 give one range from 6 to 9 and another whose last use is 4.
  if (!head || (head->flags & (kDefEven | kDefOdd))) {
    head = push_range(k);
    head->last_use = index;
  } else if (pipelining() && index < head->last_use) {
    const int32_t at = own(index);
    for (const LiveRange *s = sv_live_range[k]; s; s = s->next)
      if (s->last_use == at) {
        head = push_range(k);
        head->last_use = index;
        break;
      }
  }
  ++head->count;
  head->flags |= odd_half(n) ? kUseOdd : kUseEven;
}

void set_avail_regs() {
  avail_reg_top = 0;
  if (!fp32regs) {
    for (int r = 0; r < 32; r += 2) {
      // A pair is usable just when both halves are symbolic; otherwise the free half is withdrawn
      // as well, since renaming moves both.
      const bool a = is_symbolic(r), b = is_symbolic(r + 1);
      if (a && b) {
        avail_regs[avail_reg_top++] = r;
      } else if (a || b) {
        symbolic_regs &= ~(bit(r) | bit(r + 1));
        if (swpipe_debug > 0) std::printf(" *** FP reg %d live, but %d is not. \n", a ? r + 1 : r, a ? r : r + 1);
      }
    }
  } else {
    for (int r = 0; r < 32; ++r)
      if (is_symbolic(r)) avail_regs[avail_reg_top++] = r;
  }
  // The loop above may have removed registers from symbolic_regs, so swp_regs must be cut down to
  // match.
  swp_regs &= symbolic_regs;
  max_avail_regs = avail_reg_top;
  if (swpipe_debug > 2) {
    std::printf("available registers =");
    for (int i = 0; i < avail_reg_top; ++i) std::printf(" %d", avail_regs[i]);
    std::printf("\n");
  }
}

// Gives -1 when the pool is empty; callers must test for it.
int get_new_reg() {
  if (avail_reg_top == 0) return -1;
  const int r = avail_regs[--avail_reg_top];
  if (swpipe_debug > 7) std::printf(" allocated register %d\n", r);
  return r;
}

bool is_reg_free(int r) {
  for (int i = 0; i < avail_reg_top; ++i)
    if (avail_regs[i] == r) return true;
  return false;
}

void get_specific_reg(int r) {
  int i = 0;
  while (i < avail_reg_top && avail_regs[i] != r) ++i;
  // The register must be free by now. num_regs_available tests for this beforehand, also counting
  // one that a source of the same word gives up.
  if (i == avail_reg_top) std::abort();
  for (; i + 1 < avail_reg_top; ++i) avail_regs[i] = avail_regs[i + 1];
  --avail_reg_top;
  if (swpipe_debug > 7) std::printf(" allocated live register %d\n", r);
}

void release_reg(int r) {
  // A pool already at full size means a register was released twice.
  if (avail_reg_top >= (fp32regs ? 32 : 16)) std::abort();
  // A definition marked kSharesBackEdge needs exactly this register later, so it goes to the
  // bottom, where get_new_reg reaches it last.
  if (current_state.backedge_regs & bit(r)) {
    // Kept for the back edge: reused last.
    for (int i = avail_reg_top; i > 0; --i) avail_regs[i] = avail_regs[i - 1];
    avail_regs[0] = r;
  } else {
    avail_regs[avail_reg_top] = r;
  }
  ++avail_reg_top;
  if (swpipe_debug > 7) std::printf(" freed register %d\n", r);
}

LiveRange *live_range_for_def(int n, int32_t index) {
  for (LiveRange *r = live_range[range_list(n)]; r; r = r->next) {
    // Strictly greater, so that an instruction reading and writing the same register does not pick
    // the range its own read ends.
    if (r->last_use > index) return r;
    // A range without uses has no end to compare, so it is matched by lying between its definition
    // and that of the next range.
    if (r->last_use < 0 && r->def <= index && (!r->next || index < r->next->def)) return r;
  }
  std::abort();
}

// Works out what assign_real_regs would do without changing counts or pool: the result is the
// number of registers free after this word, or negative when it cannot be placed now.
int32_t num_regs_available(uint32_t word, int32_t index) {
  FpOperands o;
  if (!fp_operands(word, o)) return avail_reg_top;
  LiveRange *src[2] = {nullptr, nullptr};
  int dec[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    if (!is_symbolic(o.src[s])) continue;
    src[s] = range_for_use(range_list(o.src[s]), index);
    if (!src[s]) return -1;
    dec[s] = references(o.src_dbl[s]);
  }
  // Two sources from one range are counted together. A double squared with 4 references left uses
  // 2 + 2 and frees its register once; taken apart, neither source would seem to end it.
  if (src[0] && src[0] == src[1]) dec[0] += dec[1], src[1] = nullptr;
  const bool dest = is_symbolic(o.dest);
  if (!dest && !src[0] && !src[1]) return avail_reg_top;
  int32_t avail = avail_reg_top;
  for (int s = 0; s < 2; ++s)
    if (src[s] && src[s]->count - dec[s] == 0) ++avail;
  if (dest) {
    const LiveRange *r = live_range_for_def(o.dest, index);
    if (!(r->flags & kAssigned)) {
      // Such a definition cannot settle for another register: it must write where the next
      // iteration will read.
      if ((r->flags & kSharesBackEdge) && !is_reg_free(r->reg)) {
        // The register may be one a source of this very instruction gives up.
        bool freed = false;
        for (int s = 0; s < 2; ++s)
          if (src[s] && src[s]->reg == r->reg && src[s]->count - dec[s] == 0) freed = true;
        if (!freed) return -1;
      }
      // With an empty pool and no source ending here, this gives -1.
      --avail;
    }
  }
  return avail;
}

uint32_t assign_real_regs(uint32_t word, int32_t index) {
  FpOperands o;
  if (!fp_operands(word, o)) return word;
  uint32_t out = word;
  int real[3] = {-1, -1, -1};
  // Sources come first, so the destination can take over a register whose last use is in this same
  // word.
  for (int s = 0; s < 2; ++s) {
    if (!is_symbolic(o.src[s])) continue;
    LiveRange *r = range_for_use(range_list(o.src[s]), index);
    // A value being read must already have its register, from its definition or from the back edge
    // in update_live_ranges.
    if (!r || !(r->flags & kAssigned) || r->reg < 0) std::abort();
    r->count = int16_t(r->count - references(o.src_dbl[s]));
    if (r->count < 0) std::abort();
    real[s] = r->reg + (odd_half(o.src[s]) ? 1 : 0);
    out = set_field(out, o.src_shift[s], real[s]);
    if (r->count == 0) release_reg(r->reg);
  }
  if (is_symbolic(o.dest)) {
    LiveRange *r = live_range_for_def(o.dest, index);
    // A second definition in the range, such as the other half of a pair, keeps the register
    // chosen by the first.
    if (!(r->flags & kAssigned)) {
      if (r->flags & kSharesBackEdge) get_specific_reg(r->reg);
      else r->reg = int8_t(get_new_reg());
      r->flags |= kAssigned;
    }
    if (r->reg < 0) std::abort();
    r->count = int16_t(r->count - references(o.dest_dbl));
    if (r->count < 0) std::abort();
    real[2] = r->reg + (odd_half(o.dest) ? 1 : 0);
    out = set_field(out, o.dest_shift, real[2]);
    // A result with no readers gives its register back at once, unless the next iteration reads
    // it.
    if (r->count == 0 && !(r->flags & kSharesBackEdge)) release_reg(r->reg);
  }
  if (swpipe_debug > 5 && (real[0] >= 0 || real[1] >= 0 || real[2] >= 0))
    std::printf("INST %d:  u1=%d, u2=%d, d=%d\n", index, real[0], real[1], real[2]);
  return out;
}

// Returns 1 when the ranges can be used and 0 when they cannot. A 0 may leave registers taken and
// flags set, as nothing is rolled back.
int32_t update_live_ranges() {
  if (swpipe_debug > 3) print_ranges();
  current_state.backedge_regs = 0;
  // A half a range reads without writing it is a value from the previous
  // iteration, which only pipelining makes and only a register in swp_regs
  // may carry.
  for (int k = 0; k < 32; ++k)
    for (const LiveRange *r = live_range[k]; r; r = r->next) {
      const bool even = (r->flags & kUseEven) && !(r->flags & kDefEven);
      const bool odd = (r->flags & kUseOdd) && !(r->flags & kDefOdd);
      if ((even || odd) && (!pipelining() || !(swp_regs & bit(fp32regs ? k : 2 * k)))) return 0;
    }
  if (!pipelining()) return 1;
  for (int k = 0; k < 32; ++k) {
    const int reg = fp32regs ? k : 2 * k;
    // With pairs, k above 15 gives a number past 31, for which bit() is empty, so those lists are
    // skipped.
    if (!(swp_regs & bit(reg))) continue;
    for (LiveRange *r = live_range[k]; r; r = r->next) {
      const bool even = (r->flags & kUseEven) && !(r->flags & kDefEven);
      const bool odd = (r->flags & kUseOdd) && !(r->flags & kDefOdd);
      if (!even && !odd) continue;
      // Taken before any word is assigned, because the value already sits in the register when the
      // iteration starts.
      const int real = get_new_reg();
      if (real < 0) return 0;
      current_state.backedge_regs |= fp32regs ? bit(real) : bit(real) | bit(real + 1);
      r->reg = int8_t(real);
      r->flags |= kAssigned;
      // The value comes from the definition the previous iteration made last
      // before this range's reader, in the block's own order.
      LiveRange *from = nullptr;
      const int32_t use = own(r->last_use);
      for (LiveRange *s = r->next; s; s = s->next)
        if (s->def >= 0 && own(s->def) < use && (!from || own(s->def) > own(from->def))) from = s;
      // Fails when no definition supplies the value, or when the one found already feeds another
      // carried range, as it can write to just one register.
      if (!from || (from->flags & kSharesBackEdge)) return 0;
      const uint8_t needed = uint8_t((even ? kDefEven : 0) | (odd ? kDefOdd : 0));
      // The definition must supply each half that is read: reading both halves of a pair when only
      // the even one was written fails.
      if ((from->flags & needed) != needed) return 0;
      from->reg = int8_t(real);
      from->flags |= kSharesBackEdge;
    }
  }
  if (swpipe_debug > 3) print_ranges();
  return 1;
}

void free_live_ranges(LiveRange **heads) {
  // Every block comes here, most with no range ever made.
  if (ranges_held == 0) return;
  for (int k = 0; k < 32; ++k) {
    for (LiveRange *r = heads[k]; r;) {
      LiveRange *next = r->next;
      delete r;
      --ranges_held;
      r = next;
    }
    heads[k] = nullptr;
  }
}

int32_t compute_latency(uint32_t word, int32_t dflt) {
  const uint32_t m = mips::op(word);
  if (m == 49 || m == 53) return fp_load_latency;
  if (m != 17) return dflt;
  const uint32_t f = mips::rs(word);
  switch (f) {
    case 0: case 1: case 2: case 4: case 5: return mtf_hazard + 1;
    case 6: return mtf_hazard + 2;
    case 16: case 17: case 18: case 19: case 20: {
      const int32_t l = fp_table_latency(fp_latency, mips::funct(word), f);
      // A negative table result means no latency is known, so the caller's default stands.
      return l < 0 ? dflt : l;
    }
    default: return dflt;
  }
}

bool is_node_better(int32_t candidate, int32_t current, int32_t latency_c, int32_t latency_b, int32_t regs_c,
                    int32_t regs_b) {
  const uint32_t hc = bbnode[candidate].aftercycles, hb = bbnode[current].aftercycles;
  // The sum turns the two aftercycles values into shares of about 64. With 9 and 4, d is 15 and
  // the terms are 640 / 15 = 42 and 320 / 15 = 21.
  const uint32_t d = hc + hb + 2;
  // Registers in use if the candidate is chosen; both scores use this weight. With 8 at the start
  // and 3 left, p is 5, so each register a node leaves free adds 5 points.
  const int32_t p = max_avail_regs - regs_c;
  auto score = [&](int32_t node, uint32_t h, int32_t regs, int32_t latency) {
    // A cycle of latency is worth 24 points, and adding the node number favours the later record
    // when the rest is equal.
    return int64_t((64 * h + 64) / d) + int64_t(regs) * p + 24 * int64_t(compute_latency(bbnode[node].word, latency)) +
           node;
  };
  // On equal scores the current node stays.
  return score(current, hb, regs_b, latency_b) < score(candidate, hc, regs_c, latency_c);
}
