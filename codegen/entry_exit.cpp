#include "entry_exit.h"

#include <cstring>
#include <string_view>

#include "emit.h"
#include "globals.h"
#include "platform/symtab.h"
#include "regs.h"
#include "report.h"
#include "symbols.h"
#include "tree.h"

namespace {

constexpr std::string_view kModule = "entry_exit";
constexpr std::string_view msg_no_stack_limit = "stack limit block number not found";
constexpr std::string_view msg_file_missing = "file number missing";
constexpr std::string_view msg_save_area = "register save area too small for the saved registers";

constexpr unsigned kSp = 29;
constexpr unsigned kRa = 31;
constexpr unsigned kStackLimitReg = 23;     // holds the limit in the body
constexpr unsigned kLoadedLimitReg = 8;     // the limit as loaded at entry
constexpr unsigned kLimitSizeReg = 24;      // frame size for the limit routine
constexpr unsigned kLimitReturnReg = 25;    // return address across that call
constexpr int32_t kFillPattern = int32_t(0xfffa5a5au);
constexpr int32_t kStackTrap = 9;
constexpr uint32_t kLimitCallLive = 0x000000c0u;  // .livereg: registers 24 and 25

bool saved(unsigned r) { return reg_set_has(saved_regs, r); }

// The records of the main entry go to the prefix, those of an alternate
// entry to the body; one set of helpers writes either.
struct out {
  bool prefix;

