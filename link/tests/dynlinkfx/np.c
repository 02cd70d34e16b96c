/* An ordinary non-PIC program against two shared objects: direct calls to
   their procedures and %hi/%lo reads and writes of their data and its own. */
int tmul(int a, int b);
int gadd(int a, int b);
int *c16_addr(void);
extern int gv;
int c16[2];
int own = 3;
static int kept = 4;
int main(void) {
  int r = tmul(6, 7);
  gv += 1;
  r += gadd(r, 0);
  c16[1] = 7;
  kept += own;
  return r + c16_addr()[1] + kept + gv;
}
