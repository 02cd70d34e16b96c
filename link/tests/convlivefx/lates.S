# A procedure whose frame is made before a division's check for zero and
# whose return address is saved after it (gcc -O2 schedules SQLite's code
# so), calling a procedure compiled without optimisation, which keeps its
# register argument in the caller's home area at 0(sp), and reading a
# global after the call.
	.set	noreorder
	.text

# int sw_late(int x, int d): -1 for d <= 0 (without a frame), else
# x % d + narrow1(x % d) + gvalue.
	.globl	sw_late
	.ent	sw_late
sw_late:
	blez	$a1,2f
	nop
	addiu	$sp,$sp,-24
	bnez	$a1,1f
	divu	$zero,$a0,$a1
	break	7
1:	sw	$ra,20($sp)
	sw	$s0,16($sp)
	mfhi	$s0
	jal	narrow1
	move	$a0,$s0
	lui	$v1,%hi(gvalue)
	lw	$v1,%lo(gvalue)($v1)
	addu	$v0,$v0,$s0
	addu	$v0,$v0,$v1
	lw	$ra,20($sp)
	lw	$s0,16($sp)
	jr	$ra
	addiu	$sp,$sp,24
2:	jr	$ra
	li	$v0,-1
	.end	sw_late
