/* Cleanups give with_cleanup an LSDA; the test moves the relocation of its
   FDE's LSDA pointer outside .eh_frame. */
extern void ext(int *);
extern int g;
static void cleanup(int *p) { g += *p; }
int with_cleanup(int n) {
  int x __attribute__((cleanup(cleanup))) = n;
  ext(&x);
  return x + 1;
}
