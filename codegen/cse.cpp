// Common subexpressions: the expression and load tables; virtual
// registers: their table, assignment and the redirection of references.
#include "cse.h"

#include <cstring>
#include <string_view>

#include "binasm.h"
#include "cse_free.h"
#include "frame.h"
#include "globals.h"
#include "overlap.h"
#include "report.h"
#include "translate.h"

// Looks for earlier nodes that can stand in for a new expression or load, and turns references to
// variables held in registers into register references. cse and load_cse scan their table from the
// newest entry back; they either return a node taken through dup and release the one they were
// given, or enter that one, so a caller must go on with the returned node alone. add_store keeps
// the load table true by dropping what a store makes stale. The vreg half is separate: assign_vreg
// fills vregs and picks each offset, and check_reg and is_reg rewrite later references through
// check_vreg.
tree_node *exprs[reuse_table_size];
int32_t expr_count;
tree_node *loads[reuse_table_size];
int32_t load_count;
int32_t bb_size;
int32_t no_cse_flag;

tree_node *vregs[vreg_table_size];
int32_t vreg_count;
int32_t vreg_offset;
int32_t max_vreg_offset;
int32_t fp_vreg_offset;
int32_t max_fp_vreg_offset;

namespace {

constexpr std::string_view kModule = "translate";
constexpr std::string_view msg_illegal_ucode = "illegal u-code";
constexpr std::string_view msg_undefined_location = "attempt to access undefined memory location";
constexpr std::string_view msg_vreg_mismatch = "offset/length mismatch between vreg and reference";
constexpr std::string_view msg_extended_float = "extended float not yet supported";
constexpr std::string_view msg_illegal_vreg_type = "illegal vreg type";

// Register 13 stays free in procedures that may need it as frame pointer.
constexpr int32_t kReg13Offset = 52;
// The first floating argument register, $f12.
constexpr unsigned kFirstFpParmReg = 44;

// Bit 0 of Lexlev marks the access volatile; load_cse returns such a load untouched, so it is
// neither replaced nor entered.
bool is_volatile(const tree_node *n) { return (n->u.Lexlev & 1) != 0; }

// Memory whose values the load table follows.
bool trackable_mtype(unsigned m) { return m == Mmt || m == Pmt || m == Smt || m == Amt; }

// Word-sized sets, and other values of at most a double word.  A length
// below 1 names no bytes and is never followed.
bool trackable_size(const tree_node *n) {
  int32_t limit = n->u.Dtype == Sdt ? 4 : 8;
  return n->u.Length >= 1 && n->u.Length <= limit;
}

bool ranges_overlap(const tree_node *a, const tree_node *b) {
  return overlap(a->u.offset, a->u.Length, b->u.offset, b->u.Length);
}

// Second operands may be two distinct Uldc nodes of equal value, while cse_equ wants first
// operands to be the very same node. So x + 4 built twice matches once both trees share x, even
// though each has its own node for 4.
bool same_op2(const tree_node *a, const tree_node *b) {
  if (a->op2 == b->op2) return true;
  return a->op2 != nullptr && b->op2 != nullptr && const_equ(a->op2, b->op2);
}

// A load of a register variable: its value may change without a store to
// memory, so a store of it cannot stand for the location's value.
bool is_register_load(const tree_node *x) {
  return x != nullptr && (x->u.Opc == Ulod || x->u.Opc == Uilod) && x->u.Mtype == Rmt;
}

// A full table drops n silently, which costs only a missed reuse. Cleared entries still count
// towards the limit.
void enter(tree_node **table, int32_t &count, tree_node *n) {
  if (count < reuse_table_size) table[count++] = n;
}

// Nodes of these kinds sit in the load table; all others in the
// expression table.
bool kept_in_loads(unsigned opc) {
  return opc == Ulod || opc == Uisld || opc == Ustr || opc == Uisst;
}

}  // namespace

// ---- reuse tables ----

void clear_reuse_tables() {
  // Only the counts are reset. Old pointers stay in the slots, but no scan reads past the count.
  expr_count = 0;
  load_count = 0;
  bb_size = 0;
}

