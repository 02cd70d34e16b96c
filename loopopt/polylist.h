// The list shapes every module of the loop optimizer uses: a plain singly
// linked list, and the four-pointer header that serves as list, queue and stack.
#pragma once

#include <cstdint>

#include "ucdefs.h"

// Elements begin with their next pointer.
struct short_list {
  void *head = nullptr;
  void *tail = nullptr;
};

struct polylist_list {
  void *head = nullptr;
  void *curr = nullptr;
  void *tail = nullptr;
  void *prev = nullptr;
};

// One element type and header per (key, val) pair of types.
template <class Key, class Val>
struct keyed_element {
  keyed_element *next;
  Key key;
  Val val;
};

template <class Key, class Val>
struct keyed_list {
  keyed_element<Key, Val> *head = nullptr;
  keyed_element<Key, Val> *curr = nullptr;
  keyed_element<Key, Val> *prev = nullptr;
  keyed_element<Key, Val> *tail = nullptr;
};

using symbol_list_struct = keyed_element<sym_loc, int32_t>;
using symbol_list_type = keyed_list<sym_loc, int32_t>;
using stack_tree_list_struct = keyed_element<tree_node_ptr, int32_t>;
using stack_tree_list_type = keyed_list<tree_node_ptr, int32_t>;
using lab_list_struct = keyed_element<int32_t, int32_t>;
using lab_list_type = keyed_list<int32_t, int32_t>;
using loop_stack_struct = keyed_element<int32_t, int32_t>;
using loop_stack_type = keyed_list<int32_t, int32_t>;
using var_list_struct = keyed_element<tree_node_ptr, int32_t>;
using var_list_type = keyed_list<tree_node_ptr, int32_t>;
using array_list_struct = keyed_element<subscript_array_ptr, tree_node_ptr>;
using array_list_type = keyed_list<subscript_array_ptr, tree_node_ptr>;

struct branch_list_type {
  int32_t stmt_no;
  branch_list_type *next;
};

// Frees every element of a short_list whose elements begin with their next
// pointer and were made by dd_getmem, and empties the list.
void free_short_list(short_list &l);
