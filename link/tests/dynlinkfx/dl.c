/*
 * Calls two procedures of a shared object opened at run time.
 */
#include <dlfcn.h>
#include <stdio.h>
int main(void) {
  void *h = dlopen("./liby.so", RTLD_NOW);
  if (!h) { printf("dlopen: %s\n", dlerror()); return 99; }
  int (*sq)(int) = (int (*)(int))dlsym(h, "sq");
  int (*cube)(int) = (int (*)(int))dlsym(h, "cube");
  if (!sq || !cube) { printf("dlsym: %s\n", dlerror()); return 98; }
  printf("%d %d\n", sq(7), cube(3));
  /* Computed before dlclose, which may unmap both procedures. */
  int r = sq(3) + cube(2);
  dlclose(h);
  return r;
}
