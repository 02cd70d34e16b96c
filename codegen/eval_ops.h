// The handlers of the ucode operators, one per operator that code
// selection handles, as the dispatch table of eval.cpp calls them.
//
// A handler gets the node being evaluated and the register the caller
// would like its value in (64: none).  It answers whether eval goes on
// with the next statement or leaves at once.  A statement handler that
// consumes the statements after it (a case table) advances `node` to the
// last one it consumed; no other handler changes it.
//
// Each family is defined in the module that selects its code.  A family
// whose module is not written yet is defined in eval_pending.cpp, where
// every handler ends the run with an internal error naming its operator;
// a module that arrives removes its entries from there.
#pragma once

#include "tree.h"

enum class eval_flow { go_on, leave };

using eval_handler = eval_flow (*)(tree_node *&node, unsigned target);

// ---- procedure shape, locations, labels, directives (eval_proc.cpp) ----
eval_flow eval_uloc(tree_node *&node, unsigned target);
eval_flow eval_uoptn(tree_node *&node, unsigned target);
eval_flow eval_uunal(tree_node *&node, unsigned target);
eval_flow eval_ubgn(tree_node *&node, unsigned target);
eval_flow eval_uent(tree_node *&node, unsigned target);
eval_flow eval_uaent(tree_node *&node, unsigned target);
eval_flow eval_uend(tree_node *&node, unsigned target);
eval_flow eval_udef(tree_node *&node, unsigned target);
eval_flow eval_ulab(tree_node *&node, unsigned target);
eval_flow eval_uclab(tree_node *&node, unsigned target);
eval_flow eval_ubgnb(tree_node *&node, unsigned target);
eval_flow eval_uendb(tree_node *&node, unsigned target);
eval_flow eval_ulbdy(tree_node *&node, unsigned target);
eval_flow eval_ucia(tree_node *&node, unsigned target);
eval_flow eval_ucomm(tree_node *&node, unsigned target);
eval_flow eval_unop(tree_node *&node, unsigned target);
eval_flow eval_ustp(tree_node *&node, unsigned target);

// ---- calls, parameters and register variables ----
eval_flow eval_uregs(tree_node *&node, unsigned target);
eval_flow eval_uvreg(tree_node *&node, unsigned target);
eval_flow eval_umst(tree_node *&node, unsigned target);
eval_flow eval_upar(tree_node *&node, unsigned target);
eval_flow eval_urpar(tree_node *&node, unsigned target);
eval_flow eval_upmov(tree_node *&node, unsigned target);
eval_flow eval_umpmv(tree_node *&node, unsigned target);
eval_flow eval_ucup(tree_node *&node, unsigned target);
eval_flow eval_uicuf(tree_node *&node, unsigned target);

// ---- expression operators ----
eval_flow eval_uabs(tree_node *&node, unsigned target);
eval_flow eval_uneg(tree_node *&node, unsigned target);
eval_flow eval_unot(tree_node *&node, unsigned target);
eval_flow eval_ulnot(tree_node *&node, unsigned target);
eval_flow eval_usqrt(tree_node *&node, unsigned target);
eval_flow eval_uadd(tree_node *&node, unsigned target);
eval_flow eval_usub(tree_node *&node, unsigned target);
eval_flow eval_umpy(tree_node *&node, unsigned target);
eval_flow eval_udiv(tree_node *&node, unsigned target);
eval_flow eval_urem(tree_node *&node, unsigned target);
eval_flow eval_umod(tree_node *&node, unsigned target);
eval_flow eval_uand(tree_node *&node, unsigned target);
eval_flow eval_uior(tree_node *&node, unsigned target);
eval_flow eval_uxor(tree_node *&node, unsigned target);
eval_flow eval_ushl(tree_node *&node, unsigned target);
eval_flow eval_ushr(tree_node *&node, unsigned target);
eval_flow eval_uequ(tree_node *&node, unsigned target);
eval_flow eval_uneq(tree_node *&node, unsigned target);
eval_flow eval_ugeq(tree_node *&node, unsigned target);
eval_flow eval_ugrt(tree_node *&node, unsigned target);
eval_flow eval_uleq(tree_node *&node, unsigned target);
eval_flow eval_ules(tree_node *&node, unsigned target);
eval_flow eval_umax(tree_node *&node, unsigned target);
eval_flow eval_umin(tree_node *&node, unsigned target);
eval_flow eval_uldc(tree_node *&node, unsigned target);
eval_flow eval_ulda(tree_node *&node, unsigned target);
eval_flow eval_ulca(tree_node *&node, unsigned target);
eval_flow eval_ucg1(tree_node *&node, unsigned target);
eval_flow eval_ucg2(tree_node *&node, unsigned target);
eval_flow eval_utyp(tree_node *&node, unsigned target);
eval_flow eval_uldsp(tree_node *&node, unsigned target);
eval_flow eval_ustsp(tree_node *&node, unsigned target);
eval_flow eval_uaos(tree_node *&node, unsigned target);