// Must run before a node in a table is freed, or a later scan would read freed memory. The slot is
// cleared rather than closed up, so the other entries keep their order, and every scan has to
// expect nullptr.
void forget_reuse_node(const tree_node *n) {
  tree_node **table = kept_in_loads(n->u.Opc) ? loads : exprs;
  int32_t count = kept_in_loads(n->u.Opc) ? load_count : expr_count;
  for (int32_t i = 0; i < count; ++i)
    if (table[i] == n) table[i] = nullptr;
}

// p must not be null, since it would match a cleared entry.
bool check_loads_exprs(const tree_node *p) {
  for (int32_t i = 0; i < load_count; ++i)
    if (loads[i] == p) return true;
  for (int32_t i = 0; i < expr_count; ++i)
    if (exprs[i] == p) return true;
  return false;
}

bool const_equ(const tree_node *a, const tree_node *b) {
  switch (a->u.Dtype) {
    case Adt: case Hdt: case Jdt: case Ldt: case Qdt: case Rdt: case Xdt:
      break;
    default:
      return false;
  }
  if (a->u.Opc != Uldc || b->u.Opc != Uldc || a->u.Dtype != b->u.Dtype) return false;
  // For the floating types this compares text lengths, so "1.5" (3) and "1.50" (4) already differ
  // here. Equal values spelled differently merely miss a merge.
  if (a->u.Constval.Ival != b->u.Constval.Ival) return false;
  if (a->u.Dtype != Qdt && a->u.Dtype != Rdt && a->u.Dtype != Xdt) return true;
  // Floating constants: Ival counts the characters of the decimal text.
  int32_t count = a->u.Constval.Ival;
  if (count <= 0) return true;
  const char *x = a->u.Constval.Chars, *y = b->u.Constval.Chars;
  if (x == nullptr || y == nullptr) return x == y;
  return std::memcmp(x, y, std::size_t(count)) == 0;
}

// The order of arguments matters: a is the new node and b the table entry. First operands are
// compared by address, so two equal trees match only if their operands were merged before them.
bool cse_equ(const tree_node *a, const tree_node *b) {
  if (a == b) return true;
  unsigned opc = a->u.Opc;
  // The one permitted mismatch is an indirect load against an indirect store; cse then hands out
  // the stored value instead of the entry itself.
  if (opc != b->u.Opc && !(opc == Uilod && b->u.Opc == Uistr)) return false;
  const Bcrec &x = a->u, &y = b->u;
  bool same_op1 = a->op1 == b->op1;
  switch (opc) {
    case Ulda:
      return x.Mtype == y.Mtype && x.I1 == y.I1 && x.offset == y.offset && x.Length == y.Length;
    case Uchkn: case Ulnot: case Unot: case Usqr: case Usqrt:
      return x.Dtype == y.Dtype && same_op1;
    case Uabs: case Uneg:
      return x.Dtype == y.Dtype && x.Lexlev == y.Lexlev && same_op1;
    case Uchkh: case Uchkl:
      return x.Dtype == y.Dtype && x.I1 == y.I1 && same_op1;
    case Ucvtl:
      return x.Dtype == y.Dtype && x.I1 == y.I1 && x.Lexlev == y.Lexlev && same_op1;
    case Ucvt: case Urnd: case Utyp:
      return x.Dtype == y.Dtype && x.Dtype2 == y.Dtype2 && x.Lexlev == y.Lexlev && same_op1;
    case Uadj:
      return x.offset == y.offset && x.Length == y.Length && same_op1;
    case Uilda:
      return x.Mtype == y.Mtype && x.I1 == y.I1 && x.offset == y.offset &&
             x.Length == y.Length && same_op1;
    case Uand: case Udif: case Uequ: case Ugeq: case Ugrt: case Uinn: case Uior: case Uleq:
    case Ules: case Umax: case Umin: case Umus: case Uneq: case Ushl: case Ushr: case Uxor:
      return x.Dtype == y.Dtype && same_op1 && same_op2(a, b);
    case Uadd: case Udiv: case Umod: case Umpy: case Usub: case Urem:
      return x.Dtype == y.Dtype && same_op1 && x.Lexlev == y.Lexlev && same_op2(a, b);
    case Uint: case Uuni:
      return x.Dtype == y.Dtype && x.Length == y.Length && same_op1 && same_op2(a, b);
    case Uilod: case Uisld:
      return x.Dtype == y.Dtype && x.offset == y.offset && x.Length == y.Length && same_op1;
    case Ulca:
      return false;
    default:
      report_error(err_internal, 1953, kModule, msg_illegal_ucode);
      return false;
  }
}

