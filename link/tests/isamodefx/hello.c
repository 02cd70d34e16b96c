/* A dynamic program over the C library. */
#include <stdio.h>
int main(void) { puts("dynamic program"); return 0; }
