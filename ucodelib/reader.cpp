// Binary ucode reading: one record framed by the opcode table, its count
// word and characters checked against the caller's buffer before use.
#include <cstring>

#include "internal.h"
#include "platform/endian.h"
#include "ucode.h"

namespace ucode {

namespace {

// A word inside a record: the end of the input here means a cut record.
Status next_word(WordInput &in, int32_t &w) {
  Status s = in.get(w);
  return s == Status::eof ? Status::truncated : s;
}

}  // namespace

Status read_record(WordInput &in, Bcrec &rec, char *chars, size_t cap) {
  bool at_end = false;
  if (Status s = in.at_eof(at_end); s != Status::ok) return s;
  if (at_end) {
    rec.Opc = Ueof;
    return Status::eof;
  }
  int32_t w = 0;
  if (Status s = next_word(in, w); s != Status::ok) return s;
  if ((uint32_t(w) >> 24) >= unsigned(kUopcodeCount)) return Status::bad_opcode;
  bcrec_set_word(rec, 0, w);
  const OpInfo &info = op_info(rec.Opc);
  for (int i = 1; i < info.length; i++) {
    if (Status s = next_word(in, w); s != Status::ok) return s;
    bcrec_set_word(rec, i, w);
  }
  if (!info.hasconst) return Status::ok;
  if (Status s = next_word(in, w); s != Status::ok) return s;
  bcrec_set_word(rec, info.length, w);
  if (!carries_chars(rec)) return Status::ok;

  bool in_initval = rec.Opc == Ucia || rec.Opc == Uinit;
  int32_t count = in_initval ? rec.initval.Ival : rec.Constval.Ival;
  int32_t n = 0;
  if (Status s = next_word(in, n); s != Status::ok) return s;
  int64_t words = n > 0 ? n : 0;  // a count of 0 or less is followed by nothing
  if (words > int64_t(kStringtextLen / 4) || uint64_t(words) * 4 > cap) return Status::bad_count;
  if (count < 0 || int64_t(count) > words * 4) return Status::bad_count;
  for (int64_t k = 0; k < words; k++) {
    if (Status s = next_word(in, w); s != Status::ok) return s;
    plat::pb32(chars + k * 4, uint32_t(w));
  }
  if (rec.Dtype == Qdt || rec.Dtype == Rdt) fix_infinity(chars, count);
  (in_initval ? rec.initval : rec.Constval).Chars = chars;
  return Status::ok;
}

}  // namespace ucode

using ucode::Status;

void initur(const char *name) {
  if (!rt::cut_at_blank(name, kFilenameLen).empty()) ugetinit(name);
}

void readuinstr(Bcrec &rec, char *chars) {
  ucode::WordInput &in = ucode::word_input();
  Status s = ucode::read_record(in, rec, chars, kStringtextLen);
  if (s == Status::eof) return;
  if (s != Status::ok) ucode::die(s, in.name(), in.err_no());
  getutabrec(rec.Opc, utabr);
}

void resetur() { ugetclose(); }

// A real constant that a front end wrote as infinity becomes a decimal text
// that overflows when converted.
void fix_infinity(char *chars, int32_t count) {
  if (count == 8 && std::memcmp(chars, "Infinity", 8) == 0)
    std::memcpy(chars, "99.9e999", 8);
  else if (count == 9 && std::memcmp(chars, "-Infinity", 9) == 0)
    std::memcpy(chars, "-99.9e999", 9);
}

namespace {

enum : uint8_t { kI1 = 1, kLength = 2, kOffset = 4, kOffset2 = 8, kAryoff = 16 };

// Which fields of each opcode hold byte sizes or offsets.
struct BitTable {
  uint8_t fields[kUopcodeCount] = {};
  constexpr BitTable() {
    for (Uopcode o : {Uadj, Uisld, Uisst, Ulod, Upar, Upmov, Uregs, Ustr, Uvreg, Updef, Urlda, Urpar, Umpmv})
      fields[o] = kLength | kOffset;
    for (Uopcode o : {Uildv, Uilod, Uistr, Uistv, Urldc}) fields[o] = kI1 | kLength;
    for (Uopcode o : {Uilda, Ulda, Urlod, Urstr}) fields[o] = kLength | kOffset | kOffset2;
    fields[Uixa] = kI1;
    for (Uopcode o : {Udef, Udif, Ufill, Uiequ, Uigeq, Uigrt, Uileq, Uiles, Uineq, Uinn, Uint, Ulca,
                      Uldc, Umov, Umus, Usdef, Usgs, Uuni})
      fields[o] = kLength;
    fields[Uinit] = kLength | kOffset | kOffset2 | kAryoff;
  }
};
constexpr BitTable kBitTable;

void times8(Bcrec &rec, int word) {
  bcrec_set_word(rec, word, int32_t(uint32_t(bcrec_word(rec, word)) * 8u));
}

}  // namespace

void ubytetobit(Bcrec &rec) {
  if (rec.Opc >= kUopcodeCount) return;
  uint8_t f = kBitTable.fields[rec.Opc];
  if (rec.Opc == Uoptn && rec.I1 == 1) f = kLength;
  if (f & kI1) times8(rec, 1);
  if (f & kLength) times8(rec, 2);
  if (f & kOffset) times8(rec, 3);
  if (f & kOffset2) times8(rec, 4);
  if (f & kAryoff) times8(rec, 5);
}
