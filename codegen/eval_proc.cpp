// The operators that shape a procedure: entry, definitions, alternate
// entries, end, labels, case tables, locations, options, alias
// declarations, inline assembly and the directives that pass through; and
// the second generation of a procedure whose spill area turned out
// non-empty.
#include <cstring>
#include <string_view>

#include "emit.h"
#include "entry_exit.h"
#include "eval.h"
#include "eval_ops.h"
#include "eval_proc.h"
#include "globals.h"
#include "parms.h"
#include "pools.h"
#include "regs.h"
#include "report.h"
#include "temps.h"

tree_node *restart_statement;

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_def_mtype = "unknown memory type in DEF ucode";
constexpr std::string_view msg_short_table = "case table shorter than its length";
constexpr std::string_view msg_no_target = "case table entry without a target label";
constexpr std::string_view msg_no_restart = "second generation without its starting statement";

constexpr unsigned kFrameRegWithFp = 13;  // until Udef Tmt moves it to 30
constexpr unsigned kSavedFrameReg = 30;

// Flags of the entry's Extrnal byte.
constexpr uint8_t kGlobal = 0x01;
constexpr uint8_t kUseFp = 0x02;
constexpr uint8_t kNoEpilogue = 0x04;
constexpr uint8_t kStackCheck = 0x08;
constexpr uint8_t kLoadStackLimit = 0x10;
constexpr uint8_t kPrologue = 0x20;

int32_t round8(int32_t n) { return int32_t((int64_t(n) + 7) & ~int64_t(7)); }

// Values kept for the current procedure by this module alone.
struct proc_values {
  int32_t loc_file = 0;          // file of the latest .loc
  bool loc_file_set = false;
  bool is_global = false;
  bool no_epilogue = false;
  bool prologue_flag = false;
  bool fp13_was_pooled = false;  // register 13 was in the pool at the entry
};
proc_values proc;

// What the second generation starts from: the state of the first one when
// its statement loop reached the restart statement.  Everything emitted
// before that point (directives, case tables, the first .loc) is kept from
// the first generation, and the register manager is put back exactly as it
// was, so the second generation makes the same choices and the same
// temporaries as the first, only at their final offsets.
struct restart_state {
  bool taken = false;
  reg_entry regs_copy[reg_count];
  reg_list gp_free, gp_used, fp_free, fp_used;
  reg_set saved, fp_callee_saved;
  uint32_t noalias[32];
  bool noalias_on[32];
  bool first_loc;
  int32_t first_line, first_file, line;
  proc_values values;
  bool processing_args;
  int32_t move_cvt_flag;
  bool nor_flag;
  Uopcode op_nor;
  bool has_aent;
  int32_t tail_call_symbol;
  uint32_t call_gp, call_fp;
};
restart_state restart;

void take_restart_state() {
  save_i_ptrs();
  restart_state &r = restart;
  r.taken = true;
  std::memcpy(r.regs_copy, regs, sizeof regs);
  r.gp_free = gp_regs_free;
  r.gp_used = gp_regs_used;
  r.fp_free = fp_regs_free;
  r.fp_used = fp_regs_used;
  r.saved = saved_regs;
  r.fp_callee_saved = palvin_fp_callee_saved;
  std::memcpy(r.noalias, noalias_regs, sizeof noalias_regs);
  std::memcpy(r.noalias_on, noalias_on_off, sizeof noalias_on_off);
  r.first_loc = first_loc;
  r.first_line = first_line_number;
  r.first_file = first_file_number;
  r.line = current_line;
  r.values = proc;
  r.processing_args = processing_args;
  r.move_cvt_flag = move_cvt_flag;
  r.nor_flag = nor_flag;
  r.op_nor = op_nor;
  r.has_aent = has_aent;
  r.tail_call_symbol = tail_call_symbol;
  r.call_gp = call_gp_mask;
  r.call_fp = call_fp_mask;
}

