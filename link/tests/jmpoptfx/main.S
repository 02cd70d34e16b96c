# The jump optimisation's program: jumps whose delay slots hold nops, one
# to a procedure starting with a branch, one with a busy slot, one to a
# place outside the text.  It prints "CJC\n" and exits with 0.
        .set    noreorder
        .text
        .globl  __start
        .ent    __start
__start:
        lui     $s7, %hi(buf)
        addiu   $s7, $s7, %lo(buf)
        jal     f_addiu
        nop
        addiu   $t0, $v0, 0x40
        sb      $t0, 0($s7)
        jal     f_branch
        nop
        addiu   $t0, $v0, 0x40
        sb      $t0, 1($s7)
        jal     f_addiu
        addiu   $v0, $zero, 9
        addiu   $t0, $v0, 0x40
        sb      $t0, 2($s7)
        j       tail
        nop
back:
        addiu   $t0, $zero, 10
        sb      $t0, 3($s7)
        addiu   $v0, $zero, 4004
        addiu   $a0, $zero, 1
        addu    $a1, $s7, $zero
        addiu   $a2, $zero, 4
        syscall
        addiu   $v0, $zero, 4001
        addiu   $a0, $zero, 0
        syscall
        jal     datum
        nop
tail:
        lui     $t1, 1
        j       back
        nop
        .end    __start

        .section .rodata
datum:  .word   0

        .data
buf:    .space  16
