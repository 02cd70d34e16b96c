# A copy of the group "pick" whose code outside the group names a local
# symbol of the group: when another object brought the group first, this
# copy is left out and the reference has nothing to name.
	.set	noreorder
	.section .text.pick,"axG",@progbits,pick,comdat
	.globl	pick
	.type	pick, @function
	.ent	pick
pick:
	li	$2, 3
inside:
	jr	$31
	nop
	.end	pick
	.size	pick, .-pick
	.text
	.globl	from3
	.type	from3, @function
	.ent	from3
from3:
	lui	$2, %hi(inside)
	addiu	$2, $2, %lo(inside)
	jr	$31
	nop
	.end	from3
	.size	from3, .-from3
