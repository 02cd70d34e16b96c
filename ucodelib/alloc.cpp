// Arena heaps over a private program break.
//
// The break lives in one address range reserved at first use; every arena,
// block and link is a 32-bit offset into it (offset 0 is never an arena, so
// it serves as "none").  Header words are read and written with memcpy so
// that they never alias the callers' data types.
#include "alloc.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kMarkSize = 0x10000;
constexpr uint32_t kListMin = 256;  // smaller free blocks stay off the list
constexpr uint32_t kInUse = 1;      // sizeword bit: this block is in use
constexpr uint32_t kPrevInUse = 2;  // sizeword bit: the preceding block is in use
// The largest request that still fits an arena whose size is a positive
// 31-bit number.
constexpr size_t kMaxRequest = 0x7ff00000;

unsigned char *g_base = nullptr;
uint64_t g_limit = 0;  // bytes reserved
uint64_t g_brk = 0;    // the private program break, an offset
uint32_t g_anchor = 0;  // the free-page list

bool reserve() {
  if (g_base) return true;
  // As much address space as 32-bit offsets reach, less when the system
  // refuses; pages become usable only as the break passes them.
  for (uint64_t size = 0xfffff000ull; size >= (uint64_t(1) << 24); size >>= 1) {
    void *p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      g_base = static_cast<unsigned char *>(p);
      g_limit = size;
      g_brk = kPage;  // offset 0 stays unused
      return true;
    }
  }
  return false;
}

// Extends the break by size bytes (a multiple of the page) and returns the
// old break, or 0.
uint32_t grow_break(uint32_t size) {
  if (!reserve()) return 0;
  if (g_brk + size > g_limit) return 0;
  if (mprotect(g_base + g_brk, size, PROT_READ | PROT_WRITE) != 0) return 0;
  uint32_t old = uint32_t(g_brk);
  g_brk += size;
  return old;
}

uint32_t rd(uint32_t off) {
  uint32_t v;
  std::memcpy(&v, g_base + off, 4);
  return v;
}
void wr(uint32_t off, uint32_t v) { std::memcpy(g_base + off, &v, 4); }

// Arena header.
uint32_t a_prev(uint32_t a) { return rd(a); }
uint32_t a_next(uint32_t a) { return rd(a + 4); }
uint32_t a_rover(uint32_t a) { return rd(a + 8); }
int32_t a_size(uint32_t a) { return int32_t(rd(a + 12)); }
uint32_t a_extent(uint32_t a) {
  int32_t s = a_size(a);
  return uint32_t(s < 0 ? -int64_t(s) : s);
}
void set_prev(uint32_t a, uint32_t v) { wr(a, v); }
void set_next(uint32_t a, uint32_t v) { wr(a + 4, v); }
void set_rover(uint32_t a, uint32_t v) { wr(a + 8, v); }
void set_asize(uint32_t a, int32_t v) { wr(a + 12, uint32_t(v)); }

// Block.
uint32_t b_prevsize(uint32_t b) { return rd(b); }
uint32_t b_word(uint32_t b) { return rd(b + 4); }
uint32_t b_size(uint32_t b) { return rd(b + 4) & ~7u; }
uint32_t b_fwd(uint32_t b) { return rd(b + 8); }
uint32_t b_back(uint32_t b) { return rd(b + 12); }
void set_prevsize(uint32_t b, uint32_t v) { wr(b, v); }
void set_word(uint32_t b, uint32_t v) { wr(b + 4, v); }
void set_fwd(uint32_t b, uint32_t v) { wr(b + 8, v); }
void set_back(uint32_t b, uint32_t v) { wr(b + 12, v); }

void *ptr(uint32_t off) { return g_base + off; }

// Puts x on the list next to the arena's rover, on its fwd side.
void link_block(uint32_t arena, uint32_t x) {
  uint32_t r = a_rover(arena);
  uint32_t f = b_fwd(r);
  set_fwd(x, f);
  set_back(x, r);
  set_back(f, x);
  set_fwd(r, x);
}

void unlink_block(uint32_t x) {
  uint32_t f = b_fwd(x), b = b_back(x);
  set_fwd(b, f);
  set_back(f, b);
}

