// Loads and stores of named variables and of addressed memory.
#include "loadstore.h"

#include <string_view>

#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "frame.h"
#include "globals.h"
#include "pairmove.h"
#include "regs.h"
#include "report.h"
#include "translate.h"
#include "wrap.h"

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_size = "illegal size in load/store";
constexpr std::string_view msg_type = "illegal data type in load/store";
constexpr std::string_view msg_mtype = "illegal memory type in load/store";

constexpr uint16_t kBad = 372;
constexpr unsigned kSp = 29;

enum : int { kByte = 0, kByteU, kHalf, kHalfU, kWord, kDouble, kSingleFp, kDoubleFp };

constexpr std::array<uint16_t, kDatatypeCount> by_type(uint16_t word, uint16_t single,
                                                       uint16_t dbl, uint16_t dword) {
  std::array<uint16_t, kDatatypeCount> t{};
  for (auto &e : t) e = kBad;
  for (Datatype d : {Adt, Fdt, Hdt, Jdt, Ldt, Sdt, Gdt, Ndt}) t[d] = word;
  t[Qdt] = dbl;
  t[Rdt] = single;
  t[Idt] = dword;
  t[Kdt] = dword;
  return t;
}

bool is_wide(unsigned dtype) { return dtype == Idt || dtype == Kdt; }

bool is_store_op(unsigned op) {
  switch (op) {
    case zsb: case zsh: case zsw: case zsd: case zs_s: case zs_d: case zswc1: case zsdc1:
    case zush: case zusw: case zusd:
      return true;
    default:
      return false;
  }
}

reg_kind kind_of(unsigned dtype) {
  return dtype < unsigned(kDatatypeCount) ? reg_kind_tab[dtype] : no_reg;
}

[[noreturn]] void bad_size(int32_t position) { internal_error(position, kModule, msg_size); }

// ---- named variables ----

// Two word accesses of a general register pair: r holds the word at the
// lower address.
void loadstore_for_two_words(unsigned op, tree_node *node, unsigned r) {
  loadstore(op, node, r, 0);
  loadstore(op, node, r + 1, 4);
}

// Two word accesses of a double: its low word is in the even register,
// and sits at the lower address only on a little-endian target.
void loadstore_for_two_fp_words(unsigned op, tree_node *node, unsigned r) {
  if (lsb_first) {
    loadstore(op, node, r, 0);
    loadstore(op, node, r + 1, 4);
  } else {
    loadstore(op, node, r, 4);
    loadstore(op, node, r + 1, 0);
  }
}

// A general register that carries one word of a floating-point value to
// or from an unaligned address (floating-point accesses need 4-byte
// alignment).  It is not the assembler's $at, which the unaligned macro
// needs itself for a symbol's address, and never the address's base.
unsigned word_scratch(unsigned base) {
  unsigned t = get_free_reg(nullptr, 1);
  if (t != base) return t;
  unsigned other = get_free_reg(nullptr, 1);
  free_reg(t);
  return other;
}

// The floating-point value in r (one word, or the pair r, r + 1 whose even
// register holds the low word) through a general register, one unaligned
// word access each: access(op, reg, extra) emits the access extra bytes on.
template <typename Access>
void unaligned_fp_words(unsigned op, unsigned r, int words, unsigned base, Access access) {
  bool store = is_store_op(op);
  unsigned t = word_scratch(base);
  for (int half = 0; half < words; ++half) {
    int32_t extra = words == 1 || (half == 0) == lsb_first ? 0 : 4;
    if (store) {
      move_to_dest(t, r + unsigned(half), Rdt);
      access(zusw, t, extra);
    } else {
      access(zulw, t, extra);
      move_to_dest(r + unsigned(half), t, Rdt);
    }
  }
  free_reg(t);
}

