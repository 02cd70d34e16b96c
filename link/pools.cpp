// Merging the literal pools: segments of 512 entries that never move under
// an index table that doubles, a bit-for-bit look-up in entry order, and the
// literal map written back into each object's pool buffers.
#include "pools.h"

#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"

// Gives equal literals of all objects one shared entry and replaces each literal by that entry's
// byte offset. merge_lits does this for cur_obj: look up, enter if missing, then overwrite the
// object's buffer, which mlit_map reads afterwards. write_mlits puts the entries out in the order
// they were entered, which is what makes the offsets hold in the output. Both pools work directly
// on the globals below.
mlit8_seg *mlit8seg;
int32_t mlit8seg_size;
int32_t nlit8Max;
mlit4_seg *mlit4seg;
int32_t mlit4seg_size;
int32_t nlit4Max;

namespace {

constexpr const char *kNoMemory8 = "Ran out of memory for mlit8 tables\n";
constexpr const char *kNoMemory4 = "Ran out of memory for mlit4 tables\n";

// One pool; N is the literal's size in bytes.
template <class Entry, class Seg, int N>
struct Pool {
  // References to the globals, so growing or resetting a pool is seen at once by other users of
  // the tables.
  Seg *&index;
  int32_t &index_size;
  int32_t &nmax;
  const char *no_memory;

  // Segments fill in order, so the first unused one ends the search. Entry 3 of the second 8-byte
  // segment yields (512 + 3) * 8 = 4120.
  int32_t lookup(const unsigned char *lit) {
    int32_t base = 0;
    for (int32_t s = 0; s < index_size && index[s].used != 0; ++s) {
      Entry *e = index[s].seg;
      for (int32_t k = 0; k < index[s].used; ++k) {
        // Comparing bytes keeps 0.0 and -0.0 apart and merges NaNs of equal bits.
        if (std::memcmp(e[k].v, lit, N) == 0) {
          // Once cleared, the flag stays 0 even if counted objects use the same entry later.
          if (countflag == 0) e[k].count = 0;
          return (base + k) * N;
        }
      }
      base += index[s].used;
    }
    return -1;
  }

  // Does not look for duplicates; the caller must have had -1 from lookup first.
  int32_t enter(const unsigned char *lit) {
    int32_t s = 0;
    for (;; ++s) {
      if (s == index_size) grow();
      if (index[s].used < kMlitSegEntries) break;
    }
    if (!index[s].seg) {
      index[s].seg = static_cast<Entry *>(std::calloc(kMlitSegEntries, sizeof(Entry)));
      if (!index[s].seg) error(1, "%s", no_memory);
    }
    Entry &e = index[s].seg[index[s].used++];
    std::memcpy(e.v, lit, N);
    e.count = uint32_t(countflag);
    return nmax++ * N;
  }

  void grow() {
    int32_t n = index_size ? index_size * 2 : kMlitIndexStart;
    auto *p = static_cast<Seg *>(std::realloc(index, size_t(n) * sizeof(Seg)));
    if (!p) error(1, "%s", no_memory);
    // realloc leaves the added records undefined, while lookup and enter rely on used being 0 and
    // seg null there.
    std::memset(p + index_size, 0, size_t(n - index_size) * sizeof(Seg));
    index = p;
    index_size = n;
  }

  // Each literal of the object's pool becomes its merged offset; an 8-byte
  // literal's second word the offset + 4.
  void merge(unsigned char *words, int32_t size) {
    if (!words || size <= 0) return;
    // Each literal is overwritten only after it was looked up and entered, and the buffer must be
    // merged once only: a second pass would take offsets for literals. An 8-byte literal at offset
    // 16 becomes the words 16 and 20.
    for (int32_t at = 0; size - at >= N; at += N) {
      int32_t off = lookup(words + at);
      if (off < 0) off = enter(words + at);
      for (int w = 0; w < N / 4; ++w) plat::pb32(words + at + 4 * w, uint32_t(off) + 4 * w);
    }
  }

  void write(OUTBUF *buf) const {
    // Entries carry a count behind the value, so the bare values are packed together before
    // writing.
    unsigned char chunk[kMlitSegEntries * N];
    for (int32_t s = 0; s < index_size && index[s].seg; ++s) {
      for (int32_t k = 0; k < index[s].used; ++k) std::memcpy(chunk + k * N, index[s].seg[k].v, N);
      write_outbuf(buf, chunk, index[s].used * N);
    }
  }

  int32_t nocount() const {
    int32_t n = 0;
    for (int32_t s = 0; s < index_size && index[s].seg; ++s)
      for (int32_t k = 0; k < index[s].used; ++k) n += index[s].seg[k].count == 0;
    return n;
  }

  void reset() {
    for (int32_t s = 0; s < index_size; ++s) std::free(index[s].seg);
    std::free(index);
    index = nullptr;
    index_size = nmax = 0;
  }
};

Pool<mlit8_entry, mlit8_seg, 8> pool8{mlit8seg, mlit8seg_size, nlit8Max, kNoMemory8};
Pool<mlit4_entry, mlit4_seg, 4> pool4{mlit4seg, mlit4seg_size, nlit4Max, kNoMemory4};

}  // namespace

// Both section headers must exist, since s_size is read even when the contents pointer is null.
void merge_lits() {
  merge_lit8(cur_obj->contents[C_LIT8], cur_obj->scn[S_LIT8]->s_size);
  merge_lit4(cur_obj->contents[C_LIT4], cur_obj->scn[S_LIT4]->s_size);
}

void merge_lit8(unsigned char *words, int32_t size) { pool8.merge(words, size); }
void merge_lit4(unsigned char *words, int32_t size) { pool4.merge(words, size); }
int32_t lookup_mlit8(const unsigned char *literal) { return pool8.lookup(literal); }
int32_t lookup_mlit4(const unsigned char *literal) { return pool4.lookup(literal); }
int32_t enter_mlit8(const unsigned char *literal) { return pool8.enter(literal); }
int32_t enter_mlit4(const unsigned char *literal) { return pool4.enter(literal); }

void write_mlits() {
  if (cur_obj && cur_obj->base_flag) return;
  if (nlit8Max) {
    TELMAR_ASSERT(l8_outbuf);
    if (l8_outbuf) pool8.write(l8_outbuf);
  }
  if (nlit4Max) {
    TELMAR_ASSERT(l4_outbuf);
    if (l4_outbuf) pool4.write(l4_outbuf);
  }
}

int32_t nocount_mlit8() { return pool8.nocount(); }
int32_t nocount_mlit4() { return pool4.nocount(); }

// The low two bits of x are dropped: x = 14 reads the word at 12.
uint32_t mlit_map(const unsigned char *map, uint32_t x) { return plat::ub32(map + (x & ~3u)); }

void reset_pools() {
  pool8.reset();
  pool4.reset();
}
