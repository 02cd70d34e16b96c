// Ucode instruction queries, answered from the ucode library's opcode table.
#include "ucquery.h"

int uopsize(unsigned opcode) {
  utabrec r;
  getutabrec(opcode, r);
  // The table counts four-byte words, so an instlength of 3 gives 12 bytes.
  return int(r.instlength) * 4;
}

bool hasblkno(const Bcrec &in) {
  utabrec r;
  getutabrec(unsigned(in.Opc), r);
  for (int k = 0; k < 10; ++k) {
    switch (r.format[k]) {
      case Sblockno:
        return true;
      case Slength:
        // For these two opcodes the length field holds the block number; zero means none, so the
        // scan goes on to the next format entry.
        if ((in.Opc == Ulab || in.Opc == Uldef) && in.Length != 0) return true;
        break;
      case Send:
        return false;
      default:
        break;
    }
  }
  return false;
}
