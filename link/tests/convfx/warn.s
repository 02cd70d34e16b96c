# A procedure that releases a frame it never allocated: the conversion
# cannot follow it and ends the link.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	li	$a0, 7
	li	$v0, 4001
	syscall
	.end	__start

	.globl	odd
	.ent	odd
odd:
	jr	$ra
	addiu	$sp, $sp, 16
	.end	odd

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
