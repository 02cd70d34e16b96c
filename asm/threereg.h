// The operand-form parser of binasm's three-register instructions: decodes
// one code record and emits its machine instruction or expands its macro.
#pragma once

#include "binasm.h"

// Expands one code record of the three-register class.  A MIPS I trap
// rewrites the record in place into the branch it becomes.
void parseafrrr(binasm_rec &rec);

// The trap-to-branch opcode of a MIPS I trap (0 for others).
unsigned trap_to_branch(unsigned opcode);

// The statement reader's parser of rrl/ril branch records, given the record
// with a relative target in its symbol field (the reader supplies it).
void parse_trap_branch(binasm_rec &rec);
