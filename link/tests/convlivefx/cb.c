/* What the other objects call back. */
#include <stdio.h>
int hook_calls;
int hook_step(int x) { hook_calls++; return x * 2 + 1; }
int hook_undo(int x) { hook_calls++; return x - 3; }
unsigned spx_noted;
/* The total gathers v itself, while the caller gets three times v; both wrap as unsigned. */
unsigned spx_note(unsigned v) { spx_noted += v; return v * 3; }
void cb_log(int code, const char *what, int n) { printf("log %d %s %d\n", code, what, n); }