tree_node *cse(tree_node *n) {
  if (no_cse_flag > 0) return n;
  // An operand used only here cannot be shared with an earlier expression,
  // so the search is skipped.
  auto shareable = [](const tree_node *op) {
    // Constants are exempt because same_op2 compares them by value, so a fresh Uldc with a count
    // of 1 can still match.
    return op == nullptr || op->ref_count >= 2 || op->u.Opc == Uldc;
  };
  bool search = shareable(n->op1) && shareable(n->op2);
  if (search) {
    for (int32_t i = expr_count - 1; i >= 0; --i) {
      tree_node *e = exprs[i];
      if (e == nullptr || !cse_equ(n, e)) continue;
      if (e == n) return n;
      // The result is taken before n is released, because the two trees may share nodes whose
      // counts that release lowers.
      tree_node *result = e->u.Opc == Uistr ? dup(e->op2) : dup(e);
      free_tree_and_cse(n);
      return result;
    }
  }
  // n is entered even when the search was skipped, since a later expression may still share it.
  enter(exprs, expr_count, n);
  return n;
}

tree_node *load_cse(tree_node *n) {
  if (no_cse_flag > 0) return n;
  if (n->u.Opc != Ulod && n->u.Opc != Uisld) return n;
  if (!trackable_mtype(n->u.Mtype) || is_volatile(n) || !trackable_size(n)) return n;

  for (int32_t i = load_count - 1; i >= 0; --i) {
    tree_node *e = loads[i];
    if (e == nullptr) continue;
    if (e->u.Dtype != n->u.Dtype || e->u.Mtype != n->u.Mtype || e->u.I1 != n->u.I1) continue;
    // The narrower value sits at the low-order end of the wider one: its
    // first byte on a little-endian target, its last on a big-endian one.
    bool aligned = lsb_first ? e->u.offset == n->u.offset
                             : int64_t(e->u.offset) + e->u.Length ==
                                   int64_t(n->u.offset) + n->u.Length;
    // An entry shorter than the load lacks some of its bytes. With an entry of 4 bytes at offset
    // 8, a one-byte load matches at offset 8 on a little-endian target and at 11 on a big-endian
    // one, where both ranges end at 12.
    if (!aligned || e->u.Length < n->u.Length) continue;

    if (e == n) return n;
    bool is_store = e->u.Opc == Ustr || e->u.Opc == Uisst;
    // A store stands for its value, which is op1 of Ustr but op2 of Uisst; an earlier load stands
    // for itself.
    tree_node *v = e->u.Opc == Ustr ? dup(e->op1) : e->u.Opc == Uisst ? dup(e->op2) : dup(e);
    if ((source_language == 3 && n->u.Length < e->u.Length) || (n->u.Length < 4 && is_store)) {
      // A stored value can carry more bits than the location keeps, so it is cut to the width and
      // type of the load. I1 holds the width in bits: 8 for a one-byte load.
      tree_node *c = build_1op(Ucvtl, v);
      c->u.Dtype = n->u.Dtype;
      c->u.I1 = n->u.Length * 8;
      c->u.Lexlev = 0;
      v = translate_cvtl(c);
    }
    free_tree_and_cse(n);
    return v;
  }
  enter(loads, load_count, n);
  return n;
}