// ---- branches, traps and checks ----
eval_flow eval_utjp(tree_node *&node, unsigned target);
eval_flow eval_ufjp(tree_node *&node, unsigned target);
eval_flow eval_uujp(tree_node *&node, unsigned target);
eval_flow eval_uijp(tree_node *&node, unsigned target);
eval_flow eval_uxjp(tree_node *&node, unsigned target);
eval_flow eval_uchkt(tree_node *&node, unsigned target);
eval_flow eval_uchkn(tree_node *&node, unsigned target);
eval_flow eval_uchkh(tree_node *&node, unsigned target);
eval_flow eval_uchkl(tree_node *&node, unsigned target);
eval_flow eval_ucvtl(tree_node *&node, unsigned target);
eval_flow eval_utpeq(tree_node *&node, unsigned target);
eval_flow eval_utpne(tree_node *&node, unsigned target);
eval_flow eval_utplt(tree_node *&node, unsigned target);
eval_flow eval_utpgt(tree_node *&node, unsigned target);
eval_flow eval_utple(tree_node *&node, unsigned target);
eval_flow eval_utpge(tree_node *&node, unsigned target);

// ---- loads and stores ----
eval_flow eval_ulod(tree_node *&node, unsigned target);
eval_flow eval_ustr(tree_node *&node, unsigned target);
eval_flow eval_uilod(tree_node *&node, unsigned target);
eval_flow eval_uisld(tree_node *&node, unsigned target);
eval_flow eval_uistr(tree_node *&node, unsigned target);
eval_flow eval_uisst(tree_node *&node, unsigned target);

// ---- block moves and block comparisons ----
eval_flow eval_umov(tree_node *&node, unsigned target);
eval_flow eval_uiequ(tree_node *&node, unsigned target);
eval_flow eval_uigeq(tree_node *&node, unsigned target);
eval_flow eval_uigrt(tree_node *&node, unsigned target);
eval_flow eval_uileq(tree_node *&node, unsigned target);
eval_flow eval_uiles(tree_node *&node, unsigned target);
eval_flow eval_uineq(tree_node *&node, unsigned target);

// ---- conversions ----
eval_flow eval_ucvt(tree_node *&node, unsigned target);
eval_flow eval_urnd(tree_node *&node, unsigned target);

// Every operator no handler takes: the internal error "unexpected u-code".
eval_flow eval_unexpected(tree_node *&node, unsigned target);

// The handler the dispatch table holds for an operator (any value 0-255).
eval_handler eval_handler_of(unsigned opc);

// Stands h in for the handler of opc until the returned handler is put
// back; for tests that need an operator whose module is not in the build.
eval_handler replace_eval_handler(unsigned opc, eval_handler h);

// The operator's enumeration name in lower case ("uadd"), as the trace
// and the internal errors of eval_pending.cpp show it.
const char *uopcode_name(unsigned opc);
