# Entry of the same program linked statically by GNU ld: gp from _gp.
        .text
        .globl  __start
        .ent    __start
__start:
        .set    noreorder
        lui     $28, %hi(_gp)
        addiu   $28, $28, %lo(_gp)
        addiu   $sp, $sp, -32
        jal     main
        nop
        move    $a0, $v0
        li      $v0, 4001
        syscall
        .end    __start
