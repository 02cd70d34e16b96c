// Instruction classes of the code conversion and the decoders built on them:
// which registers an instruction names, reads or writes, where a scratch
// register is free, and the builder that fills an instruction template.
#include "conv_decode.h"

#include <initializer_list>
#include <string>

#include "conv_live.h"
#include "conv_map.h"
#include "conv_symbols.h"
#include "diag.h"
#include "platform/mipsinsn.h"

namespace {

constexpr uint32_t J_ = TARGET | BRANCH;
constexpr uint32_t BR2 = HAS_RS | HAS_RT | IMM_OFFSET | BRANCH | PCREL;  // beq, bne
constexpr uint32_t BR1 = HAS_RS | IMM_OFFSET | BRANCH | PCREL;           // blez, bltz ...
constexpr uint32_t ALUI = HAS_RS | HAS_RT | IMM_OFFSET | WRITES_RT;
constexpr uint32_t ALUIU = IMMED | HAS_RS | HAS_RT | WRITES_RT;
constexpr uint32_t LD = HAS_RS | HAS_RT | IMM_OFFSET | LOAD;
constexpr uint32_t ST = HAS_RS | HAS_RT | IMM_OFFSET | STORE;
// sc: stores rt, then writes whether it did into rt.
constexpr uint32_t SC = ST | WRITES_RT;
constexpr uint32_t CLD = HAS_RS | IMM_OFFSET | LOAD | COP_LOAD;
constexpr uint32_t CST = HAS_RS | IMM_OFFSET | STORE;
constexpr uint32_t SHIFT = SPECIAL_FMT | HAS_RT | HAS_RD | WRITES_RD;
constexpr uint32_t ALU3 = SPECIAL_FMT | HAS_RS | HAS_RT | HAS_RD | WRITES_RD;
constexpr uint32_t RSRT = SPECIAL_FMT | HAS_RS | HAS_RT;
constexpr uint32_t MF = SPECIAL_FMT | HAS_RD | WRITES_RD;
constexpr uint32_t MT = SPECIAL_FMT | HAS_RS;
constexpr uint32_t TRAPI = HAS_RS | IMM_OFFSET;

}  // namespace

const uint32_t opcodes[64] = {
    ESCAPE, ESCAPE, J_, J_ | LINK, BR2, BR2, BR1, BR1,                      // 0-7
    ALUI, ALUIU, ALUI, ALUIU, ALUI, ALUI, ALUI, IMMED | HAS_RT | WRITES_RT,  // 8-15
    ESCAPE, ESCAPE, ESCAPE, ESCAPE, BR2, BR2, BR1, BR1,                     // 16-23
    0, 0, 0, 0, 0, 0, 0, 0,                                                 // 24-31
    LD, LD, LD, LD, LD, LD, LD, LD,                                         // 32-39
    ST, ST, ST, ST, 0, 0, ST, ST,                                           // 40-47
    LD, CLD, CLD, CLD, 0, CLD, CLD, CLD,                                    // 48-55: ll, ...
    SC, CST, CST, CST, 0, CST, CST, CST,                                    // 56-63: sc, ...
};

const uint32_t special_opcodes[55] = {
    SHIFT, 0, SHIFT, SHIFT, ALU3, 0, ALU3, ALU3,                                 // 0-7
    SPECIAL_FMT | HAS_RS | BRANCH,                                              // 8 jr
    SPECIAL_FMT | HAS_RS | HAS_RD | BRANCH | WRITES_RD | LINK,                  // 9 jalr
    0, 0, SYSTEM, SYSTEM, SYSTEM, SPECIAL_FMT,                                  // 10-15 (15: sync)
    MF, MT, MF, MT, 0, 0, 0, 0,                                                 // 16-23
    RSRT, RSRT, RSRT, RSRT, 0, 0, 0, 0,                                         // 24-31
    ALU3, ALU3, ALU3, ALU3, ALU3, ALU3, ALU3, ALU3,                             // 32-39
    0, 0, ALU3, ALU3, 0, 0, 0, 0,                                               // 40-47
    RSRT, RSRT, RSRT, RSRT, RSRT, 0, RSRT,                                      // 48-54
};

const uint32_t bcond_opcodes[20] = {
    BR1, BR1, BR1, BR1, 0, 0, 0, 0,                  // 0-7
    TRAPI, TRAPI, TRAPI, TRAPI, TRAPI, 0, TRAPI, 0,  // 8-15
    BR1, BR1, BR1, BR1,                              // 16-19: the link forms too
};

