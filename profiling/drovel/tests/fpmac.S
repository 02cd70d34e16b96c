# A loop of known trip count around a double multiply whose product the
# next instruction adds: no C library, exits with status 0.
        .text
        .globl  __start
        .ent    __start
__start:
        .set    noreorder
        lui     $t0, %hi(vals)
        addiu   $t0, $t0, %lo(vals)
        ldc1    $f0, 0($t0)
        ldc1    $f2, 8($t0)
        ldc1    $f8, 16($t0)
        li      $t1, 7
loop:
        mul.d   $f4, $f0, $f2
        add.d   $f6, $f4, $f8
        addiu   $t1, $t1, -1
        bne     $t1, $zero, loop
        nop
        sdc1    $f6, 24($t0)
        li      $a0, 0
        li      $v0, 4001
        syscall
        .end    __start

        .data
        .align  3
vals:   .double 1.5, 2.0, 0.25, 0.0
