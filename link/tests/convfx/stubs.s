# A main program that names two procedures of a shared object: each gets a
# call stub.  It exits 3 before the calls.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	li	$a0, 3
	li	$v0, 4001
	syscall
	jal	libfn
	nop
	jal	libfn2
	nop
	.end	__start

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
