// The block-record heap, the record builders and the opcode property table.
#include "bbinst.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "blocks.h"
#include "diag.h"
#include "emit.h"
#include "reloc.h"
#include "platform/mipsinsn.h"

bb_inst *p_head_inst_heap;
int32_t max_num_inst;
int32_t pinst_first;
int32_t ppseudo_first;
int32_t cur_pinst;
int32_t bbindex;
int32_t num_pseudo;
int32_t last_instr_bbindex;
RegSet regs_defd, xbblive, xliveout;
int32_t br_j;
bool anylabel;
PreReorderPeepholes pre_reorder_peepholes;
namespace {
std::vector<const void *> pseudo_operands;  // bb_inst::text - 1 indexes it
}  // namespace
Mnem mnem[kNumOps];
uint8_t instr_class[kNumOps];
uint32_t gprmasks[32];
uint32_t fprmasks[32];

namespace {

constexpr uint8_t P = kDescPresent, FP = kDescFp, W = kDescWritten;

// Per operand format: the descriptors of the first, second, third and fourth
// registers (after the exchange of formats 28 and 29), and the bit position
// of each in the word (-1: not placed).
struct Layout {
  uint8_t desc[4];
  int8_t pos[4];
};
// clang-format off
constexpr Layout kLayouts[31] = {
  /* 0 */ {{0, 0, 0, 0},                   {-1, -1, -1, -1}},
  /* 1 */ {{0, P, P, 0},                   {-1, 21, 16, -1}},
  /* 2 */ {{P | W, P, 0, 0},               {16, 21, -1, -1}},
  /* 3 */ {{0, P, P, 0},                   {-1, 21, 16, -1}},
  /* 4 */ {{P | W, P, P, 0},               {11, 21, 16, -1}},
  /* 5 */ {{P | W, P, 0, 0},               {11, 21, -1, -1}},
  /* 6 */ {{0, P, 0, 0},                   {-1, 21, -1, -1}},
  /* 7 */ {{0, P, 0, 0},                   {-1, 21, -1, -1}},
  /* 8 */ {{P, 0, P, 0},                   {21, -1, 16, -1}},
  /* 9 */ {{P | W, P, P, 0},               {11, 16, 21, -1}},
  /* 10 */ {{0, P | FP, P, 0},             {-1, 16, 21, -1}},
  /* 11 */ {{0, P, P, 0},                  {-1, 16, 21, -1}},
  /* 12 */ {{P | W, 0, P, 0},              {16, -1, 21, -1}},
  /* 13 */ {{P | W | FP, 0, P, 0},         {16, -1, 21, -1}},
  /* 14 */ {{P | W | FP, P | FP, P | FP, 0}, {6, 11, 16, -1}},
  /* 15 */ {{P | W | FP, P | FP, 0, 0},    {6, 11, -1, -1}},
  /* 16 */ {{0, P | FP, P | FP, 0},        {-1, 11, 16, -1}},
  /* 17 */ {{P | W, P, 0, 0},              {11, 16, -1, -1}},
  /* 18 */ {{P | W, P, 0, 0},              {16, 11, -1, -1}},
  /* 19 */ {{P | W, P | FP, 0, 0},         {16, 11, -1, -1}},
  /* 20 */ {{P | W | FP, 0, 0, 0},         {6, -1, -1, -1}},
  /* 21 */ {{0, P, 0, 0},                  {-1, 11, -1, -1}},
  /* 22 */ {{P | W, 0, 0, 0},              {11, -1, -1, -1}},
  /* 23 */ {{0, 0, 0, 0},                  {-1, -1, -1, -1}},
  /* 24 */ {{0, 0, 0, 0},                  {-1, -1, -1, -1}},
  /* 25 */ {{0, 0, 0, 0},                  {-1, -1, -1, -1}},
  /* 26 */ {{0, 0, 0, 0},                  {-1, -1, -1, -1}},
  /* 27 */ {{P | W, P, P, 0},              {11, 16, 21, -1}},
  /* 28 */ {{P | W | FP, P, 0, 0},         {11, 16, -1, -1}},
  /* 29 */ {{P, P, 0, 0},                  {11, 16, -1, -1}},
  /* 30 */ {{P | W | FP, P | FP, P | FP, P | FP}, {6, 11, 16, 1}},
};
// clang-format on

RegSet all_regs() { return RegSet{{0xffffffffu, 0xffffffffu}}; }

// The register's bit in a two-word set; a floating-point register counts as
// its even-odd pair.  Register 0 and "no register" are never members.
void add_reg(RegSet &s, unsigned r, bool fp) {
  if (r == 0 || r >= 64) return;
  if (fp && r >= 32) {
    const unsigned n = (r - 32) & ~1u;
    s.w[1] |= (1u << (31 - n)) | (1u << (30 - n));
  } else if (r < 32) {
    s.w[0] |= 1u << (31 - r);
  } else {
    s.w[1] |= 1u << (31 - (r - 32));
  }
}

void written(unsigned r) {
  if (r == 0 || r >= 64) return;
  if (r < 32) gprmask |= gprmasks[r];
  else fprmask |= fprmasks[r - 32];
}

void out_of_memory(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  ostrel_exit(1);
}

// The heap is an anonymous mapping of its own: the kernel hands out its pages
// already zeroed, only when first touched, and a doubling moves the mapping
// instead of copying it, so a large procedure neither copies its records at
// each doubling nor pays twice for zeroing them.  Records past the cursor
// stay zero until made, as they always have.
size_t heap_bytes(int32_t records) { return size_t(records) * sizeof(bb_inst); }

// Advances the heap cursor by one record, doubling the heap when it is full.
bb_inst &get_next_in_bb() {
  ++cur_pinst;
  if (cur_pinst >= max_num_inst) {
    const int32_t n = max_num_inst * 2;
    void *heap = mremap(p_head_inst_heap, heap_bytes(max_num_inst), heap_bytes(n), MREMAP_MAYMOVE);
    if (heap == MAP_FAILED) out_of_memory(msg::out_of_memory_realloc);
    p_head_inst_heap = static_cast<bb_inst *>(heap);
    max_num_inst = n;
  }
  return p_head_inst_heap[cur_pinst];
}

}  // namespace

