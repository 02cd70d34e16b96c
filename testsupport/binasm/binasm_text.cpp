// The text form of binasm for test fixtures: one record a line, turned into
// records through the Writer, so fixtures (and the damaged files of the
// safety tests) are written as text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/binasm_io.h"

namespace binasm_io {

namespace {

// Base 0 lets strtoll pick the base from the prefix, so 0x10 is 16. The check on end refuses
// trailing characters, as in 12x, and words with no digits at all.
bool number(const std::string &t, int64_t &v) {
  if (t.empty()) return false;
  char *end = nullptr;
  v = std::strtoll(t.c_str(), &end, 0);
  return *end == '\0';
}

// Returns -1 for an unknown name, which one_line takes as the cue to try the opcodes. The four
// names tested first are the only spelling of their kinds besides kind<N>, as the table loop skips
// those entries. kind63 is accepted and kind64 is not.
int kind_of(const std::string &name) {
  if (name == ".fpmode0") return ifpmode0;
  if (name == ".fpmode1") return ifpmode1;
  if (name == ".fpmode2") return ifpmode2;
  if (name == ".dword") return idword;
  if (name.rfind("kind", 0) == 0) {
    int64_t v;
    if (number(name.substr(4), v) && v >= 0 && v < 64) return int(v);
    return -1;
  }
  for (unsigned k = 0; k < binasm_kind_count; ++k)
    if (itype_tab[k] == name && k != ifpmode0 && k != ifpmode1 && k != ifpmode2 && k != idword) return int(k);
  return -1;
}

int opcode_of(const std::string &name) {
  // The digit test keeps a mnemonic that merely begins with "op" out of the numeric branch, so it
  // still reaches the table.
  if (name.rfind("op", 0) == 0 && name.size() > 2 && name[2] >= '0' && name[2] <= '9') {
    int64_t v;
    if (number(name.substr(2), v) && v >= 0 && v < 512) return int(v);
    return -1;
  }
  for (unsigned k = 0; k < binasm_named_op_count; ++k)
    if (opcode_tab[k] == name) return int(k);
  return -1;
}

int form_of(const std::string &name) {
  // The position in this array is the form number that one_line stores in the record, so the order
  // must not change: "fri" gives 2.
  static const char *const forms[] = {"frob", "fra", "fri", "frrr", "frri", "frr", "fa",
                                      "fr", "frrl", "frl", "fl", "forrr", "fril", "fi"};
  for (int i = 0; i < 14; ++i)
    if (name == forms[i]) return i;
  return -1;
}

bool reg_of(const std::string &t, unsigned &r) {
  if (t == "$at") return r = 1, true;
  if (t == "$gp") return r = 28, true;
  if (t == "$sp") return r = 29, true;
  if (t == "$none") return r = xnoreg, true;
  int64_t v;
  // Floating-point registers follow the 32 general ones, so $f12 becomes 44, the same number as
  // plain $44. $f32 fails here and also below, where "f32" is not a number.
  if (t.size() > 2 && t[1] == 'f' && number(t.substr(2), v) && v >= 0 && v < 32) return r = unsigned(32 + v), true;
  if (number(t.substr(1), v) && v >= 0 && v < 128) return r = unsigned(v), true;
  return false;
}

// Splits a line into words; a double-quoted text is one word (with its
// quotes), "\n", "\t", "\\", "\"" and "\xHH" inside it.
bool split(const std::string &line, std::vector<std::string> &words, std::string &err) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == ',') { ++i; continue; }
    // A # followed directly by something other than a space stays a number operand, so #42 is data
    // while "# 42" ends the line.
    if (line[i] == '#' && (i + 1 >= line.size() || line[i + 1] == ' ')) break;  // comment
    std::string w;
    if (line[i] == '"') {
      // The opening quote stays as a marker by which one_line knows a text; the closing one is
      // dropped. An empty text is thus a word of one character, never an empty word.
      w = "\"";
      ++i;
      for (;;) {
        if (i >= line.size()) return err = "unterminated text", false;
        char c = line[i++];
        if (c == '"') break;
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          if (e == 'n') c = '\n';
          else if (e == 't') c = '\t';
          else if (e == 'x' && i + 1 < line.size()) {
            c = char(std::strtol(line.substr(i, 2).c_str(), nullptr, 16));
            i += 2;
          } else c = e;
        }
        w += c;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',') w += line[i++];
    }
    words.push_back(w);
  }
  return true;
}

bool hex_bytes(const std::string &t, std::vector<unsigned char> &out) {
  if (t.size() % 2) return false;
  for (size_t i = 0; i < t.size(); i += 2) {
    char *end = nullptr;
    const std::string b = t.substr(i, 2);
    long v = std::strtol(b.c_str(), &end, 16);
    if (*end) return false;
    out.push_back(static_cast<unsigned char>(v));
  }
  return true;
}

