/* Defines f1 through f2, so linking it leaves f2 wanted. */
extern int f2(void);
int f1(void) { return f2() + 1; }
