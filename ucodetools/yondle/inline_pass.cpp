// yondle's inline pass as it stands until calls are integrated: every
// procedure with a body goes to the output in postorder, its records as
// read, less the symbol definitions, size records and initialisations that
// the first pass already placed outside the procedures.
#include "ucode.h"
#include "yondle.h"

namespace yondle {

namespace {

bool left_out(uint8_t op) {
  switch (op) {
    case Ucsym: case Uesym: case Ugsym: case Ulsym: case Uasym: case Ufsym: case Uhsym:
    case Usdef: case Uinit:
      return true;
    default:
      return false;
  }
}

}  // namespace

void inline_pass() {
  for (procedure_rec *p = g.postorder_chain; p; p = p->postorder_next) {
    if (p->start == kNoPos) continue;
    g.copy_start = p->start;
    // Every procedure with a start reached its Uend in the first pass.
    for (upos r = p->start;; ) {
      const uint8_t op = at(r)[0];
      const upos n = next_u(r);
      if (left_out(op)) {
        copy_to(r);
        g.copy_start = n;
      }
      if (op == Uend) {
        copy_to(n);
        break;
      }
      r = n;
    }
  }
}

}  // namespace yondle
