# Globals an assembler file defines without a type: in data, read-only
# data and as an absolute value.
	.data
	.globl	counter
	.align	2
counter:
	.word	41
	.globl	limit
	.set	limit, 1000
	.section .rodata
	.globl	greeting
greeting:
	.asciz	"hello"
