// Debug listings: statement trees printed as C-like pseudo-source, data-type
// letters, counted texts, and the source lines a procedure's line records
// name.
#include "print.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "globals.h"
#include "uctree.h"

namespace {

// Yields an empty string when the symbol index is out of range, the table is absent or the entry
// has no name, so the result can go straight to a %s format.
const char *name_of(const tree_node_struct *n) {
  if (n->symbol < 0 || n->symbol >= st_num_symbols() || !symtab || !symtab[n->symbol].var_name) return "";
  return symtab[n->symbol].var_name;
}

// The length comes from Ival, not from a terminating zero, so the text is written with fwrite; a
// null pointer or a length of zero or less writes nothing.
void counted(const Valu &v) {
  if (!v.Chars || v.Ival <= 0) return;
  std::fwrite(v.Chars, 1, size_t(v.Ival), stdout);
}

// Recursion step for operands. The result of uc_print_tree is dropped, so a null or unprintable
// child leaves a gap while the text around it still appears.
void tree(const tree_node_struct *n) { uc_print_tree(const_cast<tree_node_ptr>(n)); }

// A null result tells uc_print_tree to try the next table. Umpy and Udiv are absent because they
// put parentheses round their operands and are handled in its switch.
const char *infix(Uopcode o) {
  switch (o) {
    case Uadd: return " + ";
    case Usub: return " - ";
    case Uand: return " & ";
    case Uior: return " | ";
    case Uxor: return " ^ ";
    case Uequ: return " == ";
    case Uneq: return " != ";
    case Ugeq: return " >= ";
    case Ugrt: return " > ";
    case Uleq: return " <= ";
    case Ules: return " < ";
    case Ushl: return " << ";
    case Ushr: return " >> ";
    default: return nullptr;
  }
}

const char *open_pair(Uopcode o) {
  switch (o) {
    case Umod: return "mod(";
    case Urem: return "rem(";
    case Umax: return "max(";
    case Umin: return "min(";
    case Uint: return "int(";
    case Udif: return "dif(";
    case Umus: return "mus(";
    case Uuni: return "uni(";
    case Uinn: return "inn(";
    default: return nullptr;
  }
}

// Each text already holds its opening parenthesis; uc_print_tree writes the closing one after
// mchild.
const char *open_single(Uopcode o) {
  switch (o) {
    case Uabs: return "abs(";
    case Uneg: return "-(";
    case Usqr: return "sqr(";
    case Unot: return "!(";
    case Uodd: return "odd(";
    case Usqrt: return "sqrt(";
    case Urnd: return "rnd(";
    case Utyp: return "typ(";
    default: return nullptr;
  }
}

// Opcodes whose whole listing is one constant text: their operands, if there are any, are not
// shown. Ulnot and Ulca carry no newline, unlike the rest, so they can stand inside a larger line.
const char *fixed_text(Uopcode o) {
  switch (o) {
    case Ubgn: return "Begin File.\n";
    case Uent: return "Begin Routine : \n";
    case Uret: return "\tReturn\n";
    case Ulbgn: return "Loop Begin\n";
    case Ulbdy: return "Loop Body\n";
    case Ultrm: return "Loop Termination increments.\n";
    case Ulend: return "Loop Ends.\n";
    case Uldef: return "\tLDEF\n";
    case Uclab: return "\tCLAB\n";
    case Uchkn: return "\tCHKN\n";
    case Uchkt: return "\tCHKT\n";
    case Uchkh: return "\tNYI : CHKH \n";
    case Uchkl: return "\tNYI : CHKL \n";
    case Usgs: return "\tNYI : SGS \n";
    case Uisld: return "\tNYI : ISLD \n";
    case Uisst: return "\tNYI : ISST \n";
    case Umov: return "\tNYI : MOV \n";
    case Ufill: return "\tNYI : FILL \n";
    case Ulnot: return "NYI : LNOT";
    case Ulca: return "NYI : LCA";
    default: return nullptr;
  }
}

// The source file being shown and the last line printed from it.
struct Source {
  // Compared with srcname on each call of pr_srcline; a difference means another file is to be
  // shown.
  std::string name;
  // Owned here and closed on a change of name or a reset. Null when the name is empty or the file
  // could not be opened.
  std::FILE *file = nullptr;
  // Counts lines read, printed or skipped; 0 means nothing has been read from this file yet.
  int32_t last = 0;
};
// Kept between calls so that the listing moves forward through the file and shows no line twice
// until the name changes or the state is reset.
Source source;

// Reads one whole line (in pieces of up to 1024 characters); false at the end.
bool read_line(std::FILE *f, std::string &line) {
  line.clear();
  char piece[1024];
  // One fgets call delivers at most 1023 characters, so a longer line takes several rounds and
  // ends only at its newline.
  while (std::fgets(piece, sizeof piece, f)) {
    line += piece;
    if (!line.empty() && line.back() == '\n') return true;
  }
  // A last line without a newline still counts as a line; only an empty result means the end of
  // the file.
  return !line.empty();
}

}  // namespace

