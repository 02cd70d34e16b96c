// mid() is the last procedure of .text and ends with its landing pad: ~R
// runs, then `jal _Unwind_Resume` with `move a0,s0` in its delay slot
// (g++ -O2).  The conversion puts the move before the call: the frame
// description must still reach past the call, or the unwinder finds no
// frame for _Unwind_Resume's caller and the exception is never caught.
#include <cstdio>
struct R { ~R() { std::printf(" ~R"); } };
struct E { int c; };
__attribute__((noinline)) int thr(int i) { if (i > 3) throw E{i}; return i; }
__attribute__((noinline)) int mid(int i) { R r; return thr(i) + 1; }
int main() { try { mid(5); } catch (E &) { std::printf(" [E]"); } std::printf("\n"); return 0; }
