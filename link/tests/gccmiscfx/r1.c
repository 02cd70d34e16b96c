/* Words of every kind for a relocatable link: procedure and data
   addresses, local and global, with addends, in read-only data and data;
   a switch's jump table; calls into the other object; a weak definition
   and a weak reference. */
extern int r2_scale(int);
extern int r2_table[4];
extern const char *r2_name;
extern int r2_absent(int) __attribute__((weak));
static int s_add(int x) { return x + 3; }
static int s_mul(int x) { return x * 5; }
static int (*const ops[])(int) = {s_add, s_mul, r2_scale};
static int data_arr[3] = {7, 8, 9};
static int *ptrs[] = {&data_arr[1], &r2_table[2]};
static const int *const cptrs[] = {data_arr + 2, r2_table + 3};
static const char *msg = "hello";
int counter;
int __attribute__((weak)) tunable = 4;
int sw(int k) {
  switch (k) {
    case 0: return 11;
    case 1: return 13 + counter;
    case 2: return 17;
    case 3: return 19 * counter;
    case 4: return 23;
    default: return 29;
  }
}
int main(void) {
  int i, s = 0;
  counter = 2;
  for (i = 0; i < 3; i++) s += ops[i](i + 1);
  s += *ptrs[0] + *ptrs[1] + *cptrs[0] + *cptrs[1];
  s += msg[1] + r2_name[0];
  for (i = 0; i < 6; i++) s += sw(i);
  s += tunable + (r2_absent ? r2_absent(1) : 100);
  return s & 0xff;
}
