/* Calls the shared object's procedures and, unless NOWRITE, reads and
   writes its data through the GOT.  STATIC: linked with its source, the
   init procedure the run-time linker would call is called here. */
#include <stdio.h>
extern int counter;
extern int table[3];
int lib_sum(int);
int lib_get(void);
void lib_init(void);
int main(void) {
#ifdef STATIC
  lib_init();
#endif
#ifndef NOWRITE
  counter += 100;
  table[1] = 50;
#endif
  int a = lib_sum(8);
#ifdef NOWRITE
  printf("%d %d\n", a, lib_get());
#else
  printf("%d %d %d\n", a, lib_get(), table[1]);
#endif
  return 0;
}