// Takes a page-aligned stretch of at least size bytes: the newest arena on
// the free-page list when it is large enough (its whole extent is used, so
// a reused arena never shrinks), else new pages from the break.
uint32_t alloc_page(uint32_t size, uint32_t *got) {
  if (g_anchor && uint32_t(a_size(g_anchor)) >= size) {
    uint32_t a = g_anchor;
    g_anchor = a_next(a);
    *got = uint32_t(a_size(a));
    return a;
  }
  uint32_t a = grow_break(size);
  *got = size;
  return a;
}

void layout_mark(uint32_t a, uint32_t s) {
  uint32_t head = a + 16, blk = a + 32, end = a + s - 8;
  set_prev(a, 0);
  set_next(a, 0);
  set_rover(a, blk);
  set_asize(a, int32_t(s));
  // The list head: size 0, never big enough for a request, always on the list.
  set_prevsize(head, 0);
  set_word(head, kPrevInUse);
  set_fwd(head, blk);
  set_back(head, blk);
  set_prevsize(blk, 0);
  set_word(blk, (s - 40) | kPrevInUse);
  set_fwd(blk, head);
  set_back(blk, head);
  set_prevsize(end, s - 40);
  set_word(end, kInUse);
}

void layout_growth(uint32_t a, uint32_t s) {
  uint32_t blk = a + 16, end = a + s - 8;
  set_prev(a, 0);
  set_next(a, 0);
  set_rover(a, blk);
  set_asize(a, -int32_t(s));
  set_prevsize(blk, 0);
  set_word(blk, (s - 24) | kPrevInUse);
  set_fwd(blk, blk);
  set_back(blk, blk);
  set_prevsize(end, s - 24);
  set_word(end, kInUse);
}

void append_arena(alloc_heap *heap, uint32_t a) {
  if (!heap->arena) return;
  uint32_t last = heap->arena;
  while (a_next(last)) last = a_next(last);
  set_next(last, a);
  set_prev(a, last);
}

// Adds a growth arena able to hold a block of n + 4 bytes, splices its free
// block in next to the current arena's rover and makes it the rover.
bool alloc_next_scb(uint32_t n, alloc_heap *heap) {
  uint32_t s = (n + 4119) & 0x7ffff000u;
  if (s < kMarkSize) s = kMarkSize;
  uint32_t got = 0;
  uint32_t a = alloc_page(s, &got);
  if (!a) return false;
  layout_growth(a, got);
  append_arena(heap, a);
  uint32_t m = heap->arena;
  uint32_t blk = a + 16;
  link_block(m, blk);
  set_rover(m, blk);
  return true;
}

void alloc_free(uint32_t a) {
  set_next(a, g_anchor);
  set_asize(a, int32_t(a_extent(a)));
  g_anchor = a;
}

bool in_region(const void *p) {
  auto c = static_cast<const unsigned char *>(p);
  return g_base && c >= g_base + kPage && c < g_base + g_brk;
}

// The arena of the heap's chain that holds the block, searched from the
// current arena forward and then backward; 0 when none does.
uint32_t arena_of(alloc_heap *heap, uint32_t blk) {
  auto holds = [blk](uint32_t a) { return blk > a && blk < a + a_extent(a); };
  for (uint32_t a = heap->arena; a; a = a_next(a))
    if (holds(a)) return a;
  for (uint32_t a = heap->arena ? a_prev(heap->arena) : 0; a; a = a_prev(a))
    if (holds(a)) return a;
  return 0;
}

// The block behind a caller's pointer when it is a block in use of one of
// the heap's arenas; 0 otherwise.  *arena receives the arena.
uint32_t block_in_use(void *p, alloc_heap *heap, uint32_t *arena) {
  if (!p || !heap->arena || !in_region(p)) return 0;
  uint32_t blk = uint32_t(static_cast<unsigned char *>(p) - g_base) - 8;
  uint32_t a = arena_of(heap, blk);
  if (!a) return 0;
  uint32_t first = a + (a_size(a) > 0 ? 32 : 16), end = a + a_extent(a) - 8;
  if (blk < first || (blk - a) % 8 != 0 || blk + 16 > end) return 0;
  uint32_t w = b_word(blk), s = w & ~7u;
  if (!(w & kInUse) || s < 16 || s > end - blk) return 0;
  *arena = a;
  return blk;
}

}  // namespace

alloc_heap malloc_scb;

void *alloc_mark(alloc_heap *heap) {
  uint32_t got = 0;
  uint32_t a = alloc_page(kMarkSize, &got);
  if (!a) {
    errno = ENOMEM;
    return nullptr;
  }
  layout_mark(a, got);
  append_arena(heap, a);
  heap->arena = a;
  return ptr(a);
}

