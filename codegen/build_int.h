// Shared state of the tree-building files (build_tree.cpp, build_expr.cpp,
// pdefs.cpp): the operand stack, the chain being built and the reports of
// malformed input.  Not for other modules.
#pragma once

#include <cstdint>
#include <string_view>

#include "build_tree.h"
#include "report.h"

namespace build {

inline constexpr std::string_view kModule = "build";

// Reports of input the operand stack or the chain cannot take; each ends
// the run (internal error, status 1).
inline constexpr std::string_view msg_unexpected = "unexpected u-code";
inline constexpr std::string_view msg_ldef = "LDEF before LAB";
inline constexpr std::string_view msg_non_ujp = "non UJP u-code in jump table";
inline constexpr std::string_view msg_overflow = "u-code stack overflow";
inline constexpr std::string_view msg_underflow = "u-code stack underflow";
inline constexpr std::string_view msg_not_empty = "u-code stack not empty";
inline constexpr std::string_view msg_outside = "u-code outside a procedure";
inline constexpr std::string_view msg_beyond_table = "XJP selector beyond jump table";
inline constexpr std::string_view msg_short_def = "DEF shorter than its local variables";
inline constexpr std::string_view msg_label_twice = "label defined twice";
inline constexpr std::string_view msg_too_deep = "expression too deep";

// Positions of the reports within the module.
enum : int32_t {
  pos_overflow = 140,
  pos_too_deep = 145,
  pos_underflow = 150,
  pos_not_empty = 160,
  pos_outside = 170,
  pos_label_twice = 1190,
  pos_ldef = 1223,
  pos_short_def = 1240,
  pos_beyond_table = 1280,
  pos_non_ujp = 1302,
  pos_unexpected = 2253,
};

// Entries 1..depth are in use; entry 0 is never used.
extern stack_entry stack[build_stack_size + 1];
extern int32_t depth;

inline stack_entry &top() { return stack[depth]; }
// The entry below the top.
inline stack_entry &second() { return stack[depth - 1]; }

// Ends the run unless at least n entries are on the stack.
void need(int32_t n);
// Ends the run unless the stack is empty.
void empty_stack();
// A leaf tree (height 1), or a constant alone.
void push(tree_node *tree, int32_t constant = 0, uint8_t flags = 0);
// The entry's tree becomes `tree` of `height` levels.
void set_tree(stack_entry &e, tree_node *tree, uint32_t height);
void pop(int32_t n = 1);

// The chain of the procedure being built.
extern tree_node *chain_head;
extern tree_node *chain_last;

// The expression operators of build_expr.cpp.  Each takes the instruction
// just read (u is theirs to change) and works on the stack.
void fold_binary(Bcrec &u);
void fold_idx(const Bcrec &u);
void unary(const Bcrec &u);
void negate(const Bcrec &u);
void inc_dec(const Bcrec &u);
void indirect_load(Bcrec &u);
void duplicate();
void swap_top();
void pop_value(const Bcrec &u);
void convert(const Bcrec &u);
void trap_compare(const Bcrec &u);
bool is_binary(unsigned opc);

// A Ustr of register memory (offset) whose value is `value`.
tree_node *register_store(tree_node *value, Datatype dtype, int32_t length, int32_t offset,
                          int32_t block);

}  // namespace build
