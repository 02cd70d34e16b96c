// Block moves and block comparisons.
#include "blockmove.h"

#include <string_view>

#include "emit.h"
#include "eval.h"
#include "eval_ops.h"
#include "frame.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "wrap.h"

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_lda_mtype = "Unknown memory type in LDA";
constexpr std::string_view msg_indirect_opcode = "illegal indirect opcode";

constexpr unsigned kAt = 1;
constexpr unsigned kSp = 29;

// Bytes of a loop iteration, and the size from which the loop is used.
constexpr int32_t kLoopStep = 12;
constexpr int32_t kLoopFrom = 32;

// A displacement the scratch register $at can serve: the loop and the
// moves after it address up to 11 bytes beyond it, the loop 8 bytes
// below it (after its base has moved on).
constexpr int32_t kAtHigh = 0x7ff4;  // 32756
constexpr int32_t kAtLow = -32768 + 8;

// Alignments travel in bits.
int32_t bytes_of(int32_t bits) { return bits / 8; }

// An operand whose only use is here and which is an integer constant that
// fits a 16-bit displacement.
bool is_displacement(const tree_node *t) { return t != nullptr && is_ivalue(t, -32768, 32767); }

// Takes a constant off an address: a Uadd of a displacement is addressed
// through its other operand with the displacement folded in.
void split_displacement(tree_node *&tree, int32_t &disp) {
  disp = 0;
  if (tree != nullptr && tree->u.Opc == Uadd && tree->ref_count == 1 && is_displacement(tree->op2)) {
    disp = tree->op2->u.Constval.Ival;
    tree = tree->op1;
  }
}

bool is_single_lda(const tree_node *t) { return t != nullptr && t->u.Opc == Ulda && t->ref_count == 1; }

// One access to the variable a Ulda names, `extra` bytes beyond it.
void access_lda(unsigned op, unsigned r, const tree_node *lda, int32_t extra, int32_t line) {
  switch (lda->u.Mtype) {
    case Mmt:
    case Pmt:
      emit_rob(op, r, wrap_add(frame_offset(lda), extra), frame_pointer);
      break;
    case Smt:
      emit_ra(op, r, lda->u.I1, wrap_add(lda->u.offset, extra));
      break;
    default:
      internal_error(line, kModule, msg_lda_mtype);
  }
}

struct move_shape {
  int32_t n;       // bytes
  int32_t salign;  // bytes
  int32_t dalign;  // bytes
  tree_node *dst;  // none for the argument copies
  tree_node *src;
};

move_shape shape_of(const tree_node *node) {
  const Bcrec &u = node->u;
  move_shape m;
  m.n = u.Length;
  if (u.Opc == Umov) {
    m.salign = bytes_of(u.I1);
    m.dalign = bytes_of(u.Lexlev != 0 ? u.Lexlev : u.I1);
    m.dst = node->op1;
    m.src = node->op2;
  } else {
    m.salign = m.dalign = bytes_of(u.offset2);
    m.dst = nullptr;
    m.src = node->op1;
  }
  return m;
}

// The base registers and displacements of a move in progress, and the
// two registers each element goes through.
struct mover {
  unsigned src, dst;
  int32_t s, d;
  unsigned t1, t2;
  unsigned load, store;

  void element(unsigned ld, unsigned st, unsigned t, int32_t at) {
    emit_rob(ld, t, wrap_add(s, at), src);
    emit_rob(st, t, wrap_add(d, at), dst);
  }
};

// The 1 to 3 bytes left after the words.
void move_tail(mover &m, int32_t n, int32_t salign, int32_t dalign) {
  switch (n) {
    case 0:
      break;
    case 1:
      m.element(zlbu, zsb, m.t1, 0);
      break;
    case 2:
      if (salign < 2 || dalign < 2) {
        m.element(zlbu, zsb, m.t1, 0);
        m.element(zlbu, zsb, m.t2, 1);
      } else {
        m.element(zlhu, zsh, m.t1, 0);
      }
      break;
    case 3:
      if (salign >= 4 && dalign >= 4) {
        // The three bytes at the start of an aligned word, in one
        // partial-word access each way.
        unsigned ld = lsb_first ? zlwl : zlwr;
        unsigned st = lsb_first ? zswl : zswr;
        m.element(ld, st, m.t1, 2);
      } else if (salign >= 2 && dalign >= 2) {
        m.element(zlhu, zsh, m.t1, 0);
        m.element(zlbu, zsb, m.t2, 2);
      } else {
        m.element(zlbu, zsb, m.t1, 0);
        m.element(zlbu, zsb, m.t2, 1);
        m.element(zlbu, zsb, m.t1, 2);
      }
      break;
    default:
      rt::caseerror(1, 2961, "blockmove");
  }
}

