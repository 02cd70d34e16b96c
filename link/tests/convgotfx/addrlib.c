/* A shared object whose procedures a program calls and whose address it
   takes: the program hands sum back to apply and asks is_sum whether the
   pointer it holds is the library's own sum. */
int sum(int a, int b) { return a + b; }
int mul(int a, int b) { return a * b; }
int apply(int (*f)(int, int), int a, int b) { return f(a, b); }
int is_sum(int (*f)(int, int)) { return f == sum; }
