/* A hidden reference to an object another file defines with default
   visibility, weak definitions that a strong one elsewhere replaces, hidden
   and protected procedures, and a reference to a procedure nothing here
   defines. */
extern int shared_x __attribute__((visibility("hidden")));
extern void ext_call(int);
__attribute__((weak)) int knob[4] = {1, 2, 3, 4};
__attribute__((weak, noinline)) int tunable(int x) { return x + 2; }
__attribute__((visibility("hidden"), noinline)) int hid_proc(int x) { return x * shared_x + knob[x & 3]; }
__attribute__((visibility("protected"))) int prot_proc(int x) {
  ext_call(x);
  return hid_proc(x) + tunable(x);
}
