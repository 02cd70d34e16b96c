# An address's high half spilled to a frame word above a local whose
# address a call is given (gcc -O2 keeps a high half so across the calls
# of a long procedure): the callee may write the local, not the spill
# slot, so after the call the reload still holds the high half in the
# original and the whole address in the converted code.  Once with the
# spill and the call in one block, once with the spill known only at the
# start of the block that calls.  (hp_data is global: the converted code
# takes its whole address from the GOT.)
	.set	noreorder
	.text

# int hp_run(int k): hp_data[0] + hp_data[2] + the two words hp_fill gave
# the locals (k * 3, then 3 where k is not 0, else 15).
	.globl	hp_run
	.ent	hp_run
hp_run:
	addiu	$sp, $sp, -40
	sw	$ra, 36($sp)
	sw	$s0, 28($sp)
	move	$s0, $a0
	lui	$v0, %hi(hp_data)
	sw	$v0, 32($sp)
	addiu	$a0, $sp, 16
	jal	hp_fill
	move	$a1, $s0
	lw	$v1, 32($sp)
	lw	$t0, 16($sp)
	lw	$v0, %lo(hp_data)($v1)
	li	$t1, 5
	beqz	$s0, 1f
	addu	$s0, $v0, $t0
	addiu	$t1, $t1, -4
1:	addiu	$a0, $sp, 20
	jal	hp_fill
	move	$a1, $t1
	lw	$v1, 32($sp)
	lw	$t0, 20($sp)
	addiu	$v1, $v1, %lo(hp_data)
	lw	$v0, 8($v1)
	addu	$s0, $s0, $t0
	addu	$v0, $v0, $s0
	lw	$ra, 36($sp)
	lw	$s0, 28($sp)
	jr	$ra
	addiu	$sp, $sp, 40
	.end	hp_run

# void hp_fill(int *p, int k): *p = k * 3.
	.ent	hp_fill
hp_fill:
	sll	$v0, $a1, 1
	addu	$v0, $v0, $a1
	sw	$v0, 0($a0)
	jr	$ra
	nop
	.end	hp_fill

	.data
	.align	2
	.globl	hp_data
hp_data:
	.word	1000, 2000, 30000
