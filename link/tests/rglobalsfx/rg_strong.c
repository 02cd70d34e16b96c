/* The strong definitions of rg_weak.c's weak ones, larger than those, and
   the default-visibility definition of its hidden reference. */
int shared_x = 3;
int knob[8] = {8, 7, 6, 5, 4, 3, 2, 1};
int tunable(int x) { return x * x * x + knob[x & 7] - shared_x * 5 + (x >> 3); }
void ext_call(int x) { knob[x & 7] += x; }
