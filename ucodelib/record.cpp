// The record's words: which view of the overlaid union each word comes from,
// and the stream framing of one record.
#include <cstring>

#include "internal.h"
#include "platform/endian.h"
#include "ucode.h"

// Moves a record between its separate fields and its 32-bit words, and lays those words out as a
// stream. Encoding picks one view of each word by the record's opcode, while decoding fills all
// views and needs no opcode. Both stream writers run through record_words, which emits the
// instruction words, then any constant, then a word count and packed characters; they differ only
// in where each word goes.
int32_t bcrec_word(const Bcrec &rec, int i) {
  uint8_t views = ucode::op_info(rec.Opc).views;
  switch (i) {
    case 0:
      return int32_t((uint32_t(rec.Opc) << 24) | (uint32_t(rec.Dtype) << 16) |
                     (uint32_t(rec.Mtype) << 8) | rec.Lexlev);
    case 1:
      return rec.I1;
    case 2: {
      uint32_t len = uint32_t(rec.Length);
      // The low byte has no view of its own, so it comes from Length: Pop 2, Push 1, Extrnal 0 and
      // a Length ending in 05 give 0x02010005.
      if (views & ucode::kCallView)
        return int32_t((uint32_t(rec.Pop) << 24) | (uint32_t(rec.Push) << 16) |
                       (uint32_t(rec.Extrnal) << 8) | (len & 0xffu));
      if (views & ucode::kType2View) return int32_t((uint32_t(rec.Dtype2) << 24) | (len & 0xffffffu));
      return rec.Length;
    }
    case 3:
      return (views & ucode::kConstView) ? rec.Constval.Ival : rec.offset;
    case 4:
      return (views & ucode::kLabel2View) ? int32_t(rec.Label2) : rec.offset2;
    case 5:
      return rec.aryoff;
    case 6:
      return rec.initval.Ival;
    default:
      return 0;
  }
}

void bcrec_set_word(Bcrec &rec, int i, int32_t w) {
  uint32_t u = uint32_t(w);
  switch (i) {
    case 0:
      rec.Opc = Uopcode(u >> 24);
      // The enumerations are 8 bits wide, so the cast drops the higher bytes: 0x07040102 gives
      // Dtype 4.
      rec.Dtype = Datatype(u >> 16);
      rec.Mtype = Memtype(u >> 8);
      rec.Lexlev = uint8_t(u);
      break;
    case 1:
      rec.I1 = w;
      break;
    case 2:
      rec.Length = w;
      rec.Dtype2 = Datatype(u >> 24);
      rec.Pop = uint8_t(u >> 24);
      rec.Push = uint8_t(u >> 16);
      rec.Extrnal = uint8_t(u >> 8);
      break;
    case 3:
      rec.offset = w;
      rec.Constval.Ival = w;
      break;
    case 4:
      rec.offset2 = w;
      rec.Label2 = u;
      break;
    case 5:
      rec.aryoff = w;
      break;
    case 6:
      rec.initval.Ival = w;
      break;
    default:
      break;
  }
}

Bcode to_bcode(const Bcrec &rec) {
  Bcode c;
  for (int i = 0; i < 8; i++) c.intarray[i] = bcrec_word(rec, i);
  return c;
}

Bcrec from_bcode(const Bcode &code) {
  Bcrec rec;
  for (int i = 0; i < 8; i++) bcrec_set_word(rec, i, code.intarray[i]);
  return rec;
}

namespace ucode {

bool carries_chars(const Bcrec &rec) {
  // A comment record carries text whatever its Dtype.
  return op_info(rec.Opc).hasconst && (is_chartype(rec.Dtype) || rec.Opc == Ucomm);
}

const Valu &char_valu(const Bcrec &rec) {
  return (rec.Opc == Ucia || rec.Opc == Uinit) ? rec.initval : rec.Constval;
}

namespace {

// Calls put(word) for each word of the record's stream form.
template <class Put>
void record_words(const Bcrec &rec, Put &&put) {
  if (rec.Opc == Ueof) return;
  const OpInfo &info = op_info(rec.Opc);
  for (int i = 0; i < info.length; i++) put(bcrec_word(rec, i));
  if (!info.hasconst) return;
  // The constant's word index equals the instruction length: after words 0 to 2 comes word 3.
  put(bcrec_word(rec, info.length));
  if (!carries_chars(rec)) return;
  const Valu &v = char_valu(rec);
  int32_t count = v.Ival;
  // Rounds up to whole words, in 64 bits so that adding 3 cannot overflow: 5 characters take 2
  // words.
  int32_t n = int32_t((int64_t(count) + 3) / 4);
  put(n);
  const unsigned char *c = reinterpret_cast<const unsigned char *>(v.Chars);
  for (int32_t k = 0; k < n; k++) {
    // The bytes after the last character of the final word are zero.
    unsigned char b[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; j++) {
      int64_t at = int64_t(k) * 4 + j;
      // With null Chars the words still go out as zeros, matching the count already written.
      if (at < count && c) b[j] = c[at];
    }
    put(int32_t(plat::ub32(b)));
  }
}

}  // namespace

Status write_record(WordOutput &out, const Bcrec &rec) {
  Status st = Status::ok;
  record_words(rec, [&](int32_t w) {
    // After a failure the remaining words are skipped and the first status is kept.
    if (st == Status::ok) st = out.put(w);
  });
  return st;
}

void encode_record(const Bcrec &rec, std::vector<unsigned char> &out) {
  record_words(rec, [&](int32_t w) {
    unsigned char b[4];
    plat::pb32(b, uint32_t(w));
    out.insert(out.end(), b, b + 4);
  });
}

}  // namespace ucode
