// Stand-ins for the phases that are not written yet, so that the driver
// runs whole: each section goes when its phase arrives.
//
// Label optimisation leaves the chain as it is; code selection emits
// nothing; a set operation reaching translation ends the run with an
// internal error naming it.
#include <string>
#include <string_view>

#include "phases.h"
#include "report.h"
#include "sets.h"

// ---- label optimisation ----

void labelopt(tree_node *, rt::Text &, bool, bool) {}

// ---- code selection ----

void init_eval() {}
void eval(tree_node *, unsigned) {}

// ---- set lowering ----

namespace {

[[noreturn]] void set_lowering_missing(const tree_node *n) {
  std::string message = "set operation not supported yet: ";
  std::string_view name = n->u.Opc < kUopcodeCount ? opc_name[n->u.Opc] : "?";
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  message += name;
  internal_error(3100, "translate", message);
}

}  // namespace

void lower_set_const(tree_node *n) { set_lowering_missing(n); }
void lower_set_compare(tree_node *n) { set_lowering_missing(n); }
bool lower_set_store(tree_node *s) { set_lowering_missing(s); }
bool lower_set_op(tree_node *n) { set_lowering_missing(n); }
