// Which names the linked shared objects define, and how a merged external
// binds to such a definition.
#include "dsosym.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag.h"
#include "elfhash.h"
#include "globals.h"
#include "got.h"
#include "libobj/obj.h"
#include "libobj/records.h"
#include "libobj/symrec.h"
#include "dynscn.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "sharedinfo.h"
#include "telmar.h"

// Searches the dynamic symbol tables of the linked shared objects, kept as a list in which the
// first match decides. A search returns a symbol index and leaves its object in the shared
// variable current; fixup_dsoext and dsoacommon read the index against that object, so they must
// run before another search moves it. is_dsosym joins look-up and binding for one external.
// do_hidden_conflict compares the objects with one another and puts names that several define on
// the conflict list.
list_node *p_dso_hash_symtab_head;

namespace {

obj *current;  // the shared object searched last

bool common_sc(uint32_t sc) { return sc == scCommon || sc == scSCommon; }

// A global symbol with a value, defined in its object.
bool global_definition(obj *o, uint32_t i) {
  // The high four bits of the symbol information are the binding. Weak definitions do not count
  // here, unlike in lookup_dsoext.
  return (obj_sym_info(o, int(i)) >> 4) == STB_GLOBAL && obj_sym_shndx(o, int(i)) != SHN_UNDEF &&
         obj_dynsym_value(o, int(i)) != 0;
}

}  // namespace

void add_dyn_symtab(int, shared_info *info) {
  auto *d = static_cast<dso_symtab *>(std::calloc(1, sizeof(dso_symtab)));
  if (!d) error(1, "Ran out of memory.\n");
  // The descriptor stays open for the look-ups of the whole link.
  d->o = info->o;
  // Ownership moves to the list entry: clearing the caller's pointer leaves one owner, and
  // reset_dsosym closes the object.
  info->o = nullptr;
  list_add(&p_dso_hash_symtab_head, d, "adding dso hash symbol table", 1);
}

const char *get_dso_sym_name(uint32_t index) {
  // Also the callback of the hash look-ups, which is why current has to be set before they start.
  if (!current || index >= uint32_t(obj_dynsymcount(current))) return nullptr;
  return obj_dynsym_name(current, int(index));
}

int lookup_dsoext(const char *name, uint32_t sc) {
  TELMAR_ASSERT(p_dso_hash_symtab_head);
  bool held_as_common = false;
  // A weak definition binds as a global one does, but a global definition in a
  // later object still takes precedence; the first weak one is kept meanwhile.
  obj *weak_obj = nullptr;
  uint32_t weak_index = 0;
  for (list_node *l = p_dso_hash_symtab_head; l; l = l->next) {
    obj *o = static_cast<dso_symtab *>(l->element)->o;
    if (!o) continue;
    current = o;
    elfhash_select(o);
    const uint32_t i = elflookup(name, get_dso_sym_name);
    elfhash_select(nullptr);
    // Index 0 is the null symbol and stands for not found; the upper bound guards the table reads
    // below.
    if (i == 0 || i >= uint32_t(obj_dynsymcount(o))) continue;
    const unsigned bind = obj_sym_info(o, int(i)) >> 4;
    const unsigned shndx = obj_sym_shndx(o, int(i));
    if ((bind != STB_GLOBAL && bind != STB_WEAK) || shndx == SHN_UNDEF || obj_dynsym_value(o, int(i)) == 0)
      continue;
    // A common symbol is no definition to bind to; it is only remembered, and later objects are
    // still searched.
    if (shndx == SHN_COMMON) {
      held_as_common = true;
      continue;
    }
    if (bind == STB_GLOBAL) return int(i);
    if (!weak_obj) {
      weak_obj = o;
      weak_index = i;
    }
  }
  if (weak_obj) {
    // The loop has moved current on to later objects, so it is set back to the one the weak index
    // belongs to.
    current = weak_obj;
    return int(weak_index);
  }
  // The name was found only as a common in the shared objects, so an executable that also has it
  // as common gives up the quickstart flag.
  if (common_sc(sc) && held_as_common && sharable == 1) dt_flags &= ~int(RHF_QUICKSTART);
  return 0;
}

