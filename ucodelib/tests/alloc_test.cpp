// The arena allocator, looked at through its block and arena headers: block
// sizes, splitting, growth arenas, coalescing, mark and release.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "alloc.h"

namespace {

// Header words live just before the caller's pointer: the block's prevsize
// at p - 8 and its size word at p - 4 (size | 1 in use | 2 preceding in use).
uint32_t word_at(const void *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t size_word(const void *p) { return word_at(static_cast<const char *>(p) - 4); }
uint32_t block_size(const void *p) { return size_word(p) & ~7u; }
const char *block(const void *p) { return static_cast<const char *>(p) - 8; }
// The size word of the block after p's block.
uint32_t next_word(const void *p) { return word_at(block(p) + block_size(p) + 4); }
// Arena header words: prev, next, rover, size.
int32_t arena_size(const void *arena) { return int32_t(word_at(static_cast<const char *>(arena) + 12)); }

// Runs first, while the free-page list is empty, so the arena is a new one.
TEST(Alloc, GrowthArenaFor70000Bytes) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  void *p = alloc_new(70000, &h);
  ASSERT_NE(p, nullptr);
  // b = 70008: a growth arena of (70004 + 4119) & ~4095 = 73728 bytes, its
  // free block of 73704 bytes split: 73704 - 70008 = 3696 stay free.
  EXPECT_EQ(block_size(p), 70008u);
  const char *arena_end = block(p) + 70008 + 8;
  const char *arena = arena_end - 73728;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arena) % 4096, 0u);
  EXPECT_EQ(arena_size(arena), -73728);
  EXPECT_EQ(word_at(block(p)), 3696u);
  EXPECT_EQ(word_at(arena + 16 + 4), 3696u | 2);
  // The end block: size 0, in use, its preceding block in use.
  EXPECT_EQ(next_word(p), 3u);
  alloc_release(&h, m);
}

TEST(Alloc, BlockSizes) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 4096, 0u);
  EXPECT_GE(arena_size(m), 65536);
  // n + 4 rounded up to 8, at least 16.
  struct {
    size_t n;
    uint32_t size;
  } cases[] = {{0, 16}, {1, 16}, {12, 16}, {13, 24}, {20, 24}, {21, 32}, {100, 104}, {1000, 1008}};
  for (auto c : cases) {
    void *p = alloc_new(c.n, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(block_size(p), c.size) << c.n;
    EXPECT_EQ(size_word(p) & 1, 1u) << c.n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, 0xab, c.n);  // all n bytes are usable
  }
  alloc_release(&h, m);
  EXPECT_EQ(h.arena, 0u);
}

// The first block carved from a mark arena of S bytes comes from the end of
// its one free block of S - 40 bytes (S is 65536 for a new arena; a reused
// one keeps its extent).
TEST(Alloc, MarkArenaLayout) {
  alloc_heap h;
  char *m = static_cast<char *>(alloc_mark(&h));
  ASSERT_NE(m, nullptr);
  const uint32_t S = uint32_t(arena_size(m));
  // The list head (size 0) follows the 16-byte header; the free block follows it.
  EXPECT_EQ(word_at(m + 16 + 4), 2u);
  EXPECT_EQ(word_at(m + 32 + 4), (S - 40) | 2);
  EXPECT_EQ(word_at(m + S - 4), 1u);  // the end block
  void *p = alloc_new(100, &h);
  EXPECT_EQ(static_cast<char *>(p), m + S - 8 - 104 + 8);
  EXPECT_EQ(word_at(m + 32 + 4), (S - 40 - 104) | 2);
  EXPECT_EQ(word_at(block(p)), S - 40 - 104);  // prevsize of the new block
  alloc_release(&h, m);
}

TEST(Alloc, WholeBlockUpToB256) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  // Bring the arena's free block to exactly b + 256 for b = 104, then to
  // b + 264.
  const uint32_t free0 = uint32_t(arena_size(m)) - 40;
  void *filler = alloc_new(free0 - (104 + 256) - 4, &h);
  ASSERT_NE(filler, nullptr);
  ASSERT_EQ(block_size(filler), free0 - (104 + 256));
  void *whole = alloc_new(100, &h);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(block_size(whole), 104u + 256);
  alloc_release(&h, m);

  m = alloc_mark(&h);
  ASSERT_EQ(uint32_t(arena_size(m)) - 40, free0);
  filler = alloc_new(free0 - (104 + 264) - 4, &h);
  ASSERT_EQ(block_size(filler), free0 - (104 + 264));
  void *split = alloc_new(100, &h);
  EXPECT_EQ(block_size(split), 104u);
  alloc_release(&h, m);
}

