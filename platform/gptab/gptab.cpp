// gp tables and psearch.
#include "platform/gptab.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <vector>

#include "platform/endian.h"

// Collects small-data items and turns them on demand into running sizes per -G value. Adding an
// item only records it and clears `done`; counting, fetching and writing first go through
// complete(), which rebuilds `entries` when stale, so all three see the same table. The binary
// search at the end shares no state with this.
struct gp_table {
  struct Item {
    int32_t gvalue;  // smallest -G value that makes the item small data
    int32_t bytes;
    int32_t align;
  };
  int32_t current;  // the -G value the unit is compiled with
  std::vector<Item> items;
  std::vector<gp_entry> entries;
  bool done = false;
};

namespace {

// Divides instead of masking, so the alignment need not be a power of two: 4 aligned to 8 gives 8.
int64_t align_up(int64_t v, int64_t a) { return a <= 1 ? v : (v + a - 1) / a * a; }

// Lays out, for every distinct g_value, the items small at that value.
void complete(gp_table *t) {
  if (t->done) return;
  std::vector<int32_t> keys;
  keys.reserve(t->items.size() + 1);
  // Seeding 0 gives even an empty table a size entry after the header.
  keys.push_back(0);
  for (const auto &it : t->items) keys.push_back(it.gvalue);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  t->entries.clear();
  t->entries.reserve(keys.size() + 1);
  t->entries.push_back({t->current, 0});
  for (int32_t k : keys) {
    // Each key restarts the layout, since a newly small item can land between others and shift
    // their padding. Items {4,4,4} then {8,8,8} give 0, 4 and 16 bytes at keys 0, 4 and 8.
    int64_t off = 0;
    for (const auto &it : t->items) {
      if (it.gvalue > k) continue;
      off = align_up(off, it.align) + it.bytes;
      if (off > INT32_MAX) off = INT32_MAX;  // saturates; the gp area is 64 KB anyway
    }
    t->entries.push_back({k, int32_t(off)});
  }
  t->done = true;
}

}  // namespace

gp_table *init_gp_table(long size) {
  if (size < 0 || size > INT32_MAX) return nullptr;
  auto *t = new (std::nothrow) gp_table;
  if (!t) return nullptr;
  t->current = int32_t(size);
  return t;
}

gp_table *add_gp_table(gp_table *t, long gvalue, long bytes, long align, long) {
  if (!t) return nullptr;
  if (gvalue < 0 || bytes < 0 || gvalue > INT32_MAX || bytes > INT32_MAX || align > INT32_MAX) {
    free_gp_table(t);
    return nullptr;
  }
  try {
    t->items.push_back({int32_t(gvalue), int32_t(bytes), int32_t(align < 1 ? 1 : align)});
  } catch (const std::bad_alloc &) {
    free_gp_table(t);
    return nullptr;
  }
  t->done = false;
  return t;
}

long ask_gp_table(gp_table *t) {
  if (!t) return 0;
  complete(t);
  return long(t->entries.size());
}

gp_entry *gp_table_entries(gp_table *t) {
  if (!t) return nullptr;
  complete(t);
  return t->entries.data();
}

int write_gp_table(int fd, gp_table *t) {
  if (!t) return 0;
  complete(t);
  std::vector<unsigned char> buf(t->entries.size() * 8);
  for (size_t i = 0; i < t->entries.size(); ++i) {
    plat::pb32(&buf[i * 8], uint32_t(t->entries[i].g_value));
    plat::pb32(&buf[i * 8 + 4], uint32_t(t->entries[i].bytes));
  }
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::write(fd, buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, which also keeps the loop from spinning.
    if (n <= 0) return 0;
    done += size_t(n);
  }
  return 1;
}

void free_gp_table(gp_table *t) { delete t; }

void *psearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *, const void *)) {
  auto *b = static_cast<const unsigned char *>(base);
  // Elements before lo are below the key; those from hi on are not. Searching 1,3,3,5 for 3 ends
  // at index 1, the first duplicate.
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (compare(key, b + mid * size) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return const_cast<unsigned char *>(b + lo * size);
}
