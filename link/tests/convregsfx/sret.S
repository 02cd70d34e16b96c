# struct tally { int sum; float part; int n; int base; } sr_fill(int n, int base):
# the result's address comes in a0 and waits in v0 for the stores at the
# end; at holds n throughout.  The float arithmetic names $f2, whose field
# would name v0 in a general instruction.  Between, the high half of the
# far table goes into the register the branch tests, in its delay slot: a
# shared object loads that address through the GOT into a free register
# before the branch and copies it in the slot.
	.set	noreorder
	.set	noat
	.text
	.globl	sr_fill
	.ent	sr_fill
sr_fill:
	move	$v0,$a0
	move	$at,$a1
	mtc1	$a1,$f2
	nop
	cvt.s.w	$f2,$f2
	lui	$v1,%hi(sr_scale)
	lwc1	$f0,%lo(sr_scale)($v1)
	nop
	mul.s	$f4,$f0,$f2
	slti	$v1,$at,6
	beq	$v1,$zero,1f
	lui	$v1,%hi(sr_far)
	lui	$v1,%hi(sr_near)
	lw	$t1,%lo(sr_near)($v1)
	b	2f
	nop
1:	lw	$t1,%lo(sr_far)($v1)
2:	div.s	$f4,$f4,$f2
	addu	$t1,$t1,$a2
	sw	$t1,0($v0)
	swc1	$f4,4($v0)
	sw	$at,8($v0)
	jr	$ra
	sw	$a2,12($v0)
	.end	sr_fill

	.data
	.align	2
sr_scale:
	.float	2.5
sr_near:
	.word	1000
sr_far:
	.word	7000
