# A start routine that sets gp from _gp itself: its converted entry computes
# gp first, and both must give the output's gp.  Exits 0 when they agree.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	move	$s0, $gp
	lui	$gp, %hi(_gp)
	addiu	$gp, $gp, %lo(_gp)
	xor	$t0, $gp, $s0
	sltu	$a0, $zero, $t0
	li	$v0, 4001
	syscall
	.end	__start

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
