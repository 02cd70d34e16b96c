# Two procedures of a shared object that the stub fixture calls.
	.set	noreorder
	.text
	.globl	libfn
	.ent	libfn
libfn:
	jr	$ra
	addiu	$v0, $a0, 7
	.end	libfn

	.globl	libfn2
	.ent	libfn2
libfn2:
	jr	$ra
	addiu	$v0, $a0, 9
	.end	libfn2
