/* Global procedures and objects of several sizes beside local ones. */
static int table[16] = {1, 2, 3};
static const char msg[] = "local-rodata";
static int zeroes[40];
int global_data = 5;
int global_array[12] = {7};
const short global_const[3] = {1, 2, 3};
static __attribute__((noinline)) int helper(int x) { return table[x & 15] + msg[x & 7] + zeroes[x & 31]; }
int r_extra(int x) {
  static int calls;
  calls++;
  return helper(x) * 3 + calls + global_data + global_array[x % 12] + global_const[x % 3];
}
