# Program entry of a dynamic test program without a C library: set gp,
# call main, exit with its result.  __rld_obj_head is the word the
# run-time linker stores its map into.
        .text
        .globl  __start
        .ent    __start
__start:
        .set    noreorder
        lui     $gp, %hi(_gp)
        addiu   $gp, $gp, %lo(_gp)
        addiu   $sp, $sp, -32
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
