// The dynamic symbol tables of the shared objects a link names: look-ups of
// the link's externals in them, in command-line order.
#pragma once

#include <cstdint>

struct list_node;
struct MEXTR;
struct obj;

// One linked shared object; its descriptor holds the checked tables (none
// for a COFF shared object, whose symbols are not looked up).
struct dso_symtab {
  obj *o;
};

extern list_node *p_dso_hash_symtab_head;

int lookup_dsoext(const char *name, uint32_t sc);
int fixup_dsoext(MEXTR *e, int index);
const char *get_dso_sym_name(uint32_t index);
int dsoacommon(int index);
void reset_dsosym();
