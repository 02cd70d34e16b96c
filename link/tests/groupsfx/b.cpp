/*
 * Uses the same int instantiations as a.cpp, with other arguments.
 */
#include "c.h"
int b(int k) { return twice(4) + pick(k + 1) + route(k + 2, 6); }