// Releases whatever an evaluated address tree still holds, for a move that
// moves nothing.
void drop_operand(tree_node *t) {
  if (t == nullptr) return;
  eval(t, xnoreg);
  reg(t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Moves

void eval_mov(tree_node *node) {
  move_shape m = shape_of(node);
  int32_t n = m.n;
  tree_node *dst = m.dst, *src = m.src;
  int32_t d, s;
  split_displacement(dst, d);
  split_displacement(src, s);

  if (n <= 0) {
    // Nothing to copy; the operands are still evaluated and released.
    drop_operand(dst);
    drop_operand(src);
    return;
  }

  // A short move between named variables: one load and one store.
  if ((n == 1 || n == 2 || n == 4) && !(n == 2 && (m.salign < 2 || m.dalign < 2)) &&
      is_single_lda(src) && (dst == nullptr || is_single_lda(dst))) {
    unsigned t = get_free_reg(nullptr, 1);
    free_reg(t);
    unsigned load = n == 1 ? zlbu : n == 2 ? zlhu : m.salign < 4 ? zulw : zlw;
    unsigned store = n == 1 ? zsb : n == 2 ? zsh : m.dalign < 4 ? zusw : zsw;
    access_lda(load, t, src, s, 2838);
    if (dst == nullptr)
      emit_rob(store, t, wrap_add(d, node->u.offset), kSp);
    else
      access_lda(store, t, dst, d, 2861);
    return;
  }

  if (dst != nullptr) eval(dst, xnoreg);
  eval(src, xnoreg);
  if (dst == nullptr) d = wrap_add(d, node->u.offset);

  // Scratch registers.  They are claimed before the bases are taken and
  // held to the end, so that neither can be handed a base register (or a
  // copy of one) that the move still reads.
  bool use_at = d < kAtHigh && s < kAtHigh && d >= kAtLow && s >= kAtLow &&
                ((int64_t(d) + n < 32768 && int64_t(s) + n < 32768) || n > kLoopFrom);
  mover mv;
  if (use_at) {
    emit_dir0(iset, set_noat);
    mv.t1 = kAt;
  } else {
    mv.t1 = get_free_reg(nullptr, 1);
  }
  mv.t2 = get_free_reg(nullptr, 1);
  mv.dst = dst != nullptr ? reg(dst) : kSp;
  mv.src = reg(src);
  mv.s = s;
  mv.d = d;
  mv.load = m.salign < 4 ? zulw : zlw;
  mv.store = m.dalign < 4 ? zusw : zsw;

  unsigned src_copy = xnoreg, dst_copy = xnoreg;
  if (n > kLoopFrom) {
    // Twelve bytes per iteration through fresh base registers, which the
    // loop advances; t2 holds the source address the loop ends at.
    src_copy = copy(mv.src);
    dst_copy = copy(mv.dst);
    mv.src = src_copy;
    mv.dst = dst_copy;
    emit_rri(zaddu, mv.t2, mv.src, kLoopStep * (n / kLoopStep));
    n %= kLoopStep;
    int32_t loop = gen_label_id();
    define_label(loop);
    emit_rob(mv.load, mv.t1, s, mv.src);
    emit_rri(zaddu, mv.src, mv.src, kLoopStep);
    emit_rob(mv.store, mv.t1, d, mv.dst);
    emit_rob(mv.load, mv.t1, wrap_add(s, -8), mv.src);
    emit_rri(zaddu, mv.dst, mv.dst, kLoopStep);
    emit_rob(mv.store, mv.t1, wrap_add(d, -8), mv.dst);
    emit_rob(mv.load, mv.t1, wrap_add(s, -4), mv.src);
    emit_rob(mv.store, mv.t1, wrap_add(d, -4), mv.dst);
    emit_rrll(zbne, mv.src, mv.t2, loop);
  }

  bool distinct = dst != nullptr && dst->u.Opc == Ulda && src->u.Opc == Ulda && dst->u.I1 != src->u.I1;
  if (distinct) emit_alias(inoalias, mv.src, mv.dst);

  bool first = true;
  while (n >= 4) {
    mv.element(mv.load, mv.store, first ? mv.t1 : mv.t2, 0);
    mv.s = wrap_add(mv.s, 4);
    mv.d = wrap_add(mv.d, 4);
    n -= 4;
    first = !first;
  }
  move_tail(mv, n, m.salign, m.dalign);

  if (distinct) emit_alias(ialias, mv.src, mv.dst);
  if (use_at) emit_dir0(iset, set_at);

  if (src_copy != xnoreg) free_reg(src_copy);
  if (dst_copy != xnoreg) free_reg(dst_copy);
  free_reg(mv.t2);
  if (!use_at) free_reg(mv.t1);
}

// ---------------------------------------------------------------------------
// Comparisons

block_ops get_ops(const tree_node *node) {
  const Bcrec &u = node->u;
  switch (u.Opc) {
    case Uiequ: case Uineq: case Umov: case Upmov: case Umpmv: {
      int32_t a = (u.Opc == Upmov || u.Opc == Umpmv) ? u.offset2 : u.I1;
      int32_t n = u.Length;
      bool compare = u.Opc == Uiequ || u.Opc == Uineq;
      if ((a == 32 && n % 4 == 0) || (a == 64 && n % 8 == 0))
        return {zlw, compare ? unsigned(znop) : unsigned(zsw), 4};
      if (a == 16 && n % 2 == 0) return {zlhu, compare ? unsigned(znop) : unsigned(zsh), 2};
      return {zlbu, compare ? unsigned(znop) : unsigned(zsb), 1};
    }
    // Ordered comparisons go byte by byte, unsigned.
    case Uigeq: case Uileq:
      return {zlbu, zsle, 1};
    case Uigrt: case Uiles:
      return {zlbu, zslt, 1};
    default:
      internal_error(3083, kModule, msg_indirect_opcode);
  }
}

void eval_irel(tree_node *node) {
  eval(node->op1, xnoreg);
  eval(node->op2, xnoreg);
  block_ops ops = get_ops(node);
  unsigned opc = node->u.Opc;
  int32_t n = node->u.Length;

  if (n <= 0) {
    // Two empty blocks are equal.
    reg(node->op1);
    reg(node->op2);
    unsigned r = get_free_reg(node, node->ref_count);
    bool equal_holds = opc == Uiequ || opc == Uigeq || opc == Uileq;
    emit_ri(zli, r, equal_holds ? 1 : 0);
    node->reg = uint8_t(r);
    return;
  }

  unsigned a = copy(reg(node->op1));
  unsigned b = copy(reg(node->op2));
  unsigned r = get_free_reg(node, node->ref_count);
  unsigned t = get_free_reg(nullptr, 1);
  int32_t l1 = gen_label_id(), l2 = gen_label_id(), l3 = gen_label_id();

  // r marks the end of the first block until it receives the result.
  emit_rri(zaddu, r, a, n);
  define_label(l1);
  emit_dir0(iset, set_noat);
  emit_rob(ops.load, kAt, 0, a);
  emit_rri(zaddu, a, a, ops.step);
  emit_rob(ops.load, t, 0, b);
  emit_rri(zaddu, b, b, ops.step);
  emit_rrll(zbne, kAt, t, l2);
  emit_rrll(zbne, a, r, l1);

  // The ordered comparisons read the last element from $at after the
  // loop, so $at stays reserved until then.
  switch (opc) {
    case Uiequ:
    case Uineq:
      emit_dir0(iset, set_at);
      emit_ri(zli, r, opc == Uiequ ? 1 : 0);
      emit_ll(zb, l3);
      define_label(l2);
      emit_ri(zli, r, opc == Uiequ ? 0 : 1);
      define_label(l3);
      break;
    case Uigeq:
    case Uigrt:
      // After the first difference, or equal last elements.
      define_label(l2);
      emit_rrr(ops.op, r, t, kAt);
      emit_dir0(iset, set_at);
      break;
    case Uileq:
    case Uiles:
      define_label(l2);
      emit_rrr(ops.op, r, kAt, t);
      emit_dir0(iset, set_at);
      break;
    default:
      rt::caseerror(1, 3129, "blockmove");
  }
  node->reg = uint8_t(r);
  free_reg(a);
  free_reg(b);
  free_reg(t);
}

// ---------------------------------------------------------------------------
// Handlers

eval_flow eval_umov(tree_node *&node, unsigned) {
  eval_mov(node);
  return eval_flow::go_on;
}

eval_flow eval_uiequ(tree_node *&node, unsigned) {
  eval_irel(node);
  return eval_flow::go_on;
}
eval_flow eval_uineq(tree_node *&node, unsigned) {
  eval_irel(node);
  return eval_flow::go_on;
}
eval_flow eval_uigeq(tree_node *&node, unsigned) {
  eval_irel(node);
  return eval_flow::go_on;
}
eval_flow eval_uigrt(tree_node *&node, unsigned) {
  eval_irel(node);
  return eval_flow::go_on;
}
eval_flow eval_uileq(tree_node *&node, unsigned) {
  eval_irel(node);
  return eval_flow::go_on;
}
eval_flow eval_uiles(tree_node *&node, unsigned) {
  eval_irel(node);
  return eval_flow::go_on;
}
