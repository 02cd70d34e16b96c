// The no-alias table over the integer base registers.
#include "alias.h"

#include <cstring>

namespace {

bool table[32][32];
bool reset_pending = true;

void ensure() {
  if (!reset_pending) return;
  std::memset(table, 0, sizeof table);
  const unsigned known[3] = {0, 28, 29};  // $0, $gp, $sp never overlap each other
  for (unsigned a : known)
    for (unsigned b : known)
      if (a != b) table[a][b] = true;
  reset_pending = false;
}

}  // namespace

bool noalias(unsigned a, unsigned b) {
  ensure();
  return a < 32 && b < 32 && table[a][b];
}

void do_init_noalias() { reset_pending = true; }

void reorg_noalias(int kind, int32_t r1, int32_t r2) {
  ensure();
  if (r1 < 0 || r1 >= 32 || r2 < 0 || r2 >= 32) return;
  table[r1][r2] = table[r2][r1] = kind == 1;
}