void *alloc_new(size_t n, alloc_heap *heap) {
  if (n > kMaxRequest) {
    errno = ENOMEM;
    return nullptr;
  }
  if (!heap->arena && !alloc_mark(heap)) return nullptr;
  uint32_t b = uint32_t((n + 11) & ~size_t(7));
  if (b < 16) b = 16;
  uint32_t m = heap->arena;
  uint32_t start = a_rover(m), blk = start;
  while (b_size(blk) < b) {
    blk = b_back(blk);
    if (blk == start) {
      if (!alloc_next_scb(b - 4, heap)) {
        errno = ENOMEM;
        return nullptr;
      }
      blk = a_rover(m);
      break;
    }
  }
  uint32_t s = b_size(blk);
  if (s <= b + kListMin) {
    set_rover(m, b_fwd(blk));
    unlink_block(blk);
    set_word(blk, b_word(blk) | kInUse);
    uint32_t next = blk + s;
    set_word(next, b_word(next) | kPrevInUse);
    return ptr(blk + 8);
  }
  // Carve the block from the end of the free one, which keeps its place.
  uint32_t rest = s - b;
  set_word(blk, rest | kPrevInUse);
  uint32_t nb = blk + rest;
  set_prevsize(nb, rest);
  set_word(nb, b | kInUse);
  uint32_t next = nb + b;
  set_word(next, b_word(next) | kPrevInUse);
  return ptr(nb + 8);
}

void alloc_dispose(void *p, alloc_heap *heap) {
  uint32_t a = 0;
  uint32_t blk = block_in_use(p, heap, &a);
  if (!blk) return;
  // Growth arenas share the list of the mark arena before them.
  uint32_t m = a;
  while (m && a_size(m) < 0) m = a_prev(m);
  if (!m) return;

  uint32_t s = b_size(blk);
  uint32_t next = blk + s;
  bool next_free = !(b_word(next) & kInUse);
  uint32_t ns = next_free ? b_size(next) : 0;
  if (next_free && ns >= kListMin) {
    if (a_rover(m) == next) set_rover(m, b_back(next));
    unlink_block(next);
  }
  if (b_word(blk) & kPrevInUse) {
    uint32_t total = s + ns;
    set_word(blk, total | kPrevInUse);
    uint32_t after = blk + total;
    set_prevsize(after, total);
    set_word(after, b_word(after) & ~kPrevInUse);
    if (total >= kListMin) link_block(m, blk);
  } else {
    uint32_t prev = blk - b_prevsize(blk);
    uint32_t ps = b_size(prev);
    uint32_t total = ps + s + ns;
    set_word(prev, total | kPrevInUse);
    uint32_t after = prev + total;
    set_prevsize(after, total);
    set_word(after, b_word(after) & ~kPrevInUse);
    if (ps < kListMin && total >= kListMin) link_block(m, prev);
  }
}

void *alloc_resize(void *p, size_t n, alloc_heap *heap) {
  uint32_t a = 0;
  uint32_t blk = block_in_use(p, heap, &a);
  if (!blk) return nullptr;
  uint32_t s = b_size(blk);
  if (s >= n + 4) return p;
  void *q = alloc_new(n, heap);
  if (!q) return nullptr;
  std::memcpy(q, p, s - 4);
  alloc_dispose(p, heap);
  return q;
}

void alloc_release(alloc_heap *heap, void *mark) {
  if (!mark || !heap->arena || !in_region(mark)) return;
  uint32_t mk = uint32_t(static_cast<unsigned char *>(mark) - g_base);
  uint32_t a = heap->arena;
  while (a && a != mk) a = a_prev(a);
  if (!a || a_size(mk) <= 0) return;  // not in the heap, or not a mark
  uint32_t before = a_prev(mk);
  if (before) set_next(before, 0);
  uint32_t cur = before;
  while (cur && a_size(cur) <= 0) cur = a_prev(cur);
  heap->arena = cur;
  for (uint32_t x = mk; x;) {
    uint32_t nx = a_next(x);
    alloc_free(x);
    x = nx;
  }
}

void *xmalloc(size_t n) { return alloc_new(n, &malloc_scb); }
void xfree(void *p) { alloc_dispose(p, &malloc_scb); }
void *xrealloc(void *p, size_t n) { return alloc_resize(p, n, &malloc_scb); }
