# Entry of a converted program: gp comes from the entry prologue the
# conversion gives a procedure that names it; main is reached by jal.
        .text
        .globl  __start
        .ent    __start
__start:
        .set    noreorder
        addiu   $sp, $sp, -32
        addu    $28, $28, $0
        jal     main
        nop
        move    $a0, $v0
        li      $v0, 4001
        syscall
        .end    __start
        .data
        .globl  __rld_obj_head
__rld_obj_head:
        .word   0