// Under the 64-bit register model a doubleword still travels as two words
// where the calling convention wants a pair: the result registers 2, 3 and
// the argument pairs 4, 5 and 6, 7.  A store from register 2 of a value
// that is itself the register variable in 2 has nothing to split.
bool returns_in_pair(const tree_node *node, unsigned reg) {
  if (reg == 2 && node->u.Opc == Ulod) return true;
  if (reg == 2 && node->u.Opc == Ustr) {
    const tree_node *v = node->op1;
    return !(v != nullptr && v->u.Opc == Ulod && ureg(v->u) == 2);
  }
  return processing_args && (reg == 4 || reg == 6);
}

// ---- addressed memory ----

// A load into a pair whose first register is also the address's base
// loads the second word first, so that the base is read before it is
// overwritten.
void emit_two_words(unsigned op, unsigned r, int32_t offset, int32_t sym, unsigned base) {
  if (base == r && !is_store_op(op)) {
    emit_rab(op, r + 1, wrap_add(offset, 4), sym, base, 0);
    emit_rab(op, r, offset, sym, base, 0);
    return;
  }
  emit_rab(op, r, offset, sym, base, 0);
  emit_rab(op, r + 1, wrap_add(offset, 4), sym, base, 0);
}

// ---- the handlers' shared steps ----

void volatile_begin(bool on) {
  if (on) emit_dir0(iset, set_volatile);
}
void volatile_end(bool on) {
  if (on) emit_dir0(iset, set_novolatile);
}

// A set narrower than a word is kept left-aligned in its register on a
// big-endian target: shifted up after a load ...
void short_set_after_load(const tree_node *node, unsigned r) {
  if (!lsb_first && node->u.Dtype == Sdt && node->u.Length < 4 && node->u.Length > 0)
    emit_ri(zsll, r, 32 - 8 * node->u.Length);
}

// ... and down, into a scratch register, before a store.
unsigned short_set_for_store(const tree_node *node, unsigned r) {
  if (lsb_first || node->u.Dtype != Sdt || node->u.Length >= 4 || node->u.Length <= 0) return r;
  unsigned t = get_free_reg(nullptr, 1);
  emit_rri(zsrl, t, r, 32 - 8 * node->u.Length);
  free_reg(t);
  return t;
}

// A double-to-word conversion stored at once leaves its result in the
// floating-point register it was computed in.
void keep_conversion_in_fp(const tree_node *store, const tree_node *value) {
  if (value->u.Opc != Ucvt || value->ref_count != 1 || value->u.Dtype2 != Qdt) return;
  bool word = value->u.Dtype == Jdt || (value->u.Dtype == Idt && opcode_arch == 1);
  if (word && store->u.Length == 4) move_cvt_flag = int32_t(value->number);
}

// Whether the store takes the value from the floating-point register of
// its conversion: r, the value's register, is still that register (a spilled
// conversion comes back in a general register).
bool conversion_kept(const tree_node *value, unsigned r) {
  return move_cvt_flag != -1 && move_cvt_flag == int32_t(value->number) && is_fp_reg(r);
}

unsigned kept_conversion_store(const tree_node *value) {
  return value->u.Dtype == Jdt ? zswc1 : zsdc1;
}

// The address forms of an addressed access: an indexed static (a + sym),
// an indexed local (a + frame slot), or any other address.
enum class address_form { indexed_static, indexed_local, other };

address_form form_of(const tree_node *a) {
  if (a->u.Opc != Uadd || a->ref_count != 1) return address_form::other;
  const tree_node *lda = a->op2;
  if (lda == nullptr || lda->u.Opc != Ulda || lda->ref_count != 1) return address_form::other;
  if (lda->u.Mtype == Smt) return address_form::indexed_static;
  if (lda->u.Mtype == Mmt || lda->u.Mtype == Pmt) return address_form::indexed_local;
  return address_form::other;
}

