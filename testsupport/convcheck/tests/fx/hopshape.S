# gcc's own jump threading without optimisation: "b L2; nop; L1: ...;
# b out; nop; L2: bnez v0,L1", L1 just past the first b's delay slot: the
# same words as a far branch's hop, but the original's own branches.
	.set	noreorder
	.text

# int hs_pick(int k): 7 when k is not 0, else 3.
	.globl	hs_pick
	.ent	hs_pick
hs_pick:
	addiu	$sp, $sp, -8
	sw	$a0, 0($sp)
	lw	$v0, 0($sp)
	nop
	b	2f
	nop
1:	li	$v0, 7
	b	3f
	nop
2:	bnez	$v0, 1b
	nop
	li	$v0, 3
3:	jr	$ra
	addiu	$sp, $sp, 8
	.end	hs_pick
