# A shared object with the MIPS list sections: a library list, a conflict
# list and a symbol-information table, each of which size has a row for.
	.section .liblist,"a"
	.word 1, 1600000000, 0x12345678, 1, 1
	.word 99, 0, 0xdeadbeef, 0, 2
	.section .conflict,"a"
	.word 1, 0
	.section .msym,"a"
	.word 0, 0, 0x11, 0
	.text
	.globl f
f:	jr $31
	nop