  void rob(unsigned op, unsigned r1, int32_t imm, unsigned base) const {
    prefix ? demit_rob(op, r1, imm, base) : emit_rob(op, r1, imm, base);
  }
  void ri(unsigned op, unsigned r1, int32_t imm) const {
    prefix ? demit_ri(op, r1, imm) : emit_ri(op, r1, imm);
  }
  void rr(unsigned op, unsigned r1, unsigned r2) const {
    prefix ? demit_rr(op, r1, r2) : emit_rr(op, r1, r2);
  }
  void rrll(unsigned op, unsigned r1, unsigned r2, int32_t lab) const {
    prefix ? demit_rrll(op, r1, r2, lab) : emit_rrll(op, r1, r2, lab);
  }
  void label(int32_t lab) const { prefix ? ddefine_label(lab) : define_label(lab); }
};

// -trapuv: the new frame is filled with a pattern, 8 bytes a turn, from the
// old stack pointer (q) down to the new one, with the pattern in p.
struct frame_fill {
  unsigned p = xnoreg;
  unsigned q = xnoreg;
};

// Takes p and q, then loads them.  Registers the entry sequence uses for
// itself (the stack-limit call's 24 and 25, the loaded limit's 8) are held
// while p and q are chosen, so the fill never shares a register with them.
frame_fill start_fill(const out &o, bool limit_call, bool limit_load) {
  unsigned held[3];
  int n = 0;
  auto hold = [&](unsigned r) {
    if (is_available(r) && usage_count(r) == 0) {
      get_reg(r, nullptr, 1);
      held[n++] = r;
    }
  };
  if (limit_call) {
    hold(kLimitSizeReg);
    hold(kLimitReturnReg);
  }
  if (limit_load) hold(kLoadedLimitReg);
  frame_fill f;
  f.p = get_free_reg(nullptr, 1);
  f.q = get_free_reg(nullptr, 1);
  while (n > 0) free_reg(held[--n]);
  o.ri(zli, f.p, kFillPattern);
  o.rr(zmove, f.q, kSp);
  return f;
}

void finish_fill(const out &o, const frame_fill &f) {
  int32_t loop = gen_label_id();
  o.label(loop);
  if (reversed_stack) {
    o.rob(zsw, f.p, 0, f.q);
    o.rob(zsw, f.p, 4, f.q);
    o.ri(zaddu, f.q, 8);
  } else {
    o.ri(zsubu, f.q, 8);
    o.rob(zsw, f.p, 0, f.q);
    o.rob(zsw, f.p, 4, f.q);
  }
  o.rrll(zbne, f.q, kSp, loop);
  free_reg(f.p);
  free_reg(f.q);
}

// Where the saves went, for the restores.
struct save_walk {
  int32_t s = 0;             // offset of the last save
  bool gap = false;          // a 4-byte gap aligns the double saves
  uint32_t gp_mask = 0;      // .mask: bit n for general register n
  uint32_t fp_mask = 0;      // .fmask: bits n and n + 1 for each double
  int32_t fp_offset = 0;     // .fmask offset
};

int32_t word_size() { return basicint ? 4 : 8; }

// The saves of the main or an alternate entry: 31 and 30, the parameter
// homes (main entry only), the callee-saved general registers from the
// highest down, a gap to 8, the callee-saved doubles from the highest
// down.  s runs from the top of the save area in the direction of growth.
save_walk save_registers(const out &o, int32_t fsize, int32_t locals, int32_t temps,
                         int32_t save_size, bool home) {
  const int32_t w = word_size();
  const unsigned op = basicint ? zsw : zsd;
  const int32_t dir = reversed_stack ? 1 : -1;
  save_walk sw;
  const int32_t start =
      reversed_stack ? fsize - (locals + temps + save_size) : fsize - locals - temps;
  sw.s = start;
  int32_t deepest = start;  // the far end of the last store

  auto save = [&](unsigned r, unsigned store_op, int32_t bytes) {
    sw.s += dir * bytes;
    o.rob(store_op, r, reversed_stack ? -sw.s : sw.s, kSp);
    deepest = sw.s;
  };

  if (saved(kRa)) {
    save(kRa, op, w);
    sw.gp_mask |= 1u << kRa;
  }
  if (saved(30)) {
    save(30, op, w);
    sw.gp_mask |= 1u << 30;
  }
  if (home) home_parameters(fsize);
  for (int64_t r = 15 + int64_t(n_saved_regs); r >= 16; --r) {
    if (r > 31 || !saved(unsigned(r))) continue;
    save(unsigned(r), op, w);
    sw.gp_mask |= 1u << r;
  }
  if ((sw.s & 7) != 0) {
    sw.s += dir * 4;
    sw.gap = true;
  }
  bool first_fp = true;
  for (int64_t f = 18 + 2 * int64_t(n_saved_fp_regs); f >= 20; f -= 2) {
    if (f > 30 || !saved(unsigned(32 + f))) continue;
    save(unsigned(32 + f), zs_d, 8);
    sw.fp_mask |= 3u << f;
    if (first_fp) {
      sw.fp_offset = reversed_stack ? fsize - sw.s : sw.s - fsize;
      first_fp = false;
    }
  }
  // The saves must stay inside the area the frame reserves for them; past
  // it they would overwrite the outgoing arguments or fall below $sp.
  int64_t used = reversed_stack ? int64_t(deepest) - start : int64_t(start) - deepest;
  if (used > save_size) internal_error(190, kModule, msg_save_area);
  return sw;
}

void set_frame_pointer(const out &o) {
  if (frame_pointer != kSp) o.rr(zmove, frame_pointer, kSp);
}

}  // namespace

void clear_saved_regs() { reg_set_clear(saved_regs); }

bool is_empty_saved_regs() { return reg_set_empty(saved_regs); }

// ---------------------------------------------------------------------------
// The main entry

