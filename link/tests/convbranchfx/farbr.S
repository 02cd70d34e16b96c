# Branches that reach their targets in the object and no longer once the
# conversion has grown the code between them.  Each call of tick (in a
# shared object) becomes a call through the GOT with gp reloaded after it:
# its two words become five, so K of them (8 K bytes of input) carry a
# target out of reach when K > 6554.  Each call of a procedure of the file
# gets gp reloaded after it: two words become three, out of reach when
# K2 > 10923.  Both blocks stay under 128 KB of input.
#define K 7000
#define K2 11000
        .text
        .set    noreorder

# far_link(x): calls add7, placed after far_gp, unconditionally and by
# conditional calls taken one way or the other by the sign of x (each sets
# ra either way; their slots give the argument).
        .globl  far_link
        .ent    far_link
far_link:
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        sw      $16, 24($sp)
        bal     add7
        move    $16, $4
        move    $16, $2
        bgezal  $16, add7
        addiu   $4, $16, 100
        bltzal  $16, add7
        addiu   $4, $2, 1000
        addu    $2, $16, $2
        lw      $31, 28($sp)
        lw      $16, 24($sp)
        jr      $31
        addiu   $sp, $sp, 32
        .end    far_link

# far_gp(n): n rounds of K calls of tick(); the test at the top leaves over
# the rounds, the branch at the bottom goes back to it.  Its delay slot
# counts n down on both ways.  Returns the rounds run plus what n ends as.
        .globl  far_gp
        .ent    far_gp
far_gp:
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        sw      $16, 24($sp)
        sw      $17, 20($sp)
        move    $16, $4
        move    $17, $0
1:      beq     $16, $0, 2f
        addiu   $16, $16, -1
        addiu   $17, $17, 1
        .rept   K
        jal     tick
        move    $4, $17
        .endr
        b       1b
        nop
2:      addu    $2, $17, $16
        lw      $31, 28($sp)
        lw      $17, 20($sp)
        lw      $16, 24($sp)
        jr      $31
        addiu   $sp, $sp, 32
        .end    far_gp

        .ent    add7
add7:   jr      $31
        addiu   $2, $4, 7
        .end    add7

# far_nogp(n): walk(n), a procedure of the file that reaches nothing
# through the GOT, so no gp is set up in it: its far branches can lean on
# no gp.  Its calls of step (the first half, placed before it) and of
# step2 (the second half, placed after it), near enough to stay direct
# calls, get gp reloaded after them.  The procedures it calls change
# nothing else, and its callers may keep whatever it leaves alone: besides
# at, t0 is free where the loop ends (set there before it is read), not at
# the loop's top (the rounds add to it).
        .globl  far_nogp
        .ent    far_nogp
far_nogp:
        addiu   $sp, $sp, -24
        sw      $31, 20($sp)
        jal     walk
        nop
        lw      $31, 20($sp)
        nop
        jr      $31
        addiu   $sp, $sp, 24
        .end    far_nogp

        .ent    step
step:   jr      $31
        addiu   $2, $2, 1
        .end    step

        .ent    walk
walk:
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        sw      $16, 24($sp)
        sw      $17, 20($sp)
        move    $16, $4
        move    $17, $0
        move    $2, $0
        move    $8, $0
1:      beq     $16, $0, 2f
        addiu   $16, $16, -1
        addu    $8, $8, $16
        addu    $17, $17, $8
        .rept   K2 / 2
        jal     step
        nop
        .endr
        .rept   K2 / 2
        jal     step2
        nop
        .endr
        bal     add1000
        addiu   $17, $17, 1
        b       1b
        nop
2:      addiu   $8, $0, 3
        addu    $2, $2, $8
        addu    $2, $2, $17
        addu    $2, $2, $16
        lw      $31, 28($sp)
        lw      $17, 20($sp)
        lw      $16, 24($sp)
        jr      $31
        addiu   $sp, $sp, 32
        .end    walk

        .ent    add1000
add1000:
        jr      $31
        addiu   $17, $17, 1000
        .end    add1000

        .ent    step2
step2:  jr      $31
        addiu   $2, $2, 1
        .end    step2
