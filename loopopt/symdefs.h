// The optimizer's symbol table: variables named by block, offset, length,
// data type and memory type become small integer symbols.
#pragma once

#include <cstdint>

#include "ucdefs.h"

struct sym_table_struct {
  char *var_name;
  uint8_t type;   // 255 ordinary, 1 loop index, 3 temporary
  uint8_t level;  // nesting level of a loop index's loop
  uint8_t Dtype;  // 255 matches any data type
  uint8_t Mtype;
  int32_t blockno;
  int32_t offset;
  int32_t base_offset;
  int32_t length;
  sym_loc next_symbol;
  uint8_t is_temp;
  uint8_t equivalenced;
};

inline constexpr int kChainCount = 203;
inline constexpr int kMaxAttributes = 50;
inline constexpr sym_loc kFirstSymbol = 10;
inline constexpr uint8_t kAnyType = 255;

sym_loc st_add_sym(uint8_t dtype, uint8_t mtype, int32_t blockno, int32_t offset,
                   int32_t base_offset, int32_t length);
sym_loc st_num_symbols();
void st_check_symbol(sym_loc symbol);
// Registers the pointer object at owner (any object pointer type) as a
// per-symbol array of size bytes per symbol and points it at a zeroed array.
void st_attrib_at(void *owner, int32_t size);
void st_killattrib_at(void *owner);
void st_alloc(int32_t cur_block);
void init_block_tab();
void symtab_init();
void st_feinit();
bool st_equivalenced(sym_loc i, sym_loc j);
// The table's capacity (num_symbols).
int32_t st_capacity();
// Releases every storage the table holds (tests run the program twice).
void st_reset_all();

template <class T>
void st_attrib(T **ptr, int32_t size) {
  st_attrib_at(static_cast<void *>(ptr), size);
}
template <class T>
void st_killattrib(T **ptr) {
  st_killattrib_at(static_cast<void *>(ptr));
}
// A new temporary of the procedure's local area (memory type Mmt).
sym_loc st_temp(uint8_t dtype, int32_t length);
