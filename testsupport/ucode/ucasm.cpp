// ucasm: a test-only assembler from the text form `kimber -n` prints back to
// binary ucode, so that ucode fixtures can live in the repository as text.
//
//   ucasm input.u output.bin
//
// One instruction per line, as the text writer prints it: an optional label
// "L<n>" (for the opcodes whose first operand is a defined label), a blank,
// the four-character mnemonic, then each operand of the opcode table after
// one blank, then an optional attribute " \v" or " \o".  Leading blanks
// (tree-mode indentation) are skipped.  Empty lines and lines starting with
// '#' are ignored.  Fields the text form does not show are zero.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ucode.h"

namespace {

// Both are read by fail for its message prefix, so g_line has to be advanced before a line is
// parsed.
std::string g_file;
int g_line = 0;

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "ucasm: %s:%d: %s\n", g_file.c_str(), g_line, what.c_str());
  std::exit(1);
}

// A letter's position is the enum value stored in the record: A gives 0, U gives 1, F gives 2.
// Reordering either string changes the bytes written without any error.
const char kDtypeLetters[] = "AUFHJLMPQRSXGNIKCZ";  // by Datatype value
const char kMtypeLetters[] = "ZMPRSTA";

// Reading position in one line. Each reader moves i past what it accepted and otherwise calls
// fail, which does not return, so callers have no error result to check.
struct Cursor {
  std::string_view s;
  size_t i = 0;

