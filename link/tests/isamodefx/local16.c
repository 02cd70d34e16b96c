/* Compiled with -mips16: a local MIPS16 procedure that standard code of the
   same file calls and takes the address of (the relocation entries name
   the local symbol, whose st_other says MIPS16). */
typedef int fn(int);
static int __attribute__((noinline)) twice(int x) { return 2 * x + 1; }
__attribute__((nomips16)) int std_calls_local(int x) { return twice(x) + 3; }
__attribute__((nomips16)) fn *local_ptr(void) { return twice; }
