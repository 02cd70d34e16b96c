/*
 * Raises SIGSEGV only once setup has run, since the signal comes last.
 */
#include <signal.h>
void setup(void);
int main(void) {
  setup();
  raise(SIGSEGV);
  return 0;
}
