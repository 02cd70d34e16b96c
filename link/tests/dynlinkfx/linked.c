/*
 * With the bodies in y.c, prints 25 + 8 = 33 and exits with 4.
 */
#include <stdio.h>
int sq(int); int cube(int);
int main(void) { printf("%d\n", sq(5) + cube(2)); return sq(2); }
