# Calls just within and just beyond the reach the conversion keeps for a
# bal, forwards and backwards; a gp built from _gp the conversion drops.
        .text
        .set    noreorder
        .globl  lib_sum
        .ent    lib_sum
lib_sum:
        .frame  $sp, 32, $31
        .mask   0x80000000, -4
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        jal     near            # 98300 bytes on from the delay slot
        nop
        jal     far             # 98304
        move    $4, $2
        lw      $31, 28($sp)
        nop
        jr      $31
        addiu   $sp, $sp, 32
        .end    lib_sum

        .org    98312
        .ent    near
near:   jr      $31
        addiu   $2, $4, 100
        .end    near
        .org    98324
        .ent    far
far:    jr      $31
        sll     $2, $4, 1
        .end    far
        .ent    bfar
bfar:   jr      $31
        addiu   $2, $4, 7
        .end    bfar
        .org    98344
        .ent    bnear
bnear:  sll     $2, $4, 1
        jr      $31
        addu    $2, $2, $4
        .end    bnear

        .org    196624
        .globl  lib_get
        .ent    lib_get
lib_get:
        .frame  $sp, 32, $31
        .mask   0x80000000, -4
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        jal     bfar            # -98304
        li      $4, 5
        jal     bnear           # -98300
        move    $4, $2
        lui     $3, %hi(_gp)
        addiu   $3, $3, %lo(_gp)
        lw      $31, 28($sp)
        nop
        jr      $31
        addiu   $sp, $sp, 32
        .end    lib_get
