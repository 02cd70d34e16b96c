# A frame description whose CIE gives an LSDA pointer (absolute, four
# bytes) and whose own pointer is 0 with no relocation: no LSDA.
	.text
	.set noreorder
	.globl f
	.type f,@function
	.ent f
f:
	.cfi_startproc
	.cfi_personality 0x80,DW.ref.__gcc_personality_v0
	.cfi_lsda 0x0,0
	addiu $sp,$sp,-24
	.cfi_def_cfa_offset 24
	sw $31,20($sp)
	.cfi_offset 31,-4
	jal ext
	nop
	lw $31,20($sp)
	nop
	jr $31
	addiu $sp,$sp,24
	.cfi_endproc
	.end f
	.size f,.-f
	.hidden DW.ref.__gcc_personality_v0
	.weak DW.ref.__gcc_personality_v0
	.section .data.DW.ref.__gcc_personality_v0,"awG",@progbits,DW.ref.__gcc_personality_v0,comdat
	.align 2
	.type DW.ref.__gcc_personality_v0, @object
	.size DW.ref.__gcc_personality_v0, 4
DW.ref.__gcc_personality_v0:
	.word __gcc_personality_v0
