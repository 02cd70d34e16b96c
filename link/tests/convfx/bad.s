# A frame allocated twice, a frame word's address given away in between: a
# sequence the conversion cannot follow.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	addiu	$sp, $sp, -32
	sw	$ra, 28($sp)
	addiu	$a1, $sp, 8
	addiu	$sp, $sp, -16
	li	$a0, 7
	li	$v0, 4001
	syscall
	.end	__start

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
