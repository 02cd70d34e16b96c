// Object lists: nodes, walkers, global numbering and the maps from a global
// number or an address back to its object.
#include <cstdlib>
#include <new>

#include "objint.h"

namespace {

// Every change to a list or to an object in one bumps this, so a remembered
// answer is used only for the same list, unchanged, and the same argument.
unsigned long g_generation = 1;

// One remembered lookup. A null answer is remembered too, so a failed search is not repeated while
// the list stands unchanged. gen starts at 0 and g_generation at 1, so a fresh Memo does not
// match.
struct Memo {
  const objList *list = nullptr;
  unsigned long gen = 0;
  long arg = 0;
  obj *answer = nullptr;
  bool valid(const objList *l, long a) const { return gen == g_generation && list == l && arg == a; }
  obj *remember(const objList *l, long a, obj *ans) {
    list = l; gen = g_generation; arg = a; answer = ans;
    return ans;
  }
};

objList *new_node(void *element) {
  auto *n = static_cast<objList *>(std::calloc(1, sizeof(objList)));
  if (n) n->data = element;
  return n;
}

obj *as_obj(objList *n) { return static_cast<obj *>(n->data); }

// The last node: the first node's previous link.
objList *last_node(objList *list) { return list ? list->prev : nullptr; }

// pos must already be in *list. The first node's prev names the last node, so appending after the
// last node has to move that link as well as pos->next.
void link_after(objList **list, objList *pos, objList *n) {
  objList *first = *list;
  n->prev = pos;
  n->next = pos->next;
  if (pos->next) pos->next->prev = n;
  else first->prev = n;  // new last node
  pos->next = n;
}

// A sole node is its own prev, which keeps last_node working. Otherwise the new head takes over
// the old head's link to the last node, and the old head's prev becomes an ordinary back link.
void link_first(objList **list, objList *n) {
  objList *first = *list;
  if (!first) {
    n->next = nullptr;
    n->prev = n;
  } else {
    n->next = first;
    n->prev = first->prev;
    first->prev = n;
  }
  *list = n;
}

void unlink(objList **list, objList *n) {
  objList *first = *list;
  if (n == first) {
    *list = n->next;
    // The new head inherits the link to the last node. With nodes A and B, A's prev is B, so
    // removing A leaves B as its own prev, as a sole node must be.
    if (n->next) n->next->prev = first->prev == n ? n->next : first->prev;
  } else {
    n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    else first->prev = n->prev;
  }
  n->next = nullptr;
  n->prev = nullptr;
}

long count_of(obj *o, int w) { return obj_hdr_word(o, w); }

}  // namespace

// Makes every Memo stale at once. Code that changes an object's bases, counts or section ranges
// must call this, or the lookups keep giving old answers.
void obj_bump_generation() { ++g_generation; }

objList *objList_add(objList **list, void *element, const char *, int where) {
  objList *n = new_node(element);
  if (!n) return nullptr;
  if (where && *list) link_after(list, last_node(*list), n);
  else link_first(list, n);
  obj_bump_generation();
  return n;
}

// op 1 appends and ignores node, 2 inserts before node, 3 inserts after it, 4 unlinks it, and 5
// replaces it. Op 4 returns the unlinked node still allocated, for the caller to free; op 5 frees
// the old node but not its element.
objList *objList_change(objList **list, objList *node, void *element, const char *text, int op) {
  if (op < 1 || op > 5) return nullptr;
  if (op == 1) return objList_add(list, element, text, 1);
  if (!node || !*list) return nullptr;
  objList *n = new_node(element);
  if (!n) return nullptr;
  switch (op) {
    case 2:
      // The first node's prev is the last node, so link_after on it would append at the end
      // instead of inserting in front.
      if (node == *list) link_first(list, n);
      else link_after(list, node->prev, n);
      break;
    case 3: link_after(list, node, n); break;
    case 4:
      unlink(list, node);
      std::free(n);
      n = node;
      break;
    case 5:
      // The replacement goes in before the old node leaves, while the old links still give the
      // position.
      if (node == *list) link_first(list, n);
      else link_after(list, node->prev, n);
      unlink(list, node);
      std::free(node);
      break;
  }
  obj_bump_generation();
  return n;
}

// A callback returns -1 to go on; another value stops the walk and becomes the result. n->next is
// read after the call, so the callback must not free the node.
int foreach_obj(objList *list, int (*fn)(obj *, void *, objList *), void *arg) {
  for (objList *n = list; n; n = n->next) {
    int r = fn(as_obj(n), arg, n);
    if (r != -1) return r;
  }
  return -1;
}

// Visits the nearest predecessor first and the head last. It answers -1 without a call when
// element is absent or already first.
int forall_previous_objs(objList *list, obj *element, int (*fn)(obj *, obj *, void *), void *arg) {
  objList *n = list;
  while (n && n->data != element) n = n->next;
  if (!n || n == list) return -1;
  for (objList *p = n->prev;; p = p->prev) {
    int r = fn(as_obj(p), element, arg);
    if (r != -1) return r;
    // The head must end the loop, because its prev leads round to the last node.
    if (p == list) break;
  }
  return -1;
}

