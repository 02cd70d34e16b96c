# Frames the conversion follows along the flow, in shapes gcc writes:
#   st_li    a frame made in two steps whose second step's size li loads
#            (the assembler writes it as addiu $3,$0,7248);
#   tt_show  p(f, name of op) for op 0..2 through a jump table, else
#            p(f, "other\n") as a tail call through t9 with the frame
#            released in the jump's delay slot; as gcc -Os lays out a large
#            switch, the range check follows the table's dispatch and the
#            tail call is its fall-through.
        .set    noreorder
        .text
        .globl  st_li
        .ent    st_li
st_li:  addiu   $sp, $sp, -32752
        sw      $ra, 32748($sp)
        li      $3, 7248
        subu    $sp, $sp, $3
        sw      $4, 16($sp)
        lw      $2, 16($sp)
        li      $3, 7248
        addu    $sp, $sp, $3
        lw      $ra, 32748($sp)
        addiu   $2, $2, 1
        jr      $ra
        addiu   $sp, $sp, 32752
        .end    st_li

        .globl  tt_show
        .ent    tt_show
tt_show:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s1, 24($sp)
        sw      $s0, 20($sp)
        move    $s0, $a1
        move    $s1, $a2
        b       2f
        move    $v0, $a0
1:      lui     $a0, %hi(tt_table)
        addiu   $a0, $a0, %lo(tt_table)
        addu    $v0, $a0, $v0
        lw      $v0, 0($v0)
        nop
        jr      $v0
        nop
2:      sltiu   $a0, $v0, 3
        bnez    $a0, 1b
        sll     $v0, $v0, 2
        lui     $a1, %hi(tt_other)
        addiu   $a1, $a1, %lo(tt_other)
        move    $a0, $s1
        move    $t9, $s0
        lw      $ra, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        jr      $t9
        addiu   $sp, $sp, 32
3:      lui     $a1, %hi(tt_zero)
        b       5f
        addiu   $a1, $a1, %lo(tt_zero)
4:      lui     $a1, %hi(tt_one)
        b       5f
        addiu   $a1, $a1, %lo(tt_one)
6:      lui     $a1, %hi(tt_two)
        addiu   $a1, $a1, %lo(tt_two)
5:      jalr    $s0
        move    $a0, $s1
        lw      $ra, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 32
        .end    tt_show

        .section .rodata
        .align  2
tt_table:
        .word   3b, 4b, 6b
tt_zero:
        .asciz  "zero "
tt_one: .asciz  "one "
tt_two: .asciz  "two "
tt_other:
        .asciz  "other"
