# A shared object with a library list of three entries (the link editor
# sets the section's info field to 1) and a conflict list of two words.
	.section .liblist,"a"
	.word 1, 1600000000, 0x12345678, 1, 1
	.word 99, 0, 0xdeadbeef, 0, 2
	.word 1, 86400, 1, 0, 0
	.section .conflict,"a"
	.word 1, 0
	.text
	.globl f
f:	jr $31
	nop
