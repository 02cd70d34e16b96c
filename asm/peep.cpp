// The peephole passes over one block's records.  The forward pass keeps, for
// every register and recently addressed memory word, what it is known to hold;
// the backward pass keeps the live registers.  Every rewrite goes through the
// record-editing operation so the records' register fields stay derived from
// their words.
#include "peep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alias.h"
#include "bbinst.h"
#include "blocks.h"
#include "depgraph.h"
#include "platform/mipsinsn.h"
#include "reloc.h"
#include "writeback.h"

// Byte width for each size code that pd_size takes from descriptor bits 12 and 13. Code 0 is a
// 4-byte word and code 3 is 8 bytes, so the codes do not sort by width.
const int32_t sz_map[4] = {4, 1, 2, 8};
// Kind 0 means unknown, 1 an immediate whose symbol is in imm_psym, 3 a copy of the register in
// value, and 4 something loaded from the memory entry in value. Entry 0 stays unknown because
// nothing is recorded for register 0.
Ctnt ctnt[kCtntEntries];
int32_t imm_psym[kCtntEntries];
MemCtnt mem_ctnt[kMemCtnt];
// Slots of mem_ctnt in use. Slot k and ctnt[72 + k] describe the same word, and entries past this
// count may be stale.
int32_t n_memory;
// Side result of peep_decode: 0 for no move, 1 for a one-register move, 2 for a double move over a
// register pair. Each decode overwrites it, so it must be read before another word is decoded.
int is_move;