// The register variable an index expression starts from (a + b, or a * c
// + b, with a a register variable), or 64.
unsigned alias_base(const tree_node *a) {
  if (a->u.Opc != Uadd || a->op1 == nullptr) return xnoreg;
  const tree_node *p = a->op1;
  if (p->u.Opc == Umpy && p->op1 != nullptr) p = p->op1;
  if (p->u.Opc != Ulod || p->u.Mtype != Rmt) return xnoreg;
  return ureg(p->u);
}

// Registers declared not to alias p's pointer do not alias the address x
// derived from it either, for this one access.
void declare_noalias(unsigned x, unsigned p) {
  if (x >= 32 || p >= 32) return;
  for (unsigned k = 1; k < 32; ++k) {
    if ((noalias_regs[k] & (1u << p)) == 0) continue;
    if ((noalias_regs[x] & noalias_regs[k]) != 0) continue;
    emit_alias(inoalias, x, k);
    noalias_on_off[k] = true;
  }
}

void undeclare_noalias(unsigned x) {
  for (unsigned k = 1; k < 32; ++k) {
    if (!noalias_on_off[k]) continue;
    emit_alias(ialias, x, k);
    noalias_on_off[k] = false;
  }
}

eval_flow addressed_load(tree_node *node, unsigned target) {
  tree_node *a = node->op1;
  bool vol = node->u.Opc == Uilod && (node->u.Lexlev & 1) != 0;
  int32_t offset = node->u.offset;
  unsigned r = xnoreg;
  switch (form_of(a)) {
    case address_form::indexed_static: {
      tree_node *lda = a->op2;
      eval(a->op1, xnoreg);
      unsigned x = reg(a->op1);
      r = get_dest(node, target);
      volatile_begin(vol);
      iloadistore(node, lsopc(load_table, node, r), r, wrap_add(offset, lda->u.offset), lda->u.I1,
                  x);
      volatile_end(vol);
      break;
    }
    case address_form::indexed_local: {
      tree_node *lda = a->op2;
      eval(a->op1, xnoreg);
      unsigned x = reg(a->op1);
      r = get_dest(node, target);
      // The address may go to the result register unless the load writes
      // a register pair or a floating-point register.
      unsigned b = r;
      if (is_floating_type(node->u.Dtype) || is_wide(node->u.Dtype) || is_fp_reg(r)) {
        b = get_free_reg(nullptr, 1);
        free_reg(b);
      }
      emit_rrr(zaddu, b, frame_pointer, x);
      volatile_begin(vol);
      iloadistore(node, lsopc(load_table, node, r), r, wrap_add(offset, frame_offset(lda)), 0, b);
      volatile_end(vol);
      break;
    }
    case address_form::other: {
      eval(a, xnoreg);
      unsigned x = reg(a);
      r = get_dest(node, target);
      bool aliases = node->u.Opc == Uilod;
      if (aliases) declare_noalias(x, alias_base(a));
      volatile_begin(vol);
      iloadistore(node, lsopc(load_table, node, r), r, offset, 0, x);
      volatile_end(vol);
      if (aliases) undeclare_noalias(x);
      break;
    }
  }
  short_set_after_load(node, r);
  return eval_flow::go_on;
}

