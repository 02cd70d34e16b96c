// Frame offsets and the parameter-register mapping.
#include "frame.h"

#include <cstdint>

#include "binasm.h"
#include "globals.h"
#include "report.h"

int32_t pars[parm_word_count];
bool fix_amt[parm_word_count];

namespace {

// The first floating argument register, $f12, in the register numbering of
// the code generator; further ones follow in steps of two.
constexpr int32_t kFirstFpParmReg = 44;
constexpr int32_t kFirstParmReg = 4;

// Bytes of an argument word, and the factor of a register in u.offset2.
int32_t word_size() { return basicint ? 4 : 8; }

int32_t parm_distance(const tree_node *node) {
  int64_t d = int64_t(node->u.offset) - first_pmt_offset;
  return int32_t(d < 0 ? -d : d);
}

// General argument registers hold argument words below this distance.
bool in_general_area(int32_t d) { return int64_t(d) < int64_t(word_size()) * n_parm_regs; }

// pars has one entry per argument register slot; register counts above four
// map further words to registers without a slot, which need no entry.
void set_pars(int32_t word, int32_t value) {
  if (word >= 0 && word < parm_word_count) pars[word] = value;
}

bool is_floating(unsigned dtype) { return dtype == Qdt || dtype == Rdt || dtype == Xdt; }

bool is_call(unsigned opc) { return opc == Ucup || opc == Ucia || opc == Uicuf; }

// The next Upar or Upmov from p on, stopping at the call (or the chain's end).
tree_node *next_argument(tree_node *p) {
  while (p != nullptr && !is_call(p->u.Opc) && p->u.Opc != Upar && p->u.Opc != Upmov)
    p = p->next;
  return p;
}

// Argument word o lies in the register area: below the words of the
// general argument registers or those the floating ones cover.
bool in_register_area(int32_t o) {
  if (basicint) return o < 4 * n_parm_regs || o < 8 * n_fp_parm_regs;
  return o < 8 * n_parm_regs || o < 16 * n_fp_parm_regs;
}

int32_t area_word(int32_t o) { return basicint ? o / 4 : o / 8; }

// A recorded register (register times the word size) as register memory,
// whose offsets are 4 times the register number in either model.
int32_t as_register_memory(int32_t recorded) {
  if (recorded == -1) return -1;
  return (recorded / word_size()) * 4;
}

}  // namespace

int32_t frame_offset(const tree_node *node) { return frame_offset1(node->u.offset); }

int32_t frame_offset1(int32_t off) {
  uint32_t o = uint32_t(off), f = uint32_t(frame_size);
  return int32_t(reversed_stack ? o - f : o + f);
}

bool pass_in_reg(const tree_node *node) {
  if (node->u.Opc != Upar && node->u.Opc != Updef) assertion_error();
  return node->u.offset2 != -1;
}

unsigned parm_reg(const tree_node *node) {
  switch (node->u.Opc) {
    case Upar: case Uvreg: case Updef: case Urpar: break;
    default: assertion_error();
  }
  if (node->u.offset2 == -1) return xnoreg;
  return unsigned(node->u.offset2 / word_size());
}

int32_t fp_parm_offset2(int i) { return (kFirstFpParmReg + 2 * (i - 1)) * word_size(); }

void map_pdefs_to_regs(tree_node *list, int32_t limit) {
  tree_node *p = list;
  for (int i = 1; i <= n_fp_parm_regs && p != nullptr; ++i) {
    if (p->u.Opc != Updef) assertion_error();
    if (!is_floating(p->u.Dtype)) break;
    if (limit != -1 && 8 * (i - 1) >= limit) break;
    p->u.offset2 = fp_parm_offset2(i);
    p = p->next;
  }
  for (; p != nullptr; p = p->next) {
    if (p->u.Opc != Updef) assertion_error();
    int32_t d = parm_distance(p);
    p->u.offset2 = in_general_area(d) ? d + kFirstParmReg * word_size() : -1;
  }
}

