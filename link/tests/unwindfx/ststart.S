# Entry of the static unwinding test: the unwinder learns the program
# headers from the stack the kernel leaves, then main(argc, argv) runs and
# its result is the exit status.  capture() keeps its caller's registers
# as they are at the call, where the unwinding starts.
        .text
        .globl  __start
        .ent    __start
__start:
        .set    noreorder
        lui     $gp, %hi(_gp)
        addiu   $gp, $gp, %lo(_gp)
        move    $4, $29
        addiu   $29, $29, -32
        jal     walk_init
        nop
        lw      $4, 32($29)
        jal     main
        addiu   $5, $29, 36
        move    $4, $2
        li      $2, 4001
        syscall
        .end    __start

        .globl  capture
        .ent    capture
capture:
        .set    noreorder
        sw      $16, 64($4)
        sw      $17, 68($4)
        sw      $18, 72($4)
        sw      $19, 76($4)
        sw      $20, 80($4)
        sw      $21, 84($4)
        sw      $22, 88($4)
        sw      $23, 92($4)
        sw      $28, 112($4)
        sw      $29, 116($4)
        sw      $30, 120($4)
        sw      $31, 124($4)
        jr      $31
        sw      $31, 128($4)
        .end    capture
