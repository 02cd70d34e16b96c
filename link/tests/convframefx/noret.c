/* Frames of more than 32 KB (made in two steps) whose error blocks end in
   calls of procedures that never return, and which gcc lays out one right
   after another: the first word of such a block (the constant index of an
   argument's word in the frame, or its high half) goes into the delay slot
   of the branch that leads to it, so the word that adds the index to sp
   (or to s8) follows the delay slot of the call that ends the block
   before.  The only way into it is that branch.
     nr_exit40, nr_exit100  blocks that end in exit() (the index by li, and
               by lui and ori);
     nr_assert assert() checks (__assert_fail) between such blocks;
     nr_own    blocks that end in calls of this file's own procedures that
               never return: one that calls exit(), one that calls the
               first, and one known by its name to other objects.
   noretfp.c builds the same with a frame pointer.  nr_next (in main.c)
   picks the way: 0 returns, 1..4 leave through the four blocks. */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef NR
#define NR(x) nr_##x
#endif

int nr_next(char *b, int *p, int *q);
int nr_same(int r);

int NR(exit40)(int n, int m)
{
    char buf[40000];
    int r = nr_next(buf, &n, &m);
    if (r == 7) { printf("seven %d\n", n); exit(1); }
    if (nr_same(r) != n) { printf("differs %d\n", m); exit(0); }
    r = nr_next(buf, &n, &m);
    if (r == 9) { printf("nine %d\n", n); exit(3); }
    if (nr_same(r) != m) { printf("differs again %d\n", n); exit(4); }
    return nr_next(buf, &n, &m);
}

int NR(exit100)(int n, int m)
{
    char buf[100000];
    int r = nr_next(buf, &n, &m);
    if (r == 7) { printf("seven %d\n", n); exit(1); }
    if (nr_same(r) != n) { printf("differs %d\n", m); exit(0); }
    r = nr_next(buf, &n, &m);
    if (r == 9) { printf("nine %d\n", n); exit(3); }
    if (nr_same(r) != m) { printf("differs again %d\n", n); exit(4); }
    return nr_next(buf, &n, &m);
}

int NR(assert)(int n, int m)
{
    char buf[100000];
    int r = nr_next(buf, &n, &m);
    assert(r != 5);
    if (r == 7) { printf("seven %d\n", n); exit(1); }
    assert(r != 6);
    if (nr_same(r) != n) { printf("differs %d\n", m); exit(0); }
    r = nr_next(buf, &n, &m);
    assert(r != 4);
    if (r == 9) { printf("nine %d\n", n); exit(3); }
    assert(r != 3);
    if (nr_same(r) != m) { printf("differs again %d\n", n); exit(4); }
    return nr_next(buf, &n, &m);
}

static __attribute__((noinline, noreturn)) void say(const char *what, int v, int status)
{
    printf("%s %d\n", what, v);
    exit(status);
}

static __attribute__((noinline, noreturn)) void fail(int v, int status)
{
    say("failed", v + 100, status);
}

__attribute__((noinline, noreturn)) void NR(stop)(int v)
{
    printf("stopped %d\n", v);
    exit(6);
}

int NR(own)(int n, int m)
{
    char buf[40000];
    int r = nr_next(buf, &n, &m);
    if (r == 7) say("seven", n, 1);
    if (nr_same(r) != n) fail(m, 5);
    r = nr_next(buf, &n, &m);
    if (r == 9) NR(stop)(n);
    if (nr_same(r) != m) say("differs again", n, 4);
    return nr_next(buf, &n, &m);
}
