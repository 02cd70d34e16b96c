/* Defines f2 as 2 and needs nothing from elsewhere. */
int f2(void) { return 2; }
