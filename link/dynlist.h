// The dynamic object list: every object merged into a dynamic link, in
// pass-1 order, with what its conversion needs, and the hooks through which
// layout converts the objects and then moves their text.
#pragma once

#include <cstdint>

struct obj_file;
struct got_reloc;
struct list_node;
struct conv_section;

extern list_node *p_objlist_head;
// The GOT relocation records of the object under conversion.
extern got_reloc *immed_table;

// Pass 1, right after alloc_got: the current object joins the list.
void build_dyn_objlist(uint32_t *got_tbl, got_reloc *got_relocs, int local_count);
// List-walk callbacks (return -1): an object's sections get their output
// addresses in s_paddr.
long mark_addr(void *object, void *arg, list_node *node);
long mark_p_addr(void *section, void *object, list_node *node);
// Converts every object, then the -reorginfo summary.
void picie();
long pic_(void *object, void *arg, list_node *node);
// After the registry and overlap checks: each object's text takes the
// converted words and moves by the growth before it.
void post_picie();
long post_pic_(void *object, void *arg, list_node *node);
void dump_objlist();

// The conversion of one object.
void pic(obj_file *object);

void reset_dynlist();