void add_store(tree_node *s) {
  if (!trackable_mtype(s->u.Mtype) || !trackable_size(s)) return;
  const tree_node *value = s->u.Opc == Ustr ? s->op1 : s->op2;
  // c is the store still waiting for a slot. Once it is placed, or if it must not be reused, c is
  // null and the loop only clears stale entries.
  tree_node *c = s;
  if (is_register_load(value) ||
      (s->u.Opc == Ustr && value != nullptr && is_register_load(value->op1)))
    c = nullptr;

  // The store takes the first cleared or overlapped slot met from the end; each further overlapped
  // entry becomes nullptr. The last branch drops a store to another place whose value reads this
  // location: after x = y + 1, a store to y would make that tree give a different result.
  for (int32_t i = load_count - 1; i >= 0; --i) {
    tree_node *e = loads[i];
    if (e == nullptr) {
      loads[i] = c;
      c = nullptr;
    } else if (e->u.Mtype == s->u.Mtype && e->u.I1 == s->u.I1 && ranges_overlap(e, s)) {
      loads[i] = c;
      c = nullptr;
    } else if (e->u.Opc == Ustr && uses(e->op1, s)) {
      loads[i] = nullptr;
    }
  }
  if (c != nullptr) enter(loads, load_count, c);
}

namespace {

// Nodes a plain walk may visit before it starts again remembering them.
constexpr uint64_t kPlainWalk = 4096;

// A node seen before is known not to read s, or the walk would have ended
// there.
Search walk_uses(const tree_node *e, const tree_node *s, GraphWalk &walk) {
  while (e != nullptr) {
    switch (walk.enter(e)) {
      case GraphWalk::kSeen: return Search::no;
      case GraphWalk::kOverBudget: return Search::too_long;
      case GraphWalk::kVisit: break;
    }
    switch (e->u.Opc) {
      case Ulod:
        return e->u.Mtype == s->u.Mtype && e->u.I1 == s->u.I1 && ranges_overlap(e, s) ? Search::yes : Search::no;
      case Ulab: case Ulca: case Ulda: case Uldc: case Ucg2: case Uldsp:
        return Search::no;
      case Uabs: case Uadj: case Uchkh: case Uchkl: case Uchkn: case Uchkt: case Ucvt:
      case Ucvtl: case Udec: case Uilda: case Uilod: case Uinc: case Uisld: case Ulnot:
      case Uneg: case Unot: case Uodd: case Urnd: case Usgs: case Usqr: case Usqrt: case Utyp:
        e = e->op1;
        break;
      case Uadd: case Uand: case Udif: case Udiv: case Uequ: case Ugeq: case Ugrt:
      case Uiequ: case Uigeq: case Uigrt: case Uileq: case Uiles: case Uineq: case Uinn:
      case Uint: case Uior: case Uixa: case Uleq: case Ules: case Umax: case Umin: case Umod:
      case Umpy: case Umus: case Uneq: case Ushl: case Ushr: case Usub: case Uuni: case Uxor:
      case Urem: case Ucg1: {
        const Search first = walk_uses(e->op1, s, walk);
        // Both yes and too_long must go straight up; going on after too_long could turn an
        // unfinished search into a no.
        if (first != Search::no) return first;
        e = e->op2;
        break;
      }
      default:
        report_error(err_internal, 2320, kModule, msg_illegal_ucode);
        return Search::no;
    }
  }
  return Search::no;
}

}  // namespace

// Shared operands make a plain walk costly: 12 levels that each use the next one twice take 4095
// visits, and a thirteenth makes it 8191, over the budget.
bool uses(const tree_node *e, const tree_node *s) {
  return search_graph(kPlainWalk, [&](GraphWalk &walk) { return walk_uses(e, s, walk); });
}

// ---- virtual registers ----

