/* A weak reference to wk, which nothing defines. */
extern int wk(void) __attribute__((weak));
int main(void) { return wk ? wk() : 0; }
