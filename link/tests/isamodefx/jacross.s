# A j (not a jal) from standard code to a MIPS16 procedure: no jump but
# jalx switches modes, and a j has no such form.
	.set	noreorder
	.globl	jumper
	.type	jumper, @function
jumper:	j	f16
	nop
