// Three procedures with frame descriptions, two with LSDAs, for the
// checker's own test: linked by GNU ld, then damaged one field at a time.
#include <cstdio>
struct R { ~R() { std::printf(" ~R"); } };
struct E { int c; };
__attribute__((noinline)) int thr(int i) { if (i > 3) throw E{i}; return i; }
__attribute__((noinline)) int mid(int i) { R r; return thr(i) + 1; }
int main() { try { mid(5); } catch (E &) { std::printf(" [E]"); } std::printf("\n"); return 0; }