namespace {

// ---- Descriptor tables ----

struct Tables {
  // Indexed by major opcode. A low byte of 1 to 4 is no descriptor but sends peep_decode on to
  // opd1, opd2 or cop_opd; otherwise the low byte is zero and the entry is the descriptor itself.
  uint32_t opdope[64]{};
  uint32_t opd1[64]{};
  uint32_t opd2[20]{};
  uint32_t opd4[16]{};
};

// Slots not filled here stay 0, a descriptor with no flags. The passes treat that as an
// instruction they cannot describe: peep_reg may drop all it knows, and repl_reg gives up.
constexpr Tables make_tables() {
  Tables t{};
  t.opdope[0] = 1;
  t.opdope[1] = 2;
  t.opdope[16] = t.opdope[18] = t.opdope[19] = 3;
  t.opdope[17] = 4;
  t.opdope[4] = t.opdope[5] = t.opdope[20] = t.opdope[21] = 0x3000600;
  t.opdope[6] = t.opdope[7] = t.opdope[22] = t.opdope[23] = 0x1000400;
  for (int op : {8, 9, 10, 11, 12, 13, 14, 24, 25}) t.opdope[op] = 0x200400;
  t.opdope[15] = 0x210000;
  t.opdope[26] = t.opdope[27] = t.opdope[34] = t.opdope[38] = t.opdope[48] = 0x200500;
  t.opdope[32] = 0x201500;
  t.opdope[33] = 0x202500;
  t.opdope[52] = 0x203500;
  t.opdope[35] = 0xc240500;
  // Worked example: 0xc240500 for lw holds kPdLoadMove, kPdWriteRt, kind 4, size code 0, kPdReadRs
  // and kPdMemory. Only this entry and 53 (ldc1) carry kPdLoadMove, so only these two loads can
  // become moves.
  t.opdope[36] = 0x241500;
  t.opdope[37] = 0x242500;
  t.opdope[39] = 0x240500;
  t.opdope[55] = 0x203500;
  t.opdope[49] = 0x240d00;
  t.opdope[53] = 0x4243d00;
  t.opdope[40] = 0x2431700;
  t.opdope[41] = 0x2432700;
  t.opdope[43] = 0x2430700;
  t.opdope[63] = 0x2433700;
  t.opdope[57] = 0x430f00;
  t.opdope[61] = 0x433f00;
  t.opdope[42] = 0x400700;
  t.opdope[46] = 0x400600;
  t.opdope[44] = t.opdope[45] = 0x403700;
  // The store-conditionals carry both kPdStore and kPdWriteRt, since they write memory and also
  // leave a flag in rt.
  t.opdope[56] = t.opdope[60] = 0x600700;
  t.opdope[58] = 0x400500;
  for (int fn : {0, 2, 3, 56, 58, 59, 60, 62, 63}) t.opd1[fn] = 0x2100200;
  for (int fn : {4, 6, 7, 20, 22, 23, 32, 34, 35, 36, 37, 38, 39, 42, 43, 44, 46, 47}) t.opd1[fn] = 0x2100600;
  // Kind 5 marks addu and daddu, which count as a copy only when one operand is register 0;
  // set_result makes that test.
  t.opd1[33] = t.opd1[45] = 0x2150600;
  t.opd1[8] = t.opd1[9] = t.opd1[17] = t.opd1[19] = 0x400;
  t.opd1[16] = t.opd1[18] = 0x100000;
  for (int fn = 24; fn <= 31; ++fn) t.opd1[fn] = 0x2000600;
  for (int fn : {48, 49, 50, 51, 52}) t.opd1[fn] = 0x3000600;
  t.opd1[54] = 0x600;
  for (int rt : {0, 1, 2, 3, 8, 9, 10, 11, 12, 14, 16, 17, 18, 19}) t.opd2[rt] = 0x1000400;
  for (int fn = 0; fn <= 3; ++fn) t.opd4[fn] = 0x2100600;
  for (int fn : {4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15}) t.opd4[fn] = 0x100400;
  t.opd4[6] = 0x130400;
  return t;
}

constexpr Tables kT = make_tables();

// Coprocessor words: moves, and the arithmetic of coprocessor 1.
uint32_t cop_opd(uint32_t w, PeepDecoded &p) {
  // Floating-point registers are numbered from 32, so field value 4 becomes 36. For arithmetic,
  // fs, ft and fd go into rs, rt and rd, which lets the passes use the same flags as for integer
  // words.
  if (mips::op(w) != 17) return 0;
  const uint32_t sub = mips::rs(w);
  const int fs = int(mips::fs(w));
  switch (sub) {
    // The fs read here is not flagged kPdReadRs, so the forward pass leaves it alone and
    // can_redirect_reads refuses a record that reads the wanted register this way.
    case 0: case 1: p.rs = fs + 32; return 0x200000;
    case 2: return 0x200000;
    case 4: case 5: p.rs = fs + 32; return 0x200;
    case 6: return 0x200;
    default: break;
  }
  if (sub < 16) return 0;
  p.rs = fs + 32;
  p.rt = int(mips::ft(w)) + 32;
  p.rd = int(mips::fd(w)) + 32;
  const bool dbl = sub == 17;
  const uint32_t fn = mips::funct(w);
  if (fn < 16) {
    // Without fp32regs a double fills a register and the one after it, so repl_reg has to rename
    // both halves.
    if (fn == 6) is_move = (dbl && !fp32regs) ? 2 : 1;
    return kT.opd4[fn] + (dbl ? 0x3000 : 0);
  }
  // Function 33 (cvt.d) produces a double whatever its source format, hence size code 3. Codes
  // above 37 get no write flag, as compares set a condition and not a register.
  if (fn <= 37) return fn == 33 ? 0x103400 : 0x100400;
  return 0x2000600 + (dbl ? 0x3000 : 0);
}

bool trace() { return peep_debug; }

void forget(int e) {
  ctnt[e] = {0, 0, 0};
  imm_psym[e] = 0;
}

int mem_entries_end() { return 72 + n_memory; }

int find_mem(int base, int32_t disp, int32_t sym) {
  // Base, displacement and symbol must all match. The same address reached through another base
  // register gets an entry of its own, and the store handling in peep_reg has to allow for that.
  for (int k = 0; k < n_memory; ++k)
    if (mem_ctnt[k].base == base && mem_ctnt[k].displacement == int16_t(disp) && mem_ctnt[k].symbol == sym)
      return k;
  return -1;
}

// A full table forgets everything: what it no longer holds is unknown.
int get_mem_reg(int base, int32_t disp, int32_t sym) {
  const int k = find_mem(base, disp, sym);
  if (k >= 0) return k;
  // init_ctnt puts n_memory back to 0, so the new word takes slot 0. Its early return cannot apply
  // here, because peep_reg clears ctnt_cleared before anything is recorded.
  if (n_memory == kMemCtnt) init_ctnt();
  mem_ctnt[n_memory] = {int16_t(disp), int16_t(base), sym};
  forget(72 + n_memory);
  return n_memory++;
}

// The register a match supplies for the load's destination, or -1.
int reg_compatible(int entry, int dest) {
  // A memory entry helps only if it holds a copy of a register (kind 3). The source must also lie
  // in the same register file as the destination: a word stored from $f2 cannot supply an integer
  // load.
  int src = entry;
  if (entry >= 72) {
    if (ctnt[entry].kind != 3) return -1;
    src = ctnt[entry].value;
  }
  if (src <= 0 || src >= 64) return -1;
  return ((src < 32) == (dest < 32)) ? src : -1;
}

int find_def_mem(int base, int32_t disp, int32_t sym, int size, int dest) {
  const int k = find_mem(base, disp, sym);
  if (k < 0) return -1;
  const int e = 72 + k;
  // A register loaded from the same word with the same size is tried first. If none fits, the
  // register last stored there may do. The sizes must agree, so a halfword store cannot feed a
  // word load.
  for (int r = 1; r < 64; ++r)
    if (ctnt[r].kind == 4 && ctnt[r].value == e && ctnt[e].kind != 1 && ctnt[r].size == size) {
      const int src = reg_compatible(r, dest);
      if (src >= 0) return src;
    }
  if (ctnt[e].kind != 0 && ctnt[e].size == size) return reg_compatible(e, dest);
  return -1;
}

// Before register r takes a new value: what copied it keeps the old value,
// what was addressed through it is no longer known.
void overwrite(int r) {
  // Taken by value, since the loops below edit the table. Example: with $5 a copy of $4 and $4 a
  // copy of $6, overwriting $4 leaves $5 recorded as a copy of $6.
  const Ctnt old = ctnt[r];
  const int32_t oldsym = imm_psym[r];
  const int end = mem_entries_end();
  auto each = [&](auto f) {
    for (int e = 1; e < 64; ++e) f(e);
    for (int e = 72; e < end; ++e) f(e);
  };
  if (old.kind == 1)
    each([&](int e) {
      if (e != r && ctnt[e].kind == 3 && ctnt[e].value == r && ctnt[e].size == old.size && imm_psym[e] == oldsym) {
        if (e >= 72 && trace()) std::printf(">> change mem[%d] ctnt to imm: %d, was %d\n", e - 72, old.value, r);
        ctnt[e] = old;
      }
    });
  each([&](int e) {
    if (e == r || ctnt[e].kind != 3 || ctnt[e].value != r) return;
    // The old contents pass on only when the copy has the same size as the record of r; otherwise
    // the copy may not cover the same bits and is forgotten.
    if (ctnt[e].size == old.size && old.kind != 0) {
      ctnt[e] = {old.kind, ctnt[e].size, old.value};
      imm_psym[e] = oldsym;
    } else {
      forget(e);
    }
  });
  for (int e = 1; e < 64; ++e) {
    if (ctnt[e].kind != 4 || ctnt[e].value < 72 || ctnt[e].value >= end) continue;
    const int m = ctnt[e].value;
    // The value loaded through r is still in the register, but its memory entry is about to be
    // forgotten. Only a constant known for that word, at the same size, can be kept in its place.
    if (mem_ctnt[m - 72].base != r) continue;
    if (ctnt[m].kind == 1 && ctnt[m].size == ctnt[e].size) {
      ctnt[e] = ctnt[m];
      imm_psym[e] = imm_psym[m];
    } else {
      forget(e);
    }
  }
  // Every word addressed through r now names another address.
  for (int e = 72; e < end; ++e)
    if (mem_ctnt[e - 72].base == r) forget(e);
}

void set_result(int entry, uint32_t d, const PeepDecoded &p, uint32_t word, int32_t symbol, int32_t sym,
                bool store) {
  const uint32_t kind = pd_kind(d);
  const int16_t size = int16_t(pd_size(d));
  // Starting from unknown means that each early return below leaves the entry with nothing claimed
  // about it.
  forget(entry);
  switch (kind) {
    case 1:
      ctnt[entry] = {1, size, int16_t(word & 0xffff)};
      imm_psym[entry] = symbol;
      return;
    case 3: case 5: {
      int src;
      // A store records the memory word as a copy of the register it stores, rt; a floating-point
      // move copies from rs. For kind 5, addu $4,$0,$7 and addu $4,$7,$0 both record $4 as a copy
      // of $7.
      if (kind == 3) src = store ? p.rt : p.rs;
      else if (p.rs == 0) src = p.rt;
      else if (p.rt == 0) src = p.rs;
      else return;
      if (src == entry || src < 0 || src >= 64) return;
      ctnt[entry] = {3, size, int16_t(src)};
      imm_psym[entry] = imm_psym[src];
      return;
    }
    case 4: {
      // A load into its own base, such as lw $4,0($4), destroys the address, so the word can no
      // longer be named through that register.
      if (entry == p.rs) return;
      const int k = get_mem_reg(p.rs, mips::simm16(word), sym);
      ctnt[entry] = {4, size, int16_t(72 + k)};
      return;
    }
    default: return;
  }
}

bool row_writes(uint32_t w) {
  const mips::Insn *row = mips::decode(w, mips::kMaxIsa);
  // A word the instruction table does not know is assumed to write a register.
  if (!row) return true;
  return row->flags & (mips::kWriteRd | mips::kWriteRt | mips::kWriteRa | mips::kWriteFd | mips::kWriteFt |
                       mips::kWriteFs);
}

// The low half of an address whose high half is the relocation entry just
// before it: the lui of that address.  The link editor, and the assembler
// when it resolves a local symbol itself, read a high half's carry from the
// entry that follows it, so this low half may only go with its high half.
bool completes_high_half(const bb_inst &r) {
  // Index 0 stands for no relocation, and k must exceed 1 because entry k - 1 is read as well.
  const int32_t k = r.rld_index;
  return k > 1 && k < nextrld && k < rld_alloc_len && rld_list[k].kind == kLoRld && rld_list[k - 1].kind == kHiRld;
}

}  // namespace

