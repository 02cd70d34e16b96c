// The opcode tables of the expression operators and the choice among them.
#include <string>
#include <string_view>

#include "globals.h"
#include "ops.h"
#include "report.h"

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_extended = "extended floating point not yet supported";
constexpr std::string_view msg_illegal_type = "illegal data type";

// An entry no operator fills.
constexpr uint16_t kBad = 372;

// One operator's opcodes in the ten tables, in the order op, uop, oop,
// ouop, dw_op, dw_uop, dw_oop, dw_ouop, spop, dpop.
struct op_row {
  Uopcode opc;
  uint16_t op[10];
};

constexpr uint16_t B = kBad;

// Each row must give all ten opcodes, because a value left out would become zero rather than kBad
// and would pass for an opcode. The floating comparisons use only the eq, lt and le conditions:
// Uneq shares zc_eq_s with Uequ, and Ugrt shares zc_lt_s with Ules. The opcode alone therefore
// does not tell such operators apart, and its user must still look at the operator.
constexpr op_row kRows[] = {
    {Uabs, {zabs, zabs, zabs, zabs, zdabs, zdabs, zdabs, zdabs, zabs_s, zabs_d}},
    {Uadd, {zaddu, zaddu, zadd, zaddou, zdaddu, zdaddu, zdadd, zdaddou, zadd_s, zadd_d}},
    {Uand, {zand, zand, zand, zand, zand, zand, zand, zand, B, B}},
    {Uchkh, {zble, zbleu, zble, zbleu, zble, zbleu, zble, zbleu, B, B}},
    {Uchkl, {zbge, zbgeu, zbge, zbgeu, zbge, zbgeu, zbge, zbgeu, B, B}},
    {Udiv, {zdiv, zdivu, zdiv, zdivu, zddiv, zddivu, zddiv, zddivu, zdiv_s, zdiv_d}},
    {Uequ, {zseq, zseq, zseq, zseq, zseq, zseq, zseq, zseq, zc_eq_s, zc_eq_d}},
    {Ugeq, {zsge, zsgeu, zsge, zsgeu, zsge, zsgeu, zsge, zsgeu, zc_le_s, zc_le_d}},
    {Ugrt, {zsgt, zsgtu, zsgt, zsgtu, zsgt, zsgtu, zsgt, zsgtu, zc_lt_s, zc_lt_d}},
    {Uior, {zor, zor, zor, zor, zor, zor, zor, zor, B, B}},
    {Uleq, {zsle, zsleu, zsle, zsleu, zsle, zsleu, zsle, zsleu, zc_le_s, zc_le_d}},
    {Ules, {zslt, zsltu, zslt, zsltu, zslt, zsltu, zslt, zsltu, zc_lt_s, zc_lt_d}},
    {Ulnot, {zseq, zseq, zseq, zseq, zseq, zseq, zseq, zseq, B, B}},
    {Umax, {zbge, zbgeu, zbge, zbgeu, zbge, zbgeu, zbge, zbgeu, zc_lt_s, zc_lt_d}},
    {Umin, {zble, zbleu, zble, zbleu, zble, zbleu, zble, zbleu, zc_le_s, zc_le_d}},
    {Umod, {zrem, zremu, zrem, zremu, zdrem, zdremu, zdrem, zdremu, B, B}},
    {Umpy, {zmul, zmul, zmulo, zmulou, zdmul, zdmul, zdmulo, zdmulou, zmul_s, zmul_d}},
    {Uneg, {znegu, znegu, zneg, zneg, zdnegu, zdnegu, zdneg, zdneg, zneg_s, zneg_d}},
    {Uneq, {zsne, zsne, zsne, zsne, zsne, zsne, zsne, zsne, zc_eq_s, zc_eq_d}},
    {Unot, {znot, znot, znot, znot, znot, znot, znot, znot, B, B}},
    {Urem, {zrem, zremu, zrem, zremu, zdrem, zdremu, zdrem, zdremu, B, B}},
    {Ushl, {zsll, zsll, zsll, zsll, zdsll, zdsll, zdsll, zdsll, B, B}},
    {Ushr, {zsra, zsrl, zsra, zsrl, zdsra, zdsrl, zdsra, zdsrl, B, B}},
    {Usqrt, {B, B, B, B, B, B, B, B, zsqrt_s, zsqrt_d}},
    {Usub, {zsubu, zsubu, zsub, zsubou, zdsubu, zdsubu, zdsub, zdsubou, zsub_s, zsub_d}},
    {Uxor, {zxor, zxor, zxor, zxor, zxor, zxor, zxor, zxor, B, B}},
    {Utpeq, {B, B, B, B, B, B, B, B, zc_eq_s, zc_eq_d}},
    {Utpne, {B, B, B, B, B, B, B, B, zc_eq_s, zc_eq_d}},
    {Utplt, {B, B, B, B, B, B, B, B, zc_lt_s, zc_lt_d}},
    {Utpgt, {B, B, B, B, B, B, B, B, zc_lt_s, zc_lt_d}},
    {Utple, {B, B, B, B, B, B, B, B, zc_le_s, zc_le_d}},
    {Utpge, {B, B, B, B, B, B, B, B, zc_le_s, zc_le_d}},
};

