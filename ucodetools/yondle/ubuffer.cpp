// yondle's output buffer and the record-length rule every pass walks the
// binary ucode with.  Records stay in their binary form: ranges are copied
// in one move, edits are made on the copies, deletions only move
// copy_start.
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "platform/endian.h"
#include "ucode.h"
#include "yondle.h"

namespace yondle {

namespace {

constexpr int64_t kReserve = 64;  // the allocation's tail no write uses

int64_t input_size() { return g.ucode_end - g.ucode; }

}  // namespace

unsigned char *at(upos p) { return in_buffer(p) ? g.ubuffer + (p - kInBuffer) : g.ucode + p; }

uint32_t word_at(upos p, int i) { return plat::ub32(at(p) + 4 * i); }
void set_word_at(upos p, int i, uint32_t w) { plat::pb32(at(p) + 4 * i, w); }

upos input_pos(const unsigned char *p) { return upos(p - g.ucode); }

int64_t ulen(upos p) {
  const unsigned char *r = at(p);
  const utabrec &t = utab[r[0]];
  int64_t words = t.instlength ? t.instlength : 1;
  if (t.hasconst) {
    words += 1;
    if (is_chartype(r[1]) || r[0] == Ucomm) words += 1 + int64_t(plat::ub32(r + 4 * (words)));
  }
  return 4 * words;
}

upos next_u(upos p) { return p + ulen(p); }

upos check_records() {
  const int64_t n = input_size();
  upos p = 0;
  while (p < n) {
    const char *why = nullptr;
    if (n - p < 4) why = "short";
    else if (g.ucode[p] >= kUopcodeCount) why = "opcode";
    if (!why) {
      const utabrec &t = utab[g.ucode[p]];
      int64_t words = t.instlength ? t.instlength : 1;
      if (t.hasconst) {
        words += 1;
        if (is_chartype(g.ucode[p + 1]) || g.ucode[p] == Ucomm) {
          // The count word itself must lie inside the array.
          if (n - p < 4 * (words + 1)) {
            why = "count";
          } else {
            uint32_t count = plat::ub32(g.ucode + p + 4 * words);
            words += 1 + int64_t(count);
          }
        }
      }
      if (!why && n - p < 4 * words) why = "length";
    }
    if (why) {
      if (p == 0) fail("%s", msg::kNoBgn);
      fail(msg::kDamaged, g.progname, static_cast<long long>(p), g.infile);
    }
    if (g.ucode[p] == Ustp) return p;
    p = next_u(p);
  }
  if (n < 4) fail("%s", msg::kNoBgn);
  fail("%s", msg::kEofBeforeStp);
}

void init_output() {
  int64_t n = input_size();
  g.ubuffer_size = n + n / 2;
  if (g.ubuffer_size < 2 * kReserve) g.ubuffer_size = 2 * kReserve;
  g.ubuffer = static_cast<unsigned char *>(xalloc(size_t(g.ubuffer_size), "the output buffer"));
  g.ubuffer_end = kInBuffer + g.ubuffer_size - kReserve;
  g.nextu = kInBuffer;
}

// With positions kept as offsets nothing needs re-pointing: the variable
// handed in, copy_start, startu, the procedures' starts, the symbols'
// definitions and the initialisations stay valid as they are.
void grow_ubuffer(upos *) {
  int64_t size = g.ubuffer_size + g.ubuffer_size / 2;
  auto *b = static_cast<unsigned char *>(std::realloc(g.ubuffer, size_t(size)));
  if (!b) fail(msg::kNoMemory, g.progname, static_cast<long long>(size), "the output buffer");
  g.ubuffer = b;
  g.ubuffer_size = size;
  g.ubuffer_end = kInBuffer + size - kReserve;
  g.grow_count++;
}

void make_room(int64_t k, upos *p) {
  while (g.ubuffer_end - g.nextu < k) grow_ubuffer(p ? p : &g.dummy_u);
}

namespace {

void append_range(upos from, int64_t k, upos *p) {
  make_room(k, p);
  std::memmove(at(g.nextu), at(from), size_t(k));
  g.nextu += k;
}

}  // namespace

void copy_to(upos p) {
  int64_t k = p - g.copy_start;
  if (k == 0) return;
  append_range(g.copy_start, k, &g.dummy_u);
  g.copy_start = p;
}

void inline_copy_to(upos *p) {
  int64_t k = *p - g.copy_start;
  if (k == 0) return;
  append_range(g.copy_start, k, p);
  g.copy_start = *p;
}

upos modify(upos *p) {
  upos e = next_u(*p);
  int64_t k = e - g.copy_start;
  upos copy = g.nextu + (*p - g.copy_start);
  append_range(g.copy_start, k, p);
  g.copy_start = e;
  return copy;
}

upos uoutput(upos rec) {
  int64_t k = ulen(rec);
  upos copy = g.nextu;
  append_range(rec, k, &g.dummy_u);
  return copy;
}

upos change_to_nops(upos p) {
  upos e = next_u(p);
  for (upos w = p; w < e; w += 4) at(w)[0] = Unop;
  return e;
}

}  // namespace yondle
