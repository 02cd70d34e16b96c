// Arena heaps: page-aligned arenas from a private program break, blocks
// handed out first-fit from a circular free list with a roving start,
// coalesced through boundary tags, and whole arenas released back to a mark
// in one step.
//
// Block and arena links are 32-bit offsets from one reserved base, so every
// header word is 32 bits wide on any host and the sizes below hold: a block
// is its size (a multiple of 8, at least 16) and gives the caller size - 4
// bytes at an 8-byte aligned address; a mark arena is 65536 bytes; a growth
// arena is sized to the request rounded to pages, at least 65536 bytes.
//
// Nothing here prints.  When no memory can be had the allocating routines
// return 0 with errno ENOMEM and the caller decides.
#pragma once

#include <cstddef>
#include <cstdint>

// A heap is one word owned by the caller: 0 when empty, else its current
// mark arena.
struct alloc_heap {
  uint32_t arena = 0;
};

// The default heap of xmalloc, xfree and xrealloc.
extern alloc_heap malloc_scb;

// Opens a new mark arena at the end of the heap's chain and returns it.
void *alloc_mark(alloc_heap *heap);
// A block of at least n usable bytes; marks an empty heap first.
void *alloc_new(size_t n, alloc_heap *heap);
// Frees a block; an address outside every arena of the heap, or a block not
// in use, is left alone.
void alloc_dispose(void *p, alloc_heap *heap);
// p itself when its block already holds n bytes, else a new block with p's
// contents (p is freed).  0 when p is not a block in use or memory runs out.
void *alloc_resize(void *p, size_t n, alloc_heap *heap);
// Frees the mark arena and every arena after it; the heap's current arena
// becomes the nearest earlier mark arena.  A mark not in the heap changes
// nothing.
void alloc_release(alloc_heap *heap, void *mark);

void *xmalloc(size_t n);
void xfree(void *p);
void *xrealloc(void *p, size_t n);
