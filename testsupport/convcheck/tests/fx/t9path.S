# t9 as a plain register, as gcc uses it from -O2: set on one way into a
# block only, and stored there only on the way where it was set.
	.set	noreorder
	.text

# int tp_last(int *out, int n): out[1] = n - 1 when n > 0 (out[1] is left
# alone otherwise); out[0] = whether it was set; returns how many calls
# there were.  t9 holds the last index of the loop, t3 whether it ran.
	.globl	tp_last
	.ent	tp_last
tp_last:
	lui	$t8, %hi(tp_calls)
	lw	$v0, %lo(tp_calls)($t8)
	move	$t3, $zero
	blez	$a1, 2f
	move	$t0, $zero
1:	move	$t9, $t0
	addiu	$t0, $t0, 1
	bne	$t0, $a1, 1b
	li	$t3, 1
2:	beqz	$t3, 3f
	nop
	sw	$t9, 4($a0)
3:	addiu	$v0, $v0, 1
	sw	$v0, %lo(tp_calls)($t8)
	jr	$ra
	sw	$t3, 0($a0)
	.end	tp_last

	.data
	.globl	tp_calls
tp_calls:
	.word	0
