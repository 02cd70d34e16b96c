/* big() calls the stack-limit routine with its frame size in $24 and its
   return address kept in $25; small() only probes. */
#include <stdio.h>

#include "clobber_check.h"

extern int big(void);
extern int small(void);

unsigned limit_seen;
unsigned limit_calls;
extern void limit_fn(void);
__asm__(
    "	.pushsection .text\n"
    "	.globl	limit_fn\n"
    "	.ent	limit_fn\n"
    "limit_fn:\n"
    "	la	$8, limit_seen\n"
    "	sw	$24, 0($8)\n"
    "	la	$8, limit_calls\n"
    "	lw	$9, 0($8)\n"
    "	addiu	$9, $9, 1\n"
    "	sw	$9, 0($8)\n"
    "	jr	$31\n"
    "	.end	limit_fn\n"
    "	.popsection\n");

int main(void) {
  printf("big %d kept %u\n", big(), clobber_check(big, 0));
  printf("limit %u calls %u\n", limit_seen, limit_calls);
  printf("small %d kept %u\n", small(), clobber_check(small, 0));
  printf("calls %u\n", limit_calls);
  return 0;
}
