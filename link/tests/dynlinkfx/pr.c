/* Calls procedures of two shared objects and reads and writes their data
   through the addresses they return: no address in the program's own text
   or data needs relocating.  setgp restores gp after each call. */
int tmul(int a, int b);
int gadd(int a, int b);
int *gv_addr(void);
int *c16_addr(void);
void setgp(void);
int c16[2];
int main(void) {
  int r = tmul(6, 7);
  setgp();
  int *p = gv_addr();
  setgp();
  *p += 1;
  r += gadd(r, 0);
  setgp();
  int *c = c16_addr();
  setgp();
  return r + (int)((long)c & 0xff);
}
