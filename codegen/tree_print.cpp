// Debugging dumps of trees: one line per node, operands indented below
// their operator, statements in chain order.
#include <array>
#include <string>

#include "tree.h"


namespace {

// ---- which fields print_ucode shows for each operator ----

enum : uint16_t {
  // One bit per field, so an operator's whole set fits in a uint16_t. kI1 and kBlockno both show
  // u.I1, under different names; no operator is listed for both.
  kDtype = 1 << 0, kDtype2 = 1 << 1, kMtype = 1 << 2, kLexlev = 1 << 3, kI1 = 1 << 4,
  kBlockno = 1 << 5, kLength = 1 << 6, kOffset = 1 << 7, kOffset2 = 1 << 8,
  kPushPop = 1 << 9, kExternal = 1 << 10, kIval = 1 << 11,
};


constexpr std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Splits the list at blanks and ORs the flag into the entry of the operator each word names, so
// successive calls add up. "foo" is refused because many operators share it.
constexpr void mark_ops(std::array<uint16_t, kUopcodeCount> &fields, std::string_view list,
                        uint16_t flag) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t start = i;
    while (i < list.size() && list[i] != ' ') ++i;
    // Blanks at the end of the list leave an empty word, which must not reach the lookup.
    if (start == i) break;
    std::string_view word = list.substr(start, i - start);
    bool found = false;
    for (int op = 0; op < kUopcodeCount; ++op) {
      if (trimmed(opc_name[op]) == word && word != "foo") {
        fields[op] |= flag;
        found = true;
      }
    }
    if (!found) throw "unknown mnemonic in a field list";  // stops the compilation
  }
}

// Evaluated at compile time. Operators in no list keep 0 and show just their mnemonic. Example:
// ldc is in the dtype, length and ival lists, giving 1 + 64 + 2048 = 2113.
constexpr std::array<uint16_t, kUopcodeCount> kFields = [] {
  std::array<uint16_t, kUopcodeCount> f{};
  mark_ops(f,
           "abs add adj and chkh chkl cup cvt cvtl cia dec dif div dup ent equ geq grt icuf idx "
           "iequ igeq igrt ilda ileq iles ilod inc ineq init inn int ior isld isst istr ixa lca "
           "ldc leq les lnot lod max min mod mov mpy mus neg neq not odd par pmov pop rlod rnd "
           "rstr sgs shl shr sqr str sub swp uni vreg xjp xor pdef aent rpar mpmv typ",
           kDtype);
  mark_ops(f, "cvt rnd swp typ", kDtype2);
  mark_ops(f,
           "def ilda ilod init isld isst istr lda lod par pmov rlod rstr str vreg pdef rpar mpmv",
           kMtype);
  mark_ops(f, "cup cia ent ilod istr lab lex lod mov mst regs str lbdy aent", kLexlev);
  mark_ops(f, "clab fjp lab tjp ujp xjp", kI1);
  mark_ops(f,
           "bgn chkh chkl csym cup cvtl ent esym gsym ilda ilod init inn isld isst istr ixa lca "
           "lda lex loc lod lsym par pmov regs rlod rstr sdef str vreg bgnb endb pdef aent rpar "
           "mpmv fsym",
           kBlockno);
  mark_ops(f,
           "adj bgn clab csym cia dec def dif gsym iequ igeq igrt ilda ileq iles ilod inc ineq "
           "init inn int isld isst istr lab lca lda ldc loc lod lsym mov mus optn par pmov regs "
           "rlod rstr sdef sgs str uni vreg xjp pdef rpar mpmv fsym",
           kLength);
  mark_ops(f,
           "adj bgn ilda ilod init isld isst istr lda lod par pmov regs rlod rstr str vreg xjp "
           "pdef rpar mpmv",
           kOffset);
  mark_ops(f, "ilda init lda par rlod rstr vreg pdef rpar", kOffset2);
  mark_ops(f, "cup ent icuf aent", kPushPop);
  mark_ops(f, "ent aent", kExternal);
  mark_ops(f, "cia ldc", kIval);
  return f;
}();

// Indexed by the numeric value of the type, so the order must follow the enumeration: Dtype 0
// prints A, Mtype 0 prints Z.
constexpr std::string_view kDtypeLetters = "AUFHJLMPQRSXGNIK?Z";
constexpr std::string_view kMtypeLetters = "ZMPRSTA";

// A byte that names no type (a corrupt input) prints as '?'.
char letter(std::string_view letters, unsigned v) { return v < letters.size() ? letters[v] : '?'; }

// The long long parameter makes byte-sized fields print as digits, not as characters.
void add_number(std::string &s, std::string_view name, long long v) {
  s += ' ';
  s += name;
  s += '=';
  s += std::to_string(v);
}

void add_letter(std::string &s, std::string_view name, char c) {
  s += ' ';
  s += name;
  s += '=';
  s += c;
}

