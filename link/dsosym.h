// The dynamic symbol tables of the shared objects a link names: look-ups of
// the link's externals in them, in command-line order.
#pragma once

#include <cstdint>

struct list_node;
struct MEXTR;
struct obj;

// One linked shared object; its descriptor (ELF or COFF) holds the checked
// tables.
struct dso_symtab {
  obj *o;
};

// What a shared object's .dynamic says of its own tables: DT_MIPS_SYMTABNO,
// DT_MIPS_CONFLICTNO (0 when absent) and DT_RPATH (none when absent).
struct dso_info {
  uint32_t symtabno;
  uint32_t conflictno;
  const char *rpath;
};

extern list_node *p_dso_hash_symtab_head;

int lookup_dsoext(const char *name, uint32_t sc);
int fixup_dsoext(MEXTR *e, int index);
const char *get_dso_sym_name(uint32_t index);
int dsoacommon(int index);
void getdsoinfo(const dso_symtab *d, dso_info *info);
// 1 when symbol `index` is among the first `count` entries of the object's .conflict.
int in_conflict(uint32_t index, obj *o, uint32_t count);
// 1 when a linked shared object other than `self` defines `name` outside its
// own .conflict; that object is then current.
int symindsolist(const char *name, const dso_symtab *self);
// Names that two linked shared objects both define (and the link does not)
// become undefined externals on the conflict list.
void do_hidden_conflict();
void reset_dsosym();