void assign_vreg(tree_node *v, bool is_leaf) {
  bool is_parm = v->u.Mtype == Pmt;
  auto enter_vreg = [&]() {
    // A full table takes no more: the variable stays in memory.
    if (vreg_count >= vreg_table_size) return false;
    vregs[vreg_count++] = v;
    return true;
  };

  switch (v->u.Dtype) {
    case Qdt: case Rdt: {
      // enter_vreg changes the table, so it is tested last: a variable refused for lack of
      // registers must not appear in vregs.
      if (fp_vreg_offset >= max_fp_vreg_offset || !enter_vreg()) return;
      unsigned r = parm_reg(v);
      // Such a parameter stays in the register it arrived in, and fp_vreg_offset does not move.
      // With n_fp_parm_regs at 2 the upper bound is 46, so registers 44 to 46 pass, and 44 gives
      // offset 176; with 0 the bound is 42 and none pass.
      if (is_leaf && is_parm && r >= kFirstFpParmReg &&
          int64_t(r) <= 42 + 2 * int64_t(n_fp_parm_regs)) {
        v->u.offset2 = int32_t(4 * r);
        return;
      }
      v->u.offset2 = fp_vreg_offset;
      fp_vreg_offset += 8;  // a register pair
      return;
    }
    case Adt: case Fdt: case Hdt: case Jdt: case Ldt: case Mdt: case Sdt: case Gdt: case Ndt:
    case Idt: case Kdt: {
      bool wide = v->u.Dtype == Idt || v->u.Dtype == Kdt;
      // Returning before enter_vreg leaves the variable in memory, here for Idt and Kdt unless
      // opcode_arch is 1, and below for a value longer than its register.
      if (wide && opcode_arch != 1) return;
      if (v->u.Length > (wide ? 8 : 4)) return;
      if (vreg_offset >= max_vreg_offset || !enter_vreg()) return;
      // A parameter that has an argument register keeps it, using up a table entry but none of the
      // vreg_offset range.
      if ((is_leaf || has_entry) && is_parm) {
        unsigned r = parm_reg(v);
        if (r != xnoreg) {
          v->u.offset2 = int32_t(4 * r);
          return;
        }
      }
      v->u.offset2 = vreg_offset;
      vreg_offset += wide ? 8 : 4;
      // A narrow variable at offset 48 (register 12) moves the next offset to 52, which is stepped
      // over, so the next variable gets 56, register 14.
      if (!wide && ((use_real_fp_for_proc && is_leaf) || has_entry) && vreg_offset == kReg13Offset)
        vreg_offset += 4;
      return;
    }
    case Xdt:
      internal_error(2175, kModule, msg_extended_float);
    default:  // Udt, Pdt, Cdt, Zdt
      internal_error(2205, kModule, msg_illegal_vreg_type);
  }
}

bool check_vreg(tree_node *n, bool test_only) {
  for (int32_t i = 0; i < vreg_count; ++i) {
    tree_node *v = vregs[i];
    if (v->u.I1 != n->u.I1 || !ranges_overlap(v, n)) continue;
    if (v->u.Mtype != n->u.Mtype) internal_error(2078, kModule, msg_undefined_location);
    // A register reference cannot name part of a variable, so any overlap must be an exact match.
    // These checks also run under test_only.
    if (v->u.offset != n->u.offset || v->u.Length != n->u.Length)
      internal_error(2083, kModule, msg_vreg_mismatch);
    if (!test_only) {
      // Once n is Rmt, check_reg ignores it, so the new offset is not taken for a memory offset
      // and looked up again.
      n->u.Mtype = Rmt;
      n->u.offset = v->u.offset2;
      if (v->ref_count2 == 0) v->ref_count2 = 1;
    }
    return true;
  }
  return false;
}

void check_reg(tree_node *n) {
  switch (n->u.Mtype) {
    case Tmt:
      // Loads and stores of the temporaries area come from code selection
      // only; one in the input is a fault of the producer.
      assertion_error();
    case Amt: {
      int32_t r = check_amt(n);
      if (r != -1) {
        n->u.Mtype = Rmt;
        n->u.offset = r;
      }
      break;
    }
    case Mmt: case Pmt:
      if (!ignore_vreg) check_vreg(n, false);
      break;
    default:
      break;
  }
}

// More than a test: n itself may be rewritten, and a Tmt node ends in the assertion of check_reg.
bool is_reg(tree_node *n) {
  switch (n->u.Mtype) {
    case Mmt: case Pmt: case Tmt: case Amt:
      check_reg(n);
      break;
    default:
      break;
  }
  return n->u.Mtype == Rmt;
}

// Unlike clear_reuse_tables this wipes the slots too, and drops the registers assigned so far. The
// vreg offsets and their limits keep their values and must be set separately.
void reset_cse() {
  for (auto &e : exprs) e = nullptr;
  for (auto &e : loads) e = nullptr;
  for (auto &e : vregs) e = nullptr;
  expr_count = load_count = bb_size = no_cse_flag = vreg_count = 0;
}
