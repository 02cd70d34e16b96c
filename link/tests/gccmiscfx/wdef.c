/* Weak definitions: a program's own definition would take their place. */
int __attribute__((weak)) wval = 5;
int __attribute__((weak)) wfunc(int x) { return x + wval; }
