// The operand-form parsers of ostrel: each binasm instruction record goes to
// the parser of its opcode's operand class, which checks the record's form and
// produces the machine instructions (compare-and-branch, abs, dli and the
// double-word coprocessor moves are expanded here).
#pragma once

#include <cstdint>

void parseaf(unsigned opcode);       // class 0
void parseafri(unsigned opcode);     // class 2
void parseafrr(unsigned opcode);     // class 4
void parseafa(unsigned opcode);      // class 5
void parseafrrl(unsigned opcode, bool direct);  // class 6
void parseafrl(unsigned opcode);     // class 7
void parseafl(unsigned opcode);      // class 8
void parseaforrr(unsigned opcode);   // class 9
void parseafr(unsigned opcode);      // class 10
void parseafrii(unsigned opcode);    // class 12
void parseafrrrr(unsigned opcode);   // class 13

// The warning for $at used by an expansion under .set noat.
void macro_error();
// The high (carry-adjusted) or low (sign-extended) 16-bit part of a value.
int32_t disp(bool high, int32_t value);
// The two coprocessor moves of mtc1.d / mfc1.d.
void do_mtc1_d(unsigned op, unsigned rgen, unsigned rfp);

// An opcode a class parser does not know: the run-time's report, and the
// Internal severity so the run ends with status 1 and no object.
void operand_caseerror(int line);
