// Loads and stores: the memory instructions of named variables and of
// addressed memory.
//
// The opcode follows from the access size, the type and the class of the
// register; the addressing form from the memory area.  An access that may
// be misaligned becomes the assembler's unaligned macro instruction or two
// word accesses.  A 64-bit value in a pair of general registers r, r + 1
// keeps in r the word at the lower address on either byte order (see
// pairmove.h); a double in a floating-point pair keeps its low word in the
// even register, so its word order in memory follows the byte order.
#pragma once

#include <array>
#include <cstdint>

#include "tree.h"
#include "ucode.h"

using ls_table = std::array<uint16_t, 8>;

// By access: 0 byte signed, 1 byte unsigned, 2 half signed, 3 half
// unsigned, 4 word, 5 doubleword, 6 single and 7 double in a floating-point
// register.
extern const ls_table load_table;
extern const ls_table store_table;

// By data type: the whole-value access.
extern const std::array<uint16_t, kDatatypeCount> load_op_tab;
extern const std::array<uint16_t, kDatatypeCount> store_op_tab;

// ld -> lw, sd -> sw, l.d -> l.s, s.d -> s.s; anything else zbad.
unsigned double_to_singles(unsigned op);
// The unaligned macro instruction of an access: lw -> ulw, sh -> ush, ...;
// anything else zbad.
unsigned unaligned_load_store(unsigned op);

// The opcode from table for node's value (u.Length bytes of u.Dtype) in
// register reg.
unsigned lsopc(const ls_table &table, const tree_node *node, unsigned reg);

// One access to the variable node names, extra bytes past its offset.
void loadstore(unsigned op, tree_node *node, unsigned reg, int32_t extra);

// The access to a named variable, split or replaced by unaligned macro
// instructions where its offset may leave it misaligned.
void unaligned_loadstore(unsigned op, tree_node *node, unsigned reg);

// The access of an addressed load or store node at sym + offset (base),
// by the alignment the node promises (u.Lexlev bits, or its size).
void iloadistore(tree_node *node, unsigned op, unsigned reg, int32_t offset, int32_t sym,
                 unsigned base);
