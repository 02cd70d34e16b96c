/* A weak definition of f2. */
__attribute__((weak)) int f2(void) { return 20; }
