/* Small data beside large data: a -G 8 object with a gp table. */
int s1 = 3;
double d = 1.5;
int big[100] = {1};
int f(void) { return s1 + (int)d + big[3]; }
