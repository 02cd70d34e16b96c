# A tail jump to a procedure of the same object with an address's high half
# left in an argument register the callee does not read (gcc -Os's atomics
# code): the high half is set once, its low half added at each use, kept
# across a call of the same procedure (which gcc knows leaves it alone),
# and still there at the jump that ends the procedure.
	.set	noreorder
	.text

# th_acc = th_acc * 3 + k; only a0 is an argument.
	.ent	th_mix
th_mix:
	lui	$a1, %hi(th_acc)
	lw	$v0, %lo(th_acc)($a1)
	nop
	sll	$v1, $v0, 1
	addu	$v0, $v0, $v1
	addu	$v0, $v0, $a0
	jr	$ra
	sw	$v0, %lo(th_acc)($a1)
	.end	th_mix

# void th_step(int k): th_mix(k + th_flag); th_flag = 0; th_mix(th_cell).
	.globl	th_step
	.ent	th_step
th_step:
	addiu	$sp, $sp, -24
	sw	$ra, 20($sp)
	lui	$a2, %hi(th_flag)
	lbu	$a3, %lo(th_flag)($a2)
	jal	th_mix
	addu	$a0, $a0, $a3
	sb	$zero, %lo(th_flag)($a2)
	lui	$v0, %hi(th_cell)
	lw	$ra, 20($sp)
	lw	$a0, %lo(th_cell)($v0)
	j	th_mix
	addiu	$sp, $sp, 24
	.end	th_step

	.data
	.align	2
	.globl	th_acc
th_acc:
	.word	1
	.globl	th_cell
th_cell:
	.word	1000
	.globl	th_flag
th_flag:
	.byte	5
