// yondle's call integration: one call's argument passing turned into
// stores into the caller's frame, followed by a copy of the callee's
// rewritten body with its labels renumbered, its memory moved into the
// caller's frame and its returns turned into jumps to the copy's end.
#include <cstdio>

#include "alloc.h"
#include "rewrite.h"
#include "ucode.h"

namespace yondle {

namespace {

// Expands one call by reading two runs of records in turn: the caller's own between m and c, then
// the callee's body out of the output buffer. Unchanged records are copied in stretches that start
// at g.copy_start; a record that is replaced or left out closes one stretch and starts the next
// behind it. Argument stores and body both add g.offset_adjust, so it is set before either run.
// The label map lasts for one expansion.
struct lab_node {
  lab_node *next;
  int32_t old_label;
  int32_t new_label;
};

lab_node *lab_hash[512];
alloc_heap lab_heap;

// An unnamed procedure is shown by its key, printed into buf, so the result may point into buf and
// must not outlive it.
const char *name_of(const procedure_rec *p, char *buf, size_t n) {
  if (p->name) return p->name;
  std::snprintf(buf, n, "%d", p->key);
  return buf;
}

[[noreturn]] void inconsistent(const procedure_rec *caller, const procedure_rec *callee, const char *what) {
  char a[16], b[16];
  fail("%s: internal error integrating %s into %s at line %d: %s.\n", g.progname, name_of(callee, b, sizeof b),
       name_of(caller, a, sizeof a), g.lineno, what);
}

// The limit is tested before the increment because signed overflow is undefined.
int32_t new_label() {
  if (g.maxlabel == INT32_MAX) fail("%s: label numbers exhausted in %s.\n", g.progname, g.infile);
  return ++g.maxlabel;
}

void write_str(procedure_rec *caller, uint8_t dtype, int64_t offset, int32_t length) {
  const upos s = new_record(Ustr, 4);
  at(s)[1] = dtype;
  at(s)[2] = Mmt;
  set_f_word(s, 1, caller->key);
  set_f_word(s, 2, length);
  set_f_word(s, 3, checked32(offset, "frame offset"));
}

// A block argument copied into the callee's slot at `offset`.
void write_block_move(procedure_rec *caller, upos pm, int64_t offset) {
  const int32_t o = checked32(offset, "frame offset");
  // The argument's address is already on the stack when the slot's address is pushed, so the swap
  // puts the two in the order the move takes.
  const upos l = new_record(Ulda, 5);
  at(l)[2] = Mmt;
  set_f_word(l, 1, caller->key);
  set_f_word(l, 2, f_word(pm, 2));
  set_f_word(l, 3, o);
  set_f_word(l, 4, o);
  const upos w = new_record(Uswp, 3);
  at(w)[1] = Adt;
  const upos mv = new_record(Umov, 3);
  at(mv)[1] = Mdt;
  at(mv)[3] = 32;
  set_f_word(mv, 1, f_word(pm, 4));
  set_f_word(mv, 2, f_word(pm, 2));
}

// The argument's value is already on the stack; without the pop it would stay there and unbalance
// the code that follows.
void extra_argument(const procedure_rec *callee, upos r) {
  char b[16];
  std::fprintf(stderr, "yondle: Warning: extra parameter(s) to '%s' ignored.\n", name_of(callee, b, sizeof b));
  const upos p = new_record(Upop, 1);
  at(p)[1] = f_dtype(r);
}

// Handles the record at g.u. Argument records are cut out and replaced; others pass through
// one_instruction as the caller's own, which may leave g.last_parm set for the argument that
// follows.
void call_sequence_record(procedure_rec *caller, procedure_rec *callee, uint8_t caller_level,
                          uint8_t callee_level, int &sl_state) {
  const upos r = g.u;
  const uint8_t op = f_op(r);
  const int64_t adjust = g.offset_adjust;
  if (op == Upar || op == Upmov) {
    copy_to(r);
    g.copy_start = next_u(r);
    const int32_t offset = f_word(r, 3);
    const int32_t length = f_word(r, 2);
    const parm_rec *f = find_parm(offset, callee->formals);
    // With a parameter area of 8 bytes, an argument at 8 of length 4 ends at 12 and is dropped;
    // one at 4 ends at 8 and is stored at its unmoved offset.
    if (!f && int64_t(offset) + length > callee->parm_size) {
      extra_argument(callee, r);
    } else if (op == Upmov) {
      // Keeps the distance from the formal's start: offset 12 in a formal moved from 8 to 16
      // becomes 20.
      const int64_t moved = f ? int64_t(offset) + (int64_t(f->new_offset) - f->offset) : int64_t(offset);
      write_block_move(caller, r, moved + adjust);
    } else if (!f) {
      write_str(caller, f_dtype(r), int64_t(offset) + adjust, length);
    } else if (!f->promotable) {
      write_str(caller, f_dtype(r), int64_t(f->new_offset) + adjust, f->ref_size);
    } else {
      // A promoted formal takes the value, not the address. Normally the address is on the stack
      // and is loaded through; if g.last_parm is set, one_instruction has deleted the address load
      // of a promoted formal of the caller, so the value comes straight from that formal's slot.
      if (!g.last_parm) {
        const upos l = new_record(Uilod, 3);
        at(l)[1] = f->dtype;
        set_f_word(l, 2, f->ref_size);
      } else {
        const upos l = new_record(Ulod, 4);
        at(l)[1] = g.last_parm->dtype;
        at(l)[2] = Pmt;
        set_f_word(l, 1, caller->key);
        set_f_word(l, 2, g.last_parm->ref_size);
        set_f_word(l, 3, g.last_parm->new_offset);
        g.last_parm = nullptr;
      }
      write_str(caller, f->dtype, int64_t(f->new_offset) + adjust, f->ref_size);
    }
    return;
  }
  if (op == Ustr && f_mtype(r) == Rmt && f_word(r, 3) == 8 && caller_level < callee_level) sl_state = 1;
  one_instruction(caller);
}

}  // namespace

// Gives the same new label for each use of an old one within an expansion, so a jump met before
// its label still agrees with it.
int32_t map_lab(int32_t l) {
  // The product wraps at 32 bits and the shift keeps its top 9, an index from 0 to 511; label 1
  // lands in bucket 317.
  lab_node **chain = &lab_hash[(uint32_t(l) * 0x9ED60AB3u) >> 23];
  for (lab_node *n = *chain; n; n = n->next)
    if (n->old_label == l) return n->new_label;
  auto *n = static_cast<lab_node *>(alloc_new(sizeof(lab_node), &lab_heap));
  if (!n) fail("%s: unable to allocate %lld bytes for %s.\n", g.progname, static_cast<long long>(sizeof(lab_node)),
               "a label map node");
  n->old_label = l;
  n->new_label = new_label();
  n->next = *chain;
  *chain = n;
  return n->new_label;
}

// m is the call's MST and c its CUP. On return g.copy_start lies in the callee's body, so at_call
// must set it behind the CUP before copying more of the caller.
void inline_procedure(procedure_rec *caller, upos m, upos c, procedure_rec *callee, uint8_t caller_level,
                      uint8_t callee_level) {
  if (g.debug || g.verbose) {
    std::fputs("    inlining ", stderr);
    write_procedure(callee);
    std::fputc('\n', stderr);
  }
  if (!in_buffer(callee->start)) inconsistent(caller, callee, "the callee has not been rewritten");

  // The callee's parameters and frame are added behind the caller's frame. With a caller frame of
  // 20, parameters of 8 and a callee frame of 16, a is 32, the adjust is -32 and the frame grows
  // to 48; the callee's parameter offset 0 becomes -32.
  const int64_t a = align_to_double(int64_t(caller->frame_size) + callee->parm_size);
  g.offset_adjust = checked32(-a, "frame size");
  caller->frame_size = checked32(a + callee->frame_size, "frame size");
  const int64_t adjust = g.offset_adjust;

  // 0 until the call sequence stores to register offset 8 for a more deeply nested callee, then 1;
  // 2 once the callee's load of that register is found and its save slot is known.
  int sl_state = 0;
  int32_t sl_slot = 0;
  g.u = next_u(m);
  g.copy_start = g.u;
  for (; g.u != c; g.u = next_u(g.u)) call_sequence_record(caller, callee, caller_level, callee_level, sl_state);
  copy_to(c);

  upos u = callee->start;
  if (f_op(u) == Uloc) u = next_u(u);
  if (f_op(u) != Uent) inconsistent(caller, callee, "no ENT at the start of the callee");
  u = next_u(u);
  g.copy_start = u;

  note_file(callee->file, callee->language);

  // Each expansion starts with an empty map, so two copies of one callee get different labels.
  for (lab_node *&h : lab_hash) h = nullptr;
  lab_heap = alloc_heap{};
  void *mark = alloc_mark(&lab_heap);
  if (!mark) fail("%s: unable to allocate %lld bytes for %s.\n", g.progname, 65536LL, "the label map");
  const int32_t ret_label = new_label();
  bool jumped = false;

  auto drop = [&u] {
    inline_copy_to(&u);
    g.copy_start = next_u(u);
  };
  for (;; u = next_u(u)) {
    const uint8_t op = f_op(u);
    switch (op) {
      case Uclab: case Ufjp: case Ulab: case Utjp: case Uujp: case Uldef: {
        const int32_t l = map_lab(f_word(u, 1));
        // The new number goes into the copy; the callee's own body stays as it is for further
        // calls.
        set_f_word(modify(&u), 1, l);
        break;
      }
      case Uxjp: {
        const int32_t l1 = map_lab(f_word(u, 1));
        const int32_t l2 = map_lab(f_word(u, 4));
        const upos n = modify(&u);
        set_f_word(n, 1, l1);
        set_f_word(n, 4, l2);
        break;
      }
      // These define the callee's own symbols and areas; its parameters and frame are now part of
      // the caller's frame.
      case Ucsym: case Udef: case Uesym: case Ugsym: case Uinit: case Ulex: case Ulsym: case Usdef:
      case Updef: case Uasym: case Ufsym: case Uhsym:
        drop();
        break;
      case Uilda: case Uisld: case Uisst:
        // Memory of the caller needs no indirection from inside its own frame. The offset is
        // already the caller's, so no adjust is added.
        if (f_word(u, 1) == caller->key) at(modify(&u))[0] = op == Uilda ? Ulda : op == Uisld ? Ulod : Ustr;
        break;
      case Uret: {
        drop();
        const uint8_t after = f_op(next_u(u));
        // A return right before the closing records falls through to the end and needs no jump.
        if (after != Udef && after != Uend) {
          const upos j = new_record(Uujp, 2);
          set_f_word(j, 1, ret_label);
          jumped = true;
        }
        break;
      }
      case Uloc:
        if (callee->caller_count != 1) drop();
        break;
      case Uend:
        inline_copy_to(&u);
        // The label is written only if some return jumps to it, and after the last copied record.
        if (jumped) {
          const upos l = new_record(Ulab, 3);
          set_f_word(l, 1, ret_label);
        }
        note_file(caller->file, caller->language);
        alloc_release(&lab_heap, mark);
        lab_heap = alloc_heap{};
        return;
      case Ulda: case Ulod: case Urlod: case Urstr: case Ustr: case Uvreg: case Uctrl: {
        const uint8_t mt = f_mtype(u);
        if (op == Ulod && mt == Rmt && f_word(u, 3) == 8 && sl_state == 1) {
          const upos n = next_u(u);
          if (f_op(n) != Ustr) inconsistent(caller, callee, "no STR after the load of the static link");
          sl_state = 2;
          sl_slot = f_word(n, 3);
          break;
        }
        // Other memory types do not depend on the frame and are copied unchanged.
        if (mt != Mmt && mt != Pmt) break;
        // sl_slot is in the callee's own offsets, so the comparison comes before the adjust.
        if (op == Ulod && sl_state == 2 && mt == Mmt && f_word(u, 3) == sl_slot) {
          const uint8_t after = f_op(next_u(u));
          if (after != Ustr && after != Upar) {
            drop();
            break;
          }
        }
        const int32_t offset = checked32(f_word(u, 3) + adjust, "frame offset");
        const int32_t offset2 = op == Ulda ? checked32(f_word(u, 4) + adjust, "frame offset") : 0;
        const upos n = modify(&u);
        at(n)[2] = Mmt;
        set_f_word(n, 1, caller->key);
        set_f_word(n, 3, offset);
        if (op == Ulda) set_f_word(n, 4, offset2);
        // mt still holds the type before the move; the copy already says Mmt.
        if (op == Uvreg && mt == Pmt && f_word(n, 2) < 4) set_f_word(n, 2, 4);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace yondle