// The free list of a mark arena, read through its header: links are offsets
// from one base, which a new arena tells (its rover is its real free block,
// 32 bytes in).
struct ListView {
  const char *base;
  const char *arena;
  explicit ListView(const void *m)
      : base(static_cast<const char *>(m) - (word_at(static_cast<const char *>(m) + 8) - 32)),
        arena(static_cast<const char *>(m)) {}
  uint32_t off(const void *p) const { return uint32_t(static_cast<const char *>(p) - base); }
  // Offsets of the blocks on the list, walking back links from the rover.
  std::set<uint32_t> blocks() const {
    std::set<uint32_t> out;
    uint32_t start = word_at(arena + 8), b = start;
    do {
      out.insert(b);
      b = word_at(base + b + 12);
    } while (b != start && out.size() < 100000);
    return out;
  }
};

TEST(Alloc, SmallFreeBlocksStayOffTheListUntilMerged) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  ListView list(m);
  // Carved from the end, so c lies below b below a in memory.
  void *a = alloc_new(60, &h);   // 64
  void *b = alloc_new(188, &h);  // 192
  void *c = alloc_new(60, &h);   // 64
  void *d = alloc_new(60, &h);   // 64, keeps c's lower neighbour in use
  ASSERT_EQ(block(a), block(b) + 192);
  ASSERT_EQ(block(b), block(c) + 64);
  ASSERT_EQ(block(c), block(d) + 64);
  alloc_dispose(c, &h);
  // c is free (in-use bit cleared; b's preceding-in-use bit cleared, b's
  // prevsize 64) but under 256 bytes: not on the list.
  EXPECT_EQ(size_word(c), 64u | 2);
  EXPECT_EQ(size_word(b) & 2, 0u);
  EXPECT_EQ(word_at(block(b)), 64u);
  EXPECT_EQ(list.blocks().count(list.off(block(c))), 0u);
  // Freeing b merges it into c: 256 bytes, now on the list.
  alloc_dispose(b, &h);
  EXPECT_EQ(size_word(c), 256u | 2);
  EXPECT_EQ(size_word(a) & 2, 0u);
  EXPECT_EQ(word_at(block(a)), 256u);
  EXPECT_EQ(list.blocks().count(list.off(block(c))), 1u);
  // Once the arena's big block is used up, a request that fits takes the
  // merged block whole.
  uint32_t big = word_at(list.arena + 32 + 4) & ~7u;
  void *rest = alloc_new(big - 4, &h);
  ASSERT_EQ(rest, list.arena + 32 + 8);
  void *f = alloc_new(240, &h);
  EXPECT_EQ(f, c);
  EXPECT_EQ(block_size(f), 256u);
  EXPECT_EQ(size_word(a) & 2, 2u);
  EXPECT_EQ(list.blocks().size(), 1u);  // only the list head is left
  (void)d;
  alloc_release(&h, m);
}

TEST(Alloc, CoalescingBothSides) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  void *hi = alloc_new(400, &h);
  void *mid = alloc_new(400, &h);
  void *lo = alloc_new(400, &h);
  void *guard = alloc_new(8, &h);
  // Use up the arena's big block so the merged block is the only fit.
  const char *arena = static_cast<const char *>(m);
  void *rest = alloc_new((word_at(arena + 32 + 4) & ~7u) - 4, &h);
  ASSERT_EQ(rest, arena + 32 + 8);
  alloc_dispose(hi, &h);
  alloc_dispose(lo, &h);
  alloc_dispose(mid, &h);
  // lo absorbed mid and hi; hi's upper neighbour was the arena's end block.
  EXPECT_EQ(size_word(lo), (3u * 408) | 2);
  EXPECT_EQ(next_word(lo), 1u);  // the end block, its preceding block now free
  // The merged block satisfies a request for its whole size.
  void *big = alloc_new(3 * 408 - 4, &h);
  EXPECT_EQ(big, lo);
  (void)guard;
  alloc_release(&h, m);
}

TEST(Alloc, ReleaseWithAForeignMarkChangesNothing) {
  alloc_heap h, other;
  void *m = alloc_mark(&h);
  void *o = alloc_mark(&other);
  uint32_t before = h.arena;
  alloc_release(&h, o);
  EXPECT_EQ(h.arena, before);
  alloc_release(&h, nullptr);
  EXPECT_EQ(h.arena, before);
  char local[16];
  alloc_release(&h, local);
  EXPECT_EQ(h.arena, before);
  void *p = alloc_new(10, &h);
  EXPECT_NE(p, nullptr);
  alloc_release(&h, m);
  alloc_release(&other, o);
}

