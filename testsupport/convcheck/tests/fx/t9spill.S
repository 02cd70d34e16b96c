# t9 stored before the procedure sets it, as gcc -O2 spills a variable
# whose first value no path reads: a procedure whose address is taken and
# which reaches global data, so that its converted entry gives t9 a value
# of its own.
	.set	noreorder
	.text

# int ts_add(int k): ts_data + k; the word at 0(sp) holds t9 as found.
	.globl	ts_add
	.ent	ts_add
ts_add:
	addiu	$sp, $sp, -8
	sw	$t9, 0($sp)
	lui	$v0, %hi(ts_data)
	lw	$v0, %lo(ts_data)($v0)
	nop
	addu	$v0, $v0, $a0
	jr	$ra
	addiu	$sp, $sp, 8
	.end	ts_add

	.data
	.align	2
	.globl	ts_data
ts_data:
	.word	700
