/*
 * Calls the c.h templates with int, adding two to counter().
 */
#include "c.h"
int a(int k) { return twice(3) + pick(k) + route(k, 4); }
