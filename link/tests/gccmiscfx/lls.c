/* 64-bit division: __divdi3 and __moddi3 come from libgcc.a. */
long long num = 1000000000007LL;
int main(void) { volatile long long d = 7; return (int)((num / d) % 251 + (num % d)); }
