/* Calls the procedures of flow_run.u for a few inputs and prints x, y, z
   afterwards. */
#include <stdio.h>

extern int x, y, z;
void inversion(void);
void threading(void);
void deadblock(void);
void crossjump(void);
void rotated(void);
void cases(void);
void rotated2(void);

/* The procedures take no arguments: their input and results pass through x, y and z, which must
   therefore be set before each call. */
static void run(const char *name, void (*proc)(void), int x0, int y0, int z0) {
  x = x0;
  y = y0;
  z = z0;
  proc();
  printf("%s(%d, %d, %d): %d %d %d\n", name, x0, y0, z0, x, y, z);
}

int main(void) {
  static const int xs[] = {-1, 0, 1, 2, 3};
  for (int i = 0; i < 5; i++) {
    run("inversion", inversion, xs[i], 4, 0);
    run("threading", threading, xs[i], 4, 0);
    run("deadblock", deadblock, xs[i], 4, 0);
    run("crossjump", crossjump, xs[i], 7 * i, 0);
    run("rotated", rotated, 0, 3 * i - 4, i);
    run("cases", cases, xs[i], 0, 0);
    run("rotated2", rotated2, 0, 4 * i - 3, i);
  }
  /* With y already past 10 the loop bodies never run: rotated leaves y 21 and z 1, rotated2 leaves
     y 20 and z 2. */
  run("rotated", rotated, 0, 20, 1);
  run("rotated2", rotated2, 0, 20, 1);
  return 0;
}
