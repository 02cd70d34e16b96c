/* A shared object without addresses in its data: register arithmetic. */
int sq(int x) { return x * x; }
int cube(int x) { return sq(x) * x; }
