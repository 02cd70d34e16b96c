/* Refers to foo, which nothing defines. */
extern int foo(void);
int callfoo(void) { return foo(); }