PeepDecoded peep_decode(uint32_t w) {
  PeepDecoded p{0, int(mips::rs(w)), int(mips::rt(w)), int(mips::rd(w)), int(mips::funct(w))};
  is_move = 0;
  uint32_t d = kT.opdope[mips::op(w)];
  switch (d & 0xff) {
    case 0: break;
    case 1:
      d = kT.opd1[p.fn];
      if ((p.fn == 33 || p.fn == 45) && p.rt == 0) is_move = 1;
      break;
    case 2:
      // opd2 has twenty entries, so a larger rt would read past its end.
      if (p.rt >= 20) std::abort();
      d = kT.opd2[p.rt];
      break;
    case 3: case 4: d = cop_opd(w, p); break;
    default:
      std::printf("Not support - inst: %lX\n", static_cast<unsigned long>(w));
      d = 0;
  }
  // Floating-point loads and stores name their register in rt; the shift by 32 puts it in the same
  // numbering that cop_opd uses.
  if (d & kPdFpRt) p.rt += 32;
  p.desc = d;
  return p;
}

namespace {
bool ctnt_cleared;  // nothing was recorded since init_ctnt last ran
}  // namespace

// Every block starts here, and so may every instruction that cannot move:
// only the register entries are cleared (a memory entry is cleared as it is
// taken by get_mem_reg, and none past n_memory is ever read), and only when
// peep_reg recorded something since.
void init_ctnt() {
  if (ctnt_cleared) return;
  std::fill_n(ctnt, kMemEntriesFirst, Ctnt{});
  std::fill_n(imm_psym, kMemEntriesFirst, 0);
  n_memory = 0;
  ctnt_cleared = true;
}

