# An address's high half and its whole address spilled to words of the home
# area (the 16 bytes at sp a callee may use: gcc -O2 spills there in a
# procedure that calls nothing), reloaded in a later block after a store
# through a pointer that is no frame address.  The store cannot reach the
# compiler's own words, so the reloads still hold the high half (the
# whole address in the converted code, which takes it from the GOT) and
# the whole address.  (hh_data is global.)
	.set	noreorder
	.text

# int hh_run(int *p, int k): *p = k where k is not 0, else 5; then
# hh_data[0] + hh_data[2].
	.globl	hh_run
	.ent	hh_run
hh_run:
	addiu	$sp, $sp, -24
	lui	$v0, %hi(hh_data)
	addiu	$v0, $v0, %lo(hh_data)
	sw	$v0, 4($sp)
	lui	$v1, %hi(hh_data+8)
	sw	$v1, 8($sp)
	bnez	$a1, 1f
	move	$t2, $a1
	li	$t2, 5
1:	sw	$t2, 0($a0)
	lw	$t0, 4($sp)
	lw	$t1, 8($sp)
	lw	$v0, 0($t0)
	lw	$t1, %lo(hh_data+8)($t1)
	nop
	addu	$v0, $v0, $t1
	jr	$ra
	addiu	$sp, $sp, 24
	.end	hh_run

	.data
	.align	2
	.globl	hh_data
hh_data:
	.word	1000, 2000, 30000
