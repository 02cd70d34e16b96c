/* Static procedures and objects beside global ones (a hidden procedure, a
   weak one, sized data), and a probe that notes where each procedure called
   it from.  report() prints, relative to lib_entry, the place of each
   procedure and object and each noted return address, so that a test can
   look them up in the output's .symtab whatever the link's addresses. */
#include <stdio.h>

struct seen_at {
  const char *who;
  void *pc;
};
struct seen_at seen[8];
int nseen;

__attribute__((noinline)) void probe(const char *who) {
  seen[nseen & 7].who = who;
  seen[nseen & 7].pc = __builtin_return_address(0);
  ++nseen;
}

static int counter;
static int table[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
static const short weights[12] = {5, 7, 9, 11, 13, 17, 19, 23, 29, 31, 37, 41};
int lib_total = 7;

static __attribute__((noinline)) int helper(int x) {
  probe("helper");
  counter += x + table[x & 15];
  return counter * 3;
}

static __attribute__((noinline)) int helper2(int x) {
  int r = helper(x) + weights[x % 12];
  probe("helper2");
  return r + lib_total;
}

static __attribute__((noinline)) int by_pointer(int x) {
  probe("by_pointer");
  return x * 5 + counter;
}

static int (*const ops[2])(int) = {by_pointer, helper2};

__attribute__((noinline, visibility("hidden"))) int hidden_step(int x) {
  probe("hidden_step");
  return ops[x & 1](x) + 1;
}

__attribute__((noinline, weak)) int tunable(int x) {
  probe("tunable");
  return x + 2;
}

int lib_entry(int x) { return hidden_step(x) + hidden_step(x + 1) + tunable(x); }

#define AT(p) ((unsigned)((const char *)(p) - (const char *)lib_entry))

void report(void) {
  printf("sym helper %x\n", AT(helper));
  printf("sym helper2 %x\n", AT(helper2));
  printf("sym by_pointer %x\n", AT(by_pointer));
  printf("sym hidden_step %x\n", AT(hidden_step));
  printf("sym tunable %x\n", AT(tunable));
  printf("sym counter %x\n", AT(&counter));
  printf("sym table %x\n", AT(table));
  printf("sym weights %x\n", AT(weights));
  printf("sym lib_total %x\n", AT(&lib_total));
  for (int i = 0; i < nseen && i < 8; ++i) printf("pc %s %x\n", seen[i].who, AT(seen[i].pc));
}