// Indexed by bits 24-21, so coprocessor operations share the move rows.
const uint32_t cop_opcodes[13] = {
    HAS_RT | WRITES_RT, 0, HAS_RT | WRITES_RT, 0, HAS_RT, 0, HAS_RT, 0,
    BRANCH | PCREL, 0, 0, 0, BRANCH | PCREL,
};

escape_result escape(uint32_t inst) {
  uint32_t op = mips::op(inst);
  if (!(opcodes[op] & ESCAPE)) return {opcodes, 64, int(op)};
  switch (op) {
    case 0: return {special_opcodes, 55, int(mips::funct(inst))};
    case 1: return {bcond_opcodes, 20, int(mips::rt(inst))};
    case 16: case 17: case 18: case 19: return {cop_opcodes, 13, int(mips::rs(inst) & 15)};
    default: return {nullptr, 0, 0};
  }
}

int is_inst(uint32_t inst, uint32_t mask) { return (inst_class(inst) & mask) != 0; }

void which_regs(uint32_t inst, int *rs, int *rt, int *rd) {
  uint32_t c = inst_class(inst);
  *rs = c & HAS_RS ? int(mips::rs(inst)) : -1;
  *rt = c & HAS_RT ? int(mips::rt(inst)) : -1;
  *rd = c & HAS_RD ? int(mips::rd(inst)) : -1;
}

void setup_change_regs(uint32_t inst, change_rec *c) {
  uint32_t cls = inst_class(inst);
  if (!cls) return;
  uint32_t regs = 0;
  c->cls = cls;
  if (cls & HAS_RS) {
    set_chg_rs(c, mips::rs(inst));
    regs |= 1u << mips::rs(inst);
  }
  if (cls & HAS_RT) {
    set_chg_rt(c, mips::rt(inst));
    regs |= 1u << mips::rt(inst);
  }
  if (cls & HAS_RD) {
    set_chg_rd(c, mips::rd(inst));
    regs |= 1u << mips::rd(inst);
  }
  c->regs = regs;
}

uint32_t make_inst(uint32_t tmpl, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t cls = inst_class(tmpl);
  uint32_t w = tmpl;
  if (cls & HAS_RS) w = (w & ~mips::kMaskRs) | mips::RS(a);
  if (cls & HAS_RT) w = (w & ~mips::kMaskRt) | mips::RT(b);
  if (cls & HAS_RD) w = (w & ~mips::kMaskRd) | mips::RD(c);
  if (cls & (IMMED | IMM_OFFSET)) w = (w & ~mips::kMaskImm) | (c & mips::kMaskImm);
  if (cls & TARGET) w = (w & ~0x03ffffffu) | mips::target26(a);
  return w;
}

namespace {

struct fields {
  uint32_t cls;
  int rs, rt, rd;
};

// The fields and class of an instruction, from its change record or its word.
fields fields_of(uint32_t inst, const change_rec *c, bool use_record) {
  fields f;
  if (use_record) {
    f.cls = c->cls;
    f.rs = f.cls & HAS_RS ? int(chg_rs(c)) : -1;
    f.rt = f.cls & HAS_RT ? int(chg_rt(c)) : -1;
    f.rd = f.cls & HAS_RD ? int(chg_rd(c)) : -1;
  } else {
    f.cls = inst_class(inst);
    which_regs(inst, &f.rs, &f.rt, &f.rd);
  }
  return f;
}

bool writes(const fields &f, int reg) {
  return (f.rs == reg && (f.cls & WRITES_RS)) || (f.rt == reg && (f.cls & (LOAD | WRITES_RT))) ||
         (f.rd == reg && (f.cls & WRITES_RD));
}

}  // namespace

int sets_reg(uint32_t inst, const change_rec *c, int reg, bool use_record) {
  return writes(fields_of(inst, c, use_record), reg);
}

uint32_t regs_written(uint32_t inst) {
  const fields f = fields_of(inst, nullptr, false);
  uint32_t m = 0;
  for (int r : {f.rs, f.rt, f.rd})
    if (r >= 0 && writes(f, r)) m |= 1u << r;
  return m;
}

