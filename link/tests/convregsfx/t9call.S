# Values kept in t9 across calls of procedures that leave t9 alone, as gcc
# -O2 keeps them (-fipa-ra), where the conversion's own call sequences and
# gp set-ups change t9: t9 loaded right before a call, and set in the call's
# delay slot by the high half of an address (of this file's own data, and
# of a global table), by a load, by the low half of an address whose high
# half t9 holds, and from a register the callee leaves alone.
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

# int t9c_slot_lo(int k): inner() + t9c_rows[k], the rows' low half added
# to t9 in the delay slot of the call (the high half set before it).
	.globl	t9c_slot_lo
	.ent	t9c_slot_lo
t9c_slot_lo:
	addiu	$sp,$sp,-24
	sw	$ra,20($sp)
	sw	$s0,16($sp)
	move	$s0,$a0
	lui	$t9,%hi(t9c_rows)
	jal	t9c_inner
	addiu	$t9,$t9,%lo(t9c_rows)
	sll	$s0,$s0,2
	addu	$t9,$t9,$s0
	lw	$t9,0($t9)
	lw	$ra,20($sp)
	lw	$s0,16($sp)
	addu	$v0,$v0,$t9
	jr	$ra
	addiu	$sp,$sp,24
	.end	t9c_slot_lo

# int t9c_slot_kept(int k): bump() + bump() + t9c_table[k], the table's
# high half set in t2 in one call's delay slot (t9c_bump leaves t2 alone),
# its address formed into t9 from t2 in the next call's.
	.globl	t9c_slot_kept
	.ent	t9c_slot_kept
t9c_slot_kept:
	addiu	$sp,$sp,-32
	sw	$ra,28($sp)
	sw	$s0,24($sp)
	sw	$s1,20($sp)
	move	$s0,$a0
	jal	t9c_bump
	lui	$t2,%hi(t9c_table)
	move	$s1,$v0
	jal	t9c_bump
	addiu	$t9,$t2,%lo(t9c_table)
	sll	$s0,$s0,2
	addu	$t9,$t9,$s0
	lw	$t9,0($t9)
	addu	$v0,$v0,$s1
	lw	$ra,28($sp)
	lw	$s0,24($sp)
	lw	$s1,20($sp)
	addu	$v0,$v0,$t9
	jr	$ra
	addiu	$sp,$sp,32
	.end	t9c_slot_kept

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
