# Values kept in t9 across calls of procedures that leave t9 alone, as gcc
# -O2 keeps them (-fipa-ra), where the conversion's own call sequences and
# gp set-ups change t9: t9 loaded right before a call, and set in the call's
# delay slot by the high half of an address (of this file's own data, and
# of a global table) and by a load.
	.set	noreorder
	.text

# int t9c_bump(void): ++t9c_count; names v0 and v1 only.
	.globl	t9c_bump
	.ent	t9c_bump
t9c_bump:
	lui	$v1,%hi(t9c_count)
	lw	$v0,%lo(t9c_count)($v1)
	nop
	addiu	$v0,$v0,1
	jr	$ra
	sw	$v0,%lo(t9c_count)($v1)
	.end	t9c_bump

# static int inner(void): t9c_bump() + 100.
	.ent	t9c_inner
t9c_inner:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	jal	t9c_bump
	nop
	lw	$ra,20($sp)
	addiu	$v0,$v0,100
	jr	$ra
	addiu	$sp,$sp,24
	.end	t9c_inner

# int t9c_load(void): t9c_half, loaded into t9 right before the call, plus
# what t9c_bump returns.
	.globl	t9c_load
	.ent	t9c_load
t9c_load:
	lui	$v0,%hi(t9c_half)
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	lhu	$t9,%lo(t9c_half)($v0)
	jal	t9c_bump
	nop
	lw	$ra,20($sp)
	addu	$v0,$v0,$t9
	jr	$ra
	addiu	$sp,$sp,24
	.end	t9c_load

# int t9c_slot_own(int k): inner() + t9c_rows[k], the rows' high half set in
# the delay slot of the call of the static procedure.
	.globl	t9c_slot_own
	.ent	t9c_slot_own
t9c_slot_own:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	sw	$s0,16($sp)
	move	$s0,$a0
	jal	t9c_inner
	lui	$t9,%hi(t9c_rows)
	sll	$s0,$s0,2
	addu	$t9,$t9,$s0
	lw	$t9,%lo(t9c_rows)($t9)
	lw	$ra,20($sp)
	lw	$s0,16($sp)
	addu	$v0,$v0,$t9
	jr	$ra
	addiu	$sp,$sp,24
	.end	t9c_slot_own

# int t9c_slot_global(int k): t9c_bump() + t9c_table[k], the global
# table's high half set in the delay slot of the call.
	.globl	t9c_slot_global
	.ent	t9c_slot_global
t9c_slot_global:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	sw	$s0,16($sp)
	move	$s0,$a0
	jal	t9c_bump
	lui	$t9,%hi(t9c_table)
	sll	$s0,$s0,2
	addu	$t9,$t9,$s0
	lw	$t9,%lo(t9c_table)($t9)
	lw	$ra,20($sp)
	lw	$s0,16($sp)
	addu	$v0,$v0,$t9
	jr	$ra
	addiu	$sp,$sp,24
	.end	t9c_slot_global

# int t9c_slot_load(const int *p): inner() + p[1], loaded into t9 in the
# call's delay slot.
	.globl	t9c_slot_load
	.ent	t9c_slot_load
t9c_slot_load:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	sw	$s0,16($sp)
	move	$s0,$a0
	jal	t9c_inner
	lw	$t9,4($s0)
	lw	$ra,20($sp)
	lw	$s0,16($sp)
	addu	$v0,$v0,$t9
	jr	$ra
	addiu	$sp,$sp,24
	.end	t9c_slot_load

	.data
	.align	2
	.globl	t9c_count
t9c_count:
	.word	0
	.globl	t9c_table
t9c_table:
	.word	11, 22, 33, 44
t9c_rows:
	.word	5000, 6000, 7000, 8000
t9c_half:
	.half	4321
