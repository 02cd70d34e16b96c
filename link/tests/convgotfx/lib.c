/* A shared object of non-PIC code: calls among its procedures, global and
   static data, a switch with a jump table, init and fini procedures. */
int counter = 3;
static int hidden_s = 10;
int table[3] = {5, 6, 7};
static int pick(int x) {
  switch (x) {
    case 0: return counter + 1;
    case 1: return hidden_s * 3;
    case 2: return table[2] - 9;
    case 3: return 1234;
    case 4: return counter * counter;
    case 5: return -17;
    default: return 99;
  }
}
static int helper2(int a) { return a + hidden_s; }
int lib_sum(int n) {
  int r = 0;
  for (int i = 0; i < n; ++i) r += pick(i);
  counter += 1;
  return r + helper2(table[0]);
}
int lib_get(void) { return counter; }
void lib_init(void) { hidden_s += 1; }
void lib_fini(void) { }