// Turns one column of kRows into a table indexed by operator; column(4), for instance, has zdaddu
// at Uadd. Every entry is set to kBad first, since operators without a row would otherwise hold
// zero, which checked_entry lets through. If an operator had two rows, the later would win.
constexpr uop_table column(int c) {
  uop_table t{};
  for (auto &e : t) e = kBad;
  for (const op_row &row : kRows) t[row.opc] = row.op[c];
  return t;
}

// Lexlev is read as a set of bits here: 2 and 3 ask for the checking form, 0 and 1 do not.
bool overflow_checked(const tree_node *node) { return (node->u.Lexlev & 2) != 0; }

}  // namespace

// The argument is the position in op_row's list, so these ten lines and the columns of kRows must
// keep the same order. The extern declarations in ops.h give these const objects external linkage.
const uop_table op_tab = column(0);
const uop_table uop_tab = column(1);
const uop_table oop_tab = column(2);
const uop_table ouop_tab = column(3);
const uop_table dw_op_tab = column(4);
const uop_table dw_uop_tab = column(5);
const uop_table dw_oop_tab = column(6);
const uop_table dw_ouop_tab = column(7);
const uop_table spop_tab = column(8);
const uop_table dpop_tab = column(9);

namespace {

// An empty table entry has no instruction: the operator is named and the run
// ends, rather than the mark reaching the binasm file as an opcode.
unsigned checked_entry(unsigned op, unsigned opc) {
  if (op != kBad) return op;
  std::string name = "no instruction for operator ";
  // Only an operator inside the table range has a name to look up; one beyond it is reported by
  // number.
  if (opc < unsigned(kUopcodeCount)) {
    utabrec rec;
    getutabrec(opc, rec);
    // The length is given explicitly, so the name needs no terminator; the padding is then
    // trimmed.
    std::string_view n(rec.opcname, 4);
    while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.remove_suffix(1);
    name += n;
  } else {
    name += std::to_string(opc);
  }
  internal_error(760, kModule, name);
}

}  // namespace

unsigned fop(unsigned opc, unsigned dtype) {
  switch (dtype) {
    case Qdt:
      // The range test comes before the subscript, which does no checking of its own.
      return checked_entry(opc < unsigned(kUopcodeCount) ? dpop_tab[opc] : kBad, opc);
    case Rdt:
      return checked_entry(opc < unsigned(kUopcodeCount) ? spop_tab[opc] : kBad, opc);
    case Xdt:
      internal_error(749, kModule, msg_extended);
    default:
      internal_error(755, kModule, msg_illegal_type);
  }
}

unsigned uop_to_asm(const tree_node *node) {
  unsigned opc = node->u.Opc;
  unsigned dtype = node->u.Dtype;
  // Floating types leave before the overflow attribute is read, so it has no effect on them. Xdt
  // goes along to reach the error in fop.
  if (dtype == Qdt || dtype == Rdt || dtype == Xdt) return fop(opc, dtype);
  if (opc >= unsigned(kUopcodeCount)) return checked_entry(kBad, opc);
  bool checked = overflow_checked(node);
  const uop_table *table;
  switch (dtype) {
    // Jdt uses the 32-bit tables whatever opcode_arch is.
    case Jdt:
      table = checked ? &oop_tab : &op_tab;
      break;
    // A checked Uadd of Idt gives zdadd when opcode_arch is 1 and zadd otherwise.
    case Idt:
      table = opcode_arch == 1 ? (checked ? &dw_oop_tab : &dw_op_tab) : (checked ? &oop_tab : &op_tab);
      break;
    case Kdt:
      table = opcode_arch == 1 ? (checked ? &dw_ouop_tab : &dw_uop_tab)
                               : (checked ? &ouop_tab : &uop_tab);
      break;
    // Remaining types count as unsigned, so Ushr gives zsrl here but zsra for Jdt.
    default:
      // Logical negation is a test for zero whatever the type's signedness.
      if (opc == Ulnot)
        table = checked ? &oop_tab : &op_tab;
      else
        table = checked ? &ouop_tab : &uop_tab;
      break;
  }
  // An operator with only floating forms, such as Usqrt on Jdt, ends in the error here.
  return checked_entry((*table)[opc], opc);
}
