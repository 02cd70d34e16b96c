# Blocks that start with two nops: a loop's first words (the branch back
# lands on the first nop), and the block after a branch and its delay slot,
# itself a branch target.
        .text
        .set    noreorder
# spin(n): 3 (n + 1).
        .globl  spin
        .ent    spin
spin:
        move    $2, $0
1:      nop
        nop
        addiu   $2, $2, 3
        bne     $4, $0, 1b
        addiu   $4, $4, -1
        jr      $31
        nop
        .end    spin

# pair(a, b): b + (a ? 0 : b) + a.
        .globl  pair
        .ent    pair
pair:
        beq     $4, $0, 2f
        move    $2, $5
        b       3f
        nop
2:      nop
        nop
        addu    $2, $2, $5
3:      nop
        nop
        jr      $31
        addu    $2, $2, $4
        .end    pair
