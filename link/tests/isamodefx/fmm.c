/* Compiled with -mmicromips: a leaf, so that it needs no relocation. */
int fmm(int a, int b) { return a * b + (a >> 1); }
