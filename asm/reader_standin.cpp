// STAND-IN until the statement reader joins this tree: the $at warning, the
// end-of-block request and the branch parser that MIPS I traps go through.
// Delete this file when the reader that defines them is merged (its branch
// parser then serves parse_trap_branch, see threereg.h).
#include "binasm.h"
#include "diag.h"
#include "emit.h"
#include "macros.h"
#include "opcodes.h"
#include "threereg.h"

bool endofbasicb = false;

void macro_error() { posterror("macro instruction used $at", "", kWarning); }

// Only the register compare branches a trap becomes without a macro.
void parse_trap_branch(binasm_rec &rec) {
  const unsigned op = rec.opcode();
  if (rec.form() == frrl && (op == zbeq || op == zbne)) {
    emitbene(asm2op[op], rec.reg1(), rec.reg2(), 0, rec.symno());
    endofbasicb = true;
    return;
  }
  assertion_failed("parse_trap_branch: compare branch", "ostrelstandin", 1);
}
