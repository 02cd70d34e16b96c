/* Exceptions caught by type through an LSDA's type table: a personality
   routine of its own (as a C++ run-time's), a thrower, and catcher (in
   catch.S) whose LSDA names tag_b and tag_a.  Whatever encoding the link
   gives the type entries (absolute words, or pointers relative to
   themselves, through a word holding the address), they must name the
   tags. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unwind.h>

char tag_a, tag_b, tag_c;

struct thrown {
  struct _Unwind_Exception ue;
  const void *tag;
};

static uintptr_t uleb(const unsigned char **p) {
  uintptr_t v = 0;
  unsigned shift = 0;
  unsigned char b;
  do {
    b = *(*p)++;
    v |= (uintptr_t)(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  return v;
}
static intptr_t sleb(const unsigned char **p) {
  uintptr_t v = 0;
  unsigned shift = 0;
  unsigned char b;
  do {
    b = *(*p)++;
    v |= (uintptr_t)(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  if (shift < 32 && (b & 0x40)) v |= ~(uintptr_t)0 << shift;
  return (intptr_t)v;
}
/* A four-byte pointer: absolute or from its field, maybe through a word. */
static uintptr_t pointer(const unsigned char *p, unsigned char enc) {
  uint32_t w;
  memcpy(&w, p, 4);
  uintptr_t v = w;
  if (v && (enc & 0x70) == 0x10) v += (uintptr_t)p;
  if (v && (enc & 0x80)) v = *(const uintptr_t *)v;
  return v;
}

_Unwind_Reason_Code personality(int version, _Unwind_Action actions, _Unwind_Exception_Class cls,
                                struct _Unwind_Exception *ue, struct _Unwind_Context *ctx) {
  (void)version, (void)cls;
  const unsigned char *p = _Unwind_GetLanguageSpecificData(ctx);
  if (!p) return _URC_CONTINUE_UNWIND;
  const uintptr_t start = _Unwind_GetRegionStart(ctx), ip = _Unwind_GetIP(ctx) - 1;
  if (*p++ != 0xff) return _URC_FATAL_PHASE1_ERROR;
  const unsigned char ttype_enc = *p++;
  const unsigned char *types = 0;
  if (ttype_enc != 0xff) {
    const uintptr_t off = uleb(&p);
    types = p + off;
  }
  if (*p++ != 0x01) return _URC_FATAL_PHASE1_ERROR;
  const uintptr_t len = uleb(&p);
  const unsigned char *actions_at = p + len, *end = p + len;
  while (p < end) {
    const uintptr_t s = uleb(&p), l = uleb(&p), pad = uleb(&p), action = uleb(&p);
    if (ip < start + s || ip >= start + s + l) continue;
    if (!pad || !action) return _URC_CONTINUE_UNWIND;
    const unsigned char *a = actions_at + action - 1;
    for (;;) {
      const intptr_t filter = sleb(&a);
      const unsigned char *next_at = a;
      const intptr_t next = sleb(&a);
      if (filter > 0 && types &&
          (const void *)pointer(types - 4 * filter, ttype_enc) == ((struct thrown *)ue)->tag) {
        if (actions & _UA_SEARCH_PHASE) return _URC_HANDLER_FOUND;
        _Unwind_SetGR(ctx, 4, (_Unwind_Word)filter);
        _Unwind_SetIP(ctx, start + pad);
        return _URC_INSTALL_CONTEXT;
      }
      if (!next) break;
      a = next_at + next;
    }
    return _URC_CONTINUE_UNWIND;
  }
  return _URC_CONTINUE_UNWIND;
}

static struct thrown ex;
__attribute__((noinline)) int thrower(const void *tag) {
  memset(&ex, 0, sizeof ex);
  ex.tag = tag;
  return (int)_Unwind_RaiseException(&ex.ue);
}
int catcher(const void *tag);

int main(void) {
  printf("tag_a: %d, tag_b: %d, tag_c: %d\n", catcher(&tag_a), catcher(&tag_b), catcher(&tag_c));
  return 0;
}