void gen_entry_exit(int32_t sym, bool is_global, int32_t lexlev, int32_t fsize, int32_t locals,
                    int32_t file, int32_t line, bool no_epilogue, bool stack_check,
                    bool load_limit, int32_t temps, bool prologue_flag, int32_t save_size,
                    int32_t tail_symbol) {
  const out prefix{true};

  demit_dir0(itext, 0);
  demit_dir1(ialign, 0, 2);
  if (ascii_out) emit_file(file, true);
  if (is_global) demit_dir0(iglobal, sym);
  demit_dir2(iloc, 0, file, line);
  demit_dir1(ient, sym, lexlev);
  output_entry_point(sym);
  emit_optimize_level(olevel);

  const bool limit_call = fsize != 0 && max_stack != -1 && fsize >= max_stack;
  frame_fill fill;
  const bool filling = init_dynmem && fsize != 0;
  if (filling) fill = start_fill(prefix, limit_call, load_limit);

  // Allocation.  The stack grows toward higher addresses under
  // reversed_stack in every form, or the epilogue would not undo it.
  const unsigned grow = reversed_stack ? zaddu : zsubu;
  if (limit_call) {
    get_reg(kLimitSizeReg, nullptr, 1);
    demit_rr(zmove, kLimitReturnReg, kRa);
    demit_ri(zli, kLimitSizeReg, fsize);
    demit_regmask(ilivereg, kLimitCallLive, 0);
    demit_a(zjal, stack_limit_bn, 0);
    demit_rrr(grow, kSp, kSp, kLimitSizeReg);
    free_reg(kLimitSizeReg);
    demit_rr(zmove, kRa, kLimitReturnReg);
  } else if (fsize != 0) {
    demit_ri(grow, kSp, fsize);
    if (max_stack != -1) demit_rob(zsw, 0, 0, kSp);  // probe the new stack top
  }

  unsigned limit = kStackLimitReg;
  if (load_limit) {
    if (stack_limit_bn == 0) internal_error(139, kModule, msg_no_stack_limit);
    limit = kLoadedLimitReg;
    demit_ra(zlw, limit, stack_limit_bn, 0);
  }

  if (fsize != 0 && stack_check) {
    if (isa == 1) {
      if (reversed_stack)
        demit_rri(ztltu, limit, kSp, kStackTrap);
      else
        demit_rri(ztltu, kSp, limit, kStackTrap);
    } else {
      int32_t ok = gen_label_id();
      demit_rrll(reversed_stack ? zbleu : zbgeu, kSp, limit, ok);
      demit_i(zbreak, kStackTrap);
      ddefine_label(ok);
    }
  }

  if (filling) finish_fill(prefix, fill);

  gen_reg_save_restore(fsize, locals, temps, save_size, no_epilogue);

  if (load_limit) demit_rr(zmove, kStackLimitReg, limit);

  if (fsize != 0 && !no_epilogue) {
    if (excpt) define_label(gen_label_id());
    emit_ri(reversed_stack ? zsubu : zaddu, kSp, fsize);
  }
  if (tail_symbol == -1) emit_r(zj, kRa);

  demit_frame(fsize, frame_pointer, kRa);
  if (excpt) demit_dir1(iprologue, 0, prologue_flag ? 1 : 0);
}

void gen_reg_save_restore(int32_t fsize, int32_t locals, int32_t temps, int32_t save_size,
                          bool no_epilogue) {
  const out prefix{true};
  save_walk sw = save_registers(prefix, fsize, locals, temps, save_size, true);

  // The frame register gets the stack pointer once the saves are done; the
  // epilogue takes the stack pointer back from it, whatever the body did
  // to $sp.
  set_frame_pointer(prefix);
  if (frame_pointer != kSp && !no_epilogue) emit_rr(zmove, kSp, frame_pointer);

  // The restores, in the reverse order, from the frame register.
  const int32_t w = word_size();
  const unsigned op = basicint ? zlw : zld;
  const int32_t back = reversed_stack ? -1 : 1;
  int32_t s = sw.s;
  auto at = [&](int32_t off) { return reversed_stack ? -off : off; };
  for (int64_t f = 20; f <= 18 + 2 * int64_t(n_saved_fp_regs) && f <= 30; f += 2) {
    if (!saved(unsigned(32 + f))) continue;
    emit_rob(zl_d, unsigned(32 + f), at(s), frame_pointer);
    s += back * 8;
  }
  if (sw.gap) s += back * 4;
  for (int64_t r = 16; r <= 15 + int64_t(n_saved_regs) && r <= 31; ++r) {
    if (!saved(unsigned(r))) continue;
    emit_rob(op, unsigned(r), at(s), frame_pointer);
    s += back * w;
  }
  if (saved(kRa) && saved(30)) {
    emit_rob(op, kRa, at(s) + w, frame_pointer);
    emit_rob(op, 30, at(s), frame_pointer);
  } else if (saved(kRa)) {
    emit_rob(op, kRa, at(s), frame_pointer);
  } else if (saved(30)) {
    emit_rob(op, 30, at(s), frame_pointer);
  }

  demit_mask(imask, sw.gp_mask,
             reversed_stack ? locals + temps + save_size - 4 : -4 - (locals + temps));
  demit_mask(ifmask, sw.fp_mask, sw.fp_offset);
}

