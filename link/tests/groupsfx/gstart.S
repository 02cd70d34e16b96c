# A static program without a C library: exits with from1() + from2().
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	jal	from1
	nop
	move	$16, $2
	jal	from2
	nop
	addu	$4, $16, $2
	li	$2, 4001
	syscall
	.end	__start
