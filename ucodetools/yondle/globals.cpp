// yondle's program state and its reset.
#include "globals.h"

#include <cstdlib>
#include <initializer_list>

#include "yondle.h"

namespace yondle {

// Holds the single instance of the program state and the teardown that returns it to its defaults.
// The records are reachable only through this instance, so they are freed by walking its tables
// before it is overwritten.
Globals g;

void reset_globals() {
  std::free(g.ucode);
  std::free(g.feedback);
  std::free(g.ubuffer);
  std::free(g.edges);
  std::free(g.idmap);
  std::free(g.parm_parm_tab);
  for (procedure_rec *&head : g.procedure_hash_table) {
    while (head) {
      procedure_rec *p = head;
      head = p->hash_next;
      // An edge carries links for two lists; freeing it through its caller's list alone avoids a
      // double free.
      for (edge_rec *e = p->callees; e;) {
        edge_rec *n = e->caller_next;
        std::free(e);
        e = n;
      }
      for (init_node *i = p->static_inits; i;) {
        init_node *n = i->next;
        std::free(i);
        i = n;
      }
      for (parm_rec *f = p->formals; f;) {
        parm_rec *n = f->next;
        std::free(f);
        f = n;
      }
      std::free(p);
    }
  }
  for (sym_rec *&head : g.sym_hash) {
    while (head) {
      sym_rec *s = head;
      head = s->next;
      std::free(s);
    }
  }
  for (name_node *list : {g.head_inline, g.head_noinline}) {
    while (list) {
      name_node *n = list->next;
      std::free(list);
      list = n;
    }
  }
  close_forcefiles();
  // This comes last, because it clears the pointers the loops above start from.
  g = Globals();
}

}  // namespace yondle
