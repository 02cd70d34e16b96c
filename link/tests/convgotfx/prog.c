/* Calls, global and static data, a switch with a jump table and a string,
   in a program without a C library: the exit status is the result. */
int g1 = 5;
static int s1 = 7;
int arr[4] = {1, 2, 3, 4};
int bss_v;
short small_v = 2;
extern int helper(int);
static int pick(int x) {
  switch (x) {
    case 0: return g1 + 1;
    case 1: return s1 * 3;
    case 2: return arr[3] - 9;
    case 3: return 123;
    case 4: return bss_v * bss_v;
    case 5: return -17;
    default: return 99;
  }
}
const char *msg = "hi";
static const char text[] = "abc";
int main(void) {
  int r = 0;
  bss_v = 3;
  for (int i = 0; i < 7; ++i) r += pick(i);
  r += helper(g1) + s1 + arr[2] + bss_v + msg[1] + text[2] + small_v;
  return r & 0xff;
}
