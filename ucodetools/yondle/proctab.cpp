// yondle's procedure table: procedures by key in 512 hashed chains, the
// call edges with their static weights, formal-parameter look-up, and the
// call-graph dump.
#include <cinttypes>
#include <cstdio>

#include "platform/symtab.h"
#include "yondle.h"

namespace yondle {

// Looking up a key walks one hash chain, and find_procedure puts a missing record at the chain's
// head with its name and inlining flags already settled. add_edge threads one edge record through
// two lists, the caller's callees by caller_next and the callee's callers by callee_next, so both
// ends see the same weight. The dump reads those lists along the postorder chain, which must be
// linked before debug_dump runs. The shift by 23 leaves 9 bits, so a bucket is 0 to 511; key 1
// gives 315.
uint32_t hash_bucket(int32_t key) { return (uint32_t(key) * 0x9DD68AB5u) >> 23; }

procedure_rec *search_procedure(int32_t key) {
  for (procedure_rec *p = g.procedure_hash_table[hash_bucket(key)]; p; p = p->hash_next)
    if (p->key == key) return p;
  return nullptr;
}

// Name and flags are settled at creation and an existing record is returned as it is, so the
// symbol table, the inline lists and inline_all must be in place before a key is first asked for.
procedure_rec *find_procedure(int32_t key) {
  if (procedure_rec *p = search_procedure(key)) return p;
  auto *p = make<procedure_rec>("a procedure record");
  p->key = key;
  // The unsigned comparison keeps keys 0 and 1 from the name look-up but lets negative keys
  // through: -5 counts as 4294967291.
  if (g.symfile && uint32_t(key) >= 2) {
    char *name = st_str_idn(key);
    p->name = name == st_noname() ? nullptr : name;
  }
  p->no_inline = uint8_t(dont_inline(p->name));
  p->force_inline = g.inline_all ? 1 : uint8_t(force_inline(p->name));
  procedure_rec *&head = g.procedure_hash_table[hash_bucket(key)];
  p->hash_next = head;
  head = p;
  g.procedure_count++;
  return p;
}

// Outside 0 to 9 the result is 1000000000 + 100 * n, formed in 64 bits before narrowing, so 10
// gives 1000001000.
int32_t powerten(int32_t n) {
  static constexpr int32_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  if (n >= 0 && n <= 9) return kPowers[n];
  return int32_t(int64_t(1000000000) + int64_t(100) * n);
}

void add_edge(procedure_rec *caller, int32_t line, procedure_rec *callee, uint8_t caller_level,
              uint8_t callee_level) {
  // A repeated callee and line returns before the counters change, and the first edge keeps its
  // weight and levels.
  for (edge_rec *e = caller->callees; e; e = e->caller_next)
    if (e->callee == callee && e->line == line) return;
  callee->caller_count++;
  caller->callee_count++;
  g.edge_count++;
  auto *e = make<edge_rec>("a call edge");
  e->caller = caller;
  e->line = line;
  e->callee = callee;
  e->count = g.feedback ? 0 : powerten(g.cur_loop_depth);
  e->caller_level = caller_level;
  e->callee_level = callee_level;
  e->callee_next = callee->callers;
  callee->callers = e;
  e->caller_next = caller->callees;
  caller->callees = e;
}

// A formal at offset 8 of size 4 covers 8 to 11, and one of size 0 covers nothing. The subtraction
// is done in 64 bits so that distant offsets cannot overflow.
parm_rec *find_parm(int32_t offset, parm_rec *list) {
  for (; list; list = list->next)
    if (list->offset <= offset && int64_t(offset) - list->offset < list->size) return list;
  return nullptr;
}

void write_asciz(FILE *f, const char *text) {
  for (; *text; text++) std::fputc(*text, f);
}

void write_procedure(const procedure_rec *p) {
  if (g.debug) {
    std::fprintf(stderr, "%" PRId32, p->key);
    if (p->name) {
      write_asciz(stderr, " (");
      write_asciz(stderr, p->name);
      write_asciz(stderr, ")");
    }
  } else if (p->name) {
    write_asciz(stderr, p->name);
  } else {
    std::fprintf(stderr, "%" PRId32, p->key);
  }
}

namespace {

void edge_list(const char *head, int32_t count, const edge_rec *e, bool callers) {
  std::fprintf(stderr, "  %s(%" PRIu32 "):", head, uint32_t(count));
  for (; e; e = callers ? e->callee_next : e->caller_next) {
    const procedure_rec *other = callers ? e->caller : e->callee;
    std::fprintf(stderr, " %" PRIu32, uint32_t(other->key));
    if (e->line != 0) std::fprintf(stderr, "/%" PRIu32, uint32_t(e->line));
    // The cast makes a count of -5 print as 4294967291; a zero count prints nothing.
    if (e->count != 0) std::fprintf(stderr, "(%" PRIu32 ")", uint32_t(e->count));
  }
  std::fputc('\n', stderr);
}

}  // namespace

void debug_dump() {
  for (const procedure_rec *p = g.postorder_chain; p; p = p->postorder_next) {
    std::fprintf(stderr, "#%" PRIu32, uint32_t(p->key));
    if (p->name) std::fprintf(stderr, " (%s)", p->name);
    else if (p->key == 0) write_asciz(stderr, " (*external*)");
    else if (p->key == 1) write_asciz(stderr, " (*indirect call*)");
    std::fprintf(stderr, ", postorder #%" PRIu32, uint32_t(p->postorder));
    if (p->line != 0) std::fprintf(stderr, ", at line %" PRIu32, uint32_t(p->line));
    if (p->start == kNoPos) write_asciz(stderr, ", external");
    if (p->instructions != 0)
      std::fprintf(stderr, ", %" PRIu32 " instructions, %" PRIu32 " regs saved", uint32_t(p->instructions),
                   uint32_t(p->regs_saved));
    if (p->recursive) write_asciz(stderr, ", recursive");
    if (p->called_indirectly) write_asciz(stderr, ", called_indirectly");
    std::fputc('\n', stderr);
    if (p->callers) edge_list("IN", p->caller_count, p->callers, true);
    if (p->callees) edge_list("OUT", p->callee_count, p->callees, false);
  }
}

}  // namespace yondle
