// The analysis of one procedure (dd_main) and its walk over the loop nests.
#include "phases.h"

#include "ddbldgr.h"
#include "dddump.h"
#include "globals.h"
#include "loops.h"
#include "norm.h"
#include "uctree.h"


void build_loop_graph(int32_t curr_do) {
  // Siblings are walked in a loop and only children recursively, so the
  // depth of the walk is the depth of the nest.
  while (curr_do != -1) {
    const dd_loop_struct &l = dd_loop_array[curr_do];
    if (l.ignore_loop) {
      build_loop_graph(l.child);
    } else {
      dd_bldgr(curr_do, 1);
      if (debug(dbg_ddmain)) dd_dump_graph(curr_do);
    }
    curr_do = l.sibling;
  }
}

void dd_main() {
  st_norm(dd_next_do);
  uc_build_branch_info();
  bb_main();
  if (dd_next_do > 0) build_loop_graph(0);
}