  bool at_end() const { return i >= s.size(); }
  // Gives a zero character at the end of the line, which lets the readers compare the next
  // character without a bounds test of their own.
  char peek() const { return at_end() ? '\0' : s[i]; }
  void blank() {
    if (peek() != ' ') fail("expected a blank at column " + std::to_string(i + 1));
    i++;
  }
  // Decimal only, with an optional minus sign. The result lies between -4294967295 and 4294967295;
  // int32 and byte narrow it further.
  int64_t number() {
    size_t start = i;
    bool neg = false;
    if (peek() == '-') {
      neg = true;
      i++;
    }
    int64_t v = 0;
    size_t digits = 0;
    while (!at_end() && s[i] >= '0' && s[i] <= '9') {
      v = v * 10 + (s[i] - '0');
      // Tested after every digit, so v is at most 4294967295 before the next multiplication and
      // the 64-bit sum cannot overflow.
      if (v > 0xffffffffll) fail("number out of range");
      i++;
      digits++;
    }
    if (!digits) fail("expected a number at column " + std::to_string(start + 1));
    return neg ? -v : v;
  }
  int32_t int32() {
    int64_t v = number();
    if (v < INT32_MIN || v > INT32_MAX) fail("number out of range");
    return int32_t(v);
  }
  unsigned byte() {
    int64_t v = number();
    if (v < 0 || v > 255) fail("byte out of range");
    return unsigned(v);
  }
  unsigned letter(const char *letters, size_t n, const char *what) {
    char c = peek();
    const char *p = c ? static_cast<const char *>(std::memchr(letters, c, n)) : nullptr;
    if (!p) fail(std::string("expected a ") + what + " letter");
    i++;
    return unsigned(p - letters);
  }
  // Takes everything left, trailing blanks included, so an operand read this way leaves nothing
  // for a later one.
  std::string rest() {
    std::string r(s.substr(i));
    i = s.size();
    return r;
  }
  // A quoted string with the text writer's escapes.
  std::string quoted() {
    if (peek() != '\'') fail("expected a quoted string");
    i++;
    std::string out;
    for (;;) {
      if (at_end()) fail("unterminated string");
      char c = s[i++];
      if (c == '\'') {
        // A doubled quote stands for one quote character and a single one ends the string: 'it''s'
        // reads as it's.
        if (peek() == '\'') {
          out += '\'';
          i++;
          continue;
        }
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = peek();
      i++;
      switch (e) {
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
          // Three octal digits, the first at most 3 so that the value fits a byte: \101 is 1*64 +
          // 0*8 + 1 = 65, and \377 is 255. A backslash that ends the line arrives here with e zero
          // and fails on the first comparison.
          if (e < '0' || e > '3' || i + 2 > s.size() || s[i] < '0' || s[i] > '7' || s[i + 1] < '0' ||
              s[i + 1] > '7')
            fail("bad escape");
          out += char((e - '0') * 64 + (s[i] - '0') * 8 + (s[i + 1] - '0'));
          i += 2;
      }
    }
  }
};

enum class ConstKind { integer, quoted, text, none };

ConstKind const_kind(unsigned dtype) {
  switch (dtype) {
    case Adt: case Udt: case Fdt: case Hdt: case Jdt: case Ldt:
    case Gdt: case Ndt: case Idt: case Kdt:
      return ConstKind::integer;
    case Mdt:
      return ConstKind::quoted;
    case Qdt: case Rdt: case Sdt:
      return ConstKind::text;
    default:
      return ConstKind::none;
  }
}

// Character texts must outlive their records until they are written.
std::deque<std::string> g_texts;

// The form of the constant depends on r.Dtype, so the data type operand has to be parsed before
// this one.
void constant(Cursor &c, Bcrec &r, Valu &v) {
  c.blank();
  switch (const_kind(r.Dtype)) {
    case ConstKind::integer:
      v.Ival = c.int32();
      break;
    case ConstKind::quoted:
    case ConstKind::text:
      g_texts.push_back(const_kind(r.Dtype) == ConstKind::quoted ? c.quoted() : c.rest());
      if (g_texts.back().size() > kStringtextLen) fail("constant longer than 1024 characters");
      v.Ival = int32_t(g_texts.back().size());
      // The record borrows the characters. Adding to a deque at its end leaves the existing
      // strings in place, so a pointer taken for one constant survives the storing of another.
      v.Chars = g_texts.back().data();
      break;
    case ConstKind::none:
      fail("constant of a type without a text form");
  }
}

// Turns one line into a record, guided by the opcode's operand list in utab: label, mnemonic,
// operands in table order, then the attribute.
Bcrec parse(std::string_view line) {
  Cursor c{line};
  while (c.peek() == ' ') c.i++;
  bool has_label = false;
  int32_t label = 0;
  // A digit or minus sign must follow the L, because a mnemonic may itself begin with L.
  if (c.peek() == 'L' && c.i + 1 < line.size() && (line[c.i + 1] == '-' || (line[c.i + 1] >= '0' && line[c.i + 1] <= '9'))) {
    c.i++;
    label = c.int32();
    has_label = true;
    c.blank();
  }
  // Exactly four characters are compared, so a shorter mnemonic at the end of a line is filled out
  // with blanks.
  char mn[4] = {' ', ' ', ' ', ' '};
  for (int k = 0; k < 4 && !c.at_end(); k++) mn[k] = line[c.i++];
  int op = -1;
  for (int o = 0; o < kUopcodeCount; o++)
    if (utab[o].opcname[0] && std::memcmp(utab[o].opcname, mn, 4) == 0) op = o;
  if (op < 0) fail("unknown mnemonic '" + std::string(mn, 4) + "'");
  const utabrec &t = utab[op];
  Bcrec r;
  r.Opc = Uopcode(op);
  // A label must be present exactly when the opcode's first operand is Slabel0; either mismatch is
  // an error.
  if ((t.format[0] == Slabel0) != has_label) fail(has_label ? "label on an opcode that defines none" : "missing label");
  if (has_label) r.I1 = label;
  bool lexlev_operand = false;
  for (uoperand f : t.format) {
    if (f == Send) break;
    switch (f) {
      // Already read, ahead of the mnemonic.
      case Slabel0: break;
      case Sdtype: c.blank(); r.Dtype = Datatype(c.letter(kDtypeLetters, kDatatypeCount, "data type")); break;
      case Sdtype2: c.blank(); r.Dtype2 = Datatype(c.letter(kDtypeLetters, kDatatypeCount, "data type")); break;
      case Smtype: c.blank(); r.Mtype = Memtype(c.letter(kMtypeLetters, kMemtypeCount, "memory type")); break;
      case Slexlev: c.blank(); r.Lexlev = uint8_t(c.byte()); lexlev_operand = true; break;
      case Slabel1:
        c.blank();
        if (c.peek() != 'L') fail("expected a label");
        c.i++;
        r.I1 = c.int32();
        break;
      case Slabel2: {
        c.blank();
        if (c.peek() != 'L') fail("expected a label");
        c.i++;
        // Read with number and not int32, since this field is unsigned and accepts values up to
        // 4294967295.
        int64_t v = c.number();
        if (v < 0) fail("negative second label");
        r.Label2 = uint32_t(v);
        break;
      }
      case Sblockno: case Ssomenumber: c.blank(); r.I1 = c.int32(); break;
      case Spop: c.blank(); r.Pop = uint8_t(c.byte()); break;
      case Spush: c.blank(); r.Push = uint8_t(c.byte()); break;
      case Sexternal: c.blank(); r.Extrnal = uint8_t(c.byte()); break;
      case Slength: c.blank(); r.Length = c.int32(); break;
      case Soffset: c.blank(); r.offset = c.int32(); break;
      case Soffset2: c.blank(); r.offset2 = c.int32(); break;
      case SarrayOffset: c.blank(); r.aryoff = c.int32(); break;
      case Sdtypenum: c.blank(); r.Dtype = Datatype(c.byte()); break;
      case Smtypenum: c.blank(); r.Mtype = Memtype(c.byte()); break;
      case Sconstval: constant(c, r, r.Constval); break;
      case Sinitval: constant(c, r, r.initval); break;
      case Scomment:
        c.blank();
        g_texts.push_back(c.rest());
        r.Constval.Ival = int32_t(g_texts.back().size());
        r.Constval.Chars = g_texts.back().data();
        break;
      default:
        fail("operand the text form does not print");
    }
  }
  if (t.hasattr && !c.at_end()) {
    std::string_view a = line.substr(c.i);
    unsigned bits = a == " \\v" ? 1 : a == " \\o" ? 2 : 0;
    if (!bits) fail("bad attribute");
    // The attribute shares the Lexlev field. If the level was printed as an operand, the attribute
    // is only checked against it: level 3 accepts both forms, while level 2 with \v fails because
    // 2 & 1 is 0. Otherwise the attribute supplies the value.
    if (lexlev_operand) {
      if (!(r.Lexlev & bits)) fail("attribute does not match the level");
    } else {
      r.Lexlev = uint8_t(bits);
    }
    // Marks the attribute as consumed, or the check for leftover text below would reject it.
    c.i = line.size();
  }
  if (!c.at_end()) fail("unexpected text after the operands");
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ucasm input.u output.bin\n");
    return 2;
  }
  g_file = argv[1];
  FILE *in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "ucasm: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  uini();
  // Records collect here and the output is opened only after the last line has parsed, so a bad
  // line leaves an existing output file untouched.
  std::vector<unsigned char> out;
  std::string line;
  // An int, so that a 0xff byte stays distinct from EOF.
  int ch;
  bool more = true;
  while (more) {
    line.clear();
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') line += char(ch);
    more = ch != EOF;
    // A last line without a newline is still assembled; only the empty remainder after a final
    // newline ends the loop here.
    if (!more && line.empty()) break;
    g_line++;
    // Looks at the first column only. An indented '#' or a line of blanks goes on to parse and
    // fails there as an unknown mnemonic.
    if (line.empty() || line[0] == '#') continue;
    Bcrec r = parse(line);
    ucode::encode_record(r, out);
    // Only after encoding, because the record points into these strings.
    g_texts.clear();
  }
  std::fclose(in);
  FILE *o = std::fopen(argv[2], "wb");
  if (!o) {
    std::fprintf(stderr, "ucasm: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), o) == out.size();
  // fclose comes first in the condition so that it runs even after a short write; it also flushes,
  // so a write error may first show up here.
  if (std::fclose(o) != 0 || !ok) {
    std::fprintf(stderr, "ucasm: %s: write failed\n", argv[2]);
    return 1;
  }
  return 0;
}