void peep_reg(uint32_t word, int32_t i, int32_t symbol, int32_t block) {
  // Must come before any recording, or the next init_ctnt would return early and let this block's
  // contents leak into the following one.
  ctnt_cleared = false;
  PeepDecoded p = peep_decode(word);
  uint32_t d = p.desc;
  if ((d & 0xff) > 4) return init_ctnt();
  if (d == 0) {
    // Nothing is known of it; what it writes is no longer known either.
    if (word != 0 && row_writes(word)) init_ctnt();
    return;
  }
  // On success the copy has become a nop, so rd really keeps its old value and its entry must stay
  // as it is.
  if (pd_kind(d) == 5 && p.rt == 0 && p.rs != 0 && p.rd != 0 && peep_postinc(i, p.rs, p.rd, block)) return;
  // A stack word without a symbol gets -1 in place of 0. In the alias test below 0 may match any
  // symbol, while -1 differs from every named one, so stores to named data do not disturb it.
  const int32_t sym = (symbol == 0 && p.rs == 29) ? -1 : symbol;
  if ((d & kPdReadRs) || (d & 0xf000000)) {
    // A double operation may only read through a copy of the whole pair.
    auto usable = [&](int r) {
      const Ctnt &c = ctnt[r];
      // An entry naming its own register is refused, as the rewrite would change nothing.
      return c.kind == 3 && c.value != r && !(r >= 32 && pd_size(d) == 3 && c.size != 3);
    };
    if ((d & kPdReadRs) && usable(p.rs)) {
      const int x = ctnt[p.rs].value;
      if (trace()) std::printf(">> (INST %d) changed rs %d => %d\n", i, p.rs, x);
      // The third argument of change_bb selects the edit: 1, 2 and 6 replace rs, rt and rd, 3 and
      // 7 turn a load into a move, and 5 makes the record a nop.
      change_bb(i, unsigned(x), 1, 0);
      p.rs = x;
    }
    if ((d & kPdRtCopy) && usable(p.rt)) {
      const int x = ctnt[p.rt].value;
      if (trace()) std::printf(">> (INST %d) changed rt %d => %d\n", i, p.rt, x);
      change_bb(i, unsigned(x), 2, 0);
      p.rt = x;
    }
    // The edits above changed the record, so the word passed in is out of date from here on.
    word = pinstruction(i).word;
  }
  if ((d & kPdLoadMove) && !completes_high_half(pinstruction(i))) {
    const int src = find_def_mem(p.rs, mips::simm16(word), sym, int(pd_size(d)), p.rt);
    if (src >= 0) {
      if (trace()) std::printf(">> (INST %d) changed mem=>move r %d\n", i, src);
      const int dest = p.rt;
      change_bb(i, unsigned(src), pd_size(d) == 3 ? 7 : 3, 0);
      // The destination already held the loaded word, so its recorded contents remain true and
      // nothing more is written.
      if (src == dest) return;
      word = pinstruction(i).word;
      // From here the record counts as the move it has become, and the destination is recorded
      // from the move's descriptor.
      p = peep_decode(word);
      d = p.desc;
    }
  }
  const bool store = d & kPdStore;
  if (store) {
    const int k = get_mem_reg(p.rs, mips::simm16(word), sym);
    const int size = sz_map[pd_size(d)];
    const int32_t disp = mips::simm16(word);
    // Any register known only as loaded from memory loses that link, whichever word it names; no
    // alias test is made for these.
    for (int r = 1; r < 64; ++r)
      if (ctnt[r].kind == 4) forget(r);
    for (int j = 0; j < n_memory; ++j) {
      const int e = 72 + j;
      if (j == k || ctnt[e].kind == 0) continue;
      const MemCtnt &m = mem_ctnt[j];
      bool lost;
      if (m.base == p.rs && m.symbol == sym) {
        // With the same base and symbol the byte ranges decide. A 4-byte store at 8 covers 8 to
        // 11, so a halfword at 10 is lost and a word at 12 is kept.
        const int esize = sz_map[ctnt[e].size & 3];
        lost = m.displacement < disp + size && disp < m.displacement + esize;
      } else {
        // With different bases or symbols the word is dropped unless noalias separates the bases,
        // or both symbols are nonzero and different.
        lost = !noalias(unsigned(p.rs), unsigned(m.base)) && (sym == 0 || m.symbol == 0 || sym == m.symbol);
      }
      if (lost) forget(e);
    }
    set_result(72 + k, d, p, word, symbol, sym, true);
  }
  int dest = -1;
  if (d & kPdWriteRt) dest = p.rt;
  else if (d & kPdWriteRd) dest = p.rd;
  if (dest > 0 && dest < 64) {
    // Order matters: overwrite hands the old contents to the copies, and set_result then replaces
    // them. For a store that also writes rt, the kind is masked out because it describes the
    // memory word and not the flag.
    overwrite(dest);
    set_result(dest, store ? (d & ~0x70000u) : d, p, word, symbol, sym, false);
  }
  // mtc1 and dmtc1 write the floating-point register they name.
  const uint32_t m = mips::op(word), sub = mips::rs(word);
  if (m == 17 && (sub == 4 || sub == 5)) {
    const int f = int(mips::fs(word)) + 32;
    overwrite(f);
    forget(f);
  }
}

namespace {

// While do_passII_opt works on record i, this holds the registers live just after i. The helpers
// below rely on that when they call reg_dead.
RegSet alive;
bool call_live_known;
RegSet call_live;

bool in_set(const RegSet &s, int r) { return s.has(r); }

bool reads(uint32_t w, int r) {
  RegSet d, u;
  defuse(w, d, u);
  return in_set(u, r);
}
bool writes(uint32_t w, int r) {
  RegSet d, u;
  defuse(w, d, u);
  return in_set(d, r);
}

bool reg_dead(int r) {
  // Register 0 and the stack pointer (29) are never reported dead, so no rewrite can drop a write
  // to them.
  if (r > 0 && r < 32) return !in_set(alive, r) && r != 29;
  if (r >= 32 && r < 64) return !in_set(alive, r);
  return false;
}

int32_t records_of(int32_t block) {
  if (block < 0 || size_t(block) >= bb_nodes.size()) return bbindex;
  return bb_nodes[size_t(block)].n_records;
}

// Record i, whose result (dest) is dead and whose low half completes a high
// half (above), goes only with that high half: when the lui of the same
// block and the adds of base registers into its result feed nothing but i,
// they become nops as well and the result is true; otherwise nothing changes.
bool drop_with_high_half(int32_t i, int dest) {
  const int32_t high = pinstruction(i).rld_index - 1;
  const int t = int(mips::rs(pinstruction(i).word));
  // The base must die here too, either because the load overwrites it with a dead result or
  // because nothing later reads it.
  if (t == 0 || (t != dest && !reg_dead(t))) return false;
  int32_t adds[9];  // the adds, then the lui
  int n_adds = 0;
  for (int32_t k = i - 1; k >= 1; --k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo() || (r.movable && r.word == 0)) continue;
    if (!r.movable || r.is_volatile) return false;
    const uint32_t w = r.word;
    // The whole chain has been checked by the time the lui is reached, so edits start only here
    // and a false return leaves the block untouched.
    if (r.rld_index == high) {
      if (mips::op(w) != 15 || int(mips::rt(w)) != t) return false;
      adds[n_adds++] = k;
      for (int a = 0; a < n_adds; ++a) {
        if (trace()) std::printf(">>Rednt (INST %d) %x changed to NOP\n", adds[a], pinstruction(adds[a]).word);
        change_bb(adds[a], 0, 5, 0);
      }
      return true;
    }
    if (!reads(w, t) && !writes(w, t)) continue;
    // addu t, t, base (either order) and nothing else may touch t.
    const bool add = mips::op(w) == 0 && mips::funct(w) == 33 && int(mips::rd(w)) == t &&
                     (int(mips::rs(w)) == t) != (int(mips::rt(w)) == t) && r.rld_index == 0;
    // Stopping at eight adds keeps the ninth array slot free for the lui.
    if (!add || n_adds == 8) return false;
    adds[n_adds++] = k;
  }
  return false;
}

