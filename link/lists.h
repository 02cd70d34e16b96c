// The link editor's generic lists: every small list it keeps (objects,
// sections, libraries, needed names, conflicts ...) is a chain of three-word
// nodes.  The shared-object checker compiles the same unit.
#pragma once

struct list_node {
  void *element;
  list_node *next;  // none at the end
  list_node *link;  // in the first node the last node, in every other the previous one
};

// Puts `element` into a new node of the list whose first node is held at
// *list: at the end when `where` is non-zero and the list is not empty,
// otherwise first.  `what` names the list for the report when no memory is
// left.  Returns the new node.
list_node *list_add(list_node **list, void *element, const char *what, int where);

// Calls fn(element, arg, node) for each node from the first until a call
// returns something other than -1, and returns that value; -1 when every
// call returned -1 or the list is empty.
using list_fn = long (*)(void *element, void *arg, list_node *node);
long foreach(list_node *list, list_fn fn, void *arg);

// The element at position n (from 0), or (void *)-1 when the list is
// shorter.  Counts through cmp_index, whose counter list_entry resets.
void *list_entry(list_node *list, long n);
long cmp_index(void *element, void *arg, list_node *node);

// How running out of memory for a node ends the run differs between the
// programs that link this unit, so each of them defines this routine; it
// reports the list by `what` and does not return.
[[noreturn]] void list_alloc_failed(const char *what);
