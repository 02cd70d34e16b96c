// The time field of sundal's report: hundredths split into digits by mixed
// bases, leading zeros blanked, separators shown once a digit has appeared.
#include <cstdio>

#include "sundal.h"

namespace {
constexpr int quant[9] = {10, 10, 10, 6, 10, 6, 10, 10, 10};
constexpr char pad[] = "000      ";
constexpr char sep[9] = {0, 0, '.', 0, ':', 0, ':', 0, 0};
constexpr char nsep[9] = {0, 0, '.', 0, ' ', 0, ' ', 0, 0};
}  // namespace

void printt(FILE *out, const char *label, int64_t ticks) {
  int digit[9];
  uint64_t n = ticks < 0 ? 0 : uint64_t(ticks);
  for (int i = 0; i < 9; ++i) {
    digit[i] = int(n % unsigned(quant[i]));
    n /= unsigned(quant[i]);
  }
  char field[16];
  int len = 0;
  bool nonzero = false;
  for (int i = 8; i >= 1; --i) {
    if (digit[i] != 0) nonzero = true;
    field[len++] = digit[i] != 0 || nonzero ? char('0' + digit[i]) : pad[i];
    char s = nonzero ? sep[i] : nsep[i];
    if (s) field[len++] = s;
  }
  field[len++] = char('0' + digit[0]);
  field[len] = 0;
  std::fprintf(out, "%s%s\n", label, field);
}