void format_ucode(std::string &s, const Bcrec &u) {
  s += ' ';
  // Must precede the two lookups below: both tables end at kUopcodeCount.
  if (u.Opc >= kUopcodeCount) {  // not an operator: nothing more to show
    s += "???";
    return;
  }
  s += trimmed(opc_name[u.Opc]);
  uint16_t f = kFields[u.Opc];
  if (f & kDtype) add_letter(s, "dtype", letter(kDtypeLetters, u.Dtype));
  if (f & kDtype2) add_letter(s, "dtype2", letter(kDtypeLetters, u.Dtype2));
  if (f & kMtype) add_letter(s, "mtype", letter(kMtypeLetters, u.Mtype));
  if (f & kLexlev) add_number(s, "lexlev", u.Lexlev);
  if (f & kI1) add_number(s, "i1", u.I1);
  if (f & kBlockno) add_number(s, "blockno", u.I1);
  if (f & kLength) add_number(s, "length", u.Length);
  if (f & kOffset) add_number(s, "offset", u.offset);
  if (f & kOffset2) add_number(s, "offset2", u.offset2);
  if (f & kPushPop) {
    add_number(s, "push", u.Push);
    add_number(s, "pop", u.Pop);
  }
  if (f & kExternal) add_number(s, "external", u.Extrnal);
  // For a real constant made by rvalue this is the number of characters in its text, not its
  // value.
  if (f & kIval) add_number(s, "ival", u.Constval.Ival);
}

// The dump's own rule for links: it shows the operand of an indirect jump
// and the second link of Ucg2, which releasing does not follow.
bool dump_op1(unsigned opc) { return op1_is_operand(opc); }
// A jump's op2 is its target label; following it would print the label and the statements after it
// as if nested below the jump.
bool dump_op2(unsigned opc) {
  switch (opc) {
    case Ulab: case Uclab: case Uent: case Uaent: case Unop:
    case Ufjp: case Utjp: case Uujp: case Uxjp:
      return false;
    default:
      return true;
  }
}

// The mark and the count are shared by all levels of the recursion, so both apply to the dump as a
// whole.
struct TreeDump {
  rt::Text &f;
  uint8_t mark;
  int32_t depth_limit;
  int32_t count_limit;
  int32_t count = 0;

  void walk(tree_node *node, int32_t depth) {
    // A shared subtree prints below the first parent that reaches it; other parents show just its
    // number. Marking before descending also ends a walk that loops back.
    while (node != nullptr && node->mark != mark) {
      node->mark = mark;
      print_node_1(f, node, depth);
      // Nodes at depth_limit still print, without their operands; a limit of 0 leaves the
      // statement chain alone.
      if (depth < depth_limit) {
        if (node->op1 != nullptr && dump_op1(node->u.Opc)) walk(node->op1, depth + 1);
        if (node->op2 != nullptr && dump_op2(node->u.Opc)) walk(node->op2, depth + 1);
      }
      // Tested after the node and its operands are out, so it stops the step to next, not the
      // descent: with a limit of 0 the root and its operands still print.
      if (count >= count_limit) return;
      ++count;
      node = node->next;
    }
  }
};

}  // namespace

void print_tree(rt::Text &f, tree_node *root, int32_t depth_limit, int32_t count_limit) {
  // A new mark value lets nodes marked by the previous dump be visited again without clearing
  // them.
  TreeDump dump{f, next_mark(), depth_limit, count_limit};
  dump.walk(root, 0);
}

void print_node(rt::Text &f, tree_node *node) { print_node_1(f, node, 0); }

// Tabs stand for 8 columns, blanks for the rest, with at least one blank: 20 gives two tabs and
// four blanks, 16 two tabs and one blank, 0 or less one blank.
void indent_tree(rt::Text &f, int32_t columns) {
  std::string s(std::size_t(columns > 0 ? columns / 8 : 0), '\t');
  int32_t blanks = columns > 0 ? columns % 8 : 0;
  s.append(std::size_t(blanks > 0 ? blanks : 1), ' ');
  rt::write_string(f, s);
}

void print_ucode(rt::Text &f, const Bcrec &u) {
  std::string s;
  format_ucode(s, u);
  rt::write_string(f, s);
}

void print_node_1(rt::Text &f, tree_node *node, int32_t depth) {
  char number[16];
  // Six is a minimum width; a 24-bit number needs up to 8 digits, which with tab and terminator
  // fits the buffer.
  std::snprintf(number, sizeof number, "%6u\t", unsigned(node->number));
  rt::write_string(f, number);
  indent_tree(f, depth * 2);

  std::string s;
  format_ucode(s, node->u);
  // One reference is the normal case and stays silent; a 0 here shows a released node.
  if (node->ref_count != 1) add_number(s, "ref_count", node->ref_count);
  if (node->ref_count2 != 0) add_number(s, "ref_count2", node->ref_count2);
  if (!node->visited) s += " Not visited";
  if (node->regs != 0) add_number(s, "regs", node->regs);
  // Links print as node numbers even where the walk does not follow them, so a jump's target can
  // be found elsewhere in the dump.
  if (node->op1 != nullptr) add_number(s, "op1", node->op1->number);
  if (node->op2 != nullptr) add_number(s, "op2", node->op2->number);
  if (node->next != nullptr) add_number(s, "next", node->next->number);
  if (node->prior != nullptr) add_number(s, "prior", node->prior->number);
  s += '\n';
  rt::write_string(f, s);
}
