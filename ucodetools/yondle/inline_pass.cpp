// yondle's inline pass: every procedure with a body, callees before their
// callers, rewritten into the output buffer with its formals in their new
// layout, the chosen calls integrated and the arguments of the others
// adapted to promoted formals.
#include <cstdio>
#include <cstring>

#include "platform/symtab.h"
#include "rewrite.h"
#include "ucode.h"

namespace yondle {

int64_t put_comm(upos pos, const char *text) {
  const size_t c = std::strlen(text);
  const int64_t words = int64_t((c + 3) / 4);
  const int64_t len = 4 * (5 + words);
  make_room(len, nullptr);
  std::memset(at(pos), 0, size_t(len));
  at(pos)[0] = Ucomm;
  set_f_word(pos, 3, int64_t(c));
  set_f_word(pos, 4, words);
  std::memcpy(at(pos) + 20, text, c);
  return len;
}

void note_file(int32_t file, int32_t language) {
  if (g.curfileidn == file || !g.symfile) return;
  g.curfileidn = file;
  // A file the symbol table has no name for (the records before a
  // procedure's first line record) gets no pair: the readers take the
  // comment after a language option for the source file's name.
  const char *name = st_str_idn(file);
  if (name == st_noname()) return;
  const upos r = new_record(Uoptn, 3);
  set_f_word(r, 2, language);
  g.nextu += put_comm(g.nextu, name);
}

namespace {

// The facts of the procedure being rewritten.
struct Proc {
  procedure_rec *p = nullptr;
  bool aent = false;
  upos mmt_copy = kNoPos;  // the copy of its Udef of Mmt in the buffer
  parm_rec *call_formals = nullptr;
};

void delete_record(upos r) {
  copy_to(r);
  g.copy_start = next_u(r);
}

// The Umst at g.u: a call integrated (g.u then at its Ucup) or left.
void at_call(Proc &s) {
  const upos m = g.u;
  const upos stop = g.ucode_end - g.ucode;
  int32_t line = g.lineno;
  upos r = next_u(m);
  for (; r < stop; r = next_u(r)) {
    const uint8_t op = f_op(r);
    if (op == Ucup || op == Uicuf || op == Uend || op == Ustp) break;
    if (op == Uloc) line = f_word(r, 2);
  }
  s.call_formals = nullptr;
  if (r >= stop || f_op(r) != Ucup) return;
  procedure_rec *callee = find_procedure(f_word(r, 1));
  s.call_formals = callee->formals;
  if (!g.doinline || callee == s.p || callee->start == kNoPos) return;
  edge_rec *e = s.p->callees;
  while (e && !(e->callee == callee && e->line == line)) e = e->caller_next;
  if (!e)
    fail("%s: no call edge from %s to %s at line %d in %s.\n", g.progname, s.p->name ? s.p->name : "?",
         callee->name ? callee->name : "?", line, g.infile);
  if (!e->inline_) return;
  copy_to(m);
  inline_procedure(s.p, m, r, callee, e->caller_level, e->callee_level);
  g.copy_start = next_u(r);
  g.last_inlined_proc = callee;
  g.lineno = line;
  g.u = r;
}

// A parameter of a call left in place.
void at_par(Proc &s) {
  const upos r = g.u;
  parm_rec *f = find_parm(f_word(r, 3), s.call_formals);
  g.actual_parms++;
  if (f && f->promotable) {
    copy_to(r);
    if (!g.last_parm) {
      const upos l = new_record(Uilod, 3);
      at(l)[1] = f->dtype;
      set_f_word(l, 2, f->ref_size);
    } else {
      const upos l = new_record(Ulod, 4);
      at(l)[1] = g.last_parm->dtype;
      at(l)[2] = Pmt;
      set_f_word(l, 1, s.p->key);
      set_f_word(l, 2, g.last_parm->ref_size);
      set_f_word(l, 3, g.last_parm->new_offset);
      g.last_parm = nullptr;
    }
    at(r)[1] = f->dtype;
    set_f_word(r, 2, f->ref_size);
    g.actual_parm_promotions++;
  }
  if (f) set_f_word(r, 3, f->new_offset);
}

void rewrite(procedure_rec *p) {
  Proc s;
  s.p = p;
  g.copy_start = p->start;
  // Another procedure's integration says nothing about this one's loads.
  g.last_inlined_proc = nullptr;
  if (g.debug || g.verbose) {
    std::fputs("  ", stderr);
    write_procedure(p);
    std::fputc('\n', stderr);
  }
  note_file(p->file, p->language);
  const upos loc = new_record(Uloc, 3);
  set_f_word(loc, 1, p->file);
  set_f_word(loc, 2, p->line);
  g.startu = g.nextu;
  g.last_parm = nullptr;

  upos r = p->start;
  while (f_op(r) != Uent) r = next_u(r);
  r = next_u(r);
  if (f_op(r) == Ucomm) r = next_u(r);
  copy_to(r);
  gen_pdefs(p->formals, p->key);
  if (p->static_inits) gen_stores_from_fsym_init(p->static_inits);

  for (g.u = r;; g.u = next_u(g.u)) {
    const upos u = g.u;
    switch (f_op(u)) {
      case Ucup:
        g.last_inlined_proc = nullptr;
        break;
      case Udef:
        if (f_mtype(u) == Pmt) {
          set_f_word(u, 2, p->parm_size);
        } else if (f_mtype(u) == Mmt) {
          set_f_word(u, 2, p->frame_size);
          s.mmt_copy = modify(&g.u);
        }
        break;
      case Uloc:
        g.curfileidn = f_word(u, 1);
        g.lineno = f_word(u, 2);
        break;
      case Umst:
        at_call(s);
        break;
      case Upar:
        at_par(s);
        break;
      case Updef:
        if (s.aent) one_instruction(p);
        else delete_record(u);
        break;
      case Uaent:
        s.aent = true;
        one_instruction(p);
        break;
      case Uend: {
        // The frame definition stands before the calls; integrations after
        // it grew the frame, so its copy gets the final size.
        if (s.mmt_copy != kNoPos) {
          set_f_word(s.mmt_copy, 2, p->frame_size);
        } else if (p->frame_size != 0) {
          copy_to(u);
          const upos d = new_record(Udef, 3);
          at(d)[2] = Mmt;
          set_f_word(d, 2, p->frame_size);
        }
        copy_to(next_u(u));
        p->start = g.startu;
        p->byte_size = checked32(g.nextu - g.startu, "procedure size");
        return;
      }
      default:
        one_instruction(p);
        break;
    }
  }
}

}  // namespace

void inline_pass() {
  if (g.debug) std::fputs("Inline pass:\n", stderr);
  g.curfileidn = -1;
  for (procedure_rec *p = g.postorder_chain; p; p = p->postorder_next)
    if (p->start != kNoPos) rewrite(p);
  if (g.debug) {
    std::fprintf(stderr, "Formal reference parameters promoted: %12d out of %12d\n", g.formal_parm_promotions,
                 g.formal_parms);
    std::fprintf(stderr, "Actual reference parameters promoted: %12d out of %12d\n", g.actual_parm_promotions,
                 g.actual_parms);
  }
}

}  // namespace yondle
