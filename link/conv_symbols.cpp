// Section and symbol look-ups of the code conversion.
#include "conv_symbols.h"

#include <cstring>

#include "conv_map.h"
#include "diag.h"
#include "dynlist.h"
#include "globals.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "tables.h"

namespace {

constexpr bool FALSE = false;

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

void fix_procs(obj_file *o, int moved) {
  if (!o->pd || !o->fdr || o->hdr.ipdMax <= 0) return;
  for (int f = 0; f < o->hdr.ifdMax; ++f) {
    const FDR &fd = o->fdr[f];
    if (fd.ipdFirst == ipdFirstNil) continue;
    for (int k = 0; k < fd.cpd; ++k) {
      int at = int(fd.ipdFirst) + k;
      if (at >= o->hdr.ipdMax) break;  // a descriptor past the table is left alone
      PDR &pd = o->pd[at];
      if (pd.isym != -1) {
        int64_t sym = int64_t(fd.isymBase) + pd.isym;
        if (fd.csym > 0 && o->sym && sym >= 0 && sym < o->hdr.isymMax)
          pd.adr = uint32_t(o->sym[sym].value);
      } else if (moved) {
        pd.adr = map_address(pd.adr, find_in(o, pd.adr, false));
      }
      if (!moved && pd.frameoffset != 0) {
        // The converted frame holds the gp slot below the saved registers.
        pd.frameoffset += 16;
        pd.regoffset -= 16;
      }
    }
  }
}

int32_t prologsz(MEXTR *m, int32_t addend) {
  obj_file *saved = cur_obj;
  TELMAR_ASSERT(m->defining);
  cur_obj = m->defining;
  uint32_t base = 0;
  if (m->ext.asym.sc == scText)
    base = uint32_t(cur_obj->scn[S_TEXT]->s_vaddr);
  else if (m->ext.asym.sc == scInit)
    base = uint32_t(cur_obj->scn[S_INIT]->s_vaddr);
  else
    TELMAR_ASSERT(FALSE);
  proc_entry *proc_table = cur_obj->proc_table;
  TELMAR_ASSERT(proc_table);
  const proc_entry *p = addr_to_proc(uint32_t(addend) + base);
  int32_t size = 4 * int32_t(p->prologue_len) - addend;
  cur_obj = saved;
  return size;
}

long cmp_name(void *element, void *name, list_node *) {
  if (std::strcmp(static_cast<const char *>(element), static_cast<const char *>(name)) == 0)
    return long(reinterpret_cast<intptr_t>(element));
  return -1;
}
