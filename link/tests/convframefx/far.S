/* fr_far(struct fr_big b): a frame of 32 bytes whose argument, passed by
   value, reaches 32 KB above it; its words at 0x7ff0 and more from sp lie
   where no displacement reaches once the frame has grown by 16.  Loads into
   a register of their own, a store, a load in a delay slot whose branch
   reads another register and one whose branch reads the load's own.
   Returns the words it read, mixed; each word of b holds 3 * index + 1. */
        .text
        .set    noreorder
        .globl  fr_far
        .ent    fr_far
fr_far:
        addiu   $29, $29, -32
        sw      $31, 28($29)
        sw      $16, 24($29)
        sw      $4, 32($29)
        sw      $5, 36($29)
        sw      $6, 40($29)
        sw      $7, 44($29)
        jal     fr_seen
        lw      $4, 36($29)
        lw      $8, 0x7ff0($29)         # b.w[8180]
        lw      $9, 0x7ff4($29)         # b.w[8181]
        nop
        sw      $9, 0x7ff8($29)         # b.w[8182] = b.w[8181]
        lw      $10, 0x7ff8($29)
        lw      $11, 0x7fe8($29)        # b.w[8178], within reach
        bnez    $8, 1f
        lw      $12, 0x7ffc($29)        # b.w[8183]
        addiu   $12, $0, 0
1:      nop
        bnez    $12, 2f
        lw      $12, 0x7fec($29)        # b.w[8179], within reach
        addiu   $12, $0, 0
2:      nop
        addu    $13, $12, $0
        bnez    $13, 3f
        lw      $13, 0x7ff4($29)        # b.w[8181] again, the branch reads it
        addiu   $13, $0, 0
3:      nop
        sll     $9, $9, 1
        sll     $10, $10, 2
        sll     $11, $11, 3
        sll     $12, $12, 4
        sll     $13, $13, 5
        xor     $2, $8, $9
        xor     $2, $2, $10
        xor     $2, $2, $11
        xor     $2, $2, $12
        xor     $2, $2, $13
        lw      $31, 28($29)
        lw      $16, 24($29)
        jr      $31
        addiu   $29, $29, 32
        .end    fr_far

/* fr_near(a, b, c, d, e): a frame of 32760 bytes, within 16 bytes of
   32 KB, whose allocation and release no longer fit a word once it has
   grown; a word of its own near the top and its fifth argument, beyond it.
   Returns e * 256 + a. */
        .globl  fr_near
        .ent    fr_near
fr_near:
        addiu   $29, $29, -32760
        sw      $31, 20($29)
        sw      $4, 32756($29)
        jal     fr_seen
        addiu   $4, $0, 0
        addiu   $8, $29, 32760
        lw      $9, 16($8)              # e
        lw      $10, 32756($29)         # a
        sll     $9, $9, 8
        addu    $2, $9, $10
        lw      $31, 20($29)
        jr      $31
        addiu   $29, $29, 32760
        .end    fr_near