void put_back_restart_state() {
  const restart_state &r = restart;
  std::memcpy(regs, r.regs_copy, sizeof regs);
  gp_regs_free = r.gp_free;
  gp_regs_used = r.gp_used;
  fp_regs_free = r.fp_free;
  fp_regs_used = r.fp_used;
  saved_regs = r.saved;
  palvin_fp_callee_saved = r.fp_callee_saved;
  std::memcpy(noalias_regs, r.noalias, sizeof noalias_regs);
  std::memcpy(noalias_on_off, r.noalias_on, sizeof noalias_on_off);
  first_loc = r.first_loc;
  first_line_number = r.first_line;
  first_file_number = r.first_file;
  current_line = r.line;
  proc = r.values;
  processing_args = r.processing_args;
  move_cvt_flag = r.move_cvt_flag;
  nor_flag = r.nor_flag;
  op_nor = r.op_nor;
  has_aent = r.has_aent;
  tail_call_symbol = r.tail_call_symbol;
  call_gp_mask = r.call_gp;
  call_fp_mask = r.call_fp;
}

// The entry's own declarations and directives, which the second generation
// does not evaluate again.  An alternate entry is not among them: its code
// depends on the final frame.
bool before_restart(unsigned opc) {
  switch (opc) {
    case Ubgn: case Uclab: case Ucomm: case Udef: case Uent: case Ulex: case Uloc: case Uoptn:
    case Uregs: case Usdef: case Ubgnb: case Uendb: case Updef: case Uunal: case Unop:
      return true;
    default:
      return false;
  }
}

tree_node *find_restart(tree_node *ent) {
  tree_node *s = ent->next;
  while (s != nullptr && before_restart(s->u.Opc)) {
    // A case table's entries belong to it.
    if (s->u.Opc == Uclab)
      for (int32_t i = 0; i < s->u.Length && s->next != nullptr; ++i) s = s->next;
    s = s->next;
  }
  return s;
}

// The text of an inline-assembly statement: the record carries it as its
// initial-value operand (where the ucode reader and tree building keep it).
std::string_view cia_text(const Bcrec &u) {
  const Valu &v = u.initval;
  if (v.Chars == nullptr || v.Ival <= 0) return {};
  return std::string_view(v.Chars, std::size_t(v.Ival));
}

void regenerate() {
  generate_again = true;
  restore_i_ptrs();
  int32_t t = round8(get_temp_area_size());
  frame_size += t;
  set_temps_area(-(frame_size - max_arg_build - saved_regs_size), t);
  temp_size = t;
  clean_tree(restart_statement);
  put_back_restart_state();
  init_temps();
  eval(restart_statement, xnoreg);
}

}  // namespace

void at_restart() {
  if (!generate_again && !restart.taken) take_restart_state();
}

// ---------------------------------------------------------------------------
// Entry, definitions, end

