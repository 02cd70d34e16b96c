// The memory operand forms of ostrel: how an address (symbol, offset, base)
// is reached for loads, stores and la; the unaligned, doubleword and
// floating-point memory macros; and the floating-point immediate loads with
// their literal pools.
#pragma once

#include <cstdint>

// The parsers of the register-address class and of li.s/li.d/li.e; the
// current binasm record holds the operands.
void parseafra(unsigned opcode);
void parseafri_fp(unsigned opcode);

// The address-form expansion of one access with its operands given (symbol
// record or 0, base 64 for none); the alignment dispatch included.
void expand_address_form(unsigned opcode, unsigned rt, int32_t symbol, int32_t offset, unsigned base);

// Alignment codes: 0 byte, 1 halfword, 2 word, 3 doubleword.
int calc_worst_alignment(unsigned base, int32_t offset, int32_t symbol);
bool must_fix(int alignment, int needed);

void genunaligned(unsigned opcode, unsigned r, int32_t symbol, int32_t offset, unsigned base, unsigned f,
                  bool two_words);
void genfpunaligned(unsigned opcode, unsigned f, int32_t symbol, int32_t offset, unsigned base, int words);
void genfpmultiple(unsigned opcode, unsigned f, int32_t symbol, int32_t offset, unsigned base, int words,
                   bool doubleword_ok);
void gendouble(unsigned opcode, unsigned rt, int32_t symbol, int32_t offset, unsigned base);

// The "_gp" symbol record, entered as undefined on first use.
int32_t gp_symbol_record();
void reset_memmacros();
