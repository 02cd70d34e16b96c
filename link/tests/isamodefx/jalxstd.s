# A jalx to standard code: it would switch the processor to MIPS16 code.
	.set	noreorder
	.globl	caller
	.type	caller, @function
caller:	jalx	plain
	nop
	jr	$31
	nop
