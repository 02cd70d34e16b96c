# A library list of two entries and a conflict list of three words, all
# zero where the test later writes string offsets and symbol indices.
	.section .liblist,"a"
	.word 0, 0, 0x1234, 0, 1
	.word 0, 1000000000, 0xdeadbeef, 0, 5
	.section .conflict,"a"
	.word 0, 0, 0x7fff
