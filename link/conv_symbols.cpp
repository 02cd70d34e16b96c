// Section and symbol look-ups of the code conversion.
#include "conv_symbols.h"

#include "dynlist.h"
#include "globals.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "tables.h"

namespace {

bool holds(const conv_section *s, uint32_t start, uint32_t addr) {
  uint32_t size = uint32_t(s->p_scnhdr->s_size);
  if (addr - start < size) return true;
  return s->type == R_SN_BSS && addr == start + size;
}

// The first section of the object, in list order, whose range holds addr.
conv_section *find_in(obj_file *o, uint32_t addr, bool output) {
  for (list_node *l : o->conv_lists)
    for (; l; l = l->next) {
      auto *s = static_cast<conv_section *>(l->element);
      if (!s || !s->p_scnhdr) continue;
      uint32_t start = uint32_t(output ? s->p_scnhdr->s_paddr : s->p_scnhdr->s_vaddr);
      if (holds(s, start, addr)) return s;
    }
  return nullptr;
}

const EXTR &ext_of(int i) { return get_extmap(cur_obj->extmap_base + i)->ext; }

}  // namespace

conv_section *addr_to_scn(uint32_t addr) { return find_in(cur_obj, addr, false); }

conv_section *newaddr_to_scn(uint32_t addr) {
  for (list_node *n = p_objlist_head; n; n = n->next)
    if (conv_section *s = find_in(static_cast<obj_file *>(n->element), addr, true)) return s;
  return nullptr;
}

conv_section *symbol_section(const EXTR &ext) { return addr_to_scn(uint32_t(scale_back(ext.asym))); }

int32_t symbol_value1(int i) { return ext_of(i).asym.value; }
int symbol_class1(int i) { return int(ext_of(i).asym.sc); }
int symbol_type1(int i) { return int(ext_of(i).asym.st); }