bool redundant(uint32_t word, int32_t i) {
  const PeepDecoded p = peep_decode(word);
  int dest = -1;
  if (p.desc & kPdWriteRt) dest = p.rt;
  else if (p.desc & kPdWriteRd) dest = p.rd;
  if (dest <= 0) return false;
  // A store-conditional's flag may be dead; its store is not.
  const uint32_t m = mips::op(word);
  if (m == 56 || m == 60) return false;
  if (!reg_dead(dest)) return false;
  // A double over a pair can go only when both halves are dead.
  if (pd_size(p.desc) == 3 && !fp32regs && !reg_dead(dest + 1)) return false;
  // This test comes last because drop_with_high_half already edits the block when it succeeds.
  if (completes_high_half(pinstruction(i)) && !drop_with_high_half(i, dest)) return false;
  if (trace()) std::printf(">>Rednt (INST %d) %x changed to NOP\n", i, word);
  change_bb(i, 0, 5, 0);
  return true;
}

// Rewrites the fields of record k that read `from` to read `to`; false when
// the word reads it some other way.
bool can_redirect_reads(int32_t k, int from, int from2) {
  const uint32_t w = pinstruction(k).word;
  RegSet d, u;
  defuse(w, d, u);
  const PeepDecoded p = peep_decode(w);
  // What is left here after the rs and rt reads are taken out is read in some other way, and
  // redirect_reads could not rename it.
  RegSet rest = u;
  auto drop = [&](int r, bool pair) {
    rest.remove(r);
    if (pair && r >= 32 && r < 63) rest.remove(r + 1);
  };
  const bool pair = pd_size(p.desc) == 3 && !fp32regs;
  if (p.desc & kPdReadRs) drop(p.rs, pair);
  if (p.desc & kPdReadRt) drop(p.rt, pair);
  return !in_set(rest, from) && !(from2 > 0 && in_set(rest, from2));
}

void redirect_reads(int32_t k, int from, int to, int from2, int to2) {
  const uint32_t w = pinstruction(k).word;
  const PeepDecoded p = peep_decode(w);
  auto target = [&](int r) { return r == from ? to : (from2 > 0 && r == from2) ? to2 : -1; };
  int x;
  if ((p.desc & kPdReadRs) && (x = target(p.rs)) >= 0) {
    if (trace()) std::printf(">> Repl_reg (INST %d) %d with %d\n", k, p.rs, x);
    change_bb(k, unsigned(x), 1, 0);
  }
  if ((p.desc & kPdReadRt) && (x = target(p.rt)) >= 0) {
    if (trace()) std::printf(">> Repl_reg (INST %d) %d with %d\n", k, p.rt, x);
    change_bb(k, unsigned(x), 2, 0);
  }
}

bool repl_reg(int32_t i, uint32_t word, int mode, int32_t block) {
  // Lets the instruction that computes s write d directly and drops the move. With $8 dead after
  // the move, addiu $8,$5,4 and move $4,$8 become addiu $4,$5,4 and a nop. The mode is passed by
  // value because this decode resets is_move.
  const PeepDecoded mv = peep_decode(word);
  const int d = mv.rd, s = mv.rs;
  const bool two = mode == 2;
  const int d2 = two ? d + 1 : -1, s2 = two ? s + 1 : -1;
  if (d == s || d <= 0 || s <= 0) return false;
  const int32_t n = records_of(block);
  int32_t end = i - 1;
  if (!reg_dead(s) || (two && !reg_dead(s2))) {
    // When s is still needed after the move, its later reads must all be renamed to d. That works
    // only if s stays inside the block and is written again before its end.
    if (block >= 0 && size_t(block) < bb_nodes.size() &&
        (in_set(bb_nodes[size_t(block)].live_out, s) || (two && in_set(bb_nodes[size_t(block)].live_out, s2))))
      return false;
    end = -1;
    for (int32_t k = i + 1; k <= n; ++k) {
      const bb_inst &r = pinstruction(k);
      if (r.is_pseudo()) continue;
      if (!r.movable) return false;
      // Once d is written, it no longer stands for s, so reads of s after that point could not be
      // renamed.
      if (writes(r.word, d) || (two && writes(r.word, d2))) return false;
      if (writes(r.word, s) || (two && writes(r.word, s2))) {
        end = k;
        break;
      }
    }
    if (end < 0) return false;
  }
  int32_t def = -1;
  for (int32_t k = i - 1; k >= 1; --k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo()) continue;
    if (!r.movable || r.word == 0) {
      if (!r.movable) return false;
      continue;
    }
    if (peep_decode(r.word).desc == 0) return false;
    // d will get its new value at the definition of s, earlier than before. Any use of d between
    // the two would then see the wrong value.
    if (reads(r.word, d) || writes(r.word, d) || (two && (reads(r.word, d2) || writes(r.word, d2)))) return false;
    if (writes(r.word, s) || (two && writes(r.word, s2))) {
      def = k;
      break;
    }
  }
  if (def < 0) return false;
  const uint32_t dw = pinstruction(def).word;
  const uint32_t dm = mips::op(dw);
  // The unaligned loads lwl, lwr, ldl and ldr merge into the old contents of their destination, so
  // the destination cannot be renamed.
  if (dm == 34 || dm == 38 || dm == 26 || dm == 27) return false;
  const PeepDecoded dp = peep_decode(dw);
  const bool via_rt = dp.desc & kPdWriteRt;
  if (!via_rt && !(dp.desc & kPdWriteRd)) return false;
  if ((via_rt ? dp.rt : dp.rd) != s) return false;
  // A pair is redirected only by one definition of both halves.
  if (two && !(writes(dw, s) && writes(dw, s2))) return false;
  // Every read of s in the range must be one the fields can redirect.
  for (int32_t k = def + 1; k <= end; ++k) {
    // This loop only checks, so a refusal leaves every record unchanged. It covers the same
    // records as the rewriting loop below, which includes the reads of the record that finally
    // overwrites s.
    if (k == i || pinstruction(k).is_pseudo()) continue;
    const uint32_t w = pinstruction(k).word;
    if (!can_redirect_reads(k, s, s2)) return false;
    if (writes(w, s) || (two && writes(w, s2))) break;
  }
  change_bb(def, unsigned(d), via_rt ? 2 : 6, 0);
  if (trace()) std::printf(" >>Repl_reg (INST %d) changed to NOP\n", i);
  change_bb(i, 0, 5, 0);
  for (int32_t k = def + 1; k <= end; ++k) {
    if (k == i || pinstruction(k).is_pseudo()) continue;
    const uint32_t w = pinstruction(k).word;
    redirect_reads(k, s, d, s2, d2);
    if (writes(w, s) || (two && writes(w, s2))) break;
  }
  return true;
}

