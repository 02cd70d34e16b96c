# ra as a plain register holding a constant when a procedure calls another
# of its own object (gcc -Os takes ra so once it is saved): in a shared
# object the call lands past the callee's gp set-up, in a body that ends
# in jr ra with a nop in its delay slot.
	.set	noreorder
	.text

# int rc_call(int k): rc_leaf() + k + 1 + rc_seen as it was, with the 1
# kept in ra.
	.globl	rc_call
	.ent	rc_call
rc_call:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	sw	$s0, 16($sp)
	lui	$v1, %hi(rc_seen)
	lw	$s0, %lo(rc_seen)($v1)
	li	$ra, 1
	addu	$s0, $s0, $ra
	addu	$s0, $s0, $a0
	jal	rc_leaf
	nop
	addu	$v0, $v0, $s0
	lw	$ra, 20($sp)
	lw	$s0, 16($sp)
	jr	$ra
	addiu	$sp, $sp, 24
	.end	rc_call

# rc_seen = 0; return rc_data.
	.ent	rc_leaf
rc_leaf:
	lui	$v0, %hi(rc_seen)
	sw	$zero, %lo(rc_seen)($v0)
	lui	$v0, %hi(rc_data)
	lw	$v0, %lo(rc_data)($v0)
	jr	$ra
	nop
	.end	rc_leaf

	.data
	.align	2
	.globl	rc_seen
rc_seen:
	.word	9
rc_data:
	.word	40
