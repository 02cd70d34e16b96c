# Program entry of a dynamic test program whose calls reach shared objects
# through their stubs: gp comes from two words the test fills in with _gp
# after the link (a relocated %hi/%lo pair would need the conversion of
# non-PIC code), and setgp sets it again after each such call, since the
# run-time linker's resolver returns with its own gp.
        .text
        .globl  __start
        .ent    __start
__start:
        .set    noreorder
        lui     $gp, 0
        addiu   $gp, $gp, 0
        addiu   $sp, $sp, -32
        jal     main
        nop
        move    $a0, $v0
        li      $v0, 4001
        syscall
        .end    __start
        .globl  setgp
        .ent    setgp
setgp:
        lui     $gp, 0
        jr      $ra
        addiu   $gp, $gp, 0
        .end    setgp
        .data
        .globl  __rld_obj_head
__rld_obj_head:
        .word   0
