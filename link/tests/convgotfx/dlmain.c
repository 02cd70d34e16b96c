/* Opens the shared object named first and prints what its procedures return. */
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char **argv) {
  void *h = argc > 1 ? dlopen(argv[1], RTLD_NOW) : 0;
  if (!h) { printf("dlopen: %s\n", dlerror()); return 1; }
  int (*sum)(int) = (int (*)(int))dlsym(h, "lib_sum");
  int (*get)(void) = (int (*)(void))dlsym(h, "lib_get");
  if (!sum || !get) { printf("dlsym\n"); return 1; }
  int a = sum(8);
  printf("%d %d\n", a, get());
  return 0;
}
