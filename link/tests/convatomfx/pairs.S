# Loads whose register the very next word reads, as MIPS I objects hold
# them: inside ".set mips2" code, which runs only where loads interlock
# (ll/sc need MIPS II), and in hand-written MIPS I code (a return's load of
# ra right before jr ra).  The conversion keeps such a pair as the object
# holds it, or parts it; the converted code runs as GNU ld's link does.
	.data
	.globl	pr_rec
pr_rec:	.word	5, 6, 7
	.globl	pr_seen
pr_seen: .word	0
	.text
	.set	noreorder

# int pr_cas(int want, int put): compare-and-swap of pr_rec[2] (want ->
# put) as gcc -O2 writes it in a long procedure: the high half of pr_rec's
# address spilled to the frame before a call and reloaded right before the
# ll that adds the low half.  Returns the old word * 2 + 1 where it
# swapped, + 0 where not.
	.globl	pr_cas
	.ent	pr_cas
pr_cas:
	addiu	$sp, $sp, -32
	sw	$31, 28($sp)
	lui	$2, %hi(pr_rec)
	sw	$2, 20($sp)
	sw	$4, 24($sp)
	jal	pr_touch
	sw	$5, 16($sp)
	lw	$3, 24($sp)
	lw	$8, 16($sp)
	lw	$6, 20($sp)
	.set	push
	.set	mips2
	.set	noat
1:	ll	$5, %lo(pr_rec+8)($6)
	bne	$5, $3, 2f
	li	$4, 0
	move	$1, $8
	sc	$1, %lo(pr_rec+8)($6)
	beqz	$1, 1b
	li	$4, 1
	.set	pop
2:	sll	$2, $5, 1
	addu	$2, $2, $4
	lw	$31, 28($sp)
	addiu	$sp, $sp, 32
	jr	$31
	nop
	.end	pr_cas

# int pr_wait(int *p): *p + 3, the word read inside ".set mips2" and its
# register read at once (a load of an atomic's value).
	.globl	pr_wait
	.ent	pr_wait
pr_wait:
	.set	push
	.set	mips2
	lw	$2, 0($4)
	addiu	$2, $2, 3
	.set	pop
	jr	$31
	nop
	.end	pr_wait

# int pr_ret(int v): v + pr_seen after pr_touch (which counts its calls):
# MIPS I code whose return loads ra right before jr ra.
	.globl	pr_ret
	.ent	pr_ret
pr_ret:
	addiu	$sp, $sp, -24
	sw	$31, 20($sp)
	jal	pr_touch
	sw	$4, 16($sp)
	lw	$2, 16($sp)
	lui	$3, %hi(pr_seen)
	lw	$3, %lo(pr_seen)($3)
	nop
	addu	$2, $2, $3
	lw	$31, 20($sp)
	jr	$31
	addiu	$sp, $sp, 24
	.end	pr_ret

# void pr_touch(void): ++pr_seen.
	.ent	pr_touch
pr_touch:
	lui	$8, %hi(pr_seen)
	lw	$9, %lo(pr_seen)($8)
	nop
	addiu	$9, $9, 1
	jr	$31
	sw	$9, %lo(pr_seen)($8)
	.end	pr_touch
