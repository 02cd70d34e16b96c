// What the ucode link asks of a ucode instruction without decoding it: its
// size in the binary stream and whether it carries a block number.
#pragma once

#include "ucode.h"

int uopsize(unsigned opcode);
bool hasblkno(const Bcrec &instruction);