void remove_sll_sra(uint32_t word, int32_t i, RegSet &uses, int shift) {
  // A byte or halfword store keeps only the low bits, which sign extension does not change. So sll
  // $3,$2,24; sra $4,$3,24; sb $4 can store $2 directly when $4 is dead afterwards.
  const int v = int(mips::rt(word));
  if (!reg_dead(v)) return;
  int32_t sra = -1;
  // Stops at 2 because the sll must sit in the record just before the sra.
  for (int32_t k = i - 1; k >= 2; --k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo()) continue;
    if (writes(r.word, v)) {
      sra = k;
      break;
    }
    if (reads(r.word, v)) return;
  }
  if (sra < 0) return;
  const bb_inst &ra = pinstruction(sra), &la = pinstruction(sra - 1);
  const uint32_t a = ra.word, l = la.word;
  if (!ra.movable || !la.movable || la.is_pseudo()) return;
  if (mips::op(a) != 0 || mips::funct(a) != 3 || int(mips::sa(a)) != shift || int(mips::rd(a)) != v) return;
  const int u = int(mips::rt(a));
  if (mips::op(l) != 0 || mips::funct(l) != 0 || int(mips::sa(l)) != shift || int(mips::rd(l)) != u) return;
  const int w = int(mips::rt(l));
  if (w == 0 || u == 0) return;
  // The store will read w later than the sll did, so w must survive from the sra up to the store.
  // The sll is left out of this check, since it becomes a nop and may shift w in place.
  if (w != v)
    for (int32_t k = sra; k < i; ++k)
      if (!pinstruction(k).is_pseudo() && writes(pinstruction(k).word, w)) return;
  // The shifted value in u disappears with the sll. No record may read it before it is rewritten,
  // and failing a rewrite it must be dead after the store and not be the store's base.
  if (u != v) {
    bool rewritten = false;
    for (int32_t k = sra + 1; k < i && !rewritten; ++k) {
      const bb_inst &r = pinstruction(k);
      if (r.is_pseudo()) continue;
      if (reads(r.word, u)) return;
      rewritten = writes(r.word, u);
    }
    if (!rewritten && (!reg_dead(u) || int(mips::rs(word)) == u)) return;
  }
  if (w != v) {
    if (trace()) std::printf(">>sll_sra (INST %d)%d changed to %d\n", i, v, w);
    bb_inst &st = pinstruction(i);
    st.word = (st.word & ~mips::kMaskRt) | mips::RT(uint32_t(w));
    update_regs_in_inst(i);
    RegSet d;
    // The caller computed uses from the old word; without this the liveness above the store would
    // miss w.
    defuse(st.word, d, uses);
  }
  if (trace()) std::printf(">>sll_sra (INST %d) changed to NOP\n", sra);
  change_bb(sra, 0, 5, 0);
  if (trace()) std::printf(">>sll_sra (INST %d) changed to NOP\n", sra - 1);
  change_bb(sra - 1, 0, 5, 0);
}

void invert_branch(int32_t i) {
  bb_inst &b = pinstruction(i);
  if (trace()) std::printf(">>Bropt (INST %d) invert branch\n", i);
  // Bit 26 is the lowest opcode bit, which turns 4 (beq) into 5 (bne) and back. The opcode field
  // must change with it.
  b.word ^= 1u << 26;
  b.opcode = uint16_t(b.opcode == mbeq ? mbne : mbeq);
  update_regs_in_inst(i);
}

