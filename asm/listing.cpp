// The assembly listing.
#include "listing.h"

#include <cstring>

#include "globals.h"
#include "objwriter.h"
#include "platform/disasm.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "symbols.h"

namespace {

// Prints the listing to stdout in two parts and disassembles single instruction words. Small
// helpers append fixed-width columns to a string, which flush_out writes and empties. The
// disassembly goes to stdout directly and not through that string, so the string has to be flushed
// before it starts or the lines come out in the wrong order. disasm_mode remembers how the
// disassembler was last set up, and disasm_text sets it up again when a caller wants the other
// form.
constexpr std::string_view kSegmentNames[kNumSegments] = {
    ".text   ", ".sdata  ", ".data   ", ".sbss   ", ".bss    ", ".lit4   ", ".lit8   ",
    ".xdata  ", ".pdata  ", ".rdata  ", "        ", "extern  ", "sextrn  "};

// The kinds' listing names as 8-character fields.
std::string kind_field(int kind) {
  // Kind 0 and numbers outside the table give eight blanks; resize both pads short names and cuts
  // long ones.
  std::string s(kind > 0 && kind < kNumRldKinds ? rld_kind_name[kind] : "");
  s.resize(8, ' ');
  return s;
}

// A fixed-width field printed in `width` columns: its first characters.
void field(std::string &out, std::string_view text, size_t width) {
  // Short text is set to the right and long text loses its end: "true" in 5 columns gets one
  // leading blank, ".rdata  " in 5 becomes ".rdat".
  if (width > text.size()) out.append(width - text.size(), ' '), out.append(text);
  else out.append(text.substr(0, width));
}

// The width is a minimum: a longer number is printed whole and pushes the rest of the line to the
// right. Width 0 gives the bare number.
void number(std::string &out, long v, int width) {
  char b[32];
  std::snprintf(b, sizeof b, "%*ld", width, v);
  out += b;
}

void boolean(std::string &out, bool v, int width) { field(out, v ? "true" : "false", size_t(width)); }

void flush_out(std::string &out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

int disasm_mode = 0;  // 0 not set up, 1 with addresses, 2 without

}  // namespace

// Numbers outside the table share the blank name of entry 10, so a caller may pass any segment
// number.
std::string_view segment_listing_name(int seg) {
  if (seg == 0 && restext) return ".Trtext ";
  return seg >= 0 && seg < kNumSegments ? kSegmentNames[seg] : kSegmentNames[10];
}

// Digits are made from the low end, so higher ones that do not fit are dropped: 0x1234 in 2 digits
// is "34". The clamp to 1-8 keeps the writes inside b, which has no terminator and is appended by
// length.
void wrhex(std::string &out, uint32_t value, int digits, char fill) {
  if (digits < 1) digits = 1;
  if (digits > 8) digits = 8;
  char b[9];
  for (int i = digits - 1; i >= 0; --i, value >>= 4) b[i] = "0123456789abcdef"[value & 15];
  // Leading zero digits (all of them for 0) print as the fill character.
  for (int i = 0; i < digits && b[i] == '0'; ++i) b[i] = fill;
  out.append(b, size_t(digits));
}

// A name longer than the column is not cut; a null name fills the column with blanks.
void writename(std::string &out, const char *name, int width) {
  const size_t n = name ? std::strlen(name) : 0;
  if (n) out.append(name, n);
  if (int(n) < width) out.append(size_t(width) - n, ' ');
}

// Each byte takes two columns, so a row of 16 stays aligned. 0x41 prints as " A", 0xC1 as "\A",
// 0x0A as "^J" and 0x8A as "~J"; 127 and 255 have their own pairs.
void wrchar(std::string &out, uint8_t byte) {
  const bool high = byte >= 128;
  const uint8_t c = high ? uint8_t(byte - 128) : byte;
  if (c >= 32 && c < 127) {
    out += high ? '\\' : ' ';
    out += char(c);
  } else if (c < 32) {
    out += high ? '~' : '^';
    out += char(c + 64);
  } else {
    out += high ? "~^" : "^~";
  }
}

void disasm_text(FILE *f, int32_t word_index, uint32_t word, bool swap) {
  if (swap) word = __builtin_bswap32(word);
  const int mode = word_index == -1 ? 2 : 1;
  // The setup outlives the call, so it is repeated just when the form changes between calls.
  if (mode != disasm_mode) {
    dis_init(mode == 2 ? "\t\t" : nullptr, nullptr, dis_reg_names[DIS_REG_NUMERIC], 1);
    disasm_mode = mode;
  }
  char line[DIS_LINE_MAX];
  // The disassembler takes a byte address: word 3 is at 12. Without an address it is given 0.
  disasm(line, uint32_t(word_index == -1 ? 0 : word_index) * 4, word, nullptr, nullptr, nullptr);
  std::fprintf(f, "%s\n", line);
}

void disasm_text_acc(int32_t index) {
  disasm_text(stdout, index, segment_word(0, 4 * index), false);
}

void disasm_text_file(uint32_t word) { disasm_text(stdout, -1, word, false); }

void listing_first_part() {
  std::string out;
  auto line = [&](const char *lead, int counter, const char *tail) {
    out += lead;
    // Width 0 keeps the count directly behind the lead text.
    number(out, opts.count[counter], 0);
    out += tail;
    out += '\n';
  };
  out += "Assembler Dump\nPeephole optimizations:\n";
  line("  Eliminated ", kLuiOpts, " redundant lui instruction(s),");
  line("    ", kConstOpts, " redundant constant operations(s)");
  line("    ", kDivRemOpts, " redundant div or rem instruction(s)");
  line("  Performed ", kBranchToJump, " branch-to-jump optimization(s),");
  line("    ", kAutoincLoad, " add/load optimization(s)");
  line("    ", kAutoincB, " add/branch optimization(s)");
  line("    ", kAtCompression, " $at compression(s)");
  // The counts have to leave both the string and stdio's buffer before st_dump runs, so that they
  // come ahead of the tables.
  flush_out(out);
  std::fflush(stdout);
  st_dump(nullptr, -1);
  std::fflush(stdout);
}

void listing_second_part() {
  std::string out;
  out += "* * * * * * * Relocation Table * * * * * * *\n";
  out += "Symbol Name                  address  seg     reloc\n";
  // Record numbers start at 1, and nextrld is the first one not in use.
  for (int32_t k = 1; k < nextrld; ++k) {
    const Rld &r = rld_list[k];
    if (r.kind == kRldNone) continue;
    // A repeated item's record lists each of its fields.
    for (int64_t f = 0; f < rld_fields(r); ++f) {
      // With a pair kind, fields alternate between the two kinds and two fields make one element.
      // Field 5 is the second half of element 2, at address + 2 * stride + 4.
      const bool second = r.pair_kind && f % 2;
      const int64_t element = r.pair_kind ? f / 2 : f;
      writename(out, r.symbol ? sym(r.symbol).name : nullptr, 28);
      wrhex(out, uint32_t(r.address + uint64_t(element) * r.stride + (second ? 4 : 0)), 8, '0');
      out += ' ';
      field(out, segment_listing_name(r.seg), 7);
      out += ' ';
      field(out, kind_field(second ? r.pair_kind : r.kind), 7);
      out += '\n';
      // A large repeat count can list very many fields, so the text is written out in pieces of
      // about 64 KB.
      if (out.size() >= (1 << 16)) flush_out(out);
    }
  }
  out += "\n* * * * * disassembly of text * * * * *\n";
  flush_out(out);
  // Only whole words are disassembled: a size of 10 gives words 0 and 1.
  for (int32_t i = 0; 4 * i + 4 <= layout.size[0]; ++i) disasm_text_acc(i);
  // The order of printing is fixed here and is not the segment order. .sbss and .bss are left out,
  // and .xdata and .pdata need excpt_opt.
  for (int s : {9, 2, 7, 8, 6, 5, 1}) {
    if ((s == 7 || s == 8) && !excpt_opt) continue;
    if (layout.size[s] == 0) continue;
    out += "\n* * * * * disassembly of ";
    field(out, segment_listing_name(s), 5);
    out += " * * * * *\n";
    reserve_segment(s, layout.size[s]);
    for (int32_t at = 0; at + 16 <= layout.size[s]; at += 16) {
      unsigned char b[16];
      for (int i = 0; i < 16; ++i) b[i] = segment_byte(s, at + i);
      wrhex(out, uint32_t(layout.base[s] + at), 6, '0');
      out += ' ';
      for (int w = 0; w < 4; ++w) {
        wrhex(out, plat::ub32(b + 4 * w), 8, '0');
        out += ' ';
      }
      for (int i = 0; i < 16; ++i) wrchar(out, b[i]);
      out += '\n';
    }
  }
  out += "\n* * * * * * * * * * * * * Symbol Table * * * * * * * * * * * * *\n";
  out += "--- N A M E ----      sym   ext   def   seg  sym#   idn  rel#  abs# value  leng\n";
  // Follows the chain from lastsym through next; record 0 ends it.
  for (int32_t r = lastsym; r; r = sym(r).next) {
    const Symbol &s = sym(r);
    writename(out, s.name, 23);
    out += s.kind;
    out += "  ";
    boolean(out, s.external, 5);
    out += ' ';
    boolean(out, s.defined, 5);
    field(out, segment_listing_name(s.seg), 6);
    number(out, s.sym_number, 6);
    number(out, s.idn, 6);
    number(out, s.ref_count, 6);
    number(out, s.st_index, 6);
    // Filled with blanks, so a value of 0 leaves the column empty.
    wrhex(out, uint32_t(s.value), 6, ' ');
    number(out, s.size, 6);
    out += '\n';
  }
  out += '\n';
  // Stops at .rdata; the names after it are the blank one and the two for external symbols.
  for (int s = 0; s <= 9; ++s) {
    field(out, segment_listing_name(s), 8);
    out += " base = 0x";
    wrhex(out, uint32_t(layout.base[s]), 8, '0');
    out += ";          size  =";
    number(out, layout.size[s], 8);
    out += '\n';
  }
  out += "gp addr   = 0x";
  wrhex(out, uint32_t(layout.gp_value), 8, '0');
  out += "\n\n";
  flush_out(out);
}
