// The generic list routines.
#include "lists.h"

#include <cstdlib>

// Adds nodes at either end of a list and walks it through a callback; list_entry finds a position
// by counting the calls foreach makes to cmp_index.
list_node *list_add(list_node **list, void *element, const char *what, int where) {
  auto *n = static_cast<list_node *>(std::malloc(sizeof(list_node)));
  if (!n) list_alloc_failed(what);
  n->element = element;
  list_node *first = *list;
  if (!first) {
    n->next = nullptr;
    n->link = n;
    *list = n;
  } else if (where) {
    list_node *last = first->link;
    last->next = n;
    n->link = last;
    n->next = nullptr;
    first->link = n;
  } else {
    n->next = first;
    // The new first node must take over the pointer to the last node before the old first node's
    // link is overwritten.
    n->link = first->link;
    first->link = n;
    *list = n;
  }
  return n;
}

long foreach(list_node *list, list_fn fn, void *arg) {
  // next is read after fn returns, so nodes that fn appends are visited too.
  for (list_node *n = list; n; n = n->next) {
    long r = fn(n->element, arg, n);
    if (r != -1) return r;
  }
  return -1;
}

namespace {
long index_count;
}  // namespace

long cmp_index(void *element, void *arg, list_node *) {
  return index_count++ == reinterpret_cast<long>(arg) ? reinterpret_cast<long>(element) : -1;
}

void *list_entry(list_node *list, long n) {
  index_count = 0;
  if (n < 0) return reinterpret_cast<void *>(-1L);
  return reinterpret_cast<void *>(foreach(list, cmp_index, reinterpret_cast<void *>(n)));
}
