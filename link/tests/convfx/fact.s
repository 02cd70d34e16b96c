# Factorial of 5 by recursion, a frame whose stack slots lie around the gp
# slot, and a frame allocated in a branch's delay slot.  Every call is a bal
# to a local label, so the text carries no relocation.  Exits 120 + 24 + 10
# = 154.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	bal	Lfact
	li	$a0, 5
	move	$s0, $v0
	bal	Lslots
	nop
	addu	$s0, $s0, $v0
	bal	Ldslot
	li	$a0, 5
	addu	$a0, $s0, $v0
	li	$v0, 4001
	syscall
	.end	__start

# fact(a0): a frame saving $ra and the argument.
	.globl	fact
	.ent	fact
fact:
Lfact:
	.frame	$sp, 32, $31
	.mask	0x80000000, -4
	addiu	$sp, $sp, -32
	sw	$ra, 28($sp)
	sw	$a0, 32($sp)
	blez	$a0, 1f
	li	$v0, 1
	bal	Lfact
	addiu	$a0, $a0, -1
	lw	$a0, 32($sp)
	nop
	mult	$v0, $a0
	mflo	$v0
1:	lw	$ra, 28($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 32
	.end	fact

# slots(): $ra saved at 20, so the gp slot is 24; returns 11 + 13 when the
# words stored at 28 and -8 and the saved $ra read back.
	.ent	slots
slots:
Lslots:
	addiu	$sp, $sp, -32
	sw	$ra, 20($sp)
	li	$t0, 11
	sw	$t0, 28($sp)
	li	$t0, 13
	sw	$t0, -8($sp)
	bgez	$sp, 2f
	nop
	lw	$t1, 0x7ff0($sp)
2:	lw	$t0, 28($sp)
	lw	$t1, -8($sp)
	lw	$t2, 20($sp)
	addu	$v0, $t0, $t1
	subu	$t2, $t2, $ra
	addu	$v0, $v0, $t2
	lw	$ra, 20($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 32
	.end	slots

# dslot(a0): the frame is allocated in the delay slot of the first branch;
# returns 2 * a0 through a frame slot.
	.ent	dslot
dslot:
Ldslot:
	b	3f
	addiu	$sp, $sp, -32
3:	sw	$ra, 28($sp)
	addu	$t0, $a0, $a0
	sw	$t0, 24($sp)
	lw	$v0, 24($sp)
	lw	$ra, 28($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 32
	.end	dslot

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