// Needs at least one word, since w[0] is read at once. The head picks the layout, the operands are
// gathered by their first character in whatever order they come, and only then are records
// written.
bool one_line(const std::vector<std::string> &w, Writer &out, std::string &err) {
  const std::string &head = w[0];
  if (head == "raw" || head == "bytes") {
    std::string hex;
    // The digits may be spread over several words, so a raw record can be written in groups.
    for (size_t i = 1; i < w.size(); ++i) hex += w[i];
    std::vector<unsigned char> b;
    if (!hex_bytes(hex, b)) return err = "bad hex digits", false;
    if (head == "bytes") {
      // Writer::tail replaces its contents, so a later bytes line overrides an earlier one, and
      // the bytes follow the last record wherever the line stands.
      out.tail(b);
      return true;
    }
    if (b.size() != kBinasmRecordSize) return err = "a raw record is 16 bytes", false;
    binasm_rec &r = out.add();
    std::memcpy(r.bytes, b.data(), kBinasmRecordSize);
    return true;
  }
  std::vector<int64_t> nums;
  std::vector<unsigned> regs;
  bool has_sym = false, has_text = false;
  int64_t symno = 0;
  std::string text;
  size_t first_operand = 1;
  const int kind = kind_of(head);
  const int op = kind < 0 ? opcode_of(head) : -1;
  if (kind < 0 && op < 0) return err = "unknown kind or opcode " + head, false;
  int form = 0;
  if (op >= 0) {
    if (w.size() < 2 || (form = form_of(w[1])) < 0) return err = "an instruction needs its form", false;
    first_operand = 2;
  }
  for (size_t i = first_operand; i < w.size(); ++i) {
    const std::string &t = w[i];
    int64_t v;
    if (t[0] == '"') {
      has_text = true;
      text = t.substr(1);
    } else if (t[0] == '@') {
      if (!number(t.substr(1), v)) return err = "bad symbol number " + t, false;
      has_sym = true;
      symno = v;
    } else if (t[0] == '#') {
      if (!number(t.substr(1), v)) return err = "bad number " + t, false;
      nums.push_back(v);
    } else if (t[0] == '$') {
      unsigned r;
      if (!reg_of(t, r)) return err = "bad register " + t, false;
      regs.push_back(r);
    } else {
      return err = "bad operand " + t, false;
    }
  }
  (void)has_sym;
  if (kind == int(idword)) {
    // .dword @sym #high #low [#count]: the second record holds the low
    // word and the repeat count.
    if (nums.size() < 2) return err = ".dword takes #high #low [#count]", false;
    out.directive(idword, int32_t(symno), int32_t(nums[0]));
    binasm_rec &second = out.add();
    second.set_value1(int32_t(nums[1]));
    second.set_value2(int32_t(nums.size() > 2 ? nums[2] : 1));
    return true;
  }
  if (kind >= 0) {
    binasm_rec &r = out.add();
    r.set_itype(unsigned(kind));
    r.set_symno(int32_t(symno));
    if (has_text) r.set_value1(int32_t(text.size()));
    else if (!nums.empty()) r.set_value1(int32_t(nums[0]));
    // A text has already claimed value1 for its length, so the first number moves to value2:
    // .ascii #1 "abc" stores 3 and 1. Without a text, "#0 #3" stores 0 and 3.
    if (nums.size() > (has_text ? 0u : 1u)) r.set_value2(int32_t(nums[has_text ? 0 : 1]));
    if (has_text) out.text(text);
    return true;
  }
  binasm_rec &r = out.code(unsigned(op), unsigned(form));
  r.set_symno(int32_t(symno));
  if (regs.size() > 0) r.set_reg1(regs[0]);
  if (regs.size() > 1) r.set_reg2(regs[1]);
  if (regs.size() > 2) r.set_reg3(regs[2]);
  if (regs.size() > 3) r.set_reg4(regs[3]);
  if (has_text) r.set_immediate(int32_t(text.size()));
  else if (!nums.empty()) r.set_immediate(int32_t(nums[0]));
  // Taken from regs rather than from r, because the next append may move the records and leave r
  // dangling.
  const unsigned reg1 = regs.empty() ? xnoreg : regs[0];
  if (op == zdli) {
    if (nums.size() != 2) return err = "dli takes #high #low", false;
    binasm_rec &second = out.code(unsigned(op), fri, reg1);
    second.set_immediate(int32_t(nums[1]));
  }
  // Must come after the last use of r, as it appends the continuation records right behind the
  // instruction.
  if (has_text) out.text(text);
  return true;
}

}  // namespace

// On failure the writer keeps the records of the lines before the bad one, so its contents should
// not be used as a complete image.
bool from_text(std::string_view text, Writer &w, std::string &error) {
  size_t line_no = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(at, end - at));
    ++line_no;
    at = end + 1;
    std::vector<std::string> words;
    std::string err;
    // Blank and comment lines give no words and are skipped here, which is what keeps one_line
    // from reading w[0] of an empty list. They still count in line_no.
    if (!split(line, words, err) || (!words.empty() && !one_line(words, w, err))) {
      error = "line " + std::to_string(line_no) + ": " + err;
      return false;
    }
    if (end == text.size()) break;
  }
  return true;
}

}  // namespace binasm_io
