// Code selection: the statement loop, the dispatch of the ucode operators
// and the operand operations that every handler shares.
#include "eval.h"

#include <array>
#include <cstdio>
#include <string>

#include "emit.h"
#include "eval_ops.h"
#include "eval_proc.h"
#include "frame.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "restore.h"

// Of the state defined here, init_eval resets just this flag, the two first_ numbers and
// generate_again. Everything else keeps its value across that call.
bool first_loc = true;
int32_t first_line_number;
int32_t first_file_number;
bool generate_again;
int32_t saved_regs_size;
int32_t local_var_size;
int32_t max_arg_build;
int32_t temp_size;
bool use_real_fp_for_proc;
bool load_stack_limit;
int32_t curlev;
int32_t entry_point_index;
bool has_aent;
tree_node *pdefs;
uint32_t noalias_regs[32];
bool noalias_on_off[32];
bool processing_args;
int32_t move_cvt_flag = -1;
bool nor_flag;
Uopcode op_nor = Uior;
int32_t tail_call_symbol = -1;
uint32_t call_gp_mask;
uint32_t call_fp_mask;
Datatype proc_result_type = Pdt;
bool proc_stack_check;
int32_t vararg_index = -1;

// Indexed by Datatype, so the rows must stay in the order of the enumeration. Integer types have a
// kind too, because flt_reg and get_dest may place an integer value in a floating-point register.
const reg_kind reg_kind_tab[kDatatypeCount] = {
    f_reg,   // Adt
    no_reg,  // Udt
    no_reg,  // Fdt
    f_reg,   // Hdt
    f_reg,   // Jdt
    f_reg,   // Ldt
    no_reg,  // Mdt
    no_reg,  // Pdt
    d_reg,   // Qdt
    f_reg,   // Rdt
    no_reg,  // Sdt
    no_reg,  // Xdt
    f_reg,   // Gdt
    no_reg,  // Ndt
    no_reg,  // Idt
    no_reg,  // Kdt
    no_reg,  // Cdt
    no_reg,  // Zdt
};

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_unexpected = "unexpected u-code";
constexpr std::string_view msg_not_evaluated = "tree node not evaluated";
constexpr std::string_view msg_unknown_reg_type = "unknown register type";

// Indexed by opcode in enumeration order. A missing name would shift the later ones and leave a
// null pointer at the end, which trace would then append to a string.
constexpr const char *kUopcodeNames[kUopcodeCount] = {
    "uabs",  "uadd",  "uadj",  "uand",  "ubgn",  "uchkh", "uchkl", "uchkn", "uchkt", "uclab",
    "ucomm", "ucsym", "ucup",  "ucvt",  "ucvtl", "ucia",  "udec",  "udef",  "udif",  "udiv",
    "udup",  "uend",  "uent",  "ueof",  "uequ",  "uesym", "ufjp",  "ugeq",  "ufill", "ugrt",
    "ugsym", "uicuf", "uidx",  "uiequ", "uigeq", "uigrt", "uilda", "uileq", "uiles", "uildv",
    "uilod", "uinc",  "uineq", "uinit", "uinn",  "uint",  "uior",  "uisld", "uisst", "uistr",
    "uistv", "uixa",  "ulab",  "ulca",  "ulda",  "uldc",  "ubsub", "uleq",  "ules",  "ulex",
    "ulnot", "uloc",  "ulod",  "ulsym", "umax",  "umin",  "umod",  "umov",  "umpy",  "umst",
    "umus",  "uneg",  "uneq",  "unot",  "uopar", "uodd",  "uoptn", "upar",  "upmov", "upop",
    "uregs", "uret",  "urlod", "urnd",  "urstr", "usdef", "usgs",  "ushl",  "ushr",  "usqr",
    "ustp",  "ustr",  "usub",  "uswp",  "utjp",  "uujp",  "uuni",  "ulbgn", "ulbdy", "ultrm",
    "ulend", "uclbd", "ucubd", "ulbd",  "uubd",  "umovv", "uvreg", "uxjp",  "uxor",  "ubgnb",
    "uendb", "updef", "urem",  "usqrt", "urldc", "urlda", "uijp",  "ucg1",  "ucg2",  "uaent",
    "urpar", "umpmv", "uaos",  "uldsp", "ustsp", "uasym", "uldap", "uldef", "ufsym", "uunal",
    "utpeq", "utpne", "utplt", "utpgt", "utple", "utpge", "utyp",  "uctrl", "ustep", "uhsym",
    "unop",
};

struct handled_op {
  Uopcode opc;
  eval_handler handler;
};