int only_sets_reg(uint32_t inst, const change_rec *c, int reg, bool use_record) {
  fields f = fields_of(inst, c, use_record);
  if (!writes(f, reg) || (f.cls & STORE)) return 0;  // (sc reads rt before it writes it)
  return (f.rs == reg) + (f.rt == reg) + (f.rd == reg) == 1;
}

int uses_reg(uint32_t inst, const change_rec *c, int reg, bool use_record) {
  if (use_record) return reg >= 0 && reg < 32 && (c->regs >> reg & 1);
  int rs, rt, rd;
  which_regs(inst, &rs, &rt, &rd);
  return reg == rs || reg == rt || reg == rd;
}

void gpr_effects(uint32_t w, uint32_t *use, uint32_t *def) {
  uint32_t u = 0, d = 0;
  const uint32_t op = mips::op(w);
  const uint32_t rs = 1u << mips::rs(w), rt = 1u << mips::rt(w), rd = 1u << mips::rd(w);
  if (op >= 16 && op <= 19) {
    // mfc/cfc write rt, mtc/ctc read it; the operations (bit 25) and the
    // coprocessor's branches name no general register.
    const uint32_t f = mips::rs(w);
    if (f == 0 || f == 2) d |= rt;
    if (f == 4 || f == 6) u |= rt;
  } else {
    const uint32_t cls = inst_class(w);
    if (cls & LOAD) {
      u |= rs;
      if (!(cls & COP_LOAD)) d |= rt;
      if (op == 34 || op == 38) u |= rt;  // lwl, lwr merge into rt
    } else if (cls & STORE) {
      u |= rs;
      if (cls & HAS_RT) u |= rt;
      if (cls & WRITES_RT) d |= rt;  // sc
    } else if (cls & WRITES_RT) {
      d |= rt;
      if (cls & HAS_RS) u |= rs;
    } else if (cls & WRITES_RD) {
      d |= rd;
      if (cls & HAS_RS) u |= rs;
      if (cls & HAS_RT) u |= rt;
    } else {
      if (cls & HAS_RS) u |= rs;
      if (cls & HAS_RT) u |= rt;
    }
    // The link forms write ra: jal, jalr (through rd), bltzal and the rest.
    if (op == 3 || (op == 1 && (mips::rt(w) & 0x1e) == 16)) d |= 1u << RA;
    if (op == 0 && mips::funct(w) == 12) u |= (1u << 2) | 0xf0u;  // syscall: v0 and a0-a3
  }
  *use = u & ~1u;
  *def = d & ~1u;
}

int op_is_load(uint32_t inst) {
  uint32_t c = inst_class(inst);
  return (c & LOAD) && !(c & COP_LOAD);
}

int read_in_load_delay(uint32_t before_last, uint32_t last, uint32_t w) {
  if (!op_is_load(last) || mips::op(last) == 34 || is_ll(last) || mips::rt(last) == 0) return 0;
  const int r = int(mips::rt(last));
  if (!uses_reg(w, nullptr, r, false) || only_sets_reg(w, nullptr, r, false)) return 0;
  if ((inst_class(before_last) & PCREL) && mips::rs(before_last) == mips::rt(before_last)) return 0;
  return r;
}

namespace {

inline bool is_branch_at(const conv_section *s, int k) { return s->change[k].cls & BRANCH; }
inline uint32_t bit(int r) { return 1u << r; }

}  // namespace