void gen_reg_save(int32_t fsize, int32_t locals, int32_t save_size, int32_t temps) {
  save_registers(out{false}, fsize, locals, temps, save_size, false);
}

void home_parameters(int32_t base) {
  const int32_t w = word_size();
  const unsigned op = basicint ? zsw : zsd;
  for (int32_t i = 0; i < n_parm_regs && 4 + i < 32; ++i) {
    if (!saved(unsigned(4 + i))) continue;
    int32_t off = base + w * i;
    demit_rob(op, unsigned(4 + i), reversed_stack ? -w - off : off, kSp);
  }
  int32_t t = 0;
  for (int32_t i = 0; i < n_fp_parm_regs && 12 + 2 * i < 32; ++i) {
    unsigned r = unsigned(32 + 12 + 2 * i);
    if (!saved(r)) {
      t += 4;
      continue;
    }
    bool both = saved(r + 1);
    if (reversed_stack) {
      demit_rob(zs_s, r, -(base + t) - 4, kSp);
      if (both) demit_rob(zs_s, r + 1, -(base + t) - 8, kSp);
      t += both ? 8 : 4;
    } else if (both) {
      // A double's home is 8-aligned, after a single or a skipped register
      // alike.
      t = (t + 7) & ~7;
      demit_rob(zs_d, r, base + t, kSp);
      t += 8;
    } else {
      demit_rob(zs_s, r, base + t, kSp);
      t += 4;
    }
  }
}

// ---------------------------------------------------------------------------
// An alternate entry

void gen_entry(int32_t sym, int32_t lexlev, int32_t fsize, int32_t locals, int32_t temps,
               int32_t save_size) {
  const out body{false};
  emit_dir0(iglobal, sym);
  emit_dir1(iaent, sym, lexlev);
  emit_dir0(ilabel, sym);
  const bool filling = init_dynmem && fsize != 0;
  frame_fill fill;
  if (filling) fill = start_fill(body, false, false);
  if (fsize != 0) emit_ri(reversed_stack ? zaddu : zsubu, kSp, fsize);
  if (filling) finish_fill(body, fill);
  gen_reg_save(fsize, locals, save_size, temps);
  set_frame_pointer(body);
}

// ---------------------------------------------------------------------------
// Records

void demit_mask(unsigned kind, uint32_t mask, int32_t offset) {
  if (mask == 0) return;
  demit_dir2(kind, 0, int32_t(mask), offset);
}

void demit_frame(int32_t fsize, unsigned frame_register, unsigned return_register) {
  uint32_t regs_word = (uint32_t(frame_register) & 0x7F) << 25 | (uint32_t(return_register) & 0x7F) << 18;
  demit_dir2(iframe, 0, fsize, int32_t(regs_word));
}

void emit_file(int32_t file, bool in_prefix) {
  if (file == 0) {
    report_error(err_warning, 1260, kModule, msg_file_missing);
    return;
  }
  const char *name = st_str_idn(file);
  std::string_view text;
  if (name != nullptr && name != st_noname()) text = std::string_view(name, std::strlen(name));
  binasm_rec r;
  r.clear();
  r.set_itype(ifile);
  r.set_symno(file);
  r.set_value1(int32_t(text.size()));
  r.set_value2(0);
  if (in_prefix) {
    append_d(r);
    append_text_d(text);
  } else {
    append_i(r);
    append_text_i(text);
  }
}

void emit_optimize_level(int32_t level) {
  binasm_rec r;
  r.clear();
  r.set_itype(ioption);
  r.set_option_type(option_O);
  r.set_value1(0);
  r.set_value2(level);
  append_d(r);
}
