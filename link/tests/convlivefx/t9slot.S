# A value kept in t9 across calls whose delay slot computes it from itself
# (gcc -O2 does this for a counter the callee leaves alone), the callee a
# procedure of the same file that reads a global: its converted code needs
# gp and may change t9 to set it up.
	.set	noreorder
	.text

# int t9s_count(int n): n calls of t9s_peek, t9 from 1 up by 3 in each
# call's delay slot; the sum of what each call returns and t9 after it.
	.globl	t9s_count
	.ent	t9s_count
t9s_count:
	addiu	$sp,$sp,-32
	sw	$ra,28($sp)
	sw	$s0,24($sp)
	sw	$s1,20($sp)
	move	$s0,$a0
	move	$s1,$zero
	li	$t9,1
1:	jal	t9s_peek
	addiu	$t9,$t9,3
	addu	$s1,$s1,$v0
	addu	$s1,$s1,$t9
	addiu	$s0,$s0,-1
	bnez	$s0,1b
	nop
	move	$v0,$s1
	lw	$ra,28($sp)
	lw	$s1,20($sp)
	lw	$s0,24($sp)
	jr	$ra
	addiu	$sp,$sp,32
	.end	t9s_count

# int t9s_peek(void): the global t9s_base; it names no register but v0.
	.ent	t9s_peek
t9s_peek:
	lui	$v0,%hi(t9s_base)
	lw	$v0,%lo(t9s_base)($v0)
	jr	$ra
	nop
	.end	t9s_peek

	.data
	.globl	t9s_base
t9s_base:
	.word	100
