/*
 * Prints one line and exits with status 3, not 0.
 */
#include <stdio.h>

int main(void)
{
    puts("started");
    return 3;
}
