// The whole-state reset of the assembler.
#include "state.h"

#include "bbinst.h"
#include "memmacros.h"
#include "blocks.h"
#include "globals.h"
#include "opcodes.h"
#include "reloc.h"
#include "symbols.h"
#include "alias.h"
#include "objwriter.h"
#include "stglue.h"
#include "branchopt.h"
#include "reorg.h"
#include "scheduler.h"
#include "timing.h"

void build_tables() { build_opcode_tables(); }

void reset_assembler() {
  reset_globals();
  // Must follow reset_globals, since the tables are built for the current isa and would otherwise
  // reflect the previous run's setting.
  build_tables();
  free_inst_heap();
  reset_blocks();
  reset_pre_reorder_peepholes();
  // Rewinding these indices empties the block buffer without wiping its entries.
  bbindex = num_pseudo = last_instr_bbindex = 0;
  regs_defd = xbblive = xliveout = RegSet{{0, 0}};
  br_j = 0;
  anylabel = false;
  reset_symbols();
  reset_memmacros();
  reset_relocations();
  do_init_noalias();
  reset_stglue();
  reset_objwriter();
  reset_reorg();
  reset_branchopt();
  reset_timing();
  // Unit state is cleared at every schedule anyway; this covers records that outlive a block.
  reset_sched();
}
