// The generic list routines.
#include "lists.h"

#include <cstdlib>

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
    n->link = first->link;
    first->link = n;
    *list = n;
  }
  return n;
}

long foreach(list_node *list, list_fn fn, void *arg) {
  for (list_node *n = list; n; n = n->next) {
    long r = fn(n->element, arg, n);
    if (r != -1) return r;
  }
  return -1;
}
