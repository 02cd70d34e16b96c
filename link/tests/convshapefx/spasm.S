# sp read as a value (stored, compared, subtracted, tested by a branch, in
# a delay slot too) in procedures whose frame is fixed.  spcheck is a leaf,
# whose gp slot goes at the bottom of its frame; spcheck2 saves ra first,
# so its gp slot goes at the top.  Each returns 31 when all five checks
# hold.
        .set    noreorder
        .text
        .globl  spcheck
        .ent    spcheck
        .type   spcheck, @function
spcheck:
        addiu   $sp, $sp, -32
        addiu   $t0, $sp, 0
        b       1f
        sw      $sp, 16($sp)
1:      lw      $t1, 16($sp)
        move    $v0, $zero
        bne     $t0, $t1, 2f
        subu    $t2, $t1, $sp
        ori     $v0, $v0, 1
2:      bnez    $t2, 3f
        nop
        ori     $v0, $v0, 2
3:      sltu    $t3, $sp, $t0
        bnez    $t3, 4f
        addiu   $t4, $sp, 8
        ori     $v0, $v0, 4
4:      subu    $t5, $sp, $t4
        addiu   $t5, $t5, 8
        bnez    $t5, 5f
        nop
        ori     $v0, $v0, 8
5:      bne     $sp, $t0, 6f
        nop
        ori     $v0, $v0, 16
6:      jr      $ra
        addiu   $sp, $sp, 32
        .end    spcheck
        .size   spcheck, .-spcheck

        .globl  spcheck2
        .ent    spcheck2
        .type   spcheck2, @function
spcheck2:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        addiu   $t0, $sp, 0
        b       1f
        sw      $sp, 16($sp)
1:      lw      $t1, 16($sp)
        move    $v0, $zero
        bne     $t0, $t1, 2f
        subu    $t2, $t1, $sp
        ori     $v0, $v0, 1
2:      bnez    $t2, 3f
        nop
        ori     $v0, $v0, 2
3:      sltu    $t3, $sp, $t0
        bnez    $t3, 4f
        addiu   $t4, $sp, 8
        ori     $v0, $v0, 4
4:      subu    $t5, $sp, $t4
        addiu   $t5, $t5, 8
        bnez    $t5, 5f
        nop
        ori     $v0, $v0, 8
5:      bne     $sp, $t0, 6f
        nop
        ori     $v0, $v0, 16
6:      lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32
        .end    spcheck2
        .size   spcheck2, .-spcheck2
