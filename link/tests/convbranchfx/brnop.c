/* gcc -O0 writes a nop for an empty block that declares a variable and for
   a label with nothing after it, and branches to those nops. */
extern int busy, chosen;
void count(void);
int pick(int n)
{
  int calls = 0;
  while (n-- > 0)
    switch (chosen)
    default: {
      if (busy && n) {
        int unused;
      } else {
        count();
        calls++;
        goto out;
      }
      break;
    }
out:
  ;
  return calls;
}
