// Literal pools and the value writer.
//
// The pools collect, during one procedure, the constants code selection
// cannot put into an instruction (strings, floating literals, large sets),
// give each a local label that the code refers to, and write them into the
// prefix of the instruction buffer when the procedure is finished.  The
// value writer turns one constant of a value type into data records; it
// serves the pools and the initialised data of the symbol table alike.
#pragma once

#include <cstdint>

#include "ucode.h"

// Value types (find_val_type).
enum val_type : int {
  vt_null = 0,
  vt_byte = 1,
  vt_half = 2,
  vt_word = 3,
  vt_dword = 4,   // 64-bit integer
  vt_float = 5,
  vt_double = 6,
  vt_string = 7,
  vt_address = 8,
  vt_set = 9,
};
inline constexpr int val_type_count = 10;

// Record kind of each value type.
extern const unsigned val_dir_tab[val_type_count];

// Empties the five pools; code selection calls it at each procedure entry.
void reset_pool();
// Files the constant of a Uldc or Ulca record under the new local label and
// answers the label to use (an equal float, double or set already pooled
// keeps its own label).  The characters are copied into the pool.
int32_t add_to_pool(const Bcrec &u, int32_t label);
// Writes the pools into the prefix.
void output_pool();

void select_data_section(int32_t size);
int find_val_type(unsigned dtype, int32_t length);
bool valu_equ(const Valu &a, const Valu &b);

// Data records of one constant.  label: 0, or the symno of a label record
// written first (a symbol, or -n for local label n).
void emit_val(int32_t label, int vtype, const Valu &value, int32_t repeat);
// A 64-bit integer whose 32-bit value is extended by its sign (is_signed)
// or with zeros, repeated: two .word records per element in target order.
void emit_dword_val(int32_t label, int32_t value, bool is_signed, int32_t repeat);
void emit_label_val(int32_t sym, int32_t offset, int32_t length, int64_t repeat = 1);
void emit_composite_val(const Valu &value);