TEST(Alloc, ReleaseReusesTheNewestFreedArena) {
  alloc_heap h;
  void *m1 = alloc_mark(&h);
  void *p = alloc_new(10, &h);
  void *m2 = alloc_mark(&h);
  void *q = alloc_new(10, &h);
  ASSERT_NE(q, nullptr);
  alloc_release(&h, m2);
  // The heap's current arena is the earlier mark again, whose block is intact.
  EXPECT_EQ(size_word(p) & 1, 1u);
  void *m3 = alloc_mark(&h);
  EXPECT_EQ(m3, m2);
  alloc_release(&h, m1);
  EXPECT_EQ(h.arena, 0u);
  // m1 went to the free-page list first, then m3 (== m2), the newest.
  void *m4 = alloc_mark(&h);
  EXPECT_EQ(m4, m2);
  alloc_release(&h, m4);
}

TEST(Alloc, ReleaseFreesGrowthArenasAfterTheMark) {
  alloc_heap h;
  void *m1 = alloc_mark(&h);
  void *m2 = alloc_mark(&h);
  void *big = alloc_new(100000, &h);  // a growth arena after m2
  ASSERT_NE(big, nullptr);
  alloc_release(&h, m2);
  // The growth arena went to the free-page list last, so it is the first to
  // be reused by a request that fits it.
  void *m3 = alloc_mark(&h);
  // b = 100008: (100004 + 4119) & ~4095 = 102400 bytes.
  const char *growth_arena = block(big) + block_size(big) + 8 - 102400;
  EXPECT_EQ(m3, growth_arena);
  // A reused arena keeps its whole extent.
  EXPECT_EQ(arena_size(m3), 102400);
  alloc_release(&h, m1);
}

TEST(Alloc, DisposeIgnoresWhatIsNotABlockInUse) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  void *p = alloc_new(32, &h);
  void *below = alloc_new(32, &h);  // p's preceding block stays in use
  uint32_t w = size_word(p);
  alloc_dispose(p, &h);
  uint32_t freed = size_word(p);
  EXPECT_EQ(w, 40u | 3);
  EXPECT_EQ(freed, 40u | 2);
  alloc_dispose(p, &h);  // twice: no change
  EXPECT_EQ(size_word(p), freed);
  int on_stack = 0;
  alloc_dispose(&on_stack, &h);
  alloc_dispose(nullptr, &h);
  alloc_heap empty;
  alloc_dispose(p, &empty);
  EXPECT_EQ(alloc_resize(p, 10, &h), nullptr);  // not in use
  (void)below;
  alloc_release(&h, m);
}

TEST(Alloc, ResizeKeepsOrMovesTheContents) {
  alloc_heap h;
  void *m = alloc_mark(&h);
  char *p = static_cast<char *>(alloc_new(20, &h));  // 24-byte block, 20 usable
  std::memcpy(p, "0123456789abcdefghi", 20);
  EXPECT_EQ(alloc_resize(p, 20, &h), p);
  char *q = static_cast<char *>(alloc_resize(p, 500, &h));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(std::memcmp(q, "0123456789abcdefghi", 20), 0);
  EXPECT_EQ(size_word(p) & 1, 0u);  // the old block was freed
  alloc_release(&h, m);
}

TEST(Alloc, OutOfMemoryReturnsZeroWithEnomem) {
  alloc_heap h;
  errno = 0;
  EXPECT_EQ(alloc_new(size_t(1) << 40, &h), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  errno = 0;
  EXPECT_EQ(xmalloc(size_t(-1)), nullptr);
  EXPECT_EQ(errno, ENOMEM);
}

// Many blocks of mixed sizes, freed in a scattered order: the blocks never
// overlap and every byte handed out stays the caller's.
TEST(Alloc, ManyBlocks) {
  std::vector<std::pair<unsigned char *, size_t>> live;
  uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; round++) {
    if (live.empty() || rnd() % 3 != 0) {
      size_t n = rnd() % 700;
      if (rnd() % 50 == 0) n = 20000 + rnd() % 90000;
      auto *p = static_cast<unsigned char *>(xmalloc(n));
      ASSERT_NE(p, nullptr);
      std::memset(p, int(n & 0xff), n);
      live.push_back({p, n});
    } else {
      size_t i = rnd() % live.size();
      auto [p, n] = live[i];
      for (size_t k = 0; k < n; k++) ASSERT_EQ(p[k], n & 0xff);
      xfree(p);
      live[i] = live.back();
      live.pop_back();
    }
  }
  std::set<std::pair<uintptr_t, uintptr_t>> ranges;
  for (auto [p, n] : live) ranges.insert({reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + n});
  uintptr_t end = 0;
  for (auto [a, b] : ranges) {
    EXPECT_GE(a, end);
    end = b;
  }
  for (auto [p, n] : live) xfree(p);
}

}  // namespace
