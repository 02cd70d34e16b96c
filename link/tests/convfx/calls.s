# Calls through registers: jalr on t0 and on t9 to global procedures whose
# converted entries compute gp from t9.  A procedure's address comes from
# the bal just before it, so the text carries no relocation.  Exits
# 4 * 3 + 2 * 50 = 112.
	.set	noreorder
	.text
	.globl	__start
	.ent	__start
__start:
	bal	Lcaller
	nop
	move	$a0, $v0
	li	$v0, 4001
	syscall
	.end	__start

	.ent	caller
caller:
Lcaller:
	addiu	$sp, $sp, -32
	sw	$ra, 28($sp)
	sw	$s0, 24($sp)
	bal	Lget_down
	nop
	move	$t0, $v0
	li	$s0, 4
	move	$v0, $zero
	jalr	$t0
	move	$a0, $s0
	sw	$v0, 20($sp)
	bal	Lget_twice
	nop
	move	$t9, $v0
	jalr	$t9
	li	$a0, 50
	lw	$t1, 20($sp)
	nop
	addu	$v0, $v0, $t1
	lw	$s0, 24($sp)
	lw	$ra, 28($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 32
	.end	caller

# get_down(): v0 = the address of down, which follows the bal's delay slot.
	.ent	get_down
get_down:
Lget_down:
	move	$t2, $ra
	bal	6f
	nop
	.end	get_down

# down(a0, v0): v0 + 3 * a0, looping back to its own entry.
	.globl	down
	.ent	down
down:
Ldown:
	move	$t3, $gp
	addiu	$v0, $v0, 3
	addiu	$a0, $a0, -1
	bgtz	$a0, Ldown
	nop
	jr	$ra
	nop
	.end	down

	.ent	ret_down
ret_down:
6:	move	$v0, $ra
	move	$ra, $t2
	jr	$ra
	nop
	.end	ret_down

	.ent	get_twice
get_twice:
Lget_twice:
	move	$t2, $ra
	bal	7f
	nop
	.end	get_twice

# twice(a0): 2 * a0 through a frame slot.
	.globl	twice
	.ent	twice
twice:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	sw	$a0, 24($sp)
	lw	$t0, 24($sp)
	nop
	addu	$v0, $t0, $t0
	lw	$ra, 20($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 24
	.end	twice

	.ent	ret_twice
ret_twice:
7:	move	$v0, $ra
	move	$ra, $t2
	jr	$ra
	nop
	.end	ret_twice

	.data
	.globl	__rld_obj_head
__rld_obj_head:
	.word	0