void uc_print_data_type(unsigned dt) {
  static const char kLetters[] = "AUFHJLMPQRSXGNIK";
  // There are 16 letters, so valid indexes are 0 to 15; the bound also keeps the string's
  // terminating zero from being printed. Zdt has no place in the table and is tested separately.
  if (dt < 16) {
    std::printf("%c", kLetters[dt]);
  } else if (dt == Zdt) {
    std::printf("Z");
  } else {
    std::printf("Invalid data type");
  }
}

// Tries the tables for constant, infix, two-operand and one-operand texts in turn, then the switch
// for opcodes with a layout of their own. Binary forms read lchild and rchild, unary ones mchild.
// False means that nothing was printed, which dump_all_stmts uses to decide about statement
// numbers.
bool uc_print_tree(tree_node_ptr node) {
  if (!node) return false;
  const Bcrec &u = node->ucode;
  const Uopcode o = u.Opc;
  if (const char *t = fixed_text(o)) {
    std::fputs(t, stdout);
    return true;
  }
  if (const char *t = infix(o)) {
    tree(node->lchild);
    std::fputs(t, stdout);
    tree(node->rchild);
    return true;
  }
  if (const char *t = open_pair(o)) {
    std::fputs(t, stdout);
    tree(node->lchild);
    std::fputs(",", stdout);
    tree(node->rchild);
    return true;
  }
  if (const char *t = open_single(o)) {
    std::fputs(t, stdout);
    tree(node->mchild);
    std::fputs(")", stdout);
    return true;
  }
  switch (o) {
    case Ucomm:
      std::fputs("Comment : ", stdout);
      counted(u.Constval);
      std::fputs("\n", stdout);
      return true;
    case Uloc:
      std::printf("line %d : \n", u.Length);
      // Length holds the line number of this record; the source text up to that line is shown
      // here, which interleaves source and statements in a full dump.
      pr_srcline(u.Length);
      return true;
    case Ulab:
      std::printf("$%d : \n", u.I1);
      return true;
    case Ufjp:
      // Ufjp jumps when its condition is false, hence the negation that Utjp below lacks.
      std::fputs("\tif (!(", stdout);
      tree(node->mchild);
      std::printf(")) goto $%d\n", u.I1);
      return true;
    case Utjp:
      std::fputs("\tif (", stdout);
      tree(node->mchild);
      std::printf(") goto $%d\n", u.I1);
      return true;
    case Uujp:
      std::printf("\tgoto $%d\n", u.I1);
      return true;
    case Uijp:
    case Uxjp:
      std::fputs(o == Uijp ? "\tIJP " : "\tXJP ", stdout);
      tree(node->mchild);
      std::fputs("\n", stdout);
      return true;
    case Ustr:
      std::printf("\t%s = ", name_of(node));
      tree(node->mchild);
      std::fputs("\n", stdout);
      return true;
    case Uistr:
      std::fputs("\t", stdout);
      // I1 is a constant added to the address in lchild and is left out when zero; rchild is the
      // value stored.
      if (u.I1 != 0)
        std::printf("*(%d + ", u.I1);
      else
        std::fputs("*(", stdout);
      tree(node->lchild);
      std::fputs(") = ", stdout);
      tree(node->rchild);
      std::fputs("\n", stdout);
      return true;
    case Ulod:
      std::fputs(name_of(node), stdout);
      return true;
    case Ulda:
      std::printf("&%s", name_of(node));
      return true;
    case Uilod:
      if (u.I1 != 0)
        std::printf("*( %d + ", u.I1);
      else
        std::fputs("*(", stdout);
      tree(node->mchild);
      std::fputs(")", stdout);
      return true;
    case Uilda:
      std::printf("&(*( %d + %d", u.I1, u.offset);
      return true;
    case Uldc:
      // The type decides how Constval is read: as an integer for Adt and Jdt, as counted text for
      // Qdt and Rdt. Other types print a placeholder.
      if (u.Dtype == Adt || u.Dtype == Jdt)
        std::printf("%d", u.Constval.Ival);
      else if (u.Dtype == Qdt || u.Dtype == Rdt)
        counted(u.Constval);
      else
        std::fputs("??", stdout);
      return true;
    case Umpy:
    case Udiv:
      std::fputs("(", stdout);
      tree(node->lchild);
      std::fputs(")", stdout);
      std::fputs(o == Umpy ? " * " : " / ", stdout);
      std::fputs("(", stdout);
      tree(node->rchild);
      std::fputs(")", stdout);
      return true;
    case Ucvt:
      std::fputs("((", stdout);
      uc_print_data_type(u.Dtype);
      std::fputs(") ", stdout);
      tree(node->mchild);
      std::fputs(")", stdout);
      return true;
    case Ucvtl:
      tree(node->mchild);
      std::printf(" cvtl %d", u.I1);
      return true;
    case Udec:
    case Uinc:
      tree(node->mchild);
      std::printf(o == Udec ? " - %d" : " + %d", u.I1);
      return true;
    case Uadj:
      std::fputs("adj(", stdout);
      uc_print_data_type(u.Dtype);
      std::printf(", %d, %d, ", u.offset, u.Length);
      tree(node->mchild);
      std::fputs(")", stdout);
      return true;
    case Uixa:
      tree(node->lchild);
      std::fputs("(", stdout);
      tree(node->rchild);
      std::fputs(")", stdout);
      return true;
    case Uidx:
      // The right operand comes first, so a left-nested chain is listed backwards: Uidx(Uidx(a,
      // b), c) prints c,b,a.
      tree(node->rchild);
      std::fputs(",", stdout);
      tree(node->lchild);
      return true;
    case Ucup:
      // Pdt selects the form without a data type; any other type is shown as a function with its
      // type letter.
      if (u.Dtype == Pdt) {
        std::printf("\tcall ( %d %d %d %d %x)\n", u.Lexlev, u.I1, u.Pop, u.Push, u.Extrnal);
      } else {
        std::fputs("\tfunc( ", stdout);
        uc_print_data_type(u.Dtype);
        std::printf(" %d %d %d %d %x )\n", u.Lexlev, u.I1, u.Pop, u.Push, u.Extrnal);
      }
      return true;
    case Uicuf:
      if (u.Dtype == Pdt) {
        std::printf("\tcall ( %d %d %x ", u.Pop, u.Push, u.Extrnal);
      } else {
        std::fputs("\tfunc( ", stdout);
        uc_print_data_type(u.Dtype);
        std::printf(" %d %d %x ", u.Pop, u.Push, u.Extrnal);
      }
      tree(node->mchild);
      std::fputs(")\n", stdout);
      return true;
    case Upar:
    case Urpar:
      std::fputs("\tparm : ", stdout);
      tree(node->mchild);
      std::fputs("\n", stdout);
      return true;
    case Ulbd:
    case Uubd:
      std::fputs(o == Ulbd ? "LOWER_BOUND : " : "UPPER BOUND : ", stdout);
      tree(node->mchild);
      return true;
    case Uclbd:
      std::printf("lower bound : %d\n", u.I1);
      return true;
    case Ucubd:
      std::printf("upper bound : %d\n", u.I1);
      return true;
    case Ustep:
      std::printf("Step : %d\n", u.I1);
      return true;
    case Uctrl:
      std::printf("Index Var : %s\n", name_of(node));
      return true;
    default:
      return false;
  }
}