eval_flow addressed_store(tree_node *node) {
  tree_node *a = node->op1, *value = node->op2;
  bool vol = node->u.Opc == Uistr && (node->u.Lexlev & 1) != 0;
  int32_t offset = node->u.offset;
  keep_conversion_in_fp(node, value);
  eval(value, xnoreg);
  auto store_op = [&](unsigned v) {
    return conversion_kept(value, v) ? kept_conversion_store(value) : lsopc(store_table, node, v);
  };
  switch (form_of(a)) {
    case address_form::indexed_static: {
      tree_node *lda = a->op2;
      eval(a->op1, xnoreg);
      unsigned v = short_set_for_store(node, reg(value));
      unsigned x = reg(a->op1);
      volatile_begin(vol);
      iloadistore(node, store_op(v), v, wrap_add(offset, lda->u.offset), lda->u.I1, x);
      volatile_end(vol);
      break;
    }
    case address_form::indexed_local: {
      tree_node *lda = a->op2;
      eval(a->op1, xnoreg);
      // The base is claimed while the value and the index still hold their
      // registers, so it can be neither of them.
      unsigned b = get_free_reg(nullptr, 1);
      unsigned v = short_set_for_store(node, reg(value));
      unsigned x = reg(a->op1);
      emit_rrr(zaddu, b, frame_pointer, x);
      volatile_begin(vol);
      iloadistore(node, store_op(v), v, wrap_add(offset, frame_offset(lda)), 0, b);
      volatile_end(vol);
      free_reg(b);
      break;
    }
    case address_form::other: {
      eval(a, xnoreg);
      unsigned v = short_set_for_store(node, reg(value));
      unsigned x = reg(a);
      bool aliases = node->u.Opc == Uistr;
      if (aliases) declare_noalias(x, alias_base(a));
      volatile_begin(vol);
      iloadistore(node, store_op(v), v, offset, 0, x);
      volatile_end(vol);
      if (aliases) undeclare_noalias(x);
      break;
    }
  }
  move_cvt_flag = -1;
  return eval_flow::go_on;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

const ls_table load_table = {zlb, zlbu, zlh, zlhu, zlw, zld, zl_s, zl_d};
const ls_table store_table = {zsb, zsb, zsh, zsh, zsw, zsd, zs_s, zs_d};
const std::array<uint16_t, kDatatypeCount> load_op_tab = by_type(zlw, zl_s, zl_d, zld);
const std::array<uint16_t, kDatatypeCount> store_op_tab = by_type(zsw, zs_s, zs_d, zsd);

unsigned double_to_singles(unsigned op) {
  switch (op) {
    case zld: return zlw;
    case zsd: return zsw;
    case zl_d: return zl_s;
    case zs_d: return zs_s;
    default: return kBad;
  }
}

unsigned unaligned_load_store(unsigned op) {
  switch (op) {
    case zlh: return zulh;
    case zlhu: return zulhu;
    case zlw: return zulw;
    case zsh: return zush;
    case zsw: return zusw;
    case zld: return zuld;
    case zsd: return zusd;
    default: return kBad;
  }
}

// ---------------------------------------------------------------------------
// Opcode choice

unsigned lsopc(const ls_table &table, const tree_node *node, unsigned reg) {
  int32_t n = node->u.Length;
  unsigned dtype = node->u.Dtype;
  if (is_fp_reg(reg)) {
    if (n < 5) {
      if (dtype != Rdt) internal_error(1516, kModule, msg_type);
      return table[kSingleFp];
    }
    if (n < 9) {
      if (dtype != Qdt) internal_error(1516, kModule, msg_type);
      return table[kDoubleFp];
    }
    bad_size(1434);
  }
  // Signed or unsigned narrow accesses, and whether a doubleword fits.
  auto pick = [&](bool is_signed, bool dword, int32_t position) -> unsigned {
    switch (n) {
      case 1: return table[is_signed ? kByte : kByteU];
      case 2: return table[is_signed ? kHalf : kHalfU];
      case 4: return table[kWord];
      case 8:
        if (dword) return table[kDouble];
        break;
      default:
        break;
    }
    bad_size(position);
  };
  switch (dtype) {
    case Jdt: return pick(true, false, 1450);
    case Ldt: return pick(false, false, 1464);
    case Idt: return pick(true, true, 1476);
    case Kdt: return pick(false, true, 1488);
    case Adt: case Fdt: case Hdt: case Mdt: case Sdt: case Gdt: case Ndt:
      return pick(false, true, 1501);
    case Rdt: return table[kWord];
    case Qdt: return table[kDouble];
    default:
      internal_error(1516, kModule, msg_type);
  }
}

// ---------------------------------------------------------------------------
// Named variables

void loadstore(unsigned op, tree_node *node, unsigned reg, int32_t extra) {
  const Bcrec &u = node->u;
  switch (u.Mtype) {
    case Mmt:
    case Pmt:
      emit_rob(op, reg, wrap_add(frame_offset(node), extra), frame_pointer);
      return;
    case Smt:
      emit_ra(op, reg, u.I1, wrap_add(u.offset, extra));
      return;
    case Amt:
      emit_rob(op, reg, wrap_add(u.offset, extra), kSp);
      return;
    default:
      internal_error(1548, kModule, msg_mtype);
  }
}

void unaligned_loadstore(unsigned op, tree_node *node, unsigned reg) {
  int32_t n = node->u.Length;
  int32_t o = node->u.offset;
  unsigned dtype = node->u.Dtype;
  bool fp = is_fp_reg(reg);
  if (n >= 5) {
    if (o % 4 != 0 && !fp) {
      loadstore_for_two_words(unaligned_load_store(double_to_singles(op)), node, reg);
    } else if (o % 4 != 0) {
      // Floating-point word accesses need 4-byte alignment.
      unaligned_fp_words(op, reg, 2, xnoreg, [&](unsigned wop, unsigned r, int32_t extra) {
        loadstore(wop, node, r, extra);
      });
    } else if (o % 8 != 0) {
      unsigned single = double_to_singles(op);
      if (fp || (is_floating_type(dtype) && lsb_first))
        loadstore_for_two_fp_words(single, node, reg);
      else
        loadstore_for_two_words(single, node, reg);
    } else if ((dtype == Qdt || is_wide(dtype)) && (op == zld || op == zsd)) {
      if (opcode_arch == 0 || (basicint && returns_in_pair(node, reg)))
        loadstore_for_two_words(double_to_singles(op), node, reg);
      else
        loadstore(op, node, reg, 0);
    } else {
      loadstore(op, node, reg, 0);
    }
    return;
  }
  if (n == 4 && o % 4 != 0) {
    if (fp)
      unaligned_fp_words(op, reg, 1, xnoreg, [&](unsigned wop, unsigned r, int32_t extra) {
        loadstore(wop, node, r, extra);
      });
    else
      loadstore(unaligned_load_store(op), node, reg, 0);
    return;
  }
  if (n > 0 && o % n != 0)
    loadstore(unaligned_load_store(op), node, reg, 0);
  else
    loadstore(op, node, reg, 0);
}

// ---------------------------------------------------------------------------
// Addressed memory

void iloadistore(tree_node *node, unsigned op, unsigned r, int32_t offset, int32_t sym,
                 unsigned base) {
  int32_t n = node->u.Length;
  int32_t a = node->u.Lexlev / 8;  // the promised alignment, given in bits
  if (a == 0) a = n;
  unsigned dtype = node->u.Dtype;
  if (n >= 5 && (align32 || a < n)) {
    if (is_fp_reg(r) && a < 4) {
      // Floating-point word accesses need 4-byte alignment.
      unaligned_fp_words(op, r, 2, base, [&](unsigned wop, unsigned x, int32_t extra) {
        emit_rab(wop, x, wrap_add(offset, extra), sym, base, 0);
      });
    } else if (is_fp_reg(r)) {
      unsigned single = double_to_singles(op);
      int32_t low = lsb_first ? offset : wrap_add(offset, 4);
      int32_t high = lsb_first ? wrap_add(offset, 4) : offset;
      emit_rab(single, r, low, sym, base, 0);
      emit_rab(single, r + 1, high, sym, base, 0);
    } else if (a < 4) {
      emit_two_words(unaligned_load_store(double_to_singles(op)), r, offset, sym, base);
    } else {
      emit_two_words(double_to_singles(op), r, offset, sym, base);
    }
    return;
  }
  if (n == 4 && (a < 4 || offset % a != 0)) {
    if (is_fp_reg(r))
      unaligned_fp_words(op, r, 1, base, [&](unsigned wop, unsigned x, int32_t extra) {
        emit_rab(wop, x, wrap_add(offset, extra), sym, base, 0);
      });
    else
      emit_rab(unaligned_load_store(op), r, offset, sym, base, 0);
    return;
  }
  if ((op == zld || op == zsd) && opcode_arch == 0 && !is_fp_reg(r)) {
    // 32-bit registers hold a doubleword as a pair.
    emit_two_words(double_to_singles(op), r, offset, sym, base);
    return;
  }
  // A halfword promised less than its own alignment is as unaligned as
  // one at an odd offset.
  if (!is_floating_type(dtype) && n > 0 && (a < n || offset % n != 0))
    op = unaligned_load_store(op);
  emit_rab(op, r, offset, sym, base, 0);
}

// ---------------------------------------------------------------------------
// The handlers

eval_flow eval_ulod(tree_node *&node, unsigned target) {
  const Bcrec &u = node->u;
  unsigned r = ureg(u);
  if (r != xnoreg) {
    // A register variable: its register is the value.
    if (is_fp_reg(r))
      get_fp_reg1(r, node, kind_of(u.Dtype), node->ref_count);
    else
      get_reg1(r, node, node->ref_count);
    node->reg = uint8_t(r);
    // A 64-bit value arrives in the pair 2, 3 from a call.
    if (is_wide(u.Dtype) && r == 2 && opcode_arch == 1) join_regs_to_dreg(2);
    return eval_flow::go_on;
  }
  r = get_dest(node, target);
  bool vol = (u.Lexlev & 1) != 0;
  volatile_begin(vol);
  unaligned_loadstore(lsopc(load_table, node, r), node, r);
  volatile_end(vol);
  short_set_after_load(node, r);
  return eval_flow::go_on;
}

eval_flow eval_ustr(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  tree_node *value = node->op1;
  unsigned r = ureg(u);
  if (r != xnoreg) {
    eval(value, r);
    unsigned r1 = reg(value);
    bool pair_target =
        r == 2 || (processing_args && olevel < 2 && (r == 4 || r == 6));
    if (is_wide(u.Dtype) && basicint && pair_target) {
      if (opcode_arch == 0)
        move_two_regs(r, r1);
      else if (!((value->u.Opc == Uldc || value->u.Opc == Ulod) && r1 == 2))
        move_dreg_to_regs(r, r1);
    } else {
      move_to_dest(r, r1, u.Dtype);
    }
    return eval_flow::go_on;
  }

  keep_conversion_in_fp(node, value);
  eval(value, xnoreg);
  r = short_set_for_store(node, reg(value));
  bool kept = conversion_kept(value, r);
  bool vol = (u.Lexlev & 1) != 0;
  volatile_begin(vol);
  if (u.Mtype == Pmt && u.I1 == 0) {
    // Addressed from the stack pointer directly.
    if (!kept && u.Dtype >= unsigned(kDatatypeCount)) internal_error(1516, kModule, msg_type);
    unsigned op = kept ? kept_conversion_store(value) : store_op_tab[u.Dtype];
    if (op == zsd && opcode_arch == 0) {
      emit_rob(zsw, r, u.offset, kSp);
      emit_rob(zsw, r + 1, wrap_add(u.offset, 4), kSp);
    } else {
      emit_rob(op, r, u.offset, kSp);
    }
  } else if (kept) {
    loadstore(kept_conversion_store(value), node, r, 0);
  } else {
    unaligned_loadstore(lsopc(store_table, node, r), node, r);
  }
  volatile_end(vol);
  move_cvt_flag = -1;
  return eval_flow::go_on;
}

eval_flow eval_uilod(tree_node *&node, unsigned target) { return addressed_load(node, target); }
eval_flow eval_uisld(tree_node *&node, unsigned target) { return addressed_load(node, target); }
eval_flow eval_uistr(tree_node *&node, unsigned) { return addressed_store(node); }
eval_flow eval_uisst(tree_node *&node, unsigned) { return addressed_store(node); }
