// yondle's first pass: one walk over the whole input that builds the
// procedure records, the call edges, the symbol records and the part of the
// output that lies outside the procedures; then the fixpoint that settles
// which reference parameters may become value parameters.
#include <cstdio>
#include <cstdlib>

#include "messages.h"
#include "ucode.h"
#include "yondle.h"

namespace yondle {

namespace {

// The fields of a record in place: word 0 holds Opc, Dtype, Mtype, Lexlev.
inline uint8_t r_op(upos p) { return at(p)[0]; }
inline uint8_t r_dtype(upos p) { return at(p)[1]; }
inline uint8_t r_mtype(upos p) { return at(p)[2]; }
inline uint8_t r_lexlev(upos p) { return at(p)[3]; }
// Words count from 0 at the record's start and are read as signed, so an offset may be negative.
inline int32_t r_word(upos p, int i) { return int32_t(word_at(p, i)); }
// Byte 2 of word 2 in Uent and Ucup records.
inline uint8_t r_extrnal(upos p) { return at(p)[10]; }

// Adds room for 64 entries; the first call starts from a null table, which realloc treats as a
// fresh allocation. The table may move, so a reference to an entry must be taken after growing,
// not before.
void grow_parm_parm_tab() {
  int64_t size = int64_t(g.parm_parm_size) + 64;
  auto *t = static_cast<parm_pass_rec *>(std::realloc(g.parm_parm_tab, size_t(size) * sizeof(parm_pass_rec)));
  if (!t) fail(msg::kNoMemory, g.progname, static_cast<long long>(size * int64_t(sizeof(parm_pass_rec))),
               "the parameter-pass table");
  g.parm_parm_tab = t;
  g.parm_parm_size = int32_t(size);
}

// A call closes the pass entries made since the last closed one.
void close_pass_entries(int32_t key) {
  // A callee_key of 0 marks an entry still waiting for its call. Open entries sit together at the
  // end, so the backward scan can stop at the first closed one: keys 7, 0, 0 closed with 9 become
  // 7, 9, 9.
  if (g.parm_parm_max == -1 || g.parm_parm_tab[g.parm_parm_max].callee_key != 0) return;
  for (int32_t i = g.parm_parm_max; i >= 0 && g.parm_parm_tab[i].callee_key == 0; i--)
    g.parm_parm_tab[i].callee_key = key;
}

}  // namespace

// Appends at the tail, which keeps the formals in the order of their records. A ref_dtype of Zdt
// means that no load through the parameter has been seen yet, and ref_size counts only once that
// has changed.
parm_rec *add_to_parmlist(upos rec, parm_rec **formals, bool no_promote) {
  auto *f = make<parm_rec>("a formal parameter record");
  f->dtype = r_dtype(rec);
  f->offset = r_word(rec, 3);
  f->size = r_word(rec, 2);
  f->level = r_lexlev(rec);
  f->next = nullptr;
  f->ref_dtype = Zdt;
  f->promotable = uint8_t(g.do_promotion && g.curlanguage == 2 && !no_promote && f->dtype == Adt && f->level == 1);
  parm_rec **tail = formals;
  while (*tail) tail = &(*tail)->next;
  *tail = f;
  return f;
}

// After a formal is created its promotable flag is only ever cleared, which process_parm_parm_tab
// relies on to come to an end.
void no_promotion(parm_rec *formals) {
  for (; formals; formals = formals->next) formals->promotable = 0;
}

void build_call_graph() {
  g.edge_count = 0;
  // Key 0 is the caller of record for procedures reached from outside; key 1, made on first need,
  // plays that part for calls through a pointer.
  g.external_procedures = find_procedure(0);
  g.indirect_procedures = nullptr;
  g.procedure_list = nullptr;
  g.lineno = 0;
  g.cur_loop_depth = 0;
  g.parm_parm_tab = nullptr;
  g.parm_parm_size = 0;
  grow_parm_parm_tab();
  g.parm_parm_max = -1;
  g.copy_start = 0;

  procedure_rec *cur = nullptr;
  procedure_rec *last_listed = nullptr;
  upos last_loc = kNoPos;
  uint8_t cur_level = 0;
  int32_t count = 0;
  int32_t blocks = 0;
  bool alternate = false;
  bool ext_or_indirect = false;
  // A promotable formal whose value was just loaded; the very next record decides whether that use
  // is allowed.
  parm_rec *pending = nullptr;
  const upos end = g.ucode_end - g.ucode;

  auto flush_before = [](upos r) { copy_to(r); };
  // Moving copy_start past the record leaves it out of the outside output, while everything before
  // it is still copied.
  auto flush_and_drop = [](upos r) {
    copy_to(r);
    g.copy_start = next_u(r);
  };
  auto make_indirect = [] {
    if (g.indirect_procedures) return;
    g.indirect_procedures = find_procedure(1);
    add_edge(g.external_procedures, 0, g.indirect_procedures, 0, 0);
  };

  for (upos r = 0;; r = next_u(r)) {
    // check_records has proved every record up to the Ustp whole; this
    // bound only guards a caller that skipped it.
    if (r >= end) fail("%s", msg::kEofBeforeStp);
    const uint8_t op = r_op(r);

    // Runs before the switch, because the deciding record must still get its own handling there.
    if (pending) {
      parm_rec *f = pending;
      pending = nullptr;
      if (op == Upar && r_dtype(r) == Adt) {
        // The index about to be filled is parm_parm_max + 1: with 64 entries held it is 64, which
        // equals the size and makes the table grow to 128.
        if (g.parm_parm_max + 1 >= g.parm_parm_size) grow_parm_parm_tab();
        parm_pass_rec &e = g.parm_parm_tab[++g.parm_parm_max];
        e.formal = f;
        e.callee_key = 0;
        e.offset = r_word(r, 3);
        e.callee_parm = nullptr;
        e.done = 0;
      } else if (op == Uilod && r_word(r, 1) == 0 && r_lexlev(r) == 0 && r_word(r, 2) >= 4) {
        // The first load through the parameter fixes the type and size. A later one of another
        // size, say 8 after 4, rules promotion out.
        if (f->ref_dtype == Zdt) {
          f->ref_dtype = r_dtype(r);
          f->ref_size = r_word(r, 2);
        } else if (r_word(r, 2) != f->ref_size) {
          f->promotable = 0;
        }
      } else {
        // Any other use of the loaded address means the parameter must stay a reference.
        f->promotable = 0;
      }
    }

    switch (op) {
      case Uent: {
        alternate = false;
        count = 0;
        flush_before(r);
        blocks = 1;
        if (cur) {
          std::fputs(msg::kNoEnd, stderr);
          // Its records went out with the flush above; a start left set
          // would make the inline pass write them again.
          cur->start = kNoPos;
        }
        procedure_rec *p = find_procedure(r_word(r, 1));
        // The start alone is not enough, since a procedure left without its Uend has had it
        // cleared. List membership still reveals it, and the last one listed has no list_next,
        // hence the separate test.
        if (p->start != kNoPos || p == g.procedure_list || p->list_next || p == last_listed)
          fail(msg::kSecondEnt, g.progname, g.infile, static_cast<long long>(p->key));
        cur = p;
        p->start = r;
        p->language = g.curlanguage;
        p->file = g.curfileidn;
        // A Uloc directly before the Uent was dropped from the outside copy; starting the
        // procedure there takes it back in.
        if (last_loc != kNoPos && next_u(last_loc) == r) p->start = last_loc;
        p->line = g.lineno;
        // called_indirectly is already set if a Uldc naming this procedure came earlier in the
        // input.
        ext_or_indirect = (r_extrnal(r) & 1) ? true : p->called_indirectly != 0;
        if (ext_or_indirect) add_edge(g.external_procedures, 0, p, 0, r_lexlev(r));
        if (last_listed) last_listed->list_next = p;
        else g.procedure_list = p;
        last_listed = p;
        cur_level = r_lexlev(r);
        if (r_extrnal(r) & 0x3e) p->no_inline = 1;
        break;
      }
      case Uend:
        if (cur) {
          upos after = next_u(r);
          cur->byte_size = int32_t(after - cur->start);
          cur->instructions = count;
          // At least one block is assumed for every 32 instructions: 320 instructions in 4 counted
          // blocks are recorded as 10.
          uint32_t by_count = uint32_t(count) >> 5;
          cur->blocks = uint32_t(blocks) > by_count ? blocks : int32_t(by_count);
          // The body is skipped in the outside copy, which resumes after the Uend.
          g.copy_start = after;
          cur = nullptr;
        }
        break;
      case Ustp:
        if (cur) fail("%s", msg::kNoEnd);
        flush_before(r);
        g.stp_i1 = r_word(r, 1);
        return;
      // Inside a procedure only the line number is followed, for the call edges; the file number
      // changes only outside.
      case Uloc:
        g.lineno = r_word(r, 2);
        if (!cur) {
          flush_and_drop(r);
          last_loc = r;
          g.curfileidn = r_word(r, 1);
        }
        break;
      case Uoptn:
        switch (r_word(r, 1)) {
          case 0: g.curlanguage = r_word(r, 2); break;
          case 4: g.stack_reversed = 1; break;
          case 1: if (cur) cur->no_inline = 1; break;
          default: break;
        }
        break;
      case Ulab:
        if (cur) {
          blocks++;
          if (r_lexlev(r) & 0x1f) cur->no_inline = 1;
        }
        if (r_word(r, 1) > g.maxlabel) g.maxlabel = r_word(r, 1);
        break;
      case Uclab:
      case Uldef:
        if (r_word(r, 1) > g.maxlabel) g.maxlabel = r_word(r, 1);
        break;
      case Ulex:
        // Only the Ulex one level out names the parent: in a procedure at level 3, the one for
        // level 2 counts and the one for level 1 is ignored.
        if (cur && cur_level == r_lexlev(r) + 1) {
          procedure_rec *p = find_procedure(r_word(r, 1));
          cur->parent = p;
          p->nested = cur;
        }
        break;
      case Udef:
        if (cur) {
          if (r_mtype(r) == Pmt) cur->parm_size = r_word(r, 2);
          else if (r_mtype(r) == Mmt) cur->frame_size = r_word(r, 2);
        }
        break;
      case Updef:
        // Parameters that follow a Uaent belong to the alternate entry and stay off the
        // procedure's list.
        if (cur && !alternate) add_to_parmlist(r, &cur->formals, ext_or_indirect);
        break;
      case Uaent:
        if (cur) {
          no_promotion(cur->formals);
          cur->no_inline = 1;
          alternate = true;
        }
        break;
      case Uaos:
        count++;
        if (cur) cur->no_inline = 1;
        break;
      case Ucup:
        count++;
        blocks++;
        if (cur) {
          procedure_rec *q = find_procedure(r_word(r, 1));
          add_edge(cur, g.lineno, q, cur_level, r_lexlev(r));
          if (cur_level < r_lexlev(r)) no_promotion(cur->formals);
          if (r_extrnal(r) & 0x10) cur->no_inline = 1;
          // The Upar records come before their call, so the callee's key can be filled in only
          // now.
          close_pass_entries(r_word(r, 1));
        }
        break;
      case Uicuf:
        count++;
        blocks++;
        if (cur) {
          make_indirect();
          add_edge(cur, g.lineno, g.indirect_procedures, cur_level, 0);
          close_pass_entries(1);
        }
        break;
      case Uldc:
        count++;
        if (cur && r_dtype(r) == Fdt) {
          make_indirect();
          procedure_rec *q = find_procedure(r_word(r, 3));
          q->called_indirectly = 1;
          // Covers a procedure whose formals are already listed; one not yet reached sees
          // called_indirectly at its Uent.
          no_promotion(q->formals);
          add_edge(g.indirect_procedures, 0, q, 0, cur_level);
        }
        break;
      case Ufjp:
      case Utjp:
      case Uxjp:
        count++;
        blocks++;
        break;
      case Uidx:
        count += 2;
        break;
      case Ulod:
      case Ustr:
      case Ulda:
        count++;
        if (!cur) break;
        if (r_mtype(r) == Smt) {
          sym_rec *s = find_sym1(r_word(r, 1));
          if (op == Ulod) {
            // The owner is the latest procedure to load the symbol, so it must be compared before
            // it is overwritten.
            if (s->owner && s->owner != cur) s->loaders_many = 1;
            s->loaded = 1;
            s->owner = cur;
          } else if (op == Ustr) {
            s->stored = 1;
          } else {
            s->addressed = 1;
          }
          if (s->def != kNoPos && r_op(s->def) == Ufsym) cur->refs_fsym = 1;
        } else if (r_mtype(r) == Pmt) {
          // Ulda keeps the offset in word 4, the other two in word 3. A load is judged by the
          // record after it; a store or an address taken ends promotion at once.
          parm_rec *f = find_parm(r_word(r, op == Ulda ? 4 : 3), cur->formals);
          if (f) {
            if (op == Ulod) {
              if (f->promotable) pending = f;
            } else {
              f->promotable = 0;
            }
          }
        }
        break;
      case Ucsym: case Uesym: case Ugsym: case Ulsym: case Uasym: case Ufsym: case Uhsym:
        if (!cur) flush_and_drop(r);
        def_sym(r);
        if (op == Uasym) find_sym1(r_word(r, 2))->addressed = 1;
        break;
      case Uinit: {
        sym_rec *s = find_sym(r_word(r, 1));
        // An initialised Ucsym or Ugsym counts as stored even if no instruction writes it.
        if (s && s->def != kNoPos && (r_op(s->def) == Ucsym || r_op(s->def) == Ugsym)) s->stored = 1;
        if (r_dtype(r) == Fdt || r_dtype(r) == Ndt) find_sym1(r_word(r, 6))->addressed = 1;
        if (cur) {
          // Copied at once: the procedure's own records go out later, from
          // its start, and leave initialisations out.
          g.copy_start = r;
          copy_to(next_u(r));
        }
        break;
      }
      case Usdef: {
        sym_rec *s = find_sym(r_word(r, 1));
        // The definition is enlarged in place and never shrunk: 8 with a Usdef of 16 becomes 16,
        // while a Usdef of 4 leaves it at 8.
        if (s && s->def != kNoPos && r_word(r, 2) > int32_t(word_at(s->def, 2)))
          set_word_at(s->def, 2, word_at(r, 2));
        if (!cur) flush_and_drop(r);
        break;
      }
      case Unop:
        if (!cur) flush_and_drop(r);
        break;
      case Ulbdy:
        g.cur_loop_depth++;
        break;
      case Ulend:
        g.cur_loop_depth--;
        break;
      case Ucomm: case Ulbgn: case Ultrm: case Uclbd: case Ucubd: case Ulbd: case Uubd:
      case Ubgnb: case Uendb: case Uctrl: case Ustep:
        break;
      default:
        // An opcode without a case of its own counts as one instruction.
        count++;
        break;
    }
  }
}

// Repeats until a pass rules out no further formal, since one refusal can spread up a chain of
// calls. If A passes its formal to B and B to C, and C's is not promotable, the first pass may
// clear only B's and the next A's. The table is freed at the end, so this runs once after
// build_call_graph.
void process_parm_parm_tab() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t i = 0; i <= g.parm_parm_max; i++) {
      parm_pass_rec &e = g.parm_parm_tab[i];
      if (e.done) continue;
      if (!e.formal->promotable) {
        e.done = 1;
        continue;
      }
      bool bad = false;
      if (!e.callee_parm) {
        procedure_rec *q = find_procedure(e.callee_key);
        // A callee with no Uent in the input has no formals to check, so the caller's parameter
        // stays a reference.
        if (q->start == kNoPos) bad = true;
        else if (!(e.callee_parm = find_parm(e.offset, q->formals))) bad = true;
      }
      if (!bad && !e.callee_parm->promotable) bad = true;
      if (bad) {
        e.formal->promotable = 0;
        e.done = 1;
        changed = true;
        continue;
      }
      parm_rec *f = e.formal;
      if (f->ref_dtype == Zdt) {
        f->ref_dtype = e.callee_parm->ref_dtype;
        // Both procedures must read the same size through the pointer, as a single value is to be
        // handed down.
        f->ref_size = e.callee_parm->ref_size;
      } else if (e.callee_parm->ref_dtype != Zdt && e.callee_parm->ref_size != f->ref_size) {
        f->promotable = 0;
        e.done = 1;
        changed = true;
      }
    }
  }
  std::free(g.parm_parm_tab);
  g.parm_parm_tab = nullptr;
  g.parm_parm_size = 0;
}

}  // namespace yondle