// Every operator that code selection takes; all others (and every value
// above the last opcode) are unexpected.
constexpr handled_op kHandled[] = {
    // procedure shape, locations, labels, directives
    {Uloc, eval_uloc}, {Uoptn, eval_uoptn}, {Uunal, eval_uunal}, {Ubgn, eval_ubgn},
    {Uent, eval_uent}, {Uaent, eval_uaent}, {Uend, eval_uend}, {Udef, eval_udef},
    {Ulab, eval_ulab}, {Uclab, eval_uclab}, {Ubgnb, eval_ubgnb}, {Uendb, eval_uendb},
    {Ulbdy, eval_ulbdy}, {Ucia, eval_ucia}, {Ucomm, eval_ucomm}, {Unop, eval_unop},
    {Ustp, eval_ustp},
    // calls, parameters and register variables
    {Uregs, eval_uregs}, {Uvreg, eval_uvreg}, {Umst, eval_umst}, {Upar, eval_upar},
    {Urpar, eval_urpar}, {Upmov, eval_upmov}, {Umpmv, eval_umpmv}, {Ucup, eval_ucup},
    {Uicuf, eval_uicuf},
    // expression operators
    {Uabs, eval_uabs}, {Uneg, eval_uneg}, {Unot, eval_unot}, {Ulnot, eval_ulnot},
    {Usqrt, eval_usqrt}, {Uadd, eval_uadd}, {Usub, eval_usub}, {Umpy, eval_umpy},
    {Udiv, eval_udiv}, {Urem, eval_urem}, {Umod, eval_umod}, {Uand, eval_uand},
    {Uior, eval_uior}, {Uxor, eval_uxor}, {Ushl, eval_ushl}, {Ushr, eval_ushr},
    {Uequ, eval_uequ}, {Uneq, eval_uneq}, {Ugeq, eval_ugeq}, {Ugrt, eval_ugrt},
    {Uleq, eval_uleq}, {Ules, eval_ules}, {Umax, eval_umax}, {Umin, eval_umin},
    {Uldc, eval_uldc}, {Ulda, eval_ulda}, {Ulca, eval_ulca}, {Ucg1, eval_ucg1},
    {Ucg2, eval_ucg2}, {Utyp, eval_utyp}, {Uldsp, eval_uldsp}, {Ustsp, eval_ustsp},
    {Uaos, eval_uaos},
    // branches, traps and checks
    {Utjp, eval_utjp}, {Ufjp, eval_ufjp}, {Uujp, eval_uujp}, {Uijp, eval_uijp},
    {Uxjp, eval_uxjp}, {Uchkt, eval_uchkt}, {Uchkn, eval_uchkn}, {Uchkh, eval_uchkh},
    {Uchkl, eval_uchkl}, {Ucvtl, eval_ucvtl}, {Utpeq, eval_utpeq}, {Utpne, eval_utpne},
    {Utplt, eval_utplt}, {Utpgt, eval_utpgt}, {Utple, eval_utple}, {Utpge, eval_utpge},
    // loads and stores
    {Ulod, eval_ulod}, {Ustr, eval_ustr}, {Uilod, eval_uilod}, {Uisld, eval_uisld},
    {Uistr, eval_uistr}, {Uisst, eval_uisst},
    // block moves and block comparisons
    {Umov, eval_umov}, {Uiequ, eval_uiequ}, {Uigeq, eval_uigeq}, {Uigrt, eval_uigrt},
    {Uileq, eval_uileq}, {Uiles, eval_uiles}, {Uineq, eval_uineq},
    // conversions
    {Ucvt, eval_ucvt}, {Urnd, eval_urnd},
};

// Every slot gets eval_unexpected first, so an opcode absent from kHandled still has something to
// call. If an opcode were listed twice, the later entry would win.
constexpr std::array<eval_handler, 256> make_dispatch() {
  std::array<eval_handler, 256> t{};
  for (auto &h : t) h = eval_unexpected;
  for (const handled_op &op : kHandled) t[op.opc] = op.handler;
  return t;
}

// Indexed by the opcode byte, so no value can fall outside it.
std::array<eval_handler, 256> dispatch = make_dispatch();

// The range check keeps a type value beyond the table from indexing past its end; such a value
// gets no_reg.
reg_kind kind_for(unsigned dtype) { return dtype < unsigned(kDatatypeCount) ? reg_kind_tab[dtype] : no_reg; }

