/* Standard code calling MIPS16 procedures: directly (jal becomes jalx),
   through an address in data (R_MIPS_32) and one made in code (%hi/%lo).
   Such an address has its low bit set, which makes a jalr switch modes;
   the last number printed counts the low bits seen. */
int printf(const char *, ...);
typedef int fn(int);
int f16(int, int);
int std_calls_local(int);
fn *local_ptr(void);
int (*table[])(int, int) = {f16};
int main(void) {
  int (*volatile p)(int, int) = f16;
  printf("%d %d %d %d %d %d\n", f16(10, 7), table[0](6, 5), p(4, 3), std_calls_local(5), local_ptr()(20),
         ((unsigned)table[0] & 1) + ((unsigned)local_ptr() & 1));
  return 0;
}
