/* What a csmith program takes from the C library beyond the freestanding
   run-time's printf and memory routines, for the tester's static kind: the
   program compares its argument with strcmp, and code built with the stack
   protector reads a guard and calls its failure routine.  gcc's libgcc.a
   gives the 64-bit division. */
int puts(const char *);
void exit(int);

int strcmp(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  while (*x && *x == *y) ++x, ++y;
  return *x - *y;
}

unsigned __stack_chk_guard = 0x5a3c9e01u;

void __stack_chk_fail(void) {
  puts("*** stack smashing detected ***");
  exit(134);
}
