/* A shared object linked by telmar with -init and -fini. */
int tmul(int a, int b) { return a * b; }
void t_init(void) { }
void t_fini(void) { }
