// telmar, the link editor (and corvin, the same program linking ucode).
#include <new>

#include "diag.h"
#include "globals.h"
#include "telmar.h"

int main(int argc, char **argv) {
  reset_globals();
  // Memory that no table of the link could have is the link's own error,
  // reported as such (status 1, the output removed), not an abort.
  try {
    telmar_main(argc, argv);
  } catch (const std::bad_alloc &) {
    error(1, "Ran out of memory.\n");
  }
}