void try_branch_opt(uint32_t word, int32_t i, RegSet &uses) {
  const int rs = int(mips::rs(word)), rt = int(mips::rt(word));
  // Only a comparison of one register with register 0 qualifies. The walk goes back to what
  // computed that register and folds the test into the branch.
  if ((rs == 0) == (rt == 0)) return;
  const int c = rs ? rs : rt;
  if (!reg_dead(c)) return;
  for (int32_t k = i - 1; k >= 1; --k) {
    bb_inst &r = pinstruction(k);
    if (r.is_pseudo()) continue;
    const uint32_t w = r.word;
    if (!writes(w, c)) {
      if (reads(w, c)) return;
      continue;
    }
    if (!r.movable) return;
    const uint32_t m = mips::op(w), fn = mips::funct(w);
    if (m == 0 && fn == 38 && int(mips::rd(w)) == c) {  // xor c, a, b
      const int a = int(mips::rs(w)), b = int(mips::rt(w));
      // The xor is zero exactly when a equals b, so the branch can compare them itself and keep
      // its sense. It reads them later than the xor did, so neither may change in between.
      for (int32_t j = k + 1; j < i; ++j)
        if (!pinstruction(j).is_pseudo() && (writes(pinstruction(j).word, a) || writes(pinstruction(j).word, b)))
          return;
      if (trace()) std::printf(">>Bropt (INST %d) %d changed to %d,%d to %d\n", i, c, a, 0, b);
      bb_inst &br = pinstruction(i);
      br.word = (br.word & ~(mips::kMaskRs | mips::kMaskRt)) | mips::RS(uint32_t(a)) | mips::RT(uint32_t(b));
      update_regs_in_inst(i);
      RegSet d;
      defuse(br.word, d, uses);
      if (trace()) std::printf(">>Bropt (INST %d) changed to NOP\n", k);
      change_bb(k, 0, 5, 0);
      return;
    }
    // sltu c,$0,c gives 1 for any nonzero c, so the test against zero has the same outcome without
    // it. The walk then continues to the earlier definition of c.
    if (m == 0 && fn == 43 && mips::rs(w) == 0 && int(mips::rt(w)) == c && int(mips::rd(w)) == c) {
      if (trace()) std::printf(">>Bropt (INST %d) changed to NOP\n", k);
      change_bb(k, 0, 5, 0);
      continue;
    }
    // sltiu c,c,1 gives 1 only when c was 0. Dropping it reverses the test, so the branch is
    // inverted.
    if (m == 11 && int(mips::rs(w)) == c && int(mips::rt(w)) == c && mips::imm16(w) == 1) {
      if (trace()) std::printf(">>Bropt (INST %d) changed to NOP\n", k);
      change_bb(k, 0, 5, 0);
      invert_branch(i);
      continue;
    }
    // xori with 1 acts as a logical not only on 0 or 1: a c of 2 would become 3, nonzero both
    // before and after. Hence the record before it must be a set-on-less-than writing c.
    if (m == 14 && int(mips::rs(w)) == c && int(mips::rt(w)) == c && mips::imm16(w) == 1 && k > 1) {
      const bb_inst &pr = pinstruction(k - 1);
      const uint32_t pw = pr.word, pm = mips::op(pw), pfn = mips::funct(pw);
      const bool set = !pr.is_pseudo() && ((pm == 0 && (pfn == 42 || pfn == 43) && int(mips::rd(pw)) == c) ||
                                           (pm == 10 && int(mips::rt(pw)) == c));
      if (!set) return;
      if (trace()) std::printf(">>Bropt (INST %d) changed to NOP\n", k);
      change_bb(k, 0, 5, 0);
      invert_branch(i);
      return;
    }
    return;
  }
}

void change_to_mad_msb(uint32_t word, int32_t i, RegSet &uses) {
  const uint32_t fn = mips::funct(word), fmt = mips::fmt(word);
  if (fmt != 16 && fmt != 17) return;
  const bool sub = fn == 1;
  // The register holding the product must be dead after this record. In a subtraction only ft may
  // be the product, since the fused form subtracts the product from the other operand.
  int cand[2] = {sub ? -1 : int(mips::fs(word)) + 32, int(mips::ft(word)) + 32};
  for (int &c : cand)
    if (c >= 0 && !reg_dead(c)) c = -1;
  for (int32_t k = i - 1; k >= 1 && (cand[0] >= 0 || cand[1] >= 0); --k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo() || r.word == 0) continue;
    const uint32_t w = r.word;
    for (int which = 0; which < 2; ++which) {
      int &c = cand[which];
      if (c < 0) continue;
      // Tested before writes, so a multiply that also reads c is turned down as well.
      if (reads(w, c)) {
        c = -1;
        continue;
      }
      if (!writes(w, c)) continue;
      if (!r.movable) return;
      const bool mul = mips::op(w) == 17 && mips::fmt(w) == fmt && mips::funct(w) == 2 &&
                       int(mips::fd(w)) + 32 == c;
      // The fused word reads the factors at record i, so they must still hold what the multiply
      // saw.
      bool sources_kept = mul;
      for (int32_t j = k + 1; j < i && sources_kept; ++j)
        if (!pinstruction(j).is_pseudo() && (writes(pinstruction(j).word, int(mips::fs(w)) + 32) ||
                                              writes(pinstruction(j).word, int(mips::ft(w)) + 32)))
          sources_kept = false;
      if (!sources_kept) {
        c = -1;
        continue;
      }
      const uint32_t other = which == 0 ? mips::ft(word) : mips::fs(word);
      // The factors stay in the multiply's ft and fs fields, the sum's destination goes to bits 6
      // to 10, and the other operand to bits 1 to 5. Format 17 becomes 25, and bit 0 marks the
      // subtraction.
      const uint32_t fused = (w & (mips::kMaskOp | mips::kMaskRt | mips::kMaskRd)) | mips::SA(mips::fd(word)) |
                             (fmt + 8) << 21 | other << 1 | (sub ? 1u : 0u);
      bb_inst &a = pinstruction(i);
      a.word = fused;
      a.opcode = uint16_t(sub ? (fmt == 16 ? mmsb_s : mmsb_d) : (fmt == 16 ? mmad_s : mmad_d));
      update_regs_in_inst(i);
      RegSet d;
      defuse(fused, d, uses);
      if (trace()) std::printf(">>MADopt (INST %d) changed to NOP\n", k);
      change_bb(k, 0, 5, 0);
      if (trace()) std::printf(">>MADopt (INST %d) changed to MAD/MSB\n", i);
      return;
    }
  }
}

bool unknown_to_defuse(uint32_t w) {
  // Formats 24 and 25 under opcode 17 are the words change_to_mad_msb builds; defuse reads those
  // even when the instruction table does not list them.
  return !mips::decode(w, mips::kMaxIsa) && !(mips::op(w) == 17 && (mips::rs(w) == 24 || mips::rs(w) == 25));
}

}  // namespace