void register_usage(const conv_section *s, int i, const proc_entry *p, uint32_t *dead_out,
                    uint32_t *used_out) {
  const int n = section_count(s);
  const int first = p->first;
  uint32_t earlier = 0;
  bool after_call = false;
  const bool in_delay_slot = i > 0 && is_branch_at(s, i - 1);

  // Backward: the rest of the block before the instruction.
  int k = i - 1;
  if (in_delay_slot) {
    earlier |= s->change[i - 1].regs;
    k = i - 2;
  }
  bool names_sp = false;
  for (;; --k) {
    if (k < first) {
      uint32_t w = get_inst(s, first);
      after_call = is_jal_or_jalr(w) || names_sp;
      break;
    }
    if (k > first && is_branch_at(s, k - 1)) {
      after_call = is_jal_or_jalr(get_inst(s, k - 1));
      break;
    }
    const change_rec *c = &s->change[k];
    earlier |= c->regs;
    if (((c->cls & HAS_RS) && chg_rs(c) == SP) || ((c->cls & HAS_RT) && chg_rt(c) == SP))
      names_sp = true;
  }

  // Forward: from the instruction to the next delay slot.  A section that
  // ends without a branch ends the block at its last word, not after a call.
  uint32_t used = 0, dead = 0;
  int last = i, ender = in_delay_slot ? i - 1 : -1;
  if (!in_delay_slot)
    for (last = i; last < n - 1; ++last)
      if (is_branch_at(s, last)) {
        ender = last;
        ++last;
        break;
      }
  for (k = i; k <= last && k < n; ++k) {
    const change_rec *c = &s->change[k];
    uint32_t cls = c->cls;
    int rs = cls & HAS_RS ? int(chg_rs(c)) : -1;
    int rt = cls & HAS_RT ? int(chg_rt(c)) : -1;
    int rd = cls & HAS_RD ? int(chg_rd(c)) : -1;
    int written, r1, r2;
    if ((cls & STORE) && (cls & WRITES_RT)) {
      // sc reads rt before it writes it.
      used |= c->regs;
      continue;
    }
    if (cls & (LOAD | WRITES_RT)) {
      written = rt, r1 = rs, r2 = rd;
    } else if (cls & WRITES_RS) {
      written = rs, r1 = rt, r2 = rd;
    } else if (cls & WRITES_RD) {
      written = rd, r1 = rt, r2 = rs;
    } else {
      used |= c->regs;
      continue;
    }
    if (r1 >= 0) used |= bit(r1);
    if (r2 >= 0) used |= bit(r2);
    if (written >= 0) {
      if (!(used & bit(written))) dead |= bit(written);
      used |= bit(written);
    }
  }

  if (!(used & bit(AT))) dead |= bit(AT);
  if (ender >= 0 && is_jal_or_jalr(get_inst(s, ender)))
    for (int r : {T6, T7, T8})
      if (!(used & bit(r))) dead |= bit(r);
  if (after_call) {
    // A temporary the call may have spoilt must be written before it is read.
    if (!(earlier & bit(T6)) && (used & bit(T6))) TELMAR_ASSERT(dead & (1<<T6));
    if (!(earlier & bit(T7)) && (used & bit(T7))) TELMAR_ASSERT(dead & (1<<T7));
    if (!(earlier & bit(T8)) && (used & bit(T8))) TELMAR_ASSERT(dead & (1<<T8));
    for (int r : {T6, T7, T8})
      if (!(earlier & bit(r)) && !(used & bit(r))) dead |= bit(r);
  }
  dead &= ~1u;
  *dead_out = dead;
  *used_out = used;
}

namespace {
int try_reg = 0;
}

void reset_find_reg() { try_reg = 0; }

int find_reg(const conv_section *s, int i, uint32_t exclude) {
  // Any register the code does not need before word i (nor, for a delay
  // slot, before its branch, where the rewrites put their words); never
  // gp, sp, k0 or k1.
  uint32_t needed = live_before(s, i);
  if (i > 0 && is_branch_at(s, i - 1)) needed |= live_before(s, i - 1);
  uint32_t cand = ~needed & ~(1u | bit(26) | bit(27) | bit(GP) | bit(SP));
  cand &= ~exclude;
  if (!cand) return -1;
  for (int step = 1; step <= 32; ++step) {
    int r = (try_reg + step) & 31;
    if (cand & bit(r)) {
      try_reg = r;
      return r;
    }
  }
  return -1;
}

// ---- words past MIPS I ----

int word_kind(uint32_t w) {
  const uint32_t op = mips::op(w);
  // (MIPS I's lwc0 and swc0 on these opcodes are no user code.)
  if (op == 48) return WORD_LL;
  if (op == 56) return WORD_SC;
  if (op == 0 && (w & ~mips::kMaskSa) == 15) return WORD_SYNC;  // with any stype
  // No Linux machine has coprocessor 3: its words are MIPS IV's COP1X
  // operations and prefetches in code past MIPS I.
  if (op == 19 || op == 51 || op == 59) return WORD_UNKNOWN;
  // (A coprocessor operation MIPS I decodes only as its generic row, sqrt.s
  // or round.w.s, is of a later level.)
  if (const mips::Insn *in = mips::decode(w, 1)) return in->args[0] == 'c' && !in->args[1] ? WORD_UNKNOWN : WORD_MIPS1;
  const mips::Insn *in = mips::decode(w, 2);
  // The link forms would leave ra set on the way that does not branch, and
  // the coprocessor conditions other than the floating point's have no
  // opposite branch the rewrite may take.
  if (in && (in->flags & mips::kLikely) && !(in->flags & (mips::kWriteRa | mips::kReadCop))) return WORD_LIKELY;
  return WORD_UNKNOWN;
}

