/* A second definition of f1. */
int f1(void) { return 10; }
