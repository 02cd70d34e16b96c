// Abandoning a procedure, zeroed storage, loop-record set-up and statement
// renumbering: the small services of the dependence store.
#include "ddstore.h"

#include <cstdio>
#include <cstdlib>

#include "globals.h"

void dd_error(const char *message) {
  std::printf("%s\n", message);
  throw dd_abandon{};
}

void *dd_getmem(size_t size) { return std::calloc(1, size ? size : 1); }

void dd_freemem(void *p) { std::free(p); }

int32_t dd_zero() { return 0; }

void dd_init_loop_struct(int32_t loop_index) {
  dd_loop_struct &l = dd_loop_array[loop_index];
  l = dd_loop_struct{};
  l.do_index = l.br_index = -1;
  l.actual_upper = l.symbol = l.old_symbol = -1;
  l.body = l.loop_end = l.loop_begin = l.loop_trm = l.loop_ctrl = -1;
  l.sibling = l.child = -1;
  l.nlevel = 255;
}

int32_t dd_get_a_loop() {
  int32_t k = dd_next_do;
  dd_init_loop_struct(k);
  if (dd_next_do >= dd_num_dos) dd_initSpace(0, 1);
  dd_next_do++;
  return k;
}

void dd_set_stmtnos() {
  if (dd_last_stmt < 0) return;
  int32_t n = 1;
  int32_t i = 0;
  while (i != -1) {
    dd_stmt_array[i].stmt_no = n++;
    if (i == dd_last_stmt) break;
    i = dd_stmt_array[i].next_stmt;
  }
}

void free_short_list(short_list &l) {
  struct link {
    link *next;
  };
  for (link *e = static_cast<link *>(l.head); e;) {
    link *n = e->next;
    dd_freemem(e);
    e = n;
  }
  l.head = l.tail = nullptr;
}

void add_to_edge_list(dd_edge_type_ptr *list, int32_t level, int32_t distance) {
  auto *e = static_cast<dd_edge_type_ptr>(dd_getmem(sizeof(dd_edge_type)));
  if (!e) dd_error("ERROR : Compiler is out of memory.");
  e->level = int16_t(level);
  e->distance = int16_t(distance);
  e->prev = nullptr;
  e->next = *list;
  if (*list) (*list)->prev = e;
  *list = e;
}

void release_edges(dd_edge_type_ptr *list) {
  for (dd_edge_type_ptr e = *list; e;) {
    dd_edge_type_ptr n = e->next;
    dd_freemem(e);
    e = n;
  }
  *list = nullptr;
}
