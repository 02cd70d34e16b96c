# Procedures whose blocks lie in another order than they run, as gcc's
# block reordering (-O1, -Os) leaves them: the quick way returns without a
# frame, the block that frees the frame comes first, the frame's words
# follow, and the block that makes the frame is placed last and branches
# back into them.
	.set	noreorder
	.text

# int ro_leaf(const int *v, int n, int k, int m, int e): for n > 0,
# e + the sum of v[i] * k + m; else e, read on the way without a frame,
# which lies after the frame's making.
	.globl	ro_leaf
	.ent	ro_leaf
	.type	ro_leaf, @function
ro_leaf:
	blez	$a1,3f
	nop
	b	4f
	nop
1:	lw	$s1,4($sp)		# the frame freed: placed first
	lw	$s0,0($sp)
	jr	$ra
	addiu	$sp,$sp,8
2:	lw	$t0,0($a0)		# inside the frame: the loop
	addiu	$a0,$a0,4
	mult	$t0,$a2
	mflo	$t0
	addu	$s1,$s1,$t0
	addiu	$s0,$s0,-1
	bnez	$s0,2b
	addu	$s1,$s1,$a3
	lw	$t0,24($sp)		# e, the caller's word, seen from the frame
	b	1b
	addu	$v0,$s1,$t0
4:	addiu	$sp,$sp,-8		# the frame made: placed last
	sw	$s1,4($sp)
	sw	$s0,0($sp)
	move	$s0,$a1
	b	2b
	move	$s1,$zero
3:	lw	$v0,16($sp)		# e, without a frame
	jr	$ra
	nop
	.end	ro_leaf
	.size	ro_leaf, .-ro_leaf

# int ro_call(const int *v, int n): -1 for n <= 0 (without a frame), else
# s = the sum of narrow1(v[i]); wide6(s, n, v[0], 1, 2, gvalue) + gvalue.
# The callees, compiled without optimisation, keep their register
# arguments in the home area at 0(sp) of this frame; wide6 reads its fifth
# and sixth arguments at 16(sp) and 20(sp); the arguments of ro_call wait
# in its caller's home area, above the frame.
	.globl	ro_call
	.ent	ro_call
	.type	ro_call, @function
ro_call:
	bgtz	$a1,5f
	nop
	jr	$ra			# the quick way
	li	$v0,-1
1:	lw	$ra,36($sp)		# the frame freed
	lw	$s2,32($sp)
	lw	$s1,28($sp)
	lw	$s0,24($sp)
	jr	$ra
	addiu	$sp,$sp,40
2:	lw	$a0,0($s0)		# inside the frame
	jal	narrow1
	addiu	$s0,$s0,4
	addiu	$s2,$s2,-1
	bnez	$s2,2b
	addu	$s1,$s1,$v0
	lui	$v0,%hi(gvalue)
	lw	$v0,%lo(gvalue)($v0)
	nop
	sw	$v0,20($sp)
	li	$v0,2
	sw	$v0,16($sp)
	move	$a0,$s1
	lw	$a1,44($sp)
	lw	$a2,40($sp)
	nop
	lw	$a2,0($a2)
	jal	wide6
	li	$a3,1
	lui	$v1,%hi(gvalue)
	lw	$v1,%lo(gvalue)($v1)
	b	1b
	addu	$v0,$v0,$v1
5:	addiu	$sp,$sp,-40		# the frame made: placed last
	sw	$ra,36($sp)
	sw	$s2,32($sp)
	sw	$s1,28($sp)
	sw	$s0,24($sp)
	sw	$a0,40($sp)
	sw	$a1,44($sp)
	move	$s0,$a0
	move	$s2,$a1
	b	2b
	move	$s1,$zero
	.end	ro_call
	.size	ro_call, .-ro_call