int peep_postinc(int32_t i, int s, int d, int32_t block) {
  // Handles move d,s; addiu s,s,1; bne d,t. The branch is made to test s, the copy goes, and the
  // increment m moves into the delay slot so that the branch still sees the old s. Returns 1 when
  // the block was changed, else 0.
  if (block < 0 || size_t(block) >= bb_nodes.size()) return 0;
  const BlockNode &bn = bb_nodes[size_t(block)];
  const int32_t b = bn.br_j, n = bn.n_records;
  if (b <= i || b > n) return 0;
  bb_inst &br = pinstruction(b);
  const uint32_t cls = mnem_class(mnem[br.opcode < kNumOps ? br.opcode : 0].prop);
  if (cls != kBranch && cls != kRegJump) return 0;
  if (br.reg2 == br.reg3) return 0;
  int which;
  if (br.reg2 == d && br.reg3 != s) which = 2;
  else if (br.reg3 == d && br.reg2 != s) which = 3;
  else return 0;
  // The copy disappears, so the branch must be the only reader of d.
  if (in_set(bn.live_out, d)) return 0;
  int32_t m = -1;
  RegSet mdefs{}, muses{};
  for (int32_t k = i + 1; k < b; ++k) {
    const bb_inst &r = pinstruction(k);
    if (r.is_pseudo()) continue;
    if (!r.movable) return 0;
    RegSet kd, ku;
    defuse(r.word, kd, ku);
    if (in_set(kd, d) || in_set(ku, d)) return 0;
    // Record m will run after everything up to the branch. Later records may therefore not read s,
    // touch what m writes, or write what m reads.
    if (m >= 0 && (in_set(ku, s) || meets(kd, muses) || meets(ku, mdefs) || meets(kd, mdefs))) return 0;
    if (in_set(kd, s)) {
      if (m >= 0) return 0;
      m = k;
      mdefs = kd;
      muses = ku;
    }
  }
  if (m >= 0) {
    if (pinstruction(m).hazard) return 0;
    // The word after the branch takes m: it must be the block's own slot.
    if (b + 1 > n || pinstruction(b + 1).is_pseudo() || pinstruction(b + 1).word != 0) return 0;
    // m now runs after the branch has read its operands.
    if (in_set(mdefs, which == 2 ? br.reg3 : br.reg2)) return 0;
  }
  if (trace()) std::printf(">>Postinc (INST %d) changed to NOP\n", i);
  change_bb(i, 0, 5, 0);
  if (m >= 0) {
    if (trace()) std::printf(">>Postinc (INST %d) moved to delay slot\n", m);
    // The whole record is copied before m is cleared, and m's relocation index is zeroed so that
    // only the new place owns the entry.
    pinstruction(b + 1) = pinstruction(m);
    // The relocation moves with the word.
    pinstruction(m).rld_index = 0;
    change_bb(m, 0, 5, 0);
    BlockNode &node = bb_nodes[size_t(block)];
    // Branch and slot are now fixed in order, so both are pinned. With br_j at 0, the range test
    // at the top turns down further attempts on this block.
    node.succ2 = -1;
    node.br_j = 0;
    for (int32_t k : {b, b + 1}) pinstruction(k).op_movable = pinstruction(k).movable = false;
  }
  if (trace()) std::printf(">>Postinc (INST %d) reg %d changed to %d\n", b, d, s);
  br.word = which == 2 ? ((br.word & ~mips::kMaskRs) | mips::RS(uint32_t(s)))
                       : ((br.word & ~mips::kMaskRt) | mips::RT(uint32_t(s)));
  update_regs_in_inst(b);
  return 1;
}

void do_passII_opt(int32_t block) {
  const int32_t n = records_of(block);
  // For a block without a node every register counts as live at the end, so no result is removed
  // on the strength of unknown liveness.
  alive = (block >= 0 && size_t(block) < bb_nodes.size()) ? bb_nodes[size_t(block)].live_out : RegSet{{~0u, ~0u}};
  call_live_known = false;
  const RegSet all{{~0u, ~0u}};
  for (int32_t i = n; i >= 1; --i) {
    bb_inst &r = pinstruction(i);
    if (r.is_pseudo()) {
      // Carries the live registers for a call as two mask words in rld_index and immediate. In
      // this backward walk it applies to the calls met after it, until another such record
      // replaces it.
      if (r.pseudo_kind() == 28) {
        call_live_known = true;
        call_live = RegSet{{uint32_t(r.rld_index), uint32_t(r.immediate)}};
      }
      continue;
    }
    uint32_t word = r.word;
    if (r.movable) {
      if (word == 0) continue;
      is_move = 0;
      // Volatile records are neither deleted nor renamed here. redundant must run first: its
      // decode sets is_move for this word, which the next test reads.
      if (!r.is_volatile) {
        if (redundant(word, i)) continue;
        if (is_move && repl_reg(i, word, is_move, block)) continue;
      }
      is_move = 0;
    }
    // An instruction the passes cannot read, or one that may not move, is
    // taken as reading every register.
    if (!r.movable || unknown_to_defuse(word)) alive = all;
    word = r.word;
    RegSet defs, uses;
    defuse(word, defs, uses);
    // The rewrites below may change what the record reads and then refresh uses, so they have to
    // run before the liveness update. For the unaligned loads the definition is cleared, because
    // the bytes they keep make the old register value still needed.
    const uint32_t m = mips::op(word);
    if (r.movable && (m == 4 || m == 5)) try_branch_opt(word, i, uses);
    else if (r.movable && m == 40) remove_sll_sra(word, i, uses, 24);
    else if (r.movable && m == 41) remove_sll_sra(word, i, uses, 16);
    else if (m == 26 || m == 27 || m == 34 || m == 38) defs.w[0] = 0;
    else if (r.movable && isa == 3 && m == 17 && (mips::funct(word) == 0 || mips::funct(word) == 1) &&
             mips::rs(word) >= 16)
      change_to_mad_msb(word, i, uses);
    if (mnem_class(mnem[r.opcode < kNumOps ? r.opcode : 0].prop) == kCall) {
      // A call defines the registers in gjaldef and reads those in its live set, or in gjallive
      // when no record gave one.
      defs.w[0] |= gjaldef.w[0];
      defs.w[1] |= gjaldef.w[1];
      const RegSet &lv = call_live_known ? call_live : gjallive;
      uses.w[0] |= lv.w[0];
      uses.w[1] |= lv.w[1];
    }
    // Definitions are removed before uses are added, so addiu $4,$4,1 leaves $4 live above it.
    for (int k = 0; k < 2; ++k) alive.w[k] = uses.w[k] | (alive.w[k] & ~defs.w[k]);
  }
  if (peep_debug && reorder) dump_bb(n, "after peep");
}
