// Jump optimisation: empty delay slots of j and jal filled with the first
// instruction at the destination once all text is relocated.
#pragma once

#include <cstdint>

// Fills the slots in every ordinary object's relocated text and writes
// that text to the output's .text.
void jmpopt();
// The word of output text at `address` (target order, as in the output):
// 1 and *word when the address lies in the output text, else 0.
int get_text(uint32_t address, uint32_t *word);
// 1 when the instruction (host order) may be copied into a delay slot.
int jmpopt_instr(uint32_t instruction);
