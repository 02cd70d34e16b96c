# Branch-likely words inside ".set mips2" in a MIPS I object: each delay
# slot runs only when its branch is taken.  Every procedure sets v0 before
# the branch and changes it (or the register the other way reads) in the
# slot: a slot that also ran on the way that does not branch shows in the
# result.
	.data
	.globl	tab_a
tab_a:	.word	11, 12
	.globl	tab_b
tab_b:	.word	21, 22
	.text
	.set	noreorder

# int lk_beql(int a, int b): a == b ? a + b + 78 : a + b (slot: v0 += 77)
	.globl	lk_beql
	.ent	lk_beql
lk_beql:
	addu	$2, $4, $5
	.set	push
	.set	mips2
	beql	$4, $5, 1f
	addiu	$2, $2, 77
	.set	pop
	jr	$31
	nop
1:	jr	$31
	addiu	$2, $2, 1
	.end	lk_beql

# int lk_bnel(int a, int b): a != b ? 2a + 1 : a (slot: v0 = a + a)
	.globl	lk_bnel
	.ent	lk_bnel
lk_bnel:
	move	$2, $4
	.set	push
	.set	mips2
	bnel	$4, $5, 1f
	addu	$2, $4, $4
	.set	pop
	jr	$31
	nop
1:	jr	$31
	addiu	$2, $2, 1
	.end	lk_bnel

# The one-register forms, with a the register tested: v0 = 100 + a, the
# slot adds 1000, the taken way 1 more.
	.macro	one name, insn
	.globl	\name
	.ent	\name
\name:
	addiu	$2, $4, 100
	.set	push
	.set	mips2
	\insn	$4, 1f
	addiu	$2, $2, 1000
	.set	pop
	jr	$31
	nop
1:	jr	$31
	addiu	$2, $2, 1
	.end	\name
	.endm
	one	lk_blezl, blezl
	one	lk_bgtzl, bgtzl
	one	lk_bltzl, bltzl
	one	lk_bgezl, bgezl

# The floating-point condition: a == b compared as singles.
	.macro	fp name, insn
	.globl	\name
	.ent	\name
\name:
	mtc1	$4, $f0
	mtc1	$5, $f2
	nop
	cvt.s.w	$f0, $f0
	cvt.s.w	$f2, $f2
	li	$2, 5
	c.eq.s	$f0, $f2
	nop
	.set	push
	.set	mips2
	\insn	1f
	addiu	$2, $2, 40
	.set	pop
	jr	$31
	nop
1:	jr	$31
	addiu	$2, $2, 1
	.end	\name
	.endm
	fp	lk_bc1tl, bc1tl
	fp	lk_bc1fl, bc1fl

# A high half in the slot, of another symbol than the one the other way
# reads through the same register (gcc -march=mips2 -O2 writes it):
# a == 10 ? tab_b[1] : tab_a[1].
	.globl	lk_hi
	.ent	lk_hi
lk_hi:
	lui	$3, %hi(tab_a)
	addiu	$3, $3, %lo(tab_a)
	li	$2, 10
	.set	push
	.set	mips2
	beql	$4, $2, 1f
	lui	$3, %hi(tab_b)
	.set	pop
	lw	$2, 4($3)
	jr	$31
	nop
1:	addiu	$3, $3, %lo(tab_b)
	lw	$2, 4($3)
	jr	$31
	nop
	.end	lk_hi

# A loop closed by a branch-likely whose slot counts the passes taken:
# n > 0 ? 3 * (n - 1) + n : 0 ... v0 = 0; a0 = n; loop: a0 -= 1, v0 += 1;
# bnezl a0 back, slot v0 += 3.
	.globl	lk_loop
	.ent	lk_loop
lk_loop:
	move	$2, $0
	blez	$4, 2f
	nop
1:	addiu	$4, $4, -1
	addiu	$2, $2, 1
	.set	push
	.set	mips2
	bnezl	$4, 1b
	addiu	$2, $2, 3
	.set	pop
2:	jr	$31
	nop
	.end	lk_loop

# A global's word read in the slot (its address from the GOT in a shared
# object), the other way keeping v0: a > 0 ? tab_b[0] + 1 : -a.
	.globl	lk_load
	.ent	lk_load
lk_load:
	subu	$2, $0, $4
	lui	$3, %hi(tab_b)
	.set	push
	.set	mips2
	bgtzl	$4, 1f
	lw	$2, %lo(tab_b)($3)
	.set	pop
	jr	$31
	nop
1:	jr	$31
	addiu	$2, $2, 1
	.end	lk_load
