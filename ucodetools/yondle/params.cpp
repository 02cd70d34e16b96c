// yondle's new layout of the formal parameters (promoted reference formals
// take the size of the value they point at) and the rule that keeps a
// procedure's own records pointing at the right slots.
#include <cstring>

#include "rewrite.h"
#include "ucode.h"

namespace yondle {

upos new_record(uint8_t op, int words) {
  make_room(4 * words, nullptr);
  const upos p = g.nextu;
  std::memset(at(p), 0, size_t(4 * words));
  at(p)[0] = op;
  g.nextu += 4 * words;
  return p;
}

int32_t checked32(int64_t v, const char *what) {
  if (v < INT32_MIN || v > INT32_MAX)
    fail("%s: %s out of range (%lld) in %s.\n", g.progname, what, static_cast<long long>(v), g.infile);
  return int32_t(v);
}

int64_t roundup(int64_t x, int64_t m) { return x % m == 0 ? x : (x / m + 1) * m; }
int64_t rounddown(int64_t x, int64_t m) { return x % m == 0 ? x : (x / m - 1) * m; }
int64_t align_to_double(int64_t x) { return roundup(x, 8); }

namespace {

// 64-bit integers sit at 8-byte slots in both directions: C callers pass
// them there whatever precedes them.
bool eight_byte(uint8_t dtype) { return dtype == Qdt || dtype == Idt || dtype == Kdt; }

// 64 bits: the offsets come from the input and may lie at either end of
// the 32-bit range.
int64_t delta(const parm_rec *f) { return int64_t(f->new_offset) - f->offset; }

void delete_at_u() {
  copy_to(g.u);
  g.copy_start = next_u(g.u);
}

}  // namespace

void fix_parm_offsets() {
  for (procedure_rec *p = g.postorder_chain; p; p = p->postorder_next) {
    int64_t o = 0;
    for (parm_rec *f = p->formals; f; f = f->next) {
      g.formal_parms++;
      if (f->promotable) {
        f->dtype = f->ref_dtype;
        if (f->dtype == Zdt) {
          f->dtype = Jdt;
          f->ref_size = 4;
        }
        g.formal_parm_promotions++;
      } else {
        f->ref_size = f->size;
      }
      if (!g.stack_reversed) {
        const int64_t a = eight_byte(f->dtype) || (f->dtype == Mdt && f->offset % 8 == 0) ? 8 : 4;
        int64_t n = roundup(o, a);
        // A formal narrower than a word keeps its byte inside the word: a
        // big-endian caller stores the whole word, the value in its end.
        if (f->ref_size < 4 && f->offset % 4 > 0 && f->offset % 4 + f->ref_size <= 4) n += f->offset % 4;
        f->new_offset = checked32(n, "parameter offset");
        o = int64_t(f->new_offset) + f->ref_size;
      } else {
        o -= f->ref_size;
        o = rounddown(o, eight_byte(f->dtype) ? 8 : 4);
        f->new_offset = checked32(o, "parameter offset");
      }
    }
    p->parm_size = checked32(g.stack_reversed ? rounddown(o, 4) : roundup(o, 4), "parameter area size");
  }
}

void gen_pdefs(parm_rec *first, int32_t key) {
  for (parm_rec *f = first; f; f = f->next) {
    const upos r = new_record(Updef, 4);
    at(r)[1] = f->dtype;
    at(r)[2] = Pmt;
    at(r)[3] = f->level;
    set_f_word(r, 1, key);
    set_f_word(r, 2, f->ref_size);
    set_f_word(r, 3, f->new_offset);
  }
}

void gen_stores_from_fsym_init(init_node *first) {
  for (init_node *n = first; n; n = n->next) {
    const upos r = n->init;
    const int64_t value = ulen(r) - 24;
    make_room(12 + value + 16, nullptr);
    const upos ldc = new_record(Uldc, 3);
    at(ldc)[1] = f_dtype(r);
    set_f_word(ldc, 2, f_word(r, 2));
    std::memcpy(at(g.nextu), at(r) + 24, size_t(value));
    g.nextu += value;
    const upos str = new_record(Ustr, 4);
    at(str)[1] = f_dtype(r);
    at(str)[2] = Smt;
    set_f_word(str, 1, f_word(r, 1));
    set_f_word(str, 2, f_word(r, 2));
    set_f_word(str, 3, f_word(r, 3));
    change_to_nops(r);
  }
}

int32_t moved_offset(int32_t offset, parm_rec *formals) {
  const parm_rec *f = find_parm(offset, formals);
  return f ? checked32(int64_t(offset) + delta(f), "parameter offset") : offset;
}

void one_instruction(procedure_rec *p) {
  const upos u = g.u;
  switch (f_op(u)) {
    case Ustr:
    // The register-variable, register load/store and control records
    // address the parameter area too; they move with the formal they
    // name, or they would name another slot after a promotion.
    case Urlod: case Urstr: case Uvreg: case Uctrl:
      if (f_mtype(u) == Pmt) set_f_word(u, 3, moved_offset(f_word(u, 3), p->formals));
      break;
    case Ulda:
      if (f_mtype(u) == Pmt) {
        if (const parm_rec *f = find_parm(f_word(u, 4), p->formals)) {
          set_f_word(u, 3, checked32(int64_t(f_word(u, 3)) + delta(f), "parameter offset"));
          set_f_word(u, 4, checked32(int64_t(f_word(u, 4)) + delta(f), "parameter offset"));
        }
      }
      break;
    case Ulod:
      if (f_mtype(u) == Pmt) {
        parm_rec *f = find_parm(f_word(u, 3), p->formals);
        g.last_parm = nullptr;
        if (f) {
          set_f_word(u, 3, checked32(int64_t(f_word(u, 3)) + delta(f), "parameter offset"));
          if (f->promotable) {
            delete_at_u();
            g.last_parm = f;
          }
        }
      } else if (f_mtype(u) == Amt && g.last_inlined_proc) {
        if (const parm_rec *f = find_parm(f_word(u, 3), g.last_inlined_proc->formals))
          set_f_word(u, 3, checked32(int64_t(f_word(u, 3)) + delta(f) + g.offset_adjust, "frame offset"));
        at(u)[2] = Mmt;
        set_f_word(u, 1, p->key);
      }
      break;
    case Uilod:
      if (g.last_parm) {
        copy_to(u);
        const upos r = new_record(Ulod, 4);
        at(r)[1] = f_dtype(u);
        at(r)[2] = Pmt;
        at(r)[3] = f_lexlev(u);
        set_f_word(r, 1, p->key);
        set_f_word(r, 2, f_word(u, 2));
        set_f_word(r, 3, g.last_parm->new_offset);
        g.copy_start = next_u(u);
        g.last_parm = nullptr;
      }
      break;
    case Ucsym: case Uesym: case Ugsym: case Ulsym: case Uasym: case Ufsym: case Uhsym:
    case Usdef: case Uinit:
      delete_at_u();
      break;
    default:
      break;
  }
}

}  // namespace yondle