uint32_t opposite_of_likely(uint32_t w) {
  const uint32_t op = mips::op(w), keep = w & (mips::kMaskRs | mips::kMaskRt);
  switch (op) {
    case 20: return mips::OP(5) | keep;  // beql -> bne
    case 21: return mips::OP(4) | keep;  // bnel -> beq
    case 22: return mips::OP(7) | keep;  // blezl -> bgtz
    case 23: return mips::OP(6) | keep;  // bgtzl -> blez
    case 1:  // bltzl -> bgez, bgezl -> bltz
      return mips::OP(1) | (w & mips::kMaskRs) | mips::RT(mips::rt(w) == 2 ? 1 : 0);
    default:  // bc1fl -> bc1t, bc1tl -> bc1f
      return (w & (mips::kMaskOp | mips::kMaskRs)) | mips::RT((mips::rt(w) & 1) ^ 1);
  }
}

namespace {

// The procedure holding word i as the object's symbols give it.
std::string proc_of_word(const conv_section *s, int i) {
  int k = i;
  while (k > 0 && !(s->change[k].sym_proc & SYM_START)) --k;
  return conv_proc_name(s, (s->change[k].sym_proc & SYM_START) ? k : i);
}

}  // namespace

void refuse_word(const conv_section *s, int i, uint32_t w, const char *what) {
  error(1, "%s: procedure %s, word 0x%08x at offset 0x%x: %s; it cannot be converted for a dynamic link\n",
        conv_object_name().c_str(), proc_of_word(s, i).c_str(), unsigned(w), unsigned(4 * i), what);
  telmar_exit(1);  // reached only when a test's exit hook returns
}

bool screen_words(conv_section *s) {
  if (!s || !s->change || !s->raw || !is_code_section(s->type)) return false;
  bool interlocked = false;
  const int n = section_count(s);
  std::string what;
  for (int i = 0; i < n; ++i) {
    const uint32_t w = get_inst(s, i);
    if (i > 0)
      s->change[i].input_delay_read =
          uint8_t(read_in_load_delay(i > 1 ? get_inst(s, i - 2) : 0, get_inst(s, i - 1), w));
    const int kind = word_kind(w);
    if (kind != WORD_MIPS1) interlocked = true;
    if (kind == WORD_UNKNOWN) {
      const mips::Insn *in = mips::decode(w, mips::kMaxIsa);
      if (!in) in = mips::decode_mips32(w);
      what = in ? std::string(in->name) + " is an instruction past MIPS I"
                : std::string("no MIPS instruction the conversion knows");
      refuse_word(s, i, w, what.c_str());
    }
    if (kind != WORD_LIKELY) continue;
    // The rewrite gives the slot to an unconditional branch on the taken
    // way; the flow of the rest of the conversion sees the slot on that way
    // only where it leaves sp, the frame pointer, gp and ra alone.
    const uint32_t slot = i + 1 < n ? get_inst(s, i + 1) : 0;
    uint32_t use = 0, def = 0;
    gpr_effects(slot, &use, &def);
    if (i + 2 >= n) refuse_word(s, i, w, "a branch-likely that ends its section");
    if (i > 0 && (inst_class(get_inst(s, i - 1)) & BRANCH))
      refuse_word(s, i, w, "a branch-likely in a delay slot");
    if (word_kind(slot) != WORD_MIPS1 || (inst_class(slot) & (BRANCH | SYSTEM)))
      refuse_word(s, i, w, "a branch-likely whose delay slot holds a transfer or a word past MIPS I");
    if (((use | def) & ((1u << SP) | (1u << FP) | (1u << GP))) || (def & (1u << RA)))
      refuse_word(s, i, w, "a branch-likely whose delay slot names sp, s8 or gp, or sets ra");
    s->change[i].likely = 1;
    // The opposite branch reaches the word after the slot.
    set_chg_is_target(&s->change[i + 2], 1);
  }
  return interlocked;
}