void reset_pre_reorder_peepholes() {
  pre_reorder_peepholes.last = -1;
  pre_reorder_peepholes.at_last = -1;
  pre_reorder_peepholes.last_hilo = -1;
  std::memset(pre_reorder_peepholes.known, 0, sizeof pre_reorder_peepholes.known);
  std::memset(pre_reorder_peepholes.value, 0, sizeof pre_reorder_peepholes.value);
}

void build_mnem() {
  std::memset(mnem, 0, sizeof mnem);
  std::memset(instr_class, 0, sizeof instr_class);
  for (int i = 0; i < 32; ++i) {
    gprmasks[i] = i == 0 ? 0 : 1u << i;
    fprmasks[i] = 1u << i;
  }
  uint8_t layout[kNumOps] = {};
  for (size_t i = 0; i < mips::kNumInsns; ++i)
    if (mips::kInsns[i].mop && mips::kInsns[i].mop < kNumOps)
      layout[mips::kInsns[i].mop] = mips::kInsns[i].layout;

  for (unsigned op = 2; op < 298; ++op) {
    const Layout &l = kLayouts[layout[op]];
    uint32_t d[4] = {l.desc[0], l.desc[1], l.desc[2], l.desc[3]};
    switch (op) {
      case mlwl: case mlwr: case mldl: case mldr: d[1] = P; break;  // merge into rt
      case msc: case mscd: d[0] = P | W; break;                      // success flag in rt
      case mbltzal: case mbgezal: case mbltzall: case mbgezall: case mjal: d[0] = P | W; break;
      default: break;
    }
    uint32_t prop = 0;
    if (op == msyscall || op == mbreak || op == meret || (op >= mc0 && op <= mc3) ||
        (op >= mrfe && op <= mtlbp))
      prop |= kPropSystem;
    // The generic coprocessor operations may need nops after them: this also
    // keeps their word from reading as the all-registers-live value 1.
    if (hasdelayops.has(op) || (op >= mc0 && op <= mc3)) prop |= kPropHazard;
    if ((d[0] & W) && !(d[0] & FP)) prop |= kPropFirstOverwritten;
    if (movableops.has(op)) prop |= kPropMovable;
    uint32_t cls = kNoControl;
    if (branchops.has(op)) cls = kBranch;
    else if (op == mj || op == mbreak || op == meret) cls = kTransfer;
    else if (op == mjr) cls = kRegJump;
    else if (op == mjal || op == mjalr || op == msyscall) cls = kCall;
    prop |= cls << 6;
    prop |= d[1] << 9 | d[2] << 12 | d[0] << 15 | d[3] << 18;
    mnem[op] = {prop, layout[op]};

    uint8_t c = 0;
    if (opcodeformat[op] == loadstore) {
      c = 4;
      if (op == mlwc1 || op == mswc1 || op == mlsc1 || op == mssc1) c = 5;
      if (op == mldc1 || op == msdc1) c = 6;
    } else if (fpdouble.has(op) || op == mli_d) {
      c = 2;
    } else if (fpextended.has(op) || op == mli_e) {
      c = 3;
    } else if (fpops.has(op) || op == mli_s || op == mmfc1 || op == mmtc1 || op == mcfc1 ||
               op == mctc1 || op == mdmfc1 || op == mdmtc1) {
      c = 1;
    }
    instr_class[op] = c;
  }
}

