// quasp's mnemonic table: the four-character mnemonics of the text ucode
// form hashed into 263 slots with linear probing.
#pragma once

#include <cstdint>

#include "ucode.h"

namespace quasp {

inline constexpr int kOptabSize = 263;

struct OptabSlot {
  char name[4];  // four blanks: empty
  uint8_t opc;
};

extern OptabSlot optab[kOptabSize];

// The mnemonic of an opcode as the table enters it: the enumerator's name
// without its "U", upper case, blank-padded; null for the four opcodes the
// table leaves out (Ueof, Umovv, Ucg1, Ucg2).
const char *optab_name(unsigned opc);

int opchash(const char name[4]);
void enteroptab(unsigned opc, const char name[4]);
// Empties the table and enters the 137 mnemonics.
void initialize();
// The slot holding the mnemonic, or -1 when the table does not hold it.
int find_slot(const char name[4]);

}  // namespace quasp
