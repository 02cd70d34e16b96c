# A frame too large for one addiu, built through lui, ori and subu, and a
# region of dynamic stack allocation through a frame register.  Exits
# (40 + 7) + (0 + 1 + ... + 9) + 9 + 10 = 111.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	bal	Lbig
	li	$a0, 40
	move	$s0, $v0
	bal	Ldyn
	li	$a0, 10
	addu	$a0, $s0, $v0
	li	$v0, 4001
	syscall
	.end	__start

# big(a0): a0 + 7 through a 64K frame.
	.globl	big
	.ent	big
big:
Lbig:
	lui	$t0, 1
	ori	$t0, $t0, 0x20
	subu	$sp, $sp, $t0
	sw	$ra, 28($sp)
	sw	$a0, 36($sp)
	li	$t1, 7
	sw	$t1, 24($sp)
	lw	$t2, 36($sp)
	lw	$t1, 24($sp)
	nop
	addu	$v0, $t2, $t1
	lw	$ra, 28($sp)
	lui	$t0, 1
	ori	$t0, $t0, 0x20
	addu	$sp, $sp, $t0
	jr	$ra
	nop
	.end	big

# dyn(a0): a block of a0 words below the frame holds 0 .. a0-1; returns their
# sum plus a local kept through the frame register and the argument read
# back through it.
	.globl	dyn
	.ent	dyn
dyn:
Ldyn:
	addiu	$sp, $sp, -32
	sw	$ra, 28($sp)
	sw	$fp, 24($sp)
	sw	$a0, 32($sp)
	addu	$fp, $sp, $zero
	li	$t4, 9
	sw	$t4, 20($fp)
	sll	$t0, $a0, 2
	subu	$sp, $sp, $t0
	addiu	$t1, $sp, 16
	move	$t2, $zero
4:	sw	$t2, 0($t1)
	addiu	$t2, $t2, 1
	bne	$t2, $a0, 4b
	addiu	$t1, $t1, 4
	addiu	$t1, $sp, 16
	move	$v0, $zero
5:	lw	$t3, 0($t1)
	addiu	$t2, $t2, -1
	addu	$v0, $v0, $t3
	bne	$t2, $zero, 5b
	addiu	$t1, $t1, 4
	lw	$t3, 20($fp)
	lw	$t5, 32($fp)
	addu	$v0, $v0, $t3
	addu	$v0, $v0, $t5
	addu	$sp, $fp, $zero
	lw	$fp, 24($sp)
	lw	$ra, 28($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 32
	.end	dyn

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