void init_inst_heap() {
  if (!p_head_inst_heap) {
    max_num_inst = 512;
    void *heap = mmap(nullptr, heap_bytes(max_num_inst), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (heap == MAP_FAILED) out_of_memory(msg::out_of_memory_first);
    p_head_inst_heap = static_cast<bb_inst *>(heap);
    pinst_first = ppseudo_first = cur_pinst = 0;
  } else {
    set_closing_record_count(cur_pinst - pinst_first);
    pinst_first = ppseudo_first = cur_pinst;
  }
  chain_bb(false);
  num_pseudo = 0;
  regs_defd = xbblive = xliveout = RegSet{{0, 0}};
  br_j = 0;
  last_instr_bbindex = 0;
}

void free_inst_heap() {
  if (p_head_inst_heap) munmap(p_head_inst_heap, heap_bytes(max_num_inst));
  p_head_inst_heap = nullptr;
  max_num_inst = pinst_first = ppseudo_first = cur_pinst = 0;
}

namespace {

// Due in text while every block (level 3) or a procedure's entry (level 2)
// is profiled, before the block's first record, or its second after a block
// closed in no-reorder mode by a branch (so its delay-slot instruction stays
// first); never while the call mark of a jal is up.
bool profile_sequence_due() {
  if (currsegment != 0 || mcount_address == 0 || last_bb.after_call) return false;
  if (!(profileflag == 3 || (profileflag == 2 && ent_pending))) return false;
  return bbindex == 1 || (bbindex == 2 && !reorderflag && last_bb.noreorder_branch);
}

// Three unmovable records in front of the one being made: the return
// address kept in $at, the call of _mcount (a jump relocation, as every jal
// to a symbol carries) and the stack adjustment in its delay slot.  The
// record being made then follows them at the new bbindex.
void emit_profile_sequence() {
  const int32_t saved_level = profileflag;
  profileflag = 0;
  ent_pending = false;
  --bbindex;
  const int32_t first = bbindex + 1;
  emitalu3(maddu, 1, 31, 0);
  emitjump(mjal, mcount_address, 0);
  setrld(mcount_address, kJmpRld, bbindex);
  emitalui(maddiu, 29, 29, -8);
  for (int32_t i = first; i <= bbindex; ++i) pinstruction(i).op_movable = pinstruction(i).movable = false;
  last_bb.after_call = false;
  profileflag = saved_level;
  ++bbindex;
}

}  // namespace

bb_inst &initbb(int32_t) {
  if (profile_sequence_due()) emit_profile_sequence();
  bb_inst &r = get_next_in_bb();
  std::memset(&r, 0, sizeof r);
  r.reg1 = r.reg2 = r.reg3 = r.reg4 = r.base_reg = 64;
  r.opcode = mnop;
  r.is_volatile = volatileflag;
  r.movable = movableflag;
  r.op_movable = movableflag && !volatileflag;
  r.line = currentline;
  r.file = currentfile;
  return r;
}

void fill_inst(unsigned r1, unsigned r2, unsigned r3, unsigned op, int32_t index, int32_t immediate) {
  bb_inst &rec = pinstruction(index);
  last_instr_bbindex = bbindex;
  if (op >= unsigned(kNumOps)) op = 0;
  const Mnem &m = mnem[op];
  const unsigned r4 = fpop_src3;
  const uint32_t I = uint32_t(immediate);
  auto g = [](unsigned r) { return uint32_t(r) & 31; };     // general register field
  auto f = [](unsigned r) { return uint32_t(r - 32) & 31; };  // floating-point register field
  uint32_t bits = 0;
  switch (m.format) {
    case 0: break;
    case 1: bits = g(r2) << 21 | g(r3) << 16 | (I & 0xffff); break;
    case 2: bits = g(r2) << 21 | g(r1) << 16 | (I & 0xffff); break;
    case 3: bits = g(r2) << 21 | g(r3) << 16 | (I & 0x3ff) << 6; break;
    case 4: bits = g(r2) << 21 | g(r3) << 16 | g(r1) << 11; break;
    case 5: bits = g(r2) << 21 | g(r1) << 11; break;
    case 6: bits = g(r2) << 21 | (I & 0x1fffff); break;  // cache: the operation in rt
    case 7: bits = g(r2) << 21; break;
    case 8: bits = g(r1) << 21 | g(r3) << 16 | (I & 31) << 6; break;
    case 9: bits = g(r3) << 21 | g(r2) << 16 | g(r1) << 11; break;
    case 10: bits = g(r3) << 21 | f(r2) << 16 | (I & 0xffff); break;
    case 11: bits = g(r3) << 21 | g(r2) << 16 | (I & 0xffff); break;
    case 12: bits = g(r3) << 21 | g(r1) << 16 | (I & 0xffff); break;
    case 13: bits = g(r3) << 21 | f(r1) << 16 | (I & 0xffff); break;
    case 14: bits = f(r2) << 11 | f(r3) << 16 | f(r1) << 6; break;
    case 15: bits = f(r2) << 11 | f(r1) << 6; break;
    case 16: bits = f(r3) << 16 | f(r2) << 11; break;
    case 17: bits = g(r2) << 16 | g(r1) << 11 | (I & 31) << 6; break;
    case 18: bits = g(r1) << 16 | g(r2) << 11; break;
    case 19: bits = g(r1) << 16 | f(r2) << 11; break;
    case 20: bits = (I & 0x7fff) << 11 | f(r1) << 6; break;
    case 21: bits = g(r2) << 11; break;
    case 22: bits = g(r1) << 11; break;
    case 23: bits = I & 0x03ffffff; break;
    case 24: bits = (I >> 2) & 0x03ffffff; break;
    case 25: bits = (I & 0x3ff) << 16 | ((I >> 10) & 0x3ff) << 6; break;
    case 27: bits = (I & 31) << 6 | g(r3) << 21 | g(r2) << 16 | g(r1) << 11; break;
    case 28: bits = g(r1) << 16 | f(r2) << 11; break;
    case 29: bits = g(r1) << 16 | g(r2) << 11; break;
    case 30: bits = f(r2) << 11 | f(r3) << 16 | f(r1) << 6 | f(r4) << 1; break;
    default:
      std::fflush(stdout);
      std::fputs(msg::patt_macro.data(), stdout);
      break;
  }
  rec.opcode = uint16_t(op);
  rec.word = op_template[op] + bits;
  const uint32_t prop = m.prop;
  if (prop == 0) return;
  rec.hazard = (prop & kPropHazard) != 0;
  rec.op_movable = (prop & kPropMovable) != 0;

  unsigned first = r1, second = r2;
  if (m.format == 28 || m.format == 29) first = r2, second = r1;
  RegSet uses{{0, 0}}, defs{{0, 0}};
  auto take = [&](uint32_t d, unsigned r, uint8_t &field, bool use) {
    if (!(d & kDescPresent)) return;
    field = uint8_t(r);
    add_reg(use ? uses : defs, r, d & kDescFp);
    if (d & kDescWritten) written(r);
  };
  take(desc_third(prop), r3, rec.reg3, true);
  take(desc_second(prop), second, rec.reg2, true);
  take(desc_first(prop), first, rec.reg1, false);
  take(desc_fourth(prop), r4, rec.reg4, true);

  if (prop == kPropSystem) xbblive = xliveout = all_regs();
  const uint32_t cls = mnem_class(prop);
  switch (cls) {
    case kTransfer:
      // A live-register pseudo before a jump (a tail call) belongs to the
      // jump, which keeps every register live; left pending, it would give
      // its sets to the next register jump or call, a case-table jump of
      // the next procedure among them.
      if (liveset == 1) liveset = 0;
      uses = xliveout = all_regs();
      break;
    case kRegJump:
      if (liveset == 1) {
        uses.w[0] |= binlive, uses.w[1] |= fltlive;
        xliveout = RegSet{{binlive, fltlive}};
        liveset = 2;
      } else if (rec.reg2 == 31 && notandm) {
        uses.w[0] |= gjrlive.w[0], uses.w[1] |= gjrlive.w[1];
        xliveout = gjrlive;
      } else {
        uses = xliveout = all_regs();
      }
      break;
    case kCall:
      defs.w[0] |= gjaldef.w[0], defs.w[1] |= gjaldef.w[1];
      if (liveset == 1) {
        if (notandm && optflag < 3) binlive &= 0xffff00ffu, fltlive &= 0xfffff000u;
        uses.w[0] |= binlive, uses.w[1] |= fltlive;
        xliveout = RegSet{{binlive, fltlive}};
        liveset = 2;
      } else {
        uses.w[0] |= gjallive.w[0], uses.w[1] |= gjallive.w[1];
        xliveout.w[0] |= gjallive.w[0], xliveout.w[1] |= gjallive.w[1];
      }
      break;
    default: break;
  }
  xbblive.w[0] |= uses.w[0] & ~regs_defd.w[0];
  xbblive.w[1] |= uses.w[1] & ~regs_defd.w[1];
  regs_defd.w[0] |= defs.w[0];
  regs_defd.w[1] |= defs.w[1];
  if ((prop & kPropFirstOverwritten) && rec.reg1 < 32) pre_reorder_peepholes.known[rec.reg1] = false;
  if ((prop & kPropThirdOverwritten) && rec.reg3 < 32) pre_reorder_peepholes.known[rec.reg3] = false;
  br_j = cls != kNoControl ? index : 0;
}

void fill_pseudo(int32_t kind, int32_t a, int32_t b, int32_t c, const void *p5, const void *p6) {
  ++bbindex;
  bb_inst &r = get_next_in_bb();
  std::memset(&r, 0, sizeof r);
  r.word = kPseudoWord;
  r.nops_before = int16_t(kind);
  r.rld_index = a;
  r.immediate = b;
  r.line = c;
  if (const void *p = kind == 9 ? p6 : p5) {
    pseudo_operands.push_back(p);
    r.text = int32_t(pseudo_operands.size());
  }
  r.file = 0;
  if (kind == 24 || kind == 25) anylabel = true;
  ++num_pseudo;
}

void fill_ascii_pseudo(const char *text, int32_t length, bool add_nul) {
  const size_t size = size_t(length) + (add_nul ? 1 : 0);
  char *copy = static_cast<char *>(std::malloc(size ? size : 1));
  if (!copy) {
    new_error();
    ostrel_exit(1);
  }
  if (length > 0) std::memcpy(copy, text, size_t(length));
  if (add_nul) copy[length] = '\0';
  keep_pseudo_text(copy);
  fill_pseudo(12, int32_t(size), 0, 0, copy, nullptr);
}

int32_t pseudo_type(int32_t index) { return pinstruction(index).pseudo_kind(); }

const void *pseudo_text(const bb_inst &r) {
  return r.text > 0 && size_t(r.text) <= pseudo_operands.size() ? pseudo_operands[size_t(r.text) - 1] : nullptr;
}

void clear_pseudo_operands() { pseudo_operands.clear(); }

void backup_pinst(int32_t n) { cur_pinst -= n; }

void fixup_preceding_labels(int32_t alignment) {
  for (int32_t i = bbindex; i >= 1; --i) {
    bb_inst &r = pinstruction(i);
    if (!r.is_pseudo() || (r.pseudo_kind() != 24 && r.pseudo_kind() != 25)) break;
    r.file = alignment;
  }
}

void update_regs_in_inst(int32_t index) {
  bb_inst &r = pinstruction(index);
  const unsigned op = r.opcode < kNumOps ? r.opcode : 0;
  const Mnem &m = mnem[op];
  const Layout &l = kLayouts[m.format <= 30 ? m.format : 0];
  auto reload = [&](int which, uint32_t d, uint8_t &field) {
    if (!(d & kDescPresent) || l.pos[which] < 0) return;
    const unsigned v = (r.word >> l.pos[which]) & 31;
    field = uint8_t((d & kDescFp) ? v + 32 : v);
  };
  reload(1, desc_second(m.prop), r.reg2);
  reload(2, desc_third(m.prop), r.reg3);
  reload(0, desc_first(m.prop), r.reg1);
  reload(3, desc_fourth(m.prop), r.reg4);
  r.base_reg = (opcodeformat[op] == loadstore || opcodeformat[op] == cache)
                   ? uint8_t((r.word >> 21) & 31) : 64;
}

uint32_t flip_bits(uint32_t x) {
  uint32_t y = 0;
  for (int i = 0; i < 32; ++i)
    if (x & (1u << i)) y |= 1u << (31 - i);
  return y;
}

// ---- Register sets of records ----

namespace {

void mask1(RegSet &s, unsigned r) {  // reg_mask: general registers 1-31
  if (r >= 1 && r < 32) s.w[0] |= 1u << (31 - r);
}
void maskf(RegSet &s, unsigned r) {  // regf_mask: registers 1-63
  if (r >= 1 && r < 32) s.w[0] |= 1u << (31 - r);
  else if (r >= 32 && r < 64) s.w[1] |= 1u << (63 - r);
}
void mask_group(RegSet &s, unsigned r, unsigned n) {  // reg2_mask (n 2), reg4_mask (n 4)
  if (r >= 64 || r % n) return;
  for (unsigned k = r; k < r + n; ++k) maskf(s, k);
}

void class_sets(RegSet &out, const bb_inst &r, bool uses) {
  const unsigned op = r.opcode < kNumOps ? r.opcode : 0;
  const int c = instr_class[op];
  RegSet s{{0, 0}};
  switch (c) {
    case 0:
      if (uses) mask1(s, r.reg2), mask1(s, r.reg3);
      else mask1(s, r.reg1);
      break;
    case 1: case 5:
      if (uses) maskf(s, r.reg2), maskf(s, r.reg3), mask1(s, r.base_reg);
      else maskf(s, r.reg1);
      break;
    case 2:
      if (uses) mask_group(s, r.reg2, 2), mask_group(s, r.reg3, 2);
      else mask_group(s, r.reg1, 2);
      break;
    case 3:
      if (uses) mask_group(s, r.reg2, 4), mask_group(s, r.reg3, 4);
      else mask_group(s, r.reg1, 4);
      break;
    case 4:
      if (uses) mask1(s, r.reg2), mask1(s, r.reg3), mask1(s, r.base_reg);
      else mask1(s, r.reg1);
      break;
    case 6:
      if (uses) mask_group(s, r.reg2, 2), mask_group(s, r.reg3, 2), mask1(s, r.base_reg);
      else mask_group(s, r.reg1, 2);
      break;
    default: return;
  }
  out = s;
}

}  // namespace

void set_uses(RegSet &out, const bb_inst &r) { class_sets(out, r, true); }
void set_defs(RegSet &out, const bb_inst &r) { class_sets(out, r, false); }
