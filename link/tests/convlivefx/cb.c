/* What the other objects call back. */
int hook_calls;
int hook_step(int x) { hook_calls++; return x * 2 + 1; }
int hook_undo(int x) { hook_calls++; return x - 3; }
unsigned spx_noted;
unsigned spx_note(unsigned v) { spx_noted += v; return v * 3; }
