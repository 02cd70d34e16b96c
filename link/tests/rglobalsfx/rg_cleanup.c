/* Compiled with -fexceptions: a cleanup gives the object a personality
   routine's hidden, weak pointer (DW.ref.__gcc_personality_v0) in a section
   group, and undefined references to the unwinder. */
extern void ext_touch(int *);
static void cl(int *p) { ext_touch(p); }
int with_cleanup(void) {
  int x __attribute__((cleanup(cl))) = 1;
  ext_touch(&x);
  return x;
}
