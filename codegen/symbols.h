// The code generator's own table of the data and procedure symbols that the
// ucode declares: kind, data area, alignment, size, initial values and
// aliases.  Tree building feeds it the declaring, size and initial-value
// records; the entry code asks it for a procedure's labels; at the end of the
// run the driver has it write every declaration and all initialised data
// into the prefix of the instruction buffer, right behind the version
// record.  Symbols are known by their dense numbers (I1 of the records);
// names are never needed here.
//
// Records live for the whole run and are never removed.  A symbol declared
// anew (every Uent makes a fresh record) is found through its newest record.
#pragma once

#include <cstdint>

#include "ucode.h"

// Kinds of symbol (sym_rec::type).
enum sym_type : uint8_t {
  sym_none = 0,
  sym_external = 1,   // Uesym
  sym_global = 2,     // Ugsym
  sym_local = 3,      // Ulsym, Ufsym
  sym_common = 4,     // Ucsym
  sym_proc = 6,       // Uent
  sym_extproc = 7,    // Uent whose Extrnal has bit 0 set
};

inline constexpr int sym_hash_size = 256;
inline constexpr int32_t sym_no_link = -1;

// One symbol.  Initial values and aliases are chains of entries held by the
// table (sym_init, sym_alias), linked by index; sym_no_link ends a chain.
struct sym_rec {
  int32_t symno = 0;
  int32_t next = sym_no_link;        // next record of the same hash bucket
  uint8_t type = sym_none;
  uint8_t alignment = 0;             // log2 of the alignment in bytes
  uint8_t area = 0;                  // data area 0-5
  int32_t size = 0;                  // bytes (the largest declared)
  int32_t first_init = sym_no_link;  // initial values, sorted by offset
  int32_t last_init = sym_no_link;
  int32_t first_alias = sym_no_link; // newest first
};

// One initial value: a copy of the Uinit record.  Its characters (strings,
// floating literals, sets) are copied into the table, so the caller's text
// buffer may be reused at once; initval.Chars of the copy is not used, see
// init_chars.
struct sym_init {
  Bcrec u;
  int32_t next = sym_no_link;
  int32_t text = 0;  // index of the characters in the table's text store
};

struct sym_alias {
  int32_t symno = 0;
  bool weak = false;
  int32_t next = sym_no_link;
};

// Data areas: bits 4-7 of the declaring record's Lexlev byte.
inline constexpr int data_area_count = 6;

void clear_sym_tab();
// Declares or updates a symbol from Ucsym, Uesym, Ugsym, Ulsym, Ufsym, Uasym,
// Uhsym or Uent.
void gen_sym(const Bcrec &u);
// Appends the initial value of a Uinit to the declared symbol I1.  The
// characters of a text value (Ival of them at initval.Chars) are copied.
void add_init(const Bcrec &u);
// Usdef: the size becomes the larger of the two, compared unsigned.
void set_size(int32_t sym, int32_t size);

// The newest record of the symbol, or nullptr.  The pointer stays valid
// until the next declaration.
const sym_rec *lookup_sym(int32_t sym);
// The entries behind the indices of a record (for the writers and tests).
const sym_init &sym_init_at(int32_t index);
const sym_alias &sym_alias_at(int32_t index);
// The characters of a text initial value (Ival of them).
const char *init_chars(const sym_init &init);

int get_data_area(const Bcrec &u);

// The procedure's labels in the prefix: the symbol, then each alias.
void output_entry_point(int32_t sym);
// Every declaration and all initialised data, bucket by bucket, each bucket
// from its newest record.
void output_decls();
void emit_symbol(const sym_rec &s);
void emit_init(const sym_rec &s);
// The section directive of a data area (area 0 chooses by the size).
void choose_area(int area, int32_t size);
void force_alignment(int n);
