# Landing pads laid out where the code before them runs without the frame,
# each reading a word of the frame above the return address's save (the
# conversion's gp slot goes between them, so the word moves):
#   pd_quick  returns early without a frame; its pad follows that return;
#   pd_late   makes its frame in a block at its end (gcc's reordered
#             layout); its pad and the epilogue come first, right after the
#             jump to that block.
# pd_quick(k) calls pd_late(k), which calls pd_throw(k); each keeps
# 10k + 2 (pd_quick) or 10k + 1 (pd_late) in that word, and its pad gives
# the word's address to pd_note before the unwinding goes on.
        .text
        .set    noreorder
        .set    nomacro

        .globl  pd_quick
        .ent    pd_quick
        .type   pd_quick, @function
pd_quick:
        .cfi_startproc
        .cfi_personality 0x80,DW.ref.__gcc_personality_v0
        .cfi_lsda 0,.Lq_lsda
        beq     $4, $0, .Lq_quick
        nop
        addiu   $29, $29, -32
        .cfi_def_cfa_offset 32
        sw      $31, 20($29)
        sw      $16, 16($29)
        .cfi_offset 31, -12
        .cfi_offset 16, -16
        sll     $2, $4, 3
        sll     $3, $4, 1
        addu    $2, $2, $3
        addiu   $2, $2, 2
        sw      $2, 28($29)
.Lq_call:
        jal     pd_late
        nop
.Lq_call_end:
        lw      $3, 28($29)
        lw      $31, 20($29)
        lw      $16, 16($29)
        addu    $2, $2, $3
        addiu   $29, $29, 32
        .cfi_remember_state
        .cfi_def_cfa_offset 0
        .cfi_restore 16
        .cfi_restore 31
        jr      $31
        nop
.Lq_quick:
        jr      $31
        move    $2, $0
        .cfi_restore_state
.Lq_pad:
        move    $16, $4
        addiu   $4, $29, 28
        jal     pd_note
        nop
        jal     _Unwind_Resume
        move    $4, $16
        .cfi_endproc
        .end    pd_quick
        .size   pd_quick, .-pd_quick

        .globl  pd_late
        .ent    pd_late
        .type   pd_late, @function
pd_late:
        .cfi_startproc
        .cfi_personality 0x80,DW.ref.__gcc_personality_v0
        .cfi_lsda 0,.Ll_lsda
        b       .Ll_make
        nop
        .cfi_def_cfa_offset 32
        .cfi_offset 31, -12
        .cfi_offset 16, -16
.Ll_pad:
        move    $16, $4
        addiu   $4, $29, 28
        jal     pd_note
        nop
        jal     _Unwind_Resume
        move    $4, $16
.Ll_ret:
        lw      $31, 20($29)
        lw      $16, 16($29)
        addiu   $29, $29, 32
        .cfi_def_cfa_offset 0
        .cfi_restore 16
        .cfi_restore 31
        jr      $31
        nop
.Ll_make:
        addiu   $29, $29, -32
        .cfi_def_cfa_offset 32
        sw      $31, 20($29)
        sw      $16, 16($29)
        .cfi_offset 31, -12
        .cfi_offset 16, -16
        sll     $2, $4, 3
        sll     $3, $4, 1
        addu    $2, $2, $3
        addiu   $2, $2, 1
        sw      $2, 28($29)
.Ll_call:
        jal     pd_throw
        nop
.Ll_call_end:
        lw      $2, 28($29)
        b       .Ll_ret
        nop
        .cfi_endproc
        .end    pd_late
        .size   pd_late, .-pd_late

        .section .gcc_except_table,"a",@progbits
        .align  2
.Lq_lsda:
        .byte   0xff            # landing pads from the procedure's start
        .byte   0xff            # no type table
        .byte   0x1             # call sites in uleb128
        .uleb128 .Lq_sites_end - .Lq_sites
.Lq_sites:
        .uleb128 .Lq_call - pd_quick
        .uleb128 .Lq_call_end - .Lq_call
        .uleb128 .Lq_pad - pd_quick
        .uleb128 0              # a cleanup
.Lq_sites_end:
.Ll_lsda:
        .byte   0xff
        .byte   0xff
        .byte   0x1
        .uleb128 .Ll_sites_end - .Ll_sites
.Ll_sites:
        .uleb128 .Ll_call - pd_late
        .uleb128 .Ll_call_end - .Ll_call
        .uleb128 .Ll_pad - pd_late
        .uleb128 0
.Ll_sites_end:

        .hidden DW.ref.__gcc_personality_v0
        .weak   DW.ref.__gcc_personality_v0
        .section .data.DW.ref.__gcc_personality_v0,"awG",@progbits,DW.ref.__gcc_personality_v0,comdat
        .align  2
        .type   DW.ref.__gcc_personality_v0, @object
        .size   DW.ref.__gcc_personality_v0, 4
DW.ref.__gcc_personality_v0:
        .word   __gcc_personality_v0
        .section .note.GNU-stack,"",@progbits
