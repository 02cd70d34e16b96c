# Two procedures that are not global: the first makes a frame, takes the
# second's address and jumps to it with the frame released in the jump's
# delay slot; the second is a leaf with a frame of its own.  Nothing but
# the symbol table tells where the first ends.  tails_run(x) = x + 7.
	.set	noreorder
	.text
	.globl	tails_run
	.ent	tails_run
	.type	tails_run, @function
tails_run:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	jal	tail_first
	nop
	lw	$ra, 20($sp)
	nop
	jr	$ra
	addiu	$sp, $sp, 24
	.end	tails_run

	.ent	tail_first
	.type	tail_first, @function
tail_first:
	addiu	$sp, $sp, -48
	lui	$5, %hi(tail_second)
	addiu	$5, $5, %lo(tail_second)
	j	tail_second
	addiu	$sp, $sp, 48
	.end	tail_first

	.ent	tail_second
	.type	tail_second, @function
tail_second:
	addiu	$sp, $sp, -24
	addiu	$2, $4, 7
	jr	$31
	addiu	$sp, $sp, 24
	.end	tail_second
