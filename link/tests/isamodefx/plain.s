	.set	noreorder
	.globl	plain
	.type	plain, @function
plain:	jr	$31
	nop