void map_pars_to_regs(tree_node *mst, int32_t limit) {
  if (mst->u.Opc != Umst) assertion_error();
  mst->u.I1 = 0;
  for (auto &p : pars) p = -1;

  tree_node *p = next_argument(mst->next);
  for (int i = 1; i <= n_fp_parm_regs; ++i) {
    if (p == nullptr || is_call(p->u.Opc)) break;
    if (!is_floating(p->u.Dtype) || (limit != -1 && i >= limit)) break;
    p->u.offset2 = fp_parm_offset2(i);
    set_pars(area_word(parm_distance(p)), p->u.offset2);
    p = next_argument(p->next);
  }
  for (; p != nullptr && !is_call(p->u.Opc); p = next_argument(p->next)) {
    if (p->u.Opc == Upmov) continue;
    int32_t d = parm_distance(p);
    if (in_general_area(d)) {
      p->u.offset2 = d + kFirstParmReg * word_size();
      set_pars(area_word(d), p->u.offset2);
    } else {
      p->u.offset2 = -1;
    }
  }
  if (p != nullptr && p->u.Opc == Ucup && (p->u.Extrnal & 8) != 0) mst->u.I1 = 1;
}

int32_t check_amt(const tree_node *node) {
  int32_t o = node->u.offset;
  if (o < 0) assertion_error();
  if (!in_register_area(o)) return -1;
  int32_t word = area_word(o);
  if (word >= parm_word_count) return -1;
  return as_register_memory(pars[word]);
}

namespace {

// Nodes a plain walk may visit before it starts again remembering them.
constexpr uint64_t kPlainAmtWalk = 4096;

// Marking a word is harmless to repeat, so the remembering walk simply
// starts over.  A node seen before has had, or is having, its operands
// walked.  False: the budget ran out.
bool amt_walk(tree_node *tree, GraphWalk &walk) {
  for (tree_node *n = tree; n != nullptr; n = n->op2) {
    switch (walk.enter(n)) {
      case GraphWalk::kSeen: return true;
      case GraphWalk::kOverBudget: return false;
      case GraphWalk::kVisit: break;
    }
    if (n->u.Opc == Ulod && n->u.Mtype == Amt && n->u.offset >= 0 && in_register_area(n->u.offset)) {
      int32_t word = area_word(n->u.offset);
      if (word < parm_word_count) {
        pars[word] = -1;
        fix_amt[word] = true;
      }
      return true;
    }
    if (n->op1 != nullptr && n->u.Opc != Ucg2 && !amt_walk(n->op1, walk)) return false;
  }
  return true;
}

}  // namespace

void check_amt_ref(tree_node *tree) {
  // Duplicated values share their trees: past a few thousand visits the
  // walk remembers nodes and visits each once.
  GraphWalk walk(kPlainAmtWalk);
  if (amt_walk(tree, walk)) return;
  walk.remember();
  amt_walk(tree, walk);
}

void fix_amt_ref(tree_node *mst) {
  for (auto &f : fix_amt) f = false;
  for (tree_node *p = mst->next; p != nullptr && !is_call(p->u.Opc); p = p->next)
    if (p->u.Opc == Upar) check_amt_ref(p->op1);

  int32_t size = word_size();
  for (int k = 0; k < parm_word_count; ++k) {
    if (!fix_amt[k]) continue;
    tree_node *reg = build_op(Ulod);
    reg->u.Mtype = Rmt;
    reg->u.offset = (kFirstParmReg + k) * 4;
    reg->u.Length = size;
    reg->u.Dtype = Adt;
    reg->u.Lexlev = 0;
    tree_node *store = build_1op(Ustr, reg);
    store->u.Mtype = Amt;
    store->u.offset = k * size;
    store->u.Length = size;
    store->u.Dtype = Adt;
    store->u.Lexlev = 0;

    store->prior = mst;
    store->next = mst->next;
    if (mst->next != nullptr) mst->next->prior = store;
    mst->next = store;
  }
}
