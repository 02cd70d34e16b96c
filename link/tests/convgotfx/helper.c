/* While hv is 9, helper(5) gives 20 first, then 21. */
int hv = 9;
static int calls;
int helper(int x) { calls++; return x * 2 + hv + calls; }
