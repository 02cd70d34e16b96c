# An unaligned word read with lwl/lwr into a register that held a local's
# address: the pair leaves nothing of that address (big-endian).
	.set	noreorder
	.text

# int ur_get(int k): k + the word at ur_rec + 1 (0x11223344), read after
# a call, into the register that held k's frame word's address.
	.globl	ur_get
	.ent	ur_get
ur_get:
	addiu	$sp, $sp, -40
	sw	$ra, 36($sp)
	jal	ur_note
	sw	$a0, 16($sp)
	addiu	$t1, $sp, 16
	lw	$v0, 0($t1)
	lui	$t0, %hi(ur_rec)
	lwl	$t1, %lo(ur_rec+1)($t0)
	lwr	$t1, %lo(ur_rec+4)($t0)
	lw	$ra, 36($sp)
	addu	$v0, $v0, $t1
	jr	$ra
	addiu	$sp, $sp, 40
	.end	ur_get

	.ent	ur_note
ur_note:
	jr	$ra
	nop
	.end	ur_note

	.data
	.globl	ur_rec
ur_rec:
	.byte	9, 0x11, 0x22, 0x33, 0x44, 0
