// The opcode table: one row per opcode, the single source of each
// instruction's operands, binary length, constant word and stack effect.
#include <cstring>

#include "ucode.h"
#include "internal.h"

namespace {

// Describes every opcode in one constexpr table and derives two lookups from it. The first is
// kInfo, built and checked by the compiler and read through op_info, which needs no set-up. The
// second is utab, a writable array that uini fills at run time and getutabrec copies from, so uini
// has to run before getutabrec gives real rows. Both are indexed by opcode value, and both treat
// nameless or out-of-range opcodes as one word long with no constant. A change to a row reaches
// both lookups, and the static_asserts stop the build when row order or constant placement no
// longer fits.
struct Row {
  Uopcode opc;
  // Four characters, padded with blanks as in "ABS ", because uini copies exactly four bytes
  // whatever the mnemonic's real length.
  const char *name;  // nullptr: the opcode has no entry
  // Slots after the listed operands are value-initialised and mean nothing, so a scan has to stop
  // at Send. INIT is the longest list: nine operands and Send fill all ten slots, so it cannot
  // take another operand without a larger array here and in the loops that count to ten.
  uoperand ops[10];
  // Only length and hasconst go into both lookups; attr, pops and pushes reach callers through
  // utab alone. length counts words, without the characters a string constant may bring along.
  uint8_t length, attr, hasconst, pops, pushes;
};

// Every operand list is closed by Send (none has ten operands).
constexpr Row kRows[kUopcodeCount] = {
    {Uabs,   "ABS ", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Uadd,   "ADD ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Uadj,   "ADJ ", {Sdtype, Soffset, Slength, Send}, 4, 1, 0, 1, 1},
    {Uand,   "AND ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ubgn,   "BGN ", {Sblockno, Slength, Soffset, Send}, 4, 0, 0, 0, 0},
    {Uchkh,  "CHKH", {Sdtype, Ssomenumber, Send}, 2, 1, 0, 1, 1},
    {Uchkl,  "CHKL", {Sdtype, Ssomenumber, Send}, 2, 1, 0, 1, 1},
    {Uchkn,  "CHKN", {Send}, 1, 1, 0, 1, 1},
    {Uchkt,  "CHKT", {Send}, 1, 1, 0, 1, 0},
    {Uclab,  "CLAB", {Slabel0, Slength, Send}, 3, 0, 0, 0, 0},
    {Ucomm,  "COMM", {Scomment, Send}, 3, 0, 1, 0, 0},
    {Ucsym,  "CSYM", {Sblockno, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Ucup,   "CUP ", {Sdtype, Slexlev, Sblockno, Spop, Spush, Sexternal, Send}, 3, 0, 0, 0, 0},
    {Ucvt,   "CVT ", {Sdtype, Sdtype2, Send}, 3, 1, 0, 1, 1},
    {Ucvtl,  "CVTL", {Sdtype, Ssomenumber, Send}, 2, 1, 0, 1, 1},
    {Ucia,   "CIA ", {Sdtype, Slength, Slexlev, Soffset, Soffset2, Sinitval, Send}, 6, 0, 1, 0, 0},
    {Udec,   "DEC ", {Sdtype, Ssomenumber, Send}, 2, 1, 0, 1, 1},
    {Udef,   "DEF ", {Smtype, Slength, Send}, 3, 0, 0, 0, 0},
    {Udif,   "DIF ", {Sdtype, Slength, Send}, 3, 1, 0, 2, 1},
    {Udiv,   "DIV ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Udup,   "DUP ", {Sdtype, Send}, 1, 0, 0, 0, 1},
    {Uend,   "END ", {Sblockno, Send}, 2, 0, 0, 0, 0},
    {Uent,   "ENT ", {Sdtype, Slexlev, Sblockno, Spop, Spush, Sexternal, Send}, 3, 0, 0, 0, 0},
    {Ueof,   nullptr, {}, 1, 0, 0, 0, 0},  // 23: no entry
    {Uequ,   "EQU ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Uesym,  "ESYM", {Sblockno, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Ufjp,   "FJP ", {Slabel1, Slexlev, Send}, 2, 0, 0, 1, 0},
    {Ugeq,   "GEQ ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ufill,  "FILL", {Sdtype, Ssomenumber, Slength, Send}, 3, 0, 0, 2, 0},
    {Ugrt,   "GRT ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ugsym,  "GSYM", {Sblockno, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Uicuf,  "ICUF", {Sdtype, Spop, Spush, Sexternal, Send}, 3, 0, 0, 1, 0},
    {Uidx,   "IDX ", {Sdtype, Send}, 1, 0, 0, 3, 1},
    {Uiequ,  "IEQU", {Sdtype, Ssomenumber, Slength, Send}, 3, 1, 0, 2, 1},
    {Uigeq,  "IGEQ", {Sdtype, Ssomenumber, Slength, Send}, 3, 1, 0, 2, 1},
    {Uigrt,  "IGRT", {Sdtype, Ssomenumber, Slength, Send}, 3, 1, 0, 2, 1},
    {Uilda,  "ILDA", {Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 1, 1},
    {Uileq,  "ILEQ", {Sdtype, Ssomenumber, Slength, Send}, 3, 1, 0, 2, 1},
    {Uiles,  "ILES", {Sdtype, Ssomenumber, Slength, Send}, 3, 1, 0, 2, 1},
    {Uildv,  "ILDV", {Sdtype, Ssomenumber, Slength, Send}, 3, 0, 0, 0, 0},
    {Uilod,  "ILOD", {Sdtype, Ssomenumber, Slexlev, Slength, Smtypenum, Send}, 3, 1, 0, 1, 1},
    {Uinc,   "INC ", {Sdtype, Ssomenumber, Send}, 2, 1, 0, 1, 1},
    {Uineq,  "INEQ", {Sdtype, Slength, Send}, 3, 1, 0, 2, 1},
    {Uinit,  "INIT", {Sdtype, Smtype, Sblockno, Soffset, Soffset2, Slength, SarrayOffset, Slexlev, Sinitval, Send}, 6, 0, 1, 0, 0},
    {Uinn,   "INN ", {Sdtype, Slength, Ssomenumber, Send}, 3, 1, 0, 2, 1},
    {Uint,   "INT ", {Sdtype, Slength, Send}, 3, 1, 0, 2, 1},
    {Uior,   "IOR ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Uisld,  "ISLD", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 0, 0, 1, 1},
    {Uisst,  "ISST", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 0, 0, 2, 0},
    {Uistr,  "ISTR", {Sdtype, Ssomenumber, Slexlev, Slength, Smtypenum, Send}, 3, 1, 0, 2, 0},
    {Uistv,  "ISTV", {Sdtype, Ssomenumber, Slength, Send}, 3, 0, 0, 0, 0},
    {Uixa,   "IXA ", {Sdtype, Ssomenumber, Send}, 2, 1, 0, 2, 1},
    {Ulab,   "LAB ", {Slabel0, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Ulca,   "LCA ", {Sdtype, Slength, Ssomenumber, Sconstval, Send}, 3, 0, 1, 0, 1},
    {Ulda,   "LDA ", {Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 0, 1},
    {Uldc,   "LDC ", {Sdtype, Slength, Sconstval, Send}, 3, 0, 1, 0, 1},
    {Ubsub,  "BSUB", {Sdtype, Send}, 1, 0, 0, 2, 1},
    {Uleq,   "LEQ ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ules,   "LES ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ulex,   "LEX ", {Slexlev, Sblockno, Send}, 2, 0, 0, 0, 0},
    {Ulnot,  "LNOT", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Uloc,   "LOC ", {Sblockno, Slength, Send}, 3, 0, 0, 0, 0},
    {Ulod,   "LOD ", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 1, 0, 0, 1},
    {Ulsym,  "LSYM", {Sblockno, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Umax,   "MAX ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Umin,   "MIN ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Umod,   "MOD ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Umov,   "MOV ", {Sdtype, Slexlev, Ssomenumber, Slength, Send}, 3, 1, 0, 2, 0},
    {Umpy,   "MPY ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Umst,   "MST ", {Slexlev, Send}, 1, 0, 0, 0, 0},
    {Umus,   "MUS ", {Sdtype, Slength, Send}, 3, 1, 0, 2, 1},
    {Uneg,   "NEG ", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Uneq,   "NEQ ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Unot,   "NOT ", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Uopar,  "OPAR", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 0, 0, 0, 0},
    {Uodd,   "ODD ", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Uoptn,  "OPTN", {Ssomenumber, Slength, Send}, 3, 0, 0, 0, 0},
    {Upar,   "PAR ", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 0, 0, 1, 0},
    {Upmov,  "PMOV", {Sdtype, Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 1, 0},
    {Upop,   "POP ", {Sdtype, Send}, 1, 0, 0, 1, 0},
    {Uregs,  "REGS", {Slexlev, Ssomenumber, Soffset, Slength, Send}, 4, 0, 0, 0, 0},
    {Uret,   "RET ", {Send}, 1, 0, 0, 0, 0},
    {Urlod,  "RLOD", {Sdtype, Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 0, 0},
    {Urnd,   "RND ", {Sdtype, Sdtype2, Send}, 3, 1, 0, 1, 1},
    {Urstr,  "RSTR", {Sdtype, Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 0, 0},
    {Usdef,  "SDEF", {Sblockno, Slength, Send}, 3, 0, 0, 0, 0},
    {Usgs,   "SGS ", {Sdtype, Slength, Send}, 3, 1, 0, 1, 1},
    {Ushl,   "SHL ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ushr,   "SHR ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Usqr,   "SQR ", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Ustp,   "STP ", {Sblockno, Send}, 2, 0, 0, 0, 0},
    {Ustr,   "STR ", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 1, 0, 1, 0},
    {Usub,   "SUB ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Uswp,   "SWP ", {Sdtype, Sdtype2, Send}, 3, 0, 0, 1, 1},
    {Utjp,   "TJP ", {Slabel1, Slexlev, Send}, 2, 0, 0, 1, 0},
    {Uujp,   "UJP ", {Slabel1, Send}, 2, 0, 0, 0, 0},
    {Uuni,   "UNI ", {Sdtype, Slength, Send}, 3, 1, 0, 2, 1},
    {Ulbgn,  "LBGN", {Ssomenumber, Send}, 2, 0, 0, 0, 0},
    {Ulbdy,  "LBDY", {Slexlev, Send}, 1, 0, 0, 0, 0},
    {Ultrm,  "LTRM", {Send}, 1, 0, 0, 0, 0},
    {Ulend,  "LEND", {Send}, 1, 0, 0, 0, 0},
    {Uclbd,  "CLBD", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 0, 0},
    {Ucubd,  "CUBD", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 0, 0},
    {Ulbd,   "LBD ", {Send}, 1, 0, 0, 1, 1},
    {Uubd,   "UBD ", {Send}, 1, 0, 0, 1, 1},
    {Umovv,  nullptr, {}, 1, 0, 0, 0, 0},  // 105: no entry
    {Uvreg,  "VREG", {Sdtype, Smtype, Sblockno, Soffset, Slength, Slexlev, Send}, 4, 0, 0, 0, 0},
    {Uxjp,   "XJP ", {Sdtype, Slabel1, Slabel2, Soffset, Slength, Send}, 5, 0, 0, 1, 0},
    {Uxor,   "XOR ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Ubgnb,  "BGNB", {Sblockno, Send}, 2, 0, 0, 0, 0},
    {Uendb,  "ENDB", {Sblockno, Send}, 2, 0, 0, 0, 0},
    {Updef,  "PDEF", {Sdtype, Smtype, Sblockno, Soffset, Slength, Slexlev, Send}, 4, 0, 0, 0, 0},
    {Urem,   "REM ", {Sdtype, Send}, 1, 1, 0, 2, 1},
    {Usqrt,  "SQRT", {Sdtype, Send}, 1, 1, 0, 1, 1},
    {Urldc,  "RLDC", {Sdtype, Slength, Ssomenumber, Sconstval, Send}, 3, 0, 1, 0, 0},
    {Urlda,  "RLDA", {Smtype, Sblockno, Soffset, Slength, Send}, 4, 0, 0, 0, 0},
    {Uijp,   "IJP ", {Send}, 1, 0, 0, 1, 0},
    {Ucg1,   "CG1 ", {Send}, 1, 0, 0, 0, 0},
    {Ucg2,   "CG2 ", {Send}, 1, 0, 0, 0, 0},
    {Uaent,  "AENT", {Sdtype, Slexlev, Sblockno, Spop, Spush, Sexternal, Send}, 3, 0, 0, 0, 0},
    {Urpar,  "RPAR", {Sdtype, Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 0, 0},
    {Umpmv,  "MPMV", {Sdtype, Smtype, Sblockno, Soffset, Slength, Soffset2, Send}, 5, 0, 0, 1, 0},
    {Uaos,   "AOS ", {Send}, 1, 0, 0, 1, 0},
    {Uldsp,  "LDSP", {Send}, 1, 0, 0, 0, 1},
    {Ustsp,  "STSP", {Send}, 1, 0, 0, 1, 0},
    {Uasym,  "ASYM", {Sblockno, Slength, Slexlev, Send}, 3, 0, 0, 0, 0},
    {Uldap,  "LDAP", {Send}, 1, 0, 0, 0, 1},
    {Uldef,  "LDEF", {Slabel0, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Ufsym,  "FSYM", {Sblockno, Slexlev, Slength, Send}, 3, 0, 0, 0, 0},
    {Uunal,  "UNAL", {Sdtypenum, Smtypenum, Slexlev, Send}, 1, 0, 0, 0, 0},
    {Utpeq,  "TPEQ", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 2, 0},
    {Utpne,  "TPNE", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 2, 0},
    {Utplt,  "TPLT", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 2, 0},
    {Utpgt,  "TPGT", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 2, 0},
    {Utple,  "TPLE", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 2, 0},
    {Utpge,  "TPGE", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 2, 0},
    {Utyp,   "TYP ", {Sdtype, Sdtype2, Send}, 3, 0, 0, 1, 1},
    {Uctrl,  "CTRL", {Sdtype, Smtype, Sblockno, Soffset, Slength, Send}, 4, 0, 0, 0, 0},
    {Ustep,  "STEP", {Sdtype, Ssomenumber, Send}, 2, 0, 0, 0, 0},
    {Uhsym,  "HSYM", {Sblockno, Slength, Send}, 3, 0, 0, 0, 0},
    {Unop,   "NOP ", {Send}, 1, 0, 0, 0, 0},
};

// make_info stores row i at index i, while uini stores a row at its own opc, so a swapped pair
// would make the two lookups disagree. A forgotten row is caught too: the array is then filled up
// at the end with a value-initialised row whose opc is 0, which matches no index but the first.
constexpr bool rows_in_order() {
  for (int i = 0; i < kUopcodeCount; i++)
    if (kRows[i].opc != i) return false;
  return true;
}
static_assert(rows_in_order(), "the table rows follow the opcode values");

// Condenses a row into its length, its constant flag and a set of view bits, one bit for each
// group of operands that needs its own reading of the record. Ucvt lists Sdtype2 and gets
// kType2View, Uxjp lists Slabel2 and gets kLabel2View, and Uadd gets no bit. Sinitval sets none
// either, so Ucia and Uinit have a constant but no kConstView.
constexpr ucode::OpInfo info_of(const Row &row) {
  ucode::OpInfo info{row.length, row.hasconst, 0};
  // Nameless rows have an empty operand list with no Send written in it, so scanning one would
  // take value-initialised slots for operands.
  if (!row.name) return info;
  for (uoperand op : row.ops) {
    if (op == Send) break;
    // The three operands share one bit, so Uent, which lists all of them, sets it three times with
    // the same result as once.
    if (op == Spop || op == Spush || op == Sexternal) info.views |= ucode::kCallView;
    if (op == Sdtype2) info.views |= ucode::kType2View;
    // Scomment counts as well because a comment's text sits in Constval, just like an ordinary
    // constant; without it Ucomm would fail const_words_agree.
    if (op == Sconstval || op == Scomment) info.views |= ucode::kConstView;
    if (op == Slabel2) info.views |= ucode::kLabel2View;
  }
  return info;
}

// The array is wrapped in a struct because a C++ function cannot return a bare array, and
// make_info has to return the whole table by value.
struct InfoTable {
  // The extra last element answers for every opcode value outside the enumeration.
  ucode::OpInfo info[kUopcodeCount + 1];
};

constexpr InfoTable make_info() {
  InfoTable t{};
  for (int i = 0; i < kUopcodeCount; i++) t.info[i] = info_of(kRows[i]);
  // Gives the same answer as the nameless rows: one word, no constant and no views.
  t.info[kUopcodeCount] = ucode::OpInfo{1, 0, 0};  // anything beyond the table
  return t;
}

// Being constexpr, the table exists before any code runs, so op_info can be called even during
// static initialisation and without uini.
constexpr InfoTable kInfo = make_info();

// The constant word of the six opcodes that have one is word instlength: word 3
// (Constval.Ival) for the three-word ones, word 6 (initval.Ival) for the rest.
constexpr bool const_words_agree() {
  // Walks all opcodes but tests only those with hasconst. Uldc passes with length 3 and
  // kConstView, Ucia with length 6.
  for (int i = 0; i < kUopcodeCount; i++) {
    const ucode::OpInfo &in = kInfo.info[i];
    if (!in.hasconst) continue;
    // A three-word opcode must list Sconstval or Scomment, otherwise its constant would be counted
    // in the length rule but missing from the views.
    if (in.length == 3 && !(in.views & ucode::kConstView)) return false;
    // A new row with hasconst set and a length of, say, 4 stops the build here, because the rule
    // that the constant word's index equals the length covers only lengths 3 and 6.
    if (in.length != 3 && in.length != 6) return false;
  }
  return true;
}
static_assert(const_words_agree());

}  // namespace

// Accepts any value: one at or beyond kUopcodeCount, including a negative number turned unsigned,
// is led to the extra last element. The reference points into constant static data, so callers may
// keep it.
const ucode::OpInfo &ucode::op_info(unsigned opc) {
  return kInfo.info[opc < unsigned(kUopcodeCount) ? opc : unsigned(kUopcodeCount)];
}

// Stays without the table's contents until uini runs. It is writable and global, so a change made
// to an entry is seen by every later getutabrec until uini is called again.
utabrec utab[kUopcodeCount];
utabrec utabr;

// Works in two passes, first resetting every entry and then filling those that have a name.
// Calling it again rebuilds the same contents.
void uini() {
  for (auto &r : utab) {
    std::memset(&r, 0, sizeof r);
    // Nameless opcodes keep this state, and their empty opcname is what the text writer tests to
    // recognise them.
    r.instlength = 1;
  }
  for (const Row &row : kRows) {
    if (!row.name) continue;
    utabrec &r = utab[row.opc];
    // Copies no terminating NUL, so opcname has to be read as exactly four characters and not as a
    // C string.
    std::memcpy(r.opcname, row.name, 4);
    int n = 0;
    // Copies operands up to Send and leaves their count in n. For Uadj n ends at 3, so format
    // holds Sdtype, Soffset, Slength and then Send.
    while (n < 10 && row.ops[n] != Send) {
      r.format[n] = row.ops[n];
      n++;
    }
    // The guard keeps the write inside the array. INIT ends with n at 9 and puts Send in the last
    // slot; a list of ten operands would have no room for it, which is why readers also bound
    // their loops at ten.
    if (n < 10) r.format[n] = Send;
    r.hasattr = row.attr;
    r.hasconst = row.hasconst;
    r.instlength = row.length;
    r.stack_pops = row.pops;
    r.stack_pushes = row.pushes;
  }
}

// Hands out a copy, so the caller may change rec without touching the table. Out-of-range opcodes
// get a cleared record of length 1, with the same empty name as a nameless opcode, so callers need
// only one test for both.
void getutabrec(unsigned opc, utabrec &rec) {
  if (opc < unsigned(kUopcodeCount)) {
    rec = utab[opc];
  } else {
    std::memset(&rec, 0, sizeof rec);
    rec.instlength = 1;
  }
}
