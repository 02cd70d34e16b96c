# Copy 1 of the COMDAT group "pick": pick() returns the word pick_word of
# the group's own data (a local symbol, reached by a lui/lw pair), 1 here.
# from1() calls pick() from outside the group, through its global symbol.
	.set	noreorder
	.section .text.pick,"axG",@progbits,pick,comdat
	.globl	pick
	.type	pick, @function
	.ent	pick
pick:
	lui	$2, %hi(pick_word)
	lw	$2, %lo(pick_word)($2)
	jr	$31
	nop
	.end	pick
	.size	pick, .-pick
	.section .data.pick,"awG",@progbits,pick,comdat
	.align	2
pick_word:
	.word	1
	.text
	.globl	from1
	.type	from1, @function
	.ent	from1
from1:
	addiu	$sp, $sp, -24
	sw	$31, 20($sp)
	jal	pick
	nop
	lw	$31, 20($sp)
	nop
	jr	$31
	addiu	$sp, $sp, 24
	.end	from1
	.size	from1, .-from1