eval_flow eval_uent(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  tail_call_symbol = -1;
  vararg_index = -1;
  proc_stack_check = false;

  clear_saved_regs();
  init_regs();
  init_temps();
  reset_pool();
  std::memset(noalias_regs, 0, sizeof noalias_regs);
  std::memset(noalias_on_off, 0, sizeof noalias_on_off);
  pdefs = nullptr;

  use_real_fp_for_proc = use_real_fp_for_all || use_fp || (u.Extrnal & kUseFp) != 0;
  if (use_real_fp_for_proc) {
    frame_pointer = kFrameRegWithFp;
    proc.fp13_was_pooled = is_available(kFrameRegWithFp);
    remove_from_free_list(kFrameRegWithFp);
  } else {
    frame_pointer = 29;
    proc.fp13_was_pooled = false;
  }

  reg_set_clear(palvin_fp_callee_saved);
  if (ufsa || ufsm)
    for (int64_t r = 52; r <= 50 + 2 * int64_t(n_saved_fp_regs) && r < 64; ++r)
      reg_set_add(palvin_fp_callee_saved, unsigned(r));

  // Inline assembly that calls out needs the return address saved and an
  // argument area for its callee, as for any call: the procedure is no
  // leaf, even though translation counts no call for it.
  for (const tree_node *s = node->next; s != nullptr && s->u.Opc != Uend; s = s->next)
    if (s->u.Opc == Ucia && s->u.Lexlev != 0) pseudo_leaf = false;

  if (!generate_again) {
    saved_regs_size = frame_size = get_saved_regs_size(node);
    save_i_ptrs();
  }

  proc.is_global = (u.Extrnal & kGlobal) != 0;
  proc.no_epilogue = (u.Extrnal & kNoEpilogue) != 0;
  proc.prologue_flag = (u.Extrnal & kPrologue) != 0;
  proc_stack_check = (u.Extrnal & kStackCheck) != 0;
  proc.loc_file_set = false;

  local_var_size = max_arg_build = temp_size = 0;
  load_stack_limit = false;
  curlev = u.Lexlev;
  entry_point_index = u.I1;

  if ((u.Extrnal & kLoadStackLimit) != 0) {
    load_stack_limit = true;
    stack_limit_bn = 0;
    // Register 23 keeps the limit; its save slot belongs to the save area,
    // where the spill area's placement counts it.
    if (!generate_again) {
      saved_regs_size += 4;
      frame_size += 4;
    }
    reg_set_add(saved_regs, 23);
  }
  int32_t rounded = round8(frame_size);
  if (!generate_again) saved_regs_size += rounded - frame_size;
  frame_size = rounded;

  restart = restart_state{};
  restart_statement = find_restart(node);
  proc_result_type = u.Dtype;
  has_aent = false;

  if (first_ent) {
    first_ent = false;
    if (resident_text) demit_dir0(irestext, 0);
  }
  return eval_flow::go_on;
}

eval_flow eval_uaent(tree_node *&node, unsigned) {
  unhome_parms();
  has_aent = true;
  gen_entry(node->u.I1, node->u.Lexlev, frame_size, local_var_size, temp_size, saved_regs_size);
  return eval_flow::go_on;
}

eval_flow eval_udef(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  switch (u.Mtype) {
    case Mmt:
      local_var_size = round8(u.Length);
      if (!generate_again) frame_size += local_var_size;
      break;
    case Pmt:
      pdefs = node->op1;
      home_parms(vararg_index);
      break;
    case Tmt:
      if (use_real_fp_for_proc) {
        // The frame pointer moves to a register the callees preserve.
        if (proc.fp13_was_pooled) add_to_free_list(kFrameRegWithFp);
        reg_set_add(saved_regs, kSavedFrameReg);
        frame_pointer = kSavedFrameReg;
        frame_size += 8;
        saved_regs_size += 8;
      }
      if (!pseudo_leaf) {
        reg_set_add(saved_regs, 31);
        max_arg_build = round8(u.Length);
        if (!generate_again) frame_size += max_arg_build;
      }
      break;
    default:
      internal_error(4125, kModule, msg_def_mtype);
  }
  return eval_flow::go_on;
}

eval_flow eval_uend(tree_node *&node, unsigned) {
  check_no_used();
  if (generate_again) return eval_flow::leave;
  if (get_temp_area_size() != 0) {
    // Spills happen only in statements from the restart statement on.
    if (restart_statement == nullptr || !restart.taken)
      internal_error(4190, kModule, msg_no_restart);
    regenerate();
  }
  generate_again = false;
  output_pool();
  if (tail_call_symbol == -1) {
    uint32_t general, floating;
    return_livereg_masks(general, floating);
    emit_regmask(ilivereg, general, floating);
  }
  gen_entry_exit(entry_point_index, proc.is_global, curlev, frame_size, local_var_size,
                 first_file_number, first_line_number, proc.no_epilogue, proc_stack_check,
                 load_stack_limit, temp_size, proc.prologue_flag, saved_regs_size,
                 tail_call_symbol);
  if (tail_call_symbol != -1) emit_a(zj, tail_call_symbol, 0);
  emit_dir0(iend, node->u.I1);
  restart_statement = nullptr;
  return eval_flow::leave;
}

eval_flow eval_ustp(tree_node *&, unsigned) { return eval_flow::leave; }

