/* The procedures of fsym.u in C, for the host build of fsym_driver.c. */
static int base = 1000;
static int addbase(int x) { return x + base; }
int usebase(int k) { return addbase(k) * 2; }
