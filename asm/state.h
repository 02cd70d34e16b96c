// Start-up of the assembler's state as a whole: every global to its default
// and the tables built, so tests (and the driver) begin from one known state.
#pragma once

// Globals to their defaults, the opcode tables for the current isa, an empty
// block buffer and block list.  The driver sets options in between with
// reset_globals first and build_tables after.
void reset_assembler();
void build_tables();
