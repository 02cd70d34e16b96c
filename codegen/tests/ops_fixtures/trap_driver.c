/* Runs one overflow-checked procedure of trap.u, named by TRAP_CASE: once
   with operands whose result fits (printed), then with operands whose
   result does not, which must trap before "no trap" is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern int a, b, r;
extern unsigned ua, ub;
void add_o(void);
void sub_o(void);
void mpy_o(void);
void addu_o(void);
void subu_o(void);
void mpyu_o(void);
void addk_o(void);
void neg_o(void);

struct trap_case {
  const char *name;
  void (*proc)(void);
  int fa, fb;           /* operands that fit */
  int oa, ob;           /* operands that overflow */
};

static const struct trap_case cases[] = {
    {"add", add_o, 2000000000, 147483647, 2000000000, 147483648},
    {"sub", sub_o, -2000000000, 147483648, -2000000000, 147483649},
    {"mpy", mpy_o, 46340, -46340, 65536, 32768},
    {"addu", addu_o, -2, 1, -2, 2},
    {"subu", subu_o, 5, 5, 5, 6},
    {"mpyu", mpyu_o, 65535, 65537, 65536, 65536},
    {"addk", addk_o, 2147482647, 0, 2147482648, 0},
    {"neg", neg_o, -2147483647, 0, -2147483647 - 1, 0},
};

int main(void) {
  const char *which = getenv("TRAP_CASE");
  for (unsigned i = 0; which && i < sizeof cases / sizeof cases[0]; i++) {
    const struct trap_case *c = &cases[i];
    if (strcmp(which, c->name) != 0) continue;
    a = c->fa;
    b = c->fb;
    ua = (unsigned)c->fa;
    ub = (unsigned)c->fb;
    c->proc();
    printf("%s %d %u\n", c->name, r, (unsigned)r);
    fflush(stdout);
    a = c->oa;
    b = c->ob;
    ua = (unsigned)c->oa;
    ub = (unsigned)c->ob;
    c->proc();
    printf("no trap %d\n", r);
    return 0;
  }
  printf("no case\n");
  return 1;
}