void dump_all_stmts() {
  std::fputs("\n\n\n", stdout);
  // Starts true so that the first statement gets its number. After a tree that printed nothing,
  // that number still stands on the line, so the next statement adds none.
  bool printed = true;
  // With no statements dd_last_stmt is negative and entry 0 must not be read.
  if (dd_last_stmt >= 0) {
    for (int32_t i = 0; i != -1; i = dd_stmt_array[i].next_stmt) {
      const dd_stmt_struct &s = dd_stmt_array[i];
      if (s.statement) {
        if (printed) std::printf("%d : \t", s.stmt_no);
        printed = uc_print_tree(s.statement);
      }
      // The walk ends at dd_last_stmt whatever its next_stmt holds.
      if (i == dd_last_stmt) break;
    }
  }
  std::fputs("\n", stdout);
}

// Prints the lines after the last one read, up to and including the given line. A line already
// passed prints nothing.
void pr_srcline(int32_t line) {
  if (source.name != srcname) {
    // The name is recorded before the open is tried, so a file that cannot be opened is not tried
    // again until the name changes.
    source.name = srcname;
    source.last = 0;
    if (source.file) std::fclose(source.file);
    source.file = srcname[0] ? std::fopen(srcname, "r") : nullptr;
  }
  if (!source.file) return;
  std::string text;
  if (source.last == 0 && line >= 11) {
    while (source.last < line - 11 && read_line(source.file, text)) source.last++;
  }
  while (source.last < line && read_line(source.file, text)) {
    source.last++;
    std::printf("[%d]%s", source.last, text.c_str());
  }
}

void pr_srcline_reset() {
  // The file must be closed first, since the assignment below overwrites the only handle.
  if (source.file) std::fclose(source.file);
  source = Source{};
}

void uc_print(const Bcrec &record) { uwrite(record); }