// ---------------------------------------------------------------------------
// Locations, options, alias declarations, version

eval_flow eval_uloc(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  current_line = u.Length;
  if (first_loc) {
    // The entry sequence carries the procedure's first location.
    first_line_number = u.Length;
    first_file_number = u.I1;
    first_loc = false;
    proc.loc_file = u.I1;
    proc.loc_file_set = true;
    return eval_flow::go_on;
  }
  if ((!proc.loc_file_set || u.I1 != proc.loc_file) && ascii_out) {
    emit_file(u.I1, false);
    proc.loc_file = u.I1;
    proc.loc_file_set = true;
  }
  emit_dir2(iloc, 0, u.I1, u.Length);
  return eval_flow::go_on;
}

eval_flow eval_uoptn(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  if (u.I1 == 1) vararg_index = u.Length / 4;
  else if (u.I1 == 2) stack_limit_bn = u.Length;
  return eval_flow::go_on;
}

eval_flow eval_uunal(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  unsigned a = u.Dtype, b = u.Mtype;
  bool pair = a < 32 && b < 32;
  if (u.Lexlev != 0) {
    if (pair) {
      noalias_regs[a] |= 1u << b;
      noalias_regs[b] |= 1u << a;
    }
    emit_alias(inoalias, a, b);
  } else {
    if (pair && (noalias_regs[a] & (1u << b)) != 0) {
      noalias_regs[a] &= ~(1u << b);
      noalias_regs[b] &= ~(1u << a);
    }
    emit_alias(ialias, a, b);
  }
  return eval_flow::go_on;
}

eval_flow eval_ubgn(tree_node *&node, unsigned) {
  demit_dir2(iverstamp, 0, node->u.Length, node->u.offset);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Labels and case tables

eval_flow eval_ulab(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  check_no_used();
  if (u.Lexlev != 1) define_label(u.I1);
  if (u.Length != 0) {
    if (has_cia_in_file && (u.Lexlev & 2) != 0) define_exception_label(u.Length);
    emit_dir0(ilab, u.Length);
  }
  if ((u.Lexlev & 1) != 0) {
    // Reached from elsewhere with the frame in register 2.
    emit_rri(reversed_stack ? zsubu : zaddu, frame_pointer, 2, -frame_size);
  }
  return eval_flow::go_on;
}

eval_flow eval_uclab(tree_node *&node, unsigned) {
  const Bcrec &u = node->u;
  if (u.Length == 0) return eval_flow::go_on;
  emit_dir0(irdata, 0);
  define_label(u.I1);
  for (int32_t i = 0; i < u.Length; ++i) {
    if (node->next == nullptr) internal_error(5801, kModule, msg_short_table);
    node = node->next;
    if (node->op2 == nullptr) internal_error(5802, kModule, msg_no_target);
    emit_dir_ll(node->op2->u.I1, 0);
  }
  emit_dir0(itext, 0);
  return eval_flow::go_on;
}

// ---------------------------------------------------------------------------
// Directives and inline assembly

eval_flow eval_ubgnb(tree_node *&node, unsigned) {
  emit_dir0(ibgnb, node->u.I1);
  return eval_flow::go_on;
}

eval_flow eval_uendb(tree_node *&node, unsigned) {
  emit_dir0(iendb, node->u.I1);
  return eval_flow::go_on;
}

eval_flow eval_ulbdy(tree_node *&node, unsigned) {
  emit_loopno(node->u.I1, node->u.Lexlev);
  return eval_flow::go_on;
}

eval_flow eval_ucia(tree_node *&node, unsigned) {
  check_no_used();
  // Inline assembly that calls out needs the return address saved.
  if (node->u.Lexlev != 0) reg_set_add(saved_regs, 31);
  emit_rfi(zcia, xnoreg, cia_text(node->u));
  return eval_flow::go_on;
}

eval_flow eval_ucomm(tree_node *&, unsigned) { return eval_flow::go_on; }

eval_flow eval_unop(tree_node *&, unsigned) { return eval_flow::go_on; }
