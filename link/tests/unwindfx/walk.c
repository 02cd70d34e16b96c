/* A small unwinder for static test programs without a C library: it finds
   the search table of .eh_frame through PT_GNU_EH_FRAME, looks each code
   address up in it (a binary search over its sorted starts), and runs the
   call-frame programs of the CIE and FDE with the operations gcc writes for
   MIPS, to step from each frame to its caller's. */
#include "walk.h"

typedef uint32_t u32;
typedef const unsigned char *bytes;

static bytes hdr;

void walk_init(const u32 *sp) {
  const u32 argc = sp[0];
  const u32 *p = sp + 1 + argc + 1;
  while (*p) p++;
  p++;
  u32 phdr = 0, phnum = 0;
  for (; p[0]; p += 2) {
    if (p[0] == 3) phdr = p[1];
    if (p[0] == 5) phnum = p[1];
  }
  for (u32 k = 0; k < phnum; k++) {
    const u32 *ph = (const u32 *)(phdr + 32 * k);
    if (ph[0] == 0x6474e550) hdr = (bytes)ph[2];
  }
}

static u32 word(bytes p) {
  u32 v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
static u32 uleb(bytes *pp) {
  u32 v = 0, shift = 0;
  unsigned char b;
  do {
    b = *(*pp)++;
    v |= (u32)(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  return v;
}
static int32_t sleb(bytes *pp) {
  u32 v = 0, shift = 0;
  unsigned char b;
  do {
    b = *(*pp)++;
    v |= (u32)(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  if (shift < 32 && (b & 0x40)) v |= ~0u << shift;
  return (int32_t)v;
}
/* A pointer of four bytes: absolute, or counted from its field; through
   a word of data when indirect. */
static u32 pointer(bytes *pp, unsigned char enc) {
  bytes p = *pp;
  u32 v = word(p);
  *pp = p + 4;
  if (v && (enc & 0x70) == 0x10) v += (u32)(uintptr_t)p;
  if (v && (enc & 0x80)) v = *(const u32 *)(uintptr_t)v;
  return v;
}

struct state {
  u32 cfa_reg;
  int32_t cfa_off;
  unsigned char saved[32];
  int32_t off[32];
};

/* Runs a program up to (not past) code address pc, from a start of start. */
static void run(bytes p, bytes end, u32 loc, u32 pc, int32_t data_align, struct state *s, const struct state *init) {
  struct state stack[4];
  int sp = 0;
  while (p < end) {
    unsigned char op = *p++;
    u32 r, delta = 0;
    switch (op & 0xc0) {
      case 0x40: delta = op & 0x3f; break;
      case 0x80:
        r = op & 0x3f;
        s->saved[r] = 1;
        s->off[r] = (int32_t)uleb(&p) * data_align;
        continue;
      case 0xc0:
        r = op & 0x3f;
        s->saved[r] = init->saved[r];
        s->off[r] = init->off[r];
        continue;
      default:
        switch (op) {
          case 0x00: continue;
          case 0x02: delta = *p++; break;
          case 0x03: {
            uint16_t h;
            __builtin_memcpy(&h, p, 2);
            delta = h;
            p += 2;
            break;
          }
          case 0x04: delta = word(p); p += 4; break;
          case 0x05: r = uleb(&p); s->saved[r] = 1; s->off[r] = (int32_t)uleb(&p) * data_align; continue;
          case 0x06: r = uleb(&p); s->saved[r] = init->saved[r]; s->off[r] = init->off[r]; continue;
          case 0x0a: if (sp < 4) stack[sp++] = *s; continue;
          case 0x0b: if (sp > 0) *s = stack[--sp]; continue;
          case 0x0c: s->cfa_reg = uleb(&p); s->cfa_off = (int32_t)uleb(&p); continue;
          case 0x0d: s->cfa_reg = uleb(&p); continue;
          case 0x0e: s->cfa_off = (int32_t)uleb(&p); continue;
          case 0x11: r = uleb(&p); s->saved[r] = 1; s->off[r] = sleb(&p) * data_align; continue;
          default: return;  /* an operation this unwinder does not know: the row so far */
        }
    }
    loc += delta;
    if (loc > pc) return;
  }
}

/* The FDE of pc through the search table: its start, its CIE's fields. */
static int lookup(u32 pc, struct state *s, struct state *init) {
  if (!hdr || hdr[0] != 1 || hdr[2] != 0x03 || hdr[3] != 0x3b) return 0;
  const u32 n = word(hdr + 8);
  bytes t = hdr + 12;
  int lo = 0, hi = (int)n - 1, at = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if ((u32)(uintptr_t)hdr + word(t + 8 * mid) <= pc) at = mid, lo = mid + 1;
    else hi = mid - 1;
  }
  if (at < 0) return 0;
  bytes fde = hdr + word(t + 8 * at + 4);
  bytes fend = fde + 4 + word(fde);
  bytes cie = fde + 4 - word(fde + 4);
  bytes cend = cie + 4 + word(cie);
  bytes c = cie + 9;
  const char *aug = (const char *)c;
  while (*c) c++;
  c++;
  uleb(&c);
  const int32_t data_align = sleb(&c);
  c++;  /* the return-address column: ra */
  unsigned char enc = 0;
  if (aug[0] == 'z') {
    uleb(&c);
    for (const char *a = aug + 1; *a; a++) {
      if (*a == 'R') enc = *c++;
      else if (*a == 'L') c++;
      else if (*a == 'P') { unsigned char pe = *c++; pointer(&c, pe); }
    }
  }
  bytes f = fde + 8;
  const u32 start = pointer(&f, enc);
  const u32 range = word(f);
  f += 4;
  if (pc >= start + range) return 0;
  if (aug[0] == 'z') {
    const u32 len = uleb(&f);
    f += len;
  }
  for (int r = 0; r < 32; r++) s->saved[r] = 0, s->off[r] = 0;
  s->cfa_reg = 29, s->cfa_off = 0;
  run(c, cend, start, 0xffffffffu, data_align, s, s);
  *init = *s;
  run(f, fend, start, pc, data_align, s, init);
  return 1;
}

struct regs {
  u32 r[32];
  u32 pc;
};
extern void capture(struct regs *);

int walk_stack(uintptr_t *pcs, uintptr_t *cfas, int max) {
  struct regs rs;
  capture(&rs);
  int n = 0;
  while (n < max && rs.pc) {
    /* A frame without an FDE ends the stack, itself counted, as the C
       library's unwinder counts it. */
    pcs[n] = rs.pc;
    cfas[n] = rs.r[29];
    n++;
    struct state s, init;
    if (!lookup(rs.pc - 1, &s, &init)) break;
    const u32 frame_cfa = rs.r[s.cfa_reg] + (u32)s.cfa_off;
    u32 next[32];
    for (int r = 0; r < 32; r++) next[r] = s.saved[r] ? *(const u32 *)(uintptr_t)(frame_cfa + (u32)s.off[r]) : rs.r[r];
    for (int r = 0; r < 32; r++) rs.r[r] = next[r];
    rs.r[29] = frame_cfa;
    rs.pc = rs.r[31];
  }
  return n;
}