std::string right_aligned(int64_t v, std::size_t width) {
  std::string s = std::to_string(v);
  // The size test comes first because the subtraction is unsigned. 42 in width 12 gets ten blanks;
  // a number wider than the field is left whole.
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

void trace(const tree_node *node) {
  // A register number outside the name table is shown as xnoreg, so tracing a damaged node does
  // not read past reg_enum_name.
  unsigned r = node->reg < unsigned(reg_count) ? node->reg : xnoreg;
  std::string line = "current_line = ";
  line += right_aligned(current_line, 12);
  line += " opc = ";
  line += uopcode_name(node->u.Opc);
  line += " reg = ";
  line += reg_enum_name[r];
  line += " ref_count = ";
  line += right_aligned(node->ref_count, 12);
  line += '\n';
  // stdout is flushed before the line goes to stderr, so that the two streams interleave in
  // program order when they share a destination.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

eval_flow eval_unexpected(tree_node *&, unsigned) {
  // No value is returned after this call, so internal_error must not come back.
  internal_error(5756, kModule, msg_unexpected);
}

eval_handler eval_handler_of(unsigned opc) { return dispatch[opc & 0xFF]; }

// Changes the table that eval reads for each node, so the new handler takes effect from the next
// dispatch, even within a walk in progress. The old handler is returned so that the caller can put
// it back.
eval_handler replace_eval_handler(unsigned opc, eval_handler h) {
  eval_handler old = dispatch[opc & 0xFF];
  dispatch[opc & 0xFF] = h;
  return old;
}

const char *uopcode_name(unsigned opc) {
  return opc < unsigned(kUopcodeCount) ? kUopcodeNames[opc] : "unknown";
}

// ---------------------------------------------------------------------------
// The statement loop

void init_eval() {
  first_loc = true;
  first_file_number = 0;
  first_line_number = 0;
  generate_again = false;
}

// Serves both statement chains and single operands. A reg other than xnoreg marks a node as
// already evaluated, which is why clean_tree must reset the nodes before they can be generated
// again.
void eval(tree_node *node, unsigned target) {
  while (node != nullptr) {
    if (node->reg != xnoreg) {
      // Evaluated before: a shared value.  Its register becomes the last
      // one to be spilled.
      if (node->temp != 0) {
        // The guard must outlive the reload, hence the block: operands already taken for a pending
        // instruction keep their registers.
        sparing_held_regs spare;
        restore_from_temp(node);
      }
      if (is_fp_reg(node->reg))
        move_to_end_fp_list(node->reg);
      else
        move_to_end_gp_list(node->reg);
      // Ends the whole walk, not just this node: next is not followed from a node that already has
      // its register.
      return;
    }
    // get_dest claims a requested target for a single use, but a free register for ref_count uses.
    // A value with several readers must therefore choose its own register, or it would be released
    // after the first one.
    if (node->ref_count >= 2) target = xnoreg;
    if (node == restart_statement) at_restart();
    // Registers handed to an instruction of an operand's handler have been
    // read by the time another node is started or this one is finished.
    clear_held_regs();
    // The handler receives node by reference and may change it; the trace and the step to next
    // then work on the node it left there.
    eval_flow flow = dispatch[node->u.Opc](node, target);
    clear_held_regs();
    // The handler can end the walk here, in which case the node is not traced and its next is not
    // followed.
    if (flow == eval_flow::leave) return;
    if (debug_palvin) trace(node);
    node = node->next;
  }
}

// ---------------------------------------------------------------------------
// Operands

unsigned reg(tree_node *node) {
  // An operand must have gone through eval before its register is asked for.
  if (node->reg == xnoreg) internal_error(1292, kModule, msg_not_evaluated);
  if (node->temp != 0) {
    // The reload comes before the instruction that reads this operand, so
    // it must not overwrite the register of an operand taken before it.
    sparing_held_regs spare;
    restore_from_temp(node);
  }
  unsigned r = node->reg;
  // The hold precedes the free. One use is given up below although the instruction reading the
  // register is not emitted yet, and until then a reload for another operand must stay away from
  // it.
  hold_reg(r);
  // A di_reg value also occupies the partner register, so both are held; a reload into the partner
  // would destroy half of the value.
  if (r < xnoreg && opcode_arch == 0 && kind_of_register(r) == di_reg) hold_reg(regs[r].partner);
  if (is_fp_reg(r))
    free_fp_reg(r, kind_for(node->u.Dtype));
  else
    free_reg(r);
  return r;
}

// Returns an operand in a floating-point register, moving it there if it sits in a general one.
// Like reg(), which it calls first, it consumes one use of the node.
unsigned flt_reg(tree_node *node) {
  unsigned r = reg(node);
  if (r >= 32 && r <= 62) return r;
  Datatype t = result_type(node);
  reg_kind kind = kind_for(t);
  if (is_floating_type(t)) {
    // The value lives on in the floating-point register.
    unsigned f = get_free_fp_reg(node, kind, uint16_t(usage_count(r) + 1));
    move_to_dest(f, r, t);
    // Released whatever its count, since the remaining uses now belong to f through node->reg.
    force_free_reg(r);
    free_fp_reg(f, kind);
    node->reg = uint8_t(f);
    return f;
  }
  // A non-floating value is only copied: node->reg still names the general register, where later
  // readers find it. The copy is freed at once, so the caller must use it before allocating
  // another floating-point register.
  unsigned f = get_free_fp_reg(node, kind, 1);
  move_to_dest(f, r, t);
  free_fp_reg(f, kind);
  return f;
}

// Chooses the register for a node's result and records it in node->reg, which also marks the node
// as evaluated. The type comes from result_type, so comparing two doubles yields a general
// register.
unsigned get_dest(tree_node *node, unsigned target) {
  Datatype t = result_type(node);
  reg_kind kind = kind_for(t);
  unsigned r;
  if (target == xnoreg) {
    r = is_floating_type(t) ? get_free_fp_reg(node, kind, node->ref_count)
                            : get_free_reg(node, node->ref_count);
  } else if (is_fp_reg(target)) {
    // A floating-point target is honoured whatever the result type is.
    r = get_fp_reg(target, node, kind, 1);
  } else if (pair_model(node) && (target % 2 != 0 || target + 1 >= 32)) {
    // A pair must start on an even register with its second half below 32. A target of 5 or 31 is
    // refused, and a free register is taken instead.
    r = get_free_reg(node, node->ref_count);
  } else {
    r = get_reg(target, node, 1);
  }
  node->reg = uint8_t(r);
  return r;
}

// A target is passed down only when node and operand agree on whether they need a register pair;
// otherwise the operand picks its own register.
unsigned operand_target(const tree_node *node, const tree_node *operand, unsigned target) {
  return pair_model(node) == pair_model(operand) ? target : xnoreg;
}

void move_to_dest(unsigned dest, unsigned src, unsigned dtype) {
  if (dest == src) return;
  if (dest >= xnoreg || src >= xnoreg) internal_error(1414, kModule, msg_unknown_reg_type);
  bool dest_fp = is_fp_reg(dest), src_fp = is_fp_reg(src);
  // In both transfer directions the general register is the first operand of the instruction, so
  // src and dest swap places between the two calls. Only Qdt moves 64 bits across; every other
  // type uses the 32-bit form.
  if (!src_fp && dest_fp)
    emit_rr(dtype == Qdt ? zmtc1_d : zmtc1, src, dest);
  else if (src_fp && !dest_fp)
    emit_rr(dtype == Qdt ? zmfc1_d : zmfc1, dest, src);
  else if (src_fp && dest_fp)
    emit_rr(dtype == Rdt ? zmov_s : zmov_d, dest, src);
  else
    emit_rr(zmove, dest, src);
}

// Gives the caller a register it may overwrite, holding the value of r. If r has no uses left it
// is claimed in place without an instruction; otherwise the value is moved to a new one. Either
// way the caller owns one use and must free it.
unsigned copy(unsigned r) {
  if (usage_count(r) == 0 && is_available(r)) {
    get_reg(r, nullptr, 1);
    return r;
  }
  unsigned t = get_free_reg(nullptr, 1);
  if (t != r) emit_rr(zmove, t, r);
  return t;
}

// For comparisons Dtype describes the operands, not the outcome, so the result is given as Ldt;
// the address operators give Adt. Code that allocates a result register should ask here rather
// than read Dtype.
Datatype result_type(const tree_node *node) {
  switch (node->u.Opc) {
    case Uequ: case Ugeq: case Ugrt: case Uiequ: case Uigeq: case Uigrt: case Uileq:
    case Uiles: case Uineq: case Uinn: case Uleq: case Ules: case Ulnot: case Uneq: case Uodd:
      return Ldt;
    case Ulca: case Ulda: case Uldsp:
      return Adt;
    default:
      return node->u.Dtype;
  }
}

// General registers are 0 to 31 and floating-point register n is 32 + n, so $f20 is 52.
bool is_fp_reg(unsigned r) { return r >= 32 && r <= 63; }

bool is_floating_type(unsigned dtype) { return dtype == Qdt || dtype == Rdt || dtype == Xdt; }

bool is_parm_reg(unsigned r) {
  // Signed 64-bit arithmetic lets a count of zero give an empty range, 4 to 3. With four general
  // and two floating-point parameter registers the ranges are 4 to 7 and 44 to 46, that is $f12 to
  // $f14.
  int64_t v = r;
  return (v >= 4 && v <= 3 + int64_t(n_parm_regs)) ||
         (v >= 44 && v <= 42 + 2 * int64_t(n_fp_parm_regs));
}

bool in_parm_regs(unsigned r) { return is_parm_reg(r); }

bool is_saved_reg(unsigned r) {
  int64_t v = r;
  // These bounds match the loops in save_registers and must change together with them. Eight
  // general and six floating-point registers give 16 to 23 and 52 to 62; 30 and 31 count whatever
  // the counts are.
  return (v >= 16 && v <= 15 + int64_t(n_saved_regs)) || v == 30 || v == 31 ||
         (v >= 52 && v <= 50 + 2 * int64_t(n_saved_fp_regs));
}

namespace {

// Node visits a plain walk may make before it starts again remembering them.
constexpr uint64_t kPlainClean = uint64_t(1) << 20;

// Resetting is harmless to repeat, so the remembering walk simply starts
// over.  A node seen before has had, or is having, its operands and the rest
// of its chain walked.  False: the budget ran out.
bool clean_walk(tree_node *node, GraphWalk &walk) {
  for (; node != nullptr; node = node->next) {
    switch (walk.enter(node)) {
      case GraphWalk::kSeen: return true;
      case GraphWalk::kOverBudget: return false;
      case GraphWalk::kVisit: break;
    }
    node->reg = uint8_t(xnoreg);
    node->temp = 0;
    unsigned opc = node->u.Opc;
    bool label_like = opc == Uclab || opc == Uent || opc == Ulab || opc == Ucg2 || opc == Uaent;
    // Operands are walked by recursion and the chain by the loop, so long statement lists do not
    // deepen the stack. Neither link of a label-like node is followed, and for a jump op2 is left
    // out as well.
    if (!label_like && node->op1 != nullptr && !clean_walk(node->op1, walk)) return false;
    bool jump = opc == Ufjp || opc == Utjp || opc == Uujp || opc == Uxjp || opc == Uijp;
    if (!label_like && !jump && node->op2 != nullptr && !clean_walk(node->op2, walk)) return false;
  }
  return true;
}

}  // namespace

void clean_tree(tree_node *node) {
  // Without memory, a shared operand is walked once for every path that reaches it: if each node
  // uses the next one twice, some twenty levels exhaust the budget of 1,048,576 visits. The cheap
  // walk is tried first, and the remembering one restarts from the root.
  GraphWalk walk(kPlainClean);
  if (clean_walk(node, walk)) return;
  walk.remember();
  clean_walk(node, walk);
}

// Collects the registers that are live at a return: result, parameters and preserved registers.
// Register n sits at bit 31 - n, counted from the low end, and the floating-point mask is numbered
// the same way from $f0.
void return_livereg_masks(uint32_t &general, uint32_t &floating) {
  general = 0;
  floating = 0;
  if (has_aent) {
    // Alternate entries may return any type.
    general = livereg_bit(2);
    // The top four bits, $f0 to $f3.
    floating = 0xf0000000u;
  } else {
    switch (proc_result_type) {
      case Pdt:
        break;
      case Qdt: case Rdt: case Xdt:
        // The result register $f0 and its odd half.
        floating = livereg_bit(32) | livereg_bit(33);
        break;
      case Idt: case Kdt:
        // With 4-byte words a 64-bit integer result takes registers 2 and 3; with 8-byte words it
        // fits in 2.
        general = basicint ? livereg_bit(2) | livereg_bit(3) : livereg_bit(2);
        break;
      default:
        general = livereg_bit(2);
        break;
    }
  }
  // The list ends at null or at the first node whose offset2 is -1; entries behind such a node are
  // not looked at.
  for (tree_node *p = pdefs; p != nullptr && p->u.offset2 != -1; p = p->next) {
    if (p->u.Lexlev == 1) continue;
    unsigned r = parm_reg(p);
    if (r >= xnoreg) continue;
    uint32_t &mask = is_floating_type(p->u.Dtype) ? floating : general;
    mask |= livereg_bit(r);
    // An 8-byte parameter marks the following register too: one in 44 sets the bits of 44 and 45.
    if (p->u.Length == 8) mask |= livereg_bit(r + 1);
  }
  // Added whether or not the procedure touched these registers. Register 31 is not among them.
  general |= 0x0000ff0eu;   // 16-23, 28, 29, 30
  floating |= 0x00000fffu;  // $f20-$f31
}
