# MIPS IV conditional moves on a floating-point condition code: sel(a, b, f)
# gives a when f is not 0 (movf), selt(a, b, f) a when f is 0 (movt).  The
# exit status packs the four answers: sel(10, 20, 1), sel(10, 20, 0),
# selt(10, 20, 1), selt(10, 20, 0) each as 1 for a, 0 for b.  sel tests
# $fcc4, whose field in movf (bits 20-16) reads as 16: every other register
# from 17 up is used more, so zalto steals r16, the register that field
# seems to name.
        .set    noreorder
        .text
        .globl  main
        .ent    main
main:   addiu   $sp, $sp, -32
        sw      $31, 28($sp)
        sw      $17, 24($sp)
        li      $4, 10
        li      $5, 20
        jal     sel
        li      $6, 1
        xori    $17, $2, 20
        sltu    $17, $0, $17
        sll     $17, $17, 1
        li      $4, 10
        li      $5, 20
        jal     sel
        move    $6, $0
        xori    $2, $2, 20
        sltu    $2, $0, $2
        or      $17, $17, $2
        sll     $17, $17, 1
        li      $4, 10
        li      $5, 20
        jal     selt
        li      $6, 1
        xori    $2, $2, 20
        sltu    $2, $0, $2
        or      $17, $17, $2
        sll     $17, $17, 1
        li      $4, 10
        li      $5, 20
        jal     selt
        move    $6, $0
        xori    $2, $2, 20
        sltu    $2, $0, $2
        or      $2, $17, $2
        lw      $17, 24($sp)
        lw      $31, 28($sp)
        jr      $31
        addiu   $sp, $sp, 32
        .end    main

        .ent    sel
sel:    mtc1    $6, $f0
        mtc1    $0, $f2
        cvt.s.w $f0, $f0
        cvt.s.w $f2, $f2
        c.eq.s  $fcc4, $f0, $f2
        move    $2, $5
        movf    $2, $4, $fcc4
        jr      $31
        nop
        .end    sel

        .ent    selt
selt:   mtc1    $6, $f0
        mtc1    $0, $f2
        cvt.s.w $f0, $f0
        cvt.s.w $f2, $f2
        c.eq.s  $f0, $f2
        move    $2, $5
        movt    $2, $4, $fcc0
        jr      $31
        nop
        .end    selt

# Never called: uses the registers from 17 up so that r16 is stolen.
        .ent    touch
touch:  or      $17, $17, $0
        or      $18, $18, $0
        or      $19, $19, $0
        or      $20, $20, $0
        or      $21, $21, $0
        or      $22, $22, $0
        or      $23, $23, $0
        or      $24, $24, $0
        or      $25, $25, $0
        or      $28, $28, $0
        or      $30, $30, $0
        jr      $31
        nop
        .end    touch
