# A jump that the converted procedure puts out of a branch's reach, with
# every register but ra needed at its target (ra is saved in the frame
# until the return): the converted code jumps through ra.
	.set	noreorder
	.set	noat
	.text

# int fr_sum(int k): k + the values put in every other register (1..25).
	.globl	fr_sum
	.ent	fr_sum
fr_sum:
	addiu	$sp, $sp, -48
	sw	$ra, 40($sp)
	sw	$s0, 0($sp)
	sw	$s1, 4($sp)
	sw	$s2, 8($sp)
	sw	$s3, 12($sp)
	sw	$s4, 16($sp)
	sw	$s5, 20($sp)
	sw	$s6, 24($sp)
	sw	$s7, 28($sp)
	sw	$fp, 32($sp)
	li	$1, 1
	li	$2, 2
	li	$3, 3
	li	$5, 4
	li	$6, 5
	li	$7, 6
	li	$8, 7
	li	$9, 8
	li	$10, 9
	li	$11, 10
	li	$12, 11
	li	$13, 12
	li	$14, 13
	li	$15, 14
	li	$16, 15
	li	$17, 16
	li	$18, 17
	li	$19, 18
	li	$20, 19
	li	$21, 20
	li	$22, 21
	li	$23, 22
	li	$24, 23
	li	$25, 24
	li	$30, 25
	j	2f
	nop
	.rept	70000
	addiu	$a0, $a0, 1
	.endr
2:	addu	$4, $4, $1
	addu	$4, $4, $2
	addu	$4, $4, $3
	addu	$4, $4, $5
	addu	$4, $4, $6
	addu	$4, $4, $7
	addu	$4, $4, $8
	addu	$4, $4, $9
	addu	$4, $4, $10
	addu	$4, $4, $11
	addu	$4, $4, $12
	addu	$4, $4, $13
	addu	$4, $4, $14
	addu	$4, $4, $15
	addu	$4, $4, $16
	addu	$4, $4, $17
	addu	$4, $4, $18
	addu	$4, $4, $19
	addu	$4, $4, $20
	addu	$4, $4, $21
	addu	$4, $4, $22
	addu	$4, $4, $23
	addu	$4, $4, $24
	addu	$4, $4, $25
	addu	$4, $4, $30
	move	$v0, $4
	lw	$s0, 0($sp)
	lw	$s1, 4($sp)
	lw	$s2, 8($sp)
	lw	$s3, 12($sp)
	lw	$s4, 16($sp)
	lw	$s5, 20($sp)
	lw	$s6, 24($sp)
	lw	$s7, 28($sp)
	lw	$fp, 32($sp)
	lw	$ra, 40($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 48
	.end	fr_sum
