/*
 * Runs each group of atomic operations and prints its result, mostly as a hex hash. Groups share
 * globals such as g32, so reordering the calls changes later values.
 */
#include <stdint.h>
#include <stdio.h>
uint32_t rmw32(int), rmw16(int), rmw8(int), exchanges(int), flags(void), syncs(int), orders(int),
    on_stack(int);
int refcount(int *, int);
uint32_t fenced(uint32_t *, int);
int main(void) {
  int count = 0;
  printf("rmw32 %08x\n", (unsigned)rmw32(37));
  printf("rmw16 %08x\n", (unsigned)rmw16(-21));
  printf("rmw8 %08x\n", (unsigned)rmw8(13));
  printf("exchanges %08x\n", (unsigned)exchanges(6));
  printf("flags %08x\n", (unsigned)flags());
  printf("syncs %08x\n", (unsigned)syncs(11));
  printf("orders %08x\n", (unsigned)orders(-3));
  printf("on_stack %08x\n", (unsigned)on_stack(40));
  /* Ten increments leave last at 10, then five decrements leave the count at 5, giving 10005. */
  printf("refcount %d\n", refcount(&count, 10));
  uint32_t word = 0x01020304;
  printf("fenced %08x %08x\n", (unsigned)fenced(&word, 7), (unsigned)word);
  return 0;
}
