# Values kept in argument registers and temporaries across a long call (a
# call through a register holding the address of a procedure of the same
# file) of a procedure that leaves them alone, as gcc -mlong-calls keeps
# them (-fipa-ra).  That procedure makes long calls itself, through a
# register set right before the call and through one set once for two
# calls, and each procedure's high halves in the delay slots of branches
# that test their register need free registers once converted: never the
# ones its callers keep.
	.set	noreorder
	.text

# static int lc_triple(int k): 3 * k; names v0 only.
	.ent	lc_triple
lc_triple:
	sll	$v0,$a0,1
	jr	$ra
	addu	$v0,$v0,$a0
	.end	lc_triple

# static int lc_walk(int k): 3 * k plus the eight words of lc_words, each
# loaded after a branch that tests the register the slot's high half sets;
# names v0, v1 and ra only (and what lc_triple names).
	.ent	lc_walk
lc_walk:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	lui	$v0,%hi(lc_triple)
	addiu	$v0,$v0,%lo(lc_triple)
	jalr	$v0
	nop
	move	$v1,$v0
	.irp	n,0,4,8,12,16,20,24,28
	beqz	$v0,1f
	lui	$v0,%hi(lc_words+\n)
1:	lw	$v0,%lo(lc_words+\n)($v0)
	nop
	addu	$v1,$v1,$v0
	.endr
	lw	$ra,20($sp)
	move	$v0,$v1
	jr	$ra
	addiu	$sp,$sp,24
	.end	lc_walk

# static int lc_twice(int k): lc_walk(k) + lc_walk(k + 1) through s0, set
# once (as gcc keeps a long call's address for a loop), plus the eight
# words as lc_walk reads them; names v0, v1, a0, ra (and what lc_walk
# names), and s0, s1, which it saves.
	.ent	lc_twice
lc_twice:
	addiu	$sp,$sp,-32
	sw	$ra,28($sp)
	sw	$s0,24($sp)
	sw	$s1,20($sp)
	lui	$s0,%hi(lc_walk)
	addiu	$s0,$s0,%lo(lc_walk)
	move	$s1,$a0
	jalr	$s0
	addiu	$a0,$a0,1
	move	$a0,$s1
	jalr	$s0
	move	$s1,$v0
	addu	$v1,$v0,$s1
	.irp	n,0,4,8,12,16,20,24,28
	beqz	$v0,1f
	lui	$v0,%hi(lc_words+\n)
1:	lw	$v0,%lo(lc_words+\n)($v0)
	nop
	addu	$v1,$v1,$v0
	.endr
	lw	$ra,28($sp)
	lw	$s0,24($sp)
	lw	$s1,20($sp)
	move	$v0,$v1
	jr	$ra
	addiu	$sp,$sp,32
	.end	lc_twice

# int lc_keep(int k): lc_twice(k) plus twelve constants held in a1-a3 and
# t0-t8 across the call: 6 * k + 387.
	.globl	lc_keep
	.ent	lc_keep
lc_keep:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	li	$a1,5
	li	$a2,7
	li	$a3,11
	li	$t0,13
	li	$t1,17
	li	$t2,19
	li	$t3,23
	li	$t4,29
	li	$t5,31
	li	$t6,37
	li	$t7,41
	li	$t8,43
	lui	$v0,%hi(lc_twice)
	addiu	$v0,$v0,%lo(lc_twice)
	jalr	$v0
	nop
	lw	$ra,20($sp)
	.irp	r,a1,a2,a3,t0,t1,t2,t3,t4,t5,t6,t7,t8
	addu	$v0,$v0,$\r
	.endr
	jr	$ra
	addiu	$sp,$sp,24
	.end	lc_keep

	.data
	.globl	lc_words
lc_words:
	.word	1, 2, 3, 4, 5, 6, 7, 8
