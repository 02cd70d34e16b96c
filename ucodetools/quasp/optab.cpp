// quasp's mnemonic table, hashed and probed as the listing tool has always
// done it, so that a mnemonic maps back to its opcode in a few steps.
#include "optab.h"

#include <cstring>

namespace quasp {

OptabSlot optab[kOptabSize];

namespace {

// By opcode value; the enumerators' names without their leading "U".
constexpr const char *kNames[kUopcodeCount] = {
    "ABS ", "ADD ", "ADJ ", "AND ", "BGN ", "CHKH", "CHKL", "CHKN", "CHKT", "CLAB", "COMM",
    "CSYM", "CUP ", "CVT ", "CVTL", "CIA ", "DEC ", "DEF ", "DIF ", "DIV ", "DUP ", "END ",
    "ENT ", nullptr /* Ueof */, "EQU ", "ESYM", "FJP ", "GEQ ", "FILL", "GRT ", "GSYM",
    "ICUF", "IDX ", "IEQU", "IGEQ", "IGRT", "ILDA", "ILEQ", "ILES", "ILDV", "ILOD", "INC ",
    "INEQ", "INIT", "INN ", "INT ", "IOR ", "ISLD", "ISST", "ISTR", "ISTV", "IXA ", "LAB ",
    "LCA ", "LDA ", "LDC ", "BSUB", "LEQ ", "LES ", "LEX ", "LNOT", "LOC ", "LOD ", "LSYM",
    "MAX ", "MIN ", "MOD ", "MOV ", "MPY ", "MST ", "MUS ", "NEG ", "NEQ ", "NOT ", "OPAR",
    "ODD ", "OPTN", "PAR ", "PMOV", "POP ", "REGS", "RET ", "RLOD", "RND ", "RSTR", "SDEF",
    "SGS ", "SHL ", "SHR ", "SQR ", "STP ", "STR ", "SUB ", "SWP ", "TJP ", "UJP ", "UNI ",
    "LBGN", "LBDY", "LTRM", "LEND", "CLBD", "CUBD", "LBD ", "UBD ", nullptr /* Umovv */,
    "VREG", "XJP ", "XOR ", "BGNB", "ENDB", "PDEF", "REM ", "SQRT", "RLDC", "RLDA", "IJP ",
    nullptr /* Ucg1 */, nullptr /* Ucg2 */, "AENT", "RPAR", "MPMV", "AOS ", "LDSP", "STSP",
    "ASYM", "LDAP", "LDEF", "FSYM", "UNAL", "TPEQ", "TPNE", "TPLT", "TPGT", "TPLE", "TPGE",
    "TYP ", "CTRL", "STEP", "HSYM", "NOP ",
};

bool is_empty(const OptabSlot &s) { return std::memcmp(s.name, "    ", 4) == 0; }

}  // namespace

const char *optab_name(unsigned opc) { return opc < kUopcodeCount ? kNames[opc] : nullptr; }

int opchash(const char name[4]) {
  auto c = [&](int i) { return int(static_cast<unsigned char>(name[i])); };
  return (((c(1) * 4 + c(0)) * 8 + c(2) + c(3)) * 8) % kOptabSize;
}

void enteroptab(unsigned opc, const char name[4]) {
  int i = opchash(name);
  while (!is_empty(optab[i])) i = (i + 1) % kOptabSize;
  std::memcpy(optab[i].name, name, 4);
  optab[i].opc = uint8_t(opc);
}

void initialize() {
  for (OptabSlot &s : optab) {
    std::memcpy(s.name, "    ", 4);
    s.opc = 0;
  }
  for (unsigned opc = 0; opc < kUopcodeCount; opc++)
    if (kNames[opc]) enteroptab(opc, kNames[opc]);
}

// An empty slot ends the probe; four blanks never name an opcode, so a
// blank mnemonic is not taken for the empty slot it stops at.
int find_slot(const char name[4]) {
  int i = opchash(name);
  for (int steps = 0; steps < kOptabSize; steps++) {
    if (is_empty(optab[i])) return -1;
    if (std::memcmp(optab[i].name, name, 4) == 0) return i;
    i = (i + 1) % kOptabSize;
  }
  return -1;
}

}  // namespace quasp
