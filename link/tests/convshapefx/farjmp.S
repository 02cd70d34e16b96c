# A jump too far for a branch once converted, its delay slot the high half
# of an address that the code at its target reads: every register but v0
# (which the slot sets) and t9 is needed there, so the register that takes
# the jump's target must not be v0.  With ALL defined t9 is needed there
# too, and no register is left for the jump.
	.set	noreorder
	.set	noat
	.text

# int fj_sum(int k): fj_data + k + the sum of the values put in every
# other register (1..26).
	.globl	fj_sum
	.ent	fj_sum
fj_sum:
	addiu	$sp, $sp, -40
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
	li	$3, 2
	li	$5, 3
	li	$6, 4
	li	$7, 5
	li	$8, 6
	li	$9, 7
	li	$10, 8
	li	$11, 9
	li	$12, 10
	li	$13, 11
	li	$14, 12
	li	$15, 13
	li	$16, 14
	li	$17, 15
	li	$18, 16
	li	$19, 17
	li	$20, 18
	li	$21, 19
	li	$22, 20
	li	$23, 21
	li	$24, 22
	li	$30, 23
#ifdef ALL
	li	$25, 100
#endif
	j	2f
	lui	$v0, %hi(fj_data)
	.rept	70000
	addiu	$t9, $t9, 1
	.endr
2:	lw	$v0, %lo(fj_data)($v0)
	nop
	addu	$v0, $v0, $4
	addu	$v0, $v0, $1
	addu	$v0, $v0, $3
	addu	$v0, $v0, $5
	addu	$v0, $v0, $6
	addu	$v0, $v0, $7
	addu	$v0, $v0, $8
	addu	$v0, $v0, $9
	addu	$v0, $v0, $10
	addu	$v0, $v0, $11
	addu	$v0, $v0, $12
	addu	$v0, $v0, $13
	addu	$v0, $v0, $14
	addu	$v0, $v0, $15
	addu	$v0, $v0, $16
	addu	$v0, $v0, $17
	addu	$v0, $v0, $18
	addu	$v0, $v0, $19
	addu	$v0, $v0, $20
	addu	$v0, $v0, $21
	addu	$v0, $v0, $22
	addu	$v0, $v0, $23
	addu	$v0, $v0, $24
	addu	$v0, $v0, $30
#ifdef ALL
	addu	$v0, $v0, $25
#endif
	lw	$s0, 0($sp)
	lw	$s1, 4($sp)
	lw	$s2, 8($sp)
	lw	$s3, 12($sp)
	lw	$s4, 16($sp)
	lw	$s5, 20($sp)
	lw	$s6, 24($sp)
	lw	$s7, 28($sp)
	lw	$fp, 32($sp)
	jr	$ra
	addiu	$sp, $sp, 40
	.end	fj_sum

	.data
	.align	2
	.globl	fj_data
fj_data:
	.word	1000
