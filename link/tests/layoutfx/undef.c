/* Calls foo and bar, which nothing defines. */
extern int foo(void), bar(void);
int main(void) { return foo() + bar(); }
