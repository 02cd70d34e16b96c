# Low halves of code addresses that share a lui which the flow of the code,
# not the address order, brings to them: the lui in the delay slot of the
# branch to the low half; two ways that meet, each with a lui of the same
# value; a loop whose back edge comes round to the low half.  twice and
# inc are static: their addresses are relocated against .text.
        .set    noreorder
        .text
        .ent    inc
inc:    jr      $ra
        addiu   $v0, $a0, 1
        .end    inc

        .ent    twice
twice:  jr      $ra
        sll     $v0, $a0, 1
        .end    twice

# pick(c): inc when c is not 0, else twice.
        .globl  pick
        .ent    pick
pick:   beqz    $a0, 1f
        lui     $v1, %hi(inc)
        jr      $ra
        addiu   $v0, $v1, %lo(inc)
1:      jr      $ra
        addiu   $v0, $v1, %lo(twice)
        .end    pick

# pick2(c): the same, the two ways each loading the lui again.
        .globl  pick2
        .ent    pick2
pick2:  bnez    $a0, 1f
        nop
        lui     $v1, %hi(inc)
        b       2f
        addiu   $v0, $v1, %lo(inc)
1:      lui     $v1, %hi(inc)
        addiu   $v0, $v1, %lo(inc)
2:      bnez    $a0, 3f
        nop
        addiu   $v0, $v1, %lo(twice)
3:      jr      $ra
        nop
        .end    pick2

# fill(t): t[0] = inc, t[1..3] = twice; the low half of twice runs on
# every turn of the loop.
        .globl  fill
        .ent    fill
fill:   lui     $t0, %hi(inc)
        addiu   $t1, $t0, %lo(inc)
        li      $t2, 4
1:      sw      $t1, 0($a0)
        addiu   $t3, $t0, %lo(twice)
        addiu   $t2, $t2, -1
        addiu   $a0, $a0, 4
        bnez    $t2, 1b
        move    $t1, $t3
        jr      $ra
        nop
        .end    fill
