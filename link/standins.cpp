// What the later passes and the dynamic part give the driver and pass 1, as
// stand-ins until their own units replace them (no shared object defines
// anything), and the call of pass 2.
#include "diag.h"
#include "globals.h"
#include "messages.h"
#include "dynlist.h"
#include "layout.h"
#include "relocate.h"
#include "pass2.h"
#include "symtab2.h"
#include "telmar.h"

// Tests that stand in for the layout (inputs that are not objects) leave
// nothing laid out for pass 2 to write.
void pass2() {
  if (!test_layout_hook) pass2_driver();
}

