// Test-only binasm reading and writing: a reader that turns a binasm file
// into items (a record with the text its continuation records carry), and a
// writer that builds binasm files by hand for tests.  Both go through the
// record accessors of binasm.h, so the bytes are big-endian on every host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binasm.h"

namespace binasm_io {

// One record with what follows it: the text of a text-carrying record, or
// the continuation record of a .dword.
struct Item {
  binasm_rec rec;
  std::string text;
  bool has_text = false;
  binasm_rec extra{};  // .dword: value1 the low word, value2 the repeat count
  bool has_extra = false;
  std::size_t index = 0;  // position of rec in the file, counted in records
};

// The text length a record announces, when it announces one: value1 of
// sym, .ascii, .asciiz, .file, .float, .double and .extended; immediate of
// the fri-form code records of li.s, li.d and cia.
bool announces_text(const binasm_rec &r, uint32_t &length);

// Splits a file image into items.  Every length is checked against what is
// left of the image; false with a message in `error` for a size that is
// not a whole number of records, or a text or .dword that runs past the end.
bool parse(const unsigned char *data, std::size_t size, std::vector<Item> &items,
           std::string &error);
bool read_file(const std::string &path, std::vector<Item> &items, std::string &error);

// Builds a binasm image record by record.
class Writer {
 public:
  // Appends a record and returns it for filling.  Records start zeroed.
  binasm_rec &add();
  // A record of the given kind and symbol.
  binasm_rec &directive(unsigned kind, int32_t symno = 0, int32_t value1 = 0, int32_t value2 = 0);
  // A code record of the given opcode and form; registers default to none.
  binasm_rec &code(unsigned op, unsigned form, unsigned reg1 = xnoreg, unsigned reg2 = xnoreg);
  // The continuation records of a text (the length is set by the caller).
  void text(std::string_view t);
  // A record announcing a text, with its continuation records.
  void text_directive(unsigned kind, std::string_view t, int32_t symno = 0, int32_t value2 = 0);

  // Raw bytes appended after the records (a cut record for the safety tests).
  void tail(std::vector<unsigned char> bytes) { tail_ = std::move(bytes); }

  const std::vector<binasm_rec> &records() const { return recs_; }
  std::vector<unsigned char> bytes() const;
  bool write(const std::string &path) const;

 private:
  std::vector<binasm_rec> recs_;
  std::vector<unsigned char> tail_;
};

// The text form of binasm, one record a line ("#" starts a comment):
//   <kind> [@symno] [#value1 [#value2]] ["text"]
//       a directive by its listing name (".verstamp", "label", "sym",
//       ".fpmode0".."2", ".dword", or "kind<N>" for any number up to 63);
//       a text sets value1 to its length and follows as continuation records;
//       ".dword @sym #high #low [#count]" writes its second record too
//   <opcode> <form> [$reg ...] [#imm ...] [@symno] ["text"]
//       an instruction by its mnemonic ("op<N>" for any number up to 511);
//       registers "$N" (up to 127), "$fN", "$at", "$gp", "$sp", "$none" fill
//       reg1, reg2, reg3 and reg4 in order; dli takes "#high #low" and writes
//       its second record; a text (li.s, li.d, cia) sets the immediate to its
//       length
//   raw <32 hex digits>    one record as given
//   bytes <hex digits>     bytes after the last record
// Numbers are decimal or 0x-hexadecimal, signed.  False with the line and
// the reason in `error`.
bool from_text(std::string_view text, Writer &w, std::string &error);

}  // namespace binasm_io
