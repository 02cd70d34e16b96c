/* A start routine of a program's own: it rounds the stack it is given down
   to a double word before making room for its callees' argument area, calls
   main and hands main's result to exit; it never returns. */
        .text
        .set    noreorder
        .globl  __start
        .ent    __start
__start:
        lui     $28, %hi(_gp)
        addiu   $28, $28, %lo(_gp)
        addiu   $9, $0, -8
        and     $29, $29, $9
        addiu   $29, $29, -24
        jal     main
        nop
        jal     exit
        move    $4, $2
        .end    __start
