# Frames of more than 32 KB made in two steps, reached through constant
# indexes at a label that lies right after the delay slot of a call:
#   rf_pick  rf_pick(n, m): n, as "addu $2,$2,$sp" reaches its word with
#            the index set in the delay slot of the branch to the label
#            when m is not 0; else the way goes through CALLEE(0), and on
#            that way from the call's return the index is what the callee
#            leaves in $2, which the conversion cannot know: the procedure
#            is refused unless the callee never returns.  CALLEE names it:
#              rf_index  a procedure of another object (refused);
#              exit      right where no object of the link defines it,
#                        refused where one does (exitown.S defines an exit
#                        that returns);
#              rf_end    this file's procedure: with -DRF_RETURNS it
#                        returns on one of its ways, with -DRF_RETURNS_LATE
#                        on one that goes through a call of rf_ret, which
#                        returns (refused); without, each of its ways ends
#                        in a jump to exit or in a call of itself, and it
#                        never returns;
#   rf_kept  rf_kept(n, m): n, for m not 0, through an index kept in s0,
#            which the callee saves: the way through __assert_fail to the
#            label would bring a local's offset (below the gp slot) where
#            the branch brings n's (above it), were it a way at all.
        .set    noreorder
        .text
        .globl  rf_ret
        .ent    rf_ret
rf_ret: jr      $ra
        move    $2, $4
        .end    rf_ret

        .globl  rf_pick
        .ent    rf_pick
rf_pick:
        addiu   $sp, $sp, -32752
        sw      $ra, 32748($sp)
        addiu   $sp, $sp, -7272
        li      $2, 40024
        addu    $2, $2, $sp
        sw      $4, 0($2)
        li      $2, 40028
        addu    $2, $2, $sp
        sw      $5, 0($2)
        bnez    $5, 1f
        li      $2, 40024
        jal     CALLEE
        move    $4, $5
1:      addu    $2, $2, $sp
        lw      $2, 0($2)
        addiu   $sp, $sp, 7272
        lw      $ra, 32748($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32752
        .end    rf_pick

        .globl  rf_end
        .ent    rf_end
rf_end:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        bgtz    $4, 2f
        addiu   $4, $4, -1
#if defined RF_RETURNS
        lw      $ra, 20($sp)
        li      $2, 40028
        jr      $ra
        addiu   $sp, $sp, 24
#elif defined RF_RETURNS_LATE
        jal     rf_ret
        li      $4, 40028
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
#else
        li      $4, 3
        lw      $ra, 20($sp)
        j       exit
        addiu   $sp, $sp, 24
#endif
2:      jal     rf_end
        nop
        .end    rf_end

        .rdata
rf_what:
        .asciz  "m != 0"
rf_file:
        .asciz  "noretidx.S"
        .text
        .globl  rf_kept
        .ent    rf_kept
rf_kept:
        addiu   $sp, $sp, -32752
        sw      $ra, 32748($sp)
        sw      $s0, 32744($sp)
        addiu   $sp, $sp, -7272
        li      $2, 40024
        addu    $2, $2, $sp
        sw      $4, 0($2)
        li      $2, 40028
        addu    $2, $2, $sp
        sw      $5, 0($2)
        bnez    $5, 3f
        li      $s0, 40024
        li      $s0, 16
        addu    $4, $s0, $sp
        sw      $0, 0($4)
        lui     $4, %hi(rf_what)
        addiu   $4, $4, %lo(rf_what)
        lui     $5, %hi(rf_file)
        addiu   $5, $5, %lo(rf_file)
        li      $6, 1
        jal     __assert_fail
        move    $7, $0
3:      addu    $2, $s0, $sp
        lw      $2, 0($2)
        addiu   $sp, $sp, 7272
        lw      $s0, 32744($sp)
        lw      $ra, 32748($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32752
        .end    rf_kept
