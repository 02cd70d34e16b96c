/*
 * Prints counter after adding one, the address of limit, and greeting.
 */
#include <stdio.h>
extern int counter;
extern char limit[];
extern const char greeting[];
int main(void) { counter += 1; printf("%d %lu %s\n", counter, (unsigned long)limit, greeting); return 0; }
