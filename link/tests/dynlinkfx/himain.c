/* Runs the shared high halves of hi.c; the exit status sums their results. */
extern int buf[16];
int a1(int, int);
int a2(int);
int a3(int);
int a4(int);
int ext(int x) { buf[x & 15] += x; return x * 2; }
int main(void) {
  for (int i = 0; i < 16; ++i) buf[i] = i * 3;
  int r = a1(1, 4) + a1(0, 5) + a2(7) + a2(1) + a3(1) + a3(2) + a3(3) + a4(0) + a4(1);
  return r & 0xff;
}
