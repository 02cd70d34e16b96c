// telmar, the link editor (and corvin, the same program linking ucode).
#include <new>
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#define TELMAR_HEAP_SETUP 1
#endif

#include "diag.h"
#include "globals.h"
#include "telmar.h"

namespace {

#if TELMAR_HEAP_SETUP
// The conversion makes and drops tables the size of a section, object after
// object, tens of megabytes in all for a large program.  Freed, they stay in
// the heap rather than go back to the system and come again as fresh pages;
// and the heap's first part is asked for in large pages, so that filling it
// costs a fault per 2 MB rather than per 4 KB (the faults cost more than the
// link's own work where a page fault is dear).
void prepare_heap() {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  constexpr size_t kLarge = size_t(2) << 20, kReserve = size_t(128) << 20;
  void *p = std::malloc(kReserve);
  if (!p) return;
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + kReserve) & ~(kLarge - 1);
  if (e > b) (void)madvise(reinterpret_cast<void *>(b), e - b, MADV_HUGEPAGE);
  std::free(p);
}
#else
void prepare_heap() {}
#endif

}  // namespace

int main(int argc, char **argv) {
  prepare_heap();
  reset_globals();
  // Memory that no table of the link could have is the link's own error,
  // reported as such (status 1, the output removed), not an abort.
  try {
    telmar_main(argc, argv);
  } catch (const std::bad_alloc &) {
    error(1, "Ran out of memory.\n");
  }
}
