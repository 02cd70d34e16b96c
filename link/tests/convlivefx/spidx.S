# Local words reached through sp plus an index register.
	.set	noreorder
	.text

# unsigned spx_sum(int n, int k): a procedure that calls, with eight local
# words at 16(sp): word i = i*i + n, each stored through sp plus 4*i; then
# spx_note(word k), read through k's register plus sp, and word 7 read
# through a constant index added to sp.
	.globl	spx_sum
	.ent	spx_sum
spx_sum:
	addiu	$sp,$sp,-64
	sw	$ra,56($sp)
	sw	$s0,52($sp)
	sw	$s1,48($sp)
	move	$s0,$a0
	move	$s1,$a1
	move	$t2,$zero
1:	mult	$t2,$t2
	mflo	$t3
	addu	$t3,$t3,$s0
	sll	$t1,$t2,2
	addu	$t0,$sp,$t1
	sw	$t3,16($t0)
	addiu	$t2,$t2,1
	slti	$t4,$t2,8
	bnez	$t4,1b
	nop
	sll	$t1,$s1,2
	addu	$t0,$t1,$sp
	lw	$a0,16($t0)
	jal	spx_note
	nop
	li	$t1,28
	addu	$t0,$sp,$t1
	lw	$t6,16($t0)
	nop
	addu	$v0,$v0,$t6
	lw	$ra,56($sp)
	lw	$s1,48($sp)
	lw	$s0,52($sp)
	jr	$ra
	addiu	$sp,$sp,64
	.end	spx_sum

# unsigned spx_leaf(int k): a procedure that calls nothing, with four local
# words at 0(sp) (k, k+spx_bias, 2k, 3k) and the one at 4*(k&3) read through
# sp plus the index.
	.globl	spx_leaf
	.ent	spx_leaf
spx_leaf:
	addiu	$sp,$sp,-16
	lui	$t0,%hi(spx_bias)
	lw	$t0,%lo(spx_bias)($t0)
	sw	$a0,0($sp)
	addu	$t0,$t0,$a0
	sw	$t0,4($sp)
	addu	$t1,$a0,$a0
	sw	$t1,8($sp)
	addu	$t1,$t1,$a0
	sw	$t1,12($sp)
	andi	$t2,$a0,3
	sll	$t2,$t2,2
	addu	$t3,$sp,$t2
	lw	$v0,0($t3)
	jr	$ra
	addiu	$sp,$sp,16
	.end	spx_leaf

	.data
	.globl	spx_bias
spx_bias:
	.word	1000
