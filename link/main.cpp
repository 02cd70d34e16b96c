// telmar, the link editor (and corvin, the same program linking ucode).
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "diag.h"
#include "globals.h"
#include "telmar.h"

int main(int argc, char **argv) {
#if defined(__GLIBC__)
  // The conversion makes and drops tables the size of a section, object
  // after object: kept in the heap rather than mapped and unmapped each
  // time, they are not faulted in again from fresh pages.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  reset_globals();
  // Memory that no table of the link could have is the link's own error,
  // reported as such (status 1, the output removed), not an abort.
  try {
    telmar_main(argc, argv);
  } catch (const std::bad_alloc &) {
    error(1, "Ran out of memory.\n");
  }
}
