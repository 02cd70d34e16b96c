#!/usr/bin/env bash
# Writes the generated workload of the link benchmark: N C files obj0.c ..
# obj<N-1>.c and main.c into DIR.  Each file has data, small data, a
# common, strings, a switch table and a call into the next file, so a link
# meets jumps, address pairs, gp-relative entries and words against local
# sections and externals.  main calls every file's entry and prints a sum.
#
#   gen.sh N DIR
set -eu
n=$1 dir=$2
mkdir -p "$dir"
for ((k = 0; k < n; k++)); do
  next=$(((k + 1) % n))
  cat > "$dir/obj$k.c" <<C
int data_$k[4] = {$k, 1, 2, 3};
int small_$k = $k;
int common_$k[6];
static const char *const names_$k[] = {"zero $k", "one", "two $k", "three"};
extern int step_$next(int, int);
static int local_$k(int x) { return x * 3 + small_$k; }
int step_$k(int x, int depth) {
  int r;
  switch (x & 7) {
    case 0: r = data_$k[1] + 11; break;
    case 1: r = local_$k(x); break;
    case 2: r = names_$k[x & 3][0]; break;
    case 3: r = common_$k[x % 6] + 7; break;
    case 4: r = data_$k[x & 3] * 5; break;
    case 5: r = small_$k - x; break;
    case 6: r = names_$k[2][5] + 1; break;
    default: r = x ^ 0x55; break;
  }
  common_$k[x % 6] += r;
  return depth > 0 ? r + step_$next(x + r, depth - 1) : r;
}
C
done
{
  echo '#include <stdio.h>'
  for ((k = 0; k < n; k++)); do echo "int step_$k(int, int);"; done
  echo 'int main(void) {'
  echo '  unsigned sum = 0;'
  for ((k = 0; k < n; k++)); do echo "  sum += step_$k($k, 2);"; done
  echo '  printf("sum %u\n", sum);'
  echo '  return 0;'
  echo '}'
} > "$dir/main.c"
