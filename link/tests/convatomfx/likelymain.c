/*
 * Prints the results of the lk_ functions for fixed arguments. The two-operand branch tests each
 * get an equal and an unequal pair.
 */
#include <stdio.h>
int lk_beql(int, int), lk_bnel(int, int), lk_blezl(int), lk_bgtzl(int), lk_bltzl(int), lk_bgezl(int),
    lk_bc1tl(int, int), lk_bc1fl(int, int), lk_hi(int), lk_loop(int), lk_load(int);
int main(void) {
  /* A negative, a zero and a positive value put each compare-with-zero on both sides of its
     boundary and on it. */
  static const int v[] = {-3, 0, 4};
  printf("beql %d %d\n", lk_beql(3, 3), lk_beql(3, 4));
  printf("bnel %d %d\n", lk_bnel(3, 3), lk_bnel(3, 4));
  for (int k = 0; k < 3; ++k)
    printf("%d: blezl %d bgtzl %d bltzl %d bgezl %d\n", v[k], lk_blezl(v[k]), lk_bgtzl(v[k]), lk_bltzl(v[k]),
           lk_bgezl(v[k]));
  printf("bc1tl %d %d bc1fl %d %d\n", lk_bc1tl(2, 2), lk_bc1tl(2, 5), lk_bc1fl(2, 2), lk_bc1fl(2, 5));
  printf("hi %d %d\n", lk_hi(3), lk_hi(10));
  printf("loop %d %d %d\n", lk_loop(0), lk_loop(1), lk_loop(5));
  printf("load %d %d\n", lk_load(-7), lk_load(2));
  return 0;
}
