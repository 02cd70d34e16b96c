// Code selection: the evaluation of one procedure's statement chain into
// binasm records, and the protocol every operator handler follows.
//
// eval walks the statements in order and evaluates each expression tree
// bottom-up.  An expression handler evaluates its operands with eval, takes
// their registers with reg or flt_reg (which consume one use each), claims
// its result register with get_dest, emits its instructions and leaves the
// result in node->reg with the node's ref_count as its use count.  A shared
// value (ref_count 2 or more) is computed once into a register the
// allocator chooses; each later eval of the node only touches its register
// (reloading it when it was spilled).
//
// The dispatch of every ucode operator to its handler lives in eval.cpp,
// the handlers' declarations in eval_ops.h.
#pragma once

#include <cstdint>

#include "regs.h"
#include "tree.h"
#include "ucode.h"

// ---- the protocol ----

// Evaluates the statement chain starting at node (or one expression, whose
// value is then in node->reg).  target: the register the caller would like
// the value in, or 64.
void eval(tree_node *node, unsigned target);
// Before each procedure.
void init_eval();

// The register of an evaluated operand, consuming one use.  A value that
// was spilled is reloaded first, never into a register an earlier reg() of
// the same node handed out; the register returned is held (hold_reg) until
// code selection starts or finishes another node, so that nothing emitted
// before the instruction that reads it overwrites it.
unsigned reg(tree_node *node);
// Like reg, but always a floating-point register: a value in a general
// register is moved over first.
unsigned flt_reg(tree_node *node);
// Chooses and claims the result register of node, stores it in node->reg.
// A general target that cannot start a register pair is no place for a
// 64-bit value under the 32-bit model: the manager chooses instead, and
// the caller moves the value where it wants it.
unsigned get_dest(tree_node *node, unsigned target);
// The target an operand's evaluation may aim at: the node's own target when
// the operand's value takes the same registers as the node's (both a pair,
// or both one register), else none.  A comparison of two pairs leaves a
// truth value in one register; its pair operands must not be built in the
// register meant for that value (and in the register above it).
unsigned operand_target(const tree_node *node, const tree_node *operand, unsigned target);
// dest := src, by the classes of the two registers.
void move_to_dest(unsigned dest, unsigned src, unsigned dtype);
// A register holding r's value that the caller may advance: r itself when
// nothing else uses it, else a fresh copy.
unsigned copy(unsigned r);
// Ldt for comparisons and tests, Adt for addresses, else u.Dtype.
Datatype result_type(const tree_node *node);

bool is_fp_reg(unsigned r);
bool is_floating_type(unsigned dtype);
// The argument registers (general 4.., floating $f12..).
bool is_parm_reg(unsigned r);
bool in_parm_regs(unsigned r);
// Registers a procedure must preserve for its caller.
bool is_saved_reg(unsigned r);

// Resets reg and temp of every node of the chain, for a second generation.
void clean_tree(tree_node *node);

// The kind of a floating-point register holding a value of each type.
extern const reg_kind reg_kind_tab[kDatatypeCount];

// The masks of the `.livereg` written at a return: the result registers,
// the parameter registers still live, and the registers every procedure
// preserves.  Used at the procedure's end and where a jump to the end
// becomes the return itself.
void return_livereg_masks(uint32_t &general, uint32_t &floating);

// A register as a `.livereg` bit: register r of its class at bit 31 - r % 32.
inline constexpr uint32_t livereg_bit(unsigned r) { return 0x80000000u >> (r % 32); }

// ---- state of the procedure being generated ----

extern bool first_loc;  // no Uloc seen yet in this procedure
extern int32_t first_line_number;
extern int32_t first_file_number;
extern bool generate_again;  // the body is being generated a second time

extern int32_t saved_regs_size;  // bytes of the register save area
extern int32_t local_var_size;   // local area, a multiple of 8
extern int32_t max_arg_build;    // outgoing argument area, a multiple of 8
extern int32_t temp_size;        // spill area, a multiple of 8

extern bool use_real_fp_for_proc;  // the procedure has a frame pointer
extern bool load_stack_limit;      // the stack limit is loaded at entry
extern int32_t curlev;             // lexical level of the procedure
extern int32_t entry_point_index;  // its symbol
extern bool has_aent;              // it has an alternate entry
extern tree_node *pdefs;           // its Updef list (linked by next)

// noalias_regs[a] bit b: registers a and b hold pointers that do not alias.
extern uint32_t noalias_regs[32];
// Alias declarations made for one indirect access.
extern bool noalias_on_off[32];

extern bool processing_args;  // between a Umst and its call
extern int32_t move_cvt_flag; // node number of a conversion left in an fp register, -1 none
extern bool nor_flag;         // the next Uior is emitted as nor
extern Uopcode op_nor;

// Kept for the procedure by code selection and shared with the operator
// handlers: the symbol a tail call jumps to (-1: none), the `.livereg`
// masks of the call being built, the procedure's result type, whether its
// stack allocations check the stack limit, and the first variable-argument
// word (-1: none).
extern int32_t tail_call_symbol;
extern uint32_t call_gp_mask;
extern uint32_t call_fp_mask;
extern Datatype proc_result_type;
extern bool proc_stack_check;
extern int32_t vararg_index;
