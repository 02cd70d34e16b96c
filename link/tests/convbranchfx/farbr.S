# Branches that reach their targets in the object and no longer once the
# conversion has grown the code between them: every call of tick (in a
# shared object) becomes a call through the GOT with gp reloaded after it,
# every call of a procedure of the file gets gp reloaded after it.  K calls
# make 8 K bytes of input; the blocks are sized so that the input reaches
# (under 128 KB) and the converted code does not: the calls of tick grow
# more than twice, those of a procedure of the file by half.
#define K 8000
#define K2 12000
        .text
        .set    noreorder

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

# far_link(x): calls a procedure of its own placed past K calls of tick,
# unconditionally and by conditional calls taken one way or the other by
# the sign of x (each sets ra either way; their slots give the argument).
        .globl  far_link
        .ent    far_link
far_link:
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        sw      $16, 24($sp)
        bal     3f
        move    $16, $4
        move    $16, $2
        bgezal  $16, 3f
        addiu   $4, $16, 100
        bltzal  $16, 3f
        addiu   $4, $2, 1000
        addu    $16, $16, $2
        .rept   K
        jal     tick
        nop
        .endr
        move    $2, $16
        lw      $31, 28($sp)
        lw      $16, 24($sp)
        jr      $31
        addiu   $sp, $sp, 32
3:      jr      $31
        addiu   $2, $4, 7
        .end    far_link

# far_nogp(n): walk(n), a procedure of the file that reaches nothing
# through the GOT, so no gp is set up in it: its far branches can lean on
# no gp.  Its calls of step (placed in the middle, so that each stays a
# direct call) get gp reloaded after them.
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

        .ent    walk
walk:
        addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        sw      $16, 24($sp)
        sw      $17, 20($sp)
        move    $16, $4
        move    $17, $0
        move    $2, $0
1:      beq     $16, $0, 2f
        addiu   $16, $16, -1
        .rept   K2 / 2
        jal     step
        nop
        .endr
        b       4f
        nop
step:   jr      $31
        addiu   $2, $2, 1
4:      .rept   K2 / 2
        jal     step
        nop
        .endr
        bal     3f
        addiu   $17, $17, 1
        b       1b
        nop
2:      addu    $2, $2, $17
        addu    $2, $2, $16
        lw      $31, 28($sp)
        lw      $17, 20($sp)
        lw      $16, 24($sp)
        jr      $31
        addiu   $sp, $sp, 32
3:      jr      $31
        addiu   $17, $17, 1000
        .end    walk