int foreach_sublist(objList *node, int (*fn)(objList *, void *), void *arg) {
  for (objList *n = node; n; n = n->next) {
    int r = fn(n, arg);
    if (r != -1) return r;
  }
  return -1;
}

// An empty list gives an all-ones pointer, not null, so callers must test for that value.
void *list_last(objList *list) {
  if (!list) return reinterpret_cast<void *>(-1L);
  return list->prev->data;
}

namespace {

// Bases of a new object from the list's last one.
void set_bases(objList *list, obj *o) {
  objList *lastn = last_node(list);
  if (!lastn) {
    o->o_type_base = o->o_symbol_base = o->o_file_base = o->o_procedure_base = 0;
  } else {
    obj *p = as_obj(lastn);
    // Example: a last object with symbol base 100, 40 locals and 10 externals has external base
    // 140, so the next object's symbols start at 150. An object without a symbolic header uses up
    // no numbers.
    if (p->o_phdrr) {
      o->o_file_base = p->o_file_base + count_of(p, HW_ifdMax);
      o->o_procedure_base = p->o_procedure_base + count_of(p, HW_ipdMax);
      o->o_type_base = p->o_type_base + count_of(p, HW_iauxMax);
      o->o_symbol_base = p->o_extern_base + count_of(p, HW_iextMax);
    } else {
      o->o_file_base = p->o_file_base;
      o->o_procedure_base = p->o_procedure_base;
      o->o_type_base = p->o_type_base;
      o->o_symbol_base = p->o_symbol_base;
      o->o_extern_base = p->o_extern_base;
    }
  }
  if (o->o_phdrr) o->o_extern_base = o->o_symbol_base + count_of(o, HW_isymMax);
  else if (!lastn) o->o_extern_base = o->o_symbol_base;
}

obj *add_with(objList **list, const char *path, obj *(*opener)(obj *, const char *)) {
  obj *o = new (std::nothrow) obj();
  if (!o) return nullptr;
  if (!opener(o, path)) {
    delete o;
    return nullptr;
  }
  objx(o)->owned_desc = true;
  // The bases come from the current last node, so they must be set before the object itself is
  // linked in as the last one.
  set_bases(*list, o);
  if (!objList_add(list, o, "adding obj to objlist", 1)) {
    obj_close(o);
    return nullptr;
  }
  return o;
}

}  // namespace

obj *add_obj(objList **list, const char *path) { return add_with(list, path, obj_open); }

obj *trovan_add_obj(objList **list, const char *path) {
  obj *o = add_with(list, path, trovan_obj_open);
  if (o) change_fortran_names(o);
  return o;
}

obj *symbol_to_obj(objList *list, long isym) {
  static Memo memo;
  if (memo.valid(list, isym)) return memo.answer;
  for (objList *n = list; n; n = n->next) {
    obj *o = as_obj(n);
    // Externals follow the locals directly, so one half-open range covers both kinds.
    if (isym >= o->o_symbol_base && isym < o->o_extern_base + count_of(o, HW_iextMax))
      return memo.remember(list, isym, o);
  }
  return memo.remember(list, isym, nullptr);
}

obj *procedure_to_obj(objList *list, long ipd) {
  static Memo memo;
  if (memo.valid(list, ipd)) return memo.answer;
  for (objList *n = list; n; n = n->next) {
    obj *o = as_obj(n);
    if (ipd >= o->o_procedure_base && ipd < o->o_procedure_base + count_of(o, HW_ipdMax))
      return memo.remember(list, ipd, o);
  }
  return memo.remember(list, ipd, nullptr);
}

obj *file_to_obj(objList *list, long ifd) {
  static Memo memo;
  if (memo.valid(list, ifd)) return memo.answer;
  for (objList *n = list; n; n = n->next) {
    obj *o = as_obj(n);
    if (ifd >= o->o_file_base && ifd < o->o_file_base + count_of(o, HW_ifdMax))
      return memo.remember(list, ifd, o);
  }
  return memo.remember(list, ifd, nullptr);
}

obj *address_to_obj(objList *list, uint32_t address) {
  static Memo memo;
  if (memo.valid(list, long(address))) return memo.answer;
  for (objList *n = list; n; n = n->next) {
    obj *o = as_obj(n);
    // Subtracting after the lower bound is checked avoids forming start plus size, which could
    // wrap for text near the top of the address space.
    bool in_text = address >= o->o_text_start && address - o->o_text_start < o->o_text_size;
    // The range runs from the start of data to the end of bss. The sum is made in 64 bits so that
    // a bss ending at 4 GiB does not wrap to 0.
    bool in_data = address >= o->o_data_start && uint64_t(address) < uint64_t(o->o_bss_start) + o->o_bss_size;
    if (in_text || in_data) return memo.remember(list, long(address), o);
  }
  return memo.remember(list, long(address), nullptr);
}
