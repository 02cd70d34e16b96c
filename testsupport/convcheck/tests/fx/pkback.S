# A packed record written through a pointer word by word with swl/swr and
# copied on from there at once, as gcc -O1 writes it: the reorganizer moves
# the lwl/lwr of the third word above the swl/swr of the second, whose
# bytes they do not reach (swr writes from its address down).
	.set	noreorder
	.text

# int pb_copy(int v): *pb_p = {2, 0x1a75eb24c5a01e51, -6 + v, 17};
# pb_dst = *pb_p; return the sum of pb_dst's three words.
	.globl	pb_copy
	.ent	pb_copy
pb_copy:
	addiu	$t0, $a0, -6
	lui	$v0, %hi(pb_p)
	lw	$v0, %lo(pb_p)($v0)
	li	$v1, 2
	swl	$v1, 0($v0)
	swr	$v1, 3($v0)
	lui	$v1, 0xc5a0
	addiu	$v1, $v1, 0x1e51
	swl	$v1, 8($v0)
	swr	$v1, 11($v0)
	lui	$v1, 0x1a75
	ori	$v1, $v1, 0xeb24
	swl	$v1, 4($v0)
	swr	$v1, 7($v0)
	sb	$t0, 12($v0)
	li	$a3, 17
	sb	$a3, 13($v0)
	lui	$v1, %hi(pb_dst)
	lwl	$a2, 0($v0)
	nop
	lwr	$a2, 3($v0)
	lwl	$a1, 4($v0)
	nop
	lwr	$a1, 7($v0)
	lwl	$a0, 8($v0)
	nop
	lwr	$a0, 11($v0)
	sw	$a2, %lo(pb_dst)($v1)
	addiu	$v0, $v1, %lo(pb_dst)
	sw	$a1, 4($v0)
	sw	$a0, 8($v0)
	sb	$t0, 12($v0)
	sb	$a3, 13($v0)
	addu	$v0, $a0, $a1
	jr	$ra
	addu	$v0, $v0, $a2
	.end	pb_copy

	.data
	.globl	pb_src
	.globl	pb_dst
	.globl	pb_p
pb_src:	.space	16
pb_dst:	.space	16
pb_p:	.word	pb_src + 1
