// yondle's symbol records: one definition of each data symbol reaches the
// output, merged from every file that declares it; once the program is read,
// definitions and initialisations nothing uses become no-ops.
#include <cstdio>

#include "messages.h"
#include "ucode.h"
#include "yondle.h"

namespace yondle {

namespace {

// The first definition of a key is copied to the output buffer and its position kept in def;
// def_sym edits that copy in place when further definitions arrive. find_sym reports a missing
// key, while find_sym1 makes an empty record, so a symbol can be known before it is defined.
// delete_syms walks the buffer up to nextu and judges by loaded, stored and addressed, so it has
// to run after the uses have been recorded.
inline uint8_t r_op(upos p) { return at(p)[0]; }
inline int32_t r_word(upos p, int i) { return int32_t(word_at(p, i)); }
inline uint8_t area_of(upos p) { return at(p)[3] >> 4; }
inline uint8_t attr_of(upos p) { return at(p)[3] & 0x0f; }
inline void set_lexlev(upos p, uint8_t area, uint8_t attr) { at(p)[3] = uint8_t(area << 4 | (attr & 0x0f)); }

// Rank in the order Uesym < Ucsym < Ulsym < Ugsym; 0 for the kinds that
// cannot be merged.
int rank(uint8_t op) {
  switch (op) {
    case Uesym: return 1;
    case Ucsym: return 2;
    case Ulsym: return 3;
    case Ugsym: return 4;
    default: return 0;
  }
}

sym_rec *search_sym(int32_t key) {
  for (sym_rec *s = g.sym_hash[hash_bucket(key)]; s; s = s->next)
    if (s->key == key) return s;
  return nullptr;
}

// Links the record without looking for a duplicate, so the caller must have searched for the key
// first.
sym_rec *new_sym(int32_t key) {
  auto *s = make<sym_rec>("a symbol record");
  s->key = key;
  sym_rec *&head = g.sym_hash[hash_bucket(key)];
  s->next = head;
  head = s;
  return s;
}

}  // namespace

sym_rec *find_sym(int32_t key) {
  if (sym_rec *s = search_sym(key)) return s;
  std::fprintf(stderr, msg::kUndefinedSym, unsigned(key));
  return nullptr;
}

sym_rec *find_sym1(int32_t key) {
  if (sym_rec *s = search_sym(key)) return s;
  return new_sym(key);
}

void def_sym(upos r) {
  const int32_t key = r_word(r, 1);
  sym_rec *s = search_sym(key);
  if (!s) s = new_sym(key);
  if (s->def == kNoPos) {
    s->def = uoutput(r);
    return;
  }
  const upos d = s->def;
  // The longer length wins: 4 followed by 8 leaves 8.
  if (r_word(r, 2) > r_word(d, 2)) set_word_at(d, 2, word_at(r, 2));
  uint8_t area = area_of(d);
  uint8_t attr = attr_of(d) > attr_of(r) ? attr_of(d) : attr_of(r);
  // Area 0 gives way to a nonzero one; two different nonzero areas are reported and the first
  // stays.
  if (area_of(r) != 0) {
    if (area == 0) area = area_of(r);
    else if (area != area_of(r)) std::fprintf(stderr, msg::kAreaClash, int(key));
  }
  set_lexlev(d, area, attr);
  const int rd = rank(r_op(d));
  const int rr = rank(r_op(r));
  if (rd == 0 || rr == 0) {
    std::fprintf(stderr, msg::kRedefinition, int(key));
  } else if (r_op(d) != Ugsym && rr > rd) {
    at(d)[0] = r_op(r);
  }
}

void delete_syms() {
  for (upos p = kInBuffer; p < g.nextu;) {
    const uint8_t op = r_op(p);
    if (op == Ucsym || op == Uesym || op == Ugsym || op == Ulsym || op == Ufsym) {
      sym_rec *s = find_sym(r_word(p, 1));
      if (s && !s->loaded && !s->stored && !s->addressed) {
        p = change_to_nops(p);
        continue;
      }
      if (s) {
        uint8_t area = area_of(p);
        uint8_t attr = attr_of(p);
        // Data that is loaded but neither stored nor addressed goes to area 1 when longer than
        // gvalue: with gvalue 8, 12 bytes move and 8 stay.
        if (!s->stored && !s->addressed && area == 0 && r_word(p, 2) > g.gvalue) area = 1;
        if (r_word(p, 2) >= 8 && attr < 2) attr |= 2;
        set_lexlev(p, area, attr);
      }
    } else if (op == Uinit) {
      sym_rec *s = find_sym(r_word(p, 1));
      if (s) {
        if (!s->loaded && !s->stored && !s->addressed) {
          p = change_to_nops(p);
          continue;
        }
        const uint8_t dt = at(p)[1];
        // A Ufsym moved to area 1 above fails this test if its definition precedes the Uinit in
        // the buffer. An initialisation that passes is linked to the owner and its record stays in
        // place.
        if (g.do_init_to_ass && s->def != kNoPos && r_op(s->def) == Ufsym && area_of(s->def) != 1 &&
            !s->stored && !s->addressed && dt != Fdt && dt != Mdt && dt != Sdt && dt != Gdt && dt != Ndt &&
            s->owner && !s->loaders_many) {
          auto *n = make<init_node>("an initialisation record");
          n->init = p;
          n->next = s->owner->static_inits;
          s->owner->static_inits = n;
        }
      }
    }
    p = next_u(p);
  }
}

}  // namespace yondle
