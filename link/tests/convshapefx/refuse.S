# Frames the conversion cannot follow, one per CASE; each procedure is
# called by main (refusemain.c) and runs under GNU ld's link.
#  1: a way that frees the frame without having made it (a branch, never
#     taken in the run, from before the frame's making to its release).
#  2: sp aligned by and: the frame's size changes by an amount unknown
#     before the run.
#  3: sp loaded from the frame.
#  4: two ways that meet with frames of different sizes (one never taken).
        .set    noreorder
        .set    noat
        .text
        .globl  shape
        .ent    shape
        .type   shape, @function
#if CASE == 1
shape:
        move    $t0, $zero
        bnez    $t0, 1f
        nop
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        bal     leaf
        nop
        lw      $ra, 20($sp)
1:      jr      $ra
        addiu   $sp, $sp, 24
#elif CASE == 2
shape:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        move    $s0, $sp
        addiu   $at, $zero, -64
        and     $sp, $sp, $at
        bal     leaf
        nop
        move    $sp, $s0
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32
#elif CASE == 4
shape:
        move    $t0, $zero
        bnez    $t0, 1f
        nop
        b       2f
        addiu   $sp, $sp, -24
1:      addiu   $sp, $sp, -32
2:      sw      $ra, 20($sp)
        bal     leaf
        nop
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
#else
shape:
        addiu   $sp, $sp, -32
        sw      $sp, 16($sp)
        lw      $sp, 16($sp)
        addiu   $v0, $zero, 7
        jr      $ra
        addiu   $sp, $sp, 32
#endif
        .end    shape
        .size   shape, .-shape

        .ent    leaf
        .type   leaf, @function
leaf:
        jr      $ra
        addiu   $v0, $zero, 7
        .end    leaf
        .size   leaf, .-leaf