int fixup_dsoext(MEXTR *e, int index) {
  const bool pdsym = current && index > 0 && index < obj_dynsymcount(current);
  // An index is valid only together with the object that the last look-up left in current.
  TELMAR_ASSERT(pdsym);
  const unsigned shndx = obj_sym_shndx(current, index);
  const bool func = (obj_sym_info(current, index) & 0xf) == STT_FUNC;
  const uint32_t value = obj_dynsym_value(current, index);
  const uint32_t size = obj_dynsym_size(current, index);
  const char *name = obj_dynsym_name(current, index);
  if (!name) name = e->name;
  if (common_sc(e->ext.asym.sc)) {
    const uint32_t want = uint32_t(e->ext.asym.value);
    // Cleared first, so a refusal below leaves no address behind.
    e->dyn_value = 0;
    // The value of a common external is its size, saved here as the size wanted.
    e->common_size = e->ext.asym.value;
    if (shndx == SHN_MIPS_ACOMMON || shndx == SHN_COMMON) {
      if (size == 0) error(1, "assertion failed: pdsym->st_size > 0 at %s line %d\n", __FILE_NAME__, __LINE__);
      // The shared object's room must be large enough: for 8 wanted bytes a size of 16 binds and a
      // size of 4 does not. A plain common never binds.
      if (size < want || shndx == SHN_COMMON) return 0;
      e->dyn_value = value;
      return 1;
    }
    if (func) {
      error(8, "%s: common but defined as text in a shared object\n", name);
      return 0;
    }
    e->dyn_value = value;
    return 1;
  }
  set_mext_state(e, MS_SHARED);
  if (func) {
    if (e->ext.asym.st != stGlobal && !is_instruction_symbol(e))
      error(8, "%s: data but defined as text in a shared object\n", name);
    e->ext.asym.st = stProc;
    // With lazy evaluation the address is left unset here.
    if (!lazy_eval) e->dyn_value = value;
    return 1;
  }
  if (is_instruction_symbol(e)) error(8, "%s: text but defined as data in a shared object\n", name);
  e->ext.asym.value = 0;
  e->dyn_value = value;
  return 1;
}

int dsoacommon(int index) {
  return current && index > 0 && index < obj_dynsymcount(current) &&
         obj_sym_shndx(current, index) == SHN_MIPS_ACOMMON;
}

int is_dsosym(MEXTR *m) {
  const int i = lookup_dsoext(m->name, m->ext.asym.sc);
  // A definition that fixup_dsoext refuses gives 0, just like a name not found.
  return i ? fixup_dsoext(m, i) : 0;
}

void getdsoinfo(const dso_symtab *d, dso_info *info) {
  *info = dso_info{};
  obj *o = d ? d->o : nullptr;
  if (!o) return;
  // libobj read the entries up to DT_NULL and checked the tables they name.
  info->symtabno = uint32_t(obj_dynsymcount(o));
  // A count without its table names nothing to search.
  info->conflictno = obj_conflict(o) && obj_conflictcount(o) > 0 ? uint32_t(obj_conflictcount(o)) : 0;
  const char *r = obj_rpath(o);
  info->rpath = r && *r ? r : nullptr;
}

int in_conflict(uint32_t index, obj *o, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k)
    if (obj_conflict_symbol(o, int(k)) == index) return 1;
  return 0;
}

int symindsolist(const char *name, const dso_symtab *self) {
  // Hashed once, since the same value serves every object.
  const uint32_t hash = elfhash(name);
  for (list_node *l = p_dso_hash_symtab_head; l; l = l->next) {
    const auto *d = static_cast<dso_symtab *>(l->element);
    obj *o = d->o;
    if (d == self || !o || obj_nbucket(o) == 0) continue;
    current = o;
    elfhash_select(o);
    const uint32_t i = hashlookup(name, hash, get_dso_sym_name);
    elfhash_select(nullptr);
    if (i == 0 || i >= uint32_t(obj_dynsymcount(o)) || !global_definition(o, i)) continue;
    dso_info info;
    getdsoinfo(d, &info);
    // A definition listed in its object's own conflict section does not count, and the search goes
    // on.
    if (!in_conflict(i, o, info.conflictno)) return 1;
  }
  return 0;
}

void do_hidden_conflict() {
  // A hidden definition takes at least two libraries.
  if (nliblist < 2) return;
  std::vector<const dso_symtab *> dsos;
  for (list_node *l = p_dso_hash_symtab_head; l; l = l->next)
    dsos.push_back(static_cast<dso_symtab *>(l->element));
  // The last named first: a name the link does not define binds to its
  // first definer, and every later definer is hidden by it.
  for (auto it = dsos.rbegin(); it != dsos.rend(); ++it) {
    obj *o = (*it)->o;
    if (!o) continue;
    dso_info info;
    getdsoinfo(*it, &info);
    const uint32_t n = std::min(info.symtabno, uint32_t(obj_dynsymcount(o)));
    // Entry 0 is the null symbol.
    for (uint32_t i = 1; i < n; ++i) {
      if (!global_definition(o, i) || in_conflict(i, o, info.conflictno)) continue;
      const char *name = obj_dynsym_name(o, int(i));
      // Skips names the link already knows, including those entered by this loop. If A and B both
      // define f, B is visited first, finds f in A and enters it; at A the name is then known and
      // is not listed twice.
      if (!name || !*name || slookup_mext(name)) continue;
      const bool func = (obj_sym_info(o, int(i)) & 0xf) == STT_FUNC;
      // This search changes current, so the loop reads its symbols through o.
      if (!symindsolist(name, *it)) continue;
      MEXTR *m = senter_mext(name);
      if (func) {
        m->ext.asym.sc = scUndefined;
        m->ext.asym.st = stProc;
      }
      add_conflictlist(m);
    }
  }
}

void reset_dsosym() {
  for (list_node *l = p_dso_hash_symtab_head; l;) {
    auto *d = static_cast<dso_symtab *>(l->element);
    if (d->o) obj_close(d->o);
    std::free(d);
    // The next node is read before this one is freed.
    list_node *n = l->next;
    std::free(l);
    l = n;
  }
  p_dso_hash_symtab_head = nullptr;
  current = nullptr;
}
