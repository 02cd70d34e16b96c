# A procedure whose call-frame program describes a frame of 48 bytes while
# its code makes one of 32: the conversion grows the frame it finds, so the
# table cannot follow it.
        .text
        .globl  mismatch
        .ent    mismatch
        .type   mismatch, @function
mismatch:
        .cfi_startproc
        .set    noreorder
        addiu   $sp, $sp, -32
        .cfi_def_cfa_offset 48
        sw      $31, 28($sp)
        .cfi_offset 31, -20
        jal     puts
        nop
        lw      $31, 28($sp)
        nop
        jr      $31
        addiu   $sp, $sp, 32
        .set    reorder
        .cfi_endproc
        .end    mismatch
        .globl  main
main:
        j       mismatch
        nop
