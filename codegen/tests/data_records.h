// Reading back the data records that the symbol table and the literal pools
// write into the prefix of the instruction buffer, for comparison with
// expectations worked out by hand.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "emit.h"

// One record as the tests compare it: kind, symno, value1, value2.  A
// continuation record has kind -1 and its 16 characters in text.
struct Rec {
  int kind;
  int32_t sym;
  int32_t v1;
  int32_t v2;
  std::string text;

  bool operator==(const Rec &o) const {
    return kind == o.kind && sym == o.sym && v1 == o.v1 && v2 == o.v2 && text == o.text;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Rec &r) {
  if (r.kind < 0) return os << "text \"" << r.text << "\"";
  std::string name = r.kind < int(binasm_kind_count) ? std::string(itype_tab[r.kind]) : "?";
  return os << name << "(" << r.kind << ") sym " << r.sym << " v1 " << r.v1 << " v2 " << r.v2;
}

inline Rec R(int kind, int32_t sym = 0, int32_t v1 = 0, int32_t v2 = 0) {
  return Rec{kind, sym, v1, v2, {}};
}
inline Rec T(const std::string &sixteen) { return Rec{-1, 0, 0, 0, sixteen}; }

// Kinds that announce continuation records in value1.
inline bool has_text(unsigned kind) {
  return kind == iascii || kind == iasciiz || kind == ifloat || kind == idouble ||
         kind == iextended || kind == isym || kind == ifile;
}

// Records in the order a list of slots holds them, continuation records
// recognised by the count that announced them.
inline std::vector<Rec> decode(const std::vector<binasm_rec> &slots) {
  std::vector<Rec> out;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const binasm_rec &r = slots[i];
    out.push_back(R(int(r.itype()), r.symno(), r.value1(), r.value2()));
    if (has_text(r.itype()) && r.value1() > 0) {
      std::size_t n = (std::size_t(r.value1()) + 15) / 16;
      for (std::size_t k = 0; k < n && i + 1 < slots.size(); ++k) {
        ++i;
        out.push_back(T(std::string(reinterpret_cast<const char *>(slots[i].bytes), 16)));
      }
    }
  }
  return out;
}

// The prefix in file order (top slot first).
inline std::vector<Rec> prefix_records() {
  std::vector<binasm_rec> slots;
  for (int32_t i = ibuffer_size; i > d_ptr; --i) slots.push_back(ibuffer_slot(i));
  return decode(slots);
}

inline std::vector<Rec> body_records() {
  std::vector<binasm_rec> slots;
  for (int32_t i = 1; i < i_ptr; ++i) slots.push_back(ibuffer_slot(i));
  return decode(slots);
}
