/* Small objects that gcc reaches from gp (-G 64): their addresses are
   formed from gp and passed on, stored and compared. */
struct gs_pair { int a, b; };
static int gs_local = 5;
static struct gs_pair gs_two = {7, 9};
int gs_glob;
int *gs_kept;
int gs_seen;

static void __attribute__((noinline)) gs_note(int *p, struct gs_pair *q) { gs_seen += *p + q->b; }

int gs_run(int v) {
  gs_glob = v;
  gs_note(&gs_local, &gs_two);
  gs_note(&gs_glob, &gs_two);
  gs_kept = v & 1 ? &gs_two.b : &gs_local;
  return gs_kept == &gs_local;
}
