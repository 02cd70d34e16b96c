// Calls, parameters and register variables: the code around a procedure
// call (Umst opens an argument list, Upar, Urpar, Upmov and Umpmv pass the
// arguments, Ucup and Uicuf call), and the books on the registers that hold
// variables and parameters (Uvreg, Uregs): which registers the prologue
// saves, which leave the allocation pool.
//
// The register each parameter and argument travels in is chosen before
// code selection (frame.h) and read back here with parm_reg.  The homing
// of the procedure's own parameter registers and the size of its save
// area are in parms.h.
#pragma once

#include "regs.h"
#include "tree.h"

// Argument registers whose value an Upmov copied into the argument area:
// each is loaded from its slot just before the call.
extern reg_set pmov_regs;

void clear_pmov_regs();
void save_pmov_reg(unsigned r);
// lw r, 4r - 16($sp) for each general argument register in pmov_regs.
void load_pmov_regs();

// A register variable (Uvreg): its register leaves the pool, or joins the
// save area when it is one the procedure must preserve.
void save_vreg(const tree_node *node);
// A parameter kept in a register variable: the value moves there from its
// argument register, or is loaded from its home in the argument area.
void load_parm_vreg(tree_node *node);
// The register in which the parameter whose bytes node covers arrives, 64
// when it arrives in memory or no parameter covers them.
unsigned pass_in_register(const tree_node *node);

// The register ranges a Uregs declares for the front end's variables.
void gen_regs(const tree_node *node);
